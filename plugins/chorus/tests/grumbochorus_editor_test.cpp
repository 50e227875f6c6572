// GrumboChorus's editor as a host uses it: the bundle registered from its
// Info.plist, the effect opened, its view component found through the
// effect's view description and built in a host window (offscreen, or a real
// X11 window turned with XTest). Knobs are checked by the film-strip frame
// they show, pixel for pixel against the panel art in the bundle. The bundle
// brings its own editor code; the test uses only the editor's declarations.
#include "grumbochorusEditor.h"

#include "fxwindow/window.h"

#include <AudioUnit/AudioUnitCarbonView.h>
#include <Carbon/Carbon.h>

#include "fxwindowtest/font_cache_cleanup.h"
#include "fxwindowtest/picture.h"
#include "fxwindowtest/wait.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest uses as names.
#include "fxwindowtest/x11.h"
#undef Status

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace windowtest;

namespace
{

constexpr OSType kEffectSubtype = 0x71477263; // 'qGrc'
constexpr OSType kManufacturer = 0x716F524C;  // 'qoRL'

enum : AudioUnitParameterID
{
    kDepth,
    kSpeed,
    kMixture,
};

// Where the host puts the view in its window.
constexpr int kWindowWidth = 480;
constexpr int kWindowHeight = 300;
constexpr Float32Point kLocation = {10.0f, 20.0f};

std::string bundlePath()
{
    const char* dir = std::getenv("FX_BUNDLE_DIR");
    return std::string(dir ? dir : "") + "/GrumboChorus.component";
}

Picture readArt(int number)
{
    return readPng(bundlePath() + "/Contents/Resources/bmp" + std::to_string(number) + ".png");
}

// The knobs: top-left corner on the panel, and their strip of 63 frames of
// 64 x 64 pixels, drawn on pure green.
struct KnobArt
{
    const char* name;
    int left, top;
    int bitmap;
};
const KnobArt kKnobs[] = {
    {"Depth", 42, 118, 10002},
    {"Speed", 170, 118, 10002},
    {"Mixture", 297, 118, 10003},
};
constexpr int kKnobSize = 64;
constexpr int kFrames = 63;
constexpr uint32_t kKeyGreen = 0x00FF00;

// The frame a film-strip knob shows for a value in 0..1: the value times
// the strip's travel of 62 frames, down to the top of a frame.
int knobFrame(float value)
{
    return static_cast<int>(value * 62.0f * kKnobSize) / kKnobSize;
}

// Which frame of its strip the knob shows, the panel showing through the
// strip's green, pixel for pixel; -1 when none. (x, y) is where the panel's
// top-left corner lies in the picture.
int shownFrame(const Picture& shown, int x, int y, const KnobArt& knob, const Picture& panel)
{
    const Picture strip = readArt(knob.bitmap);
    if (strip.width != kKnobSize || strip.height != kKnobSize * kFrames ||
        shown.width < x + knob.left + kKnobSize || shown.height < y + knob.top + kKnobSize)
        return -1;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        bool same = true;
        for (int dy = 0; dy < kKnobSize && same; ++dy)
            for (int dx = 0; dx < kKnobSize && same; ++dx)
            {
                uint32_t expected = strip.at(dx, frame * kKnobSize + dy);
                if (expected == kKeyGreen)
                    expected = panel.at(knob.left + dx, knob.top + dy);
                same = shown.at(x + knob.left + dx, y + knob.top + dy) == expected;
            }
        if (same)
            return frame;
    }
    return -1;
}

bool runUntil(const std::function<bool()>& done, double seconds = 3.0)
{
    return stepUntil([] { RunCurrentEventLoop(0.01); }, done, seconds);
}

// The editor base keeps its update request to itself; a pointer to the
// member, taken in a derived class, reads it on the bundle's editor.
struct UpdateRequest : AEffGUIEditor
{
    static constexpr int32_t AEffGUIEditor::*kFlag = &UpdateRequest::updateRequested;
};

