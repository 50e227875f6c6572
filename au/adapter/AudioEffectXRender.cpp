// The render path: one Audio Unit render call becomes processEvents and
// processReplacing calls of the effect, cut at scheduled parameter changes;
// bypass, in-place processing, the MIDI queue and the time information.

// The loops of a render call run over a list's two or three buffers: GCC's
// vectorised variants of them only add set-up and checks to every call.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize")
#endif
#include "audioeffectx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

constexpr int kMaxChannelPointers = 8;

// The channel pointers handed to the effect from a list: no more than the
// list has buffers, the effect has channels, or the arrays have room.
UInt32 PointerCount(const AudioBufferList& list, VstInt32 effectChannels)
{
    const UInt32 channels = effectChannels > 0 ? static_cast<UInt32>(effectChannels) : 0;
    return std::min(std::min(list.mNumberBuffers, channels), UInt32{kMaxChannelPointers});
}

void MoveBuffers(AudioBufferList& list, SInt64 frames)
{
    for (UInt32 i = 0; i < list.mNumberBuffers; ++i)
    {
        AudioBuffer& buffer = list.mBuffers[i];
        if (buffer.mData == nullptr)
            continue;
        const SInt64 bytes = frames * static_cast<SInt64>(buffer.mNumberChannels) *
                             static_cast<SInt64>(sizeof(float));
        buffer.mData = static_cast<Byte*>(buffer.mData) + bytes;
    }
}

} // namespace

OSStatus AudioEffectX::Render(AudioUnitRenderActionFlags& ioActionFlags,
                              const AudioTimeStamp& timeStamp, UInt32 frames)
{
    lastRenderTime = timeStamp.mSampleTime;

    // A pull from an input with neither connection nor callback answers
    // kAudioUnitErr_NoConnection.
    AUInputElement* input = GetInput(0);
    const OSStatus pulled = input->PullInput(ioActionFlags, timeStamp, 0, frames);
    if (pulled != noErr)
        return pulled;

    AUOutputElement* output = GetOutput(0);
    AUBufferList& inBuffer = input->IOBuffer();
    AUBufferList& outBuffer = output->IOBuffer();
    if (!inBuffer.IsPrepared())
        return -1;
    AudioBufferList& inList = inBuffer.PreparedList();
    // The effect works in the input's memory when it may: same channel count
    // on both sides, for the effect and for the two streams (a mono input's
    // one buffer would leave a stereo output a channel short). The output
    // borrows the input's list for the call (the base gives it back).
    if (inPlace && numInputs == numOutputs && input->NumberChannels() == output->NumberChannels())
        outBuffer.BorrowBufferList(inList);
    else if (!outBuffer.IsPrepared())
        return -1;
    AudioBufferList& outList = outBuffer.PreparedList();

    if (!HasScheduledParameterEvents())
        return ProcessBlock(ioActionFlags, inList, outList, frames);
    return RenderSlices(ioActionFlags, inList, outList, frames);
}

OSStatus AudioEffectX::RenderSlices(AudioUnitRenderActionFlags& ioActionFlags,
                                    AudioBufferList& inList, AudioBufferList& outList,
                                    UInt32 frames)
{
    // In place, both sides are one list, moved once per slice.
    SliceContext context{&ioActionFlags, &inList, &outList, 0};
    const OSStatus result = ProcessForScheduledParams(GetParamEventList(), frames, &context);
    // Back to where the lists started, by exactly as far as the slices moved
    // them (all of the call unless a slice failed).
    MoveBuffers(inList, -context.movedFrames);
    if (&outList != &inList)
        MoveBuffers(outList, -context.movedFrames);
    return result;
}

OSStatus AudioEffectX::ProcessScheduledSlice(void* userData, UInt32, UInt32 sliceFrames, UInt32)
{
    auto& context = *static_cast<SliceContext*>(userData);
    const OSStatus result =
        ProcessBufferLists(*context.flags, *context.input, *context.output, sliceFrames);
    MoveBuffers(*context.input, sliceFrames);
    if (context.output != context.input)
        MoveBuffers(*context.output, sliceFrames);
    context.movedFrames += sliceFrames;
    return result;
}

OSStatus AudioEffectX::ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                          const AudioBufferList& inBuffer,
                                          AudioBufferList& outBuffer, UInt32 frames)
{
    return ProcessBlock(ioActionFlags, inBuffer, outBuffer, frames);
}

