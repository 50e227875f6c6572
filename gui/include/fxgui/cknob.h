// Knobs: a circular knob with a handle, and a knob drawn as one frame of a
// vertical film strip.
#pragma once

#include "fxgui/ccontrol.h"

//-----------------------------------------------------------------------------
// Angles are in radians, counter-clockwise from 3 o'clock. By default the
// minimum sits at 225 degrees (lower left) and the knob turns clockwise
// through the top by 270 degrees to the maximum at -45 degrees.
class CKnob : public CControl
{
public:
    // `handle` (may be null) is drawn at the handle point; without one the
    // handle is a line from the centre. `offset` is the background offset.
    CKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
          CBitmap* handle, const CPoint& offset);
    ~CKnob() override;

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

    virtual void drawHandle(CDrawContext* context);
    virtual void setStartAngle(float val);
    virtual float getStartAngle() const
    {
        return startAngle;
    }
    // Signed: negative turns clockwise.
    virtual void setRangeAngle(float val);
    virtual float getRangeAngle() const
    {
        return rangeAngle;
    }
    // The handle point of the value, relative to the knob's top-left corner.
    virtual void valueToPoint(CPoint& point) const;
    // The value of a point relative to the knob's top-left corner; a point in
    // the dead zone gives the nearer end of the range.
    virtual float valueFromPoint(CPoint& point) const;
    // How far inside the edge the handle point runs, in pixels.
    virtual void setInsetValue(int32_t val)
    {
        inset = val;
    }
    virtual void setColorShadowHandle(CColor color);
    virtual void setColorHandle(CColor color);
    virtual void setHandleBitmap(CBitmap* bitmap);
    // The linear drag range is multiplied by it while shift is held.
    virtual void setZoomFactor(float val)
    {
        zoomFactor = val;
    }
    virtual float getZoomFactor() const
    {
        return zoomFactor;
    }

    const CPoint& getOffset() const
    {
        return offset;
    }
    CBitmap* getHandleBitmap() const
    {
        return pHandle;
    }
    int32_t getInsetValue() const
    {
        return inset;
    }

protected:
    // Derives the value/angle coefficients from the range and the angles.
    void compute();
    // Follows the mouse until the left button is released.
    void trackMouse(CDrawContext* context, CPoint& where, int32_t buttons);
    // Adds `steps` wheel steps (a tenth of one each with shift), clamps and
    // tells the listener inside an edit gesture.
    void stepValue(CDrawContext* context, float steps);

    CPoint offset;
    CColor colorHandle = kWhiteCColor;
    CColor colorShadowHandle = kGreyCColor;
    CBitmap* pHandle = nullptr;
    int32_t inset = 3;
    float startAngle = 3.9269908f; // 5 pi / 4
    float rangeAngle = -4.712389f; // -3 pi / 2
    float aCoef = 0.f;
    float bCoef = 0.f;
    float halfAngle = 0.f; // half the dead zone
    float radius;
    float zoomFactor = 1.5f;
};

//-----------------------------------------------------------------------------
// Shows frame (value x (frames - 1)) of a vertical film strip; the value is
// taken as a fraction of the strip, whatever the range.
class CAnimKnob : public CKnob
{
public:
    CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
              CCoord heightOfOneImage, CBitmap* background, const CPoint& offset);
    // Frames as high as the control, as many as fit in the bitmap.
    CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
              const CPoint& offset);
    ~CAnimKnob() override;

    void draw(CDrawContext* context) override;
    // A change too small to move the handle point by a pixel needs no redraw.
    bool isDirty() const override;
    bool isTypeOf(const char* className) const override;

    // Runs the strip backwards: value 1 shows the first frame.
    void setInverseBitmap(bool val) { bInverseBitmap = val; }
    bool getInverseBitmap() const { return bInverseBitmap; }
    int32_t getNumSubPixmaps() const { return subPixmaps; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }
    // The bitmap offset of the frame the value shows.
    CPoint frameOffset() const;

protected:
    int32_t subPixmaps;
    CCoord heightOfOneImage;
    bool bInverseBitmap = false;
    CPoint lastDrawnPoint;
};
