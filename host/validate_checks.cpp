// The checks of fxhost validate that every format shares, written against
// Subject: open/close cycles, processing at all rates and block sizes, bad
// input, automation from another thread, state, the audio path, and bypass,
// suspend and resume.
#include "audio_io.h"
#include "validate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

namespace fxhost::validate
{

namespace
{

// The parameter settings a processing run goes through: as loaded, all at
// their lowest, all at their highest, and random ones.
enum class Setting
{
    asLoaded,
    lowest,
    highest,
    random,
};

const char* settingText(Setting setting)
{
    switch (setting)
    {
    case Setting::asLoaded:
        return "parameters as loaded";
    case Setting::lowest:
        return "every parameter at 0";
    case Setting::highest:
        return "every parameter at 1";
    case Setting::random:
        return "random parameters";
    }
    return "";
}

// Sets every parameter to 0, to 1 or to a fresh random draw. For asLoaded the loop changes
// nothing, so parameters keep whatever values they last had, which after a random pass at an
// earlier rate are no longer the loaded ones.
void apply(Subject& subject, Setting setting, Random& random)
{
    // Values are in the 0..1 range that setParameter takes throughout these checks. A random
    // setting draws one value per parameter in index order, so a fixed seed gives the same values
    // on every run.
    for (int i = 0; i < subject.numParameters(); ++i)
    {
        if (setting == Setting::lowest)
            subject.setParameter(i, 0.0f);
        else if (setting == Setting::highest)
            subject.setParameter(i, 1.0f);
        else if (setting == Setting::random)
            subject.setParameter(i, random.unit());
    }
}

// Loads a new instance through the context. On failure it returns null with the loader's error
// prefixed, so each check can hand the message straight to Outcome::fail.
std::unique_ptr<Subject> loadOrSay(CheckContext& c, std::string& error)
{
    auto subject = c.load(error);
    if (!subject)
        error = "the plug-in did not load again: " + error;
    return subject;
}

// Each cycle loads a fresh instance, starts it at 44100 Hz with 512-frame blocks, processes one
// block and stops. The unique_ptr leaving scope at the end of the iteration is the close, so the
// instances follow one another and never overlap.
Outcome openClose(CheckContext& c)
{
    // Strictness 5, for example, gives 10 cycles.
    const int cycles = 2 * c.strictness;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        note(c, cycle, "open/close cycle " + std::to_string(cycle + 1));
        std::string error;
        auto subject = loadOrSay(c, error);
        if (!subject)
            return Outcome::fail(error);
        if (!subject->start(44100.0, 512, error))
            return Outcome::fail("cycle " + std::to_string(cycle + 1) + ": " + error);
        Buffers buffers(subject->numInputs(), subject->numOutputs(), 512);
        buffers.load(makeTestSignal(44100, 1.0), 0, 512);
        if (!subject->process(buffers.inputs(), buffers.outputs(), 512, error))
            return Outcome::fail("cycle " + std::to_string(cycle + 1) + ": " + error);
        subject->stop();
    }
    return Outcome::pass(std::to_string(cycles) +
                         " cycles of load, start, one block, stop and close");
}

// One instance runs through every rate from ratesFor. At each rate it is started, taken through
// each parameter setting and, under each setting, through every block size from blockSizesFor,
// then stopped. Any failed process call or non-finite output frame ends the check.
Outcome processing(CheckContext& c)
{
    std::string error;
    auto subject = loadOrSay(c, error);
    if (!subject)
        return Outcome::fail(error);
    // Both lists come out in ascending order, which the pass message relies on when it reports
    // front and back as the range.
    const std::vector<double> rates = ratesFor(c.strictness);
    const std::vector<int> blocks = blockSizesFor(c.strictness);
    // Below strictness 4 only the loaded parameters are used; from 4 on the lowest, highest and
    // random settings follow.
    std::vector<Setting> settings = {Setting::asLoaded};
    if (c.strictness >= 4)
        settings = {Setting::asLoaded, Setting::lowest, Setting::highest, Setting::random};
    // A fixed seed keeps the random settings the same from run to run.
    Random random(1);
    // Sized once for the largest block, so every listed size fits.
    Buffers buffers(subject->numInputs(), subject->numOutputs(), kLargestBlock);
    size_t total = 0;
    float peak = 0.0f;
    int step = 0;
    for (const double rate : rates)
    {
        const Audio signal = makeTestSignal(static_cast<int>(rate), 3600.0);
        note(c, step++, "start at " + numberText(rate) + " Hz");
        // Starting with kLargestBlock as the maximum lets every listed size run without a restart.
        if (!subject->start(rate, kLargestBlock, error))
            return Outcome::fail("at " + numberText(rate) + " Hz: " + error);
        // position restarts at 0 for each rate and walks through the signal, so consecutive blocks
        // continue each other. At strictness 3 one rate covers 1 + 64 + 512 + kLargestBlock
        // frames.
        size_t position = 0;
        for (const Setting setting : settings)
        {
            apply(*subject, setting, random);
            for (const int frames : blocks)
            {
                const std::string doing = "process at " + numberText(rate) + " Hz, a block of " +
                                          std::to_string(frames) + " frames, " +
                                          settingText(setting);
                note(c, step++, doing);
                buffers.load(signal, position, frames);
                if (!subject->process(buffers.inputs(), buffers.outputs(), frames, error))
                    return Outcome::fail(doing + ": " + error);
                const long bad = buffers.firstNotFinite(frames);
                if (bad >= 0)
                    return Outcome::fail(doing + ": output frame " + std::to_string(bad) +
                                         " is not a finite number");
                // The peak is only reported, never judged.
                peak = std::max(peak, buffers.peak(frames));
                position += static_cast<size_t>(frames);
            }
        }
        // total sums the frames of every rate for the pass message.
        total += position;
        // Stopping before the next rate's start gives each rate a full stop/start cycle on the
        // same instance.
        subject->stop();
    }
    return Outcome::pass(std::to_string(rates.size()) + " rates from " + numberText(rates.front()) +
                         " to " + numberText(rates.back()) + " Hz, blocks of " +
                         std::to_string(blocks.front()) + " to " + std::to_string(blocks.back()) +
                         " frames, " + std::to_string(total) + " frames, all finite (peak " +
                         numberText(peak) + ")");
}

// Bad input: one block of it, or one sample in a block. The output must be
// finite again from the second block after the bad input on.
Outcome badInput(CheckContext& c)
{
    const float kInfinity = std::numeric_limits<float>::infinity();
    // Four bad values are each tried two ways: filling every input channel for a whole block, and
    // in a single sample of each channel. That makes eight runs, each on a freshly loaded
    // instance, so state spoiled in one run cannot reach the next.
    const struct
    {
        const char* name;
        float value;
    } kinds[] = {{"NaN", std::numeric_limits<float>::quiet_NaN()},
                 {"+infinity", kInfinity},
                 {"-infinity", -kInfinity},
                 {"huge (1e30)", 1e30f}};
    constexpr int kBlock = 512;
    constexpr int kBefore = 4;
    // Strictness 5 gives 4 + 1 + 9 = 14 blocks per run, with the bad input in block 4.
    const int after = 4 + c.strictness;
    const Audio signal = makeTestSignal(44100, 3600.0);
    int step = 0;
    for (const auto& kind : kinds)
        for (const bool whole : {true, false})
        {
            const std::string what = std::string(kind.name) +
                                     (whole ? " input for a whole block" : " in one input sample");
            note(c, step++, what);
            std::string error;
            auto subject = loadOrSay(c, error);
            if (!subject)
                return Outcome::fail(error);
            if (!subject->start(44100.0, kBlock, error))
                return Outcome::fail(error);
            Buffers buffers(subject->numInputs(), subject->numOutputs(), kBlock);
            size_t position = 0;
            for (int block = 0; block < kBefore + 1 + after; ++block)
            {
                // The clean signal is loaded first and the bad value is written over it
                // afterwards; loading afterwards would erase it.
                buffers.load(signal, position, kBlock);
                position += kBlock;
                if (block == kBefore)
                    for (size_t channel = 0; channel < buffers.numInputs(); ++channel)
                    {
                        auto& input = buffers.input(channel);
                        // The single-sample case writes frame kBlock / 3, that is frame 170 of
                        // 512.
                        if (whole)
                            std::fill(input.begin(), input.end(), kind.value);
                        else
                            input[kBlock / 3] = kind.value;
                    }
                if (!subject->process(buffers.inputs(), buffers.outputs(), kBlock, error))
                    return Outcome::fail(what + ": " + error);
                // A finite block is accepted at any point.
                if (buffers.firstNotFinite(kBlock) < 0)
                    continue;
                // Non-finite output before the bad block means the instance already gives
                // non-finite output on clean input.
                if (block < kBefore)
                    return Outcome::fail(what + ": the output was not finite before it");
                // The bad block and the one after it may stay non-finite, which leaves room for
                // one block of latency or decay. From block kBefore + 2 on, any non-finite frame
                // fails.
                if (block <= kBefore + 1)
                    continue;
                // block - kBefore counts blocks since the bad one, so the smallest count this can
                // report is 2.
                return Outcome::fail(what + ": the output is still not finite " +
                                     std::to_string(block - kBefore) + " blocks of " +
                                     std::to_string(kBlock) + " frames after it");
            }
            subject->stop();
        }
    return Outcome::pass("NaN, infinities and huge input, in a whole block and in one sample: the "
                         "output is finite again within a block");
}

// Processes on this thread while a second thread sets and reads random parameters in a tight loop.
// It then requires every block to have succeeded with finite output and every parameter to read
// within 0..1.
Outcome automation(CheckContext& c)
{
    std::string error;
    auto subject = loadOrSay(c, error);
    if (!subject)
        return Outcome::fail(error);
    const int count = subject->numParameters();
    // With nothing to automate, the check is skipped rather than passed.
    if (count == 0)
        return Outcome::skip("the plug-in has no parameters");
    constexpr int kBlock = 256;
    if (!subject->start(44100.0, kBlock, error))
        return Outcome::fail(error);
    note(c, 0, "processing while another thread changes parameters");

    // Relaxed ordering suffices here: stop only has to be seen eventually, and changes is only a
    // counter.
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    // The lambda captures subject and the atomics by reference, so the thread must be joined
    // before they leave scope. That is why failures inside the processing loop are kept in failed
    // instead of returned.
    std::thread automation(
        [&]
        {
            Random random(7);
            while (!stop.load(std::memory_order_relaxed))
            {
                // The modulo keeps the index in 0..count-1; count is nonzero here.
                const int index = static_cast<int>(random.next() % static_cast<uint32_t>(count));
                // Reading the value back after each write puts concurrent reads, as well as
                // writes, against the audio thread.
                subject->setParameter(index, random.unit());
                (void)subject->parameter(index);
                changes.fetch_add(1, std::memory_order_relaxed);
            }
        });
    const Audio signal = makeTestSignal(44100, 3600.0);
    Buffers buffers(subject->numInputs(), subject->numOutputs(), kBlock);
    Random random(11);
    // At least this many blocks, and on until the other thread has made
    // changes enough to meet the processing (it may start late), within a
    // limit for a plug-in whose parameter calls crawl.
    const int leastBlocks = 40 * c.strictness;
    // At strictness 5 that is at least 200 blocks and 2500 changes.
    const long leastChanges = 500L * c.strictness;
    // The 20-second limit can only end the loop once leastBlocks blocks are done, so the minimum
    // is always processed.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int blocks = 0;
    std::string failed;
    // The loop ends on the first failure or at the break; blocks holds the count actually
    // processed, for the pass message.
    for (int block = 0; failed.empty(); ++block)
    {
        if (block >= leastBlocks &&
            (changes.load() >= leastChanges || std::chrono::steady_clock::now() > limit))
            break;
        blocks = block + 1;
        // Hosts also send automation on the audio thread, between blocks.
        const int index = static_cast<int>(random.next() % static_cast<uint32_t>(count));
        subject->setParameter(index, random.unit());
        // Each block reads the test signal kBlock frames further on than the one before.
        buffers.load(signal, static_cast<size_t>(block) * kBlock, kBlock);
        if (!subject->process(buffers.inputs(), buffers.outputs(), kBlock, error))
            failed = "block " + std::to_string(block) + ": " + error;
        else if (const long bad = buffers.firstNotFinite(kBlock); bad >= 0)
            failed = "block " + std::to_string(block) + ": output frame " + std::to_string(bad) +
                     " is not a finite number";
    }
    // Set before join so the automation loop sees it and exits.
    stop = true;
    automation.join();
    subject->stop();
    if (!failed.empty())
        return Outcome::fail(failed + " while another thread changed parameters");
    for (int i = 0; i < count; ++i)
    {
        const float value = subject->parameter(i);
        // The negated range test makes a NaN reading fail as well.
        if (!(value >= 0.0f && value <= 1.0f))
            return Outcome::fail("parameter " + std::to_string(i) + " reads " + numberText(value) +
                                 " after automation within 0..1");
    }
    return Outcome::pass(std::to_string(blocks) + " blocks processed while another thread made " +
                         std::to_string(changes.load()) + " parameter changes; output finite");
}

// Renders the test signal through a started subject.
bool render(Subject& subject, size_t frames, std::vector<std::vector<float>>& out,
            std::string& error)
{
    constexpr int kBlock = 512;
    const Audio signal = makeTestSignal(44100, 3600.0);
    Buffers buffers(subject.numInputs(), subject.numOutputs(), kBlock);
    // Replaces out with one empty vector per output channel; each block's output is appended to
    // these.
    out.assign(buffers.numOutputs(), {});
    // Only whole blocks are processed, so frames is rounded up to a multiple of 512. For example,
    // 44100 frames become 87 blocks and 44544 samples per channel.
    for (size_t position = 0; position < frames; position += kBlock)
    {
        buffers.load(signal, position, kBlock);
        if (!subject.process(buffers.inputs(), buffers.outputs(), kBlock, error))
            return false;
        for (size_t channel = 0; channel < buffers.numOutputs(); ++channel)
            out[channel].insert(out[channel].end(), buffers.output(channel).begin(),
                                buffers.output(channel).end());
    }
    return true;
}

// One instance gets random parameters, saves its state, renders 44100 frames and is destroyed. A
// second instance restores that state and must read back the same parameter values within 1e-6 and
// render the same output, bit for bit.
Outcome state(CheckContext& c)
{
    const size_t frames = 44100;
    std::string error;
    note(c, 0, "setting random parameters and saving the state");
    auto first = loadOrSay(c, error);
    if (!first)
        return Outcome::fail(error);
    // The seed depends on strictness, so each level tries different values.
    Random random(static_cast<uint64_t>(c.strictness) + 3);
    const int count = first->numParameters();
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
    {
        first->setParameter(i, random.unit());
        // The value read back is kept, not the one set, so a plug-in that rounds parameters is
        // compared against what it reported.
        values.push_back(first->parameter(i));
    }
    std::vector<uint8_t> saved;
    if (!first->saveState(saved, error))
        return Outcome::fail("saving the state: " + error);
    std::vector<std::vector<float>> expected;
    if (!first->start(44100.0, 512, error) || !render(*first, frames, expected, error))
        return Outcome::fail(error);
    first->stop();
    // Destroying the first instance before loading the second means the two never exist at once.
    first.reset();

    note(c, 1, "restoring the state in a new instance");
    auto second = loadOrSay(c, error);
    if (!second)
        return Outcome::fail(error);
    if (!second->restoreState(saved, error))
        return Outcome::fail("restoring the saved state: " + error);
    for (int i = 0; i < count; ++i)
        if (std::fabs(second->parameter(i) - values[static_cast<size_t>(i)]) > 1e-6f)
            return Outcome::fail("parameter " + std::to_string(i) + " was " +
                                 numberText(values[static_cast<size_t>(i)]) + " when saved and " +
                                 numberText(second->parameter(i)) + " after restoring");
    std::vector<std::vector<float>> got;
    if (!second->start(44100.0, 512, error) || !render(*second, frames, got, error))
        return Outcome::fail(error);
    second->stop();
    // Both renders use the same signal, rate and block size, so any difference comes from the
    // restored state. NaN is treated as matching NaN, since a plain comparison would never equal.
    for (size_t channel = 0; channel < expected.size(); ++channel)
        for (size_t i = 0; i < expected[channel].size(); ++i)
        {
            const float a = expected[channel][i];
            const float b = got[channel][i];
            if (a != b && !(std::isnan(a) && std::isnan(b)))
                return Outcome::fail("after restoring, output frame " + std::to_string(i) +
                                     " of channel " + std::to_string(channel) + " is " +
                                     numberText(b) + " instead of " + numberText(a));
        }
    return Outcome::pass(std::to_string(saved.size()) + " bytes of state with " +
                         std::to_string(count) +
                         " random parameters restored in a new instance: the same values and "
                         "the same output, sample for sample");
}

Outcome audioPath(CheckContext& c)
{
    // The probe must see an allocation, or its silence means nothing.
    void* (*volatile allocate)(size_t) = std::malloc;
    // The self-test arms the probe, makes one allocation through the volatile pointer and disarms.
    // Freeing only after disarming keeps the free out of the count.
    armAudioPathProbe();
    void* probe = allocate(24);
    const AudioPathCounts selfTest = disarmAudioPathProbe();
    std::free(probe);
    if (selfTest.allocations < 1)
        return Outcome::fail("this fxhost cannot see allocations (the probe missed one)");

    std::string error;
    auto subject = loadOrSay(c, error);
    if (!subject)
        return Outcome::fail(error);
    constexpr int kBlock = 512;
    if (!subject->start(44100.0, kBlock, error))
        return Outcome::fail(error);
    const Audio signal = makeTestSignal(44100, 3600.0);
    Buffers buffers(subject->numInputs(), subject->numOutputs(), kBlock);
    Random random(5);
    const int count = subject->numParameters();
    // At strictness 5, 100 blocks.
    const int blocks = 20 * c.strictness;
    note(c, 0, "processing with the probe armed");
    AudioPathCounts counts;
    long firstBlock = -1;
    for (int block = 0; block < blocks; ++block)
    {
        // Loading the block and drawing the random values happen before arming, so the host's own
        // work stays outside the probe's window.
        buffers.load(signal, static_cast<size_t>(block) * kBlock, kBlock);
        // With no parameters the index is -1 and no change is sent, but random.unit() is still
        // drawn.
        const int index =
            count > 0 ? static_cast<int>(random.next() % static_cast<uint32_t>(count)) : -1;
        const float value = random.unit();
        // Only the parameter change and the process call fall inside the armed window.
        armAudioPathProbe();
        // Automation reaches the plug-in on the audio thread too.
        if (index >= 0 && block % 4 == 0)
            subject->setParameter(index, value);
        const bool processed = subject->process(buffers.inputs(), buffers.outputs(), kBlock, error);
        const AudioPathCounts now = disarmAudioPathProbe();
        if (!processed)
            return Outcome::fail(error);
        // firstBlock and firstSystemCall come from the first block with any hit; later blocks only
        // add to the totals.
        if ((now.allocations > 0 || now.systemCalls > 0) && firstBlock < 0)
        {
            firstBlock = block;
            counts.firstSystemCall = now.firstSystemCall;
        }
        counts.allocations += now.allocations;
        counts.systemCalls += now.systemCalls;
    }
    subject->stop();
    if (counts.allocations > 0 || counts.systemCalls > 0)
        return Outcome::fail(
            std::to_string(counts.allocations) + " allocations and " +
            std::to_string(counts.systemCalls) + " system or locking calls" +
            (counts.firstSystemCall ? std::string(" (") + counts.firstSystemCall + ")" : "") +
            " in " + std::to_string(blocks) + " blocks, from block " + std::to_string(firstBlock));
    return Outcome::pass("no allocation, I/O, sleep or lock in " + std::to_string(blocks) +
                         " blocks with parameter changes");
}

// Runs one instance through five stages of eight blocks each: started, bypassed, bypass off,
// stopped and restarted with the same settings, and stopped and restarted at 96000 Hz with
// 256-frame blocks. Every block must process and give finite output.
Outcome bypassSuspendResume(CheckContext& c)
{
    std::string error;
    auto subject = loadOrSay(c, error);
    if (!subject)
        return Outcome::fail(error);
    // One signal at 96000 Hz feeds every stage, and position carries on across stages: 4 × 8 × 512
    // + 8 × 256 = 18432 frames in all.
    const Audio signal = makeTestSignal(96000, 3600.0);
    // 512 frames is the largest block any stage uses.
    Buffers buffers(subject->numInputs(), subject->numOutputs(), 512);
    size_t position = 0;
    bool bypassed = false;
    const struct
    {
        const char* name;
        double rate;
        int block;
    } stages[] = {{"running", 44100.0, 512},
                  {"bypassed", 44100.0, 512},
                  {"bypass off", 44100.0, 512},
                  {"resumed after suspend", 44100.0, 512},
                  {"resumed at 96000 Hz, blocks of 256", 96000.0, 256}};
    int step = 0;
    for (const auto& stage : stages)
    {
        const std::string name = stage.name;
        note(c, step++, name);
        // The stage names choose the actions taken before its blocks.
        if (name == "running" || name.starts_with("resumed"))
        {
            // A resumed stage first stops the running instance, which is the suspend.
            if (name.starts_with("resumed"))
                subject->stop();
            if (!subject->start(stage.rate, stage.block, error))
                return Outcome::fail(name + ": " + error);
        }
        if (name == "bypassed")
            bypassed = subject->setBypass(true);
        if (name == "bypass off")
            subject->setBypass(false);
        for (int block = 0; block < 8; ++block)
        {
            buffers.load(signal, position, stage.block);
            position += static_cast<size_t>(stage.block);
            if (!subject->process(buffers.inputs(), buffers.outputs(), stage.block, error))
                return Outcome::fail(name + ": " + error);
            if (const long bad = buffers.firstNotFinite(stage.block); bad >= 0)
                return Outcome::fail(name + ": output frame " + std::to_string(bad) +
                                     " is not a finite number");
        }
    }
    subject->stop();
    return Outcome::pass(std::string(bypassed ? "bypass taken" : "no bypass of its own") +
                         "; bypass, suspend and resume (also at another rate) leave the output "
                         "finite");
}

} // namespace

