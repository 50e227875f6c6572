// AUBase: construction, lifecycle, elements, formats, parameters and the
// property table.
#include "AUBase.h"

#include "CAVectorUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

// Holds kVecUninitialized until the one-time setup in InitialiseProcessGlobals stores the probed
// value.
SInt32 AUBase::sVectorUnitType = kVecUninitialized;

// These keys start null and are filled by InitialiseProcessGlobals, which every AUBase constructor
// runs. Reading them before any unit is constructed yields null.
CFStringRef kUntitledString = nullptr;
CFStringRef kVersionString = nullptr;
CFStringRef kTypeString = nullptr;
CFStringRef kSubtypeString = nullptr;
CFStringRef kManufacturerString = nullptr;
CFStringRef kDataString = nullptr;
CFStringRef kNameString = nullptr;
CFStringRef kRenderQualityString = nullptr;
CFStringRef kCPULoadString = nullptr;
CFStringRef kVSTDataString = nullptr;
CFStringRef kElementNameString = nullptr;
CFStringRef kPartString = nullptr;

namespace
{

// Set only inside the once-only setup, after every key string has been assigned.
bool sAUBaseCFStringsInitialized = false;

// Runs the setup body at most once per process, even when units are constructed on several threads
// at once. std::call_once makes later callers wait until the first call finishes, so each
// constructor sees all strings assigned.
void InitialiseProcessGlobals()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // CFSTR gives constant strings that live for the whole process, so none of
                       // these is ever released.
                       kUntitledString = CFSTR("Untitled");
                       kVersionString = CFSTR("version");
                       kTypeString = CFSTR("type");
                       kSubtypeString = CFSTR("subtype");
                       kManufacturerString = CFSTR("manufacturer");
                       kDataString = CFSTR("data");
                       kNameString = CFSTR("name");
                       kRenderQualityString = CFSTR("render-quality");
                       kCPULoadString = CFSTR("cpu-load");
                       kVSTDataString = CFSTR("vstdata");
                       kElementNameString = CFSTR("element-name");
                       kPartString = CFSTR("part");
                       sAUBaseCFStringsInitialized = true;
                       AUBase::sVectorUnitType = CAVectorUnit::GetVectorUnitType();
                   });
}

// Being noreturn lets a switch branch end in Throw with no return after it, as in GetStreamFormat.
[[noreturn]] void Throw(OSStatus status)
{
    throw status;
}

} // namespace

// ---- Construction and lifecycle -------------------------------------------

AUBase::AUBase(ComponentInstance instance, UInt32 numInputElements, UInt32 numOutputElements,
               UInt32 numGroupElements, UInt32 numPartElements, AUBaseRevision revision)
    : ComponentBase(instance), mRevision(revision), mInitNumInputEls(numInputElements),
      mInitNumOutputEls(numOutputElements), mInitNumGroupEls(numGroupElements),
      mInitNumPartEls(revision == AUBaseRevision::Older ? 0 : numPartElements)
{
    // Must come before the next two lines, because kUntitledString is null until the setup has
    // run.
    InitialiseProcessGlobals();
    // -1 marks the untitled state. SetAFactoryPresetAsCurrent refuses negative numbers, so this
    // state is never set through it.
    mCurrentPreset.presetNumber = -1;
    mCurrentPreset.presetName = kUntitledString;
    // Balances the release in the destructor, and the one in SetAFactoryPresetAsCurrent when
    // another preset replaces this one.
    CFRetain(mCurrentPreset.presetName);
    // mAudioUnitAPIVersion starts at 2, so by default this reserves room for 24 scheduled events
    // before any are added.
    if (mAudioUnitAPIVersion > 1)
        mParamList.reserve(24);
    // Only the global scope, with its single element, is built here. The others wait for
    // CreateElements, which PostConstructor calls once the derived object is complete; during
    // construction a virtual call reaches only AUBase's own version.
    mScopes[kAudioUnitScope_Global].Initialize(this, kAudioUnitScope_Global, 1);
    // Buffers are not allocated yet, so this only stores 1156 frames and notifies. The listener
    // list is still empty, so no listener runs.
    SetMaxFramesPerSlice(1156);
}

AUBase::~AUBase()
{
    // Releases the retained preset name, balancing the constructor or the last
    // SetAFactoryPresetAsCurrent.
    if (mCurrentPreset.presetName != nullptr)
        CFRelease(mCurrentPreset.presetName);
    if (mContextName != nullptr)
        CFRelease(mContextName);
}

