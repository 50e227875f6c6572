// jalv, Debian's LV2 host on JACK, in its GTK and its Qt build, shows each
// plug-in's own editor in its window (embedded by suil, as GTK and Qt hosts
// embed it): there the editor draws the picture fxhost takes of it, and a
// knob turned there by the pointer (XTest) changes what jalv plays (JACK's
// dummy driver; jack_metro in, jack_rec out). A preset jalv loads sets what
// the program of the same number sets in the VST 2 build.
//
// jalv hangs at start with the sanitizer runtime preloaded, as Ardour does:
// it shows bundles built without the sanitizers (FX_PLAIN_BUNDLE_DIR). The
// pictures come from this build's fxhost.
#include "audio_io.h"
#include "tool_runner.h"
#include "vst_test_host.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest uses as names.
#include "fxwindowtest/x11.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using lv2test::Background;
using lv2test::JackServer;
using lv2test::Outcome;
using lv2test::run;
using windowtest::Picture;

namespace
{

std::string plainBundles()
{
    const char* dir = std::getenv("FX_PLAIN_BUNDLE_DIR");
    return dir ? dir : "";
}

// The deepest viewable window under `top` of the given size: the editor's own
// window, inside the host's socket and plug windows of the same size.
Window deepestOfSize(Display* display, Window top, int width, int height)
{
    for (const Window child : windowtest::childWindows(display, top))
        if (const Window found = deepestOfSize(display, child, width, height))
            return found;
    XWindowAttributes attributes{};
    const bool fits = XGetWindowAttributes(display, top, &attributes) &&
                      attributes.map_state == IsViewable && attributes.width == width &&
                      attributes.height == height;
    return fits ? top : 0;
}

// The top-level window of a jalv running `name`, and its title: the
// plug-in's name, followed by " - " and the preset's label once it loaded
// one. 0 while there is none.
Window jalvWindow(Display* display, const std::string& name, std::string& title)
{
    for (const Window window : windowtest::childWindows(display, DefaultRootWindow(display)))
    {
        const std::string seen = windowtest::windowName(display, window);
        if (seen == name || seen.starts_with(name + " - "))
        {
            title = seen;
            return window;
        }
    }
    return 0;
}

const char* const kJalvs[] = {"jalv.gtk3", "jalv.qt5"};

// A jalv running one plug-in on the server, and its editor's window once the
// editor is on the screen (sized as fxhost's picture of it).
class Jalv
{
public:
    Jalv(const char* program, Display* display, const JackServer& jack, const std::string& name,
         const Picture& picture, const std::vector<std::string>& options = {})
        : client_(name), // jalv names its JACK client after the plug-in
          process_(command(program, options, name), withPath(jack.env()))
    {
        for (int i = 0; i < 600 && !editor_ && process_.running(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (const Window top = jalvWindow(display, name, title_))
                editor_ = deepestOfSize(display, top, picture.width, picture.height);
        }
    }

    Window editor() const { return editor_; }
    const std::string& title() const { return title_; }
    const std::string& client() const { return client_; }
    bool running() const { return process_.running(); }
    std::string stop() { return process_.stop(); }
    int exitStatus() const { return process_.exitStatus(); }

private:
    static std::vector<std::string>
    command(const char* program, const std::vector<std::string>& options, const std::string& name)
    {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(lv2test::uriOf(name));
        return argv;
    }
    static std::vector<std::string> withPath(std::vector<std::string> env)
    {
        env.push_back("LV2_PATH=" + plainBundles());
        env.push_back("NO_AT_BRIDGE=1"); // no accessibility bus to wait for
        return env;
    }

    std::string client_;
    Background process_;
    Window editor_ = 0;
    std::string title_;
};

// fxhost's picture of the editor of this build's LV2 bundle.
Picture fxhostPicture(const std::string& name, const std::string& folder)
{
    const std::string png = folder + "/" + name + ".png";
    const Outcome shot = run({lv2test::binDir() + "/fxhost", "screenshot",
                              lv2test::bundleDir() + "/" + name + ".lv2", "-o", png},
                             {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(shot.status, 0) << shot.err;
    return windowtest::readPng(png);
}

// Root mean square of every channel of a recording.
double rms(const std::string& path)
{
    fxhost::Audio audio;
    std::string error;
    EXPECT_TRUE(fxhost::readAudioFile(path, audio, error)) << error;
    double sum = 0.0;
    size_t count = 0;
    for (const auto& channel : audio.channels)
        for (const float s : channel)
        {
            sum += static_cast<double>(s) * s;
            ++count;
        }
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

class JalvEditors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::is_directory(plainBundles())) << plainBundles();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "this test needs an X server (DISPLAY)";
        // Other tests open and close windows on the same server meanwhile: a
        // window gone between the listing and a question about it is an
        // error to pass over (Xlib's own handler ends the process).
        previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        ASSERT_TRUE(jack.up()) << jack.stop();
    }
    void TearDown() override
    {
        if (display)
        {
            XCloseDisplay(display);
            XSetErrorHandler(previousHandler);
        }
        std::filesystem::remove_all(folder);
    }

    Display* display = nullptr;
    XErrorHandler previousHandler = nullptr;
    JackServer jack;
    std::string folder = lv2test::scratchFolder("jalv-editors");
};

} // namespace

TEST_F(JalvEditors, DrawWhatFxhostPictures)
{
    for (const std::string name : {"Grizzbox2", "Tirrow", "GrumboChorus"})
    {
        const Picture expected = fxhostPicture(name, folder);
        ASSERT_GT(expected.width, 0);
        for (const char* program : kJalvs)
        {
            SCOPED_TRACE(name + " in " + program);
            Jalv jalv(program, display, jack, name, expected);
            ASSERT_NE(jalv.editor(), 0u) << "no editor of fxhost's size in jalv's window\n"
                                         << jalv.stop();
            // The editor draws once it is shown, a moment after it is mapped.
            Picture seen;
            for (int i = 0; i < 100 && seen.pixels != expected.pixels; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                seen = windowtest::grabWindow(display, jalv.editor());
            }
            EXPECT_TRUE(seen.pixels == expected.pixels) << "jalv shows another picture";
            EXPECT_TRUE(jalv.running());
            const std::string log = jalv.stop();
            // jalv quits on SIGTERM, closing the editor on its way out.
            EXPECT_EQ(jalv.exitStatus(), 0) << log;
            // jalv's own generic controls would be no test of the editor.
            EXPECT_NE(log.find("UI:           " + lv2test::uriOf(name) + "#ui"), std::string::npos)
                << log;
        }
    }
}

// Grizzbox2's Output knob, dragged up from its default, raises the level of
// what jalv plays: the editor's change reaches the host and the effect.
TEST_F(JalvEditors, KnobTurnedInJalvChangesWhatItPlays)
{
    const Picture picture = fxhostPicture("Grizzbox2", folder);
    ASSERT_GT(picture.width, 0);
    Background metro({"jack_metro", "-n", "metro", "-b", "300"}, jack.env());
    for (const char* program : kJalvs)
    {
        SCOPED_TRACE(program);
        Jalv jalv(program, display, jack, "Grizzbox2", picture);
        ASSERT_NE(jalv.editor(), 0u) << jalv.stop();
        for (const char* input : {":in_left", ":in_right"})
        {
            const Outcome connected =
                lv2test::connectPorts("metro:300_bpm", jalv.client() + input, jack.env());
            ASSERT_EQ(connected.status, 0) << connected.out << connected.err << jalv.stop();
        }
        const auto record = [&](const std::string& file)
        {
            const std::string path = folder + "/" + file;
            const Outcome recorded =
                run({"timeout", "20", "jack_rec", "-f", path, "-d", "1",
                     jalv.client() + ":out_left", jalv.client() + ":out_right"},
                    jack.env());
            EXPECT_EQ(recorded.status, 0) << recorded.err;
            return rms(path);
        };
        const double before = record("before.wav");
        EXPECT_GT(before, 1e-3) << "jalv played silence";

        // The knob's centre in the 299 x 244 panel; up from there turns it up.
        constexpr int kX = 218, kY = 42;
        windowtest::movePointerInWindow(display, jalv.editor(), kX, kY);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        windowtest::pressButton(display, true);
        for (int step = 1; step <= 8; ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            windowtest::movePointerInWindow(display, jalv.editor(), kX, kY - 8 * step);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        windowtest::pressButton(display, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        const double after = record("after.wav");
        // The drag takes the output from its default up by about 20 dB.
        EXPECT_GT(after, 4.0 * before) << "before " << before << ", after " << after;
        EXPECT_TRUE(jalv.running()) << jalv.stop();
    }
    metro.stop();
}

// jalv.gtk3 applies Tirrow's presets, read from the bundle's Turtle files, as
// the programs of the same number set the VST 2 build's parameters, and names
// them as the programs are named. jalv prints every control's value, in port
// order, once the preset is applied.
TEST_F(JalvEditors, PresetsSetWhatTheProgramsSet)
{
    const Picture picture = fxhostPicture("Tirrow", folder);
    ASSERT_GT(picture.width, 0);
    vst_test::Plugin vst("Tirrow");
    const VstInt32 programs = vst.record()->numPrograms;
    ASSERT_EQ(programs, 16);
    for (const VstInt32 program : {0, 9, 15})
    {
        SCOPED_TRACE("program " + std::to_string(program));
        vst.dispatch(effSetProgram, 0, program);
        const std::string preset = lv2test::uriOf("Tirrow") + "/preset/" + std::to_string(program);
        Jalv jalv("jalv.gtk3", display, jack, "Tirrow", picture, {"-p", preset});
        ASSERT_NE(jalv.editor(), 0u) << jalv.stop();
        // The preset's label is the program's name.
        EXPECT_EQ(jalv.title(), "Tirrow - " + vst.text(effGetProgramName));
        const std::string log = jalv.stop();
        std::vector<float> values;
        const std::regex control(R"(^\w+ = (-?[0-9.]+)$)");
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
            if (std::smatch match; std::regex_match(line, match, control))
                values.push_back(std::stof(match[1]));
        ASSERT_EQ(values.size(), static_cast<size_t>(vst.record()->numParams)) << log;
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], vst.get(static_cast<VstInt32>(i)), 1e-6) << "control " << i;
    }
}
