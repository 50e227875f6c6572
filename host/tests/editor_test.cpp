// fxhost screenshot and gui: the test plug-in's editor (FxTestEditor.vst, a
// frame of plain coloured views) checked by its pixels, the refusals, the
// window gui shows, the test Audio Unit view (FxTestView.component) and a
// third-party editor from Debian's lsp-plugins-vst.
#include "fxhost_runner.h"
#include "testeditor.h"
#include "testview_layout.h"

#include "fxwindowtest/picture.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest uses as names.
#include "fxwindowtest/x11.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace
{

using namespace fxhost_test;
using namespace windowtest;

uint32_t rgb(TestEditorColour colour)
{
    return static_cast<uint32_t>(colour.red) << 16 | static_cast<uint32_t>(colour.green) << 8 |
           colour.blue;
}

std::string testEditor()
{
    const char* bundle = std::getenv("FX_TEST_EDITOR_BUNDLE");
    EXPECT_NE(bundle, nullptr);
    return bundle ? bundle : "";
}

class EditorCommands : public ::testing::Test
{
protected:
    void SetUp() override { folder = makeTempFolder(); }
    std::string path(const std::string& name) const { return folder + "/" + name; }
    std::string folder;
};

// The editor's own windows are part of the picture: every colour comes from
// the plug-in's frame, drawn in its child window.
TEST_F(EditorCommands, ScreenshotShowsTheEditorAndItsParameters)
{
    const struct
    {
        const char* environment;
        const char* options;
        TestEditorColour bar;
    } cases[] = {
        {"", "", kTestEditorBarOff},
        {"", "--set 0=1 --idle 100", kTestEditorBarOn},
        {"", "--program 0 --set 0=0.49", kTestEditorBarOff},
        // Without DISPLAY fxhost runs a private X server.
        {"env -u DISPLAY", "--set 0=0.5", kTestEditorBarOn},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.environment) + " " + c.options);
        const std::string out = path("editor.png");
        std::remove(out.c_str());
        const CommandResult run =
            runFxhost("screenshot " + testEditor() + " -o " + out + " " + c.options, c.environment);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;

        Picture picture;
        ASSERT_TRUE(readPng(out, picture));
        ASSERT_EQ(picture.width, kTestEditorWidth);
        ASSERT_EQ(picture.height, kTestEditorHeight);
        const auto centre = [&](TestEditorRect r)
        { return picture.at((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
        EXPECT_EQ(picture.at(5, 5), rgb(kTestEditorBackground));
        EXPECT_EQ(picture.at(kTestEditorWidth - 1, kTestEditorHeight - 1),
                  rgb(kTestEditorBackground));
        EXPECT_EQ(centre(kTestEditorBlockARect), rgb(kTestEditorBlockA));
        EXPECT_EQ(picture.at(kTestEditorBlockARect.left, kTestEditorBlockARect.top),
                  rgb(kTestEditorBlockA));
        EXPECT_EQ(centre(kTestEditorBarRect), rgb(c.bar));
    }
}

// A window that keeps itself on top of the screen's top left corner, where
// fxhost places its pictures' windows, until it goes.
class CoveringWindow
{
public:
    CoveringWindow()
        : raiser(
              [this]
              {
                  Display* display = XOpenDisplay(nullptr);
                  if (!display)
                      return;
                  XSetWindowAttributes attributes{};
                  attributes.override_redirect = True;
                  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
                  const Window window = XCreateWindow(
                      display, DefaultRootWindow(display), 0, 0, 800, 600, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
                  XMapRaised(display, window);
                  while (!stop)
                  {
                      XRaiseWindow(display, window);
                      XSync(display, False);
                      usleep(5000);
                  }
                  XDestroyWindow(display, window);
                  XCloseDisplay(display);
              })
    {
    }
    ~CoveringWindow()
    {
        stop = true;
        raiser.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread raiser;
};

// The picture is the editor's own, also when other windows cover it.
TEST_F(EditorCommands, ScreenshotIsTheEditorsEvenWhenCovered)
{
    CoveringWindow cover;
    const std::string out = path("covered.png");
    const CommandResult run = runFxhost("screenshot " + testEditor() + " -o " + out, "");
    ASSERT_EQ(run.status, 0) << run.err;
    Picture picture;
    ASSERT_TRUE(readPng(out, picture));
    EXPECT_EQ(picture.at(5, 5), rgb(kTestEditorBackground));
    EXPECT_EQ(picture.at(kTestEditorBlockARect.left, kTestEditorBlockARect.top),
              rgb(kTestEditorBlockA));
}

std::string testView()
{
    const char* bundle = std::getenv("FX_TEST_VIEW_BUNDLE");
    EXPECT_NE(bundle, nullptr);
    return bundle ? bundle : "";
}

// An Audio Unit's editor is its view component: the picture is the view's
// frame, drawn in the window the frame made inside fxhost's.
TEST_F(EditorCommands, ScreenshotShowsAnAudioUnitView)
{
    using namespace testview;
    const struct
    {
        const char* environment;
        const char* options;
        uint32_t bar;
    } cases[] = {
        {"", "", kBarOffRgb},
        {"", "--set 0=1 --idle 100", kBarOnRgb},
        {"env -u DISPLAY", "--set 0=0.5", kBarOnRgb},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.environment) + " " + c.options);
        const std::string out = path("view.png");
        std::remove(out.c_str());
        const CommandResult run =
            runFxhost("screenshot " + testView() + " -o " + out + " " + c.options, c.environment);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        Picture picture;
        ASSERT_TRUE(readPng(out, picture));
        ASSERT_EQ(picture.width, kEditorWidth);
        ASSERT_EQ(picture.height, kEditorHeight);
        EXPECT_EQ(picture.at(5, 5), kBackgroundRgb);
        EXPECT_EQ(picture.at(kBlockLayout.left, kBlockLayout.top), kBlockRgb);
        EXPECT_EQ(picture.at(kBlockLayout.right, kBlockLayout.top), kBackgroundRgb);
        EXPECT_EQ(picture.at((kBarLayout.left + kBarLayout.right) / 2,
                             (kBarLayout.top + kBarLayout.bottom) / 2),
                  c.bar);
    }

    // A bundle whose effect names a view that is not there.
    const char* viewless = std::getenv("FX_TEST_VIEWLESS_BUNDLE");
    ASSERT_NE(viewless, nullptr);
    expectRefusal(runFxhost("screenshot " + std::string(viewless) + " -o " + path("x.png")), 1,
                  "has no editor");
    expectRefusal(runFxhost("screenshot " + testView() + " -o " + path("x.png") + " --set 5=1"), 2,
                  "--set index 5 is out of range");
}

// A private X server is fxhost's own: it is gone when fxhost is.
TEST_F(EditorCommands, PrivateServerStopsWithFxhost)
{
    const CommandResult run = runShell(
        "env -u DISPLAY setsid sh -c '\"" + fxhostPath() + "\" screenshot " + testEditor() +
        " -o " + path("editor.png") + " && pgrep -g 0 -x Xvfb; echo finished'");
    EXPECT_EQ(run.out, "finished\n") << run.err;
    Picture picture;
    EXPECT_TRUE(readPng(path("editor.png"), picture));
}

TEST_F(EditorCommands, AFullDiskLeavesTheOldPictureWhole)
{
    const std::string out = path("out.png");
    std::ofstream(out) << "keep";
    // Files of at most 512 bytes: room for the message, not for the picture.
    const CommandResult run = runShell("(ulimit -f 1; exec " + fxhostPath() + " screenshot " +
                                       testEditor() + " -o " + out + ")");
    expectRefusal(run, 1, "cannot write '" + out + "': File too large");
    EXPECT_EQ(slurp(out), "keep");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"out.png"});
}

