// Sliders, the level meter and the digit display.
#include "fxgui/cslider.h"

#include "aeffectx.h"
#include "fxgui/cbitmap.h"
#include "fxgui/cdrawcontext.h"
#include "fxgui/cframe.h"
#include "virtualkeys.h"

#include <cmath>
#include <cstring>

namespace
{

int32_t readButtons(CDrawContext* context)
{
    return context ? context->getMouseButtons() : 0;
}

void drawBitmap(CBitmap* bitmap, CDrawContext* context, const CRect& rect, const CPoint& offset,
                bool transparent)
{
    if (!bitmap)
        return;
    if (transparent)
        bitmap->drawTransparent(context, rect, offset);
    else
        bitmap->draw(context, rect, offset);
}

} // namespace

//-----------------------------------------------------------------------------
// CSlider

CSlider::CSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t iMinPos,
                 int32_t iMaxPos, CBitmap* handle, CBitmap* background, const CPoint& offset,
                 const int32_t style)
    : CControl(size, listener, tag, background), offset(offset), pHandle(handle), style(style),
      widthControl(size.width()), heightControl(size.height())
{
    if (pHandle)
        pHandle->remember();
    takeHandleSize();
    setWantsFocus(true);
    minTmp = iMinPos - (isHorizontal() ? size.left : size.top);
    rangeHandle = iMaxPos - iMinPos;
    minPos = minTmp;
    maxPos = minTmp + rangeHandle + handleSize();
}

CSlider::CSlider(const CRect& size, CControlListener* listener, int32_t tag,
                 const CPoint& offsetHandle, int32_t range, CBitmap* handle, CBitmap* background,
                 const CPoint& offset, const int32_t style)
    : CControl(size, listener, tag, background), offset(offset), offsetHandle(offsetHandle),
      pHandle(handle), style(style), widthControl(size.width()), heightControl(size.height())
{
    if (pHandle)
        pHandle->remember();
    takeHandleSize();
    setWantsFocus(true);
    minTmp = 0;
    rangeHandle = range - handleSize();
    minPos = isHorizontal() ? offsetHandle.x : offsetHandle.y;
    maxPos = minPos + range;
}

CSlider::~CSlider()
{
    if (pHandle)
        pHandle->forget();
}

void CSlider::takeHandleSize()
{
    widthOfSlider = pHandle ? pHandle->getWidth() : 1;
    heightOfSlider = pHandle ? pHandle->getHeight() : 1;
}

void CSlider::setOffsetHandle(const CPoint& val)
{
    offsetHandle = val;
    minPos = (isHorizontal() ? val.x : val.y) + minTmp;
    maxPos = minPos + rangeHandle + handleSize();
    setDirty();
}

void CSlider::setHandle(CBitmap* handle)
{
    if (pHandle)
        pHandle->forget();
    pHandle = handle;
    if (pHandle)
        pHandle->remember();
    takeHandleSize();
    setDirty();
}

CRect CSlider::handleRect() const
{
    // A slider without an origin bit counts from its left or top end, both
    // when drawn and when dragged.
    const bool originAtStart = (style & (kLeft | kTop)) || !(style & (kRight | kBottom));
    const float v = value;
    const float f = originAtStart ? v : 1.f - v;
    int32_t pos = truncateToPixels(static_cast<double>(f) * rangeHandle) +
                  (isHorizontal() ? offsetHandle.x : offsetHandle.y);
    if (pos > maxPos - handleSize())
        pos = maxPos - handleSize();
    if (pos < minPos)
        pos = minPos;
    CRect r;
    if (isHorizontal())
        r(size.left + pos, size.top + offsetHandle.y, size.left + pos + widthOfSlider,
          size.top + offsetHandle.y + heightOfSlider);
    else
        r(size.left + offsetHandle.x, size.top + pos, size.left + offsetHandle.x + widthOfSlider,
          size.top + pos + heightOfSlider);
    return r;
}

void CSlider::draw(CDrawContext* context)
{
    drawBitmap(pBackground, context, size, offset, bTransparencyEnabled);
    if (pHandle)
        drawBitmap(pHandle, context, handleRect(), CPoint(0, 0), bDrawTransparentEnabled);
    setDirty(false);
}

#if FX_GUI_LEGACY
void CSlider::mouse(CDrawContext* context, CPoint& where)
{
    if (!bMouseEnabled)
        return;
    const int32_t buttons = readButtons(context);
#else
void CSlider::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!bMouseEnabled)
        return;
    if (buttons == -1)
        buttons = readButtons(context);
#endif
    if (listenerTookModifierClick(context, buttons))
        return;
    if (!(buttons & kButtonLeft))
        return;
    if (checkDefaultValue(context, buttons))
        return;
    trackMouse(context, where, buttons);
}

