// Tests on a real X server: pictures of its windows, a host window on top of
// the others, and the server's pointer moved with XTest as a user's hand
// would move it.
#pragma once

#include "fxwindowtest/picture.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest uses as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace windowtest
{

// The window's pixels as the server holds them; an empty picture when the
// window cannot be read.
inline Picture grabWindow(Display* display, Window window)
{
    Picture picture;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return picture;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return picture;
}

// The windows X lists as children of `parent`, bottom to top; none when it
// cannot list them.
inline std::vector<Window> childWindows(Display* display, Window parent)
{
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (XQueryTree(display, parent, &root, &up, &children, &count))
        found.assign(children, children + count);
    if (children)
        XFree(children);
    return found;
}

// The window's name (its title); empty when it has none or is gone.
inline std::string windowName(Display* display, Window window)
{
    char* text = nullptr;
    std::string name;
    if (XFetchName(display, window, &text) && text)
        name = text;
    if (text)
        XFree(text);
    return name;
}

// One pixel of the window, 0xRRGGBB; ~0 when it cannot be read.
inline unsigned long windowPixel(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

inline bool hasXTest(Display* display)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
}

// A host's window at (x, y) on the root window, mapped on top of the others
// and left alone by any window manager, so that synthetic clicks reach it.
inline Window createTopWindow(Display* display, int x, int y, unsigned width, unsigned height,
                              std::optional<unsigned long> background = std::nullopt)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    unsigned long mask = CWOverrideRedirect;
    if (background)
    {
        attributes.background_pixel = *background;
        mask |= CWBackPixel;
    }
    const Window window =
        XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                      InputOutput, CopyFromParent, mask, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    return window;
}

// Moves the server's pointer to (x, y) on the screen.
inline void movePointer(Display* display, int x, int y)
{
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

// Moves the server's pointer to (x, y) in the window's coordinates.
inline void movePointerInWindow(Display* display, Window window, int x, int y)
{
    Window child = 0;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY,
                          &child);
    movePointer(display, rootX, rootY);
}

// Presses or releases the first button.
inline void pressButton(Display* display, bool down)
{
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XSync(display, False);
}

// Runs `gesture` with its own connection to the server on another thread,
// calling `step` on this one until it ends: the host's event loop going on
// while the user holds the button down.
inline void whileGesturing(const std::function<void(Display*)>& gesture,
                           const std::function<void()>& step)
{
    std::atomic<bool> done{false};
    std::thread user(
        [&]
        {
            if (Display* own = XOpenDisplay(nullptr))
            {
                gesture(own);
                XCloseDisplay(own);
            }
            done = true;
        });
    while (!done)
        step();
    user.join();
}

// A fixture whose tests share one connection to the server: a server without
// clients resets itself when the last one leaves, and refuses connections for
// a moment in between tests.
class SharedDisplayTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sharedDisplay = XOpenDisplay(nullptr); }
    static void TearDownTestSuite()
    {
        if (sharedDisplay)
            XCloseDisplay(sharedDisplay);
        sharedDisplay = nullptr;
    }

    static inline Display* sharedDisplay = nullptr;
};

} // namespace windowtest
