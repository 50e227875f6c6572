// fxhost validate: what the checks share. A Subject is a loaded plug-in of
// any format seen the same way (channels, parameters from 0 to 1, block
// processing, state, bypass); the checks that need no more than that are
// written once against it, and each format adds the checks of its own calls.
#pragma once

#include "audio_io.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fxhost::validate
{

class Subject
{
public:
    virtual ~Subject() = default;

    // Name, maker and channels, for the first line.
    virtual std::string describe() = 0;
    virtual int numInputs() = 0;
    virtual int numOutputs() = 0;
    virtual int numParameters() = 0;
    // value from 0 to 1 across the parameter's range.
    virtual void setParameter(int index, float value) = 0;
    virtual float parameter(int index) = 0;

    // Configures rate and largest block and turns processing on; stop()
    // turns it off (suspend), after which start() may come again.
    virtual bool start(double sampleRate, int maxBlock, std::string& error) = 0;
    virtual void stop() = 0;
    // numInputs() and numOutputs() buffers of frames samples.
    virtual bool process(float* const* inputs, float* const* outputs, int frames,
                         std::string& error) = 0;

    // The whole state, as the format saves it, and back.
    virtual bool saveState(std::vector<uint8_t>& state, std::string& error) = 0;
    virtual bool restoreState(const std::vector<uint8_t>& state, std::string& error) = 0;
    // Answers whether the plug-in took the bypass (false: it has none of its own).
    virtual bool setBypass(bool on) = 0;
};

using SubjectLoader = std::function<std::unique_ptr<Subject>(std::string& error)>;

// What a check found.
struct Outcome
{
    enum class Verdict
    {
        pass,
        fail,
        skip,
    } verdict = Verdict::pass;
    std::string reason;

    static Outcome pass(std::string reason) { return {Verdict::pass, std::move(reason)}; }
    static Outcome fail(std::string reason) { return {Verdict::fail, std::move(reason)}; }
    static Outcome skip(std::string reason) { return {Verdict::skip, std::move(reason)}; }
};

// A check runs in a child process of its own, so that a plug-in that
// crashes or hangs takes only the child down. Before a risky call it names
// what it is about to do (step and text); the parent reports a crash with
// that name. A check that can go on after a crash starts again at the step
// after the one that crashed (firstStep).
class Progress
{
public:
    virtual ~Progress() = default;
    virtual void at(int step, const std::string& doing) = 0;
};

struct CheckContext
{
    std::string path;
    int strictness = 5;
    SubjectLoader load;
    Progress* progress = nullptr;
    int firstStep = 0;
};

struct Check
{
    std::string name;
    std::function<Outcome(CheckContext&)> run;
    bool resumable = false; // goes on at the next step after a crash
};

// The checks every format shares (validate_checks.cpp).
std::vector<Check> commonChecks();
// Those of VST 2 plug-ins, Audio Units and LV2 plug-ins (validate_vst.cpp,
// validate_au.cpp, validate_lv2.cpp),
// with the loader of each.
std::vector<Check> vstChecks();
SubjectLoader vstLoader(const std::string& path);
std::vector<Check> auChecks();
SubjectLoader auLoader(const std::string& path);
std::vector<Check> lv2Checks();
SubjectLoader lv2Loader(const std::string& path);

// Counting what the calling thread does while armed (validate_probe.cpp):
// allocations, and calls that block or reach the system (file and console
// I/O, sleeping, locks).
struct AudioPathCounts
{
    long allocations = 0;
    long systemCalls = 0;
    const char* firstSystemCall = nullptr;
};
void armAudioPathProbe();
AudioPathCounts disarmAudioPathProbe();

constexpr int kLargestBlock = 8192;

// The sample rates and block sizes a strictness level covers.
std::vector<double> ratesFor(int strictness);
std::vector<int> blockSizesFor(int strictness);
// A number for a report ("%g").
std::string numberText(double value);
// Tells the parent what the check is about to do (see Progress).
void note(CheckContext& c, int step, const std::string& doing);

// Input and output buffers for a plug-in, made once, each pointer array
// ending in a null pointer.
class Buffers
{
public:
    Buffers(int inputs, int outputs, int frames)
        : in_(static_cast<size_t>(std::max(inputs, 0)), std::vector<float>(frames)),
          out_(static_cast<size_t>(std::max(outputs, 0)), std::vector<float>(frames))
    {
        for (auto& b : in_)
            inPointers_.push_back(b.data());
        for (auto& b : out_)
            outPointers_.push_back(b.data());
        inPointers_.push_back(nullptr);
        outPointers_.push_back(nullptr);
    }

    float* const* inputs() { return inPointers_.data(); }
    float* const* outputs() { return outPointers_.data(); }
    std::vector<float>& input(size_t channel) { return in_[channel]; }
    const std::vector<float>& output(size_t channel) const { return out_[channel]; }
    size_t numInputs() const { return in_.size(); }
    size_t numOutputs() const { return out_.size(); }

    // Frames of the test signal from start; outputs cleared.
    void load(const Audio& signal, size_t start, int frames)
    {
        copyInputBlock(signal, start, static_cast<size_t>(frames), inPointers_.data(), in_.size());
        for (auto& b : out_)
            std::fill(b.begin(), b.begin() + frames, 0.0f);
    }

    // The first output frame that is not a finite number, or -1.
    long firstNotFinite(int frames) const
    {
        for (int i = 0; i < frames; ++i)
            for (const auto& b : out_)
                if (!std::isfinite(b[static_cast<size_t>(i)]))
                    return i;
        return -1;
    }

    float peak(int frames) const
    {
        float peak = 0.0f;
        for (const auto& b : out_)
            for (int i = 0; i < frames; ++i)
                peak = std::max(peak, std::fabs(b[static_cast<size_t>(i)]));
        return peak;
    }

private:
    std::vector<std::vector<float>> in_;
    std::vector<std::vector<float>> out_;
    std::vector<float*> inPointers_;
    std::vector<float*> outPointers_;
};

// A reproducible random source for parameter values and input.
class Random
{
public:
    explicit Random(uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) {}
    uint32_t next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    // From 0 to 1.
    float unit() { return static_cast<float>(next() & 0xFFFFFF) / static_cast<float>(0xFFFFFF); }

private:
    uint64_t state_;
};

} // namespace fxhost::validate
