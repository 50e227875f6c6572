// A two-state switch drawn from a four-frame strip: off, on, off while
// pressed, on while pressed.
#pragma once

#include "fxgui/cbuttons.h"

#if FX_GUI_LEGACY
#error "The extended controls are built on the current toolkit build."
#endif

//-----------------------------------------------------------------------------
// The value flips when the mouse goes down, and the listener hears of it at
// once; the pressed frames show while the button is held.
class CMovieToggle : public CMovieButton
{
public:
    // `heightOfOneImage` is the height of one of the four frames; `offset`
    // is kept but not used: the strip is read from its top-left corner.
    CMovieToggle(const CRect& size, CControlListener* listener, int32_t tag,
                 CCoord heightOfOneImage, CBitmap* background, const CPoint& offset);
    // Frames as high as the control.
    CMovieToggle(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                 const CPoint& offset);
    ~CMovieToggle() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    bool isTypeOf(const char* className) const override;

    // The strip frame that value and pressed state show: 0 off, 1 on, 2 off
    // pressed, 3 on pressed.
    int32_t frameIndex() const;
};
