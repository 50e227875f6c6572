// The render cycle and the slicing of a render call at scheduled parameter
// changes.

// The loops of a render call run over a list's two or three buffers: GCC's
// vectorised variants of them only add set-up and checks to every call.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize")
#endif
#include "AUBase.h"

#include <algorithm>
#include <new>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define FX_HAVE_MXCSR 1
#endif

namespace
{

// Flush-to-zero and denormals-are-zero for the duration of a render; the
// caller's mode (and its exception flags) comes back on every exit. A host
// that renders with both set already is spared one of the two writes, each
// of which costs a few nanoseconds per call.
class DenormalFlushScope
{
public:
#ifdef FX_HAVE_MXCSR
    DenormalFlushScope() : mSaved(_mm_getcsr())
    {
        if ((mSaved & 0x8040) != 0x8040)
            _mm_setcsr(mSaved | 0x8040);
    }
    ~DenormalFlushScope()
    {
        _mm_setcsr(mSaved);
    }

private:
    unsigned int mSaved;
#endif
};

SInt64 StartOffset(const AudioUnitParameterEvent& event)
{
    // Both event kinds keep their offset in the same signed word.
    return event.eventType == kParameterEvent_Ramped
               ? event.eventValues.ramp.startBufferOffset
               : static_cast<SInt32>(event.eventValues.immediate.bufferOffset);
}

bool IsRamp(const AudioUnitParameterEvent& event)
{
    return event.eventType == kParameterEvent_Ramped;
}

SInt64 RampEnd(const AudioUnitParameterEvent& event)
{
    return StartOffset(event) + SInt64{event.eventValues.ramp.durationInFrames};
}

bool SameParameter(const AudioUnitParameterEvent& a, const AudioUnitParameterEvent& b)
{
    return a.parameter == b.parameter && a.scope == b.scope && a.element == b.element;
}

} // namespace

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& ioActionFlags,
                          const AudioTimeStamp& timeStamp, UInt32 bus, UInt32 frames,
                          AudioBufferList& ioData)
{
    return RenderCall(ioActionFlags, timeStamp, bus, frames, ioData);
}

// Here rather than with the other fast-dispatch entries: the whole render
// call, from the host's pointers to the subclass's Render, is one frame.
OSStatus AudioUnitBaseRender(void* storage, AudioUnitRenderActionFlags* ioActionFlags,
                             const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                             AudioBufferList* ioData)
{
    if (storage == nullptr || timeStamp == nullptr || ioData == nullptr)
        return paramErr;
    AudioUnitRenderActionFlags localFlags = 0;
    auto* unit = static_cast<AUBase*>(ComponentBase::FromStorage(storage));
    try
    {
        return unit->RenderCall(ioActionFlags != nullptr ? *ioActionFlags : localFlags, *timeStamp,
                                bus, frames, *ioData);
    }
    catch (const std::bad_alloc&) // only a listener of the last render error throws here
    {
        return memFullErr;
    }
    catch (OSStatus status)
    {
        return status;
    }
    catch (OSErr status)
    {
        return status;
    }
    catch (...)
    {
        return -1;
    }
}

[[gnu::always_inline]] inline OSStatus AUBase::RenderCall(AudioUnitRenderActionFlags& ioActionFlags,
                                                          const AudioTimeStamp& timeStamp,
                                                          UInt32 bus, UInt32 frames,
                                                          AudioBufferList& ioData)
{
    const DenormalFlushScope flushDenormals;
    OSStatus result = noErr;
    try
    {
        result = DoRenderBody(ioActionFlags, timeStamp, bus, frames, ioData);
    }
    catch (OSStatus status)
    {
        result = status;
    }
    catch (const std::bad_alloc&)
    {
        result = memFullErr;
    }
    catch (...)
    {
        result = -1;
    }
    // Scheduled events belong to this call only, whatever its outcome.
    if (!mParamList.empty())
        mParamList.clear();
    if (result != noErr)
        SetLastRenderError(result);
    return result;
}

