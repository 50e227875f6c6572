// Buttons, switches and bitmap animations: controls that show one frame of a
// background bitmap holding all their states and change their value by
// clicking.
#pragma once

#include "fxgui/ccontrol.h"

#if !FX_GUI_LEGACY
// When a COnOffButton tells its listener about a click, relative to the idle
// pass that follows the click.
enum
{
    kOnOffNotifyAfterIdle = 0,
    kOnOffNotifyBeforeIdle = 1,
    kOnOffSilent = 2, // any other style: the listener is not told
};
#endif

// The mouse handler every control of this family overrides; the older build
// reads buttons and modifiers from the context.
#if FX_GUI_LEGACY
#define FXGUI_CONTROL_MOUSE void mouse(CDrawContext* context, CPoint& where) override
#else
#define FXGUI_CONTROL_MOUSE                                                                        \
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override
#endif

//-----------------------------------------------------------------------------
// A two-state toggle: the off picture is the top half of the bitmap, the on
// picture the bottom half.
class COnOffButton : public CControl
{
public:
#if FX_GUI_LEGACY
    COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);
#else
    COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                 int32_t style = kOnOffNotifyAfterIdle);
#endif
    ~COnOffButton() override;

    void draw(CDrawContext* context) override;
    FXGUI_CONTROL_MOUSE;
    bool isTypeOf(const char* className) const override;

#if !FX_GUI_LEGACY
    virtual int32_t getStyle() const
    {
        return style;
    }
    virtual void setStyle(int32_t val)
    {
        style = val;
    }

protected:
    int32_t style;
#endif

private:
    void click(CDrawContext* context, int32_t buttons);
};

//-----------------------------------------------------------------------------
// A momentary push button: 1 while pressed with the mouse inside, 0 after the
// release. Frames of heightOfOneImage under `offset`: released, pressed.
class CKickButton : public CControl
{
public:
    CKickButton(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage,
                CBitmap* background, const CPoint& offset);
    // Frames as high as the control.
    CKickButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                const CPoint& offset);
    ~CKickButton() override;

    void draw(CDrawContext* context) override;
    FXGUI_CONTROL_MOUSE;
    bool isTypeOf(const char* className) const override;

    CCoord getHeightOfOneImage() const { return heightOfOneImage; }

protected:
    CPoint offset;
    CCoord heightOfOneImage;

private:
    void click(CDrawContext* context, CPoint& where, int32_t buttons);
};

//-----------------------------------------------------------------------------
// A small hot spot that, when clicked, shows its bitmap over `toDisplay` (in
// the frame's coordinates) as the frame's modal view until clicked again.
class CSplashScreen : public CControl
{
public:
    CSplashScreen(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                  const CRect& toDisplay, const CPoint& offset);
    ~CSplashScreen() override;

    void draw(CDrawContext* context) override;
    bool hitTest(const CPoint& where, const int32_t buttons = -1) override;
    FXGUI_CONTROL_MOUSE;
    bool isTypeOf(const char* className) const override;

    // Hides the picture and gives the frame back its other views.
    virtual void unSplash();

    // Draws the picture with this overall opacity; 255 is opaque.
    void setBitmapTransparency(uint8_t transparency);
    uint8_t getBitmapTransparency() const { return bitmapTransparency; }
    const CRect& getDisplayArea() const { return toDisplay; }

protected:
    CRect toDisplay;
    CRect keepSize; // the hot spot, while the picture is shown
    CPoint offset;
    uint8_t bitmapTransparency = 255;

private:
    void click(CDrawContext* context, int32_t buttons);
    // Back to the hot spot, when the picture had taken its place.
    void restoreHotSpot();
    bool showing = false; // size and mouseable area are toDisplay
};

//-----------------------------------------------------------------------------
// A switch of iMaxPositions positions stacked top to bottom; frames of
// heightOfOneImage one under the other. Value 0..1 in equal steps.
class CVerticalSwitch : public CControl
{
public:
    CVerticalSwitch(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
                    CCoord heightOfOneImage, int32_t iMaxPositions, CBitmap* background,
                    const CPoint& offset);
    // Frames as high as the control, one position per frame.
    CVerticalSwitch(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                    const CPoint& offset);
    ~CVerticalSwitch() override;

    void draw(CDrawContext* context) override;
    FXGUI_CONTROL_MOUSE;
    bool isTypeOf(const char* className) const override;

    int32_t getNumSubPixmaps() const { return subPixmaps; }
    int32_t getMaxPositions() const { return iMaxPositions; }

protected:
    CPoint offset;
    int32_t subPixmaps;
    CCoord heightOfOneImage;
    int32_t iMaxPositions;

private:
    void click(CDrawContext* context, CPoint& where, int32_t buttons);
};

