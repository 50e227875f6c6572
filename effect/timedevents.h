// MIDI at its frame for an effect that applies events when they arrive.
//
// A VST 2 host hands a block's events to processEvents before it asks for
// the block, each with its offset into the block (deltaFrames). An effect
// written for both builds applies an event the moment it gets it; the Audio
// Unit build cuts its render at each event, and this does the same for the
// VST build: processEvents keeps the MIDI events, and the next block is
// processed in stretches, each event handed to the effect just before the
// frame it belongs to.
//
// Bounded and allocation-free: the events wait in a fixed queue (events past
// its capacity are dropped), an offset before the block counts as its first
// frame and one past its end as the frame after it (applied once the block
// is done, so a controller is never lost). Events of other kinds (SysEx)
// reach the effect at once, while the host's list is still valid.
#pragma once

#include "aeffectx.h"

#include <algorithm>
#include <cstdint>

template <class Effect> class TimedEvents : public Effect
{
public:
    using Effect::Effect;

    static constexpr VstInt32 kCapacity = 512;

    VstInt32 processEvents(VstEvents* events) override
    {
        if (events == nullptr || events->numEvents <= 0)
            return 1;
        for (VstInt32 i = 0; i < events->numEvents; ++i)
        {
            VstEvent* event = vstEventAt(events, i);
            if (event == nullptr)
                continue;
            if (event->type != kVstMidiType)
            {
                deliver(event);
                continue;
            }
            if (pendingCount == kCapacity)
                continue;
            queue(*reinterpret_cast<const VstMidiEvent*>(event));
        }
        return 1;
    }

    // Most blocks find no event waiting: they go to the effect whole, and the
    // cutting stays out of their way.
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        if (pendingCount == 0)
            Effect::processReplacing(inputs, outputs, frames);
        else
            run(inputs, outputs, frames, true);
    }

    void process(float** inputs, float** outputs, VstInt32 frames) override
    {
        if (pendingCount == 0)
            Effect::process(inputs, outputs, frames);
        else
            run(inputs, outputs, frames, false);
    }

    // Events waiting for the next block.
    VstInt32 pendingEvents() const { return pendingCount; }

private:
    static constexpr VstInt32 kMaxChannels = 8;

    // Keeps the queue in frame order; events of one frame stay in the order
    // they came.
    void queue(const VstMidiEvent& event)
    {
        VstInt32 at = pendingCount;
        while (at > 0 && pending[at - 1].deltaFrames > event.deltaFrames)
        {
            pending[at] = pending[at - 1];
            --at;
        }
        pending[at] = event;
        ++pendingCount;
    }

    void deliver(VstEvent* event)
    {
        VstEvents one{};
        one.numEvents = 1;
        one.events[0] = event;
        Effect::processEvents(&one);
    }

    void deliverUpTo(VstInt32& next, VstInt32 frame)
    {
        while (next < pendingCount && pending[next].deltaFrames <= frame)
            deliver(reinterpret_cast<VstEvent*>(&pending[next++]));
    }

    void stretch(float** inputs, float** outputs, VstInt32 from, VstInt32 frames, bool replacing)
    {
        if (frames <= 0)
            return;
        float* in[kMaxChannels];
        float* out[kMaxChannels];
        const VstInt32 numIn = std::min(this->getAeffect()->numInputs, kMaxChannels);
        const VstInt32 numOut = std::min(this->getAeffect()->numOutputs, kMaxChannels);
        for (VstInt32 c = 0; c < numIn; ++c)
            in[c] = inputs != nullptr && inputs[c] != nullptr ? inputs[c] + from : nullptr;
        for (VstInt32 c = 0; c < numOut; ++c)
            out[c] = outputs != nullptr && outputs[c] != nullptr ? outputs[c] + from : nullptr;
        if (replacing)
            Effect::processReplacing(in, out, frames);
        else
            Effect::process(in, out, frames);
    }

    [[gnu::noinline]] void run(float** inputs, float** outputs, VstInt32 frames, bool replacing)
    {
        if (pendingCount == 0 || frames <= 0 || this->getAeffect()->numInputs > kMaxChannels ||
            this->getAeffect()->numOutputs > kMaxChannels)
        {
            if (replacing)
                Effect::processReplacing(inputs, outputs, frames);
            else
                Effect::process(inputs, outputs, frames);
            if (frames > 0)
                flush();
            return;
        }
        VstInt32 next = 0;
        VstInt32 done = 0;
        while (done < frames)
        {
            deliverUpTo(next, done);
            const VstInt32 end =
                next < pendingCount ? std::min(frames, pending[next].deltaFrames) : frames;
            stretch(inputs, outputs, done, end - done, replacing);
            done = end;
        }
        deliverUpTo(next, INT32_MAX);
        pendingCount = 0;
    }

    void flush()
    {
        VstInt32 next = 0;
        deliverUpTo(next, INT32_MAX);
        pendingCount = 0;
    }

    VstMidiEvent pending[kCapacity] = {};
    VstInt32 pendingCount = 0;
};
