// Windows, controls, events, the event queue and timers on the window layer.
#include <Carbon/Carbon.h>
#include <Carbon/QDRect.h>

#include "fxwindow/window.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <thread>
#include <vector>

struct OpaqueEventHandlerRef;

// An event target owns the handlers installed on it. The target is embedded by value in each
// control, each window and the toolbox's dispatcher, so it lives exactly as long as its owner. Its
// destructor deletes every handler and takes it out of the toolbox's list, so later calls that
// name such a handler answer paramErr instead of touching freed memory.
struct OpaqueEventTargetRef
{
    // Oldest first; events go to the newest first.
    std::vector<OpaqueEventHandlerRef*> handlers;
    // Defined after the anonymous namespace because it needs TheToolbox.
    ~OpaqueEventTargetRef();
};

// An installed handler. It remembers its target so RemoveEventHandler can find the right list. A
// handler installed with no types matches no event until AddEventTypesToHandler gives it some.
struct OpaqueEventHandlerRef
{
    EventTargetRef target = nullptr;
    EventHandlerUPP proc = nullptr;
    void* userData = nullptr;
    std::vector<EventTypeSpec> types;

    // Exact match on both class and kind; there is no wildcard kind. A handler that lists
    // {kEventClassControl, kEventControlDraw} wants a control draw but not a control click.
    bool wants(UInt32 eventClass, UInt32 kind) const
    {
        return std::any_of(types.begin(), types.end(),
                           [&](const EventTypeSpec& spec)
                           { return spec.eventClass == eventClass && spec.eventKind == kind; });
    }
};

// A control. The parent is null for the root and for a control being detached. Children keep their
// embedding order, and the last one is on top for hit testing.
struct OpaqueControlRef
{
    WindowRef window = nullptr;
    ControlRef parent = nullptr;
    std::vector<ControlRef> children;
    Rect bounds = {0, 0, 0, 0}; // window coordinates
    // Only stored and handed back by HIViewGetBounds; hit testing and drawing never read it.
    HIPoint boundsOrigin = {0.0f, 0.0f};
    OpaqueEventTargetRef target;
};

// The platform window is not owned. The root is made lazily by GetRootControl. The focus is only
// recorded and read back.
struct OpaqueWindowPtr
{
    fxwin::Window* platform = nullptr;
    UInt32 attributes = 0;
    OpaqueEventTargetRef target;
    ControlRef root = nullptr;
    ControlRef focus = nullptr;
    // Set while a click is being dispatched, so a nested event loop run by a click handler cannot
    // start a second click on the same window.
    bool inClick = false;
};

// An event starts with one reference for its creator. Setting a parameter under a name that is
// already present replaces the old one.
struct OpaqueEventRef
{
    UInt32 eventClass = 0;
    UInt32 kind = 0;
    int references = 1;
    struct Parameter
    {
        EventParamType type;
        std::vector<unsigned char> bytes;
    };
    std::map<EventParamName, Parameter> parameters;
};

// The interval is zero for a one-shot timer. `next` is an absolute steady-clock time in seconds;
// after a one-shot fires it becomes infinity, but the timer stays installed until it is removed.
struct OpaqueEventLoopTimerRef
{
    EventLoopTimerUPP proc = nullptr;
    void* userData = nullptr;
    double interval = 0.0;
    double next = 0.0;
};

// Holds no state; the address of the single main loop object is the EventLoopRef.
struct OpaqueEventLoopRef
{
    int unused = 0;
};

struct OpaqueFxEventPump
{
    FxEventPumpProc proc = nullptr;
    void* userData = nullptr;
};

namespace
{

// Process-wide state. The `windows` list is the registry that isWindow and isLiveControl check
// before any pointer handed in by a caller is used. The other lists are checked the same way, by
// searching for the pointer.
struct Toolbox
{
    std::vector<WindowRef> windows;
    std::vector<EventLoopTimerRef> timers;
    std::vector<FxEventPumpRef> pumps;
    // Every installed handler, so that one removed with its target (a
    // disposed control or window) is known to be gone.
    std::vector<OpaqueEventHandlerRef*> handlers;
    // The window that last received a platform event; GetGlobalMouse reads the pointer through it.
    WindowRef lastEventWindow = nullptr;
    OpaqueEventTargetRef dispatcher;
    OpaqueEventLoopRef mainLoop;
};

// Allocated on first use and never deleted, so target destructors that run late in program exit
// still find the handler list.
Toolbox& TheToolbox()
{
    static Toolbox* toolbox = new Toolbox;
    return *toolbox;
}

// Monotonic seconds; timer deadlines are computed in this clock.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool isWindow(WindowRef window)
{
    const auto& windows = TheToolbox().windows;
    return window != nullptr && std::find(windows.begin(), windows.end(), window) != windows.end();
}

bool isTimer(EventLoopTimerRef timer)
{
    const auto& timers = TheToolbox().timers;
    return timer != nullptr && std::find(timers.begin(), timers.end(), timer) != timers.end();
}

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
short clampShort(int value)
{
    return static_cast<short>(std::clamp(value, static_cast<int>(std::numeric_limits<short>::min()),
                                         static_cast<int>(std::numeric_limits<short>::max())));
}

// A half-open test. For {top 0, left 0, bottom 10, right 10}, x = 9 is inside and x = 10 is not.
bool contains(const Rect& rect, int x, int y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Edges that only touch do not overlap, and an empty rectangle overlaps nothing. Left 0 to right
// 10 and left 10 to right 20 do not overlap.
bool overlaps(const Rect& a, const Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Takes the control out of its parent's list. Its own children stay embedded in it.
void detach(ControlRef control)
{
    if (control->parent == nullptr)
        return;
    auto& siblings = control->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), control), siblings.end());
    control->parent = nullptr;
}