//-----------------------------------------------------------------------------
// A switch of iMaxPositions positions side by side, left to right.
class CHorizontalSwitch : public CControl
{
public:
    // Frames of heightOfOneImage one under the other; the positions divide
    // the bitmap's width.
    CHorizontalSwitch(const CRect& size, CControlListener* listener, int32_t tag,
                      int32_t subPixmaps, CCoord heightOfOneImage, int32_t iMaxPositions,
                      CBitmap* background, const CPoint& offset);
    // Frames as wide as the control, side by side in the bitmap, one position
    // per frame; the positions divide the control's width.
    CHorizontalSwitch(const CRect& size, CControlListener* listener, int32_t tag,
                      CBitmap* background, const CPoint& offset);
    ~CHorizontalSwitch() override;

    void draw(CDrawContext* context) override;
    FXGUI_CONTROL_MOUSE;
    bool isTypeOf(const char* className) const override;

    int32_t getNumSubPixmaps() const { return subPixmaps; }
    int32_t getMaxPositions() const { return iMaxPositions; }

protected:
    CPoint offset;
    int32_t subPixmaps;
    CCoord heightOfOneImage;
    int32_t iMaxPositions;
    bool framesSideBySide = false;

private:
    void click(CDrawContext* context, CPoint& where, int32_t buttons);
};

//-----------------------------------------------------------------------------
// A spring-loaded switch: -1 or +1 while one half is pressed, back to 0 on
// release. Frames under `offset`: -1, 0, +1. Style bit 1 (horizontal) splits
// the control into left and right halves, otherwise into upper and lower
// ones (bit 2, vertical).
class CRockerSwitch : public CControl
{
public:
    static constexpr int32_t kHorizontalStyle = 1;
    static constexpr int32_t kVerticalStyle = 2;

    CRockerSwitch(const CRect& size, CControlListener* listener, int32_t tag,
                  CCoord heightOfOneImage, CBitmap* background, const CPoint& offset,
                  const int32_t style = kHorizontalStyle);
    // heightOfOneImage is the control's width.
    CRockerSwitch(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                  const CPoint& offset, const int32_t style = kHorizontalStyle);
    ~CRockerSwitch() override;

    void draw(CDrawContext* context) override;
    FXGUI_CONTROL_MOUSE;
    using CControl::onWheel;
    // One notch pushes the switch once: up gives -1, down +1, then 0.
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    bool isTypeOf(const char* className) const override;

    int32_t getStyle() const { return style; }

protected:
    CPoint offset;
    CCoord heightOfOneImage;
    int32_t style;

private:
    void click(CDrawContext* context, CPoint& where, int32_t buttons);
};

//-----------------------------------------------------------------------------
// Shows frame (value x (frames - 1)) of a vertical film strip; display only.
class CMovieBitmap : public CControl
{
public:
    CMovieBitmap(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
                 CCoord heightOfOneImage, CBitmap* background, const CPoint& offset);
    // Frames as high as the control, as many as fit in the bitmap.
    CMovieBitmap(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                 const CPoint& offset);
    ~CMovieBitmap() override;

    // A value above 1 is set to 1 first.
    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* className) const override;

    int32_t getNumSubPixmaps() const { return subPixmaps; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }

protected:
    CPoint offset;
    int32_t subPixmaps;
    CCoord heightOfOneImage;
};

//-----------------------------------------------------------------------------
// A toggle that follows the mouse while pressed: frames off and on.
class CMovieButton : public CControl
{
public:
    CMovieButton(const CRect& size, CControlListener* listener, int32_t tag,
                 CCoord heightOfOneImage, CBitmap* background, const CPoint& offset);
    // Frames as high as the control.
    CMovieButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                 const CPoint& offset);
    ~CMovieButton() override;

    void draw(CDrawContext* context) override;
    FXGUI_CONTROL_MOUSE;
    bool isTypeOf(const char* className) const override;

    CCoord getHeightOfOneImage() const { return heightOfOneImage; }
    // Non-zero while the mouse button is held on the control.
    float getButtonState() const { return buttonState; }

protected:
    CPoint offset;
    CCoord heightOfOneImage;
    float buttonState = 0.f;

private:
    void click(CDrawContext* context, CPoint& where, int32_t buttons);
};

//-----------------------------------------------------------------------------
// An animation its owner steps through with nextPixmap/previousPixmap; a click
// shows or hides it. The value is the pixel offset of the frame shown.
class CAutoAnimation : public CControl
{
public:
    CAutoAnimation(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
                   CCoord heightOfOneImage, CBitmap* background, const CPoint& offset);
    // Frames as high as the control, as many as fit in the bitmap.
    CAutoAnimation(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                   const CPoint& offset);
    ~CAutoAnimation() override;

    // Draws only while the animation is showing.
    void draw(CDrawContext* context) override;
    FXGUI_CONTROL_MOUSE;
    bool isTypeOf(const char* className) const override;

    virtual void openWindow();
    virtual void closeWindow();
    // One frame forwards or backwards, wrapping around the strip.
    virtual void nextPixmap();
    virtual void previousPixmap();

    bool isWindowOpened() const { return bWindowOpened; }
    int32_t getNumSubPixmaps() const { return subPixmaps; }

protected:
    CPoint offset;
    int32_t subPixmaps;
    CCoord heightOfOneImage;
    CCoord totalHeightOfBitmap;
    bool bWindowOpened = false;

private:
    void click(CDrawContext* context, int32_t buttons);
};
