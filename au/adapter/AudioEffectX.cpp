// AudioEffectX on the Audio Unit base: construction, host detection,
// lifecycle, channel configurations, parameters, the adapter's properties,
// the effect interface's defaults and the string conversions.
#include "audioeffectx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// The unit's own file selector, bound to its effect and serving one request.
// No file dialog is available to a unit on this platform, so running it
// chooses nothing and leaves the request as the effect filled it.
struct AudioEffectFileSelector
{
    // The effect that opened this selector; the effect deletes the selector, so the selector never
    // outlives it.
    AudioEffectX* effect;
    // Set by run to the request it was handed; it starts null until run is called.
    VstFileSelect* request;

    // Keeps the request and returns 0 at once; no dialog is shown, so nothing in the request is
    // changed.
    VstInt32 run(VstFileSelect* select)
    {
        request = select;
        return 0;
    }
};

// getHost returns pointers into these two static buffers, so every instance shares them and the
// next getHost call overwrites what an earlier caller was handed.
char AudioEffectX::bundleSTR[256] = {};
char AudioEffectX::versionSTR[256] = {};

namespace
{

// Together with the manufacturer code, these make the one view description that
// GetUIComponentDescs hands out; the build flag picks which subtype is used.
constexpr OSType kViewType = 0x61757677;          // 'auvw'
constexpr OSType kFilterViewSubtype = 0x71715446; // 'qqTF'
constexpr OSType kChorusViewSubtype = 0x71764743; // 'qvGC'
constexpr OSType kManufacturer = 0x716F524C;      // 'qoRL'

// Room for any name an effect writes: its program names hold 255 characters.
constexpr size_t kNameBufferSize = 257;
// Size of the display, label and combined text buffers in parameterStringFromValue.
constexpr size_t kDisplayBufferSize = 128;

// Reports an error by throwing the OSStatus itself, so outputSampleRate's failure leaves through
// the constructor or through whichever callback asked for the rate.
[[noreturn]] void Throw(OSStatus status)
{
    throw status;
}

// A null text never matches; an empty prefix always matches, because strncmp then compares zero
// characters.
bool StartsWith(const char* text, const char* prefix)
{
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool Contains(const char* text, const char* part)
{
    return text != nullptr && std::strstr(text, part) != nullptr;
}

// Copies byte by byte, so the host's property buffer does not need T's alignment.
template <typename T> void Write(void* data, const T& value)
{
    std::memcpy(data, &value, sizeof value);
}

template <typename T> T Read(const void* data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// An indexed parameter's value as the host sees it: the nearest step.
float ToSteps(float value, VstInt32 steps)
{
    // Maps 0..1 onto 0..steps-1 and rounds to the nearest step. With steps 5 and value 0.6,
    // floor(0.6*4+0.5) = floor(2.9) = 2.
    return std::floor(value * static_cast<float>(steps - 1) + 0.5f);
}

} // namespace

// ---- Construction ---------------------------------------------------------

AudioEffectX::AudioEffectX(audioMasterCallback instance, VstInt32 programs, VstInt32 params)
    : AUBase(instance, 1, 1, 0, 0,
             FX_AU_ADAPTER_LEGACY ? AUBaseRevision::Older : AUBaseRevision::Current)
#if FX_AU_ADAPTER_MIDI
      ,
      AUMIDIBase(this)
#endif
      ,
      // The preset table has room for kMaxPrograms; more are not published.
      numPrograms(std::clamp<VstInt32>(programs, 0, kMaxPrograms)),
      numParams(std::max<VstInt32>(params, 0)), publishedPresets(numPrograms)
{
    // The elements must exist before outputSampleRate looks up output element 0.
    CreateElements();
    // Throws before anything is allocated when the unit has no output.
    sampleRate = static_cast<float>(outputSampleRate());

    // All kMaxPrograms slots get their number and a null name; resetPresetNames then fills only
    // the first numPrograms of them.
    for (int i = 0; i < kMaxPrograms; ++i)
        presets[i] = {i, nullptr};
    resetPresetNames();

    // Value-initialised, so every entry starts null; GetParameterInfo creates each name the first
    // time it is asked for and keeps it.
    parameterNames = new CFStringRef[static_cast<size_t>(numParams)]();
    // Registers each of the effect's parameters in the global scope with the value 0.
    for (VstInt32 i = 0; i < numParams; ++i)
        Globals()->SetParameter(static_cast<AudioUnitParameterID>(i), 0.0f);

#if FX_AU_ADAPTER_MIDI
    // The list header up to its event array, plus room for kMaxMidiEvents pointers, so one render
    // can pass every queued event in a single list.
    const size_t listBytes = offsetof(VstEvents, events) + sizeof(VstEvent*) * kMaxMidiEvents;
    eventList = static_cast<VstEvents*>(::operator new(listBytes));
    std::memset(eventList, 0, listBytes);
    std::memset(midiEvents, 0, sizeof midiEvents);
#endif

    // Runs once per instance; the flags it sets steer parameter units in GetParameterInfo.
    detectHost();
    // The base's maximum slice; blocks larger than blockSize still reach the effect after
    // growBlockSize.
    SetMaxFramesPerSlice(4096);
}

AudioEffectX::~AudioEffectX()
{
    // The editor is told first, while the effect's members are still intact.
    if (editor != nullptr)
        editor->effectGone();
    delete fileSelector;
#if FX_AU_ADAPTER_MIDI
    ::operator delete(eventList);
#endif
    // Only names that GetParameterInfo actually created are released.
    for (VstInt32 i = 0; i < numParams; ++i)
        if (parameterNames[i] != nullptr)
            CFRelease(parameterNames[i]);
    delete[] parameterNames;
    // Each of the first numPrograms names holds one reference, taken in resetPresetNames or
    // refreshPresetNames, so each is released exactly once.
    for (VstInt32 i = 0; i < numPrograms; ++i)
        CFRelease(presets[i].presetName);
}

// A null instance is refused. In MIDI builds the two MIDI selectors go to the MIDI base, and
// everything else goes to the Audio Unit base.
OSStatus AudioEffectX::ComponentEntryDispatch(ComponentParameters* params, AudioEffectX* This)
{
    if (This == nullptr)
        return paramErr;
#if FX_AU_ADAPTER_MIDI
    if (params->what == kMusicDeviceMIDIEventSelect || params->what == kMusicDeviceSysExSelect)
        return AUMIDIBase::ComponentEntryDispatch(params, This);
#endif
    return AUBase::ComponentEntryDispatch(params, This);
}

// Reads the sample rate of output element 0. It throws kAudioUnitErr_InvalidElement when that
// element is missing or is not an I/O element.
Float64 AudioEffectX::outputSampleRate()
{
    AUElement* element = Outputs().GetElement(0);
    AUIOElement* output = element != nullptr ? element->AsIOElement() : nullptr;
    if (output == nullptr)
        Throw(kAudioUnitErr_InvalidElement);
    return output->GetStreamFormat().mSampleRate;
}

// ---- Host detection -------------------------------------------------------

void AudioEffectX::getHost(const char** id, const char** version)
{
    *id = nullptr;
    *version = nullptr;
    // Cleared first, so a failed lookup leaves empty strings behind and null outputs.
    bundleSTR[0] = '\0';
    versionSTR[0] = '\0';
    CFBundleRef host = CFBundleGetMainBundle();
    if (host == nullptr)
        return;
    CFStringRef identifier = CFBundleGetIdentifier(host);
    // The conversion fails when the identifier does not fit in 256 bytes or cannot be encoded; the
    // id then stays null.
    if (identifier != nullptr &&
        CFStringGetCString(identifier, bundleSTR, sizeof bundleSTR, kCFStringEncodingMacRoman))
        *id = bundleSTR;
    // The version is used only when the info dictionary holds it as a string.
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(host, CFSTR("CFBundleVersion"));
    if (value != nullptr && CFGetTypeID(value) == CFStringGetTypeID() &&
        CFStringGetCString(static_cast<CFStringRef>(value), versionSTR, sizeof versionSTR,
                           kCFStringEncodingMacRoman))
        *version = versionSTR;
}

// At most one host case applies: the first match sets its flags and returns. With no identifier,
// every flag keeps its default.
void AudioEffectX::detectHost()
{
    const char* id = nullptr;
    const char* version = nullptr;
    getHost(&id, &version);
    if (id == nullptr)
        return;

    // In non-legacy builds two identifiers are checked first. The second matches and returns
    // without setting any flag, so it never reaches the substring checks below.
    if (!FX_AU_ADAPTER_LEGACY)
    {
        if (std::strcmp(id, "de.TCWorks.SparkXL") == 0)
        {
            isSparkXL = true;
            return;
        }
        if (std::strcmp(id, "com.ableton.live") == 0)
            return;
    }
    // Needs a version string. The second flag is set by prefix alone, so "4.1.2" and also "4.10"
    // both set it.
    if (std::strcmp(id, "com.motu.DigitalPerformer") == 0 && version != nullptr)
    {
        isDigitalPerformer = true;
        isDigitalPerformer41 = StartsWith(version, "4.1");
        return;
    }
    // Substring matches: any identifier that contains either part counts.
    if (Contains(id, "apple.garageband") || Contains(id, "apple.logic"))
    {
        isAppleHost = true;
        return;
    }
    if (Contains(id, "emagic.Logic"))
    {
        isAppleHost = true;
        // The version may be null here; StartsWith then yields false.
        isLogic6 = StartsWith(version, "6.");
        return;
    }
    if (!FX_AU_ADAPTER_LEGACY && Contains(id, ".aulab"))
        isAULab = true;
}

// ---- Lifecycle ------------------------------------------------------------

OSStatus AudioEffectX::Initialize()
{
    // The channel counts now set on input and output element 0, compared against every offered
    // pair.
    const UInt32 inputChannels = GetInput(0)->NumberChannels();
    const UInt32 outputChannels = GetOutput(0)->NumberChannels();
    const AUChannelInfo* info = nullptr;
    const UInt32 count = SupportedNumChannels(&info);
    bool offered = false;
    // Once any pair matches, offered stays true.
    for (UInt32 i = 0; i < count; ++i)
        offered = offered || (static_cast<UInt32>(info[i].inChannels) == inputChannels &&
                              static_cast<UInt32>(info[i].outChannels) == outputChannels);
    // An unoffered layout fails before the effect is touched, and also when SupportedNumChannels
    // offered nothing.
    if (!offered)
        return kAudioUnitErr_FormatNotSupported;

    // Every program is published again before the names are read.
    publishedPresets = numPrograms;
    refreshPresetNames();
    sampleRate = static_cast<float>(outputSampleRate());
    // The effect learns the block size and the rate before resume. blockSize records it, so
    // ProcessBlock only grows it when a longer block arrives.
    setBlockSize(kDefaultBlockSize);
    blockSize = kDefaultBlockSize;
    setSampleRate(sampleRate);
    resume();
    return noErr;
}

// In non-legacy builds the preset names stay as they are until the next refresh.
void AudioEffectX::Cleanup()
{
    // The older build made fresh names at every initialisation and gave them
    // back here.
    if (FX_AU_ADAPTER_LEGACY)
        resetPresetNames();
}

// Scope and element are ignored; a suspend and resume pair restarts the effect's state.
OSStatus AudioEffectX::Reset(AudioUnitScope, AudioUnitElement)
{
    suspend();
    resume();
    return noErr;
}

// Formats can change only while the unit is uninitialised.
bool AudioEffectX::StreamFormatWritable(AudioUnitScope, AudioUnitElement)
{
    return !IsInitialized();
}

// The effect is given the output rate again whether or not the base accepted the change, and the
// base's result is what gets returned.
OSStatus AudioEffectX::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                          const CAStreamBasicDescription& previous,
                                          const CAStreamBasicDescription& format)
{
    const OSStatus result = AUBase::ChangeStreamFormat(scope, element, previous, format);
    sampleRate = static_cast<float>(outputSampleRate());
    setSampleRate(sampleRate);
    return result;
}

// Fills the member array CI, which needs room for three entries. With two inputs, two outputs and
// monoCapable, it yields {1,1}, {1,2}, {2,2} and a count of 3. A layout not listed here yields 0.
UInt32 AudioEffectX::SupportedNumChannels(const AUChannelInfo** outInfo)
{
    UInt32 count = 0;
    if (numInputs == 1 && numOutputs == 1)
    {
        CI[count++] = {1, 1};
    }
    else if (numInputs == 1 && numOutputs == 2)
    {
        if (monoCapable)
            CI[count++] = {1, 1};
        CI[count++] = {1, 2};
    }
    else if (numInputs == 2 && numOutputs == 2)
    {
        if (monoCapable)
        {
            CI[count++] = {1, 1};
            CI[count++] = {1, 2};
        }
        CI[count++] = {2, 2};
    }
    if (outInfo != nullptr)
        *outInfo = CI;
    return count;
}

// The tail in samples divided by the rate: 44100 samples at 44100 Hz is 1 second. A zero, negative
// or NaN rate gives 0, since the negated test also catches NaN.
Float64 AudioEffectX::GetTailTime()
{
    const Float64 rate = outputSampleRate();
    sampleRate = static_cast<float>(rate);
    if (!(rate > 0.0))
        return 0.0;
    return static_cast<Float64>(getGetTailSize()) / rate;
}

// The bus count is fixed once the unit is initialised.
OSStatus AudioEffectX::SetBusCount(AudioUnitScope scope, UInt32 count)
{
    if (IsInitialized())
        return kAudioUnitErr_Initialized;
    return AUBase::SetBusCount(scope, count);
}

// Writes a single description, so the caller's array must hold at least one.
void AudioEffectX::GetUIComponentDescs(ComponentDescription* outDescs)
{
    outDescs[0] = {kViewType, FX_AU_ADAPTER_LEGACY ? kChorusViewSubtype : kFilterViewSubtype,
                   kManufacturer, 0, 0};
}

// Converts samples to seconds: 441 samples at 44100 Hz gives 0.01. A zero rate gives 0.
void AudioEffectX::setInitialDelay(VstInt32 delay)
{
    const Float64 rate = outputSampleRate();
    sampleRate = static_cast<float>(rate);
    latency = rate > 0.0 ? static_cast<Float64>(delay) / rate : 0.0;
}

// Only announces a latency change to listeners; it always returns true.
bool AudioEffectX::ioChanged()
{
    PropertyChanged(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
    return true;
}

// ---- Parameters -----------------------------------------------------------

OSStatus AudioEffectX::GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                    AudioUnitElement element, AudioUnitParameterValue& outValue)
{
    // Other scopes, and ids beyond the effect's parameters, are left to the base.
    if (scope != kAudioUnitScope_Global || id >= static_cast<UInt32>(numParams))
        return AUBase::GetParameter(id, scope, element, outValue);
    const auto index = static_cast<VstInt32>(id);
    outValue = getParameter(index);
    // An indexed parameter is reported as a step number rather than as 0..1.
    const VstInt32 steps = getIndexNumber(index);
    if (steps > 0)
        outValue = ToSteps(outValue, steps);
    return noErr;
}

OSStatus AudioEffectX::SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                    AudioUnitElement element, AudioUnitParameterValue value,
                                    UInt32 bufferOffsetInFrames)
{
    if (scope != kAudioUnitScope_Global || id >= static_cast<UInt32>(numParams))
        return AUBase::SetParameter(id, scope, element, value, bufferOffsetInFrames);
    const auto index = static_cast<VstInt32>(id);
    // The inverse of ToSteps: step 2 of 5 becomes 2/4 = 0.5 before it reaches the effect.
    const VstInt32 steps = getIndexNumber(index);
    // A single-step parameter has nothing to divide by: 0 stays 0.
    if (steps > 1)
        value /= static_cast<float>(steps - 1);
    setParameter(index, value);
    return noErr;
}