// Clears the window's focus if it is on the control or on any control embedded below it.
void forgetFocus(WindowRef window, ControlRef control)
{
    if (window != nullptr && window->focus == control)
        window->focus = nullptr;
    for (ControlRef child : control->children)
        forgetFocus(window, child);
}

// The innermost control under (x, y), the last embedded on top.
ControlRef hitControl(ControlRef control, int x, int y)
{
    // Walks the children in reverse, so the last-embedded child wins when children overlap. It
    // descends only into a child that contains the point, so a grandchild lying outside its
    // parent's bounds is never hit. The control it starts from is never returned itself.
    for (auto it = control->children.rbegin(); it != control->children.rend(); ++it)
    {
        if (!contains((*it)->bounds, x, y))
            continue;
        ControlRef inner = hitControl(*it, x, y);
        return inner != nullptr ? inner : *it;
    }
    return nullptr;
}

// Pre-order: a parent is listed before its children. It recurses even into children that miss the
// area, so an embedded control lying outside its parent's bounds still gets drawn. The starting
// control is not included.
void collectOverlapping(ControlRef control, const Rect& area, std::vector<ControlRef>& out)
{
    for (ControlRef child : control->children)
    {
        if (overlaps(child->bounds, area))
            out.push_back(child);
        collectOverlapping(child, area, out);
    }
}

// True when `control` is `ancestor` or lies anywhere below it; a depth-first search.
bool isControlOf(ControlRef control, ControlRef ancestor)
{
    if (control == ancestor)
        return true;
    for (ControlRef child : ancestor->children)
        if (isControlOf(control, child))
            return true;
    return false;
}

// A control counts as live only while it is reachable from the root of a registered window. Each
// call costs a walk over every control of every window.
bool isLiveControl(ControlRef control)
{
    for (WindowRef window : TheToolbox().windows)
        if (window->root != nullptr && isControlOf(control, window->root))
            return true;
    return false;
}

// The caller owns the one reference and must release it.
EventRef makeEvent(UInt32 eventClass, UInt32 kind)
{
    EventRef event = nullptr;
    CreateEvent(nullptr, eventClass, kind, now(), kEventAttributeNone, &event);
    return event;
}

// Sends the window's draw-content event, then a draw event to every control
// the area touches.
OSStatus dispatchDraw(WindowRef window, const Rect& area, UInt32 windowKind)
{
    // The window's handlers see the draw first, with the window and the area attached as
    // parameters.
    EventRef event = makeEvent(kEventClassWindow, windowKind);
    SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
    SetEventParameter(event, kEventParamRgnHandle, typeQDRectangle, sizeof area, &area);
    OSStatus result = SendEventToEventTarget(event, &window->target);
    ReleaseEvent(event);

    // The touched controls are collected before any control is drawn, in parent-before-child
    // order. Once any of them has gone, or the window has, no further control in the list is
    // drawn.
    std::vector<ControlRef> touched;
    if (window->root != nullptr)
        collectOverlapping(window->root, area, touched);
    for (ControlRef control : touched)
    {
        // A handler may dispose of controls on the way.
        if (!isWindow(window) || !isLiveControl(control))
            break;
        EventRef draw = makeEvent(kEventClassControl, kEventControlDraw);
        SetEventParameter(draw, kEventParamDirectObject, typeControlRef, sizeof control, &control);
        SetEventParameter(draw, kEventParamRgnHandle, typeQDRectangle, sizeof area, &area);
        // The answer is noErr when either the window's handler or any control's handler took the
        // draw.
        if (SendEventToEventTarget(draw, &control->target) == noErr)
            result = noErr;
        ReleaseEvent(draw);
    }
    return result;
}

