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

Float4 broadcast(float x)
{
    return Float4{x, x, x, x};
}

Float4 load4(const float* from)
{
    Float4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

void store4(Float4 v, float* to)
{
    std::memcpy(to, &v, sizeof v);
}

// The float at `from` and the one after it in lanes 0 and 1, the upper lanes
// zero.
__m128 loadTwo(const float* from)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)));
}

// The 4x4 transpose: lane j of row i becomes lane i of row j.
void transpose(Float4& r0, Float4& r1, Float4& r2, Float4& r3)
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

// For four positions p into a table, the linear interpolation between the
// entry at floor(p) and the one after it, each lane as
// table[i] * (1 - frac) + table[i + 1] * frac. The table must hold the entry
// after the highest position read. The positions are not negative (as
// unsigned indices they need no sign extension).
inline __attribute__((always_inline)) Float4 interpolate(const float* table, Float4 p)
{
    const Int4 i = __builtin_convertvector(p, Int4);
    const Float4 frac = p - __builtin_convertvector(i, Float4);
    const auto entry = [&](int lane) __attribute__((always_inline))
    {
        return loadTwo(table + static_cast<uint32_t>(i[lane]));
    };
    const __m128 low = _mm_movelh_ps(entry(0), entry(1));
    const __m128 high = _mm_movelh_ps(entry(2), entry(3));
    const Float4 at = reinterpret_cast<Float4>(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    const Float4 next =
        reinterpret_cast<Float4>(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    return at * (1.0f - frac) + next * frac;
}

// A group of four frames planned ahead: for each of the four tap and line
// pairs (left line first and second tap, then the right line's), the slots
// of the four frames and the fractions towards the slot after; while the
// smoothed values glide, also their values frame by frame, the gains frame
// by frame, the LFO phases, and whether the group may read before it writes
// (if not, it runs frame by frame).
struct GroupPlan
{
    Int4 slots[4];
    Float4 fracs[4];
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

inline __attribute__((always_inline)) int32_t advancedBy4(int32_t write, int32_t size)
{
    write += 4;
    return write >= size ? write - size : write;
}

// apFDelay::Cursor::read's positions for four delays, each against its own
// write position, into pair `pair` of the plan.
inline __attribute__((always_inline)) void
placeTaps(GroupPlan& plan, int pair, const apFDelay::Cursor& line, Float4 delayMs, Float4 writePos)
{
    const Float4 sizeF = broadcast(line.sizeF);
    // maxps gives its second operand for a NaN, so NaN too becomes 0; 0
    // replaces -0 as well, which changes no position below.
    Float4 back = reinterpret_cast<Float4>(_mm_max_ps(
        reinterpret_cast<__m128>(delayMs * broadcast(line.samplesPerMs)), _mm_setzero_ps()));
    back = reinterpret_cast<Float4>(
        _mm_min_ps(reinterpret_cast<__m128>(back), reinterpret_cast<__m128>(sizeF)));
    // Never -0 (a write position less a delay), so adding or taking away a
    // masked-out 0 leaves the position as it is.
    Float4 pos = writePos - back;
    pos += reinterpret_cast<Float4>((pos < 0.0f) & reinterpret_cast<Int4>(sizeF));
    // -tiny + size rounds to size
    pos -= reinterpret_cast<Float4>((pos >= sizeF) & reinterpret_cast<Int4>(sizeF));
    const Int4 slot = __builtin_convertvector(pos, Int4);
    plan.slots[pair] = slot;
    plan.fracs[pair] = pos - __builtin_convertvector(slot, Float4);
}

// The reads of pair `pair` of the plan, interpolated as apFDelay::Cursor::read
// does (the slot after the last is the copy of slot 0).
inline __attribute__((always_inline)) Float4 readTaps(const GroupPlan& plan, int pair,
                                                      const float* buffer)
{
    const uint32_t* slot = reinterpret_cast<const uint32_t*>(&plan.slots[pair]);
    const __m128 low = _mm_movelh_ps(loadTwo(buffer + slot[0]), loadTwo(buffer + slot[1]));
    const __m128 high = _mm_movelh_ps(loadTwo(buffer + slot[2]), loadTwo(buffer + slot[3]));
    const Float4 at = reinterpret_cast<Float4>(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    const Float4 next =
        reinterpret_cast<Float4>(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    const Float4 frac = plan.fracs[pair];
    return at * (1.0f - frac) + next * frac;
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

// SaturationTable::saturate on four values. The sign comes off and goes back
// on with a mask rather than a branch, which a signal crossing zero would
// mispredict; magnitudes below 10 take the table lookup with the same steps
// as the scalar code, anything else (10 or more, NaN) goes through
// SaturationTable::saturate itself.
inline __attribute__((always_inline)) Float4 saturate4(const SaturationTable& curve,
                                                       const float* padded, Float4 x)
{
    const Int4 sign = (x < 0.0f) & static_cast<int32_t>(0x80000000u);
    const Float4 magnitude = reinterpret_cast<Float4>(reinterpret_cast<Int4>(x) ^ sign);
    if (_mm_movemask_ps(reinterpret_cast<__m128>(magnitude < 10.0f)) != 0xf) [[unlikely]]
        return Float4{curve.saturate(x[0]), curve.saturate(x[1]), curve.saturate(x[2]),
                      curve.saturate(x[3])};
    // Below 10 the position stays below 1000, and the table has its last
    // entry repeated once after it.
    const Float4 y = interpolate(padded, magnitude * 100.0f);
    return reinterpret_cast<Float4>(reinterpret_cast<Int4>(y) ^ sign);
}

// The two feedback filters as one, the left channel in lane 0 and the right
// in lane 1, each lane taking grumboFilter::step's steps in its order.
struct FilterPair
{
    Float4 b0, b2, a1, a2;
    Float4 x1, x2, y1, y2;

    FilterPair(const grumboFilter& l, const grumboFilter& r)
        : b0{l.b0, r.b0, 0.0f, 0.0f}, b2{l.b2, r.b2, 0.0f, 0.0f}, a1{l.a1, r.a1, 0.0f, 0.0f},
          a2{l.a2, r.a2, 0.0f, 0.0f}, x1{l.x1, r.x1, 0.0f, 0.0f}, x2{l.x2, r.x2, 0.0f, 0.0f},
          y1{l.y1, r.y1, 0.0f, 0.0f}, y2{l.y2, r.y2, 0.0f, 0.0f}
    {
    }

    Float4 step(Float4 x)
    {
        const Float4 sum = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        // grumboFilter::withOffset: only sums near zero change. In silence
        // that is every sum, so both lanes take the offset together.
        const Float4 magnitude = reinterpret_cast<Float4>(reinterpret_cast<Int4>(sum) &
                                                          static_cast<int32_t>(0x7fffffff));
        Float4 y = sum;
        const int near = _mm_movemask_ps(reinterpret_cast<__m128>(magnitude < 0x1p-57f)) & 3;
        if (near != 0) [[unlikely]]
            y = withOffset(sum, near);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // grumboFilter::withOffset in lanes 0 and 1: the offset added in double
    // precision and the sum rounded back, in the lanes `near` marks (bit 0
    // for lane 0, bit 1 for lane 1); the others keep the sum.
    static Float4 withOffset(Float4 sum, int near)
    {
        typedef double Double2 __attribute__((vector_size(16)));
        typedef float Float2 __attribute__((vector_size(8)));
        const Double2 wide =
            __builtin_convertvector(__builtin_shufflevector(sum, sum, 0, 1), Double2);
        const Float2 narrow = __builtin_convertvector(wide + 1e-25, Float2);
        const Float4 offset = __builtin_shufflevector(narrow, Float2{}, 0, 1, 2, 3);
        if (near == 3) [[likely]]
            return offset;
        const Int4 pick = Int4{near & 1, near >> 1, 0, 0} != 0;
        return reinterpret_cast<Float4>((reinterpret_cast<Int4>(offset) & pick) |
                                        (reinterpret_cast<Int4>(sum) & ~pick));
    }

    void store(grumboFilter& l, grumboFilter& r) const
    {
        l.x1 = x1[0], l.x2 = x2[0], l.y1 = y1[0], l.y2 = y2[0];
        r.x1 = x1[1], r.x2 = x2[1], r.y1 = y1[1], r.y2 = y2[1];
    }
};

// A group of frames whose taps all lie at least this many samples back
// reads nothing that an earlier frame of the group writes, so the group can
// read all its taps before it writes. Four frames would need a little over 4;
// the margin covers the rounding between the base delay and the taps.
constexpr float kGroupSafeSamples = 8.0f;

// Groups planned ahead at a time when the smoothed values are settled.
constexpr int kGroupsPerRun = 32;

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

void grumbochorus::resume()
{
    delayL->reset();
    delayR->reset();
    filterL->reset();
    filterR->reset();
    AudioEffectX::resume();
}

void grumbochorus::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    doProcess(inputs, outputs, frames, true);
}

void grumbochorus::process(float** inputs, float** outputs, VstInt32 frames)
{
    doProcess(inputs, outputs, frames, false);
}

void grumbochorus::doProcess(float** inputs, float** outputs, VstInt32 frames, bool replacing)
{
    if (frames <= 0 || inputs == nullptr || outputs == nullptr || inputs[0] == nullptr ||
        inputs[1] == nullptr || outputs[0] == nullptr || outputs[1] == nullptr)
        return;

    const double rate = getSampleRate();
    if (rate != lastSampleRate)
    {
        // Rebuilds and clears both lines; the LFO keeps its increment until
        // the next Speed change and the filters their normalised centre.
        delayL->setSampleRate(rate);
        delayR->setSampleRate(rate);
        lfo->setSampleRate(rate);
        filterL->setSampleRate(rate);
        filterR->setSampleRate(rate);
        lastSampleRate = rate;
    }

    // A line whose buffer could not be allocated reads silence and ignores
    // writes.
    if (avx2)
        replacing ? processFramesAvx2<true>(inputs, outputs, frames)
                  : processFramesAvx2<false>(inputs, outputs, frames);
    else
        replacing ? processFramesBaseline<true>(inputs, outputs, frames)
                  : processFramesBaseline<false>(inputs, outputs, frames);

    // The saturation already turns a NaN input into silence before it reaches
    // the feedback filters; this keeps them from sticking whatever else might.
    filterL->resetStateIfNotFinite();
    filterR->resetStateIfNotFinite();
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
template <bool kReplacing>
inline void grumbochorus::processFrames(float** inputs, float** outputs, VstInt32 frames)
{
    const float c = params[kDepth] * params[kDepth] * params[kDepth];
    const float modTarget = 20.0f * c;
    const float baseTarget = 10.0f + 20.0f * (1.0f - c);
    const float wetTarget = std::sqrt(params[kMixture]) * kWetScale;
    const float dryTarget = std::sqrt(1.0f - params[kMixture]);

    // The smoothed values side by side, gliding at their own rates.
    const Float4 target{wetTarget, dryTarget, modTarget, baseTarget};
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
    FilterPair feedback(*filterL, *filterR);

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
    const auto frame = [&](VstInt32 i, float p, Float4 s)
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

    // Where a group's taps fall (planned) and the signal through them.
    const auto planGroup = [&](GroupPlan & plan, Float4 phases, Float4 depth, Float4 base,
                               int32_t writeL, int32_t writeR) __attribute__((always_inline))
    {
        const Float4 a = interpolate(sine, phases) * depth;
        const Float4 b = interpolate(sine + kQuarter, phases) * depth;
        const Float4 far = base + depth;
        const Float4 positionsL = writePositions(writeL, lineL.size);
        const Float4 positionsR = writePositions(writeR, lineR.size);
        // The left taps at base + a and base + b, the right ones moving the
        // other way at base + depth - a and - b.
        placeTaps(plan, 0, lineL, base + a, positionsL);
        placeTaps(plan, 1, lineL, base + b, positionsL);
        placeTaps(plan, 2, lineR, far - a, positionsR);
        placeTaps(plan, 3, lineR, far - b, positionsR);
    };
    const auto runGroup = [&](const GroupPlan& plan, VstInt32 i, Float4 wet, Float4 dry)
        __attribute__((always_inline))
    {
        const Float4 sumL = readTaps(plan, 0, lineL.buffer) + readTaps(plan, 1, lineL.buffer);
        const Float4 sumR = readTaps(plan, 2, lineR.buffer) + readTaps(plan, 3, lineR.buffer);

        const Float4 inL = load4(inputL + i);
        const Float4 inR = load4(inputR + i);
        // Each line is fed by its own channel and a tenth of the other's.
        const Float4 satL = saturate4(saturationTable, curveTable, 2.0f * inL - 0.1f * sumR);
        const Float4 satR = saturate4(saturationTable, curveTable, 2.0f * inR - 0.1f * sumL);
        // Frame k's left and right in lanes 0 and 1.
        const Float4 x01 = __builtin_shufflevector(satL, satR, 0, 4, 1, 5);
        const Float4 x23 = __builtin_shufflevector(satL, satR, 2, 6, 3, 7);
        const Float4 y0 = feedback.step(x01);
        const Float4 y1 = feedback.step(__builtin_shufflevector(x01, x01, 2, 3, 2, 3));
        const Float4 y2 = feedback.step(x23);
        const Float4 y3 = feedback.step(__builtin_shufflevector(x23, x23, 2, 3, 2, 3));
        const Float4 y01 = __builtin_shufflevector(y0, y1, 0, 1, 4, 5);
        const Float4 y23 = __builtin_shufflevector(y2, y3, 0, 1, 4, 5);
        writeFour(lineL, __builtin_shufflevector(y01, y23, 0, 2, 4, 6));
        writeFour(lineR, __builtin_shufflevector(y01, y23, 1, 3, 5, 7));

        Float4 outL = inL * dry + sumL * wet;
        Float4 outR = inR * dry + sumR * wet;
        if constexpr (!kReplacing)
        {
            outL += load4(outputL + i);
            outR += load4(outputR + i);
        }
        store4(outL, outputL + i);
        store4(outR, outputR + i);
    };
    const auto nextPhase = [&]() __attribute__((always_inline))
    {
        const float p = phase;
        phase = apLFO::advanced(phase, increment);
        return p;
    };

    // Runs of groups: first, group by group, everything that does not depend
    // on the signal (the smoothed values, the LFO phases, where the taps
    // fall), which overlaps well; then the signal through the run. With the
    // smoothed values settled (each at the point where its glide step no
    // longer changes it) they stay as they are for the whole block.
    VstInt32 i = 0;
    const auto runs = [&]<bool kSettled>() __attribute__((always_inline))
    {
        const Float4 settledWet = broadcast(smoothed[0]), settledDry = broadcast(smoothed[1]);
        const Float4 settledDepth = broadcast(smoothed[2]);
        const Float4 settledBase = broadcast(smoothed[3]);
        GroupPlan plans[kGroupsPerRun];
        while (frames - i >= 4)
        {
            const int groups =
                static_cast<int>(std::min<VstInt32>(kGroupsPerRun, (frames - i) / 4));
            int32_t writeL = lineL.writeIndex, writeR = lineR.writeIndex;
            for (int g = 0; g < groups; ++g)
            {
                GroupPlan& plan = plans[g];
                const float p0 = nextPhase(), p1 = nextPhase(), p2 = nextPhase();
                const Float4 phases{p0, p1, p2, nextPhase()};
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
                writeL = advancedBy4(writeL, lineL.size);
                writeR = advancedBy4(writeR, lineR.size);
            }
            for (int g = 0; g < groups; ++g, i += 4)
            {
                const GroupPlan& plan = plans[g];
                if constexpr (kSettled)
                    runGroup(plan, i, settledWet, settledDry);
                else if (plan.grouped) [[likely]]
                    runGroup(plan, i, plan.wet, plan.dry);
                else
                    for (int k = 0; k < 4; ++k)
                        frame(i + k, plan.phases[k], plan.smoothed[k]);
            }
        }
    };
    const Float4 stepped = smoothed + glideRate * (target - smoothed);
    if (groupable(broadcast(smoothed[3])) &&
        _mm_movemask_ps(reinterpret_cast<__m128>(stepped == smoothed)) == 0xf)
        runs.template operator()<true>();
    else
        runs.template operator()<false>();
    for (; i < frames; ++i)
    {
        frame(i, phase, smoothed);
        smoothed += glideRate * (target - smoothed);
        phase = apLFO::advanced(phase, increment);
    }

    if (lineL.buffer != nullptr)
        delayL->store(lineL);
    if (lineR.buffer != nullptr)
        delayR->store(lineR);
    lfo->phase = phase;
    feedback.store(*filterL, *filterR);
    wetGain = smoothed[0];
    dryGain = smoothed[1];
    modDepth = smoothed[2];
    baseDelay = smoothed[3];
}

template <bool kReplacing>
void grumbochorus::processFramesAvx2(float** inputs, float** outputs, VstInt32 frames)
{
    processFrames<kReplacing>(inputs, outputs, frames);
}

template <bool kReplacing>
void grumbochorus::processFramesBaseline(float** inputs, float** outputs, VstInt32 frames)
{
    processFrames<kReplacing>(inputs, outputs, frames);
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
