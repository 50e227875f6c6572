// X11 backend: a window of its own (child of a host's window, or top-level)
// on its own display connection, drawn through a cairo Xlib surface.
#include "fxwindow/window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <poll.h>
#include <unistd.h>

// Xlib's Status macro would hide the layer's own Status.
#undef Status

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace fxwin
{
namespace
{

// X errors caused by this layer's requests must reach neither the host's
// error handler nor Xlib's default one, which ends the process: a host that
// destroys its window before closing the editor takes the editor's window
// with it, and the next request about that window fails.
//
// Xlib has a single, process-wide error handler. Taking it over for as long
// as a window lives would take it from a host that relies on its own, so
// every entry into Xlib made here runs inside an ErrorTrap instead: the
// outermost trap of a thread installs the layer's handler, syncs its
// connection on the way out (so that the errors of the requests made inside
// arrive while the handler is still in place) and puts the previous handler
// back. Every window has a connection of its own, registered here; errors of
// any other connection (a host thread using its own) are handed on to the
// handler that was in place before. What no trap can stop is a host thread
// that swaps the handler itself at the very moment a trap is open.
struct Connection
{
    Display* display;
    unsigned char lastError; // 0: none since the last look
    XID lastResource;
};

std::mutex gConnectionsLock;
std::vector<Connection> gConnections;
XErrorHandler gPreviousHandler = nullptr;
int gOpenTraps = 0; // nested and on every thread: the handler goes back at 0

int trapHandler(Display* display, XErrorEvent* error)
{
    {
        const std::lock_guard<std::mutex> hold(gConnectionsLock);
        for (Connection& connection : gConnections)
        {
            if (connection.display != display)
                continue;
            connection.lastError = error->error_code;
            connection.lastResource = error->resourceid;
            return 0;
        }
    }
    return gPreviousHandler ? gPreviousHandler(display, error) : 0;
}

void registerConnection(Display* display)
{
    const std::lock_guard<std::mutex> hold(gConnectionsLock);
    gConnections.push_back(Connection{display, 0, 0});
}

// The last error on `display` since the previous call, and its resource.
unsigned char takeError(Display* display, XID* resource = nullptr)
{
    const std::lock_guard<std::mutex> hold(gConnectionsLock);
    for (Connection& connection : gConnections)
    {
        if (connection.display != display)
            continue;
        const unsigned char code = connection.lastError;
        if (resource)
            *resource = connection.lastResource;
        connection.lastError = 0;
        return code;
    }
    return 0;
}

class ErrorTrap
{
public:
    explicit ErrorTrap(Display* display) : display_(display)
    {
        const std::lock_guard<std::mutex> hold(gConnectionsLock);
        if (gOpenTraps++ == 0)
            gPreviousHandler = XSetErrorHandler(trapHandler);
    }
    ~ErrorTrap()
    {
        if (display_)
            sync(display_);
        const std::lock_guard<std::mutex> hold(gConnectionsLock);
        if (--gOpenTraps == 0)
        {
            XSetErrorHandler(gPreviousHandler);
            gPreviousHandler = nullptr;
        }
    }
    // Syncs now and answers the last error on the connection (0: none) and
    // the resource it was about.
    unsigned char settle(XID* resource)
    {
        sync(display_);
        return takeError(display_, resource);
    }
    // For a trap around XCloseDisplay, which syncs by itself.
    void forgetDisplay() { display_ = nullptr; }

    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    // A round trip only when the server has not yet answered every request
    // made so far: once it has, their errors have all been handled.
    static void sync(Display* display)
    {
        if (LastKnownRequestProcessed(display) + 1 != NextRequest(display))
            XSync(display, False);
    }

    Display* display_;
};

// Opening a connection costs a dozen round trips, and cairo builds its
// state for a connection (the server's picture formats, its shared-memory
// pool, the images it has sent) anew for each one. The windows made on a
// thread share one connection instead, opened with the first of them and
// kept for the life of the process, so that an editor opened again finds it
// ready. Its queue holds the events of all of them: each window takes only
// its own, and those of windows already gone.
//
// A kept connection is never closed: closing talks to the server, which may
// be gone by then (a host that ran a private server stops it before it
// exits), or may be the parent's (a forked child inherits the connection).
// One whose server hung up, or that a forked child inherited, is left alone
// and a new one opened in its place.
struct SharedConnection
{
    enum AtomIndex
    {
        kDeleteWindow,
        kXdndAware,
        kXdndEnter,
        kXdndPosition,
        kXdndStatus,
        kXdndLeave,
        kXdndDrop,
        kXdndFinished,
        kXdndSelection,
        kXdndTypeList,
        kXdndActionCopy,
        kDropProperty,
        kUriList,
        kPlainUtf8,
        kUtf8String,
        kPlainText,
        kXEmbed,
        kXEmbedInfo,
        kAtomCount
    };

    Display* display = nullptr;
    std::string name;  // the display it was asked for (DISPLAY at the time)
    pid_t process = 0; // the process that opened it
    Atom atoms[kAtomCount] = {};
    struct Made
    {
        ::Window window;
        ::Window parent; // 0: a top-level window
    };
    std::vector<Made> windows; // the live windows made on this connection, oldest first

    bool owns(::Window window) const
    {
        for (const Made& live : windows)
        {
            if (live.window == window)
                return true;
        }
        return false;
    }

    void forget(::Window window)
    {
        for (auto it = windows.begin(); it != windows.end(); ++it)
        {
            if (it->window == window)
            {
                windows.erase(it);
                return;
            }
        }
    }

    // Usable here: opened by this process, to the display DISPLAY names,
    // and not hung up by the server (a look at the socket, no round trip).
    bool usable(const std::string& wanted) const
    {
        if (process != getpid() || name != wanted)
            return false;
        pollfd descriptor = {ConnectionNumber(display), 0, 0};
        return poll(&descriptor, 1, 0) == 0 || (descriptor.revents & (POLLHUP | POLLERR)) == 0;
    }
};

std::mutex gKeptLock;
std::vector<std::unique_ptr<SharedConnection>> gKept;       // every connection ever opened
thread_local SharedConnection* gThreadConnection = nullptr; // the calling thread's, once opened

// The calling thread's connection to the display DISPLAY names; null when
// no X server can be reached.
SharedConnection* threadConnection()
{
    const std::string name = XDisplayName(nullptr);
    if (gThreadConnection && gThreadConnection->usable(name))
        return gThreadConnection;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    auto connection = std::make_unique<SharedConnection>();
    connection->display = display;
    connection->name = name;
    connection->process = getpid();
    registerConnection(display);
    // One round trip for every atom the windows use.
    static const char* const kNames[SharedConnection::kAtomCount] = {
        "WM_DELETE_WINDOW", "XdndAware",
        "XdndEnter",        "XdndPosition",
        "XdndStatus",       "XdndLeave",
        "XdndDrop",         "XdndFinished",
        "XdndSelection",    "XdndTypeList",
        "XdndActionCopy",   "FX_WINDOW_DROP",
        "text/uri-list",    "text/plain;charset=utf-8",
        "UTF8_STRING",      "text/plain",
        "_XEMBED",          "_XEMBED_INFO"};
    XInternAtoms(display, const_cast<char**>(kNames), SharedConnection::kAtomCount, False,
                 connection->atoms);
    gThreadConnection = connection.get();
    const std::lock_guard<std::mutex> hold(gKeptLock);
    gKept.push_back(std::move(connection));
    return gThreadConnection;
}

uint32_t translateState(unsigned int xstate)
{
    uint32_t state = 0;
    if (xstate & ShiftMask)
        state |= kShift;
    if (xstate & ControlMask)
        state |= kControl;
    if (xstate & Mod1Mask)
        state |= kAlt;
    if (xstate & Mod4Mask)
        state |= kSuper;
    if (xstate & Button1Mask)
        state |= kButton1;
    if (xstate & Button2Mask)
        state |= kButton2;
    if (xstate & Button3Mask)
        state |= kButton3;
    return state;
}

unsigned int cursorShape(Cursor cursor)
{
    switch (cursor)
    {
    case Cursor::watch:
        return XC_watch;
    case Cursor::resizeLeftRight:
        return XC_sb_h_double_arrow;
    case Cursor::resizeUpDown:
        return XC_sb_v_double_arrow;
    case Cursor::cross:
        return XC_crosshair;
    case Cursor::copyArrow:
        return XC_plus;
    case Cursor::notAllowed:
        return XC_X_cursor;
    case Cursor::openHand:
        return XC_hand2;
    case Cursor::arrow:
        break;
    }
    return XC_left_ptr;
}

// The one function that turns an X event into the layer's event.
Event translate(Display* display, XEvent& xevent)
{
    Event event;
    switch (xevent.type)
    {
    case Expose:
        event.type = EventType::expose;
        event.rect =
            Rect{xevent.xexpose.x, xevent.xexpose.y, xevent.xexpose.width, xevent.xexpose.height};
        break;
    case ButtonPress:
    case ButtonRelease:
    {
        const XButtonEvent& b = xevent.xbutton;
        event.x = b.x;
        event.y = b.y;
        event.state = translateState(b.state);
        event.time = static_cast<uint32_t>(b.time);
        if (b.button >= 4 && b.button <= 7)
        {
            // Wheel steps arrive as press/release pairs; the press carries them.
            if (xevent.type == ButtonRelease)
                break;
            event.type = EventType::scroll;
            event.dy = b.button == 4 ? 1.0 : b.button == 5 ? -1.0 : 0.0;
            event.dx = b.button == 6 ? -1.0 : b.button == 7 ? 1.0 : 0.0;
            break;
        }
        event.type = xevent.type == ButtonPress ? EventType::buttonPress : EventType::buttonRelease;
        event.button = static_cast<int>(b.button);
        break;
    }
    case MotionNotify:
        event.type = EventType::motion;
        event.x = xevent.xmotion.x;
        event.y = xevent.xmotion.y;
        event.state = translateState(xevent.xmotion.state);
        event.time = static_cast<uint32_t>(xevent.xmotion.time);
        break;
    case KeyPress:
    case KeyRelease:
    {
        XKeyEvent& k = xevent.xkey;
        event.type = xevent.type == KeyPress ? EventType::keyPress : EventType::keyRelease;
        event.x = k.x;
        event.y = k.y;
        event.state = translateState(k.state);
        event.keycode = k.keycode;
        event.time = static_cast<uint32_t>(k.time);
        KeySym keysym = XLookupKeysym(&k, 0);
        // Keypad keys count by their digit meaning, whatever Num Lock says.
        const KeySym numeric = XLookupKeysym(&k, 1);
        if (IsKeypadKey(numeric))
            keysym = numeric;
        event.keysym = static_cast<uint32_t>(keysym);
        char text[8] = {};
        KeySym ignored = 0;
        XKeyEvent plain = k;
        plain.state &= ~(ControlMask | Mod1Mask | Mod4Mask);
        if (XLookupString(&plain, text, sizeof text, &ignored, nullptr) == 1)
            event.character = static_cast<unsigned char>(text[0]);
        (void)display;
        break;
    }
    case EnterNotify:
    case LeaveNotify:
        event.type = xevent.type == EnterNotify ? EventType::enter : EventType::leave;
        event.x = xevent.xcrossing.x;
        event.y = xevent.xcrossing.y;
        event.state = translateState(xevent.xcrossing.state);
        break;
    case FocusIn:
        event.type = EventType::focusIn;
        break;
    case FocusOut:
        event.type = EventType::focusOut;
        break;
    case ConfigureNotify:
        event.type = EventType::configure;
        event.rect = Rect{xevent.xconfigure.x, xevent.xconfigure.y, xevent.xconfigure.width,
                          xevent.xconfigure.height};
        break;
    default:
        break;
    }
    return event;
}

class X11Window final : public Window
{
public:
    ~X11Window() override
    {
        if (!display_)
            return;
        // The window may be gone with its parent, and with it what cairo
        // made for it.
        ErrorTrap trap(display_);
        if (surface_)
            cairo_surface_destroy(surface_);
        if (cursorHandle_)
            XFreeCursor(display_, cursorHandle_);
        if (window_ && !gone_)
        {
            XDestroyWindow(display_, window_);
            // What the server still sends about the window (its DestroyNotify
            // at least) must not wait in the shared queue.
            XSync(display_, False);
            XEvent ignored;
            while (XCheckIfEvent(display_, &ignored, isAbout, reinterpret_cast<XPointer>(&window_)))
            {
            }
        }
        connection_->forget(window_);
    }

    Status create(uintptr_t parent, int width, int height, const std::string& title)
    {
        connection_ = threadConnection();
        if (!connection_)
            return Status::noDisplay;
        display_ = connection_->display;
        width_ = width > 0 ? width : 1;
        height_ = height > 0 ? height : 1;
        const int screen = DefaultScreen(display_);
        ::Window parentWindow =
            parent ? static_cast<::Window>(parent) : RootWindow(display_, screen);
        ErrorTrap trap(display_);
        parent_ = static_cast<::Window>(parent);
        visual_ = DefaultVisual(display_, screen);
        XSetWindowAttributes attributes = {};
        attributes.background_pixel = BlackPixel(display_, screen);
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | KeyPressMask | KeyReleaseMask |
                                EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                                StructureNotifyMask;
        // A parent that is not a window fails the creation; the one round
        // trip at the end tells (no request asks about it first).
        window_ = XCreateWindow(display_, parentWindow, 0, 0, static_cast<unsigned>(width_),
                                static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        if (!window_)
            return Status::createFailed;
        connection_->windows.push_back({window_, static_cast<::Window>(parent)});
        if (!parent)
        {
            XStoreName(display_, window_, title.c_str());
            deleteAtom_ = connection_->atoms[SharedConnection::kDeleteWindow];
            XSetWMProtocols(display_, window_, &deleteAtom_, 1);
        }
        initDragAndDrop();
        initEmbedding();
        surface_ = cairo_xlib_surface_create(display_, window_, visual_, width_, height_);
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
            return Status::createFailed;
        XMapWindow(display_, window_);
        // A bad parent, or one that went away meanwhile.
        XID resource = 0;
        if (trap.settle(&resource) != 0)
        {
            gone_ = true;
            return Status::badParent;
        }
        return Status::success;
    }

    bool isHeadless() const override { return false; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    cairo_surface_t* surface() override { return surface_; }
    uintptr_t nativeHandle() const override { return static_cast<uintptr_t>(window_); }
    void setEventHandler(EventHandler handler) override { handler_ = std::move(handler); }

    int processEvents(double timeoutSeconds) override
    {
        ErrorTrap trap(display_);
        XEvent xevent;
        bool have = nextOwnEvent(xevent);
        if (!have && timeoutSeconds > 0)
        {
            waitReadable(timeoutSeconds);
            have = nextOwnEvent(xevent);
        }
        int dispatched = 0;
        for (; have; have = nextOwnEvent(xevent))
        {
            if (xevent.xany.window != window_)
                continue; // a window that is gone
            if (xevent.type == DestroyNotify && xevent.xdestroywindow.window == window_)
            {
                markGone();
                continue;
            }
            if (xevent.type == ClientMessage && handleDragAndDrop(xevent.xclient))
            {
                ++dispatched;
                continue;
            }
            if (xevent.type == ClientMessage && xevent.xclient.message_type == xembedAtom_)
            {
                Event focus;
                if (translateEmbedding(xevent.xclient, focus))
                {
                    deliver(focus);
                    ++dispatched;
                }
                continue;
            }
            if (xevent.type == ClientMessage &&
                static_cast<Atom>(xevent.xclient.data.l[0]) == deleteAtom_)
            {
                Event close;
                close.type = EventType::close;
                deliver(close);
                ++dispatched;
                continue;
            }
            Event event = translate(display_, xevent);
            if (event.type == EventType::none)
                continue;
            if (event.type == EventType::configure)
            {
                noteSize(event.rect.width, event.rect.height);
            }
            deliver(event);
            ++dispatched;
        }
        settle(trap);
        if (gone_ && !goneReported_)
        {
            goneReported_ = true;
            Event gone;
            gone.type = EventType::destroyed;
            deliver(gone);
            ++dispatched;
        }
        return dispatched;
    }

    bool takeEvent(uint32_t types, double timeoutSeconds, Event& event,
                   uint32_t heldButtons) override
    {
        const auto start = std::chrono::steady_clock::now();
        for (;;)
        {
            if (gone_)
                return false;
            XEvent xevent;
            Match match{this, types, heldButtons};
            ErrorTrap trap(display_);
            if (XCheckIfEvent(display_, &xevent, matches, reinterpret_cast<XPointer>(&match)))
            {
                event = translate(display_, xevent);
                return true;
            }
            settle(trap);
            double left = 0.05;
            if (timeoutSeconds >= 0)
            {
                const double spent =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (spent >= timeoutSeconds)
                    return false;
                left = timeoutSeconds - spent;
            }
            waitReadable(left < 0.05 ? left : 0.05);
        }
    }

    void postRedisplay(const Rect& rect) override
    {
        if (gone_)
            return;
        ErrorTrap trap(display_);
        XEvent xevent = {};
        xevent.xexpose.type = Expose;
        xevent.xexpose.display = display_;
        xevent.xexpose.window = window_;
        const bool whole = rect.width <= 0 || rect.height <= 0;
        xevent.xexpose.x = whole ? 0 : rect.x;
        xevent.xexpose.y = whole ? 0 : rect.y;
        xevent.xexpose.width = whole ? width_ : rect.width;
        xevent.xexpose.height = whole ? height_ : rect.height;
        XSendEvent(display_, window_, False, ExposureMask, &xevent);
        settle(trap);
    }

    Status setSize(int width, int height) override
    {
        if (width <= 0 || height <= 0)
            return Status::createFailed;
        if (gone_)
            return Status::badParent;
        ErrorTrap trap(display_);
        XResizeWindow(display_, window_, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        noteSize(width, height);
        return settle(trap) ? Status::success : Status::badParent;
    }

    Status setPosition(int x, int y) override
    {
        if (gone_)
            return Status::badParent;
        ErrorTrap trap(display_);
        XMoveWindow(display_, window_, x, y);
        return settle(trap) ? Status::success : Status::badParent;
    }

    Status setParentSize(int width, int height) override
    {
        if (!parent_ || width <= 0 || height <= 0)
            return Status::unsupported;
        if (gone_)
            return Status::badParent;
        ErrorTrap trap(display_);
        XResizeWindow(display_, parent_, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XID resource = 0;
        return trap.settle(&resource) == 0 ? Status::success : Status::badParent;
    }

    Rect frameInParent() const override
    {
        XWindowAttributes attributes;
        if (gone_)
            return Rect{0, 0, width_, height_};
        ErrorTrap trap(display_);
        const bool found = XGetWindowAttributes(display_, window_, &attributes) != 0;
        if (!settle(trap) || !found)
            return Rect{0, 0, width_, height_};
        return Rect{attributes.x, attributes.y, attributes.width, attributes.height};
    }

    Rect frameOnScreen() const override
    {
        int x = 0, y = 0;
        ::Window child = 0;
        if (gone_)
            return Rect{0, 0, width_, height_};
        ErrorTrap trap(display_);
        const bool found = XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0,
                                                 0, &x, &y, &child) != 0;
        if (!settle(trap) || !found)
            return Rect{0, 0, width_, height_};
        return Rect{x, y, width_, height_};
    }

    void setCursor(Cursor cursor) override
    {
        if (cursor == cursor_ && cursorHandle_)
            return;
        cursor_ = cursor;
        if (gone_)
            return;
        ErrorTrap trap(display_);
        ::Cursor next = XCreateFontCursor(display_, cursorShape(cursor));
        XDefineCursor(display_, window_, next);
        if (cursorHandle_)
            XFreeCursor(display_, cursorHandle_);
        cursorHandle_ = next;
        settle(trap);
    }
    Cursor cursor() const override { return cursor_; }

    PointerState pointer() override
    {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        PointerState state;
        if (gone_)
            return state;
        ErrorTrap trap(display_);
        const bool found =
            XQueryPointer(display_, window_, &root, &child, &rootX, &rootY, &x, &y, &mask) != 0;
        if (settle(trap) && found)
        {
            state.x = x;
            state.y = y;
            state.state = translateState(mask);
        }
        return state;
    }

    // Viewable: mapped, and every ancestor mapped too.
    bool isMapped() const override
    {
        if (gone_)
            return false;
        XWindowAttributes attributes;
        ErrorTrap trap(display_);
        const bool found = XGetWindowAttributes(display_, window_, &attributes) != 0;
        return settle(trap) && found && attributes.map_state == IsViewable;
    }

    void flush() override
    {
        if (gone_)
            return;
        ErrorTrap trap(display_);
        cairo_surface_flush(surface_);
        settle(trap);
    }

    void takeKeyboardFocus() override
    {
        if (!isMapped())
            return;
        // The window may vanish in between; a refused request is harmless.
        ErrorTrap trap(display_);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        settle(trap);
    }

    Status inject(const Event&) override { return Status::unsupported; }

    Status writePng(const std::string& path) override
    {
        if (gone_)
            return Status::badParent;
        ErrorTrap trap(display_);
        cairo_surface_flush(surface_);
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
        cairo_t* cr = cairo_create(image);
        cairo_set_source_surface(cr, surface_, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        const cairo_status_t status = cairo_surface_write_to_png(image, path.c_str());
        cairo_surface_destroy(image);
        return status == CAIRO_STATUS_SUCCESS ? Status::success : Status::createFailed;
    }

private:
    static Bool isAbout(Display*, XEvent* xevent, XPointer window)
    {
        return xevent->xany.window == *reinterpret_cast<const ::Window*>(window);
    }

    // This window's events, and those of windows of the connection that are
    // gone (which nobody else takes).
    static Bool isOwnOrOrphan(Display*, XEvent* xevent, XPointer self)
    {
        const auto* window = reinterpret_cast<const X11Window*>(self);
        return xevent->xany.window == window->window_ ||
               !window->connection_->owns(xevent->xany.window);
    }

    bool nextOwnEvent(XEvent& xevent)
    {
        return XCheckIfEvent(display_, &xevent, isOwnOrOrphan, reinterpret_cast<XPointer>(this));
    }

    struct Match
    {
        X11Window* self;
        uint32_t types;
        uint32_t heldButtons;
    };

    static Bool matches(Display* display, XEvent* xevent, XPointer arg)
    {
        const Match* match = reinterpret_cast<const Match*>(arg);
        if (xevent->xany.window != match->self->window_)
            return False;
        XEvent copy = *xevent;
        const Event event = translate(display, copy);
        if (event.type == EventType::none || (match->types & eventBit(event.type)) == 0)
            return False;
        if (event.type == EventType::motion && match->heldButtons != 0 &&
            (event.state & match->heldButtons) == 0)
            return False;
        return True;
    }

    void deliver(const Event& event)
    {
        if (handler_)
            handler_(event);
    }

    // Settles the trap's requests: false when one of them found the window
    // gone (its parent was destroyed), which is then noted.
    bool settle(ErrorTrap& trap) const
    {
        XID resource = 0;
        const unsigned char code = trap.settle(&resource);
        if ((code == BadWindow || code == BadDrawable) && resource == window_)
            markGone();
        return !gone_;
    }

    // From here on nothing is asked of the server about the window, and
    // drawing into its surface does nothing.
    void markGone() const
    {
        if (gone_)
            return;
        gone_ = true;
        if (surface_)
            cairo_surface_finish(surface_);
    }

    void noteSize(int width, int height)
    {
        if (width == width_ && height == height_)
            return;
        width_ = width;
        height_ = height;
        cairo_xlib_surface_set_size(surface_, width_, height_);
    }

    void waitReadable(double seconds)
    {
        XFlush(display_);
        pollfd descriptor = {ConnectionNumber(display_), POLLIN, 0};
        poll(&descriptor, 1, static_cast<int>(seconds * 1000.0 + 0.5));
    }

    //-------------------------------------------------------------------------
    // Drag and drop (the XDND protocol, receiving side)

    void initDragAndDrop()
    {
        dnd_.aware = connection_->atoms[SharedConnection::kXdndAware];
        dnd_.enter = connection_->atoms[SharedConnection::kXdndEnter];
        dnd_.position = connection_->atoms[SharedConnection::kXdndPosition];
        dnd_.status = connection_->atoms[SharedConnection::kXdndStatus];
        dnd_.leave = connection_->atoms[SharedConnection::kXdndLeave];
        dnd_.drop = connection_->atoms[SharedConnection::kXdndDrop];
        dnd_.finished = connection_->atoms[SharedConnection::kXdndFinished];
        dnd_.selection = connection_->atoms[SharedConnection::kXdndSelection];
        dnd_.typeList = connection_->atoms[SharedConnection::kXdndTypeList];
        dnd_.actionCopy = connection_->atoms[SharedConnection::kXdndActionCopy];
        dnd_.property = connection_->atoms[SharedConnection::kDropProperty];
        for (int i = 0; i < 4; ++i)
            dnd_.preferred[i] = connection_->atoms[SharedConnection::kUriList + i];
        const Atom version = 5;
        XChangeProperty(display_, window_, dnd_.aware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    }

    // The best type the source offers, None when it offers nothing we read.
    // XEmbed: a host that embeds the window moves the keyboard focus into it
    // and out of it with messages rather than by focus events alone.
    enum : long
    {
        kXEmbedFocusIn = 4,
        kXEmbedFocusOut = 5,
        kXEmbedFocusCurrent = 0,
        kXEmbedFocusFirst = 1,
        kXEmbedFocusLast = 2,
        kXEmbedMapped = 1,
    };

    void initEmbedding()
    {
        xembedAtom_ = connection_->atoms[SharedConnection::kXEmbed];
        if (!parent_)
            return;
        // Protocol version 0; the window maps itself.
        const long info[2] = {0, kXEmbedMapped};
        const Atom infoAtom = connection_->atoms[SharedConnection::kXEmbedInfo];
        XChangeProperty(display_, window_, infoAtom, infoAtom, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(info), 2);
    }

    bool translateEmbedding(const XClientMessageEvent& message, Event& event) const
    {
        if (message.format != 32)
            return false;
        const long opcode = message.data.l[1];
        if (opcode == kXEmbedFocusOut)
        {
            event.type = EventType::setFocusPart;
            event.focusPart = FocusPart::none;
            return true;
        }
        if (opcode != kXEmbedFocusIn)
            return false;
        const long detail = message.data.l[2];
        if (detail == kXEmbedFocusCurrent)
        {
            event.type = EventType::focusIn;
            return true;
        }
        if (detail != kXEmbedFocusFirst && detail != kXEmbedFocusLast)
            return false;
        event.type = EventType::setFocusPart;
        event.focusPart = detail == kXEmbedFocusFirst ? FocusPart::next : FocusPart::previous;
        return true;
    }

    Atom chooseDragType(const XClientMessageEvent& message)
    {
        std::vector<Atom> offered;
        if (message.data.l[1] & 1)
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, dragSource_, dnd_.typeList, 0, 1024, False, XA_ATOM,
                                   &type, &format, &count, &left, &data) == Success &&
                data && format == 32)
            {
                const auto* atoms = reinterpret_cast<const Atom*>(data);
                offered.assign(atoms, atoms + count);
            }
            if (data)
                XFree(data);
        }
        for (int i = 2; i < 5; ++i)
        {
            if (message.data.l[i])
                offered.push_back(static_cast<Atom>(message.data.l[i]));
        }
        for (const Atom wanted : dnd_.preferred)
        {
            for (const Atom type : offered)
            {
                if (type == wanted)
                    return type;
            }
        }
        return offered.empty() ? 0 : offered.front();
    }

    // Asks the source for the data and waits a moment for it.
    void fetchDragData(Time time)
    {
        dragFetched_ = true;
        dragData_.clear();
        if (!dragType_)
            return;
        XConvertSelection(display_, dnd_.selection, dragType_, dnd_.property, window_, time);
        XFlush(display_);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        XEvent reply;
        while (!XCheckTypedWindowEvent(display_, window_, SelectionNotify, &reply))
        {
            if (std::chrono::steady_clock::now() > until)
                return;
            waitReadable(0.01);
        }
        if (reply.xselection.property == 0)
            return;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, dnd_.property, 0, 1 << 20, True, AnyPropertyType,
                               &type, &format, &count, &left, &data) == Success &&
            data && format == 8)
            dragData_.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
    }

    void replyToSource(Atom messageType, long l1, long l2, long l4)
    {
        XEvent reply = {};
        reply.xclient.type = ClientMessage;
        reply.xclient.display = display_;
        reply.xclient.window = dragSource_;
        reply.xclient.message_type = messageType;
        reply.xclient.format = 32;
        reply.xclient.data.l[0] = static_cast<long>(window_);
        reply.xclient.data.l[1] = l1;
        reply.xclient.data.l[2] = l2;
        reply.xclient.data.l[4] = l4;
        XSendEvent(display_, dragSource_, False, NoEventMask, &reply);
        XFlush(display_);
    }

    Event dragEvent(EventType type)
    {
        Event event;
        event.type = type;
        event.x = dragX_;
        event.y = dragY_;
        if (dragType_)
        {
            char* name = XGetAtomName(display_, dragType_);
            event.dataType = name ? name : "";
            if (name)
                XFree(name);
        }
        event.data = dragData_;
        return event;
    }

    // True when the message belonged to a drag.
    bool handleDragAndDrop(const XClientMessageEvent& message)
    {
        const Atom kind = message.message_type;
        const auto source = static_cast<::Window>(message.data.l[0]);
        if (kind == dnd_.enter)
        {
            dragSource_ = source;
            dragType_ = chooseDragType(message);
            dragInside_ = false;
            dragFetched_ = false;
            return true;
        }
        if (kind != dnd_.position && kind != dnd_.leave && kind != dnd_.drop)
            return false;
        if (source != dragSource_)
            return true;
        if (kind == dnd_.position)
        {
            const int rootX = static_cast<int>((message.data.l[2] >> 16) & 0xffff);
            const int rootY = static_cast<int>(message.data.l[2] & 0xffff);
            ::Window ignored = 0;
            XTranslateCoordinates(display_, DefaultRootWindow(display_), window_, rootX, rootY,
                                  &dragX_, &dragY_, &ignored);
            if (!dragFetched_)
                fetchDragData(static_cast<Time>(message.data.l[3]));
            const bool entering = !dragInside_;
            dragInside_ = true;
            replyToSource(dnd_.status, dragType_ ? 1 | 2 : 2, 0,
                          dragType_ ? static_cast<long>(dnd_.actionCopy) : 0);
            deliver(dragEvent(entering ? EventType::dragEnter : EventType::dragMove));
            return true;
        }
        if (kind == dnd_.leave)
        {
            if (dragInside_)
                deliver(dragEvent(EventType::dragLeave));
            dragSource_ = 0;
            dragInside_ = false;
            return true;
        }
        // Drop.
        if (!dragFetched_)
            fetchDragData(static_cast<Time>(message.data.l[2]));
        const bool accepted = dragType_ != 0;
        deliver(dragEvent(EventType::drop));
        replyToSource(dnd_.finished, accepted ? 1 : 0,
                      accepted ? static_cast<long>(dnd_.actionCopy) : 0, 0);
        dragSource_ = 0;
        dragInside_ = false;
        return true;
    }

    struct DragAtoms
    {
        Atom aware, enter, position, status, leave, drop, finished, selection, typeList, actionCopy,
            property;
        Atom preferred[4];
    };
    DragAtoms dnd_ = {};
    ::Window dragSource_ = 0;
    Atom dragType_ = 0;
    bool dragInside_ = false;
    bool dragFetched_ = false;
    int dragX_ = 0, dragY_ = 0;
    std::string dragData_;

    SharedConnection* connection_ = nullptr; // kept for the life of the process
    Display* display_ = nullptr;             // the connection's
    ::Window window_ = 0;
    ::Window parent_ = 0; // the host's window, when embedded
    Visual* visual_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
    Atom deleteAtom_ = 0;
    Atom xembedAtom_ = 0;
    ::Cursor cursorHandle_ = 0;
    Cursor cursor_ = Cursor::arrow;
    // The window was destroyed behind our back (with the host's window).
    mutable bool gone_ = false;
    bool goneReported_ = false;
    int width_ = 0, height_ = 0;
    EventHandler handler_;
};

} // namespace

uintptr_t newestChildX11(uintptr_t parent)
{
    if (!gThreadConnection || !parent)
        return 0;
    const auto& windows = gThreadConnection->windows;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    {
        if (it->parent == static_cast<::Window>(parent))
            return static_cast<uintptr_t>(it->window);
    }
    return 0;
}

std::unique_ptr<Window> Window::createX11(uintptr_t parent, int width, int height,
                                          const std::string& title, Status* status)
{
    auto window = std::make_unique<X11Window>();
    const Status result = window->create(parent, width, height, title);
    if (status)
        *status = result;
    if (result != Status::success)
        return nullptr;
    return window;
}

} // namespace fxwin
