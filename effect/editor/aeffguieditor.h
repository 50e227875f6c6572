// The graphical editor base of the VST build: hosts a toolkit frame inside
// the window the host provides, forwards drawing, mouse, key and wheel
// requests to it, and runs the idle step that keeps the frame and the host
// responsive while a control tracks the mouse.
#pragma once

#include "aeffeditor.h"
#include "audioeffectx.h"
#include "fxgui/cframe.h"

#include <cstdint>

class AEffGUIEditor : public AEffEditor, public CEditorInterface
{
public:
    // What an editor is made for: in this build the effect it edits (the
    // Audio Unit build makes it for the view's component instance).
    using Owner = AudioEffect*;

    // Registers itself as the effect's editor (the effect now reports one).
    explicit AEffGUIEditor(Owner effect);
    // Leaves the frame alone: the derived editor deletes it in close().
    ~AEffGUIEditor() override;

    // AEffEditor
    // The editor's rectangle, set by the derived editor; valid before open().
    bool getRect(ERect** rect) override;
    void idle() override;
    void draw(ERect* area) override;
    VstInt32 mouse(VstInt32 x, VstIntPtr y) override;
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    bool onWheel(float distance) override;
    // 0 circular, 1 relative circular, 2 linear; shared by every editor in
    // the process.
    bool setKnobMode(VstInt32 mode) override;

    // Moves the derived editor's controls to a parameter's new value.
    virtual void setParameter(VstInt32 index, float value);
    // The derived editor's own refresh; runs at the next idle() after
    // postUpdate().
    virtual void update() {}
    virtual void postUpdate() { updateRequested = 1; }
    // Tell the host that the user starts or stops changing parameter index.
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;
    // Called by controls inside their mouse-tracking loops: yields to the
    // event loop in 4 ms slices and idles the frame and the host at most
    // every 100 ms.
    void doIdleStuff() override;

    // CEditorInterface
    uint32_t getTicks() override;
    int32_t getKnobMode() const override { return knobMode; }
    // Asks the host to size its window to the editor's new size, when it says
    // it can; true when it did.
    bool sizeWindow(int32_t width, int32_t height) override;

    // Sleeps for about `milliseconds`, in 1/60 s steps.
    void wait(uint32_t milliseconds);

    CFrame* getFrame() const { return frame; }

    static VstInt32 knobMode;

protected:
    ERect rect = {0, 0, 0, 0};
    uint32_t lLastTicks = 0;
    bool inIdleStuff = false;
    CFrame* frame = nullptr;
    // Set by postUpdate(), cleared by idle().
    int32_t updateRequested = 0;
};
