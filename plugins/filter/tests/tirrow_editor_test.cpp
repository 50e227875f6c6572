// Tirrow's editor as a host opens it: the bundle registered from its
// Info.plist, the effect opened through the Component Manager, its view
// component found through the effect's view list and built into a window.
// The panel is checked by its pixels against the art in the bundle; the
// editor object, which lives in the bundle, is reached through the view's
// instance storage.
#include "AdapterHost.h"
#include "CEditor.h"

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

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace adapter_host;
using namespace windowtest;

namespace
{

constexpr OSType kTirrowSubtype = 0x71546972; // 'qTir'
constexpr OSType kManufacturer = 0x716F524C;  // 'qoRL'

constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 300;
constexpr Float32Point kLocation = {10.0f, 20.0f};

constexpr VstInt32 kNumParams = 8;
constexpr int kPanelWidth = 330;
constexpr int kPanelHeight = 236;

struct Box
{
    int left, top, right, bottom;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
};

constexpr Box kKnobs[] = {{114, 142, 172, 222}, {174, 142, 231, 222}, {234, 142, 312, 222}};
constexpr Box kSwitches[] = {{190, 119, 209, 142},
                             {209, 119, 225, 142},
                             {225, 119, 244, 142},
                             {244, 119, 263, 142},
                             {263, 119, 282, 142}};
constexpr Box kLogo = {19, 149, 95, 166};
constexpr int kKnobFrameHeight = 80;
constexpr int kLastKnobFrame = 60;

std::string bundlePath()
{
    const char* dir = std::getenv("FX_BUNDLE_DIR");
    return std::string(dir != nullptr ? dir : "") + "/Tirrow.component";
}

// A picture of the bundle's resources.
Picture loadArt(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "/bmp%05d.png", number);
    return readPng(bundlePath() + "/Contents/Resources" + name);
}

bool runUntil(const std::function<bool()>& done, double seconds = 3.0)
{
    return stepUntil([] { RunCurrentEventLoop(0.01); }, done, seconds);
}

std::string statusText(CEditor* editor)
{
    char text[256] = {};
    editor->getStatusLine()->getText(text);
    return text;
}

class TirrowEditor : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SInt32 count = 0;
        ASSERT_EQ(noErr, FxRegisterComponentsFromBundle(bundlePath().c_str(), &count));
        EXPECT_EQ(2, count) << "the effect and its view";
    }

    void SetUp() override
    {
        const ComponentDescription looking{kAudioUnitType_Effect, kTirrowSubtype, kManufacturer, 0,
                                           0};
        unit = std::make_unique<Unit>(FindNextComponent(nullptr, &looking));
        ASSERT_EQ(noErr, unit->status);
        ASSERT_EQ(noErr, unit->setFormats(2, 2, 44100.0));
        ASSERT_EQ(noErr, unit->initialize());

        platform = makeWindow();
        ASSERT_NE(platform, nullptr);
        ASSERT_EQ(noErr, FxCreateWindowRef(platform.get(), 0, &window));
        ASSERT_EQ(noErr, GetRootControl(window, &root));

        // The view the effect names, as a host finds it.
        ComponentDescription description{};
        UInt32 size = sizeof description;
        ASSERT_EQ(noErr, AudioUnitGetProperty(unit->unit, kAudioUnitProperty_GetUIComponentList,
                                              kAudioUnitScope_Global, 0, &description, &size));
        Component found = FindNextComponent(nullptr, &description);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ("Quorlin-Audio: Tirrow Editor", FxGetComponentName(found));
        ASSERT_EQ(noErr, OpenAComponent(found, &view));
        const Float32Point room = {kWindowWidth - kLocation.x, kWindowHeight - kLocation.y};
        ASSERT_EQ(noErr, AudioUnitCarbonViewCreate(view, unit->unit, window, root, &kLocation,
                                                   &room, &pane));
        editor = static_cast<CEditor*>(static_cast<AUCarbonViewBase*>(
            ComponentBase::FromStorage(GetComponentInstanceStorage(view))));
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isOpened());
    }

    void TearDown() override
    {
        if (view != nullptr)
            CloseComponent(view);
        unit.reset();
        if (window != nullptr)
            DisposeWindow(window);
    }

    // The host's window: offscreen, driven by injected events.
    virtual std::unique_ptr<fxwin::Window> makeWindow()
    {
        return fxwin::Window::createHeadless(kWindowWidth, kWindowHeight);
    }

    void waitForFirstDraw()
    {
        ASSERT_TRUE(runUntil([&] { return !editor->getFrame()->isFirstDrawPending(); }));
    }

    uint32_t windowPixel(int frameX, int frameY)
    {
        return surfacePixel(platform->surface(), static_cast<int>(kLocation.x) + frameX,
                            static_cast<int>(kLocation.y) + frameY);
    }

    // Pixels of the box in the window that differ from the art's frame.
    int differingPixels(const Box& box, const Picture& art, int artTop)
    {
        int differing = 0;
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x)
                if (windowPixel(box.left + x, box.top + y) != art.at(x, artTop + y))
                    ++differing;
        return differing;
    }

    // Press and release in the frame's coordinates.
    void click(int frameX, int frameY)
    {
        fxwin::Event press;
        press.type = fxwin::EventType::buttonPress;
        press.x = static_cast<int>(kLocation.x) + frameX;
        press.y = static_cast<int>(kLocation.y) + frameY;
        press.button = 1;
        fxwin::Event release = press;
        release.type = fxwin::EventType::buttonRelease;
        release.state = fxwin::kButton1;
        platform->inject(press);
        platform->inject(release);
    }

    std::vector<float> parameters()
    {
        std::vector<float> values;
        for (AudioUnitParameterID id = 0; id < kNumParams; ++id)
            values.push_back(unit->parameter(id));
        return values;
    }

    std::unique_ptr<Unit> unit;
    std::unique_ptr<fxwin::Window> platform;
    WindowRef window = nullptr;
    ControlRef root = nullptr;
    AudioUnitCarbonView view = nullptr;
    ControlRef pane = nullptr;
    CEditor* editor = nullptr;
};