// The window's click-in-content event; when that is not handled, a click for
// the innermost control under the pointer.
void dispatchClick(WindowRef window, const fxwin::Event& platformEvent, int x, int y)
{
    // A click that arrives while another one is being tracked is not a new
    // click.
    if (window->inClick)
        return;
    // Cleared only at the end and only if the window survived, because a handler may dispose of
    // the window.
    window->inClick = true;
    // The point is in window coordinates, already moved by the source's offset.
    const HIPoint where = {static_cast<float>(x), static_cast<float>(y)};
    const UInt16 button = static_cast<UInt16>(platformEvent.button);
    // The window layer's state bits are passed through unchanged.
    const UInt32 modifiers = platformEvent.state;

    EventRef event = makeEvent(kEventClassWindow, kEventWindowClickContentRgn);
    SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
    SetEventParameter(event, kEventParamMouseLocation, typeHIPoint, sizeof where, &where);
    SetEventParameter(event, kEventParamMouseButton, typeUInt16, sizeof button, &button);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    const OSStatus handled = SendEventToEventTarget(event, &window->target);
    ReleaseEvent(event);

    // The window is checked again because the window's click handler may have disposed of it. A
    // control click is made only when the window handler answered something other than noErr.
    ControlRef control = handled != noErr && isWindow(window) && window->root != nullptr
                             ? hitControl(window->root, x, y)
                             : nullptr;
    if (control != nullptr)
    {
        EventRef click = makeEvent(kEventClassControl, kEventControlClick);
        SetEventParameter(click, kEventParamDirectObject, typeControlRef, sizeof control, &control);
        SetEventParameter(click, kEventParamMouseLocation, typeHIPoint, sizeof where, &where);
        SetEventParameter(click, kEventParamMouseButton, typeUInt16, sizeof button, &button);
        SetEventParameter(click, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
        // The control's answer is not used; nothing else follows an unhandled control click.
        SendEventToEventTarget(click, &control->target);
        ReleaseEvent(click);
    }
    // Writing to a disposed window would touch freed memory.
    if (isWindow(window))
        window->inClick = false;
}

// (dx, dy) is the place of an event source inside the window; it is zero for the window's own
// events. Every event, of whatever type, makes this the window GetGlobalMouse reads from.
void dispatchPlatformEvent(WindowRef window, const fxwin::Event& event, int dx, int dy)
{
    if (!isWindow(window))
        return;
    TheToolbox().lastEventWindow = window;
    switch (event.type)
    {
    case fxwin::EventType::expose:
    {
        Rect area;
        // An expose with an empty rectangle means the whole window. For a source at (20, 30) and
        // an expose at x 5, y 6, width 10, height 4, the area is top 36, left 25, bottom 40, right
        // 35.
        if (event.rect.width <= 0 || event.rect.height <= 0)
            GetWindowPortBounds(window, &area);
        else
            area = Rect{clampShort(event.rect.y + dy), clampShort(event.rect.x + dx),
                        clampShort(event.rect.y + dy + event.rect.height),
                        clampShort(event.rect.x + dx + event.rect.width)};
        dispatchDraw(window, area, kEventWindowDrawContent);
        break;
    }
    case fxwin::EventType::buttonPress:
        // Only button numbers 1 to 3 become clicks; presses of any other button are ignored.
        if (event.button >= 1 && event.button <= 3)
            dispatchClick(window, event, event.x + dx, event.y + dy);
        break;
    default:
        break;
    }
}

void handleSourceEvent(WindowRef window, fxwin::Window* source, const fxwin::Event& event)
{
    // A source's handler captures the window pointer and outlives DisposeWindow unless it is
    // detached. This check keeps its late events from reaching a freed window.
    if (!isWindow(window))
        return;
    // The offset is read at each event, so a source that moves keeps reporting in the right place.
    const fxwin::Rect place = source->frameInParent();
    dispatchPlatformEvent(window, event, place.x, place.y);
}

// The window-layer window that stands for a rectangle of a window.
class WindowRegion final : public fxwin::Window
{
public:
    // A region spanning top 50, left 100, bottom 150, right 300 covers x 100, y 50, width 200,
    // height 100 of the parent.
    WindowRegion(fxwin::Window* parent, const Rect& bounds)
        : parent_(parent), x_(bounds.left), y_(bounds.top), width_(bounds.right - bounds.left),
          height_(bounds.bottom - bounds.top)
    {
    }
    ~WindowRegion() override
    {
        if (surface_)
            cairo_surface_destroy(surface_);
    }

    bool isHeadless() const override { return parent_->isHeadless(); }
    int width() const override { return width_; }
    int height() const override { return height_; }
    // The sub-surface is made lazily. It is made again whenever the parent hands back a different
    // surface, as after a resize, so it never refers to a surface the parent has replaced.
    cairo_surface_t* surface() override
    {
        cairo_surface_t* whole = parent_->surface();
        if (whole == nullptr)
            return nullptr;
        if (surface_ == nullptr || whole != parentSurface_)
        {
            if (surface_)
                cairo_surface_destroy(surface_);
            // A rectangle surface shares the parent's pixels, so drawing into the region draws
            // straight into the window.
            surface_ = cairo_surface_create_for_rectangle(whole, x_, y_, width_, height_);
            parentSurface_ = whole;
        }
        return surface_;
    }
    uintptr_t nativeHandle() const override { return 0; }
    // Events arrive through the window the region belongs to.
    void setEventHandler(fxwin::EventHandler) override {}
    // Pumps the whole parent window, not only the region.
    int processEvents(double timeoutSeconds) override
    {
        return parent_->processEvents(timeoutSeconds);
    }
    // Takes the parent's event and moves it into region coordinates. The inverse of inject.
    bool takeEvent(uint32_t types, double timeoutSeconds, fxwin::Event& event,
                   uint32_t heldButtons) override
    {
        if (!parent_->takeEvent(types, timeoutSeconds, event, heldButtons))
            return false;
        event.x -= x_;
        event.y -= y_;
        event.rect.x -= x_;
        event.rect.y -= y_;
        return true;
    }
    // An empty rectangle means the whole region. For a region at (100, 50), the rectangle {2, 3,
    // 10, 10} is posted to the parent as {102, 53, 10, 10}.
    void postRedisplay(const fxwin::Rect& rect) override
    {
        const bool whole = rect.width <= 0 || rect.height <= 0;
        parent_->postRedisplay(
            whole ? fxwin::Rect{x_, y_, width_, height_}
                  : fxwin::Rect{rect.x + x_, rect.y + y_, rect.width, rect.height});
    }
    // A non-positive size is refused. A new size drops the sub-surface so the next surface() is
    // made at that size.
    fxwin::Status setSize(int width, int height) override
    {
        if (width <= 0 || height <= 0)
            return fxwin::Status::createFailed;
        width_ = width;
        height_ = height;
        dropSurface();
        return fxwin::Status::success;
    }
    fxwin::Status setPosition(int x, int y) override
    {
        x_ = x;
        y_ = y;
        dropSurface();
        return fxwin::Status::success;
    }
    // Resizes the parent window itself.
    fxwin::Status setParentSize(int width, int height) override
    {
        return parent_->setSize(width, height);
    }
    fxwin::Rect frameInParent() const override { return fxwin::Rect{x_, y_, width_, height_}; }
    // The parent's screen place plus the region's offset.
    fxwin::Rect frameOnScreen() const override
    {
        const fxwin::Rect outer = parent_->frameOnScreen();
        return fxwin::Rect{outer.x + x_, outer.y + y_, width_, height_};
    }
    void setCursor(fxwin::Cursor cursor) override { parent_->setCursor(cursor); }
    fxwin::Cursor cursor() const override { return parent_->cursor(); }
    // The parent's pointer, moved into region coordinates.
    fxwin::PointerState pointer() override
    {
        fxwin::PointerState state = parent_->pointer();
        state.x -= x_;
        state.y -= y_;
        return state;
    }
    bool isMapped() const override { return parent_->isMapped(); }
    void takeKeyboardFocus() override { parent_->takeKeyboardFocus(); }
    void flush() override { parent_->flush(); }
    // Moves the event back into the parent's coordinates before handing it on.
    fxwin::Status inject(const fxwin::Event& event) override
    {
        fxwin::Event moved = event;
        moved.x += x_;
        moved.y += y_;
        moved.rect.x += x_;
        moved.rect.y += y_;
        return parent_->inject(moved);
    }
    // Copies the region's pixels into an ARGB image of the region's size and writes that image,
    // not the parent's whole surface.
    fxwin::Status writePng(const std::string& path) override
    {
        cairo_surface_t* own = surface();
        if (own == nullptr)
            return fxwin::Status::createFailed;
        cairo_surface_flush(own);
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
        cairo_t* cr = cairo_create(image);
        cairo_set_source_surface(cr, own, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        const bool ok = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(image);
        return ok ? fxwin::Status::success : fxwin::Status::createFailed;
    }

private:
    void dropSurface()
    {
        if (surface_)
            cairo_surface_destroy(surface_);
        surface_ = nullptr;
    }

    // Not owned; the parent window must outlive the region.
    fxwin::Window* parent_;
    int x_, y_, width_, height_;
    cairo_surface_t* surface_ = nullptr;
    cairo_surface_t* parentSurface_ = nullptr;
};

// Deletes the control and every descendant. Each control's target goes with it, and so do its
// handlers. It neither takes the control out of its own parent nor touches the focus; callers do
// that first.
void disposeControlTree(ControlRef control)
{
    for (ControlRef child : control->children)
    {
        child->parent = nullptr;
        disposeControlTree(child);
    }
    control->children.clear();
    delete control;
}

} // namespace

OpaqueEventTargetRef::~OpaqueEventTargetRef()
{
    auto& live = TheToolbox().handlers;
    for (OpaqueEventHandlerRef* handler : handlers)
    {
        // Leaving a deleted handler in the toolbox's list would let RemoveEventHandler accept it.
        live.erase(std::remove(live.begin(), live.end(), handler), live.end());
        delete handler;
    }
}

// ---- Windows ----------------------------------------------------------------

OSStatus FxCreateWindowRef(fxwin::Window* platformWindow, UInt32 attributes, WindowRef* outWindow)
{
    if (platformWindow == nullptr || outWindow == nullptr)
        return paramErr;
    auto* window = new OpaqueWindowPtr;
    window->platform = platformWindow;
    window->attributes = attributes;
    // The lambda captures the raw wrapper pointer. DisposeWindow clears the handler before it
    // deletes the wrapper.
    platformWindow->setEventHandler([window](const fxwin::Event& event)
                                    { dispatchPlatformEvent(window, event, 0, 0); });
    // Registering the wrapper makes isWindow accept it from here on.
    TheToolbox().windows.push_back(window);
    *outWindow = window;
    return noErr;
}

void DisposeWindow(WindowRef window)
{
    if (!isWindow(window))
        return;
    // The closed event goes out while the window is still registered and its controls still exist,
    // so its handlers can query them.
    EventRef closed = makeEvent(kEventClassWindow, kEventWindowClosed);
    SetEventParameter(closed, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
    SendEventToEventTarget(closed, &window->target);
    ReleaseEvent(closed);

    Toolbox& toolbox = TheToolbox();
    toolbox.windows.erase(std::remove(toolbox.windows.begin(), toolbox.windows.end(), window),
                          toolbox.windows.end());
    // Cleared so that GetGlobalMouse never reads a freed window.
    if (toolbox.lastEventWindow == window)
        toolbox.lastEventWindow = nullptr;
    window->platform->setEventHandler(nullptr);
    // Deleting the wrapper afterwards destroys its target, which removes the window's own
    // handlers.
    if (window->root != nullptr)
        disposeControlTree(window->root);
    delete window;
}

fxwin::Window* FxGetWindowPlatformWindow(WindowRef window)
{
    return isWindow(window) ? window->platform : nullptr;
}

OSStatus FxAttachEventSource(WindowRef window, fxwin::Window* source,
                             std::function<void()> onExpose)
{
    if (!isWindow(window) || source == nullptr)
        return paramErr;
    // Replaces whatever handler the source had. With onExpose, only exposes are diverted to it;
    // every other event still goes through the window.
    source->setEventHandler(
        [window, source, onExpose = std::move(onExpose)](const fxwin::Event& event)
        {
            if (onExpose && event.type == fxwin::EventType::expose)
                onExpose();
            else
                handleSourceEvent(window, source, event);
        });
    return noErr;
}

void FxDetachEventSource(fxwin::Window* source)
{
    if (source != nullptr)
        source->setEventHandler(nullptr);
}

std::unique_ptr<fxwin::Window> FxCreateWindowRegion(WindowRef window, const Rect& bounds)
{
    // Only refuses a window that has no surface at the time of the call. The bounds are used as
    // given.
    if (!isWindow(window) || window->platform->surface() == nullptr)
        return nullptr;
    return std::make_unique<WindowRegion>(window->platform, bounds);
}

OSStatus GetWindowAttributes(WindowRef window, UInt32* outAttributes)
{
    if (!isWindow(window))
        return errInvalidWindowRef;
    if (outAttributes == nullptr)
        return paramErr;
    *outAttributes = window->attributes;
    return noErr;
}

EventTargetRef GetWindowEventTarget(WindowRef window)
{
    return isWindow(window) ? &window->target : nullptr;
}

// An unknown window gives the empty rectangle, and the buffer is still returned.
Rect* GetWindowPortBounds(WindowRef window, Rect* outBounds)
{
    if (outBounds == nullptr)
        return nullptr;
    *outBounds = Rect{0, 0, 0, 0};
    if (isWindow(window))
    {
        outBounds->bottom = clampShort(window->platform->height());
        outBounds->right = clampShort(window->platform->width());
    }
    return outBounds;
}

OSStatus FxGetWindowGlobalPortOrigin(WindowRef window, Point* outOrigin)
{
    if (!isWindow(window))
        return errInvalidWindowRef;
    if (outOrigin == nullptr)
        return paramErr;
    // Point holds v before h, so y comes first.
    const fxwin::Rect screen = window->platform->frameOnScreen();
    *outOrigin = Point{clampShort(screen.y), clampShort(screen.x)};
    return noErr;
}

// The update flag is ignored, and no redisplay is posted here.
OSStatus SizeWindow(WindowRef window, short width, short height, Boolean)
{
    if (!isWindow(window))
        return errInvalidWindowRef;
    return window->platform->setSize(width, height) == fxwin::Status::success ? noErr : paramErr;
}

OSStatus ClearKeyboardFocus(WindowRef window)
{
    if (!isWindow(window))
        return errInvalidWindowRef;
    window->focus = nullptr;
    return noErr;
}

ControlRef FxGetKeyboardFocus(WindowRef window)
{
    return isWindow(window) ? window->focus : nullptr;
}

// The part is ignored. A control of another window is refused, and null clears the focus.
OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, short)
{
    if (!isWindow(window))
        return errInvalidWindowRef;
    if (control != nullptr && control->window != window)
        return errUnknownControl;
    window->focus = control;
    return noErr;
}

// The root's bounds are refreshed from the window's size on every call.
OSStatus GetRootControl(WindowRef window, ControlRef* outControl)
{
    if (!isWindow(window))
        return errInvalidWindowRef;
    if (outControl == nullptr)
        return paramErr;
    if (window->root == nullptr)
    {
        window->root = new OpaqueControlRef;
        window->root->window = window;
    }
    GetWindowPortBounds(window, &window->root->bounds);
    *outControl = window->root;
    return noErr;
}

// ---- Controls ---------------------------------------------------------------

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32, ControlRef* outControl)
{
    // The feature flags are ignored; every control accepts embedded controls.
    if (outControl == nullptr || bounds == nullptr)
        return paramErr;
    ControlRef root = nullptr;
    const OSStatus status = GetRootControl(window, &root);
    if (status != noErr)
        return status;
    auto* control = new OpaqueControlRef;
    control->window = window;
    control->bounds = *bounds;
    control->parent = root;
    // New panes go last among the root's children, so they lie on top of earlier ones.
    root->children.push_back(control);
    *outControl = control;
    return noErr;
}

