// An effect's editor as an Audio Unit Carbon view, opened the way a host
// opens one: the unit names its view component, the host opens that through
// the Component Manager and asks it to build its user interface in a window.
// The editor is a frame of coloured views; the window is offscreen, or a real
// X11 window for the last test. Built once per adapter variant.
#include "LinkedEffect.h"

#include "fxwindow/window.h"
#include "testview.h"

#include <AudioUnit/AudioUnitCarbonView.h>
#include <Carbon/Carbon.h>

#include "fxwindowtest/font_cache_cleanup.h"
#include "fxwindowtest/picture.h"
#include "fxwindowtest/wait.h"
#include "fxwindowtest/x11.h"
#undef Status

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace testview;
using namespace windowtest;

namespace
{

constexpr bool kLegacy = FX_AU_ADAPTER_LEGACY != 0;

// Host window and where the host puts the view in it.
constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 300;
constexpr Float32Point kLocation = {10.0f, 20.0f};

// Components registered once per process: the effect, and the view under
// the description the effect names.
struct Components
{
    Component effect = nullptr;
    Component view = nullptr;
};

Components& Registered()
{
    static Components components = []
    {
        Components made;
        const ComponentDescription effect = {kAudioUnitType_Effect, kEffectSubtype, kManufacturer,
                                             0, 0};
        made.effect = FxRegisterComponent(&effect, &ComponentEntryPoint<ViewTestEffect>::Dispatch,
                                          "View test effect", 1);
        AudioUnit unit = nullptr;
        if (OpenAComponent(made.effect, &unit) != noErr)
            return made;
        ComponentDescription view{};
        UInt32 size = sizeof view;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList,
                                 kAudioUnitScope_Global, 0, &view, &size) == noErr)
            made.view = FxRegisterComponent(&view, &ComponentEntryPoint<ViewTestEditor>::Dispatch,
                                            "View test editor", 1);
        CloseComponent(unit);
        return made;
    }();
    return components;
}

uint32_t pixel(fxwin::Window* window, int x, int y)
{
    return surfacePixel(window->surface(), x, y);
}

uint32_t rgb(CColor colour)
{
    return (uint32_t{colour.red} << 16) | (uint32_t{colour.green} << 8) | colour.blue;
}

bool runUntil(const std::function<bool()>& done, double seconds = 3.0)
{
    return stepUntil([] { RunCurrentEventLoop(0.01); }, done, seconds);
}

// Host listeners: the view's event listener and the listener service.
struct Heard
{
    std::vector<AudioUnitCarbonViewEventID> viewEvents;
    std::vector<AudioUnitEventType> serviceEvents;
    AudioUnitCarbonView fromView = nullptr;

    static void ViewListener(void* self, AudioUnitCarbonView view, const AudioUnitParameter*,
                             AudioUnitCarbonViewEventID event, const void*)
    {
        static_cast<Heard*>(self)->viewEvents.push_back(event);
        static_cast<Heard*>(self)->fromView = view;
    }
    static void ServiceListener(void* self, void*, const AudioUnitEvent* event, UInt64,
                                AudioUnitParameterValue)
    {
        static_cast<Heard*>(self)->serviceEvents.push_back(event->mEventType);
    }
};

// The editor behind an open view component.
ViewTestEditor* editorOf(AudioUnitCarbonView view)
{
    return static_cast<ViewTestEditor*>(
        ComponentBase::FromStorage(GetComponentInstanceStorage(view)));
}

class ViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gRecord = Record{};
        ASSERT_NE(Registered().view, nullptr);
        ASSERT_EQ(noErr, OpenAComponent(Registered().effect, &unit));
        effect = adapter_host::LinkedEffect<ViewTestEffect>(unit);
        ASSERT_NE(effect, nullptr);
        platform = fxwin::Window::createHeadless(kWindowWidth, kWindowHeight);
        ASSERT_EQ(noErr, FxCreateWindowRef(platform.get(), 0, &window));
        ASSERT_EQ(noErr, GetRootControl(window, &root));
        timersBefore = FxCountEventLoopTimers();
    }
    void TearDown() override
    {
        for (AudioUnitCarbonView view : views)
            CloseComponent(view);
        if (unit)
            CloseComponent(unit);
        DisposeWindow(window);
        EXPECT_EQ(FxCountEventLoopTimers(), timersBefore) << "every view removed its timer";
    }

    // Opens the unit's view component and builds it at kLocation.
    ViewTestEditor* openView(WindowRef into = nullptr, ControlRef parent = nullptr,
                             ControlRef* outPane = nullptr)
    {
        ComponentDescription description{};
        UInt32 size = sizeof description;
        EXPECT_EQ(noErr, AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList,
                                              kAudioUnitScope_Global, 0, &description, &size));
        Component found = FindNextComponent(nullptr, &description);
        EXPECT_EQ(found, Registered().view);
        AudioUnitCarbonView view = nullptr;
        EXPECT_EQ(noErr, OpenAComponent(found, &view));
        if (view == nullptr)
            return nullptr;
        views.push_back(view);
        const Float32Point room = {kWindowWidth - kLocation.x, kWindowHeight - kLocation.y};
        ControlRef pane = nullptr;
        const OSStatus created = AudioUnitCarbonViewCreate(
            view, unit, into ? into : window, parent ? parent : root, &kLocation, &room, &pane);
        EXPECT_EQ(noErr, created);
        if (outPane)
            *outPane = pane;
        return editorOf(view);
    }

    void closeView(AudioUnitCarbonView view)
    {
        std::erase(views, view);
        EXPECT_EQ(noErr, CloseComponent(view));
    }

    // A click in window coordinates, pressed and released.
    void click(int x, int y)
    {
        fxwin::Event press;
        press.type = fxwin::EventType::buttonPress;
        press.x = x;
        press.y = y;
        press.button = 1;
        fxwin::Event release = press;
        release.type = fxwin::EventType::buttonRelease;
        release.state = fxwin::kButton1;
        platform->inject(press);
        platform->inject(release);
    }

    // Where a frame point lies in the window for a view at kLocation.
    static int windowX(int frameX, int shift = 0)
    {
        return static_cast<int>(kLocation.x) + shift + frameX;
    }
    static int windowY(int frameY) { return static_cast<int>(kLocation.y) + frameY; }

    AudioUnit unit = nullptr;
    ViewTestEffect* effect = nullptr;
    std::unique_ptr<fxwin::Window> platform;
    WindowRef window = nullptr;
    ControlRef root = nullptr;
    std::vector<AudioUnitCarbonView> views;
    UInt32 timersBefore = 0;
};

TEST_F(ViewTest, CreateBindsTheEffectSizesThePaneAndDrawsTheFrameInIt)
{
    ControlRef pane = nullptr;
    ViewTestEditor* editor = openView(nullptr, nullptr, &pane);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getLinkedEffect(), effect);
    EXPECT_EQ(effect->getEditor(), static_cast<AudioEffectEditorLink*>(editor));
    EXPECT_EQ(pane, editor->GetPane());
    EXPECT_EQ(HIViewGetSuperview(pane), root);

    Rect bounds;
    GetControlBounds(pane, &bounds);
    EXPECT_EQ(bounds.left, 10);
    EXPECT_EQ(bounds.top, 20);
    EXPECT_EQ(bounds.right - bounds.left, kEditorWidth);
    EXPECT_EQ(bounds.bottom - bounds.top, kEditorHeight);
    EXPECT_EQ(editor->xOffset, 10);
    EXPECT_EQ(editor->yOffset, 20);
    EXPECT_EQ(gRecord.framesMade, 1);

    // The pane's draw request reaches the frame, which draws at the pane.
    ASSERT_TRUE(runUntil([&] { return !editor->getFrame()->isFirstDrawPending(); }));
    EXPECT_EQ(pixel(platform.get(), windowX(30), windowY(30)), rgb(kBlock));
    EXPECT_EQ(pixel(platform.get(), windowX(5), windowY(5)), rgb(kBackground));
    EXPECT_EQ(pixel(platform.get(), windowX(50), windowY(110)), rgb(kBarOff));
    EXPECT_EQ(pixel(platform.get(), 5, 5), 0u) << "outside the pane the window is untouched";
}

