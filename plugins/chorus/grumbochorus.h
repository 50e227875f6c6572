#pragma once

#include "SaturationTable.h"
#include "apFDelay.h"
#include "apLFO.h"
#include "grumboFilter.h"

#include "audioeffectx.h"

#include <atomic>
#include <memory>

// GrumboChorus: a stereo chorus. Each channel has a 30 ms delay line read by
// two taps swept a quarter cycle apart by one LFO; each line is fed by its own
// channel and a tenth of the other channel's wet signal, saturated and
// band-passed; dry and wet are mixed at equal power.
class grumbochorus : public AudioEffectX
{
public:
    static constexpr VstInt32 kNumParams = 3;
    enum Param : VstInt32
    {
        kDepth,
        kSpeed,
        kMixture,
    };

    explicit grumbochorus(audioMasterCallback audioMaster);
    ~grumbochorus() override;

    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    // As processReplacing, but adds to the outputs.
    void process(float** inputs, float** outputs, VstInt32 frames) override;

    // Values are clamped to 0..1 (NaN counts as 1); other indices are ignored.
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;

    void suspend() override {}
    // Clears both delay lines and both feedback filters.
    void resume() override;

    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 0x10000; }

    float saturate(float x) const { return saturationTable.saturate(x); }

    // Whether the block loop runs its AVX2 build, which it does by default
    // on a processor that has AVX2; both give the same output. Answers
    // whether it is in use.
    bool useAvx2(bool wanted)
    {
        avx2 = wanted && __builtin_cpu_supports("avx2");
        changes.fetch_add(1, std::memory_order_release); // the next block plans again
        return avx2;
    }

    // The smoothed values, for whoever needs to see how far they have glided.
    float currentDryGain() const { return dryGain; }
    float currentWetGain() const { return wetGain; }
    float currentModDepth() const { return modDepth; }
    float currentBaseDelay() const { return baseDelay; }
    const apLFO& oscillator() const { return *lfo; }

private:
    template <bool kReplacing> void doProcess(float** inputs, float** outputs, VstInt32 frames);
    template <bool kReplacing, bool kSettled, bool kShort>
    inline __attribute__((always_inline)) void processFrames(float** inputs, float** outputs,
                                                             VstInt32 frames);
    // The same loop compiled for processors with AVX2: the three-operand
    // instructions save most register copies. The arithmetic is the same
    // (no fused multiply-adds), so is the output.
    template <bool kReplacing, bool kSettled>
    __attribute__((target("avx2"))) void processFramesAvx2(float** inputs, float** outputs,
                                                           VstInt32 frames);
    template <bool kReplacing, bool kSettled>
    void processFramesBaseline(float** inputs, float** outputs, VstInt32 frames);
    // Settled blocks of up to 16 frames, as hosts that cut their buffers
    // small send them, in a build of their own: the block loop's set-up and
    // its final stores, the larger part of such a call's cost beyond its
    // frames, take fewer steps without the pipeline's steady loop beside
    // them, and a block of four groups runs as straight code.
    template <bool kReplacing>
    __attribute__((target("avx2"))) void processShortAvx2(float** inputs, float** outputs,
                                                          VstInt32 frames);

    bool avx2 = false; // whether the processor has it
    float params[kNumParams] = {};
    // Where the smoothed values glide to, from the parameters: wet gain, dry
    // gain, sweep depth and base delay in milliseconds.
    alignas(16) float targets[4] = {};
    std::unique_ptr<apLFO> lfo;
    std::unique_ptr<apFDelay> delayL, delayR;
    std::unique_ptr<grumboFilter> filterL, filterR;
    float dryGain = 0.0f;
    float wetGain = 0.0f;
    float modDepth = 0.0f;
    float baseDelay = 0.0f;
    double lastSampleRate = 0.0;
    // What planBlocks() worked out for the block loop: whether it runs
    // settled (which stands until a parameter or the rate changes; until
    // then every block works it out again), whether its groups may read the
    // next group's taps early, and the floor of its plain dry product.
    void planBlocks();
    // Counts the changes made outside the block loop (parameters, the
    // choice of build); a block plans again when the count differs from the
    // one its plan was made at. Only the block loop writes the plan, so a
    // change that another thread makes while a block plans is not lost.
    std::atomic<unsigned> changes{0};
    unsigned plannedAt = 0;
    bool settledRun = false;
    bool settledAhead = false;
    // Up to how many frames a settled block runs in the short build (which
    // reads every group's taps a group early and needs AVX2): 16, or 0
    // where it may not.
    VstInt32 settledShortFrames = 0;
    int32_t settledPlainDry = 0;
    // Whether the feedback filters last met a sum near zero (silence does):
    // the block loop then starts with the offset on every step.
    bool feedbackNearZero = false;
    // The feedback filters as the block loop runs them, the left channel in
    // the first column and the right in the second: the rows b0, b2, a1, a2
    // (taken from filterL and filterR whenever the rate sets them) and the
    // state x1, x2, y1, y2. The filters themselves only work out the
    // coefficients.
    alignas(16) float feedbackRows[8][4] = {};
    void takeFeedbackCoefficients();
    SaturationTable saturationTable;

    // Copies of the two tables for the block loop, so that an entry and the
    // one after it are neighbours in memory: the LFO's cycle followed by
    // its first quarter and one more entry (the quarter-cycle output reads
    // there without wrapping), and the saturation curve with its last entry
    // repeated.
    static constexpr int kSineEntries = apLFO::kTableSize + apLFO::kTableSize / 4 + 1;
    float sineTable[kSineEntries];
    float curveTable[SaturationTable::kSize + 1];
};