void DisposeControl(ControlRef control)
{
    // A control goes with its window: disposing of it afterwards is harmless.
    if (control == nullptr || !isLiveControl(control) || control == control->window->root)
        return;
    // The focus is cleared before the tree is deleted, so FxGetKeyboardFocus cannot hand back a
    // freed control.
    forgetFocus(control->window, control);
    detach(control);
    disposeControlTree(control);
}

OSStatus EmbedControl(ControlRef control, ControlRef container)
{
    if (control == nullptr || container == nullptr || control == container)
        return errUnknownControl;
    // Refusing a container that lies inside the control keeps the tree free of cycles.
    if (control->window != container->window || isControlOf(container, control))
        return paramErr;
    // Detaching first moves the control rather than listing it twice. Embedding it again in the
    // same container moves it to the top.
    detach(control);
    control->parent = container;
    container->children.push_back(control);
    return noErr;
}

OSStatus HIViewAddSubview(HIViewRef parent, HIViewRef child)
{
    // The arguments are swapped relative to EmbedControl.
    return EmbedControl(child, parent);
}

HIViewRef HIViewGetSuperview(HIViewRef view)
{
    return view != nullptr ? view->parent : nullptr;
}

WindowRef GetControlOwner(ControlRef control)
{
    return control != nullptr ? control->window : nullptr;
}

