// The LV2 plug-in: one effect behind the LV2 descriptor. Control ports carry
// the effect's normalised parameter values (0..1); a changed value reaches the
// effect through setParameter at the start of the block. MIDI events are sent
// to the effect one at a time at their frame: the block is processed up to the
// event, the event goes in, and processing goes on from there, so that a
// control change takes effect on exactly its sample.
//
// The plug-in's URI comes from the build (FX_LV2_URI), one per bundle.
#include "hostedeffect.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#ifndef FX_LV2_URI
#error "FX_LV2_URI names the plug-in"
#endif

namespace fxlv2
{

namespace
{

// Blocks are cut to this length when the host states no bound, and never
// run longer than the largest (whatever bound a host states, the input
// copies for in-place hosts stay of a sane size).
constexpr int32_t kDefaultMaxBlock = 4096;
constexpr int32_t kLargestBlock = 65536;

// Writes one line through the host's log, or on stderr without one. Used
// only outside run().
void report(const LV2_Log_Log* log, LV2_URID errorType, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (log && errorType)
        log->vprintf(log->handle, errorType, format, args);
    else
        std::vfprintf(stderr, format, args);
    va_end(args);
}

class Plugin
{
public:
    static Plugin* instantiate(double rate, const LV2_Feature* const* features);
    ~Plugin()
    {
        if (effect && parkedEditor)
            effect->setEditor(parkedEditor);
        destroyHostedEffect(effect);
    }

    void connect(uint32_t port, void* data);
    void activate() { effect->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f); }
    void deactivate() { effect->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f); }
    void run(uint32_t frames);

    // The effect's chunk as the state's one property, for an effect that
    // keeps its programs in a chunk.
    bool keepsChunk() const
    {
        return chunkKey && (effect->getAeffect()->flags & effFlagsProgramChunks);
    }
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle state);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle state);

private:
    Plugin() = default;

    // Whether a control's bits differ from those it held when last looked
    // at: one pass without branches, four controls at a time.
    bool controlsMoved() const;
    // Gives the effect the value of every control that moved (of every
    // control, after a restored state).
    void applyControls();
    // A run after the host gave an audio port another buffer or moved a
    // control.
    [[gnu::noinline]] void runAfterChanges(uint32_t frames);
    // The effect's processing of a run whose controls are applied.
    void processRun(uint32_t frames);
    // Whether the MIDI input holds an event this run.
    bool eventsArrived() const;
    // Whether every audio port has a buffer and whether an input shares one
    // with an output (then the effect reads copies of the inputs), worked out
    // by the first run after a host gave an audio port another buffer, not on
    // every run nor on every connection: some hosts connect every port again
    // before each run, mostly to the buffers they had. Answers whether every
    // audio port has a buffer.
    [[gnu::noinline]] bool resolveAudioPorts();
    // A run cut at its MIDI events and into blocks of at most the block size.
    [[gnu::noinline]] void runInStretches(uint32_t frames);
    // Processes frames [from, to) of the current block.
    void process(uint32_t from, uint32_t to);
    void sendMidi(const uint8_t* message, uint32_t size);

    EffectHost host;
    AudioEffectX* effect = nullptr;
    AEffEditor* parkedEditor = nullptr;
    PortLayout layout;
    LV2_URID midiEvent = 0;
    LV2_URID chunkKey = 0;  // the state property holding the chunk
    LV2_URID chunkType = 0; // atom:Chunk

    std::vector<const float*> inputPorts;
    std::vector<float*> outputPorts;
    const LV2_Atom_Sequence* midiPort = nullptr;

    // Where a control's value is read (its port, or its default while the
    // port is not connected, so that a run reads every control alike) and
    // the bits it held when it was last looked at: a control whose bits are
    // the same again has nothing new to give the effect, and most runs find
    // every control so. The list runs on to a multiple of four with controls
    // that never move (see controlsMoved).
    struct Control
    {
        const float* value;
        uint32_t seen;
    };
    static constexpr float kNoControl = 0.0f;
    std::vector<Control> controls;
    // Stale after a restored state, which changes what was applied.
    bool controlsStale = true;

    // The value each control last gave the effect, and its default, which an
    // unconnected control stands for.
    std::vector<float> applied;
    std::vector<float> defaults;

    // The effect's pointer arrays for a run it takes whole: the ports
    // themselves. A run of up to directFrames frames (0 while the host
    // processes in place) without MIDI goes straight to the effect.
    std::vector<float*> directInputs;
    std::vector<float*> directOutputs;
    uint32_t directFrames = 0;
    // Pointer arrays for the stretches of other runs, and copies of the
    // inputs for hosts that process in place (the effects read their inputs
    // after writing outputs).
    std::vector<float*> inputs;
    std::vector<float*> outputs;
    std::vector<std::vector<float>> inputCopies;
    bool inPlace = false;
    // Every audio port has a buffer, and resolveAudioPorts has seen them.
    bool audioReady = false;
};