OSStatus AudioEffectX::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                        AudioUnitParameterInfo& info)
{
    // Only global parameters are described.
    if (scope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidParameter;
    const auto index = static_cast<VstInt32>(id);
    info = AudioUnitParameterInfo{};
    info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    // Marked as meta until the unit is initialised.
    if (!IsInitialized())
        info.flags |= kAudioUnitParameterFlag_IsGlobalMeta;

    // Ids beyond the effect's parameters get a generic 0..1 record.
    if (id >= static_cast<UInt32>(numParams))
    {
        std::snprintf(info.name, sizeof info.name, "%s", "Generic");
        info.cfNameString = CFSTR("Generic");
        info.flags |= kAudioUnitParameterFlag_HasCFNameString;
        info.unit = kAudioUnitParameterUnit_Generic;
        info.minValue = 0.0f;
        info.maxValue = 1.0f;
        info.defaultValue = getDefaultValue(index);
        return noErr;
    }

    // Created once and cached. A failed creation leaves the entry null, so the next call tries
    // again.
    if (parameterNames[index] == nullptr)
    {
        char name[kNameBufferSize] = {};
        getParameterName(index, name);
        // The last byte is forced to a terminator, whatever the effect wrote.
        name[kNameBufferSize - 1] = '\0';
        parameterNames[index] = CFStringCreateWithCString(nullptr, name, kCFStringEncodingMacRoman);
    }
    if (parameterNames[index] != nullptr)
    {
        // The cached string goes into the record without an extra retain; the destructor releases
        // it.
        info.cfNameString = parameterNames[index];
        info.flags |= kAudioUnitParameterFlag_HasCFNameString;
        // Bounded by the record's own name field.
        if (!CFStringGetCString(parameterNames[index], info.name, sizeof info.name,
                                kCFStringEncodingUTF8))
        {
            // Too long for the record: as much of the name as fits.
            char name[kNameBufferSize] = {};
            getParameterName(index, name);
            std::snprintf(info.name, sizeof info.name, "%s", name);
        }
    }

    // Indexed range is 0..steps-1. With steps 5 and a default of 0.5, the maximum is 4 and the
    // default is ToSteps(0.5, 5) = 2.
    const VstInt32 steps = getIndexNumber(index);
    if (steps > 0)
    {
        info.unit = kAudioUnitParameterUnit_Indexed;
        info.minValue = 0.0f;
        info.maxValue = static_cast<float>(steps - 1);
        info.defaultValue = ToSteps(getDefaultValue(index), steps);
    }
    else
    {
        // For a continuous parameter, the unit depends on a host flag set in detectHost.
        info.unit = isDigitalPerformer41 ? kAudioUnitParameterUnit_MIDIController
                                         : kAudioUnitParameterUnit_Generic;
        info.minValue = 0.0f;
        info.maxValue = 1.0f;
        info.defaultValue = getDefaultValue(index);
    }
    // Every record, indexed or continuous, claims strings, which parameterStringFromValue
    // supplies.
    info.flags |= kAudioUnitParameterFlag_ValuesHaveStrings;
    return noErr;
}

// ---- Properties -----------------------------------------------------------

OSStatus AudioEffectX::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                       AudioUnitElement element, UInt32& outDataSize,
                                       Boolean& outWritable)
{
    // These five global properties are answered here; anything else falls through to the base.
    if (scope == kAudioUnitScope_Global)
    {
        switch (id)
        {
        case kAudioUnitProperty_BypassEffect:
            outDataSize = sizeof(UInt32);
            outWritable = false;
            return noErr;
        case kAudioUnitProperty_InPlaceProcessing:
            outDataSize = sizeof(UInt32);
            outWritable = true;
            return noErr;
        case kAudioUnitProperty_ParameterStringFromValue:
            outDataSize = sizeof(AudioUnitParameterStringFromValue);
            outWritable = false;
            return noErr;
        // Reported as a single UInt32, which GetProperty always sets to 0.
        case kMusicDeviceProperty_InstrumentCount:
            outDataSize = sizeof(UInt32);
            outWritable = false;
            return noErr;
        // The size of a pointer, because GetProperty writes this instance's address.
        case kAudioUnitProperty_EffectLink:
            // An address takes a whole pointer on this platform.
            outDataSize = sizeof(AudioEffectX*);
            outWritable = false;
            return noErr;
        default:
            break;
        }
    }
    // MIDI builds try the MIDI delegate only when the base does not know the property.
    const OSStatus result = AUBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
#if FX_AU_ADAPTER_MIDI
    if (result == kAudioUnitErr_InvalidProperty)
        return DelegateGetPropertyInfo(id, scope, element, outDataSize, outWritable);
#endif
    return result;
}

