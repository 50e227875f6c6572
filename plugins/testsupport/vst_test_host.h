// A minimal VST 2 host for the tests of any of our VST 2 bundles: loads the
// built bundle with dlopen, opens effects through VSTPluginMain and talks to
// them only through the record, as a host application does.
#pragma once

#include "aeffectx.h"

#include <string>
#include <vector>

namespace vst_test
{

// Path of <name>.so in the bundle <name>.vst built for the tests.
std::string bundlePath(const std::string& name);

// The host's answers to audioMasterPinConnected, per pin.
struct Pins
{
    bool secondInput = true;
    bool secondOutput = true;
};

// A call the effect made to the host.
struct HostCall
{
    VstInt32 opcode;
    VstInt32 index;
    float opt;
};

// One opened effect of bundle `name` (Grizzbox2, Tirrow, GrumboChorus). The
// host answers version 2400 and the pin connections; every other call is
// recorded and answered 0.
class Plugin
{
public:
    // Loads the library on first use, calls VSTPluginMain and opens the
    // effect at 44100 Hz, blocks of 512, resumed. A failure fails the test
    // and aborts.
    explicit Plugin(const std::string& name, Pins pins = {});
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    AEffect* record() const { return effect; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);
    // A dispatcher text call with a roomy, pre-filled buffer.
    std::string text(VstInt32 opcode, VstInt32 index = 0);
    VstInt32 canDo(const char* capability);

    void set(VstInt32 index, float value) { effect->setParameter(effect, index, value); }
    float get(VstInt32 index) { return effect->getParameter(effect, index); }

    // The effect's calls to the host after construction, but for the version
    // and pin questions, in order.
    const std::vector<HostCall>& calls() const { return hostCalls; }
    void clearCalls() { hostCalls.clear(); }
    // How many calls with opcode (and index, when not negative) were made.
    int countCalls(VstInt32 opcode, VstInt32 index = -1) const;

    // What the host will answer from now on; an effect reads it at resume.
    void setPins(Pins newPins) { pins = newPins; }
    void suspend() { dispatch(effMainsChanged, 0, 0); }
    void resume() { dispatch(effMainsChanged, 0, 1); }
    void setSampleRate(float rate) { dispatch(effSetSampleRate, 0, 0, nullptr, rate); }

    // processReplacing over whole stereo buffers in blocks of blockSize.
    void process(const std::vector<float>& inL, const std::vector<float>& inR,
                 std::vector<float>& outL, std::vector<float>& outR, int blockSize = 512);

private:
    static VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                  void* ptr, float opt);

    AEffect* effect = nullptr;
    Pins pins;
    std::vector<HostCall> hostCalls;
};

// A list of MIDI events as a host hands it over: n events need room for n
// pointers after the list's header.
class EventList
{
public:
    void add(const VstMidiEvent& event) { events.push_back(event); }
    void controlChange(VstInt32 deltaFrames, int controller, int value, int channel = 0);
    // The list, valid until the next add.
    VstEvents* list();

private:
    std::vector<VstMidiEvent> events;
    std::vector<unsigned char> memory;
};

} // namespace vst_test
