// A small LV2 effect (a gain, one in, one out, and an optional level meter)
// that behaves, unless FX_MISBEHAVE names faults for it to have:
//   allocate   allocates in every run()
//   needs-map  looks the URID map up without checking that the host gave one
//   null-port  writes its level meter even when the port is unconnected
//   in-place   clears its output before reading its input
// for the tests of fxhost validate.
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cstdlib>
#include <cstring>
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
    const float* in = nullptr;
    float* out = nullptr;
    const float* gain = nullptr;
    float* level = nullptr;
    bool allocate = misbehaves("allocate");
    bool nullPort = misbehaves("null-port");
    bool inPlace = misbehaves("in-place");
};

LV2_Handle instantiate(const LV2_Descriptor*, double, const char*,
                       const LV2_Feature* const* features)
{
    const LV2_URID_Map* map = nullptr;
    for (int i = 0; features && features[i]; ++i)
        if (!std::strcmp(features[i]->URI, LV2_URID__map))
            map = static_cast<const LV2_URID_Map*>(features[i]->data);
    if (misbehaves("needs-map"))
        map->map(map->handle, LV2_URID__map);
    return new Effect;
}

void connect(LV2_Handle instance, uint32_t port, void* data)
{
    Effect& e = *static_cast<Effect*>(instance);
    switch (port)
    {
    case 0:
        e.in = static_cast<const float*>(data);
        break;
    case 1:
        e.out = static_cast<float*>(data);
        break;
    case 2:
        e.gain = static_cast<const float*>(data);
        break;
    case 3:
        e.level = static_cast<float*>(data);
        break;
    }
}

void run(LV2_Handle instance, uint32_t frames)
{
    Effect& e = *static_cast<Effect*>(instance);
    if (e.allocate)
    {
        // Through a volatile pointer, so that the pair is not optimised away.
        void* (*volatile allocate)(size_t) = std::malloc;
        std::free(allocate(64));
    }
    const float gain = e.gain ? *e.gain : 0.5f;
    if (e.inPlace)
        for (uint32_t i = 0; i < frames; ++i)
            e.out[i] = 0.0f;
    float peak = 0.0f;
    for (uint32_t i = 0; i < frames; ++i)
    {
        e.out[i] = e.in[i] * gain;
        peak = e.out[i] > peak ? e.out[i] : -e.out[i] > peak ? -e.out[i] : peak;
    }
    if (e.level || e.nullPort)
        *e.level = peak;
}

void cleanup(LV2_Handle instance)
{
    delete static_cast<Effect*>(instance);
}

const LV2_Descriptor kDescriptor = {
    "urn:fxhost:tests:misbehaving", instantiate, connect, nullptr, run, nullptr, cleanup, nullptr,
};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}
