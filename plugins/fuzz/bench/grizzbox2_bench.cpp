// Speed of Grizzbox2's processReplacing (the built bundle, loaded as a host
// loads it) in stereo blocks of 512 frames on several kinds of input, next to
// sox's overdrive effect on the same inputs, measured in the same run.
//
// sox runs as a program, so its effect's own cost is the difference between
// two runs over the same stereo 44.1 kHz file (the signal repeated), with the
// effect and without it (reading, converting and discarding the audio is
// common to both), in CPU time. Its buffers are set to 512 stereo frames of
// its 32-bit samples.
//
// Run: build/bench/grizzbox2_bench --benchmark_repetitions=5 (the bundle is
// found through FX_BUNDLE_DIR, or next to the build this benchmark belongs
// to); each case then reports its median and its fastest repetition.
#include "BenchSignals.h"
#include "aeffectx.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

AEffect* openGrizzbox2()
{
    const char* dir = std::getenv("FX_BUNDLE_DIR");
    const std::string path = std::string(dir ? dir : FX_DEFAULT_BUNDLE_DIR) +
                             "/Grizzbox2.vst/Contents/x86_64-linux/Grizzbox2.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    auto main =
        reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
    AEffect* effect = main ? main(host) : nullptr;
    if (!effect)
        return nullptr;
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    return effect;
}

