// The Carbon view base on its own: the create call with its pane, the pane
// sized to embedded controls, CreateUI's errors, the click and scroll events,
// the timer, and what the older revision does differently.
#include "AUCarbonViewBase.h"

#include <Carbon/QDRect.h>

#include "fxwindow/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{

// A view whose CreateUI embeds the controls it is given, from the offsets.
class TestView : public AUCarbonViewBase
{
public:
    // The revision is the test parameter, so every test in the suite runs against both the current
    // and the older behaviour.
    TestView(ComponentInstance self, AUBaseRevision revision)
        : AUCarbonViewBase(self, 0.1f, revision)
    {
    }

    // Records the offsets it is given and embeds one user pane per rectangle in embed, shifted by
    // those offsets; the tests then read the bounds the outer pane ends up with.
    OSStatus CreateUI(Float32 xOffset, Float32 yOffset) override
    {
        ++createUICalls;
        offsets = {xOffset, yOffset};
        for (const Rect& place : embed)
        {
            // Rect fields run top, left, bottom, right, so the y offset shifts top and bottom and
            // the x offset shifts left and right. With offsets (30, 40), {0, 0, 50, 80} becomes
            // {40, 30, 90, 110}.
            const Rect bounds = {static_cast<short>(place.top + yOffset),
                                 static_cast<short>(place.left + xOffset),
                                 static_cast<short>(place.bottom + yOffset),
                                 static_cast<short>(place.right + xOffset)};
            ControlRef control = nullptr;
            CreateUserPaneControl(GetWindow(), &bounds, 0, &control);
            EmbedControl(control);
        }
        // A positive ownSize.h means CreateUI sizes the pane itself; SizeControl takes the width
        // (h) first, then the height (v).
        if (ownSize.h > 0)
            SizeControl(GetPane(), ownSize.h, ownSize.v);
        // answer lets a test make CreateUI fail with a status it chooses.
        return answer;
    }
    void RespondToEventTimer(EventLoopTimerRef) override
    {
        // The post-increment means the time is recorded only on the first firing.
        if (firings++ == 0)
            firstFiring = std::chrono::steady_clock::now();
    }

    std::vector<Rect> embed;
    Point ownSize = {0, 0}; // a size CreateUI gives the pane itself (v height, h width)
    OSStatus answer = noErr;
    int createUICalls = 0;
    int firings = 0;
    // The timer test compares this with the moment the timer was created to check the first delay.
    std::chrono::steady_clock::time_point firstFiring;
    // The value -1 shows that CreateUI was never called.
    Float32Point offsets = {-1.0f, -1.0f};
};

class CarbonViewTest : public ::testing::TestWithParam<AUBaseRevision>
{
protected:
    void SetUp() override
    {
        // The view is constructed directly with a null instance rather than opened through the
        // Component Manager.
        view = std::make_unique<TestView>(nullptr, GetParam());
        // Every test gets a 400 by 300 headless window, and the scroll test later sees that size
        // as the view size.
        platform = fxwin::Window::createHeadless(400, 300);
    }
    void TearDown() override
    {
        // The view is destroyed before the window it was placed in is disposed of.
        view.reset();
        if (window)
            DisposeWindow(window);
    }

    // attributes chooses whether the window composites; root is the window's root control, which
    // is the parent the view's pane goes into.
    void makeWindow(UInt32 attributes)
    {
        ASSERT_EQ(noErr, FxCreateWindowRef(platform.get(), attributes, &window));
        ASSERT_EQ(noErr, GetRootControl(window, &root));
    }

    OSStatus create(Float32Point location = {30.0f, 40.0f})
    {
        const Float32Point size = {200.0f, 100.0f};
        // Creates the pane at location with a fixed 200 by 100 size and returns the new pane
        // through pane.
        return view->CreateCarbonView(reinterpret_cast<AudioUnit>(this), window, root, location,
                                      size, pane);
    }

    Rect paneBounds()
    {
        Rect bounds;
        GetControlBounds(pane, &bounds);
        return bounds;
    }

    bool older() const { return GetParam() == AUBaseRevision::Older; }

    std::unique_ptr<TestView> view;
    std::unique_ptr<fxwin::Window> platform;
    WindowRef window = nullptr;
    ControlRef root = nullptr;
    ControlRef pane = nullptr;
};

