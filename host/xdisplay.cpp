/*
 * Connects to the X server named by DISPLAY or, when allowed, starts a private Xvfb and takes its
 * display number from a pipe. It also makes the top-level window an editor is opened in, and
 * writes that window's pixels to a PNG. An EditorWindow works on the display of an XServer made
 * first. X errors do not end the process: countError only bumps gXErrors, and create and writePng
 * install it around their requests, zero the counter, sync and check it. writePng turns each pixel
 * into RGB through the image's channel masks and writes the PNG through a temporary file,
 * committed only after the whole PNG was written.
 */
#include "xdisplay.h"

#include "temporary_file.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace fxhost
{

namespace
{

// Smallest screen of a private server; an editor larger than this gets a
// screen of its own size.
constexpr int kMinScreenWidth = 1280;
constexpr int kMinScreenHeight = 1024;
// How long a private server may take to announce its display number.
constexpr int kServerStartMs = 10000;
// How long create waits for the window's MapNotify before going on without it.
constexpr int kMapWaitMs = 2000;

// Shared by every use of countError; a caller zeroes it before its own requests and reads it after
// an XSync, so only errors of those requests are counted.
int gXErrors = 0;

// Answers 0 and returns, where Xlib's default handler would print the error and end the process.
int countError(Display*, XErrorEvent*)
{
    ++gXErrors;
    return 0;
}

// On the monotonic clock, so a change to the wall clock does not stretch or cut a deadline.
long nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A negative wait is raised to 0, because poll with a negative timeout would wait forever.
void waitForConnection(Display* display, int milliseconds)
{
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, std::max(0, milliseconds));
}

// The shift that brings a channel mask's lowest bit to bit 0, and the
// channel's width in bits.
void maskShape(unsigned long mask, int& shift, int& bits)
{
    // For a 16-bit red mask 0xF800 the loops give shift 11 and bits 5; a zero mask leaves both 0.
    shift = 0;
    bits = 0;
    if (!mask)
        return;
    while (!(mask & 1ul))
    {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1ul)
    {
        mask >>= 1;
        ++bits;
    }
}

// cairo's PNG write callback; errno is cleared first so that writePng can tell a failed write that
// set errno from one that did not.
cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length)
{
    errno = 0;
    const auto* file = static_cast<const TemporaryFile*>(closure);
    return writeAll(file->descriptor(), data, length) ? CAIRO_STATUS_SUCCESS
                                                      : CAIRO_STATUS_WRITE_ERROR;
}

// Scales the channel to 0..255: with 5 bits, 31 gives 31*255/31 = 255 and 16 gives 16*255/31 =
// 131. A mask with no bits gives 0.
uint32_t channel(unsigned long pixel, unsigned long mask)
{
    int shift = 0, bits = 0;
    maskShape(mask, shift, bits);
    if (bits == 0)
        return 0;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long top = (1ul << bits) - 1;
    return static_cast<uint32_t>(value * 255 / top);
}

} // namespace

//-----------------------------------------------------------------------------
std::unique_ptr<XServer> XServer::connect(bool allowPrivate, int width, int height,
                                          std::string& error)
{
    // Made first so startPrivate can record the Xvfb pid in it; on a later failure the
    // destructor's shutDown stops that server.
    std::unique_ptr<XServer> server(new XServer);
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
    {
        if (!allowPrivate)
        {
            error = "no X display (DISPLAY is not set)";
            return nullptr;
        }
        if (!server->startPrivate(width, height, error))
            return nullptr;
        // Read again: startPrivate has pointed DISPLAY at the private server.
        name = std::getenv("DISPLAY");
    }
    server->display_ = XOpenDisplay(name);
    if (!server->display_)
    {
        error = std::string("cannot open the X display '") + name + "'";
        return nullptr;
    }
    // Left installed for the process, so later X errors on any connection are counted instead of
    // ending it.
    XSetErrorHandler(countError);
    return server;
}

