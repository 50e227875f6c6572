// fxhost validate for VST 2 plug-ins: the subject over VstPlugin, every
// dispatcher call with odd arguments, and editor open/idle/close cycles.
#include "audio_io.h"
#include "validate.h"
#include "vst_plugin.h"
#include "xdisplay.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <time.h>

namespace fxhost::validate
{

namespace
{

// Room for any record a dispatcher call fills or reads; zeroed, so that its
// pointers are null and its counts 0.
constexpr size_t kRecordRoom = 8192;

// Adapts one loaded VstPlugin to the Subject interface the checks drive, owning it through
// plugin_; each override forwards to the plug-in, and only the state methods add a format of their
// own.
class VstSubject : public Subject
{
public:
    explicit VstSubject(std::unique_ptr<VstPlugin> plugin) : plugin_(std::move(plugin)) {}

    VstPlugin& plugin() { return *plugin_; }

    // The name falls back to the library path when effGetEffectName gives an empty text, and the
    // vendor part is left out when empty. For a plug-in named Delay with no vendor, 2 inputs, 2
    // outputs, 3 parameters and 1 program the result is "'Delay', VST 2, 2 in, 2 out, 3
    // parameters, 1 programs".
    std::string describe() override
    {
        std::string name = plugin_->text(effGetEffectName);
        const std::string vendor = plugin_->text(effGetVendorString);
        if (name.empty())
            name = plugin_->libraryPath();
        return "'" + name + "'" + (vendor.empty() ? "" : " by " + vendor) + ", VST 2, " +
               std::to_string(numInputs()) + " in, " + std::to_string(numOutputs()) + " out, " +
               std::to_string(numParameters()) + " parameters, " +
               std::to_string(plugin_->numPrograms()) + " programs";
    }
    int numInputs() override { return plugin_->numInputs(); }
    int numOutputs() override { return plugin_->numOutputs(); }
    int numParameters() override { return plugin_->numParams(); }
    void setParameter(int index, float value) override { plugin_->setParameter(index, value); }
    float parameter(int index) override { return plugin_->getParameter(index); }

