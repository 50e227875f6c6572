// Hosting LV2 plug-ins through lilv: a bundle folder (Name.lv2) or a plug-in
// URI found on LV2_PATH, its ports and presets, block processing with MIDI
// events at exact frames, and its X11 UI in a window of the host's.
#pragma once

#include "audio_io.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fxhost
{

// A folder whose name ends in ".lv2", or a URI (scheme "http", "https" or
// "urn") naming a plug-in on LV2_PATH.
bool isLv2Plugin(const std::string& path);

struct Lv2Control
{
    uint32_t port = 0; // the port's index among all ports
    std::string symbol;
    std::string name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    bool toggled = false;
};

struct Lv2Preset
{
    std::string uri;
    std::string label;
};

// A MIDI message of up to three bytes at a frame of the whole render.
struct Lv2MidiEvent
{
    size_t frame = 0;
    uint8_t bytes[3] = {};
    uint32_t size = 3;
};

class Lv2Ui;

// What instantiate offers the plug-in. fxhost validate also offers less than
// a host should, or odd options, to see that the plug-in refuses or copes.
enum class Lv2Offer
{
    everything,   // URID map and unmap, options, bounded block length
    nothing,      // no feature at all
    noUridMap,    // all but the URID map and unmap
    bogusOptions, // block lengths of the wrong type, negative, and an unknown key
};

class Lv2Plugin
{
public:
    // Finds the plug-in (the first in a bundle folder). On failure answers
    // null and sets error to one line.
    static std::unique_ptr<Lv2Plugin> load(const std::string& path, std::string& error);
    ~Lv2Plugin();

    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    std::string uri() const;
    std::string name() const;
    std::string author() const;
    std::string bundlePath() const;
    std::vector<std::string> requiredFeatures() const;
    size_t numInputs() const { return audioInputs_.size(); }
    size_t numOutputs() const { return audioOutputs_.size(); }
    bool takesMidi() const { return midiPort_ >= 0; }
    // The control inputs, in port order: --set INDEX counts these.
    const std::vector<Lv2Control>& controls() const { return controls_; }
    float control(size_t index) const { return values_[controls_[index].port]; }
    const float* controlValue(size_t index) const { return &values_[controls_[index].port]; }
    // The plug-in's presets, numbered by the number their URI ends in where
    // each has one, else in the order of their labels.
    const std::vector<Lv2Preset>& presets() const { return presets_; }

    // Makes the instance; the other calls below need it. nominalBlock 0
    // states maxBlock as the nominal length too.
    bool instantiate(double sampleRate, uint32_t maxBlock, std::string& error,
                     Lv2Offer offer = Lv2Offer::everything, uint32_t nominalBlock = 0);
    bool instantiated() const;
    // Cleans the instance up; instantiate may come again.
    void release();
    bool applyPreset(size_t number, std::string& error);
    // A value in the control's range.
    bool setControl(size_t index, float value, std::string& error);

    struct Result
    {
        bool completed = false; // false when the sink stopped it
        size_t frames = 0;
        int64_t pluginNanoseconds = 0;
    };
    using Sink = std::function<bool(float* const* outputs, size_t frames, size_t done)>;
    // Activates the instance, runs frames of input through it in blocks of
    // at most block frames with each event at its frame, and deactivates it.
    Result render(const Audio& input, size_t frames, size_t block,
                  const std::vector<Lv2MidiEvent>& events, const Sink& sink);

    // Port writes from the UI land here: they set the control's value and,
    // when reportWrites is on, are printed as "port SYMBOL VALUE" lines (and
    // gestures as "touch SYMBOL on|off").
    void uiWrite(uint32_t port, float value);
    void uiTouch(uint32_t port, bool grabbed);
    bool reportWrites = false;

    // Running the instance block by block, as fxhost validate does. The
    // audio ports are the caller's to connect; control inputs are connected
    // to the values above, other ports to buffers of the host's own.
    const std::vector<uint32_t>& audioInputPorts() const { return audioInputs_; }
    const std::vector<uint32_t>& audioOutputPorts() const { return audioOutputs_; }
    int midiPort() const { return midiPort_; }
    size_t numPorts() const { return values_.size(); }
    // lv2:connectionOptional: the port may be left unconnected (null).
    bool portIsOptional(uint32_t port) const;
    // lv2:inPlaceBroken: inputs and outputs must not share buffers.
    bool inPlaceBroken() const;
    // The control designated lv2:enabled (a bypass turned around), or -1.
    int enabledControl() const { return enabledControl_; }
    bool hasStateInterface() const;
    void connectPort(uint32_t port, void* data);
    // Gives the atom inputs empty sequences and the atom outputs their room.
    void resetAtomPorts();
    // The MIDI input's buffer and its size in bytes, or null without one.
    void* midiBuffer(size_t& capacity);
    uint32_t mapUri(const char* uri);
    void activate();
    void deactivate();
    void run(uint32_t frames);

    // The instance's whole state (control values, and what its state
    // interface saves) as Turtle text, and back into the instance.
    bool saveState(std::string& text, std::string& error);
    bool restoreState(const std::string& text, std::string& error);

    struct World;

private:
    Lv2Plugin() = default;
    const Lv2Control* controlAt(uint32_t port) const;
    static void setPortValue(const char* symbol, void* data, const void* value, uint32_t size,
                             uint32_t type);

    std::unique_ptr<World> world_;
    std::vector<uint32_t> audioInputs_;
    std::vector<uint32_t> audioOutputs_;
    std::vector<Lv2Control> controls_;
    std::vector<Lv2Preset> presets_;
    std::vector<float> values_; // per port: control values, and output sinks
    int midiPort_ = -1;
    int enabledControl_ = -1;
    std::vector<uint32_t> atomPorts_;
    std::vector<bool> atomInputs_; // per atom port
    std::vector<std::vector<uint64_t>> atomBuffers_;
    friend class Lv2Ui;
};

// The plug-in's X11 UI inside a window of the host.
class Lv2Ui
{
public:
    // Opens the plug-in's first X11 UI with parent as its parent window, and
    // sends it every control's current value. On failure answers null and
    // sets error to one line; an effect without one answers null with error
    // "no UI".
    static std::unique_ptr<Lv2Ui> open(Lv2Plugin& plugin, void* parent, std::string& error);
    ~Lv2Ui();

    // The size the UI asked for, or 0 x 0.
    int width() const { return width_; }
    int height() const { return height_; }
    void idle();
    // Tells the UI a control port's value, as a host does after each change.
    void portEvent(uint32_t port, float value);

    struct Loaded;

private:
    Lv2Ui() = default;
    std::unique_ptr<Loaded> loaded_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace fxhost
