/*
 * The test plug-in: a stereo pass-through effect whose editor builds a frame of plain coloured
 * views and reports what happens to it through one shared probe. Each effect's constructor makes
 * its editor and records it in gEditor, so the probe's functions act on the editor made last. The
 * frame and views count idles, draws, gestures and frame lifetimes into the probe, and the
 * editor's clock reads the probe's manual clock when that is set.
 */
#include "testeditor.h"

#include "aeffguieditor.h"
#include "audioeffectx.h"
#include "fxgui/cdrawcontext.h"
#include "fxwindow/window.h"

#include <cstdio>

namespace
{

// One probe for every effect in the process; tests reset it by assigning a fresh value and then
// call testEditorProbe again to restore its function pointers.
TestEditorProbe gProbe;

CColor toColour(TestEditorColour colour)
{
    return CColor{colour.red, colour.green, colour.blue, 255};
}

CRect toRect(TestEditorRect rect)
{
    return CRect(rect.left, rect.top, rect.right, rect.bottom);
}

class ColourView : public CView
{
public:
    ColourView(const CRect& size, TestEditorColour colour) : CView(size), colour(toColour(colour))
    {
    }
    void setColour(TestEditorColour newColour)
    {
        colour = toColour(newColour);
        // Marks the view for redraw; draw clears the mark once it has filled its rectangle.
        setDirty();
    }
    void draw(CDrawContext* context) override
    {
        context->setFillColor(colour);
        context->fillRect(size);
        setDirty(false);
    }

private:
    CColor colour;
};

// The value bar: a click runs an edit gesture the way a control's tracking
// loop does.
class BarView : public ColourView
{
public:
    using ColourView::ColourView;
    void mouse(CDrawContext*, CPoint&, int32_t) override
    {
        CFrame* frame = getFrame();
        if (!frame)
            return;
        // Counted only when the view sits in a frame; the doIdleStuff between beginEdit and
        // endEdit is the idle step a tracking loop runs, so masterIdle can see inIdleStuff set.
        ++gProbe.gestures;
        frame->beginEdit(0);
        frame->doIdleStuff();
        frame->endEdit(0);
    }
};

class CountingFrame : public CFrame
{
public:
    using CFrame::CFrame;
    ~CountingFrame() override { ++gProbe.framesGone; }
    void idle() override
    {
        ++gProbe.frameIdles;
        // With quietFrameIdle the base idle is skipped, so the window's pending events, such as
        // exposes, stay unhandled and only the idle step can reach them.
        if (!gProbe.quietFrameIdle)
            CFrame::idle();
    }
    void draw(CDrawContext* context) override
    {
        ++gProbe.frameDraws;
        CFrame::draw(context);
    }
    // Returned as is; the editor tests expect only an answer of 1 to count as handled.
    int32_t onKeyDown(VstKeyCode&) override { return gProbe.frameKeyAnswer; }
    int32_t onKeyUp(VstKeyCode&) override { return gProbe.frameKeyAnswer; }
};

class TestEditor : public AEffGUIEditor
{
public:
    explicit TestEditor(AudioEffect* effect) : AEffGUIEditor(effect)
    {
        rect.top = 0;
        rect.left = 0;
        rect.bottom = kTestEditorHeight;
        rect.right = kTestEditorWidth;
        // Goes through the overridden getTicks, so a manual clock set before the effect is loaded
        // gives the starting mark.
        lLastTicks = getTicks();
    }
    // A host may close the effect with the editor still open.
    ~TestEditor() override { close(); }

    bool open(void* window) override
    {
        AEffGUIEditor::open(window);
        // The frame is parented to the host's window and sized to the editor's rect.
        frame = new CountingFrame(CRect(0, 0, kTestEditorWidth, kTestEditorHeight), window, this);
        ++gProbe.framesMade;
        frame->setBackgroundColor(toColour(kTestEditorBackground));
        // The frame takes over the creator's reference of each view it holds.

        auto* block = new ColourView(toRect(kTestEditorBlockARect), kTestEditorBlockA);
        frame->addView(block);
        bar = new BarView(toRect(kTestEditorBarRect), barColour());
        frame->addView(bar);
        return true;
    }

