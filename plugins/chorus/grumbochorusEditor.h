// GrumboChorus's editor, the view component of the GrumboChorus bundle: a
// fixed bitmap panel with three film-strip knobs for Depth, Speed and
// Mixture. The knobs report to the editor, which passes their changes to the
// effect as automated parameter changes; the effect's own parameter changes
// move the knobs.
#pragma once

#include "aeffguieditor.h"
#include "fxgui/ccontrol.h"

class CAnimKnob;
class CBitmap;

class grumbochorusEditor : public AEffGUIEditor, public CControlListener
{
public:
    // The editor's size is the panel picture's (bitmap 10001).
    explicit grumbochorusEditor(Owner owner);
    // Closes the panel if it is still open and lets go of the picture.
    ~grumbochorusEditor() override;

    // Builds the panel on `window`, each knob showing the effect's current
    // value.
    bool open(void* window) override;
    void close() override;

    // Moves the knob of parameter 0..2 to the value the effect keeps, which
    // may differ from `value` (the effect clamps), and asks for an update.
    // Does nothing while the panel is closed.
    void setParameter(VstInt32 index, float value) override;

    // A knob the user turned: its parameter is set on the effect and
    // reported to the host.
    void valueChanged(CDrawContext* context, CControl* control) override;

private:
    CBitmap* background = nullptr;
    CAnimKnob* depthKnob = nullptr;
    CAnimKnob* speedKnob = nullptr;
    CAnimKnob* mixKnob = nullptr;
};