Plugin* Plugin::instantiate(double rate, const LV2_Feature* const* features)
{
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    const LV2_Log_Log* log = nullptr;
    for (int i = 0; features && features[i]; ++i)
    {
        const char* uri = features[i]->URI;
        if (!std::strcmp(uri, LV2_URID__map))
            map = static_cast<const LV2_URID_Map*>(features[i]->data);
        else if (!std::strcmp(uri, LV2_OPTIONS__options))
            options = static_cast<const LV2_Options_Option*>(features[i]->data);
        else if (!std::strcmp(uri, LV2_LOG__log))
            log = static_cast<const LV2_Log_Log*>(features[i]->data);
    }
    const LV2_URID errorType = map && log ? map->map(map->handle, LV2_LOG__Error) : 0;
    if (!(rate > 0.0) || !std::isfinite(rate))
    {
        report(log, errorType, "%s: cannot run at a sample rate of %g Hz\n", FX_LV2_URI, rate);
        return nullptr;
    }

    // Without a URID map there are no options to read either.
    int32_t maxBlock = 0;
    int32_t nominalBlock = 0;
    const LV2_URID intType = map ? map->map(map->handle, LV2_ATOM__Int) : 0;
    const LV2_URID maxKey = map ? map->map(map->handle, LV2_BUF_SIZE__maxBlockLength) : 0;
    const LV2_URID nominalKey = map ? map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength) : 0;
    for (const LV2_Options_Option* o = map ? options : nullptr; o && o->key; ++o)
    {
        if (o->type != intType || o->size != sizeof(int32_t) || !o->value)
            continue;
        const int32_t value = *static_cast<const int32_t*>(o->value);
        if (o->key == maxKey)
            maxBlock = value;
        else if (o->key == nominalKey)
            nominalBlock = value;
    }
    if (maxBlock <= 0)
        maxBlock = nominalBlock > 0 ? nominalBlock : kDefaultMaxBlock;
    maxBlock = std::min(maxBlock, kLargestBlock);

    std::unique_ptr<Plugin> self(new Plugin);
    self->host.sampleRate = rate;
    self->host.blockSize = maxBlock;
    self->effect = createHostedEffect(self->host);
    if (!self->effect)
    {
        report(log, errorType, "%s: the effect could not be created\n", FX_LV2_URI);
        return nullptr;
    }
    AudioEffectX& effect = *self->effect;
    // The UI makes an effect of its own for its editor. An editor here would
    // only be told of every change on the audio thread, where it may
    // allocate (texts of its status line, redraw requests): it is set aside
    // and given back to the effect, which deletes it, at the end.
    self->parkedEditor = effect.getEditor();
    if (self->parkedEditor)
        effect.setEditor(nullptr);
    effect.dispatcher(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    effect.dispatcher(effSetBlockSize, 0, maxBlock, nullptr, 0.0f);

    const PortLayout layout = PortLayout::of(effect);
    // MIDI events are told apart by their mapped type.
    if (layout.midi && !map)
    {
        report(log, errorType, "%s: the host does not provide the required feature %s\n",
               FX_LV2_URI, LV2_URID__map);
        return nullptr;
    }
    self->layout = layout;
    self->midiEvent = layout.midi ? map->map(map->handle, LV2_MIDI__MidiEvent) : 0;
    if (map)
    {
        self->chunkKey = map->map(map->handle, FX_LV2_URI "#chunk");
        self->chunkType = map->map(map->handle, LV2_ATOM__Chunk);
    }
    self->inputPorts.assign(layout.inputs, nullptr);
    self->outputPorts.assign(layout.outputs, nullptr);
    self->directInputs.assign(layout.inputs + 1, nullptr);
    self->directOutputs.assign(layout.outputs + 1, nullptr);
    self->inputs.assign(layout.inputs + 1, nullptr);
    self->outputs.assign(layout.outputs + 1, nullptr);
    self->inputCopies.assign(layout.inputs, std::vector<float>(static_cast<size_t>(maxBlock)));
    for (uint32_t i = 0; i < layout.parameters; ++i)
        self->defaults.push_back(effect.getParameter(static_cast<VstInt32>(i)));
    for (const float& value : self->defaults)
        self->controls.push_back({&value, 0});
    while (self->controls.size() % 4 != 0)
        self->controls.push_back({&kNoControl, 0});
    self->applied = self->defaults;
    return self.release();
}