TEST_F(TirrowEditor, OpensWithTheTitleAndTheCurrentProgramOnThePanel)
{
    Rect bounds;
    GetControlBounds(pane, &bounds);
    EXPECT_EQ(bounds.right - bounds.left, kPanelWidth);
    EXPECT_EQ(bounds.bottom - bounds.top, kPanelHeight);

    EXPECT_EQ(statusText(editor), "QL - Tirrow Filter");
    // Program 0: cutoff at the top, resonance and drive at 0, low-pass on.
    const float expected[kNumParams] = {1, 0, 0, 1, 0, 0, 0, 0};
    for (VstInt32 tag = 0; tag < kNumParams; ++tag)
    {
        ASSERT_NE(editor->getParameterControl(tag), nullptr) << tag;
        EXPECT_EQ(editor->getParameterControl(tag)->getValue(), expected[tag]) << tag;
        EXPECT_EQ(editor->getParameterControl(tag)->getTag(), tag);
    }
    EXPECT_EQ(editor->getLogoButton()->getTag(), 138);

    // Drawn from the bundle's art: the panel, each knob on the frame of its
    // value, each switch on its off or on image, the logo at rest.
    waitForFirstDraw();
    const Picture panel = loadArt(128);
    ASSERT_EQ(panel.width, kPanelWidth);
    for (const auto& [x, y] : {std::pair{2, 2}, {320, 10}, {150, 60}, {5, 230}, {325, 232}})
        EXPECT_EQ(windowPixel(x, y), panel.at(x, y)) << x << "," << y;
    const int knobFrames[] = {kLastKnobFrame, 0, 0};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, differingPixels(kKnobs[i], loadArt(130 + i), knobFrames[i] * kKnobFrameHeight))
            << "knob " << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(0, differingPixels(kSwitches[i], loadArt(133 + i),
                                     expected[3 + i] > 0.5f ? kSwitches[i].height() : 0))
            << "switch " << i;
    EXPECT_EQ(0, differingPixels(kLogo, loadArt(138), 0));
}

