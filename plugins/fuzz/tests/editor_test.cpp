// Grizzbox2's editor as a host uses it: the bundle loaded with dlopen, the
// editor opened through the dispatcher inside a real X window, clicked and
// dragged with XTest, and checked by the pixels it shows against the panel
// art in the bundle.
#include "grizzbox2_host.h"

#include "fxwindowtest/picture.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest uses as names.
#include "fxwindowtest/x11.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace grizzbox2_test;
using namespace windowtest;

namespace
{

struct Box
{
    int left, top, right, bottom;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A control of the panel and the strip it shows its value with.
struct ControlArt
{
    const char* name;
    Box box;
    int bitmap;
    int frames;
};

const ControlArt kControls[] = {
    {"fuzz amount", {40, 29, 110, 99}, 10002, 33},
    {"filter", {113, 18, 183, 88}, 10003, 33},
    {"output", {184, 8, 254, 78}, 10004, 33},
    {"stomp", {152, 96, 203, 159}, 10006, 4},
};
const Box kHotSpot{257, 230, 294, 244};
const Box kSplashArea{0, 0, 299, 224};

// Frames of the stomp switch strip.
enum
{
    kSwitchOff = 0,
    kSwitchOn = 1,
    kSwitchOffPressed = 2,
};

std::string resourcePath(int number)
{
    const std::string library = pluginPath(); // .../Contents/x86_64-linux/Grizzbox2.so
    const std::string contents = library.substr(0, library.rfind("/x86_64-linux/"));
    return contents + "/Resources/bmp" + std::to_string(number) + ".png";
}

// Which frame of the control's strip the picture shows at the control's
// place, pixel for pixel; -1 when none.
int shownFrame(const Picture& picture, const ControlArt& control)
{
    const Picture strip = readPng(resourcePath(control.bitmap));
    const int h = control.box.height();
    if (picture.width < control.box.right || picture.height < control.box.bottom ||
        strip.height != h * control.frames || strip.width != control.box.width())
        return -1;
    for (int frame = 0; frame < control.frames; ++frame)
    {
        bool same = true;
        for (int y = 0; y < h && same; ++y)
            for (int x = 0; x < control.box.width() && same; ++x)
                same = picture.at(control.box.left + x, control.box.top + y) ==
                       strip.at(x, frame * h + y);
        if (same)
            return frame;
    }
    return -1;
}

// Pixels of the picture inside `area` that differ from `art` (whose top-left
// corner lies at the picture's top-left corner), leaving out the pixels
// inside `except`.
int differences(const Picture& picture, const Picture& art, const Box& area,
                const std::vector<Box>& except = {})
{
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
        {
            bool skip = false;
            for (const Box& box : except)
                skip = skip || box.contains(x, y);
            if (skip)
                continue;
            if (y >= picture.height || x >= picture.width || y >= art.height || x >= art.width ||
                picture.at(x, y) != art.at(x, y))
                ++n;
        }
    return n;
}

// The film-strip frame a knob shows for a value in 0..1.
int knobFrame(float value)
{
    return static_cast<int>(value * 32.0f * 70.0f) / 70;
}

// One connection for the whole suite.
class Grizzbox2Editor : public SharedDisplayTest
{
protected:
    void SetUp() override
    {
        display = sharedDisplay;
        ASSERT_NE(display, nullptr) << "the editor tests need an X server (DISPLAY)";
        ASSERT_TRUE(hasXTest(display));
        background = readPng(resourcePath(10001));
        ASSERT_GE(background.width, 299);
        ASSERT_GE(background.height, 244);

        // The host's editor window, on top so that synthetic clicks reach it.
        host = createTopWindow(display, kHostX, kHostY, 320, 260);
    }

    void TearDown() override
    {
        if (!display || !host)
            return;
        XDestroyWindow(display, host);
        XSync(display, False);
    }

    bool open(Plugin& plugin)
    {
        return plugin.dispatch(effEditOpen, 0, 0,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(host))) == 1;
    }

    // The windows the editor made inside the host's window.
    std::vector<Window> editorWindows()
    {
        XSync(display, False);
        return windowtest::childWindows(display, host);
    }

    // The editor's window; 0 unless there is exactly one.
    Window editorWindow()
    {
        const std::vector<Window> windows = editorWindows();
        return windows.size() == 1 ? windows[0] : 0;
    }

