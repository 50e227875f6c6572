/*
 * Makes an effect with an EffectHost as its host and answers the effect's host calls through that
 * host. createHostedEffect sets a thread-local pointer around createEffectInstance, so calls from
 * the effect's constructor reach the host before the record's user field is set; afterwards user
 * names the host and hostOf uses it first. Also reads an effect's port layout from its record and
 * a canDo query, and its text answers into a bounded buffer.
 */
#include "hostedeffect.h"

#include <cstring>

namespace fxlv2
{

namespace
{

// The host of the effect being constructed on this thread: its constructor
// may call the host before the record can name it.
thread_local EffectHost* tConstructing = nullptr;

EffectHost* hostOf(AEffect* effect)
{
    if (effect && effect->user)
        return static_cast<EffectHost*>(effect->user);
    return tConstructing;
}

VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt)
{
    EffectHost* host = hostOf(effect);
    // With neither user nor an effect under construction, only the version is answered.
    if (!host)
        return opcode == audioMasterVersion ? 2400 : 0;
    return host->answer(opcode, index, value, ptr, opt);
}

} // namespace

PortLayout PortLayout::of(AudioEffect& effect)
{
    const AEffect* record = effect.getAeffect();
    PortLayout layout;
    // A negative count in the record is taken as 0.
    layout.inputs = static_cast<uint32_t>(record->numInputs > 0 ? record->numInputs : 0);
    layout.outputs = static_cast<uint32_t>(record->numOutputs > 0 ? record->numOutputs : 0);
    layout.parameters = static_cast<uint32_t>(record->numParams > 0 ? record->numParams : 0);
    // A writable array, since the dispatcher takes a void pointer; an answer of exactly 1 means
    // the effect takes MIDI.
    char midi[] = "receiveVstMidiEvent";
    layout.midi = effect.dispatcher(effCanDo, 0, 0, midi, 0.0f) == 1;
    return layout;
}

VstIntPtr EffectHost::answer(VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return 2400;
    case audioMasterPinConnected:
        // 0 means connected: an LV2 host connects every port.
        return index >= 0 && static_cast<uint32_t>(index) < inputs + outputs ? 0 : 1;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(sampleRate);
    case audioMasterGetBlockSize:
        return blockSize;
    case audioMasterWantMidi:
        return 1;
    case audioMasterGetVendorString:
        if (ptr)
            std::strcpy(static_cast<char*>(ptr), "Quorlin");
        return ptr ? 1 : 0;
    case audioMasterGetProductString:
        if (ptr)
            std::strcpy(static_cast<char*>(ptr), "LV2 adapter");
        return ptr ? 1 : 0;
    case audioMasterGetVendorVersion:
        return 1000;
    default:
        return 0;
    }
}

AudioEffectX* createHostedEffect(EffectHost& host)
{
    EffectHost* const previous = tConstructing;
    tConstructing = &host;
    AudioEffect* made = createEffectInstance(hostCallback);
    // The previous host is restored, so a creation nested on the same thread gives the outer one
    // its host back.
    tConstructing = previous;
    auto* effect = dynamic_cast<AudioEffectX*>(made);
    if (!effect)
    {
        // An effect that is not an AudioEffectX is deleted here and never opened.
        delete made;
        return nullptr;
    }
    AEffect* record = effect->getAeffect();
    record->user = &host;
    // The counts are copied before effOpen, so pin queries made while opening already answer from
    // them.
    host.inputs = static_cast<uint32_t>(record->numInputs);
    host.outputs = static_cast<uint32_t>(record->numOutputs);
    effect->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    return effect;
}

void destroyHostedEffect(AudioEffectX* effect)
{
    if (!effect)
        return;
    effect->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    delete effect;
}

std::string effectText(AudioEffectX& effect, VstInt32 opcode, VstInt32 index)
{
    // Effects write at most 64 characters for any text; the rest is margin
    // for one that does not keep to it.
    char text[512] = {};
    effect.dispatcher(opcode, index, 0, text, 0.0f);
    // The last byte is forced to 0, so an effect that fills all 512 bytes still gives a terminated
    // string.
    text[sizeof text - 1] = '\0';
    return text;
}

} // namespace fxlv2