TEST_F(TirrowEditor, HostChangesMoveTheControlAndNameTheParameter)
{
    struct Case
    {
        AudioUnitParameterID id;
        float value;
        const char* status;
        float shown;
    };
    const Case cases[] = {
        {2, 0.5f, "Drive : 050 %", 0.5f},
        {1, 0.5f, "Resonance : 050 %", 0.5f},
        {0, 0.0f, "Frequency : 00050 Hz", 0.0f},
        {3, 0.0f, "Low Pass Filter : Off", 0.0f},
        {3, 1.0f, "Low Pass Filter :  On", 1.0f},
        {4, 1.0f, "Band Pass Filter :  On", 1.0f},
        {4, 0.0f, "Band Pass Filter : Off", 0.0f},
        {5, 1.0f, "High Pass Filter :  On", 1.0f},
        {6, 1.0f, "Notch Filter :  On", 1.0f},
        {7, 1.0f, "Peaking Filter :  On", 1.0f},
        // A switch shows what the effect makes of the value.
        {7, 0.3f, "Peaking Filter : Off", 0.0f},
        {6, 0.5f, "Notch Filter :  On", 1.0f},
        // A knob shows the nearer end of its strip for values outside 0..1.
        {1, -0.5f, nullptr, 0.0f},
        {2, 1.5f, nullptr, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        editor->idle();
        ASSERT_FALSE(editor->isUpdateRequested());
        ASSERT_EQ(noErr, unit->setParameter(c.id, c.value));
        if (c.status != nullptr)
            EXPECT_EQ(statusText(editor), c.status);
        EXPECT_EQ(editor->getParameterControl(static_cast<VstInt32>(c.id))->getValue(), c.shown);
        EXPECT_TRUE(editor->isUpdateRequested());
    }
    ASSERT_EQ(noErr, unit->setParameter(2, 0.5f));

    // The drive knob is redrawn on the middle frame at the next idle.
    waitForFirstDraw();
    ASSERT_TRUE(runUntil([&] { return differingPixels(kKnobs[2], loadArt(132), 30 * 80) == 0; }));
}

// The family the bundle's text is drawn in: "Verdana" when a font of that
// family is installed, otherwise "Helvetica".
std::string textFamily()
{
    std::string family = "Helvetica";
    if (!FcInit())
        return family;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Verdana"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(name), "Verdana") == 0)
        family = "Verdana";
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

// The status line as drawn by the bundle's toolkit: its art (129), and on it
// the text in the small font (10 points, drawn at 9.5), colour (120, 138,
// 147), centred at (left + right - width) / 2, the baseline at
// bottom - size/4 + 1 raised by (height - size) / 2. The expected picture is
// drawn here from those numbers with cairo and compared pixel for pixel.
TEST_F(TirrowEditor, StatusLineShowsItsTextInItsFontAndColour)
{
    constexpr Box kStatus = {61, 126, 185, 140};
    constexpr int kFontSize = 10;
    const Picture art = loadArt(129);
    const std::string family = textFamily();
    ASSERT_GE(art.width, kStatus.width());
    ASSERT_GE(art.height, kStatus.height());

    const auto expectedLine = [&](const char* text)
    {
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, kStatus.width(), kStatus.height());
        const int stride = cairo_image_surface_get_stride(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < kStatus.height(); ++y)
            for (int x = 0; x < kStatus.width(); ++x)
            {
                const uint32_t pixel = art.at(x, y);
                std::memcpy(data + y * stride + x * 4, &pixel, sizeof pixel);
            }
        cairo_surface_mark_dirty(surface);
        cairo_t* cr = cairo_create(surface);
        cairo_select_font_face(cr, family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, kFontSize - 0.5);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text, &extents);
        const int width = static_cast<int>(extents.x_advance);
        const int x = (kStatus.left + kStatus.right - width) / 2 - kStatus.left;
        const int baseline =
            kStatus.height() - kFontSize / 4 + 1 - (kStatus.height() - kFontSize) / 2;
        cairo_set_source_rgb(cr, 120 / 255.0, 138 / 255.0, 147 / 255.0);
        cairo_move_to(cr, x, baseline);
        cairo_show_text(cr, text);
        cairo_destroy(cr);
        Picture picture = pictureOfSurface(surface);
        cairo_surface_destroy(surface);
        return picture;
    };
    // Pixels of the status line that differ from the expected picture by more
    // than a rounding step in any channel.
    const auto differing = [&](const Picture& expected)
    {
        int count = 0;
        for (int y = 0; y < kStatus.height(); ++y)
            for (int x = 0; x < kStatus.width(); ++x)
            {
                const uint32_t got = windowPixel(kStatus.left + x, kStatus.top + y);
                const uint32_t want = expected.at(x, y) & 0xFFFFFFu;
                for (int shift = 0; shift < 24; shift += 8)
                {
                    const int a = static_cast<int>((got >> shift) & 0xFF);
                    const int b = static_cast<int>((want >> shift) & 0xFF);
                    if (std::abs(a - b) > 2)
                    {
                        ++count;
                        break;
                    }
                }
            }
        return count;
    };

    waitForFirstDraw();
    struct Case
    {
        AudioUnitParameterID id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0, 1.0f, "QL - Tirrow Filter"}, // as opened: program 0's cutoff is at the top
        {0, 0.5f, "Frequency : 01285 Hz"},
        {5, 1.0f, "High Pass Filter :  On"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        if (c.id != 0 || c.value != 1.0f)
            ASSERT_EQ(noErr, unit->setParameter(c.id, c.value));
        ASSERT_EQ(statusText(editor), c.text);
        const Picture expected = expectedLine(c.text);
        // The text must show: the art alone does not pass.
        ASSERT_GT(differing(expectedLine("")), 0);
        EXPECT_TRUE(runUntil([&] { return differing(expected) == 0; }))
            << differing(expected) << " pixels differ";
    }
}