TEST_F(EditorCommands, Refusals)
{
    const std::string plain = std::string(std::getenv("FX_TEST_EFFECT_BUNDLE"));
    const struct
    {
        std::string environment;
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"", "screenshot " + plain + " -o " + path("x.png"), 1, "has no editor"},
        {"", "gui " + plain, 1, "has no editor"},
        {"", "screenshot " + testEditor(), 2, "screenshot needs -o OUT.png"},
        {"", "screenshot -o " + path("x.png"), 2, "screenshot needs a plug-in"},
        {"", "screenshot " + testEditor() + " -o " + path("x.png") + " --idle -5", 2,
         "--idle wants milliseconds"},
        {"", "screenshot " + testEditor() + " -o " + path("x.png") + " --set 7=0.5", 2,
         "--set index 7 is out of range"},
        {"", "screenshot " + testEditor() + " -o " + path("x.png") + " --set 0=2", 2,
         "values run from 0 to 1"},
        {"", "gui " + testEditor() + " --idle 100", 2, "gui: unknown option '--idle'"},
        {"env -u DISPLAY", "gui " + testEditor(), 1, "no X display (DISPLAY is not set)"},
        {"", "screenshot " + testEditor() + " -o " + path("missing/x.png"), 1,
         "cannot write '" + path("missing/x.png") + "'"},
        {"", "screenshot " + testEditor() + " -o " + path("x.jpg"), 2,
         "the name must end in .png; got '" + path("x.jpg") + "'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args);
        expectRefusal(runFxhost(c.args, c.environment), c.status, c.message);
    }
}

