// The window layer on its own: the headless queue, and X11 windows in a real
// server (top-level, embedded, refused parent).
#include "fxwindow/window.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#undef Status // Xlib's macro would hide the layer's Status

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace
{

using fxwin::Event;
using fxwin::EventType;

// Builds an event from the fields these tests set; every other field keeps its Event default.
Event make(EventType type, int x = 0, int y = 0, uint32_t state = 0, int button = 0)
{
    Event event;
    event.type = type;
    event.x = x;
    event.y = y;
    event.state = state;
    event.button = button;
    return event;
}

TEST(HeadlessWindowTest, InjectedEventsArriveInOrderAndMoveThePointer)
{
    auto window = fxwin::Window::createHeadless(64, 48);
    ASSERT_TRUE(window->isHeadless());
    EXPECT_EQ(cairo_image_surface_get_width(window->surface()), 64);
    std::vector<EventType> seen;
    window->setEventHandler(
        [&](const Event& event)
        {
            // The handler records each type it sees in dispatch order.
            seen.push_back(event.type);
            // An event injected while handling runs in the next pass.
            if (event.type == EventType::buttonPress)
                window->inject(make(EventType::motion, 9, 9, fxwin::kButton1));
        });
    // Two events are queued before any pass, so a pass dispatches both.
    window->inject(make(EventType::motion, 3, 4));
    window->inject(make(EventType::buttonPress, 5, 6, fxwin::kShift, 1));
    // The count is 2, not 3: the motion the handler injects during the button press waits for the
    // next pass.
    EXPECT_EQ(window->processEvents(0), 2);
    EXPECT_EQ(seen, (std::vector<EventType>{EventType::motion, EventType::buttonPress}));
    const fxwin::PointerState pointer = window->pointer();
    EXPECT_EQ(pointer.x, 5);
    // The press was injected with state kShift and button 1. After it is dispatched, the pointer
    // state is shift plus button 1, because an event's state holds what was down before it.
    EXPECT_EQ(pointer.state, fxwin::kShift | fxwin::kButton1);
    // The second pass dispatches the motion queued by the handler, which moves the pointer to x 9.
    EXPECT_EQ(window->processEvents(0), 1);
    EXPECT_EQ(window->pointer().x, 9);

    // takeEvent removes only what it is asked for, and skips plain moves
    // when a drag is wanted.
    window->inject(make(EventType::motion, 1, 1, 0));
    window->inject(make(EventType::keyPress));
    window->inject(make(EventType::motion, 2, 2, fxwin::kButton1));
    Event taken;
    // With heldButtons set to kButton1, the first motion (no buttons held) is passed over. The
    // taken event is the drag at x 2, and the plain motion and the key press stay queued.
    ASSERT_TRUE(window->takeEvent(fxwin::eventBit(EventType::motion), 0, taken, fxwin::kButton1));
    EXPECT_EQ(taken.x, 2);
    // No scroll is queued, and a headless window does not wait, so this returns false at once.
    EXPECT_FALSE(window->takeEvent(fxwin::eventBit(EventType::scroll), 0, taken));
    seen.clear();
    // Only the untaken events remain, still in their injected order.
    EXPECT_EQ(window->processEvents(0), 2);
    EXPECT_EQ(seen, (std::vector<EventType>{EventType::motion, EventType::keyPress}));

    // Resizing keeps what was drawn.
    cairo_t* cr = cairo_create(window->surface());
    // The surface is painted red all over before the resize, so the check below can show the old
    // pixels were kept.
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    EXPECT_EQ(window->setSize(80, 20), fxwin::Status::success);
    // A zero width is refused, and the window keeps the 80 it was just given.
    EXPECT_EQ(window->setSize(0, 20), fxwin::Status::createFailed);
    EXPECT_EQ(window->width(), 80);
    cairo_surface_flush(window->surface());
    const auto* pixel =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(window->surface()));
    // In an ARGB32 word, 0xffff0000 is opaque red, so the top-left pixel survived onto the resized
    // surface.
    EXPECT_EQ(pixel[0], 0xffff0000u);
    // A headless window has no parent to resize.
    EXPECT_EQ(window->setParentSize(10, 10), fxwin::Status::unsupported);
}

class X11WindowTest : public ::testing::Test
{
protected:
    // One display connection is held for the whole suite. SetUp asserts it, so each X11 test
    // fails, not skips, when no server is reachable.
    static void SetUpTestSuite() { keepAlive = XOpenDisplay(nullptr); }
    static void TearDownTestSuite()
    {
        if (keepAlive)
            XCloseDisplay(keepAlive);
        keepAlive = nullptr;
    }
    void SetUp() override { ASSERT_NE(keepAlive, nullptr) << "needs an X server (DISPLAY)"; }

