// The graphical editor base, driven through the dispatcher of a test plug-in
// (FxTestEditor.vst) the way a host drives it, with real X11 windows.
#include "testeditor.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest uses as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <utility>
#include <vector>

namespace
{

struct HostCall
{
    VstInt32 opcode;
    VstInt32 index;
};

std::vector<HostCall> gCalls;
// While set, the host answers audioMasterIdle by idling this effect's editor,
// as a host that redraws its windows from there does.
AEffect* gIdleFromMasterIdle = nullptr;
int gFrameIdlesInMasterIdle = 0;
TestEditorProbe* gProbe = nullptr;
// The host's answers about sizing its window, and the sizes it was asked for.
bool gHostCanSizeWindow = false;
bool gHostSizesWindow = false;
std::vector<std::pair<VstInt32, VstIntPtr>> gSizeRequests;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float)
{
    gCalls.push_back({opcode, index});
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterCanDo)
        return gHostCanSizeWindow && ptr && std::strcmp(static_cast<char*>(ptr), "sizeWindow") == 0
                   ? 1
                   : 0;
    if (opcode == audioMasterSizeWindow)
    {
        gSizeRequests.emplace_back(index, value);
        return gHostSizesWindow ? 1 : 0;
    }
    if (opcode == audioMasterIdle && gIdleFromMasterIdle)
    {
        const int before = gProbe->frameIdles;
        gIdleFromMasterIdle->dispatcher(gIdleFromMasterIdle, effEditIdle, 0, 0, nullptr, 0.0f);
        gFrameIdlesInMasterIdle += gProbe->frameIdles - before;
    }
    return 0;
}

int countCalls(VstInt32 opcode)
{
    int n = 0;
    for (const HostCall& call : gCalls)
        n += call.opcode == opcode;
    return n;
}

class EditorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const char* path = std::getenv("FX_TEST_EDITOR");
        ASSERT_NE(path, nullptr) << "FX_TEST_EDITOR names the test plug-in";
        void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        pluginMain =
            reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
        probeFunction =
            reinterpret_cast<TestEditorProbeFunction>(dlsym(library, "testEditorProbe"));
        ASSERT_NE(pluginMain, nullptr);
        ASSERT_NE(probeFunction, nullptr);
    }

    void SetUp() override
    {
        ASSERT_NE(pluginMain, nullptr);
        gProbe = probeFunction();
        *gProbe = TestEditorProbe{};
        gProbe = probeFunction(); // the entry points again
        gCalls.clear();
        gHostCanSizeWindow = false;
        gHostSizesWindow = false;
        gSizeRequests.clear();
        gIdleFromMasterIdle = nullptr;
        gFrameIdlesInMasterIdle = 0;
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "the editor tests need an X server";
    }

    void TearDown() override
    {
        for (AEffect* effect : effects)
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        if (display)
        {
            for (Window window : windows)
                XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    AEffect* load()
    {
        AEffect* effect = pluginMain(hostCallback);
        if (effect)
            effects.push_back(effect);
        return effect;
    }

    // A top-level window standing for the host's editor window.
    Window hostWindow()
    {
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        windows.push_back(window);
        return window;
    }

    static VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0,
                              VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    static VstIntPtr open(AEffect* effect, Window window)
    {
        return dispatch(effect, effEditOpen, 0, 0,
                        reinterpret_cast<void*>(static_cast<uintptr_t>(window)));
    }

    // The windows the editor made inside the host's window.
    std::vector<XWindowAttributes> children(Window parent)
    {
        XSync(display, False);
        Window root = 0, parentOut = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        std::vector<XWindowAttributes> result;
        if (!XQueryTree(display, parent, &root, &parentOut, &list, &count))
            return result;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, list[i], &attributes);
            result.push_back(attributes);
        }
        if (list)
            XFree(list);
        return result;
    }

    static inline AEffect* (*pluginMain)(audioMasterCallback) = nullptr;
    static inline TestEditorProbeFunction probeFunction = nullptr;
    Display* display = nullptr;
    std::vector<Window> windows;
    std::vector<AEffect*> effects;
};

