#include "grumbochorus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <emmintrin.h>

namespace
{

const char* const kParamNames[grumbochorus::kNumParams] = {"Depth", "Speed", "Mixture"};

constexpr float kDelayMs = 30.0f;
constexpr float kFeedbackLowHz = 300.0f;
constexpr float kFeedbackHighHz = 2500.0f;
constexpr float kWetScale = 0.5555556f; // 5/9
constexpr float kGainGlide = 0.05f;     // per sample: about 20 samples
constexpr float kDelayGlide = 0.001f;   // per sample: about 1000 samples

bool isValidParam(VstInt32 index)
{
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(grumbochorus::kNumParams);
}

bool copyText(char* to, const char* from)
{
    if (to == nullptr)
        return false;
    std::strcpy(to, from);
    return true;
}

// Four lanes of float or int for the block loop. Each lane runs the same
// IEEE single-precision steps as the scalar code it stands for.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// Eight lanes: the two taps of one line, or the left and right channels,
// side by side. Where the processor has no 256-bit registers, each operation
// runs as two of four lanes. The helpers that take or give them are always
// inlined, so how such a value would be passed in a call never matters.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float Float8 __attribute__((vector_size(32)));
typedef int32_t Int8 __attribute__((vector_size(32)));

// x in every lane. Written as a shuffle of lane 0, which becomes one
// broadcast instruction; the list of eight copies became a chain of inserts.
inline __attribute__((always_inline)) Float4 broadcast(float x)
{
    const Float4 first{x};
    return __builtin_shufflevector(first, first, 0, 0, 0, 0);
}

inline __attribute__((always_inline)) Float8 broadcast8(float x)
{
    const Float4 first{x};
    return __builtin_shufflevector(first, first, 0, 0, 0, 0, 0, 0, 0, 0);
}

inline __attribute__((always_inline)) Float8 join(Float4 low, Float4 high)
{
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

inline __attribute__((always_inline)) Float4 lowHalf(Float8 v)
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}

inline __attribute__((always_inline)) Float4 highHalf(Float8 v)
{
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}

// Lanes of a where the mask is set, of b elsewhere.
inline __attribute__((always_inline)) Float8 select(Int8 mask, Float8 a, Float8 b)
{
    return reinterpret_cast<Float8>((reinterpret_cast<Int8>(a) & mask) |
                                    (reinterpret_cast<Int8>(b) & ~mask));
}

inline __attribute__((always_inline)) Float4 load4(const float* from)
{
    Float4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline __attribute__((always_inline)) void store4(Float4 v, float* to)
{
    std::memcpy(to, &v, sizeof v);
}

// Whether any lane of a mask is set.
inline __attribute__((always_inline)) bool any(Int8 mask)
{
    const Float8 bits = reinterpret_cast<Float8>(mask);
    const __m128i either =
        reinterpret_cast<__m128i>(lowHalf(bits)) | reinterpret_cast<__m128i>(highHalf(bits));
    return _mm_movemask_ps(reinterpret_cast<__m128>(either)) != 0;
}

// x * gain, lane by lane, for every x and gain, rounded as the single-
// precision product is, but without a subnormal operand or result, on which
// a processor's multiplier takes a slow assist (on some, twice the time of
// the whole frame): the product is taken in double precision, where it is
// exact and normal, and rounded to single precision from there; a product
// below the smallest normal float is rounded to its multiple of the smallest
// subnormal as an integer and put together from its bits.
constexpr int32_t kHalfToOneFloor = 0x01000000; // 2^-125

inline __attribute__((always_inline)) Float8 exactProduct(Float8 x, Float8 gain)
{
    typedef double Double4 __attribute__((vector_size(32)));
    typedef int64_t Long4 __attribute__((vector_size(32)));
    const Int8 sign = (reinterpret_cast<Int8>(x) ^ reinterpret_cast<Int8>(gain)) &
                      static_cast<int32_t>(0x80000000u);
    const auto half = [](Float4 x4, Float4 gain4, Int4 sign4) __attribute__((always_inline))
    {
        const Double4 product =
            __builtin_convertvector(x4, Double4) * __builtin_convertvector(gain4, Double4);
        const Double4 magnitude = reinterpret_cast<Double4>(
            reinterpret_cast<Long4>(product) & static_cast<int64_t>(0x7fffffffffffffffu));
        // Adding and taking away 2^52 rounds to a whole number, half-way
        // cases to even, as the product's rounding to single precision would.
        const Double4 units = (magnitude * 0x1p149 + 0x1p52) - 0x1p52;
        const Int4 subnormal = __builtin_convertvector(units, Int4) | sign4;
        const Int4 below = __builtin_convertvector(magnitude < 0x1p-126, Int4);
        return reinterpret_cast<Float4>(
            (subnormal & below) |
            (reinterpret_cast<Int4>(__builtin_convertvector(product, Float4)) & ~below));
    };
    return join(half(lowHalf(x), lowHalf(gain), __builtin_shufflevector(sign, sign, 0, 1, 2, 3)),
                half(highHalf(x), highHalf(gain), __builtin_shufflevector(sign, sign, 4, 5, 6, 7)));
}

// exactProduct for gains from 0.5 to 1, with fewer steps, the same gains in
// both halves. Below 2^-125 a float's bits, read as an integer, count its
// multiples of 2^-149 (its spacing there, normal or not), and a product with
// such a gain lies below 2^-125 exactly where x does: in those lanes (zeros
// and subnormals among them) the product is taken in double precision, where
// it is exact, scaled by 2^149, and adding 2^52 rounds it to the whole number
// of units (half-way cases to even, as the product's rounding to single
// precision would) in the low bits of the sum. The other lanes take the
// plain product, which with |x| >= 2^-125 is normal and takes no subnormal
// operand.
inline __attribute__((always_inline)) Float8 halfToOneProduct(Float8 x, Float4 gain)
{
    const Int8 magnitude = reinterpret_cast<Int8>(x) & 0x7fffffff;
    const Int8 sign = reinterpret_cast<Int8>(x) ^ magnitude;
    const Int8 small = magnitude < kHalfToOneFloor;
    // Two lanes at a time, in the instructions every x86-64 processor has:
    // the compiler's own widening of four or eight lanes went through memory.
    const __m128d scale = _mm_set1_pd(0x1p149);
    const __m128 g = reinterpret_cast<__m128>(gain);
    const __m128d units01 = _mm_mul_pd(_mm_cvtps_pd(g), scale);
    const __m128d units23 = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(g, g)), scale);
    const auto four = [&](Float4 m4) __attribute__((always_inline))
    {
        const __m128 m = reinterpret_cast<__m128>(m4);
        const __m128d whole = _mm_set1_pd(0x1p52);
        const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(m), units01), whole);
        const __m128d high =
            _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(m, m)), units23), whole);
        return reinterpret_cast<Float4>(
            _mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    // Lanes that are not small give bits that are masked out below.
    const Float8 m = reinterpret_cast<Float8>(magnitude);
    const Int8 tiny = reinterpret_cast<Int8>(join(four(lowHalf(m)), four(highHalf(m))));
    const Float8 plain =
        reinterpret_cast<Float8>(reinterpret_cast<Int8>(x) & ~small) * join(gain, gain);
    return reinterpret_cast<Float8>(reinterpret_cast<Int8>(plain) | (tiny & small) | sign);
}