// Time per stereo frame and the multiple of real time at 44.1 kHz, from the
// benchmark's CPU time (for sox: the manual time) per iteration.
void reportPerFrame(benchmark::State& state, double framesPerIteration)
{
    state.counters["per_frame"] =
        benchmark::Counter(framesPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(
        framesPerIteration / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

// With --benchmark_repetitions, the fastest repetition as well: on a machine
// shared with other work, the closest to the code's own cost.
double fastest(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

// The inputs a host may play (the effects' shared bench signals), each one
// second long and played in a loop: its cost should not depend on which. The
// benchmarks' first argument is the signal's number.
using bench_signals::Kind;
using bench_signals::Stereo;
constexpr int kTones = static_cast<int>(Kind::Music);
constexpr int kNoise = static_cast<int>(Kind::WhiteNoise);
constexpr int kSilenceAfterBurst = static_cast<int>(Kind::BurstSilence);
constexpr int kDecayingTone = static_cast<int>(Kind::DecayingTone);
constexpr int kSignalCount = kDecayingTone + 1;

const char* signalName(int signal)
{
    return bench_signals::name(static_cast<Kind>(signal));
}

Stereo makeSignal(int signal)
{
    return bench_signals::make(static_cast<Kind>(signal), static_cast<int>(kRate));
}

// signal, fuzz amount, stomp
void BM_Grizzbox2(benchmark::State& state)
{
    AEffect* effect = openGrizzbox2();
    if (!effect)
    {
        state.SkipWithError("cannot open Grizzbox2.so");
        return;
    }
    const int signal = static_cast<int>(state.range(0));
    effect->setParameter(effect, 0, static_cast<float>(state.range(1)) / 100.0f);
    effect->setParameter(effect, 3, static_cast<float>(state.range(2)));
    state.SetLabel(signalName(signal));

    Stereo input = makeSignal(signal);
    const int frames = static_cast<int>(input.left.size());
    std::vector<float> outL(kBlock), outR(kBlock);
    int position = 0;
    for (auto _ : state)
    {
        float* inputs[2] = {input.left.data() + position, input.right.data() + position};
        float* outputs[2] = {outL.data(), outR.data()};
        effect->processReplacing(effect, inputs, outputs, kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        position += kBlock;
        if (position + kBlock > frames)
            position = 0;
    }
    reportPerFrame(state, kBlock);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_Grizzbox2)
    ->ArgNames({"signal", "fuzz", "stomp"})
    ->ArgsProduct({{kTones, kNoise, kSilenceAfterBurst, kDecayingTone}, {10, 100}, {1}})
    ->Args({kTones, 10, 0})
    ->ComputeStatistics("min", fastest);

// The tone control moved by the host before every block, between its two
// ends: the cost of following automation.
void BM_Grizzbox2ToneAutomation(benchmark::State& state)
{
    AEffect* effect = openGrizzbox2();
    if (!effect)
    {
        state.SkipWithError("cannot open Grizzbox2.so");
        return;
    }
    effect->setParameter(effect, 0, 1.0f);
    Stereo input = makeSignal(kTones);
    const int frames = static_cast<int>(input.left.size());
    std::vector<float> outL(kBlock), outR(kBlock);
    int position = 0;
    int step = 0;
    for (auto _ : state)
    {
        effect->setParameter(effect, 1, static_cast<float>(step % 64) / 63.0f);
        ++step;
        float* inputs[2] = {input.left.data() + position, input.right.data() + position};
        float* outputs[2] = {outL.data(), outR.data()};
        effect->processReplacing(effect, inputs, outputs, kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        position += kBlock;
        if (position + kBlock > frames)
            position = 0;
    }
    reportPerFrame(state, kBlock);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_Grizzbox2ToneAutomation)->ComputeStatistics("min", fastest);

// The same input for every sox run: each signal repeated to this length, as
// raw stereo 32-bit float at 44.1 kHz.
constexpr double kSoxSeconds = 60.0;

// Removes the test files when the benchmark program ends.
struct TemporaryFile
{
    std::string path;
    ~TemporaryFile()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

std::string makeSoxInput(int signal)
{
    char name[] = "/tmp/grizzbox2-bench-XXXXXX.f32";
    const int fd = mkstemps(name, 4);
    if (fd < 0)
        return {};
    const Stereo s = makeSignal(signal);
    std::vector<float> interleaved(2 * s.left.size());
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        interleaved[2 * i] = s.left[i];
        interleaved[2 * i + 1] = s.right[i];
    }
    const size_t bytes = interleaved.size() * sizeof(float);
    bool written = true;
    for (int second = 0; second < static_cast<int>(kSoxSeconds) && written; ++second)
        written = write(fd, interleaved.data(), bytes) == static_cast<ssize_t>(bytes);
    close(fd);
    if (written)
        return name;
    std::remove(name);
    return {};
}

std::string soxInput(int signal)
{
    static const TemporaryFile files[kSignalCount] = {
        {makeSoxInput(kTones)},
        {makeSoxInput(kNoise)},
        {makeSoxInput(kSilenceAfterBurst)},
        {makeSoxInput(kDecayingTone)},
    };
    return files[signal].path;
}

// CPU seconds (user and system) that the command's processes used; -1 if it
// failed. CPU time, like the benchmark's own measure of the plug-in, is
// what stays comparable on a machine shared with other work.
double cpuSecondsToRun(const std::string& command)
{
    auto childSeconds = []
    {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    const double before = childSeconds();
    const int status = std::system(command.c_str());
    const double after = childSeconds();
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return after - before;
}

// signal
void BM_SoxOverdrive(benchmark::State& state)
{
    const int signal = static_cast<int>(state.range(0));
    state.SetLabel(signalName(signal));
    const std::string input = soxInput(signal);
    if (input.empty())
    {
        state.SkipWithError("cannot write the test file");
        return;
    }
    // 512 stereo frames of sox's 32-bit samples.
    const std::string sox =
        "sox --buffer 4096 -t raw -r 44100 -c 2 -e floating-point -b 32 " + input + " -n";
    for (auto _ : state)
    {
        const double plain = cpuSecondsToRun(sox + " 2>/dev/null");
        const double withEffect = cpuSecondsToRun(sox + " overdrive 20 20 2>/dev/null");
        if (plain < 0.0 || withEffect < 0.0)
        {
            state.SkipWithError("sox is missing or failed");
            return;
        }
        state.SetIterationTime(std::max(withEffect - plain, 1e-9));
    }
    reportPerFrame(state, kSoxSeconds * kRate);
}
BENCHMARK(BM_SoxOverdrive)
    ->ArgName("signal")
    ->DenseRange(0, kSignalCount - 1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

} // namespace
