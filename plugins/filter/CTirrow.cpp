#include "CTirrow.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <xmmintrin.h>

using Quorlin::Fx::CSoftShaper;
using Quorlin::Fx::CStateVariableFilter;

namespace
{

const char* const kParamNames[CTirrow::kNumParams] = {
    "Cutoff freq", "Resonance", "Drive", "LPF", "BPF", "HPF", "Notch", "Peak",
};
const char* const kParamLabels[CTirrow::kNumParams] = {
    "Hz", "%", "%", " ", " ", " ", " ", " ",
};
const char* const kIdError = "Id error!";

const char* const kCanDos[] = {
    "receiveVstEvents", "receiveVstMidiEvent", "plugAsChannelInsert", "plugAsSend", "1in1out",
    "2in2out",
};

constexpr VstInt32 kFirstController = 50;
constexpr int kLeft = 0;
constexpr int kRight = 1;

bool isValidParam(VstInt32 index)
{
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(CTirrow::kNumParams);
}

// Display values are truncated towards zero; the clamp only matters for
// values no parameter reaches (a cutoff of billions of Hz).
int truncated(float value)
{
    if (!(value > static_cast<float>(INT_MIN)))
        return value < 0.0f ? INT_MIN : 0;
    if (value >= static_cast<float>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

bool copyText(char* to, const char* from)
{
    if (to == nullptr)
        return false;
    std::strcpy(to, from);
    return true;
}

// Four float lanes, of which the block loop uses two: the left channel in
// lane 0, the right in lane 1. Each lane takes the same single-precision
// steps, in the same order, as the scalar recurrence it stands for.
using Float4 = CTirrow::Lanes;
typedef double Double2 __attribute__((vector_size(16)));
typedef long long Int64x2 __attribute__((vector_size(16)));
typedef float Float2 __attribute__((vector_size(8)));

Float4 lanes(float left, float right)
{
    return Float4{left, right, 0.0f, 0.0f};
}

// Lanes 0 and 1 of v, and zeros.
Float4 twoLanes(Float4 v)
{
    return __builtin_shufflevector(v, Float4{}, 0, 1, 4, 5);
}

// Both filters' state, side by side.
struct StereoState
{
    Float4 notch, low, high, band;
};

// The five responses of one frame, each the mean of the two passes, in two
// lanes; only those the mask switches on are formed (bit 0 low-pass .. bit 4
// peak).
struct StereoResponses
{
    Float4 low, band, high, notch, peak;
    Float4 firstLow, firstBand; // the state after the first pass
};

// CStateVariableFilter::step for both channels at once.
template <unsigned Mask>
inline __attribute__((always_inline)) StereoResponses step(StereoState& s, Float4 f, Float4 damp,
                                                           Float4 x)
{
    const Float4 in = x + 1e-15f; // keeps the recursion clear of denormals
    StereoResponses out{};
    for (int pass = 0; pass < 2; ++pass)
    {
        s.notch = in - damp * s.band;
        s.low = s.low + f * s.band;
        s.high = s.notch - s.low;
        s.band = f * s.high + s.band;
        if constexpr ((Mask & 1u) != 0)
            out.low += 0.5f * s.low;
        if constexpr ((Mask & 2u) != 0)
            out.band += 0.5f * s.band;
        if constexpr ((Mask & 4u) != 0)
            out.high += 0.5f * s.high;
        if constexpr ((Mask & 8u) != 0)
            out.notch += 0.5f * s.notch;
        if constexpr ((Mask & 16u) != 0)
            out.peak += 0.5f * (s.low - s.high);
        if (pass == 0)
            out.firstLow = s.low, out.firstBand = s.band;
    }
    return out;
}

// The switched-on responses added onto sum in the order low, band, high,
// notch, peak.
template <unsigned Mask, typename T>
inline __attribute__((always_inline)) T mixed(T sum, T low, T band, T high, T notch, T peak)
{
    if constexpr ((Mask & 1u) != 0)
        sum += low;
    if constexpr ((Mask & 2u) != 0)
        sum += band;
    if constexpr ((Mask & 4u) != 0)
        sum += high;
    if constexpr ((Mask & 8u) != 0)
        sum += notch;
    if constexpr ((Mask & 16u) != 0)
        sum += peak;
    return sum;
}

// CSoftShaper::curve for both channels: the numerator in single precision,
// the denominator and the division in double precision.
inline __attribute__((always_inline)) Float2 shaped(Float4 kPlusOne, Double2 k, Float4 x)
{
    const Float4 numerator = kPlusOne * x;
    // |x| as fabs makes it, by clearing the sign bit (in a way both GCC and
    // clang compile).
    constexpr long long kAllButSign = 0x7FFFFFFFFFFFFFFFLL;
    const Double2 wide = __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1), Double2);
    const Double2 magnitude = (Double2)((Int64x2)wide & (Int64x2){kAllButSign, kAllButSign});
    const Double2 denominator = k * magnitude + 1.0;
    const Double2 quotient =
        __builtin_convertvector(__builtin_shufflevector(numerator, numerator, 0, 1), Double2) /
        denominator;
    return __builtin_convertvector(quotient, Float2);
}

// A crossfade's buffers and the shapers' k.
struct Block
{
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
    VstInt32 frames;
    const CTirrow::ShaperLanes* shaper;
};

using LoopState = CTirrow::LoopState;

// Keeps a block's final state in the record the next block starts from: the
// lanes pick takes out of each state vector, and the first pass's values as
// given.
template <class Pick>
inline void keepState(LoopState& l, const StereoState& s, Pick pick, Float4 firstLow,
                      Float4 firstBand)
{
    l.notch = pick(s.notch);
    l.low = pick(s.low);
    l.high = pick(s.high);
    l.band = pick(s.band);
    l.firstLow = firstLow;
    l.firstBand = firstBand;
}

using ShaperLanes = CTirrow::ShaperLanes;

// x - x is 0 for a finite x and NaN otherwise: lanes 0 and 1 of the sum are
// 0 unless a non-finite input has reached that channel's state.
inline Float4 finiteness(Float4 notch, Float4 low, Float4 high, Float4 band)
{
    return (notch - notch) + (low - low) + (high - high) + (band - band);
}

inline bool anyNotFinite(Float4 finite)
{
    return (_mm_movemask_ps(reinterpret_cast<__m128>(finite != Float4{})) & 3) != 0;
}

// Clears the state of the channels (lanes) of l that finiteness found not
// finite. A NaN or infinite input would otherwise stay in the state and
// silence the effect for good; from the next block on it is gone.
[[gnu::noinline, gnu::cold]] void clearNonFinite(LoopState& l, Float4 finite)
{
    for (int c = 0; c < 2; ++c)
    {
        if (finite[c] != 0.0f)
            l.notch[c] = l.low[c] = l.high[c] = l.band[c] = l.firstLow[c] = l.firstBand[c] = 0.0f;
    }
}

// Both channels in lanes, frame by frame. Frame i reads both inputs before it
// writes an output, so the host may pass the same buffers for input and
// output. Replacing, it writes the left output, then the right (one buffer
// for both ends with the right channel); accumulating, each channel reads its
// output just before writing it, and the mix and the curve run per channel,
// as the scalar loop runs them. A channel whose state a non-finite input
// reached is cleared after the block.
template <unsigned Mask, bool Replacing>
void runBlock(LoopState& l, const ShaperLanes& shaper, float* const* inputs, float* const* outputs,
              VstInt32 offset, VstInt32 frames)
{
    const float* const inLeft = inputs[0] + offset;
    const float* const inRight = inputs[1] + offset;
    float* const outLeft = outputs[0] + offset;
    float* const outRight = outputs[1] + offset;
    const Float4 f = l.f, damp = l.damp;
    StereoState s{l.notch, l.low, l.high, l.band};
    const Float4 kPlusOne = shaper.kPlusOne;
    const Double2 k = shaper.k;
    const float kLeft = static_cast<float>(k[0]), kRight = static_cast<float>(k[1]);
    Float4 firstLow = l.firstLow, firstBand = l.firstBand;

    for (VstInt32 i = 0; i < frames; ++i)
    {
        const StereoResponses r = step<Mask>(s, f, damp, lanes(inLeft[i], inRight[i]));
        firstLow = r.firstLow;
        firstBand = r.firstBand;
        if constexpr (Replacing)
        {
            const Float4 sum =
                mixed<Mask>(Float4{0.0f, 0.0f, 0.0f, 0.0f}, r.low, r.band, r.high, r.notch, r.peak);
            const Float2 y = shaped(kPlusOne, k, sum);
            outLeft[i] = y[0];
            outRight[i] = y[1];
        }
        else
        {
            outLeft[i] = CSoftShaper::curve(kLeft, mixed<Mask>(outLeft[i], r.low[0], r.band[0],
                                                               r.high[0], r.notch[0], r.peak[0]));
            outRight[i] = CSoftShaper::curve(kRight, mixed<Mask>(outRight[i], r.low[1], r.band[1],
                                                                 r.high[1], r.notch[1], r.peak[1]));
        }
    }
    keepState(l, s, twoLanes, firstLow, firstBand);
    const Float4 finite = finiteness(s.notch, s.low, s.high, s.band);
    if (anyNotFinite(finite)) [[unlikely]]
        clearNonFinite(l, finite);
}

// Both pairs' values in one vector: the pair fading out in lanes 0 and 1,
// the pair fading in (from its lanes 0 and 1) in lanes 2 and 3.
inline Float4 joined(Float4 from, Float4 to)
{
    return __builtin_shufflevector(from, to, 0, 1, 4, 5);
}

// Lanes 2 and 3 of a joined vector, moved to lanes 0 and 1.
inline Float4 incomingOf(Float4 both)
{
    return __builtin_shufflevector(both, Float4{}, 2, 3, 4, 5);
}

// Frames of a crossfade: from runs with the coefficients being left, to with
// the new ones, both over the same input, and the output takes (1 - w) of the
// first's mix and w of the second's, w rising to 1 over the fade's length
// (frame done + 1 of length takes (done + 1) / length). The two pairs run in
// the four lanes of one recursion, so a fade costs about what a plain block
// does.
template <unsigned Mask, bool Replacing>
void runCrossfade(const Block& b, LoopState& from, LoopState& to, int done, int length)
{
    StereoState s{joined(from.notch, to.notch), joined(from.low, to.low),
                  joined(from.high, to.high), joined(from.band, to.band)};
    const Float4 f = joined(from.f, to.f), damp = joined(from.damp, to.damp);
    Float4 firstLow = joined(from.firstLow, to.firstLow);
    Float4 firstBand = joined(from.firstBand, to.firstBand);
    const Float4 kPlusOne = b.shaper->kPlusOne;
    const Double2 k = b.shaper->k;
    const float kLeft = static_cast<float>(k[0]), kRight = static_cast<float>(k[1]);
    const float lengthAsFloat = static_cast<float>(length);

    for (VstInt32 i = 0; i < b.frames; ++i)
    {
        const float left = b.inLeft[i], right = b.inRight[i];
        const StereoResponses r = step<Mask>(s, f, damp, Float4{left, right, left, right});
        firstLow = r.firstLow;
        firstBand = r.firstBand;
        const float w = static_cast<float>(done + i + 1) / lengthAsFloat;
        const Float4 weighted =
            Float4{1.0f - w, 1.0f - w, w, w} *
            mixed<Mask>(Float4{0.0f, 0.0f, 0.0f, 0.0f}, r.low, r.band, r.high, r.notch, r.peak);
        const Float4 mix = weighted + incomingOf(weighted);
        if constexpr (Replacing)
        {
            const Float2 y = shaped(kPlusOne, k, mix);
            b.outLeft[i] = y[0];
            b.outRight[i] = y[1];
        }
        else
        {
            b.outLeft[i] = CSoftShaper::curve(kLeft, b.outLeft[i] + mix[0]);
            b.outRight[i] = CSoftShaper::curve(kRight, b.outRight[i] + mix[1]);
        }
    }
    keepState(from, s, twoLanes, firstLow, firstBand);
    keepState(to, s, incomingOf, incomingOf(firstLow), incomingOf(firstBand));
}

// A crossfade lasts 2 ms.
int crossfadeFrames(float sampleRate)
{
    const float frames = std::round(0.002f * sampleRate);
    // A broken rate (NaN, negative, absurdly high) still gives a short fade.
    if (!(frames >= 1.0f))
        return 1;
    return frames < 4096.0f ? static_cast<int>(frames) : 4096;
}

using BlockRunner = CTirrow::BlockRunner;

template <bool Replacing, unsigned... Masks>
constexpr std::array<BlockRunner, sizeof...(Masks)>
blockRunners(std::integer_sequence<unsigned, Masks...>)
{
    return {&runBlock<Masks, Replacing>...};
}

using CrossfadeRunner = void (*)(const Block&, LoopState&, LoopState&, int, int);

template <bool Replacing, unsigned... Masks>
constexpr std::array<CrossfadeRunner, sizeof...(Masks)>
crossfadeRunners(std::integer_sequence<unsigned, Masks...>)
{
    return {&runCrossfade<Masks, Replacing>...};
}

// One specialised loop per combination of responses and per mode.
constexpr auto kReplacingRunners =
    blockRunners<true>(std::make_integer_sequence<unsigned, 1u << CTirrow::kNumResponses>());
constexpr auto kAccumulatingRunners =
    blockRunners<false>(std::make_integer_sequence<unsigned, 1u << CTirrow::kNumResponses>());
constexpr auto kReplacingCrossfades =
    crossfadeRunners<true>(std::make_integer_sequence<unsigned, 1u << CTirrow::kNumResponses>());
constexpr auto kAccumulatingCrossfades =
    crossfadeRunners<false>(std::make_integer_sequence<unsigned, 1u << CTirrow::kNumResponses>());

} // namespace

