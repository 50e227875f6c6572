// Rendering cost of the two Audio Unit effects, next to comparable effects
// from Debian's packages measured in the same run: the LADSPA state-variable
// filter and choruses (hosted here through ladspa.h) and sox's bandpass and
// chorus (the sox program on a generated file, its run without the effect
// subtracted). Every figure is time per stereo frame at 512-frame blocks,
// reported as the counter "per_stereo_frame"; mono peers run one instance
// per channel.
//
// The bundles are loaded from FX_BUNDLE_DIR (default: build/bundles beside
// this program) as a host loads them.
#include "bundle_dir.h"
#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <ladspa.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Every block in this file is 512 frames unless a benchmark passes another count, and each render
// and plug-in run reads its input from buffers of this length.
constexpr UInt32 kFrames = 512;
constexpr double kRate = 44100.0;

// Fills the signal from a linear congruential generator, so the same seed gives the same noise in
// every run and in every peer; seeds 1 and 2 are used for left and right both here and in the
// LADSPA peers.
std::vector<float> Noise(size_t frames, unsigned seed)
{
    std::vector<float> signal(frames);
    for (float& sample : signal)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the state, divided by 2^24, lie in [0, 1); shifting by 0.5 and
        // halving gives samples in [-0.25, 0.25), for example -0.25 when those bits are all zero.
        sample = 0.5f * (static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f);
    }
    return signal;
}

void ReportPerFrame(benchmark::State& state, UInt32 frames = kFrames)
{
    // The count is stereo frames rendered in all iterations; kIsRate divides it by the measured
    // time and kInvert turns that into time per frame.
    state.counters["per_stereo_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- Our effects, as Audio Unit components -----------------------------------

AudioUnit OpenEffect(const char* bundle, OSType subtype)
{
    SInt32 count = 0;
    // Registers the bundle's components so FindNextComponent can see them; the count it reports is
    // not used.
    if (FxRegisterComponentsFromBundle((BundleDir() + "/" + bundle).c_str(), &count) != noErr)
        return nullptr;
    // Matches an effect by type, subtype and manufacturer code, with flags and mask zero.
    const ComponentDescription looking{kAudioUnitType_Effect, subtype, 0x716F524C, 0, 0};
    AudioUnit unit = nullptr;
    if (OpenAComponent(FindNextComponent(nullptr, &looking), &unit) != noErr)
        return nullptr;
    // Two channels of 32-bit float, non-interleaved: each channel has its own buffer, so a frame
    // and a packet are 4 bytes per buffer, not 8.
    AudioStreamBasicDescription format{};
    format.mSampleRate = kRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    format.mBitsPerChannel = 32;
    format.mFramesPerPacket = 1;
    format.mChannelsPerFrame = 2;
    format.mBytesPerFrame = 4;
    format.mBytesPerPacket = 4;
    // The same format goes on input and output element 0, and the results are ignored; a unit that
    // refuses it shows up only as a failed render.
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format,
                             sizeof format);
    return unit;
}

struct Source
{
    // Precondition for Pull: the host never asks for more than kFrames frames, which holds for the
    // 512- and 16-frame renders below.
    std::vector<float> left = Noise(kFrames, 1), right = Noise(kFrames, 2);

    static OSStatus Pull(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* data)
    {
        auto& source = *static_cast<Source*>(self);
        // Writes the first frames of each channel into the unit's two input buffers, so the list
        // it receives must hold at least two buffers.
        std::copy_n(source.left.data(), frames, static_cast<float*>(data->mBuffers[0].mData));
        std::copy_n(source.right.data(), frames, static_cast<float*>(data->mBuffers[1].mData));
        return noErr;
    }
};

// Renders blocks of `frames`; with `changeEvery` non-zero, parameter 0 is
// scheduled to change every that many frames inside each block (between two
// values, so that every change is one).
void RenderEffect(benchmark::State& state, const char* bundle, OSType subtype, SInt32 preset,
                  UInt32 frames = kFrames, UInt32 changeEvery = 0)
{
    AudioUnit unit = OpenEffect(bundle, subtype);
    if (unit == nullptr)
    {
        state.SkipWithError("bundle not found: build the bundles or set FX_BUNDLE_DIR");
        return;
    }
    Source source;
    AURenderCallbackStruct callback{&Source::Pull, &source};
    // The unit pulls its input from Source through this callback on input element 0; it is
    // installed before AudioUnitInitialize.
    AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                         &callback, sizeof callback);
    AudioUnitInitialize(unit);
    // A negative preset leaves the unit's initial parameter values; otherwise the factory preset
    // of that number is made current.
    if (preset >= 0)
    {
        const AUPreset chosen{preset, nullptr};
        AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                             &chosen, sizeof chosen);
    }

    std::vector<AudioUnitParameterEvent> events;
    // For 512 frames every 16, offsets 0, 16, ..., 496 give 32 events whose values alternate 0.75,
    // 0.25, 0.75; with 16-frame blocks there is one event at offset 0 per render.
    for (UInt32 offset = 0; changeEvery != 0 && offset < frames; offset += changeEvery)
    {
        AudioUnitParameterEvent event{};
        event.scope = kAudioUnitScope_Global;
        event.parameter = 0;
        event.eventType = kParameterEvent_Immediate;
        event.eventValues.immediate.bufferOffset = offset;
        event.eventValues.immediate.value = (offset / changeEvery) % 2 != 0 ? 0.25f : 0.75f;
        events.push_back(event);
    }

    std::vector<float> left(frames), right(frames);
    // FxAudioBufferListSize gives room for two buffers, as AudioBufferList declares only one
    // inline.
    std::vector<std::byte> memory(FxAudioBufferListSize(2));
    auto* list = reinterpret_cast<AudioBufferList*>(memory.data());
    AudioTimeStamp time{};
    // Only the sample time is valid; it advances by one block after each render, so the renders
    // form one continuous stream.
    time.mFlags = kAudioTimeStampSampleTimeValid;
    for (auto _ : state)
    {
        if (!events.empty())
            AudioUnitScheduleParameters(unit, events.data(), static_cast<UInt32>(events.size()));
        // The list is rebuilt on every pass, so each render starts from the caller's own buffers
        // even if the previous one changed the list's fields.
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, frames * 4, left.data()};
        list->mBuffers[1] = {1, frames * 4, right.data()};
        AudioUnitRenderActionFlags flags = 0;
        if (AudioUnitRender(unit, &flags, &time, 0, frames, list) != noErr)
        {
            state.SkipWithError("the render failed");
            break;
        }
        time.mSampleTime += frames;
        benchmark::DoNotOptimize(left.data());
    }
    ReportPerFrame(state, frames);
    // Reached after a failed render too, so the unit is closed on both paths.
    CloseComponent(unit);
}