    // Idles the editor as a host does, every 10 ms for `ms`, so that it draws
    // what changed.
    static void idle(Plugin& plugin, int ms = 150)
    {
        for (int elapsed = 0; elapsed < ms; elapsed += 10)
        {
            plugin.dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    Picture picture() { return grabWindow(display, editorWindow()); }

    // Expects the four controls to show these frames and the rest of the
    // panel to be the background.
    void expectPanel(const Picture& shown, const int (&frames)[4])
    {
        ASSERT_EQ(shown.width, background.width);
        ASSERT_EQ(shown.height, background.height);
        std::vector<Box> controls;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(shownFrame(shown, kControls[i]), frames[i]) << kControls[i].name;
            controls.push_back(kControls[i].box);
        }
        EXPECT_EQ(
            differences(shown, background, {0, 0, background.width, background.height}, controls),
            0);
    }

    // Runs `gesture` with its own X connection on another thread while this
    // one idles the editor, as a host's event loop would while the user
    // holds the mouse down. Coordinates for the gesture are editor ones.
    void whileIdling(Plugin& plugin, const std::function<void(Display*, Window)>& gesture)
    {
        const Window editor = editorWindow();
        whileGesturing([&](Display* own) { gesture(own, editor); },
                       [&]
                       {
                           plugin.dispatch(effEditIdle);
                           std::this_thread::sleep_for(std::chrono::milliseconds(5));
                       });
        idle(plugin);
    }

    // Moves the pointer to editor point (x, y).
    static void moveTo(Display* own, Window editor, int x, int y)
    {
        movePointerInWindow(own, editor, x, y);
    }

    static void button(Display* own, bool down) { pressButton(own, down); }

    // A click the editor only sees after the button is up again.
    void quickClick(Plugin& plugin, int x, int y)
    {
        moveTo(display, editorWindow(), x, y);
        button(display, true);
        button(display, false);
        idle(plugin);
    }

    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    static constexpr int kHostX = 450;
    static constexpr int kHostY = 300; // room above for upward drags
    Display* display = nullptr;
    Window host = 0;
    Picture background;
};

TEST_F(Grizzbox2Editor, RectIsTheBackgroundsSizeBeforeOpen)
{
    Plugin plugin;
    EXPECT_EQ(plugin.record()->flags, effFlagsHasEditor | effFlagsCanReplacing);
    ERect* rect = nullptr;
    ASSERT_EQ(plugin.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, background.height);
    EXPECT_EQ(rect->right, background.width);

    ASSERT_TRUE(open(plugin));
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, editorWindow(), &attributes));
    EXPECT_EQ(attributes.width, background.width);
    EXPECT_EQ(attributes.height, background.height);
}

