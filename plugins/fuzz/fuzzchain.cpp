#include "fuzzchain.h"

#include "csd_utilities.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

// How the chain runs
//
// Left and right go through the same steps side by side, in the two lanes of
// SSE2 registers: the clipper's limit is a minimum and a maximum instead of
// tests, so that the cost of a frame does not depend on the input (with a
// branch per test, noise costs two and a half times a steady tone). Every
// operation is the one the DSP library's per-sample steps (dist_mxr_step,
// filter_2_pole_low_pass_step) take, in the same precision and order, so the
// output is the library's to the bit. The stomp switch is read once per
// frame, or once per group of frames worked out together. The settings reach
// a block through a count of the setters' writes: only when it has moved does
// a block read the records, work out the clipper's and the filters' values
// and begin a tone change; otherwise it finds them in the lanes the loops
// use, with the filters' history, as the last block left them, and the
// effect's call goes from one comparison of the count straight into the
// groups' loop. A block of a few frames then costs little more than its share
// of a long one. The last one to three frames of a block take a
// group of four frames' clipping, so that block lengths that are not a
// multiple of four cost no more per frame.
//
// The filters' recursion is a chain of dependent steps (a product, a
// difference, a sum, the rounding to single precision and back), and on a
// steady setting it sets the pace: everything else can run alongside it. So
// where the processor has AVX2 the clipper takes four frames of both channels
// at once, eight samples in one register, for groups of eight frames (and one
// of four), and leaves only the recursion frame by frame; the clipper per
// frame costs more than the recursion otherwise.
// The eight samples take the same operations as one pair does, lane by lane.
// Each sample reads its two neighbouring table entries in one 8-byte load; the
// index stops at 510 so that the second one is inside the table: at the top
// of the curve (a = 511) that gives f = 1, and entry 510 times 0 plus entry
// 511 is the same entry 511 that index 511 with f = 0 gives.
//
// A cutoff change on another thread rewrites b1, b2 and a0 one after the
// other. A block that read a set half rewritten would run all its frames with
// it, and a mix of a high cutoff's b2 with a low cutoff's b1 is unstable: the
// output would grow without bound within the block and the history would keep
// the overflow. The filter writes a0 = 1 - b1 + b2 from the other two, so a
// set that does not add up is a mixed one; the block then runs with the set
// its predecessor used, and the new one applies from a later block.
//
// A new cutoff cannot simply replace the coefficients of a filter with signal
// in it. The history of a filter that ran at a high cutoff holds steep slopes,
// and with a low cutoff's coefficients the recursion carries such a slope on
// for many samples: from 14000 Hz to 400 Hz at an edge of a fully fuzzed wave
// the output swings to more than ten times its level. So the filter keeps
// running with its old coefficients while a second one, started at rest at the
// present output, runs with the new ones, and the output crossfades from the
// first to the second within kFadeSeconds; then the second one carries on
// alone. Each of the two is a stable filter in a consistent state, so the mix
// stays within their ranges. A change that arrives during a crossfade starts
// when it ends. A filter at rest (its last two outputs equal, as after a clear
// or in steady silence) would start the second filter from its own state, so
// it takes the new coefficients at once: a fresh or suspended effect sounds at
// its settings from the first frame.

namespace
{

constexpr double kFadeSeconds = 0.002;

bool isStomped(float stomp)
{
    // A NaN counts as on, like any other non-zero value: only the two zeros
    // are off. Tested on the bits, which is cheaper than a comparison that
    // has to tell a NaN apart.
    return (std::bit_cast<std::uint32_t>(stomp) << 1) != 0;
}

template <typename T> T loadShared(const T& field)
{
    // The setters store these fields as relaxed atomics (see csd_internal.h).
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

// Two values, left in the low lane.
__m128 pairOf(float left, float right)
{
    return _mm_setr_ps(left, right, 0.0f, 0.0f);
}

float lane1(__m128 v)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}

// dist_mxr_step for two samples at once.
class Clipper
{
public:
    // drive and level in both lanes.
    Clipper(__m128d drive, __m128d level) : drive(drive), level(level) {}

