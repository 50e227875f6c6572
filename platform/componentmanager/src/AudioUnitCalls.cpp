// The Audio Unit calls a host makes, each packed into a call block and sent
// through the unit's entry, or straight to the unit's fast-dispatch entries
// when it offers them.
#include "ComponentRegistry.h"

namespace
{

intptr_t Word(const void* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

intptr_t Word(UInt32 value)
{
    return static_cast<intptr_t>(value);
}

// Packs the selector and the argument words, in the order given, into one call block with
// MakeComponentCall and hands it to the unit's dispatch, returning the unit's status unchanged.
// The word order must match what the unit expects for that selector.
OSStatus Call(AudioUnit unit, SInt16 selector, std::initializer_list<intptr_t> args)
{
    ComponentParameters call = MakeComponentCall(selector, args);
    return CallComponentDispatch(unit, &call);
}

// Asks the unit for its fast entry for one selector through the FastDispatch property, with the
// selector passed as the element. The result is null unless the query succeeded and the unit wrote
// exactly one pointer's worth of bytes, so a unit that declines or answers with another size keeps
// the call-block path.
template <typename Proc> Proc FastEntry(AudioUnit unit, UInt32 selector)
{
    Proc proc = nullptr;
    UInt32 size = sizeof proc;
    const OSStatus result = AudioUnitGetProperty(unit, kAudioUnitProperty_FastDispatch,
                                                 kAudioUnitScope_Global, selector, &proc, &size);
    return result == noErr && size == sizeof proc ? proc : nullptr;
}

} // namespace

// Each of the three entries is looked up on its own and may be null on its own. GetParameter,
// SetParameter and Render test their own entry on every call. The lookups go through
// AudioUnitGetProperty, so the unit must already answer property requests when this runs.
void FxCacheFastDispatch(ComponentInstanceRecord* instance)
{
    instance->fastGetParameter =
        FastEntry<AudioUnitGetParameterProc>(instance, kAudioUnitGetParameterSelect);
    instance->fastSetParameter =
        FastEntry<AudioUnitSetParameterProc>(instance, kAudioUnitSetParameterSelect);
    instance->fastRender = FastEntry<AudioUnitRenderProc>(instance, kAudioUnitRenderSelect);
}

extern "C" OSStatus AudioUnitInitialize(AudioUnit unit)
{
    // Only the selector travels here; the argument list is empty.
    return Call(unit, kAudioUnitInitializeSelect, {});
}

extern "C" OSStatus AudioUnitUninitialize(AudioUnit unit)
{
    return Call(unit, kAudioUnitUninitializeSelect, {});
}

extern "C" OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID inID,
                                             AudioUnitScope inScope, AudioUnitElement inElement,
                                             UInt32* outDataSize, Boolean* outWritable)
{
    // The two out-pointers go as addresses, so the unit writes the size and the writable flag
    // straight into the caller's variables.
    return Call(unit, kAudioUnitGetPropertyInfoSelect,
                {Word(inID), Word(inScope), Word(inElement), Word(outDataSize), Word(outWritable)});
}

extern "C" OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID inID,
                                         AudioUnitScope inScope, AudioUnitElement inElement,
                                         void* outData, UInt32* ioDataSize)
{
    // ioDataSize is passed by address: the caller sets the buffer size, and the unit can write
    // back the size it used.
    return Call(unit, kAudioUnitGetPropertySelect,
                {Word(inID), Word(inScope), Word(inElement), Word(outData), Word(ioDataSize)});
}

extern "C" OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID inID,
                                         AudioUnitScope inScope, AudioUnitElement inElement,
                                         const void* inData, UInt32 inDataSize)
{
    return Call(unit, kAudioUnitSetPropertySelect,
                {Word(inID), Word(inScope), Word(inElement), Word(inData), Word(inDataSize)});
}

extern "C" OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID inID,
                                          AudioUnitScope inScope, AudioUnitElement inElement,
                                          AudioUnitParameterValue* outValue)
{
    // A fast entry takes the unit's storage, not the unit, and skips the call block. A null unit
    // falls through to Call.
    if (unit != nullptr && unit->fastGetParameter != nullptr)
        return unit->fastGetParameter(unit->storage, inID, inScope, inElement, outValue);
    return Call(unit, kAudioUnitGetParameterSelect,
                {Word(inID), Word(inScope), Word(inElement), Word(outValue)});
}

