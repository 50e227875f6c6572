// fxhost validate for LV2 plug-ins: the subject over Lv2Plugin, and the
// checks of LV2's own calls: instantiate/activate/deactivate/cleanup cycles,
// instantiating with missing features and odd options, run() with no frames,
// unconnected optional ports and shared buffers, random and malformed MIDI
// sequences, presets, and UI open/idle/close cycles.
#include "lv2_plugin.h"
#include "validate.h"
#include "xdisplay.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <time.h>

namespace fxhost::validate
{

namespace
{

// Adapts one Lv2Plugin to the Subject interface. Control values wait in pending_, in the port's
// natural units, until the next process() or save writes them to the ports. rate_ and maxBlock_
// let start() keep an instance that already fits, instead of making a new one.
class Lv2Subject : public Subject
{
public:
    // pending_ is sized from plugin_ in the initialiser list, which works only because plugin_ is
    // declared before pending_. Seeding it with the current port values means the first
    // applyControls() finds nothing changed.
    explicit Lv2Subject(std::unique_ptr<Lv2Plugin> plugin)
        : plugin_(std::move(plugin)), pending_(plugin_->controls().size())
    {
        for (size_t i = 0; i < pending_.size(); ++i)
            pending_[i] = plugin_->control(i);
    }
    // plugin_ is destroyed after this body runs, so an active instance is deactivated while it
    // still exists.
    ~Lv2Subject() override { stop(); }

    Lv2Plugin& plugin() { return *plugin_; }

    // The author part is left out when the author is empty, and "preset" is singular for exactly
    // one. Example: "'Amp', LV2 urn:x, 2 in, 2 out, 3 controls, 0 presets, MIDI in".
    std::string describe() override
    {
        const std::string author = plugin_->author();
        return "'" + plugin_->name() + "'" + (author.empty() ? "" : " by " + author) + ", LV2 " +
               plugin_->uri() + ", " + std::to_string(numInputs()) + " in, " +
               std::to_string(numOutputs()) + " out, " + std::to_string(numParameters()) +
               " controls, " + std::to_string(plugin_->presets().size()) +
               (plugin_->presets().size() == 1 ? " preset" : " presets") +
               (plugin_->takesMidi() ? ", MIDI in" : "") +
               (plugin_->hasStateInterface() ? ", state interface" : "");
    }
    int numInputs() override { return static_cast<int>(plugin_->numInputs()); }
    int numOutputs() override { return static_cast<int>(plugin_->numOutputs()); }
    // Counts pending_, which holds one entry per control from construction on.
    int numParameters() override { return static_cast<int>(pending_.size()); }

    // A host moves controls from any thread; the values reach the plug-in's
    // ports between runs, on the audio thread.
    void setParameter(int index, float value) override
    {
        // The index is not checked; it must lie in 0..numParameters()-1.
        const Lv2Control& c = plugin_->controls()[static_cast<size_t>(index)];
        value = std::clamp(value, 0.0f, 1.0f);
        // A toggled control snaps to its maximum at 0.5 and above, and to its minimum below. Any
        // other control is scaled linearly. Example: range -12..12 and value 0.25 gives -12 + 0.25
        // * 24 = -6.
        const float natural = c.toggled ? (value >= 0.5f ? c.maximum : c.minimum)
                                        : c.minimum + value * (c.maximum - c.minimum);
        pending_[static_cast<size_t>(index)] = std::clamp(natural, c.minimum, c.maximum);
    }
    float parameter(int index) override
    {
        // Reads pending_, so a value set but not yet applied is reported. For the range -12..12,
        // -6 gives 6 / 24 = 0.25. A range of zero or less answers 0.
        const Lv2Control& c = plugin_->controls()[static_cast<size_t>(index)];
        const float range = c.maximum - c.minimum;
        return range > 0.0f ? (pending_[static_cast<size_t>(index)] - c.minimum) / range : 0.0f;
    }

