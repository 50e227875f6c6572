// The frame: binding to the window, platform events, idle redraw, modal and
// focus views, resizing and cursors.
#include "fxgui/cframe.h"

#include "aeffectx.h"
#include "fxgui/cdrawcontext.h"
#include "fxwindow/window.h"
#include "virtualkeys.h"

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <vector>

// setFocusPart checks this global first; while it is false, the frame ignores the host's focus
// navigation.
bool hiToolboxAllowFocusChange = true;
// initFrame writes this value, and platformCursor reads it to choose between cursor shapes.
int32_t pSystemVersion = 0;

namespace
{

// The window layer has every cursor shape the frame asks for, so it counts
// as a system from which all of them exist.
constexpr int32_t kPlatformSystemVersion = 0x1040;

// Maps the window layer's modifier state to the GUI's modifier flags; all other state bits are
// dropped.
int32_t modifierBits(uint32_t state)
{
    int32_t bits = 0;
    if (state & fxwin::kShift)
        bits |= kModShift;
    if (state & fxwin::kSuper)
        bits |= kModCommand;
    if (state & fxwin::kAlt)
        bits |= kModAlt;
    if (state & fxwin::kControl)
        bits |= kModControl;
    return bits;
}

fxwin::Cursor platformCursor(CCursorType type)
{
    // initFrame sets pSystemVersion to kPlatformSystemVersion, which is at or above every
    // threshold compared here. After construction, the resize and not-allowed shapes are therefore
    // the ones used.
    switch (type)
    {
    case kCursorWait:
        return fxwin::Cursor::watch;
    case kCursorHSize:
        return pSystemVersion >= 0x1030 ? fxwin::Cursor::resizeLeftRight : fxwin::Cursor::cross;
    case kCursorVSize:
        return pSystemVersion >= 0x1030 ? fxwin::Cursor::resizeUpDown : fxwin::Cursor::cross;
    // The three diagonal and all-way size types share the cross shape.
    case kCursorSizeAll:
    case kCursorNESWSize:
    case kCursorNWSESize:
        return fxwin::Cursor::cross;
    case kCursorCopy:
        return fxwin::Cursor::copyArrow;
    case kCursorNotAllowed:
        return pSystemVersion >= 0x1020 ? fxwin::Cursor::notAllowed : fxwin::Cursor::arrow;
    case kCursorHand:
        return fxwin::Cursor::openHand;
    // kCursorDefault and any type not listed get the arrow.
    default:
        return fxwin::Cursor::arrow;
    }
}

} // namespace

//-----------------------------------------------------------------------------
CFrame::CFrame(const CRect& inSize, void* systemWindow, CEditorInterface* editor)
    : CViewContainer(inSize, this, nullptr), pEditor(editor), pSystemWindow(systemWindow)
{
    // The frame is its own parent frame, so code in CView and CControl that goes through
    // pParentFrame also works at the top of the tree.
    pParentFrame = this;
    // Without a window id the frame has no window of its own: it draws
    // through the contexts its editor makes (an offscreen host window).
    if (systemWindow)
    {
        // The status starts as a failure; it is reported if no window comes back.
        fxwin::Status status = fxwin::Status::createFailed;
        // The host's window id is carried as an integer and becomes the parent of the frame's
        // window.
        const auto parent = reinterpret_cast<uintptr_t>(systemWindow);
        window = fxwin::Window::createX11(parent, inSize.width(), inSize.height(), "", &status);
        // A failed window is only logged; the frame carries on as if no window id had been given.
        if (!window)
            std::fprintf(stderr, "Cannot show the editor in host window 0x%lx: %s\n",
                         static_cast<unsigned long>(parent), fxwin::statusText(status));
    }
    initFrame();
}

// This constructor takes ownership of a ready-made window and records its native handle as
// pSystemWindow.
CFrame::CFrame(const CRect& inSize, std::unique_ptr<fxwin::Window> platformWindow,
               CEditorInterface* editor)
    : CViewContainer(inSize, this, nullptr), pEditor(editor), window(std::move(platformWindow))
{
    pParentFrame = this;
    if (window)
        pSystemWindow = reinterpret_cast<void*>(window->nativeHandle());
    initFrame();
}

