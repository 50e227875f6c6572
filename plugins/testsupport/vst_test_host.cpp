/*
 * Loads each bundle's library once, constructs an effect through VSTPluginMain and drives it only
 * through its AEffect record. Plugin hands its pins to hostCallback through a global until the
 * record's user field points back at it; after that, hostCallback answers from the Plugin's own
 * pins and records every other call. EventList lays out a VstEvents block whose slots point into
 * its own event storage.
 */
#include "vst_test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>

namespace vst_test
{
namespace
{

using MainFunction = AEffect* (*)(audioMasterCallback);

// Results are cached per name, a failed load as null, so a second Plugin of the same name gets
// null back and aborts in the constructor.
MainFunction pluginMain(const std::string& name)
{
    static std::map<std::string, MainFunction> loaded;
    if (const auto found = loaded.find(name); found != loaded.end())
        return found->second;
    const std::string path = bundlePath(name);
    // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here rather than
    // in a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
        return loaded[name] = nullptr;
    }
    return loaded[name] = reinterpret_cast<MainFunction>(dlsym(library, "VSTPluginMain"));
}

// The pins answered while an effect is being constructed, before its record
// carries the host's pointer to the Plugin.
Pins gConstructionPins;

} // namespace

std::string bundlePath(const std::string& name)
{
    // With FX_BUNDLE_DIR unset, "Tirrow" gives
    // build/bundles/Tirrow.vst/Contents/x86_64-linux/Tirrow.so, relative to the working directory.
    const char* bundles = std::getenv("FX_BUNDLE_DIR");
    return std::string(bundles ? bundles : "build/bundles") + "/" + name +
           ".vst/Contents/x86_64-linux/" + name + ".so";
}

Plugin::Plugin(const std::string& name, Pins pins) : pins(pins)
{
    const MainFunction main = pluginMain(name);
    if (!main)
    {
        ADD_FAILURE() << name << ".so exports no VSTPluginMain";
        std::abort();
    }
    // Must be set before main runs, since pin questions asked before user is set are answered from
    // it.
    gConstructionPins = pins;
    effect = main(hostCallback);
    if (!effect)
    {
        ADD_FAILURE() << "VSTPluginMain of " << name << " answered no effect";
        std::abort();
    }
    effect->user = this;
    // Opened, then rate and block size, then resumed last, because the effect reads the pins at
    // resume.
    dispatch(effOpen);
    setSampleRate(44100.0f);
    dispatch(effSetBlockSize, 0, 512);
    resume();
}

Plugin::~Plugin()
{
    suspend();
    dispatch(effClose);
}

VstIntPtr Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::string Plugin::text(VstInt32 opcode, VstInt32 index)
{
    char buffer[512];
    // If the effect writes nothing, the answer is 511 '#' characters, which shows a call that
    // filled no text.
    std::memset(buffer, '#', sizeof buffer);
    buffer[sizeof buffer - 1] = 0;
    dispatch(opcode, index, 0, buffer);
    return buffer;
}

VstInt32 Plugin::canDo(const char* capability)
{
    // Copied into a mutable string because the dispatcher takes a non-const pointer.
    std::string text = capability;
    return static_cast<VstInt32>(dispatch(effCanDo, 0, 0, text.data()));
}

int Plugin::countCalls(VstInt32 opcode, VstInt32 index) const
{
    int n = 0;
    for (const HostCall& call : hostCalls)
        n += call.opcode == opcode && (index < 0 || call.index == index);
    return n;
}

VstIntPtr Plugin::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                               void*, float opt)
{
    // With no record there is no Plugin, so pin questions use gConstructionPins and nothing is
    // recorded.
    Plugin* host = effect ? static_cast<Plugin*>(effect->user) : nullptr;
    switch (opcode)
    {
    case audioMasterVersion:
        return 2400;
    case audioMasterPinConnected:
    {
        const Pins& pins = host ? host->pins : gConstructionPins;
        // value 0 asks about an input pin, 1 about an output pin; 0 = connected.
        if (index == 0)
            return 0;
        // Pin 0 is always connected, and pins above 1 never are; for example, asking about output
        // pin 1 (value 1) with secondOutput false answers 1, not connected.
        if (index == 1)
            return (value == 0 ? pins.secondInput : pins.secondOutput) ? 0 : 1;
        return 1;
    }
    default:
        if (host)
            host->hostCalls.push_back({opcode, index, opt});
        return 0;
    }
}

void Plugin::process(const std::vector<float>& inL, const std::vector<float>& inR,
                     std::vector<float>& outL, std::vector<float>& outR, int blockSize)
{
    const size_t frames = std::min(inL.size(), inR.size());
    outL.resize(frames);
    outR.resize(frames);
    // The inputs are copied into scratch blocks because processReplacing takes non-const pointers
    // and the caller's inputs are const.
    std::vector<float> blockL(static_cast<size_t>(blockSize)), blockR(blockL);
    for (size_t start = 0; start < frames; start += static_cast<size_t>(blockSize))
    {
        const size_t n = std::min(frames - start, static_cast<size_t>(blockSize));
        std::copy_n(inL.begin() + static_cast<std::ptrdiff_t>(start), n, blockL.begin());
        std::copy_n(inR.begin() + static_cast<std::ptrdiff_t>(start), n, blockR.begin());
        float* inputs[2] = {blockL.data(), blockR.data()};
        float* outputs[2] = {outL.data() + start, outR.data() + start};
        effect->processReplacing(effect, inputs, outputs, static_cast<VstInt32>(n));
    }
}

void EventList::controlChange(VstInt32 deltaFrames, int controller, int value, int channel)
{
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = static_cast<VstInt32>(sizeof event);
    event.deltaFrames = deltaFrames;
    // The control-change status byte carries the channel in its low four bits, so channel 2 gives
    // 0xB2.
    event.midiData[0] = static_cast<char>(0xB0 | (channel & 0x0F));
    event.midiData[1] = static_cast<char>(controller);
    event.midiData[2] = static_cast<char>(value);
    add(event);
}

VstEvents* EventList::list()
{
    // The buffer is zeroed with room for max(n, 2) slots, so three events get the header plus
    // three pointers. It is rebuilt on every call, which also leaves an earlier list pointer
    // dangling.
    memory.assign(sizeof(VstEvents) + sizeof(VstEvent*) * std::max<size_t>(events.size(), 2), 0);
    auto* list = reinterpret_cast<VstEvents*>(memory.data());
    list->numEvents = static_cast<VstInt32>(events.size());
    VstEvent** slots = &list->events[0];
    for (size_t i = 0; i < events.size(); ++i)
        slots[i] = reinterpret_cast<VstEvent*>(&events[i]);
    return list;
}

} // namespace vst_test