    // The clipped and levelled samples, rounded to single precision as the
    // step's result is, in double lanes for the filters.
    __m128d operator()(__m128 x) const
    {
        const __m128 driven = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(x), drive));
        // Above 1 the step takes 255, below -1 -255, else x * 255: the product
        // limited to +-255 is the same, infinities included. A NaN reads the
        // centre of the curve (0 here): the ordered mask clears it.
        __m128 a = _mm_mul_ps(driven, _mm_set1_ps(255.0f));
        a = _mm_min_ps(_mm_max_ps(a, _mm_set1_ps(-255.0f)), _mm_set1_ps(255.0f));
        a = _mm_and_ps(a, _mm_cmpord_ps(driven, driven));
        a = _mm_add_ps(a, _mm_set1_ps(256.0f)); // now in [1, 511]

        const __m128i index = _mm_cvttps_epi32(a);
        const __m128 f = _mm_sub_ps(a, _mm_cvtepi32_ps(index));
        const int i0 = _mm_cvtsi128_si32(index);
        const int i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, _MM_SHUFFLE(1, 1, 1, 1)));
        const float* table = mxr_distortion_plus_data;
        const __m128d here =
            _mm_setr_pd(static_cast<double>(table[i0]), static_cast<double>(table[i1]));
        const __m128 next = pairOf(table[nextIndex(i0)], table[nextIndex(i1)]);

        const __m128d fd = _mm_cvtps_pd(f);
        const __m128d y = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(here, _mm_sub_pd(_mm_set1_pd(1.0), fd)),
                                                _mm_cvtps_pd(_mm_mul_ps(f, next))),
                                     level);
        return _mm_cvtps_pd(_mm_cvtpd_ps(y));
    }

private:
    // At 511 the fraction is 0 and the neighbour contributes nothing.
    static int nextIndex(int i) { return i + (i < MXR_DISTORTION_PLUS_SIZE - 1 ? 1 : 0); }

    const __m128d drive;
    const __m128d level;
};

// filter_2_pole_low_pass_step for two filters at once (the chain's
// ToneLanes). Returns the outputs in single precision; y1 keeps them widened.
template <typename Lanes> __m128 toneStep(Lanes& t, __m128d x)
{
    const __m128d y =
        _mm_add_pd(_mm_sub_pd(_mm_mul_pd(t.b1, t.y1), _mm_mul_pd(t.b2, t.y2)), _mm_mul_pd(t.a0, x));
    const __m128 output = _mm_cvtpd_ps(y);
    t.y2 = t.y1;
    t.y1 = _mm_cvtps_pd(output);
    return output;
}

// Both inputs are read before either output is written: inR may be the same
// buffer as outL.
template <int Channels>
void passThrough(const float* inL, const float* inR, float* outL, float* outR, int i)
{
    const float left = inL[i];
    if constexpr (Channels == 2)
    {
        const float right = inR[i];
        outR[i] = right;
    }
    outL[i] = left;
}

template <int Channels> void store(__m128 y, float* outL, float* outR, int i)
{
    outL[i] = _mm_cvtss_f32(y);
    if constexpr (Channels == 2)
        outR[i] = lane1(y);
}

template <int Channels> __m128 inputPair(const float* inL, const float* inR, int i)
{
    return Channels == 2 ? pairOf(inL[i], inR[i]) : pairOf(inL[i], inL[i]);
}

// Frames from begin through the old and the new filters, the output moving
// from the one to the other, until end or the fade's last frame. Frames with
// the switch off run neither filter and do not advance the fade. Returns the
// frame after the last one processed.
template <int Channels, typename Lanes>
int runFade(const Clipper& clip, Lanes& from, Lanes& to, int& done, int length,
            const std::atomic<float>& stomp, const float* inL, const float* inR, float* outL,
            float* outR, int begin, int end)
{
    // The state is kept in locals for the loop, the gain as a running sum.
    Lanes a = from, b = to;
    int n = done;
    const __m128d step = _mm_set1_pd(1.0 / static_cast<double>(length));
    __m128d g = _mm_mul_pd(_mm_set1_pd(static_cast<double>(n)), step);
    int i = begin;
    for (; i < end && n < length; ++i)
    {
        if (!isStomped(stomp.load(std::memory_order_relaxed)))
        {
            passThrough<Channels>(inL, inR, outL, outR, i);
            continue;
        }
        const __m128d x = clip(inputPair<Channels>(inL, inR, i));
        toneStep(a, x);
        toneStep(b, x);
        ++n;
        g = _mm_add_pd(g, step);
        const __m128d mix = _mm_add_pd(a.y1, _mm_mul_pd(g, _mm_sub_pd(b.y1, a.y1)));
        store<Channels>(_mm_cvtpd_ps(mix), outL, outR, i);
    }
    from = a;
    to = b;
    done = n;
    return i;
}