//-----------------------------------------------------------------------------
// gui: a real window on DISPLAY, found by its title.

long nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Window findWindow(Display* display, const std::string& title, long timeoutMs)
{
    const long deadline = nowMs() + timeoutMs;
    while (nowMs() < deadline)
    {
        for (const Window window : windowtest::childWindows(display, DefaultRootWindow(display)))
            if (windowtest::windowName(display, window) == title)
                return window;
        usleep(20000);
    }
    return 0;
}

// The exit status, or -1 when the process has not ended within the time.
int waitFor(pid_t pid, long timeoutMs)
{
    const long deadline = nowMs() + timeoutMs;
    int status = 0;
    while (nowMs() < deadline)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

TEST(EditorGui, ShowsTheEditorUntilClosedOrInterrupted)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "the gui test needs DISPLAY";
    const std::string fxhost = fxhostPath();
    const std::string bundle = testEditor();

    for (const bool interrupt : {false, true})
    {
        SCOPED_TRACE(interrupt ? "Ctrl-C" : "closed by the window manager");
        const char* argv[] = {fxhost.c_str(), "gui", bundle.c_str(), "--set", "0=1", nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, fxhost.c_str(), nullptr, nullptr,
                              const_cast<char* const*>(argv), environ),
                  0);
        const Window window = findWindow(display, "Editor Test - fxhost", 10000);
        if (!window)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            FAIL() << "fxhost gui showed no window";
        }
        // The window has its name before it is mapped: wait for the mapping.
        XWindowAttributes attributes{};
        const long mappedBy = nowMs() + 10000;
        while (XGetWindowAttributes(display, window, &attributes) &&
               attributes.map_state != IsViewable && nowMs() < mappedBy)
            usleep(20000);
        EXPECT_EQ(attributes.width, kTestEditorWidth);
        EXPECT_EQ(attributes.height, kTestEditorHeight);
        EXPECT_EQ(attributes.map_state, IsViewable);

        if (interrupt)
        {
            kill(pid, SIGINT);
        }
        else
        {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] =
                static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
            XSendEvent(display, window, False, NoEventMask, &event);
            XFlush(display);
        }
        EXPECT_EQ(waitFor(pid, 10000), 0);
        EXPECT_EQ(findWindow(display, "Editor Test - fxhost", 0), 0u);
    }
    XCloseDisplay(display);
}

