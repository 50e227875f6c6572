// What a host pays per call into each effect through the two entries built
// from the same effect class: the VST 2 record's processReplacing and the
// LV2 plug-in's run(), at 16 and 512 frames a call. Both load the built
// bundles as hosts load them, run the effect at its default settings on the
// same noise, and report time per call ("per_call") and per stereo frame
// ("per_stereo_frame"). At 16 frames the difference between the two entries
// of one effect is the LV2 adapter's own cost per call; the difference
// between 16 and 512 frames a call is the per-call cost of everything.
//
// The bundles are loaded from FX_BUNDLE_DIR (default: build/bundles beside
// this program). Time with a Release build; take the minimum of repetitions
// on a shared machine (--benchmark_repetitions=9).
#include "UridList.h"
#include "aeffectx.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr double kRate = 44100.0;
// The noise the calls walk through, a second long.
constexpr size_t kSignalFrames = 44100;

std::string ModulePath(const std::string& name, const char* extension)
{
    std::string dir;
    if (const char* set = std::getenv("FX_BUNDLE_DIR"))
        dir = set;
    else
    {
        char self[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        const std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
        dir = path.substr(0, path.find_last_of('/')) + "/../bundles";
    }
    return dir + "/" + name + "." + extension + "/Contents/x86_64-linux/" + name + ".so";
}

std::vector<float> Noise(unsigned seed)
{
    std::vector<float> signal(kSignalFrames);
    for (float& sample : signal)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = 0.5f * (static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f);
    }
    return signal;
}

// Two channels of noise copied a block at a time into the input buffers,
// from where the last call ended (the same host work for every entry), and
// room for the output.
class Signal
{
public:
    explicit Signal(size_t frames) : frames(frames), noise{Noise(1), Noise(2)}
    {
        for (size_t c = 0; c < 2; ++c)
        {
            in[c].resize(frames);
            out[c].resize(frames);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
    }

    void advance()
    {
        position = position + 2 * frames > kSignalFrames ? 0 : position + frames;
        for (size_t c = 0; c < 2; ++c)
            std::copy_n(noise[c].data() + position, frames, inputs[c]);
    }

    const size_t frames;
    float* inputs[3] = {};
    float* outputs[3] = {};

private:
    std::vector<float> noise[2];
    std::vector<float> in[2];
    std::vector<float> out[2];
    size_t position = 0;
};

void Report(benchmark::State& state, size_t frames)
{
    const auto calls = static_cast<double>(state.iterations());
    state.counters["per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_stereo_frame"] =
        benchmark::Counter(calls * static_cast<double>(frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- VST 2 ----------------------------------------------------------------------

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

AEffect* OpenVst(const char* name)
{
    using PluginMain = AEffect* (*)(audioMasterCallback);
    void* library = dlopen(ModulePath(name, "vst").c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto main =
        library ? reinterpret_cast<PluginMain>(dlsym(library, "VSTPluginMain")) : nullptr;
    return main ? main(HostCallback) : nullptr;
}

void Vst(benchmark::State& state, const char* name)
{
    const auto frames = static_cast<size_t>(state.range(0));
    AEffect* effect = OpenVst(name);
    if (!effect)
    {
        state.SkipWithError("needs the VST bundle");
        return;
    }
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    effect->dispatcher(effect, effSetBlockSize, 0, static_cast<VstIntPtr>(frames), nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    Signal signal(frames);
    for (auto _ : state)
    {
        signal.advance();
        effect->processReplacing(effect, signal.inputs, signal.outputs,
                                 static_cast<VstInt32>(frames));
    }
    Report(state, frames);
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

// ---- LV2 --------------------------------------------------------------------------

// The controls are connected to the effect's defaults (as its VST entry
// answers them), so that both entries run the same settings; the MIDI input
// of an effect that takes MIDI holds an empty sequence, as most runs find it.
// Some hosts connect every port again before each run (with the same
// buffers); reconnect says whether this host does.
void Lv2(benchmark::State& state, const char* name, bool reconnect)
{
    const auto frames = static_cast<size_t>(state.range(0));
    using Entry = const LV2_Descriptor* (*)(uint32_t);
    void* library = dlopen(ModulePath(name, "lv2").c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        library ? reinterpret_cast<Entry>(dlsym(library, "lv2_descriptor")) : nullptr;
    const LV2_Descriptor* plugin = entry ? entry(0) : nullptr;
    AEffect* defaults = OpenVst(name);
    if (!plugin || !defaults)
    {
        state.SkipWithError("needs the LV2 and VST bundles");
        return;
    }
    std::vector<std::string> uris;
    LV2_URID_Map map = {&uris, MapUri};
    const LV2_Feature mapFeature = {LV2_URID__map, &map};
    const LV2_Feature* const features[] = {&mapFeature, nullptr};
    LV2_Handle instance = plugin->instantiate(plugin, kRate, "", features);
    if (!instance)
    {
        state.SkipWithError("the plug-in could not be instantiated");
        return;
    }

    Signal signal(frames);
    const auto inputs = static_cast<uint32_t>(defaults->numInputs);
    const auto outputs = static_cast<uint32_t>(defaults->numOutputs);
    std::vector<float> controls;
    for (VstInt32 i = 0; i < defaults->numParams; ++i)
        controls.push_back(defaults->getParameter(defaults, i));
    defaults->dispatcher(defaults, effClose, 0, 0, nullptr, 0.0f);
    LV2_Atom_Sequence midi{};
    midi.atom.size = sizeof(LV2_Atom_Sequence_Body);
    midi.atom.type = MapUri(&uris, LV2_ATOM__Sequence);
    const auto connect = [&]
    {
        for (uint32_t c = 0; c < inputs; ++c)
            plugin->connect_port(instance, c, signal.inputs[c]);
        for (uint32_t c = 0; c < outputs; ++c)
            plugin->connect_port(instance, inputs + c, signal.outputs[c]);
        uint32_t port = inputs + outputs;
        for (float& value : controls)
            plugin->connect_port(instance, port++, &value);
        plugin->connect_port(instance, port, &midi); // ignored by an effect without MIDI
    };

    connect();
    plugin->activate(instance);
    for (auto _ : state)
    {
        signal.advance();
        if (reconnect)
            connect();
        plugin->run(instance, static_cast<uint32_t>(frames));
    }
    Report(state, frames);
    plugin->deactivate(instance);
    plugin->cleanup(instance);
}

#define FX_CALLS_BENCH(name)                                                                       \
    BENCHMARK_CAPTURE(Vst, name, #name)->ArgName("frames")->Arg(16)->Arg(512);                     \
    BENCHMARK_CAPTURE(Lv2, name, #name, false)->ArgName("frames")->Arg(16)->Arg(512);              \
    BENCHMARK_CAPTURE(Lv2, name##_reconnecting, #name, true)->ArgName("frames")->Arg(16)

FX_CALLS_BENCH(Grizzbox2);
FX_CALLS_BENCH(Tirrow);
FX_CALLS_BENCH(GrumboChorus);

} // namespace