    void close() override
    {
        // Dropping the frame also drops the views it holds, so bar is cleared with it.
        if (frame)
            frame->forget();
        frame = nullptr;
        bar = nullptr;
        AEffGUIEditor::close();
    }

    // Only parameter 0 drives the bar: 0.49 shows the off colour, 0.5 the on colour.
    void setParameter(VstInt32 index, float value) override
    {
        if (index != 0)
            return;
        barValue = value;
        if (bar)
            bar->setColour(barColour());
    }

    uint32_t getTicks() override
    {
        return gProbe.manualClock ? gProbe.clockMs : AEffGUIEditor::getTicks();
    }

    bool isInIdleStuff() const { return inIdleStuff; }

private:
    TestEditorColour barColour() const
    {
        return barValue >= 0.5f ? kTestEditorBarOn : kTestEditorBarOff;
    }

    BarView* bar = nullptr;
    float barValue = 0.0f;
};

TestEditor* gEditor = nullptr;

class TestEditorEffect : public AudioEffectX
{
public:
    explicit TestEditorEffect(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, 1, 2)
    {
        setUniqueID(fourCharCode('f', 'x', 'T', 'E'));
        setNumInputs(2);
        setNumOutputs(2);
        gEditor = new TestEditor(this);
    }
    ~TestEditorEffect() override
    {
        // Cleared only when gEditor is this effect's editor, so closing an older effect keeps a
        // newer one's editor reachable.
        if (gEditor == editor)
            gEditor = nullptr;
    }

    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        // Copies exactly two channels, matching the two inputs and outputs set in the constructor.
        for (VstInt32 channel = 0; channel < 2; ++channel)
            for (VstInt32 i = 0; i < frames; ++i)
                outputs[channel][i] = inputs[channel][i];
    }
    void setParameter(VstInt32 index, float value) override
    {
        if (index < 0 || index >= 2)
            return;
        values[index] = value;
        if (editor)
            static_cast<AEffGUIEditor*>(editor)->setParameter(index, value);
    }
    float getParameter(VstInt32 index) override
    {
        return index >= 0 && index < 2 ? values[index] : 0.0f;
    }
    void getParameterName(VstInt32 index, char* text) override
    {
        // Nine bytes: eight characters and the terminator.
        std::snprintf(text, 9, "%s", index == 0 ? "Bar" : "Other");
    }
    bool getEffectName(char* name) override
    {
        std::snprintf(name, 32, "Editor Test");
        return true;
    }
    void masterIdle() override
    {
        auto* own = static_cast<TestEditor*>(editor);
        // Read before the base masterIdle runs, so it tells whether the idle step was in progress
        // when the host was asked to idle.
        gProbe.inIdleStuffSeen = own && own->isInIdleStuff();
        AudioEffectX::masterIdle();
    }

private:
    float values[2] = {0.0f, 0.0f};
};

void idleStep()
{
    if (gEditor)
        gEditor->doIdleStuff();
}

int32_t frameKnobMode()
{
    return gEditor && gEditor->getFrame() ? gEditor->getFrame()->getKnobMode() : -1;
}

bool frameSetSize(int32_t width, int32_t height)
{
    return gEditor && gEditor->getFrame() && gEditor->getFrame()->setSize(width, height);
}

unsigned long frameWindow()
{
    const fxwin::Window* window =
        gEditor && gEditor->getFrame() ? gEditor->getFrame()->getPlatformWindow() : nullptr;
    return window ? static_cast<unsigned long>(window->nativeHandle()) : 0;
}

} // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return new TestEditorEffect(audioMaster);
}

extern "C" __attribute__((visibility("default"))) TestEditorProbe* testEditorProbe()
{
    // Filled on every call because resetting the probe clears these pointers.
    gProbe.idleStep = idleStep;
    gProbe.frameKnobMode = frameKnobMode;
    gProbe.frameSetSize = frameSetSize;
    gProbe.frameWindow = frameWindow;
    return &gProbe;
}