CTirrow::CTirrow(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams)
{
    setNumInputs(2);
    setNumOutputs(2);
    canMono();
    canProcessReplacing();

    createPresets();

    switches[0] = true; // low-pass
    filterSampleRate = getSampleRate();

    filters[kLeft] = std::make_unique<CStateVariableFilter>(filterSampleRate);
    filters[kRight] = std::make_unique<CStateVariableFilter>(filterSampleRate);
    shapers[kLeft] = std::make_unique<CSoftShaper>();
    shapers[kRight] = std::make_unique<CSoftShaper>();

    runners[0] = kReplacingRunners[responseMask];
    runners[1] = kAccumulatingRunners[responseMask];
    curProgram = 0;
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, programs[0].values[i]);
}

CTirrow::~CTirrow() = default;

// ---------------------------------------------------------------------------
// Parameters

void CTirrow::setParameter(VstInt32 index, float value)
{
    if (!isValidParam(index))
        return;
    programs[curProgram].values[index] = value;
    params[index] = value;

    switch (index)
    {
    case kCutoff:
        filters[kLeft]->setFrequency(value);
        filters[kRight]->setFrequency(value);
        retune();
        break;
    case kResonance:
        filters[kLeft]->setResonance(value);
        filters[kRight]->setResonance(value);
        retune();
        break;
    case kDrive:
        shapers[kLeft]->setDrive(value);
        shapers[kRight]->setDrive(value);
        shaper = {lanes(shapers[kLeft]->k + 1.0f, shapers[kRight]->k + 1.0f),
                  Double2{static_cast<double>(shapers[kLeft]->k),
                          static_cast<double>(shapers[kRight]->k)}};
        break;
    default:
    {
        const int response = index - kLowPass;
        switches[response] = value >= 0.5f;
        responseMask =
            (responseMask & ~(1u << response)) | (switches[response] ? 1u << response : 0u);
        runners[0] = kReplacingRunners[responseMask];
        runners[1] = kAccumulatingRunners[responseMask];
        break;
    }
    }

#ifdef FX_AU_ADAPTER
    // The Audio Unit's parameter store follows, and an open view is told.
    AUBase::SetParameter(static_cast<AudioUnitParameterID>(index), kAudioUnitScope_Global, 0, value,
                         0);
    if (editor != nullptr)
    {
        editor->postUpdate();
        editor->setParameter(index, value);
    }
#endif
}

