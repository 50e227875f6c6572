// Knobs: the value/angle mapping, dragging in the three knob modes with fine
// adjustment, wheel and arrow keys, handle drawing and film-strip frames.
#include "controls_helpers.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using controltest::Bench;
using guitest::changedArea;

namespace
{

// Angles are given to the knob in radians, so this float value of pi converts the quarter and
// three-quarter turns used below.
constexpr float kPi = 3.14159265f;

// Entries the listener sees for a modifier click, which the older build
// never asks it about.
std::string modifierEntry(int32_t buttons)
{
#if FX_GUI_LEGACY
    (void)buttons;
    // With FX_GUI_LEGACY set, the expected log strings built by concatenation carry no modifier
    // entry.
    return "";
#else
    // The trailing space keeps the entry apart from the next one, because callers join it straight
    // onto "begin5". For example, 17 gives "modifier17 ".
    return "modifier" + std::to_string(buttons) + " ";
#endif
}

// For the default 40 x 40 knob the centre is (20, 20) and the range runs 270 degrees. The 9
// o'clock point is 45 degrees past the start, so it maps to 45 / 270 = 1/6. Straight down splits
// the dead zone: (21, 40) snaps to the end, while (20, 40) and (19, 40) snap to the start.
TEST(KnobTest, ValueFromPointFollowsTheAnglesAndTheDeadZone)
{
    // Radius 20; the minimum at lower left, clockwise through the top.
    CKnob knob(CRect(0, 0, 40, 40), nullptr, 0, nullptr, nullptr, CPoint());
    const struct
    {
        CPoint point;
        float value;
    } clockwise[] = {
        {{20, 0}, 0.5f},       // straight up
        {{0, 40}, 0.f},        // lower left, the start
        {{40, 40}, 1.f},       // lower right, the end
        {{0, 20}, 1.f / 6.f},  // 9 o'clock: 45 of 270 degrees
        {{40, 20}, 5.f / 6.f}, // 3 o'clock
        {{21, 40}, 1.f},       // just right of straight down: the nearer end
        {{20, 40}, 0.f},       // straight down
        {{19, 40}, 0.f},
    };
    for (const auto& c : clockwise)
    {
        CPoint p = c.point;
        // The point is streamed after a failure so the table row that broke can be found.
        EXPECT_NEAR(knob.valueFromPoint(p), c.value, 1e-5f) << c.point.x << "," << c.point.y;
    }

    // Counter-clockwise from lower right, in a range of -1..3 set before the
    // angles (the coefficients follow the angles, not the range setters).
    knob.setMin(-1.f);
    knob.setMax(3.f);
    // A start of -45 degrees with a 270-degree range turns the knob the other way. The start is
    // now lower right at -1 and the end lower left at 3, so straight up is the middle: -1 + 0.5 *
    // 4 = 1.
    knob.setStartAngle(-kPi / 4.f);
    knob.setRangeAngle(1.5f * kPi);
    const struct
    {
        CPoint point;
        float value;
    } counterClockwise[] = {
        {{20, 0}, 1.f}, {{40, 40}, -1.f}, {{0, 40}, 3.f}, {{19, 40}, 3.f}, {{21, 40}, -1.f},
    };
    for (const auto& c : counterClockwise)
    {
        CPoint p = c.point;
        // The tolerance is ten times the one above, for a range four units wide.
        EXPECT_NEAR(knob.valueFromPoint(p), c.value, 1e-4f) << c.point.x << "," << c.point.y;
    }
}

TEST(KnobTest, ValueToPointPlacesTheHandleInsideTheEdge)
{
    CKnob knob(CRect(0, 0, 40, 40), nullptr, 0, nullptr, nullptr, CPoint());
    CPoint p;
    knob.setValue(0.5f);
    knob.valueToPoint(p);
    // Value 0.5 points straight up, so the handle sits at the top centre, moved 3 pixels in from
    // the edge.
    EXPECT_EQ(p, CPoint(20, 3)); // default inset 3
    knob.setInsetValue(0);
    knob.setValue(1.f);
    knob.valueToPoint(p);
    // With no inset, value 1 lies on the circle itself. That gives 20 + 20 * cos 45 degrees =
    // 34.14 on both axes, which lands on pixel (34, 34).
    EXPECT_EQ(p, CPoint(34, 34)); // -45 degrees at radius 20
    // Back through valueFromPoint to within a pixel's worth of value.
    for (const float v : {0.f, 0.2f, 0.5f, 0.8f, 1.f})
    {
        knob.setValue(v);
        knob.valueToPoint(p);
        // The handle point is whole pixels, so the round trip only comes back within a pixel's
        // share of the range.
        EXPECT_NEAR(knob.valueFromPoint(p), v, 0.02f) << v;
    }
    // Values without an angle keep the point on the surface.
    knob.setValue(std::numeric_limits<float>::quiet_NaN());
    knob.valueToPoint(p);
    // A NaN value gives the knob's origin, not a point on the circle.
    EXPECT_EQ(p, CPoint(0, 0));
    knob.setValue(0.5f);
    knob.setMax(0.f);
    // With min and max both 0 the range has no extent. Setting the start angle again recomputes
    // the coefficients, and the handle then sits at the start: 20 - 14.14 rounds to 6, and 20 +
    // 14.14 rounds to 34.
    knob.setStartAngle(knob.getStartAngle()); // zero extent: the start angle
    knob.valueToPoint(p);
    EXPECT_EQ(p, CPoint(6, 34));

    guitest::HeadlessFrame h;
    auto* handle = new CBitmap(*h.frame, 7, 7);
    knob.setHandleBitmap(handle);
    // The inset follows the handle bitmap's width, so it replaces the value of 0 set above.
    EXPECT_EQ(knob.getInsetValue(), 6); // (int)(7 / 2 + 2.5)
    // One reference belongs to the test and one to the knob.
    EXPECT_EQ(handle->getNbReference(), 2);
    knob.setHandleBitmap(nullptr);
    // Clearing the handle drops the knob's reference.
    EXPECT_EQ(handle->getNbReference(), 1);
    // This drops the test's own reference, the last one counted.
    handle->forget();
}

// A knob at (50, 50)-(90, 90), dragged by the mouse.
struct DragCase
{
    const char* name;
    // This knob mode is written into the bench's editor before the knob is made.
    int32_t knobMode;
    uint32_t modifiers; // held through the drag
    float initial;
    // The button press, in frame coordinates. In the circular cases it sets the value directly.
    CPoint press;
    // Motion points, visited in order with the button held. The release happens at the last one.
    std::vector<CPoint> path;
    std::vector<float> reported; // each pass that saw a new position
};

// Linear modes move 1/200 of the range per pixel, and the horizontal and vertical moves add
// together. For example, "linear diagonal" goes 20 right and 20 up, giving 40 / 200 = 0.2. "linear
// up" goes back down 150 pixels from 0.75 and clamps at 0. With shift the step is 1/300, so 150
// pixels gives 0.5.
TEST(KnobTest, DraggingInEachKnobMode)
{
    // Names the end of the range, where several drags clamp.
    const float all = 1.f;
    const DragCase cases[] = {
        {"linear right",
         2,
         0,
         0.f,
         {70, 70},
         {{120, 70}, {170, 70}, {270, 70}},
         {0.f, .25f, .5f, all}},
        {"linear up", 2, 0, 0.5f, {70, 70}, {{70, 20}, {70, 170}}, {.5f, .75f, 0.f}},
        {"linear diagonal", 2, 0, 0.f, {70, 70}, {{90, 50}}, {0.f, .2f}},
        {"linear fine", 2, fxwin::kShift, 0.f, {70, 70}, {{220, 70}, {370, 70}}, {0.f, .5f, all}},
        {"option makes mode 0 linear", 0, fxwin::kAlt, 0.f, {70, 70}, {{120, 70}}, {0.f, .25f}},
        {"circular click at the top", 0, 0, 0.f, {70, 50}, {}, {.5f}},
        {"relative circular as circular", 1, 0, 0.f, {70, 50}, {{50, 70}}, {.5f, 1.f / 6.f}},
        {"option makes mode 2 circular", 2, fxwin::kAlt, 0.f, {70, 50}, {}, {.5f}},
        {"circular holds the end across the dead zone",
         0,
         0,
         1.f,
         {90, 90},
         {{71, 90}, {69, 90}, {50, 90}, {50, 70}},
         {all, all, all, all, all}},
        {"circular holds the start across the dead zone",
         0,
         0,
         0.f,
         {50, 90},
         {{69, 90}, {71, 90}, {90, 90}},
         {0.f, 0.f, 0.f, 0.f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh bench, so the log and the idle count start empty.
        Bench b;
        b.editor.knobMode = c.knobMode;
        auto* knob = new CKnob(CRect(50, 50, 90, 90), &b.listener, 5, nullptr, nullptr, CPoint());
        b.h.frame->addView(knob);
        knob->setValue(c.initial);
        b.drag(c.press, c.path, c.modifiers);

        // The press reports once, and so does each motion that moved the value. In "linear right"
        // that is 4 values for 3 points.
        ASSERT_EQ(b.log.values.size(), c.reported.size());
        for (size_t i = 0; i < c.reported.size(); ++i)
            EXPECT_NEAR(b.log.values[i], c.reported[i], 1e-5f) << i;
        EXPECT_NEAR(knob->getValue(), c.reported.back(), 1e-5f);
        // One gesture around the whole drag.
        std::string expected =
            (c.modifiers & fxwin::kAlt ? modifierEntry(kButtonLeft | kModAlt) : "") +
            (c.modifiers & fxwin::kShift ? modifierEntry(kButtonLeft | kModShift) : "") + "begin5";
        for (size_t i = 0; i < c.reported.size(); ++i)
            expected += " changed";
        EXPECT_EQ(b.log.joined(), expected + " end5");
        // The editor is idled during the drag more times than there are motion points.
        EXPECT_GT(b.editor.idles, static_cast<int>(c.path.size()));
    }
}

TEST(KnobTest, PressingShiftDuringALinearDragDoesNotJump)
{
    Bench b;
    b.editor.knobMode = 2;
    auto* knob = new CKnob(CRect(50, 50, 90, 90), &b.listener, 5, nullptr, nullptr, CPoint());
    b.h.frame->addView(knob);
    knob->setValue(0.f);
    // 50 px at 1/200; shift pressed; 60 px at 1/300; shift released; 60 px
    // at 1/200 again. The value never jumps when the range changes.
    b.drag({70, 70}, {{120, 70}, {120, 70}, {180, 70}, {180, 70}, {240, 70}}, 0,
           {0, fxwin::kShift, fxwin::kShift, 0, 0});
    const float expected[] = {0.f, .25f, .45f, .75f};
    ASSERT_EQ(b.log.values.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_NEAR(b.log.values[i], expected[i], 1e-5f) << i;
}

TEST(KnobTest, ModifierAndOtherButtonClicks)
{
    {
        SCOPED_TRACE("command-click resets to the default");
        Bench b;
        auto* knob = new CKnob(CRect(50, 50, 90, 90), &b.listener, 5, nullptr, nullptr, CPoint());
        b.h.frame->addView(knob);
        knob->setValue(0.9f);
        // A click with the super modifier sets the knob back to its default of 0.5, whatever the
        // pointer position.
        b.click({60, 85}, fxwin::kSuper);
        EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
#if FX_GUI_LEGACY
        EXPECT_EQ(b.log.joined(), "changed");
#else
        EXPECT_EQ(b.log.joined(), "modifier17 begin5 changed end5");
#endif
    }
    {
        SCOPED_TRACE("a listener that takes modifier clicks");
        Bench b;
        // When the listener takes the modifier click, the knob neither changes nor opens a
        // gesture.
        b.listener.takeModifierClicks = true;
        auto* knob = new CKnob(CRect(50, 50, 90, 90), &b.listener, 5, nullptr, nullptr, CPoint());
        b.h.frame->addView(knob);
        knob->setValue(0.9f);
        b.click({60, 85}, fxwin::kSuper);
#if FX_GUI_LEGACY
        EXPECT_FLOAT_EQ(knob->getValue(), 0.5f); // never asked
#else
        EXPECT_FLOAT_EQ(knob->getValue(), 0.9f);
        EXPECT_EQ(b.log.joined(), "modifier17");
#endif
    }
    {
        SCOPED_TRACE("secondary and middle clicks, disabled knob");
        Bench b;
        auto* knob = new CKnob(CRect(50, 50, 90, 90), &b.listener, 5, nullptr, nullptr, CPoint());
        b.h.frame->addView(knob);
        knob->setValue(0.9f);
        // Right and middle clicks at the top of the knob would set 0.5 with the left button, but
        // here the value is untouched.
        b.h.click(70, 50, 3);
        b.h.click(70, 50, 2);
        knob->setMouseEnabled(false);
        CPoint top(70, 50);
        // The knob is called directly with no draw context, after mouse input is turned off.
        knob->mouse(nullptr, top);
        EXPECT_FLOAT_EQ(knob->getValue(), 0.9f);
        EXPECT_EQ(b.log.joined(), "");
    }
}

// Each notch moves 0.1 of the range, or 0.01 with shift. Worked from 0.5: 0.6, 0.61, then minus
// 0.2 gives 0.41, and plus 1.0 clamps at 1. Once at 1, another notch changes nothing and reports
// nothing. Minus 2.0 clamps at 0.
TEST(KnobTest, WheelStepsAreClampedAndReported)
{
    Bench b;
    auto* knob = new CKnob(CRect(50, 50, 90, 90), &b.listener, 5, nullptr, nullptr, CPoint());
    b.h.frame->addView(knob);
    knob->setValue(0.5f);
    knob->setDirty(false);
    const struct
    {
        double notches;
        uint32_t modifiers;
        float value;
        bool reported;
    } steps[] = {
        {1, 0, .6f, true},   {1, fxwin::kShift, .61f, true},
        {-2, 0, .41f, true}, {10, 0, 1.f, true},
        {1, 0, 1.f, false}, // already at the end: nothing to report
        {-20, 0, 0.f, true},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.notches);
        b.log.clear();
        knob->setDirty(false); // as after the editor's redraw
        // The notches are vertical, scrolled over the knob's centre.
        b.h.scroll(70, 70, 0, s.notches, s.modifiers);
        EXPECT_NEAR(knob->getValue(), s.value, 1e-5f);
        EXPECT_EQ(b.log.joined(), s.reported ? "begin5 changed end5" : "");
    }
    knob->setMouseEnabled(false);
    // With mouse input off the wheel is refused and the value stays where the last step left it.
    EXPECT_FALSE(knob->onWheel(nullptr, CPoint(70, 70), 1.f));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.f);
}

TEST(KnobTest, ArrowKeysOnAFocusedKnob)
{
    Bench b;
    auto* knob = new CKnob(CRect(50, 50, 90, 90), &b.listener, 5, nullptr, nullptr, CPoint());
    b.h.frame->addView(knob);
    EXPECT_TRUE(knob->wantsFocus());
    knob->setValue(0.5f);
    knob->setDirty(false);
#if FX_GUI_LEGACY
    // The older knob has no key handling.
    b.key(12);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_TRUE(b.log.entries.empty());
#else
    b.h.frame->setFocusView(knob);
    b.h.giveKeyboardFocus();
    b.h.key(XK_Up);
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6f);
    EXPECT_EQ(b.log.joined(), "begin5 changed end5");
    // The one change made by a key reaches the listener without a draw context.
    EXPECT_EQ(b.log.nullContexts, std::vector<bool>{true});

    const struct
    {
        // Read from the rows: 14 and 11 each lower the value by 0.1, and 12 raises it by 0.1. 13
        // with modifier 1 raises it by 0.01, and 65 leaves it alone.
        unsigned char virt, modifier;
        float value;
        int32_t result;
    } keys[] = {
        {14, 0, .5f, 1},  {11, 0, .4f, 1},   {13, 1, .41f, 1}, // shift: a tenth
        {12, 0, .51f, 1}, {65, 0, .51f, -1},                   // not an arrow
    };
    for (const auto& k : keys)
    {
        VstKeyCode code{0, k.virt, k.modifier};
        // 1 means the key was handled and -1 means it was passed on.
        EXPECT_EQ(knob->onKeyDown(code), k.result) << int(k.virt);
        EXPECT_NEAR(knob->getValue(), k.value, 1e-5f) << int(k.virt);
    }
    knob->setValue(1.f);
    knob->setDirty(false);
    b.log.clear();
    VstKeyCode up{0, 12, 0};
    // At the end of the range the key is still taken, but no gesture or change is reported.
    EXPECT_EQ(knob->onKeyDown(up), 1);
    EXPECT_FLOAT_EQ(knob->getValue(), 1.f);
    EXPECT_TRUE(b.log.entries.empty());
#endif
}

TEST(KnobTest, DrawsBackgroundAndHandle)
{
    Bench b(60, 60);
    auto* knob = new CKnob(CRect(10, 10, 50, 50), &b.listener, 5, nullptr, nullptr, CPoint());
    b.h.frame->addView(knob);
    knob->setValue(0.5f);
    b.h.showWindow();
    // Handle lines from the top (inset 3) down to the centre.
    CRect area = changedArea(b.h.surface(), 0, 0, 0);
    EXPECT_GE(area.left, 28);
    EXPECT_LE(area.right, 32);
    EXPECT_GE(area.top, 11);
    EXPECT_LE(area.bottom, 31);
    // The line runs from the top inset, y 13, to the centre, y 30, so it must be more than 14
    // pixels tall.
    EXPECT_GT(area.height(), 14);

    // Value 0: towards the lower left.
    knob->setValue(0.f);
    b.h.frame->setDirty();
    b.h.frame->idle();
    area = changedArea(b.h.surface(), 0, 0, 0);
    EXPECT_LT(area.left, 20);
    EXPECT_GT(area.bottom, 40);
    EXPECT_LE(area.right, 31);
    EXPECT_GE(area.top, 28);

    // A handle bitmap centred on the handle point, over a background drawn
    // with the knob's offset.
    CBitmap* background = controltest::makeStrip(*b.h.frame, 40, 40, 2);
    auto* handle = new CBitmap(*b.h.frame, 6, 6);
    cairo_t* cr = cairo_create(handle->getHandle());
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto* withHandle =
        new CKnob(CRect(10, 10, 50, 50), &b.listener, 6, background, handle, CPoint(0, 40));
    // Both bitmaps were passed to the knob's constructor, and the test's references are dropped
    // here.
    background->forget();
    handle->forget();
    b.h.frame->removeView(knob);
    b.h.frame->addView(withHandle);
    withHandle->setValue(0.5f);
    b.h.frame->setDirty();
    b.h.frame->idle();
    // Inset (int)(6 / 2 + 2.5) = 5: point (20, 5), the bitmap at (27, 12).
    EXPECT_EQ(controltest::frameAt(b.h.surface(), 12, 40, 2), 1);
    const CColor second = controltest::stripColor(1);
    area = changedArea(b.h.surface(), second.red, second.green, second.blue);
    // Only the frame's black border around the knob differs from the background frame's colour.
    EXPECT_EQ(area, CRect(0, 0, 60, 60)); // the frame's black around the knob
    // The handle point (20, 5) relative to the knob becomes (30, 15) in the frame. The 6 x 6
    // bitmap centred there covers 27..32 by 12..17, so the corners just outside are not red.
    EXPECT_TRUE(guitest::isColor(guitest::pixelAt(b.h.surface(), 27, 12), 255, 0, 0));
    EXPECT_TRUE(guitest::isColor(guitest::pixelAt(b.h.surface(), 32, 17), 255, 0, 0));
    EXPECT_FALSE(guitest::isColor(guitest::pixelAt(b.h.surface(), 33, 18), 255, 0, 0));
    EXPECT_FALSE(guitest::isColor(guitest::pixelAt(b.h.surface(), 26, 11), 255, 0, 0));
}

TEST(AnimKnobTest, FilmStripFrameChoice)
{
    // 33 frames, each 70 pixels high. The offset is the frame index times 70, and the index is the
    // value times 32 with the fraction dropped. For example, 0.54 * 32 = 17.28 gives frame 17 at
    // 1190. -0.2 gives 0, but 2 gives 4480 and the inverse of 1.5 gives -1120, both outside the
    // strip.
    CAnimKnob knob(CRect(0, 0, 70, 70), nullptr, 0, 33, 70, nullptr, CPoint());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float value;
        bool inverse;
        CCoord y;
    } cases[] = {
        {0.f, false, 0},      {0.5f, false, 1120},  {1.f, false, 2240},
        {0.51f, false, 1120}, {0.54f, false, 1190}, {1.f, true, 0},
        {0.f, true, 2240},    {-0.2f, false, 0},    {2.f, false, 4480}, // beyond the strip
        {1.5f, true, -1120},  {nan, false, 0},      {1e30f, false, 2147483590},
    };
    for (const auto& c : cases)
    {
        knob.setValue(c.value);
        // Inversion counts frames from the end, so value 1 shows frame 0.
        knob.setInverseBitmap(c.inverse);
        EXPECT_EQ(knob.frameOffset(), CPoint(0, c.y)) << c.value << " " << c.inverse;
    }
}