EventTargetRef GetControlEventTarget(ControlRef control)
{
    return control != nullptr ? &control->target : nullptr;
}

Rect* GetControlBounds(ControlRef control, Rect* outBounds)
{
    if (outBounds == nullptr)
        return nullptr;
    // The root always reports the window's current size, whatever its stored bounds hold.
    if (control == nullptr)
        *outBounds = Rect{0, 0, 0, 0};
    else if (control == control->window->root)
        GetWindowPortBounds(control->window, outBounds);
    else
        *outBounds = control->bounds;
    return outBounds;
}

void SizeControl(ControlRef control, short width, short height)
{
    if (control == nullptr)
        return;
    // A negative size becomes zero. With left 10 and width 50, right becomes 60.
    control->bounds.right = clampShort(control->bounds.left + std::max<int>(width, 0));
    control->bounds.bottom = clampShort(control->bounds.top + std::max<int>(height, 0));
    // A control that changes size is drawn again.
    if (width > 0 && height > 0 && isWindow(control->window))
        control->window->platform->postRedisplay(
            fxwin::Rect{control->bounds.left, control->bounds.top, width, height});
}

void MoveControl(ControlRef control, short left, short top)
{
    if (control == nullptr)
        return;
    // The size is kept. Controls embedded in this one keep their own window bounds and do not move
    // with it.
    const int width = control->bounds.right - control->bounds.left;
    const int height = control->bounds.bottom - control->bounds.top;
    control->bounds = Rect{top, left, clampShort(top + height), clampShort(left + width)};
}

