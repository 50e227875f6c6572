// A host's editor window for the benchmarks and tests that open our editors:
// a mapped top-level X11 window on a connection of its own, as a host's
// window is, never the plug-in's.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

class XHostWindow
{
public:
    // Connects to DISPLAY and maps the window; false (operator bool) without
    // an X server.
    XHostWindow(int width, int height) : display(XOpenDisplay(nullptr))
    {
        if (!display)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                     0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~XHostWindow()
    {
        if (!display)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    XHostWindow(const XHostWindow&) = delete;
    XHostWindow& operator=(const XHostWindow&) = delete;

    explicit operator bool() const { return window != 0; }
    // The window id, as effEditOpen and an LV2 UI's parent want it.
    void* handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }

private:
    Display* display;
    ::Window window = 0;
};