    // Pumps until `done` or two seconds.
    static bool pumpUntil(fxwin::Window& window, const std::function<bool()>& done)
    {
        // Pumps in waits of up to 20 ms until done() holds or two seconds pass. The final done()
        // call counts a condition met on the last pass.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < until)
            window.processEvents(0.02);
        return done();
    }

    static inline Display* keepAlive = nullptr;
};

TEST_F(X11WindowTest, TopLevelWindowDrawsResizesAndWritesPng)
{
    // Status starts as a failure, so reading success afterwards shows createX11 wrote it.
    fxwin::Status status = fxwin::Status::createFailed;
    auto window = fxwin::Window::createX11(0, 120, 90, "fx window test", &status);
    ASSERT_EQ(status, fxwin::Status::success);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isHeadless());
    EXPECT_NE(window->nativeHandle(), 0u);
    int exposes = 0;
    window->setEventHandler([&](const Event& event)
                            { exposes += event.type == EventType::expose; });
    // Mapping a top-level window yields an expose, which shows the window reached the screen.
    ASSERT_TRUE(pumpUntil(*window, [&] { return exposes > 0; })) << "mapping brings an expose";
    EXPECT_TRUE(window->isMapped());

    cairo_t* cr = cairo_create(window->surface());
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    window->flush();
    // The process id in the file name keeps concurrent test runs from sharing a file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("fx-window-" + std::to_string(::getpid()) + ".png");
    ASSERT_EQ(window->writePng(path.string()), fxwin::Status::success);
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 120);
    const auto* pixel = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png));
    // The alpha byte is masked off; pure blue is the low byte of the RGB part.
    EXPECT_EQ(pixel[0] & 0xffffffu, 0x0000ffu);
    cairo_surface_destroy(png);
    std::filesystem::remove(path);

    EXPECT_EQ(window->setSize(150, 60), fxwin::Status::success);
    EXPECT_EQ(window->frameInParent().width, 150);
    exposes = 0;
    // An empty Rect asks for the whole window.
    window->postRedisplay(fxwin::Rect{});
    EXPECT_TRUE(pumpUntil(*window, [&] { return exposes > 0; }));
    window->setCursor(fxwin::Cursor::watch);
    EXPECT_EQ(window->cursor(), fxwin::Cursor::watch);
    // inject is headless-only; an X11 window answers unsupported.
    EXPECT_EQ(window->inject(make(EventType::motion)), fxwin::Status::unsupported);
}

TEST_F(X11WindowTest, ChildOfAHostWindowAndARefusedParent)
{
    auto host = fxwin::Window::createX11(0, 200, 100, "host");
    ASSERT_NE(host, nullptr);
    fxwin::Status status = fxwin::Status::createFailed;
    auto child = fxwin::Window::createX11(host->nativeHandle(), 50, 40, "", &status);
    ASSERT_EQ(status, fxwin::Status::success);
    EXPECT_EQ(child->setPosition(10, 20), fxwin::Status::success);
    const fxwin::Rect frame = child->frameInParent();
    EXPECT_EQ(frame.x, 10);
    EXPECT_EQ(frame.y, 20);
    const fxwin::Rect hostOnScreen = host->frameOnScreen();
    const fxwin::Rect childOnScreen = child->frameOnScreen();
    // The child's screen position is the host's plus the offset just set.
    EXPECT_EQ(childOnScreen.x, hostOnScreen.x + 10);
    EXPECT_EQ(childOnScreen.y, hostOnScreen.y + 20);
    // setParentSize resizes the host window, which shows in the host's own frame.
    EXPECT_EQ(child->setParentSize(300, 150), fxwin::Status::success);
    EXPECT_EQ(host->frameInParent().width, 300);

    // The test expects this id to name no window, so creation returns null with badParent.
    auto orphan = fxwin::Window::createX11(0x3ffffff0, 50, 40, "", &status);
    EXPECT_EQ(orphan, nullptr);
    EXPECT_EQ(status, fxwin::Status::badParent);
    EXPECT_STREQ(fxwin::statusText(status), "the parent window does not exist");
}

