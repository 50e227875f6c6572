#include "ParameterJump.h"
#include "StereoBuffer.h"
#include "allocation_counter.h"
#include "grumbochorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <xmmintrin.h>

using namespace test_support;

namespace
{

constexpr float kRate = 44100.0f;

// The chorus's test signal: independent noise on both channels.
Stereo noise(int frames, uint32_t seed = 1)
{
    return NoiseStereo(frames, seed, RightChannel::Noise);
}

std::string display(grumbochorus& effect, VstInt32 index)
{
    char buffer[64] = "untouched";
    effect.getParameterDisplay(index, buffer);
    return buffer;
}

// Runs frames of silence so the smoothed values reach their targets.
void settle(grumbochorus& effect, int frames = 30000)
{
    Stereo in(frames), out(frames);
    effect.processReplacing(in.channels(), out.channels(), frames);
}

} // namespace

TEST(grumbochorus, IdentityNamesAndLabels)
{
    grumbochorus effect(nullptr);
    char buffer[64];
    ASSERT_TRUE(effect.getEffectName(buffer));
    EXPECT_STREQ(buffer, "GrumboChorus");
    ASSERT_TRUE(effect.getProductString(buffer));
    EXPECT_STREQ(buffer, "GrumboChorus");
    ASSERT_TRUE(effect.getVendorString(buffer));
    EXPECT_STREQ(buffer, "Quorlin");
    EXPECT_EQ(effect.getVendorVersion(), 65536);
    EXPECT_EQ(effect.getAeffect()->numPrograms, 0);
    EXPECT_EQ(effect.getAeffect()->numParams, 3);
    EXPECT_EQ(effect.getAeffect()->numInputs, 2);
    EXPECT_EQ(effect.getAeffect()->numOutputs, 2);

    const char* const names[] = {"Depth", "Speed", "Mixture", "reserved", "reserved"};
    const VstInt32 indices[] = {0, 1, 2, 3, -1};
    for (int i = 0; i < 5; ++i)
    {
        effect.getParameterName(indices[i], buffer);
        EXPECT_STREQ(buffer, names[i]);
        std::strcpy(buffer, "x");
        effect.getParameterLabel(indices[i], buffer);
        EXPECT_STREQ(buffer, "");
    }
}

TEST(grumbochorus, DefaultsDisplaysAndClamping)
{
    grumbochorus effect(nullptr);
    EXPECT_EQ(effect.getParameter(0), 0.4f);
    EXPECT_EQ(effect.getParameter(1), 0.4f);
    EXPECT_EQ(effect.getParameter(2), 0.5f);
    EXPECT_EQ(effect.getParameter(3), 0.0f);
    EXPECT_EQ(effect.getParameter(-1), 0.0f);

    struct Case
    {
        VstInt32 index;
        float value, stored;
        const char* display;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0, 0.4f, 0.4f, "5.80"},    {0, 0.0f, 0.0f, "1.00"},  {0, 1.0f, 1.0f, "13.00"},
        {1, 2.0f, 1.0f, "13.00"},   {1, -0.5f, 0.0f, "1.00"}, {1, nan, 1.0f, "13.00"},
        {2, 0.0f, 0.0f, "-6.00"},   {2, 0.5f, 0.5f, "+0.00"}, {2, 1.0f, 1.0f, "+6.00"},
        {2, 0.25f, 0.25f, "-3.00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.value);
        effect.setParameter(c.index, c.value);
        EXPECT_EQ(effect.getParameter(c.index), c.stored);
        EXPECT_EQ(display(effect, c.index), c.display);
    }
    EXPECT_EQ(display(effect, 3), "");

    effect.setParameter(3, 0.7f); // ignored
    effect.setParameter(-1, 0.7f);
    EXPECT_EQ(effect.getParameter(3), 0.0f);

    // Speed sets the LFO to 0.5 + 10 x value^2 Hz.
    for (const auto& [value, hz] :
         {std::pair{1.0f, 10.5f}, {0.0f, 0.5f}, {2.0f, 10.5f}, {0.4f, 2.1f}})
    {
        effect.setParameter(1, value);
        EXPECT_FLOAT_EQ(effect.oscillator().speed, hz) << value;
        EXPECT_FLOAT_EQ(effect.oscillator().increment, hz / kRate * 1000.0f) << value;
    }
}