#define FX_AVX2 __attribute__((target("avx2")))

bool processorHasAvx2()
{
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// Four frames of dist_mxr_step for both channels, [L0 L1 L2 L3 | R0 R1 R2 R3]
// in, results times the filters' a0 out, as {left, right} pairs of frames 0
// and 1 and of frames 2 and 3. aZero holds a0 as [left left right right].
FX_AVX2 inline void clipFour(__m256 x, __m256d drive, __m256d level, __m256d aZero, __m256d& ax01,
                             __m256d& ax23)
{
    const __m256d lo = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), drive);
    const __m256d hi = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), drive);
    const __m256 driven = _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
    __m256 a = _mm256_mul_ps(driven, _mm256_set1_ps(255.0f));
    a = _mm256_min_ps(_mm256_max_ps(a, _mm256_set1_ps(-255.0f)), _mm256_set1_ps(255.0f));
    a = _mm256_and_ps(a, _mm256_cmp_ps(driven, driven, _CMP_ORD_Q));
    a = _mm256_add_ps(a, _mm256_set1_ps(256.0f));
    const __m256i index = _mm256_cvttps_epi32(_mm256_min_ps(a, _mm256_set1_ps(510.5f)));
    const __m256 f = _mm256_sub_ps(a, _mm256_cvtepi32_ps(index));

    // Entries i and i + 1 of each sample: left's four, then right's.
    const auto* entries = reinterpret_cast<const long long*>(mxr_distortion_plus_data);
    const __m256 pairsL = _mm256_castsi256_ps(
        _mm256_i32gather_epi64(entries, _mm256_castsi256_si128(index), sizeof(float)));
    const __m256 pairsR = _mm256_castsi256_ps(
        _mm256_i32gather_epi64(entries, _mm256_extracti128_si256(index, 1), sizeof(float)));
    // Both now in the order [L0 L1 R0 R1 | L2 L3 R2 R3]; f follows.
    const __m256 here = _mm256_shuffle_ps(pairsL, pairsR, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 next = _mm256_shuffle_ps(pairsL, pairsR, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 fraction =
        _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(f), _MM_SHUFFLE(3, 1, 2, 0)));
    const __m256 fNext = _mm256_mul_ps(fraction, next);

    const __m256d one = _mm256_set1_pd(1.0);
    const __m128 halves[2][3] = {{_mm256_castps256_ps128(here), _mm256_castps256_ps128(fraction),
                                  _mm256_castps256_ps128(fNext)},
                                 {_mm256_extractf128_ps(here, 1),
                                  _mm256_extractf128_ps(fraction, 1),
                                  _mm256_extractf128_ps(fNext, 1)}};
    __m256d ax[2];
    for (int h = 0; h < 2; ++h)
    {
        const __m256d y = _mm256_mul_pd(
            _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(halves[h][0]),
                                        _mm256_sub_pd(one, _mm256_cvtps_pd(halves[h][1]))),
                          _mm256_cvtps_pd(halves[h][2])),
            level);
        // [L L R R] to [L R L R]: a frame's pair in each half.
        ax[h] = _mm256_permute4x64_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_cvtpd_ps(y)), aZero),
                                      _MM_SHUFFLE(3, 1, 2, 0));
    }
    ax01 = ax[0];
    ax23 = ax[1];
}

// The recursion's coefficients and history, as a local of the steady loop
// that the out-of-line calls see only through copies, so that it stays in
// registers.
struct Recursion
{
    __m128d b1, b2, y1, y2;
};

