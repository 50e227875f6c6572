#include "EffectBench.h"
#include "SaturationTable.h"
#include "apFDelay.h"
#include "apLFO.h"
#include "grumboFilter.h"
#include "grumbochorus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

constexpr int kBlock = 512;

// The chorus's work for one stereo frame with the blocks' own operations,
// one sample at a time: the LFO pair, four fractional delay reads, two
// saturations and two band-pass steps. Reported as time per frame.
void ChorusFrame(benchmark::State& state)
{
    const double rate = 44100.0;
    apLFO lfo;
    lfo.setSampleRate(rate);
    lfo.setSpeed(4.0f);
    apFDelay delayL, delayR;
    grumboFilter filterL, filterR;
    for (apFDelay* line : {&delayL, &delayR})
    {
        line->setSampleRate(rate);
        line->setMaxDelay(30.0f);
    }
    for (grumboFilter* filter : {&filterL, &filterR})
    {
        filter->setSampleRate(rate);
        filter->set(300.0f, 2500.0f);
    }
    const SaturationTable sat;

    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        inL[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        inR[i] = 0.5f * std::cos(0.031f * static_cast<float>(i));
    }
    const float modDepth = 8.0f, baseDelay = 18.0f, dry = 0.7071f, wet = 0.3928f;

    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            float a = 0.0f, b = 0.0f;
            lfo.get90Values(&a, &b);
            a *= modDepth;
            b *= modDepth;
            const float sumL = delayL.read(baseDelay + a) + delayL.read(baseDelay + b);
            const float sumR =
                delayR.read(baseDelay + modDepth - a) + delayR.read(baseDelay + modDepth - b);
            delayL.write(filterL.step(sat.saturate(2.0f * inL[i] - 0.1f * sumR)));
            delayR.write(filterR.step(sat.saturate(2.0f * inR[i] - 0.1f * sumL)));
            lfo.advance();
            outL[i] = inL[i] * dry + sumL * wet;
            outR[i] = inR[i] * dry + sumR * wet;
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ChorusFrame);

// The whole effect's processReplacing on noise, without a host around it:
// at its defaults, whose smoothed values settle, and with Depth moved every
// block, which keeps the delays gliding. Reported as time per stereo frame.
void ChorusEffect(benchmark::State& state, bool automated)
{
    grumbochorus effect(nullptr);
    effect.setSampleRate(44100.0f);
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    uint32_t seed = 1;
    for (int i = 0; i < kBlock; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        inL[i] = 0.5f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
        seed = seed * 1664525u + 1013904223u;
        inR[i] = 0.5f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    int block = 0;
    for (auto _ : state)
    {
        if (automated)
            effect.setParameter(grumbochorus::kDepth, (++block & 1) != 0 ? 0.3f : 0.5f);
        effect.processReplacing(inputs, outputs, kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(ChorusEffect, defaults, false);
BENCHMARK_CAPTURE(ChorusEffect, depth_automated, true);

// The whole effect over one second of each bench signal in blocks of the
// given size, at its defaults or at full depth. Reported as time per stereo
// frame; blocks of 16 against blocks of 512 show the cost of each call.
void ChorusSignal(benchmark::State& state, bench_signals::Kind kind, float depth = 0.4f)
{
    const auto block = static_cast<VstInt32>(state.range(0));
    constexpr int kFrames = 44100;
    grumbochorus effect(nullptr);
    effect.setSampleRate(44100.0f);
    effect.setParameter(grumbochorus::kDepth, depth);
    effect.resume();
    bench_signals::Stereo in = bench_signals::make(kind, kFrames);
    bench_signals::timeBlocks(state, effect, in, block);
}

using bench_signals::Kind;
BENCHMARK_CAPTURE(ChorusSignal, music, Kind::Music)->Arg(512)->Arg(16);
BENCHMARK_CAPTURE(ChorusSignal, white_noise, Kind::WhiteNoise)->Arg(512)->Arg(16);
BENCHMARK_CAPTURE(ChorusSignal, burst_then_silence, Kind::BurstSilence)->Arg(512)->Arg(16);
BENCHMARK_CAPTURE(ChorusSignal, decaying_tone, Kind::DecayingTone)->Arg(512)->Arg(16);
BENCHMARK_CAPTURE(ChorusSignal, burst_then_silence_full_depth, Kind::BurstSilence, 1.0f)->Arg(512);
BENCHMARK_CAPTURE(ChorusSignal, decaying_tone_full_depth, Kind::DecayingTone, 1.0f)->Arg(512);

} // namespace
