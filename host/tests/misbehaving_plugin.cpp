// A small VST 2 effect (gain and a one-pole low-pass, two in, two out) that
// behaves, unless FX_MISBEHAVE names faults for it to have:
//   allocate   allocates in every process call
//   lock       takes a mutex in every process call
//   null-text  writes parameter names through a null pointer
//   stuck-nan  keeps a NaN in its filter for good
//   throw      throws std::bad_alloc from its entry point
// for the tests of fxhost validate and of fxhost's own failure handling.
#include "aeffectx.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

namespace
{

bool misbehaves(std::string_view fault)
{
    const char* faults = std::getenv("FX_MISBEHAVE");
    return faults != nullptr && std::string_view(faults).find(fault) != std::string_view::npos;
}

struct Effect
{
    AEffect record{};
    float gain = 0.5f;
    float smoothing = 0.5f;
    float state[2] = {0.0f, 0.0f};
    bool allocate = misbehaves("allocate");
    bool lock = misbehaves("lock");
    bool nullText = misbehaves("null-text");
    bool stuckNan = misbehaves("stuck-nan");
    std::mutex mutex;
};

Effect& of(AEffect* effect)
{
    return *static_cast<Effect*>(effect->object);
}

void copyText(void* ptr, const char* text, bool careless)
{
    if (ptr == nullptr && !careless)
        return;
    std::strcpy(static_cast<char*>(ptr), text);
}

VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float)
{
    Effect& e = of(effect);
    switch (opcode)
    {
    case effClose:
        delete &e;
        return 1;
    case effGetParamName:
        if (index == 0 || index == 1)
            copyText(ptr, index == 0 ? "Gain" : "Smooth", e.nullText);
        return 0;
    case effGetEffectName:
        copyText(ptr, "Misbehaving", false);
        return 1;
    case effMainsChanged:
        e.state[0] = e.state[1] = 0.0f;
        return 0;
    default:
        return 0;
    }
}

void setParameter(AEffect* effect, VstInt32 index, float value)
{
    Effect& e = of(effect);
    value = std::fmin(1.0f, std::fmax(0.0f, value));
    if (index == 0)
        e.gain = value;
    else if (index == 1)
        e.smoothing = value;
}

float getParameter(AEffect* effect, VstInt32 index)
{
    Effect& e = of(effect);
    return index == 0 ? e.gain : index == 1 ? e.smoothing : 0.0f;
}

void processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    Effect& e = of(effect);
    if (e.allocate)
    {
        float* volatile scratch = new float[static_cast<size_t>(frames) + 1];
        delete[] scratch;
    }
    if (e.lock)
        e.mutex.lock();
    const float a = 1.0f - 0.9f * e.smoothing;
    for (int c = 0; c < 2; ++c)
    {
        float y = e.state[c];
        for (VstInt32 i = 0; i < frames; ++i)
        {
            y += a * (inputs[c][i] - y);
            outputs[c][i] = 2.0f * e.gain * y;
        }
        // A filter that met a NaN or an infinity starts again from silence.
        e.state[c] = std::isfinite(y) || e.stuckNan ? y : 0.0f;
    }
    if (e.lock)
        e.mutex.unlock();
}

} // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback)
{
    if (misbehaves("throw"))
        throw std::bad_alloc();
    auto* e = new Effect;
    AEffect& r = e->record;
    r.magic = kEffectMagic;
    r.dispatcher = dispatch;
    r.setParameter = setParameter;
    r.getParameter = getParameter;
    r.processReplacing = processReplacing;
    r.numPrograms = 1;
    r.numParams = 2;
    r.numInputs = 2;
    r.numOutputs = 2;
    r.flags = effFlagsCanReplacing;
    r.object = e;
    r.uniqueID = 0x4D697362; // 'Misb'
    r.version = 1;
    return &r;
}