void CFrame::initFrame()
{
    // The version is a global, so every frame writes the same value here.
    pSystemVersion = kPlatformSystemVersion;
    // Frame coordinates always start at 0,0, and the whole frame is mouseable.
    size.moveTo(0, 0);
    mouseableArea = size;
    if (!window)
        return;
    // Every window event goes to handleEvent. Because the lambda holds this, the destructor clears
    // the handler before the window is released.
    window->setEventHandler([this](const fxwin::Event& event) { handleEvent(event); });
    // An offscreen window gets the draw request a real server sends on mapping.
    if (window->isHeadless())
        window->postRedisplay(fxwin::Rect{});
    // Drops are turned on only for frames with a window.
    setDropActive(true);
}

CFrame::~CFrame()
{
    // The modal view is removed from the child list before the remaining children are removed.
    if (pModalView)
        removeView(pModalView, false);
    pModalView = nullptr;
    // setCursor restores the arrow on the window while the window still exists.
    setCursor(kCursorDefault);
    setDropActive(false);
    // The current context belongs to whoever built it on the host's surface:
    // the frame only records it, so releasing it here would free it twice.
    pFrameContext = nullptr;
    // An unfinished drag releases its container reference here.
    if (pDragContainer)
        pDragContainer->forget();
    pDragContainer = nullptr;
    // Children go while this is still a frame: their removal asks for the
    // focus view.
    removeAll(true);
    pFocusView = nullptr;
    // Clearing the handler first means no event reaches handleEvent once teardown has begun.
    if (window)
        window->setEventHandler(nullptr);
    window.reset();
}

bool CFrame::open(CPoint*)
{
    // Frames are bound to a window when they are made; there is no window
    // to ask the host for.
    return false;
}

bool CFrame::close()
{
    // As with open, there is no host window to close, so the call always fails.
    return false;
}

