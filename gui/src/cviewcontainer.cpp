// The view container: children, drawing, dirty-driven update and routing.
#include "fxgui/cbitmap.h"
#include "fxgui/cdrawcontext.h"
#include "fxgui/cframe.h"
#include "fxgui/cview.h"

#include <cstring>

namespace
{

// Moves a context's origins by a container's position for one call.
class ContextShift
{
public:
    // Shifts both the window offset and the drawing offset by the given amount, and restores both
    // saved values when the object goes out of scope. A child call therefore sees container-local
    // coordinates even on an early return. A null context makes both constructor and destructor do
    // nothing; drawInto uses this to skip the shift when it draws offscreen.
    ContextShift(CDrawContext* context, const CPoint& by) : context(context)
    {
        if (!context)
            return;
        savedWindowOffset = context->getWindowOffset();
        savedOffset = context->offset;
        context->setWindowOffset(CPoint(savedWindowOffset.x + by.x, savedWindowOffset.y + by.y));
        context->offset.offset(by.x, by.y);
    }
    ~ContextShift()
    {
        if (!context)
            return;
        context->setWindowOffset(savedWindowOffset);
        context->offset = savedOffset;
    }
    ContextShift(const ContextShift&) = delete;
    ContextShift& operator=(const ContextShift&) = delete;

private:
    CDrawContext* context;
    CPoint savedWindowOffset;
    CPoint savedOffset;
};

// Unlike a half-open test, the right and bottom edges count as inside: with r = (0, 0, 10, 10),
// the point (10, 5) is accepted.
bool containsInclusive(const CRect& r, const CPoint& p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

} // namespace

// The frame is stored before any child is added, since addView hands pParentFrame on to each
// child.
CViewContainer::CViewContainer(const CRect& size, CFrame* frame, CBitmap* background) : CView(size)
{
    pParentFrame = frame;
    if (background)
        setBackground(background);
    backgroundColor = kBlackCColor;
}

// Every child is forgotten as well as unlinked, and the offscreen context is released after the
// children are gone.
CViewContainer::~CViewContainer()
{
    removeAll(true);
    if (pOffscreenContext)
        pOffscreenContext->forget();
    pOffscreenContext = nullptr;
}

//-----------------------------------------------------------------------------
// Children

void CViewContainer::addView(CView* view)
{
    if (!view)
        return;
    // Each view is appended at the tail, so list order is paint order. Later views are drawn over
    // earlier ones, and the reverse walks in mouse, key, wheel and drop routing reach them first.
    CCView* node = new CCView(view, pLastView);
    if (pLastView)
        pLastView->pNext = node;
    else
        pFirstView = node;
    pLastView = node;
    // Frame and parent are set before attached so the child's attach code can already reach both.
    // Marking it dirty gets it painted on the next update.
    view->setParentFrame(pParentFrame);
    view->setParentView(this);
    view->attached(this);
    view->setDirty(true);
}

// The mouse settings are applied before the plain addView, so the child already has them when
// attached runs.
void CViewContainer::addView(CView* view, CRect& mouseableArea, bool mouseEnabled)
{
    if (!view)
        return;
    view->setMouseEnabled(mouseEnabled);
    view->setMouseableArea(mouseableArea);
    addView(view);
}

// Linear search that returns the first node holding the view, or null when it is not a child.
CViewContainer::CCView* CViewContainer::findNode(CView* view) const
{
    for (CCView* node = pFirstView; node; node = node->pNext)
    {
        if (node->pView == view)
            return node;
    }
    return nullptr;
}

// Patches the neighbours and, at either end, the head or tail pointer. The node's own links are
// left as they were.
void CViewContainer::unlink(CCView* node)
{
    if (node->pPrevious)
        node->pPrevious->pNext = node->pNext;
    else
        pFirstView = node->pNext;
    if (node->pNext)
        node->pNext->pPrevious = node->pPrevious;
    else
        pLastView = node->pPrevious;
}

// Only the first entry for the view is removed; a view that is not a child is ignored.
void CViewContainer::removeView(CView* view, const bool withForget)
{
    CCView* node = findNode(view);
    if (!node)
        return;
#if FX_GUI_LEGACY
    // The frame's edit or focus view and the drag target are cleared first, so neither keeps
    // pointing at a view that may be forgotten below.
    if (pParentFrame && pParentFrame->getEditView() == view)
        pParentFrame->setEditView(nullptr);
#else
    if (pParentFrame && pParentFrame->getFocusView() == view)
        pParentFrame->setFocusView(nullptr);
#endif
    if (currentDragView == view)
        currentDragView = nullptr;
    // The node is unlinked before removed is called, so the child no longer appears in this
    // container while it handles its removal.
    unlink(node);
    view->removed(this);
    if (withForget)
        view->forget();
    delete node; // the container's own reference
}

// Each removeView call takes the current head out of the list, so the loop ends. A view listed
// twice gets one call per entry.
void CViewContainer::removeAll(const bool withForget)
{
    while (pFirstView)
        removeView(pFirstView->pView, withForget);
}

bool CViewContainer::isChild(CView* view) const
{
    return findNode(view) != nullptr;
}

// Counts nodes, so a view in the list twice counts twice.
int32_t CViewContainer::getNbViews() const
{
    int32_t count = 0;
    for (CCView* node = pFirstView; node; node = node->pNext)
        ++count;
    return count;
}

// The index falls by one per node, and the view is returned when it reaches zero: index 2 gives
// the third node. Negative indexes and ones past the end give null.
CView* CViewContainer::getView(int32_t index) const
{
    if (index < 0)
        return nullptr;
    for (CCView* node = pFirstView; node; node = node->pNext, --index)
    {
        if (index == 0)
            return node->pView;
    }
    return nullptr;
}

//-----------------------------------------------------------------------------
// Attributes of the container

void CViewContainer::setBackgroundColor(const CColor color)
{
    backgroundColor = color;
    setDirty(true);
}

// Turning offscreen drawing on creates nothing yet; the context is made lazily in attached or
// drawInto. Turning it off releases any existing one at once.
void CViewContainer::useOffscreen(bool b)
{
    bDrawInOffscreen = b;
    if (!b && pOffscreenContext)
    {
        pOffscreenContext->forget();
        pOffscreenContext = nullptr;
    }
}

// An existing offscreen context is replaced by one of the new size. If none exists yet, the next
// attach or draw creates it with the current size.
void CViewContainer::setViewSize(CRect& rect)
{
    CView::setViewSize(rect);
    if (pOffscreenContext && bDrawInOffscreen)
    {
        pOffscreenContext->forget();
        pOffscreenContext =
            new COffscreenContext(pParentFrame, size.width(), size.height(), kBlackCColor);
    }
}

// Creates the offscreen context on attach when offscreen drawing is on and none exists.
bool CViewContainer::attached(CView*)
{
    if (bDrawInOffscreen && !pOffscreenContext)
        pOffscreenContext =
            new COffscreenContext(pParentFrame, size.width(), size.height(), kBlackCColor);
    return true;
}

// Releases the offscreen context on detach; the next attach or draw creates it again.
bool CViewContainer::removed(CView*)
{
    if (pOffscreenContext)
    {
        pOffscreenContext->forget();
        pOffscreenContext = nullptr;
    }
    return true;
}

// Compares the pointer, not the text, so only the shared constant kMsgCheckIfViewContainer is
// recognised. update relies on the answer 1 to tell containers from plain views.
int32_t CViewContainer::notify(CView*, const char* message)
{
    return message == kMsgCheckIfViewContainer ? 1 : 0;
}

// A null name falls through to CView::isTypeOf.
bool CViewContainer::isTypeOf(const char* className) const
{
    if (className && std::strcmp(className, "CViewContainer") == 0)
        return true;
    return CView::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// Drawing

void CViewContainer::drawBackgroundRect(CDrawContext* context, CRect& rect)
{
    // With no bitmap, a transparent container paints nothing and an opaque one fills the rectangle
    // with backgroundColor. With a bitmap, the clip is narrowed to the rectangle within the
    // current clip, and the whole bitmap is drawn at backgroundOffset. The old clip is then put
    // back.
    if (!pBackground)
    {
        if (bTransparencyEnabled)
            return;
        context->setFillColor(backgroundColor);
        context->fillRect(rect);
        return;
    }
    CRect savedClip;
    context->getClipRect(savedClip);
    CRect clip = rect;
    clip.bound(savedClip);
    context->setClipRect(clip);
    const CRect whole(0, 0, pBackground->getWidth(), pBackground->getHeight());
    if (bTransparencyEnabled)
        pBackground->drawTransparent(context, whole, backgroundOffset);
    else
        pBackground->draw(context, whole, backgroundOffset);
    context->setClipRect(savedClip);
}

// The full draw (no update rectangle) and the partial one share their frame.
void CViewContainer::drawInto(CDrawContext* context, const CRect* updateRect)
{
    if (!context)
        return;
    // The offscreen context is created on first use if attached has not made one.
    if (bDrawInOffscreen && !pOffscreenContext)
        pOffscreenContext =
            new COffscreenContext(pParentFrame, size.width(), size.height(), kBlackCColor);
    const bool offscreen = bDrawInOffscreen && pOffscreenContext;
    CDrawContext* target = offscreen ? pOffscreenContext : context;
    // On-screen drawing shifts the context by the container's top-left, so children draw in
    // container-local coordinates. The offscreen context already starts at the container's origin,
    // so it gets no shift. The destructor undoes the shift when drawInto returns.
    ContextShift shift(offscreen ? nullptr : context, size.topLeft());

    const CRect local(0, 0, size.width(), size.height());
    CRect savedClip;
    target->getClipRect(savedClip);
    // In an offscreen context the clip is moved to start at (0, 0), keeping its size, because that
    // context's coordinates begin at the container's corner. The frame itself is exempt.
    if (offscreen && static_cast<CView*>(this) != static_cast<CView*>(pParentFrame))
        savedClip(0, 0, savedClip.width(), savedClip.height());

    // The update rectangle is cut to the container and moved into local coordinates. With size
    // (100, 50, 300, 150) and updateRect (80, 60, 120, 200), bound gives (100, 60, 120, 150) and
    // the offset gives (0, 10, 20, 100). A full draw uses the whole local rectangle.
    CRect area = local;
    if (updateRect)
    {
        area = *updateRect;
        area.bound(size);
        area.offset(-size.left, -size.top);
    }
    CRect clip = area;
    clip.bound(savedClip);
    target->setClipRect(clip);

    // A partial draw paints background only inside area. A full draw paints the whole local
    // rectangle, drawing the bitmap directly rather than through drawBackgroundRect.
    if (updateRect)
    {
        drawBackgroundRect(target, area);
    }
    else if (pBackground)
    {
        if (bTransparencyEnabled)
            pBackground->drawTransparent(target, local, backgroundOffset);
        else
            pBackground->draw(target, local, backgroundOffset);
    }
    else if (!bTransparencyEnabled)
    {
        target->setFillColor(backgroundColor);
        target->fillRect(local);
    }

    // Asked once before the loop; it only decides whether partly drawn children stay dirty.
    const bool scrollContainer = isTypeOf("CScrollContainer");
    for (CCView* node = pFirstView; node; node = node->pNext)
    {
        CView* child = node->pView;
        // A view in the list twice (a modal view that was a child already)
        // is drawn once, at its topmost place: twice would double any
        // translucent drawing.
        if (appearsLater(node))
            continue;
        // Each child is clipped to its own rectangle within the container's clip, so it cannot
        // paint outside either.
        CRect childSize;
        child->getViewSize(childSize);
        CRect childClip = childSize;
        childClip.bound(clip);
        // A full draw paints every child, even one whose clip is empty, and leaves the child's
        // dirty flag to the child.
        if (!updateRect)
        {
            target->setClipRect(childClip);
            child->draw(target);
            continue;
        }
        // A partial draw skips children that checkUpdate rejects for the area, and children with
        // no visible part.
        if (!child->checkUpdate(area) || childClip.isEmpty())
            continue;
        // The flag is read before drawRect because drawing may clear it.
        const bool wasDirty = child->isDirty();
        target->setClipRect(childClip);
        child->drawRect(target, area);
        // A child drawn only in part is drawn completely next time.
        if (wasDirty && childClip != childSize && !scrollContainer)
            child->setDirty(true);
    }

    // The clip is restored before copying. In the offscreen case, the area is moved back to parent
    // coordinates and copied onto the given context from the offscreen origin area.topLeft().
    target->setClipRect(savedClip);
    if (offscreen)
    {
        CRect destination = area;
        destination.offset(size.left, size.top);
        pOffscreenContext->copyFrom(context, destination, area.topLeft());
    }
    // The container's own flag is cleared after every draw, full or partial.
    setDirty(false);
}

// True when the same view occurs in a later node. Such earlier entries are skipped, so only the
// last, topmost, one is drawn.
bool CViewContainer::appearsLater(const CCView* node) const
{
    for (const CCView* later = node->pNext; later; later = later->pNext)
        if (later->pView == node->pView)
            return true;
    return false;
}

void CViewContainer::draw(CDrawContext* context)
{
    drawInto(context, nullptr);
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    drawInto(context, &updateRect);
}

// Gives the position of the parent container's origin in frame coordinates. When the parent is
// missing or not a container, it gives (0, 0), taking the frame as the origin.
CPoint CViewContainer::parentFramePosition() const
{
    CPoint position(0, 0);
    if (pParentView && pParentView->isTypeOf("CViewContainer"))
        pParentView->localToFrame(position);
    return position;
}

// rect is in this container's local coordinates and inParent in its parent's. A transparent
// container cannot paint alone, so the request goes up to the parent, or to the frame when there
// is no parent. Otherwise the context is shifted to the parent's frame position, and drawRect adds
// the container's own offset. With the parent at (10, 20) in the frame and this container at (5,
// 5), the rectangle (0, 0, 4, 4) becomes (5, 5, 9, 9) and lands at frame (15, 25, 19, 29).
void CViewContainer::redrawRect(CDrawContext* context, const CRect& rect)
{
    CRect inParent = rect;
    inParent.offset(size.left, size.top);
    if (bTransparencyEnabled)
    {
        if (pParentView)
            pParentView->redrawRect(context, inParent);
        else if (pParentFrame && static_cast<CView*>(pParentFrame) != this)
            pParentFrame->drawRect(context, inParent);
        return;
    }
    ContextShift shift(context, parentFramePosition());
    drawRect(context, inParent);
}

// The own flag decides first. Otherwise a dirty child counts only if some part of it lies within
// the container's local bounds, so dirty children placed wholly outside do not make the container
// dirty.
bool CViewContainer::isDirty() const
{
    if (bDirty)
        return true;
    const CRect local(0, 0, size.width(), size.height());
    for (CCView* node = pFirstView; node; node = node->pNext)
    {
        if (!node->pView->isDirty())
            continue;
        CRect childSize;
        node->pView->getViewSize(childSize);
        childSize.bound(local);
        if (!childSize.isEmpty())
            return true;
    }
    return false;
}

// In kRedrawWhole mode, or in kRedrawDirtyChildren mode when the container itself is dirty, the
// whole container is redrawn if anything is dirty. In kRedrawDirtyChildren mode with a clean
// container, each dirty child that overlaps the container is handled alone. Nested containers,
// recognised through notify, run their own update, and plain views redraw their part within the
// container's bounds.
void CViewContainer::update(CDrawContext* context)
{
    const CRect local(0, 0, size.width(), size.height());
    if (mode == kRedrawWhole || (mode == kRedrawDirtyChildren && bDirty))
    {
        if (isDirty())
            redrawRect(context, local);
        setDirty(false);
        return;
    }
    if (mode != kRedrawDirtyChildren)
        return;
    for (CCView* node = pFirstView; node; node = node->pNext)
    {
        CView* child = node->pView;
        if (!child->isDirty())
            continue;
        CRect childSize;
        child->getViewSize(childSize);
        if (!childSize.rectOverlap(local))
            continue;
        if (child->notify(this, kMsgCheckIfViewContainer) == 1)
        {
            child->update(context);
            continue;
        }
        childSize.bound(local);
        child->redrawRect(context, childSize);
    }
    setDirty(false);
}

//-----------------------------------------------------------------------------
// Hit tests and routing

bool CViewContainer::hitTest(const CPoint& where, const int32_t buttons)
{
    return CView::hitTest(where, buttons);
}

// The point arrives in parent coordinates and is made local. Children are tried from last to
// first, topmost first, and only mouse-enabled ones count.
bool CViewContainer::hitTestSubViews(const CPoint& where, const int32_t buttons)
{
    CPoint local(where.x - size.left, where.y - size.top);
    for (CCView* node = pLastView; node; node = node->pPrevious)
    {
        if (node->pView->getMouseEnabled() && node->pView->hitTest(local, buttons))
            return true;
    }
    return false;
}

// where is in the parent's coordinates. Each child's mouseable area is tested inclusively, topmost
// first, and mouse enablement is not checked. With deep set, a hit on a nested container searches
// that container in turn, falling back to the container itself when nothing inside is hit.
CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const
{
    const CPoint local(where.x - size.left, where.y - size.top);
    for (CCView* node = pLastView; node; node = node->pPrevious)
    {
        CRect area;
        node->pView->getMouseableArea(area);
        if (!containsInclusive(area, local))
            continue;
        if (deep && node->pView->isTypeOf("CViewContainer"))
        {
            CView* inner = static_cast<CViewContainer*>(node->pView)->getViewAt(local, true);
            return inner ? inner : node->pView;
        }
        return node->pView;
    }
    return nullptr;
}

// Without a frame there is no mouse location, so the answer is null.
CView* CViewContainer::getCurrentView() const
{
    if (!pParentFrame)
        return nullptr;
    CPoint where;
    pParentFrame->getCurrentLocation(where);
    frameToLocal(where);
    // getViewAt works in the parent's coordinates.
    where.offset(size.left, size.top);
    return getViewAt(where, false);
}

// Removes this container's offset and then each container ancestor's. With the parent at (10, 20)
// and this container at (5, 5), the frame point (30, 40) becomes (25, 35) and then (15, 15).
CPoint& CViewContainer::frameToLocal(CPoint& point) const
{
    point.offset(-size.left, -size.top);
    if (pParentView && pParentView->isTypeOf("CViewContainer"))
        return pParentView->frameToLocal(point);
    return point;
}

// Inverse of frameToLocal, adding offsets from this container upward.
CPoint& CViewContainer::localToFrame(CPoint& point) const
{
    point.offset(size.left, size.top);
    if (pParentView && pParentView->isTypeOf("CViewContainer"))
        return pParentView->localToFrame(point);
    return point;
}

#if FX_GUI_LEGACY
// Only the topmost mouse-enabled child whose hit test succeeds receives the click, in local
// coordinates. A click that hits no child goes nowhere.
void CViewContainer::mouse(CDrawContext* context, CPoint& where)
{
    CPoint local(where.x - size.left, where.y - size.top);
    for (CCView* node = pLastView; node; node = node->pPrevious)
    {
        CView* child = node->pView;
        if (child->getMouseEnabled() && child->hitTest(local))
        {
            child->mouse(context, local);
            return;
        }
    }
}

// getViewAt takes the point in parent coordinates as given, while the chosen view gets it made
// local.
bool CViewContainer::onDrop(void** items, int32_t count, int32_t type, CPoint& where)
{
    if (!pParentFrame)
        return false;
    CView* view = getViewAt(where, false);
    if (!view)
        return false;
    CPoint local(where.x - size.left, where.y - size.top);
    return view->onDrop(items, count, type, local);
}
#else
// Same routing as the legacy form, with the button state passed to both the hit test and the
// handler.
void CViewContainer::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    CPoint local(where.x - size.left, where.y - size.top);
    for (CCView* node = pLastView; node; node = node->pPrevious)
    {
        CView* child = node->pView;
        if (child->getMouseEnabled() && child->hitTest(local, buttons))
        {
            child->mouse(context, local, buttons);
            return;
        }
    }
}
#endif

// Every child is offered the key, topmost first, whatever its position or focus. -1 means not
// handled, and the first other answer is returned; if no child handles it, -1 goes back to the
// caller.
int32_t CViewContainer::onKeyDown(VstKeyCode& keyCode)
{
    for (CCView* node = pLastView; node; node = node->pPrevious)
    {
        const int32_t result = node->pView->onKeyDown(keyCode);
        if (result != -1)
            return result;
    }
    return -1;
}

// Key releases follow the same order and -1 convention as onKeyDown.
int32_t CViewContainer::onKeyUp(VstKeyCode& keyCode)
{
    for (CCView* node = pLastView; node; node = node->pPrevious)
    {
        const int32_t result = node->pView->onKeyUp(keyCode);
        if (result != -1)
            return result;
    }
    return -1;
}

// The form without an axis treats the wheel as vertical.
bool CViewContainer::onWheel(CDrawContext* context, const CPoint& where, float distance)
{
    return onWheel(context, where, kMouseWheelVertical, distance);
}

// Only the topmost child whose mouseable area contains the point receives the wheel. It gets local
// coordinates and a context shifted to the container for the duration of the call.
bool CViewContainer::onWheel(CDrawContext* context, const CPoint& where, const CMouseWheelAxis axis,
                             float distance)
{
    CView* view = getViewAt(where, false);
    if (!view)
        return false;
    const CPoint local(where.x - size.left, where.y - size.top);
    ContextShift shift(context, size.topLeft());
    return view->onWheel(context, local, axis, distance);
}

// Focus loss and gain are passed to every child in list order, not only to a focused one.
void CViewContainer::looseFocus(CDrawContext* context)
{
    for (CCView* node = pFirstView; node; node = node->pNext)
        node->pView->looseFocus(context);
}

void CViewContainer::takeFocus(CDrawContext* context)
{
    for (CCView* node = pFirstView; node; node = node->pNext)
        node->pView->takeFocus(context);
}

#if !FX_GUI_LEGACY
// With no old focus, the walk starts at the first child, or at the last when reverse is set.
// Otherwise it starts just after oldFocus among the direct children. The first child that wants
// focus becomes the frame's focus view, and a nested container is searched from its own start.
// False means nothing after oldFocus wanted focus.
bool CViewContainer::advanceNextFocusView(CView* oldFocus, bool reverse)
{
    bool passedOld = oldFocus == nullptr;
    for (CCView* node = reverse ? pLastView : pFirstView; node;
         node = reverse ? node->pPrevious : node->pNext)
    {
        CView* child = node->pView;
        if (!passedOld)
        {
            passedOld = child == oldFocus;
            continue;
        }
        if (child->wantsFocus())
        {
            if (pParentFrame)
                pParentFrame->setFocusView(child);
            return true;
        }
        if (child->isTypeOf("CViewContainer") &&
            static_cast<CViewContainer*>(child)->advanceNextFocusView(nullptr, reverse))
            return true;
    }
    return false;
}

//-----------------------------------------------------------------------------
// Drag and drop

void CViewContainer::onDragEnter(CDrawContext* context, CDragContainer* drag, const CPoint& where)
{
    if (!pParentFrame)
        return;
    const CPoint local(where.x - size.left, where.y - size.top);
    ContextShift shift(context, size.topLeft());
    if (currentDragView)
        currentDragView->onDragLeave(context, drag, local);
    currentDragView = getViewAt(where, false);
    if (currentDragView)
        currentDragView->onDragEnter(context, drag, local);
}

// The target is told the drag left and is then forgotten, so the next enter starts fresh.
void CViewContainer::onDragLeave(CDrawContext* context, CDragContainer* drag, const CPoint& where)
{
    if (!pParentFrame)
        return;
    const CPoint local(where.x - size.left, where.y - size.top);
    ContextShift shift(context, size.topLeft());
    if (currentDragView)
        currentDragView->onDragLeave(context, drag, local);
    currentDragView = nullptr;
}

// When the view under the point changes, the old target gets a leave and the new one an enter, and
// no move is sent on that call. Only an unchanged target receives onDragMove.
void CViewContainer::onDragMove(CDrawContext* context, CDragContainer* drag, const CPoint& where)
{
    if (!pParentFrame)
        return;
    const CPoint local(where.x - size.left, where.y - size.top);
    ContextShift shift(context, size.topLeft());
    CView* view = getViewAt(where, false);
    if (view != currentDragView)
    {
        if (currentDragView)
            currentDragView->onDragLeave(context, drag, local);
        currentDragView = view;
        if (view)
            view->onDragEnter(context, drag, local);
        return;
    }
    if (currentDragView)
        currentDragView->onDragMove(context, drag, local);
}

// If the target changed since the last move, the old one gets a leave, but the new one gets no
// enter before the drop. The target then gets the drop followed by a leave. The container forgets
// it, so the next drag starts with no target.
bool CViewContainer::onDrop(CDrawContext* context, CDragContainer* drag, const CPoint& where)
{
    if (!pParentFrame)
        return false;
    const CPoint local(where.x - size.left, where.y - size.top);
    ContextShift shift(context, size.topLeft());
    CView* view = getViewAt(where, false);
    if (view != currentDragView)
    {
        if (currentDragView)
            currentDragView->onDragLeave(context, drag, local);
        currentDragView = view;
    }
    bool result = false;
    if (currentDragView)
    {
        result = currentDragView->onDrop(context, drag, local);
        currentDragView->onDragLeave(context, drag, local);
    }
    currentDragView = nullptr;
    return result;
}
#endif
