// What a user waits for each time an editor opens: a second and later open
// of every editor, in every format, timed in CPU time of this process (the X
// server's work is not counted): open, the first draw, close.
//
// - VST 2 (Grizzbox2, Tirrow, GrumboChorus): effEditOpen into a host window,
//   one effEditIdle (which draws: the window's first expose is queued by the
//   time effEditOpen returns), effEditClose.
// - Audio Unit views (Tirrow, GrumboChorus): the view component opened and
//   built in the host's window, one pass of the event loop (the first draw),
//   the view component closed; the effect instance stays open.
// - LV2 UIs (all three): instantiated in the host's window, one idle,
//   cleaned up; an instance of the plug-in stays open, as in a host.
//
// Needs an X display. The bundles are loaded from FX_BUNDLE_DIR (default:
// build/bundles beside this program). Under callgrind, collect only the
// cycles with --collect-atstart=no --toggle-collect='*OpenCycle*'.
#include "bundle_dir.h"
#include <AudioUnit/AudioUnit.h>
#include <AudioUnit/AudioUnitCarbonView.h>
#include <Carbon/Carbon.h>
#include <CoreFoundation/CoreFoundation.h>

#include "aeffect.h"
#include "aeffectx.h"
#include "fxwindow/window.h"

#include "UridList.h"
#include "XHostWindow.h"
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <unistd.h>
// Xlib's Status macro would hide the window layer's.
#undef Status

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kHostWidth = 600;
constexpr int kHostHeight = 400;

std::string ModulePath(const std::string& name, const char* extension)
{
    return BundleDir() + "/" + name + "." + extension + "/Contents/x86_64-linux/" + name + ".so";
}

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Opens once untimed (the first open may decode the pictures), then times
// each further open in CPU time.
__attribute__((noinline)) void OpenCycle(const std::function<void()>& cycle)
{
    cycle();
}

void TimeOpens(benchmark::State& state, const std::function<void()>& cycle)
{
    OpenCycle(cycle);
    for (auto _ : state)
    {
        const double start = CpuSeconds();
        OpenCycle(cycle);
        state.SetIterationTime(CpuSeconds() - start);
    }
}

// ---- VST 2 --------------------------------------------------------------------

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

void VstEditor(benchmark::State& state, const char* name)
{
    using PluginMain = AEffect* (*)(audioMasterCallback);
    void* library = dlopen(ModulePath(name, "vst").c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto main =
        library ? reinterpret_cast<PluginMain>(dlsym(library, "VSTPluginMain")) : nullptr;
    const XHostWindow host(kHostWidth, kHostHeight);
    AEffect* effect = main ? main(HostCallback) : nullptr;
    if (!effect || !host)
    {
        state.SkipWithError("needs the VST bundle and an X display");
        return;
    }
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    TimeOpens(state,
              [&]
              {
                  effect->dispatcher(effect, effEditOpen, 0, 0, host.handle(), 0.0f);
                  effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
                  effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
              });
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

BENCHMARK_CAPTURE(VstEditor, Grizzbox2, "Grizzbox2")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VstEditor, Tirrow, "Tirrow")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VstEditor, GrumboChorus, "GrumboChorus")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ---- Audio Unit views -----------------------------------------------------------

