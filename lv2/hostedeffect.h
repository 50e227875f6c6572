// An effect made and hosted by the LV2 adapter: the plug-in, its UI and the
// Turtle generator each create the effect through createEffectInstance and
// answer its host calls through an EffectHost. What the adapter needs of an
// effect (ports, names, programs, MIDI) it asks here, through AudioEffectX.
#pragma once

#include "audioeffectx.h"

#include <cstdint>
#include <string>

namespace fxlv2
{

// The ports of an effect, in the order every bundle declares them: audio
// inputs, audio outputs, one control input per parameter, and the MIDI
// input last, for an effect that takes MIDI.
struct PortLayout
{
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    uint32_t parameters = 0;
    bool midi = false;

    uint32_t firstOutput() const { return inputs; }
    uint32_t firstControl() const { return inputs + outputs; }
    uint32_t midiPort() const { return firstControl() + parameters; }
    uint32_t count() const { return midiPort() + (midi ? 1u : 0u); }
    bool isControl(uint32_t port) const
    {
        return port >= firstControl() && port < firstControl() + parameters;
    }

    static PortLayout of(AudioEffect& effect);
};

// The host side of one effect. The base answers what every host in the
// adapter answers alike; a derived host adds its own (automation, gestures).
class EffectHost
{
public:
    virtual ~EffectHost() = default;

    double sampleRate = 44100.0;
    int32_t blockSize = 1024;
    uint32_t inputs = 2;
    uint32_t outputs = 2;

    virtual VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                             float opt);
};

// Creates the effect with host as its host, and opens it. Answers null when
// the effect could not be made.
AudioEffectX* createHostedEffect(EffectHost& host);
// Closes and deletes an effect made by createHostedEffect.
void destroyHostedEffect(AudioEffectX* effect);

// The effect's text answer to a dispatcher request, with room to spare.
std::string effectText(AudioEffectX& effect, VstInt32 opcode, VstInt32 index = 0);

} // namespace fxlv2