OSStatus AudioEffectX::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                   AudioUnitElement element, void* outData)
{
    if (scope == kAudioUnitScope_Global)
    {
        switch (id)
        {
        case kAudioUnitProperty_BypassEffect:
            Write<UInt32>(outData, bypass ? 1 : 0);
            return noErr;
        case kAudioUnitProperty_InPlaceProcessing:
            Write<UInt32>(outData, inPlace ? 1 : 0);
            return noErr;
        case kAudioUnitProperty_ParameterStringFromValue:
        {
            // The host's buffer carries the request's in-fields. It is written back only on
            // success, so a failed lookup leaves the buffer as it was.
            auto request = Read<AudioUnitParameterStringFromValue>(outData);
            const OSStatus result = parameterStringFromValue(request);
            if (result == noErr)
                Write(outData, request);
            return result;
        }
        case kMusicDeviceProperty_InstrumentCount:
            Write<UInt32>(outData, 0);
            return noErr;
        case kAudioUnitProperty_EffectLink:
            Write<AudioEffectX*>(outData, this);
            return noErr;
        default:
            break;
        }
    }
    return AUBase::GetProperty(id, scope, element, outData);
}

OSStatus AudioEffectX::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                   AudioUnitElement element, const void* inData, UInt32 inDataSize)
{
    if (scope == kAudioUnitScope_Global)
    {
        switch (id)
        {
        case kAudioUnitProperty_BypassEffect:
            // Data shorter than a UInt32 is refused; any nonzero value means on.
            if (inDataSize < sizeof(UInt32))
                return kAudioUnitErr_InvalidPropertyValue;
            bypass = Read<UInt32>(inData) != 0;
            return noErr;
        case kAudioUnitProperty_InPlaceProcessing:
            if (inDataSize < sizeof(UInt32))
                return kAudioUnitErr_InvalidPropertyValue;
            inPlace = Read<UInt32>(inData) != 0;
            return noErr;
        // These are read-only: GetPropertyInfo reports them as not writable.
        case kAudioUnitProperty_ParameterStringFromValue:
        case kMusicDeviceProperty_InstrumentCount:
        case kAudioUnitProperty_EffectLink:
            return kAudioUnitErr_PropertyNotWritable;
        case kAudioUnitProperty_Latency:
            // Hosts set it; the effect decides its latency itself.
            if (!FX_AU_ADAPTER_LEGACY)
                return noErr;
            // Legacy builds pass a latency set on to the base.
            break;
        default:
            break;
        }
    }
    return AUBase::SetProperty(id, scope, element, inData, inDataSize);
}