float CTirrow::getParameter(VstInt32 index)
{
    return isValidParam(index) ? params[index] : 0.0f;
}

void CTirrow::getParameterName(VstInt32 index, char* text)
{
    copyText(text, isValidParam(index) ? kParamNames[index] : kIdError);
}

void CTirrow::getParameterLabel(VstInt32 index, char* text)
{
    copyText(text, isValidParam(index) ? kParamLabels[index] : kIdError);
}

void CTirrow::getParameterDisplay(VstInt32 index, char* text)
{
    if (text == nullptr)
        return;
    // Every text fits the host's eight characters except "Id error!", which
    // is what hosts of this effect have always been shown.
    switch (index)
    {
    case kCutoff:
        std::sprintf(text, "%.05d", truncated(filters[kLeft]->cutoff));
        return;
    case kResonance:
        std::sprintf(text, "%.03d", truncated(100.0f * filters[kLeft]->resonance));
        return;
    case kDrive:
        std::sprintf(text, "%.03d", truncated(shapers[kLeft]->getDrive()));
        return;
    default:
        if (!isValidParam(index))
        {
            std::strcpy(text, kIdError);
            return;
        }
        std::strcpy(text, switches[index - kLowPass] ? " On" : "Off");
        return;
    }
}

// ---------------------------------------------------------------------------
// Programs

