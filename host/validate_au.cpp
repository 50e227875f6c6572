// fxhost validate for Audio Units: the subject over AuPlugin (rendered
// slice by slice from the check's buffers), and every property, parameter
// and render call with odd arguments.
#include "au_plugin.h"
#include "validate.h"
#include "view_host.h"
#include "xdisplay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <unistd.h>

namespace fxhost::validate
{

namespace
{

// The size of the zeroed record that property calls read and write, and the largest size any set
// is given.
constexpr UInt32 kRecordRoom = 8192;

// Only the number is shown, as in "status -10879", with no attempt to name it.
std::string statusText(OSStatus status)
{
    return "status " + std::to_string(status);
}

// Presents an AuPlugin as a Subject: parameters are mapped between 0..1 and their natural range,
// rendering pulls its input from the check's buffers through a render callback, and state passes
// through a temporary .aupreset file.
class AuSubject : public Subject
{
public:
    // The parameter list is read once when the subject is built, and its indices are the ones
    // setParameter and parameter use.
    explicit AuSubject(std::unique_ptr<AuPlugin> plugin)
        : plugin_(std::move(plugin)), parameters_(plugin_->parameters())
    {
    }
    // A unit that was initialized is uninitialized before the AuPlugin is released.
    ~AuSubject() override
    {
        if (initialized_)
            AudioUnitUninitialize(plugin_->unit());
    }

    AuPlugin& plugin() { return *plugin_; }

    std::string describe() override
    {
        const ComponentDescription& d = plugin_->description();
        return "'" + plugin_->name() + "', Audio Unit " + fourCharText(d.componentType) + " " +
               fourCharText(d.componentSubType) + " " + fourCharText(d.componentManufacturer) +
               ", " + std::to_string(parameters_.size()) + " parameters, " +
               std::to_string(plugin_->factoryPresets().size()) + " factory presets";
    }
    int numInputs() override { return plugin_->numInputs(); }
    int numOutputs() override { return plugin_->numOutputs(); }
    int numParameters() override { return static_cast<int>(parameters_.size()); }
    // Linear mapping with no bounds check, so the index must be below numParameters(); with min
    // -20 and max 20, a value of 0.25 sets -20 + 0.25 * 40 = -10.
    void setParameter(int index, float value) override
    {
        const AuParameter& p = parameters_[static_cast<size_t>(index)];
        const float natural = p.info.minValue + value * (p.info.maxValue - p.info.minValue);
        AudioUnitSetParameter(plugin_->unit(), p.id, kAudioUnitScope_Global, 0, natural, 0);
    }
    // The inverse of setParameter; a parameter whose range is zero or negative reads as 0 rather
    // than dividing by it.
    float parameter(int index) override
    {
        const AuParameter& p = parameters_[static_cast<size_t>(index)];
        const float range = p.info.maxValue - p.info.minValue;
        const float natural = plugin_->parameterValue(p.id);
        return range > 0.0f ? (natural - p.info.minValue) / range : 0.0f;
    }