OSStatus AudioEffectX::parameterStringFromValue(AudioUnitParameterStringFromValue& request)
{
    // An unknown id fails, with outString left untouched.
    if (request.inParamID >= static_cast<UInt32>(numParams))
        return kAudioUnitErr_InvalidParameter;
    const auto index = static_cast<VstInt32>(request.inParamID);
    // The current value is saved so it can be put back after the text is made.
    const float remembered = getParameter(index);
    if (request.inValue != nullptr)
    {
        // The asked value is in host units and is converted exactly as SetParameter converts it.
        float value = *request.inValue;
        const VstInt32 steps = getIndexNumber(index);
        if (steps > 1)
            value /= static_cast<float>(steps - 1);
        setParameter(index, value);
    }

    char display[kDisplayBufferSize] = {};
    char label[kDisplayBufferSize] = {};
    getParameterDisplay(index, display);
    getParameterLabel(index, label);
    display[kDisplayBufferSize - 1] = '\0';
    label[kDisplayBufferSize - 1] = '\0';
    char text[kDisplayBufferSize] = {};
    // Display and label joined by a space, such as "0.500000 dB". An empty label leaves a trailing
    // space.
    std::snprintf(text, sizeof text, "%s %s", display, label);

    // A query must not change the effect, whatever value it asked about.
    if (request.inValue != nullptr)
        setParameter(index, remembered);
    // A new string under the Create rule, or null if the text cannot be converted.
    request.outString = CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
    return noErr;
}