// x * gain (the same gains in both halves) for the sum that the block loop
// adds it to: as exactProduct gives it, through the plain product where that
// can be neither subnormal nor take one, that is where every x is zero or at
// least the float whose bits are `smallestPlain` in magnitude, which the
// caller picks from the range of the gains (plainProductFloor). With
// denormals flushed to zero and read as zero, as the hosts' render calls run
// us, the plain product is the one to take: where the exact one is subnormal,
// the flushed one is zero of the same sign, and the sum reads either as that
// zero; elsewhere they are the same.
inline __attribute__((always_inline)) Float8 scaled(Float8 x, Float4 gain, int32_t smallestPlain)
{
    const Int8 magnitude = reinterpret_cast<Int8>(x) & 0x7fffffff;
    if (!any((magnitude != 0) & (magnitude < smallestPlain))) [[likely]]
        return x * join(gain, gain);
    if ((_mm_getcsr() & 0x8040u) == 0x8040u)
        return x * join(gain, gain);
    if (smallestPlain == kHalfToOneFloor)
        return halfToOneProduct(x, gain);
    return exactProduct(x, join(gain, gain));
}

// For gains from `least` to `most`, the bits of the least magnitude whose
// product with any of them is normal: 2^-125 for gains from 0.5 to 1 (which
// scaled() takes as its cue for halfToOneProduct), 2^-96 for gains from 2^-24
// to 1, the least normal float for gains of 0 (a subnormal operand is what
// it must not take then), and above every finite float otherwise.
inline int32_t plainProductFloor(float least, float most)
{
    if (!(most <= 1.0f))
        return 0x7f800000;
    if (least >= 0.5f)
        return kHalfToOneFloor;
    if (least >= 0x1p-24f)
        return 0x0f800000;
    if (least == 0.0f)
        return 0x00800000;
    return 0x7f800000;
}

// The float at `from` and the one after it in lanes 0 and 1, the upper lanes
// zero.
inline __attribute__((always_inline)) __m128 loadTwo(const float* from)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)));
}

