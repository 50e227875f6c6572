// The signal chain's two ways through a steady setting, in groups of frames
// (where the processor has AVX2) and frame by frame, against the DSP library's
// per-sample calls, to the bit.
#include "fuzzchain.h"

#include "dist_mxr.h"
#include "filter_2_pole_low_pass.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace
{

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The floating-point mode the effect processes in: denormals flushed.
class FlushedMode
{
public:
    FlushedMode() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040u); }
    ~FlushedMode() { _mm_setcsr(saved); }

private:
    const unsigned saved;
};

struct Setting
{
    float amount, level, cutoff;
};

// The library's records, one frame at a time.
struct LibraryChain
{
    dist_mxr_struct distortion;
    filter_2_pole_low_pass_struct lowpass[2];

    explicit LibraryChain(const Setting& s)
    {
        dist_mxr_init(&distortion);
        dist_mxr_set_attr(&distortion, DIST_MXR_ATTR_GAIN, s.amount);
        dist_mxr_set_attr(&distortion, DIST_MXR_ATTR_LEVEL, s.level);
        for (auto& filter : lowpass)
        {
            filter_2_pole_low_pass_init(&filter);
            filter_2_pole_low_pass_set_attr(&filter, FILTER_ATTR_RESONANCE, 0.707f);
            filter_2_pole_low_pass_set_attr(&filter, FILTER_ATTR_FREQUENCY, s.cutoff);
        }
    }
};

// Left and right inputs where the clipper's edge cases sit: the top of the
// curve (index 511) and just below it, the limits, infinities, NaN, signed
// zeros and subnormals, inside loud noise and a quiet tone.
void makeInput(std::vector<float>& left, std::vector<float>& right, int frames)
{
    std::mt19937 random(77);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    left.resize(frames);
    right.resize(frames);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / 44100.0;
        left[i] = i < frames / 2
                      ? static_cast<float>(0.02 * std::sin(2 * std::numbers::pi * 330 * t))
                      : 1.5f * uniform(random);
        right[i] = uniform(random) * static_cast<float>(1 + i % 4) / 4.0f;
    }
    const float odd[] = {1.0f,      -1.0f,  0.9999f,       -0.9999f,  INFINITY,
                         -INFINITY, NAN,    -0.0f,         1e-40f,    -1e-42f,
                         3e38f,     -3e38f, 1.0f / 255.0f, 0.003921f, -0.003922f};
    for (size_t k = 0; k < std::size(odd); ++k)
    {
        left[301 + 7 * k] = odd[k];
        right[302 + 5 * k] = odd[k];
        left[frames - 40 + k] = odd[k];
    }
}

} // namespace

TEST(FuzzChainSteps, GroupsOfFramesAndFrameByFrameGiveTheLibrarysSamples)
{
    const int frames = 3000;
    std::vector<float> inL, inR;
    makeInput(inL, inR, frames);
    const Setting settings[] = {{0.1f, 0.0316f, 14000.0f},
                                {1.0f, 1.41f, 400.0f},
                                {0.0f, 1.0f, 2500.0f},
                                {0.6f, 0.01f, 9000.0f}};
    // Blocks that start and end inside groups of eight and four, and a stomp switch
    // that goes off and on between blocks.
    const int blocks[] = {1, 3, 4, 5, 16, 77, 512, 2, 300, 12, 9};
    const FlushedMode mode;

    for (const Setting& setting : settings)
    {
        for (const int channels : {1, 2})
        {
            for (const bool grouped : {true, false})
            {
                FuzzChain chain(setting.amount, setting.level, setting.cutoff, 1.0f);
                if (chain.useFrameGroups(grouped) != grouped)
                    continue; // a processor without AVX2: frame by frame only
                SCOPED_TRACE(::testing::Message()
                             << "amount " << setting.amount << ", cutoff " << setting.cutoff
                             << ", channels " << channels
                             << (grouped ? ", in groups" : ", frame by frame"));
                LibraryChain library(setting);
                std::vector<float> outL(frames), outR(frames);
                for (int start = 0, b = 0; start < frames; ++b)
                {
                    const int n = std::min(blocks[b % std::size(blocks)], frames - start);
                    const bool on = b % 7 != 3;
                    chain.setStomp(on ? 1.0f : 0.0f);
                    if (channels == 2)
                        chain.processStereo(&inL[start], &inR[start], &outL[start], &outR[start],
                                            n);
                    else
                        chain.processMono(&inL[start], &outL[start], n);

                    for (int i = start; i < start + n; ++i)
                    {
                        float refL = inL[i], refR = inR[i];
                        if (on)
                        {
                            const float a = dist_mxr_dsp(&library.distortion, inL[i]);
                            const float c = dist_mxr_dsp(&library.distortion, inR[i]);
                            refL = filter_2_pole_low_pass_dsp(&library.lowpass[0], a);
                            if (channels == 2)
                                refR = filter_2_pole_low_pass_dsp(&library.lowpass[1], c);
                        }
                        ASSERT_TRUE(sameBits(outL[i], refL))
                            << "left, frame " << i << ": " << outL[i] << " against " << refL;
                        if (channels == 2)
                            ASSERT_TRUE(sameBits(outR[i], refR))
                                << "right, frame " << i << ": " << outR[i] << " against " << refR;
                    }
                    start += n;
                }
            }
        }
    }
}

// A block finds its settings where the last change left them; a change that
// waits for a crossfade to end, and the clear that ends the crossfade early,
// must still reach the next block: filters at rest take it at once, and the
// chain sounds exactly as a fresh one at that setting.
TEST(FuzzChainSteps, AChangeWaitingForACrossfadeAppliesAtOnceAfterAClear)
{
    const int frames = 600;
    std::vector<float> inL, inR;
    makeInput(inL, inR, frames);
    const FlushedMode mode;
    for (const bool grouped : {true, false})
    {
        FuzzChain chain(0.5f, 0.8f, 14000.0f, 1.0f);
        FuzzChain fresh(0.5f, 0.8f, 700.0f, 1.0f);
        if (chain.useFrameGroups(grouped) != grouped || fresh.useFrameGroups(grouped) != grouped)
            continue;
        SCOPED_TRACE(grouped ? "in groups" : "frame by frame");
        std::vector<float> outL(frames), outR(frames), freshL(frames), freshR(frames);
        chain.processStereo(inL.data(), inR.data(), outL.data(), outR.data(), 100);
        chain.setCutoff(2000.0f); // begins a crossfade in the next block
        chain.processStereo(&inL[100], &inR[100], &outL[100], &outR[100], 10);
        chain.setCutoff(700.0f); // waits for the crossfade
        chain.processStereo(&inL[110], &inR[110], &outL[110], &outR[110], 10);
        chain.clear();
        chain.processStereo(&inL[120], &inR[120], &outL[120], &outR[120], 480);
        fresh.processStereo(&inL[120], &inR[120], &freshL[120], &freshR[120], 480);
        for (int i = 120; i < frames; ++i)
        {
            ASSERT_TRUE(sameBits(outL[i], freshL[i]) && sameBits(outR[i], freshR[i]))
                << "frame " << i << ": " << outL[i] << " / " << outR[i] << " against " << freshL[i]
                << " / " << freshR[i];
        }
    }
}