// clipFour with the settings of the chain's group lanes (FuzzChain::
// GroupLanes), read where they are used. Vector loads may alias the loop's
// output stores, so the compiler repeats them instead of keeping copies on a
// stack it would have to realign on every call; from the cache they cost less
// than that.
template <typename Group>
FX_AVX2 inline __attribute__((always_inline)) void clipGroup(const Group& g, __m256 x,
                                                             __m256d& ax01, __m256d& ax23)
{
    clipFour(x, _mm256_load_pd(g.drive), _mm256_load_pd(g.level), _mm256_load_pd(g.aZero), ax01,
             ax23);
}

// Frames (a multiple of four) frames from i, with the switch on for all of
// them (on) or off for all.
template <int Channels, int Frames, typename Group>
FX_AVX2 inline __attribute__((always_inline)) void runGroup(const Group& g, Recursion& t, bool on,
                                                            const float* inL, const float* inR,
                                                            float* outL, float* outR, int i)
{
    constexpr int kQuads = Frames / 4;
    if (!on)
    {
        for (int q = 0; q < kQuads; ++q)
        {
            // Both inputs read before either output is written.
            const __m128 left = _mm_loadu_ps(inL + i + 4 * q);
            const __m128 right = Channels == 2 ? _mm_loadu_ps(inR + i + 4 * q) : left;
            _mm_storeu_ps(outL + i + 4 * q, left);
            if constexpr (Channels == 2)
                _mm_storeu_ps(outR + i + 4 * q, right);
        }
        return;
    }

    __m128d ax[Frames];
    for (int q = 0; q < kQuads; ++q)
    {
        const __m128 left = _mm_loadu_ps(inL + i + 4 * q);
        const __m128 right = Channels == 2 ? _mm_loadu_ps(inR + i + 4 * q) : left;
        __m256d ax01, ax23;
        clipGroup(g, _mm256_set_m128(right, left), ax01, ax23);
        ax[4 * q] = _mm256_castpd256_pd128(ax01);
        ax[4 * q + 1] = _mm256_extractf128_pd(ax01, 1);
        ax[4 * q + 2] = _mm256_castpd256_pd128(ax23);
        ax[4 * q + 3] = _mm256_extractf128_pd(ax23, 1);
    }
    __m128 y[Frames];
    for (int k = 0; k < Frames; ++k)
    {
        // As ToneLanes, with a0 times the input already formed.
        y[k] = _mm_cvtpd_ps(
            _mm_add_pd(_mm_sub_pd(_mm_mul_pd(t.b1, t.y1), _mm_mul_pd(t.b2, t.y2)), ax[k]));
        t.y2 = t.y1;
        t.y1 = _mm_cvtps_pd(y[k]);
    }
    for (int q = 0; q < kQuads; ++q)
    {
        const __m128 y01 = _mm_movelh_ps(y[4 * q], y[4 * q + 1]);
        const __m128 y23 = _mm_movelh_ps(y[4 * q + 2], y[4 * q + 3]);
        _mm_storeu_ps(outL + i + 4 * q, _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0)));
        if constexpr (Channels == 2)
            _mm_storeu_ps(outR + i + 4 * q, _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(3, 1, 3, 1)));
    }
}

// The last one to three frames of a block (count), the switch on, as a group
// of four whose missing frames read 0: clipping four frames costs no more
// than clipping one, and only the recursion runs frame by frame.
template <int Channels, typename Group, typename Lanes>
[[gnu::noinline]] FX_AVX2 void runTail(const Group& g, Lanes& t, const float* inL, const float* inR,
                                       float* outL, float* outR, int i, int count)
{
    // Both inputs read before any output is written.
    alignas(16) float left[4] = {}, right[4] = {};
    for (int k = 0; k < count; ++k)
    {
        left[k] = inL[i + k];
        right[k] = Channels == 2 ? inR[i + k] : left[k];
    }
    __m256d ax01, ax23;
    clipGroup(g, _mm256_set_m128(_mm_load_ps(right), _mm_load_ps(left)), ax01, ax23);
    const __m128d ax[4] = {_mm256_castpd256_pd128(ax01), _mm256_extractf128_pd(ax01, 1),
                           _mm256_castpd256_pd128(ax23), _mm256_extractf128_pd(ax23, 1)};
    for (int k = 0; k < count; ++k)
    {
        const __m128 y = _mm_cvtpd_ps(
            _mm_add_pd(_mm_sub_pd(_mm_mul_pd(t.b1, t.y1), _mm_mul_pd(t.b2, t.y2)), ax[k]));
        t.y2 = t.y1;
        t.y1 = _mm_cvtps_pd(y);
        store<Channels>(y, outL, outR, i + k);
    }
}