// The caller's list must describe the output: one buffer per channel stream,
// and either every buffer with an address and room for the frames (the unit
// writes into each) or none with an address (the unit lends its own).
static bool CallerListFits(const AudioBufferList& ioData, UInt32 streams, UInt64 bytesNeeded)
{
    const UInt32 count = ioData.mNumberBuffers;
    if (count != streams || count == 0)
        return false;
    if (ioData.mBuffers[0].mData != nullptr)
    {
        for (const AudioBuffer *buffer = ioData.mBuffers, *end = buffer + count; buffer != end;
             ++buffer)
        {
            if (buffer->mData == nullptr || buffer->mDataByteSize < bytesNeeded)
                return false;
        }
        return true;
    }
    for (UInt32 i = 1; i < count; ++i)
    {
        if (ioData.mBuffers[i].mData != nullptr)
            return false;
    }
    return true;
}

[[gnu::always_inline]] inline OSStatus
AUBase::DoRenderBody(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                     UInt32 bus, UInt32 frames, AudioBufferList& ioData)
{
    if (!mInitialized)
        return kAudioUnitErr_Uninitialized;
    if (frames > mMaxFramesPerSlice)
        return kAudioUnitErr_TooManyFramesToProcess;
    AUScope& outputs = Outputs();
    AUElement* busElement = outputs.GetElement(bus);
    AUIOElement* output = busElement != nullptr ? busElement->AsIOElement() : nullptr;
    if (output == nullptr)
        return kAudioUnitErr_InvalidElement;
    const CAStreamBasicDescription& format = output->GetStreamFormat();
    if (!CallerListFits(ioData, format.NumberChannelStreams(),
                        UInt64{frames} * format.mBytesPerFrame))
        return paramErr;
    const bool callerMemory = ioData.mBuffers[0].mData != nullptr;

    if (mWantsRenderThreadID)
        mRenderThreadID = std::this_thread::get_id();
    if (!mRenderCallbacks.Idle())
        NotifyBeforeRender(ioActionFlags, timeStamp, bus, frames, ioData);

    // The caller's own list describes the output for the render: borrowed,
    // not copied, so that a unit that renders into it needs no copy out.
    AUBufferList& buffer = output->IOBuffer();
    if (callerMemory && outputs.GetNumberOfElements() == 1)
        buffer.BorrowBufferList(ioData);
    else
        output->PrepareBuffer(frames);

    // Whatever the render's outcome, the element does not keep the caller's
    // list (or an input's, lent by the unit) beyond the call.
    struct GiveBack
    {
        AUBufferList& buffer;
        ~GiveBack() { buffer.GiveBackBorrowedList(); }
    } const giveBack{buffer};

    const OSStatus result = RenderBus(ioActionFlags, timeStamp, bus, frames);
    if (result == noErr)
    {
        if (callerMemory)
        {
            buffer.CopyBufferContentsTo(ioData);
            buffer.InvalidateBufferList();
        }
        else
        {
            buffer.CopyBufferListTo(ioData);
        }
    }

    if (mRenderCallbacks.HasActive())
        mRenderCallbacks.Call(ioActionFlags | kAudioUnitRenderAction_PostRender, timeStamp, bus,
                              frames, &ioData);
    return result;
}

void AUBase::NotifyBeforeRender(AudioUnitRenderActionFlags& ioActionFlags,
                                const AudioTimeStamp& timeStamp, UInt32 bus, UInt32 frames,
                                AudioBufferList& ioData)
{
    mRenderCallbacks.Update();
    mRenderCallbacks.Call(ioActionFlags | kAudioUnitRenderAction_PreRender, timeStamp, bus, frames,
                          &ioData);
}

OSStatus AUBase::RenderBus(AudioUnitRenderActionFlags& ioActionFlags,
                           const AudioTimeStamp& timeStamp, UInt32, UInt32 frames)
{
    // A different time, or a time that is not a number, is a new slice of
    // time; the same time was rendered already for another bus.
    // Only the render thread writes the time while rendering: a plain read
    // and store, without a locked exchange.
    const Float64 previous = mLastRenderedSampleTime.load(std::memory_order_relaxed);
    mLastRenderedSampleTime.store(timeStamp.mSampleTime, std::memory_order_relaxed);
    const bool newTime = timeStamp.mSampleTime != previous;
    return newTime ? Render(ioActionFlags, timeStamp, frames) : noErr;
}