void Plugin::connect(uint32_t port, void* data)
{
    if (port < layout.firstOutput())
    {
        const auto* buffer = static_cast<const float*>(data);
        audioReady = audioReady && inputPorts[port] == buffer;
        inputPorts[port] = buffer;
    }
    else if (port < layout.firstControl())
    {
        auto* buffer = static_cast<float*>(data);
        const uint32_t o = port - layout.firstOutput();
        audioReady = audioReady && outputPorts[o] == buffer;
        outputPorts[o] = buffer;
    }
    else if (port < layout.midiPort())
    {
        const uint32_t i = port - layout.firstControl();
        controls[i].value = data ? static_cast<const float*>(data) : &defaults[i];
    }
    else if (layout.midi && port == layout.midiPort())
        midiPort = static_cast<const LV2_Atom_Sequence*>(data);
}

bool Plugin::resolveAudioPorts()
{
    audioReady = std::find(inputPorts.begin(), inputPorts.end(), nullptr) == inputPorts.end() &&
                 std::find(outputPorts.begin(), outputPorts.end(), nullptr) == outputPorts.end();
    inPlace = false;
    for (uint32_t i = 0; i < layout.inputs && !inPlace; ++i)
        for (uint32_t o = 0; o < layout.outputs && !inPlace; ++o)
            inPlace = static_cast<const void*>(inputPorts[i]) == outputPorts[o];
    if (inPlace)
        for (uint32_t c = 0; c < layout.inputs; ++c)
            inputs[c] = inputCopies[c].data();
    for (uint32_t c = 0; c < layout.inputs; ++c)
        directInputs[c] = const_cast<float*>(inputPorts[c]);
    for (uint32_t c = 0; c < layout.outputs; ++c)
        directOutputs[c] = outputPorts[c];
    directFrames = inPlace ? 0 : static_cast<uint32_t>(host.blockSize);
    return audioReady;
}

bool Plugin::controlsMoved() const
{
    const auto moved = [](const Control& control)
    { return std::bit_cast<uint32_t>(*control.value) ^ control.seen; };
    uint32_t any = 0;
    const Control* const end = controls.data() + controls.size();
    for (const Control* c = controls.data(); c != end; c += 4)
        any |= (moved(c[0]) | moved(c[1])) | (moved(c[2]) | moved(c[3]));
    return any != 0;
}