OSStatus HIViewGetFrame(HIViewRef view, HIRect* outFrame)
{
    if (view == nullptr || outFrame == nullptr)
        return paramErr;
    // With bounds at left 30, top 40 inside a parent at left 10, top 20, the frame origin is (20,
    // 20).
    Rect bounds;
    GetControlBounds(view, &bounds);
    Rect parent = {0, 0, 0, 0};
    if (view->parent != nullptr)
        GetControlBounds(view->parent, &parent);
    *outFrame = HIRect{{static_cast<float>(bounds.left - parent.left),
                        static_cast<float>(bounds.top - parent.top)},
                       {static_cast<float>(bounds.right - bounds.left),
                        static_cast<float>(bounds.bottom - bounds.top)}};
    return noErr;
}

OSStatus HIViewGetBounds(HIViewRef view, HIRect* outBounds)
{
    if (view == nullptr || outBounds == nullptr)
        return paramErr;
    Rect bounds;
    GetControlBounds(view, &bounds);
    *outBounds = HIRect{view->boundsOrigin,
                        {static_cast<float>(bounds.right - bounds.left),
                         static_cast<float>(bounds.bottom - bounds.top)}};
    return noErr;
}

OSStatus HIViewSetBoundsOrigin(HIViewRef view, float x, float y)
{
    if (view == nullptr)
        return paramErr;
    view->boundsOrigin = HIPoint{x, y};
    return noErr;
}

OSStatus HIViewScrollRect(HIViewRef view, const HIRect*, float, float)
{
    // The rectangle and deltas are ignored; the whole view is drawn again.
    return HIViewSetNeedsDisplay(view, true);
}

OSStatus HIViewSetNeedsDisplay(HIViewRef view, Boolean needsDisplay)
{
    if (view == nullptr)
        return paramErr;
    // False is a no-op, and a control of a disposed window posts nothing.
    if (needsDisplay && isWindow(view->window))
    {
        Rect bounds;
        GetControlBounds(view, &bounds);
        view->window->platform->postRedisplay(fxwin::Rect{
            bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top});
    }
    return noErr;
}

// ---- Events -----------------------------------------------------------------

OSStatus CreateEvent(void*, UInt32 eventClass, UInt32 kind, EventTime, UInt32, EventRef* outEvent)
{
    // The allocator, time and attributes are ignored.
    if (outEvent == nullptr)
        return paramErr;
    auto* event = new OpaqueEventRef;
    event->eventClass = eventClass;
    event->kind = kind;
    *outEvent = event;
    return noErr;
}

EventRef RetainEvent(EventRef event)
{
    if (event != nullptr)
        ++event->references;
    return event;
}

void ReleaseEvent(EventRef event)
{
    if (event != nullptr && --event->references == 0)
        delete event;
}

UInt32 GetEventClass(EventRef event)
{
    return event != nullptr ? event->eventClass : 0;
}

UInt32 GetEventKind(EventRef event)
{
    return event != nullptr ? event->kind : 0;
}

OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, UInt32 size,
                           const void* data)
{
    if (event == nullptr || (data == nullptr && size != 0))
        return paramErr;
    // The bytes are copied, so the caller's buffer may go away after the call.
    OpaqueEventRef::Parameter parameter{type, {}};
    const auto* bytes = static_cast<const unsigned char*>(data);
    parameter.bytes.assign(bytes, bytes + size);
    event->parameters[name] = std::move(parameter);
    return noErr;
}

OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* outType, UInt32 bufferSize, UInt32* outActualSize,
                           void* outData)
{
    if (event == nullptr)
        return paramErr;
    const auto found = event->parameters.find(name);
    if (found == event->parameters.end())
        return eventParameterNotFoundErr;
    const OpaqueEventRef::Parameter& parameter = found->second;
    // The type must match exactly unless typeWildCard is asked for.
    if (desiredType != typeWildCard && desiredType != parameter.type)
        return eventParameterNotFoundErr;
    if (outType != nullptr)
        *outType = parameter.type;
    const auto size = static_cast<UInt32>(parameter.bytes.size());
    // The full size is reported even when the buffer is smaller. A caller can compare it with
    // bufferSize to see that the copy was cut short.
    if (outActualSize != nullptr)
        *outActualSize = size;
    if (outData != nullptr)
        std::memcpy(outData, parameter.bytes.data(), std::min(size, bufferSize));
    return noErr;
}

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, UInt32 count,
                             const EventTypeSpec* types, void* userData,
                             EventHandlerRef* outHandler)
{
    if (target == nullptr)
        return errInvalidEventTarget;
    if (handler == nullptr || (count > 0 && types == nullptr))
        return paramErr;
    auto* installed = new OpaqueEventHandlerRef;
    installed->target = target;
    installed->proc = handler;
    installed->userData = userData;
    // A zero count is allowed. Installing the same function twice makes two separate handlers.
    installed->types.assign(types, types + count);
    target->handlers.push_back(installed);
    TheToolbox().handlers.push_back(installed);
    if (outHandler != nullptr)
        *outHandler = installed;
    return noErr;
}

OSStatus AddEventTypesToHandler(EventHandlerRef handler, UInt32 count, const EventTypeSpec* types)
{
    const auto& live = TheToolbox().handlers;
    if (std::find(live.begin(), live.end(), handler) == live.end() ||
        (count > 0 && types == nullptr))
        return paramErr;
    // Types the handler already has are skipped, so repeating a call adds nothing.
    for (UInt32 i = 0; i < count; ++i)
        if (!handler->wants(types[i].eventClass, types[i].eventKind))
            handler->types.push_back(types[i]);
    return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef handler)
{
    auto& live = TheToolbox().handlers;
    // The pointer is found in the live list before it is dereferenced, so a handler that went with
    // its target answers paramErr.
    const auto known = std::find(live.begin(), live.end(), handler);
    if (handler == nullptr || known == live.end())
        return paramErr;
    live.erase(known);
    auto& handlers = handler->target->handlers;
    const auto found = std::find(handlers.begin(), handlers.end(), handler);
    if (found == handlers.end())
        return paramErr;
    handlers.erase(found);
    delete handler;
    return noErr;
}

UInt32 FxCountEventHandlers(EventTargetRef target)
{
    return target != nullptr ? static_cast<UInt32>(target->handlers.size()) : 0;
}

OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target)
{
    if (event == nullptr || target == nullptr)
        return paramErr;
    // The dispatcher routes only window draw events that name a registered window. A missing area
    // means the whole window, and every other event is not handled.
    if (target == &TheToolbox().dispatcher)
    {
        WindowRef window = nullptr;
        if (event->eventClass == kEventClassWindow &&
            (event->kind == kEventWindowUpdate || event->kind == kEventWindowDrawContent) &&
            GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof window,
                              nullptr, &window) == noErr &&
            isWindow(window))
        {
            Rect area;
            if (GetEventParameter(event, kEventParamRgnHandle, typeQDRectangle, nullptr,
                                  sizeof area, nullptr, &area) != noErr)
                GetWindowPortBounds(window, &area);
            return dispatchDraw(window, area, event->kind);
        }
        return eventNotHandledErr;
    }
    // Held for the whole dispatch, so a handler that releases the event cannot free it under the
    // loop.
    RetainEvent(event);
    // When no handler wants the event, the answer is eventNotHandledErr.
    OSStatus result = eventNotHandledErr;
    // Newest first; a handler removed by an earlier one is skipped.
    const std::vector<OpaqueEventHandlerRef*> snapshot = target->handlers;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    {
        const auto& live = target->handlers;
        if (std::find(live.begin(), live.end(), *it) == live.end())
            continue;
        if (!(*it)->wants(event->eventClass, event->kind))
            continue;
        result = (*it)->proc(nullptr, event, (*it)->userData);
        if (result != eventNotHandledErr)
            break;
    }
    ReleaseEvent(event);
    return result;
}

EventTargetRef GetEventDispatcherTarget()
{
    return &TheToolbox().dispatcher;
}

EventQueueRef GetCurrentEventQueue()
{
    // A single queue; any address stands for it.
    static int queue = 0;
    return reinterpret_cast<EventQueueRef>(&queue);
}

EventRef AcquireFirstMatchingEventInQueue(EventQueueRef, UInt32 count, const EventTypeSpec* types,
                                          UInt32)
{
    if (types == nullptr)
        return nullptr;
    UInt32 kind = 0;
    // The first draw kind in `types` is chosen, and the returned event carries that kind.
    for (UInt32 i = 0; i < count && kind == 0; ++i)
        if (types[i].eventClass == kEventClassWindow &&
            (types[i].eventKind == kEventWindowUpdate ||
             types[i].eventKind == kEventWindowDrawContent))
            kind = types[i].eventKind;
    if (kind == 0)
        return nullptr;
    // At most one pending expose is taken, from the first registered window that has one. Taking
    // it consumes it, so the window layer will not dispatch it again. Events of attached sources
    // are not looked at.
    const std::vector<WindowRef> windows = TheToolbox().windows;
    for (WindowRef window : windows)
    {
        fxwin::Event pending;
        if (!window->platform->takeEvent(fxwin::eventBit(fxwin::EventType::expose), 0.0, pending))
            continue;
        Rect area;
        if (pending.rect.width <= 0 || pending.rect.height <= 0)
            GetWindowPortBounds(window, &area);
        else
            area = Rect{clampShort(pending.rect.y), clampShort(pending.rect.x),
                        clampShort(pending.rect.y + pending.rect.height),
                        clampShort(pending.rect.x + pending.rect.width)};
        EventRef event = makeEvent(kEventClassWindow, kind);
        SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
        SetEventParameter(event, kEventParamRgnHandle, typeQDRectangle, sizeof area, &area);
        return event;
    }
    return nullptr;
}