// The bundle's components, registered once per process.
class ChorusEditor : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const SInt32 registered = []
        {
            SInt32 count = 0;
            return FxRegisterComponentsFromBundle(bundlePath().c_str(), &count) == noErr ? count
                                                                                         : -1;
        }();
        ASSERT_EQ(registered, 2) << "the effect and its view, from " << bundlePath();
    }

    void SetUp() override
    {
        panel = readArt(10001);
        ASSERT_GT(panel.width, 0) << "panel art in " << bundlePath();
        const ComponentDescription looking{kAudioUnitType_Effect, kEffectSubtype, kManufacturer, 0,
                                           0};
        Component effect = FindNextComponent(nullptr, &looking);
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(noErr, OpenAComponent(effect, &unit));
    }

    void TearDown() override
    {
        closeView();
        if (unit)
            CloseComponent(unit);
        if (window)
            DisposeWindow(window);
    }

    // The view component the effect names, opened but not yet built.
    grumbochorusEditor* openViewComponent()
    {
        ComponentDescription description{};
        UInt32 size = sizeof description;
        EXPECT_EQ(noErr, AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList,
                                              kAudioUnitScope_Global, 0, &description, &size));
        Component found = FindNextComponent(nullptr, &description);
        EXPECT_NE(found, nullptr) << "the bundle lists the view the effect names";
        if (found == nullptr || OpenAComponent(found, &view) != noErr)
            return nullptr;
        return static_cast<grumbochorusEditor*>(
            ComponentBase::FromStorage(GetComponentInstanceStorage(view)));
    }

    // Builds the view at kLocation in `platform`'s window, as a host does.
    bool buildView(fxwin::Window* platform)
    {
        if (FxCreateWindowRef(platform, 0, &window) != noErr)
            return false;
        ControlRef root = nullptr;
        if (GetRootControl(window, &root) != noErr)
            return false;
        const Float32Point room = {kWindowWidth - kLocation.x, kWindowHeight - kLocation.y};
        return AudioUnitCarbonViewCreate(view, unit, window, root, &kLocation, &room, &pane) ==
               noErr;
    }

    // Opens the view in an offscreen window and waits for its first drawing.
    grumbochorusEditor* openOffscreen()
    {
        grumbochorusEditor* editor = openViewComponent();
        if (editor == nullptr)
            return nullptr;
        offscreen = fxwin::Window::createHeadless(kWindowWidth, kWindowHeight);
        EXPECT_TRUE(buildView(offscreen.get()));
        EXPECT_NE(editor->getFrame(), nullptr);
        if (editor->getFrame() == nullptr)
            return nullptr;
        EXPECT_TRUE(runUntil([&] { return !editor->getFrame()->isFirstDrawPending(); }));
        return editor;
    }

    void closeView()
    {
        if (view)
            EXPECT_EQ(noErr, CloseComponent(view));
        view = nullptr;
    }

    // The frames the three knobs show in the offscreen window.
    std::vector<int> offscreenFrames()
    {
        const Picture shown = pictureOfSurface(offscreen->surface());
        std::vector<int> frames;
        for (const KnobArt& knob : kKnobs)
            frames.push_back(shownFrame(shown, static_cast<int>(kLocation.x),
                                        static_cast<int>(kLocation.y), knob, panel));
        return frames;
    }

    // Waits for the timer's idle to draw the knobs at these frames.
    bool showsFrames(const std::vector<int>& frames)
    {
        return runUntil([&] { return offscreenFrames() == frames; });
    }

    float parameter(AudioUnitParameterID id)
    {
        AudioUnitParameterValue value = -1.0f;
        EXPECT_EQ(noErr, AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value));
        return value;
    }

    OSStatus setParameter(AudioUnitParameterID id, float value)
    {
        return AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
    }

    Picture panel;
    AudioUnit unit = nullptr;
    AudioUnitCarbonView view = nullptr;
    std::unique_ptr<fxwin::Window> offscreen;
    WindowRef window = nullptr;
    ControlRef pane = nullptr;
};

TEST_F(ChorusEditor, PaneIsThePanelAndTheKnobsShowTheEffectsValuesWhenOpened)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<AudioUnitParameterID, float>> before;
        std::vector<float> shown;
    };
    const Case cases[] = {
        {"a fresh effect", {}, {0.4f, 0.4f, 0.5f}},
        {"values set before the view opens",
         {{kDepth, 0.9f}, {kSpeed, 0.1f}, {kMixture, 0.0f}},
         {0.9f, 0.1f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const auto& [id, value] : c.before)
            ASSERT_EQ(noErr, setParameter(id, value));
        grumbochorusEditor* editor = openOffscreen();
        ASSERT_NE(editor, nullptr);

        Rect bounds;
        GetControlBounds(pane, &bounds);
        EXPECT_EQ(bounds.left, 10);
        EXPECT_EQ(bounds.top, 20);
        EXPECT_EQ(bounds.right - bounds.left, panel.width);
        EXPECT_EQ(bounds.bottom - bounds.top, panel.height);

        std::vector<int> frames;
        for (float value : c.shown)
            frames.push_back(knobFrame(value));
        EXPECT_EQ(offscreenFrames(), frames);
        // The panel itself, away from the knobs.
        const Picture shown = pictureOfSurface(offscreen->surface());
        for (const auto& [x, y] : {std::pair{5, 5}, std::pair{200, 60}, std::pair{400, 220}})
            EXPECT_EQ(shown.at(10 + x, 20 + y), panel.at(x, y)) << x << ", " << y;

        closeView();
        DisposeWindow(window);
        window = nullptr;
    }
}