extern "C" OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID inID,
                                          AudioUnitScope inScope, AudioUnitElement inElement,
                                          AudioUnitParameterValue inValue,
                                          UInt32 inBufferOffsetInFrames)
{
    if (unit != nullptr && unit->fastSetParameter != nullptr)
        return unit->fastSetParameter(unit->storage, inID, inScope, inElement, inValue,
                                      inBufferOffsetInFrames);
    // The float value goes through ComponentParameterFromFloat32, not Word. For a float, Word
    // would pick its UInt32 overload, which converts to an integer and drops the fraction, so 0.5
    // would arrive as 0.
    return Call(unit, kAudioUnitSetParameterSelect,
                {Word(inID), Word(inScope), Word(inElement), ComponentParameterFromFloat32(inValue),
                 Word(inBufferOffsetInFrames)});
}

extern "C" OSStatus AudioUnitScheduleParameters(AudioUnit unit,
                                                const AudioUnitParameterEvent* inEvents,
                                                UInt32 inNumEvents)
{
    // The event array goes as an address and its length as a separate word.
    return Call(unit, kAudioUnitScheduleParametersSelect, {Word(inEvents), Word(inNumEvents)});
}

// A render through the call block, for a unit without a fast entry. Out of
// line: a render with one is then a jump to it and nothing else.
[[gnu::noinline]] static OSStatus
RenderThroughCallBlock(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                       const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                       UInt32 inNumberFrames, AudioBufferList* ioData)
{
    // The words follow the order of AudioUnitRender's own parameters.
    return Call(unit, kAudioUnitRenderSelect,
                {Word(ioActionFlags), Word(inTimeStamp), Word(inOutputBusNumber),
                 Word(inNumberFrames), Word(ioData)});
}

extern "C" OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                                    const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                    UInt32 inNumberFrames, AudioBufferList* ioData)
{
    // A null unit is checked before its fastRender field is read, so a null unit takes the
    // call-block path instead of being dereferenced.
    if (unit == nullptr || unit->fastRender == nullptr)
        return RenderThroughCallBlock(unit, ioActionFlags, inTimeStamp, inOutputBusNumber,
                                      inNumberFrames, ioData);
    return unit->fastRender(unit->storage, ioActionFlags, inTimeStamp, inOutputBusNumber,
                            inNumberFrames, ioData);
}

extern "C" OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope inScope,
                                   AudioUnitElement inElement)
{
    return Call(unit, kAudioUnitResetSelect, {Word(inScope), Word(inElement)});
}

extern "C" OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID inID,
                                                 AudioUnitPropertyListenerProc inProc,
                                                 void* inRefCon)
{
    // A function pointer has no Word overload, so it is cast to const void* first. The listener's
    // refcon travels as a third word.
    return Call(unit, kAudioUnitAddPropertyListenerSelect,
                {Word(inID), Word(reinterpret_cast<const void*>(inProc)), Word(inRefCon)});
}

extern "C" OSStatus AudioUnitRemovePropertyListener(AudioUnit unit, AudioUnitPropertyID inID,
                                                    AudioUnitPropertyListenerProc inProc)
{
    // Removal passes only the property id and the listener, with no refcon.
    return Call(unit, kAudioUnitRemovePropertyListenerSelect,
                {Word(inID), Word(reinterpret_cast<const void*>(inProc))});
}

extern "C" OSStatus AudioUnitAddRenderNotify(AudioUnit unit, AURenderCallback inProc,
                                             void* inRefCon)
{
    // The render notify proc and its refcon go as two words. The remove call below passes the same
    // pair.
    return Call(unit, kAudioUnitAddRenderNotifySelect,
                {Word(reinterpret_cast<const void*>(inProc)), Word(inRefCon)});
}

extern "C" OSStatus AudioUnitRemoveRenderNotify(AudioUnit unit, AURenderCallback inProc,
                                                void* inRefCon)
{
    return Call(unit, kAudioUnitRemoveRenderNotifySelect,
                {Word(reinterpret_cast<const void*>(inProc)), Word(inRefCon)});
}

extern "C" OSStatus MusicDeviceMIDIEvent(MusicDeviceComponent unit, UInt32 inStatus, UInt32 inData1,
                                         UInt32 inData2, UInt32 inOffsetSampleFrame)
{
    // The MIDI status, both data values and the frame offset each travel as a full word.
    return Call(unit, kMusicDeviceMIDIEventSelect,
                {Word(inStatus), Word(inData1), Word(inData2), Word(inOffsetSampleFrame)});
}

extern "C" OSStatus MusicDeviceSysEx(MusicDeviceComponent unit, const UInt8* inData,
                                     UInt32 inLength)
{
    return Call(unit, kMusicDeviceSysExSelect, {Word(inData), Word(inLength)});
}