// Builds every scope except the global one, which the constructor already made. counts is indexed
// by scope value: global 0, input 1, output 2, group 3, part 4. The loop starts at input, so
// counts[0] is never read. Under the Older revision NumberOfScopes() is 4, so the part scope is
// never built. The guard makes repeated calls do nothing, which lets ReallocateBuffers call this
// every time.
void AUBase::CreateElements()
{
    if (mElementsCreated)
        return;
    const UInt32 counts[5] = {1, mInitNumInputEls, mInitNumOutputEls, mInitNumGroupEls,
                              mInitNumPartEls};
    for (AudioUnitScope scope = kAudioUnitScope_Input; scope < NumberOfScopes(); ++scope)
        mScopes[scope].Initialize(this, scope, counts[scope]);
    mElementsCreated = true;
}

// A second call on an initialised unit returns noErr without calling Initialize again. If
// Initialize fails, mInitialized stays false and Cleanup is not called.
OSStatus AUBase::DoInitialize()
{
    if (mInitialized)
        return noErr;
    const OSStatus result = Initialize();
    if (result != noErr)
        return result;
    // Set before ReallocateBuffers so that DoCleanup in the catch sees true and calls Cleanup,
    // undoing the subclass's Initialize.
    mInitialized = true;
    try
    {
        ReallocateBuffers();
    }
    catch (...)
    {
        // A unit without its buffers must not look ready to render.
        DoCleanup();
        // Rethrows the OSStatus so the original failure becomes the call's result.
        throw;
    }
    return noErr;
}

// Cleanup runs only for an initialised unit, so calling this twice, or on a unit never
// initialised, calls it at most once.
void AUBase::DoCleanup()
{
    if (mInitialized)
        Cleanup();
    mInitialized = false;
}

// Clears the sample time here as well, so it is cleared even when a subclass's Reset does not call
// the base version.
OSStatus AUBase::DoReset(AudioUnitScope scope, AudioUnitElement element)
{
    mLastRenderedSampleTime = -1.0;
    return Reset(scope, element);
}

// Here, not beside the render cycle: a render call then makes no guess that
// a unit renders nothing (every unit overrides it).
OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32)
{
    return noErr;
}

// -1 marks that nothing has been rendered since the reset.
OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement)
{
    mLastRenderedSampleTime = -1.0;
    return noErr;
}

// The element index is ignored; only the scope picks the kind. Input gives AUInputElement and
// output gives AUOutputElement, which GetInput and GetOutput find through AsInputElement and
// AsOutputElement. Global, group and part get a plain AUElement.
AUElement* AUBase::CreateElement(AudioUnitScope scope, AudioUnitElement)
{
    if (scope >= NumberOfScopes())
        Throw(kAudioUnitErr_InvalidScope);
    switch (scope)
    {
    case kAudioUnitScope_Input:
        return new AUInputElement(this);
    case kAudioUnitScope_Output:
        return new AUOutputElement(this);
    default:
        return new AUElement(this);
    }
}

// CreateElements runs first so there are elements to allocate for. Outputs are allocated before
// inputs. The flag lets a later SetMaxFramesPerSlice reallocate.
void AUBase::ReallocateBuffers()
{
    CreateElements();
    for (UInt32 i = 0; i < Outputs().GetNumberOfElements(); ++i)
        Outputs().GetIOElement(i)->AllocateBuffer();
    for (UInt32 i = 0; i < Inputs().GetNumberOfElements(); ++i)
        Inputs().GetIOElement(i)->AllocateBuffer();
    mBuffersAllocated = true;
}

// Once buffers exist, a new size reallocates them at once; before that only the number is stored.
// Listeners are told in both cases.
void AUBase::SetMaxFramesPerSlice(UInt32 frames)
{
    mMaxFramesPerSlice = frames;
    if (mBuffersAllocated)
        ReallocateBuffers();
    PropertyChanged(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0);
}

// The slice size may change only while uninitialised.
OSStatus AUBase::CanSetMaxFrames() const
{
    return mInitialized ? kAudioUnitErr_Initialized : noErr;
}

// ---- Scopes and elements --------------------------------------------------

AUScope& AUBase::GetScope(AudioUnitScope scope)
{
    // Checked against the revision's scope count. For Older, mScopes[4] exists but index 4 still
    // throws here.
    if (scope >= NumberOfScopes())
        Throw(kAudioUnitErr_InvalidScope);
    return mScopes[scope];
}