    // Starts by stopping, so it can be called again after start or stop; the callback is installed
    // before AudioUnitInitialize, and a unit with no inputs gets none.
    bool start(double sampleRate, int maxBlock, std::string& error) override
    {
        stop();
        if (!plugin_->configure(sampleRate, static_cast<UInt32>(maxBlock), 2, error))
            return false;
        if (numInputs() > 0)
        {
            const AURenderCallbackStruct callback{&AuSubject::pullInput, this};
            const OSStatus status =
                AudioUnitSetProperty(plugin_->unit(), kAudioUnitProperty_SetRenderCallback,
                                     kAudioUnitScope_Input, 0, &callback, sizeof callback);
            if (status != noErr)
            {
                error = "the effect refused its input callback (" + statusText(status) + ")";
                return false;
            }
        }
        const OSStatus status = AudioUnitInitialize(plugin_->unit());
        if (status != noErr)
        {
            error = "the effect could not be initialised (" + statusText(status) + ")";
            return false;
        }
        initialized_ = true;
        // Room for an AudioBufferList with one buffer per output, reused by every process call.
        listMemory_.assign(FxAudioBufferListSize(static_cast<size_t>(numOutputs())), std::byte{});
        // The time stamp starts again from zero at every start.
        sampleTime_ = 0.0;
        return true;
    }
    void stop() override
    {
        if (initialized_)
            AudioUnitUninitialize(plugin_->unit());
        initialized_ = false;
    }
    // Each output becomes one single-channel buffer over the caller's memory; input_ is set only
    // for the length of the render, so pullInput serves input only while AudioUnitRender runs.
    bool process(float* const* inputs, float* const* outputs, int frames,
                 std::string& error) override
    {
        auto* list = reinterpret_cast<AudioBufferList*>(listMemory_.data());
        const auto n = static_cast<UInt32>(frames);
        list->mNumberBuffers = static_cast<UInt32>(numOutputs());
        for (int c = 0; c < numOutputs(); ++c)
            list->mBuffers[c] = {1, n * static_cast<UInt32>(sizeof(float)), outputs[c]};
        AudioTimeStamp time{};
        time.mSampleTime = sampleTime_;
        time.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        input_ = inputs;
        const OSStatus status = AudioUnitRender(plugin_->unit(), &flags, &time, 0, n, list);
        input_ = nullptr;
        if (status != noErr)
        {
            error = "AudioUnitRender of " + std::to_string(frames) + " frames failed (" +
                    statusText(status) + ")";
            return false;
        }
        // The sample time moves on only after a successful render; 512-frame blocks give times 0,
        // 512, 1024 and so on.
        sampleTime_ += frames;
        // A unit may flag its output as silence or point mData at memory of its own; either way
        // the caller's buffers end up holding the result.
        for (int c = 0; c < numOutputs(); ++c)
        {
            const auto* rendered = static_cast<const float*>(list->mBuffers[c].mData);
            if ((flags & kAudioUnitRenderAction_OutputIsSilence) != 0)
                std::fill(outputs[c], outputs[c] + frames, 0.0f);
            else if (rendered != outputs[c])
                std::copy(rendered, rendered + frames, outputs[c]);
        }
        return true;
    }

    // The class info, through an .aupreset file as fxhost's render writes it.
    bool saveState(std::vector<uint8_t>& state, std::string& error) override
    {
        // The file is read back whole and then removed, whether or not saving succeeded.
        const std::string path = scratchPath();
        const bool saved = plugin_->saveState(path, error);
        if (saved)
        {
            std::ifstream file(path, std::ios::binary);
            state.assign(std::istreambuf_iterator<char>(file), {});
        }
        std::remove(path.c_str());
        return saved;
    }
    bool restoreState(const std::vector<uint8_t>& state, std::string& error) override
    {
        const std::string path = scratchPath();
        {
            // The stream is closed at the end of this block, so the file is complete before
            // restoreState reads it.
            std::ofstream file(path, std::ios::binary);
            file.write(reinterpret_cast<const char*>(state.data()),
                       static_cast<std::streamsize>(state.size()));
        }
        const bool restored = plugin_->restoreState(path, error);
        std::remove(path.c_str());
        return restored;
    }
    // Reports only whether the unit accepted the BypassEffect property.
    bool setBypass(bool on) override
    {
        const UInt32 value = on ? 1 : 0;
        return AudioUnitSetProperty(plugin_->unit(), kAudioUnitProperty_BypassEffect,
                                    kAudioUnitScope_Global, 0, &value, sizeof value) == noErr;
    }

private:
    // Named after the process id, so each check's child has a file of its own; an empty TMPDIR
    // counts as unset.
    static std::string scratchPath()
    {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/fxhost-validate-" +
               std::to_string(getpid()) + ".aupreset";
    }