TEST_F(ViewTest, CreateRefusesMissingArgumentsAndAUnitWithoutAnEffect)
{
    AudioUnitCarbonView view = nullptr;
    ASSERT_EQ(noErr, OpenAComponent(Registered().view, &view));
    views.push_back(view);
    const Float32Point room = {100.0f, 100.0f};
    ControlRef pane = nullptr;
    struct Case
    {
        AudioUnit unit;
        WindowRef window;
        ControlRef parent;
        const Float32Point* location;
        const Float32Point* size;
        ControlRef* out;
    };
    const Case cases[] = {
        {nullptr, window, root, &kLocation, &room, &pane},
        {unit, nullptr, root, &kLocation, &room, &pane},
        {unit, window, nullptr, &kLocation, &room, &pane},
        {unit, window, root, nullptr, &room, &pane},
        {unit, window, root, &kLocation, nullptr, &pane},
        {unit, window, root, &kLocation, &room, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paramErr, AudioUnitCarbonViewCreate(view, c.unit, c.window, c.parent, c.location,
                                                      c.size, c.out));
    EXPECT_EQ(gRecord.framesMade, 0) << "nothing built";

    // Another view is no Audio Unit: it has no effect to give.
    AudioUnitCarbonView other = nullptr;
    ASSERT_EQ(noErr, OpenAComponent(Registered().view, &other));
    views.push_back(other);
    EXPECT_NE(noErr,
              AudioUnitCarbonViewCreate(view, other, window, root, &kLocation, &room, &pane));
    EXPECT_EQ(gRecord.framesMade, 0);
    EXPECT_EQ(effect->getEditor(), nullptr);

    EXPECT_EQ(1, CallComponentCanDo(view, kAudioUnitCarbonViewCreateSelect));
    EXPECT_EQ(1, CallComponentCanDo(view, kAudioUnitCarbonViewSetEventListenerSelect));
    EXPECT_EQ(paramErr, AUCarbonViewBase::ComponentEntryDispatch(nullptr, nullptr));
}

// An offscreen host window has no window id to give: the frame draws into
// the pane through the view's contexts, which works, so nothing is reported.
TEST_F(ViewTest, OffscreenHostWindowOpensWithoutAComplaint)
{
    testing::internal::CaptureStderr();
    ViewTestEditor* editor = openView();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(said, "");
    ASSERT_TRUE(runUntil([&] { return !editor->getFrame()->isFirstDrawPending(); }));
}

TEST_F(ViewTest, TimerCountsFiveFiringsThenIdlesAndRedrawsHostChanges)
{
    ViewTestEditor* editor = openView();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(gRecord.updates, 0);
    // The first firings only count.
    while (editor->getTimerTicks() < 5)
    {
        ASSERT_EQ(gRecord.frameIdles, 0) << "idle during firing " << editor->getTimerTicks();
        ASSERT_TRUE(runUntil([&] { return true; }, 0.01));
    }
    ASSERT_TRUE(runUntil([&] { return gRecord.frameIdles > 0; }));
    EXPECT_EQ(editor->getDrawState(), 2);
    EXPECT_EQ(gRecord.updates, 1) << "open() asked for one update";

    // A host change reaches the editor through the effect and is drawn at the
    // next firing.
    ASSERT_TRUE(runUntil([&] { return !editor->getFrame()->isFirstDrawPending(); }));
    ASSERT_EQ(noErr, AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 1.0f, 0));
    ASSERT_TRUE(
        runUntil([&] { return pixel(platform.get(), windowX(50), windowY(110)) == rgb(kBarOn); }));

    // An update asked for runs once at the next idle.
    editor->postUpdate();
    editor->idle();
    editor->idle();
    EXPECT_EQ(gRecord.updates, 2);
}

