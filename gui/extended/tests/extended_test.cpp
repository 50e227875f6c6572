// Extended controls: the movie toggle and the small film-strip controls.
#include "controls_helpers.h"

#include "fxguiext/fxguiext.h"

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
        // The offset (5, 7) is passed so the frame test can show it is ignored; tag 3 is the
        // number the log entries carry.
        toggle = new CMovieToggle(CRect(10, 10, 30, 30), &b.listener, 3, 20, strip, CPoint(5, 7));
        strip->forget();
        b.h.frame->addView(toggle);
        b.h.showWindow();
        // Redraws before sampling, so each recorded frame is what the tracking loop shows at that
        // pass.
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
        // The path ends at (40, 40), outside the 10..30 control, yet the toggle stays pressed
        // while held.
        t.b.drag({20, 20}, {{25, 25}, {40, 40}}); // held, moved, even outside
        // Told once, at mouse-down, inside one edit gesture.
        EXPECT_EQ(t.b.log.joined(), "begin3 changed end3");
        ASSERT_EQ(t.b.log.values.size(), 1u);
        EXPECT_FLOAT_EQ(t.b.log.values[0], c.reported);
        EXPECT_FLOAT_EQ(t.toggle->getValue(), c.reported);
        // At least three idle passes ran, and each showed the pressed frame: 3 when turning on, 2
        // when turning off, NaN counting as on.
        ASSERT_GE(t.framesWhileHeld.size(), 3u);
        for (const int frame : t.framesWhileHeld)
            EXPECT_EQ(frame, c.pressedFrame);
        EXPECT_EQ(t.toggle->getButtonState(), 0.f);
        // After release the button state is 0 again and the control waits dirty; only the next
        // redraw shows the released frame.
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
        // The button is up before mouse() reads it, which takes the early branch: the value flips
        // without beginEdit or endEdit and no idle pass runs.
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
        // The listener answers nonzero, so startClick stops there and the value stays 0.
        t.b.listener.takeModifierClicks = true;
        t.b.click({20, 20}, fxwin::kShift);
        EXPECT_FLOAT_EQ(t.toggle->getValue(), 0.f);
        EXPECT_EQ(t.b.log.joined(), "modifier9");
    }
    {
        SCOPED_TRACE("a shift-click the listener leaves alone toggles");
        ToggleBench t;
        // The modifier call comes first; the listener declines, so the toggle goes on and flips.
        t.b.click({20, 20}, fxwin::kShift);
        EXPECT_FLOAT_EQ(t.toggle->getValue(), 1.f);
        EXPECT_EQ(t.b.log.joined(), "modifier9 begin3 changed end3");
    }
    {
        SCOPED_TRACE("command-click resets to the default value");
        ToggleBench t;
        // checkDefaultValue handles the command-click and startClick returns false, so the entries
        // after the modifier call are the reset's and no idle pass runs.
        t.toggle->setDefaultValue(1.f);
        t.b.click({20, 20}, fxwin::kSuper);
        EXPECT_FLOAT_EQ(t.toggle->getValue(), 1.f);
        EXPECT_EQ(t.b.log.joined(), "modifier17 begin3 changed end3");
        EXPECT_TRUE(t.framesWhileHeld.empty());
    }
    {
        SCOPED_TRACE("secondary button, disabled toggle");
        ToggleBench t;
        // The secondary click fails the primary-button check; then the disabled toggle stops at
        // the first check, and neither touches the value or the log.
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

//-----------------------------------------------------------------------------
// The small controls

void redraw(Bench& b)
{
    CDrawContext* context = b.h.frame->createDrawContext();
    b.h.frame->update(context);
    context->forget();
}

TEST(MovieMeterTest, FramesLeaveTheReservedOnesOut)
{
    Bench b(40, 40);
    CBitmap* strip = controltest::makeStrip(*b.h.frame, 20, 20, 10);
    // Reserving a frame lowers the top: with the second flag, 8 x 1 + 0.5 gives frame 8; 0.05 and
    // 0.06 land either side of the half-frame boundary, at 0.95 and 1.04.
    const struct
    {
        bool first, second;
        float value;
        int frame;
    } cases[] = {
        {false, false, 0.5f, 5}, // 9 x 0.5 + 0.5
        {true, true, 0.5f, 4},   // 7 x 0.5 + 0.5
        {true, false, 0.5f, 4},  // 8 x 0.5 + 0.5
        {false, true, 1.f, 8},    {false, false, 1.f, 9},
        {false, false, 0.05f, 0}, {false, false, 0.06f, 1},
    };
    for (const auto& c : cases)
    {
        CMovieMeter meter(CRect(10, 10, 30, 30), nullptr, 0, strip, CPoint(), c.first, c.second);
        meter.setValue(c.value);
        EXPECT_EQ(meter.frameIndex(), c.frame) << c.first << c.second << " " << c.value;
    }
    auto* meter = new CMovieMeter(CRect(10, 10, 30, 30), nullptr, 0, strip, CPoint(), false, false);
    strip->forget();
    EXPECT_EQ(meter->getFrameCount(), 10);
    EXPECT_TRUE(meter->isTypeOf("CMovieMeter"));
    EXPECT_TRUE(meter->isTypeOf("CMovieBitmap"));
    b.h.frame->addView(meter);
    b.h.showWindow();
    meter->setValue(1.f);
    redraw(b);
    EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 10), 9);

    // Falling to 0: the current value's frame at once, while the hold keeps
    // the meter dirty for about 20 more redraws.
    meter->setValue(0.f);
    int redraws = 0;
    while (meter->isDirty() && redraws < 100)
    {
        redraw(b);
        ++redraws;
        // The frame follows the value, not the hold, so frame 0 shows from the first redraw.
        EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 10), 0);
    }
    EXPECT_GE(redraws, 20);
    EXPECT_LE(redraws, 22);
    // max(value, hold - decay) stops the hold exactly at 0, not below.
    EXPECT_FLOAT_EQ(meter->getHold(), 0.f);
    // A rising value is held at once.
    meter->setValue(0.5f);
    redraw(b);
    EXPECT_FALSE(meter->isDirty());
}

