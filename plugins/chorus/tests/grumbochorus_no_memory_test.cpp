// The chorus when its delay lines cannot get memory. The program grants the
// array allocations that the lines make (the non-throwing kind) only as long
// as a test lets it.
#include "StereoBuffer.h"
#include "grumbochorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>

using namespace test_support;

namespace
{

// Non-throwing array allocations still granted; negative: all of them.
int granted = -1;

} // namespace

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    if (granted == 0)
        return nullptr;
    if (granted > 0)
        --granted;
    try
    {
        return ::operator new[](n);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

namespace
{

// The loudest sample of each channel over some blocks of noise.
std::pair<float, float> peaks(grumbochorus& effect, uint32_t seed)
{
    float left = 0.0f, right = 0.0f;
    for (int frames : {512, 3, 64, 1000, 7, 2048})
    {
        Stereo in = NoiseStereo(frames, seed++, RightChannel::Noise), out(frames, 1.0f);
        effect.processReplacing(in.channels(), out.channels(), frames);
        for (int i = 0; i < frames; ++i)
        {
            left = std::max(left, std::fabs(out.left[i]));
            right = std::max(right, std::fabs(out.right[i]));
        }
    }
    return {left, right};
}

} // namespace

TEST(grumbochorus, ALineWithoutMemoryIsSilentUntilARateChangeGetsItSome)
{
    struct Case
    {
        int granted; // when the rate changes: one per line, left first
        bool leftWet, rightWet;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}};
    for (bool avx2 : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << (avx2 ? "AVX2 " : "") << c.granted);
            grumbochorus effect(nullptr);
            effect.useAvx2(avx2);
            effect.setParameter(2, 1.0f); // the delayed signal alone
            EXPECT_GT(peaks(effect, 1).first, 0.01f);

            // A longer line at the new rate needs a new buffer.
            granted = c.granted;
            effect.setSampleRate(96000.0f);
            const auto [left, right] = peaks(effect, 20);
            granted = -1;
            EXPECT_EQ(left > 0.01f, c.leftWet) << left;
            EXPECT_EQ(right > 0.01f, c.rightWet) << right;
            if (!c.rightWet)
                EXPECT_EQ(right, 0.0f);

            effect.setSampleRate(48000.0f);
            const auto [leftAfter, rightAfter] = peaks(effect, 40);
            EXPECT_GT(leftAfter, 0.01f);
            EXPECT_GT(rightAfter, 0.01f);
        }
    }
}
