// An Audio Unit effect keeps its bundle's decoded editor pictures for the
// views a host opens on it: the second view decodes nothing and shows the
// same pixels, and the pictures go when the last effect instance has closed.
// Built once per bundle (FX_TEST_BUNDLE and its two entries), with the
// effect and its view linked in and the pictures read from the built bundle.
#include "aeffguieditor.h"
#include "fxgui/cbitmap.h"
#include "fxwindow/window.h"

#include <AudioUnit/AudioUnitCarbonView.h>
#include <Carbon/Carbon.h>

#include "fxwindowtest/font_cache_cleanup.h"
#include "fxwindowtest/picture.h"
#include "fxwindowtest/wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

extern "C" ComponentResult FX_TEST_EFFECT_ENTRY(ComponentParameters* params, void* storage);
extern "C" ComponentResult FX_TEST_VIEW_ENTRY(ComponentParameters* params, void* storage);

using namespace windowtest;

namespace
{

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

std::string resourcesFolder()
{
    const char* dir = std::getenv("FX_BUNDLE_DIR");
    return std::string(dir ? dir : "") + "/" FX_TEST_BUNDLE ".component/Contents/Resources";
}

class ViewPictures : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The views look their pictures up here (a program has no bundle).
        setBitmapResourceFolder(resourcesFolder());
    }

    void SetUp() override
    {
        static const Component registered = []
        {
            const ComponentDescription description{kAudioUnitType_Effect, 0, 0, 0, 0};
            return FxRegisterComponent(&description, &FX_TEST_EFFECT_ENTRY, FX_TEST_BUNDLE,
                                       0x10000);
        }();
        effectComponent = registered;
        ASSERT_NE(effectComponent, nullptr);
    }

    AudioUnit openEffect()
    {
        AudioUnit unit = nullptr;
        EXPECT_EQ(noErr, OpenAComponent(effectComponent, &unit));
        return unit;
    }

    // A view of `unit` built in an offscreen window and drawn once; the
    // pixels it shows.
    Picture openAndCloseView(AudioUnit unit)
    {
        static const Component viewComponent = [unit]
        {
            ComponentDescription description{};
            UInt32 size = sizeof description;
            AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList,
                                 kAudioUnitScope_Global, 0, &description, &size);
            return FxRegisterComponent(&description, &FX_TEST_VIEW_ENTRY, FX_TEST_BUNDLE " view",
                                       0x10000);
        }();
        Picture shown;
        AudioUnitCarbonView view = nullptr;
        if (viewComponent == nullptr || OpenAComponent(viewComponent, &view) != noErr)
        {
            ADD_FAILURE() << "the view component did not open";
            return shown;
        }
        auto* editor = static_cast<AEffGUIEditor*>(
            ComponentBase::FromStorage(GetComponentInstanceStorage(view)));
        std::unique_ptr<fxwin::Window> platform =
            fxwin::Window::createHeadless(kWindowWidth, kWindowHeight);
        WindowRef window = nullptr;
        ControlRef root = nullptr;
        ControlRef pane = nullptr;
        const Float32Point location = {0.0f, 0.0f};
        const Float32Point room = {kWindowWidth, kWindowHeight};
        EXPECT_EQ(noErr, FxCreateWindowRef(platform.get(), 0, &window));
        EXPECT_EQ(noErr, GetRootControl(window, &root));
        EXPECT_EQ(noErr,
                  AudioUnitCarbonViewCreate(view, unit, window, root, &location, &room, &pane));
        if (editor->getFrame() != nullptr &&
            stepUntil([] { RunCurrentEventLoop(0.01); },
                      [&] { return !editor->getFrame()->isFirstDrawPending(); }, 5.0))
            shown = pictureOfSurface(platform->surface());
        EXPECT_GT(shown.width, 0) << "the view drew itself";
        EXPECT_EQ(noErr, CloseComponent(view));
        DisposeWindow(window);
        return shown;
    }

    Component effectComponent = nullptr;
};

TEST_F(ViewPictures, ASecondViewDecodesNothingAndTheLastInstanceReleasesThePictures)
{
    const CBitmapCacheStats before = getBitmapCacheStats();
    ASSERT_EQ(before.images, 0u);

    AudioUnit first = openEffect();
    AudioUnit second = openEffect();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(getBitmapCacheStats().decodes, before.decodes) << "an instance decodes nothing";

    const Picture firstView = openAndCloseView(first);
    const CBitmapCacheStats decoded = getBitmapCacheStats();
    EXPECT_GT(decoded.decodes, before.decodes) << "the first view decoded its pictures";
    EXPECT_GT(decoded.images, 0u) << "and the effect keeps them after the view has closed";
    EXPECT_GT(decoded.bytes, 0u);

    // Another view, of the same instance and of the other one.
    for (AudioUnit unit : {first, second})
    {
        const Picture again = openAndCloseView(unit);
        EXPECT_EQ(getBitmapCacheStats().decodes, decoded.decodes) << "nothing decoded again";
        EXPECT_EQ(again.pixels, firstView.pixels) << "the same picture";
    }
    EXPECT_EQ(getBitmapCacheStats().bytes, decoded.bytes) << "nothing held twice";

    EXPECT_EQ(noErr, CloseComponent(first));
    EXPECT_EQ(getBitmapCacheStats().images, decoded.images) << "one instance still uses them";
    EXPECT_EQ(noErr, CloseComponent(second));
    const CBitmapCacheStats after = getBitmapCacheStats();
    EXPECT_EQ(after.images, 0u) << "the last instance released the pictures";
    EXPECT_EQ(after.bytes, 0u);
}

} // namespace