bool XServer::startPrivate(int width, int height, std::string& error)
{
    // Xvfb inherits the write end and ends the number it writes with a newline, which the loop
    // below waits for.
    int fds[2];
    if (pipe(fds) != 0)
    {
        error = std::string("cannot start Xvfb: ") + std::strerror(errno);
        return false;
    }
    // The screen is never smaller than the minimum: an editor of 1600x900 gets "1600x1024x24".
    const std::string screen = std::to_string(std::max(width, kMinScreenWidth)) + "x" +
                               std::to_string(std::max(height, kMinScreenHeight)) + "x24";
    const std::string fd = std::to_string(fds[1]);

    const pid_t pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        error = std::string("cannot start Xvfb: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0)
    {
        close(fds[0]);
        // The server's output goes to /dev/null instead of mixing with the host's.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0)
        {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        // The server picks a free display number and writes it to the pipe.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        // Reached only if exec failed; _exit skips the copied atexit handlers and stdio buffers of
        // the parent.
        _exit(127);
    }
    // With the parent's write end closed, read returns 0 once Xvfb exits, instead of the loop
    // waiting out the deadline.
    close(fds[1]);
    serverPid_ = pid;

    std::string number;
    const long deadline = nowMs() + kServerStartMs;
    while (number.find('\n') == std::string::npos)
    {
        pollfd poller{fds[0], POLLIN, 0};
        const long left = deadline - nowMs();
        // The time left is worked out on each pass; the deadline, a poll error or the end of the
        // pipe ends the loop.
        if (left <= 0 || poll(&poller, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[32];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos)
    {
        // serverPid_ is already set, so shutDown kills and reaps the child.
        shutDown();
        error = "no X display (DISPLAY is not set) and Xvfb could not be started";
        return false;
    }
    // "7\n" becomes "7", and DISPLAY becomes ":7".
    number.erase(number.find('\n'));
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void XServer::shutDown()
{
    if (display_)
        XCloseDisplay(display_);
    // Both fields are reset, so a second call, as the destructor makes after an explicit one, does
    // nothing.
    display_ = nullptr;
    if (serverPid_ > 0)
    {
        kill(serverPid_, SIGTERM);
        int status = 0;
        // Retried when a signal interrupts the wait, so the child is reaped.
        while (waitpid(serverPid_, &status, 0) < 0 && errno == EINTR)
        {
        }
        // Only a private server's DISPLAY is removed: that value was set by startPrivate.
        unsetenv("DISPLAY");
    }
    serverPid_ = -1;
}

XServer::~XServer()
{
    shutDown();
}

//-----------------------------------------------------------------------------
std::unique_ptr<EditorWindow> EditorWindow::create(Display* display, Kind kind, int width,
                                                   int height, const std::string& title,
                                                   std::string& error)
{
    std::unique_ptr<EditorWindow> result(new EditorWindow);
    result->display_ = display;
    result->width_ = width;
    result->height_ = height;

    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = StructureNotifyMask;
    // Override-redirect keeps the window manager from placing or framing the offscreen window, so
    // it stays at the root's origin.
    attributes.override_redirect = kind == Kind::offscreen ? True : False;
    XErrorHandler previous = XSetErrorHandler(countError);
    gXErrors = 0;
    result->window_ =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWEventMask | CWOverrideRedirect, &attributes);
    // The sync brings the server's answer to the create while countError is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!result->window_ || gXErrors)
    {
        // Zeroed so the destructor does not destroy an id the server refused.
        result->window_ = 0;
        error = "the X server refused a window of " + std::to_string(width) + "x" +
                std::to_string(height);
        return nullptr;
    }

    XStoreName(display, result->window_, title.c_str());
    XSizeHints* hints = XAllocSizeHints();
    if (hints)
    {
        // Equal minimum and maximum ask the window manager to keep the size fixed.
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(display, result->window_, hints);
        XFree(hints);
    }
    // With WM_DELETE_WINDOW the window manager's close sends a ClientMessage, seen by
    // processEvents, instead of the connection being cut.
    Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, result->window_, &deleteAtom, 1);
    result->deleteAtom_ = deleteAtom;

    // A picture's window keeps its own copy of what it and the editor's
    // windows inside it show, so that other windows covering it on the
    // screen do not spoil the picture (where the server can).
    int eventBase = 0, errorBase = 0;
    if (kind == Kind::offscreen && XCompositeQueryExtension(display, &eventBase, &errorBase))
        XCompositeRedirectWindow(display, result->window_, CompositeRedirectAutomatic);

    XMapRaised(display, result->window_);
    // The editor is opened into a window that is on the screen.
    const long deadline = nowMs() + kMapWaitMs;
    // MapNotify arrives because the event mask holds StructureNotifyMask; the loop checks every 10
    // ms and goes on even if it never comes.
    for (XEvent event; nowMs() < deadline;)
    {
        if (XCheckTypedWindowEvent(display, result->window_, MapNotify, &event))
            break;
        waitForConnection(display, 10);
    }
    XSync(display, False);
    return result;
}

EditorWindow::~EditorWindow()
{
    if (window_)
    {
        XDestroyWindow(display_, window_);
        // The sync makes sure the destroy reached the server before the window is gone from the
        // host's side.
        XSync(display_, False);
    }
}

void EditorWindow::resize(int width, int height)
{
    // A size of zero or less, or the current size, changes nothing.
    if (width <= 0 || height <= 0 || (width == width_ && height == height_))
        return;
    width_ = width;
    height_ = height;
    XSizeHints* hints = XAllocSizeHints();
    if (hints)
    {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(display_, window_, hints);
        XFree(hints);
    }
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

bool EditorWindow::processEvents()
{
    // Drains every queued event; once set, closeRequested_ stays set.
    while (XPending(display_))
    {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.window == window_ &&
            static_cast<unsigned long>(event.xclient.data.l[0]) == deleteAtom_)
            closeRequested_ = true;
        if (event.type == DestroyNotify && event.xdestroywindow.window == window_)
            closeRequested_ = true;
    }
    return !closeRequested_;
}

void EditorWindow::waitForEvents(int milliseconds)
{
    // Queued requests are sent first, or the server may have nothing to answer while this waits.
    XFlush(display_);
    waitForConnection(display_, milliseconds);
}

bool EditorWindow::writePng(const std::string& path, std::string& error)
{
    // A plug-in in this process may have installed its own handler since.
    XErrorHandler previous = XSetErrorHandler(countError);
    // The sync comes before the zeroing, so errors of earlier requests are not charged to this
    // read.
    XSync(display_, False);
    gXErrors = 0;
    // A redirected window's image is its own, whatever covers it on the screen.
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width_),
                              static_cast<unsigned>(height_), AllPlanes, ZPixmap);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (!image || gXErrors)
    {
        if (image)
            XDestroyImage(image);
        error = "cannot read the editor's pixels from the X server (is the window on the "
                "screen?)";
        return false;
    }

    // RGB24 keeps 32 bits a pixel with the top byte unused; the loop sets it to 0xFF.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // For a surface cairo could not make, data is null, the loop is skipped and the PNG write
    // fails with cairo's status.
    for (int y = 0; y < height_ && data; ++y)
    {
        // Rows are addressed by the stride, which may be more than width * 4.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width_; ++x)
        {
            // With 8-bit masks such as 0xFF0000, channel gives each byte unchanged (200 * 255 /
            // 255 = 200).
            const unsigned long pixel = XGetPixel(image, x, y);
            row[x] = 0xFF000000u | channel(pixel, image->red_mask) << 16 |
                     channel(pixel, image->green_mask) << 8 | channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    // Tells cairo the pixels were written directly.
    cairo_surface_mark_dirty(surface);
    // Beside the target first: a full disk leaves the old picture whole.
    TemporaryFile file;
    if (!file.create(path, error))
    {
        cairo_surface_destroy(surface);
        return false;
    }
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, writeToFile, &file);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
    {
        // errno is kept before anything else can change it; 0 means the failure did not come from
        // a write that set it.
        const int reason = errno;
        error =
            "cannot write '" + path + "': " +
            (status == CAIRO_STATUS_WRITE_ERROR && reason != 0 ? std::strerror(reason)
                                                               : cairo_status_to_string(status));
        return false;
    }
    // Only a complete PNG is committed to the path.
    return file.commit(error);
}

} // namespace fxhost
