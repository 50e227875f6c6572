#include "grizzboxtwoeditor.h"

#include "audioeffect.h"
#include "bundlelocation.h"
#include "fxgui/cbitmap.h"
#include "fxgui/cbuttons.h"
#include "fxgui/cframe.h"
#include "fxgui/cknob.h"
#include "fxguiext/cmovietoggle.h"

#include <climits>
#include <string>

namespace
{

// Bitmap resources, by number: bmp10001.png ... in the bundle's resources.
enum : int32_t
{
    kBackgroundBitmap = 10001,
    kFuzzKnobBitmap = 10002,
    kFilterKnobBitmap = 10003,
    kOutputKnobBitmap = 10004,
    kSplashBitmap = 10005,
    kStompSwitchBitmap = 10006,
};

// Control tags are the effect's parameter indices; the splash is no
// parameter.
constexpr int32_t kStompSwitchTag = 3;
constexpr int32_t kSplashTag = 5;

struct KnobLayout
{
    CRect size;
    int32_t bitmap;
};

// In tag order. The filter knob sits 73 pixels right of the fuzz knob and 11
// up.
const KnobLayout kKnobLayout[] = {
    {CRect(40, 29, 110, 99), kFuzzKnobBitmap},
    {CRect(113, 18, 183, 88), kFilterKnobBitmap},
    {CRect(184, 8, 254, 78), kOutputKnobBitmap},
};
constexpr int32_t kKnobFrames = 33;
constexpr CCoord kKnobFrameHeight = 70;

const CRect kStompSwitchSize(152, 96, 203, 159);
constexpr CCoord kStompSwitchFrameHeight = 63;

const CRect kSplashHotSpot(257, 230, 294, 244);
const CRect kSplashArea(0, 0, 299, 224);

// What a knob shows for a host value: its film strip only has pictures for
// 0..1.
float knobValue(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

// The switch shows the state the effect takes from the host value (on above
// one half), so that a host value such as 0.3 shows off, as the effect runs.
float switchValue(float value)
{
    return value > 0.5f ? 1.0f : 0.0f;
}

// Bitmaps are looked up in the Contents/Resources folder of the bundle the
// editor base has just located.
void useBundleResources()
{
    if (!gBundleRef)
        return;
    CFURLRef url = CFBundleCopyBundleURL(gBundleRef);
    if (!url)
        return;
    char path[PATH_MAX];
    if (CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<uint8_t*>(path), sizeof path))
        setBitmapResourceFolder(std::string(path) + "/Contents/Resources");
    CFRelease(url);
}

} // namespace

GrizzboxTwoEditor::GrizzboxTwoEditor(AudioEffect* effect) : AEffGUIEditor(effect)
{
    useBundleResources();
    background = new CBitmap(kBackgroundBitmap);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<VstInt16>(background->getHeight());
    rect.right = static_cast<VstInt16>(background->getWidth());
    // Linear knob dragging, for every editor in the process.
    setKnobMode(2);
}

GrizzboxTwoEditor::~GrizzboxTwoEditor()
{
    // A host may close the effect with the editor still open; the frame and
    // its window must not outlive the editor they report to.
    if (opened)
        GrizzboxTwoEditor::close();
    if (background)
        background->forget();
    background = nullptr;
}

bool GrizzboxTwoEditor::open(void* window)
{
    // A second open without a close replaces the panel rather than leaving
    // the first one behind.
    if (opened)
        close();
    AEffGUIEditor::open(window);

    CBitmap* knobStrips[3];
    for (int i = 0; i < 3; ++i)
        knobStrips[i] = new CBitmap(kKnobLayout[i].bitmap);
    CBitmap* splashPicture = new CBitmap(kSplashBitmap);
    CBitmap* stompStrip = new CBitmap(kStompSwitchBitmap);

    const CRect size(0, 0, background->getWidth(), background->getHeight());
    frame = new CFrame(size, window, this);
    frame->setBackground(background);

    // The frame takes over each control's first reference; the editor lets
    // go of its bitmaps once the controls hold them.
    for (int32_t tag = 0; tag < 3; ++tag)
    {
        CAnimKnob* knob = new CAnimKnob(kKnobLayout[tag].size, this, tag, kKnobFrames,
                                        kKnobFrameHeight, knobStrips[tag], CPoint(0, 0));
        knob->setValue(knobValue(effect->getParameter(tag)));
        frame->addView(knob);
        knobs[tag] = knob;
        knobStrips[tag]->forget();
    }

    stompSwitch = new CMovieToggle(kStompSwitchSize, this, kStompSwitchTag, kStompSwitchFrameHeight,
                                   stompStrip, CPoint(0, 0));
    stompSwitch->setValue(switchValue(effect->getParameter(kStompSwitchTag)));
    frame->addView(stompSwitch);
    stompStrip->forget();

    splashScreen = new CSplashScreen(kSplashHotSpot, this, kSplashTag, splashPicture, kSplashArea,
                                     CPoint(0, 0));
    frame->addView(splashScreen);
    splashPicture->forget();

    opened = true;
    return true;
}

void GrizzboxTwoEditor::close()
{
    // Cleared before the controls go, so that a parameter change from
    // another thread finds the panel closed.
    opened = false;
    for (CAnimKnob*& knob : knobs)
        knob = nullptr;
    stompSwitch = nullptr;
    splashScreen = nullptr;
    if (frame)
        frame->forget();
    frame = nullptr;
    AEffGUIEditor::close();
}

void GrizzboxTwoEditor::idle()
{
    AEffGUIEditor::idle();
}

void GrizzboxTwoEditor::setParameter(VstInt32 index, float value)
{
    if (!opened)
        return;
    if (index >= 0 && index < 3)
    {
        if (CAnimKnob* knob = knobs[index])
            knob->setValue(knobValue(value));
    }
    else if (index == kStompSwitchTag)
    {
        if (CMovieToggle* toggle = stompSwitch)
            toggle->setValue(switchValue(value));
    }
}

void GrizzboxTwoEditor::valueChanged(CDrawContext*, CControl* control)
{
    if (!control || !effect)
        return;
    const int32_t tag = control->getTag();
    if (tag < 0 || tag > kStompSwitchTag)
        return;
    effect->setParameterAutomated(tag, control->getValue());
}
