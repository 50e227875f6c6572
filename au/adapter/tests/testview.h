// A small effect with an editor built as an Audio Unit view, for the view
// tests and, as the FxTestView.component bundle, for fxhost's: the editor is
// a frame of plain coloured views (see testview_layout.h); a click on the bar
// runs an edit gesture that sets parameter 0 to 1.
#pragma once

#include "aeffguieditor.h"
#include "audioeffectx.h"
#include "fxgui/cdrawcontext.h"
#include "testview_layout.h"

#include <cstring>
#include <vector>

namespace testview
{

constexpr OSType kEffectSubtype = 0x76776678; // 'vwfx'
constexpr OSType kManufacturer = 0x716F524C;  // 'qoRL'

// Unpacks 0xRRGGBB with alpha 255, and each uint8_t cast keeps the low byte; for example, 0x336699
// gives {0x33, 0x66, 0x99, 255}.
constexpr CColor colourOf(uint32_t rgb)
{
    return CColor{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                  static_cast<uint8_t>(rgb), 255};
}
constexpr CColor kBackground = colourOf(kBackgroundRgb);
constexpr CColor kBlock = colourOf(kBlockRgb);
constexpr CColor kBarOn = colourOf(kBarOnRgb);
constexpr CColor kBarOff = colourOf(kBarOffRgb);
const CRect kBlockRect(kBlockLayout.left, kBlockLayout.top, kBlockLayout.right,
                       kBlockLayout.bottom);
const CRect kBarRect(kBarLayout.left, kBarLayout.top, kBarLayout.right, kBarLayout.bottom);

// Counters and switches shared by the editor, the frame, the bar and the effect; the inline
// variable gives every file that includes this header one shared gRecord.
struct Record
{
    int frameIdles = 0;
    int updates = 0;
    int framesMade = 0;
    int framesGone = 0;
    bool closeOnDestruction = true; // the editor's destructor calls close()
    // Every bar click point, in the order the clicks arrived.
    std::vector<CPoint> barClicks;
    int frameDraws = 0;          // whole-frame draws
    int masterIdles = 0;         // the effect's masterIdle() calls
    bool quietFrameIdle = false; // the frame's idle() only counts
    bool manualClock = false;    // the editor's clock answers clockMs
    uint32_t clockMs = 0;
};
inline Record gRecord;

class ColourView : public CView
{
public:
    ColourView(const CRect& size, CColor colour) : CView(size), colour(colour) {}
    void setColour(CColor next)
    {
        colour = next;
        setDirty();
    }
    // Fills its own rectangle and clears the dirty flag that setColour raised, so the next idle
    // does not redraw it again.
    void draw(CDrawContext* context) override
    {
        context->setFillColor(colour);
        context->fillRect(size);
        setDirty(false);
    }

private:
    CColor colour;
};

class ViewTestEditor;

// A click on the bar runs an edit gesture that sets parameter 0 to 1, as a
// control's tracking loop does.
class BarView : public ColourView
{
public:
    BarView(const CRect& size, CColor colour, ViewTestEditor* editor)
        : ColourView(size, colour), editor(editor)
    {
    }
#if FX_GUI_LEGACY
    void mouse(CDrawContext* context, CPoint& where) override;
#else
    void mouse(CDrawContext* context, CPoint& where, int32_t) override;
#endif

private:
    // Not owned; a click calls runGesture through it.
    ViewTestEditor* editor;
};

class CountingFrame : public CFrame
{
public:
    using CFrame::CFrame;
    ~CountingFrame() override { ++gRecord.framesGone; }
    // With quietFrameIdle set, idle is counted but the base idle does not run.
    void idle() override
    {
        ++gRecord.frameIdles;
        if (!gRecord.quietFrameIdle)
            CFrame::idle();
    }
    void draw(CDrawContext* context) override
    {
        ++gRecord.frameDraws;
        CFrame::draw(context);
    }
};

class ViewTestEditor : public AEffGUIEditor
{
public:
    explicit ViewTestEditor(ComponentInstance self) : AEffGUIEditor(self)
    {
        // The fields of rect run top, left, bottom, right, so here height comes before width,
        // unlike the CRect built in open.
        rect = {0, 0, kEditorHeight, kEditorWidth};
    }
    ~ViewTestEditor() override
    {
        // When closeOnDestruction is false, destruction leaves the frame alone, so a test can see
        // a frame that outlives its editor.
        if (gRecord.closeOnDestruction)
            close();
    }