TEST_F(ViewTest, ClickReachesTheFrameAndTheGestureReachesTheListeners)
{
    ControlRef pane = nullptr;
    ViewTestEditor* editor = openView(nullptr, nullptr, &pane);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(runUntil([&] { return !editor->getFrame()->isFirstDrawPending(); }));

    Heard heard;
    ASSERT_EQ(noErr,
              AudioUnitCarbonViewSetEventListener(views.back(), &Heard::ViewListener, &heard));
    AUEventListenerRef listener = nullptr;
    ASSERT_EQ(noErr, AUEventListenerCreate(&Heard::ServiceListener, &heard, nullptr, nullptr, 0.0f,
                                           0.0f, &listener));
    for (AudioUnitEventType type :
         {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
          kAudioUnitEvent_EndParameterChangeGesture})
    {
        AudioUnitEvent event{};
        event.mEventType = type;
        event.mArgument.mParameter = {unit, 0, kAudioUnitScope_Global, 0};
        ASSERT_EQ(noErr, AUEventListenerAddEventType(listener, nullptr, &event));
    }
    ASSERT_EQ(noErr, SetKeyboardFocus(window, pane, 1));

    click(windowX(60), windowY(110));
    ASSERT_TRUE(runUntil([&] { return !gRecord.barClicks.empty(); }));
    EXPECT_EQ(gRecord.barClicks.front(), CPoint(60, 110)) << "frame coordinates";
    EXPECT_EQ(gRecord.barClicks.size(), 1u);
    EXPECT_EQ(FxGetKeyboardFocus(window), nullptr) << "the click takes the focus from the pane";

    const std::vector<AudioUnitCarbonViewEventID> gestures = {
        kAudioUnitCarbonViewEvent_BeginGesture, kAudioUnitCarbonViewEvent_EndGesture};
    EXPECT_EQ(heard.viewEvents, gestures);
    EXPECT_EQ(heard.fromView, views.back());
    const std::vector<AudioUnitEventType> service = {kAudioUnitEvent_BeginParameterChangeGesture,
                                                     kAudioUnitEvent_ParameterValueChange,
                                                     kAudioUnitEvent_EndParameterChangeGesture};
    EXPECT_EQ(heard.serviceEvents, service);
    AudioUnitParameterValue value = 0.0f;
    ASSERT_EQ(noErr, AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &value));
    EXPECT_EQ(value, 1.0f);
    ASSERT_TRUE(
        runUntil([&] { return pixel(platform.get(), windowX(50), windowY(110)) == rgb(kBarOn); }));

    // A click outside the frame's views reaches no bar.
    click(windowX(5), windowY(5));
    RunCurrentEventLoop(0.05);
    EXPECT_EQ(gRecord.barClicks.size(), 1u);
    AUListenerDispose(listener);
}

TEST_F(ViewTest, NarrowEditorIsCentredForAppleHostsInTheNewerBuild)
{
    effect->isAppleHost = true;
    ControlRef pane = nullptr;
    ViewTestEditor* editor = openView(nullptr, nullptr, &pane);
    ASSERT_NE(editor, nullptr);
    Rect bounds;
    GetControlBounds(pane, &bounds);
    const int shift = kLegacy ? 0 : 15;
    EXPECT_EQ(editor->centringShift, shift);
    EXPECT_EQ(editor->xOffset, 10 + shift);
    EXPECT_EQ(editor->rect.right, kEditorWidth + 2 * shift);
    EXPECT_EQ(bounds.right - bounds.left, kEditorWidth + 2 * shift);
    EXPECT_EQ(bounds.bottom - bounds.top, kEditorHeight) << "the height is left alone";

    ASSERT_TRUE(runUntil([&] { return !editor->getFrame()->isFirstDrawPending(); }));
    EXPECT_EQ(pixel(platform.get(), windowX(21, shift), windowY(30)), rgb(kBlock));
    click(windowX(42, shift), windowY(102));
    ASSERT_TRUE(runUntil([&] { return !gRecord.barClicks.empty(); }));
    EXPECT_EQ(gRecord.barClicks.front(), CPoint(42, 102));
}

TEST_F(ViewTest, SizeWindowKeepsTheRectUnlessTheHostWindowFollows)
{
    ControlRef pane = nullptr;
    ViewTestEditor* editor = openView(nullptr, nullptr, &pane);
    ASSERT_NE(editor, nullptr);
    Rect bounds;

    // This host does not resize its window.
    EXPECT_FALSE(effect->sizeWindow(300, 180));
    EXPECT_EQ(editor->rect.right, kEditorWidth);
    EXPECT_EQ(editor->rect.bottom, kEditorHeight);
    GetControlBounds(pane, &bounds);
    EXPECT_EQ(bounds.right - bounds.left, 300) << "the pane follows the request";

    // Logic 6 is asked to grow its window by the difference.
    effect->isLogic6 = true;
    EXPECT_TRUE(effect->sizeWindow(300, 180));
    EXPECT_EQ(editor->rect.right, 300);
    EXPECT_EQ(editor->rect.bottom, 180);
    EXPECT_EQ(platform->width(), kWindowWidth + 300 - kEditorWidth);
    EXPECT_EQ(platform->height(), kWindowHeight + 180 - kEditorHeight);
}

