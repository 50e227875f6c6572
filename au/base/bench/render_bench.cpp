// What the base layer costs per render call: a pass-through unit pulling a
// callback input, rendered through the Component Manager as a host does.
#include "AUBase.h"

#include <benchmark/benchmark.h>

#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Defined only where the SSE control-register header is included, and it guards the save and
// restore of that register around the timed loop.
#define FX_BENCH_MXCSR 1
#endif

namespace
{

class PassThrough : public AUBase
{
public:
    // The unit has one input bus and one output bus, so GetInput(0) in Render names its only
    // input.
    explicit PassThrough(ComponentInstance instance) : AUBase(instance, 1, 1) {}
    bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) override
    {
        // Stream formats count as writable only while the unit is uninitialised.
        return !IsInitialized();
    }
    OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& stamp,
                    UInt32 frames) override
    {
        // Render only pulls the callback input into the output, so the time measured is the
        // layer's pull and buffer handling and not any signal processing.
        return GetInput(0)->PullInput(flags, stamp, 0, frames);
    }
};

// This input callback writes nothing and always returns noErr, so producing the input costs almost
// nothing in the measurement.
OSStatus Silence(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                 AudioBufferList*)
{
    return noErr;
}

AudioUnit OpenPassThrough()
{
    // The static initialiser registers the component once per process, and each benchmark run
    // opens a fresh instance of it.
    static Component component = []
    {
        const ComponentDescription description{kAudioUnitType_Effect, 0x70617373, 0x71426E63, 0, 0};
        return FxRegisterComponent(&description, ComponentEntryPoint<PassThrough>::Dispatch,
                                   "Bench: pass-through", 1);
    }();
    AudioUnit unit = OpenComponent(component);
    // Connects Silence as the input of bus 0 before the unit is initialised.
    const AURenderCallbackStruct callback{Silence, nullptr};
    AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                         &callback, sizeof callback);
    AudioUnitInitialize(unit);
    return unit;
}

// Arguments: frames per call, whether the caller gives its memory, and
// whether the host renders with flush-to-zero and denormals-are-zero set
// (as many hosts do on their audio threads).
void RenderCall(benchmark::State& state)
{
    AudioUnit unit = OpenPassThrough();
    const auto frames = static_cast<UInt32>(state.range(0));
    const bool callerMemory = state.range(1) != 0;
#ifdef FX_BENCH_MXCSR
    // Saves the caller's control word so it can be restored after the loop. When range(2) is
    // non-zero, bits are OR-ed onto the saved word to get the host-style mode.
    const unsigned int hostMode = _mm_getcsr();
    if (state.range(2) != 0)
        _mm_setcsr(hostMode | 0x8040u);
#endif
    // This is caller-owned sample memory, and it is handed to the unit only when range(1) is
    // non-zero.
    std::vector<Float32> left(frames), right(frames);
    // AudioBufferList declares one inline AudioBuffer, so a list with two buffers is built in a
    // byte vector sized for two.
    std::vector<std::byte> listBytes(FxAudioBufferListSize(2));
    auto& list = *reinterpret_cast<AudioBufferList*>(listBytes.data());
    AudioTimeStamp stamp{};
    for (auto _ : state)
    {
        // Every field is refilled on each iteration, because a render given null data addresses
        // can write the unit's own buffer addresses back into the list.
        list.mNumberBuffers = 2;
        for (UInt32 c = 0; c < 2; ++c)
        {
            list.mBuffers[c].mNumberChannels = 1;
            // Each buffer holds frames 32-bit samples, so 512 frames give 2048 bytes.
            list.mBuffers[c].mDataByteSize = frames * 4;
        }
        list.mBuffers[0].mData = callerMemory ? left.data() : nullptr;
        list.mBuffers[1].mData = callerMemory ? right.data() : nullptr;
        AudioUnitRenderActionFlags flags = 0;
        // DoNotOptimize keeps the returned status live, so the render call cannot be dropped.
        benchmark::DoNotOptimize(AudioUnitRender(unit, &flags, &stamp, 0, frames, &list));
        // Advancing the sample time by each call's frame count makes consecutive renders
        // contiguous.
        stamp.mSampleTime += frames;
    }
#ifdef FX_BENCH_MXCSR
    _mm_setcsr(hostMode);
#endif
    // Throughput is counted in frames: iterations times frames per call.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
    CloseComponent(unit);
}

} // namespace

// Covers two slice sizes with caller memory, unit-provided memory at 512 and 16 frames, and the
// 16-frame case again with the host control-word mode set.
BENCHMARK(RenderCall)
    ->Args({64, 1, 0})
    ->Args({512, 1, 0})
    ->Args({512, 0, 0})
    ->Args({16, 0, 0})
    ->Args({16, 0, 1});