bool CFrame::isTypeOf(const char* className) const
{
    // A null name is checked here before strcmp; the container's chain then answers.
    if (className && std::strcmp(className, "CFrame") == 0)
        return true;
    return CViewContainer::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// Idle and drawing

CDrawContext* CFrame::createDrawContext()
{
    // While a frame context is set, every caller gets that one with an added reference, so each
    // caller's forget is balanced.
    if (pFrameContext)
    {
        pFrameContext->remember();
        return pFrameContext;
    }
    // Otherwise a fresh context is made for the frame and its window, if any, and the caller's
    // forget ends it.
    return new CDrawContext(this, nullptr, window.get());
}

void CFrame::idle()
{
    if (!bOpenFlag)
        return;
    // Pending window events run first with no wait. A close event among them clears bOpenFlag,
    // which is why the flag is tested again.
    if (window)
        window->processEvents(0);
    // Nothing is drawn before the first full draw has run, or when no view is dirty.
    if (!bOpenFlag || bFirstDraw || !isDirty())
        return;
    // A collapsed or hidden host window is not drawn into.
    if (window && !window->isMapped())
        return;
    CDrawContext* context = createDrawContext();
    update(context);
    context->forget();
}

void CFrame::doIdleStuff()
{
    // Controls call this inside their tracking loops, so the editor gets its idle turn and the
    // shared context its sync while the mouse is held.
    if (pEditor)
        pEditor->doIdleStuff();
    if (pFrameContext)
        pFrameContext->synchronizeCGContext();
}

void CFrame::runEventLoop(double seconds)
{
    if (window)
        window->processEvents(seconds);
}

uint32_t CFrame::getTicks() const
{
    // Without an editor the time stays at 0.
    return pEditor ? pEditor->getTicks() : 0;
}

int32_t CFrame::getKnobMode() const
{
    // Knob mode also comes from the editor, and is 0 without one.
    return pEditor ? pEditor->getKnobMode() : 0;
}

void CFrame::beginEdit(int32_t tag)
{
    // Edit gestures from controls pass through here to the editor with the control's tag.
    if (pEditor)
        pEditor->beginEdit(tag);
}

void CFrame::endEdit(int32_t tag)
{
    if (pEditor)
        pEditor->endEdit(tag);
}

void CFrame::update(CDrawContext* context)
{
    if (!bOpenFlag || bUpdatesDisabled || !context)
        return;
    // When the frame itself is dirty, everything is drawn and the mark is cleared; the per-child
    // pass below is skipped.
    if (bDirty)
    {
        draw(context);
        setDirty(false);
        return;
    }
    CRect savedClip;
    context->getClipRect(savedClip);
    // A dirty modal view is updated before the children, clipped only by the saved clip.
    if (pModalView && pModalView->isDirty())
        pModalView->update(context);
    for (CCView* node = pFirstView; node; node = node->pNext)
    {
        CRect clip;
        node->pView->getViewSize(clip);
        // Each child draws clipped to the overlap of its own rect and the clip that was set on
        // entry.
        clip.bound(savedClip);
        context->setClipRect(clip);
        node->pView->update(context);
    }
    // The entry clip is put back, so the caller's context is left as it was.
    context->setClipRect(savedClip);
}

void CFrame::draw(CDrawContext* context)
{
    // Clearing bFirstDraw is what lets idle start its updates.
    bFirstDraw = false;
    CViewContainer::draw(context);
}

void CFrame::draw(CView* view)
{
    CDrawContext* context = createDrawContext();
    // A null view, or one that is not a child, gets the whole frame drawn instead.
    if (view && isChild(view))
    {
        CRect savedClip, clip;
        context->getClipRect(savedClip);
        view->getViewSize(clip);
        clip.bound(savedClip);
        context->setClipRect(clip);
        view->draw(context);
        context->setClipRect(savedClip);
    }
    else
    {
        draw(context);
    }
    context->forget();
}

void CFrame::drawRect(CDrawContext* context, const CRect& updateRect)
{
    bFirstDraw = false;
    CDrawContext* own = nullptr;
    // With no context given, one is made here and released at the end.
    if (!context)
        context = own = createDrawContext();
    CRect savedClip;
    context->getClipRect(savedClip);
    CRect clip = updateRect;
    clip.bound(savedClip);
    context->setClipRect(clip);
    // A rect with no area draws nothing, yet the clip is still restored.
    if (updateRect.width() > 0 && updateRect.height() > 0)
        CViewContainer::drawRect(context, updateRect);
    context->setClipRect(savedClip);
    if (own)
        own->forget();
}

void CFrame::invalidate(const CRect& rect)
{
    // Only children whose rect overlaps are marked dirty. The frame's own mark is untouched, so
    // the next update redraws just those children.
    for (CCView* node = pFirstView; node; node = node->pNext)
    {
        CRect childSize;
        node->pView->getViewSize(childSize);
        if (childSize.rectOverlap(rect))
            node->pView->setDirty(true);
    }
}

bool CFrame::updatesDisabled(bool state)
{
    // Returning the earlier state lets a caller put it back after a batch of changes.
    const bool before = bUpdatesDisabled;
    bUpdatesDisabled = state;
    return before;
}

bool CFrame::writePng(const char* path)
{
    if (!path)
        return false;
    // The picture is the frame's size on a black background.
    COffscreenContext offscreen(this, size.width(), size.height(), kBlackCColor);
    if (!offscreen.getSurface())
        return false;
    // The container's draw is called directly, so bFirstDraw is left as it is.
    CViewContainer::draw(&offscreen);
    cairo_surface_t* surface = offscreen.getBitmap();
    // Returns true only when a surface exists and cairo reports success writing the file.
    return surface && cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
}

//-----------------------------------------------------------------------------
// Mouse, keys, wheel and focus

#if FX_GUI_LEGACY
void CFrame::mouse(CDrawContext* context, CPoint& where)
{
    // Any click first takes the focus off the focused view.
    if (pFocusView)
        changeFocusView(nullptr);
    if (pModalView)
    {
        // While a modal view is set, it takes all clicks; clicks outside it are dropped.
        if (pModalView->hitTest(where))
            pModalView->mouse(context, where);
        return;
    }
    CViewContainer::mouse(context, where);
}
#else
void CFrame::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (pFocusView)
        setFocusView(nullptr);
    // A -1 from a caller becomes the live state, so hitTest and the views below get real buttons.
    if (buttons == -1)
        buttons = context ? context->getMouseButtons() : 0;
    if (pModalView)
    {
        if (pModalView->hitTest(where, buttons))
            pModalView->mouse(context, where, buttons);
        return;
    }
    CViewContainer::mouse(context, where, buttons);
}
#endif