// Frames begin..end-1 through one pair of filters, frame by frame.
template <int Channels, typename Lanes>
[[gnu::noinline]] int runFrames(const Clipper& clip, Lanes& t, const std::atomic<float>& stomp,
                                const float* inL, const float* inR, float* outL, float* outR, int i,
                                int end)
{
    for (; i < end; ++i)
    {
        // Re-read every frame: a switch during the block acts at the next frame.
        if (isStomped(stomp.load(std::memory_order_relaxed)))
            store<Channels>(toneStep(t, clip(inputPair<Channels>(inL, inR, i))), outL, outR, i);
        else
            passThrough<Channels>(inL, inR, outL, outR, i);
    }
    return i;
}

// Groups of eight frames from i, then one of four: eight leave the processor
// the most to overlap with the recursion (sixteen run out of registers).
// Returns the first frame it did not process: end, or one to three frames
// before it. The switch is read once per group. The frames of a group are
// worked out together, after the reads, so a switch that arrives while they
// are acts from the next group either way, and one read per frame would only
// cost more.
template <int Channels, typename Group>
FX_AVX2 inline __attribute__((always_inline)) int
runGroups(const Group& g, Recursion& r, const std::atomic<float>& stomp, const float* inL,
          const float* inR, float* outL, float* outR, int i, int end)
{
    for (; i + 8 <= end; i += 8)
        runGroup<Channels, 8>(g, r, isStomped(stomp.load(std::memory_order_relaxed)), inL, inR,
                              outL, outR, i);
    if (i + 4 <= end)
    {
        runGroup<Channels, 4>(g, r, isStomped(stomp.load(std::memory_order_relaxed)), inL, inR,
                              outL, outR, i);
        i += 4;
    }
    return i;
}

// The last one to three frames the groups leave of a block.
template <int Channels, typename Group, typename Lanes>
[[gnu::noinline]] FX_AVX2 void runRest(const Group& g, Lanes& tone, const std::atomic<float>& stomp,
                                       const float* inL, const float* inR, float* outL, float* outR,
                                       int i, int end)
{
    if (isStomped(stomp.load(std::memory_order_relaxed)))
    {
        runTail<Channels>(g, tone, inL, inR, outL, outR, i, end - i);
        return;
    }
    for (; i < end; ++i)
        passThrough<Channels>(inL, inR, outL, outR, i);
}

// The same without AVX2: frame by frame.
template <int Channels, typename Lanes>
[[gnu::noinline]] void runSteadyFrameByFrame(__m128d drive, __m128d level, Lanes& tone,
                                             const std::atomic<float>& stomp, const float* inL,
                                             const float* inR, float* outL, float* outR, int begin,
                                             int end)
{
    Lanes t = tone;
    runFrames<Channels>(Clipper(drive, level), t, stomp, inL, inR, outL, outR, begin, end);
    tone.y1 = t.y1;
    tone.y2 = t.y2;
}

template <typename T> __m128d lanesOf(const T (&values)[2], double T::*field, int channels)
{
    return _mm_setr_pd(values[0].*field, values[channels - 1].*field);
}

} // namespace

FuzzChain::FuzzChain(float fuzzAmount, float level, float cutoff, float stomp)
    : frameGroups(processorHasAvx2()), stomp(stomp)
{
    dist_mxr_init(&distortion);
    dist_mxr_set_attr(&distortion, DIST_MXR_ATTR_GAIN, fuzzAmount);
    dist_mxr_set_attr(&distortion, DIST_MXR_ATTR_LEVEL, level);
    for (int ch = 0; ch < 2; ++ch)
    {
        filter_2_pole_low_pass_init(&lowpass[ch]);
        filter_2_pole_low_pass_set_attr(&lowpass[ch], FILTER_ATTR_RESONANCE, 0.707f);
        filter_2_pole_low_pass_set_attr(&lowpass[ch], FILTER_ATTR_FREQUENCY, cutoff);
        running[ch] = takeCoefficients(lowpass[ch], lastTaken[ch]);
    }
    setSampleRate(csd_get_attr(CSD_ATTR_SAMPLING_RATE));
}

