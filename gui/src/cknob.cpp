// Knobs: value/angle mapping, mouse tracking in circular and linear modes,
// wheel and arrow keys, handle and film-strip drawing.
#include "fxgui/cknob.h"

#include "fxgui/cbitmap.h"
#include "fxgui/cdrawcontext.h"
#include "fxgui/cframe.h"

#include "aeffectx.h"
#include "virtualkeys.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{

constexpr float kTwoPi = 6.2831853f;
// Pixels of mouse travel across the whole range in linear mode.
constexpr float kLinearRange = 200.f;
// The editor's knob modes.
constexpr int32_t kLinearMode = 2;

// A null context reads as no buttons held, so trackMouse's loop ends after its first pass and
// onWheel never sees Shift.
int32_t readButtons(CDrawContext* context)
{
    return context ? context->getMouseButtons() : 0;
}

} // namespace

//-----------------------------------------------------------------------------
CKnob::CKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
             CBitmap* handle, const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset), pHandle(handle),
      radius(static_cast<float>(size.right - size.left) * 0.5f)
{
    if (pHandle)
    {
        pHandle->remember();
        // The handle's centre is pulled this far in from the rim so that the bitmap stays inside
        // the knob; a 10-pixel-wide handle gives 5 + 2.5 = 7.5, truncated to 7.
        inset = static_cast<int32_t>(pHandle->getWidth() * 0.5 + 2.5);
    }
    setWantsFocus(true);
    compute();
}

CKnob::~CKnob()
{
    if (pHandle)
        pHandle->forget();
}

void CKnob::compute()
{
    // Angle maps to value as aCoef * angle + bCoef. With vmin 0, vmax 1, startAngle 1 and
    // rangeAngle 2, aCoef is 0.5 and bCoef -0.5, so angle 1 gives 0 and angle 3 gives 1. halfAngle
    // is half of the dead zone outside the range.
    aCoef = (vmax - vmin) / rangeAngle;
    bCoef = vmin - aCoef * startAngle;
    halfAngle = (kTwoPi - std::fabs(rangeAngle)) * 0.5f;
    setDirty();
}

void CKnob::setStartAngle(float val)
{
    startAngle = val;
    compute();
}

void CKnob::setRangeAngle(float val)
{
    rangeAngle = val;
    compute();
}

void CKnob::setColorShadowHandle(CColor color)
{
    colorShadowHandle = color;
    setDirty();
}

void CKnob::setColorHandle(CColor color)
{
    colorHandle = color;
    setDirty();
}

void CKnob::setHandleBitmap(CBitmap* bitmap)
{
    // Remembering the new bitmap before forgetting the old one keeps it alive when the same bitmap
    // is set again.
    if (bitmap)
        bitmap->remember();
    if (pHandle)
        pHandle->forget();
    pHandle = bitmap;
    if (pHandle)
        inset = static_cast<int32_t>(pHandle->getWidth() * 0.5 + 2.5);
}

void CKnob::valueToPoint(CPoint& point) const
{
    // A range without extent (or a zero range angle) has no angle for its
    // value: the handle stays at the start.
    const float alpha = aCoef != 0.f ? (value - bCoef) / aCoef : startAngle;
    const float reach = radius - static_cast<float>(inset);
    // The point is relative to the control's top-left corner. y is subtracted because screen y
    // grows downward, and the 0.5 rounds before truncation.
    point.x = truncateToPixels(radius + std::cos(alpha) * reach + 0.5f);
    point.y = truncateToPixels(radius - std::sin(alpha) * reach + 0.5f);
}

float CKnob::valueFromPoint(CPoint& point) const
{
    // The point's angle about the centre, with y flipped to match valueToPoint, taken into 0..2π.
    float alpha =
        std::atan2(radius - static_cast<float>(point.y), static_cast<float>(point.x) - radius);
    if (alpha < 0.f)
        alpha += kTwoPi;

    // The travel from the end (clockwise knobs) or the start, counter-clockwise.
    const float d = rangeAngle < 0.f ? alpha - startAngle - rangeAngle : alpha - startAngle;
    float w = d;
    if (w < 0.f)
        w += kTwoPi;
    else if (w > kTwoPi)
        w -= kTwoPi;

    // In the dead zone the nearer end wins.
    if (rangeAngle < 0.f)
    {
        // For clockwise knobs, w counts from the end back towards the start, which holds vmin. Up
        // to halfAngle past the start the result is vmin; beyond that, the end is nearer, so the
        // result is vmax.
        if (w > halfAngle - rangeAngle)
            return vmax;
        if (w > -rangeAngle)
            return vmin;
    }
    else
    {
        if (w > rangeAngle + halfAngle)
            return vmin;
        if (w > rangeAngle)
            return vmax;
    }

    // The travel is brought back near the range so that it may be negative. Counter-clockwise,
    // with start 1, range 2, aCoef 0.5 and a point at angle 2: e = 1, giving 0.5.
    float e = d;
    if (d > halfAngle + std::fabs(rangeAngle))
        e = d - kTwoPi;
    else if (d < -halfAngle)
        e = d + kTwoPi;
    // Clockwise, aCoef is negative, so e = 0 at the end gives vmax and e = -rangeAngle at the
    // start gives vmin.
    return rangeAngle < 0.f ? e * aCoef + vmax : e * aCoef + vmin;
}