AUIOElement* AUBase::GetIOElement(AudioUnitScope scope, AudioUnitElement element)
{
    return GetScope(scope).GetIOElement(element);
}

void AUBase::ThrowInvalidElement()
{
    Throw(kAudioUnitErr_InvalidElement);
}

// Tests for null instead of throwing, unlike GetInput.
bool AUBase::HasInput(AudioUnitElement element)
{
    return Inputs().GetElement(element) != nullptr;
}

// The global scope must keep exactly one element. A count of 1 is accepted with no change, and any
// other count throws. Other scopes are checked by GetScope before resizing.
void AUBase::SetNumberOfElements(AudioUnitScope scope, UInt32 count)
{
    if (scope == kAudioUnitScope_Global)
    {
        if (count != 1)
            Throw(kAudioUnitErr_InvalidPropertyValue);
        return;
    }
    GetScope(scope).SetNumberOfElements(count);
}

// Failures arrive as exceptions, so the only returned value is noErr.
OSStatus AUBase::SetBusCount(AudioUnitScope scope, UInt32 count)
{
    SetNumberOfElements(scope, count);
    return noErr;
}

// ---- Formats --------------------------------------------------------------

const CAStreamBasicDescription& AUBase::GetStreamFormat(AudioUnitScope scope,
                                                        AudioUnitElement element)
{
    // The global scope answers with output 0's format. An absent element throws through GetInput
    // or GetOutput.
    switch (scope)
    {
    case kAudioUnitScope_Input:
        return GetInput(element)->GetStreamFormat();
    case kAudioUnitScope_Output:
        return GetOutput(element)->GetStreamFormat();
    case kAudioUnitScope_Global:
        return GetOutput(0)->GetStreamFormat();
    default:
        Throw(kAudioUnitErr_InvalidScope);
    }
}

// The previous format is not used. A global request changes output 0, yet the notification carries
// the scope and element as passed in.
OSStatus AUBase::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const CAStreamBasicDescription&,
                                    const CAStreamBasicDescription& format)
{
    AUIOElement* io = nullptr;
    switch (scope)
    {
    case kAudioUnitScope_Input:
        io = GetInput(element);
        break;
    case kAudioUnitScope_Output:
        io = GetOutput(element);
        break;
    case kAudioUnitScope_Global:
        io = GetOutput(0);
        break;
    default:
        Throw(kAudioUnitErr_InvalidScope);
    }
    // io cannot be null here: GetInput and GetOutput throw rather than return null, and the
    // default branch throws.
    io->SetStreamFormat(format);
    PropertyChanged(kAudioUnitProperty_StreamFormat, scope, element);
    return noErr;
}

bool AUBase::IsStreamFormatWritable(AudioUnitScope scope, AudioUnitElement element)
{
    switch (scope)
    {
    case kAudioUnitScope_Input:
        // A connected input takes its format from the source unit in SetConnection, so it is
        // reported read-only whatever the subclass says. An absent input throws instead of
        // returning false.
        if (GetInput(element)->HasConnection())
            return false;
        return StreamFormatWritable(kAudioUnitScope_Input, element);
    case kAudioUnitScope_Output:
        return StreamFormatWritable(kAudioUnitScope_Output, element);
    case kAudioUnitScope_Global:
        return StreamFormatWritable(kAudioUnitScope_Output, 0);
    default:
        return false;
    }
}

bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement, const CAStreamBasicDescription& format)
{
    // By default, only the canonical format is acceptable.
    return FormatIsCanonical(format);
}

// Example with API version 2: 2-channel non-interleaved 32-bit native-endian float has 4 bytes per
// frame and per packet, so it passes. Under version 1 the interleaved stereo form needs 8. The
// packed flag is not examined.
bool AUBase::FormatIsCanonical(const CAStreamBasicDescription& format) const
{
    const bool wantNonInterleaved = mAudioUnitAPIVersion >= 2;
    const bool nonInterleaved = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
    const bool bigEndian = (format.mFormatFlags & kAudioFormatFlagIsBigEndian) != 0;
    // kAudioFormatFlagsNativeEndian is the big-endian flag on big-endian builds and 0 otherwise,
    // so this is true only there.
    const bool nativeBigEndian = kAudioFormatFlagsNativeEndian != 0;
    const UInt32 bytesPerFrame = nonInterleaved ? 4 : 4 * format.mChannelsPerFrame;
    // A stream without channels cannot carry audio.
    return format.mFormatID == kAudioFormatLinearPCM && format.mFramesPerPacket == 1 &&
           format.mBytesPerPacket == format.mBytesPerFrame &&
           (format.mFormatFlags & kAudioFormatFlagIsFloat) != 0 &&
           nonInterleaved == wantNonInterleaved && bigEndian == nativeBigEndian &&
           format.mBitsPerChannel == 32 && format.mChannelsPerFrame != 0 &&
           format.mBytesPerFrame == bytesPerFrame;
}

