// Small film-strip controls: movie meter, linear knob, multi-state button,
// grid selector and decimal number display.
#include "fxguiext/cextcontrols.h"

#include "clickstart.h"

#include "fxgui/cbitmap.h"
#include "fxgui/cdrawcontext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using fxguiext::readButtons;

namespace
{

// Draws the part of `bitmap` at `offset` over `rect`; nothing without one.
void drawStrip(CBitmap* bitmap, bool transparent, CDrawContext* context, const CRect& rect,
               const CPoint& offset)
{
    if (!bitmap)
        return;
    if (transparent)
        bitmap->drawTransparent(context, rect, offset);
    else
        bitmap->draw(context, rect, offset);
}

// Truncation toward zero of a frame index; NaN and values beyond the 32-bit
// range give the nearest representable index.
int32_t truncateIndex(double v)
{
    if (std::isnan(v))
        return 0;
    // Converting a double outside the int32_t range is undefined behaviour, so both ends are
    // caught before the cast; e.g. 3e9 gives INT32_MAX and 9.7 gives 9.
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// y offset of frame `index` of `height`, held to the 32-bit range.
CCoord frameOffset(int64_t index, CCoord height)
{
    return static_cast<CCoord>(std::clamp<int64_t>(index * height, INT32_MIN, INT32_MAX));
}

} // namespace

//-----------------------------------------------------------------------------
// CMovieMeter

CMovieMeter::CMovieMeter(const CRect& size, CControlListener* listener, int32_t tag,
                         CBitmap* background, const CPoint& offset, bool firstFlag, bool secondFlag)
    : CMovieBitmap(size, listener, tag, background, offset), firstFlag(firstFlag),
      secondFlag(secondFlag), frameHeight(size.height()),
      reservedFrames(static_cast<int16_t>((firstFlag ? 1 : 0) + (secondFlag ? 1 : 0)))
{
    // Frames are as high as the control, so a 200-pixel strip on a 20-pixel control gives 10
    // frames; with no bitmap or a zero-high control the count is 0 instead of a division by zero.
    frameCount = background && frameHeight > 0 ? background->getHeight() / frameHeight : 0;
}

CMovieMeter::~CMovieMeter() = default;

// The top usable frame is frameCount - 1 - reservedFrames, and adding 0.5 before truncation rounds
// half up: with 10 frames and both flags, 0.5 gives 7 x 0.5 + 0.5 = 4.0, frame 4; with no flags,
// 0.05 gives 0.95, frame 0, and 0.06 gives 1.04, frame 1.
int32_t CMovieMeter::frameIndex() const
{
    // The product in single precision, the rounding in double.
    const float scaled = static_cast<float>(frameCount - 1 - reservedFrames) * value;
    return truncateIndex(static_cast<double>(scaled) + 0.5);
}

void CMovieMeter::draw(CDrawContext* context)
{
    // The hold falls slowly; while it is above the value the meter stays
    // dirty and keeps being redrawn.
    hold = std::max(value.load(), hold - decay);
    // Unlike the other controls here, the frame's y offset is added to the stored offset, so the
    // strip is read from that point and not from its top.
    const CPoint where(offset.x, offset.y + frameOffset(frameIndex(), frameHeight));
    drawStrip(pBackground, bTransparencyEnabled, context, size, where);
    // Clears only the base flag; isDirty still answers true while the hold is above the value.
    // Falling from 1 to 0 the hold goes 0.95, 0.90 and so on, about 20 redraws, and max() stops it
    // at the value.
    setDirty(false);
}

bool CMovieMeter::isDirty() const
{
    return hold > value || CMovieBitmap::isDirty();
}

bool CMovieMeter::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CMovieMeter") == 0 || CMovieBitmap::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CLinearKnob

CLinearKnob::CLinearKnob(const CRect& size, CControlListener* listener, int32_t tag,
                         int32_t subPixmaps, CCoord heightOfOneImage, int32_t vertical,
                         CBitmap* background, const CPoint& offset)
    : CAnimKnob(size, listener, tag, subPixmaps, heightOfOneImage, background, offset),
      vertical(vertical)
{
}

CLinearKnob::~CLinearKnob() = default;

void CLinearKnob::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!fxguiext::startClick(*this, context, buttons))
        return;

    constexpr float kRange = 200.f; // pixels across the whole range
    // Value per pixel: over a 0..1 range a plain drag moves 1/200 = 0.005 per pixel; with shift
    // the divisor is multiplied by zoomFactor, e.g. 300 pixels for a factor of 1.5.
    const auto scale = [this](int32_t state)
    { return (vmax - vmin) / ((state & kModShift) ? kRange * zoomFactor : kRange); };
    // Only the knob's own axis counts, up being positive for vertical knobs since y shrinks
    // upwards; moves along the other axis give 0.
    const auto distance = [this](const CPoint& from, const CPoint& to)
    { return static_cast<float>(vertical ? from.y - to.y : to.x - from.x); };

    // Each pass works from the press point and the value at the press rather than the last step,
    // so moves do not add up rounding. anchorValue is not bounded: after reaching an unbounded
    // 1.9, coming back 100 pixels gives 1.4, still shown as 1.
    CPoint anchor = where;
    float anchorValue = value;
    float coef = scale(buttons);
    int32_t state = buttons;
    beginEdit();
    do
    {
        value = boundedValue(anchorValue + distance(anchor, where) * coef);
        if (isDirty())
            notifyListener(context);
        doIdleStuff();
        getMouseLocation(context, where);
        const int32_t now = readButtons(context);
        if (now != state && (now & kButtonLeft))
        {
            // Shift pressed or released: the new scale runs from the value
            // reached so far, so the knob does not jump.
            anchorValue = anchorValue + distance(anchor, where) * coef;
            // Trace: 50 pixels plain give 0.25; shift pressed at that point makes it the new
            // anchor, and 60 more pixels at 1/300 add 0.2, 0.45 in all. A change that also drops
            // the primary button skips this and just ends the loop.
            anchor = where;
            coef = scale(now);
        }
        state = now;
    } while (state & kButtonLeft);
    endEdit();
}

