#pragma once

#include "CSoftShaper.h"
#include "CStateVariableFilter.h"

#include "audioeffectx.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Tirrow: a stereo state-variable filter whose low-pass, band-pass,
// high-pass, notch and peak responses are switched on in any combination and
// summed, followed by a soft-saturation drive. Eight parameters, sixteen
// programs, MIDI controllers 50..57 for the parameters.
class CTirrow : public AudioEffectX
{
public:
    static constexpr VstInt32 kNumPrograms = 16;
    static constexpr VstInt32 kNumParams = 8;
    static constexpr int kNumResponses = 5;
    static constexpr int kProgramNameSize = 256;
    // The maker's web address: the last factory program's name, and where
    // the editor's logo leads.
    static constexpr const char* kMakerAddress = "www.quorlin.example";

    enum Param : VstInt32
    {
        kCutoff,
        kResonance,
        kDrive,
        kLowPass,
        kBandPass,
        kHighPass,
        kNotch,
        kPeak,
    };

    struct Program
    {
        char name[kProgramNameSize];
        float values[kNumParams];
    };

    explicit CTirrow(audioMasterCallback audioMaster);
    ~CTirrow() override;

    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    void process(float** inputs, float** outputs, VstInt32 frames) override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;

    void setProgram(VstInt32 program) override;
    void getProgramName(char* name) override;
    // Names longer than 255 characters are cut to 255.
    void setProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;

    void setSampleRate(float sampleRate) override;
    // Both through the setters above, so the filters follow the rate.
    void setBlockSizeAndSampleRate(VstInt32 blockSize, float sampleRate) override
    {
        setBlockSize(blockSize);
        setSampleRate(sampleRate);
    }

    // Control changes 50..57 on any channel set parameters 0..7; always 1.
    VstInt32 processEvents(VstEvents* events) override;

    VstInt32 canDo(char* text) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 0x10003; }
    VstInt32 getPlugCategory() override { return kPlugCategEffect; }
    bool setBypass(bool) override { return false; }

    void createPresets();
    void setControllers(VstInt32 controller, VstInt32 value);
    // value / 127 in single precision: 64 and up switch a switch on.
    static float midiToFloat(VstInt32 value) { return static_cast<float>(value) * (1.0f / 127.0f); }

    // A program record as it stands (edits write through into it); null
    // outside 0..15.
    const Program* programRecord(VstInt32 index) const
    {
        return static_cast<uint32_t>(index) < kNumPrograms ? &programs[index] : nullptr;
    }

    // Both channels' values side by side: left in lane 0, right in lane 1.
    typedef float Lanes __attribute__((vector_size(16)));

    // A pair of filters as the block loop works with it, kept in this form
    // between blocks: the state (lanes 2 and 3 zero between blocks), the
    // coefficients it runs with, and the state after the first pass of the
    // last frame.
    struct LoopState
    {
        Lanes notch, low, high, band;
        Lanes f, damp;
        Lanes firstLow, firstBand;
    };

    // The shapers' k as the block loops take it, left in lane 0: k + 1 in
    // single precision and k in double precision.
    typedef double WideLanes __attribute__((vector_size(16)));
    struct ShaperLanes
    {
        Lanes kPlusOne;
        WideLanes k;
    };

    // A block loop for one combination of responses: the frames from offset
    // through offset + frames - 1 of the host's buffers.
    using BlockRunner = void (*)(LoopState&, const ShaperLanes&, float* const* inputs,
                                 float* const* outputs, VstInt32 offset, VstInt32 frames);

private:
    void doProcess(float** inputs, float** outputs, VstInt32 frames, bool replacing);
    // A block in which new coefficients arrive or a crossfade runs.
    void processChanging(float** inputs, float** outputs, VstInt32 frames, bool replacing);
    // New coefficients for filters with the state low and band that ran with
    // the cutoff coefficient f: a crossfade to a second pair of filters with
    // them, or, for filters at rest, nothing (they take them at once).
    void beginCrossfade(Lanes low, Lanes band, Lanes f, Lanes newF, Lanes newDamp);
    // Takes the filters' new f and damp into latest, after a change of cutoff,
    // resonance or rate.
    void retune();
    struct Tuning
    {
        Lanes f, damp;
    };
    // A copy of latest as one retune left it, and the count it was taken at;
    // false when a retune wrote it meanwhile (a cutoff from one setting with
    // the damping of another can be unstable).
    bool takeLatest(Tuning& tuning, unsigned& count) const;

    float filterSampleRate;
    std::unique_ptr<Program[]> programs;
    float params[kNumParams] = {};
    // The filters and shapers keep the settings; the block loop's copies of
    // what it needs (below) are made when a setting changes, not per block.
    std::unique_ptr<Quorlin::Fx::CStateVariableFilter> filters[2];
    bool switches[kNumResponses] = {};
    std::unique_ptr<Quorlin::Fx::CSoftShaper> shapers[2];
    // The switches as a mask (bit 0 low-pass .. bit 4 peak) and the block
    // loops for it (replacing, accumulating), the shapers' k and the filters'
    // latest f and damp, for the block loop.
    unsigned responseMask = 0;
    BlockRunner runners[2] = {};
    ShaperLanes shaper{};
    Tuning latest{};
    // Counts the retunes, in steps of 2, odd while one writes latest. A block
    // at a standing setting finds it equal to steadyKey, the count its
    // coefficients were taken at, which is odd (matches no finished retune)
    // while a crossfade runs, before the first block, or after a block that
    // met a retune being written: one comparison then tells it to run its
    // loop and nothing else.
    std::atomic<unsigned> retunes{0};
    unsigned steadyKey = 1;
    // The filters that run (their coefficients may differ from the filters'
    // own f and damp, the latest setting, while it is still to fade in).
    LoopState loop{};
    // A second pair of filters with new coefficients while the output
    // crossfades to it, and the frames of the fade done and in all.
    struct Crossfade
    {
        LoopState to{};
        int done = 0;
        int length = 0;
        bool active = false;
    } fade{};
};
