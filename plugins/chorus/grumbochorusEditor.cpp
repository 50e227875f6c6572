#include "grumbochorusEditor.h"

#include "fxgui/cbitmap.h"
#include "fxgui/cframe.h"
#include "fxgui/cknob.h"

namespace
{

// Bitmap resources, by number: bmp10001.png ... in the bundle's resources.
enum : int32_t
{
    kBackgroundBitmap = 10001,
    kDepthSpeedKnobBitmap = 10002,
    kMixtureKnobBitmap = 10003,
};

// Control tags are the effect's parameter indices.
enum : int32_t
{
    kDepthTag = 0,
    kSpeedTag = 1,
    kMixtureTag = 2,
};

// Each knob strip holds this many frames stacked vertically; the knob strips
// are keyed on pure green.
constexpr int32_t kKnobFrames = 63;
constexpr CColor kKnobKeyColour = {0, 255, 0, 255};

// The knobs' top left corners on the panel.
const CPoint kDepthKnobPosition(42, 118);
const CPoint kSpeedKnobPosition(170, 118);
const CPoint kMixtureKnobPosition(297, 118);

} // namespace

grumbochorusEditor::grumbochorusEditor(Owner owner) : AEffGUIEditor(owner)
{
    background = new CBitmap(kBackgroundBitmap);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<VstInt16>(background->getHeight());
    rect.right = static_cast<VstInt16>(background->getWidth());
}

grumbochorusEditor::~grumbochorusEditor()
{
    // The view is closed by the host without a close() of its own; the frame
    // must not outlive the editor its controls report to.
    if (frame)
        grumbochorusEditor::close();
    if (background)
        background->forget();
    background = nullptr;
}

bool grumbochorusEditor::open(void* window)
{
    AEffGUIEditor::open(window);

    const CRect size(0, 0, background->getWidth(), background->getHeight());
    frame = new CFrame(size, window, this);
    frame->setBackground(background);

    // One film-strip knob for `tag` at `position`, showing the effect's
    // current value; the frame takes over the knob's first reference and the
    // knob keeps its own reference to the strip.
    auto addKnob = [this](CBitmap* strip, int32_t tag, const CPoint& position)
    {
        const CCoord frameHeight = strip->getHeight() / kKnobFrames;
        const CRect knobSize(position.x, position.y, position.x + strip->getWidth(),
                             position.y + frameHeight);
        CAnimKnob* knob =
            new CAnimKnob(knobSize, this, tag, kKnobFrames, frameHeight, strip, position);
        knob->setValue(effect ? effect->getParameter(tag) : 0.0f);
        knob->setTransparency(true);
        frame->addView(knob);
        return knob;
    };

    CBitmap* depthSpeedStrip = new CBitmap(kDepthSpeedKnobBitmap);
    depthSpeedStrip->setTransparentColor(kKnobKeyColour);
    depthKnob = addKnob(depthSpeedStrip, kDepthTag, kDepthKnobPosition);
    speedKnob = addKnob(depthSpeedStrip, kSpeedTag, kSpeedKnobPosition);
    depthSpeedStrip->forget();

    CBitmap* mixtureStrip = new CBitmap(kMixtureKnobBitmap);
    mixtureStrip->setTransparentColor(kKnobKeyColour);
    mixKnob = addKnob(mixtureStrip, kMixtureTag, kMixtureKnobPosition);
    mixtureStrip->forget();
    return true;
}

void grumbochorusEditor::close()
{
    // Cleared before the knobs go, so that a parameter change finds the
    // panel closed.
    depthKnob = nullptr;
    speedKnob = nullptr;
    mixKnob = nullptr;
    if (frame)
        frame->forget();
    frame = nullptr;
}

void grumbochorusEditor::setParameter(VstInt32 index, float value)
{
    (void)value; // the knob shows what the effect keeps, not what it was given
    if (!frame)
        return;
    CAnimKnob* knob = nullptr;
    switch (index)
    {
    case kDepthTag:
        knob = depthKnob;
        break;
    case kSpeedTag:
        knob = speedKnob;
        break;
    case kMixtureTag:
        knob = mixKnob;
        break;
    default:
        break;
    }
    if (knob && effect)
        knob->setValue(effect->getParameter(index));
    postUpdate();
}

void grumbochorusEditor::valueChanged(CDrawContext* context, CControl* control)
{
    if (!control)
        return;
    const int32_t tag = control->getTag();
    if (tag < kDepthTag || tag > kMixtureTag)
        return;
    if (effect)
        effect->setParameterAutomated(tag, control->getValue());
    control->update(context);
}
