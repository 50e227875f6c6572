// Controls: views with a value inside a range, a tag naming the parameter
// they stand for, and a listener told whenever the user changes the value.
#pragma once

#include "fxgui/cview.h"

#include <atomic>

class CControl;

//-----------------------------------------------------------------------------
// Implemented by the editors.
class CControlListener
{
public:
    // The user changed `control`'s value; `context` is null for keyboard
    // changes.
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
    // A control was clicked with a modifier held; non-zero means the listener
    // took the click and the control does nothing more.
    virtual int32_t controlModifierClicked(CDrawContext* context, CControl* control, int32_t button)
    {
        (void)context;
        (void)control;
        (void)button;
        return 0;
    }

    virtual ~CControlListener() = default;
};

//-----------------------------------------------------------------------------
class CControl : public CView
{
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0,
             CBitmap* background = nullptr);
    ~CControl() override;

    void draw(CDrawContext* context) override = 0;

    // Keeps the host running (and drawing flushed) inside tracking loops.
    virtual void doIdleStuff();

    // The setters store the value only: nothing is clamped or marked dirty.
    virtual void setValue(float val) { value = val; }
    virtual float getValue() const { return value; }
    virtual void setMin(float val) { vmin = val; }
    virtual float getMin() const { return vmin; }
    virtual void setMax(float val) { vmax = val; }
    virtual float getMax() const { return vmax; }
    virtual void setOldValue(float val) { oldValue = val; }
    virtual float getOldValue() const { return oldValue; }
    virtual void setDefaultValue(float val) { defaultValue = val; }
    virtual float getDefaultValue() const { return defaultValue; }
    virtual void setTag(int32_t val) { tag = val; }
    virtual int32_t getTag() const { return tag; }

    // An edit gesture on the parameter `tag`, reported to the host.
    virtual void beginEdit();
    virtual void endEdit();

    virtual void setBackOffset(const CPoint& offset) { backOffset = offset; }
    // The control's top-left corner becomes the background offset.
    virtual void copyBackOffset();

    // The value step of one wheel notch or arrow key.
    virtual void setWheelInc(float val) { wheelInc = val; }
    virtual float getWheelInc() const { return wheelInc; }

    // Clamps the value into [min, max], unless a newer value was set in the
    // meantime (a host's, from another thread): that one stays as it is.
    virtual void bounceValue();
    // A command-click resets the value to the default: true when it did.
    virtual bool checkDefaultValue(CDrawContext* context, int32_t button);

    // CView
    bool isDirty() const override;
    void setDirty(const bool val = true) override;
    bool isTypeOf(const char* className) const override;

    // True for the second of two calls within the double-click interval.
    bool isDoubleClick();

    CControlListener* getListener() const { return listener; }
    void setListener(CControlListener* l) { listener = l; }
    const CPoint& getBackOffset() const { return backOffset; }

protected:
    // Asks the listener about a click with a modifier held: true when the
    // listener took it.
    bool listenerTookModifierClick(CDrawContext* context, int32_t button);
    // Truncates toward zero like a cast to int, with NaN as 0 and values
    // beyond the 32-bit range held at its ends (frame offsets and handle
    // points of out-of-range values).
    static int32_t truncateToPixels(double v);
    // Tells the listener, when there is one.
    void notifyListener(CDrawContext* context);
    // `v` clamped into [min, max].
    float boundedValue(float v) const;
    // Adds `delta` to the newest value and clamps the sum, in one step that
    // a value set from another thread cannot slip into: the host's value is
    // the one the step applies to.
    void stepValueBy(float delta);

    CControlListener* listener;
    int32_t tag;
    float oldValue = 1.f;
    float defaultValue = 0.5f;
    // The host sets it from its audio thread (through the editor's
    // setParameter) while the user interface thread draws and clamps it.
    std::atomic<float> value = 0.f;
    float vmin = 0.f;
    float vmax = 1.f;
    float wheelInc = 0.1f;
    int32_t lastTicks = -1;
    int32_t doubleClickInterval; // milliseconds
    CPoint backOffset;
};
