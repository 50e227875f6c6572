// The Carbon stand-in on an offscreen window: how window-layer events become
// window and control events, handler order and removal, the draw queue,
// window regions, timers and disposal.
#include <Carbon/Carbon.h>
#include <Carbon/QDRect.h>

#include "fxwindow/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Tests a Carbon-style event layer running on a headless fxwin window. Each fixture builds a
// 200×100 window, wraps it as a WindowRef and fetches its root control. Tests then add user panes
// and attach Handler objects that append one line per call to a shared Log. They feed raw
// window-layer events through inject, run the event loop, and compare the log with an expected
// sequence built from describe's text. Other tests cover the draw queue, region offsets, event
// pumps, timers, and what disposing of a window takes with it.
struct Log
{
    std::vector<std::string> lines;
    OSStatus answer = eventNotHandledErr;
};

// Prints the class code's four bytes as characters, most significant first, then the kind number
// in decimal. Four characters, a space, at most ten digits and the terminator fit easily in 32
// bytes.
std::string describe(EventRef event)
{
    char kind[32];
    std::snprintf(kind, sizeof kind, "%c%c%c%c %u", static_cast<char>(GetEventClass(event) >> 24),
                  static_cast<char>(GetEventClass(event) >> 16),
                  static_cast<char>(GetEventClass(event) >> 8),
                  static_cast<char>(GetEventClass(event)), GetEventKind(event));
    return kind;
}

// answer is the status the handler returns, so setting it to noErr marks events as taken.
// removeOnCall names another installed handler to remove from inside the call.
struct Handler
{
    std::string name;
    Log* log;
    OSStatus answer = eventNotHandledErr;
    EventHandlerRef removeOnCall = nullptr;

    // self must be the Handler, which is what listen passes. The line is logged before any
    // removal, and the second test relies on a handler removed here being skipped later in the
    // same dispatch.
    static OSStatus Proc(EventHandlerCallRef, EventRef event, void* self)
    {
        auto* handler = static_cast<Handler*>(self);
        handler->log->lines.push_back(handler->name + " " + describe(event));
        if (handler->removeOnCall)
            RemoveEventHandler(handler->removeOnCall);
        return handler->answer;
    }
};

class CarbonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform = fxwin::Window::createHeadless(200, 100);
        ASSERT_EQ(noErr, FxCreateWindowRef(platform.get(), 0, &window));
        ASSERT_EQ(noErr, GetRootControl(window, &root));
    }
    void TearDown() override { DisposeWindow(window); }

    // Arguments come left, top, right, bottom, while Rect stores top, left, bottom, right, so
    // pane(110, 10, 150, 50) becomes {10, 110, 50, 150}.
    ControlRef pane(short left, short top, short right, short bottom)
    {
        const Rect bounds = {top, left, bottom, right};
        ControlRef control = nullptr;
        EXPECT_EQ(noErr, CreateUserPaneControl(window, &bounds, 0, &control));
        return control;
    }

    // The handler's address is the user data, so it must outlive the installation. An empty kinds
    // list installs a handler for no events, which AddEventTypesToHandler can extend later.
    EventHandlerRef listen(EventTargetRef target, Handler& handler,
                           std::vector<EventTypeSpec> kinds)
    {
        EventHandlerRef installed = nullptr;
        EXPECT_EQ(noErr,
                  InstallEventHandler(target, Handler::Proc, static_cast<UInt32>(kinds.size()),
                                      kinds.data(), &handler, &installed));
        return installed;
    }

    // Every injected event carries button 1 and the given rect; only the expose in these tests
    // uses the rect.
    void inject(fxwin::EventType type, int x, int y, fxwin::Rect rect = {})
    {
        fxwin::Event event;
        event.type = type;
        event.x = x;
        event.y = y;
        event.button = 1;
        event.rect = rect;
        platform->inject(event);
    }

    std::unique_ptr<fxwin::Window> platform;
    WindowRef window = nullptr;
    ControlRef root = nullptr;
    Log log;
};

const std::vector<EventTypeSpec> kWindowKinds = {{kEventClassWindow, kEventWindowDrawContent},
                                                 {kEventClassWindow, kEventWindowClickContentRgn}};
const std::vector<EventTypeSpec> kControlKinds = {{kEventClassControl, kEventControlDraw},
                                                  {kEventClassControl, kEventControlClick}};