FuzzChain::~FuzzChain()
{
    filter_2_pole_low_pass_free(&lowpass[0]);
    filter_2_pole_low_pass_free(&lowpass[1]);
    dist_mxr_free(&distortion);
}

void FuzzChain::setFuzzAmount(float amount)
{
    dist_mxr_set_attr(&distortion, DIST_MXR_ATTR_GAIN, amount);
    changes.fetch_add(kChangeStep, std::memory_order_release);
}

void FuzzChain::setLevel(float amplitude)
{
    dist_mxr_set_attr(&distortion, DIST_MXR_ATTR_LEVEL, amplitude);
    changes.fetch_add(kChangeStep, std::memory_order_release);
}

void FuzzChain::setCutoff(float hertz)
{
    filter_2_pole_low_pass_set_attr(&lowpass[0], FILTER_ATTR_FREQUENCY, hertz);
    filter_2_pole_low_pass_set_attr(&lowpass[1], FILTER_ATTR_FREQUENCY, hertz);
    changes.fetch_add(kChangeStep, std::memory_order_release);
}

void FuzzChain::setStomp(float value)
{
    stomp.store(value, std::memory_order_relaxed);
}

bool FuzzChain::useFrameGroups(bool wanted)
{
    frameGroups = wanted && processorHasAvx2();
    steadyKey = 0;
    return frameGroups;
}

void FuzzChain::setSampleRate(float rate)
{
    // A rate the library refused leaves the one it holds.
    if (!(rate > 0.0f) || std::isinf(rate))
        return;
    fadeFrames = std::max(1, static_cast<int>(std::lround(rate * kFadeSeconds)));
}

void FuzzChain::clear()
{
    filter_2_pole_low_pass_clear(&lowpass[0]);
    filter_2_pole_low_pass_clear(&lowpass[1]);
    history[0] = history[1] = History{};
    // Cleared filters are at rest: a pending change applies at once, when
    // the next block sets up the lanes again.
    fading = false;
    laneChannels = 0;
    steadyKey = 0;
}

const FuzzChain::ToneCoefficients&
FuzzChain::takeCoefficients(const filter_2_pole_low_pass_struct& record, ToneCoefficients& last)
{
    // Each field is loaded exactly once, so that the set checked is the set used.
    const ToneCoefficients read{loadShared(record.b1), loadShared(record.b2),
                                loadShared(record.a0)};
    if (read.a0 == 1.0 - read.b1 + read.b2)
        last = read;
    return last;
}

void FuzzChain::takeLatest(int channels)
{
    for (int ch = 0; ch < channels; ++ch)
        latest[ch] = takeCoefficients(lowpass[ch], lastTaken[ch]);
}

void FuzzChain::beginChange(int channels)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const History now = history[ch];
        if (!(latest[ch] == running[ch]) && now.y1 == now.y2)
            running[ch] = latest[ch]; // at rest: at once
        if (latest[ch] == running[ch])
        {
            // Nothing to fade: should the other channel fade, this one runs
            // the same filter twice.
            incoming[ch] = running[ch];
            incomingHistory[ch] = now;
            continue;
        }
        incoming[ch] = latest[ch];
        incomingHistory[ch] = {now.y1, now.y1};
        fading = true;
        fadeDone = 0;
    }
}

void FuzzChain::finishFade(int channels)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        running[ch] = incoming[ch];
        history[ch] = incomingHistory[ch];
    }
    fading = false;
}

void FuzzChain::unpackLanes(int channels)
{
    auto unpack = [channels](const ToneLanes& tone, History(&h)[2])
    {
        h[0] = {_mm_cvtsd_f64(tone.y1), _mm_cvtsd_f64(tone.y2)};
        if (channels == 2)
            h[1] = {_mm_cvtsd_f64(_mm_unpackhi_pd(tone.y1, tone.y1)),
                    _mm_cvtsd_f64(_mm_unpackhi_pd(tone.y2, tone.y2))};
    };
    unpack(tone, history);
    unpack(incomingTone, incomingHistory);
}