void CKnob::draw(CDrawContext* context)
{
    if (pBackground)
    {
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, size, offset);
        else
            pBackground->draw(context, size, offset);
    }
    drawHandle(context);
    setDirty(false);
}

void CKnob::drawHandle(CDrawContext* context)
{
    CPoint where;
    valueToPoint(where);
    if (pHandle)
    {
        const CCoord w = pHandle->getWidth();
        const CCoord h = pHandle->getHeight();
        // A handle bitmap is centred on the value's point.
        const CCoord left = size.left + where.x - w / 2;
        const CCoord top = size.top + where.y - h / 2;
        pHandle->drawTransparent(context, CRect(left, top, left + w, top + h), CPoint(0, 0));
        return;
    }
    const CPoint centre(size.left + size.width() / 2, size.top + size.height() / 2);
    context->setLineWidth(1);
    context->setFrameColor(colorShadowHandle);
    // Without a bitmap, two lines run from the point to the centre: the shadow one pixel left, the
    // handle one pixel up.
    context->moveTo(CPoint(size.left + where.x - 1, size.top + where.y));
    context->lineTo(CPoint(centre.x - 1, centre.y));
    context->setFrameColor(colorHandle);
    context->moveTo(CPoint(size.left + where.x, size.top + where.y - 1));
    context->lineTo(CPoint(centre.x, centre.y - 1));
}

#if FX_GUI_LEGACY
void CKnob::mouse(CDrawContext* context, CPoint& where)
{
    if (!bMouseEnabled)
        return;
    const int32_t buttons = readButtons(context);
    if (!(buttons & kButtonLeft))
        return;
    if (checkDefaultValue(context, buttons))
        return;
    trackMouse(context, where, buttons);
}
#else
void CKnob::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!bMouseEnabled)
        return;
    // A button state of -1 asks for the state to be read from the context.
    if (buttons == -1)
        buttons = readButtons(context);
    if (!(buttons & kButtonLeft))
        return;
    // The listener's modifier click comes first, then the default-value check; only then does
    // dragging start.
    if (listenerTookModifierClick(context, buttons))
        return;
    if (checkDefaultValue(context, buttons))
        return;
    trackMouse(context, where, buttons);
}

int32_t CKnob::onKeyDown(VstKeyCode& keyCode)
{
    float steps = 0.f;
    switch (keyCode.virt)
    {
    case fxgui_keys::kVirtualKeyLeft:
    case fxgui_keys::kVirtualKeyDown:
        steps = -1.f;
        break;
    case fxgui_keys::kVirtualKeyUp:
    case fxgui_keys::kVirtualKeyRight:
        steps = 1.f;
        break;
    default:
        // Keys other than the arrows are left to others, with -1; handled keys return 1.
        return -1;
    }
    if (keyCode.modifier & fxgui_keys::kKeyModifierShift)
        steps *= 0.1f;
    // Keyboard changes reach the listener without a context.
    stepValue(nullptr, steps);
    return 1;
}
#endif

bool CKnob::onWheel(CDrawContext* context, const CPoint&, float distance)
{
    if (!bMouseEnabled)
        return false;
    const bool fine = (readButtons(context) & kModShift) != 0;
    stepValue(context, fine ? distance * 0.1f : distance);
    return true;
}

void CKnob::stepValue(CDrawContext* context, float steps)
{
    // A step is one wheelInc, or a tenth of one with Shift.
    stepValueBy(steps * wheelInc);
    // The listener hears only of steps that changed the value, inside an edit bracket.
    if (!isDirty() || !listener)
        return;
    beginEdit();
    listener->valueChanged(context, this);
    endEdit();
}