TEST(AnimKnobTest, DrawsTheFrameOfTheValueAndSkipsSubPixelChanges)
{
    Bench b(40, 40);
    CBitmap* strip = controltest::makeStrip(*b.h.frame, 20, 20, 5);
    // Frames counted from the bitmap: 100 / 20.
    auto* knob = new CAnimKnob(CRect(10, 10, 30, 30), &b.listener, 3, strip, CPoint());
    strip->forget();
    // Five 20-pixel frames in a 100-pixel-high strip.
    EXPECT_EQ(knob->getNumSubPixmaps(), 5);
    EXPECT_EQ(knob->getHeightOfOneImage(), 20);
    EXPECT_TRUE(knob->isTypeOf("CAnimKnob"));
    EXPECT_TRUE(knob->isTypeOf("CKnob"));
    b.h.frame->addView(knob);
    knob->setValue(0.5f);
    b.h.showWindow();
    // 0.5 of a five-frame strip is frame 0.5 * 4 = 2.
    EXPECT_EQ(controltest::frameAt(b.h.surface(), 20, 20, 5), 2);
    EXPECT_FALSE(knob->isDirty());

    // Too small to move the handle point: not redrawn.
    knob->setValue(0.501f);
    EXPECT_FALSE(knob->isDirty());
    knob->setValue(1.f);
    // A change that moves the handle point marks the knob for redrawing.
    EXPECT_TRUE(knob->isDirty());
    b.h.frame->idle();
    // Value 1 shows the last frame, index 4.
    EXPECT_EQ(controltest::frameAt(b.h.surface(), 20, 20, 5), 4);
    EXPECT_FALSE(knob->isDirty());
    knob->setDirty(true);
    // An explicit request still marks the knob dirty, even though its value did not change.
    EXPECT_TRUE(knob->isDirty());

    // Without a bitmap nothing is drawn, and the knob is clean afterwards.
    auto* bare = new CAnimKnob(CRect(0, 0, 10, 10), nullptr, 4, nullptr, CPoint());
    // Without a bitmap the knob has no frames.
    EXPECT_EQ(bare->getNumSubPixmaps(), 0);
    b.h.frame->addView(bare);
    bare->setValue(0.7f);
    b.h.frame->idle();
    EXPECT_FALSE(bare->isDirty());
    // Nothing was painted over the frame's black where the bare knob sits.
    EXPECT_TRUE(guitest::isColor(guitest::pixelAt(b.h.surface(), 5, 5), 0, 0, 0));
}

} // namespace
