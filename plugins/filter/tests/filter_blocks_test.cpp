/*
 * Tests the exponential cutoff mapper, the state-variable filter and the soft shaper on their own,
 * with no effect around them. The mapper cases pin its equal-ratio curve and the clamping of its
 * result. The filter cases pin its coefficients, its steady-state and resonant behaviour, and its
 * recovery from non-finite input. The shaper cases pin its curve, drive scaling and ceiling. The
 * last test recomputes the coefficients, the curve and the double-sampled step with the stated mix
 * of float and double, and demands bit-identical results, so any change of precision or operation
 * order fails it.
 */
#include "CExpMapper.h"
#include "CSoftShaper.h"
#include "CStateVariableFilter.h"
#include "StereoBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using Quorlin::Fx::CSoftShaper;
using Quorlin::Fx::CStateVariableFilter;
using Quorlin::Fx::SvfResponses;
using Quorlin::Utility::CExpMapper;

namespace
{

// The expected numbers below assume this rate: the cutoff range tops out at 0.75 * 44100 = 33075
// Hz, and the filter's f uses twice the rate, 88200.
constexpr float kRate = 44100.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

// Root-mean-square of one response over the last `window` samples of a sine
// of `hz` run through the filter for `total` samples.
float sineRms(CStateVariableFilter& filter, float hz, int total, int window,
              float SvfResponses::*response)
{
    // The sum of squares is kept in double so that thousands of small terms do not lose precision.
    double sum = 0.0;
    for (int n = 0; n < total; ++n)
    {
        const float x = static_cast<float>(std::sin(2.0 * kPi * hz * n / kRate));
        const float y = filter.step(x).*response;
        // Only the last `window` samples count, so the filter's start-up transient stays out of
        // the measurement.
        if (n >= total - window)
            sum += static_cast<double>(y) * y;
    }
    // A settled unit-amplitude sine passed at unity gain gives about sqrt(0.5) ≈ 0.707 here.
    return static_cast<float>(std::sqrt(sum / window));
}

} // namespace

TEST(CExpMapper, MapsAlongEqualRatioCurveAndClampsTheResult)
{
    struct Case
    {
        float min, max, x, expected, tolerance;
    };
    // Values follow min * (max / min)^x. With 50..33075, x = 0.5 gives sqrt(50 * 33075) ≈ 1286,
    // and x = 0.9 gives 50 * 661.5^0.9 ≈ 17276. Inputs outside 0..1 overshoot the curve and are
    // then clamped to its ends.
    const Case cases[] = {
        {50, 33075, 0.9f, 17276.0f, 1.0f}, // the filter's mapper at 44.1 kHz
        {50, 33075, 0.0f, 50.0f, 0.01f},
        {50, 33075, 0.5f, 1286.0f, 0.5f}, // geometric mean
        {50, 33075, 1.0f, 33075.0f, 0.05f},
        {50, 33075, 1.2f, 33075.0f, 0.0f}, // only the result is clamped
        {50, 33075, -0.3f, 50.0f, 0.0f},
        {50, 33075, kNaN, 50.0f, 0.0f}, // NaN lands on the bottom of the range
        {0, 1000, 0.0f, 1.0f, 0.0f},    // min <= 0 behaves as min = 1
        {0, 1000, 0.5f, 31.6228f, 0.001f},
        {-5, 1000, 1.5f, 1000.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.x);
        CExpMapper mapper(c.min, c.max, c.x);
        EXPECT_NEAR(mapper.getValue(), c.expected, c.tolerance);
        // A mapper built at another value must give the same result through setAndGetValue as one
        // built at c.x.
        CExpMapper other(c.min, c.max, 0.25f);
        EXPECT_EQ(other.setAndGetValue(c.x), mapper.getValue());
    }
}

TEST(CExpMapper, SetRangeTakesEffectOnlyAtTheNextMapping)
{
    CExpMapper mapper(50, 33075, 1.0f);
    // setRange leaves the stored mapping (33075) untouched. The new 100..200 range is used from
    // the next setValue on, where 0.5 gives sqrt(100 * 200) ≈ 141.42 and 3.0 clamps to 200.
    mapper.setRange(100, 200);
    EXPECT_NEAR(mapper.getValue(), 33075.0f, 0.05f);
    mapper.setValue(0.5f);
    EXPECT_NEAR(mapper.getValue(), 141.421f, 0.01f);
    mapper.setValue(3.0f);
    EXPECT_EQ(mapper.getValue(), 200.0f);
}