// ---- Presets ----------------------------------------------------------------

void AudioEffectX::refreshPresetNames()
{
    // Only the published programs are renamed.
    for (VstInt32 i = 0; i < publishedPresets; ++i)
    {
        // "Default" survives when the index is refused or the effect writes nothing.
        char name[kNameBufferSize] = "Default";
        getProgramNameIndexed(0, i, name);
        name[kNameBufferSize - 1] = '\0';
        CFStringRef fresh = CFStringCreateWithCString(nullptr, name, kCFStringEncodingMacRoman);
        // If creation fails, the slot keeps its old name instead of becoming empty.
        if (fresh == nullptr)
            continue;
        // The old name is released only after its replacement exists.
        CFRelease(presets[i].presetName);
        presets[i].presetName = fresh;
    }
}

void AudioEffectX::resetPresetNames()
{
    // Each slot ends up holding one reference to the constant "Default", so every later release is
    // balanced.
    for (VstInt32 i = 0; i < numPrograms; ++i)
    {
        if (presets[i].presetName != nullptr)
            CFRelease(presets[i].presetName);
        presets[i].presetName = static_cast<CFStringRef>(CFRetain(CFSTR("Default")));
    }
}

bool AudioEffectX::updateDisplay()
{
    // Before initialisation nothing is refreshed or announced, and it returns false.
    if (!IsInitialized())
        return false;
    refreshPresetNames();
    // Listeners are told that the factory preset list may have new names.
    PropertyChanged(kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0);
    return true;
}

