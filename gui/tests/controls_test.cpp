// Controls: the value model of the control base, edit gestures, the default
// reset and double clicks.
#include "controls_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using controltest::Bench;

namespace
{

// The smallest control: fills its size in grey scaled by the value.
class PlainControl : public CControl
{
public:
    using CControl::CControl;
    void draw(CDrawContext* context) override
    {
        ++draws;
        const auto level = static_cast<uint8_t>(std::lround(255.f * value));
        context->setFillColor(CColor{level, level, level, 255});
        context->fillRect(size);
        setDirty(false);
    }
    int draws = 0;
};

TEST(ControlTest, SettersStoreWithoutClampingOrMarkingDirty)
{
    PlainControl control(CRect(0, 0, 10, 10), nullptr, 7);
    EXPECT_EQ(control.getTag(), 7);
    EXPECT_FLOAT_EQ(control.getValue(), 0.f);
    EXPECT_FLOAT_EQ(control.getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ(control.getMin(), 0.f);
    EXPECT_FLOAT_EQ(control.getMax(), 1.f);
    EXPECT_FLOAT_EQ(control.getWheelInc(), 0.1f);
    EXPECT_TRUE(control.getMouseEnabled());
    // A new control differs from its last drawn value, so it is drawn first.
    EXPECT_TRUE(control.isDirty());

    control.setDirty(false);
    control.setValue(2.f);
    EXPECT_FLOAT_EQ(control.getValue(), 2.f);
    EXPECT_TRUE(control.isDirty()); // value and last drawn value differ
    control.setDirty(false);
    control.setMin(-1.f);
    control.setMax(3.f);
    control.setDefaultValue(0.25f);
    control.setWheelInc(0.5f);
    EXPECT_FALSE(control.isDirty());

    control.setBackOffset(CPoint(3, 4));
    EXPECT_EQ(control.getBackOffset(), CPoint(3, 4));
    PlainControl placed(CRect(12, 34, 50, 60));
    placed.copyBackOffset();
    EXPECT_EQ(placed.getBackOffset(), CPoint(12, 34));

    EXPECT_TRUE(control.isTypeOf("CControl"));
    EXPECT_TRUE(control.isTypeOf("CView"));
    EXPECT_FALSE(control.isTypeOf("CKnob"));
}

TEST(ControlTest, DirtyStateFollowsValueAndFlag)
{
    PlainControl control(CRect(0, 0, 10, 10));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // setDirty(true) must make the last drawn value differ whatever the
    // value is, -1 included.
    for (const float v : {0.f, 0.5f, -1.f, 1.f})
    {
        SCOPED_TRACE(v);
        control.setValue(v);
        control.setDirty(false);
        EXPECT_FALSE(control.isDirty());
        EXPECT_FLOAT_EQ(control.getOldValue(), v);
        control.setDirty(true);
        EXPECT_TRUE(control.isDirty());
        EXPECT_NE(control.getOldValue(), v);
        control.setDirty(false);
        control.setOldValue(v);
        EXPECT_FALSE(control.isDirty());
    }
    control.setValue(nan);
    EXPECT_TRUE(control.isDirty());
    control.setValue(0.5f);
    control.setOldValue(nan);
    EXPECT_TRUE(control.isDirty());
}

TEST(ControlTest, BounceValueClampsIntoTheRange)
{
    PlainControl control(CRect(0, 0, 10, 10));
    control.setMin(-2.f);
    control.setMax(4.f);
    const struct
    {
        float in, out;
    } cases[] = {{5.f, 4.f}, {-3.f, -2.f}, {1.5f, 1.5f}, {4.f, 4.f}, {-2.f, -2.f}};
    for (const auto& c : cases)
    {
        control.setValue(c.in);
        control.bounceValue();
        EXPECT_FLOAT_EQ(control.getValue(), c.out) << c.in;
    }
}

// The host sets a parameter on its audio thread while the editor's thread
// clamps the control's value. This control lets the host's write land at the
// one moment that matters: once the clamp has read the value, before it
// writes back (the clamp asks for the range in between).
class HostRacedControl : public PlainControl
{
public:
    using PlainControl::PlainControl;
    float getMax() const override
    {
        hostWrites();
        return PlainControl::getMax();
    }
    float getMin() const override
    {
        hostWrites();
        return PlainControl::getMin();
    }
    void armHostWrite(float value) { pending = value; }

private:
    void hostWrites() const
    {
        if (std::isnan(pending))
            return;
        const float hostValue = pending;
        pending = std::numeric_limits<float>::quiet_NaN();
        auto* self = const_cast<HostRacedControl*>(this);
        std::thread([self, hostValue] { self->setValue(hostValue); }).join();
    }
    mutable float pending = std::numeric_limits<float>::quiet_NaN();
};

TEST(ControlTest, BounceKeepsAHostValueThatArrivedWhileItClamped)
{
    const struct
    {
        float stale, host;
    } cases[] = {{1.7f, 0.3f}, {-0.4f, 0.6f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stale);
        HostRacedControl control(CRect(0, 0, 10, 10));
        control.setValue(c.stale);
        control.armHostWrite(c.host);
        control.bounceValue();
        EXPECT_FLOAT_EQ(control.getValue(), c.host) << "the host's newer value was lost";
    }
}

TEST(ControlTest, CommandClickResetsToTheDefaultInsideOneEditGesture)
{
    Bench b;
    auto* control = new PlainControl(CRect(10, 10, 50, 50), &b.listener, 3);
    b.h.frame->addView(control);
    control->setValue(0.9f);
    control->setDirty(false);
    control->setDefaultValue(0.25f);

    // Only exactly left button + command resets.
    for (const int32_t buttons :
         {int32_t(kButtonLeft), int32_t(kModCommand),
          int32_t(kButtonLeft | kModCommand | kModShift), int32_t(kButtonRight | kModCommand)})
    {
        EXPECT_FALSE(control->checkDefaultValue(nullptr, buttons)) << buttons;
    }
    EXPECT_FLOAT_EQ(control->getValue(), 0.9f);
    EXPECT_TRUE(b.log.entries.empty());

    EXPECT_TRUE(control->checkDefaultValue(nullptr, kButtonLeft | kModCommand));
    EXPECT_FLOAT_EQ(control->getValue(), 0.25f);
#if FX_GUI_LEGACY
    // No edit gesture, so the control does not become the edit view.
    EXPECT_EQ(b.log.joined(), "changed");
    EXPECT_EQ(b.h.frame->getEditView(), nullptr);
#else
    EXPECT_EQ(b.log.joined(), "begin3 changed end3");
    EXPECT_EQ(b.h.frame->getFocusView(), control);
#endif

    // Already at the default and drawn: no change to report.
    control->setDirty(false);
    b.log.clear();
    EXPECT_TRUE(control->checkDefaultValue(nullptr, kButtonLeft | kModCommand));
#if FX_GUI_LEGACY
    EXPECT_EQ(b.log.joined(), "");
#else
    EXPECT_EQ(b.log.joined(), "begin3 end3");
#endif
}

TEST(ControlTest, DoubleClickWithinTheInterval)
{
    Bench b;
    auto* control = new PlainControl(CRect(0, 0, 10, 10));
    b.h.frame->addView(control);
    const struct
    {
        uint32_t ticks;
        bool expected;
    } steps[] = {
        {1000, false}, {1100, true},  // second click within 250 ms
        {1200, false},                // a third starts a new pair
        {1449, true},  {1500, false}, // 249 ms after the first of the pair
        {1750, false},                // exactly 250 ms is too late
        {2100, false},
    };
    for (const auto& step : steps)
    {
        b.editor.ticks = step.ticks;
        EXPECT_EQ(control->isDoubleClick(), step.expected) << step.ticks;
    }
}

TEST(ControlTest, EditGestureReachesTheEditorAndIdleReachesTheHost)
{
    Bench b;
    auto* control = new PlainControl(CRect(0, 0, 10, 10), &b.listener, 12);
    b.h.frame->addView(control);
    control->beginEdit();
    control->doIdleStuff();
    control->endEdit();
    EXPECT_EQ(b.log.joined(), "begin12 end12");
    EXPECT_EQ(b.editor.idles, 1);

    // Without a frame nothing is reached and nothing breaks.
    PlainControl loose(CRect(0, 0, 10, 10), &b.listener, 13);
    loose.beginEdit();
    loose.endEdit();
    loose.doIdleStuff();
    EXPECT_FALSE(loose.isDoubleClick());
    EXPECT_EQ(b.log.joined(), "begin12 end12");
}

TEST(ControlTest, FrameIdleRedrawsAControlWhoseValueChanged)
{
    Bench b(40, 40);
    auto* control = new PlainControl(CRect(0, 0, 40, 40), &b.listener);
    b.h.frame->addView(control);
    b.h.showWindow();
    ASSERT_EQ(control->draws, 1);
    EXPECT_TRUE(guitest::isColor(guitest::pixelAt(b.h.surface(), 5, 5), 0, 0, 0));

    // A host change arrives through setValue and shows at the next idle.
    control->setValue(1.f);
    b.h.frame->idle();
    EXPECT_EQ(control->draws, 2);
    EXPECT_TRUE(guitest::isColor(guitest::pixelAt(b.h.surface(), 5, 5), 255, 255, 255));
    b.h.frame->idle();
    EXPECT_EQ(control->draws, 2);
}

} // namespace