void CTirrow::setProgram(VstInt32 program)
{
    if (static_cast<uint32_t>(program) >= static_cast<uint32_t>(kNumPrograms))
        return;
    curProgram = program;
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, programs[program].values[i]);
}

void CTirrow::getProgramName(char* name)
{
    copyText(name, programs[curProgram].name);
}

void CTirrow::setProgramName(char* name)
{
    if (name == nullptr)
        return;
    char* const to = programs[curProgram].name;
    std::strncpy(to, name, kProgramNameSize - 1);
    to[kProgramNameSize - 1] = '\0';
}

bool CTirrow::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kNumPrograms))
        return false;
    return copyText(text, programs[index].name);
}

// ---------------------------------------------------------------------------
// Sample rate

void CTirrow::setSampleRate(float rate)
{
    if (rate == filterSampleRate)
        return;
    AudioEffectX::setSampleRate(rate);
    filterSampleRate = rate;
    filters[kLeft]->setSampleRate(rate);
    filters[kRight]->setSampleRate(rate);
    retune();
}

void CTirrow::retune()
{
    const Tuning tuning{lanes(filters[kLeft]->f, filters[kRight]->f),
                        lanes(filters[kLeft]->damp, filters[kRight]->damp)};
    // The count is odd while the pair is written; release: a block that
    // sees the even count after it sees both values.
    retunes.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    latest = tuning;
    retunes.fetch_add(1, std::memory_order_release);
}