TEST(LinearKnobTest, DragsInAStraightLineWhateverTheKnobMode)
{
    // At 1/200 per pixel: 100 pixels up (20 to -80) or right (20 to 120) give 0.5, 380 pixels
    // right give 1.9 held to 1, and with shift 150 pixels give 0.5 over a 300-pixel span.
    const struct
    {
        const char* name;
        int32_t vertical;
        std::vector<CPoint> path;
        uint32_t held; // modifiers from the press on
        std::vector<uint32_t> pathModifiers;
        float value;
    } cases[] = {
        {"vertical up half the range", 1, {{20, -80}}, 0, {}, 0.5f},
        {"vertical ignores sideways moves", 1, {{300, 20}}, 0, {}, 0.f},
        {"horizontal right", 0, {{70, 20}, {120, 20}}, 0, {}, 0.5f},
        {"horizontal beyond the end", 0, {{400, 20}}, 0, {}, 1.f},
        {"shift: 300 pixels", 0, {{170, 20}}, fxwin::kShift, {}, 0.5f},
        // 50 px at 1/200, then shift: 60 px at 1/300 from there.
        {"shift pressed mid-drag",
         0,
         {{70, 20}, {70, 20}, {130, 20}},
         0,
         {0, fxwin::kShift, fxwin::kShift},
         0.45f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench b(60, 60);
        b.editor.knobMode = 0; // circular for ordinary knobs
        auto* knob = new CLinearKnob(CRect(10, 10, 30, 30), &b.listener, 2, 5, 20, c.vertical,
                                     nullptr, CPoint());
        EXPECT_EQ(knob->isVertical(), c.vertical != 0);
        b.h.frame->addView(knob);
        knob->setValue(0.f);
        knob->setDirty(false);
        b.drag({20, 20}, c.path, c.held, c.pathModifiers);
        EXPECT_NEAR(knob->getValue(), c.value, 1e-5f);
        const std::string log = b.log.joined();
        // A held modifier goes to the listener first, which declines here, so the gesture follows.
        EXPECT_TRUE(log.starts_with(c.held ? "modifier9 begin2" : "begin2")) << log;
        EXPECT_TRUE(log.ends_with("end2")) << log;
        if (c.value != 0.f)
        {
            ASSERT_FALSE(b.log.values.empty());
            EXPECT_NEAR(b.log.values.back(), c.value, 1e-5f);
        }
    }

    // The usual checks first: command-click resets, modifier clicks go to
    // the listener.
    Bench b(60, 60);
    auto* knob =
        new CLinearKnob(CRect(10, 10, 30, 30), &b.listener, 2, 5, 20, 1, nullptr, CPoint());
    b.h.frame->addView(knob);
    knob->setValue(0.9f);
    b.click({20, 20}, fxwin::kSuper);
    // The command-click reset puts the knob at its default, 0.5 here, inside its own begin and
    // end.
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_EQ(b.log.joined(), "modifier17 begin2 changed end2");
    b.log.clear();
    b.listener.takeModifierClicks = true;
    // The listener takes the shift-click, so the 120-pixel drag up never reaches the tracking loop
    // and the value stays.
    b.drag({20, 20}, {{20, -100}}, fxwin::kShift);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_EQ(b.log.joined(), "modifier9");
}

TEST(MultiButtonTest, CyclesThroughItsStates)
{
    Bench b(40, 40);
    CBitmap* strip = controltest::makeStrip(*b.h.frame, 20, 20, 3);
    auto* button = new CMultiButton(CRect(10, 10, 30, 30), &b.listener, 6, 3, strip, CPoint());
    strip->forget();
    b.h.frame->addView(button);
    b.h.showWindow();
    EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 3), 0);
    const float third = 1.f / 3.f;
    // Four clicks run the states 1, 2, wrap to 0, then 1 again; each value is state x 1/3.
    const struct
    {
        float value;
        int state;
    } steps[] = {{third, 1}, {2 * third, 2}, {0.f, 0}, {third, 1}};
    for (const auto& s : steps)
    {
        b.click({20, 20});
        EXPECT_FLOAT_EQ(button->getValue(), s.value);
        EXPECT_EQ(button->getState(), s.state);
        redraw(b);
        EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 3), s.state);
    }
    EXPECT_EQ(b.log.values.size(), 4u);
    // A value set from outside does not move the state or the frame.
    button->setValue(0.f);
    redraw(b);
    EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 3), 1);

    // No states given: one state, always 0.
    auto* single = new CMultiButton(CRect(0, 0, 5, 5), &b.listener, 7, 0, nullptr, CPoint());
    EXPECT_EQ(single->getStateCount(), 1);
    b.h.frame->addView(single);
    for (int i = 0; i < 2; ++i)
    {
        b.click({2, 2});
        EXPECT_FLOAT_EQ(single->getValue(), 0.f);
    }
    // Secondary clicks do nothing.
    b.h.click(20, 20, 3);
    EXPECT_EQ(button->getState(), 1);
}

