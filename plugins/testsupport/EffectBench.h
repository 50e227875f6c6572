// Times a whole effect's processReplacing, without a host around it, over a
// bench signal in blocks of a given size, and reports the time per stereo
// frame (counter "per_frame"): blocks of 16 against blocks of 512 show the
// cost of each call.
#pragma once

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench_signals
{

template <class Effect>
void timeBlocks(benchmark::State& state, Effect& effect, Stereo& in, int block)
{
    const int frames = static_cast<int>(in.left.size());
    std::vector<float> outL(in.left.size()), outR(in.right.size());
    for (auto _ : state)
    {
        for (int offset = 0; offset < frames; offset += block)
        {
            float* inputs[2] = {in.left.data() + offset, in.right.data() + offset};
            float* outputs[2] = {outL.data() + offset, outR.data() + offset};
            effect.processReplacing(inputs, outputs, std::min(block, frames - offset));
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace bench_signals