TEST(CStateVariableFilter, StartsAtPointNineOfTheCutoffRange)
{
    CStateVariableFilter filter(kRate);
    EXPECT_EQ(filter.frequency, 0.9f);
    EXPECT_EQ(filter.resonance, 0.5f);
    EXPECT_NEAR(filter.cutoff, 17276.0f, 1.0f);
    // The filter steps twice per sample, which is why the reference divides by 88200 = 2 * 44100.
    EXPECT_NEAR(filter.f, 2.0 * std::sin(kPi * 17276.0 / 88200.0), 1e-4);
    // damp = 2 * (1 - resonance^0.25). At 0.5 that is 2 * (1 - 0.8409) ≈ 0.318.
    EXPECT_NEAR(filter.damp, 2.0 * (1.0 - std::pow(0.5, 0.25)), 1e-6);
    EXPECT_EQ(filter.low, 0.0f);
    EXPECT_EQ(filter.band, 0.0f);
    EXPECT_EQ(filter.high, 0.0f);
    EXPECT_EQ(filter.notch, 0.0f);
}

TEST(CStateVariableFilter, CoefficientsFollowCutoffAndResonance)
{
    const float sqrt2 = std::sqrt(2.0f);
    const float heaviestAtTop = 2.0f / sqrt2 - 0.5f * sqrt2; // the stability cap, ~0.7071
    struct Case
    {
        float frequency, resonance, f, damp;
    };
    // f stops at sqrt(2) = 2 sin(pi / 4) once the cutoff reaches a quarter of the doubled rate,
    // 22050 Hz. damp is the smallest of the resonance term, 2 and the cap. At 50 Hz, f = 2 sin(pi
    // * 50 / 88200) ≈ 0.00356, and the cap is then far above 2.
    const Case cases[] = {
        {1.0f, 0.0f, sqrt2, heaviestAtTop},
        {0.938f, 0.0f, sqrt2, heaviestAtTop}, // cutoff just past 22050 Hz: f stops rising
        {0.95f, 1.0f, sqrt2, 0.0f},
        {0.0f, 1.0f, 0.00356194f, 0.0f}, // 50 Hz
        {0.0f, 0.0f, 0.00356194f, 2.0f},
        {0.0f, 0.5f, 0.00356194f, 0.318207f},
        {0.0f, 1.5f, 0.00356194f, 0.0f},  // resonance clamped to 1
        {0.0f, -0.2f, 0.00356194f, 2.0f}, // and to 0
        {0.0f, kNaN, 0.00356194f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "frequency " << c.frequency << " resonance " << c.resonance);
        CStateVariableFilter filter(kRate);
        filter.setFrequency(c.frequency);
        filter.setResonance(c.resonance);
        EXPECT_NEAR(filter.f, c.f, 1e-6f);
        EXPECT_NEAR(filter.damp, c.damp, 1e-5f);
    }

    // At 0.93 the mapper gives about 50 * 661.5^0.93 ≈ 20995 Hz. This checks that f has not yet
    // reached its ceiling just below 22050 Hz.
    CStateVariableFilter below(kRate);
    below.setFrequency(0.93f); // about 21000 Hz
    EXPECT_LT(below.cutoff, 22050.0f);
    EXPECT_LT(below.f, sqrt2 - 0.01f);
}

