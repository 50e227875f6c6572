// Extended controls: the movie toggle and the small film-strip controls.
#include "controls_helpers.h"

#include "fxguiext/cmovietoggle.h"

#include <gtest/gtest.h>

#include <limits>

using controltest::Bench;
using controltest::frameAt;

namespace
{

// A toggle at (10, 10)-(30, 30) on a four-frame strip of 20-pixel frames,
// with the frame drawn at each idle pass of its tracking loop recorded.
struct ToggleBench
{
    ToggleBench()
    {
        CBitmap* strip = controltest::makeStrip(*b.h.frame, 20, 20, 4);
        toggle = new CMovieToggle(CRect(10, 10, 30, 30), &b.listener, 3, 20, strip, CPoint(5, 7));
        strip->forget();
        b.h.frame->addView(toggle);
        b.h.showWindow();
        b.editor.onIdle = [this]
        {
            redraw();
            framesWhileHeld.push_back(shownFrame());
        };
    }
    void redraw()
    {
        CDrawContext* context = b.h.frame->createDrawContext();
        b.h.frame->update(context);
        context->forget();
    }
    int shownFrame() { return frameAt(b.h.surface(), 20, 20, 4); }

    Bench b{40, 40};
    CMovieToggle* toggle = nullptr;
    std::vector<int> framesWhileHeld;
};

TEST(MovieToggleTest, ActsOnMouseDownAndShowsThePressedFrameWhileHeld)
{
    const struct
    {
        float initial;
        int pressedFrame, releasedFrame;
        float reported;
    } cases[] = {
        {0.f, 3, 1, 1.f},                                     // on, pressed; then on
        {1.f, 2, 0, 0.f},                                     // off, pressed; then off
        {std::numeric_limits<float>::quiet_NaN(), 2, 0, 0.f}, // NaN counts as on
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.initial);
        ToggleBench t;
        t.toggle->setValue(c.initial);
        t.redraw();
        t.b.drag({20, 20}, {{25, 25}, {40, 40}}); // held, moved, even outside
        // Told once, at mouse-down, inside one edit gesture.
        EXPECT_EQ(t.b.log.joined(), "begin3 changed end3");
        ASSERT_EQ(t.b.log.values.size(), 1u);
        EXPECT_FLOAT_EQ(t.b.log.values[0], c.reported);
        EXPECT_FLOAT_EQ(t.toggle->getValue(), c.reported);
        ASSERT_GE(t.framesWhileHeld.size(), 3u);
        for (const int frame : t.framesWhileHeld)
            EXPECT_EQ(frame, c.pressedFrame);
        EXPECT_EQ(t.toggle->getButtonState(), 0.f);
        EXPECT_TRUE(t.toggle->isDirty());
        t.redraw();
        EXPECT_EQ(t.shownFrame(), c.releasedFrame);
    }
}

TEST(MovieToggleTest, QuickClickModifiersAndOtherButtons)
{
    {
        SCOPED_TRACE("released before the toggle saw the click");
        ToggleBench t;
        t.b.quickClick({20, 20});
        EXPECT_FLOAT_EQ(t.toggle->getValue(), 1.f);
        EXPECT_EQ(t.b.log.joined(), "changed"); // no gesture
        EXPECT_TRUE(t.framesWhileHeld.empty());
        t.redraw();
        EXPECT_EQ(t.shownFrame(), 1);
    }
    {
        SCOPED_TRACE("a listener that takes modifier clicks");
        ToggleBench t;
        t.b.listener.takeModifierClicks = true;
        t.b.click({20, 20}, fxwin::kShift);
        EXPECT_FLOAT_EQ(t.toggle->getValue(), 0.f);
        EXPECT_EQ(t.b.log.joined(), "modifier9");
    }
    {
        SCOPED_TRACE("a shift-click the listener leaves alone toggles");
        ToggleBench t;
        t.b.click({20, 20}, fxwin::kShift);
        EXPECT_FLOAT_EQ(t.toggle->getValue(), 1.f);
        EXPECT_EQ(t.b.log.joined(), "modifier9 begin3 changed end3");
    }
    {
        SCOPED_TRACE("command-click resets to the default value");
        ToggleBench t;
        t.toggle->setDefaultValue(1.f);
        t.b.click({20, 20}, fxwin::kSuper);
        EXPECT_FLOAT_EQ(t.toggle->getValue(), 1.f);
        EXPECT_EQ(t.b.log.joined(), "modifier17 begin3 changed end3");
        EXPECT_TRUE(t.framesWhileHeld.empty());
    }
    {
        SCOPED_TRACE("secondary button, disabled toggle");
        ToggleBench t;
        t.b.h.click(20, 20, 3);
        t.toggle->setMouseEnabled(false);
        t.b.click({20, 20});
        EXPECT_FLOAT_EQ(t.toggle->getValue(), 0.f);
        EXPECT_EQ(t.b.log.joined(), "");
    }
}

TEST(MovieToggleTest, FramesFromTheStripTopAndWithoutABitmap)
{
    ToggleBench t;
    EXPECT_TRUE(t.toggle->isTypeOf("CMovieToggle"));
    EXPECT_TRUE(t.toggle->isTypeOf("CMovieButton"));
    EXPECT_TRUE(t.toggle->isTypeOf("CControl"));
    // Out-of-range values are brought into the range before drawing.
    t.toggle->setValue(3.f);
    t.redraw();
    EXPECT_FLOAT_EQ(t.toggle->getValue(), 1.f);
    EXPECT_EQ(t.shownFrame(), 1);
    // The stored offset is not used: frame 1 fills the control exactly.
    EXPECT_EQ(frameAt(t.b.h.surface(), 10, 10, 4), 1);
    EXPECT_EQ(frameAt(t.b.h.surface(), 29, 29, 4), 1);

    // The constructor without a frame height takes the control's height.
    auto* bare = new CMovieToggle(CRect(0, 0, 8, 8), nullptr, 4, nullptr, CPoint());
    EXPECT_EQ(bare->getHeightOfOneImage(), 8);
    t.b.h.frame->addView(bare);
    bare->setValue(1.f);
    t.redraw();
    EXPECT_FALSE(bare->isDirty());
    EXPECT_TRUE(guitest::isColor(guitest::pixelAt(t.b.h.surface(), 4, 4), 0, 0, 0));
}

} // namespace