    // The plug-in is configured with the rate and block size before it is started; the result is
    // true whatever the plug-in does, and the error text is never written.
    bool start(double sampleRate, int maxBlock, std::string&) override
    {
        plugin_->configure(sampleRate, maxBlock);
        plugin_->start();
        return true;
    }
    void stop() override { plugin_->stop(); }
    // VstPlugin::process takes non-const channel arrays, hence the const_cast of the pointer
    // arrays.
    bool process(float* const* inputs, float* const* outputs, int frames, std::string&) override
    {
        plugin_->process(const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
        return true;
    }

    // A plug-in that keeps its state in a chunk saves the bank's chunk;
    // another its parameter values. The first byte says which.
    bool saveState(std::vector<uint8_t>& state, std::string& error) override
    {
        // Cleared first so the buffer holds only this save, even when the chunk path fails below.
        state.clear();
        if (plugin_->effect()->flags & effFlagsProgramChunks)
        {
            void* chunk = nullptr;
            // Index 0 asks for the bank's chunk; the plug-in writes its own pointer into chunk,
            // and the bytes are copied out at once.
            const VstIntPtr size = plugin_->dispatch(effGetChunk, 0, 0, &chunk);
            // A size of 0 or less, or a null pointer, fails the save and puts the reported size in
            // the error.
            if (size <= 0 || chunk == nullptr)
            {
                error = "effGetChunk gave no chunk (size " + std::to_string(size) + ")";
                return false;
            }
            state.push_back('C');
            const auto* bytes = static_cast<const uint8_t*>(chunk);
            state.insert(state.end(), bytes, bytes + size);
            return true;
        }
        // The parameter format is the tag byte followed by each parameter as a raw float in native
        // byte order: 3 parameters give 1 + 3 × 4 = 13 bytes.
        state.push_back('P');
        for (int i = 0; i < numParameters(); ++i)
        {
            const float value = parameter(i);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
            state.insert(state.end(), bytes, bytes + sizeof value);
        }
        return true;
    }
    bool restoreState(const std::vector<uint8_t>& state, std::string& error) override
    {
        // An empty state has no tag byte to choose a format by.
        if (state.empty())
        {
            error = "no state";
            return false;
        }
        if (state[0] == 'C')
        {
            // The chunk is copied without its tag so effSetChunk gets a writable pointer to the
            // bare bytes; the plug-in's answer is not looked at.
            std::vector<uint8_t> chunk(state.begin() + 1, state.end());
            plugin_->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data());
            return true;
        }
        // Any tag other than 'C' is read as parameter values, and only whole floats are read. With
        // 13 bytes, i = 0, 1 and 2 fit (ends at 5, 9, 13) and i = 3 would end at 17, so 3 values
        // are set; with 11 bytes only 2 are set and the last 2 bytes are ignored.
        for (size_t i = 0; 1 + (i + 1) * sizeof(float) <= state.size(); ++i)
        {
            float value = 0.0f;
            std::memcpy(&value, state.data() + 1 + i * sizeof(float), sizeof value);
            setParameter(static_cast<int>(i), value);
        }
        return true;
    }
    // Counts as supported only when the plug-in answers exactly 1.
    bool setBypass(bool on) override { return plugin_->dispatch(effSetBypass, 0, on ? 1 : 0) == 1; }

private:
    std::unique_ptr<VstPlugin> plugin_;
};

// Gives null when VstPlugin::load fails, with the error as that call left it.
std::unique_ptr<VstSubject> loadVst(const std::string& path, std::string& error)
{
    auto plugin = VstPlugin::load(path, error);
    if (!plugin)
        return nullptr;
    return std::make_unique<VstSubject>(std::move(plugin));
}

// ---- Every dispatcher call with odd arguments -------------------------------

enum class Pointer
{
    none,     // null
    record,   // a zeroed record of kRecordRoom bytes
    longText, // a text far longer than any the interface allows
};

// One dispatcher call of the sweep; ptr names which buffer dispatcherCalls passes, not an address.
struct Call
{
    VstInt32 opcode = 0;
    VstInt32 index = 0;
    VstIntPtr value = 0;
    Pointer ptr = Pointer::record;
    float opt = 0.0f;
};

std::string pointerText(Pointer ptr)
{
    switch (ptr)
    {
    case Pointer::none:
        return "null";
    case Pointer::record:
        return "a zeroed record";
    case Pointer::longText:
        return "a long text";
    }
    // Reached only by a value outside the three enumerators.
    return "";
}

// The opcodes' names, for the report.
constexpr const char* kOpcodeNames[] = {
    "effOpen",
    "effClose",
    "effSetProgram",
    "effGetProgram",
    "effSetProgramName",
    "effGetProgramName",
    "effGetParamLabel",
    "effGetParamDisplay",
    "effGetParamName",
    "effGetVu",
    "effSetSampleRate",
    "effSetBlockSize",
    "effMainsChanged",
    "effEditGetRect",
    "effEditOpen",
    "effEditClose",
    "effEditDraw",
    "effEditMouse",
    "effEditKey",
    "effEditIdle",
    "effEditTop",
    "effEditSleep",
    "effIdentify",
    "effGetChunk",
    "effSetChunk",
    "effProcessEvents",
    "effCanBeAutomated",
    "effString2Parameter",
    "effGetNumProgramCategories",
    "effGetProgramNameIndexed",
    "effCopyProgram",
    "effConnectInput",
    "effConnectOutput",
    "effGetInputProperties",
    "effGetOutputProperties",
    "effGetPlugCategory",
    "effGetCurrentPosition",
    "effGetDestinationBuffer",
    "effOfflineNotify",
    "effOfflinePrepare",
    "effOfflineRun",
    "effProcessVarIo",
    "effSetSpeakerArrangement",
    "effSetBlockSizeAndSampleRate",
    "effSetBypass",
    "effGetEffectName",
    "effGetErrorText",
    "effGetVendorString",
    "effGetProductString",
    "effGetVendorVersion",
    "effVendorSpecific",
    "effCanDo",
    "effGetTailSize",
    "effIdle",
    "effGetIcon",
    "effSetViewPosition",
    "effGetParameterProperties",
    "effKeysRequired",
    "effGetVstVersion",
    "effEditKeyDown",
    "effEditKeyUp",
    "effSetEditKnobMode",
    "effGetMidiProgramName",
    "effGetCurrentMidiProgram",
    "effGetMidiProgramCategory",
    "effHasMidiProgramsChanged",
    "effGetMidiKeyName",
    "effBeginSetProgram",
    "effEndSetProgram",
    "effGetSpeakerArrangement",
    "effShellGetNextPlugin",
    "effStartProcess",
    "effStopProcess",
    "effSetTotalSampleToProcess",
    "effSetPanLaw",
    "effBeginLoadBank",
    "effBeginLoadProgram",
    "effSetProcessPrecision",
    "effGetNumMidiInputChannels",
    "effGetNumMidiOutputChannels",
};

// Relies on each name sitting at the index equal to its opcode's value; negative opcodes and those
// past the table, such as the two the sweep sends beyond effGetNumMidiOutputChannels, print as
// their number.
std::string opcodeText(VstInt32 opcode)
{
    if (opcode >= 0 && opcode < static_cast<VstInt32>(std::size(kOpcodeNames)))
        return kOpcodeNames[opcode];
    return "opcode " + std::to_string(opcode);
}

// The calls whose value is a pointer to a speaker arrangement (or to a place
// for one): the sweep gives them null or a zeroed record, which it marks 1.
bool valueIsPointer(VstInt32 opcode)
{
    return opcode == effSetSpeakerArrangement || opcode == effGetSpeakerArrangement;
}

std::string callText(const Call& call)
{
    char opt[32];
    // %g prints NaN and infinity readably, and its output for any float fits the 32 bytes.
    std::snprintf(opt, sizeof opt, "%g", static_cast<double>(call.opt));
    return opcodeText(call.opcode) + "(index " + std::to_string(call.index) + ", value " +
           std::to_string(call.value) + ", ptr " + pointerText(call.ptr) + ", opt " + opt + ")";
}

// The calls, in a fixed order so that a run resumed after a crash knows
// where it was. Each opcode gets a plain call and then one odd argument at a
// time; a value that counts the records behind ptr, or is itself a pointer,
// stays within what the host gives.
std::vector<Call> oddCalls(VstInt32 numParams, VstInt32 numPrograms, int strictness)
{
    // numParams and numPrograms are each one past the last valid index; INT_MAX and INT_MIN are
    // the extremes.
    const VstInt32 oddIndices[] = {-1, numParams, numPrograms, INT_MAX, INT_MIN};
    // 1 << 40 does not fit in 32 bits.
    const VstIntPtr oddValues[] = {-1, 1, INT_MAX, VstIntPtr{1} << 40, numPrograms};
    const float oddOpts[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -1.0f, 1e30f};
    std::vector<Call> calls;
    // Runs two opcodes past the last named one, so the plug-in also sees opcodes it cannot know.
    for (VstInt32 opcode = effSetProgram; opcode <= effGetNumMidiOutputChannels + 2; ++opcode)
    {
        // Opening and closing are the lifecycle's; ptr of effEditOpen is a window.
        if (opcode == effOpen || opcode == effClose)
            continue;
        // For these opcodes value counts what ptr points to, so only -1 and 1 of the odd values
        // are sent, plus numPrograms when it is 1 or less.
        const bool counted = opcode == effSetChunk || opcode == effOfflineNotify ||
                             opcode == effOfflinePrepare || opcode == effOfflineRun;
        const bool window = opcode == effEditOpen;
        // effEditOpen's plain call passes null rather than a zeroed record as its window.
        const Pointer plain = window ? Pointer::none : Pointer::record;
        // Each odd argument next to plain ones: a rate and a block size where
        // the call takes them.
        const VstIntPtr plainValue = opcode == effSetBlockSize ? 512 : 0;
        // effSetSampleRate takes its rate in opt and effSetBlockSize its size in value, so their
        // plain calls carry real numbers.
        const float plainOpt = opcode == effSetSampleRate ? 44100.0f : 0.0f;

        // For an ordinary opcode below strictness 6 this yields 1 + 5 + 5 + 1 + 4 + 1 = 17 calls;
        // each of strictness 6 and up adds 5 more, and each long-text opcode one more.
        calls.push_back({opcode, 0, plainValue, plain, plainOpt});
        for (const VstInt32 index : oddIndices)
            calls.push_back({opcode, index, plainValue, plain, plainOpt});
        // The marker 1 is replaced by the speaker buffer's address in dispatcherCalls; the value-0
        // call below then passes null.
        if (valueIsPointer(opcode))
            calls.push_back({opcode, 0, 1, plain, plainOpt});
        else
            for (const VstIntPtr value : oddValues)
                if (!counted || value <= 1)
                    calls.push_back({opcode, 0, value, plain, plainOpt});
        calls.push_back({opcode, 0, 0, plain, plainOpt});
        for (const float opt : oddOpts)
            calls.push_back({opcode, 0, plainValue, plain, opt});
        calls.push_back({opcode, 0, plainValue, Pointer::none, plainOpt});
        // Combines each odd index with value -1 and a null ptr at once.
        if (strictness >= 6)
            for (const VstInt32 index : oddIndices)
                calls.push_back({opcode, index, -1, Pointer::none, plainOpt});
        // These opcodes read a text through ptr.
        if (opcode == effSetProgramName || opcode == effCanDo || opcode == effVendorSpecific)
            calls.push_back({opcode, 0, plainValue, Pointer::longText, plainOpt});
    }
    return calls;
}

// Sweeps a fresh instance through every call of oddCalls from c.firstStep on, then checks it still
// gives finite output.
Outcome dispatcherCalls(CheckContext& c)
{
    std::string error;
    auto subject = loadVst(c.path, error);
    if (!subject)
        return Outcome::fail("the plug-in did not load again: " + error);
    VstPlugin& plugin = subject->plugin();
    const std::vector<Call> calls =
        oddCalls(plugin.numParams(), plugin.numPrograms(), c.strictness);
    std::vector<char> record(kRecordRoom);
    // A buffer of its own for the speaker-arrangement calls, so value and ptr never point at the
    // same bytes.
    std::vector<char> speakers(kRecordRoom);
    // kRecordRoom - 1 characters plus the string's terminator fill exactly kRecordRoom bytes.
    std::string longText(kRecordRoom - 1, 'x');
    plugin.configure(44100.0, 512);

    for (size_t i = static_cast<size_t>(c.firstStep); i < calls.size(); ++i)
    {
        const Call& call = calls[i];
        // Reported before the call, so a crash inside it leaves this step as the last one
        // reported.
        c.progress->at(static_cast<int>(i), callText(call));
        // Refilled before every call so that what the plug-in wrote in one call never reaches the
        // next.
        std::fill(record.begin(), record.end(), 0);
        std::fill(speakers.begin(), speakers.end(), 0);
        longText.assign(kRecordRoom - 1, 'x');
        void* ptr = call.ptr == Pointer::none     ? nullptr
                    : call.ptr == Pointer::record ? static_cast<void*>(record.data())
                                                  : static_cast<void*>(longText.data());
        VstIntPtr value = call.value;
        if (valueIsPointer(call.opcode))
            value = call.value == 0 ? 0 : reinterpret_cast<VstIntPtr>(speakers.data());
        const VstIntPtr answer = plugin.dispatch(call.opcode, call.index, value, ptr, call.opt);
        // Closes an editor an odd call managed to open, so later calls do not run with it open.
        if (call.opcode == effEditOpen && answer != 0)
            plugin.dispatch(effEditClose);
    }

    // The plug-in still works once the host comes to its senses.
    c.progress->at(static_cast<int>(calls.size()), "processing after the odd calls");
    // The sweep sent odd rates, block sizes and bypass states, so all three are set afresh before
    // processing.
    plugin.configure(44100.0, 512);
    plugin.dispatch(effSetBypass, 0, 0);
    plugin.start();
    const Audio signal = makeTestSignal(44100, 1.0);
    // A negative channel count gives no buffers rather than a huge size.
    std::vector<std::vector<float>> in(static_cast<size_t>(std::max(0, plugin.numInputs())),
                                       std::vector<float>(512));
    std::vector<std::vector<float>> out(static_cast<size_t>(std::max(0, plugin.numOutputs())),
                                        std::vector<float>(512));
    std::vector<float*> inPointers, outPointers;
    for (auto& b : in)
        inPointers.push_back(b.data());
    for (auto& b : out)
        outPointers.push_back(b.data());
    // The trailing null keeps data() valid to pass even with zero channels.
    inPointers.push_back(nullptr);
    outPointers.push_back(nullptr);
    // Eight blocks of 512 frames; only blocks 2 to 7 are checked for non-finite samples.
    for (size_t block = 0; block < 8; ++block)
    {
        copyInputBlock(signal, block * 512, 512, inPointers.data(), in.size());
        plugin.process(inPointers.data(), outPointers.data(), 512);
        if (block < 2)
            continue; // the odd calls may leave a block or two of odd output
        for (const auto& b : out)
            for (float sample : b)
                if (!std::isfinite(sample))
                    return Outcome::fail("after the odd calls and a fresh rate, block size and "
                                         "resume, the output is not finite");
    }
    plugin.stop();
    // Counts only the calls made in this run, from c.firstStep on.
    return Outcome::pass(std::to_string(calls.size() - static_cast<size_t>(c.firstStep)) +
                         " dispatcher calls with odd indices, values, pointers and floats; the "
                         "plug-in processes normally afterwards");
}

// ---- Editor -----------------------------------------------------------------

void sleepMs(long milliseconds)
{
    // Splits milliseconds into seconds and nanoseconds: 20 gives {0, 20000000}, 1500 gives {1,
    // 500000000}.
    timespec delay{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&delay, nullptr);
}

// Skips when the plug-in has no editor or no X display is reachable; fails when a window cannot be
// made or effEditOpen answers 0.
Outcome editorCycles(CheckContext& c)
{
    std::string error;
    auto subject = loadVst(c.path, error);
    if (!subject)
        return Outcome::fail("the plug-in did not load again: " + error);
    VstPlugin& plugin = subject->plugin();
    if (!(plugin.effect()->flags & effFlagsHasEditor))
        return Outcome::skip("the plug-in has no editor");
    if (std::getenv("DISPLAY") == nullptr)
        return Outcome::skip("no X display (DISPLAY is not set)");
    auto server = XServer::connect(false, 640, 480, error);
    if (!server)
        return Outcome::skip("no X display: " + error);
    plugin.configure(44100.0, 512);

    // At least 2 cycles, more at higher strictness.
    const int cycles = std::max(2, c.strictness);
    // A fixed seed repeats the same parameter changes on every run.
    Random random(3);
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const std::string which = "editor cycle " + std::to_string(cycle + 1);
        c.progress->at(cycle, which + ": effEditGetRect");
        ERect* rect = nullptr;
        plugin.dispatch(effEditGetRect, 0, 0, &rect);
        int width = 640, height = 480;
        // A null or empty rectangle falls back to 640 × 480; left 10, right 410, top 0, bottom 300
        // gives 400 × 300.
        if (rect && rect->right > rect->left && rect->bottom > rect->top)
        {
            width = rect->right - rect->left;
            height = rect->bottom - rect->top;
        }
        auto window = EditorWindow::create(server->display(), EditorWindow::Kind::offscreen, width,
                                           height, "fxhost validate", error);
        if (!window)
            return Outcome::fail(which + ": " + error);
        c.progress->at(cycle, which + ": effEditOpen");
        if (plugin.dispatch(effEditOpen, 0, 0, window->handle()) == 0)
            return Outcome::fail(which + ": effEditOpen answered 0 on a good window");
        c.progress->at(cycle, which + ": idling with parameter changes");
        // Five idles about 20 ms apart, each after a random parameter change, so the editor
        // redraws while values move.
        for (int idle = 0; idle < 5; ++idle)
        {
            if (plugin.numParams() > 0)
                plugin.setParameter(static_cast<VstInt32>(
                                        random.next() % static_cast<uint32_t>(plugin.numParams())),
                                    random.unit());
            plugin.dispatch(effEditIdle);
            window->processEvents();
            sleepMs(20);
        }
        c.progress->at(cycle, which + ": effEditClose");
        plugin.dispatch(effEditClose);
        // The window is destroyed only after effEditClose, so it still exists while the plug-in
        // closes its editor.
        window.reset();
    }
    // An idle after the close touches no window.
    c.progress->at(cycles, "effEditIdle after the editor closed");
    plugin.dispatch(effEditIdle);
    // The plug-in is released before the X server shuts down.
    subject.reset();
    server->shutDown();
    return Outcome::pass(std::to_string(cycles) +
                         " cycles of effEditOpen, idle with parameter changes and effEditClose");
}

} // namespace

// The path is captured by value, and each call of the loader loads a new instance.
SubjectLoader vstLoader(const std::string& path)
{
    return [path](std::string& error) -> std::unique_ptr<Subject> { return loadVst(path, error); };
}

// The checks this file adds, dispatcher first and editor second.
std::vector<Check> vstChecks()
{
    return {
        {"dispatcher", dispatcherCalls, true},
        {"editor", editorCycles},
    };
}

} // namespace fxhost::validate