bool CTirrow::takeLatest(Tuning& tuning, unsigned& count) const
{
    count = retunes.load(std::memory_order_acquire);
    tuning = latest;
    std::atomic_thread_fence(std::memory_order_acquire);
    return (count & 1u) == 0 && retunes.load(std::memory_order_relaxed) == count;
}

// ---------------------------------------------------------------------------
// Processing

void CTirrow::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    doProcess(inputs, outputs, frames, true);
}

void CTirrow::process(float** inputs, float** outputs, VstInt32 frames)
{
    doProcess(inputs, outputs, frames, false);
}

[[gnu::always_inline]] inline void CTirrow::doProcess(float** inputs, float** outputs,
                                                      VstInt32 frames, bool replacing)
{
    if (frames <= 0 || inputs == nullptr || outputs == nullptr || inputs[0] == nullptr ||
        inputs[1] == nullptr || outputs[0] == nullptr || outputs[1] == nullptr)
        return;

    // At a setting that stands, the block runs in one piece.
    if (retunes.load(std::memory_order_acquire) == steadyKey) [[likely]]
        runners[replacing ? 0 : 1](loop, shaper, inputs, outputs, 0, frames);
    else
        processChanging(inputs, outputs, frames, replacing);
}

void CTirrow::processChanging(float** inputs, float** outputs, VstInt32 frames, bool replacing)
{
    // New coefficients cannot simply replace those of filters with signal in
    // them: what a high cutoff let through, a low one with resonance rings
    // out for tens of milliseconds, well above what either setting passes
    // when held. The filters keep running with the coefficients they have
    // while a second pair, started from their state as the new tuning would
    // hold it, runs with the new ones, and the output crossfades from the
    // first pair to the second; then the second carries on alone. A change
    // that arrives during a fade starts when it ends.
    // The count is read before the coefficients: a retune after this read
    // brings the next block here again. A pair caught while a retune wrote
    // it is left for the next block; this one runs on as it was.
    Tuning wanted;
    unsigned retunesNow = 0;
    const bool taken = takeLatest(wanted, retunesNow);
    for (VstInt32 done = 0; done < frames;)
    {
        const auto changed =
            reinterpret_cast<__m128>((wanted.f != loop.f) | (wanted.damp != loop.damp));
        if (taken && !fade.active && _mm_movemask_ps(changed) != 0)
            beginCrossfade(loop.low, loop.band, loop.f, wanted.f, wanted.damp);
        if (!fade.active)
        {
            if (taken)
            {
                loop.f = wanted.f;
                loop.damp = wanted.damp;
            }
            runners[replacing ? 0 : 1](loop, shaper, inputs, outputs, done, frames - done);
            done = frames;
            continue;
        }
        Block block{inputs[0] + done,
                    inputs[1] + done,
                    outputs[0] + done,
                    outputs[1] + done,
                    std::min(frames - done, fade.length - fade.done),
                    &shaper};
        (replacing ? kReplacingCrossfades : kAccumulatingCrossfades)[responseMask](
            block, loop, fade.to, fade.done, fade.length);
        fade.done += block.frames;
        done += block.frames;
        if (fade.done < fade.length)
            continue;
        // The new filters carry on alone.
        loop = fade.to;
        fade.active = false;
    }
    steadyKey = fade.active || !taken ? 1u : retunesNow;

    // A block that ended in a crossfade (the block loop clears its own).
    const LoopState& s = loop;
    const Float4 finite = finiteness(s.notch, s.low, s.high, s.band);
    const LoopState& t = fade.to;
    const Float4 fadeFinite = fade.active ? finiteness(t.notch, t.low, t.high, t.band) : Float4{};
    if (anyNotFinite(finite)) [[unlikely]]
        clearNonFinite(loop, finite);
    if (anyNotFinite(fadeFinite)) [[unlikely]]
        clearNonFinite(fade.to, fadeFinite);
}

