// The movie toggle in a frame embedded in a real X server's window: a press
// from the server flips it at once and shows the pressed frame while the
// button is down, however long the host takes to release it.
#include "controls_helpers.h"

#include "fxguiext/cmovietoggle.h"

#include "fxwindowtest/wait.h"
#include "fxwindowtest/x11.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace
{

constexpr int kParentX = 700, kParentY = 100;

using windowtest::windowPixel;

unsigned long rgbOf(const CColor& c)
{
    return (static_cast<unsigned long>(c.red) << 16) | (static_cast<unsigned long>(c.green) << 8) |
           c.blue;
}

TEST(MovieToggleX11Test, PressFlipsAtOnceAndShowsThePressedFrameUntilRelease)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "this test needs an X server (DISPLAY)";
    ASSERT_TRUE(windowtest::hasXTest(display));
    const Window parent = windowtest::createTopWindow(display, kParentX, kParentY, 100, 100);

    controltest::Log log;
    controltest::Editor editor(log);
    controltest::Listener listener(log);
    CFrame* frame = new CFrame(CRect(0, 0, 100, 100), reinterpret_cast<void*>(parent), &editor);
    const Window child = static_cast<Window>(frame->getPlatformWindow()->nativeHandle());
    CBitmap* strip = controltest::makeStrip(*frame, 40, 40, 4);
    auto* toggle = new CMovieToggle(CRect(30, 30, 70, 70), &listener, 3, 40, strip, CPoint());
    strip->forget();
    frame->addView(toggle);

    // The frame draws through its own connection to the server and only
    // flushes it; this test reads through another. The server takes requests
    // from the two connections in no set order, so under load a read could
    // overtake the drawing before it and see the previous frame. A round trip
    // on the frame's connection (it asks for its window's attributes) returns
    // only once the server has done everything the frame sent before it.
    const auto shownAt = [&](int x, int y)
    {
        frame->getPlatformWindow()->isMapped();
        XSync(display, False);
        return windowPixel(display, child, x, y);
    };
    const auto idleUntil = [&](const std::function<bool()>& done)
    {
        return windowtest::stepUntil(
            [&]
            {
                frame->runEventLoop(0.02);
                frame->idle();
            },
            done, 5.0);
    };
    ASSERT_TRUE(idleUntil([&] { return !frame->isFirstDrawPending(); }));
    EXPECT_EQ(shownAt(50, 50), rgbOf(controltest::stripColor(0)));

    // The host's idle step during the press: draw what is dirty, look at it,
    // and after a few passes let the button go.
    std::vector<unsigned long> seenWhileHeld;
    editor.onIdle = [&]
    {
        CDrawContext* context = frame->createDrawContext();
        frame->update(context);
        context->forget();
        seenWhileHeld.push_back(shownAt(50, 50));
        if (seenWhileHeld.size() == 3)
        {
            XTestFakeButtonEvent(display, 1, False, 0);
            XSync(display, False);
        }
    };
    // On top of whatever other tests opened meanwhile, so that the press
    // lands here.
    XRaiseWindow(display, parent);
    XTestFakeMotionEvent(display, DefaultScreen(display), kParentX + 50, kParentY + 50, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XSync(display, False);
    ASSERT_TRUE(idleUntil([&] { return !log.values.empty(); }));
    editor.onIdle = nullptr;

    EXPECT_EQ(log.joined(), "begin3 changed end3");
    EXPECT_EQ(log.values, std::vector<float>{1.f});
    ASSERT_GE(seenWhileHeld.size(), 3u);
    for (const unsigned long pixel : seenWhileHeld)
        EXPECT_EQ(pixel, rgbOf(controltest::stripColor(3))) << "on, pressed";
    ASSERT_TRUE(idleUntil([&] { return !toggle->isDirty(); }));
    EXPECT_EQ(shownAt(50, 50), rgbOf(controltest::stripColor(1))) << "on";

    frame->forget();
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}

} // namespace