TEST_F(CarbonTest, WindowEventsComeFirstThenTheControlsTheyConcern)
{
    ControlRef left = pane(0, 0, 100, 100);
    ControlRef right = pane(100, 0, 200, 100);
    ControlRef inner = pane(110, 10, 150, 50);
    ASSERT_EQ(noErr, EmbedControl(inner, right));
    Handler onWindow{"window", &log}, onLeft{"left", &log}, onRight{"right", &log},
        onInner{"inner", &log};
    listen(GetWindowEventTarget(window), onWindow, kWindowKinds);
    listen(GetControlEventTarget(left), onLeft, kControlKinds);
    listen(GetControlEventTarget(right), onRight, kControlKinds);
    listen(GetControlEventTarget(inner), onInner, kControlKinds);

    // The exposed area starts at (120, 20), inside right and inner but not left. So only those two
    // get control lines, outer before inner, after the single window line.
    inject(fxwin::EventType::expose, 0, 0, {120, 20, 10, 10});
    // The click at (120, 20) lies in both right and inner, yet only inner, the innermost, gets the
    // control click. The click at (50, 50) goes to left. The motion matches no installed kind and
    // logs nothing.
    inject(fxwin::EventType::buttonPress, 120, 20);
    inject(fxwin::EventType::buttonPress, 50, 50);
    inject(fxwin::EventType::motion, 50, 50);
    // A zero timeout still drains the injected events in the order they were injected.
    RunCurrentEventLoop(0);
    const std::vector<std::string> expected = {
        "window wind 2",  "right cntl 4",  "inner cntl 4", // only what the area touches
        "window wind 37", "inner cntl 13",                 // the innermost control
        "window wind 37", "left cntl 13"};
    EXPECT_EQ(log.lines, expected);

    // A window handler that takes the click keeps it from the controls.
    log.lines.clear();
    // With the window handler returning noErr, the click stops there and no control line follows.
    onWindow.answer = noErr;
    inject(fxwin::EventType::buttonPress, 50, 50);
    RunCurrentEventLoop(0);
    EXPECT_EQ(log.lines, std::vector<std::string>{"window wind 37"});
}

TEST_F(CarbonTest, NewestHandlerFirstAndOneRemovedOnTheWaySkipped)
{
    Handler older{"older", &log}, newer{"newer", &log}, remover{"remover", &log};
    const std::vector<EventTypeSpec> closed = {{kEventClassWindow, kEventWindowClosed}};
    EventHandlerRef olderRef = listen(GetWindowEventTarget(window), older, closed);
    // newer is installed with no kinds and gets the closed kind afterwards, so all three handlers
    // listen for the same event.
    EventHandlerRef newerRef = listen(GetWindowEventTarget(window), newer, {});
    EXPECT_EQ(noErr, AddEventTypesToHandler(newerRef, 1, closed.data()));
    remover.removeOnCall = newerRef;
    EventHandlerRef removerRef = listen(GetWindowEventTarget(window), remover, closed);
    EXPECT_EQ(FxCountEventHandlers(GetWindowEventTarget(window)), 3u);

    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassWindow, kEventWindowClosed, 0.0, 0, &event);
    // Dispatch runs newest first. remover runs, removes newer, and dispatch moves on to older. All
    // of them return eventNotHandledErr, so the send does too.
    EXPECT_EQ(eventNotHandledErr, SendEventToEventTarget(event, GetWindowEventTarget(window)));
    ReleaseEvent(event);
    const std::vector<std::string> expected = {"remover wind 73", "older wind 73"};
    EXPECT_EQ(log.lines, expected);
    // A handler already removed gives paramErr rather than being removed twice.
    EXPECT_EQ(paramErr, RemoveEventHandler(newerRef)) << "already gone";
    EXPECT_EQ(noErr, RemoveEventHandler(olderRef));
    EXPECT_EQ(noErr, RemoveEventHandler(removerRef));
}