// The newest live window made in a parent is found without the server, per
// parent; a refused window and one destroyed are not among them.
TEST_F(X11WindowTest, NewestChildOfAParent)
{
    auto first = fxwin::Window::createX11(0, 200, 100, "host");
    auto second = fxwin::Window::createX11(0, 200, 100, "host");
    ASSERT_TRUE(first && second);
    const uintptr_t one = first->nativeHandle(), two = second->nativeHandle();
    // A host with no children yet has no newest child.
    EXPECT_EQ(fxwin::newestChildX11(one), 0u);

    auto older = fxwin::Window::createX11(one, 50, 40, "");
    auto newer = fxwin::Window::createX11(one, 50, 40, "");
    auto other = fxwin::Window::createX11(two, 50, 40, "");
    ASSERT_TRUE(older && newer && other);
    // Each parent is tracked on its own: `one` gives the later of its two children, and `two`
    // gives its only one.
    EXPECT_EQ(fxwin::newestChildX11(one), newer->nativeHandle());
    EXPECT_EQ(fxwin::newestChildX11(two), other->nativeHandle());
    // Top-level windows, made with parent 0, are not counted as children of 0.
    EXPECT_EQ(fxwin::newestChildX11(0), 0u);
    EXPECT_EQ(fxwin::newestChildX11(0x3ffffff0), 0u);
    // A refused creation adds nothing to the parent's record.
    EXPECT_EQ(fxwin::Window::createX11(0x3ffffff0, 50, 40, ""), nullptr);
    EXPECT_EQ(fxwin::newestChildX11(0x3ffffff0), 0u);

    // Destroying the newest child makes the older one newest again; once both are gone, none is
    // left.
    newer.reset();
    EXPECT_EQ(fxwin::newestChildX11(one), older->nativeHandle());
    older.reset();
    EXPECT_EQ(fxwin::newestChildX11(one), 0u);
}

int gHostXErrors = 0;
// Counts every X error that reaches this handler. The host installs it to show that errors from
// the window layer do not arrive here.
int countHostXError(Display*, XErrorEvent*)
{
    ++gHostXErrors;
    return 0;
}

// The host destroys its window, and the embedded one with it: the window
// reports that once, every later call answers without asking the server,
// and none of its X errors reaches the host's handler, which stays in place.
TEST_F(X11WindowTest, WindowGoneWithItsParentIsReportedAndKeepsItsErrors)
{
    Display* display = keepAlive;
    gHostXErrors = 0;
    // The previous handler is kept so it can be put back at the end. That call also shows which
    // handler was installed at the time.
    const XErrorHandler before = XSetErrorHandler(countHostXError);
    // The parent is made with plain Xlib, outside the window layer, so destroying it is the host's
    // act, not the layer's.
    const ::Window parent =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XMapWindow(display, parent);
    // The sync makes the parent exist on the server before createX11 embeds into it.
    XSync(display, False);
    auto child = fxwin::Window::createX11(parent, 50, 40, "");
    ASSERT_NE(child, nullptr);
    int destroyed = 0;
    child->setEventHandler([&](const Event& event)
                           { destroyed += event.type == EventType::destroyed; });
    child->processEvents(0);
    // While the parent lives, a pass reports no destruction.
    EXPECT_EQ(destroyed, 0);

    XDestroyWindow(display, parent);
    // After this sync the server has destroyed the parent and, with it, the embedded window.
    XSync(display, False);
    // Asked before its events were read, the window still finds out.
    EXPECT_FALSE(child->isMapped());
    // A 50 ms wait and then a further pass; across both, the destruction is reported exactly once.
    child->processEvents(0.05);
    child->processEvents(0);
    EXPECT_EQ(destroyed, 1);
    // Resizing and moving now answer badParent. The calls that follow return without reaching the
    // screen.
    EXPECT_EQ(child->setSize(60, 50), fxwin::Status::badParent);
    EXPECT_EQ(child->setPosition(1, 2), fxwin::Status::badParent);
    child->postRedisplay(fxwin::Rect{});
    child->setCursor(fxwin::Cursor::cross);
    child->takeKeyboardFocus();
    // With the window gone, the pointer reports no buttons or modifiers.
    EXPECT_EQ(child->pointer().state, 0u);
    cairo_t* cr = cairo_create(child->surface());
    cairo_paint(cr);
    cairo_destroy(cr);
    child->flush();
    Event event;
    // No expose can come for a window that is gone, so this times out and returns false.
    EXPECT_FALSE(child->takeEvent(fxwin::eventBit(EventType::expose), 0.1, event));
    child.reset();
    // The sync lets any X error from tearing down the gone window arrive before the count is
    // checked.
    XSync(display, False);

    EXPECT_EQ(gHostXErrors, 0);
    // XSetErrorHandler returns the handler it replaces. Getting countHostXError back shows the
    // layer left the host's handler in place, and the call restores the earlier one.
    EXPECT_EQ(XSetErrorHandler(before), countHostXError) << "the host's handler was replaced";
}

} // namespace