TEST_F(ViewTest, ClosingAndReopeningAndASecondViewOnTheSameUnit)
{
    ViewTestEditor* first = openView();
    ASSERT_NE(first, nullptr);
    AudioUnitCarbonView firstView = views.back();
    const UInt32 timersWithOne = FxCountEventLoopTimers();
    EXPECT_EQ(timersWithOne, timersBefore + 1);

    closeView(firstView);
    EXPECT_EQ(effect->getEditor(), nullptr);
    EXPECT_EQ(gRecord.framesGone, 1);
    EXPECT_EQ(FxCountEventLoopTimers(), timersBefore);

    // An editor that leaves its frame behind does not leak it.
    gRecord.closeOnDestruction = false;
    ASSERT_NE(openView(), nullptr);
    closeView(views.back());
    EXPECT_EQ(gRecord.framesGone, 2);
    gRecord.closeOnDestruction = true;

    // Opened again, it works as the first time.
    first = openView();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(runUntil([&] { return !first->getFrame()->isFirstDrawPending(); }));
    EXPECT_EQ(pixel(platform.get(), windowX(30), windowY(30)), rgb(kBlock));

    // A second view in another window takes the effect's link; when it goes,
    // the first one has it again.
    auto otherPlatform = fxwin::Window::createHeadless(kWindowWidth, kWindowHeight);
    WindowRef otherWindow = nullptr;
    ASSERT_EQ(noErr, FxCreateWindowRef(otherPlatform.get(), 0, &otherWindow));
    ControlRef otherRoot = nullptr;
    ASSERT_EQ(noErr, GetRootControl(otherWindow, &otherRoot));
    ViewTestEditor* second = openView(otherWindow, otherRoot);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(effect->getEditor(), static_cast<AudioEffectEditorLink*>(second));
    ASSERT_TRUE(runUntil([&] { return !second->getFrame()->isFirstDrawPending(); }));
    EXPECT_EQ(pixel(otherPlatform.get(), windowX(30), windowY(30)), rgb(kBlock));

    closeView(views.back());
    EXPECT_EQ(effect->getEditor(), static_cast<AudioEffectEditorLink*>(first));
    DisposeWindow(otherWindow);

    // The effect closed under an open view: the view carries on without it.
    CloseComponent(unit);
    unit = nullptr;
    EXPECT_EQ(first->getLinkedEffect(), nullptr);
    click(windowX(60), windowY(110));
    ASSERT_TRUE(runUntil([&] { return !gRecord.barClicks.empty() && gRecord.frameIdles > 0; }));
}

// Each host's narrowest pane, in order of priority: a host matching several
// rows gets the first. The older build does not centre.
TEST_F(ViewTest, NarrowestPaneFollowsTheHost)
{
    struct Case
    {
        bool dp, spark, aulab, apple;
        int minimum; // 0: none
    };
    const Case cases[] = {
        {true, false, false, false, 304}, {false, true, false, false, 355},
        {false, false, true, false, 340}, {false, false, false, true, 270},
        {true, true, true, true, 304},    {false, true, true, true, 355},
        {false, false, true, true, 340},  {false, false, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "minimum " << c.minimum);
        effect->isDigitalPerformer = c.dp;
        effect->isSparkXL = c.spark;
        effect->isAULab = c.aulab;
        effect->isAppleHost = c.apple;
        ControlRef pane = nullptr;
        ViewTestEditor* editor = openView(nullptr, nullptr, &pane);
        ASSERT_NE(editor, nullptr);
        const int width = kLegacy ? kEditorWidth : std::max(c.minimum, kEditorWidth);
        const int shift = (width - kEditorWidth) / 2;
        EXPECT_EQ(editor->rect.right - editor->rect.left, width);
        EXPECT_EQ(editor->centringShift, shift);
        EXPECT_EQ(editor->xOffset, 10 + shift);
        Rect bounds;
        GetControlBounds(pane, &bounds);
        EXPECT_EQ(bounds.right - bounds.left, width);
        EXPECT_EQ(bounds.bottom - bounds.top, kEditorHeight);
        closeView(views.back());
    }
}