    // The sample rate and the largest block are the instance's for life: a
    // new one carries the old one's state over.
    bool start(double sampleRate, int maxBlock, std::string& error) override
    {
        // The instance is deactivated first, whether it is then kept or replaced.
        stop();
        // A new instance is made when none exists, when the rate changes or when a larger block is
        // asked for. A smaller block keeps the old one. Example: an instance made for 8192 frames
        // is kept for start(44100, 512), but start(48000, 512) makes a new one.
        if (!plugin_->instantiated() || sampleRate != rate_ || maxBlock > maxBlock_)
        {
            std::string state;
            // State is carried over only from an existing instance. saveTurtle() writes the
            // pending controls first, so they are part of it.
            if (plugin_->instantiated() && !saveTurtle(state, error))
                return false;
            if (!plugin_->instantiate(sampleRate, static_cast<uint32_t>(maxBlock), error))
                return false;
            // These are recorded only after the new instance exists, so a failed instantiate
            // leaves the old values.
            rate_ = sampleRate;
            maxBlock_ = maxBlock;
            // Restoring also reloads pending_ from the ports, so the next process() does not undo
            // the restored values.
            if (!state.empty() && !restoreTurtle(state, error))
                return false;
        }
        // A kept instance is activated again here, so start() after stop() exercises deactivate
        // and activate on the same instance.
        plugin_->activate();
        active_ = true;
        return true;
    }
    void stop() override
    {
        // active_ makes a second stop(), or a stop() before any start(), do nothing.
        if (active_)
            plugin_->deactivate();
        active_ = false;
    }
    bool process(float* const* inputs, float* const* outputs, int frames, std::string&) override
    {
        // Controls reach the ports before run(), on the thread that processes, as the comment on
        // setParameter requires.
        applyControls();
        // The ports are connected on every call because the caller's buffers may differ from one
        // block to the next. Each array must hold numInputs() or numOutputs() pointers.
        for (size_t c = 0; c < plugin_->numInputs(); ++c)
            plugin_->connectPort(plugin_->audioInputPorts()[c], inputs[c]);
        for (size_t c = 0; c < plugin_->numOutputs(); ++c)
            plugin_->connectPort(plugin_->audioOutputPorts()[c], outputs[c]);
        plugin_->resetAtomPorts();
        plugin_->run(static_cast<uint32_t>(frames));
        return true;
    }

    // The Turtle text is copied byte for byte, with no terminator; restoreState() turns the same
    // bytes back into text.
    bool saveState(std::vector<uint8_t>& state, std::string& error) override
    {
        std::string text;
        if (!saveTurtle(text, error))
            return false;
        state.assign(text.begin(), text.end());
        return true;
    }
    bool restoreState(const std::vector<uint8_t>& state, std::string& error) override
    {
        return restoreTurtle(std::string(state.begin(), state.end()), error);
    }
    // lv2:enabled is 1 when the plug-in processes.
    bool setBypass(bool on) override
    {
        // A negative index means the plug-in has no lv2:enabled port, and bypass is refused. The
        // value reaches the port on the next process().
        const int enabled = plugin_->enabledControl();
        if (enabled < 0)
            return false;
        pending_[static_cast<size_t>(enabled)] = on ? 0.0f : 1.0f;
        return true;
    }

    // The audio ports on buffers of the caller's, without running.
    void connectAudio(float* const* inputs, float* const* outputs)
    {
        for (size_t c = 0; c < plugin_->numInputs(); ++c)
            plugin_->connectPort(plugin_->audioInputPorts()[c], inputs[c]);
        for (size_t c = 0; c < plugin_->numOutputs(); ++c)
            plugin_->connectPort(plugin_->audioOutputPorts()[c], outputs[c]);
    }

private:
    void applyControls()
    {
        std::string ignored;
        // Only changed values are written, and errors from setControl are dropped.
        for (size_t i = 0; i < pending_.size(); ++i)
            if (const float value = pending_[i]; value != plugin_->control(i))
                plugin_->setControl(i, value, ignored);
    }
    // Fails without touching the text when there is no instance.
    bool saveTurtle(std::string& text, std::string& error)
    {
        if (!plugin_->instantiated())
        {
            error = "no instance to save";
            return false;
        }
        // Values set since the last run are written first, so the saved state holds what the host
        // last set.
        applyControls();
        return plugin_->saveState(text, error);
    }
    bool restoreTurtle(const std::string& text, std::string& error)
    {
        // A released instance is made again with the last rate and largest block before restoring.
        if (!plugin_->instantiated() && !plugin_->instantiate(rate_, maxBlock_, error))
            return false;
        if (!plugin_->restoreState(text, error))
            return false;
        // Reloaded from the ports so that pending_ matches the restored state. Otherwise the next
        // applyControls() would write the old values back.
        for (size_t i = 0; i < pending_.size(); ++i)
            pending_[i] = plugin_->control(i);
        return true;
    }

