// Buttons, switches and bitmap animations.
#include "fxgui/cbuttons.h"

#include "fxgui/cbitmap.h"
#include "fxgui/cdrawcontext.h"
#include "fxgui/cframe.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{

#if !FX_GUI_LEGACY
// Any one of these bits makes startClick offer the click to the listener before the control acts
// on it.
constexpr int32_t kAnyModifier = kModShift | kModCommand | kModAlt | kModControl;
#endif

// Reads the live button and modifier state. With no context it gives 0, which matches no button,
// so every tracking loop built on it stops after one pass.
int32_t readButtons(CDrawContext* context)
{
    return context ? context->getMouseButtons() : 0;
}

// The start every click of this family shares: false when the click ends
// here (control disabled, taken by the listener as a modifier click, or not
// the primary button). `buttons` -1 is replaced by the context's state.
bool startClick(CControl& control, CDrawContext* context, int32_t& buttons)
{
    // A control with its mouse turned off ignores the click entirely, so its listener is not asked
    // about modifier clicks either.
    if (!control.getMouseEnabled())
        return false;
    // The legacy mouse entry passes -1, so the state comes from the context. The result is written
    // back through the reference, and the caller goes on with it.
    if (buttons == -1)
        buttons = readButtons(context);
#if !FX_GUI_LEGACY
    // The older controls do not ask the listener about modifier clicks.
    CControlListener* listener = control.getListener();
    // Only a nonzero answer consumes the click. With Shift and left held, a listener that returns
    // 0 lets the control go on, while one that returns 1 ends the click here.
    if (listener && (buttons & kAnyModifier) &&
        listener->controlModifierClicked(context, &control, buttons) != 0)
        return false;
#endif
    // A modifier click the listener declined still counts if the left button is part of it. Right
    // or middle alone returns false.
    return (buttons & kButtonLeft) != 0;
}

// Inside `rect` with the right and bottom edges included.
bool insideWithEdges(const CRect& rect, const CPoint& where)
{
    // For a rect from 10 to 20, a point at x 20 counts as inside, so the last pixel column and row
    // belong to the control during tracking.
    return where.x >= rect.left && where.x <= rect.right && where.y >= rect.top &&
           where.y <= rect.bottom;
}

// Draws the part of `bitmap` at `offset` over `rect`; nothing without one.
void drawFrame(CBitmap* bitmap, bool transparent, CDrawContext* context, const CRect& rect,
               const CPoint& offset)
{
    if (!bitmap)
        return;
    // Callers pass bTransparencyEnabled, so the control's transparency flag picks between the two
    // bitmap drawing calls.
    if (transparent)
        bitmap->drawTransparent(context, rect, offset);
    else
        bitmap->draw(context, rect, offset);
}

// Frame index (frames - 1) x value, rounded, as a y offset in pixels; values
// that do not fit the 32-bit range stay at its ends.
CCoord frameTop(double framesMinusOne, double value, CCoord heightOfOneImage)
{
    // Adding 0.5 before truncating rounds to the nearest frame for non-negative products. With
    // five frames, framesMinusOne is 4: value 0.6 gives 2.9 and index 2, value 0.65 gives 3.1 and
    // index 3.
    const double index = std::trunc(framesMinusOne * value + 0.5);
    const double top = index * heightOfOneImage;
    // NaN is the only value unequal to itself, so a NaN control value draws the first frame.
    if (!(top == top))
        return 0;
    // The range checks come before the cast because converting an out-of-range double to an
    // integer type is undefined in C++.
    if (top >= 2147483647.0)
        return INT32_MAX;
    if (top <= -2147483648.0)
        return INT32_MIN;
    return static_cast<CCoord>(top);
}

// frames x height, held to the 32-bit range.
CCoord stripHeight(int32_t frames, CCoord heightOfOneImage)
{
    // The multiplication uses a 64-bit left operand and is clamped afterwards, so 100000 frames of
    // 100000 pixels yields INT32_MAX instead of a wrapped negative height.
    const int64_t total = static_cast<int64_t>(frames) * heightOfOneImage;
    return static_cast<CCoord>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

int32_t framesInBitmap(CBitmap* bitmap, CCoord heightOfOneImage)
{
    // No bitmap or a non-positive frame height gives zero frames and avoids dividing by zero.
    // Otherwise the count is cut to whole frames, so a 250-pixel strip of 60-pixel frames holds 4.
    if (!bitmap || heightOfOneImage <= 0)
        return 0;
    return bitmap->getHeight() / heightOfOneImage;
}

} // namespace