TEST(SelectorSwitchTest, GridCellsMapOntoTheRange)
{
    Bench b(60, 60);
    CBitmap* strip = controltest::makeStrip(*b.h.frame, 40, 40, 6);
    // Three columns, two rows over a 60 x 40 control.
    auto* selector =
        new CSelectorSwitch(CRect(0, 10, 60, 50), &b.listener, 8, 3, 2, strip, CPoint());
    strip->forget();
    EXPECT_EQ(selector->getPositions(), 6);
    EXPECT_FLOAT_EQ(selector->getDefaultValue(), 0.f);
    b.h.frame->addView(selector);
    b.h.showWindow();
    // Offsets from the control's corner (0, 10): (25, 15) is column 25 x 3 / 60 = 1, value 1/5;
    // (59, 29) column 2, value 0.4; (5, 30) row 20 x 2 / 40 = 1, value 3/5; (60, 50) gives column
    // 3 and row 2, held to the last cell.
    const struct
    {
        CPoint at;
        float value;
        int frame;
    } clicks[] = {{{5, 15}, 0.f, 0},  {{25, 15}, 0.2f, 1}, {{59, 29}, 0.4f, 2},
                  {{5, 30}, 0.6f, 3}, {{45, 49}, 1.f, 5},  {{60, 50}, 1.f, 5}};
    for (const auto& c : clicks)
    {
        b.click(c.at);
        EXPECT_FLOAT_EQ(selector->getValue(), c.value) << c.at.x << "," << c.at.y;
        redraw(b);
        EXPECT_EQ(frameAt(b.h.surface(), 10, 20, 6), c.frame) << c.at.x << "," << c.at.y;
    }
    // Counts below one make a single row or column.
    const struct
    {
        int32_t columns, rows, positions;
    } grids[] = {{0, 4, 4}, {-2, -3, 1}, {5, 0, 5}, {65536, 65536, INT32_MAX}};
    // 0 x 4 becomes 1 x 4, -2 x -3 becomes 1 x 1, and 65536 x 65536 passes 32 bits, so the count
    // is capped at INT32_MAX.
    for (const auto& g : grids)
    {
        CSelectorSwitch odd(CRect(0, 0, 10, 10), nullptr, 0, g.columns, g.rows, nullptr, CPoint());
        EXPECT_EQ(odd.getPositions(), g.positions) << g.columns << " x " << g.rows;
        // In the capped grid the cell under (9, 9) numbers far past positions - 1; the clamp in
        // valueAt keeps the result in 0..1.
        const float v = odd.valueAt(CPoint(9, 9));
        EXPECT_GE(v, 0.f);
        EXPECT_LE(v, 1.f);
    }

    // Dragging across cells reports each, limited to the grid.
    b.log.clear();
    b.editor.onIdle = [&b] { redraw(b); };
    // The last click left the value at 1, so the press at (5, 15) reports 0; (-50, 200) lies
    // outside and is held to column 0, row 1, value 0.6.
    b.drag({5, 15}, {{25, 15}, {-50, 200}});
    EXPECT_EQ(b.log.values, (std::vector<float>{0.f, 0.2f, 0.6f}));
    EXPECT_EQ(b.log.entries.front(), "begin8");
    EXPECT_EQ(b.log.entries.back(), "end8");
}