std::string numberText(double value)
{
    char text[32];
    // %g gives at most six significant digits: 44100 prints as 44100, 0.1234567 as 0.123457, and
    // 1e30 as 1e+30.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void note(CheckContext& c, int step, const std::string& doing)
{
    // Progress reporting is optional; without a progress sink the note is dropped.
    if (c.progress)
        c.progress->at(step, doing);
}

// The sample rates a strictness level covers.
std::vector<double> ratesFor(int strictness)
{
    // Strictness up to 3 covers two common rates, up to 6 adds low and high extremes, and above
    // that seven rates. Each list is in ascending order.
    if (strictness <= 3)
        return {44100.0, 48000.0};
    if (strictness <= 6)
        return {22050.0, 44100.0, 96000.0, 192000.0};
    return {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
}

std::vector<int> blockSizesFor(int strictness)
{
    if (strictness <= 3)
        return {1, 64, 512, kLargestBlock};
    // Above strictness 3, sizes that are not powers of two, such as 3, 7, 100, 511 and 1000, are
    // added. kLargestBlock ends both lists.
    return {1, 2, 3, 7, 64, 100, 511, 512, 1000, 4096, kLargestBlock};
}

std::vector<Check> commonChecks()
{
    // Each name is paired with its check function, in the order the list is returned.
    return {
        {"open-close", openClose},
        {"processing", processing},
        {"bad-input", badInput},
        {"automation", automation},
        {"state", state},
        {"audio-path", audioPath},
        {"bypass-suspend-resume", bypassSuspendResume},
    };
}

} // namespace fxhost::validate