void CKnob::trackMouse(CDrawContext* context, CPoint& clickPoint, int32_t buttons)
{
    const int32_t mode = pParentFrame ? pParentFrame->getKnobMode() : 0;
    const bool optionHeld = (buttons & kModAlt) != 0;
    // Alt inverts the frame's mode: linear becomes circular and any other mode becomes linear.
    const bool linear = (mode == kLinearMode) != optionHeld;
    // Value per pixel of travel. With vmin 0 and vmax 1 this is 1/200 = 0.005, and with Shift and
    // a zoomFactor of 10 it is 0.0005.
    const auto linearCoef = [this](int32_t state)
    {
        const float range = (state & kModShift) ? kLinearRange * zoomFactor : kLinearRange;
        return (vmax - vmin) / range;
    };

    const CPoint first = clickPoint;
    float coef = linearCoef(buttons);
    float firstValue = value;
    float startValue = 0.f;
    if (!linear)
    {
        CPoint local(clickPoint.x - size.left, clickPoint.y - size.top);
        // The angle-derived value at the click is the reference against which later points are
        // checked for a jump across the dead zone.
        startValue = valueFromPoint(local);
    }

    beginEdit();
    CPoint where = clickPoint;
    CPoint lastPoint;
    // firstPass makes the first iteration apply the click point even though lastPoint starts
    // unset.
    bool firstPass = true;
    int32_t oldButtons = buttons;
    do
    {
        // Buttons are re-read on every pass; releasing the left button ends the drag.
        buttons = readButtons(context);
        if (firstPass || where != lastPoint)
        {
            firstPass = false;
            lastPoint = where;
            if (linear)
            {
                // Right and up increase.
                const auto delta = static_cast<float>((where.x - first.x) - (where.y - first.y));
                if (buttons != oldButtons)
                {
                    // Shift pressed or released: a new range from here on,
                    // without a jump.
                    oldButtons = buttons;
                    const float newCoef = linearCoef(buttons);
                    // Rebasing keeps the current value. With delta 100, coef 0.005, newCoef 0.0005
                    // and firstValue 0.2 the value was 0.7; firstValue becomes 0.65, and 100 ×
                    // 0.0005 + 0.65 is still 0.7.
                    firstValue += (coef - newCoef) * delta;
                    coef = newCoef;
                }
                value = boundedValue(delta * coef + firstValue);
            }
            else
            {
                CPoint local(where.x - size.left, where.y - size.top);
                const float v = valueFromPoint(local);
                // A change of more than half the range between samples means the pointer crossed
                // the dead zone. With range 0..1, startValue 0.9 and v 0.05, the difference is
                // 0.85, so the value pins to vmax. startValue is kept, so tracking resumes once
                // the pointer comes back.
                const float halfRange = (vmax - vmin) * 0.5f;
                // Never jump across the dead zone.
                if (startValue - v > halfRange)
                    value = vmax;
                else if (v - startValue > halfRange)
                    value = vmin;
                else
                {
                    value = v;
                    startValue = v;
                }
            }
            if (isDirty() && listener)
                listener->valueChanged(context, this);
        }
        // The pointer is sampled after the pass, so the next pass compares it against lastPoint.
        getMouseLocation(context, where);
        doIdleStuff();
    } while (buttons & kButtonLeft);
    endEdit();
}

bool CKnob::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CKnob") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
                     CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CKnob(size, listener, tag, background, nullptr, offset), subPixmaps(subPixmaps),
      heightOfOneImage(heightOfOneImage)
{
    // The film strip shows the whole knob, so the point lies on the rim; it is used only to decide
    // whether to redraw.
    inset = 0;
}

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag,
                     CBitmap* background, const CPoint& offset)
    : CKnob(size, listener, tag, background, nullptr, offset), subPixmaps(0),
      heightOfOneImage(size.height())
{
    inset = 0;
    if (background && heightOfOneImage > 0)
        subPixmaps = static_cast<int16_t>(background->getHeight() / heightOfOneImage);
}

CAnimKnob::~CAnimKnob() = default;

CPoint CAnimKnob::frameOffset() const
{
    // The value is used as a 0..1 fraction; NaN, negative values and a zero frame height show the
    // first frame.
    if (!(value >= 0.f) || heightOfOneImage <= 0)
        return CPoint(0, 0);
    const auto stripTravel = static_cast<float>((subPixmaps - 1) * heightOfOneImage);
    // With 10 frames of 30 pixels and value 0.5, the travel is 270 and b = 135, which falls to
    // frame top 120. bInverseBitmap runs the strip from the bottom.
    const int64_t b =
        truncateToPixels(bInverseBitmap ? (1.f - value) * stripTravel : value * stripTravel);
    // Down to the top of the frame the offset falls in.
    int64_t top = b - b % heightOfOneImage;
    // For negative b, % leaves a negative remainder. For b = -10 and a 30-pixel frame, top would
    // be 0, so it steps down to -30.
    if (top > b)
        top -= heightOfOneImage;
    return CPoint(0, static_cast<CCoord>(top < INT32_MIN ? INT32_MIN : top));
}

void CAnimKnob::draw(CDrawContext* context)
{
    if (pBackground)
    {
        const CPoint where = frameOffset();
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, size, where);
        else
            pBackground->draw(context, size, where);
    }
    // The point of the drawn value is kept so that isDirty can skip changes that land on the same
    // point.
    valueToPoint(lastDrawnPoint);
    setDirty(false);
}

bool CAnimKnob::isDirty() const
{
    // A value change that leaves the point where it was drawn does not ask for a redraw; otherwise
    // CControl decides.
    if (!CView::isDirty())
    {
        CPoint where;
        valueToPoint(where);
        if (where == lastDrawnPoint)
            return false;
    }
    return CControl::isDirty();
}

bool CAnimKnob::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CAnimKnob") == 0 || CKnob::isTypeOf(className);
}