TEST(DecimalDigitTest, DrawsSignDigitsAndFraction)
{
    Bench b(100, 20);
    CBitmap* glyphs = controltest::makeStrip(*b.h.frame, 10, 10, 13);
    auto* number = new CDecimalDigit(CRect(0, 0, 100, 10), nullptr, 0, 42.f, 3, 0, 10, 10, glyphs);
    glyphs->forget();
    EXPECT_FLOAT_EQ(number->getMax(), 999.f);
    EXPECT_FLOAT_EQ(number->getMin(), -999.f);
    b.h.frame->addView(number);
    b.h.showWindow();
    const auto shown = [&b](int slots)
    {
        std::vector<int> out;
        for (int i = 0; i < slots; ++i)
            out.push_back(frameAt(b.h.surface(), i * 10 + 5, 5, 13));
        return out;
    };
    // Plus, then 0, 4, 2; slot 4 lies past the drawn glyphs, where frameAt gives -1.
    EXPECT_EQ(shown(5), (std::vector<int>{11, 0, 4, 2, -1}));

    // 1500 and -1500 are held to 999 with plus or minus; -7.9 truncates to 007; 7.25 with two
    // fraction digits adds the point, 2 and 5; without the sign the digits start at slot 0; NaN
    // shows +000.
    const struct
    {
        float value;
        int32_t fraction;
        bool sign;
        std::vector<int> glyphs;
    } cases[] = {
        {1500.f, 0, true, {11, 9, 9, 9}},
        {-1500.f, 0, true, {12, 9, 9, 9}},
        {-7.9f, 0, true, {12, 0, 0, 7}},
        {7.25f, 2, true, {11, 0, 0, 7, 10, 2, 5}},
        {-3.5f, 1, false, {0, 0, 3, 10, 5}},
        {std::numeric_limits<float>::quiet_NaN(), 0, true, {11, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        number->setValue(c.value);
        number->setFracDigits(c.fraction);
        number->useSign(c.sign);
        b.h.frame->setDirty();
        redraw(b);
        EXPECT_EQ(shown(static_cast<int>(c.glyphs.size())), c.glyphs);
    }

    // Only a change marks the display dirty.
    number->setValue(1.f);
    number->setDirty(false);
    // Both calls repeat the current settings, so the flag stays clear; the next two change them
    // and set it.
    number->useSign(true);
    number->setFracDigits(0);
    EXPECT_FALSE(number->isDirty());
    number->useSign(false);
    EXPECT_TRUE(number->isDirty());
    number->setDirty(false);
    number->setFracDigits(3);
    EXPECT_TRUE(number->isDirty());

    // Without a strip nothing is drawn.
    auto* bare = new CDecimalDigit(CRect(0, 10, 100, 20), nullptr, 0, 5.f, 2, 0, 10, 10, nullptr);
    b.h.frame->addView(bare);
    redraw(b);
    EXPECT_FALSE(bare->isDirty());
    EXPECT_TRUE(guitest::isColor(guitest::pixelAt(b.h.surface(), 5, 15), 0, 0, 0));
}

} // namespace