int32_t CFrame::onKeyDown(VstKeyCode& keyCode)
{
    // -1 means no view used the key.
    int32_t result = -1;
    if (pFocusView)
        result = pFocusView->onKeyDown(keyCode);
#if FX_GUI_LEGACY
    // The older frame offers keys to every view and knows no Tab traversal.
    if (result == -1)
        result = CViewContainer::onKeyDown(keyCode);
    return result;
#else
    // Keys are offered to the focus view, then the modal view, then Tab traversal.
    if (result != -1)
        return result;
    if (pModalView)
    {
        result = pModalView->onKeyDown(keyCode);
        if (result != -1)
            return result;
    }
    // Tab moves the focus forward and Shift-Tab backward; the result is 1 when some view took the
    // focus.
    if (keyCode.virt == fxgui_keys::kVirtualKeyTab)
        return advanceNextFocusView(pFocusView,
                                    (keyCode.modifier & fxgui_keys::kKeyModifierShift) != 0)
                   ? 1
                   : -1;
    return -1;
#endif
}

int32_t CFrame::onKeyUp(VstKeyCode& keyCode)
{
    int32_t result = -1;
    if (pFocusView)
        result = pFocusView->onKeyUp(keyCode);
#if FX_GUI_LEGACY
    if (result == -1)
        result = CViewContainer::onKeyUp(keyCode);
#else
    // Key releases go to the focus view, then to the modal view.
    if (result == -1 && pModalView)
        result = pModalView->onKeyUp(keyCode);
#endif
    return result;
}

bool CFrame::onWheel(CDrawContext* context, const CPoint& where, float distance)
{
    // The short form is a vertical wheel.
    return onWheel(context, where, kMouseWheelVertical, distance);
}

bool CFrame::onWheel(CDrawContext* context, const CPoint& where, const CMouseWheelAxis axis,
                     float distance)
{
    // A modal view gets the wheel wherever the mouse is.
    CView* view = pModalView ? pModalView : getViewAt(where, false);
    if (!view)
        return false;
    CDrawContext* own = nullptr;
    if (!context)
        context = own = createDrawContext();
    const bool result = view->onWheel(context, where, axis, distance);
    if (own)
        own->forget();
    return result;
}

bool CFrame::setModalView(CView* view)
{
    // Only one modal view is allowed at a time: asking for a second fails and leaves the first in
    // place. A null view clears the current one and succeeds.
    if (view && pModalView)
        return false;
    if (pModalView)
        removeView(pModalView, false);
    pModalView = view;
    // The modal view joins the children, so it is drawn and removed with them.
    if (view)
        addView(view);
    return true;
}

void CFrame::changeFocusView(CView* view)
{
    CView* previous = pFocusView;
    pFocusView = view;
    // The new focus view is marked for redraw only if it wants focus, and before the old one is
    // told it lost focus.
    if (view && view->wantsFocus())
        view->setDirty();
    if (previous)
    {
        // looseFocus is called without a context.
        previous->looseFocus(nullptr);
        if (previous->wantsFocus())
            previous->setDirty();
    }
}