void CSlider::trackMouse(CDrawContext* context, CPoint& clickPoint, int32_t buttons)
{
    const bool horizontal = isHorizontal();
    const auto along = [horizontal](const CPoint& p) { return horizontal ? p.x : p.y; };
    // The pixel that stands for the value 0 when the handle is grabbed.
    int32_t d = 0;
    if (bFreeClick)
    {
        d = (horizontal ? size.left + offsetHandle.x : size.top + offsetHandle.y) +
            handleSize() / 2 - 1;
    }
    else
    {
        const CRect handle = handleRect();
        // The right and bottom edges belong to the handle here.
        if (clickPoint.x < handle.left || clickPoint.x > handle.right ||
            clickPoint.y < handle.top || clickPoint.y > handle.bottom)
            return;
        const int32_t handleStart = horizontal ? handle.left : handle.top;
        d = (horizontal ? size.left + offsetHandle.x : size.top + offsetHandle.y) +
            (along(clickPoint) - handleStart);
    }
    const bool flipped = (style & (kRight | kBottom)) != 0 && !(style & (kLeft | kTop));
    const float range = rangeHandle != 0 ? static_cast<float>(rangeHandle) : 1.f;

    beginEdit();
    CPoint where = clickPoint;
    bool shiftWasHeld = false;
    float shiftValue = value;
    // The click itself counts; after it, each pass reads the buttons and the
    // position together, so a modifier change applies where it happened.
    while (true)
    {
        float v = static_cast<float>(along(where) - d) / range;
        if (flipped)
            v = 1.f - v;
        if (buttons & kModShift)
        {
            if (!shiftWasHeld)
                shiftValue = value;
            shiftWasHeld = true;
            v = (v - shiftValue) / zoomFactor + shiftValue;
        }
        else
            shiftWasHeld = false;
        value = boundedValue(v);
        if (isDirty() && listener)
            listener->valueChanged(context, this);
        doIdleStuff();
        buttons = readButtons(context);
        if (!(buttons & kButtonLeft))
            break;
        getMouseLocation(context, where);
    }
    endEdit();
}

bool CSlider::onWheel(CDrawContext* context, const CPoint& where, float distance)
{
    (void)where;
    if (!bMouseEnabled)
        return false;
    const int32_t buttons = readButtons(context);
    stepValueBy(distance * ((buttons & kModShift) ? 0.1f * wheelInc : wheelInc));
    if (isDirty() && listener)
    {
        beginEdit();
        listener->valueChanged(context, this);
        endEdit();
    }
    return true;
}

#if !FX_GUI_LEGACY
int32_t CSlider::onKeyDown(VstKeyCode& keyCode)
{
    float step = 0.f;
    switch (keyCode.virt)
    {
    case fxgui_keys::kVirtualKeyLeft:
    case fxgui_keys::kVirtualKeyDown:
        step = -1.f;
        break;
    case fxgui_keys::kVirtualKeyUp:
    case fxgui_keys::kVirtualKeyRight:
        step = 1.f;
        break;
    default:
        return -1;
    }
    stepValueBy(step *
                ((keyCode.modifier & fxgui_keys::kKeyModifierShift) ? 0.1f * wheelInc : wheelInc));
    if (isDirty() && listener)
    {
        beginEdit();
        listener->valueChanged(nullptr, this);
        endEdit();
    }
    return 1;
}
#endif

bool CSlider::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CSlider") == 0 || CControl::isTypeOf(className);
}

CHorizontalSlider::CHorizontalSlider(const CRect& size, CControlListener* listener, int32_t tag,
                                     int32_t iMinPos, int32_t iMaxPos, CBitmap* handle,
                                     CBitmap* background, const CPoint& offset, const int32_t style)
    : CSlider(size, listener, tag, iMinPos, iMaxPos, handle, background, offset,
              style | kHorizontal)
{
}

CHorizontalSlider::CHorizontalSlider(const CRect& size, CControlListener* listener, int32_t tag,
                                     const CPoint& offsetHandle, int32_t rangeHandle,
                                     CBitmap* handle, CBitmap* background, const CPoint& offset,
                                     const int32_t style)
    : CSlider(size, listener, tag, offsetHandle, rangeHandle, handle, background, offset,
              style | kHorizontal)
{
}

bool CHorizontalSlider::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CHorizontalSlider") == 0 || CSlider::isTypeOf(className);
}

CVerticalSlider::CVerticalSlider(const CRect& size, CControlListener* listener, int32_t tag,
                                 int32_t iMinPos, int32_t iMaxPos, CBitmap* handle,
                                 CBitmap* background, const CPoint& offset, const int32_t style)
    : CSlider(size, listener, tag, iMinPos, iMaxPos, handle, background, offset, style | kVertical)
{
}

CVerticalSlider::CVerticalSlider(const CRect& size, CControlListener* listener, int32_t tag,
                                 const CPoint& offsetHandle, int32_t rangeHandle, CBitmap* handle,
                                 CBitmap* background, const CPoint& offset, const int32_t style)
    : CSlider(size, listener, tag, offsetHandle, rangeHandle, handle, background, offset,
              style | kVertical)
{
}

