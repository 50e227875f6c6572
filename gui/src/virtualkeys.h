// The key codes the toolkit's controls act on: the virtual keys and the
// shift bit of a VstKeyCode's modifier, as the frame's key table (keys.cpp)
// produces them.
#pragma once

namespace fxgui_keys
{

constexpr unsigned char kVirtualKeyTab = 2;
constexpr unsigned char kVirtualKeyLeft = 11;
constexpr unsigned char kVirtualKeyUp = 12;
constexpr unsigned char kVirtualKeyRight = 13;
constexpr unsigned char kVirtualKeyDown = 14;
constexpr unsigned char kKeyModifierShift = 1;

} // namespace fxgui_keys