#if !FX_GUI_LEGACY
bool CFrame::advanceNextFocusView(CView* oldFocus, bool reverse)
{
    // There is no Tab traversal while a modal view is set.
    if (pModalView)
        return false;
    if (!oldFocus)
        oldFocus = pFocusView;
    if (!oldFocus)
        return CViewContainer::advanceNextFocusView(nullptr, reverse);
    if (isChild(oldFocus))
    {
        // Running off the end of the frame's children clears the focus instead of wrapping.
        if (CViewContainer::advanceNextFocusView(oldFocus, reverse))
            return true;
        setFocusView(nullptr);
        return false;
    }
    // A nested view: each enclosing container, innermost first, moves past
    // the branch that holds it.
    CView* branch = oldFocus;
    CView* parent = oldFocus->getParentView();
    // For a view in container B inside A inside the frame, B first tries to move past the view,
    // then A past B, and finally the frame past A.
    while (parent && parent != this)
    {
        // Only containers are asked; other parent views are simply climbed through.
        if (parent->isTypeOf("CViewContainer") &&
            static_cast<CViewContainer*>(parent)->advanceNextFocusView(branch, reverse))
            return true;
        branch = parent;
        parent = parent->getParentView();
    }
    if (parent == this)
    {
        if (CViewContainer::advanceNextFocusView(branch, reverse))
            return true;
        setFocusView(nullptr);
        return false;
    }
    // A view that is not under this frame is handed to the container search as it stands.
    return CViewContainer::advanceNextFocusView(oldFocus, reverse);
}
#endif

CView* CFrame::getCurrentView() const
{
    if (pModalView)
        return pModalView;
    return CViewContainer::getCurrentView();
}

bool CFrame::getCurrentLocation(CPoint& where)
{
    CDrawContext* context = createDrawContext();
    context->getMouseLocation(where);
    context->forget();
    // Always true: the location comes from a context made just for this call.
    return true;
}

//-----------------------------------------------------------------------------
// Window size, position, cursor, drops

bool CFrame::setSize(CCoord width, CCoord height)
{
    // A closed frame and non-positive sizes are refused.
    if (!bOpenFlag || width <= 0 || height <= 0)
        return false;
    // The same size counts as no change and returns false.
    if (width == size.width() && height == size.height())
        return false;
    // When the host resizes its window, only the frame's right and bottom edges and the window
    // follow; the container's setViewSize is not called on this path.
    if (pEditor && pEditor->sizeWindow(width, height))
    {
        size.right = size.left + width;
        size.bottom = size.top + height;
        if (window)
            window->setSize(width, height);
        return true;
    }
    // The host cannot size its window: do it here.
    if (window)
    {
        // Without the host's help, the parent window is sized too, and the container's size
        // follows.
        window->setParentSize(width, height);
        window->setSize(width, height);
    }
    CRect newSize(0, 0, width, height);
    CViewContainer::setViewSize(newSize);
    return true;
}

void CFrame::setViewSize(CRect& rect)
{
    // Only the rect's width and height count; its position is ignored.
    setSize(rect.width(), rect.height());
}

bool CFrame::getSize(CRect* rect) const
{
    return rect ? getSize(*rect) : false;
}

bool CFrame::getSize(CRect& rect) const
{
    if (!bOpenFlag)
        return false;
    // Without a window, the frame's own rect, which starts at 0,0, is returned.
    if (!window)
    {
        rect = size;
        return true;
    }
    const fxwin::Rect frame = window->frameInParent();
    // With a window, the answer is the window's frame inside its parent.
    rect(frame.x, frame.y, frame.x + frame.width, frame.y + frame.height);
    return true;
}

bool CFrame::getPosition(CCoord& x, CCoord& y) const
{
    // The frame's own window sits where the host placed the control, so its
    // place on the screen is the window's content position plus that offset.
    const fxwin::Rect frame = window ? window->frameOnScreen() : fxwin::Rect{};
    // Scrolling moves the content, so the scroll origin is subtracted from the window's place.
    x = frame.x - scrollOrigin.x;
    y = frame.y - scrollOrigin.y;
    return true;
}

bool CFrame::setPosition(CCoord x, CCoord y)
{
    // Without a window the frame cannot move.
    if (!window)
        return false;
    return window->setPosition(x, y) == fxwin::Status::success;
}