TEST(CStateVariableFilter, SampleRateChangeRemapsTheCutoffAndKeepsTheState)
{
    CStateVariableFilter filter(kRate);
    filter.setFrequency(0.5f);
    for (int n = 0; n < 100; ++n)
        filter.step(1.0f);
    const float low = filter.low;
    const float band = filter.band;

    // At 96 kHz the range top becomes 72000 Hz, so 0.5 maps to sqrt(50 * 72000) ≈ 1897 Hz. The
    // integrator state low and band must be left exactly as it was.
    filter.setSampleRate(96000.0f);
    EXPECT_NEAR(filter.cutoff, std::sqrt(50.0f * 72000.0f), 0.5f);
    EXPECT_NEAR(filter.f, 2.0 * std::sin(kPi * filter.cutoff / 192000.0), 1e-5);
    EXPECT_EQ(filter.low, low);
    EXPECT_EQ(filter.band, band);

    // A broken rate still leaves usable coefficients.
    for (float rate : {0.0f, -48000.0f, kNaN})
    {
        // For a zero, negative or NaN rate, only finite coefficients and a non-negative f are
        // required, not particular values.
        filter.setSampleRate(rate);
        EXPECT_TRUE(std::isfinite(filter.f) && filter.f >= 0.0f) << rate;
        EXPECT_TRUE(std::isfinite(filter.damp)) << rate;
    }
}

TEST(CStateVariableFilter, ConstantInputSettlesToUnityLowPassAndNothingElse)
{
    for (float frequency : {0.1f, 0.5f, 0.95f})
    {
        SCOPED_TRACE(frequency);
        CStateVariableFilter filter(kRate);
        filter.setFrequency(frequency);
        filter.setResonance(0.3f);
        SvfResponses out;
        // Under one second of constant input, band and high decay to zero. notch (input - damp *
        // band) and peak (low - high) then equal low, which settles at 1.
        for (int n = 0; n < 44100; ++n)
            out = filter.step(1.0f);
        EXPECT_NEAR(out.low, 1.0f, 1e-4f);
        EXPECT_NEAR(out.band, 0.0f, 1e-4f);
        EXPECT_NEAR(out.high, 0.0f, 1e-4f);
        EXPECT_NEAR(out.notch, 1.0f, 1e-4f);
        EXPECT_NEAR(out.peak, 1.0f, 1e-4f);
    }
}

TEST(CStateVariableFilter, NotchRemovesItsCentreAndPassesFarFrequencies)
{
    CStateVariableFilter filter(kRate);
    filter.setFrequency(0.5f);
    filter.setResonance(0.0f);
    const float centre = filter.cutoff; // about 1286 Hz
    // Half a second of a sine at the centre must leave the last 0.1 s (4410 samples) nearly
    // silent.
    EXPECT_LT(sineRms(filter, centre, 22050, 4410, &SvfResponses::notch), 0.01f);

    CStateVariableFilter far(kRate);
    far.setFrequency(0.5f);
    far.setResonance(0.0f);
    // A 40 Hz tone lies far below the 1286 Hz centre, so it passes at unity and its RMS approaches
    // sqrt(0.5).
    EXPECT_NEAR(sineRms(far, 40.0f, 44100, 4410, &SvfResponses::notch), std::sqrt(0.5f), 0.02f);

    // The band-pass peaks at the same frequency, with a gain of 1 / damp.
    CStateVariableFilter band(kRate);
    band.setFrequency(0.5f);
    // Resonance 0.2 gives damp = 2 * (1 - 0.2^0.25) ≈ 0.663, so the expected RMS is about 0.707 /
    // 0.663 ≈ 1.07.
    band.setResonance(0.2f);
    EXPECT_NEAR(sineRms(band, centre, 44100, 4410, &SvfResponses::band),
                std::sqrt(0.5f) / band.damp, 0.02f);
}

TEST(CStateVariableFilter, RingsWithoutDecayAtFullResonanceOnly)
{
    // Feeds a single impulse and returns the band output's largest magnitude in the last 1000
    // samples, divided by its largest magnitude between samples 1000 and 2000. At resonance 1,
    // damp is 0 and the ratio stays near 1. At 0.99, damp is about 0.005 and the ringing must fall
    // below half.
    const auto ringing = [](float resonance)
    {
        CStateVariableFilter filter(kRate);
        filter.setFrequency(0.5f);
        filter.setResonance(resonance);
        float early = 0.0f, late = 0.0f;
        for (int n = 0; n < 44100; ++n)
        {
            const float y = std::fabs(filter.step(n == 0 ? 1.0f : 0.0f).band);
            if (n >= 1000 && n < 2000)
                early = std::max(early, y);
            if (n >= 43100)
                late = std::max(late, y);
        }
        return late / early;
    };
    EXPECT_NEAR(ringing(1.0f), 1.0f, 0.02f);
    EXPECT_LT(ringing(0.99f), 0.5f);
}

