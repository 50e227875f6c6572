#include "CSoftShaper.h"
#include "CStateVariableFilter.h"
#include "CTirrow.h"
#include "EffectBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

constexpr int kBlock = 512;

std::vector<float> noiseBlock()
{
    std::vector<float> block(kBlock);
    uint32_t seed = 12345u;
    for (float& x : block)
    {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
    }
    return block;
}

// One channel of the filter effect's inner loop: the double-sampled step,
// two responses summed, then the soft shaper. Reported as time per sample.
void FilterStepWithShaper(benchmark::State& state)
{
    Quorlin::Fx::CStateVariableFilter filter(44100.0f);
    filter.setFrequency(0.6f);
    filter.setResonance(0.7f);
    Quorlin::Fx::CSoftShaper shaper;
    shaper.setDrive(0.5f);
    const std::vector<float> in = noiseBlock();
    std::vector<float> out(kBlock);

    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const Quorlin::Fx::SvfResponses r = filter.step(in[i]);
            out[i] = shaper.shape(r.low + r.band);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FilterStepWithShaper);

// The double-sampled recursion alone, for two channels as the effect runs
// them, keeping only the low-pass output: per frame, each channel's two
// passes are ten single-precision steps that each wait for the one before.
// No arrangement that keeps the output's bits can run faster than this, so
// it is the floor under TirrowEffect's cost. Reported as time per frame.
void FilterRecursionOnly(benchmark::State& state)
{
    Quorlin::Fx::CStateVariableFilter filter(44100.0f);
    filter.setFrequency(0.6f);
    filter.setResonance(0.7f);
    const float f = filter.f, damp = filter.damp;
    Quorlin::Fx::CStateVariableFilter::State left, right;
    const std::vector<float> inLeft = noiseBlock();
    const std::vector<float> inRight(inLeft.rbegin(), inLeft.rend());
    std::vector<float> outLeft(kBlock), outRight(kBlock);

    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            outLeft[i] = Quorlin::Fx::CStateVariableFilter::step(left, f, damp, inLeft[i]).low;
            outRight[i] = Quorlin::Fx::CStateVariableFilter::step(right, f, damp, inRight[i]).low;
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FilterRecursionOnly);

// The whole effect's processReplacing, without a host around it, over one
// second of each bench signal in blocks of the given size: the default
// program (low-pass) and program 9 (all five responses, full drive). Reported
// as time per stereo frame; blocks of 16 against blocks of 512 show the cost
// of each call.
void TirrowEffect(benchmark::State& state, bench_signals::Kind kind, VstInt32 program)
{
    const auto block = static_cast<VstInt32>(state.range(0));
    constexpr int kFrames = 44100;
    CTirrow effect(nullptr);
    effect.setProgram(program);
    effect.setBlockSize(block);
    effect.resume();
    bench_signals::Stereo in = bench_signals::make(kind, kFrames);
    bench_signals::timeBlocks(state, effect, in, block);
}

// The same with the cutoff moved before every block, as a host's automation
// moves it: each change crossfades in over 2 ms (88 frames), during which two
// pairs of filters run.
struct CutoffAutomated
{
    CTirrow& effect;
    int blocks = 0;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames)
    {
        effect.setParameter(CTirrow::kCutoff, (++blocks & 1) != 0 ? 0.6f : 0.7f);
        effect.processReplacing(inputs, outputs, frames);
    }
};

void TirrowCutoffAutomated(benchmark::State& state)
{
    const auto block = static_cast<VstInt32>(state.range(0));
    CTirrow effect(nullptr);
    effect.setBlockSize(block);
    effect.resume();
    bench_signals::Stereo in = bench_signals::make(bench_signals::Kind::Music, 44100);
    CutoffAutomated automated{effect};
    bench_signals::timeBlocks(state, automated, in, block);
}
BENCHMARK(TirrowCutoffAutomated)->Arg(512)->Arg(64);

using bench_signals::Kind;
BENCHMARK_CAPTURE(TirrowEffect, music, Kind::Music, 0)->Arg(512)->Arg(16);
BENCHMARK_CAPTURE(TirrowEffect, white_noise, Kind::WhiteNoise, 0)->Arg(512)->Arg(16);
BENCHMARK_CAPTURE(TirrowEffect, burst_then_silence, Kind::BurstSilence, 0)->Arg(512)->Arg(16);
BENCHMARK_CAPTURE(TirrowEffect, decaying_tone, Kind::DecayingTone, 0)->Arg(512)->Arg(16);
BENCHMARK_CAPTURE(TirrowEffect, music_program9, Kind::Music, 9)->Arg(512)->Arg(16);

} // namespace