void CFrame::setCursor(CCursorType type)
{
    // The type is kept even without a window.
    cursorType = type;
    if (window)
        window->setCursor(platformCursor(type));
}

bool CFrame::setDropActive(bool val)
{
    bDropActive = val;
    return true;
}

//-----------------------------------------------------------------------------
// Platform events

bool CFrame::handleEvent(const fxwin::Event& event)
{
    // An installed filter sees each event first and can consume it.
    if (pEventFilter && pEventFilter->filterEvent(event))
        return true;
    switch (event.type)
    {
    case fxwin::EventType::expose:
    {
        CDrawContext* context = createDrawContext();
        // The dirty mark is saved and restored after a partial repaint, so the next idle still
        // updates.
        const bool wasDirty = bDirty;
        const CRect region(event.rect.x, event.rect.y, event.rect.x + event.rect.width,
                           event.rect.y + event.rect.height);
        const CRect whole(0, 0, size.width(), size.height());
        // An empty expose rect, or one covering the whole frame, leads to a full draw; anything
        // smaller repaints just that region.
        if (region.isEmpty() || (region.left <= 0 && region.top <= 0 &&
                                 region.right >= whole.right && region.bottom >= whole.bottom))
        {
            draw(context);
        }
        else
        {
            drawRect(context, region);
            if (wasDirty)
                setDirty(true);
        }
        context->forget();
        return true;
    }
    case fxwin::EventType::buttonPress:
    {
        // A click during another click's tracking loop is not a new click.
        if (bInMouse)
            return true;
        int32_t buttons = modifierBits(event.state);
        // Window buttons 1, 3 and 2 are left, right and middle; other numbers are not handled.
        if (event.button == 1)
            buttons |= kButtonLeft;
        else if (event.button == 3)
            buttons |= kButtonRight;
        else if (event.button == 2)
            buttons |= kButtonMiddle;
        else
            return false;
        // A click gives the frame keyboard focus and asks the window for it.
        bHasKeyboardFocus = true;
        if (window)
            window->takeKeyboardFocus();
        // bInMouse spans the whole mouse call, including any tracking loop inside it.
        bInMouse = true;
        CDrawContext* context = createDrawContext();
        CPoint where(event.x, event.y);
#if FX_GUI_LEGACY
        // The older views read buttons and modifiers from the context.
        (void)buttons;
        mouse(context, where);
#else
        mouse(context, where, buttons);
#endif
        context->forget();
        bInMouse = false;
        return true;
    }
    case fxwin::EventType::scroll:
    {
        // The scroll is horizontal when there is a dx or Super is held. The delta is dx when
        // nonzero, otherwise dy.
        const bool horizontal = event.dx != 0.0 || (event.state & fxwin::kSuper);
        const float delta = static_cast<float>(event.dx != 0.0 ? event.dx : event.dy);
        CDrawContext* context = createDrawContext();
        const bool handled =
            onWheel(context, CPoint(event.x, event.y),
                    horizontal ? kMouseWheelHorizontal : kMouseWheelVertical, delta);
        context->forget();
        return handled;
    }
    case fxwin::EventType::keyPress:
    {
        // Keys count only while the frame has keyboard focus.
        if (!bHasKeyboardFocus)
            return false;
        VstKeyCode key = {};
        // Keys that cannot be translated go back unhandled.
        if (!fxTranslateKey(event.keysym, event.character, event.state, key))
            return false;
        return onKeyDown(key) != -1;
    }
    case fxwin::EventType::keyRelease:
    {
        if (!bHasKeyboardFocus)
            return false;
        VstKeyCode key = {};
        if (!fxTranslateKey(event.keysym, event.character, event.state, key))
            return false;
        return onKeyUp(key) != -1;
    }
    case fxwin::EventType::focusIn:
        bHasKeyboardFocus = true;
        return true;
    case fxwin::EventType::focusOut:
        // Losing window focus also clears the focused view.
        if (pFocusView)
            changeFocusView(nullptr);
        bHasKeyboardFocus = false;
        return true;
    case fxwin::EventType::setFocusPart:
        return setFocusPart(event.focusPart);
    case fxwin::EventType::dragEnter:
    case fxwin::EventType::dragMove:
    case fxwin::EventType::dragLeave:
    case fxwin::EventType::drop:
        return handleDrag(event);
    case fxwin::EventType::close:
    case fxwin::EventType::destroyed:
        // Nothing is drawn or asked of a window that is gone.
        bOpenFlag = false;
        return true;
    default:
        return false;
    }
}

