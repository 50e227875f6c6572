// Grizzbox2's signal path without its parameter handling: the drive into the
// clipping curve, the output level, the two resonant low-pass tone filters and
// the stomp switch, for one or two channels.
//
// Threads: the setters may run on one thread (a host's parameter or user
// interface thread) while another processes; each setting is shared as whole
// values, so neither side ever waits. The constructor, setSampleRate and clear
// run only while nothing is processed, as hosts guarantee for the calls that
// lead to them.
#pragma once

#include "dist_mxr.h"
#include "filter_2_pole_low_pass.h"

#include <emmintrin.h>

#include <atomic>

class FuzzChain
{
public:
    // fuzzAmount 0..1; level a linear amplitude; cutoff in Hz at the current
    // process-wide rate; stomp as for setStomp.
    FuzzChain(float fuzzAmount, float level, float cutoff, float stomp);
    ~FuzzChain();
    FuzzChain(const FuzzChain&) = delete;
    FuzzChain& operator=(const FuzzChain&) = delete;

    // Drive = 1 + 31.415926536 * amount; amount 0..1. Applies from the next block.
    void setFuzzAmount(float amount);
    // Output level, a linear amplitude. Applies from the next block.
    void setLevel(float amplitude);
    // Tone filter cutoff in Hz, against the process-wide rate as it is now.
    // A filter with signal in it crossfades to the new setting over a few
    // milliseconds (see the source); one at rest takes it at once.
    void setCutoff(float hertz);
    // 0 bypasses the chain; any other value, NaN included, turns it on. Acts
    // from the next frame (or group of frames) the chain begins, also inside a
    // block.
    void setStomp(float stomp);

    // Follows a change of the process-wide rate (a crossfade lasts the same
    // time at any rate); the caller sets the cutoff again to retune the filters.
    void setSampleRate(float rate);
    // Forgets the tone filters' history.
    void clear();

    // Whether a steady setting processes groups of frames at once, which needs
    // a processor with AVX2 and is the default on one. Both ways give the
    // same output to the bit; frame by frame is slower. Returns the way now
    // in effect. Only while nothing is processed.
    bool useFrameGroups(bool wanted);

    // A block at a setting that stands goes straight to the loop: one load
    // and one comparison here, and what the loop needs is in the lanes.
    void processMono(const float* in, float* out, int frames)
    {
        process<1>(in, in, out, out, frames);
    }
    // inR may be inL, and either input may be an output buffer.
    void processStereo(const float* inL, const float* inR, float* outL, float* outR, int frames)
    {
        process<2>(inL, inR, outL, outR, frames);
    }

private:
    // A tone filter's coefficients, as set_attr leaves them in its record.
    struct ToneCoefficients
    {
        double b1 = 0.0;
        double b2 = 0.0;
        double a0 = 0.0;
        bool operator==(const ToneCoefficients&) const = default;
    };

    // A filter's history: its last output and the one before.
    struct History
    {
        double y1 = 0.0;
        double y2 = 0.0;
    };

    // What the loops work with, left in the low lane and right in the high
    // one (in mono, both lanes the left channel's): the clipper's drive and
    // level, and a pair of tone filters' coefficients and history.
    struct ClipLanes
    {
        __m128d drive, level;
    };
    struct ToneLanes
    {
        __m128d b1, b2, a0;
        __m128d y1, y2;
    };
    // The same settings as the groups of frames use them, four frames of a
    // channel side by side: drive and level in every lane, the filters' a0
    // as [left left right right].
    struct GroupLanes
    {
        alignas(32) double drive[4];
        alignas(32) double level[4];
        alignas(32) double aZero[4];
    };

    template <int Channels>
    void process(const float* inL, const float* inR, float* outL, float* outR, int frames)
    {
        // Acquire: the records' new values are seen with the count that
        // follows them.
        if ((changes.load(std::memory_order_acquire) | Channels) == steadyKey) [[likely]]
            runSettled<Channels>(*this, inL, inR, outL, outR, frames);
        else
            processUnsettled<Channels>(inL, inR, outL, outR, frames);
    }
    // A block at a standing setting, in groups of frames.
    template <int Channels>
    [[gnu::noinline]] __attribute__((target("avx2"))) static void
    runSettled(FuzzChain& chain, const float* inL, const float* inR, float* outL, float* outR,
               int frames);
    // A block after a change, in a crossfade, or without frame groups.
    template <int Channels>
    [[gnu::noinline]] void processUnsettled(const float* inL, const float* inR, float* outL,
                                            float* outR, int frames);
    // The frames of a crossfade from the start of a block, and a change that
    // came during it; returns the first frame it did not process.
    template <int Channels>
    int processFade(const float* inL, const float* inR, float* outL, float* outR, int frames);
    // Takes what changed since the last block (new settings, another channel
    // count, a clear): reads the records, begins a tone change where one is
    // due and arranges the lanes for the channels.
    void settle(int channels, unsigned changesNow);
    // The lanes' history into the per-channel history, and back.
    void unpackLanes(int channels);
    void packLanes(int channels);
    // Reads the records' coefficient sets (see takeCoefficients) into latest.
    void takeLatest(int channels);
    // Moves each filter whose latest set differs from the one it runs with to
    // the new set: at once when it is at rest, else with a crossfade.
    void beginChange(int channels);
    void finishFade(int channels);
    // The record's current coefficients when they form one set (another
    // thread may be rewriting them), else the set last taken; stores what it
    // takes in last.
    static const ToneCoefficients& takeCoefficients(const filter_2_pole_low_pass_struct& lowpass,
                                                    ToneCoefficients& last);

    dist_mxr_struct distortion; // keeps no signal history: shared by both channels
    // Written by the setters.
    filter_2_pole_low_pass_struct lowpass[2];
    // Counts the setters' writes to the records in steps of kChangeStep: a
    // block reads them only when it has moved.
    static constexpr unsigned kChangeStep = 4;
    std::atomic<unsigned> changes{0};

    // Processing thread only. Between changes a block reads nothing but the
    // lanes; the per-channel fields below are brought up to date only when
    // something changes.
    // The count the lanes were set up at, with the channel count they hold
    // in the two low bits, while nothing else keeps a block from the groups'
    // loop (no crossfade, frame groups on); else 0, which no count with a
    // channel count in it matches.
    unsigned steadyKey = 0;
    GroupLanes group{};
    ClipLanes clip{};
    ToneLanes tone{};         // the running filters
    ToneLanes incomingTone{}; // in a crossfade, the filters fading in
    int laneChannels = 0;     // the channels the lanes hold; 0: to be set up
    unsigned seenChanges = 0;

    ToneCoefficients lastTaken[2];
    ToneCoefficients latest[2];
    ToneCoefficients running[2];
    History history[2];
    // A crossfade: the filters run with both the old and the new coefficients,
    // and the output moves from the one to the other.
    ToneCoefficients incoming[2];
    History incomingHistory[2];
    bool frameGroups;
    int fadeFrames = 1;
    int fadeDone = 0;
    bool fading = false;

    // 0.0 or 1.0; written by setStomp on any thread, read once per frame
    // or group of frames.
    std::atomic<float> stomp;
};