    std::unique_ptr<Lv2Plugin> plugin_;
    // A vector of atomics cannot be copied or resized, so it is sized once, in the constructor.
    std::vector<std::atomic<float>> pending_;
    // These match the instance loadLv2() makes, so the first start() at 44.1 kHz with a block no
    // larger than kLargestBlock keeps it.
    double rate_ = 44100.0;
    int maxBlock_ = kLargestBlock;
    bool active_ = false;
};

// Loads the plug-in and makes an instance at 44.1 kHz for blocks of up to
// 8192 frames, which start() keeps when it can.
std::unique_ptr<Lv2Subject> loadLv2(const std::string& path, std::string& error)
{
    // On failure, error holds the text from load() or instantiate().
    auto plugin = Lv2Plugin::load(path, error);
    if (!plugin || !plugin->instantiate(44100.0, kLargestBlock, error))
        return nullptr;
    return std::make_unique<Lv2Subject>(std::move(plugin));
}

// Each check works on its own fresh instance from c.path, so one check's state cannot reach
// another's.
std::unique_ptr<Lv2Subject> loadAgain(CheckContext& c, std::string& error)
{
    auto subject = loadLv2(c.path, error);
    if (!subject)
        error = "the plug-in did not load again: " + error;
    return subject;
}

// Runs blocks of the test signal through an active subject; the output must
// stay finite. Answers an empty text or what went wrong.
std::string runBlocks(Lv2Subject& subject, Buffers& buffers, int blocks, int frames)
{
    // Block k reads the signal from frame k * frames: 4 blocks of 512 read frames 0, 512, 1024 and
    // 1536. The error text from process() is ignored; the check stops at the first block with a
    // non-finite output.
    const Audio signal = makeTestSignal(44100, 3600.0);
    std::string error;
    for (int block = 0; block < blocks; ++block)
    {
        buffers.load(signal, static_cast<size_t>(block * frames), frames);
        subject.process(buffers.inputs(), buffers.outputs(), frames, error);
        if (const long bad = buffers.firstNotFinite(frames); bad >= 0)
            return "block " + std::to_string(block) + " of " + std::to_string(frames) +
                   " frames: output frame " + std::to_string(bad) + " is not a finite number";
    }
    return "";
}

// ---- Instance lifecycle --------------------------------------------------------

Outcome lifecycle(CheckContext& c)
{
    std::string error;
    auto subject = loadAgain(c, error);
    if (!subject)
        return Outcome::fail(error);
    Lv2Plugin& plugin = subject->plugin();
    Buffers buffers(subject->numInputs(), subject->numOutputs(), 512);
    // At least two cycles; a strictness above 2 adds more.
    const int cycles = std::max(2, c.strictness);
    int step = 0;
    // Cleaned up without ever running, activated and deactivated without a
    // block, and deactivated and activated again between blocks.
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const std::string which = " (cycle " + std::to_string(cycle + 1) + ")";
        note(c, step++, "instantiate and clean up" + which);
        if (!plugin.instantiate(44100.0, 512, error))
            return Outcome::fail("instantiate" + which + ": " + error);
        // This cleans up an instance that was never activated, which the second pass of the loop
        // does not cover.
        plugin.release();
        note(c, step++, "instantiate, activate, deactivate, clean up" + which);
        if (!plugin.instantiate(44100.0, 512, error))
            return Outcome::fail("instantiate" + which + ": " + error);
        plugin.activate();
        plugin.deactivate();
        plugin.release();
    }
    // Uses the rate list for strictness 4 or more. The pass text counts the same list.
    for (const double rate : ratesFor(std::max(c.strictness, 4)))
    {
        const std::string at = " at " + numberText(rate) + " Hz";
        note(c, step++, "instantiate, activate, run, deactivate, activate, run" + at);
        // The plug-in is not instantiated here, because the loop above or the previous rate
        // released it. So start() makes a new instance at this rate, with no state to carry over.
        if (!subject->start(rate, 512, error))
            return Outcome::fail("instantiate" + at + ": " + error);
        // substr(1) drops the leading space: " at 48000 Hz" becomes "at 48000 Hz".
        if (const std::string fault = runBlocks(*subject, buffers, 4, 512); !fault.empty())
            return Outcome::fail(at.substr(1) + ", " + fault);
        subject->stop();
        // Same rate and block, so start() keeps this instance and only activates it again.
        if (!subject->start(rate, 512, error))
            return Outcome::fail("activate again" + at + ": " + error);
        if (const std::string fault = runBlocks(*subject, buffers, 4, 512); !fault.empty())
            return Outcome::fail(at.substr(1) + ", after deactivate and activate, " + fault);
        subject->stop();
        // Released so that the next rate's start() makes a new instance rather than carrying this
        // one's state over.
        plugin.release();
    }
    return Outcome::pass(std::to_string(cycles) +
                         " cycles of instantiate/cleanup and instantiate/activate/deactivate/"
                         "cleanup; run, deactivate, activate and run again at " +
                         std::to_string(ratesFor(std::max(c.strictness, 4)).size()) +
                         " rates from 22050 to 192000 Hz");
}

// ---- Features and options ------------------------------------------------------

struct Offer
{
    // Also the text of the step note and of any failure.
    const char* name;
    Lv2Offer offer;
    // Passed as the largest block. It also sets the frames per block in the run that follows.
    uint32_t maxBlock;
    // 0 for the offers that name no nominal block.
    uint32_t nominalBlock;
    // Without these the plug-in may refuse; with all it must not.
    bool lacking;
};

// Step i of this check is entry i, so c.firstStep skips the first entries. The first three may be
// refused; the last three must be accepted.
constexpr Offer kOffers[] = {
    {"no features at all", Lv2Offer::nothing, 512, 0, true},
    {"no URID map", Lv2Offer::noUridMap, 512, 0, true},
    {"bogus options (block lengths of the wrong type, negative, an unknown key)",
     Lv2Offer::bogusOptions, 512, 0, true},
    {"a nominal and largest block of 1 frame", Lv2Offer::everything, 1, 1, false},
    {"a nominal and largest block of 8192 frames", Lv2Offer::everything, 8192, 8192, false},
    {"a nominal block of 64 frames and a largest of 8192", Lv2Offer::everything, 8192, 64, false},
};

Outcome features(CheckContext& c)
{
    std::string error;
    auto subject = loadAgain(c, error);
    if (!subject)
        return Outcome::fail(error);
    Lv2Plugin& plugin = subject->plugin();
    // Joined with ", " only for the pass text after a refusal.
    std::string required;
    for (const std::string& feature : plugin.requiredFeatures())
        required += (required.empty() ? "" : ", ") + feature;
    Buffers buffers(subject->numInputs(), subject->numOutputs(), kLargestBlock);
    std::vector<std::string> refused;
    // Starting at c.firstStep lets a run resume at a given offer.
    for (size_t i = static_cast<size_t>(c.firstStep); i < std::size(kOffers); ++i)
    {
        const Offer& offer = kOffers[i];
        note(c, static_cast<int>(i), std::string("instantiate with ") + offer.name);
        // Drops the instance from loadLv2() or from the previous offer, so each offer gets a fresh
        // instantiate.
        plugin.release();
        if (!plugin.instantiate(44100.0, offer.maxBlock, error, offer.offer, offer.nominalBlock))
        {
            // Refusal fails the check only for the offers that give everything.
            if (!offer.lacking)
                return Outcome::fail(std::string("refused to instantiate with ") + offer.name);
            refused.push_back(offer.name);
            continue;
        }
        note(c, static_cast<int>(i), std::string("run after instantiating with ") + offer.name);
        // Connected before activate() because runBlocks() connects ports only as it runs. The
        // plug-in is activated directly, so the subject's own active_ stays false.
        subject->connectAudio(buffers.inputs(), buffers.outputs());
        plugin.activate();
        // Blocks no longer than the plug-in was told, or than a host that
        // told it nothing is likely to run.
        const int frames = static_cast<int>(offer.maxBlock == 8192 ? 8192 : offer.maxBlock);
        // 256 single-frame blocks, against 4 blocks for longer lengths.
        const int blocks = frames == 1 ? 256 : 4;
        const std::string fault = runBlocks(*subject, buffers, blocks, frames);
        plugin.deactivate();
        plugin.release();
        if (!fault.empty())
            return Outcome::fail(std::string("with ") + offer.name + ": " + fault);
    }
    // Counts the offers tried from c.firstStep on; refused offers are counted too, and listed with
    // "; " between them.
    std::string reason = std::to_string(std::size(kOffers) - static_cast<size_t>(c.firstStep)) +
                         " ways of instantiating: ran with output finite";
    if (!refused.empty())
    {
        reason += "; refused cleanly with ";
        for (size_t i = 0; i < refused.size(); ++i)
            reason += (i ? "; " : "") + refused[i];
        reason += " (requires " + (required.empty() ? std::string("nothing") : required) + ")";
    }
    return Outcome::pass(reason);
}

// ---- Ports: empty runs, optional ports, shared buffers -------------------------

// Renders blocks through a fresh instance at 44.1 kHz, with the outputs on
// the inputs' buffers when inPlace.
bool renderFresh(CheckContext& c, bool inPlace, std::vector<float>& out, std::string& error)
{
    // Every call loads a new instance, so each render starts from the same freshly loaded state.
    auto subject = loadAgain(c, error);
    if (!subject || !subject->start(44100.0, 512, error))
        return false;
    constexpr int kBlock = 512;
    const Audio signal = makeTestSignal(44100, 3600.0);
    const int inputs = subject->numInputs();
    const int outputs = subject->numOutputs();
    Buffers buffers(inputs, outputs, kBlock);
    // A copy of the output pointers, so that in place the first min(inputs, outputs) outputs can
    // be pointed at the input buffers without changing Buffers.
    std::vector<float*> outPointers(buffers.outputs(), buffers.outputs() + outputs);
    for (int channel = 0; inPlace && channel < std::min(inputs, outputs); ++channel)
        outPointers[static_cast<size_t>(channel)] = buffers.inputs()[channel];
    out.clear();
    // 16 blocks of 512 frames, 8192 in all. Within each block, out takes each output's 512 samples
    // in channel order.
    for (size_t position = 0; position < 16 * kBlock; position += kBlock)
    {
        // In place, this overwrites the previous block's outputs. They were already copied into
        // out.
        buffers.load(signal, position, kBlock);
        subject->process(buffers.inputs(), outPointers.data(), kBlock, error);
        for (int channel = 0; channel < outputs; ++channel)
            out.insert(out.end(), outPointers[static_cast<size_t>(channel)],
                       outPointers[static_cast<size_t>(channel)] + kBlock);
    }
    return true;
}

Outcome ports(CheckContext& c)
{
    std::string error;
    std::vector<std::string> done;
    // Step 0 runs only when c.firstStep is 0 or less; each later step has the same guard.
    if (c.firstStep <= 0)
    {
        note(c, 0, "run() with 0 frames");
        auto subject = loadAgain(c, error);
        if (!subject || !subject->start(44100.0, 512, error))
            return Outcome::fail(error);
        Buffers buffers(subject->numInputs(), subject->numOutputs(), 512);
        // The error text is ignored; the check is that the four normal blocks after the empty run
        // stay finite.
        subject->process(buffers.inputs(), buffers.outputs(), 0, error);
        if (const std::string fault = runBlocks(*subject, buffers, 4, 512); !fault.empty())
            return Outcome::fail("after a run of 0 frames, " + fault);
        done.push_back("run() of 0 frames");
    }
    if (c.firstStep <= 1)
    {
        note(c, 1, "run() with every lv2:connectionOptional port unconnected");
        auto subject = loadAgain(c, error);
        if (!subject || !subject->start(44100.0, 512, error))
            return Outcome::fail(error);
        Lv2Plugin& plugin = subject->plugin();
        Buffers buffers(subject->numInputs(), subject->numOutputs(), 512);
        // process() would connect the audio ports again: this runs the
        // instance itself, with an optional audio port left unconnected too.
        subject->connectAudio(buffers.inputs(), buffers.outputs());
        int unconnected = 0;
        // Every port marked optional is set to null, whatever its kind.
        for (uint32_t port = 0; port < plugin.numPorts(); ++port)
            if (plugin.portIsOptional(port))
            {
                plugin.connectPort(port, nullptr);
                ++unconnected;
            }
        const Audio signal = makeTestSignal(44100, 3600.0);
        // With no optional port, no block runs, and the step still reports 0 ports unconnected.
        for (int block = 0; unconnected > 0 && block < 8; ++block)
        {
            // Cast before multiplying, so the offset is computed in size_t.
            buffers.load(signal, static_cast<size_t>(block) * 512, 512);
            // run() directly rather than process(), so no port is connected again and no control
            // is written.
            plugin.resetAtomPorts();
            plugin.run(512);
            if (buffers.firstNotFinite(512) >= 0)
                return Outcome::fail("with " + std::to_string(unconnected) +
                                     " optional ports unconnected, the output is not finite");
        }
        done.push_back(std::to_string(unconnected) +
                       " lv2:connectionOptional ports left unconnected");
    }
    note(c, 2, "processing in place");
    // A separate instance is used only to read the flag and the channel counts, and is freed
    // before the three renders load their own.
    auto probe = loadAgain(c, error);
    if (!probe)
        return Outcome::fail(error);
    const bool broken = probe->plugin().inPlaceBroken();
    const bool shares = probe->numInputs() > 0 && probe->numOutputs() > 0;
    probe.reset();
    // Without an in-place render the check passes on the earlier steps, joined with "; ".
    if (broken || !shares)
    {
        done.push_back(broken ? "no in-place run (lv2:inPlaceBroken)"
                              : "no in-place run (no input and output to share)");
        std::string reason;
        for (const std::string& d : done)
            reason += (reason.empty() ? "" : "; ") + d;
        return Outcome::pass(reason);
    }
    std::vector<float> separate, again, shared;
    // Two separate renders show whether the output can be repeated; a comparison with the shared
    // render means something only if it can.
    if (!renderFresh(c, false, separate, error) || !renderFresh(c, false, again, error) ||
        !renderFresh(c, true, shared, error))
        return Outcome::fail(error);
    std::string reason;
    for (const std::string& d : done)
        reason += d + "; ";
    if (separate != again)
        return Outcome::pass(reason + "in-place run not compared: two fresh instances give "
                                      "different output");
    // Every render has 16 * 512 samples per output, so the indexes match. NaN at the same place
    // counts as equal, because NaN never compares equal to itself.
    for (size_t i = 0; i < separate.size(); ++i)
        if (separate[i] != shared[i] && !(std::isnan(separate[i]) && std::isnan(shared[i])))
            return Outcome::fail("with its outputs on its inputs' buffers, output sample " +
                                 std::to_string(i) + " is " + numberText(shared[i]) +
                                 " instead of " + numberText(separate[i]) +
                                 " (the Turtle does not say lv2:inPlaceBroken)");
    return Outcome::pass(reason + "in place, the output is the same as with separate buffers, "
                                  "sample for sample");
}

// ---- MIDI ------------------------------------------------------------------------

// Writes a sequence of events into the MIDI port's buffer.
class SequenceWriter
{
public:
    // Holds only pointers into the plug-in's MIDI buffer and does not free it. The URIs are mapped
    // once, here.
    explicit SequenceWriter(Lv2Plugin& plugin)
    {
        size_t capacity = 0;
        auto* buffer = static_cast<uint8_t*>(plugin.midiBuffer(capacity));
        buffer_ = buffer;
        capacity_ = capacity;
        sequence_ = reinterpret_cast<LV2_Atom_Sequence*>(buffer);
        midi_ = plugin.mapUri(LV2_MIDI__MidiEvent);
        sequenceType_ = plugin.mapUri(LV2_ATOM__Sequence);
    }

