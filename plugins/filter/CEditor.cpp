#include "CEditor.h"

#include "CTirrow.h"
#include "WebAddressOpener.h"
#include "fxgui/cbitmap.h"
#include "fxgui/cframe.h"

#include <cstdio>

namespace
{

// Bitmap resources, by number: bmp00128.png ... in the bundle's resources.
enum : int32_t
{
    kBackgroundBitmap = 128,
    kStatusLineBitmap = 129,
    kCutoffKnobBitmap = 130,
    kResonanceKnobBitmap = 131,
    kDriveKnobBitmap = 132,
    kFirstSwitchBitmap = 133, // low-pass; band-pass, high-pass, notch, peak follow
    kLogoBitmap = 138,
};

const CRect kStatusLineSize(61, 126, 185, 140);
const CColor kStatusLineFontColor = {120, 138, 147, 255};

struct KnobLayout
{
    CRect size;
    int32_t bitmap;
};
// In tag order: cutoff, resonance, drive.
const KnobLayout kKnobLayout[CEditor::kNumKnobs] = {
    {CRect(114, 142, 172, 222), kCutoffKnobBitmap},
    {CRect(174, 142, 231, 222), kResonanceKnobBitmap},
    {CRect(234, 142, 312, 222), kDriveKnobBitmap},
};
constexpr int32_t kKnobFrames = 61;
constexpr CCoord kKnobFrameHeight = 80;

// In tag order (3..7): low-pass, band-pass, high-pass, notch, peak.
const CRect kSwitchSize[CEditor::kNumSwitches] = {
    CRect(190, 119, 209, 142), CRect(209, 119, 225, 142), CRect(225, 119, 244, 142),
    CRect(244, 119, 263, 142), CRect(263, 119, 282, 142),
};
constexpr int32_t kFirstSwitchTag = CEditor::kNumKnobs;

const CRect kLogoSize(19, 149, 95, 166);
constexpr CCoord kLogoFrameHeight = 17;

struct StatusText
{
    const char* prefix;
    const char* suffix;
};
// In parameter order.
const StatusText kStatusTexts[CTirrow::kNumParams] = {
    {"Frequency : ", " Hz"},    {"Resonance : ", " %"},      {"Drive : ", " %"},
    {"Low Pass Filter : ", ""}, {"Band Pass Filter : ", ""}, {"High Pass Filter : ", ""},
    {"Notch Filter : ", ""},    {"Peaking Filter : ", ""},
};

constexpr int kTextSize = 256;

// What a control shows for the effect's value: a knob the nearer end of its
// strip for values outside 0..1, a switch on exactly when the effect counts
// it on (from one half up).
float shownValue(int32_t tag, float value)
{
    if (tag >= kFirstSwitchTag)
        return value >= 0.5f ? 1.0f : 0.0f;
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

} // namespace

CEditor::CEditor(Owner owner) : AEffGUIEditor(owner)
{
    background = new CBitmap(kBackgroundBitmap);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<VstInt16>(background->getHeight());
    rect.right = static_cast<VstInt16>(background->getWidth());
    // Linear knob dragging, for every editor in the process.
    setKnobMode(2);
}

CEditor::~CEditor()
{
    // The view may go with the panel open; the frame and its window must not
    // outlive the editor they report to.
    if (opened)
        CEditor::close();
    if (background)
        background->forget();
    background = nullptr;
}

bool CEditor::open(void* window)
{
    // A second open without a close replaces the panel rather than leaving
    // the first one behind.
    if (opened)
        close();
    AEffGUIEditor::open(window);

    frame = new CFrame(CRect(0, 0, background->getWidth(), background->getHeight()), window, this);
    frame->setBackground(background);

    CBitmap* statusLineBitmap = new CBitmap(kStatusLineBitmap);
    CBitmap* knobBitmaps[kNumKnobs];
    for (int i = 0; i < kNumKnobs; ++i)
        knobBitmaps[i] = new CBitmap(kKnobLayout[i].bitmap);
    CBitmap* switchBitmaps[kNumSwitches];
    for (int i = 0; i < kNumSwitches; ++i)
        switchBitmaps[i] = new CBitmap(kFirstSwitchBitmap + i);
    CBitmap* logoBitmap = new CBitmap(kLogoBitmap);

    // The status line only shows: it has no listener and takes no clicks.
    statusLine =
        new CTextEdit(kStatusLineSize, nullptr, kStatusLineTag, kTitle, statusLineBitmap, 0);
    statusLine->setFont(kFontSmall);
    statusLine->setFontColor(kStatusLineFontColor);
    statusLine->setMouseEnabled(false);

    CAnimKnob** knobs[kNumKnobs] = {&cutoffKnob, &resonanceKnob, &driveKnob};
    for (int32_t tag = 0; tag < kNumKnobs; ++tag)
        *knobs[tag] = new CAnimKnob(kKnobLayout[tag].size, this, tag, kKnobFrames, kKnobFrameHeight,
                                    knobBitmaps[tag], CPoint(0, 0));
    COnOffButton** switches[kNumSwitches] = {&lpfSwitch, &bpfSwitch, &hpfSwitch, &notchSwitch,
                                             &peakSwitch};
    for (int i = 0; i < kNumSwitches; ++i)
        *switches[i] =
            new COnOffButton(kSwitchSize[i], this, kFirstSwitchTag + i, switchBitmaps[i]);
    logoButton =
        new CKickButton(kLogoSize, this, kLogoTag, kLogoFrameHeight, logoBitmap, CPoint(0, 0));

    for (int32_t tag = 0; tag < CTirrow::kNumParams; ++tag)
        getParameterControl(tag)->setValue(
            shownValue(tag, effect != nullptr ? effect->getParameter(tag) : 0.0f));

    // The frame takes over each control's first reference.
    frame->addView(statusLine);
    for (CAnimKnob** knob : knobs)
        frame->addView(*knob);
    for (COnOffButton** onOff : switches)
        frame->addView(*onOff);
    frame->addView(logoButton);

    // The controls hold their own references to their bitmaps.
    statusLineBitmap->forget();
    for (CBitmap* bitmap : knobBitmaps)
        bitmap->forget();
    for (CBitmap* bitmap : switchBitmaps)
        bitmap->forget();
    logoBitmap->forget();

    setKnobMode(2);
    opened = true;
    return true;
}

void CEditor::close()
{
    // Cleared before the controls go, so that a parameter change finds the
    // panel closed.
    opened = false;
    cutoffKnob = resonanceKnob = driveKnob = nullptr;
    statusLine = nullptr;
    lpfSwitch = bpfSwitch = hpfSwitch = notchSwitch = peakSwitch = nullptr;
    logoButton = nullptr;
    if (frame)
        frame->forget();
    frame = nullptr;
}

void CEditor::setParameter(VstInt32 index, float)
{
    if (!opened)
        return;
    CControl* control = getParameterControl(index);
    if (control != nullptr && effect != nullptr && statusLine != nullptr)
    {
        // The control shows the effect's value as it stands now, whatever
        // value came with the call.
        control->setValue(shownValue(index, effect->getParameter(index)));
        char display[kTextSize] = {};
        effect->getParameterDisplay(index, display);
        char status[kTextSize];
        std::snprintf(status, sizeof status, "%s%s%s", kStatusTexts[index].prefix, display,
                      kStatusTexts[index].suffix);
        statusLine->setText(status);
    }
    postUpdate();
}

void CEditor::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr)
        return;
    const int32_t tag = control->getTag();
    if (tag == kLogoTag)
    {
        // The button reports its press and its release; the page opens once
        // a press.
        if (control->getValue() >= 0.5f)
            openWebAddress(CTirrow::kMakerAddress);
        return;
    }
    if (effect != nullptr)
        effect->setParameterAutomated(tag, control->getValue());
    control->update(context);
}