#if FX_GUI_LEGACY
// Defines Class::mouse as a forward to Class::click with the listed arguments. `where` is cast to
// void because some click overloads take no point.
#define FXGUI_FORWARD_MOUSE(Class, ...)                                                            \
    void Class::mouse(CDrawContext* context, CPoint& where)                                        \
    {                                                                                              \
        (void)where;                                                                               \
        click(__VA_ARGS__);                                                                        \
    }
#else
#define FXGUI_FORWARD_MOUSE(Class, ...)                                                            \
    void Class::mouse(CDrawContext* context, CPoint& where, int32_t buttons)                       \
    {                                                                                              \
        (void)where;                                                                               \
        click(__VA_ARGS__);                                                                        \
    }
#endif

#if FX_GUI_LEGACY
// In the legacy build the mouse entry has no buttons parameter, so click receives -1 and
// startClick reads the state from the context.
#define FXGUI_BUTTONS -1
#else
// Elsewhere the buttons the frame passed to mouse go on to click unchanged.
#define FXGUI_BUTTONS buttons
#endif

//-----------------------------------------------------------------------------
// COnOffButton

#if FX_GUI_LEGACY
COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, int32_t tag,
                           CBitmap* background)
    : CControl(size, listener, tag, background)
{
}
#else
// The style decides whether the listener is told before or after the idle pass. A value matching
// neither constant still toggles but sends no edit gesture and no notification.
COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, int32_t tag,
                           CBitmap* background, int32_t style)
    : CControl(size, listener, tag, background), style(style)
{
}
#endif

COnOffButton::~COnOffButton() = default;

void COnOffButton::draw(CDrawContext* context)
{
    if (pBackground)
    {
        // The background is two frames stacked, off in the upper half and on in the lower. A
        // 40-pixel-tall bitmap therefore draws from y 20 for any nonzero value.
        const CPoint where(0, value == 0.f ? 0 : pBackground->getHeight() / 2);
        drawFrame(pBackground, bTransparencyEnabled, context, size, where);
    }
    // Clearing the dirty mark records the drawn value as oldValue, so isDirty stays false until
    // the value changes again.
    setDirty(false);
}

FXGUI_FORWARD_MOUSE(COnOffButton, context, FXGUI_BUTTONS)

void COnOffButton::click(CDrawContext* context, int32_t buttons)
{
    if (!startClick(*this, context, buttons))
        return;
    // 0 (and anything that truncates to 0) turns on; everything else off.
    value = truncateToPixels(value) == 0 ? 1.f : 0.f;
#if FX_GUI_LEGACY
    // Legacy order: the frame and editor get their idle pass before the listener hears of the new
    // value.
    doIdleStuff();
    notifyListener(context);
#else
    // Each notification is wrapped in an edit gesture, so the frame's editor sees beginEdit and
    // endEdit around the change.
    const auto tell = [this, context]
    {
        beginEdit();
        notifyListener(context);
        endEdit();
    };
    if (style == kOnOffNotifyBeforeIdle)
        tell();
    doIdleStuff();
    if (style == kOnOffNotifyAfterIdle)
        tell();
#endif
}