TEST_F(CarbonTest, DrawQueueAndRegionWindowsWorkInWindowCoordinates)
{
    ControlRef control = pane(20, 10, 120, 60);
    Handler onControl{"control", &log};
    listen(GetControlEventTarget(control), onControl, kControlKinds);

    // Sizing a control asks for it to be drawn; the request waits in the queue.
    SizeControl(control, 50, 40);
    const EventTypeSpec drawKinds[] = {{kEventClassWindow, kEventWindowDrawContent}};
    EventRef pending = AcquireFirstMatchingEventInQueue(GetCurrentEventQueue(), 1, drawKinds, 0);
    ASSERT_NE(pending, nullptr);
    Rect area = {};
    ASSERT_EQ(noErr, GetEventParameter(pending, kEventParamRgnHandle, typeQDRectangle, nullptr,
                                       sizeof area, nullptr, &area));
    EXPECT_EQ(area.left, 20);
    EXPECT_EQ(area.right, 70);
    // The first acquire took the request out of the queue, so a second finds none and the same
    // request is not drawn twice.
    EXPECT_EQ(AcquireFirstMatchingEventInQueue(GetCurrentEventQueue(), 1, drawKinds, 0), nullptr);
    SendEventToEventTarget(pending, GetEventDispatcherTarget());
    ReleaseEvent(pending);
    EXPECT_EQ(log.lines, std::vector<std::string>{"control cntl 4"});

    // A region draws into its rectangle of the window and reads the pointer
    // from there.
    auto region = FxCreateWindowRegion(window, Rect{10, 20, 50, 70});
    ASSERT_NE(region, nullptr);
    cairo_t* cr = cairo_create(region->surface());
    cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo needs a flush before the image data is read directly.
    cairo_surface_flush(platform->surface());
    const auto* pixels =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(platform->surface()));
    // The stride is in bytes; dividing by four gives 32-bit pixels per row. The masks drop each
    // pixel's top byte.
    const int stride = cairo_image_surface_get_stride(platform->surface()) / 4;
    EXPECT_EQ(pixels[15 * stride + 25] & 0xffffff, 0xff0000u);
    EXPECT_EQ(pixels[15 * stride + 75] & 0xffffff, 0u) << "right of the region";
    EXPECT_EQ(pixels[5 * stride + 25] & 0xffffff, 0u) << "above the region";
    // The region reads the window point (30, 25) relative to its top-left corner: 30 − 20 = 10 and
    // 25 − 10 = 15. GetGlobalMouse keeps the window coordinates.
    inject(fxwin::EventType::motion, 30, 25);
    RunCurrentEventLoop(0);
    EXPECT_EQ(region->pointer().x, 10);
    EXPECT_EQ(region->pointer().y, 15);
    Point global;
    GetGlobalMouse(&global);
    EXPECT_EQ(global.h, 30);
    EXPECT_EQ(global.v, 25);
}

TEST_F(CarbonTest, EventPumpsRunOnEveryPassUntilRemoved)
{
    int passes = 0;
    FxEventPumpRef pump = nullptr;
    ASSERT_EQ(noErr,
              FxInstallEventPump([](void* count) { ++*static_cast<int*>(count); }, &passes, &pump));
    RunCurrentEventLoop(0);
    RunCurrentEventLoop(0);
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(noErr, FxRemoveEventPump(pump));
    RunCurrentEventLoop(0);
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(paramErr, FxRemoveEventPump(pump));
}

TEST_F(CarbonTest, TimersFireOnTheirIntervalUntilRemoved)
{
    int fired = 0;
    EventLoopTimerRef timer = nullptr;
    // With a zero first delay the timer fires on the first pass. Over 0.055 s at a 0.01 s interval
    // it would fire about five more times, and the 3 to 7 bounds leave room for scheduling slack.
    ASSERT_EQ(noErr, InstallEventLoopTimer(
                         GetMainEventLoop(), 0.0, 0.01,
                         [](EventLoopTimerRef, void* count) { ++*static_cast<int*>(count); },
                         &fired, &timer));
    RunCurrentEventLoop(0);
    EXPECT_EQ(fired, 1) << "no first delay: fires at once";
    RunCurrentEventLoop(0.055);
    EXPECT_GE(fired, 3);
    EXPECT_LE(fired, 7);
    EXPECT_EQ(noErr, RemoveEventLoopTimer(timer));
    const int after = fired;
    RunCurrentEventLoop(0.03);
    EXPECT_EQ(fired, after);
    EXPECT_EQ(paramErr, RemoveEventLoopTimer(timer));
}

TEST_F(CarbonTest, DisposingOfTheWindowTakesItsControlsAndSaysSo)
{
    auto otherPlatform = fxwin::Window::createHeadless(50, 50);
    WindowRef other = nullptr;
    ASSERT_EQ(noErr, FxCreateWindowRef(otherPlatform.get(), 0, &other));
    const Rect bounds = {0, 0, 10, 10};
    ControlRef control = nullptr;
    ASSERT_EQ(noErr, CreateUserPaneControl(other, &bounds, 0, &control));
    Handler closed{"closed", &log};
    listen(GetWindowEventTarget(other), closed, {{kEventClassWindow, kEventWindowClosed}});
    EventHandlerRef onControl = nullptr;
    Handler controlHandler{"control", &log};
    onControl = listen(GetControlEventTarget(control), controlHandler, kControlKinds);

    // Disposing of the window sends its closed event to the window handler. The control and the
    // control's handler go with the window, so the later calls find nothing and the WindowRef is
    // no longer valid.
    DisposeWindow(other);
    EXPECT_EQ(log.lines, std::vector<std::string>{"closed wind 73"});
    DisposeControl(control);                            // gone with the window: no effect
    EXPECT_EQ(paramErr, RemoveEventHandler(onControl)); // likewise
    UInt32 attributes = 0;
    EXPECT_EQ(errInvalidWindowRef, GetWindowAttributes(other, &attributes));
}

} // namespace