TEST_P(CarbonViewTest, EmptyPaneTakesTheExtentOfTheEmbeddedControls)
{
    makeWindow(0);
    // The first control reaches right 80 and bottom 50, and the second reaches right 120 and
    // bottom 70. The pane is therefore expected to be 120 wide and 70 high, measured from the
    // offset.
    view->embed = {{0, 0, 50, 80}, {10, 60, 70, 120}};
    ASSERT_EQ(noErr, create());
    EXPECT_EQ(view->offsets.x, 30.0f) << "content goes at the location in the window";
    EXPECT_EQ(view->offsets.y, 40.0f);
    EXPECT_EQ(HIViewGetSuperview(pane), root);
    const Rect bounds = paneBounds();
    EXPECT_EQ(bounds.left, 30);
    EXPECT_EQ(bounds.top, 40);
    EXPECT_EQ(bounds.right - bounds.left, 120) << "right-most edge less the offset";
    EXPECT_EQ(bounds.bottom - bounds.top, 70);

    // A pane CreateUI sized itself keeps its size.
    auto sized = std::make_unique<TestView>(nullptr, GetParam());
    sized->embed = {{0, 0, 50, 80}};
    // Height 20 and width 30, smaller than the embedded 80 by 50 control, and this size is
    // expected to survive the creation.
    sized->ownSize = {20, 30};
    ControlRef sizedPane = nullptr;
    ASSERT_EQ(noErr, sized->CreateCarbonView(reinterpret_cast<AudioUnit>(this), window, root,
                                             {5.0f, 5.0f}, {10.0f, 10.0f}, sizedPane));
    Rect own;
    GetControlBounds(sizedPane, &own);
    EXPECT_EQ(own.right - own.left, 30);
    EXPECT_EQ(own.bottom - own.top, 20);

    // Without embedded controls the pane stays empty.
    auto bare = std::make_unique<TestView>(nullptr, GetParam());
    ControlRef barePane = nullptr;
    ASSERT_EQ(noErr, bare->CreateCarbonView(reinterpret_cast<AudioUnit>(this), window, root,
                                            {5.0f, 5.0f}, {10.0f, 10.0f}, barePane));
    Rect empty;
    GetControlBounds(barePane, &empty);
    EXPECT_EQ(empty.right, empty.left);
    EXPECT_EQ(empty.bottom, empty.top);
}

TEST_P(CarbonViewTest, CreateUIErrorIsAnsweredTheOlderRevisionSizesThePaneFirst)
{
    makeWindow(0);
    view->embed = {{0, 0, 50, 80}};
    // Any failing status works here; the test checks that CreateCarbonView returns it unchanged.
    view->answer = -4321;
    EXPECT_EQ(-4321, create());
    const Rect bounds = paneBounds();
    // The older revision has already sized the pane to the 80-wide control when CreateUI fails,
    // while the current one leaves the pane empty.
    EXPECT_EQ(bounds.right - bounds.left, older() ? 80 : 0);
}

TEST_P(CarbonViewTest, PaneThatCannotBeMadeAnswersTheErrorWithoutCreateUI)
{
    // The address of an int passed as the window is not a window, so creating the pane inside it
    // must fail.
    int notAWindow = 0;
    window = nullptr;
    ControlRef out = nullptr;
    // A real window is made so that root is a valid control and only the window argument is bad.
    ASSERT_EQ(noErr, FxCreateWindowRef(platform.get(), 0, &window));
    ASSERT_EQ(noErr, GetRootControl(window, &root));
    EXPECT_EQ(errInvalidWindowRef, view->CreateCarbonView(reinterpret_cast<AudioUnit>(this),
                                                          reinterpret_cast<WindowRef>(&notAWindow),
                                                          root, {0.0f, 0.0f}, {10.0f, 10.0f}, out));
    // CreateUI must never run when the pane could not be created.
    EXPECT_EQ(view->createUICalls, 0);
}