// Starts from a default-constructed description, so the sample rate is not set here. For 2
// channels it gives 4 bytes per frame when non-interleaved (one channel per buffer) and 8 when
// interleaved.
void AUBase::MakeCanonicalFormat(CAStreamBasicDescription& outFormat, UInt32 channels) const
{
    const bool nonInterleaved = mAudioUnitAPIVersion >= 2;
    outFormat = CAStreamBasicDescription();
    outFormat.mFormatID = kAudioFormatLinearPCM;
    outFormat.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                             kAudioFormatFlagsNativeEndian |
                             (nonInterleaved ? kAudioFormatFlagIsNonInterleaved : 0u);
    outFormat.mBitsPerChannel = 32;
    outFormat.mFramesPerPacket = 1;
    outFormat.mChannelsPerFrame = channels;
    outFormat.mBytesPerFrame = nonInterleaved ? 4 : 4 * channels;
    outFormat.mBytesPerPacket = outFormat.mBytesPerFrame;
}

// ---- Connections and callbacks --------------------------------------------

OSStatus AUBase::SetConnection(const AudioUnitConnection& connection)
{
    // Looked up first, so an absent destination input throws before the source unit is queried.
    AUInputElement* input = GetInput(connection.destInputNumber);
    // A null source skips the format exchange and only stores the connection.
    if (connection.sourceAudioUnit != nullptr)
    {
        CAStreamBasicDescription format;
        UInt32 size = sizeof(AudioStreamBasicDescription);
        OSStatus result =
            AudioUnitGetProperty(connection.sourceAudioUnit, kAudioUnitProperty_StreamFormat,
                                 kAudioUnitScope_Output, connection.sourceOutputNumber,
                                 static_cast<AudioStreamBasicDescription*>(&format), &size);
        if (result != noErr)
            return result;
        // Goes through DispatchSetProperty so the source's format faces the same checks as a host
        // setting the input format. On failure the old connection stays in place.
        result = DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input,
                                     connection.destInputNumber,
                                     static_cast<AudioStreamBasicDescription*>(&format),
                                     sizeof(AudioStreamBasicDescription));
        if (result != noErr)
            return result;
    }
    input->SetConnection(connection);
    PropertyChanged(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input,
                    connection.destInputNumber);
    return noErr;
}

// The property ID is passed through, so the listeners of whichever callback property was used are
// told.
OSStatus AUBase::SetInputCallback(UInt32 propertyID, AudioUnitElement element,
                                  AURenderCallback proc, void* refCon)
{
    GetInput(element)->SetInputCallback(proc, refCon);
    PropertyChanged(propertyID, kAudioUnitScope_Input, element);
    return noErr;
}

// ---- Parameters -----------------------------------------------------------

OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                              AudioUnitElement element, AudioUnitParameterValue& outValue)
{
    // Group scope goes to Get/SetGroupParameter, which by default answer
    // kAudioUnitErr_InvalidScope. Every other scope is reached through SafeGetElement.
    if (scope == kAudioUnitScope_Group)
        return GetGroupParameter(id, element, outValue);
    outValue = SafeGetElement(scope, element)->GetParameter(id);
    return noErr;
}

OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                              AudioUnitElement element, AudioUnitParameterValue value,
                              UInt32 bufferOffsetInFrames)
{
    if (scope == kAudioUnitScope_Group)
        return SetGroupParameter(id, element, value, bufferOffsetInFrames);
    // bufferOffsetInFrames is used only by the group path.
    SafeGetElement(scope, element)->SetParameter(id, value);
    return noErr;
}

OSStatus AUBase::SetGroupParameter(AudioUnitParameterID, AudioUnitElement, AudioUnitParameterValue,
                                   UInt32)
{
    return kAudioUnitErr_InvalidScope;
}

OSStatus AUBase::GetGroupParameter(AudioUnitParameterID, AudioUnitElement, AudioUnitParameterValue&)
{
    return kAudioUnitErr_InvalidScope;
}