// The category is ignored. The effect is switched to the asked program, read, and switched back to
// the one it was on.
bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (index < 0 || index >= numPrograms)
        return false;
    const VstInt32 previous = getProgram();
    setProgram(index);
    getProgramName(text);
    setProgram(previous);
    return true;
}

// ---- Gestures, automation and the view ------------------------------------

AudioUnitParameter AudioEffectX::describeParameter(VstInt32 index) const
{
    // Global scope, element 0, on this unit's instance.
    return {GetComponentInstance(), static_cast<AudioUnitParameterID>(index),
            kAudioUnitScope_Global, 0};
}

bool AudioEffectX::gesture(VstInt32 index, bool begin)
{
    // An index out of range, or a missing editor, returns without telling anyone.
    if (index < 0 || index >= numParams || editor == nullptr)
        return false;
    const AudioUnitParameter parameter = describeParameter(index);
    // The editor receives 0 for a beginning and 1 for an end.
    editor->notifyHostGesture(parameter, begin ? 0 : 1);
    gestureEvent.mEventType = begin ? kAudioUnitEvent_BeginParameterChangeGesture
                                    : kAudioUnitEvent_EndParameterChangeGesture;
    gestureEvent.mArgument.mParameter = parameter;
    // The same begin or end is broadcast to every Audio Unit event listener.
    AUEventListenerNotify(nullptr, nullptr, &gestureEvent);
    // Returns false on every path, so beginEdit and endEdit always return false.
    return false;
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    return gesture(index, true);
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return gesture(index, false);
}