bool COnOffButton::isTypeOf(const char* className) const
{
    // Each class here answers its own name and then defers to CControl, so every one of them also
    // reports true for the names CControl accepts.
    return std::strcmp(className, "COnOffButton") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CKickButton

CKickButton::CKickButton(const CRect& size, CControlListener* listener, int32_t tag,
                         CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset), heightOfOneImage(heightOfOneImage)
{
}

// One frame is taken to be as tall as the control.
CKickButton::CKickButton(const CRect& size, CControlListener* listener, int32_t tag,
                         CBitmap* background, const CPoint& offset)
    : CKickButton(size, listener, tag, size.height(), background, offset)
{
}

CKickButton::~CKickButton() = default;

void CKickButton::draw(CDrawContext* context)
{
    // bounceValue clamps a value set from outside into the control's range before the frame is
    // picked.
    bounceValue();
    CPoint where = offset;
    // Any nonzero value, 0.5 included, selects the pressed frame one image height below offset.
    if (value != 0.f)
        where.y += heightOfOneImage;
    drawFrame(pBackground, bTransparencyEnabled, context, size, where);
    setDirty(false);
}

FXGUI_FORWARD_MOUSE(CKickButton, context, where, FXGUI_BUTTONS)

void CKickButton::click(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!startClick(*this, context, buttons))
        return;
    const float start = value;
    // The pressed state is the opposite of the value at the click, so a button resting at 1 shows
    // 0 while held.
    const float pressed = start == 0.f ? 1.f : 0.f;
#if !FX_GUI_LEGACY
    // Outside the legacy build the whole click, including the final reset, is one edit gesture.
    beginEdit();
#endif
    // Only the left button with no modifier starts tracking. A button already released or a
    // modifier still down takes the single-press branch.
    if (readButtons(context) == kButtonLeft)
    {
#if FX_GUI_LEGACY
        // The older button brackets only its tracking loop with the edit.
        beginEdit();
#endif
        // Pressed while the mouse is inside, as at the click outside; the
        // listener hears of every pass until the next redraw.
        do
        {
            // Moving out of the control shows the start value again, and moving back in shows the
            // pressed one.
            value = insideWithEdges(size, where) ? pressed : start;
            if (isDirty())
                notifyListener(context);
            // The idle pass lets the editor run and flush drawing while the loop holds the mouse.
            doIdleStuff();
            // getMouseLocation refreshes `where` for the next pass of the loop.
            getMouseLocation(context, where);
        } while (readButtons(context) == kButtonLeft);
#if FX_GUI_LEGACY
        endEdit();
#endif
    }
    else
    {
        // Released already, or a modifier held: one press.
        value = value == 0.f ? 1.f : 0.f;
        notifyListener(context);
    }
    // Every click ends with the value at 0 and one more notification, even when the button started
    // at 1.
    value = 0.f;
    notifyListener(context);
#if !FX_GUI_LEGACY
    endEdit();
#endif
}

bool CKickButton::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CKickButton") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CSplashScreen

CSplashScreen::CSplashScreen(const CRect& size, CControlListener* listener, int32_t tag,
                             CBitmap* background, const CRect& toDisplay, const CPoint& offset)
    : CControl(size, listener, tag, background), toDisplay(toDisplay), offset(offset)
{
}

CSplashScreen::~CSplashScreen() = default;

void CSplashScreen::draw(CDrawContext* context)
{
    // Nothing is drawn while the value is 0. When shown, the picture fills toDisplay rather than
    // the control's own rect.
    if (value != 0.f && pBackground)
    {
        // A nonzero alpha set through setBitmapTransparency selects alpha blending. With
        // transparency on but alpha 0, the bitmap's transparent drawing is used.
        if (bTransparencyEnabled && bitmapTransparency != 0)
            pBackground->drawAlphaBlend(context, toDisplay, offset, bitmapTransparency);
        else if (bTransparencyEnabled)
            pBackground->drawTransparent(context, toDisplay, offset);
        else
            pBackground->draw(context, toDisplay, offset);
    }
    setDirty(false);
}

bool CSplashScreen::hitTest(const CPoint& where, const int32_t buttons)
{
    // mouseableArea is the hot spot while hidden and toDisplay while shown, so a left click
    // anywhere on the shown picture reaches the control.
    return insideWithEdges(mouseableArea, where) && (buttons & kButtonLeft);
}

FXGUI_FORWARD_MOUSE(CSplashScreen, context, FXGUI_BUTTONS)