// The 4x4 transpose: lane j of row i becomes lane i of row j.
inline __attribute__((always_inline)) void transpose(Float4& r0, Float4& r1, Float4& r2, Float4& r3)
{
    const Float4 t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const Float4 t1 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const Float4 t2 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const Float4 t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    r0 = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    r1 = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    r2 = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

// The entries at four slots of a table and the entries after them.
inline __attribute__((always_inline)) void entryPairs(const float* table, const uint32_t* slot,
                                                      Float4& at, Float4& next)
{
    const __m128 low = _mm_movelh_ps(loadTwo(table + slot[0]), loadTwo(table + slot[1]));
    const __m128 high = _mm_movelh_ps(loadTwo(table + slot[2]), loadTwo(table + slot[3]));
    at = reinterpret_cast<Float4>(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    next = reinterpret_cast<Float4>(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}

// For eight slots into a table (in memory) and the fractions beyond them,
// the linear interpolation between the entry at each slot and the one after
// it, each lane as table[i] * (1 - frac) + table[i + 1] * frac. The table
// must hold the entry after the highest slot read. The slots are read as
// memory, as addresses want them: taken out of a vector register they would
// cost more than the loads they address.
inline __attribute__((always_inline)) Float8 interpolate(const float* table, const uint32_t* slot,
                                                         Float8 frac)
{
    Float4 at0, next0, at1, next1;
    entryPairs(table, slot, at0, next0);
    entryPairs(table, slot + 4, at1, next1);
    return join(at0, at1) * (1.0f - frac) + join(next0, next1) * frac;
}

// Eight slots in memory, for interpolate(); the empty statement that may
// change them keeps the compiler from taking them out of the register
// instead.
struct Slots
{
    alignas(32) uint32_t at[8];

    explicit Slots(Int8 v)
    {
        std::memcpy(at, &v, sizeof at);
        __asm__("" : "+m"(at));
    }
};

// For eight positions p into a table, not negative, the interpolation above
// at floor(p).
inline __attribute__((always_inline)) Float8 interpolate(const float* table, Float8 p)
{
    const Int8 i = __builtin_convertvector(p, Int8);
    return interpolate(table, Slots(i).at, p - __builtin_convertvector(i, Float8));
}

// The LFO's two outputs at four phases: the entries at floor(phase) and a
// quarter cycle on, each interpolated with the phase's fraction.
inline __attribute__((always_inline)) Float8 lfoPair(const float* sine, Float4 phases)
{
    const Int4 i = __builtin_convertvector(phases, Int4);
    const Float4 frac = phases - __builtin_convertvector(i, Float4);
    const Slots slots(
        __builtin_shufflevector(i, i + apLFO::kTableSize / 4, 0, 1, 2, 3, 4, 5, 6, 7));
    return interpolate(sine, slots.at, join(frac, frac));
}

// A group of four frames planned ahead: for each line (left, then right)
// and each of its taps (first, then second), the slots
// of the four frames and the fractions towards the slot after; while the
// smoothed values glide, also their values frame by frame, the gains frame
// by frame, the LFO phases, and whether the group may read before it writes
// (if not, it runs frame by frame).
struct GroupPlan
{
    Int8 slots[2];
    Float8 fracs[2];
    Float4 wet, dry;
    Float4 smoothed[4];
    float phases[4];
    bool grouped;
};

// The write positions of a group's four frames, as floats.
inline __attribute__((always_inline)) Float4 writePositions(int32_t write, int32_t size)
{
    Int4 w = write + Int4{0, 1, 2, 3};
    w -= (w >= size) & size;
    return __builtin_convertvector(w, Float4);
}

// The same four frames on, from the positions four frames before.
inline __attribute__((always_inline)) Float4 advancedBy4(Float4 positions, float sizeF)
{
    positions += 4.0f;
    return positions - reinterpret_cast<Float4>((positions >= sizeF) &
                                                reinterpret_cast<Int4>(broadcast(sizeF)));
}

inline __attribute__((always_inline)) int32_t advancedBy4(int32_t write, int32_t size)
{
    write += 4;
    return write >= size ? write - size : write;
}

// apFDelay::Cursor::read's positions for both taps of a line in four frames,
// each against its frame's write position, into line `line` of the plan.
inline __attribute__((always_inline)) void
placeTaps(GroupPlan& plan, int which, const apFDelay::Cursor& line, Float8 delayMs, Float4 writePos)
{
    const float sizeF = line.sizeF;
    // As maxps with 0: NaN too becomes 0, and 0 replaces -0 as well, which
    // changes no position below.
    Float8 back = delayMs * line.samplesPerMs;
    back = select(back > 0.0f, back, Float8{});
    back = select(back < sizeF, back, broadcast8(sizeF));
    // Never -0 (a write position less a delay), so adding or taking away a
    // masked-out 0 leaves the position as it is.
    Float8 pos = join(writePos, writePos) - back;
    const Int8 size = reinterpret_cast<Int8>(broadcast8(sizeF));
    pos += reinterpret_cast<Float8>((pos < 0.0f) & size);
    // -tiny + size rounds to size
    pos -= reinterpret_cast<Float8>((pos >= sizeF) & size);
    const Int8 slot = __builtin_convertvector(pos, Int8);
    plan.slots[which] = slot;
    plan.fracs[which] = pos - __builtin_convertvector(slot, Float8);
}

// The sum of the two taps of line `which` of the plan in four frames,
// interpolated as apFDelay::Cursor::read does (the slot after the last is the
// copy of slot 0), first tap plus second.
inline __attribute__((always_inline)) Float4 readTaps(const GroupPlan& plan, int which,
                                                      const float* buffer)
{
    const Float8 taps = interpolate(buffer, reinterpret_cast<const uint32_t*>(&plan.slots[which]),
                                    plan.fracs[which]);
    return lowHalf(taps) + highHalf(taps);
}

// apFDelay::Cursor::write for four frames.
inline __attribute__((always_inline)) void writeFour(apFDelay::Cursor& line, Float4 to)
{
    if (line.writeIndex + 4 <= line.size) [[likely]]
    {
        store4(to, line.buffer + line.writeIndex);
        if (line.writeIndex == 0)
            line.buffer[line.size] = to[0];
        line.writeIndex = advancedBy4(line.writeIndex, line.size);
        return;
    }
    for (int k = 0; k < 4; ++k)
        line.write(to[k]);
}

// SaturationTable::saturate on eight values. The sign comes off and goes
// back on with a mask rather than a branch, which a signal crossing zero
// would mispredict; magnitudes below 10 take the table lookup with the same
// steps as the scalar code, anything else (10 or more, NaN) goes through
// SaturationTable::saturate itself.
inline __attribute__((always_inline)) Float8 saturate8(const SaturationTable& curve,
                                                       const float* padded, Float8 x)
{
    const Int8 sign = (x < 0.0f) & static_cast<int32_t>(0x80000000u);
    const Float8 magnitude = reinterpret_cast<Float8>(reinterpret_cast<Int8>(x) ^ sign);
    const Int8 inTable = magnitude < 10.0f;
    const __m128i both = reinterpret_cast<__m128i>(lowHalf(reinterpret_cast<Float8>(inTable))) &
                         reinterpret_cast<__m128i>(highHalf(reinterpret_cast<Float8>(inTable)));
    if (_mm_movemask_ps(reinterpret_cast<__m128>(both)) != 0xf) [[unlikely]]
    {
        Float8 y = x;
        for (int k = 0; k < 8; ++k)
            y[k] = curve.saturate(x[k]);
        return y;
    }
    // Below 10 the position stays below 1000, and the table has its last
    // entry repeated once after it.
    const Float8 y = interpolate(padded, magnitude * 100.0f);
    return reinterpret_cast<Float8>(reinterpret_cast<Int8>(y) ^ sign);
}

// The two feedback filters as one, the left channel in lane 0 and the right
// in lane 1, each lane taking grumboFilter::step's steps in its order.
struct FilterPair
{
    Float4 b0, b2, a1, a2;
    Float4 x1, x2, y1, y2;

    // From the effect's rows: b0, b2, a1, a2, x1, x2, y1, y2.
    explicit FilterPair(const float (*rows)[4])
        : b0(load4(rows[0])), b2(load4(rows[1])), a1(load4(rows[2])), a2(load4(rows[3])),
          x1(load4(rows[4])), x2(load4(rows[5])), y1(load4(rows[6])), y2(load4(rows[7]))
    {
    }

    // Whether the last group of four frames met a sum near zero: the next
    // one then takes the offset on every step right away (silence does that
    // on every frame) instead of first trying without it.
    bool nearZero = false;

    __attribute__((always_inline)) Float4 sumFor(Float4 x) const
    {
        return b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    }
    __attribute__((always_inline)) void shift(Float4 x, Float4 y)
    {
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }

    __attribute__((always_inline)) Float4 step(Float4 x)
    {
        const Float4 sum = sumFor(x);
        // grumboFilter::withOffset: only sums near zero change. In silence
        // that is every sum, so both lanes take the offset together.
        Float4 y = sum;
        const int near = nearMask(sum) & 3;
        if (near != 0) [[unlikely]]
            y = withOffset(sum, near);
        shift(x, y);
        return y;
    }

    // Four frames at once: frame k's left and right in lanes 2k and 2k + 1
    // of x01 and x23, and of the results. Unless the last group met a sum
    // near zero, the four steps first run without the offset and only one
    // test follows: if no sum came near zero they are the result, with no
    // test on the recursion's path. Otherwise they run again from the same
    // state with the offset added on every step, which changes none but the
    // sums near zero (see grumboFilter::withOffset) and so needs no test at
    // all: the same bits either way.
    __attribute__((always_inline)) void stepFour(Float4 x01, Float4 x23, Float4& y01, Float4& y23)
    {
        const Float4 xs[4] = {x01, __builtin_shufflevector(x01, x01, 2, 3, 2, 3), x23,
                              __builtin_shufflevector(x23, x23, 2, 3, 2, 3)};
        Float4 ys[4];
        if (!nearZero) [[likely]]
        {
            const Float4 kept[4] = {x1, x2, y1, y2};
            for (int k = 0; k < 4; ++k)
            {
                ys[k] = sumFor(xs[k]);
                shift(xs[k], ys[k]);
            }
            y01 = __builtin_shufflevector(ys[0], ys[1], 0, 1, 4, 5);
            y23 = __builtin_shufflevector(ys[2], ys[3], 0, 1, 4, 5);
            if ((nearMask(y01) | nearMask(y23)) == 0) [[likely]]
                return;
            x1 = kept[0], x2 = kept[1], y1 = kept[2], y2 = kept[3];
        }
        Float4 sums[4];
        for (int k = 0; k < 4; ++k)
        {
            sums[k] = sumFor(xs[k]);
            ys[k] = withOffset(sums[k]);
            shift(xs[k], ys[k]);
        }
        y01 = __builtin_shufflevector(ys[0], ys[1], 0, 1, 4, 5);
        y23 = __builtin_shufflevector(ys[2], ys[3], 0, 1, 4, 5);
        nearZero = (nearMask(__builtin_shufflevector(sums[0], sums[1], 0, 1, 4, 5)) |
                    nearMask(__builtin_shufflevector(sums[2], sums[3], 0, 1, 4, 5))) != 0;
    }

    // The lanes whose magnitude is below 2^-57 (not NaN), as movemask bits.
    __attribute__((always_inline)) static int nearMask(Float4 v)
    {
        const Float4 magnitude =
            reinterpret_cast<Float4>(reinterpret_cast<Int4>(v) & static_cast<int32_t>(0x7fffffff));
        return _mm_movemask_ps(reinterpret_cast<__m128>(magnitude < 0x1p-57f));
    }

    // grumboFilter::withOffset in lanes 0 and 1 whatever their sums: the
    // offset added in double precision and the sum rounded back; lanes 2
    // and 3 are zero.
    __attribute__((always_inline)) static Float4 withOffset(Float4 sum)
    {
        // Written as the three instructions: the narrowing conversion
        // clears lanes 2 and 3 itself. The generic vector form compiled to
        // extra moves and a 256-bit conversion, several cycles more on the
        // recursion's chain, which silence runs through on every step.
        const __m128d wide = _mm_cvtps_pd(reinterpret_cast<__m128>(sum));
        return reinterpret_cast<Float4>(_mm_cvtpd_ps(_mm_add_pd(wide, _mm_set1_pd(1e-25))));
    }

    // The same in the lanes `near` marks (bit 0 for lane 0, bit 1 for
    // lane 1); the others keep the sum.
    __attribute__((always_inline)) static Float4 withOffset(Float4 sum, int near)
    {
        const Float4 offset = withOffset(sum);
        if (near == 3) [[likely]]
            return offset;
        const Int4 pick = Int4{near & 1, near >> 1, 0, 0} != 0;
        return reinterpret_cast<Float4>((reinterpret_cast<Int4>(offset) & pick) |
                                        (reinterpret_cast<Int4>(sum) & ~pick));
    }

    // The state back into the effect's rows. A lane whose output history is
    // not finite is cleared first, as grumboFilter::resetStateIfNotFinite
    // does: the saturation already turns a NaN input into silence before it
    // reaches the filters (so x1 and x2 are always finite); this keeps them
    // from sticking whatever else might. y - y is NaN exactly where y is not
    // finite.
    __attribute__((always_inline)) void store(float (*rows)[4])
    {
        const Float4 either = (y1 - y1) + (y2 - y2);
        if ((_mm_movemask_ps(_mm_cmpunord_ps(reinterpret_cast<__m128>(either),
                                             reinterpret_cast<__m128>(either))) &
             3) != 0) [[unlikely]]
        {
            const Int4 stuck = either != either;
            const auto clear = [&](Float4 & v) __attribute__((always_inline))
            {
                v = reinterpret_cast<Float4>(reinterpret_cast<Int4>(v) & ~stuck);
            };
            clear(x1), clear(x2), clear(y1), clear(y2);
        }
        store4(x1, rows[4]);
        store4(x2, rows[5]);
        store4(y1, rows[6]);
        store4(y2, rows[7]);
    }
};

// A group of frames whose taps all lie at least this many samples back
// reads nothing that an earlier frame of the group writes, so the group can
// read all its taps before it writes. Four frames would need a little over 4;
// the margin covers the rounding between the base delay and the taps.
constexpr float kGroupSafeSamples = 8.0f;

// The same for reading a group's taps before the group before it writes:
// eight frames would need a little over 8.
constexpr float kAheadSafeSamples = 16.0f;

// How many groups ahead of the one running the block loop plans.
constexpr int kGroupsAhead = 4;

// Blocks up to this long plan all their groups before the first runs.
constexpr VstInt32 kShortBlock = 4 * kGroupsAhead;

} // namespace

grumbochorus::grumbochorus(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, 0, kNumParams)
{
    setNumInputs(2);
    setNumOutputs(2);
    canMono();
    canProcessReplacing();
    useAvx2(true);

    const double rate = getSampleRate();
    delayL = std::make_unique<apFDelay>();
    delayL->setSampleRate(rate);
    delayL->setMaxDelay(kDelayMs);
    delayR = std::make_unique<apFDelay>();
    delayR->setSampleRate(rate);
    delayR->setMaxDelay(kDelayMs);

    lfo = std::make_unique<apLFO>();
    lfo->setSampleRate(rate);

    filterL = std::make_unique<grumboFilter>();
    filterL->setSampleRate(rate);
    filterL->set(kFeedbackLowHz, kFeedbackHighHz);
    filterR = std::make_unique<grumboFilter>();
    filterR->setSampleRate(rate);
    filterR->set(kFeedbackLowHz, kFeedbackHighHz);
    takeFeedbackCoefficients();

    for (int i = 0; i < kSineEntries; ++i)
        sineTable[i] = lfo->table[i % apLFO::kTableSize];
    std::copy(saturationTable.table, saturationTable.table + SaturationTable::kSize, curveTable);
    curveTable[SaturationTable::kSize] = saturationTable.table[SaturationTable::kSize - 1];

    setParameter(kDepth, 0.4f);
    setParameter(kSpeed, 0.4f);
    setParameter(kMixture, 0.5f);
}

grumbochorus::~grumbochorus() = default;

// ---------------------------------------------------------------------------
// Parameters

void grumbochorus::setParameter(VstInt32 index, float value)
{
    if (!isValidParam(index))
        return;
    if (!(value <= 1.0f))
        value = 1.0f;
    if (value < 0.0f)
        value = 0.0f;
    if (index == kSpeed)
        lfo->setSpeed(0.5f + 10.0f * value * value);
    params[index] = value;
    if (index != kSpeed)
    {
        const float c = params[kDepth] * params[kDepth] * params[kDepth];
        targets[0] = std::sqrt(params[kMixture]) * kWetScale;
        targets[1] = std::sqrt(1.0f - params[kMixture]);
        targets[2] = 20.0f * c;
        targets[3] = 10.0f + 20.0f * (1.0f - c);
    }
    // Release: a block that sees the new count plans with these values.
    changes.fetch_add(1, std::memory_order_release);

#ifdef FX_AU_ADAPTER
    // The Audio Unit's parameter store follows, and an open view is told.
    AUBase::SetParameter(static_cast<AudioUnitParameterID>(index), kAudioUnitScope_Global, 0, value,
                         0);
    if (editor != nullptr)
        editor->setParameter(index, value);
#endif
}

float grumbochorus::getParameter(VstInt32 index)
{
    return isValidParam(index) ? params[index] : 0.0f;
}

void grumbochorus::getParameterName(VstInt32 index, char* text)
{
    copyText(text, isValidParam(index) ? kParamNames[index] : "reserved");
}

void grumbochorus::getParameterLabel(VstInt32, char* text)
{
    copyText(text, "");
}

void grumbochorus::getParameterDisplay(VstInt32 index, char* text)
{
    if (text == nullptr)
        return;
    switch (index)
    {
    case kDepth:
    case kSpeed:
        std::sprintf(text, "%.2f", static_cast<double>(params[index] * 12.0f + 1.0f));
        return;
    case kMixture:
        std::sprintf(text, "%+.2f", static_cast<double>(params[index] * 12.0f - 6.0f));
        return;
    default:
        text[0] = '\0'; // nothing to show for an index the effect does not have
        return;
    }
}

// ---------------------------------------------------------------------------
// Processing

void grumbochorus::takeFeedbackCoefficients()
{
    const float coefficients[4][2] = {{filterL->b0, filterR->b0},
                                      {filterL->b2, filterR->b2},
                                      {filterL->a1, filterR->a1},
                                      {filterL->a2, filterR->a2}};
    for (int row = 0; row < 4; ++row)
        for (int lane = 0; lane < 2; ++lane)
            feedbackRows[row][lane] = coefficients[row][lane];
}

void grumbochorus::resume()
{
    delayL->reset();
    delayR->reset();
    for (int row = 4; row < 8; ++row)
        std::fill(feedbackRows[row], feedbackRows[row] + 4, 0.0f);
    AudioEffectX::resume();
}

void grumbochorus::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    doProcess<true>(inputs, outputs, frames);
}

void grumbochorus::process(float** inputs, float** outputs, VstInt32 frames)
{
    doProcess<false>(inputs, outputs, frames);
}

template <bool kReplacing>
inline void grumbochorus::doProcess(float** inputs, float** outputs, VstInt32 frames)
{
    if (frames <= 0 || inputs == nullptr || outputs == nullptr || inputs[0] == nullptr ||
        inputs[1] == nullptr || outputs[0] == nullptr || outputs[1] == nullptr)
        return;

    // Not through the virtual call: nothing overrides it.
    const double rate = AudioEffectX::getSampleRate();
    if (rate != lastSampleRate) [[unlikely]]
    {
        // Rebuilds and clears both lines; the LFO keeps its increment until
        // the next Speed change and the filters their normalised centre.
        delayL->setSampleRate(rate);
        delayR->setSampleRate(rate);
        lfo->setSampleRate(rate);
        filterL->setSampleRate(rate);
        filterR->setSampleRate(rate);
        takeFeedbackCoefficients();
        lastSampleRate = rate;
        settledRun = false;
    }

    // Settled blocks run in a build of their own: without the gliding
    // path beside it the block loop keeps more of its values in registers.
    // The count is read before the plan reads the values: a change after
    // this read makes the next block plan again.
    const unsigned changesNow = changes.load(std::memory_order_acquire);
    if (!settledRun || changesNow != plannedAt) [[unlikely]]
    {
        plannedAt = changesNow;
        planBlocks();
    }
    // Short settled blocks on a processor with AVX2 (planBlocks() says up
    // to how many frames) take one test.
    if (frames <= settledShortFrames) [[likely]]
        return processShortAvx2<kReplacing>(inputs, outputs, frames);
    // A line whose buffer could not be allocated reads silence and ignores
    // writes.
    if (avx2) [[likely]]
        settledRun ? processFramesAvx2<kReplacing, true>(inputs, outputs, frames)
                   : processFramesAvx2<kReplacing, false>(inputs, outputs, frames);
    else
        settledRun ? processFramesBaseline<kReplacing, true>(inputs, outputs, frames)
                   : processFramesBaseline<kReplacing, false>(inputs, outputs, frames);
}

// Works out, from the smoothed values, the targets, the lines and the LFO,
// whether the block loop may run settled (the smoothed values at the point
// where their glide step no longer changes them, a plain LFO increment, and
// taps far enough back for groups to read before they write), whether its
// groups may read the next group's taps early, and the floor of its plain
// dry product. Settled, all of it stands until a parameter or the rate
// changes; gliding, the next block works it out again.
void grumbochorus::planBlocks()
{
    // The dry gain glides from where it is towards its target and no
    // further.
    const float dryTarget = targets[1];
    const float leastDry = std::min(dryGain, dryTarget);
    const float mostDry = std::max(dryGain, dryTarget);
    settledPlainDry =
        plainProductFloor(leastDry == 0.0f && mostDry > 0.0f ? 0x1p-149f : leastDry, mostDry);

    const Float4 target = load4(targets);
    const Float4 glideRate{kGainGlide, kGainGlide, kDelayGlide, kDelayGlide};
    const Float4 smoothed{wetGain, dryGain, modDepth, baseDelay};
    const Float4 stepped = smoothed + glideRate * (target - smoothed);
    const bool still = _mm_movemask_ps(reinterpret_cast<__m128>(stepped == smoothed)) == 0xf;
    // An increment from 0 to under a cycle takes a phase inside the cycle
    // to one under two cycles (the sum is exact up to there), and one
    // subtraction, also exact, brings it back: apLFO::advanced's other
    // steps have nothing to do.
    const float increment = lfo->increment;
    const bool plainIncrement = increment >= 0.0f && increment < apLFO::kTableSize;
    const apFDelay::Cursor lineL = delayL->cursor(), lineR = delayR->cursor();
    const float back = baseDelay * std::min(lineL.samplesPerMs, lineR.samplesPerMs);
    const bool lines = lineL.buffer != nullptr && lineR.buffer != nullptr &&
                       lineL.sizeF > kGroupSafeSamples && lineR.sizeF > kGroupSafeSamples;
    settledRun = still && plainIncrement && lines && back >= kGroupSafeSamples;
    settledAhead = settledRun && lineL.sizeF > 2.0f * kAheadSafeSamples &&
                   lineR.sizeF > 2.0f * kAheadSafeSamples && back >= kAheadSafeSamples;
    settledShortFrames = settledAhead && avx2 ? kShortBlock : 0;
}

// The frame loop, four frames at a time. A group first works out what does
// not depend on the signal (the smoothed values, the LFO phases, where its
// taps fall), then reads all its taps at once, saturates four frames of each
// channel at once, runs the two feedback filters frame by frame in two lanes
// and writes both lines. That order is only safe when every tap of the group
// lies far enough back not to read what an earlier frame of the group writes;
// other groups, and the frames after the last whole group, run frame by
// frame. Once the smoothed values have settled, the taps of a run of groups
// are placed before the signal runs through any of them. Either way each
// value takes the same single-precision steps in the same order as the
// blocks' own code, so the output is theirs to the bit. The state lives in
// locals for the block: every store into the host's buffers could otherwise
// alias a member and force it to be reloaded.
template <bool kReplacing, bool kSettled, bool kShort>
inline void grumbochorus::processFrames(float** inputs, float** outputs, VstInt32 frames)
{
    // The short build only ever gets up to kShortBlock frames (see
    // doProcess); saying so lets the compiler drop the long pipeline there.
    if constexpr (kShort)
        if (frames > kShortBlock)
            __builtin_unreachable();
    // The smoothed values side by side, gliding at their own rates.
    const Float4 target = load4(targets);
    const Float4 glideRate{kGainGlide, kGainGlide, kDelayGlide, kDelayGlide};
    Float4 smoothed{wetGain, dryGain, modDepth, baseDelay};

    const float* inputL = inputs[0];
    const float* inputR = inputs[1];
    float* outputL = outputs[0];
    float* outputR = outputs[1];
    const float* const sine = sineTable;
    constexpr int kQuarter = apLFO::kTableSize / 4;
    const float increment = lfo->increment;
    float phase = apLFO::inCycle(lfo->phase);
    apFDelay::Cursor lineL = delayL->cursor();
    apFDelay::Cursor lineR = delayR->cursor();
    FilterPair feedback(feedbackRows);
    feedback.nearZero = feedbackNearZero;

    const auto emit = [&](VstInt32 i, float left, float right) __attribute__((always_inline))
    {
        if constexpr (kReplacing)
        {
            outputL[i] = left;
            outputR[i] = right;
        }
        else
        {
            outputL[i] += left;
            outputR[i] += right;
        }
    };

    // Frame i at LFO phase p with the smoothed values s, as the blocks run it.
    const auto frame = [&](VstInt32 i, float p, Float4 s) __attribute__((always_inline))
    {
        const float wet = s[0], dry = s[1], depth = s[2], base = s[3];
        const int at = static_cast<int>(p);
        const float frac = p - static_cast<float>(at);
        // The table runs on past the cycle: no wrap after i or a quarter on.
        const float out = sine[at] * (1.0f - frac) + sine[at + 1] * frac;
        const float out90 = sine[at + kQuarter] * (1.0f - frac) + sine[at + kQuarter + 1] * frac;
        const float a = out * depth;
        const float b = out90 * depth;
        // The left taps at base + a and base + b, the right ones moving the
        // other way at base + depth - a and - b.
        const float sumL = lineL.read(base + a) + lineL.read(base + b);
        const float sumR = lineR.read(base + depth - a) + lineR.read(base + depth - b);
        // Read the inputs first: they may be the outputs.
        const float inL = inputL[i];
        const float inR = inputR[i];
        // Each line is fed by its own channel and a tenth of the other's.
        const Float4 to = feedback.step(Float4{saturate(2.0f * inL - 0.1f * sumR),
                                               saturate(2.0f * inR - 0.1f * sumL), 0.0f, 0.0f});
        lineL.write(to[0]);
        lineR.write(to[1]);
        emit(i, inL * dry + sumL * wet, inR * dry + sumR * wet);
    };

    // Groups read before they write only on lines that exist and are longer
    // than the distance that makes that safe.
    const bool lines = lineL.buffer != nullptr && lineR.buffer != nullptr &&
                       lineL.sizeF > kGroupSafeSamples && lineR.sizeF > kGroupSafeSamples;
    const float samplesPerMs = std::min(lineL.samplesPerMs, lineR.samplesPerMs);
    const auto groupable = [&](Float4 base) __attribute__((always_inline))
    {
        return lines && _mm_movemask_ps(reinterpret_cast<__m128>(base * samplesPerMs >=
                                                                 kGroupSafeSamples)) == 0xf;
    };

    const bool ahead = settledAhead;
    const int32_t plainDry = settledPlainDry;

    // Where a group's taps fall (planned) and the signal through them.
    const auto planGroup = [&](GroupPlan & plan, Float4 phases, Float4 depth, Float4 base,
                               Float4 writeL, Float4 writeR) __attribute__((always_inline))
    {
        // a in the low half, b in the high one.
        const Float8 ab = lfoPair(sine, phases) * join(depth, depth);
        const Float4 far = base + depth;
        // The left taps at base + a and base + b, the right ones moving the
        // other way at base + depth - a and - b.
        placeTaps(plan, 0, lineL, join(base, base) + ab, writeL);
        placeTaps(plan, 1, lineR, join(far, far) - ab, writeR);
    };
    // A group's signal up to the feedback filters: its taps, its input and
    // the saturated filter inputs (frame k's left and right in lanes 2k and
    // 2k + 1 of x01 and x23); then the filters, the lines and the outputs.
    struct GroupSignal
    {
        Float8 in;
        Float4 sumL, sumR, x01, x23;
    };
    const auto prepareGroup = [&](const GroupPlan& plan, VstInt32 i) __attribute__((always_inline))
    {
        GroupSignal g;
        g.sumL = readTaps(plan, 0, lineL.buffer);
        g.sumR = readTaps(plan, 1, lineR.buffer);
        // Left in the low half, right in the high one.
        g.in = join(load4(inputL + i), load4(inputR + i));
        // Each line is fed by its own channel and a tenth of the other's.
        const Float8 sat =
            saturate8(saturationTable, curveTable, (g.in + g.in) - 0.1f * join(g.sumR, g.sumL));
        g.x01 = __builtin_shufflevector(sat, sat, 0, 4, 1, 5);
        g.x23 = __builtin_shufflevector(sat, sat, 2, 6, 3, 7);
        return g;
    };
    const auto finishGroup = [&](const GroupSignal& g, VstInt32 i, Float4 wet, Float4 dry)
        __attribute__((always_inline))
    {
        Float4 y01, y23;
        feedback.stepFour(g.x01, g.x23, y01, y23);
        writeFour(lineL, __builtin_shufflevector(y01, y23, 0, 2, 4, 6));
        writeFour(lineR, __builtin_shufflevector(y01, y23, 1, 3, 5, 7));

        Float8 out = scaled(g.in, dry, plainDry) + join(g.sumL, g.sumR) * join(wet, wet);
        if constexpr (!kReplacing)
            out += join(load4(outputL + i), load4(outputR + i));
        store4(lowHalf(out), outputL + i);
        store4(highHalf(out), outputR + i);
    };
    const auto nextPhase = [&]<bool kPlain>() __attribute__((always_inline))
    {
        const float p = phase;
        if constexpr (kPlain)
        {
            phase += increment;
            if (phase >= static_cast<float>(apLFO::kTableSize))
                phase -= static_cast<float>(apLFO::kTableSize);
        }
        else
            phase = apLFO::advanced(phase, increment);
        return p;
    };
    // The groups run as a pipeline: each loop pass runs one group through
    // the signal and plans the group kGroupsAhead on (the smoothed values,
    // the LFO phases, where its taps fall), which does not depend on the
    // signal. The planning then fills the time the feedback filters' chain
    // of dependent steps leaves free (in silence that chain is longest),
    // and a group's tap slots, written to memory when it is planned, are
    // long stored when they are read. With the smoothed values settled
    // (each at the point where its glide step no longer changes it) they
    // stay as they are for the whole block.
    VstInt32 i = 0;
    const auto runs = [&]() __attribute__((always_inline))
    {
        const Float4 settledWet = broadcast(smoothed[0]), settledDry = broadcast(smoothed[1]);
        const Float4 settledDepth = broadcast(smoothed[2]);
        const Float4 settledBase = broadcast(smoothed[3]);
        GroupPlan plans[kGroupsAhead];
        Float4 writeL = writePositions(lineL.writeIndex, lineL.size);
        Float4 writeR = writePositions(lineR.writeIndex, lineR.size);
        const auto plan = [&](GroupPlan & plan) __attribute__((always_inline))
        {
            const auto next = [&]() __attribute__((always_inline))
            {
                return nextPhase.template operator()<kSettled>();
            };
            const float p0 = next(), p1 = next(), p2 = next();
            const Float4 phases{p0, p1, p2, next()};
            Float4 depth = settledDepth, base = settledBase;
            if constexpr (!kSettled)
            {
                store4(phases, plan.phases);
                for (Float4& frame : plan.smoothed)
                {
                    frame = smoothed;
                    smoothed += glideRate * (target - smoothed);
                }
                plan.wet = plan.smoothed[0], plan.dry = plan.smoothed[1];
                depth = plan.smoothed[2], base = plan.smoothed[3];
                transpose(plan.wet, plan.dry, depth, base);
                plan.grouped = groupable(base);
            }
            if (kSettled || plan.grouped) [[likely]]
                planGroup(plan, phases, depth, base, writeL, writeR);
            writeL = advancedBy4(writeL, lineL.sizeF);
            writeR = advancedBy4(writeR, lineR.sizeF);
        };
        const VstInt32 groups = (frames - i) / 4;
        if constexpr (kShort)
        {
            // At most kGroupsAhead groups, whose taps may be read a group
            // early: all are planned, then each pass reads the next group's
            // taps and runs this one, as below. Written out for a block of
            // four groups, where the loops' set-up and spills cost more than
            // the groups' own steps; the plans are stored long before they
            // are read either way (read soon after, they cost more).
            const auto straight = [&](const VstInt32 count) __attribute__((always_inline))
            {
#pragma GCC unroll 4
                for (VstInt32 g = 0; g < count; ++g)
                    plan(plans[g]);
                GroupSignal current = prepareGroup(plans[0], i);
#pragma GCC unroll 4
                for (VstInt32 r = 0; r < count; ++r)
                {
                    const GroupSignal next =
                        r + 1 < count ? prepareGroup(plans[r + 1], i + 4) : current;
                    finishGroup(current, i, settledWet, settledDry);
                    current = next;
                    i += 4;
                }
            };
            if (groups == kGroupsAhead) [[likely]]
                straight(kGroupsAhead);
            else if (groups > 0)
                straight(groups);
            return;
        }
        // The first groups are planned before any runs; then each pass runs
        // group r and plans group r + kGroupsAhead into the slot r leaves,
        // as long as there is one; the last passes only run.
        const VstInt32 firstPlanned = std::min(groups, kGroupsAhead);
        for (VstInt32 g = 0; g < firstPlanned; ++g)
            plan(plans[g]);
        const auto passes = [&](auto run) __attribute__((always_inline))
        {
            VstInt32 r = 0;
            for (; r + kGroupsAhead < groups; ++r)
            {
                run(r);
                plan(plans[r % kGroupsAhead]);
            }
            for (; r < groups; ++r)
                run(r);
        };
        if constexpr (kSettled)
        {
            if (groups > 0 && ahead)
            {
                // With the taps far enough back the next group's signal is
                // read before this one writes the lines, so that the
                // filters' chain has independent work beside it in the same
                // pass.
                GroupSignal current = prepareGroup(plans[0], i);
                passes([&](VstInt32 r) __attribute__((always_inline)) {
                    const GroupSignal next =
                        r + 1 < groups ? prepareGroup(plans[(r + 1) % kGroupsAhead], i + 4)
                                       : current;
                    finishGroup(current, i, settledWet, settledDry);
                    current = next;
                    i += 4;
                });
            }
            else
                passes([&](VstInt32 r) __attribute__((always_inline)) {
                    finishGroup(prepareGroup(plans[r % kGroupsAhead], i), i, settledWet,
                                settledDry);
                    i += 4;
                });
        }
        else
            passes([&](VstInt32 r) __attribute__((always_inline)) {
                const GroupPlan& slot = plans[r % kGroupsAhead];
                if (slot.grouped) [[likely]]
                    finishGroup(prepareGroup(slot, i), i, slot.wet, slot.dry);
                else
                    for (int k = 0; k < 4; ++k)
                        frame(i + k, slot.phases[k], slot.smoothed[k]);
                i += 4;
            });
    };
    runs();
    // Settled, the glide step leaves every smoothed value as it is and the
    // LFO's increment is plain: short blocks skip the one and take the
    // plain step of the other in their last frames. (The long build keeps
    // both: GCC allocated the pipeline's registers worse without them.)
    constexpr bool kStill = kSettled && kShort;
    for (; i < frames; ++i)
    {
        frame(i, nextPhase.template operator()<kStill>(), smoothed);
        if constexpr (!kStill)
            smoothed += glideRate * (target - smoothed);
    }

    // Settled, both lines exist.
    if (kSettled || lineL.buffer != nullptr)
        delayL->store(lineL);
    if (kSettled || lineR.buffer != nullptr)
        delayR->store(lineR);
    lfo->phase = phase;
    feedback.store(feedbackRows);
    feedbackNearZero = feedback.nearZero;
    if constexpr (!kStill)
    {
        wetGain = smoothed[0];
        dryGain = smoothed[1];
        modDepth = smoothed[2];
        baseDelay = smoothed[3];
    }
}

template <bool kReplacing, bool kSettled>
void grumbochorus::processFramesAvx2(float** inputs, float** outputs, VstInt32 frames)
{
    processFrames<kReplacing, kSettled, false>(inputs, outputs, frames);
}

template <bool kReplacing>
void grumbochorus::processShortAvx2(float** inputs, float** outputs, VstInt32 frames)
{
    processFrames<kReplacing, true, true>(inputs, outputs, frames);
}

template <bool kReplacing, bool kSettled>
void grumbochorus::processFramesBaseline(float** inputs, float** outputs, VstInt32 frames)
{
    processFrames<kReplacing, kSettled, false>(inputs, outputs, frames);
}

// ---------------------------------------------------------------------------
// Identity

bool grumbochorus::getEffectName(char* name)
{
    return copyText(name, "GrumboChorus");
}

bool grumbochorus::getVendorString(char* text)
{
    return copyText(text, "Quorlin");
}

bool grumbochorus::getProductString(char* text)
{
    return copyText(text, "GrumboChorus");
}