void AuView(benchmark::State& state, const char* name, OSType subtype)
{
    static bool registered = false;
    if (!registered)
    {
        SInt32 count = 0;
        FxRegisterComponentsFromBundle((BundleDir() + "/Tirrow.component").c_str(), &count);
        FxRegisterComponentsFromBundle((BundleDir() + "/GrumboChorus.component").c_str(), &count);
        registered = true;
    }
    (void)name;
    const ComponentDescription looking{kAudioUnitType_Effect, subtype, 0x716F524C, 0, 0};
    const Component found = FindNextComponent(nullptr, &looking);
    AudioUnit unit = nullptr;
    if (found == nullptr || OpenAComponent(found, &unit) != noErr)
    {
        state.SkipWithError("needs the component bundle");
        return;
    }
    ComponentDescription viewDescription{};
    UInt32 size = sizeof viewDescription;
    AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0,
                         &viewDescription, &size);
    const Component viewComponent = FindNextComponent(nullptr, &viewDescription);
    const XHostWindow host(kHostWidth, kHostHeight);
    fxwin::Status status = fxwin::Status::success;
    std::unique_ptr<fxwin::Window> content =
        host ? fxwin::Window::createX11(reinterpret_cast<uintptr_t>(host.handle()), kHostWidth,
                                        kHostHeight, "", &status)
             : nullptr;
    WindowRef window = nullptr;
    ControlRef root = nullptr;
    if (viewComponent == nullptr || !content ||
        FxCreateWindowRef(content.get(), 0, &window) != noErr ||
        GetRootControl(window, &root) != noErr)
    {
        state.SkipWithError("needs the view component and an X display");
        CloseComponent(unit);
        return;
    }
    const Float32Point location = {0.0f, 0.0f};
    const Float32Point room = {static_cast<Float32>(kHostWidth), static_cast<Float32>(kHostHeight)};
    TimeOpens(state,
              [&]
              {
                  AudioUnitCarbonView view = nullptr;
                  ControlRef pane = nullptr;
                  if (OpenAComponent(viewComponent, &view) != noErr)
                      return;
                  AudioUnitCarbonViewCreate(view, unit, window, root, &location, &room, &pane);
                  RunCurrentEventLoop(0.0);
                  CloseComponent(view);
              });
    DisposeWindow(window);
    content.reset();
    CloseComponent(unit);
}

BENCHMARK_CAPTURE(AuView, Tirrow, "Tirrow", 0x71546972)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AuView, GrumboChorus, "GrumboChorus", 0x71477263)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ---- LV2 UIs --------------------------------------------------------------------

void WritePort(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

void Lv2Ui(benchmark::State& state, const char* name)
{
    using PluginDescriptor = const LV2_Descriptor* (*)(uint32_t);
    using UiDescriptor = const LV2UI_Descriptor* (*)(uint32_t);
    const std::string bundle = BundleDir() + "/" + name + ".lv2/";
    void* library = dlopen(ModulePath(name, "lv2").c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto pluginEntry =
        library ? reinterpret_cast<PluginDescriptor>(dlsym(library, "lv2_descriptor")) : nullptr;
    const auto uiEntry =
        library ? reinterpret_cast<UiDescriptor>(dlsym(library, "lv2ui_descriptor")) : nullptr;
    const LV2_Descriptor* plugin = pluginEntry ? pluginEntry(0) : nullptr;
    const LV2UI_Descriptor* ui = uiEntry ? uiEntry(0) : nullptr;
    const XHostWindow host(kHostWidth, kHostHeight);
    if (!plugin || !ui || !host)
    {
        state.SkipWithError("needs the LV2 bundle and an X display");
        return;
    }
    std::vector<std::string> uris;
    LV2_URID_Map map = {&uris, MapUri};
    const LV2_Feature mapFeature = {LV2_URID__map, &map};
    const LV2_Feature* const pluginFeatures[] = {&mapFeature, nullptr};
    LV2_Handle instance = plugin->instantiate(plugin, 44100.0, bundle.c_str(), pluginFeatures);
    const LV2_Feature parent = {LV2_UI__parent, host.handle()};
    const LV2_Feature* const features[] = {&parent, nullptr};
    const auto* idle =
        static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
    TimeOpens(state,
              [&]
              {
                  LV2UI_Widget widget = nullptr;
                  LV2UI_Handle handle = ui->instantiate(ui, plugin->URI, bundle.c_str(), WritePort,
                                                        nullptr, &widget, features);
                  if (!handle)
                      return;
                  if (idle)
                      idle->idle(handle);
                  ui->cleanup(handle);
              });
    if (instance)
        plugin->cleanup(instance);
}

BENCHMARK_CAPTURE(Lv2Ui, Grizzbox2, "Grizzbox2")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Lv2Ui, Tirrow, "Tirrow")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Lv2Ui, GrumboChorus, "GrumboChorus")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