TEST_F(ChorusEditor, HostChangesMoveTheKnobsToTheValuesTheEffectKeeps)
{
    grumbochorusEditor* editor = openOffscreen();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(showsFrames({knobFrame(0.4f), knobFrame(0.4f), knobFrame(0.5f)}));

    // The effect clamps; the knobs follow what it keeps, not what was sent
    // (1.7 would point past the end of the strip).
    ASSERT_EQ(noErr, setParameter(kDepth, 1.7f));
    ASSERT_EQ(noErr, setParameter(kSpeed, -0.5f));
    ASSERT_EQ(noErr, setParameter(kMixture, 0.25f));
    EXPECT_EQ(parameter(kDepth), 1.0f);
    EXPECT_TRUE(showsFrames({kFrames - 1, 0, knobFrame(0.25f)}))
        << offscreenFrames()[0] << " " << offscreenFrames()[1] << " " << offscreenFrames()[2];

    // Told directly, the editor still shows the effect's value and asks for
    // an update.
    ASSERT_TRUE(runUntil([&] { return editor->getDrawState() == 2; }));
    ASSERT_TRUE(runUntil([&] { return (editor->*UpdateRequest::kFlag) == 0; }));
    editor->setParameter(kMixture, 0.9f);
    EXPECT_NE(editor->*UpdateRequest::kFlag, 0);
    RunCurrentEventLoop(0.2);
    EXPECT_EQ(offscreenFrames()[2], knobFrame(0.25f));
    // An index that is no knob changes nothing but still asks for an update.
    ASSERT_TRUE(runUntil([&] { return (editor->*UpdateRequest::kFlag) == 0; }));
    editor->setParameter(7, 1.0f);
    EXPECT_NE(editor->*UpdateRequest::kFlag, 0);
}

TEST_F(ChorusEditor, SetParameterBeforeTheViewIsBuiltChangesNothing)
{
    grumbochorusEditor* editor = openViewComponent();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->getFrame(), nullptr);
    editor->setParameter(kDepth, 0.9f);
    editor->setParameter(kSpeed, 0.0f);
    EXPECT_EQ(editor->*UpdateRequest::kFlag, 0) << "no update asked for";
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(parameter(kDepth), 0.4f);

    // Built afterwards, the knobs show the effect's values.
    offscreen = fxwin::Window::createHeadless(kWindowWidth, kWindowHeight);
    ASSERT_TRUE(buildView(offscreen.get()));
    ASSERT_TRUE(showsFrames({knobFrame(0.4f), knobFrame(0.4f), knobFrame(0.5f)}));
}

// Host listeners: the view's event listener and the listener service.
struct Heard
{
    std::vector<AudioUnitCarbonViewEventID> viewEvents;
    std::vector<AudioUnitEventType> serviceEvents;
    std::vector<AudioUnitParameterID> serviceParameters;
    std::atomic<int> gesturesBegun{0}; // read by the user's thread

    static void ViewListener(void* self, AudioUnitCarbonView, const AudioUnitParameter*,
                             AudioUnitCarbonViewEventID event, const void*)
    {
        static_cast<Heard*>(self)->viewEvents.push_back(event);
        if (event == kAudioUnitCarbonViewEvent_BeginGesture)
            ++static_cast<Heard*>(self)->gesturesBegun;
    }
    static void ServiceListener(void* self, void*, const AudioUnitEvent* event, UInt64,
                                AudioUnitParameterValue)
    {
        static_cast<Heard*>(self)->serviceEvents.push_back(event->mEventType);
        static_cast<Heard*>(self)->serviceParameters.push_back(
            event->mArgument.mParameter.mParameterID);
    }
};

