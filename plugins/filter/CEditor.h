// Tirrow's editor: a bitmap panel with film-strip knobs for cutoff,
// resonance and drive, on/off switches for the five filter responses, a
// status line that shows the product title and then the last changed
// parameter with its value, and the maker's logo, which opens the maker's web
// page. In the component bundle it is the effect's Audio Unit view.
#pragma once

#include "aeffguieditor.h"
#include "fxgui/cbuttons.h"
#include "fxgui/ccontrol.h"
#include "fxgui/cknob.h"
#include "fxgui/ctextcontrols.h"

class CBitmap;

class CEditor : public AEffGUIEditor, public CControlListener
{
public:
    static constexpr int32_t kStatusLineTag = 9999;
    static constexpr int32_t kLogoTag = 138;
    static constexpr int kNumKnobs = 3;
    static constexpr int kNumSwitches = 5;
    // What the status line shows until a parameter changes.
    static constexpr const char* kTitle = "QL - Tirrow Filter";

    // The editor's size is the panel picture's (bitmap 128).
    explicit CEditor(Owner owner);
    // Closes the panel when the view goes with it open.
    ~CEditor() override;

    // Builds the panel on `window`, the knobs and switches showing the
    // effect's current values.
    bool open(void* window) override;
    void close() override;

    // The effect changed a parameter: for 0..7 the control moves to the
    // effect's current value (a knob to the nearer end for values outside
    // 0..1, a switch on from one half up, as the effect counts it) and the
    // status line names the parameter and its display text. Asks for an update in every case while
    // the panel is open, and does nothing while it is closed.
    void setParameter(VstInt32 index, float value) override;

    // A knob or switch the user moved becomes an automated parameter change;
    // the logo opens the maker's web page when pressed and changes nothing.
    void valueChanged(CDrawContext* context, CControl* control) override;

    bool isOpened() const { return opened; }
    // The control of parameter index 0..7, or null (also while closed).
    CControl* getParameterControl(VstInt32 index) const
    {
        switch (index)
        {
        case 0:
            return cutoffKnob;
        case 1:
            return resonanceKnob;
        case 2:
            return driveKnob;
        case 3:
            return lpfSwitch;
        case 4:
            return bpfSwitch;
        case 5:
            return hpfSwitch;
        case 6:
            return notchSwitch;
        case 7:
            return peakSwitch;
        default:
            return nullptr;
        }
    }
    CTextEdit* getStatusLine() const { return statusLine; }
    CKickButton* getLogoButton() const { return logoButton; }
    bool isUpdateRequested() const { return updateRequested != 0; }

private:
    CBitmap* background = nullptr;
    bool opened = false;
    CAnimKnob* cutoffKnob = nullptr;
    CAnimKnob* resonanceKnob = nullptr;
    CAnimKnob* driveKnob = nullptr;
    CTextEdit* statusLine = nullptr;
    COnOffButton* lpfSwitch = nullptr;
    COnOffButton* bpfSwitch = nullptr;
    COnOffButton* hpfSwitch = nullptr;
    COnOffButton* notchSwitch = nullptr;
    COnOffButton* peakSwitch = nullptr;
    CKickButton* logoButton = nullptr;
};
