// fxhost render PATH [-i IN] -o OUT [--set INDEX=VALUE]... [--program N]
//                    [--cc CONTROLLER=VALUE@SECONDS]... [--block N] [--rate HZ]
//                    [--seconds S] [--state-in FILE] [--state-out FILE]
#include "arguments.h"
#include "au_plugin.h"
#include "audio_io.h"
#include "commands.h"
#include "lv2_plugin.h"
#include "processing.h"
#include "temporary_file.h"
#include "vst_plugin.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fxhost
{

namespace
{

// Block size in frames when --block is not given; parse accepts 1 to kMaxBlock.
constexpr long kDefaultBlock = 512;
// Upper bound for --block; each BlockWriter allocates one block times the channel count of floats
// up front, so this also bounds that buffer.
constexpr long kMaxBlock = 65536;
// Used only when there is no -i and no --rate, as the rate of the generated test signal.
constexpr double kDefaultRate = 44100.0;
// Length of the generated test signal when --seconds is absent; it does not limit a file given
// with -i.
constexpr double kDefaultSeconds = 4.0;
// Cap on --seconds, which parse rejects above this.
constexpr double kMaxSeconds = 3600.0;

// Filled in by parse and then only read by runRender and the three render functions; an empty
// string means the option was not given.
struct RenderOptions
{
    std::string plugin;
    std::string input;
    std::string output;
    // One (index, value) pair per --set, in command-line order. The ranges are checked later by
    // each plug-in kind: VST wants 0 to 1, an Audio Unit its parameter's own range, and LV2
    // whatever setControl accepts.
    std::vector<std::pair<long, float>> settings;
    // Empty unless --program was given; its range is checked only once the plug-in is loaded.
    std::optional<long> program;
    long block = kDefaultBlock;
    // Compared with the rate of an -i file, never used to resample; without -i it sets the rate of
    // the test signal.
    std::optional<long> rate;
    std::optional<double> seconds;
    // Audio Unit bundles only.
    struct Controller
    {
        long controller = 0, value = 0;
        double seconds = 0.0;
    };
    // Kept in command-line order; the VST and Audio Unit paths take them in that order, and the
    // LV2 path sorts its events by frame.
    std::vector<Controller> controllers;
    // Only renderComponent uses stateIn and stateOut; renderVst and renderLv2 refuse the command
    // when either is set.
    std::string stateIn;
    std::string stateOut;
};

// CONTROLLER=VALUE@SECONDS, e.g. 53=127@1.5.
std::optional<RenderOptions::Controller> parseController(const std::string& text)
{
    const size_t equals = text.find('=');
    const size_t at = text.find('@');
    // Both separators are required, and the '@' must come after the '='; otherwise the text is not
    // a controller change.
    if (equals == std::string::npos || at == std::string::npos || at < equals)
        return std::nullopt;
    const auto controller = parseInteger(text.substr(0, equals));
    const auto value = parseInteger(text.substr(equals + 1, at - equals - 1));
    const auto seconds = parseNumber(text.substr(at + 1));
    // Only the syntax is checked here; parse checks the 0 to 127 ranges and the non-negative time.
    if (!controller || !value || !seconds)
        return std::nullopt;
    return RenderOptions::Controller{*controller, *value, *seconds};
}

// Every option render takes; each takes a value.
constexpr std::array<std::string_view, 10> kOptions = {
    "-i",     "-o",        "--set", "--program",  "--block",
    "--rate", "--seconds", "--cc",  "--state-in", "--state-out"};

// Parses the command line; on a mistake answers the message.
std::optional<std::string> parse(std::span<char* const> args, RenderOptions& options)
{
    ArgumentReader reader(args);
    while (!reader.done())
    {
        const std::string_view arg = reader.take();
        // A word without a leading dash, or a lone "-", is taken as the plug-in path, and a second
        // one is an error.
        if (!arg.starts_with("-") || arg == "-")
        {
            if (!options.plugin.empty())
                return "render takes one plug-in; unexpected '" + std::string(arg) + "'";
            options.plugin = arg;
            continue;
        }
        // The option name is checked before its value is read, so a mistyped option is reported as
        // unknown rather than as missing a value.
        if (std::find(kOptions.begin(), kOptions.end(), arg) == kOptions.end())
            return "render: unknown option '" + std::string(arg) + "'";
        const auto value = reader.value();
        if (!value)
            return "render: " + std::string(arg) + " needs a value";
        const std::string text(*value);
        // -i, -o, --state-in and --state-out keep the last value when repeated, while --set and
        // --cc collect every occurrence.
        if (arg == "-i")
        {
            options.input = text;
        }
        else if (arg == "-o")
        {
            options.output = text;
        }
        else if (arg == "--set")
        {
            std::pair<long, float> setting;
            if (auto mistake = parseSetting("render", text, setting))
                return mistake;
            options.settings.push_back(setting);
        }
        else if (arg == "--program")
        {
            // parseProgram only reads the number; whether that program exists depends on the
            // plug-in and is checked per plug-in kind.
            long program = 0;
            if (auto mistake = parseProgram("render", text, program))
                return mistake;
            options.program = program;
        }
        else if (arg == "--block")
        {
            const auto n = parseInteger(text);
            if (!n || *n < 1 || *n > kMaxBlock)
                return "render: --block wants a whole number of frames from 1 to " +
                       std::to_string(kMaxBlock) + "; got '" + text + "'";
            options.block = *n;
        }
        else if (arg == "--rate")
        {
            const auto n = parseInteger(text);
            // The rate must be a whole number of Hz from 1000 to 768000.
            if (!n || *n < 1000 || *n > 768000)
                return "render: --rate wants a sample rate in Hz from 1000 to 768000; got '" +
                       text + "'";
            options.rate = *n;
        }
        else if (arg == "--seconds")
        {
            const auto s = parseNumber(text);
            // A positive duration that is still shorter than one frame passes here; runRender
            // rejects it once the sample rate is known.
            if (!s || *s <= 0.0 || *s > kMaxSeconds)
                return "render: --seconds wants a duration above 0 and up to 3600; got '" + text +
                       "'";
            options.seconds = *s;
        }
        else if (arg == "--cc")
        {
            const auto change = parseController(text);
            if (!change)
                return "render: --cc wants CONTROLLER=VALUE@SECONDS, e.g. --cc 53=127@1.5; got '" +
                       text + "'";
            // MIDI data bytes have 7 bits, so the controller and the value must each fit in 0 to
            // 127.
            if (change->controller < 0 || change->controller > 127 || change->value < 0 ||
                change->value > 127)
                return "render: --cc " + text + ": controllers and values run from 0 to 127";
            // Times past the end cannot be checked yet, because the length of the audio is known
            // only after the input has been read or generated.
            if (change->seconds < 0.0)
                return "render: --cc " + text + ": the time is seconds from the start, not below 0";
            options.controllers.push_back(*change);
        }
        else if (arg == "--state-in")
        {
            options.stateIn = text;
        }
        else if (arg == "--state-out")
        {
            options.stateOut = text;
        }
    }
    // These checks run after the loop, so the options may come in any order relative to the
    // plug-in path.
    if (options.plugin.empty())
        return std::string("render: which plug-in? (fxhost render PATH -o OUT ...)");
    if (options.output.empty())
        return std::string("render: -o OUT is required");
    // An output written over another output or over an input loses one of them.
    const std::pair<const char*, const std::string*> files[] = {{"-o", &options.output},
                                                                {"--state-out", &options.stateOut},
                                                                {"-i", &options.input},
                                                                {"--state-in", &options.stateIn}};
    // The outer index covers only the two outputs (-o, --state-out), and the inner one every later
    // entry. That compares -o with --state-out, -i and --state-in, and --state-out with both
    // inputs, but never the two inputs with each other, since both are only read. Unset entries
    // are skipped.
    for (size_t out = 0; out < 2; ++out)
        for (size_t other = out + 1; other < std::size(files); ++other)
            if (!files[out].second->empty() && !files[other].second->empty() &&
                sameFile(*files[out].second, *files[other].second))
                return "render: " + std::string(files[out].first) + " and " + files[other].first +
                       " name the same file '" + *files[out].second + "'";
    // No message means the options are complete and consistent.
    return std::nullopt;
}

// Shows how far a render has got, on a terminal and only once it takes a
// while: short renders print nothing.
class Progress
{
public:
    // Progress is drawn only when stderr is a terminal, so redirected output gets no
    // carriage-return lines.
    explicit Progress(size_t total)
        : total_(total), enabled_(isatty(STDERR_FILENO) == 1), start_(Clock::now())
    {
    }
    // Carriage return plus erase-to-end-of-line wipes the progress text, so the summary that
    // follows starts on a clean line; nothing is printed if progress never appeared.
    ~Progress()
    {
        if (shown_)
            std::fprintf(stderr, "\r\033[K");
    }

    void update(size_t done)
    {
        // A total of zero would divide by zero in the percentage below.
        if (!enabled_ || total_ == 0)
            return;
        const auto now = Clock::now();
        // Nothing is shown in the first two seconds, and after that at most every 200 ms. last_
        // starts at the clock's epoch, so the first call after the two seconds always prints.
        if (now - start_ < std::chrono::seconds(2) || now - last_ < std::chrono::milliseconds(200))
            return;
        last_ = now;
        shown_ = true;
        // The percentage is truncated: 66150 of 176400 frames gives 37.5, which prints as 37%.
        std::fprintf(
            stderr, "\rfxhost: rendering %3d%%",
            static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total_)));
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    size_t total_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point last_{};
};

// Writes the rendered blocks to the output file: the samples interleaved,
// progress on a terminal, and samples that are not numbers counted (integer
// formats have no code for them and get 0).
class BlockWriter
{
public:
    // The interleave buffer is sized for a full block once; shorter final blocks fill only its
    // front.
    BlockWriter(AudioFileWriter& writer, int channels, size_t blockSize, size_t total)
        : writer_(writer), channels_(channels),
          interleaved_(blockSize * static_cast<size_t>(channels)), progress_(total),
          integers_(writer.holdsIntegers())
    {
    }

    // outputs holds channels_ planar buffers of at least frames samples, and done is passed
    // through to the progress display.
    bool write(const float* const* outputs, size_t frames, size_t done)
    {
        for (size_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels_; ++c)
            {
                float sample = outputs[c][i];
                // Only integer formats have NaN replaced with zero and counted; float formats keep
                // the samples as they are, and infinities are not counted.
                if (integers_ && std::isnan(sample))
                {
                    sample = 0.0f;
                    ++notNumbers_;
                }
                // Frame-major interleaving: with 2 channels, frame 3 of channel 1 lands at index 3
                // * 2 + 1 = 7.
                interleaved_[i * static_cast<size_t>(channels_) + static_cast<size_t>(c)] = sample;
            }
        progress_.update(done);
        // A false answer here makes the render loop stop, and error_ then holds the writer's
        // message for the caller.
        return writer_.write(interleaved_.data(), frames, error_);
    }

    const std::string& error() const { return error_; }
    size_t notNumbers() const { return notNumbers_; }

private:
    AudioFileWriter& writer_;
    int channels_;
    std::vector<float> interleaved_;
    Progress progress_;
    bool integers_;
    size_t notNumbers_ = 0;
    std::string error_;
};

// The warning goes to stderr and the summary to stdout. The duration is frames over rate, so 88200
// frames at 44100 Hz prints "2.00 s".
void reportRender(const std::string& output, size_t frames, int channels, int sampleRate,
                  size_t notNumbers)
{
    if (notNumbers > 0)
        std::fprintf(stderr,
                     "fxhost: warning: the plug-in produced %zu samples that are not numbers; "
                     "written as 0\n",
                     notNumbers);
    std::printf("%s: %.2f s, %d channel%s, %d Hz\n", output.c_str(),
                static_cast<double>(frames) / sampleRate, channels, channels == 1 ? "" : "s",
                sampleRate);
}

// Uses %g, so 1.5 prints as "1.5" and 0.25 as "0.25" rather than with trailing zeros; at most six
// significant digits survive.
std::string numberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The --cc options as changes at frames of the audio; a usage error for one
// that comes after its end.
std::optional<std::string> controllerChanges(const RenderOptions& options, const Audio& input,
                                             size_t frames, std::vector<ControllerChange>& changes)
{
    for (const auto& c : options.controllers)
    {
        // Rounds to the nearest frame: 1.5 s at 44100 Hz gives frame 66150. frames may already
        // have been shortened by --seconds, so a change inside the input can still be past the
        // rendered end.
        const auto frame = static_cast<size_t>(std::llround(c.seconds * input.sampleRate));
        if (frame >= frames)
            return "render: --cc " + std::to_string(c.controller) + "=" + std::to_string(c.value) +
                   "@" + numberText(c.seconds) + " comes after the end of the audio (" +
                   numberText(static_cast<double>(frames) / input.sampleRate) + " s)";
        // The changes are appended in command-line order and not sorted here.
        changes.push_back(
            {frame, static_cast<uint8_t>(c.controller), static_cast<uint8_t>(c.value)});
    }
    return std::nullopt;
}

// Whether a VST 2 plug-in says it takes MIDI events.
bool takesMidi(VstPlugin& plugin)
{
    // An effCanDo answer of 1 means yes, and either capability string is accepted as taking MIDI.
    char events[] = "receiveVstEvents";
    char midi[] = "receiveVstMidiEvent";
    return plugin.dispatch(effCanDo, 0, 0, events) == 1 ||
           plugin.dispatch(effCanDo, 0, 0, midi) == 1;
}

// Everything that can be checked without the plug-in is checked before loading it, and everything
// that depends on its counts is checked before it is configured or started.
int renderVst(const RenderOptions& options, const Audio& input, size_t frames)
{
    if (!options.stateIn.empty() || !options.stateOut.empty())
        return usageError("render: --state-in and --state-out are for Audio Unit bundles "
                          "(.component)");
    std::vector<ControllerChange> changes;
    if (const auto mistake = controllerChanges(options, input, frames, changes))
        return usageError(*mistake);
    // VST 2 parameters are normalised, so the 0 to 1 check needs no loaded plug-in.
    for (const auto& [index, value] : options.settings)
        if (value < 0.0f || value > 1.0f)
            return usageError("render: --set " + std::to_string(index) + "=" + numberText(value) +
                              ": values run from 0 to 1");

    std::string error;
    auto plugin = VstPlugin::load(options.plugin, error);
    if (!plugin)
        return failure(error);
    if (plugin->numOutputs() < 1)
        return failure("'" + options.plugin + "' has no audio outputs");
    for (const auto& [index, value] : options.settings)
    {
        if (index >= plugin->numParams())
            return usageError("render: --set index " + std::to_string(index) +
                              " is out of range (the plug-in has " +
                              std::to_string(plugin->numParams()) + " parameters)");
    }
    if (!changes.empty() && !takesMidi(*plugin))
        return failure("render: --cc: '" + options.plugin + "' takes no MIDI");
    if (options.program && *options.program >= plugin->numPrograms())
        return usageError("render: --program " + std::to_string(*options.program) +
                          " is out of range (the plug-in has " +
                          std::to_string(plugin->numPrograms()) + " programs)");

    const auto block = static_cast<VstInt32>(options.block);
    // configure comes before the program and the parameters, and start comes after them, so the
    // plug-in is set up before it is turned on.
    plugin->configure(input.sampleRate, block);
    if (options.program)
    {
        // The program change is wrapped in effBeginSetProgram and effEndSetProgram.
        plugin->dispatch(effBeginSetProgram);
        plugin->dispatch(effSetProgram, 0, *options.program);
        plugin->dispatch(effEndSetProgram);
    }
    for (const auto& [index, value] : options.settings)
        plugin->setParameter(static_cast<VstInt32>(index), value);

    // The plug-in may settle its channel counts when it is turned on.
    plugin->start();
    AudioFileWriter writer;
    const int channels = plugin->numOutputs();
    // If the output cannot be opened, the plug-in is stopped before returning so that it is not
    // left started.
    if (!writer.open(options.output, channels, input.sampleRate, error))
    {
        plugin->stop();
        return failure(error);
    }
    // frames is the progress total, since done counts input frames already processed.
    BlockWriter blocks(writer, channels, static_cast<size_t>(block), frames);
    const ProcessingResult result = processAudio(
        *plugin, input, frames, block,
        [&](float* const* outputs, VstInt32 n, size_t done)
        { return blocks.write(outputs, static_cast<size_t>(n), done); },
        changes);
    // Stopped once processing ends, whatever its outcome, before the result is examined.
    plugin->stop();
    // An incomplete result only comes from the sink answering false, meaning a write failed, so
    // blocks.error() holds the reason.
    if (!result.completed)
        return failure(blocks.error());
    // The output is committed only after every block has been written.
    if (!writer.commit(error))
        return failure(error);
    reportRender(options.output, result.frames, channels, input.sampleRate, blocks.notNumbers());
    return kExitOk;
}

// Applies the command line's state, preset and parameter settings, in that
// order, so that a setting given with --set wins over the others.
int applySettings(AuPlugin& plugin, const RenderOptions& options)
{
    std::string error;
    if (!options.stateIn.empty() && !plugin.restoreState(options.stateIn, error))
        return failure(error);
    if (options.program)
    {
        // --program is matched against the presets' own numbers, not their positions in the list;
        // the count in the message is just the list's size.
        const std::vector<AuPreset> presets = plugin.factoryPresets();
        const bool known =
            std::any_of(presets.begin(), presets.end(),
                        [&](const AuPreset& p) { return p.number == *options.program; });
        if (!known)
            return usageError("render: --program " + std::to_string(*options.program) +
                              " is out of range (the effect has " + std::to_string(presets.size()) +
                              " factory presets)");
        if (!plugin.selectPreset(static_cast<SInt32>(*options.program), error))
            return failure(error);
    }
    const std::vector<AuParameter> parameters = plugin.parameters();
    for (const auto& [index, value] : options.settings)
    {
        // The --set index is used as an Audio Unit parameter ID, so it must equal an existing ID,
        // not a position in the list.
        const auto id = static_cast<AudioUnitParameterID>(index);
        const auto found = std::find_if(parameters.begin(), parameters.end(),
                                        [id](const AuParameter& p) { return p.id == id; });
        if (found == parameters.end())
            return usageError("render: --set index " + std::to_string(index) +
                              " is out of range (the effect has " +
                              std::to_string(parameters.size()) + " parameters)");
        // Each value is checked against that parameter's own minimum and maximum, which may be,
        // for example, 0 to 100 rather than 0 to 1.
        if (value < found->info.minValue || value > found->info.maxValue)
            return usageError("render: --set " + std::to_string(index) + "=" + numberText(value) +
                              ": " + found->name + " runs from " +
                              numberText(found->info.minValue) + " to " +
                              numberText(found->info.maxValue));
        if (!plugin.setParameter(static_cast<AudioUnitParameterID>(index), value, error))
            return failure(error);
    }
    return kExitOk;
}

// Unlike the VST path, this path has no 0 to 1 value check and no range checks before loading,
// because presets and parameter ranges are known only after the plug-in is initialized.
int renderComponent(const RenderOptions& options, const Audio& input, size_t frames)
{
    std::vector<ControllerChange> changes;
    if (const auto mistake = controllerChanges(options, input, frames, changes))
        return usageError(*mistake);

    std::string error;
    auto plugin = AuPlugin::load(options.plugin, error);
    if (!plugin)
        return failure(error);
    const auto block = static_cast<UInt32>(options.block);
    // The short-circuit means initialize runs only if configure succeeded, and whichever fails
    // fills error. The input's channel count is passed to configure.
    if (!plugin->configure(input.sampleRate, block, static_cast<int>(input.channelCount()),
                           error) ||
        !plugin->initialize(error))
        return failure(error);
    // A nonzero status from applySettings, whether a usage error or a failure, is returned
    // unchanged.
    if (const int status = applySettings(*plugin, options); status != kExitOk)
        return status;

    AudioFileWriter writer;
    const int channels = plugin->numOutputs();
    if (!writer.open(options.output, channels, input.sampleRate, error))
        return failure(error);
    BlockWriter blocks(writer, channels, block, frames);
    const AuPlugin::Result result = plugin->render(input, frames, block, changes,
                                                   [&](float* const* outputs, UInt32 n, size_t done)
                                                   { return blocks.write(outputs, n, done); });
    // A MIDI refusal is reported before the general status check, so --cc gets its own message.
    if (result.midiRefused)
        return failure("render: --cc: '" + plugin->name() + "' takes no MIDI (status " +
                       std::to_string(result.status) + ")");
    if (result.status != noErr)
        return failure("the effect failed to render (status " + std::to_string(result.status) +
                       ")");
    if (!result.completed)
        return failure(blocks.error());
    // The state goes to a file beside its target first and into place only
    // after the audio: a failure of either leaves no new file behind and the
    // old ones whole.
    TemporaryFile state;
    if (!options.stateOut.empty())
    {
        // The descriptor is closed because saveState writes through the path. On any early return
        // from here on, the destructor of state discards the temporary file.
        if (!state.create(options.stateOut, error) || !state.closeDescriptor(error))
            return failure(error);
        if (!plugin->saveState(state.path(), error))
            return failure("cannot write the state '" + options.stateOut + "': " + error);
    }
    if (!writer.commit(error))
        return failure(error);
    // The state is moved into place only after the audio has been committed, so a failure here
    // leaves the new audio in place, as the message says.
    if (!options.stateOut.empty() && !state.commit(error))
        return failure(error + " (the audio is written)");
    reportRender(options.output, result.frames, channels, input.sampleRate, blocks.notNumbers());
    return kExitOk;
}

int renderLv2(const RenderOptions& options, const Audio& input, size_t frames)
{
    if (!options.stateIn.empty() || !options.stateOut.empty())
        return usageError("render: --state-in and --state-out are for Audio Unit bundles "
                          "(.component)");
    std::vector<Lv2MidiEvent> events;
    for (const auto& c : options.controllers)
    {
        // The frames are rounded as in controllerChanges; the ranges are checked again here
        // alongside the end of the audio.
        const auto frame = static_cast<size_t>(std::llround(c.seconds * input.sampleRate));
        if (frame >= frames || c.controller < 0 || c.controller > 127 || c.value < 0 ||
            c.value > 127)
            return usageError("render: --cc " + std::to_string(c.controller) + "=" +
                              std::to_string(c.value) + "@" + numberText(c.seconds) +
                              ": controller and value run from 0 to 127, within the audio");
        Lv2MidiEvent event;
        event.frame = frame;
        // 0xB0 is a MIDI control-change status byte on the first channel.
        event.bytes[0] = 0xB0;
        event.bytes[1] = static_cast<uint8_t>(c.controller);
        event.bytes[2] = static_cast<uint8_t>(c.value);
        events.push_back(event);
    }
    // A stable sort keeps command-line order among events on the same frame, such as two --cc
    // changes at 1.0 s.
    std::stable_sort(events.begin(), events.end(),
                     [](const Lv2MidiEvent& a, const Lv2MidiEvent& b)
                     { return a.frame < b.frame; });

    std::string error;
    auto plugin = Lv2Plugin::load(options.plugin, error);
    if (!plugin)
        return failure(error);
    if (plugin->numOutputs() < 1)
        return failure("'" + options.plugin + "' has no audio outputs");
    if (!events.empty() && !plugin->takesMidi())
        return failure("render: --cc: '" + plugin->name() + "' takes no MIDI");
    const auto block = static_cast<size_t>(options.block);
    // The plug-in is instantiated before any preset or control is applied.
    if (!plugin->instantiate(input.sampleRate, static_cast<uint32_t>(block), error))
        return failure(error);
    // Errors from applyPreset and setControl are reported as usage errors, with their own text
    // after "render: ".
    if (options.program && !plugin->applyPreset(static_cast<size_t>(*options.program), error))
        return usageError("render: " + error);
    for (const auto& [index, value] : options.settings)
        if (!plugin->setControl(static_cast<size_t>(index), value, error))
            return usageError("render: " + error);

    AudioFileWriter writer;
    const int channels = static_cast<int>(plugin->numOutputs());
    if (!writer.open(options.output, channels, input.sampleRate, error))
        return failure(error);
    BlockWriter blocks(writer, channels, block, frames);
    const Lv2Plugin::Result result =
        plugin->render(input, frames, block, events,
                       [&](float* const* outputs, size_t n, size_t done)
                       { return blocks.write(outputs, n, done); });
    if (!result.completed)
        return failure(blocks.error());
    if (!writer.commit(error))
        return failure(error);
    reportRender(options.output, result.frames, channels, input.sampleRate, blocks.notNumbers());
    return kExitOk;
}

} // namespace