void CSplashScreen::click(CDrawContext* context, int32_t buttons)
{
    if (!startClick(*this, context, buttons))
        return;
    // Each click toggles: 1 opens the splash and 0 closes it.
    value = value == 0.f ? 1.f : 0.f;
    if (value != 0.f)
    {
        // Shown only when no other view is modal; otherwise the picture
        // stays clipped to the hot spot and the listener is not told.
        if (pParentFrame && pParentFrame->setModalView(this))
        {
            // keepSize holds the hot spot so restoreHotSpot can put it back.
            keepSize = size;
            size = toDisplay;
            mouseableArea = toDisplay;
            showing = true;
            notifyListener(context);
        }
        // The view is marked for redraw whether or not it became modal.
        setDirty();
        return;
    }
    // Closing first puts back the hot spot, then tells the listener of the 0 value.
    restoreHotSpot();
    notifyListener(context);
    if (!pParentFrame)
        return;
    // The whole frame redraws because the picture covered more than the hot spot.
    pParentFrame->setDirty();
    // Another view's modal state is not this splash's to end.
    if (pParentFrame->getModalView() == this)
        pParentFrame->setModalView(nullptr);
}

// unSplash closes the splash from code; unlike a click, it does not notify the listener.
void CSplashScreen::unSplash()
{
    // The view is marked dirty, so the next update redraws it.
    setDirty();
    value = 0.f;
    restoreHotSpot();
    // The modal state is ended only when this splash holds it, and the frame then redraws to
    // remove the picture.
    if (pParentFrame && pParentFrame->getModalView() == this)
    {
        pParentFrame->setModalView(nullptr);
        pParentFrame->redraw();
    }
}

void CSplashScreen::restoreHotSpot()
{
    // A splash that never took toDisplay keeps its hot spot as it is.
    if (!showing)
        return;
    // Both the drawn rect and the hit area return to the saved hot spot.
    size = keepSize;
    mouseableArea = keepSize;
    showing = false;
}

void CSplashScreen::setBitmapTransparency(uint8_t transparency)
{
    bitmapTransparency = transparency;
    // Any value other than 255 asks for transparency. With 255, setTransparency receives false,
    // and draw takes the plain bitmap call.
    setTransparency(transparency != 255);
}

bool CSplashScreen::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CSplashScreen") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CVerticalSwitch

CVerticalSwitch::CVerticalSwitch(const CRect& size, CControlListener* listener, int32_t tag,
                                 int32_t subPixmaps, CCoord heightOfOneImage, int32_t iMaxPositions,
                                 CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset), subPixmaps(subPixmaps),
      heightOfOneImage(heightOfOneImage), iMaxPositions(iMaxPositions)
{
    // checkDefaultValue sets this value on a Command-left click.
    defaultValue = 0.f;
}

CVerticalSwitch::CVerticalSwitch(const CRect& size, CControlListener* listener, int32_t tag,
                                 CBitmap* background, const CPoint& offset)
    : CVerticalSwitch(size, listener, tag, 0, size.height(), 0, background, offset)
{
    // Positions equal the frames in the bitmap, so a 200-pixel bitmap under a 50-pixel control
    // gives 4.
    subPixmaps = iMaxPositions = framesInBitmap(background, heightOfOneImage);
}

CVerticalSwitch::~CVerticalSwitch() = default;

void CVerticalSwitch::draw(CDrawContext* context)
{
    // With 4 positions and value 0.5, frameTop gives index 2, which is the frame at y 100 for
    // 50-pixel images.
    const CPoint where(0, frameTop(iMaxPositions - 1, value, heightOfOneImage));
    drawFrame(pBackground, bTransparencyEnabled, context, size, where);
    setDirty(false);
}

namespace
{

// The value of switch position (int)(distance / (extent / positions)),
// limited to 0..1; a switch of one position (or none) stays at 0.
float switchValue(CCoord distance, double extent, int32_t positions)
{
    // One position has no range to spread over, and a zero extent would divide by zero, so both
    // give 0.
    if (positions <= 1 || extent <= 0.0)
        return 0.f;
    const double step = extent / positions;
    // Extent 50 with 4 positions gives a step of 12.5. A distance of 30 lands in position 2, value
    // 2/3; a distance of 80 gives position 6, value 2, clamped to 1.
    const double position = std::trunc(distance / step);
    const double v = position / (positions - 1);
    // Points above or left of the control give negative distances and clamp to 0.
    return static_cast<float>(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v);
}

// The tracking loop the switches share: `valueAt` gives the value of a mouse
// position; the loop runs while the buttons stay as they were at the click.
template <typename ValueAt>
void trackSwitch(CControl& control, CDrawContext* context, CPoint& where, int32_t buttons,
                 ValueAt valueAt)
{
    // The whole drag is a single edit gesture, opened before the first value and closed after the
    // release.
    control.beginEdit();
    do
    {
        control.setValue(valueAt(where));
        // The listener hears of a pass only when the value differs from the last drawn one or the
        // view is marked dirty.
        if (control.isDirty() && control.getListener())
            control.getListener()->valueChanged(context, &control);
        control.doIdleStuff();
        control.getMouseLocation(context, where);
    } while (readButtons(context) == buttons);
    control.endEdit();
}

} // namespace