bool CLinearKnob::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CLinearKnob") == 0 || CAnimKnob::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CMultiButton

CMultiButton::CMultiButton(const CRect& size, CControlListener* listener, int32_t tag,
                           int32_t stateCount, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset),
      stateCount(stateCount > 0 ? stateCount : 1)
{
    // this-> reads the member, already raised to at least 1, not the parameter of the same name,
    // which could be 0; three states give a third of the strip height per frame and a step of 1/3.
    frameHeight = background ? background->getHeight() / this->stateCount : 0;
    valueStep = 1.f / static_cast<float>(this->stateCount);
}

CMultiButton::~CMultiButton() = default;

void CMultiButton::draw(CDrawContext* context)
{
    // The frame follows the state, not a value set from outside.
    drawStrip(pBackground, bTransparencyEnabled, context, size,
              CPoint(0, frameOffset(state, frameHeight)));
    setDirty(false);
}

void CMultiButton::mouse(CDrawContext* context, CPoint&, int32_t buttons)
{
    // No default reset here, so a command-click the listener leaves alone still steps the state;
    // there is no tracking loop or edit gesture, one step per press.
    if (!fxguiext::startClick(*this, context, buttons, false))
        return;
    state = (state + 1) % stateCount;
    // State 2 of 3 gives about 0.667; the last state never reaches 1.
    value = static_cast<float>(state) * valueStep;
    notifyListener(context);
}

bool CMultiButton::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CMultiButton") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CSelectorSwitch

CSelectorSwitch::CSelectorSwitch(const CRect& size, CControlListener* listener, int32_t tag,
                                 int32_t columns, int32_t rows, CBitmap* background,
                                 const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset),
      // A grid has at least one column and one row.
      columns(std::max<int32_t>(columns, 1)), rows(std::max<int32_t>(rows, 1)),
      positions(static_cast<int32_t>(
          std::min<int64_t>(static_cast<int64_t>(this->columns) * this->rows, INT32_MAX)))
{
    frameHeight = background && positions > 0 ? background->getHeight() / positions : 0;
    defaultValue = 0.f;
}

CSelectorSwitch::~CSelectorSwitch() = default;

void CSelectorSwitch::draw(CDrawContext* context)
{
    // Rounds to the nearest cell: with 6 positions, 0.4 gives 5 x 0.4 + 0.5 = 2.5, frame 2, and
    // 0.2 gives 1.5, frame 1.
    const int32_t index = truncateIndex((positions - 1) * static_cast<double>(value) + 0.5);
    drawStrip(pBackground, bTransparencyEnabled, context, size,
              CPoint(0, frameOffset(index, frameHeight)));
    setDirty(false);
}

