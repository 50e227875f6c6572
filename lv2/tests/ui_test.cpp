// The LV2 UIs in fxhost's window on the X server: the same picture as the
// other formats' editors in the same state, and a knob turned with XTest
// reaching the host as a port write inside a touch gesture. In this process:
// the widget each UI answers is its editor's window in the host's parent.
#include "tool_runner.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest uses as names.
#include "XHostWindow.h"

#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace lv2test;

namespace
{

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string fxhostPath()
{
    return binDir() + "/fxhost";
}

// cairo's X11 backend keeps a few bytes per connection that painted an image,
// which fxhost reports as leaks once the plug-in (in whose code the painting
// started) is unloaded and the suppression cannot name it.
const std::vector<std::string> kNoLeakCheck = {"ASAN_OPTIONS=detect_leaks=0"};

// The other format each effect's editor is pictured in.
std::string otherBundle(const std::string& name)
{
    const std::string vst = bundleDir() + "/" + name + ".vst";
    if (std::filesystem::exists(vst))
        return vst;
    return bundleDir() + "/" + name + ".component";
}

} // namespace

TEST(Lv2Ui, ScreenshotEqualsTheOtherFormats)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"Grizzbox2", {}},
        {"Grizzbox2", {"--set", "0=0.8", "--set", "3=0"}},
        // Tirrow's status line names the last parameter changed while the
        // editor is open: the LV2 UI hears the host's values after it
        // opens, so only the defaults give the VST editor's picture.
        {"Tirrow", {}},
        {"GrumboChorus", {}},
        {"GrumboChorus", {"--set", "1=0.9"}},
    };
    const std::string folder = scratchFolder("ui");
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        if (!built(c.name))
            continue; // the tools test reports a missing bundle
        SCOPED_TRACE(c.name + " case " + std::to_string(i));
        std::string pictures[2];
        const std::string bundles[2] = {bundleDir() + "/" + c.name + ".lv2", otherBundle(c.name)};
        for (int b = 0; b < 2; ++b)
        {
            const std::string png =
                folder + "/" + std::to_string(i) + "-" + std::to_string(b) + ".png";
            std::vector<std::string> command = {fxhostPath(), "screenshot", bundles[b], "-o", png};
            command.insert(command.end(), c.options.begin(), c.options.end());
            const Outcome shot = run(command, kNoLeakCheck);
            ASSERT_EQ(shot.status, 0) << bundles[b] << ": " << shot.err;
            pictures[b] = readFile(png);
        }
        ASSERT_GT(pictures[0].size(), 1000u);
        EXPECT_TRUE(pictures[0] == pictures[1])
            << "the LV2 UI's picture differs from " << bundles[1] << "'s; see " << folder;
    }
}

