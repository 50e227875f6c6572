// GrumboChorus across a host's resume: nothing of the audio before it may be
// heard after it, neither from the delay lines nor from the band-pass filters
// that feed them.
#include "StereoBuffer.h"
#include "grumbochorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace test_support;

namespace
{

// The filters' ringing is written into the lines at once but heard only a
// tap's delay later (at least 10 ms, 441 frames; at most 30 ms): silence is
// checked for 4096 frames, past the longest tap.
TEST(grumbochorus, ResumeClearsTheFeedbackFilters)
{
    for (const float depth : {0.0f, 0.4f, 1.0f})
    {
        SCOPED_TRACE(depth);
        grumbochorus effect(nullptr);
        effect.setParameter(0, depth);
        effect.setParameter(2, 1.0f);
        Stereo loud = NoiseStereo(8192, 5, RightChannel::Noise), out(8192);
        effect.processReplacing(loud.channels(), out.channels(), 8192);
        effect.suspend();
        effect.resume();

        Stereo quiet(4096), tail(4096, 1.0f);
        effect.processReplacing(quiet.channels(), tail.channels(), 4096);
        float peak = 0.0f;
        for (int i = 0; i < 4096; ++i)
            peak = std::max(peak, std::fabs(tail.left[i]) + std::fabs(tail.right[i]));
        EXPECT_LT(peak, 1e-20f);
    }
}

} // namespace
