// What hosts pay per call into the framework: the number formatters behind
// every parameter display, a display request through the record, and a
// 16-frame processing call through the record with each wrapper an effect
// can take (denormals flushed, MIDI at its frame) around an effect that does
// nothing, with the host's floating-point mode as most hosts leave it and
// with flush-to-zero already set.
#include "audioeffectx.h"
#include "flusheddenormals.h"
#include "timedevents.h"

#include <benchmark/benchmark.h>

#include <xmmintrin.h>

namespace
{

class DisplayEffect : public AudioEffectX
{
public:
    DisplayEffect() : AudioEffectX(nullptr, 1, 1) {}
    void processReplacing(float**, float**, VstInt32) override {}
    void getParameterDisplay(VstInt32, char* text) override { float2string(value, text, 8); }
    float value = 0.0f;
};

void BM_float2string(benchmark::State& state)
{
    DisplayEffect effect;
    char text[16];
    float value = -123.456f;
    for (auto _ : state)
    {
        effect.float2string(value, text, 8);
        benchmark::DoNotOptimize(text);
        value += 0.37f;
    }
}
BENCHMARK(BM_float2string);

void BM_int2string(benchmark::State& state)
{
    DisplayEffect effect;
    char text[16];
    VstInt32 value = -5000000;
    for (auto _ : state)
    {
        effect.int2string(value, text, 8);
        benchmark::DoNotOptimize(text);
        value += 7919;
    }
}
BENCHMARK(BM_int2string);

void BM_displayThroughRecord(benchmark::State& state)
{
    DisplayEffect effect;
    AEffect* record = effect.getAeffect();
    char text[16];
    for (auto _ : state)
    {
        record->dispatcher(record, effGetParamDisplay, 0, 0, text, 0.0f);
        benchmark::DoNotOptimize(text);
        effect.value += 0.01f;
    }
}
BENCHMARK(BM_displayThroughRecord);

class SilentEffect : public AudioEffectX
{
public:
    explicit SilentEffect(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, 1, 1)
    {
        setNumInputs(2);
        setNumOutputs(2);
    }
    void processReplacing(float** inputs, float**, VstInt32) override
    {
        benchmark::DoNotOptimize(inputs);
    }
};

// The host's mode for the call: the processor's default, or with
// flush-to-zero and denormals-are-zero set as some hosts run.
template <class Effect> void ProcessCalls(benchmark::State& state)
{
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr(state.range(0) ? saved | 0x8040u : saved & ~0x8040u);
    Effect effect(nullptr);
    AEffect* record = effect.getAeffect();
    float buffer[2][16] = {};
    float* channels[] = {buffer[0], buffer[1]};
    for (auto _ : state)
        record->processReplacing(record, channels, channels, 16);
    _mm_setcsr(saved);
}
BENCHMARK_TEMPLATE(ProcessCalls, SilentEffect)->ArgName("hostFlushes")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(ProcessCalls, FlushedDenormals<SilentEffect>)
    ->ArgName("hostFlushes")
    ->Arg(0)
    ->Arg(1);
BENCHMARK_TEMPLATE(ProcessCalls, TimedEvents<SilentEffect>)->ArgName("hostFlushes")->Arg(0);
BENCHMARK_TEMPLATE(ProcessCalls, FlushedDenormals<TimedEvents<SilentEffect>>)
    ->ArgName("hostFlushes")
    ->Arg(0)
    ->Arg(1);

// The two halves of the mode's save and restore on their own: reading the
// mode, and writing it.
void BM_modeRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(_mm_getcsr());
}
BENCHMARK(BM_modeRead);

void BM_modeWrite(benchmark::State& state)
{
    const unsigned int saved = _mm_getcsr();
    for (auto _ : state)
    {
        _mm_setcsr(saved | 0x8040u);
        _mm_setcsr(saved);
    }
    benchmark::ClobberMemory();
}
BENCHMARK(BM_modeWrite);

} // namespace