    // Input i is served from channel i modulo the number of inputs, so a unit asking for 2 buffers
    // from a 1-input subject gets input 0 in both. A buffer with no memory is pointed at the
    // check's own data; otherwise the data is copied when it fits, and a buffer too small for the
    // frames fails the render.
    static OSStatus pullInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                              UInt32, UInt32 frames, AudioBufferList* data)
    {
        auto& self = *static_cast<AuSubject*>(refCon);
        const int inputs = self.numInputs();
        if (self.input_ == nullptr || data == nullptr || inputs < 1)
            return kAudioUnitErr_NoConnection;
        for (UInt32 i = 0; i < data->mNumberBuffers; ++i)
        {
            float* source = self.input_[i % static_cast<UInt32>(inputs)];
            AudioBuffer& buffer = data->mBuffers[i];
            if (buffer.mData == nullptr)
            {
                buffer.mData = source;
                buffer.mDataByteSize = frames * sizeof(float);
            }
            else if (buffer.mDataByteSize >= frames * sizeof(float))
                std::memcpy(buffer.mData, source, frames * sizeof(float));
            else
                return kAudioUnitErr_TooManyFramesToProcess;
        }
        return noErr;
    }

    std::unique_ptr<AuPlugin> plugin_;
    std::vector<AuParameter> parameters_;
    bool initialized_ = false;
    std::vector<std::byte> listMemory_;
    float* const* input_ = nullptr;
    Float64 sampleTime_ = 0.0;
};

// A fresh instance on every call; the checks in this file use it to begin from a plug-in that
// nothing else has touched.
std::unique_ptr<AuSubject> loadAu(const std::string& path, std::string& error)
{
    auto plugin = AuPlugin::load(path, error);
    if (!plugin)
        return nullptr;
    return std::make_unique<AuSubject>(std::move(plugin));
}

// ---- Every property, parameter and render call with odd arguments ----------

// One call of the sweep; run() makes it, text() names it.
struct OddCall
{
    // The fields below change meaning with the kind: render uses id for the variant (1 for buffers
    // without memory, 2 for a list of no buffers), size for the frame count and nullData for a
    // missing list; midi uses id, scope and element as the three event values.
    enum class Kind
    {
        info,         // GetPropertyInfo with or without places for the answers
        get,          // GetProperty into a record of `size` bytes, or data null
        set,          // SetProperty from a zeroed record of `size` bytes, or remove
        setParameter, // SetParameter with an odd value, scope or element
        getParameter,
        reset,
        render, // odd renders
        midi,
    } kind;
    UInt32 id = 0;
    UInt32 scope = 0;
    UInt32 element = 0;
    UInt32 size = 0;
    bool nullData = false;
    float value = 0.0f;
};

// Gives the step text the parent shows after a crash; a get of id 5, scope 1, element 0 into 4
// bytes reads "AudioUnitGetProperty(id 5, scope 1, element 0, 4 bytes)".
std::string oddCallText(const OddCall& call)
{
    const std::string where = "(id " + std::to_string(call.id) + ", scope " +
                              std::to_string(call.scope) + ", element " +
                              std::to_string(call.element);
    const std::string data =
        call.nullData ? ", data null" : ", " + std::to_string(call.size) + " bytes";
    char value[32];
    std::snprintf(value, sizeof value, "%g", static_cast<double>(call.value));
    switch (call.kind)
    {
    case OddCall::Kind::info:
        return "AudioUnitGetPropertyInfo" + where + (call.nullData ? ", no places)" : ")");
    case OddCall::Kind::get:
        return "AudioUnitGetProperty" + where + data + ")";
    case OddCall::Kind::set:
        return "AudioUnitSetProperty" + where + data + ")";
    case OddCall::Kind::setParameter:
        return "AudioUnitSetParameter" + where + ", value " + value + ")";
    case OddCall::Kind::getParameter:
        return "AudioUnitGetParameter" + where + ")";
    case OddCall::Kind::reset:
        return "AudioUnitReset(scope " + std::to_string(call.scope) + ", element " +
               std::to_string(call.element) + ")";
    case OddCall::Kind::render:
        return "AudioUnitRender of " + std::to_string(call.size) + " frames" +
               (call.nullData ? " with no buffer list" : "") +
               (call.id == 1 ? " into buffers without memory" : "") +
               (call.id == 2 ? " into no buffers" : "") + " after initialising for 512";
    case OddCall::Kind::midi:
        return "MusicDeviceMIDIEvent(" + std::to_string(call.id) + ", " +
               std::to_string(call.scope) + ", " + std::to_string(call.element) + ")";
    }
    return "";
}

// The index of a call in this list is its progress step, so the list must come out the same in
// every child for a resumed child to skip exactly the calls already made. At strictness 4 and
// above there are 69 ids x 6 scopes x 3 elements; below 4 there are 69 x 4 x 2. With P parameters
// the total is 16263 + 48P calls, or 7293 + 48P below 4.
std::vector<OddCall> oddCalls(const std::vector<AuParameter>& parameters, int strictness)
{
    std::vector<UInt32> ids;
    // Every id from 0 to 64, then four more that include the largest signed and unsigned 32-bit
    // values.
    for (UInt32 id = 0; id <= 64; ++id)
        ids.push_back(id);
    for (UInt32 id : {1000u, 3099u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        ids.push_back(id);
    std::vector<UInt32> scopes = {0, 1, 2, 3, 4, 99};
    std::vector<UInt32> elements = {0, 1, 99};
    if (strictness < 4)
    {
        scopes = {0, 1, 2, 99};
        elements = {0, 99};
    }
    // A set is tried with each of these sizes, the last one the whole record.
    const UInt32 sizes[] = {1, 4, 8, 64, kRecordRoom};
    std::vector<OddCall> calls;
    using K = OddCall::Kind;
    for (UInt32 id : ids)
        for (UInt32 scope : scopes)
            for (UInt32 element : elements)
            {
                // Per id, scope and element: GetPropertyInfo with no places and with places, then
                // four gets (data null with a size of 4, then sizes 0, 1 and the whole record).
                calls.push_back({K::info, id, scope, element, 0, true});
                calls.push_back({K::info, id, scope, element, 0, false});
                calls.push_back({K::get, id, scope, element, 4, true});
                calls.push_back({K::get, id, scope, element, 0, false});
                calls.push_back({K::get, id, scope, element, 1, false});
                calls.push_back({K::get, id, scope, element, kRecordRoom, false});
            }
    // Sets change what later calls see; they come after all the gets.
    for (UInt32 id : ids)
        for (UInt32 scope : scopes)
            for (UInt32 element : elements)
            {
                // Per id, scope and element: seven sets, two with null data (sizes 0 and 4) and
                // five from the zeroed record.
                calls.push_back({K::set, id, scope, element, 0, true});
                calls.push_back({K::set, id, scope, element, 4, true});
                for (UInt32 size : sizes)
                    calls.push_back({K::set, id, scope, element, size, false});
            }
    // Two ids that parameters are not expected to use come first, followed by every real parameter
    // id; each gets one read and five writes of NaN, infinities or 1e30 magnitudes in 8 scope and
    // element pairs.
    std::vector<UInt32> parameterIds = {9999, 0xFFFFFFFFu};
    for (const AuParameter& p : parameters)
        parameterIds.push_back(p.id);
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    for (UInt32 id : parameterIds)
        for (UInt32 scope : {0u, 1u, 2u, 99u})
            for (UInt32 element : {0u, 99u})
            {
                calls.push_back({K::getParameter, id, scope, element});
                for (float value : values)
                    calls.push_back({K::setParameter, id, scope, element, 0, false, value});
            }
    for (UInt32 scope : {0u, 1u, 2u, 99u})
        for (UInt32 element : {0u, 99u})
            calls.push_back({K::reset, 0, scope, element});
    // Renders: id 1 = buffers without memory, 2 = a list of no buffers.
    calls.push_back({K::render, 0, 0, 0, 513});
    calls.push_back({K::render, 0, 0, 0, 1u << 30});
    calls.push_back({K::render, 0, 0, 0, 0});
    calls.push_back({K::render, 0, 0, 0, 512, true});
    calls.push_back({K::render, 1, 0, 0, 512});
    calls.push_back({K::render, 2, 0, 0, 512});
    for (UInt32 status : {0x00u, 0x80u, 0xB0u, 0xC0u, 0xF0u, 0xFFu, 0x1FFu})
        calls.push_back({K::midi, status, 0xFFu, 0xFFFFu});
    return calls;
}

// Makes every call of oddCalls in order, from firstStep on, and ignores the results: the check
// fails only when a call crashes or hangs the child. Calls before the first render go to an
// instance that is loaded but never started.
Outcome oddArguments(CheckContext& c)
{
    std::string error;
    auto subject = loadAu(c.path, error);
    if (!subject)
        return Outcome::fail("the plug-in did not load again: " + error);
    const std::vector<OddCall> calls = oddCalls(subject->plugin().parameters(), c.strictness);
    const AudioUnit unit = subject->plugin().unit();
    std::vector<std::byte> record(kRecordRoom);
    std::vector<float> samples(2 * 512);
    // Room for a list of two buffers, which is why a render uses at most two output channels.
    std::vector<std::byte> listMemory(FxAudioBufferListSize(2));
    auto* list = reinterpret_cast<AudioBufferList*>(listMemory.data());
    bool started = false;

    for (size_t i = static_cast<size_t>(c.firstStep); i < calls.size(); ++i)
    {
        const OddCall& call = calls[i];
        // Named before it is made, so that a crash in this call is reported with its text and a
        // resumed child starts at the next one.
        c.progress->at(static_cast<int>(i), oddCallText(call));
        // Zeroed before every call, so a set never passes along what an earlier get wrote.
        std::fill(record.begin(), record.end(), std::byte{});
        switch (call.kind)
        {
        case OddCall::Kind::info:
        {
            UInt32 size = 0;
            Boolean writable = false;
            AudioUnitGetPropertyInfo(unit, call.id, call.scope, call.element,
                                     call.nullData ? nullptr : &size,
                                     call.nullData ? nullptr : &writable);
            break;
        }
        case OddCall::Kind::get:
        {
            UInt32 size = call.size;
            AudioUnitGetProperty(unit, call.id, call.scope, call.element,
                                 call.nullData ? nullptr : record.data(), &size);
            break;
        }
        case OddCall::Kind::set:
            AudioUnitSetProperty(unit, call.id, call.scope, call.element,
                                 call.nullData ? nullptr : record.data(), call.size);
            break;
        case OddCall::Kind::setParameter:
            AudioUnitSetParameter(unit, call.id, call.scope, call.element, call.value, 0);
            break;
        case OddCall::Kind::getParameter:
        {
            AudioUnitParameterValue value = 0.0f;
            AudioUnitGetParameter(unit, call.id, call.scope, call.element, &value);
            break;
        }
        case OddCall::Kind::reset:
            AudioUnitReset(unit, call.scope, call.element);
            break;
        case OddCall::Kind::render:
        {
            // From a fresh start: the property sets above may have left anything.
            if (!started)
            {
                // The first render reached in a child, whether a resumed one or not, reloads and
                // starts the plug-in at 44100 Hz for blocks of 512.
                subject.reset();
                subject = loadAu(c.path, error);
                if (!subject || !subject->start(44100.0, 512, error))
                    return Outcome::fail("the plug-in did not start again: " + error);
                started = true;
            }
            const UInt32 channels = static_cast<UInt32>(subject->numOutputs());
            // Id 2 makes a list of no buffers; otherwise there are at most two, since the list and
            // the samples have room for two.
            list->mNumberBuffers = call.id == 2 ? 0 : std::min<UInt32>(channels, 2);
            for (UInt32 b = 0; b < list->mNumberBuffers; ++b)
                list->mBuffers[b] = {1, call.size * static_cast<UInt32>(sizeof(float)),
                                     call.id == 1 || call.size > 512 ? nullptr
                                                                     : samples.data() + b * 512};
            AudioTimeStamp time{};
            time.mFlags = kAudioTimeStampSampleTimeValid;
            AudioUnitRenderActionFlags flags = 0;
            AudioUnitRender(subject->plugin().unit(), &flags, &time, 0, call.size,
                            call.nullData ? nullptr : list);
            break;
        }
        case OddCall::Kind::midi:
            // Once the plug-in has been started again, unit still belongs to the instance released
            // at the reset above, so MIDI goes to the current one.
            MusicDeviceMIDIEvent(started ? subject->plugin().unit() : unit, call.id, call.scope,
                                 call.element, 0);
            break;
        }
    }
    // Counts the calls this child made; after any crash runCheck reports a failure instead, so
    // this text is only seen when the check ran from step 0.
    return Outcome::pass(std::to_string(calls.size() - static_cast<size_t>(c.firstStep)) +
                         " property, parameter, reset, render and MIDI calls with odd "
                         "arguments");
}

// ---- View ---------------------------------------------------------------------

Outcome viewCycles(CheckContext& c)
{
    std::string error;
    auto subject = loadAu(c.path, error);
    if (!subject)
        return Outcome::fail("the plug-in did not load again: " + error);
    const AudioUnit unit = subject->plugin().unit();
    ComponentDescription description{};
    UInt32 size = sizeof description;
    Component view = nullptr;
    // The first entry of the view list is taken; an answer smaller than one description counts as
    // no view.
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0,
                             &description, &size) == noErr &&
        size >= sizeof description)
        view = FindNextComponent(nullptr, &description);
    if (view == nullptr)
        return Outcome::skip("the effect has no view");
    // Both checks on the display come before the plug-in is started, so a machine with no display
    // skips without processing anything.
    if (std::getenv("DISPLAY") == nullptr)
        return Outcome::skip("no X display (DISPLAY is not set)");
    auto server = XServer::connect(false, 640, 480, error);
    if (!server)
        return Outcome::skip("no X display: " + error);
    if (!subject->start(44100.0, 512, error))
        return Outcome::fail(error);

    // At least 2 cycles and otherwise one per strictness level: 5 cycles at the default, 2 at
    // strictness 1.
    const int cycles = std::max(2, c.strictness);
    // A fixed seed, so each run makes the same parameter changes in the same order.
    Random random(3);
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const std::string which = "view cycle " + std::to_string(cycle + 1);
        // The step is the cycle number; this check is not resumable, so the step and text only
        // name where a crash or hang happened.
        c.progress->at(cycle, which + ": building the view");
        auto window = EditorWindow::create(server->display(), EditorWindow::Kind::offscreen, 640,
                                           480, "fxhost validate", error);
        if (!window)
            return Outcome::fail(which + ": " + error);
        auto host = std::make_unique<ViewHost>();
        if (!host->open(*window, unit, view, error))
            return Outcome::fail(which + ": " + error);
        // When the view reports a size, the window and the view are resized to match it.
        if (const auto built = host->size())
        {
            window->resize(built->first, built->second);
            host->resize(built->first, built->second);
        }
        c.progress->at(cycle, which + ": running its events with parameter changes");
        // Five rounds of one random parameter change followed by 20 ms of the event loop and the
        // window's events, with the view open throughout.
        for (int idle = 0; idle < 5; ++idle)
        {
            if (subject->numParameters() > 0)
                subject->setParameter(
                    static_cast<int>(random.next() %
                                     static_cast<uint32_t>(subject->numParameters())),
                    random.unit());
            RunCurrentEventLoop(0.02);
            window->processEvents();
        }
        c.progress->at(cycle, which + ": closing the view");
        // The view is closed before the window it was opened in is destroyed.
        host.reset();
        window.reset();
    }
    // The plug-in is released before the X server is shut down.
    subject.reset();
    server->shutDown();
    return Outcome::pass(std::to_string(cycles) +
                         " cycles of building the view, running its events with parameter "
                         "changes and closing it");
}

} // namespace

// Keeps its own copy of the path; every call loads a new instance, which the caller owns.
SubjectLoader auLoader(const std::string& path)
{
    return [path](std::string& error) -> std::unique_ptr<Subject> { return loadAu(path, error); };
}

// odd-arguments is resumable and starts again after a call that crashed; editor is not, so a crash
// in the view fails it at once.
std::vector<Check> auChecks()
{
    return {
        {"odd-arguments", oddArguments, true},
        {"editor", viewCycles},
    };
}

} // namespace fxhost::validate
