// Tirrow across a host's suspend and resume: the buffers are renewed, the
// filters ring on.
#include "CTirrow.h"
#include "StereoBuffer.h"

#include <gtest/gtest.h>

using namespace test_support;

namespace
{

// A pause in the transport must not cut the filters' ringing short: the block
// after suspend and resume continues from the state the block before left,
// exactly as if the host had not paused, in every program.
TEST(CTirrow, FilterStateCarriesOverSuspendAndResume)
{
    const Stereo first = NoiseStereo(700, 3, RightChannel::Sine);
    const Stereo second = NoiseStereo(700, 4, RightChannel::Noise);
    for (const VstInt32 program : {0, 3, 7, 9})
    {
        SCOPED_TRACE(program);
        const auto run = [&](bool pause)
        {
            CTirrow effect(nullptr);
            effect.setProgram(program);
            effect.setBlockSize(700);
            effect.resume();
            Stereo in = first, out(700);
            effect.processReplacing(in.channels(), out.channels(), 700);
            if (pause)
            {
                effect.suspend();
                effect.resume();
            }
            Stereo in2 = second, out2(700);
            effect.processReplacing(in2.channels(), out2.channels(), 700);
            return out2;
        };
        const Stereo paused = run(true);
        const Stereo straight = run(false);
        EXPECT_EQ(paused.left, straight.left);
        EXPECT_EQ(paused.right, straight.right);
    }
}

} // namespace
