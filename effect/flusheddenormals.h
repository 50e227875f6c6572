// Processing with denormal numbers flushed to zero, for an effect that
// leaves the processor's mode to its host.
//
// The Audio Unit build renders with flush-to-zero and denormals-are-zero set
// and the host's mode restored afterwards; the VST build of an effect written
// for both gets the same here, so that a tail fading through the subnormal
// range costs no more than the signal did and both builds give the same
// samples.
#pragma once

#include "aeffectx.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define FX_FLUSHED_DENORMALS_MXCSR 1
#endif

template <class Effect> class FlushedDenormals : public Effect
{
public:
    using Effect::Effect;

    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        const Scope flushed;
        Effect::processReplacing(inputs, outputs, frames);
    }

    void process(float** inputs, float** outputs, VstInt32 frames) override
    {
        const Scope flushed;
        Effect::process(inputs, outputs, frames);
    }

private:
    // Sets the two flags unless the host runs with them set; the caller's
    // mode (and its exception flags) comes back on every exit.
    class Scope
    {
    public:
#ifdef FX_FLUSHED_DENORMALS_MXCSR
        Scope() : saved(_mm_getcsr())
        {
            if ((saved & 0x8040u) != 0x8040u)
                _mm_setcsr(saved | 0x8040u);
        }
        ~Scope()
        {
            _mm_setcsr(saved);
        }

    private:
        unsigned int saved;
#endif
    };
};
