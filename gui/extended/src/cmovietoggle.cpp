// The movie toggle: a switch that acts on mouse-down and shows its pressed
// frames while the button is held.
#include "fxguiext/cmovietoggle.h"

#include "clickstart.h"

#include "fxgui/cbitmap.h"

#include <cstring>

using fxguiext::readButtons;

CMovieToggle::CMovieToggle(const CRect& size, CControlListener* listener, int32_t tag,
                           CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CMovieButton(size, listener, tag, heightOfOneImage, background, offset)
{
}

CMovieToggle::CMovieToggle(const CRect& size, CControlListener* listener, int32_t tag,
                           CBitmap* background, const CPoint& offset)
    : CMovieButton(size, listener, tag, background, offset)
{
}

CMovieToggle::~CMovieToggle() = default;

int32_t CMovieToggle::frameIndex() const
{
    return (buttonState != 0.f ? 2 : 0) + (value != 0.f ? 1 : 0);
}

void CMovieToggle::draw(CDrawContext* context)
{
    bounceValue();
    if (pBackground)
    {
        const CPoint where(0, frameIndex() * heightOfOneImage);
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, size, where);
        else
            pBackground->draw(context, size, where);
    }
    setDirty(false);
}

void CMovieToggle::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!fxguiext::startClick(*this, context, buttons))
        return;

    // NaN counts as on, so it turns off.
    const float toggled = value == 0.f ? 1.f : 0.f;
    if (readButtons(context) == 0)
    {
        // Released before we got here: the change without a gesture or the
        // pressed picture.
        value = toggled;
        notifyListener(context);
        return;
    }
    beginEdit();
    value = toggled;
    buttonState = 1.f;
    notifyListener(context);
    do
    {
        getMouseLocation(context, where);
        doIdleStuff();
    } while (readButtons(context) == buttons);
    buttonState = 0.f;
    setDirty(true);
    endEdit();
}

bool CMovieToggle::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CMovieToggle") == 0 || CMovieButton::isTypeOf(className);
}
