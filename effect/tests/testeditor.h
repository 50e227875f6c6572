// A small effect with a graphical editor, built into its own plug-in bundle
// (FxTestEditor.vst) for the editor base's tests and for fxhost's screenshot
// tests. Its editor is a frame of plain coloured views:
//
//   background    kTestEditorBackground over the whole editor
//   block A       kTestEditorBlockA on kTestEditorBlockARect
//   value bar     kTestEditorBarOn while parameter 0 is at 0.5 or above,
//                 kTestEditorBarOff below, on kTestEditorBarRect
//
// A click anywhere on the value bar runs a short edit gesture: beginEdit(0),
// one idle step, endEdit(0), as a control's tracking loop does.
#pragma once

#include "aeffectx.h"

#include <cstdint>

constexpr short kTestEditorWidth = 320;
constexpr short kTestEditorHeight = 200;

struct TestEditorColour
{
    unsigned char red, green, blue;
};
struct TestEditorRect
{
    int left, top, right, bottom;
};

constexpr TestEditorColour kTestEditorBackground = {32, 64, 128};
constexpr TestEditorColour kTestEditorBlockA = {220, 40, 30};
constexpr TestEditorColour kTestEditorBarOn = {250, 210, 20};
constexpr TestEditorColour kTestEditorBarOff = {90, 90, 90};
constexpr TestEditorRect kTestEditorBlockARect = {20, 20, 120, 80};
constexpr TestEditorRect kTestEditorBarRect = {40, 120, 280, 170};

struct TestEditorProbe
{
    // Set by the test before VSTPluginMain: the editor's clock answers
    // clockMs instead of the system's tick counter.
    bool manualClock = false;
    uint32_t clockMs = 0;
    // What the frame answers to keys.
    int32_t frameKeyAnswer = -1;
    // The frame's idle() only counts, leaving the window's events pending.
    bool quietFrameIdle = false;

    // Written by the plug-in.
    int frameIdles = 0;           // calls of the frame's idle()
    int framesMade = 0;           // frames made by open()
    int framesGone = 0;           // frames destroyed by close()
    int gestures = 0;             // edit gestures the value bar ran
    int frameDraws = 0;           // whole-frame draws (a full redraw, an expose of all of it)
    bool inIdleStuffSeen = false; // inIdleStuff while the effect's masterIdle ran

    // Run inside the plug-in on its editor (the one made last).
    void (*idleStep)() = nullptr;         // the editor's doIdleStuff()
    int32_t (*frameKnobMode)() = nullptr; // the knob mode its frame reports, -1 without frame
    bool (*frameSetSize)(int32_t width, int32_t height) = nullptr; // its frame's setSize
    unsigned long (*frameWindow)() = nullptr; // the X11 window its frame made, 0 without frame
};

using TestEditorProbeFunction = TestEditorProbe* (*)();