FXGUI_FORWARD_MOUSE(CVerticalSwitch, context, where, FXGUI_BUTTONS)

void CVerticalSwitch::click(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!startClick(*this, context, buttons))
        return;
    // Command with left resets to the default and skips tracking.
    if (checkDefaultValue(context, buttons))
        return;
    // The distance from the top is spread over one image height, not over the control's height.
    trackSwitch(*this, context, where, buttons,
                [this](const CPoint& p)
                { return switchValue(p.y - size.top, heightOfOneImage, iMaxPositions); });
}

bool CVerticalSwitch::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CVerticalSwitch") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CHorizontalSwitch

CHorizontalSwitch::CHorizontalSwitch(const CRect& size, CControlListener* listener, int32_t tag,
                                     int32_t subPixmaps, CCoord heightOfOneImage,
                                     int32_t iMaxPositions, CBitmap* background,
                                     const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset), subPixmaps(subPixmaps),
      heightOfOneImage(heightOfOneImage), iMaxPositions(iMaxPositions)
{
    defaultValue = 0.f;
}

CHorizontalSwitch::CHorizontalSwitch(const CRect& size, CControlListener* listener, int32_t tag,
                                     CBitmap* background, const CPoint& offset)
    : CHorizontalSwitch(size, listener, tag, 0, size.width(), 0, background, offset)
{
    // With frames side by side, the count is bitmap width over control width, so 300 over 60 gives
    // 5.
    if (background && size.width() > 0)
        subPixmaps = iMaxPositions = background->getWidth() / size.width();
    // From here on, draw and click use the side-by-side layout.
    framesSideBySide = true;
}

CHorizontalSwitch::~CHorizontalSwitch() = default;

void CHorizontalSwitch::draw(CDrawContext* context)
{
    // A frame height of 1 makes frameTop return the frame index itself, which is then scaled by
    // width or height for the layout in use.
    const CCoord index = frameTop(iMaxPositions - 1, value, 1);
    const CPoint where =
        framesSideBySide ? CPoint(index * size.width(), 0) : CPoint(0, index * heightOfOneImage);
    drawFrame(pBackground, bTransparencyEnabled, context, size, where);
    setDirty(false);
}

FXGUI_FORWARD_MOUSE(CHorizontalSwitch, context, where, FXGUI_BUTTONS)

void CHorizontalSwitch::click(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!startClick(*this, context, buttons))
        return;
    if (checkDefaultValue(context, buttons))
        return;
    // Frames one under the other span the bitmap's width; frames side by
    // side are each as wide as the control.
    const double extent = framesSideBySide ? size.width()
                          : pBackground    ? pBackground->getWidth()
                                           : 0;
    // The distance is measured from the control's left edge.
    trackSwitch(*this, context, where, buttons,
                [this, extent](const CPoint& p)
                { return switchValue(p.x - size.left, extent, iMaxPositions); });
}

bool CHorizontalSwitch::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CHorizontalSwitch") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CRockerSwitch

CRockerSwitch::CRockerSwitch(const CRect& size, CControlListener* listener, int32_t tag,
                             CCoord heightOfOneImage, CBitmap* background, const CPoint& offset,
                             const int32_t style)
    : CControl(size, listener, tag, background), offset(offset), heightOfOneImage(heightOfOneImage),
      style(style)
{
    // The rocker's range is -1 to 1, with 0 as both rest and default.
    vmin = -1.f;
    vmax = 1.f;
    defaultValue = 0.f;
}

