// A MIDI control change on channel 1 at a frame of the rendered audio.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fxhost
{

struct ControllerChange
{
    size_t frame = 0;
    uint8_t controller = 0;
    uint8_t value = 0;
};

} // namespace fxhost