void BM_Tirrow(benchmark::State& state)
{
    // "Full ahead warp speed": every response summed, drive at full.
    RenderEffect(state, "Tirrow.component", 0x71546972, 9);
}
BENCHMARK(BM_Tirrow);

void BM_GrumboChorus(benchmark::State& state)
{
    RenderEffect(state, "GrumboChorus.component", 0x71477263, -1);
}
BENCHMARK(BM_GrumboChorus);

// Small blocks: the per-call cost of the render path against 512-frame blocks.
void BM_TirrowBlock16(benchmark::State& state)
{
    RenderEffect(state, "Tirrow.component", 0x71546972, 9, 16);
}
BENCHMARK(BM_TirrowBlock16);

void BM_GrumboChorusBlock16(benchmark::State& state)
{
    RenderEffect(state, "GrumboChorus.component", 0x71477263, -1, 16);
}
BENCHMARK(BM_GrumboChorusBlock16);

// Automation: the cutoff changes every 16 frames, scheduled inside 512-frame
// renders, against the same changes cut by the host into 16-frame renders.
void BM_TirrowScheduledEvery16(benchmark::State& state)
{
    RenderEffect(state, "Tirrow.component", 0x71546972, 9, kFrames, 16);
}
BENCHMARK(BM_TirrowScheduledEvery16);

void BM_TirrowBlock16Changing(benchmark::State& state)
{
    RenderEffect(state, "Tirrow.component", 0x71546972, 9, 16, 16);
}
BENCHMARK(BM_TirrowBlock16Changing);

// ---- LADSPA peers ---------------------------------------------------------------

struct LadspaPeer
{
    const char* file;
    const char* label;
    std::map<std::string, float> controls; // by port name prefix; others at their lower bound
};

void RenderLadspa(benchmark::State& state, const LadspaPeer& peer)
{
    void* library = dlopen((std::string("/usr/lib/ladspa/") + peer.file).c_str(), RTLD_NOW);
    auto describe =
        library != nullptr
            ? reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(library, "ladspa_descriptor"))
            : nullptr;
    const LADSPA_Descriptor* descriptor = nullptr;
    // Walks the library's descriptors until the label matches or the function returns null; when
    // no label matches, the last null leaves descriptor null, which the check below reports the
    // same way as a missing library.
    for (unsigned long i = 0; describe != nullptr && (descriptor = describe(i)) != nullptr; ++i)
        if (std::string(descriptor->Label) == peer.label)
            break;
    if (descriptor == nullptr)
    {
        state.SkipWithError("LADSPA plug-in not installed (swh-plugins, caps)");
        return;
    }

    const std::vector<float> input[2] = {Noise(kFrames, 1), Noise(kFrames, 2)};
    std::vector<float> output[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    // One control array serves both instances: their control ports point at the same floats, which
    // both passes of the loop set to the same values.
    std::vector<float> controls(descriptor->PortCount, 0.0f);
    LADSPA_Handle handles[2] = {};
    for (int channel = 0; channel < 2; ++channel)
    {
        handles[channel] = descriptor->instantiate(descriptor, static_cast<unsigned long>(kRate));
        for (unsigned long port = 0; port < descriptor->PortCount; ++port)
        {
            const LADSPA_PortDescriptor kind = descriptor->PortDescriptors[port];
            if (LADSPA_IS_PORT_CONTROL(kind))
            {
                // Each control starts at its lower bound; a peer setting whose key is a prefix of
                // the port name replaces it, and when several keys match, the last in the map's
                // sorted order wins.
                controls[port] = descriptor->PortRangeHints[port].LowerBound;
                for (const auto& [prefix, value] : peer.controls)
                    if (std::string(descriptor->PortNames[port]).rfind(prefix, 0) == 0)
                        controls[port] = value;
                descriptor->connect_port(handles[channel], port, &controls[port]);
            }
            else if (LADSPA_IS_PORT_INPUT(kind))
                descriptor->connect_port(handles[channel], port,
                                         const_cast<float*>(input[channel].data()));
            else
                descriptor->connect_port(handles[channel], port, output[channel].data());
        }
        if (descriptor->activate != nullptr)
            descriptor->activate(handles[channel]);
    }
    for (auto _ : state)
    {
        // One mono instance per channel, so one pass over both is 512 stereo frames, as
        // ReportPerFrame counts it.
        descriptor->run(handles[0], kFrames);
        descriptor->run(handles[1], kFrames);
        benchmark::DoNotOptimize(output[0].data());
    }
    ReportPerFrame(state);
    for (LADSPA_Handle handle : handles)
        descriptor->cleanup(handle);
}