// The idle step a dragging control runs: the effect is idled when 100 ms
// have passed since the last idle, or when the step, after its 4 ms event
// slice, is within 50 ms of that mark; otherwise the step only yields. The
// second run crosses the wrap of the 32-bit millisecond count.
TEST_F(ViewTest, IdleStepIdlesTheEffectAtMostEveryHundredMilliseconds)
{
    struct Step
    {
        uint32_t at; // ms after the first step
        bool idles;
    };
    const Step steps[] = {
        {0, true},   {30, false},  {45, false}, {46, true},
        {150, true}, {160, false}, {250, true}, {260, false},
    };
    ViewTestEditor* editor = openView();
    ASSERT_NE(editor, nullptr);
    gRecord.manualClock = true;
    for (const uint32_t base : {1000u, 0xFFFFFF38u})
    {
        SCOPED_TRACE(base);
        editor->nextIdleTime = base;
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.at);
            gRecord.clockMs = base + step.at;
            const int before = gRecord.masterIdles;
            editor->doIdleStuff();
            EXPECT_EQ(gRecord.masterIdles - before, step.idles ? 1 : 0);
        }
    }
}

// Each idle step that idles also hands one redraw request the window is
// waiting for to the event dispatcher, and leaves the others for later.
TEST_F(ViewTest, IdleStepForwardsOnePendingRedraw)
{
    ViewTestEditor* editor = openView();
    ASSERT_NE(editor, nullptr);
    gRecord.quietFrameIdle = true;
    gRecord.manualClock = true;
    gRecord.clockMs = 5000;
    editor->nextIdleTime = 5000;

    int redraws = 0;
    const auto count = [](EventHandlerCallRef, EventRef, void* counter) -> OSStatus
    {
        ++*static_cast<int*>(counter);
        return eventNotHandledErr;
    };
    const EventTypeSpec redrawTypes[] = {{kEventClassWindow, kEventWindowUpdate},
                                         {kEventClassWindow, kEventWindowDrawContent}};
    EventHandlerRef handler = nullptr;
    ASSERT_EQ(noErr, InstallEventHandler(GetWindowEventTarget(window), count, 2, redrawTypes,
                                         &redraws, &handler));
    fxwin::Event pending;
    while (platform->takeEvent(fxwin::eventBit(fxwin::EventType::expose), 0.0, pending))
    {
    }
    fxwin::Event expose;
    expose.type = fxwin::EventType::expose;
    expose.rect = {0, 0, kWindowWidth, kWindowHeight};
    platform->inject(expose);
    platform->inject(expose);

    const int expected[] = {1, 2, 2};
    for (int step = 0; step < 3; ++step)
    {
        SCOPED_TRACE(step);
        editor->doIdleStuff();
        EXPECT_EQ(redraws, expected[step]);
        gRecord.clockMs += 100;
    }
    RemoveEventHandler(handler);
}

#if !FX_AU_ADAPTER_LEGACY
// In Logic 6 the view draws itself once, at the first firing after the five
// counted ones; elsewhere it waits for the host's draw request.
TEST_F(ViewTest, LogicSixGetsOneDrawAtTheFirstIdleFiring)
{
    for (const bool logic6 : {false, true})
    {
        SCOPED_TRACE(logic6);
        effect->isLogic6 = logic6;
        ViewTestEditor* editor = openView();
        ASSERT_NE(editor, nullptr);
        gRecord.quietFrameIdle = true;
        // The timer is stepped here, with the event loop not running, so
        // that no draw request of the host's interferes.
        const int draws = gRecord.frameDraws;
        for (int firing = 1; firing <= 5; ++firing)
            editor->RespondToEventTimer(nullptr);
        EXPECT_EQ(gRecord.frameDraws, draws);
        EXPECT_EQ(editor->getDrawState(), 1);
        editor->RespondToEventTimer(nullptr);
        EXPECT_EQ(gRecord.frameDraws, draws + (logic6 ? 1 : 0));
        EXPECT_EQ(editor->getDrawState(), 2);
        editor->RespondToEventTimer(nullptr);
        EXPECT_EQ(gRecord.frameDraws, draws + (logic6 ? 1 : 0)) << "once only";
        closeView(views.back());
    }
}
#endif

