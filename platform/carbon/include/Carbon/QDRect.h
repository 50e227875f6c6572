// The 16-bit rectangle of the window and control calls, for code that does
// not include the GUI toolkit (whose headers define the same record).
#pragma once

#include <cstdint>

struct Rect
{
    int16_t top, left, bottom, right;
};