TEST_F(TirrowEditor, ControlsSetTheParameterAsAutomation)
{
    // The cutoff knob to the middle at 44.1 kHz: 1285.98 Hz, truncated.
    CControl* cutoff = editor->getParameterControl(0);
    cutoff->setValue(0.5f);
    editor->valueChanged(nullptr, cutoff);
    EXPECT_EQ(unit->parameter(0), 0.5f);
    EXPECT_EQ(statusText(editor), "Frequency : 01285 Hz");

    // A click on the band-pass switch, through the window and the frame.
    waitForFirstDraw();
    click(kSwitches[1].centreX(), kSwitches[1].centreY());
    ASSERT_TRUE(runUntil([&] { return unit->parameter(4) == 1.0f; }));
    EXPECT_EQ(statusText(editor), "Band Pass Filter :  On");
    EXPECT_EQ(editor->getParameterControl(4)->getValue(), 1.0f);
    ASSERT_TRUE(runUntil([&] { return differingPixels(kSwitches[1], loadArt(134), 23) == 0; }))
        << "the switch shows its on image";
}

TEST_F(TirrowEditor, UnknownParameterOnlyAsksForAnUpdateAndAClosedPanelNothing)
{
    editor->idle();
    const std::vector<float> before = parameters();
    std::vector<float> shown;
    for (VstInt32 tag = 0; tag < kNumParams; ++tag)
        shown.push_back(editor->getParameterControl(tag)->getValue());

    editor->setParameter(12, 0.3f);
    EXPECT_TRUE(editor->isUpdateRequested());
    EXPECT_EQ(statusText(editor), "QL - Tirrow Filter");
    for (VstInt32 tag = 0; tag < kNumParams; ++tag)
        EXPECT_EQ(editor->getParameterControl(tag)->getValue(), shown[static_cast<size_t>(tag)]);
    EXPECT_EQ(parameters(), before);

    editor->close();
    editor->idle();
    EXPECT_FALSE(editor->isOpened());
    EXPECT_EQ(editor->getStatusLine(), nullptr);
    EXPECT_EQ(editor->getParameterControl(2), nullptr);
    editor->setParameter(2, 0.5f);
    EXPECT_FALSE(editor->isUpdateRequested());
    EXPECT_EQ(parameters(), before);
}

TEST_F(TirrowEditor, LogoOpensTheMakersAddressOnceAndChangesNoParameter)
{
    // A stand-in for the browser that notes the address it is given.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("tirrow-editor-test-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(dir);
    const std::filesystem::path opener = dir / "opener";
    const std::filesystem::path opened = dir / "opened";
    {
        std::ofstream script(opener);
        script << "#!/bin/sh\necho \"$1\" >> \"" << opened.string() << "\"\n";
    }
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    ASSERT_EQ(0, setenv("FX_URL_OPENER", opener.c_str(), 1));

    const std::vector<float> before = parameters();
    waitForFirstDraw();
    click(kLogo.centreX(), kLogo.centreY());
    const auto lines = [&]
    {
        std::vector<std::string> read;
        std::ifstream in(opened);
        for (std::string line; std::getline(in, line);)
            read.push_back(line);
        return read;
    };
    ASSERT_TRUE(runUntil([&] { return !lines().empty(); }));
    RunCurrentEventLoop(0.3);
    EXPECT_EQ(lines(), std::vector<std::string>{"http://www.quorlin.example"});
    EXPECT_EQ(parameters(), before);
    EXPECT_EQ(statusText(editor), "QL - Tirrow Filter");

    unsetenv("FX_URL_OPENER");
    std::filesystem::remove_all(dir);
}

