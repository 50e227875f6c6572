// The graphical editor base of the Audio Unit builds: an Audio Unit Carbon
// view that shows an editor written against the editor interface (open,
// close, idle, setParameter, a toolkit frame). It finds the effect behind the
// Audio Unit it edits, links itself to it, lets the subclass build its frame,
// sizes the view's pane, idles and redraws from a timer, hands clicks to the
// frame and passes edit gestures and resize requests back to the effect.
//
// Two variants are compiled from these sources, like the effect adapter's:
// FX_AU_ADAPTER_LEGACY=1 builds the chorus bundle's, which has no centring
// for narrow editors and runs its own window handler and timer instead of
// the view base's.
#pragma once

#include "AUCarbonViewBase.h"
#include "audioeffectx.h"
#include "fxgui/cframe.h"

#include <cstdint>
#include <memory>

class CControl;
class CDrawContext;

class AEffGUIEditor : public AUCarbonViewBase, public CEditorInterface, public AudioEffectEditorLink
{
public:
    // What an editor is made for: in this build the view's component
    // instance (the VST build makes it for the effect it edits).
    using Owner = ComponentInstance;

    explicit AEffGUIEditor(Owner self);
    // Unlinks the effect and gives back the bundle reference. The derived
    // editor deletes its frame in close(); a frame still there is released.
    ~AEffGUIEditor() override;

    // ---- View ---------------------------------------------------------------
    OSStatus CreateUI(Float32 xOffset, Float32 yOffset) override;
#if !FX_AU_ADAPTER_LEGACY
    bool HandleEvent(EventRef event) override;
    void RespondToEventTimer(EventLoopTimerRef timer) override;
#endif

    // ---- The editor interface ---------------------------------------------
    // The frame's answer; -1 without a frame.
    virtual int32_t onKeyDown(VstKeyCode& keyCode);
    virtual int32_t onKeyUp(VstKeyCode& keyCode);
    // The derived editor makes its frame on `window`; the base asks for an
    // update and keeps the window.
    virtual bool open(void* window);
    // The editor's rectangle, set by the derived editor's constructor.
    virtual bool getRect(ERect** rect);
    virtual void close() {}
    // Runs a requested update(), then the frame's idle (which redraws what
    // changed).
    virtual void idle();
    virtual void resume() {}
    virtual void update() {}
    // 0 circular, 1 relative circular, 2 linear; shared by every editor in
    // the process.
    virtual bool setKnobMode(VstInt32 mode);
    // Moves the derived editor's controls to a parameter's new value.
    void setParameter(VstInt32 index, float value) override;
    // update() runs at the next idle().
    void postUpdate() override;
    virtual bool onWheel(float distance);
    virtual void valueChanged(CDrawContext* /*context*/, CControl* /*control*/) {}

    // The effect object behind the edited Audio Unit, read through its link
    // property; null when the property cannot be read.
    AudioEffectX* getEffect();
    // Draws the whole frame (the area is not used).
    void draw(ERect* area);
    // Hands a click at (x, y) in window coordinates to the frame, which
    // tracks the mouse until it is released; 0 without a frame.
    VstInt32 mouse(VstInt32 x, VstInt32 y);
    // Sizes the pane; true when the host's window followed and the editor's
    // rectangle now has the new size.
    bool sizeWindow(int32_t width, int32_t height) override;
#if !FX_AU_ADAPTER_LEGACY
    // Where the frame's origin lies in the window.
    void getOffsets(int* x, int* y);
#endif

    // ---- Called by the frame -------------------------------------------------
    // Inside a control's mouse tracking: lets the event loop run in 4 ms
    // slices, idles at most every 100 ms and then gives the effect its idle.
    void doIdleStuff() override;
    uint32_t getTicks() override;
    int32_t getKnobMode() const override
    {
        return knobMode;
    }
    // Edit gestures go to the effect, which tells the host.
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;

    // ---- The effect's link -------------------------------------------------
    void effectGone() override;
    AUParameterListenerRef parameterListener() override
    {
        return GetParameterListener();
    }
    void notifyHostGesture(const AudioUnitParameter& parameter, UInt32 event) override;

    CFrame* getFrame() const
    {
        return frame;
    }
    // The window the frame draws into and reads the mouse from: the frame's
    // own, or the part of the host's window the frame covers. Null before
    // CreateUI.
    fxwin::Window* getFrameWindow() const
    {
        return frameWindow;
    }
    AudioEffectX* getLinkedEffect() const
    {
        return effect;
    }
    int32_t getTimerTicks() const
    {
        return timerTicks;
    }
    int32_t getDrawState() const
    {
        return drawState;
    }

    static VstInt32 knobMode;

protected:
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    AudioEffectX* effect = nullptr;
    CFrame* frame = nullptr;
    ERect rect = {0, 0, 0, 0};
    int32_t centringShift = 0;
    int32_t drawState = 0;
    int32_t timerTicks = 0;
    int32_t updateRequested = 0;
    uint32_t nextIdleTime = 0;
    bool inIdleStuff = false;
    void* systemWindow = nullptr;

private:
    // The five counted firings, the first draw, then idle().
    void timerStep();
    // Where the frame's origin lies in the window.
    void frameOrigin(int& x, int& y);
    // Makes the frame's window, or the part of the host's window the frame
    // covers, the place where the frame draws and reads the mouse.
    void bindFrameWindow();
    void unbindFrameWindow();
    // The frame draws into a window of its own (not into the host's).
    bool hasOwnWindow() const;
    // Lets the frame's own window handle its events on every pass of the
    // event loop.
    static void pumpFrameWindow(void* self);
    void linkEffect(AudioEffectX* found);
    void unlinkEffect();
#if FX_AU_ADAPTER_LEGACY
    static OSStatus apulAUControlHandler(EventHandlerCallRef call, EventRef event, void* userData);
    static void checkParamAction(EventLoopTimerRef timer, void* userData);
    EventHandlerRef windowHandler = nullptr;
    EventHandlerUPP windowHandlerUPP = nullptr;
    EventLoopTimerRef paramTimer = nullptr;
    EventLoopTimerUPP paramTimerUPP = nullptr;
#endif

    fxwin::Window* frameWindow = nullptr;
    std::unique_ptr<fxwin::Window> paneRegion;
    FxEventPumpRef framePump = nullptr;
};