float CSelectorSwitch::valueAt(const CPoint& where) const
{
    if (positions <= 1 || size.width() <= 0 || size.height() <= 0)
        return 0.f;
    const auto cell = [](CCoord distance, CCoord extent, int32_t count)
    {
        // Offset x count / extent, truncated toward zero, then clamped: over 60 pixels with 3
        // columns, offset 25 gives 1, offset 60 gives 3 held to 2, and offset -55 gives -2 held to
        // 0, so points outside pick the nearest edge cell.
        const int64_t i = static_cast<int64_t>(distance) * count / extent;
        return std::clamp<int64_t>(i, 0, count - 1);
    };
    const int64_t column = cell(where.x - size.left, size.width(), columns);
    const int64_t row = cell(where.y - size.top, size.height(), rows);
    // Cells count row by row: row 1, column 0 of a 3 x 2 grid is cell 3, value 3 / 5 = 0.6.
    const float v = static_cast<float>(row * columns + column) / static_cast<float>(positions - 1);
    // positions is capped at INT32_MAX while the cell number is not, so in a 65536 x 65536 grid
    // the quotient can pass 1 before this clamp.
    return std::clamp(v, 0.f, 1.f);
}

void CSelectorSwitch::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!fxguiext::startClick(*this, context, buttons))
        return;
    beginEdit();
    do
    {
        value = valueAt(where);
        if (isDirty())
            notifyListener(context);
        doIdleStuff();
        getMouseLocation(context, where);
    } while (readButtons(context) == buttons);
    endEdit();
}

bool CSelectorSwitch::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CSelectorSwitch") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CDecimalDigit

CDecimalDigit::CDecimalDigit(const CRect& size, CControlListener* listener, int32_t tag,
                             float initialValue, int32_t digits, int32_t fractionDigits,
                             CCoord digitWidth, CCoord digitHeight, CBitmap* background)
    : CControl(size, listener, tag, background), digitWidth(digitWidth), digitHeight(digitHeight),
      // A 32-bit whole part holds at most nine full digits.
      digits(std::clamp<int32_t>(digits, 0, 9)),
      fractionDigits(std::max<int32_t>(fractionDigits, 0))
{
    value = initialValue;
    double maximum = 1.0;
    for (int32_t i = 0; i < this->digits; ++i)
        maximum *= 10.0;
    // vmax is 10^digits - 1: 3 digits give 999 and vmin -999; with 0 digits only 0 can show.
    vmax = static_cast<float>(maximum - 1.0);
    vmin = -vmax;
}

CDecimalDigit::~CDecimalDigit() = default;

void CDecimalDigit::setFracDigits(int32_t count)
{
    count = std::max<int32_t>(count, 0);
    if (count == fractionDigits)
        return;
    fractionDigits = count;
    setDirty();
}

void CDecimalDigit::useSign(bool state)
{
    if (state == showSign)
        return;
    showSign = state;
    setDirty();
}

void CDecimalDigit::drawGlyph(CDrawContext* context, int32_t slot, int32_t index)
{
    const CCoord left = size.left + slot * digitWidth;
    drawStrip(pBackground, bTransparencyEnabled, context,
              CRect(left, size.top, left + digitWidth, size.top + digitHeight),
              CPoint(0, frameOffset(index, digitHeight)));
}

void CDecimalDigit::draw(CDrawContext* context)
{
    if (!pBackground)
    {
        setDirty(false);
        return;
    }
    // NaN shows as 0; other values are held to the range, e.g. 1500 with 3 digits shows 999.
    const double shown = std::isnan(value) ? 0.0 : std::clamp<double>(value, vmin, vmax);
    const int64_t whole = static_cast<int64_t>(shown); // toward zero
    const int64_t magnitude = whole < 0 ? -whole : whole;

    int32_t slot = 0;
    // Zero and positive values get the plus glyph; -0.5 gets minus with a whole part of 0.
    if (showSign)
        drawGlyph(context, slot++, shown < 0.0 ? kMinusGlyph : kPlusGlyph);
    int64_t divisor = 1;
    // divisor starts at 10^(digits - 1) so digits come out most significant first, leading zeros
    // included: 42 over 3 digits gives 42/100 % 10 = 0, then 4, then 2.
    for (int32_t i = 1; i < digits; ++i)
        divisor *= 10;
    for (int32_t i = 0; i < digits; ++i, divisor /= 10)
        drawGlyph(context, slot++, static_cast<int32_t>(magnitude / divisor % 10));
    if (fractionDigits > 0)
    {
        drawGlyph(context, slot++, kPointGlyph);
        // Fraction digits are peeled off by times-ten and truncation, with no rounding: 7.25 gives
        // 2 then 5, and with one fraction digit it would show 7.2.
        double fraction = std::fabs(shown) - static_cast<double>(magnitude);
        for (int32_t i = 0; i < fractionDigits; ++i)
        {
            fraction *= 10.0;
            const auto digit = std::clamp(static_cast<int32_t>(fraction), 0, 9);
            fraction -= digit;
            drawGlyph(context, slot++, digit);
        }
    }
    setDirty(false);
}

bool CDecimalDigit::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CDecimalDigit") == 0 || CControl::isTypeOf(className);
}