TEST_F(EditorTest, RectIsKnownBeforeOpenAndAfterClose)
{
    AEffect* effect = load();
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->flags & effFlagsHasEditor);

    for (const bool opened : {false, true})
    {
        if (opened)
        {
            ASSERT_EQ(open(effect, hostWindow()), 1);
            dispatch(effect, effEditClose);
        }
        ERect* rect = nullptr;
        ASSERT_EQ(dispatch(effect, effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->bottom, kTestEditorHeight);
        EXPECT_EQ(rect->right, kTestEditorWidth);
    }
}

TEST_F(EditorTest, OpensIdlesAndClosesAgainAndAgain)
{
    AEffect* effect = load();
    ASSERT_NE(effect, nullptr);
    const Window parent = hostWindow();
    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(open(effect, parent), 1);
        EXPECT_EQ(gProbe->framesMade, round);
        const std::vector<XWindowAttributes> inside = children(parent);
        ASSERT_EQ(inside.size(), 1u);
        EXPECT_EQ(inside[0].width, kTestEditorWidth);
        EXPECT_EQ(inside[0].height, kTestEditorHeight);

        const int idlesBefore = gProbe->frameIdles;
        for (int i = 0; i < 5; ++i)
            dispatch(effect, effEditIdle);
        EXPECT_EQ(gProbe->frameIdles, idlesBefore + 5);

        dispatch(effect, effEditClose);
        EXPECT_EQ(gProbe->framesGone, round);
        EXPECT_TRUE(children(parent).empty());
        // Closed: idling reaches no frame.
        dispatch(effect, effEditIdle);
        EXPECT_EQ(gProbe->frameIdles, idlesBefore + 5);
    }
}

// The idle step a dragging control runs: the frame and the host are idled
// when 100 ms have passed since the last idle, or when the step, after its
// 4 ms event slice, is within 50 ms of that mark; otherwise the step only
// yields. The second run crosses the wrap of the 32-bit millisecond count.
TEST_F(EditorTest, IdleStepIdlesAtMostEveryHundredMilliseconds)
{
    struct Step
    {
        uint32_t at; // ms after the editor was made
        bool idles;
    };
    const Step steps[] = {
        {0, true},    // the first step; the next idle is due at 100
        {30, false},  // 34 after the slice: more than 50 ms early
        {45, false},  // 49: still too early
        {46, true},   // 50: close enough; next due at 150
        {150, true},  // due; next at 250
        {160, false}, // 10 ms later
        {250, true},  // exactly 100 ms later
        {260, false}, // 10 ms later
    };
    // With the second base the next-idle mark passes the wrap at 150, ten
    // milliseconds before the clock does.
    for (const uint32_t base : {1000u, 0xFFFFFF38u})
    {
        SCOPED_TRACE(base);
        *gProbe = TestEditorProbe{};
        gProbe = probeFunction();
        gProbe->manualClock = true;
        gProbe->clockMs = base;
        AEffect* effect = load();
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(open(effect, hostWindow()), 1);
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.at);
            gProbe->clockMs = base + step.at;
            const int idles = gProbe->frameIdles;
            const int hostIdles = countCalls(audioMasterIdle);
            gProbe->idleStep();
            EXPECT_EQ(gProbe->frameIdles - idles, step.idles ? 1 : 0);
            EXPECT_EQ(countCalls(audioMasterIdle) - hostIdles, step.idles ? 1 : 0);
        }
    }
}

TEST_F(EditorTest, HostIdlingFromMasterIdleDoesNotReenterTheFrame)
{
    gProbe->manualClock = true;
    gProbe->clockMs = 5000;
    AEffect* effect = load();
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(open(effect, hostWindow()), 1);
    gIdleFromMasterIdle = effect;

    const int idles = gProbe->frameIdles;
    gProbe->idleStep();
    EXPECT_EQ(countCalls(audioMasterIdle), 1);
    EXPECT_TRUE(gProbe->inIdleStuffSeen);
    EXPECT_EQ(gFrameIdlesInMasterIdle, 0);
    EXPECT_EQ(gProbe->frameIdles, idles + 1); // the step's own idle only

    // Outside the step the host's idle reaches the frame again.
    dispatch(effect, effEditIdle);
    EXPECT_EQ(gProbe->frameIdles, idles + 2);
}