// The panel shows the effect's values when it opens: the defaults, values the
// host set while it was closed, host values outside 0..1, which show the
// nearer end of a strip, and switch values between 0 and 1.
TEST_F(Grizzbox2Editor, OpensShowingTheEffectsValues)
{
    struct Setting
    {
        VstInt32 index;
        float value;
    };
    const struct
    {
        const char* name;
        std::vector<Setting> before;
        int frames[4]; // fuzz, filter, output, stomp
    } cases[] = {
        // Fuzz 0.1 shows frame 3 (224 px into the strip), output -30 dB
        // (about 0.167) frame 5, filter 1.0 the last frame, the switch on.
        {"defaults", {}, {3, 32, 5, kSwitchOn}},
        {"set while closed", {{2, 1.0f}, {0, 0.5f}, {3, 0.0f}}, {16, 32, 32, kSwitchOff}},
        {"out of range", {{0, 1.7f}, {1, -0.3f}, {3, 2.0f}}, {32, 0, 5, kSwitchOn}},
        // The switch shows what the effect does with the value: on above 0.5.
        {"switch at 0.3", {{3, 0.3f}}, {3, 32, 5, kSwitchOff}},
        {"switch at 0.6", {{3, 0.6f}}, {3, 32, 5, kSwitchOn}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Plugin plugin;
        if (std::string(c.name) == "defaults")
            EXPECT_EQ(knobFrame(plugin.get(2)), 5) << plugin.get(2);
        for (const Setting& s : c.before)
            plugin.set(s.index, s.value);
        ASSERT_TRUE(open(plugin));
        idle(plugin);
        expectPanel(picture(), c.frames);
        plugin.dispatch(effEditClose);
    }
}

// Host automation moves the open panel's controls; automation while closed
// changes nothing until the next open, which shows it.
TEST_F(Grizzbox2Editor, FollowsHostAutomationAcrossCloseAndOpen)
{
    Plugin plugin;
    ASSERT_TRUE(open(plugin));
    idle(plugin);
    plugin.set(1, 0.0f);
    plugin.set(3, 0.3f); // off, as the effect takes it
    plugin.set(7, 1.0f); // no such parameter
    idle(plugin);
    expectPanel(picture(), {3, 0, 5, kSwitchOff});

    plugin.dispatch(effEditClose);
    EXPECT_TRUE(editorWindows().empty());
    plugin.set(2, 0.75f);
    plugin.set(3, 1.0f);
    idle(plugin);
    ASSERT_TRUE(open(plugin));
    idle(plugin);
    expectPanel(picture(), {3, 0, knobFrame(0.75f), kSwitchOn});
    EXPECT_EQ(plugin.countCalls(audioMasterAutomate), 0);
}

// Pressing the switch turns the fuzz off at once: parameter 3 becomes 0, the
// host hears of it once, inside one edit gesture, and the audio passes
// through unchanged. The pressed picture shows while the button is held.
TEST_F(Grizzbox2Editor, StompSwitchClickBypassesTheFuzz)
{
    Plugin plugin;
    ASSERT_TRUE(open(plugin));
    idle(plugin);
    plugin.clearCalls();

    Picture held;
    whileIdling(plugin,
                [&](Display* own, Window editor)
                {
                    moveTo(own, editor, 177, 127);
                    button(own, true);
                    pause(400);
                    held = grabWindow(own, editor);
                    button(own, false);
                });

    EXPECT_EQ(plugin.get(3), 0.0f);
    EXPECT_EQ(plugin.countCalls(audioMasterAutomate), 1);
    EXPECT_EQ(plugin.countCalls(audioMasterAutomate, 3), 1);
    EXPECT_EQ(plugin.countCalls(audioMasterBeginEdit, 3), 1);
    EXPECT_EQ(plugin.countCalls(audioMasterEndEdit, 3), 1);
    for (const HostCall& call : plugin.calls())
        if (call.opcode == audioMasterAutomate)
            EXPECT_EQ(call.opt, 0.0f);
    EXPECT_EQ(shownFrame(held, kControls[3]), kSwitchOffPressed);
    expectPanel(picture(), {3, 32, 5, kSwitchOff});

    const std::vector<float> input = sine(440.0, 0.5, 44100.0, 2048);
    EXPECT_EQ(plugin.processLeft(input), input);

    // A second click turns it on again.
    quickClick(plugin, 177, 127);
    EXPECT_EQ(plugin.get(3), 1.0f);
    EXPECT_EQ(plugin.countCalls(audioMasterAutomate, 3), 2);
    EXPECT_NE(plugin.processLeft(input), input);
    expectPanel(picture(), {3, 32, 5, kSwitchOn});
}

// Dragging the fuzz knob upwards: linear mode, 200 pixels for the whole
// range, each step reported to the host inside one edit gesture.
TEST_F(Grizzbox2Editor, DraggingAKnobAutomatesItsParameter)
{
    Plugin plugin;
    ASSERT_TRUE(open(plugin));
    idle(plugin);
    plugin.clearCalls();

    whileIdling(plugin,
                [&](Display* own, Window editor)
                {
                    moveTo(own, editor, 75, 64);
                    button(own, true);
                    for (int dy = 10; dy <= 100; dy += 10)
                    {
                        pause(30);
                        moveTo(own, editor, 75, 64 - dy);
                    }
                    pause(100);
                    button(own, false);
                });

    EXPECT_NEAR(plugin.get(0), 0.6f, 1e-5f);
    EXPECT_EQ(plugin.countCalls(audioMasterBeginEdit, 0), 1);
    EXPECT_EQ(plugin.countCalls(audioMasterEndEdit, 0), 1);
    EXPECT_GE(plugin.countCalls(audioMasterAutomate, 0), 2);
    EXPECT_EQ(plugin.countCalls(audioMasterAutomate), plugin.countCalls(audioMasterAutomate, 0));
    ASSERT_FALSE(plugin.calls().empty());
    float last = -1.0f;
    for (const HostCall& call : plugin.calls())
        if (call.opcode == audioMasterAutomate)
            last = call.opt;
    EXPECT_EQ(last, plugin.get(0));
    expectPanel(picture(), {knobFrame(plugin.get(0)), 32, 5, kSwitchOn});
}

// The hot spot shows the splash over the face and a click anywhere on it
// hides it again; neither click changes a parameter, not even the one of the
// knob under the second click.
TEST_F(Grizzbox2Editor, SplashClicksChangeNoParameter)
{
    Plugin plugin;
    ASSERT_TRUE(open(plugin));
    idle(plugin);
    const float before[4] = {plugin.get(0), plugin.get(1), plugin.get(2), plugin.get(3)};
    plugin.clearCalls();

    quickClick(plugin, (kHotSpot.left + kHotSpot.right) / 2, (kHotSpot.top + kHotSpot.bottom) / 2);
    const Picture shown = picture();
    const Picture splash = readPng(resourcePath(10005));
    ASSERT_EQ(splash.width, kSplashArea.width());
    ASSERT_EQ(splash.height, kSplashArea.height());
    EXPECT_EQ(differences(shown, splash, kSplashArea), 0);
    // The strip below the face stays as it was.
    EXPECT_EQ(differences(shown, background, {0, kSplashArea.bottom, 299, 244}), 0);

    quickClick(plugin, 75, 64); // over the fuzz knob
    expectPanel(picture(), {3, 32, 5, kSwitchOn});

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(plugin.get(i), before[i]) << i;
    EXPECT_EQ(plugin.countCalls(audioMasterAutomate), 0);
    EXPECT_EQ(plugin.countCalls(audioMasterBeginEdit), 0);
}

// A host may close the effect with its editor open, and open the editor
// twice without closing it in between.
TEST_F(Grizzbox2Editor, EffectClosedWithTheEditorOpen)
{
    {
        Plugin plugin;
        ASSERT_TRUE(open(plugin));
        ASSERT_TRUE(open(plugin));
        idle(plugin);
        EXPECT_EQ(editorWindows().size(), 1u);
    }
    EXPECT_TRUE(editorWindows().empty());
}

} // namespace