    // atom.size counts only the body, so an empty sequence's size is that of its body header, unit
    // and pad. A unit of 0 is what this writer uses for frame times.
    void clear(uint32_t unit = 0)
    {
        sequence_->atom.type = sequenceType_;
        sequence_->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence_->body.unit = unit;
        sequence_->body.pad = 0;
    }
    // Answers false when the buffer is full.
    bool add(int64_t frame, const uint8_t* bytes, uint32_t size, uint32_t type = 0)
    {
        // The next event goes after the atom header and the body written so far. The first event
        // on an empty sequence starts 16 bytes in (8 + 8).
        const size_t at = sizeof(LV2_Atom) + sequence_->atom.size;
        // The body is padded to a multiple of 8. A 3-byte note takes 16 + 8 = 24 bytes, so the
        // first one needs a capacity of at least 40.
        const size_t total = sizeof(LV2_Atom_Event) + lv2_atom_pad_size(size);
        if (at + total > capacity_)
            return false;
        LV2_Atom_Event header{};
        header.time.frames = frame;
        // A type of 0 means a MIDI event.
        header.body.type = type ? type : midi_;
        header.body.size = size;
        std::memcpy(buffer_ + at, &header, sizeof header);
        std::memcpy(buffer_ + at + sizeof header, bytes, size);
        // The padded length is added, so every event starts 8-aligned. The padding bytes
        // themselves are not written.
        sequence_->atom.size += static_cast<uint32_t>(total);
        return true;
    }
    // The sequence's size cut short, so that its last event runs past it.
    void cut(uint32_t bytes) { sequence_->atom.size -= bytes; }

private:
    uint8_t* buffer_ = nullptr;
    size_t capacity_ = 0;
    LV2_Atom_Sequence* sequence_ = nullptr;
    uint32_t midi_ = 0;
    uint32_t sequenceType_ = 0;
};

// A malformed sequence, written for a block of `frames`.
struct BadSequence
{
    const char* name;
    // Called only on even blocks, after the sequence has been cleared.
    void (*write)(SequenceWriter& w, Lv2Plugin& plugin, int frames);
};

// Note-on for key 60 at velocity 100 on channel 1, the matching note-off, and controller 7 set to
// 127.
const uint8_t kNoteOn[] = {0x90, 60, 100};
const uint8_t kNoteOff[] = {0x80, 60, 0};
const uint8_t kController[] = {0xB0, 7, 127};

// Entry k is step k + 1 of the MIDI check, after the random step 0.
const BadSequence kBadSequences[] = {
    {"events out of order",
     [](SequenceWriter& w, Lv2Plugin&, int frames)
     {
         // Frame times run backwards, then forwards again.
         w.add(frames - 1, kNoteOn, 3);
         w.add(0, kNoteOff, 3);
         w.add(frames / 2, kController, 3);
     }},
    {"events beyond the block's end and at negative times",
     [](SequenceWriter& w, Lv2Plugin&, int frames)
     {
         // One event before frame 0, one at the first frame past the block, and one at 2^40
         // frames.
         w.add(-1000, kNoteOn, 3);
         w.add(frames, kController, 3);
         w.add(int64_t{1} << 40, kNoteOff, 3);
     }},
    {"empty, one-byte and data-only messages",
     [](SequenceWriter& w, Lv2Plugin&, int)
     {
         const uint8_t data[] = {60, 100, 7};
         const uint8_t status[] = {0x90};
         // A size of 0 pads to 0, so this event is only its 16-byte header.
         w.add(0, data, 0);
         // A status byte without its data, then data bytes without a status.
         w.add(1, status, 1);
         w.add(2, data, 3);
     }},
    {"a system exclusive message of 600 bytes and a 5-byte note",
     [](SequenceWriter& w, Lv2Plugin&, int)
     {
         // 600 bytes are already a multiple of 8, so the event takes 616 bytes. If the buffer
         // cannot hold it, add() returns false and it is dropped unseen.
         std::array<uint8_t, 600> sysex{};
         sysex.fill(0x42);
         sysex.front() = 0xF0;
         sysex.back() = 0xF7;
         w.add(0, sysex.data(), sysex.size());
         // One event holding a note-on and the first two bytes of a note-off.
         const uint8_t longNote[] = {0x90, 60, 100, 0x80, 60};
         w.add(1, longNote, 5);
     }},
    {"events of a type other than MIDI",
     [](SequenceWriter& w, Lv2Plugin& plugin, int)
     {
         // A float atom carrying NaN, then note bytes under a type made up for the test.
         const float value = std::numeric_limits<float>::quiet_NaN();
         w.add(0, reinterpret_cast<const uint8_t*>(&value), sizeof value,
               plugin.mapUri(LV2_ATOM__Float));
         w.add(1, kNoteOn, 3, plugin.mapUri("urn:fxhost:no-such-type"));
     }},
    {"a sequence whose last event runs past its end",
     [](SequenceWriter& w, Lv2Plugin&, int)
     {
         w.add(0, kNoteOn, 3);
         w.add(1, kController, 3);
         // Each event here takes 24 bytes, so the body ends at 56. Cutting 8 leaves 48, which is
         // where the second event's data begins: its header stays inside, its bytes fall outside.
         w.cut(8);
     }},
    {"a sequence timed in beats",
     [](SequenceWriter& w, Lv2Plugin& plugin, int)
     {
         // Re-clearing with the beat-time unit makes 0 and 3 event times in beats.
         w.clear(plugin.mapUri(LV2_ATOM__beatTime));
         w.add(0, kNoteOn, 3);
         w.add(3, kNoteOff, 3);
     }},
};

Outcome midi(CheckContext& c)
{
    std::string error;
    auto subject = loadAgain(c, error);
    if (!subject)
        return Outcome::fail(error);
    if (!subject->plugin().takesMidi())
        return Outcome::skip("the plug-in has no MIDI input");
    constexpr int kBlock = 256;
    // 40 blocks for each step of strictness.
    const int randomBlocks = 40 * c.strictness;
    const Audio signal = makeTestSignal(44100, 3600.0);
    Buffers buffers(subject->numInputs(), subject->numOutputs(), kBlock);
    Lv2Plugin& plugin = subject->plugin();
    // Step 0 is random MIDI; steps 1 to 7 each take one entry of kBadSequences.
    const int steps = 1 + static_cast<int>(std::size(kBadSequences));
    for (int step = c.firstStep; step < steps; ++step)
    {
        const bool random = step == 0;
        const std::string what =
            random ? std::to_string(randomBlocks) + " blocks of random MIDI events"
                   : std::string(kBadSequences[step - 1].name);
        note(c, step, what);
        // Every step starts and stops the instance. The block of 256 is below the largest block
        // the instance was made for, so the instance is kept.
        if (!subject->start(44100.0, kBlock, error))
            return Outcome::fail(error);
        // Needed because run() is called directly below, without process().
        subject->connectAudio(buffers.inputs(), buffers.outputs());
        SequenceWriter writer(plugin);
        // A fixed seed per step makes each step's events the same on every run.
        Random values(static_cast<uint64_t>(step) + 17);
        const int blocks = random ? randomBlocks : 8;
        for (int block = 0; block < blocks; ++block)
        {
            buffers.load(signal, static_cast<size_t>(block) * kBlock, kBlock);
            plugin.resetAtomPorts();
            writer.clear();
            if (random)
            {
                // Up to 16 messages of random status and data, in time order.
                const int count = static_cast<int>(values.next() % 17);
                int64_t frame = 0;
                for (int e = 0; e < count; ++e)
                {
                    // Gaps of 0 to 31 frames, capped at frame 255, so times never go backwards.
                    frame = std::min<int64_t>(kBlock - 1, frame + values.next() % 32);
                    // The status byte is forced into 0x80..0xFF, the data bytes into 0..127. The
                    // length is 1 to 3 bytes, so some messages lose their data.
                    const uint8_t bytes[] = {static_cast<uint8_t>(0x80 | (values.next() & 0x7F)),
                                             static_cast<uint8_t>(values.next() & 0x7F),
                                             static_cast<uint8_t>(values.next() & 0x7F)};
                    writer.add(frame, bytes, 1 + values.next() % 3);
                }
            }
            else if (block % 2 == 0)
                kBadSequences[step - 1].write(writer, plugin, kBlock);
            plugin.run(kBlock);
            if (const long bad = buffers.firstNotFinite(kBlock); bad >= 0)
                return Outcome::fail(what + ": block " + std::to_string(block) + ", output frame " +
                                     std::to_string(bad) + " is not a finite number");
        }
        subject->stop();
    }
    return Outcome::pass(std::to_string(randomBlocks) + " blocks of random MIDI and " +
                         std::to_string(std::size(kBadSequences)) +
                         " kinds of malformed sequence: output finite");
}

// ---- Presets -----------------------------------------------------------------------

Outcome presets(CheckContext& c)
{
    std::string error;
    auto subject = loadAgain(c, error);
    if (!subject)
        return Outcome::fail(error);
    Lv2Plugin& plugin = subject->plugin();
    // With no presets the check skips without starting the instance.
    const size_t count = plugin.presets().size();
    if (count == 0)
        return Outcome::skip("the plug-in has no presets");
    // Started once, so every preset is applied to an active instance.
    if (!subject->start(44100.0, 512, error))
        return Outcome::fail(error);
    Buffers buffers(subject->numInputs(), subject->numOutputs(), 512);
    for (size_t i = 0; i < count; ++i)
    {
        const std::string which =
            "preset " + std::to_string(i) + " '" + plugin.presets()[i].label + "'";
        note(c, static_cast<int>(i), "applying " + which);
        if (!plugin.applyPreset(i, error))
            return Outcome::fail(which + ": " + error);
        for (size_t k = 0; k < plugin.controls().size(); ++k)
        {
            const Lv2Control& control = plugin.controls()[k];
            const float value = plugin.control(k);
            // Written as a negated range test so that NaN fails too.
            if (!(value >= control.minimum && value <= control.maximum))
                return Outcome::fail(
                    which + " sets " + control.symbol + " to " + numberText(value) + ", outside " +
                    numberText(control.minimum) + ".." + numberText(control.maximum));
        }
        // The subject's own copy of the controls follows the preset.
        std::vector<uint8_t> state;
        // restoreTurtle() reloads pending_ from the ports after restoring.
        if (!subject->saveState(state, error) || !subject->restoreState(state, error))
            return Outcome::fail(which + ": " + error);
        if (const std::string fault = runBlocks(*subject, buffers, 4, 512); !fault.empty())
            return Outcome::fail(which + ": " + fault);
    }
    // Reached only when every preset passed; the early returns leave stopping to the destructor.
    subject->stop();
    return Outcome::pass(std::to_string(count) + (count == 1 ? " preset" : " presets") +
                         " applied while running: values within range, output finite");
}

// ---- UI ----------------------------------------------------------------------------

void sleepMs(long milliseconds)
{
    // 1500 ms becomes 1 s and 500000000 ns. No remainder is asked for, so a signal ends the sleep
    // early.
    timespec delay{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&delay, nullptr);
}

Outcome uiCycles(CheckContext& c)
{
    // Checked before loading, so with no display the check skips at no cost.
    if (std::getenv("DISPLAY") == nullptr)
        return Outcome::skip("no X display (DISPLAY is not set)");
    std::string error;
    auto subject = loadAgain(c, error);
    if (!subject)
        return Outcome::fail(error);
    Lv2Plugin& plugin = subject->plugin();
    // Failing to connect is a skip, not a failure.
    auto server = XServer::connect(false, 640, 480, error);
    if (!server)
        return Outcome::skip("no X display: " + error);
    const int cycles = std::max(2, c.strictness);
    // A fixed seed makes the port events repeat from run to run.
    Random random(3);
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const std::string which = "UI cycle " + std::to_string(cycle + 1);
        // A new offscreen window for each cycle; the UI opens inside it.
        auto window = EditorWindow::create(server->display(), EditorWindow::Kind::offscreen, 640,
                                           480, "fxhost validate", error);
        if (!window)
            return Outcome::fail(which + ": " + error);
        note(c, cycle, which + ": instantiate");
        auto ui = Lv2Ui::open(plugin, window->handle(), error);
        // This exact error text marks a plug-in without a UI; any other error fails the check.
        if (!ui && error == "no UI")
            return Outcome::skip("the plug-in has no X11 UI");
        if (!ui)
            return Outcome::fail(which + ": " + error);
        note(c, cycle, which + ": idle with port events");
        // The first cycle closes at once; the others idle with changes.
        for (int idle = 0; cycle > 0 && idle < 5; ++idle)
        {
            if (!plugin.controls().empty())
            {
                const size_t k = random.next() % plugin.controls().size();
                const Lv2Control& control = plugin.controls()[k];
                // Values are in the control's natural range, not 0..1.
                ui->portEvent(control.port, control.minimum + random.unit() * (control.maximum -
                                                                               control.minimum));
            }
            ui->idle();
            window->processEvents();
            sleepMs(20);
        }
        note(c, cycle, which + ": clean up");
        // The UI is freed before the window it lives in.
        ui.reset();
        window.reset();
    }
    // The plug-in is freed before the X connection is shut down.
    subject.reset();
    server->shutDown();
    return Outcome::pass(std::to_string(cycles) +
                         " cycles of instantiating the UI, idling it with port events and "
                         "cleaning it up");
}

} // namespace

SubjectLoader lv2Loader(const std::string& path)
{
    // The path is captured by value; each call of the loader loads a new subject at 44.1 kHz.
    return [path](std::string& error) -> std::unique_ptr<Subject> { return loadLv2(path, error); };
}

std::vector<Check> lv2Checks()
{
    // The three entries marked true, features, ports and midi, are the checks whose code starts
    // from c.firstStep.
    return {
        {"lifecycle", lifecycle}, {"features", features, true}, {"ports", ports, true},
        {"midi", midi, true},     {"presets", presets},         {"editor", uiCycles},
    };
}

} // namespace fxhost::validate
