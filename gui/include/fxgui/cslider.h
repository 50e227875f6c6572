// Sliders, the level meter and the digit display.
#pragma once

#include "fxgui/ccontrol.h"

// Slider style bits: the axis, and which end stands for the value 0.
enum
{
    kHorizontal = 1,
    kVertical = 2,
    kLeft = 8,
    kRight = 0x10,
    kTop = 0x20,
    kBottom = 0x40,
};

//-----------------------------------------------------------------------------
// A handle bitmap moved over a background along one axis.
class CSlider : public CControl
{
public:
    // The handle travels from `iMinPos` to `iMaxPos` (pixels in the parent's
    // coordinates, along the axis).
    CSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t iMinPos,
            int32_t iMaxPos, CBitmap* handle, CBitmap* background,
            const CPoint& offset = CPoint(0, 0), const int32_t style = kLeft | kHorizontal);
    // The handle sits at `offsetHandle` inside the control and travels
    // `rangeHandle` pixels, its own size included.
    CSlider(const CRect& size, CControlListener* listener, int32_t tag, const CPoint& offsetHandle,
            int32_t rangeHandle, CBitmap* handle, CBitmap* background,
            const CPoint& offset = CPoint(0, 0), const int32_t style = kLeft | kHorizontal);
    ~CSlider() override;

    virtual void setDrawTransparentHandle(bool val) { bDrawTransparentEnabled = val; }
    virtual void setFreeClick(bool val) { bFreeClick = val; }
    virtual bool getFreeClick() const { return bFreeClick; }
    virtual void setOffsetHandle(const CPoint& val);
    virtual void setHandle(CBitmap* handle);
    virtual CBitmap* getHandle() const { return pHandle; }
    // Shift-dragging moves the value this many times more slowly.
    virtual void setZoomFactor(float val) { zoomFactor = val; }
    virtual float getZoomFactor() const { return zoomFactor; }

    void draw(CDrawContext* context) override;
#if FX_GUI_LEGACY
    void mouse(CDrawContext* context, CPoint& where) override;
#else
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    // Arrow keys step the value by the wheel step.
    int32_t onKeyDown(VstKeyCode& keyCode) override;
#endif
    using CControl::onWheel;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    bool isTypeOf(const char* className) const override;

    int32_t getStyle() const
    {
        return style;
    }
    const CPoint& getOffset() const
    {
        return offset;
    }
    // The handle's rectangle for the current value, in the parent's
    // coordinates.
    CRect handleRect() const;

protected:
    bool isHorizontal() const
    {
        return (style & kHorizontal) != 0;
    }
    int32_t handleSize() const
    {
        return isHorizontal() ? widthOfSlider : heightOfSlider;
    }
    void takeHandleSize();
    void trackMouse(CDrawContext* context, CPoint& where, int32_t buttons);

    CPoint offset; // into the background bitmap
    CPoint offsetHandle;
    CBitmap* pHandle = nullptr;
    COffscreenContext* pOScreen = nullptr; // never created
    int32_t style;
    int32_t widthOfSlider = 1;
    int32_t heightOfSlider = 1;
    int32_t rangeHandle = 0;
    int32_t minPos = 0;
    int32_t maxPos = 0;
    int32_t minTmp = 0;
    int32_t widthControl;
    int32_t heightControl;
    float zoomFactor = 10.f;
    bool bDrawTransparentEnabled = true;
    bool bFreeClick = true;
};

class CHorizontalSlider : public CSlider
{
public:
    CHorizontalSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t iMinPos,
                      int32_t iMaxPos, CBitmap* handle, CBitmap* background,
                      const CPoint& offset = CPoint(0, 0), const int32_t style = kLeft);
    CHorizontalSlider(const CRect& size, CControlListener* listener, int32_t tag,
                      const CPoint& offsetHandle, int32_t rangeHandle, CBitmap* handle,
                      CBitmap* background, const CPoint& offset = CPoint(0, 0),
                      const int32_t style = kLeft);
    bool isTypeOf(const char* className) const override;
};

class CVerticalSlider : public CSlider
{
public:
    CVerticalSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t iMinPos,
                    int32_t iMaxPos, CBitmap* handle, CBitmap* background,
                    const CPoint& offset = CPoint(0, 0), const int32_t style = kBottom);
    CVerticalSlider(const CRect& size, CControlListener* listener, int32_t tag,
                    const CPoint& offsetHandle, int32_t rangeHandle, CBitmap* handle,
                    CBitmap* background, const CPoint& offset = CPoint(0, 0),
                    const int32_t style = kBottom);
    bool isTypeOf(const char* className) const override;
};

//-----------------------------------------------------------------------------
// A level meter of `nbLed` steps: the on bitmap shows the level, the off
// bitmap the rest. A falling level sinks by the decrease step per draw.
class CVuMeter : public CControl
{
public:
    // `style` kHorizontal: the level grows to the right; otherwise upwards.
    CVuMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, int32_t nbLed,
             const int32_t style = kVertical);
    ~CVuMeter() override;

    virtual void setDecreaseStepValue(float val) { decreaseValue = val; }
    virtual float getDecreaseStepValue() const { return decreaseValue; }
    virtual void setUseOffscreen(bool val = true) { bUseOffscreen = val; }
    virtual bool getUseOffscreen() const { return bUseOffscreen; }

    void draw(CDrawContext* context) override;
    // Only the view's flag: the shown level stays as it is.
    void setDirty(const bool val = true) override;
    bool isTypeOf(const char* className) const override;

protected:
    void drawLevel(CDrawContext* context, const CRect& where, float level);

    CBitmap* onBitmap;
    CBitmap* offBitmap;
    COffscreenContext* pOScreen = nullptr;
    int32_t nbLed;
    int32_t style;
    float decreaseValue = 0.1f;
    bool bUseOffscreen = false;
    CRect rectOn;
    CRect rectOff;
};

//-----------------------------------------------------------------------------
// An integer shown as digits cut from a vertical strip of the ten digits.
class CSpecialDigit : public CControl
{
public:
    // Null position arrays place the digits side by side from the control's
    // top-left corner, one background width apart.
    CSpecialDigit(const CRect& size, CControlListener* listener, int32_t tag, int32_t dwPos,
                  int32_t iNumbers, int32_t* xpos, int32_t* ypos, int32_t width, int32_t height,
                  CBitmap* background);
    ~CSpecialDigit() override;

    void draw(CDrawContext* context) override;
    // The value as a fraction of the largest one shown, 0..1.
    virtual float getNormValue() const;
    bool isTypeOf(const char* className) const override;

    int32_t getNumbers() const { return iNumbers; }

protected:
    static constexpr int32_t kMaxDigits = 7;
    int32_t iNumbers;
    int32_t xpos[kMaxDigits] = {};
    int32_t ypos[kMaxDigits] = {};
    int32_t width;
    int32_t height;
};
