// Grizzbox2's editor: a fixed-size bitmap panel with three film-strip knobs
// (fuzz amount, filter, output), the stomp switch and a small hot spot that
// shows the splash picture. It listens to its own controls and passes their
// changes to the effect as automated parameter changes.
#pragma once

#include "aeffguieditor.h"
#include "fxgui/ccontrol.h"

class CAnimKnob;
class CBitmap;
class CMovieToggle;
class CSplashScreen;

class GrizzboxTwoEditor : public AEffGUIEditor, public CControlListener
{
public:
    // The editor's size is the background picture's (bmp10001).
    explicit GrizzboxTwoEditor(AudioEffect* effect);
    // Closes the panel first when the host closes the effect with it open.
    ~GrizzboxTwoEditor() override;

    // Builds the panel in the host's window, the controls showing the
    // effect's current values.
    bool open(void* window) override;
    void close() override;
    void idle() override;

    // Moves the control of parameter index (0..3) to the host value; does
    // nothing while the panel is closed. A knob shows values outside 0..1 at
    // the nearer end of its travel; the switch shows on for values above one
    // half, as the effect takes them. Called by the effect on whatever thread
    // the host changes parameters on: it only stores a float in the control.
    void setParameter(VstInt32 index, float value) override;

    // A control the user changed: parameters 0..3 are set and reported to the
    // host; the splash hot spot (tag 5) changes nothing.
    void valueChanged(CDrawContext* context, CControl* control) override;

private:
    CAnimKnob* knobs[3] = {nullptr, nullptr, nullptr};
    CMovieToggle* stompSwitch = nullptr;
    CSplashScreen* splashScreen = nullptr;
    CBitmap* background = nullptr;
    bool opened = false;
};