void Plugin::applyControls()
{
    const bool stale = controlsStale;
    controlsStale = false;
    for (uint32_t i = 0; i < layout.parameters; ++i)
    {
        Control& control = controls[i];
        float value = *control.value;
        const auto bits = std::bit_cast<uint32_t>(value);
        if (bits == control.seen && !stale)
            continue;
        control.seen = bits;
        if (std::isnan(value))
            continue;
        value = std::clamp(value, 0.0f, 1.0f);
        if (value == applied[i])
            continue;
        applied[i] = value;
        effect->setParameter(static_cast<VstInt32>(i), value);
    }
}

void Plugin::process(uint32_t from, uint32_t to)
{
    const auto block = static_cast<uint32_t>(host.blockSize);
    while (from < to)
    {
        const uint32_t n = std::min(to - from, block);
        // In place, the effect reads the copies resolveAudioPorts pointed it at.
        if (inPlace)
            for (uint32_t c = 0; c < layout.inputs; ++c)
                std::copy_n(inputPorts[c] + from, n, inputs[c]);
        else
            for (uint32_t c = 0; c < layout.inputs; ++c)
                inputs[c] = const_cast<float*>(inputPorts[c]) + from;
        for (uint32_t c = 0; c < layout.outputs; ++c)
            outputs[c] = outputPorts[c] + from;
        effect->processReplacing(inputs.data(), outputs.data(), static_cast<VstInt32>(n));
        from += n;
    }
}

void Plugin::sendMidi(const uint8_t* message, uint32_t size)
{
    // Channel messages of up to three bytes; system exclusive and other
    // long messages have no place in a VstMidiEvent.
    if (size < 1 || size > 3 || message[0] < 0x80 || message[0] >= 0xF0)
        return;
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    for (uint32_t b = 0; b < size; ++b)
        event.midiData[b] = static_cast<char>(message[b]);
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&event);
    effect->processEvents(&list);
}

bool Plugin::eventsArrived() const
{
    if (!midiPort)
        return false;
    // Read as runInStretches reads it.
    LV2_Atom atom;
    std::memcpy(&atom, midiPort, sizeof atom);
    return atom.size >= sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event);
}

// Most runs find the audio ports on the buffers they had and no control
// moved; they go on to the effect without a call of their own in between.
void Plugin::run(uint32_t frames)
{
    if (!audioReady || controlsStale || controlsMoved())
        return runAfterChanges(frames);
    processRun(frames);
}

void Plugin::runAfterChanges(uint32_t frames)
{
    if (!audioReady && !resolveAudioPorts())
        return;
    if (controlsStale || controlsMoved())
        applyControls();
    processRun(frames);
}

void Plugin::processRun(uint32_t frames)
{
    // Most runs: separate buffers, a block the effect takes whole, no MIDI.
    // frames - 1 leaves out a run of no frames, which the effect never sees.
    if (frames - 1u < directFrames && !eventsArrived())
        effect->processReplacing(directInputs.data(), directOutputs.data(),
                                 static_cast<VstInt32>(frames));
    else
        runInStretches(frames);
}

void Plugin::runInStretches(uint32_t frames)
{
    uint32_t done = 0;
    if (midiPort)
    {
        // Read through copies: some hosts hand over sequences that are only
        // 4-byte aligned, and an event's size is checked against the
        // sequence's before its bytes are touched.
        const auto* base = reinterpret_cast<const uint8_t*>(midiPort);
        LV2_Atom atom;
        std::memcpy(&atom, base, sizeof atom);
        const uint8_t* body = base + sizeof(LV2_Atom);
        for (uint32_t offset = sizeof(LV2_Atom_Sequence_Body);
             offset + sizeof(LV2_Atom_Event) <= atom.size;)
        {
            LV2_Atom_Event event;
            std::memcpy(&event, body + offset, sizeof event);
            const uint32_t end = offset + static_cast<uint32_t>(sizeof event);
            if (event.body.size > atom.size - end)
                break;
            offset = end + lv2_atom_pad_size(event.body.size);
            if (event.body.type != midiEvent)
                continue;
            // Events out of order or beyond the block take effect where the
            // block has got to, or at its end: time never runs backwards.
            const int64_t at = std::clamp<int64_t>(event.time.frames, done, frames);
            process(done, static_cast<uint32_t>(at));
            done = static_cast<uint32_t>(at);
            sendMidi(body + end, event.body.size);
        }
    }
    process(done, frames);
}

