// What an instance costs a host before anyone opens an editor: creating and
// destroying instances of the built bundles as hosts do (Grizzbox2 through
// VSTPluginMain and effClose, Tirrow and GrumboChorus through their component
// entries), and the heap each instance holds while it lives, reported as the
// counter "heap_per_instance" (bytes, the average over 100 live instances).
// With an X display, BM_Grizzbox2EditorReopen times a second and later opens
// of the editor in CPU time: open, one idle (the first draw) and close.
//
// The bundles are loaded from FX_BUNDLE_DIR (default: build/bundles beside
// this program).
#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#include "aeffect.h"
#include "aeffectx.h"
#include "bundle_dir.h"

#include "XHostWindow.h"
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{

constexpr int kLiveInstances = 100;

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// ---- Grizzbox2, as a VST 2 host loads it ------------------------------------

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

using PluginMain = AEffect* (*)(audioMasterCallback);

PluginMain LoadGrizzbox2()
{
    static void* library =
        dlopen((BundleDir() + "/Grizzbox2.vst/Contents/x86_64-linux/Grizzbox2.so").c_str(),
               RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<PluginMain>(dlsym(library, "VSTPluginMain")) : nullptr;
}

AEffect* OpenGrizzbox2(PluginMain main)
{
    AEffect* effect = main(HostCallback);
    if (effect)
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    return effect;
}

void CloseGrizzbox2(AEffect* effect)
{
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

void BM_Grizzbox2Instance(benchmark::State& state)
{
    const PluginMain main = LoadGrizzbox2();
    if (!main)
    {
        state.SkipWithError("Grizzbox2.vst not found: build the bundles or set FX_BUNDLE_DIR");
        return;
    }
    for (auto _ : state)
    {
        AEffect* effect = OpenGrizzbox2(main);
        benchmark::DoNotOptimize(effect);
        CloseGrizzbox2(effect);
    }

    std::vector<AEffect*> live;
    const size_t before = HeapInUse();
    for (int i = 0; i < kLiveInstances; ++i)
        live.push_back(OpenGrizzbox2(main));
    const size_t after = HeapInUse();
    for (AEffect* effect : live)
        CloseGrizzbox2(effect);
    state.counters["heap_per_instance"] =
        static_cast<double>(after - before) / static_cast<double>(kLiveInstances);
}
BENCHMARK(BM_Grizzbox2Instance)->Unit(benchmark::kMicrosecond);

// A second and later open of the editor: what a user waits for each time.
void BM_Grizzbox2EditorReopen(benchmark::State& state)
{
    const PluginMain main = LoadGrizzbox2();
    const XHostWindow host(400, 300);
    if (!main || !host)
    {
        state.SkipWithError("needs Grizzbox2.vst and an X display");
        return;
    }
    AEffect* effect = OpenGrizzbox2(main);
    const auto openOnce = [&]
    {
        effect->dispatcher(effect, effEditOpen, 0, 0, host.handle(), 0.0f);
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    };
    openOnce(); // the first open may decode the pictures
    for (auto _ : state)
    {
        timespec start{}, end{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        openOnce();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
        state.SetIterationTime(static_cast<double>(end.tv_sec - start.tv_sec) +
                               1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec));
    }
    CloseGrizzbox2(effect);
}
BENCHMARK(BM_Grizzbox2EditorReopen)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- The Audio Unit bundles, through their component entries ----------------

Component FindEffect(const char* bundle, OSType subtype)
{
    SInt32 count = 0;
    if (FxRegisterComponentsFromBundle((BundleDir() + "/" + bundle).c_str(), &count) != noErr)
        return nullptr;
    const ComponentDescription looking{kAudioUnitType_Effect, subtype, 0x716F524C, 0, 0};
    return FindNextComponent(nullptr, &looking);
}

AudioUnit OpenEffect(Component component)
{
    AudioUnit unit = nullptr;
    return OpenAComponent(component, &unit) == noErr ? unit : nullptr;
}

void ComponentInstance(benchmark::State& state, const char* bundle, OSType subtype)
{
    const Component component = FindEffect(bundle, subtype);
    if (component == nullptr)
    {
        state.SkipWithError("bundle not found: build the bundles or set FX_BUNDLE_DIR");
        return;
    }
    for (auto _ : state)
    {
        AudioUnit unit = OpenEffect(component);
        benchmark::DoNotOptimize(unit);
        CloseComponent(unit);
    }

    std::vector<AudioUnit> live;
    const size_t before = HeapInUse();
    for (int i = 0; i < kLiveInstances; ++i)
        live.push_back(OpenEffect(component));
    const size_t after = HeapInUse();
    for (AudioUnit unit : live)
        CloseComponent(unit);
    state.counters["heap_per_instance"] =
        static_cast<double>(after - before) / static_cast<double>(kLiveInstances);
}

void BM_TirrowInstance(benchmark::State& state)
{
    ComponentInstance(state, "Tirrow.component", 0x71546972);
}
BENCHMARK(BM_TirrowInstance)->Unit(benchmark::kMicrosecond);

void BM_GrumboChorusInstance(benchmark::State& state)
{
    ComponentInstance(state, "GrumboChorus.component", 0x71477263);
}
BENCHMARK(BM_GrumboChorusInstance)->Unit(benchmark::kMicrosecond);

} // namespace