TEST(CStateVariableFilter, RecoversFromANonFiniteInput)
{
    // A NaN or an infinity is fed once between finite samples. The reset must report non-finite
    // state once the bad sample has passed through. After the reset every response must be finite,
    // and a second check must find nothing to reset.
    for (float bad : {kNaN, std::numeric_limits<float>::infinity()})
    {
        CStateVariableFilter filter(kRate);
        filter.setFrequency(0.5f);
        EXPECT_FALSE(filter.resetStateIfNotFinite());
        filter.step(0.5f);
        filter.step(bad);
        filter.step(0.5f);
        EXPECT_TRUE(filter.resetStateIfNotFinite());
        const SvfResponses out = filter.step(0.5f);
        for (float y : {out.low, out.band, out.high, out.notch, out.peak})
            EXPECT_TRUE(std::isfinite(y));
        EXPECT_FALSE(filter.resetStateIfNotFinite());
    }
}

TEST(CSoftShaper, PassesSamplesUnchangedUntilTheFirstDrive)
{
    // A default-constructed shaper is an identity, even far outside -1..1.
    const CSoftShaper shaper;
    for (float x : {0.0f, 0.3f, -2.0f, 1000.0f})
        EXPECT_EQ(shaper.shape(x), x);
    EXPECT_EQ(shaper.getDrive(), 0.0f);
}

TEST(CSoftShaper, CurveMatchesKnownPointsAndIsOdd)
{
    struct Case
    {
        float drive, x, y;
    };
    // y = (k + 1) * x / (k * |x| + 1). At drive 0, k ≈ 0.9608, so x = 0.1 gives 0.19608 / 1.09608
    // ≈ 0.1789. Odd symmetry is then checked with exact equality.
    const Case cases[] = {
        {0.0f, 0.1f, 0.1789f}, {0.0f, 0.5f, 0.6623f}, {0.0f, 2.0f, 1.3423f},
        {1.0f, 0.1f, 0.9174f}, {1.0f, 0.5f, 0.9901f}, {1.0f, 2.0f, 1.0050f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "drive " << c.drive << " x " << c.x);
        CSoftShaper shaper;
        shaper.setDrive(c.drive);
        EXPECT_NEAR(shaper.shape(c.x), c.y, 1e-4f);
        EXPECT_EQ(shaper.shape(-c.x), -shaper.shape(c.x));
    }
}

TEST(CSoftShaper, UnitSamplesStayUnitAndFullDriveStaysBelowItsCeiling)
{
    for (float drive : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f})
    {
        CSoftShaper shaper;
        shaper.setDrive(drive);
        // (k + 1) * 1 / (k + 1) is 1 for any k, so ±1 are fixed points at every drive.
        EXPECT_FLOAT_EQ(shaper.shape(1.0f), 1.0f) << drive;
        EXPECT_FLOAT_EQ(shaper.shape(-1.0f), -1.0f) << drive;
    }

    // At full drive k = 99, so the output tends towards (k + 1) / k = 100 / 99 as x grows. The
    // loop checks that it never exceeds that and never falls.
    CSoftShaper full;
    full.setDrive(1.0f);
    float previous = 0.0f;
    for (float x = 0.001f; x < 1e6f; x *= 1.05f)
    {
        const float y = full.shape(x);
        ASSERT_LE(y, 100.0f / 99.0f + 1e-6f) << x;
        ASSERT_GE(y, previous - 1e-6f) << x; // rising, up to float rounding
        previous = y;
    }
}