void AudioEffectX::setParameterAutomated(VstInt32 index, float value)
{
    // With an editor and a valid index, the value goes through AUParameterSet instead.
    if (index < 0 || index >= numParams || editor == nullptr)
    {
        // Without a view there is no listener to go through; the value still
        // reaches the effect.
        setParameter(index, value);
        return;
    }
    const AudioUnitParameter parameter = describeParameter(index);
    const VstInt32 steps = getIndexNumber(index);
    // Scales 0..1 into host units: with steps 5, the value 0.5 becomes 2, which SetParameter
    // divides back to 0.5.
    const float maximum = steps > 0 ? static_cast<float>(steps - 1) : 1.0f;
    AUParameterSet(editor->parameterListener(), this, &parameter, maximum * value, 0);
}

VstInt32 AudioEffectX::canHostDo(char* text)
{
    if (text == nullptr)
        return 0;
    // Answers 1 only for these two exact strings, and 0 for null or anything else.
    return std::strcmp(text, "openFileSelector") == 0 || std::strcmp(text, "sizeWindow") == 0 ? 1
                                                                                              : 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    // With no editor, it returns false.
    return editor != nullptr ? editor->sizeWindow(width, height) : false;
}

bool AudioEffectX::openFileSelector(VstFileSelect* select)
{
    // A selector left open by an earlier request is destroyed, not leaked.
    delete fileSelector;
    // The new selector keeps the request. It returns true although nothing was chosen.
    fileSelector = new AudioEffectFileSelector{this, nullptr};
    fileSelector->run(select);
    return true;
}