OSStatus AUBase::ScheduleParameter(const AudioUnitParameterEvent* events, UInt32 count)
{
    for (UInt32 i = 0; i < count; ++i)
    {
        const AudioUnitParameterEvent& event = events[i];
        if (event.eventType == kParameterEvent_Immediate)
        {
            const OSStatus result = SetParameter(event.parameter, event.scope, event.element,
                                                 event.eventValues.immediate.value,
                                                 event.eventValues.immediate.bufferOffset);
            if (result != noErr)
                return result;
        }
        mParamList.push_back(event);
    }
    // The slicing's working list holds at most every event: its room is made
    // here, so that rendering never allocates.
    if (mLiveEvents.capacity() < mParamList.size())
        mLiveEvents.reserve(mParamList.capacity());
    return noErr;
}

OSStatus AUBase::ProcessForScheduledParams(ParameterEventList& events, UInt32 frames,
                                           void* userData)
{
    const auto earlier = [](const AudioUnitParameterEvent& a, const AudioUnitParameterEvent& b)
    { return StartOffset(a) < StartOffset(b); };
    // Hosts schedule in order; a list that is sorted already keeps the
    // host's order for equal offsets.
    if (!std::is_sorted(events.begin(), events.end(), earlier))
        std::sort(events.begin(), events.end(), earlier);

    // The events that apply to the current slice, in list order: every ramp
    // reached that has not ended, and for each parameter the latest immediate
    // value reached (it overwrites any earlier one on every slice). Each
    // event joins once and leaves once, so the work grows with the number of
    // events and slices, not with their product.
    std::vector<UInt32>& live = mLiveEvents;
    live.clear();
    if (live.capacity() < events.size())
        live.reserve(events.size()); // a list that did not come through ScheduleParameter
    size_t next = 0;                 // the first event whose start is beyond the slices so far

    SInt64 sliceStart = 0;
    while (sliceStart < SInt64{frames})
    {
        for (; next < events.size() && StartOffset(events[next]) <= sliceStart; ++next)
        {
            const AudioUnitParameterEvent& event = events[next];
            if (!IsRamp(event))
            {
                // An immediate offset is unsigned: one beyond the signed
                // range sorts first but is never reached.
                if (StartOffset(event) < 0)
                    continue;
                live.erase(std::remove_if(live.begin(), live.end(),
                                          [&](UInt32 i) {
                                              return !IsRamp(events[i]) &&
                                                     SameParameter(events[i], event);
                                          }),
                           live.end());
            }
            live.push_back(static_cast<UInt32>(next));
        }
        // A ramp that ended before this slice must not be stretched over it.
        live.erase(std::remove_if(live.begin(), live.end(),
                                  [&](UInt32 i) {
                                      return IsRamp(events[i]) && RampEnd(events[i]) <= sliceStart;
                                  }),
                   live.end());

        // The slice ends at the next start or ramp end, whichever is first.
        SInt64 sliceEnd = frames;
        if (next < events.size())
            sliceEnd = std::min(sliceEnd, StartOffset(events[next]));
        for (const UInt32 i : live)
        {
            if (IsRamp(events[i]))
                sliceEnd = std::min(sliceEnd, RampEnd(events[i]));
        }

        const auto sliceFrames = static_cast<UInt32>(sliceEnd - sliceStart);
        for (const UInt32 i : live)
        {
            const AudioUnitParameterEvent& event = events[i];
            AUElement* element = GetScope(event.scope).GetElement(event.element);
            if (element == nullptr)
                continue;
            element->SetScheduledEvent(event.parameter, event, static_cast<UInt32>(sliceStart),
                                       sliceFrames);
        }

        const OSStatus result =
            ProcessScheduledSlice(userData, static_cast<UInt32>(sliceStart), sliceFrames, frames);
        if (result != noErr)
            return result;
        sliceStart = sliceEnd;
    }
    return noErr;
}