// Turning the Speed knob in a real X11 window: the pointer is the X
// server's, moved by XTest from another connection while this thread runs
// the event loop, as a host's would while the user holds the button.
TEST_F(ChorusEditor, TurningSpeedIsAnAutomatedChangeTheHostHears)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "this test needs an X server (DISPLAY)";
    ASSERT_TRUE(hasXTest(display));

    // The host's window, on top so that synthetic clicks reach it, with the
    // view's window inside.
    const Window host = createTopWindow(display, 40, 40, kWindowWidth, kWindowHeight);
    fxwin::Status status = fxwin::Status::success;
    auto content = fxwin::Window::createX11(host, kWindowWidth, kWindowHeight, "", &status);
    ASSERT_NE(content, nullptr) << fxwin::statusText(status);

    grumbochorusEditor* editor = openViewComponent();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(buildView(content.get()));
    ASSERT_NE(editor->getFrame(), nullptr);
    fxwin::Window* own = editor->getFrame()->getPlatformWindow();
    ASSERT_NE(own, nullptr) << "the frame made its window in the host's";
    ASSERT_TRUE(runUntil([&] { return !editor->getFrame()->isFirstDrawPending(); }, 5.0));

    Heard heard;
    ASSERT_EQ(noErr, AudioUnitCarbonViewSetEventListener(view, &Heard::ViewListener, &heard));
    AUEventListenerRef listener = nullptr;
    ASSERT_EQ(noErr, AUEventListenerCreate(&Heard::ServiceListener, &heard, nullptr, nullptr, 0.0f,
                                           0.0f, &listener));
    for (AudioUnitParameterID id : {kDepth, kSpeed, kMixture})
        for (AudioUnitEventType type :
             {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
              kAudioUnitEvent_EndParameterChangeGesture})
        {
            AudioUnitEvent event{};
            event.mEventType = type;
            event.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
            ASSERT_EQ(noErr, AUEventListenerAddEventType(listener, nullptr, &event));
        }

    // Pressed at the top of the Speed knob (half way) and turned clockwise to
    // three o'clock in steps of 15 degrees: 225 of the knob's 270 degrees.
    // The hand waits for the editor to have followed each step before the
    // next, however slowly a busy machine runs the event loop: a button let
    // go before the editor saw the last move would end the turn short.
    const KnobArt& speed = kKnobs[kSpeed];
    const int centreX = speed.left + kKnobSize / 2;
    const int centreY = speed.top + kKnobSize / 2;
    const Window frameWindow = static_cast<Window>(own->nativeHandle());
    const auto followed = [&](const std::function<bool()>& done)
    {
        return stepUntil([] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }, done,
                         10.0);
    };
    const auto speedReaches = [&](float value)
    { return followed([&] { return std::fabs(parameter(kSpeed) - value) < 0.02f; }); };
    whileGesturing(
        [&](Display* hand)
        {
            movePointerInWindow(hand, frameWindow, centreX, centreY - 28);
            pressButton(hand, true);
            EXPECT_TRUE(followed([&] { return heard.gesturesBegun > 0; })) << "the press";
            for (int step = 1; step <= 6; ++step)
            {
                const double angle = 1.5707963 * (1.0 - step / 6.0); // from 12 to 3 o'clock
                movePointerInWindow(hand, frameWindow,
                                    centreX + static_cast<int>(28.0 * std::cos(angle)),
                                    centreY - static_cast<int>(28.0 * std::sin(angle)));
                EXPECT_TRUE(speedReaches((135.0f + 15.0f * static_cast<float>(step)) / 270.0f))
                    << "step " << step;
            }
            pressButton(hand, false);
        },
        [] { RunCurrentEventLoop(0.005); });
    ASSERT_TRUE(runUntil(
        [&]
        {
            return !heard.serviceEvents.empty() &&
                   heard.serviceEvents.back() == kAudioUnitEvent_EndParameterChangeGesture;
        }));
    RunCurrentEventLoop(0.2);

    const float turned = parameter(kSpeed);
    EXPECT_NEAR(turned, 225.0f / 270.0f, 0.02f);
    EXPECT_EQ(parameter(kDepth), 0.4f) << "only Speed moved";
    EXPECT_EQ(parameter(kMixture), 0.5f);

    // One gesture around value changes, all on Speed, as the host's listeners
    // hear them.
    const std::vector<AudioUnitCarbonViewEventID> gestures = {
        kAudioUnitCarbonViewEvent_BeginGesture, kAudioUnitCarbonViewEvent_EndGesture};
    EXPECT_EQ(heard.viewEvents, gestures);
    ASSERT_GE(heard.serviceEvents.size(), 3u);
    EXPECT_EQ(heard.serviceEvents.front(), kAudioUnitEvent_BeginParameterChangeGesture);
    EXPECT_EQ(heard.serviceEvents.back(), kAudioUnitEvent_EndParameterChangeGesture);
    for (size_t i = 1; i + 1 < heard.serviceEvents.size(); ++i)
        EXPECT_EQ(heard.serviceEvents[i], kAudioUnitEvent_ParameterValueChange) << i;
    for (AudioUnitParameterID id : heard.serviceParameters)
        EXPECT_EQ(id, kSpeed);

    // The knob shows the new value in the server's window.
    ASSERT_TRUE(runUntil(
        [&]
        {
            XSync(display, False);
            return shownFrame(grabWindow(display, frameWindow), 0, 0, speed, panel) ==
                   knobFrame(turned);
        }));

    AUListenerDispose(listener);
    closeView();
    DisposeWindow(window);
    window = nullptr;
    content.reset();
    XDestroyWindow(display, host);
    XCloseDisplay(display);
}

} // namespace