bool AudioEffectX::closeFileSelector(VstFileSelect*)
{
    // Deleting null is harmless, so closing twice is allowed; it always returns false.
    delete fileSelector;
    fileSelector = nullptr;
    return false;
}

// ---- String conversions -----------------------------------------------------

void AudioEffectX::float2string(float value, char* text)
{
    // The text uses at most eight characters before its terminator.
    constexpr int kPositions = 8;
    // Compared in double precision: 99999999 has no float of its own.
    const double checked = value;
    // The positive limit is eight digits; a negative value has one position fewer because of its
    // sign.
    if (checked > 99999999.0 || (checked < 0.0 && -checked > 9999999.0))
    {
        std::strcpy(text, "Huge!");
        return;
    }
    // A value that is not a number has no digits to take apart; say what it
    // is rather than show a made-up number.
    if (std::isnan(value))
    {
        std::strcpy(text, "NaN");
        return;
    }

    char* out = text;
    int remaining = kPositions;
    double magnitude = value;
    // The sign takes one of the eight positions.
    if (value < 0.0f)
    {
        *out++ = '-';
        --remaining;
        magnitude = -magnitude;
    }

    // For -3.25: after "-", 7 positions remain; "3" leaves 6; "." leaves 5; the fraction
    // 0.25*100000 = 25000 gives "-3.25000".
    const double integral = std::floor(magnitude);
    char digits[16];
    // At most eight digits get here, so 16 bytes is enough.
    const int length = std::snprintf(digits, sizeof digits, "%.0f", integral);
    // The integer part fills the positions. For 12345678.5, all 8 digits use them up, so no point
    // or fraction follows: "12345678".
    const int used = std::min(length, remaining);
    std::memcpy(out, digits, static_cast<size_t>(used));
    out += used;
    remaining -= used;
    if (remaining > 0)
    {
        *out++ = '.';
        --remaining;
    }

    // The fraction scaled to the remaining positions, written from its last
    // digit backwards; positions it does not reach read "0".
    auto scaled = static_cast<long long>((magnitude - integral) * std::pow(10.0, remaining));
    for (int i = remaining - 1; i >= 0; --i)
    {
        // Once the scaled value runs out, the leading positions are filled with zeros.
        out[i] = scaled > 0 ? static_cast<char>('0' + scaled % 10) : '0';
        scaled /= 10;
    }
    out[remaining] = '\0';
}

void AudioEffectX::long2string(VstInt32 value, char* text)
{
    // Below -9999999 the text would be cut to a different number.
    if (value >= 100000000 || value < -9999999)
    {
        std::strcpy(text, "Huge!");
        return;
    }
    char buffer[32];
    // Right-aligned in at least seven characters: 42 becomes "     42".
    std::snprintf(buffer, sizeof buffer, "%7d", static_cast<int>(value));
    // Keeps at most eight characters; 99999999 and -9999999 are both exactly eight.
    buffer[8] = '\0';
    std::strcpy(text, buffer);
}

void AudioEffectX::dB2string(float value, char* text)
{
    // Gain to decibels: 1.0 gives "0.000000" and 10.0 gives "20.00000".
    if (value > 0.0f)
    {
        float2string(20.0f * std::log10(value), text);
        return;
    }
    // Minus infinity: "-" and the Mac Roman infinity sign.
    text[0] = '-';
    text[1] = static_cast<char>(0xB0);
    text[2] = '\0';
}

void AudioEffectX::Hz2string(float samples, char* text)
{
    // Re-reads the output rate, so the text follows the current format. Zero samples gives 0.
    sampleRate = static_cast<float>(outputSampleRate());
    float2string(samples != 0.0f ? sampleRate / samples : 0.0f, text);
}

void AudioEffectX::ms2string(float samples, char* text)
{
    // 441 samples at 44100 Hz gives 10 ms, shown as "10.00000"; a rate of zero gives 0.
    sampleRate = static_cast<float>(outputSampleRate());
    float2string(sampleRate > 0.0f ? samples * 1000.0f / sampleRate : 0.0f, text);
}