// A connection to the test's X server. A server whose last client just left
// resets itself and refuses connections for a moment, so this waits up to
// three seconds for it; the connection keeps it up from then on.
Display* openServer()
{
    Display* display = XOpenDisplay(nullptr);
    for (int attempt = 0; !display && attempt < 60; ++attempt)
    {
        RunCurrentEventLoop(0.05);
        display = XOpenDisplay(nullptr);
    }
    return display;
}

// Opens the view component into view and builds it for unit at kLocation in
// window, under root; answers its editor, or nullptr (the failure reported)
// when either step fails. The caller closes view.
ViewTestEditor* openViewIn(AudioUnit unit, WindowRef window, ControlRef root,
                           AudioUnitCarbonView& view)
{
    EXPECT_EQ(noErr, OpenAComponent(Registered().view, &view));
    if (view == nullptr)
        return nullptr;
    const Float32Point room = {300.0f, 200.0f};
    ControlRef pane = nullptr;
    const OSStatus created =
        AudioUnitCarbonViewCreate(view, unit, window, root, &kLocation, &room, &pane);
    EXPECT_EQ(noErr, created);
    return created == noErr ? editorOf(view) : nullptr;
}

// The host's window is a real X11 window: the frame makes its own window in
// it, which the view moves to the pane and whose events it takes.
TEST(ViewX11Test, FrameWindowSitsAtThePaneAndAServerClickReachesTheFrame)
{
    gRecord = Record{};
    Display* display = openServer();
    ASSERT_NE(display, nullptr) << "this test needs an X server (DISPLAY)";
    ASSERT_TRUE(hasXTest(display));

    fxwin::Status status = fxwin::Status::success;
    auto platform = fxwin::Window::createX11(0, kWindowWidth, kWindowHeight, "view test", &status);
    ASSERT_NE(platform, nullptr) << fxwin::statusText(status);
    // Away from the corner and the places where other tests on the same
    // server put their windows, so that the click lands on this one.
    platform->setPosition(450, 650);
    WindowRef window = nullptr;
    ASSERT_EQ(noErr, FxCreateWindowRef(platform.get(), 0, &window));
    ControlRef root = nullptr;
    ASSERT_EQ(noErr, GetRootControl(window, &root));
    AudioUnit unit = nullptr;
    ASSERT_EQ(noErr, OpenAComponent(Registered().effect, &unit));
    AudioUnitCarbonView view = nullptr;
    ViewTestEditor* editor = openViewIn(unit, window, root, view);
    ASSERT_NE(editor, nullptr);

    fxwin::Window* own = editor->getFrame()->getPlatformWindow();
    ASSERT_NE(own, nullptr) << "the frame made its window in the host's";
    EXPECT_EQ(editor->getFrameWindow(), own);
    const fxwin::Rect place = own->frameInParent();
    EXPECT_EQ(place.x, 10);
    EXPECT_EQ(place.y, 20);

    ASSERT_TRUE(runUntil([&] { return !editor->getFrame()->isFirstDrawPending(); }, 5.0));
    const fxwin::Rect screen = own->frameOnScreen();
    XTestFakeMotionEvent(display, DefaultScreen(display), screen.x + 60, screen.y + 110, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XFlush(display);
    ASSERT_TRUE(runUntil([&] { return !gRecord.barClicks.empty(); }, 5.0));
    EXPECT_EQ(gRecord.barClicks.front(), CPoint(60, 110));

    CloseComponent(view);
    CloseComponent(unit);
    DisposeWindow(window);
    XCloseDisplay(display);
}

// Opening draws the whole frame once, in a host window on a real server as
// in an offscreen one, the first time and when the view is opened again in
// the same window (where the closed view's window leaves an exposure
// behind). Pixels come from that one draw.
TEST(ViewX11Test, OpeningDrawsTheFrameOnce)
{
    Display* display = openServer();
    ASSERT_NE(display, nullptr) << "this test needs an X server (DISPLAY)";
    for (const bool onServer : {true, false})
    {
        SCOPED_TRACE(onServer ? "X11 host window" : "offscreen host window");
        fxwin::Status status = fxwin::Status::success;
        auto platform = onServer ? fxwin::Window::createX11(0, kWindowWidth, kWindowHeight,
                                                            "view test", &status)
                                 : fxwin::Window::createHeadless(kWindowWidth, kWindowHeight);
        ASSERT_NE(platform, nullptr) << fxwin::statusText(status);
        WindowRef window = nullptr;
        ASSERT_EQ(noErr, FxCreateWindowRef(platform.get(), 0, &window));
        ControlRef root = nullptr;
        ASSERT_EQ(noErr, GetRootControl(window, &root));
        AudioUnit unit = nullptr;
        ASSERT_EQ(noErr, OpenAComponent(Registered().effect, &unit));
        for (int open = 1; open <= 2; ++open)
        {
            SCOPED_TRACE("open " + std::to_string(open));
            gRecord = Record{};
            AudioUnitCarbonView view = nullptr;
            ViewTestEditor* editor = openViewIn(unit, window, root, view);
            ASSERT_NE(editor, nullptr);
            ASSERT_TRUE(runUntil([&] { return !editor->getFrame()->isFirstDrawPending(); }, 5.0));
            // Long enough for every exposure of the opening to arrive, and
            // past the five counted firings into the idles.
            XSync(display, False);
            runUntil([] { return false; }, 0.5);
            EXPECT_EQ(gRecord.frameDraws, 1);
            EXPECT_GT(gRecord.frameIdles, 0);
            if (onServer)
                EXPECT_EQ(windowPixel(display,
                                      static_cast<Window>(editor->getFrameWindow()->nativeHandle()),
                                      30, 30),
                          rgb(kBlock));
            else
                EXPECT_EQ(pixel(platform.get(), 10 + 30, 20 + 30), rgb(kBlock)); // at kLocation
            CloseComponent(view);
        }
        CloseComponent(unit);
        DisposeWindow(window);
    }
    XCloseDisplay(display);
}

int gHostXErrors = 0;
int countHostXError(Display*, XErrorEvent*)
{
    ++gHostXErrors;
    return 0;
}

// A host that destroys its window before it closes the view: the timer's
// idles, a parameter change and the close go on, and no X error of the
// view's reaches the host's error handler, which stays in place.
TEST(ViewX11Test, HostWindowDestroyedBeforeTheViewCloses)
{
    gRecord = Record{};
    Display* display = openServer();
    ASSERT_NE(display, nullptr) << "this test needs an X server (DISPLAY)";
    gHostXErrors = 0;
    const XErrorHandler before = XSetErrorHandler(countHostXError);

    fxwin::Status status = fxwin::Status::success;
    auto platform = fxwin::Window::createX11(0, kWindowWidth, kWindowHeight, "view test", &status);
    ASSERT_NE(platform, nullptr) << fxwin::statusText(status);
    WindowRef window = nullptr;
    ASSERT_EQ(noErr, FxCreateWindowRef(platform.get(), 0, &window));
    ControlRef root = nullptr;
    ASSERT_EQ(noErr, GetRootControl(window, &root));
    AudioUnit unit = nullptr;
    ASSERT_EQ(noErr, OpenAComponent(Registered().effect, &unit));
    AudioUnitCarbonView view = nullptr;
    ViewTestEditor* editor = openViewIn(unit, window, root, view);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(runUntil([&] { return !editor->getFrame()->isFirstDrawPending(); }, 5.0));

    XDestroyWindow(display, static_cast<XID>(platform->nativeHandle()));
    XSync(display, False);
    for (const float value : {1.0f, 0.0f, 1.0f})
    {
        ASSERT_EQ(noErr, AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, value, 0));
        const int idles = gRecord.frameIdles;
        ASSERT_TRUE(runUntil([&] { return gRecord.frameIdles > idles + 2; }));
    }
    CloseComponent(view);
    CloseComponent(unit);
    DisposeWindow(window);
    platform.reset();
    XSync(display, False);

    EXPECT_EQ(gHostXErrors, 0);
    EXPECT_EQ(XSetErrorHandler(before), countHostXError) << "the host's handler was replaced";
    XCloseDisplay(display);
}

} // namespace