TEST_F(EditorTest, KnobModeReachesEveryEditorInTheProcess)
{
    AEffect* first = load();
    AEffect* second = load();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(open(first, hostWindow()), 1);
    ASSERT_EQ(open(second, hostWindow()), 1); // the probe reads this one's frame
    EXPECT_EQ(gProbe->frameKnobMode(), 0);

    EXPECT_EQ(dispatch(first, effSetEditKnobMode, 0, 2), 1);
    EXPECT_EQ(gProbe->frameKnobMode(), 2);
    EXPECT_EQ(dispatch(second, effSetEditKnobMode, 0, 0), 1);
    EXPECT_EQ(gProbe->frameKnobMode(), 0);
}

TEST_F(EditorTest, KeysCountAsHandledOnlyWhenTheFrameAnswersOne)
{
    AEffect* effect = load();
    ASSERT_NE(effect, nullptr);
    gProbe->frameKeyAnswer = 1;
    // No frame before open.
    EXPECT_EQ(dispatch(effect, effEditKeyDown, 'a', 0, nullptr, 0.0f), 0);
    ASSERT_EQ(open(effect, hostWindow()), 1);

    const struct
    {
        int32_t frameAnswer;
        VstIntPtr handled;
    } cases[] = {{1, 1}, {0, 0}, {-1, 0}, {2, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frameAnswer);
        gProbe->frameKeyAnswer = c.frameAnswer;
        EXPECT_EQ(dispatch(effect, effEditKeyDown, 'a', 0, nullptr, 0.0f), c.handled);
        EXPECT_EQ(dispatch(effect, effEditKeyUp, 'a', 0, nullptr, 0.0f), c.handled);
    }
}

TEST_F(EditorTest, EditGestureReachesTheHost)
{
    AEffect* effect = load();
    ASSERT_NE(effect, nullptr);
    // Without a frame a click is still answered as handled.
    EXPECT_EQ(dispatch(effect, effEditMouse, 100, 140), 1);
    ASSERT_EQ(open(effect, hostWindow()), 1);

    // Outside the value bar nothing happens.
    EXPECT_EQ(dispatch(effect, effEditMouse, 5, 5), 1);
    EXPECT_EQ(gProbe->gestures, 0);

    gCalls.clear();
    EXPECT_EQ(dispatch(effect, effEditMouse, 100, 140), 1);
    EXPECT_EQ(gProbe->gestures, 1);
    std::vector<HostCall> edits;
    for (const HostCall& call : gCalls)
        if (call.opcode == audioMasterBeginEdit || call.opcode == audioMasterEndEdit)
            edits.push_back(call);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(edits[1].opcode, audioMasterEndEdit);
    EXPECT_EQ(edits[0].index, 0);
    EXPECT_EQ(edits[1].index, 0);
}

// ---- Window size, drawing requests and pending redraws ------------------------

// The size of a window of the test's own connection.
std::pair<int, int> windowSize(Display* display, Window window)
{
    XSync(display, False);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return {attributes.width, attributes.height};
}

// The frame asks the host to size its window when the host says it can; a host
// that cannot, or that refuses, gets its window sized by the frame.
TEST_F(EditorTest, FrameAsksTheHostToSizeItsWindowWhenItCan)
{
    struct Case
    {
        bool canSize, sizes;
        bool asked;         // audioMasterSizeWindow sent
        bool hostResizedBy; // the frame resized the host's window itself
    };
    const Case cases[] = {
        {true, true, true, false},
        {true, false, true, true},
        {false, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "can " << c.canSize << ", sizes " << c.sizes);
        gHostCanSizeWindow = c.canSize;
        gHostSizesWindow = c.sizes;
        gSizeRequests.clear();
        AEffect* effect = load();
        ASSERT_NE(effect, nullptr);
        const Window parent = hostWindow();
        ASSERT_EQ(open(effect, parent), 1);

        EXPECT_FALSE(gProbe->frameSetSize(kTestEditorWidth, kTestEditorHeight)) << "same size";
        EXPECT_TRUE(gSizeRequests.empty());

        EXPECT_TRUE(gProbe->frameSetSize(360, 240));
        const std::vector<std::pair<VstInt32, VstIntPtr>> asked = {{360, 240}};
        EXPECT_EQ(gSizeRequests, c.asked ? asked : decltype(asked){});
        const std::vector<XWindowAttributes> inside = children(parent);
        ASSERT_EQ(inside.size(), 1u);
        EXPECT_EQ(inside[0].width, 360);
        EXPECT_EQ(inside[0].height, 240);
        const std::pair<int, int> hostSize = windowSize(display, parent);
        const std::pair<int, int> expectedHost =
            c.hostResizedBy ? std::pair{360, 240} : std::pair{400, 300};
        EXPECT_EQ(hostSize, expectedHost);
        dispatch(effect, effEditClose);
    }
}