// A click in the view's window reaches its frame: the bar's gesture sets
// parameter 0, and the bar is drawn on.
TEST(EditorGui, AudioUnitViewTakesClicks)
{
    using namespace testview;
    // A server whose last client just left resets itself and refuses
    // connections for a moment.
    Display* display = XOpenDisplay(nullptr);
    for (const long until = nowMs() + 3000; !display && nowMs() < until;)
    {
        usleep(50000);
        display = XOpenDisplay(nullptr);
    }
    ASSERT_NE(display, nullptr) << "the gui test needs DISPLAY";
    ASSERT_TRUE(hasXTest(display));
    const std::string fxhost = fxhostPath();
    const std::string bundle = testView();
    const char* argv[] = {fxhost.c_str(), "gui", bundle.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, fxhost.c_str(), nullptr, nullptr, const_cast<char* const*>(argv),
                          environ),
              0);
    const Window window = findWindow(display, "Quorlin: View Test - fxhost", 10000);
    if (!window)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "fxhost gui showed no window";
    }
    // The window takes the view's size once the view is built.
    XWindowAttributes attributes{};
    const long shown = nowMs() + 5000;
    do
    {
        usleep(20000);
        XGetWindowAttributes(display, window, &attributes);
    } while (nowMs() < shown &&
             (attributes.width != kEditorWidth || attributes.map_state != IsViewable));
    EXPECT_EQ(attributes.width, kEditorWidth);
    EXPECT_EQ(attributes.height, kEditorHeight);
    if (attributes.map_state != IsViewable)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the window never showed";
    }

    // Away from the top left, where other tests on the same server put their
    // windows, so that the click lands on this one.
    XMoveWindow(display, window, 450, 300);
    XSync(display, False);

    const int barX = (kBarLayout.left + kBarLayout.right) / 2;
    const int barY = (kBarLayout.top + kBarLayout.bottom) / 2;
    const auto barPixel = [&] { return windowPixel(display, window, barX, barY); };
    const auto waitForBar = [&](uint32_t colour)
    {
        const long deadline = nowMs() + 5000;
        while (nowMs() < deadline && barPixel() != colour)
            usleep(20000);
        return barPixel() == colour;
    };
    EXPECT_TRUE(waitForBar(kBarOffRgb));
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), barX, barY, &x, &y, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XFlush(display);
    EXPECT_TRUE(waitForBar(kBarOnRgb)) << "the click's gesture set the bar's parameter";

    kill(pid, SIGINT);
    EXPECT_EQ(waitFor(pid, 10000), 0);
    XCloseDisplay(display);
}

//-----------------------------------------------------------------------------
// A third-party editor: the delay compensator of lsp-plugins-vst, which
// draws its own controls in its own windows inside fxhost's.
TEST_F(EditorCommands, ScreenshotOfAThirdPartyEditor)
{
    const CommandResult listing = runShell("dpkg -L lsp-plugins-vst");
    ASSERT_EQ(listing.status, 0) << listing.err;
    std::string plugin;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);)
        if (line.ends_with("/comp-delay-stereo.so"))
            plugin = line;
    ASSERT_FALSE(plugin.empty()) << "no comp-delay-stereo.so in lsp-plugins-vst";

    // Leaks inside the third-party library are not ours to report.
    const CommandResult run =
        runFxhost("screenshot " + plugin + " -o " + path("lsp.png") + " --idle 3000",
                  "ASAN_OPTIONS=detect_leaks=0");
    ASSERT_EQ(run.status, 0) << run.err;
    Picture picture;
    ASSERT_TRUE(readPng(path("lsp.png"), picture));
    // The size its editor reports once open (lsp-plugins 1.2 in Debian 12).
    EXPECT_EQ(picture.width, 812);
    EXPECT_EQ(picture.height, 210);
    // Not blank: a drawn panel with text and knobs has many colours.
    const std::set<uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
    EXPECT_GT(colours.size(), 100u);
}

} // namespace