CRockerSwitch::CRockerSwitch(const CRect& size, CControlListener* listener, int32_t tag,
                             CBitmap* background, const CPoint& offset, const int32_t style)
    : CRockerSwitch(size, listener, tag, size.width(), background, offset, style)
{
}

CRockerSwitch::~CRockerSwitch() = default;

void CRockerSwitch::draw(CDrawContext* context)
{
    CPoint where = offset;
    // Three frames: negative values draw at offset, 0 one image height down, positive two down.
    if (value == 0.f)
        where.y += heightOfOneImage;
    else if (value > 0.f)
        where.y += 2 * heightOfOneImage;
    drawFrame(pBackground, bTransparencyEnabled, context, size, where);
    setDirty(false);
}

FXGUI_FORWARD_MOUSE(CRockerSwitch, context, where, FXGUI_BUTTONS)

void CRockerSwitch::click(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!startClick(*this, context, buttons))
        return;
    const float start = value;
    // Unlike the kick button, the rocker opens its gesture in both builds.
    beginEdit();
    do
    {
        // Leaving the control shows the start value. Inside it, the half under the mouse picks -1
        // or 1.
        if (!insideWithEdges(size, where))
            value = start;
        else if (style & kHorizontalStyle)
            value = where.x <= size.left + size.width() / 2 ? -1.f : 1.f;
        else
            value = where.y <= size.top + size.height() / 2 ? -1.f : 1.f;
        if (isDirty())
            notifyListener(context);
        doIdleStuff();
        getMouseLocation(context, where);
        // Held until the mouse button goes up; a modifier still held after
        // that does not keep the switch pushed.
    } while (readButtons(context) & (kButtonLeft | kButtonRight | kButtonMiddle));
    // On release the switch returns to rest, and the listener always hears of it.
    value = 0.f;
    notifyListener(context);
    endEdit();
}

bool CRockerSwitch::onWheel(CDrawContext* context, const CPoint&, float distance)
{
    if (!bMouseEnabled)
        return false;
    // A positive wheel distance pushes to -1; zero or negative pushes to 1. The switch then
    // springs back to 0 within the same gesture.
    value = distance > 0.f ? -1.f : 1.f;
    beginEdit();
    if (isDirty())
        notifyListener(context);
    value = 0.f;
    notifyListener(context);
    endEdit();
    // The wheel event counts as handled whenever the mouse is enabled.
    return true;
}

bool CRockerSwitch::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CRockerSwitch") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CMovieBitmap

CMovieBitmap::CMovieBitmap(const CRect& size, CControlListener* listener, int32_t tag,
                           int32_t subPixmaps, CCoord heightOfOneImage, CBitmap* background,
                           const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset), subPixmaps(subPixmaps),
      heightOfOneImage(heightOfOneImage)
{
}

CMovieBitmap::CMovieBitmap(const CRect& size, CControlListener* listener, int32_t tag,
                           CBitmap* background, const CPoint& offset)
    : CMovieBitmap(size, listener, tag, 0, size.height(), background, offset)
{
    // The frame count comes from the bitmap height, as for the vertical switch.
    subPixmaps = framesInBitmap(background, heightOfOneImage);
}

CMovieBitmap::~CMovieBitmap() = default;

void CMovieBitmap::draw(CDrawContext* context)
{
    // A value above 1 is clamped and stored back. Values at or below 0 draw the first frame, since
    // the offset is not moved.
    if (value > 1.f)
        value = 1.f;
    CPoint where = offset;
    if (value > 0.f)
        where.y += frameTop(subPixmaps - 1, value, heightOfOneImage);
    drawFrame(pBackground, bTransparencyEnabled, context, size, where);
    setDirty(false);
}

bool CMovieBitmap::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CMovieBitmap") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CMovieButton

CMovieButton::CMovieButton(const CRect& size, CControlListener* listener, int32_t tag,
                           CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset), heightOfOneImage(heightOfOneImage)
{
}

CMovieButton::CMovieButton(const CRect& size, CControlListener* listener, int32_t tag,
                           CBitmap* background, const CPoint& offset)
    : CMovieButton(size, listener, tag, size.height(), background, offset)
{
}