// fxhost gui prints the UI's port writes and gestures; xdotool drags the Fuzz
// Amt knob up through XTest.
TEST(Lv2Ui, KnobTurnedWithXTestReachesTheHost)
{
    ASSERT_TRUE(built("Grizzbox2"));
    Background gui({fxhostPath(), "gui", bundleDir() + "/Grizzbox2.lv2"}, kNoLeakCheck);
    const Outcome found =
        run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Grizzbox2 - fxhost$"});
    ASSERT_EQ(found.status, 0) << found.err << gui.stop();
    const std::string window = found.out.substr(0, found.out.find('\n'));
    ASSERT_EQ(run({"xdotool", "windowraise", window}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The knob's centre in the 299 x 244 panel.
    const Outcome moved = run({"xdotool", "mousemove", "--window", window, "75", "62"});
    ASSERT_EQ(moved.status, 0) << moved.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run({"xdotool", "mousedown", "1"});
    for (int step = 1; step <= 8; ++step)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        run({"xdotool", "mousemove", "--window", window, "75", std::to_string(62 - 8 * step)});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run({"xdotool", "mouseup", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string log = gui.stop();

    std::istringstream lines(log);
    std::vector<std::string> events;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("port ") || line.starts_with("touch "))
            events.push_back(line);
    ASSERT_GE(events.size(), 3u) << log;
    EXPECT_EQ(events.front(), "touch fuzz_amt on") << log;
    EXPECT_EQ(events.back(), "touch fuzz_amt off") << log;
    // Every write in between is the knob's, rising from the default 0.1.
    float last = 0.1f;
    for (size_t i = 1; i + 1 < events.size(); ++i)
    {
        ASSERT_TRUE(events[i].starts_with("port fuzz_amt ")) << log;
        const float value = std::stof(events[i].substr(14));
        EXPECT_GE(value, last) << events[i];
        last = value;
    }
    EXPECT_GT(last, 0.3f) << log;
}

namespace
{

// The windows X lists as children of `parent`, asked on the test's own
// connection.
std::vector<Window> childrenOf(Display* display, void* parent)
{
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (XQueryTree(display, static_cast<Window>(reinterpret_cast<uintptr_t>(parent)), &root, &up,
                   &children, &count))
        found.assign(children, children + count);
    if (children)
        XFree(children);
    return found;
}

void ignoreWrite(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

// What the UI asked its host to size the parent to.
struct Requested
{
    int width = 0, height = 0;
    static int resize(LV2UI_Feature_Handle self, int width, int height)
    {
        static_cast<Requested*>(self)->width = width;
        static_cast<Requested*>(self)->height = height;
        return 0;
    }
};

} // namespace

// Hosts embed the widget a UI answers: it must be the editor's own window in
// the parent the host gave, which belongs to the host's connection to the
// server. Two UIs open at once in two parents each answer their own window,
// and the window goes with its UI.
TEST(Lv2Ui, WidgetIsTheEditorsWindowInTheHostsParent)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "this test needs an X server (DISPLAY)";
    ASSERT_FALSE(builtBundles().empty());
    for (const std::string& name : builtBundles())
    {
        SCOPED_TRACE(name);
        const std::string bundle = bundleDir() + "/" + name + ".lv2/";
        void* library = dlopen((bundle + "Contents/x86_64-linux/" + name + ".so").c_str(),
                               RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(
            dlsym(library, "lv2ui_descriptor"));
        const LV2UI_Descriptor* ui = entry ? entry(0) : nullptr;
        ASSERT_NE(ui, nullptr);

        const XHostWindow first(600, 400), second(600, 400);
        ASSERT_TRUE(first && second);
        Requested size;
        const LV2UI_Resize resize = {&size, Requested::resize};
        const LV2_Feature resizeFeature = {LV2_UI__resize, const_cast<LV2UI_Resize*>(&resize)};
        LV2UI_Handle handles[2] = {};
        LV2UI_Widget widgets[2] = {};
        const XHostWindow* parents[2] = {&first, &second};
        for (int i = 0; i < 2; ++i)
        {
            const LV2_Feature parent = {LV2_UI__parent, parents[i]->handle()};
            const LV2_Feature* const features[] = {&parent, &resizeFeature, nullptr};
            handles[i] = ui->instantiate(ui, uriOf(name).c_str(), bundle.c_str(), ignoreWrite,
                                         nullptr, &widgets[i], features);
            ASSERT_NE(handles[i], nullptr);
        }
        for (int i = 0; i < 2; ++i)
        {
            const auto widget = static_cast<Window>(reinterpret_cast<uintptr_t>(widgets[i]));
            EXPECT_EQ(childrenOf(display, parents[i]->handle()), std::vector<Window>{widget})
                << "UI " << i;
            XWindowAttributes attributes{};
            ASSERT_TRUE(XGetWindowAttributes(display, widget, &attributes));
            EXPECT_EQ(attributes.width, size.width);
            EXPECT_EQ(attributes.height, size.height);
        }
        ui->cleanup(handles[0]);
        XSync(display, False);
        EXPECT_TRUE(childrenOf(display, first.handle()).empty());
        EXPECT_EQ(childrenOf(display, second.handle()).size(), 1u);
        ui->cleanup(handles[1]);
        XSync(display, False);
        EXPECT_TRUE(childrenOf(display, second.handle()).empty());
    }
    XCloseDisplay(display);
}