// The block to the effect, inline in a render that is not sliced and in
// ProcessBufferLists; what nearly no block needs is out of line.
[[gnu::always_inline]] inline OSStatus
AudioEffectX::ProcessBlock(AudioUnitRenderActionFlags& ioActionFlags,
                           const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                           UInt32 frames)
{
    fxIdle();

    const auto blockFrames = static_cast<VstInt32>(std::min<UInt32>(frames, 0x7FFFFFFF));
    if (blockFrames > blockSize)
        growBlockSize(blockFrames);

    if ((ioActionFlags & kAudioUnitRenderAction_OutputIsSilence) != 0 && numInputs > 0)
        return noErr;
    if (bypass)
        return copyBypassed(inBuffer, outBuffer, frames);

#if FX_AU_ADAPTER_MIDI
    eventList->numEvents = pendingMidiEvents;
    eventList->reserved = 0;
    VstEvent** slots = &eventList->events[0];
    for (VstInt32 i = 0; i < pendingMidiEvents; ++i)
        slots[i] = reinterpret_cast<VstEvent*>(&midiEvents[i]);
    pendingMidiEvents = 0;
    processEvents(eventList);
#endif
    float* inputs[kMaxChannelPointers] = {};
    float* outputs[kMaxChannelPointers] = {};
    const UInt32 inCount = PointerCount(inBuffer, numInputs);
    for (UInt32 i = 0; i < inCount; ++i)
        inputs[i] = static_cast<float*>(inBuffer.mBuffers[i].mData);
    const UInt32 outCount = PointerCount(outBuffer, numOutputs);
    for (UInt32 i = 0; i < outCount; ++i)
        outputs[i] = static_cast<float*>(outBuffer.mBuffers[i].mData);
    // A mono stream feeds both channels of a stereo effect, and a stereo
    // effect writes both its channels into a mono stream, the second last.
    if (inputs[1] == nullptr)
        inputs[1] = inputs[0];
    if (outputs[1] == nullptr)
        outputs[1] = outputs[0];
    processReplacing(inputs, outputs, blockFrames);
    return noErr;
}

void AudioEffectX::growBlockSize(VstInt32 frames)
{
    suspend();
    setBlockSize(frames);
    blockSize = frames;
    resume();
}

OSStatus AudioEffectX::copyBypassed(const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                    UInt32 frames)
{
    const size_t bytes = static_cast<size_t>(frames) * sizeof(float);
    if (inBuffer.mNumberBuffers > 0 && outBuffer.mNumberBuffers > 0)
    {
        for (UInt32 i = 0; i < outBuffer.mNumberBuffers; ++i)
        {
            const AudioBuffer& from = inBuffer.mBuffers[std::min(i, inBuffer.mNumberBuffers - 1)];
            void* to = outBuffer.mBuffers[i].mData;
            if (to != nullptr && from.mData != nullptr && to != from.mData)
                std::memmove(to, from.mData, bytes);
        }
    }
    else if (inBuffer.mNumberBuffers == 0)
    {
        for (UInt32 i = 0; i < outBuffer.mNumberBuffers; ++i)
            if (outBuffer.mBuffers[i].mData != nullptr)
                std::memset(outBuffer.mBuffers[i].mData, 0, bytes);
    }
    return noErr;
}

#if FX_AU_ADAPTER_MIDI
OSStatus AudioEffectX::HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2,
                                       UInt32 startFrame)
{
    if (pendingMidiEvents >= kMaxMidiEvents)
    {
        std::fputs("AU plugin midi buffer overflow!\n", stdout);
        return noErr;
    }
    VstMidiEvent& event = midiEvents[pendingMidiEvents];
    event.type = kVstMidiType;
    // The bytes that follow the type and size fields.
    event.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent) - 2 * sizeof(VstInt32));
    event.deltaFrames = static_cast<VstInt32>(startFrame);
    event.flags = 0;
    event.noteLength = 0;
    event.noteOffset = 0;
    event.midiData[0] = static_cast<char>(status | channel);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    event.midiData[3] = 0;
    event.detune = 0;
    event.noteOffVelocity = 0;
    event.reserved1 = 0;
    event.reserved2 = 0;
    ++pendingMidiEvents;
    return noErr;
}
#endif

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32)
{
    static VstTimeInfo info{};
    const HostCallbackInfo& host = GetHostCallbackInfo();
    Float64 beat = 0.0;
    Float64 tempo = 0.0;
    if (host.beatAndTempoProc != nullptr)
    {
        host.beatAndTempoProc(host.hostUserData, &beat, &tempo);
        info.flags = kVstTempoValid | kVstPpqPosValid;
    }
    info.ppqPos = beat;
    info.tempo = tempo;
    info.samplePos = lastRenderTime;
    return &info;
}