    // The base open runs first; then the frame is built and the block and bar are added, with the
    // bar coloured from parameter 0's current value.
    bool open(void* window) override
    {
        AEffGUIEditor::open(window);
        frame = new CountingFrame(CRect(0, 0, kEditorWidth, kEditorHeight), window, this);
        ++gRecord.framesMade;
        frame->setBackgroundColor(kBackground);
        frame->addView(new ColourView(kBlockRect, kBlock));
        bar = new BarView(kBarRect, colourFor(effect->getParameter(0)), this);
        frame->addView(bar);
        return true;
    }
    void close() override
    {
        if (frame)
            frame->forget();
        // Clearing bar stops setParameter from recoloring a view that went with the released
        // frame.
        frame = nullptr;
        bar = nullptr;
    }
    void setParameter(VstInt32 index, float value) override
    {
        // Only parameter 0 repaints, and only while a bar exists.
        if (index == 0 && bar)
            bar->setColour(colourFor(value));
    }
    void update() override { ++gRecord.updates; }
    uint32_t getTicks() override
    {
        // With manualClock set, tests drive time through clockMs instead of the base clock.
        return gRecord.manualClock ? gRecord.clockMs : AEffGUIEditor::getTicks();
    }
    void valueChanged(CDrawContext*, CControl*) override {}

    void runGesture()
    {
        // Needs an open frame; the order beginEdit, idle, automated set, endEdit brackets the
        // change as one gesture.
        frame->beginEdit(0);
        frame->doIdleStuff();
        if (effect)
            effect->setParameterAutomated(0, 1.0f);
        frame->endEdit(0);
    }

    using AEffGUIEditor::centringShift;
    using AEffGUIEditor::nextIdleTime;
    using AEffGUIEditor::rect;
    using AEffGUIEditor::xOffset;
    using AEffGUIEditor::yOffset;

private:
    // 0.5 and above shows the on colour: 0.49 is off and 1.0 is on.
    static CColor colourFor(float value) { return value >= 0.5f ? kBarOn : kBarOff; }
    BarView* bar = nullptr;
};

#if FX_GUI_LEGACY
inline void BarView::mouse(CDrawContext*, CPoint& where)
#else
inline void BarView::mouse(CDrawContext*, CPoint& where, int32_t)
#endif
{
    gRecord.barClicks.push_back(where);
    editor->runGesture();
}

class ViewTestEffect : public AudioEffectX
{
public:
    explicit ViewTestEffect(audioMasterCallback instance) : AudioEffectX(instance, 1, 2) {}
    // Copies frames floats per channel for two channels.
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        for (int c = 0; c < 2; ++c)
            std::memcpy(outputs[c], inputs[c], sizeof(float) * static_cast<size_t>(frames));
    }
    void setParameter(VstInt32 index, float value) override
    {
        // Indices outside 0..1 are ignored; an accepted value is also passed to an open editor so
        // the bar's colour follows it.
        if (index < 0 || index >= 2)
            return;
        values[index] = value;
        if (editor)
            editor->setParameter(index, value);
    }
    float getParameter(VstInt32 index) override
    {
        return index >= 0 && index < 2 ? values[index] : 0.0f;
    }
    // Counted only.
    void masterIdle() override { ++gRecord.masterIdles; }
    float values[2] = {0.0f, 0.0f};
};

} // namespace testview