// ---- Event loop and timers --------------------------------------------------

EventLoopRef GetMainEventLoop()
{
    return &TheToolbox().mainLoop;
}

EventLoopRef GetCurrentEventLoop()
{
    return &TheToolbox().mainLoop;
}

OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval firstDelay,
                               EventTimerInterval interval, EventLoopTimerUPP proc, void* userData,
                               EventLoopTimerRef* outTimer)
{
    if (loop == nullptr || proc == nullptr)
        return paramErr;
    auto* timer = new OpaqueEventLoopTimerRef;
    timer->proc = proc;
    timer->userData = userData;
    // A negative or zero interval makes a one-shot, and a negative delay fires on the next pass.
    timer->interval = interval > 0.0 ? interval : 0.0;
    timer->next = now() + (firstDelay > 0.0 ? firstDelay : 0.0);
    TheToolbox().timers.push_back(timer);
    if (outTimer != nullptr)
        *outTimer = timer;
    return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer)
{
    auto& timers = TheToolbox().timers;
    const auto found = std::find(timers.begin(), timers.end(), timer);
    if (timer == nullptr || found == timers.end())
        return paramErr;
    timers.erase(found);
    delete timer;
    return noErr;
}

OSStatus FxInstallEventPump(FxEventPumpProc proc, void* userData, FxEventPumpRef* outPump)
{
    if (proc == nullptr || outPump == nullptr)
        return paramErr;
    auto* pump = new OpaqueFxEventPump{proc, userData};
    TheToolbox().pumps.push_back(pump);
    *outPump = pump;
    return noErr;
}

OSStatus FxRemoveEventPump(FxEventPumpRef pump)
{
    auto& pumps = TheToolbox().pumps;
    const auto found = std::find(pumps.begin(), pumps.end(), pump);
    if (pump == nullptr || found == pumps.end())
        return paramErr;
    pumps.erase(found);
    delete pump;
    return noErr;
}

UInt32 FxCountEventLoopTimers()
{
    return static_cast<UInt32>(TheToolbox().timers.size());
}

namespace
{

// Fires every timer that is due; answers when the next one is.
double fireTimers()
{
    const std::vector<EventLoopTimerRef> snapshot = TheToolbox().timers;
    for (EventLoopTimerRef timer : snapshot)
    {
        // The snapshot lets a callback install or remove timers. A removed timer fails isTimer and
        // is skipped.
        if (!isTimer(timer) || now() < timer->next)
            continue;
        // A timer without an interval fires once.
        timer->next = timer->interval > 0.0 ? now() + timer->interval
                                            : std::numeric_limits<double>::infinity();
        timer->proc(timer, timer->userData);
    }
    // Infinity when no timer is installed.
    double next = std::numeric_limits<double>::infinity();
    for (EventLoopTimerRef timer : TheToolbox().timers)
        next = std::min(next, timer->next);
    return next;
}

void pumpWindows()
{
    const std::vector<WindowRef> windows = TheToolbox().windows;
    for (WindowRef window : windows)
        if (isWindow(window))
            window->platform->processEvents(0.0);
    const std::vector<FxEventPumpRef> pumps = TheToolbox().pumps;
    for (FxEventPumpRef pump : pumps)
    {
        // A pump removed by an earlier pump on the same pass is skipped.
        const auto& live = TheToolbox().pumps;
        if (std::find(live.begin(), live.end(), pump) != live.end())
            pump->proc(pump->userData);
    }
}

} // namespace

OSStatus RunCurrentEventLoop(EventTimeout seconds)
{
    // A negative timeout counts as zero, so kEventDurationForever runs a single pass.
    const double deadline = now() + (seconds > 0.0 ? seconds : 0.0);
    for (;;)
    {
        const double nextTimer = fireTimers();
        pumpWindows();
        const double current = now();
        // The deadline is checked after a full pass, so even zero seconds fires due timers and
        // pumps every window once.
        if (current >= deadline)
            return noErr;
        // Sleeps at most 2 ms between passes. With 10 ms left and a timer due in 5 ms, the wait is
        // 2 ms.
        const double wait = std::min({deadline - current, nextTimer - current, 0.002});
        if (wait > 0.0)
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
}

void GetGlobalMouse(Point* outPoint)
{
    if (outPoint == nullptr)
        return;
    *outPoint = Point{0, 0};
    Toolbox& toolbox = TheToolbox();
    // The last window that got an event, else the first registered one; with no window the answer
    // is (0, 0).
    WindowRef window = toolbox.lastEventWindow;
    if (window == nullptr && !toolbox.windows.empty())
        window = toolbox.windows.front();
    if (window == nullptr)
        return;
    const fxwin::PointerState pointer = window->platform->pointer();
    // The pointer is in window coordinates; adding the window's screen origin gives screen
    // coordinates.
    const fxwin::Rect screen = window->platform->frameOnScreen();
    *outPoint = Point{clampShort(pointer.y + screen.y), clampShort(pointer.x + screen.x)};
}