// Parses the options, checks the output format, reads or generates the input, trims the frame
// count, then picks the plug-in kind.
int runRender(std::span<char* const> args)
{
    RenderOptions options;
    if (const auto mistake = parse(args, options))
        return usageError(*mistake);
    std::string error;
    // This runs before any input is read, so an unsupported output format fails without loading
    // audio.
    if (!AudioFileWriter::supportsPath(options.output, error))
        return usageError(error);

    Audio input;
    if (!options.input.empty())
    {
        if (!readAudioFile(options.input, input, error))
            return failure(error);
        // --rate must match the file exactly, because nothing here resamples.
        if (options.rate && *options.rate != input.sampleRate)
            return usageError("render: --rate " + std::to_string(*options.rate) +
                              " differs from the input's " + std::to_string(input.sampleRate) +
                              " Hz, and fxhost does not resample");
    }
    else
    {
        // The test signal uses --rate and --seconds, or 44100 Hz and 4 s when they are absent.
        const auto rate = static_cast<int>(options.rate.value_or(static_cast<long>(kDefaultRate)));
        input = makeTestSignal(rate, options.seconds.value_or(kDefaultSeconds));
    }
    size_t frames = input.frames();
    if (options.seconds)
    {
        // Truncated toward zero and capped at the input's length: 2.5 s at 48000 Hz is 120000
        // frames, while 0.00001 s at 44100 Hz gives 0.441 and is rejected.
        const double wanted = *options.seconds * input.sampleRate;
        if (wanted < 1.0)
            return usageError("render: --seconds " + numberText(*options.seconds) +
                              " is shorter than one frame at " + std::to_string(input.sampleRate) +
                              " Hz");
        frames = std::min(frames, static_cast<size_t>(wanted));
    }

    // Component bundles are tried first, then LV2, and anything else is loaded as VST 2.
    if (isComponentBundle(options.plugin))
        return renderComponent(options, input, frames);
    if (isLv2Plugin(options.plugin))
        return renderLv2(options, input, frames);
    return renderVst(options, input, frames);
}

} // namespace fxhost