void FuzzChain::packLanes(int channels)
{
    auto pack = [channels](const ToneCoefficients(&c)[2], const History(&h)[2])
    {
        return ToneLanes{lanesOf(c, &ToneCoefficients::b1, channels),
                         lanesOf(c, &ToneCoefficients::b2, channels),
                         lanesOf(c, &ToneCoefficients::a0, channels),
                         lanesOf(h, &History::y1, channels), lanesOf(h, &History::y2, channels)};
    };
    tone = pack(running, history);
    incomingTone = pack(incoming, incomingHistory);
    for (int k = 0; k < 4; ++k)
    {
        group.drive[k] = _mm_cvtsd_f64(clip.drive);
        group.level[k] = _mm_cvtsd_f64(clip.level);
        group.aZero[k] =
            k < 2 ? _mm_cvtsd_f64(tone.a0) : _mm_cvtsd_f64(_mm_unpackhi_pd(tone.a0, tone.a0));
    }
}

void FuzzChain::settle(int channels, unsigned changesNow)
{
    seenChanges = changesNow;
    if (laneChannels != 0)
        unpackLanes(laneChannels);
    laneChannels = channels;
    clip = {_mm_set1_pd(dist_mxr_drive(loadShared(distortion.gain))),
            _mm_set1_pd(static_cast<double>(loadShared(distortion.level)))};
    takeLatest(channels);
    // With nothing new there is nothing to begin, and the fade's fields are
    // set again when a change comes.
    if (!fading && !(latest[0] == running[0] && latest[channels - 1] == running[channels - 1]))
        beginChange(channels);
    packLanes(channels);
}

template <int Channels>
int FuzzChain::processFade(const float* inL, const float* inR, float* outL, float* outR, int frames)
{
    int i = 0;
    while (fading && i < frames)
    {
        i = runFade<Channels>(Clipper(clip.drive, clip.level), tone, incomingTone, fadeDone,
                              fadeFrames, stomp, inL, inR, outL, outR, i, frames);
        if (fadeDone < fadeFrames)
            break;
        unpackLanes(Channels);
        finishFade(Channels);
        // A change that came during the fade follows it.
        beginChange(Channels);
        packLanes(Channels);
    }
    return i;
}

template <int Channels>
void FuzzChain::processUnsettled(const float* inL, const float* inR, float* outL, float* outR,
                                 int frames)
{
    const unsigned changesNow = changes.load(std::memory_order_acquire);
    if (laneChannels != Channels || changesNow != seenChanges)
        settle(Channels, changesNow);
    int i = 0;
    if (fading)
        i = processFade<Channels>(inL, inR, outL, outR, frames);
    // The next block goes straight to the groups unless something keeps it.
    steadyKey = !fading && frameGroups ? seenChanges | Channels : 0;
    if (i == frames)
        return;
    if (frameGroups)
        runSettled<Channels>(*this, inL + i, inR + i, outL + i, outR + i, frames - i);
    else
        runSteadyFrameByFrame<Channels>(clip.drive, clip.level, tone, stomp, inL, inR, outL, outR,
                                        i, frames);
}

template <int Channels>
FX_AVX2 void FuzzChain::runSettled(FuzzChain& chain, const float* inL, const float* inR,
                                   float* outL, float* outR, int frames)
{
    ToneLanes& tone = chain.tone;
    Recursion r{tone.b1, tone.b2, tone.y1, tone.y2};
    const int i = runGroups<Channels>(chain.group, r, chain.stomp, inL, inR, outL, outR, 0, frames);
    tone.y1 = r.y1;
    tone.y2 = r.y2;
    if (i != frames) [[unlikely]]
        runRest<Channels>(chain.group, tone, chain.stomp, inL, inR, outL, outR, i, frames);
}

template void FuzzChain::processUnsettled<1>(const float*, const float*, float*, float*, int);
template void FuzzChain::processUnsettled<2>(const float*, const float*, float*, float*, int);
template void FuzzChain::runSettled<1>(FuzzChain&, const float*, const float*, float*, float*, int);
template void FuzzChain::runSettled<2>(FuzzChain&, const float*, const float*, float*, float*, int);