// The host's window is a real X11 window: the frame makes its own window in
// it, and the X server's pointer drags the cutoff knob.
class TirrowEditorX11 : public TirrowEditor
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "this test needs an X server (DISPLAY)";
        ASSERT_TRUE(hasXTest(display));
        TirrowEditor::SetUp();
    }
    void TearDown() override
    {
        TirrowEditor::TearDown();
        if (display != nullptr)
            XCloseDisplay(display);
    }
    std::unique_ptr<fxwin::Window> makeWindow() override
    {
        fxwin::Status status = fxwin::Status::success;
        auto made =
            fxwin::Window::createX11(0, kWindowWidth, kWindowHeight, "Tirrow editor test", &status);
        EXPECT_NE(made, nullptr) << fxwin::statusText(status);
        return made;
    }

    // Runs `gesture` with its own X connection on another thread while this
    // one runs the event loop, as a host's would while the user holds the
    // mouse down.
    void whileRunning(const std::function<void(Display*)>& gesture)
    {
        whileGesturing(gesture, [] { RunCurrentEventLoop(0.005); });
    }

    static void moveTo(Display* own, const fxwin::Rect& screen, int x, int y)
    {
        movePointer(own, screen.x + x, screen.y + y);
    }

    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    Display* display = nullptr;
};

TEST_F(TirrowEditorX11, DraggingTheCutoffKnobHalfWayDownShowsTheMiddleFrequency)
{
    fxwin::Window* own = editor->getFrame()->getPlatformWindow();
    ASSERT_NE(own, nullptr) << "the frame made its window in the host's";
    // The frame's window is read at the view's idle, which starts after the
    // timer's first five firings.
    ASSERT_TRUE(runUntil(
        [&] { return !editor->getFrame()->isFirstDrawPending() && editor->getTimerTicks() >= 5; },
        5.0));
    const fxwin::Rect screen = own->frameOnScreen();

    // The host hears the drag as one gesture; its start also tells the
    // pointer that the knob has taken the press.
    struct Gestures
    {
        std::atomic<int> begun{0};
        std::atomic<int> ended{0};
        static void Listener(void* self, AudioUnitCarbonView, const AudioUnitParameter* parameter,
                             AudioUnitCarbonViewEventID event, const void*)
        {
            auto& heard = *static_cast<Gestures*>(self);
            if (parameter == nullptr || parameter->mParameterID != 0)
                return;
            (event == kAudioUnitCarbonViewEvent_BeginGesture ? heard.begun : heard.ended)++;
        }
    } gestures;
    ASSERT_EQ(noErr, AudioUnitCarbonViewSetEventListener(view, &Gestures::Listener, &gestures));

    // Linear dragging: 200 pixels cover the range, so 100 down from the top
    // is the middle.
    const Box& knob = kKnobs[0];
    whileRunning(
        [&](Display* own)
        {
            moveTo(own, screen, knob.centreX(), knob.centreY() - 40);
            pressButton(own, true);
            for (int waited = 0; gestures.begun == 0 && waited < 5000; waited += 5)
                pause(5);
            for (int down = 10; down <= 100; down += 10)
            {
                pause(30);
                moveTo(own, screen, knob.centreX(), knob.centreY() - 40 + down);
            }
            pause(100);
            pressButton(own, false);
        });
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1);

    ASSERT_TRUE(runUntil([&] { return unit->parameter(0) == 0.5f; }, 5.0))
        << "cutoff at " << unit->parameter(0);
    EXPECT_EQ(statusText(editor), "Frequency : 01285 Hz");
    EXPECT_EQ(editor->getParameterControl(0)->getValue(), 0.5f);
}

} // namespace