CMovieButton::~CMovieButton() = default;

void CMovieButton::draw(CDrawContext* context)
{
    bounceValue();
    // Two frames: nonzero values draw the lower one.
    const CPoint where(0, value != 0.f ? heightOfOneImage : 0);
    drawFrame(pBackground, bTransparencyEnabled, context, size, where);
    setDirty(false);
}

FXGUI_FORWARD_MOUSE(CMovieButton, context, where, FXGUI_BUTTONS)

void CMovieButton::click(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!startClick(*this, context, buttons))
        return;
    const float start = value;
    const float toggled = start == 0.f ? 1.f : 0.f;
    beginEdit();
    // Tracking runs only while the live state equals the click's state. Otherwise one toggle is
    // reported at once.
    if (readButtons(context) == buttons)
    {
        // The value follows the mouse in and out until the release, and
        // stays as it is then.
        buttonState = 1.f;
        do
        {
            // Inside shows the toggled value, outside the start value. Unlike the kick button,
            // whichever holds at release stays.
            value = insideWithEdges(size, where) ? toggled : start;
            if (isDirty())
                notifyListener(context);
            doIdleStuff();
            getMouseLocation(context, where);
        } while (readButtons(context) == buttons);
        buttonState = 0.f;
    }
    else
    {
        value = toggled;
        notifyListener(context);
    }
    endEdit();
}

bool CMovieButton::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CMovieButton") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CAutoAnimation

CAutoAnimation::CAutoAnimation(const CRect& size, CControlListener* listener, int32_t tag,
                               int32_t subPixmaps, CCoord heightOfOneImage, CBitmap* background,
                               const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset), subPixmaps(subPixmaps),
      heightOfOneImage(heightOfOneImage),
      totalHeightOfBitmap(stripHeight(subPixmaps, heightOfOneImage))
{
}

CAutoAnimation::CAutoAnimation(const CRect& size, CControlListener* listener, int32_t tag,
                               CBitmap* background, const CPoint& offset)
    : CAutoAnimation(size, listener, tag, 0, size.height(), background, offset)
{
    subPixmaps = framesInBitmap(background, heightOfOneImage);
    // The total is recomputed once the frame count is known from the bitmap.
    totalHeightOfBitmap = stripHeight(subPixmaps, heightOfOneImage);
}

CAutoAnimation::~CAutoAnimation() = default;

void CAutoAnimation::draw(CDrawContext* context)
{
    // value holds a pixel offset into the strip, not a 0..1 fraction. Nothing is drawn while the
    // window is closed.
    if (bWindowOpened)
        drawFrame(pBackground, bTransparencyEnabled, context, size,
                  CPoint(offset.x, offset.y + truncateToPixels(value)));
    setDirty(false);
}

FXGUI_FORWARD_MOUSE(CAutoAnimation, context, FXGUI_BUTTONS)

void CAutoAnimation::click(CDrawContext* context, int32_t buttons)
{
    if (!startClick(*this, context, buttons))
        return;
    // Every click starts again from the first frame.
    value = 0.f;
    if (bWindowOpened)
    {
        // A click on an open animation closes it without telling the listener.
        setDirty();
        closeWindow();
        return;
    }
    openWindow();
    setDirty();
    notifyListener(context);
}

void CAutoAnimation::openWindow()
{
    bWindowOpened = true;
}

void CAutoAnimation::closeWindow()
{
    bWindowOpened = false;
}

void CAutoAnimation::nextPixmap()
{
    // Every frame in turn, back to the first after the last.
    value += static_cast<float>(heightOfOneImage);
    if (!(value <= static_cast<float>(totalHeightOfBitmap - heightOfOneImage)))
        value = 0.f;
}

void CAutoAnimation::previousPixmap()
{
    value -= static_cast<float>(heightOfOneImage);
    if (!(value >= 0.f))
        value = static_cast<float>(totalHeightOfBitmap - heightOfOneImage);
    // A strip shorter than one frame, as with no frames at all, would give a negative last offset,
    // so the value is held at 0.
    if (value < 0.f)
        value = 0.f;
}

bool CAutoAnimation::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CAutoAnimation") == 0 || CControl::isTypeOf(className);
}