// The host's keyboard navigation moves the focus into the frame (at its first
// or last focusable view) or out of it.
bool CFrame::setFocusPart(fxwin::FocusPart part)
{
    // The global gate is checked before anything else.
    if (!hiToolboxAllowFocusChange)
        return false;
    if (part == fxwin::FocusPart::none)
    {
        if (pFocusView)
            changeFocusView(nullptr);
        bHasKeyboardFocus = false;
        return true;
    }
#if FX_GUI_LEGACY
    // The older frame has no focus traversal to enter by.
    bHasKeyboardFocus = true;
#else
    // On entering, the frame keeps keyboard focus only if some view took it; the previous part
    // enters from the last view.
    bHasKeyboardFocus = advanceNextFocusView(pFocusView, part == fxwin::FocusPart::previous);
#endif
    return true;
}

// The dragged items live in one container from enter to leave or drop.
bool CFrame::handleDrag(const fxwin::Event& event)
{
    if (!bDropActive)
        return false;
#if FX_GUI_LEGACY
    // The older views see only the drop, as a list of item texts.
    if (event.type != fxwin::EventType::drop)
        return false;
    // In the legacy build, each item is copied as a C string so the pointers handed to onDrop stay
    // valid. The drop's type is taken from the first item.
    CDragContainer drop(event.dataType.c_str(), event.data.data(), event.data.size());
    std::vector<std::vector<char>> texts;
    int32_t type = kDragOther;
    int32_t itemSize = 0, itemType = kDragOther;
    for (void* item = drop.first(itemSize, itemType); item; item = drop.next(itemSize, itemType))
    {
        if (texts.empty())
            type = itemType;
        const char* text = static_cast<const char*>(item);
        texts.emplace_back(text, text + std::strlen(text) + 1);
    }
    // A drop with no items is not handled.
    if (texts.empty())
        return false;
    std::vector<void*> items;
    for (std::vector<char>& text : texts)
        items.push_back(text.data());
    CPoint where(event.x, event.y);
    onDrop(items.data(), static_cast<int32_t>(items.size()), type, where);
    return true;
#else
    // A drop with no prior enter is treated as enter and drop at once, so it still gets a
    // container.
    const bool entering = event.type == fxwin::EventType::dragEnter ||
                          (event.type == fxwin::EventType::drop && !pDragContainer);
    if (entering)
    {
        // A container left over from an earlier drag is released before the new one is made.
        if (pDragContainer)
            pDragContainer->forget();
        pDragContainer =
            new CDragContainer(event.dataType.c_str(), event.data.data(), event.data.size());
        // The cursor shows not-allowed from enter on; leave or drop set it back to default.
        setCursor(kCursorNotAllowed);
    }
    if (!pDragContainer)
        return false;
    CDrawContext* context = createDrawContext();
    const CPoint where(event.x, event.y);
    bool finished = false;
    switch (event.type)
    {
    case fxwin::EventType::dragEnter:
        onDragEnter(context, pDragContainer, where);
        break;
    case fxwin::EventType::dragMove:
        onDragMove(context, pDragContainer, where);
        break;
    case fxwin::EventType::dragLeave:
        onDragLeave(context, pDragContainer, where);
        finished = true;
        break;
    default:
        onDrop(context, pDragContainer, where);
        finished = true;
        break;
    }
    context->forget();
    // After leave or drop, the container is released and the drag state is cleared.
    if (finished)
    {
        setCursor(kCursorDefault);
        pDragContainer->forget();
        pDragContainer = nullptr;
    }
    return true;
#endif
}
