#include "grizzbox2.h"

#include "csd_utilities.h"
#include "grizzboxtwoeditor.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

using Params = GrizzboxTwoParamManager;

constexpr const char* kEffectName = "Grizzbox2";
constexpr const char* kVendorName = "Velkorsonic, Inc.";

// The host asks with 8-character buffers (9 bytes with the terminator).
constexpr int32_t kTextLength = 8;

// A tone filter decaying towards zero passes through subnormal numbers, which
// the processor handles very slowly. While a block is processed they are
// flushed to zero (results and operands); the caller's floating-point mode,
// status flags included, is put back when the block is done. Writing the
// mode costs about as much as processing a frame, so a host that processes
// with denormals flushed already (many do) gets it written only if the block
// raised a status flag its mode did not have.
class FlushDenormals
{
public:
    FlushDenormals() : saved(_mm_getcsr()), wrote((saved & kFlush) != kFlush)
    {
        if (wrote)
            _mm_setcsr(saved | kFlush);
    }
    ~FlushDenormals()
    {
        if (wrote || _mm_getcsr() != saved)
            _mm_setcsr(saved);
    }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    static constexpr unsigned kFlush = kFlushToZero | kDenormalsAreZero;
    const unsigned saved;
    const bool wrote;
};

} // namespace

grizzbox2::grizzbox2(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, 1, Params::kNumParams), params(std::make_unique<Params>()),
      // Tuned against whatever rate the process holds now; the host's
      // effSetSampleRate retunes the tone filters.
      chain(params->getNaturalValue(Params::kFuzzAmount),
            csd_utilities_decibels2amplitude(params->getNaturalValue(Params::kOutputLevel)),
            params->getNaturalValue(Params::kFilterAmount),
            params->getNaturalValue(Params::kStompSwitch))
{
    cEffect.numInputs = 2;
    cEffect.numOutputs = 2;
    canProcessReplacing(true);
    setUniqueID(fourCharCode('V', 'K', 'f', '6'));

    // The editor registers itself (the record now reports one); the base
    // class deletes it with the effect.
    new GrizzboxTwoEditor(this);

    // The channel counts are known before the host's first call.
    grizzbox2::resume();
}

grizzbox2::~grizzbox2() = default;

void grizzbox2::setParameter(VstInt32 index, float value)
{
    // A NaN would reach the level or the filter coefficients and silence the
    // effect for good; a host that sends one keeps the previous value.
    if (index < 0 || index >= Params::kNumParams || std::isnan(value))
        return;
    // Beyond the ends, the curves would run off their tables and the display
    // would show settings the effect does not have.
    value = std::clamp(value, 0.0f, 1.0f);

    params->setVSTvalue(index, value);
    const float natural = params->getNaturalValue(index);
    switch (index)
    {
    case Params::kFuzzAmount:
        chain.setFuzzAmount(natural);
        break;
    case Params::kFilterAmount:
        chain.setCutoff(natural);
        break;
    case Params::kOutputLevel:
        chain.setLevel(csd_utilities_decibels2amplitude(natural));
        break;
    case Params::kStompSwitch:
        chain.setStomp(natural);
        break;
    }
    // The open panel follows; it only stores the value in its control, so
    // this is safe on the host's audio thread too.
    if (editor)
        static_cast<AEffGUIEditor*>(editor)->setParameter(index, value);
}

// Indices the manager does not know are answered as it answers them: value 0,
// empty name and unit, a display of 0.
float grizzbox2::getParameter(VstInt32 index)
{
    return params->getVSTvalue(index);
}

void grizzbox2::getParameterName(VstInt32 index, char* text)
{
    if (text)
        params->getName(index, text, kTextLength);
}

void grizzbox2::getParameterLabel(VstInt32 index, char* text)
{
    if (text)
        params->getUnitsName(index, text, kTextLength);
}

void grizzbox2::getParameterDisplay(VstInt32 index, char* text)
{
    if (text)
        params->getValueString(index, text, kTextLength);
}

void grizzbox2::setSampleRate(float newSampleRate)
{
    csd_set_attr(CSD_ATTR_SAMPLING_RATE, newSampleRate);
    chain.setSampleRate(csd_get_attr(CSD_ATTR_SAMPLING_RATE));
    chain.setCutoff(params->getNaturalValue(Params::kFilterAmount));
}

void grizzbox2::suspend()
{
    chain.clear();
}

void grizzbox2::resume()
{
    // Pin 1 is the second pin. The base resume would ask the host for MIDI,
    // which this effect does not want.
    inputChannels = isInputConnected(1) ? 2 : 1;
    outputChannels = isOutputConnected(1) ? 2 : 1;
}

void grizzbox2::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (sampleFrames <= 0 || !inputs || !outputs || !inputs[0] || !outputs[0])
        return;
    const FlushDenormals flushDenormals;

    // Only the pins in use are read: a host with one output pin connected
    // may hand over an array of one pointer.
    if (outputChannels < 2 || !outputs[1])
    {
        chain.processMono(inputs[0], outputs[0], sampleFrames);
        return;
    }
    const float* inR = inputChannels == 2 && inputs[1] ? inputs[1] : inputs[0];
    chain.processStereo(inputs[0], inR, outputs[0], outputs[1], sampleFrames);
}

bool grizzbox2::getEffectName(char* name)
{
    if (!name)
        return false;
    std::strcpy(name, kEffectName);
    return true;
}

bool grizzbox2::getVendorString(char* text)
{
    if (!text)
        return false;
    std::strcpy(text, kVendorName);
    return true;
}

bool grizzbox2::getProductString(char* text)
{
    if (!text)
        return false;
    std::strcpy(text, kEffectName);
    return true;
}

VstInt32 grizzbox2::canDo(char* text)
{
    if (!text)
        return 0;
    static constexpr const char* kCanDo[] = {"plugAsChannelInsert", "plugAsSend", "1in1out",
                                             "1in2out", "2in2out"};
    for (const char* capability : kCanDo)
    {
        if (std::strcmp(text, capability) == 0)
            return 1;
    }
    return 0;
}

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return new grizzbox2(audioMaster);
}