TEST_P(CarbonViewTest, CompositingWindowClickOnThePaneClearsTheFocusAndScrolls)
{
    // In a compositing window the pane has its own coordinate space, so CreateUI gets zero offsets
    // and the pane can be scrolled.
    makeWindow(kWindowCompositingAttribute);
    // The content is 500 wide and 300 high, wider than the 400 by 300 window; these numbers come
    // back as the image size.
    view->embed = {{0, 0, 300, 500}};
    ASSERT_EQ(noErr, create());
    EXPECT_EQ(view->offsets.x, 0.0f) << "a compositing pane has its own coordinates";
    // Focus is put on the pane first so that the click's clearing of it can be observed.
    ASSERT_EQ(noErr, SetKeyboardFocus(window, pane, 1));

    EventRef click = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlClick, 0.0, 0, &click);
    SetEventParameter(click, kEventParamDirectObject, typeControlRef, sizeof pane, &pane);
    // The click is sent through the pane's own event target, the same route a real click takes.
    EXPECT_EQ(noErr, SendEventToEventTarget(click, GetControlEventTarget(pane)));
    EXPECT_EQ(FxGetKeyboardFocus(window), nullptr);
    ReleaseEvent(click);

    // Click of another control: not the view's business.
    ControlRef other = nullptr;
    const Rect otherBounds = {0, 0, 10, 10};
    CreateUserPaneControl(window, &otherBounds, 0, &other);
    EventRef elsewhere = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlClick, 0.0, 0, &elsewhere);
    SetEventParameter(elsewhere, kEventParamDirectObject, typeControlRef, sizeof other, &other);
    // HandleEvent is called directly, and false means the view leaves other controls' clicks to
    // their own handlers.
    EXPECT_FALSE(view->HandleEvent(elsewhere));
    ReleaseEvent(elsewhere);

    EventRef info = nullptr;
    CreateEvent(nullptr, kEventClassScrollable, kEventScrollableGetInfo, 0.0, 0, &info);
    const OSStatus infoResult = SendEventToEventTarget(info, GetControlEventTarget(pane));
    HISize image = {0, 0}, line = {0, 0}, viewSize = {0, 0};
    // Sentinel values, so that a parameter the unhandled event never wrote stays visible.
    HIPoint origin = {-1, -1};
    GetEventParameter(info, kEventParamImageSize, typeHISize, nullptr, sizeof image, nullptr,
                      &image);
    GetEventParameter(info, kEventParamLineSize, typeHISize, nullptr, sizeof line, nullptr, &line);
    GetEventParameter(info, kEventParamViewSize, typeHISize, nullptr, sizeof viewSize, nullptr,
                      &viewSize);
    GetEventParameter(info, kEventParamOrigin, typeHIPoint, nullptr, sizeof origin, nullptr,
                      &origin);
    ReleaseEvent(info);

    EventRef scroll = nullptr;
    CreateEvent(nullptr, kEventClassScrollable, kEventScrollableScrollTo, 0.0, 0, &scroll);
    const HIPoint to = {12.0f, 34.0f};
    SetEventParameter(scroll, kEventParamOrigin, typeHIPoint, sizeof to, &to);
    const OSStatus scrollResult = SendEventToEventTarget(scroll, GetControlEventTarget(pane));
    ReleaseEvent(scroll);
    HIRect paneBoundsAfter;
    HIViewGetBounds(pane, &paneBoundsAfter);

    // The older revision handles neither scroll event, so the values gathered above are not
    // checked for it.
    if (older())
    {
        EXPECT_EQ(infoResult, eventNotHandledErr) << "the older base does not scroll";
        EXPECT_EQ(scrollResult, eventNotHandledErr);
        return;
    }
    EXPECT_EQ(infoResult, noErr);
    EXPECT_EQ(image.width, 500.0f);
    EXPECT_EQ(image.height, 300.0f);
    // These are the line steps the pane reports for scrolling.
    EXPECT_EQ(line.width, 16.0f);
    EXPECT_EQ(line.height, 20.0f);
    EXPECT_EQ(viewSize.width, 400.0f) << "the window's content view";
    EXPECT_EQ(viewSize.height, 300.0f);
    EXPECT_EQ(origin.x, 0.0f);
    EXPECT_EQ(scrollResult, noErr);
    // ScrollTo moves the pane's bounds origin to the requested point, (12, 34).
    EXPECT_EQ(paneBoundsAfter.origin.x, 12.0f);
    EXPECT_EQ(paneBoundsAfter.origin.y, 34.0f);
}

TEST_P(CarbonViewTest, OnlyTheOlderRevisionWatchesTheWindow)
{
    makeWindow(0);
    ASSERT_EQ(noErr, create());
    // The window has one handler for the older revision and none for the current one; the pane has
    // exactly one in both.
    EXPECT_EQ(FxCountEventHandlers(GetWindowEventTarget(window)), older() ? 1u : 0u);
    EXPECT_EQ(FxCountEventHandlers(GetControlEventTarget(pane)), 1u);
    view.reset();
    EXPECT_EQ(FxCountEventHandlers(GetWindowEventTarget(window)), 0u) << "removed with the view";
}

TEST_P(CarbonViewTest, TimerStartsOnceAndFiresTheView)
{
    makeWindow(0);
    const UInt32 before = FxCountEventLoopTimers();
    const auto started = std::chrono::steady_clock::now();
    // The call is made twice on purpose, and the second call must not add a timer.
    view->CreateEventLoopTimer(0.001f, 0.01f);
    view->CreateEventLoopTimer(0.001f, 0.01f);
    EXPECT_EQ(FxCountEventLoopTimers(), before + 1);
    // Runs the event loop for 50 ms, long enough for at least two firings at these timings.
    RunCurrentEventLoop(0.05);
    ASSERT_GE(view->firings, 2);
    EXPECT_GE(std::chrono::duration<double>(view->firstFiring - started).count(), 0.005)
        << "the first delay is at least 5 ms";
    view.reset();
    // Destroying the view also removes its timer.
    EXPECT_EQ(FxCountEventLoopTimers(), before);
}

// Names each instance Current or Older so that a failure shows which revision ran.
INSTANTIATE_TEST_SUITE_P(Revisions, CarbonViewTest,
                         ::testing::Values(AUBaseRevision::Current, AUBaseRevision::Older),
                         [](const auto& info)
                         { return info.param == AUBaseRevision::Older ? "Older" : "Current"; });

} // namespace