void BM_LadspaStateVariableFilter(benchmark::State& state)
{
    RenderLadspa(state, {"svf_1214.so",
                         "svf",
                         {{"Filter type", 1.0f},
                          {"Filter freq", 1000.0f},
                          {"Filter Q", 0.5f},
                          {"Filter resonance", 0.5f}}});
}
BENCHMARK(BM_LadspaStateVariableFilter);

void BM_LadspaMultivoiceChorus(benchmark::State& state)
{
    RenderLadspa(state, {"multivoice_chorus_1201.so",
                         "multivoiceChorus",
                         {{"Number of voices", 2.0f},
                          {"Delay base", 20.0f},
                          {"Voice separation", 0.5f},
                          {"Detune", 1.0f},
                          {"LFO frequency", 5.0f},
                          {"Output attenuation", 0.0f}}});
}
BENCHMARK(BM_LadspaMultivoiceChorus);

void BM_LadspaCapsChorus(benchmark::State& state)
{
    RenderLadspa(state, {"caps.so",
                         "ChorusI",
                         {{"t (ms)", 10.0f},
                          {"width", 2.875f},
                          {"rate", 0.5f},
                          {"blend", 0.5f},
                          {"feedforward", 0.25f},
                          {"feedback", 0.25f}}});
}
BENCHMARK(BM_LadspaCapsChorus);

// ---- sox, as a program ----------------------------------------------------------

constexpr long kSoxSeconds = 20;

const std::string& SoxInput()
{
    // Runs once per process: sox writes 20 seconds of stereo float white noise; an empty path
    // marks a failure and stays cached, so the file is not tried again.
    static const std::string path = []
    {
        const std::string file = "/tmp/fx_au_effects_bench_input.wav";
        const std::string command = "sox -n -r 44100 -c 2 -e floating-point -b 32 " + file +
                                    " synth " + std::to_string(kSoxSeconds) +
                                    " whitenoise vol 0.5 2>/dev/null";
        // A non-zero exit status from sox, or from the shell when sox is missing, gives the empty
        // path.
        return std::system(command.c_str()) == 0 ? file : std::string();
    }();
    return path;
}

double RunSox(const std::string& effect)
{
    // 4096-byte buffers: 512 stereo frames of sox's 32-bit samples.
    const std::string command =
        "sox --buffer 4096 " + SoxInput() + " -t null /dev/null " + effect + " 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int result = std::system(command.c_str());
    const auto stop = std::chrono::steady_clock::now();
    // Wall time of the whole sox run, including process start and file reading, or -1 when sox
    // exits with an error.
    return result == 0 ? std::chrono::duration<double>(stop - start).count() : -1.0;
}

void RenderSox(benchmark::State& state, const std::string& effect)
{
    if (SoxInput().empty())
    {
        state.SkipWithError("sox not installed");
        return;
    }
    for (auto _ : state)
    {
        // With no effect sox only reads and discards the file; subtracting this run leaves roughly
        // the effect's own cost.
        const double plain = RunSox("");
        const double with = RunSox(effect);
        if (plain < 0.0 || with < 0.0)
        {
            state.SkipWithError("sox failed");
            return;
        }
        // Noise between the two runs can make the difference negative; it is clamped to zero
        // rather than reported as negative time.
        state.SetIterationTime(std::max(with - plain, 0.0));
    }
    // One iteration is the whole file.
    state.counters["per_stereo_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSoxSeconds * kRate,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SoxBandpass(benchmark::State& state)
{
    RenderSox(state, "bandpass 1000 200");
}
// Three iterations, each a pair of sox runs timed by hand through SetIterationTime.
BENCHMARK(BM_SoxBandpass)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SoxChorus(benchmark::State& state)
{
    RenderSox(state, "chorus 0.7 0.9 55 0.4 0.25 2 -t");
}
BENCHMARK(BM_SoxChorus)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