// Reads one pixel of a window as 0xRRGGBB.
uint32_t windowPixel(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0xFFFFFFFFu;
    const auto value = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return value;
}

uint32_t rgb(TestEditorColour colour)
{
    return (uint32_t{colour.red} << 16) | (uint32_t{colour.green} << 8) | colour.blue;
}

// The frame draws through its own connection to the server: wait until its
// drawing shows.
bool pixelBecomes(Display* display, Window window, int x, int y, uint32_t want)
{
    for (int i = 0; i < 200; ++i)
    {
        XSync(display, False);
        if (windowPixel(display, window, x, y) == want)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class EditorPixels : public EditorTest
{
protected:
    // Opens an editor, lets it draw, then paints its window black from here.
    void openAndBlacken()
    {
        effect = load();
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(open(effect, hostWindow()), 1);
        frameWindow = static_cast<Window>(gProbe->frameWindow());
        ASSERT_NE(frameWindow, 0u);
        dispatch(effect, effEditDraw); // everything, with no area
        ASSERT_TRUE(pixelBecomes(display, frameWindow, 30, 30, rgb(kTestEditorBlockA)));
        for (int i = 0; i < 5; ++i)
            dispatch(effect, effEditIdle); // the window's first events
        XSync(display, False);
        GC gc = XCreateGC(display, frameWindow, 0, nullptr);
        XSetForeground(display, gc, 0);
        XFillRectangle(display, frameWindow, gc, 0, 0, kTestEditorWidth, kTestEditorHeight);
        XFreeGC(display, gc);
        XSync(display, False);
        ASSERT_EQ(windowPixel(display, frameWindow, 30, 30), 0u);
    }

    AEffect* effect = nullptr;
    Window frameWindow = 0;
};

// A host's drawing request names the area by its top, left, bottom and right:
// the frame redraws that area and nothing else.
TEST_F(EditorPixels, DrawRequestRedrawsTheAreaItNames)
{
    openAndBlacken();
    ERect area{};
    area.top = 10;
    area.left = 150;
    area.bottom = 60;
    area.right = 300;
    dispatch(effect, effEditDraw, 0, 0, &area);
    EXPECT_TRUE(pixelBecomes(display, frameWindow, 200, 30, rgb(kTestEditorBackground)));
    EXPECT_TRUE(pixelBecomes(display, frameWindow, 299, 59, rgb(kTestEditorBackground)));
    // Outside it (where the same numbers read the other way round would
    // point) the window keeps what it had.
    EXPECT_EQ(windowPixel(display, frameWindow, 145, 30), 0u);
    EXPECT_EQ(windowPixel(display, frameWindow, 200, 65), 0u);
    EXPECT_EQ(windowPixel(display, frameWindow, 45, 160), 0u);
    EXPECT_EQ(windowPixel(display, frameWindow, 30, 30), 0u);
}

// While a control tracks the mouse, each idle step that idles also handles one
// redraw the window is waiting for, so the editor does not stay blank until
// the mouse is let go.
TEST_F(EditorPixels, IdleStepHandlesOnePendingRedraw)
{
    gProbe->manualClock = true;
    gProbe->clockMs = 1000;
    openAndBlacken();
    gProbe->quietFrameIdle = true; // only the step's own forwarding handles events
    for (int i = 0; i < 2; ++i)
        XClearArea(display, frameWindow, 0, 0, 0, 0, True);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the events reach the frame

    const int before = gProbe->frameDraws;
    const int expected[] = {1, 2, 2};
    for (int step = 0; step < 3; ++step)
    {
        SCOPED_TRACE(step);
        gProbe->clockMs += 100; // due
        gProbe->idleStep();
        EXPECT_EQ(gProbe->frameDraws - before, expected[step]);
    }
    EXPECT_TRUE(pixelBecomes(display, frameWindow, 30, 30, rgb(kTestEditorBlockA)));
}

} // namespace