// getDrive reports a clamped percentage, 0..100, with NaN read as 0. k goes from about 0.9608 at
// 0% through about 2.846 at 50% to 99 at 100%.
TEST(CSoftShaper, DriveIsAPercentageAndOutOfRangeDrivesAreClamped)
{
    CSoftShaper shaper;
    shaper.setDrive(0.37f);
    EXPECT_FLOAT_EQ(shaper.getDrive(), 37.0f);

    struct Case
    {
        float drive, percent, k;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.9608f}, {0.5f, 50.0f, 2.8460f}, {1.0f, 100.0f, 99.0f},
        {2.0f, 100.0f, 99.0f}, {-1.0f, 0.0f, 0.9608f}, {kNaN, 0.0f, 0.9608f},
    };
    for (const Case& c : cases)
    {
        shaper.setDrive(c.drive);
        EXPECT_FLOAT_EQ(shaper.getDrive(), c.percent) << c.drive;
        EXPECT_NEAR(shaper.k, c.k, c.k * 1e-4f) << c.drive;
    }
}

// The coefficients and the curve's denominator are formed in double precision
// and rounded once; the per-sample step is single precision throughout. Each
// reference below differs from its all-float or all-double variant on many of
// these inputs, so a change of precision anywhere shows up as a mismatch.
TEST(FilterPrecision, CoefficientsCurveAndStepRoundAsWritten)
{
    // This is pi rounded to float and widened to double, as the reference formula for f uses it.
    const double piFromFloat = 3.1415927410125732;
    for (int i = 0; i <= 64; ++i)
        for (int j = 0; j <= 20; ++j)
        {
            const float frequency = static_cast<float>(i) / 64.0f;
            const float resonance = static_cast<float>(j) / 20.0f;
            CStateVariableFilter filter(kRate);
            filter.setFrequency(frequency);
            filter.setResonance(resonance);
            // The ratio cutoff / (2 * rate) is capped at 0.25, where 2 sin(pi * ratio) reaches
            // sqrt(2).
            const float ratio = std::min(filter.cutoff / (2.0f * kRate), 0.25f);
            const float f = static_cast<float>(2.0 * std::sin(piFromFloat * ratio));
            const float fromResonance =
                static_cast<float>(2.0 * (1.0 - std::pow(static_cast<double>(resonance), 0.25)));
            // damp is the least of the resonance term, 2, and the stability cap 2 / f - f / 2.
            const float damp = std::min({fromResonance, 2.0f, 2.0f / f - 0.5f * f});
            ASSERT_EQ(filter.f, f) << frequency << " " << resonance;
            ASSERT_EQ(filter.damp, damp) << frequency << " " << resonance;
        }

    for (float drive : {0.0f, 0.3f, 0.5f, 1.0f})
    {
        CSoftShaper shaper;
        shaper.setDrive(drive);
        for (int i = -300; i <= 300; ++i)
        {
            const float x = static_cast<float>(i) / 100.0f;
            // The numerator is computed in float and the denominator in double, then the quotient
            // is rounded to float once.
            const float numerator = (shaper.k + 1.0f) * x;
            const double denominator = static_cast<double>(shaper.k) * std::fabs(x) + 1.0;
            ASSERT_EQ(shaper.shape(x), static_cast<float>(numerator / denominator))
                << drive << " " << x;
        }
    }

    CStateVariableFilter filter(kRate);
    filter.setFrequency(0.7f);
    filter.setResonance(0.8f);
    const float f = filter.f, damp = filter.damp;
    float notch = 0.0f, low = 0.0f, high = 0.0f, band = 0.0f;
    uint32_t seed = 1;
    for (int n = 0; n < 2000; ++n)
    {
        const float x = test_support::NextNoise(seed);
        // The reference adds 1e-15 to every input, runs two passes per sample, and sums half of
        // each pass's responses.
        const float in = x + 1e-15f;
        SvfResponses expected;
        for (int pass = 0; pass < 2; ++pass)
        {
            // Each pass updates notch, low, high and band in this order, and low uses the previous
            // band. Any reordering changes the bits.
            notch = in - damp * band;
            low = low + f * band;
            high = notch - low;
            band = f * high + band;
            expected.low += 0.5f * low;
            expected.band += 0.5f * band;
            expected.high += 0.5f * high;
            expected.notch += 0.5f * notch;
            expected.peak += 0.5f * (low - high);
        }
        // Every response is compared with ==, without tolerance.
        const SvfResponses out = filter.step(x);
        ASSERT_TRUE(out.low == expected.low && out.band == expected.band &&
                    out.high == expected.high && out.notch == expected.notch &&
                    out.peak == expected.peak)
            << "sample " << n;
    }
}