// Reports the element with the most parameters, and the first one wins ties. For elements with 3,
// 5 and 5 parameters, the count is 5 and the list comes from element 1. An empty scope gives 0 and
// leaves outList untouched.
OSStatus AUBase::GetParameterList(AudioUnitScope scope, AudioUnitParameterID* outList,
                                  UInt32& outNumParameters)
{
    AUScope& theScope = GetScope(scope);
    AUElement* largest = nullptr;
    UInt32 most = 0;
    for (UInt32 i = 0; i < theScope.GetNumberOfElements(); ++i)
    {
        AUElement* element = theScope.GetElement(i);
        if (element->GetNumberOfParameters() > most)
        {
            most = element->GetNumberOfParameters();
            largest = element;
        }
    }
    outNumParameters = most;
    if (outList != nullptr && largest != nullptr)
        largest->GetParameterList(outList);
    return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&)
{
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetPresets(CFArrayRef*) const
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::NewFactoryPresetSet(const AUPreset&)
{
    return kAudioUnitErr_InvalidProperty;
}

bool AUBase::SetAFactoryPresetAsCurrent(const AUPreset& preset)
{
    // Number 0 is accepted; -1, the untitled state, is refused.
    if (preset.presetNumber < 0 || preset.presetName == nullptr)
        return false;
    // Retains before releasing, so passing the preset whose name is already current does not free
    // that name first.
    CFRetain(preset.presetName);
    if (mCurrentPreset.presetName != nullptr)
        CFRelease(mCurrentPreset.presetName);
    mCurrentPreset = preset;
    return true;
}

// ---- Channel layouts ------------------------------------------------------

UInt32 AUBase::GetAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element,
                                     AudioChannelLayout* outLayout, Boolean& outWritable)
{
    // GetIOElement validates the scope through GetScope.
    return GetIOElement(scope, element)->GetAudioChannelLayout(outLayout, outWritable);
}

OSStatus AUBase::SetAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element,
                                       const AudioChannelLayout* layout)
{
    // layout is dereferenced, so it must not be null.
    return GetIOElement(scope, element)->SetAudioChannelLayout(*layout);
}

OSStatus AUBase::RemoveAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element)
{
    return GetIOElement(scope, element)->RemoveAudioChannelLayout();
}

// ---- Listeners and notifications ------------------------------------------

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                     void* refCon)
{
    // The first listener reserves 32 entries so early additions do not reallocate.
    if (mPropertyListeners.capacity() == 0)
        mPropertyListeners.reserve(32);
    // Duplicates are kept, so a pair added twice is called twice per change.
    mPropertyListeners.push_back({id, proc, refCon});
    return noErr;
}

OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc)
{
    // Removes every entry with this ID and proc, whatever its refCon.
    std::erase_if(mPropertyListeners, [&](const PropertyListener& listener)
                  { return listener.propertyID == id && listener.listenerProc == proc; });
    return noErr;
}

void AUBase::PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element)
{
    // Indexing and copying each entry before the call holds up if a listener adds another: the
    // size is re-read and no reference into the vector is kept. A listener added during the pass
    // is reached in that same pass.
    for (size_t i = 0; i < mPropertyListeners.size(); ++i)
    {
        const PropertyListener listener = mPropertyListeners[i];
        if (listener.propertyID == id && listener.listenerProc != nullptr)
            listener.listenerProc(listener.listenerRefCon, GetComponentInstance(), id, scope,
                                  element);
    }
}

OSStatus AUBase::SetRenderNotification(AURenderCallback proc, void* refCon)
{
    // A null proc is refused with paramErr. Removal does no such check.
    if (proc == nullptr)
        return paramErr;
    mRenderCallbacks.Add(proc, refCon);
    return noErr;
}

OSStatus AUBase::RemoveRenderNotification(AURenderCallback proc, void* refCon)
{
    mRenderCallbacks.Remove(proc, refCon);
    return noErr;
}

void AUBase::SetLastRenderError(OSStatus error)
{
    OSStatus expected = noErr;
    // Stores the error only while noErr is stored, so the first error sticks. If errors A then B
    // arrive, A stays and listeners hear once.
    if (mLastRenderError.compare_exchange_strong(expected, error))
        PropertyChanged(kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0);
}

// ---- Property defaults ----------------------------------------------------

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32&,
                                 Boolean&)
{
    // The base knows no properties of its own; overrides answer for the unit's.
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*,
                             UInt32)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::RemovePropertyValue(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
{
    // Removal is refused with kAudioUnitErr_InvalidPropertyValue rather than
    // kAudioUnitErr_InvalidProperty.
    return kAudioUnitErr_InvalidPropertyValue;
}