TEST(grumbochorus, MixtureSettlesToEqualPowerGains)
{
    struct Case
    {
        float mixture, dry, wet;
    };
    const Case cases[] = {{0.0f, 1.0f, 0.0f}, {0.5f, 0.70711f, 0.39284f}, {1.0f, 0.0f, 0.55556f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mixture);
        grumbochorus effect(nullptr);
        effect.setParameter(2, c.mixture);
        EXPECT_EQ(effect.currentDryGain(), 0.0f); // gains fade in from 0
        settle(effect, 2000);
        EXPECT_NEAR(effect.currentDryGain(), c.dry, 1e-5f);
        EXPECT_NEAR(effect.currentWetGain(), c.wet, 1e-5f);
    }

    // Mixture 0: the input alone comes out.
    grumbochorus dry(nullptr);
    dry.setParameter(2, 0.0f);
    settle(dry, 2000);
    Stereo in = noise(1000), out(1000);
    dry.processReplacing(in.channels(), out.channels(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR(out.left[i], in.left[i], 1e-6f) << i;
}

// A host may move a parameter on another thread while the effect processes:
// the value it sets is the one the effect glides to, wherever in the
// effect's work on a block it arrives. Each trial moves Mixture from where
// the effect settled to its other end once, while short blocks run, then
// lets the gains settle.
TEST(grumbochorus, ParameterSetOnAnotherThreadIsNeverLost)
{
    grumbochorus effect(nullptr);
    effect.resume();
    Stereo in = noise(16), out(16);
    int lost = 0;
    for (int trial = 0; trial < 400; ++trial)
    {
        const float mixture = trial % 2 != 0 ? 0.0f : 1.0f;
        std::atomic<bool> started{false}, done{false};
        std::thread host(
            [&]
            {
                while (!started.load(std::memory_order_acquire))
                    std::this_thread::yield();
                effect.setParameter(grumbochorus::kMixture, mixture);
                done.store(true, std::memory_order_release);
            });
        started.store(true, std::memory_order_release);
        while (!done.load(std::memory_order_acquire))
            effect.processReplacing(in.channels(), out.channels(), 16);
        host.join();
        settle(effect, 4000);
        // Mixture 0 and 1 settle the wet gain to 0 and 0.55556.
        if (std::fabs(effect.currentWetGain() - (mixture == 0.0f ? 0.0f : 0.55556f)) > 1e-3f)
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "trials that ended at another Mixture than the one set";
}

TEST(grumbochorus, DepthSetsBaseDelayAndSweep)
{
    struct Case
    {
        float depth, base, sweep;
    };
    const Case cases[] = {{0.0f, 30.0f, 0.0f}, {1.0f, 10.0f, 20.0f}, {0.5f, 27.5f, 2.5f}};
    for (const Case& c : cases)
    {
        grumbochorus effect(nullptr);
        effect.setParameter(0, c.depth);
        EXPECT_EQ(effect.currentBaseDelay(), 0.0f);
        settle(effect);
        EXPECT_NEAR(effect.currentBaseDelay(), c.base, 1e-3f) << c.depth;
        EXPECT_NEAR(effect.currentModDepth(), c.sweep, 1e-3f) << c.depth;
    }
}

TEST(grumbochorus, DepthZeroEchoesAfterThirtyMillisecondsAndCrossFeedsInverted)
{
    grumbochorus effect(nullptr);
    effect.setParameter(0, 0.0f);
    effect.setParameter(2, 1.0f); // wet only
    settle(effect);

    const int frames = 4000;
    Stereo in(frames), out(frames);
    in.left[0] = 0.5f;
    effect.processReplacing(in.channels(), out.channels(), frames);

    // The first sample above a tenth of the channel's peak. (The glide of the
    // base delay stalls a hair short of 30 ms in single precision, so the
    // sample before the echo carries a few percent of it.)
    const auto onset = [](const std::vector<float>& x)
    {
        float peak = 0.0f;
        for (float v : x)
            peak = std::max(peak, std::fabs(v));
        for (int i = 0; i < static_cast<int>(x.size()); ++i)
            if (std::fabs(x[i]) > 0.1f * peak)
                return i;
        return -1;
    };
    // Both taps of the left line sit at 30 ms: 1323 samples.
    EXPECT_EQ(onset(out.left), 1323);
    // A tenth of that, inverted, enters the right line and comes out 30 ms later.
    const int right = onset(out.right);
    EXPECT_EQ(right, 2 * 1323);
    ASSERT_GE(right, 0);
    EXPECT_LT(out.right[right] * out.left[1323], 0.0f);
}

TEST(grumbochorus, SilenceStaysSilentAndRateChangeClearsTheLines)
{
    grumbochorus effect(nullptr);
    settle(effect);
    Stereo in(512), out(512, 1.0f);
    effect.processReplacing(in.channels(), out.channels(), 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_LT(std::fabs(out.left[i]) + std::fabs(out.right[i]), 1e-20f) << i;

    // Fill the lines, then change the rate: the next block hears nothing of it.
    const auto tailAfter = [](bool changeRate)
    {
        grumbochorus chorus(nullptr);
        chorus.setParameter(2, 1.0f);
        Stereo loud = noise(4096), out(4096);
        chorus.processReplacing(loud.channels(), out.channels(), 4096);
        if (changeRate)
            chorus.setSampleRate(48000.0f);
        Stereo quiet(256), tail(256);
        chorus.processReplacing(quiet.channels(), tail.channels(), 256);
        float peak = 0.0f;
        for (int i = 0; i < 256; ++i)
            peak = std::max(peak, std::fabs(tail.left[i]) + std::fabs(tail.right[i]));
        return peak;
    };
    EXPECT_GT(tailAfter(false), 0.01f);
    EXPECT_LT(tailAfter(true), 1e-20f);
}

// A host's jump of Depth or Speed between their extremes, at either end of
// the other and at a wet mixture: the output right after the jump peaks no
// higher than 1.5 times the larger of the peaks the two settings give when
// held.
TEST(grumbochorus, ParameterJumpsDoNotClick)
{
    for (const VstInt32 index : {grumbochorus::kDepth, grumbochorus::kSpeed})
        for (const float other : {0.0f, 1.0f})
            for (const float mixture : {0.5f, 1.0f})
                for (const auto& [from, to] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 0.0f}})
                {
                    JumpCase jump;
                    jump.make = [&]
                    {
                        auto effect = std::make_unique<grumbochorus>(nullptr);
                        effect->setParameter(index == grumbochorus::kDepth ? grumbochorus::kSpeed
                                                                           : grumbochorus::kDepth,
                                             other);
                        effect->setParameter(grumbochorus::kMixture, mixture);
                        effect->resume();
                        return std::unique_ptr<AudioEffectX>(std::move(effect));
                    };
                    jump.index = index;
                    jump.from = from;
                    jump.to = to;
                    const JumpPeaks peaks = MeasureJump(jump);
                    SCOPED_TRACE(testing::Message()
                                 << (index == grumbochorus::kDepth ? "depth " : "speed ") << from
                                 << " to " << to << ", other " << other << ", mixture " << mixture
                                 << ": " << peaks);
                    EXPECT_LE(peaks.jump.peak,
                              1.5f * std::max(peaks.before.peak, peaks.after.peak));
                    EXPECT_LE(peaks.jump.step,
                              1.5f * std::max(peaks.before.step, peaks.after.step));
                }
}

TEST(grumbochorus, ResumeClearsTheLines)
{
    grumbochorus effect(nullptr);
    effect.setParameter(2, 1.0f);
    Stereo loud = noise(4096), out(4096);
    effect.processReplacing(loud.channels(), out.channels(), 4096);
    effect.suspend();
    effect.resume();
    Stereo quiet(256), tail(256);
    effect.processReplacing(quiet.channels(), tail.channels(), 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_LT(std::fabs(tail.left[i]) + std::fabs(tail.right[i]), 1e-20f) << i;
}

// The chorus written out frame by frame from its formulas, in the plainest
// form: one sample at a time, floor for the table positions, the filter's
// offset added in double precision. The effect's block loop must give the
// same bits. Like the effect, it sets its feedback filters at the rate it is
// made with, rebuilds its lines at every rate change and takes the LFO's
// increment from the rate in force at the last Speed change.
class ReferenceChorus
{
public:
    explicit ReferenceChorus(double rate = kRate)
    {
        for (int i = 0; i < 1000; ++i)
        {
            sine[i] = (std::sin(static_cast<float>(i) * 0.006283185910433531f) + 1.0f) * 0.5f;
            curve[i] =
                static_cast<float>(std::tanh(static_cast<double>(static_cast<float>(i) * 0.01f)));
        }
        setSampleRate(rate);

        // Band-pass around the mean of 300 and 2500 Hz.
        const float centre =
            static_cast<float>(static_cast<double>((300.0f + 2500.0f) * 0.5f) / rate);
        const float octaves = static_cast<float>(std::log2(static_cast<double>(2500.0f / 300.0f)));
        const float w0 = static_cast<float>(static_cast<double>(centre) * 6.283185307179586);
        const float s = static_cast<float>(std::sin(static_cast<double>(w0)));
        const float alpha =
            static_cast<float>(s * std::sinh(0.34657359027997264 * octaves *
                                             static_cast<double>(w0) / static_cast<double>(s)));
        const float a0 = 1.0f + alpha;
        b0 = alpha / a0;
        a1 = static_cast<float>(-2.0 * std::cos(static_cast<double>(w0)) / a0);
        a2 = (1.0f - alpha) / a0;
    }

    // Two 30 ms lines at a new rate, cleared; the same rate again changes
    // nothing.
    void setSampleRate(double rate)
    {
        if (rate == lfoRate)
            return;
        lfoRate = rate;
        samplesPerMs = static_cast<float>(rate * 0.001);
        size = static_cast<int>(30.0f * samplesPerMs) + 1;
        lineL.assign(static_cast<size_t>(size), 0.0f);
        lineR.assign(static_cast<size_t>(size), 0.0f);
        write = 0;
    }

    void set(float depth, float speed, float mixture)
    {
        params[0] = depth;
        params[2] = mixture;
        const float hz = 0.5f + 10.0f * speed * speed;
        increment = static_cast<float>(static_cast<double>(hz) / lfoRate * 1000.0);
    }

    void process(const float* inL, const float* inR, float* outL, float* outR, int frames)
    {
        const float c = params[0] * params[0] * params[0];
        const float modTarget = 20.0f * c;
        const float baseTarget = 10.0f + 20.0f * (1.0f - c);
        const float wetTarget = std::sqrt(params[2]) * 0.5555556f;
        const float dryTarget = std::sqrt(1.0f - params[2]);
        for (int n = 0; n < frames; ++n)
        {
            const float p = phase;
            const int i = static_cast<int>(std::floor(p));
            const float frac = p - static_cast<float>(i);
            int j = i + 250;
            if (j > 999)
                j -= 1000;
            const float a = lfo(i, frac) * modDepth;
            const float b = lfo(j, frac) * modDepth;

            const float sumL = tap(lineL, baseDelay + a) + tap(lineL, baseDelay + b);
            const float sumR =
                tap(lineR, baseDelay + modDepth - a) + tap(lineR, baseDelay + modDepth - b);
            lineL[static_cast<size_t>(write)] = step(stateL, saturate(2.0f * inL[n] - 0.1f * sumR));
            lineR[static_cast<size_t>(write)] = step(stateR, saturate(2.0f * inR[n] - 0.1f * sumL));
            if (++write >= size)
                write -= size;
            // An LFO faster than half the rate steps more than a cycle.
            phase += increment;
            while (phase >= 1000.0f)
                phase -= 1000.0f;

            outL[n] = inL[n] * dryGain + sumL * wetGain;
            outR[n] = inR[n] * dryGain + sumR * wetGain;
            wetGain += 0.05f * (wetTarget - wetGain);
            dryGain += 0.05f * (dryTarget - dryGain);
            modDepth += 0.001f * (modTarget - modDepth);
            baseDelay += 0.001f * (baseTarget - baseDelay);
        }
    }

private:
    struct State
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    float lfo(int i, float frac) const
    {
        return sine[i] * (1.0f - frac) + sine[i == 999 ? 0 : i + 1] * frac;
    }

    float tap(const std::vector<float>& line, float ms) const
    {
        float pos = static_cast<float>(write) - ms * samplesPerMs;
        while (pos < 0.0f)
            pos += static_cast<float>(size);
        if (pos >= static_cast<float>(size)) // -tiny + size rounds to size: slot 0
            pos -= static_cast<float>(size);
        const int i = static_cast<int>(std::floor(pos));
        const float frac = pos - static_cast<float>(i);
        return line[static_cast<size_t>(i)] * (1.0f - frac) +
               line[static_cast<size_t>(i == size - 1 ? 0 : i + 1)] * frac;
    }

    float saturate(float x) const
    {
        if (std::isnan(x))
            return 0.0f;
        const float sign = x < 0.0f ? -1.0f : 1.0f;
        const float magnitude = x < 0.0f ? x * -1.0f : x;
        if (magnitude >= 10.0f)
            return sign * curve[999];
        const float p = magnitude * 100.0f;
        const int i = static_cast<int>(std::floor(p));
        const float frac = p - static_cast<float>(i);
        return sign * (curve[i] * (1.0f - frac) + curve[std::min(i + 1, 999)] * frac);
    }

    float step(State& s, float x) const
    {
        const float y = static_cast<float>(
            static_cast<double>(b0 * x + -b0 * s.x2 - a1 * s.y1 - a2 * s.y2) + 1e-25);
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }

    float sine[1000], curve[1000];
    float params[3] = {};
    double lfoRate = 0.0;
    float samplesPerMs = 0.0f;
    int size = 0, write = 0;
    std::vector<float> lineL, lineR;
    float b0 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    State stateL, stateR;
    float phase = 0.0f, increment = 0.0f;
    float dryGain = 0.0f, wetGain = 0.0f, modDepth = 0.0f, baseDelay = 0.0f;
};

// Whether two samples are the same bits, any NaN counting as any other.
bool sameSample(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The block loop runs groups of frames, planned ahead, reading the next
// group's taps early once the smoothed values have settled, and has a build
// for processors with AVX2; each way must
// give the frame-by-frame result to the bit, at any rate (down to lines of a
// single slot and an LFO that steps more than a cycle per frame), across a
// rate change, into separate, shared or accumulating buffers, and for input
// that is not finite or far beyond full scale.
TEST(grumbochorus, BlockProcessingGivesTheFrameByFrameResultExactly)
{
    struct Case
    {
        float depth, speed, mixture;
        // Set half-way through, so the delays and gains glide again; a dry
        // gain gliding to 0 passes through the subnormal range and stays
        // there.
        float laterDepth, laterMixture;
    };
    const Case cases[] = {
        {0.4f, 0.4f, 0.5f, 0.9f, 0.5f},
        {0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
        {1.0f, 1.0f, 0.7f, 0.2f, 0.7f},
        {0.77f, 0.13f, 0.0f, 0.77f, 1.0f},
    };
    struct Rates
    {
        float first, later; // the later one from half-way through
    };
    const Rates rates[] = {
        {44100.0f, 44100.0f},
        {8000.0f, 96000.0f},
        {22050.0f, 192000.0f},
        {192000.0f, 22050.0f},
        // Taps 12 to 36 samples back: settled groups that may or may not
        // read the next group's taps before this one writes.
        {1200.0f, 1000.0f},
        // Lines of 10 and 9 slots (just long enough for whole groups at a
        // 30 ms base delay), 5 slots, and 1 slot with the LFO at up to 1500
        // table entries per frame.
        {300.0f, 270.0f},
        {150.0f, 7.0f},
        {7.0f, 44100.0f},
    };
    // Eleven sizes to a round and five modes: over the rounds every size
    // meets every mode (16, as hosts with small buffers send it, twice).
    const int blocks[] = {512, 1, 7, 64, 65, 333, 1000, 3, 16, 13, 16};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float wild[] = {nan, inf, -inf, 3e38f, -1e30f, 1e-40f, -nan};
    enum Mode
    {
        kSeparate,       // processReplacing into its own buffers
        kInPlace,        // processReplacing over the input
        kAdding,         // process onto what the output holds
        kAddingInPlace,  // process onto the input itself
        kCrossedInPlace, // processReplacing, left input as right output and back
    };
    for (bool avx2 : {false, true})
    {
        for (const Rates& rate : rates)
        {
            for (const Case& c : cases)
            {
                SCOPED_TRACE(testing::Message()
                             << (avx2 ? "AVX2 " : "") << rate.first << "/" << rate.later << " Hz "
                             << c.depth << " " << c.speed << " " << c.mixture << " " << c.laterDepth
                             << " " << c.laterMixture);
                grumbochorus effect(nullptr);
                if (effect.useAvx2(avx2) != avx2)
                {
                    std::printf("this processor has no AVX2: that build goes untested here\n");
                    continue;
                }
                ReferenceChorus reference;
                // The rate takes effect at the next block; the LFO keeps the
                // increment set at the rate before until Speed is set again.
                effect.setSampleRate(rate.first);
                effect.setParameter(0, c.depth);
                effect.setParameter(1, c.speed);
                effect.setParameter(2, c.mixture);
                reference.set(c.depth, c.speed, c.mixture);
                reference.setSampleRate(rate.first);

                // Noise and loud noise (past the end of the saturation table,
                // both signs), noise with non-finite and huge samples, sines,
                // silence and signal below the smallest normal float, in
                // blocks of assorted sizes; each half lasts long enough for
                // the delays to settle.
                uint32_t seed = 7;
                int frame = 0, block = 0;
                float settledBase = -1.0f;
                for (int round = 0; round < 24; ++round)
                {
                    if (round == 12)
                    {
                        EXPECT_EQ(effect.currentBaseDelay(), settledBase) << "still gliding";
                        effect.setParameter(0, c.laterDepth);
                        effect.setParameter(2, c.laterMixture);
                        reference.set(c.laterDepth, c.speed, c.laterMixture);
                        effect.setSampleRate(rate.later);
                        reference.setSampleRate(rate.later);
                    }
                    if (round == 1 || round == 13)
                    {
                        effect.setParameter(1, c.speed);
                        if (round < 12)
                            reference.set(c.depth, c.speed, c.mixture);
                        else
                            reference.set(c.laterDepth, c.speed, c.laterMixture);
                    }
                    for (int frames : blocks)
                    {
                        // Every other quiet round is not silent but far
                        // below the smallest normal float.
                        const float level = round % 8 == 7   ? 3e-39f
                                            : round % 4 == 3 ? 0.0f
                                            : round % 4 == 1 ? 8.0f
                                                             : 0.5f;
                        Stereo in(frames), expected(frames);
                        for (int i = 0; i < frames; ++i, ++frame)
                        {
                            in.left[i] = level * NextNoise(seed);
                            in.right[i] = level * std::sin(0.031f * static_cast<float>(frame));
                            if (round % 4 == 2 && frame % 61 == 0)
                                in.left[i] = wild[(frame / 61) % 7];
                            if (round % 4 == 2 && frame % 89 == 0)
                                in.right[i] = wild[(frame / 89) % 7];
                        }
                        reference.process(in.left.data(), in.right.data(), expected.left.data(),
                                          expected.right.data(), frames);

                        const Mode mode = static_cast<Mode>(block++ % 5);
                        Stereo out(frames, 0.25f);
                        float* inputs[2] = {in.left.data(), in.right.data()};
                        float* outputs[2] = {out.left.data(), out.right.data()};
                        if (mode == kInPlace || mode == kAddingInPlace)
                            std::copy(inputs, inputs + 2, outputs);
                        if (mode == kCrossedInPlace)
                            std::reverse_copy(inputs, inputs + 2, outputs);
                        // What an accumulating call finds in its output.
                        std::vector<float> underL(outputs[0], outputs[0] + frames);
                        std::vector<float> underR(outputs[1], outputs[1] + frames);

                        settledBase = effect.currentBaseDelay();
                        if (mode == kAdding || mode == kAddingInPlace)
                            effect.process(inputs, outputs, frames);
                        else
                            effect.processReplacing(inputs, outputs, frames);
                        for (int i = 0; i < frames; ++i)
                        {
                            float wantL = expected.left[i], wantR = expected.right[i];
                            if (mode == kAdding || mode == kAddingInPlace)
                            {
                                wantL += underL[static_cast<size_t>(i)];
                                wantR += underR[static_cast<size_t>(i)];
                            }
                            ASSERT_TRUE(sameSample(outputs[0][i], wantL))
                                << "frame " << frame - frames + i << " mode " << mode << ": "
                                << outputs[0][i] << " != " << wantL;
                            ASSERT_TRUE(sameSample(outputs[1][i], wantR))
                                << "frame " << frame - frames + i << " mode " << mode << ": "
                                << outputs[1][i] << " != " << wantR;
                        }
                    }
                }
                EXPECT_EQ(effect.currentBaseDelay(), settledBase) << "still gliding";
            }
        }
    }
}

// Hosts render with denormals flushed to zero and read as zero. There the
// block loop takes the plain dry product for input near the subnormal range,
// where it otherwise forms the exact one: the output must still be the
// frame-by-frame result in that mode. The input mixes zeros, subnormals and
// normals whose dry product is subnormal, at dry gains from 0.5 to 1, below
// 0.5, and gliding to 0.
TEST(grumbochorus, FlushedDenormalsGiveTheFrameByFrameResultFlushedToo)
{
    struct Case
    {
        float mixture, laterMixture;
    };
    const Case cases[] = {{0.5f, 0.5f}, {0.0f, 0.9f}, {0.7f, 1.0f}};
    const int blocks[] = {512, 16, 7, 64};
    for (bool avx2 : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << (avx2 ? "AVX2 " : "") << c.mixture << " " << c.laterMixture);
            grumbochorus effect(nullptr);
            if (effect.useAvx2(avx2) != avx2)
                continue;
            ReferenceChorus reference;
            effect.setSampleRate(kRate);
            effect.setParameter(0, 0.4f);
            effect.setParameter(1, 0.4f);
            effect.setParameter(2, c.mixture);
            reference.set(0.4f, 0.4f, c.mixture);
            uint32_t seed = 3;
            int frame = 0;
            for (int round = 0; round < 16; ++round)
            {
                if (round == 8)
                {
                    effect.setParameter(2, c.laterMixture);
                    reference.set(0.4f, 0.4f, c.laterMixture);
                }
                // Signal, then input at about the smallest normal float.
                const float level = round % 4 == 0 ? 0.5f : 0x1p-125f;
                for (int frames : blocks)
                {
                    Stereo in(frames), expected(frames), out(frames);
                    for (int i = 0; i < frames; ++i, ++frame)
                    {
                        in.left[i] = level * NextNoise(seed);
                        in.right[i] = frame % 5 == 0 ? 0.0f : level * NextNoise(seed);
                    }
                    const unsigned int mode = _mm_getcsr();
                    _mm_setcsr(mode | 0x8040u);
                    reference.process(in.left.data(), in.right.data(), expected.left.data(),
                                      expected.right.data(), frames);
                    effect.processReplacing(in.channels(), out.channels(), frames);
                    _mm_setcsr(mode);
                    for (int i = 0; i < frames; ++i)
                    {
                        ASSERT_TRUE(sameSample(out.left[i], expected.left[i]))
                            << "frame " << frame - frames + i << ": " << out.left[i]
                            << " != " << expected.left[i];
                        ASSERT_TRUE(sameSample(out.right[i], expected.right[i]))
                            << "frame " << frame - frames + i << ": " << out.right[i]
                            << " != " << expected.right[i];
                    }
                }
            }
        }
    }
}

TEST(grumbochorus, ProcessAddsAndSharedBuffersMatchSeparateOnes)
{
    // Long enough for the smoothed values to settle half-way through.
    const int frames = 40000;
    const Stereo in = noise(frames);

    grumbochorus replacing(nullptr), shared(nullptr), adding(nullptr);
    Stereo source = in, separate(frames);
    replacing.processReplacing(source.channels(), separate.channels(), frames);

    Stereo inPlace = in;
    shared.processReplacing(inPlace.channels(), inPlace.channels(), frames);
    EXPECT_EQ(inPlace.left, separate.left);
    EXPECT_EQ(inPlace.right, separate.right);

    Stereo added(frames, 0.25f);
    Stereo again = in;
    adding.process(again.channels(), added.channels(), frames);
    for (int i = 0; i < frames; ++i)
    {
        ASSERT_EQ(added.left[i], 0.25f + separate.left[i]) << i;
        ASSERT_EQ(added.right[i], 0.25f + separate.right[i]) << i;
    }
}

TEST(grumbochorus, NonFiniteInputLeavesNothingStuck)
{
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        grumbochorus effect(nullptr);
        effect.setParameter(2, 0.7f);
        Stereo in = noise(512), out(512);
        in.left[100] = bad;
        in.right[300] = -bad;
        effect.processReplacing(in.channels(), out.channels(), 512);

        Stereo next = noise(4096, 9), after(4096);
        effect.processReplacing(next.channels(), after.channels(), 4096);
        float wet = 0.0f;
        for (int i = 0; i < 4096; ++i)
        {
            ASSERT_TRUE(std::isfinite(after.left[i]) && std::isfinite(after.right[i]))
                << bad << " " << i;
            wet = std::max(wet, std::fabs(after.left[i]));
        }
        EXPECT_GT(wet, 0.01f);
    }
}

TEST(grumbochorus, ProcessingAllocatesNothingWhileTheRateStands)
{
    grumbochorus effect(nullptr);
    Stereo in = noise(2048), out(2048);

    {
        allocation_counter::Watch watch;
        effect.processReplacing(in.channels(), out.channels(), 2048); // the very first block
        effect.setParameter(1, 0.9f);
        effect.process(in.channels(), out.channels(), 100);
        effect.resume();
        effect.processReplacing(in.channels(), out.channels(), 2048);
        // A rate whose lines fit the buffers they have needs nothing new either.
        effect.setSampleRate(22050.0f);
        effect.processReplacing(in.channels(), out.channels(), 2048);
        effect.setSampleRate(44100.0f);
        effect.processReplacing(in.channels(), out.channels(), 2048);
        EXPECT_EQ(watch.allocations(), 0);
    }
}

TEST(grumbochorus, RatesThatMakeNoUsableLineGiveFiniteOutputAndRecover)
{
    const float rates[] = {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (bool avx2 : {false, true})
    {
        for (float rate : rates)
        {
            SCOPED_TRACE(testing::Message() << (avx2 ? "AVX2 " : "") << rate << " Hz");
            grumbochorus effect(nullptr);
            effect.useAvx2(avx2);
            effect.setParameter(2, 1.0f);
            Stereo source = noise(2048), out(2048);
            effect.processReplacing(source.channels(), out.channels(), 2048);

            // The LFO's increment follows the broken rate at the next Speed.
            effect.setSampleRate(rate);
            effect.processReplacing(source.channels(), out.channels(), 1000);
            effect.setParameter(1, 0.5f);
            effect.processReplacing(source.channels(), out.channels(), 2048);
            for (int i = 0; i < 2048; ++i)
                ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;

            effect.setSampleRate(kRate);
            effect.setParameter(1, 0.4f);
            effect.processReplacing(source.channels(), out.channels(), 2048);
            float wet = 0.0f;
            for (int i = 0; i < 2048; ++i)
            {
                ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
                wet = std::max(wet, std::fabs(out.left[i]));
            }
            EXPECT_GT(wet, 0.01f);
        }
    }
}