bool CVerticalSlider::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CVerticalSlider") == 0 || CSlider::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CVuMeter

CVuMeter::CVuMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, int32_t nbLed,
                   const int32_t style)
    : CControl(size, nullptr, 0, nullptr), onBitmap(onBitmap), offBitmap(offBitmap),
      nbLed(nbLed > 0 ? nbLed : 1), style(style), rectOn(size), rectOff(size)
{
    if (onBitmap)
        onBitmap->remember();
    if (offBitmap)
        offBitmap->remember();
}

CVuMeter::~CVuMeter()
{
    if (onBitmap)
        onBitmap->forget();
    if (offBitmap)
        offBitmap->forget();
    if (pOScreen)
        pOScreen->forget();
}

void CVuMeter::setDirty(const bool val)
{
    CView::setDirty(val);
}

void CVuMeter::draw(CDrawContext* context)
{
    if (!onBitmap)
        return;
    bounceValue();
    // A falling value sinks by at most one step per draw; the meter stays
    // dirty until the shown level reaches the value.
    float level = value;
    if (oldValue - decreaseValue > level && !std::isnan(oldValue))
        level = oldValue - decreaseValue;
    oldValue = level;

    if (bUseOffscreen && pParentFrame)
    {
        if (!pOScreen)
            pOScreen =
                new COffscreenContext(pParentFrame, size.width(), size.height(), kBlackCColor);
        drawLevel(pOScreen, CRect(0, 0, size.width(), size.height()), level);
        pOScreen->copyFrom(context, size);
    }
    else
        drawLevel(context, size, level);
    setDirty(false);
}

void CVuMeter::drawLevel(CDrawContext* context, const CRect& where, float level)
{
    rectOn = where;
    rectOff = where;
    if (style & kHorizontal)
    {
        const auto steps = static_cast<float>(truncateToPixels(level * nbLed + 0.5f));
        const int32_t x = truncateToPixels(steps / nbLed * onBitmap->getWidth());
        rectOn.right = where.left + x;
        rectOff.left = where.left + x;
        onBitmap->draw(context, rectOn, CPoint(0, 0));
        if (offBitmap)
            offBitmap->draw(context, rectOff, CPoint(x, 0));
    }
    else
    {
        const auto steps = static_cast<float>(truncateToPixels(nbLed * (vmax - level) + 0.5f));
        const int32_t y = truncateToPixels(steps / nbLed * onBitmap->getHeight());
        rectOff.bottom = where.top + y;
        rectOn.top = where.top + y;
        if (offBitmap)
            offBitmap->draw(context, rectOff, CPoint(0, 0));
        onBitmap->draw(context, rectOn, CPoint(0, y));
    }
}

bool CVuMeter::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CVuMeter") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CSpecialDigit

CSpecialDigit::CSpecialDigit(const CRect& size, CControlListener* listener, int32_t tag,
                             int32_t dwPos, int32_t numbers, int32_t* xp, int32_t* yp,
                             int32_t width, int32_t height, CBitmap* background)
    : CControl(size, listener, tag, background), iNumbers(numbers < 0 ? 0 : numbers), width(width),
      height(height)
{
    const int32_t stored = iNumbers < kMaxDigits ? iNumbers : kMaxDigits;
    const int32_t step = background ? background->getWidth() : width;
    for (int32_t i = 0; i < stored; ++i)
    {
        xpos[i] = xp ? xp[i] : size.left + i * step;
        ypos[i] = yp ? yp[i] : size.top;
    }
    value = static_cast<float>(dwPos);
    vmin = 0.f;
    vmax = static_cast<float>(std::pow(10.0, stored) - 1.0);
}

CSpecialDigit::~CSpecialDigit() = default;

void CSpecialDigit::draw(CDrawContext* context)
{
    const int32_t stored = iNumbers < kMaxDigits ? iNumbers : kMaxDigits;
    int32_t v = truncateToPixels(value);
    const auto top = static_cast<int32_t>(vmax);
    if (v > top)
        v = top;
    if (v < static_cast<int32_t>(vmin))
        v = static_cast<int32_t>(vmin);
    int32_t d = (top + 1) / 10;
    for (int32_t i = 0; i < stored && d > 0; ++i)
    {
        int32_t digit = v / d;
        v -= digit * d;
        d /= 10;
        if (digit > 9)
            digit = 9;
        if (digit < 0)
            digit = 0;
        const CRect rect(xpos[i], ypos[i], xpos[i] + width, ypos[i] + height);
        drawBitmap(pBackground, context, rect, CPoint(0, digit * height), bTransparencyEnabled);
    }
    setDirty(false);
}

float CSpecialDigit::getNormValue() const
{
    if (vmax <= 0.f)
        return 0.f;
    float norm = value / vmax;
    if (norm > 1.f)
        norm = 1.f;
    if (norm < 0.f || std::isnan(norm))
        norm = 0.f;
    return norm;
}

bool CSpecialDigit::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CSpecialDigit") == 0 || CControl::isTypeOf(className);
}