LV2_State_Status Plugin::save(LV2_State_Store_Function store, LV2_State_Handle state)
{
    if (!keepsChunk())
        return LV2_STATE_SUCCESS; // the host keeps the control values
    void* data = nullptr;
    const VstInt32 size = effect->getChunk(&data, false);
    if (size <= 0 || !data)
        return LV2_STATE_ERR_UNKNOWN;
    return store(state, chunkKey, data, static_cast<size_t>(size), chunkType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// A chunk of another type or of no bytes is refused before the effect sees
// it; the effect refuses one that does not fit it (answering 0) and keeps
// its settings.
LV2_State_Status Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle state)
{
    if (!keepsChunk())
        return LV2_STATE_SUCCESS;
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* data = retrieve(state, chunkKey, &size, &type, &flags);
    if (!data)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != chunkType)
        return LV2_STATE_ERR_BAD_TYPE;
    if (size == 0 || size > static_cast<size_t>(INT32_MAX))
        return LV2_STATE_ERR_UNKNOWN;
    if (effect->setChunk(const_cast<void*>(data), static_cast<VstInt32>(size), false) == 0)
        return LV2_STATE_ERR_UNKNOWN;
    // The chunk wins over the control values the ports hold now; a control
    // the host moves afterwards wins over the chunk.
    for (uint32_t i = 0; i < layout.parameters; ++i)
        applied[i] = *controls[i].value;
    controlsStale = true;
    return LV2_STATE_SUCCESS;
}

LV2_State_Status saveCallback(LV2_Handle instance, LV2_State_Store_Function store,
                              LV2_State_Handle state, uint32_t, const LV2_Feature* const*)
{
    return static_cast<Plugin*>(instance)->save(store, state);
}

LV2_State_Status restoreCallback(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                                 LV2_State_Handle state, uint32_t, const LV2_Feature* const*)
{
    return static_cast<Plugin*>(instance)->restore(retrieve, state);
}

const LV2_State_Interface kState = {saveCallback, restoreCallback};

LV2_Handle instantiateCallback(const LV2_Descriptor*, double rate, const char*,
                               const LV2_Feature* const* features)
{
    return Plugin::instantiate(rate, features);
}

void connectCallback(LV2_Handle instance, uint32_t port, void* data)
{
    static_cast<Plugin*>(instance)->connect(port, data);
}

void activateCallback(LV2_Handle instance)
{
    static_cast<Plugin*>(instance)->activate();
}

void runCallback(LV2_Handle instance, uint32_t frames)
{
    static_cast<Plugin*>(instance)->run(frames);
}

void deactivateCallback(LV2_Handle instance)
{
    static_cast<Plugin*>(instance)->deactivate();
}

void cleanupCallback(LV2_Handle instance)
{
    delete static_cast<Plugin*>(instance);
}

// The state interface serves every effect; one without a chunk saves and
// restores nothing, since hosts keep the control values themselves. Only the
// Turtle files of effects with a chunk name it.
const void* extensionData(const char* uri)
{
    if (!std::strcmp(uri, LV2_STATE__interface))
        return &kState;
    return nullptr;
}

const LV2_Descriptor kDescriptor = {
    FX_LV2_URI,  instantiateCallback, connectCallback, activateCallback,
    runCallback, deactivateCallback,  cleanupCallback, extensionData,
};

} // namespace

} // namespace fxlv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &fxlv2::kDescriptor : nullptr;
}