void CTirrow::beginCrossfade(Lanes low, Lanes band, Lanes f, Lanes newF, Lanes newDamp)
{
    // A filter at rest (fresh, or cleared) takes new coefficients at once.
    const Lanes held =
        low * low + band * band + loop.firstLow * loop.firstLow + loop.firstBand * loop.firstBand;
    if (held[0] == 0.0f && held[1] == 0.0f)
        return;

    // The new filters start from the mean of the last frame's two passes:
    // the two differ by an alternation between the passes that the mean
    // (every response) cancels. Near the top of the cutoff range, where the
    // damping sits on its stability limit, it is as large as the signal (the
    // low-pass state twice the input, the band-pass state -1.4 times it).
    // Taken as it is, it would ring out as a burst.
    Lanes fadeLow = 0.5f * loop.firstLow + 0.5f * low;
    Lanes fadeBand = 0.5f * loop.firstBand + 0.5f * band;
    // The integrators keep their charge, not their level, when the cutoff
    // falls: the state shrinks by the ratio of the tunings. What a high
    // cutoff passed is there at the level of the signal, and a low cutoff's
    // resonance would ring it out for tens of milliseconds, far above what
    // that filter passes. When the cutoff rises the state is kept as it is.
    for (int c = 0; c < 2; ++c)
    {
        if (!(newF[c] < f[c]))
            continue;
        const float ratio = newF[c] / f[c];
        fadeLow[c] *= ratio;
        fadeBand[c] *= ratio;
    }
    fade.to.notch = fade.to.high = Lanes{};
    fade.to.low = fade.to.firstLow = fadeLow;
    fade.to.band = fade.to.firstBand = fadeBand;
    fade.to.f = newF;
    fade.to.damp = newDamp;
    fade.done = 0;
    fade.length = crossfadeFrames(filterSampleRate);
    fade.active = true;
}

// ---------------------------------------------------------------------------
// MIDI

VstInt32 CTirrow::processEvents(VstEvents* events)
{
    if (events == nullptr)
        return 1;
    for (VstInt32 i = 0; i < events->numEvents; ++i)
    {
        const VstEvent* event = vstEventAt(events, i);
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const auto status = static_cast<unsigned char>(midi->midiData[0]);
        if ((status & 0xF0) != 0xB0)
            continue;
        setControllers(midi->midiData[1] & 0x7F, midi->midiData[2] & 0x7F);
    }
    return 1;
}

void CTirrow::setControllers(VstInt32 controller, VstInt32 value)
{
    const VstInt32 index = controller - kFirstController;
    if (!isValidParam(index))
        return;
    setParameter(index, midiToFloat(value));
}

// ---------------------------------------------------------------------------
// Identity

VstInt32 CTirrow::canDo(char* text)
{
    if (text == nullptr)
        return -1;
    for (const char* capability : kCanDos)
        if (std::strcmp(text, capability) == 0)
            return 1;
    return -1;
}

bool CTirrow::getEffectName(char* name)
{
    return copyText(name, "Tirrow");
}

bool CTirrow::getVendorString(char* text)
{
    return copyText(text, "Quorlin-Audio");
}

bool CTirrow::getProductString(char* text)
{
    return copyText(text, "SV Filter");
}
