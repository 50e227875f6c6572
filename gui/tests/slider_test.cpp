// Sliders, the level meter and the digit display: handle placement and
// dragging, the meter's falling level and steps, and the digits shown.
#include "controls_helpers.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

using controltest::Bench;
using guitest::pixelAt;

namespace
{

// A bitmap of w x h pixels in one colour.
CBitmap* solid(CFrame& frame, int w, int h, CColor c)
{
    // The returned bitmap carries the creator's reference; callers release it with forget() once
    // the controls that use it hold their own.
    auto* bitmap = new CBitmap(frame, w, h);
    cairo_t* cr = cairo_create(bitmap->getHandle());
    // CColor channels run 0..255 and cairo takes 0..1, so each channel is divided by 255; for
    // example, red 250 becomes about 0.98.
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(bitmap->getHandle());
    return bitmap;
}

// Four clearly different colours, so one pixel probe tells the meter's on and off parts, the
// slider handle and the track apart.
constexpr CColor kOn = {250, 40, 40, 255};
constexpr CColor kOff = {30, 30, 90, 255};
constexpr CColor kHandle = {240, 240, 20, 255};
constexpr CColor kTrack = {20, 120, 20, 255};

bool isColor(cairo_surface_t* s, int x, int y, CColor c)
{
    // Only red, green and blue are compared; the alpha channel of the colour is ignored.
    return guitest::isColor(pixelAt(s, x, y), c.red, c.green, c.blue);
}

// Sliders on a 200 x 200 frame. Horizontal ones sit at (20, 20, 150, 40)
// with a 10 x 20 handle, vertical ones at (20, 20, 40, 150) with a 20 x 10
// handle.
struct SliderBench
{
    SliderBench()
    {
        // The handle bitmaps match the 10 x 20 and 20 x 10 handles the bench describes. The track
        // bitmaps are 130 pixels long, the full length of the control (150 - 20).
        hHandle = solid(*b.h.frame, 10, 20, kHandle);
        vHandle = solid(*b.h.frame, 20, 10, kHandle);
        hTrack = solid(*b.h.frame, 130, 20, kTrack);
        vTrack = solid(*b.h.frame, 20, 130, kTrack);
    }
    ~SliderBench()
    {
        // Releases only the bench's own references; a slider that took a bitmap keeps its own
        // until the frame drops the slider.
        for (CBitmap* bitmap : {hHandle, vHandle, hTrack, vTrack})
            bitmap->forget();
    }
    // From the handle travel in the parent's coordinates.
    CSlider* byPositions(int32_t style, int32_t minPos, int32_t maxPos)
    {
        // The style's horizontal bit picks both the control rectangle and which pair of bitmaps
        // the slider gets.
        const bool h = (style & kHorizontal) != 0;
        // Tag 3 is what makes the logged gesture entries read "begin3" and "end3".
        return add(new CSlider(h ? CRect(20, 20, 150, 40) : CRect(20, 20, 40, 150), &b.listener, 3,
                               minPos, maxPos, h ? hHandle : vHandle, h ? hTrack : vTrack,
                               CPoint(0, 0), style));
    }
    // From the handle's place inside the control and its travel.
    CSlider* byOffset(int32_t style, CPoint offsetHandle, int32_t range)
    {
        const bool h = (style & kHorizontal) != 0;
        return add(new CSlider(h ? CRect(20, 20, 150, 40) : CRect(20, 20, 40, 150), &b.listener, 3,
                               offsetHandle, range, h ? hHandle : vHandle, h ? hTrack : vTrack,
                               CPoint(0, 0), style));
    }
    CSlider* add(CSlider* slider)
    {
        // The frame releases the creator's reference too when it goes.
        b.h.frame->addView(slider);
        return slider;
    }

    Bench b;
    CBitmap* hHandle;
    CBitmap* vHandle;
    CBitmap* hTrack;
    CBitmap* vTrack;
};

TEST(SliderTest, HandlePlacementFollowsTheStyleAndTheTravel)
{
    // Horizontal from positions 30..100: the handle's left edge runs from
    // the first position over the travel, held inside the track.
    // From an offset of 5 and a travel of 90 (handle included): 80 pixels.
    const struct
    {
        const char* name;
        bool byOffset;
        int32_t style;
        float value;
        CCoord start; // left or top edge of the handle
    } cases[] = {
        {"positions, left, 0", false, kHorizontal | kLeft, 0.f, 30},
        {"positions, left, 0.5", false, kHorizontal | kLeft, 0.5f, 55},
        {"positions, left, 1", false, kHorizontal | kLeft, 1.f, 90},
        {"positions, held past the end", false, kHorizontal | kLeft, 3.f, 100},
        {"positions, held before the start", false, kHorizontal | kLeft, -1.f, 30},
        {"offset, left, 0", true, kHorizontal | kLeft, 0.f, 25},
        {"offset, left, 0.25", true, kHorizontal | kLeft, 0.25f, 45},
        {"offset, left, 1", true, kHorizontal | kLeft, 1.f, 105},
        {"offset, right, 0", true, kHorizontal | kRight, 0.f, 105},
        {"offset, right, 0.25", true, kHorizontal | kRight, 0.25f, 85},
        {"offset, top, 0.25", true, kVertical | kTop, 0.25f, 45},
        {"offset, bottom, 0.25", true, kVertical | kBottom, 0.25f, 85},
        {"offset, bottom, 1", true, kVertical | kBottom, 1.f, 25},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SliderBench s;
        const bool h = (c.style & kHorizontal) != 0;
        // The handle offset of 5 always lies along the slider's axis, so horizontal and vertical
        // cases share the same numbers.
        CSlider* slider = c.byOffset ? s.byOffset(c.style, h ? CPoint(5, 0) : CPoint(0, 5), 90)
                                     : s.byPositions(c.style, 30, 100);
        slider->setValue(c.value);
        const CRect r = slider->handleRect();
        // By offset, the handle's leading edge is 20 + 5 plus value × 80, counted from the far end
        // for kRight and kBottom. For example, left at 0.25 gives 25 + 20 = 45, right at 0.25
        // gives 105 - 20 = 85, and bottom at 1 gives 25.
        EXPECT_EQ(h ? r.left : r.top, c.start);
        // Across the axis, the handle stays on the control's own edge at 20.
        EXPECT_EQ(h ? r.top : r.left, 20);
        EXPECT_EQ(r.width(), h ? 10 : 20);

        // Drawn there: the track, with the handle on top.
        s.b.h.frame->idle();
        s.b.h.window().processEvents(0);
        CDrawContext* context = s.b.h.frame->createDrawContext();
        slider->draw(context);
        context->forget();
        cairo_surface_t* surface = s.b.h.surface();
        // Probes the handle's middle: 5 pixels into its 10-pixel length, and across it at 30,
        // halfway through 20..40.
        const int along = c.start + 5;
        EXPECT_TRUE(isColor(surface, h ? along : 30, h ? 30 : along, kHandle));
        // Checks one track pixel next to the handle. It uses the pixel just before the handle when
        // that is still past the control's edge at 20, otherwise one just beyond the handle. For
        // start 25 the probe is 24. The check is skipped when the probe would leave the 150-pixel
        // end.
        const int before = c.start - 1 > 20 ? c.start - 1 : c.start + 11;
        if (before < 149)
            EXPECT_TRUE(isColor(surface, h ? before : 30, h ? 30 : before, kTrack));
    }
}

TEST(SliderTest, DraggingSetsTheValueFromTheHandleCentre)
{
    // By offset: the handle centre sits at 20 + 5 + 5 - 1 = 29 for value 0,
    // and 80 pixels cover the range.
    const struct
    {
        const char* name;
        int32_t style;
        CPoint press;
        std::vector<CPoint> path;
        float value;
    } cases[] = {
        {"free click jumps", kHorizontal | kLeft, {69, 30}, {}, 0.5f},
        {"drag", kHorizontal | kLeft, {69, 30}, {{89, 30}, {109, 5}}, 1.f},
        {"clamped past the end", kHorizontal | kLeft, {69, 30}, {{190, 30}}, 1.f},
        {"clamped before the start", kHorizontal | kLeft, {69, 30}, {{0, 30}}, 0.f},
        {"right end is 0", kHorizontal | kRight, {49, 30}, {}, 0.75f},
        {"top is 0", kVertical | kTop, {30, 49}, {}, 0.25f},
        {"bottom is 0", kVertical | kBottom, {30, 49}, {{30, 69}}, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SliderBench s;
        const bool h = (c.style & kHorizontal) != 0;
        CSlider* slider = s.byOffset(c.style, h ? CPoint(5, 0) : CPoint(0, 5), 90);
        // Presses at c.press, moves through every point of c.path, then releases.
        s.b.drag(c.press, c.path);
        EXPECT_NEAR(slider->getValue(), c.value, 1e-5f);
        // Asserted rather than expected, because back() on an empty vector would be undefined.
        ASSERT_FALSE(s.b.log.values.empty());
        EXPECT_NEAR(s.b.log.values.back(), c.value, 1e-5f);
        // Each gesture is bracketed by begin and end calls carrying the slider's tag.
        EXPECT_EQ(s.b.log.entries.front(), "begin3");
        EXPECT_EQ(s.b.log.entries.back(), "end3");
    }
}

// A click outside the handle with free click off is ignored completely, and no gesture reaches the
// listener.
TEST(SliderTest, WithoutFreeClickOnlyTheHandleCanBeGrabbed)
{
    SliderBench s;
    // Offset 0, travel 110: 100 pixels for the range; value 0.2 puts the
    // handle at 40..50.
    CSlider* slider = s.byOffset(kHorizontal | kLeft, CPoint(0, 0), 110);
    slider->setFreeClick(false);
    EXPECT_FALSE(slider->getFreeClick());
    slider->setValue(0.2f);
    slider->setDirty(false);
    s.b.drag({100, 30}, {{120, 30}});
    EXPECT_FLOAT_EQ(slider->getValue(), 0.2f);
    // Gives nothing at all, not even a begin/end pair, for the press at 100, which lies outside
    // the handle at 40..50.
    EXPECT_TRUE(s.b.log.entries.empty());

    // Grabbed near its left edge, the handle moves with the mouse without a
    // jump (a free click there would give 0.17).
    s.b.drag({41, 30}, {{41, 30}, {61, 30}});
    // A grab at 41 moved by 20 pixels over a 100-pixel range adds 0.2 to the starting 0.2.
    EXPECT_NEAR(slider->getValue(), 0.4f, 1e-5f);
    // Every intermediate value stays at or above the start, which shows the handle never jumped
    // back toward the cursor on the press.
    for (float v : s.b.log.values)
        EXPECT_GE(v, 0.2f - 1e-5f);

    // Shift: 100 pixels over the 100-pixel range move the value by a tenth.
    s.b.log.clear();
    slider->setDirty(false);
    // The handle sits at 60..70 for 0.4, so the press at 65 grabs it.
    s.b.drag({65, 30}, {{115, 30}, {165, 30}}, fxwin::kShift);
    EXPECT_NEAR(slider->getValue(), 0.5f, 1e-5f);
    ASSERT_FALSE(s.b.log.values.empty());
    // With shift held, the value moves only from 0.4 to 0.5 and never past either end.
    for (float v : s.b.log.values)
        EXPECT_TRUE(v >= 0.4f - 1e-5f && v <= 0.5f + 1e-5f) << v;
}

TEST(SliderTest, ShiftPressedDuringADragSlowsDownWithoutAJump)
{
    SliderBench s;
    CSlider* slider = s.byOffset(kHorizontal | kLeft, CPoint(0, 0), 110);
    slider->setFreeClick(false);
    slider->setValue(0.f);
    // The handle at 20..30: grabbed at 24, 20 pixels free (0.2), then 50
    // with shift (0.05).
    s.b.drag({24, 30}, {{44, 30}, {44, 30}, {94, 30}}, 0, {0, fxwin::kShift, fxwin::kShift});
    EXPECT_NEAR(slider->getValue(), 0.25f, 1e-5f);
    // No intermediate value overshoots the final 0.25.
    for (float v : s.b.log.values)
        EXPECT_LE(v, 0.25f + 1e-5f);
}

TEST(SliderTest, CommandClickResetsAndModifierClicksGoToTheListener)
{
    SliderBench s;
    CSlider* slider = s.byOffset(kHorizontal | kLeft, CPoint(0, 0), 110);
    slider->setValue(0.9f);
    slider->setDefaultValue(0.3f);
    slider->setDirty(false);
    // A kSuper click anywhere on the slider sets the default value, however far the cursor is from
    // the handle.
    s.b.click({100, 30}, fxwin::kSuper);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.3f);
#if FX_GUI_LEGACY
    EXPECT_EQ(s.b.log.joined(), "changed");
#else
    // The listener sees the modifier click first. Because it does not take it, the slider then
    // resets through a full begin/changed/end gesture.
    EXPECT_EQ(s.b.log.joined(), "modifier17 begin3 changed end3");

    s.b.log.clear();
    // When the listener takes the modifier click, the slider does nothing further: the value is
    // kept and no gesture is logged.
    s.b.listener.takeModifierClicks = true;
    s.b.click({100, 30}, fxwin::kAlt);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.3f);
    EXPECT_EQ(s.b.log.joined(), "modifier33");
#endif
    // Other buttons do nothing.
    s.b.log.clear();
    s.b.listener.takeModifierClicks = false;
    // Button 3 with no modifier neither changes the value nor reaches the listener.
    s.b.h.click(100, 30, 3);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.3f);
    EXPECT_TRUE(s.b.log.entries.empty());
}

TEST(SliderTest, WheelAndArrowKeysStepTheValue)
{
    SliderBench s;
    CSlider* slider = s.byOffset(kHorizontal | kLeft, CPoint(0, 0), 110);
    slider->setValue(0.5f);
    slider->setDirty(false);
    // A wheel step moves the value by 0.1, or by 0.01 with shift: 0.5 → 0.6 → 0.59. Ten steps from
    // 0.59 are clamped at 1.
    s.b.h.scroll(60, 30, 0, 1);
    EXPECT_NEAR(slider->getValue(), 0.6f, 1e-5f);
    s.b.h.scroll(60, 30, 0, -1, fxwin::kShift);
    EXPECT_NEAR(slider->getValue(), 0.59f, 1e-5f);
    s.b.h.scroll(60, 30, 0, 10);
    EXPECT_FLOAT_EQ(slider->getValue(), 1.f);
    // Each wheel event is reported as its own begin/changed/end gesture.
    EXPECT_EQ(s.b.log.joined(), "begin3 changed end3 begin3 changed end3 begin3 changed end3");
#if !FX_GUI_LEGACY
    EXPECT_TRUE(slider->wantsFocus());
    const struct
    {
        unsigned char virt, modifier;
        float value;
        int32_t result;
    } keys[] = {
        {11, 0, .9f, 1}, {14, 1, .89f, 1}, {12, 0, .99f, 1}, {13, 0, 1.f, 1}, {7, 0, 1.f, -1}};
    for (const auto& k : keys)
    {
        VstKeyCode code{0, k.virt, k.modifier};
        EXPECT_EQ(slider->onKeyDown(code), k.result) << int(k.virt);
        EXPECT_NEAR(slider->getValue(), k.value, 1e-5f) << int(k.virt);
    }
#endif
    slider->setMouseEnabled(false);
    // With the mouse disabled, the wheel is refused and onWheel returns false.
    EXPECT_FALSE(slider->onWheel(nullptr, CPoint(60, 30), 1.f));
}

TEST(SliderTest, HandleAndOffsetCanChange)
{
    SliderBench s;
    CSlider* slider = s.byOffset(kHorizontal | kLeft, CPoint(0, 0), 110);
    EXPECT_EQ(slider->getHandle(), s.hHandle);
    // Two references: the bench's own and the one the slider took.
    EXPECT_EQ(s.hHandle->getNbReference(), 2);
    CBitmap* wide = solid(*s.b.h.frame, 30, 20, kHandle);
    // setHandle drops the slider's reference on the old bitmap and takes one on the new.
    slider->setHandle(wide);
    EXPECT_EQ(s.hHandle->getNbReference(), 1);
    EXPECT_EQ(wide->getNbReference(), 2);
    // After this the slider is the only holder of the wide bitmap.
    wide->forget();
    slider->setValue(1.f);
    // The handle moves with the new offset; the travel stays 100 pixels.
    slider->setOffsetHandle(CPoint(10, 0));
    // Value 1 puts the left edge at 20 + 10 + 100 = 130, so the 30-pixel handle spans 130..160.
    EXPECT_EQ(slider->handleRect(), CRect(130, 20, 160, 40));
    slider->setValue(0.f);
    EXPECT_EQ(slider->handleRect(), CRect(30, 20, 60, 40));
    EXPECT_TRUE(slider->isTypeOf("CSlider"));

    // With no listener and no bitmaps, only the style these subclasses set is checked.
    CHorizontalSlider h(CRect(0, 0, 100, 20), nullptr, 0, 0, 90, nullptr, nullptr);
    CVerticalSlider v(CRect(0, 0, 20, 100), nullptr, 0, 0, 90, nullptr, nullptr);
    EXPECT_EQ(h.getStyle() & (kHorizontal | kVertical), kHorizontal);
    EXPECT_EQ(v.getStyle() & (kHorizontal | kVertical), kVertical);
    EXPECT_TRUE(v.isTypeOf("CVerticalSlider"));
    EXPECT_TRUE(v.isTypeOf("CSlider"));
}

//-----------------------------------------------------------------------------
// Level meter

struct MeterBench
{
    MeterBench()
    {
        // Both meter bitmaps are 20 x 100, the full size of the vertical meter.
        on = solid(*b.h.frame, 20, 100, kOn);
        off = solid(*b.h.frame, 20, 100, kOff);
    }
    ~MeterBench()
    {
        on->forget();
        off->forget();
    }
    cairo_surface_t* draw(CVuMeter& meter)
    {
        meter.draw(&context);
        return context.getSurface();
    }
    Bench b;
    CBitmap* on;
    CBitmap* off;
    // A 40 x 120 black offscreen context holds the meter at (10, 10, 30, 110) with a margin, so
    // drawing past the meter would show.
    COffscreenContext context{nullptr, 40, 120, kBlackCColor};
};

TEST(VuMeterTest, AFallingLevelSinksOneStepPerDraw)
{
    MeterBench m;
    CVuMeter meter(CRect(10, 10, 30, 110), m.on, m.off, 10, kVertical);
    meter.setValue(1.f);
    cairo_surface_t* s = m.draw(meter);
    // At full level the top of the meter, at y 12, shows the on bitmap.
    EXPECT_TRUE(isColor(s, 20, 12, kOn));
    EXPECT_FALSE(meter.isDirty());

    meter.setValue(0.f);
    int draws = 0;
    // Draws until the bottom of the meter goes dark. The limit of 20 ends the loop even if the
    // level never falls all the way.
    while (!isColor(s, 20, 105, kOff) && draws < 20)
    {
        // The meter stays dirty while its shown level is still above the value, so it keeps
        // getting redrawn.
        EXPECT_TRUE(meter.isDirty());
        m.draw(meter);
        ++draws;
        // The top step goes dark first.
        EXPECT_TRUE(isColor(s, 20, 12, kOff));
    }
    // Ten steps, one per draw, take the level from full to empty.
    EXPECT_EQ(draws, 10);

    // A rising level shows at once.
    meter.setValue(0.5f);
    m.draw(meter);
    // Ten steps over 100 pixels put level 0.5 at y 60 (110 - 50), so 62 is on and 58 is off.
    EXPECT_TRUE(isColor(s, 20, 62, kOn));
    EXPECT_TRUE(isColor(s, 20, 58, kOff));
}

TEST(VuMeterTest, LevelsAreQuantisedToTheSteps)
{
    const struct
    {
        int32_t style;
        float value;
        int boundary; // pixels of the on bitmap along the axis
    } cases[] = {
        {kHorizontal, 0.3f, 5}, {kHorizontal, 0.4f, 10}, {kHorizontal, 1.f, 20},
        {kHorizontal, 0.1f, 0}, {kVertical, 0.3f, 25},   {kVertical, 0.6f, 50},
        {kVertical, 2.f, 100},  {kVertical, -1.f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        MeterBench m;
        // Four steps; the horizontal meter is 20 pixels wide.
        const bool h = c.style == kHorizontal;
        CVuMeter meter(h ? CRect(10, 10, 30, 30) : CRect(10, 10, 30, 110), m.on, m.off, 4, c.style);
        meter.setValue(c.value);
        meter.setOldValue(0.f); // no falling level
        cairo_surface_t* s = m.draw(meter);
        if (h)
        {
            // Probes the last on pixel and the first off pixel along the axis. Each probe is
            // skipped when its part is empty.
            if (c.boundary > 0)
                EXPECT_TRUE(isColor(s, 10 + c.boundary - 1, 20, kOn));
            if (c.boundary < 20)
                EXPECT_TRUE(isColor(s, 10 + c.boundary, 20, kOff));
        }
        else
        {
            const int top = 110 - c.boundary; // the on part grows upwards
            if (c.boundary > 0)
                EXPECT_TRUE(isColor(s, 20, top, kOn));
            if (c.boundary < 100)
                EXPECT_TRUE(isColor(s, 20, top - 1, kOff));
        }
    }
}

TEST(VuMeterTest, OffscreenDrawingGivesTheSamePicture)
{
    MeterBench direct, buffered;
    CVuMeter a(CRect(10, 10, 30, 110), direct.on, direct.off, 10, kVertical);
    CVuMeter b(CRect(10, 10, 30, 110), buffered.on, buffered.off, 10, kVertical);
    // The buffered meter is put in a frame before it is switched to offscreen drawing.
    buffered.b.h.frame->addView(&b);
    b.setUseOffscreen(true);
    for (CVuMeter* meter : {&a, &b})
    {
        meter->setValue(0.45f);
        // Setting the old value equal to the new one leaves no falling level, so both meters show
        // the same steady picture.
        meter->setOldValue(0.45f);
    }
    cairo_surface_t* sa = direct.draw(a);
    cairo_surface_t* sb = buffered.draw(b);
    // The two pictures are compared on a grid of every third pixel over the whole context.
    for (int y = 0; y < 120; y += 3)
        for (int x = 0; x < 40; x += 3)
        {
            const guitest::Pixel pa = pixelAt(sa, x, y), pb = pixelAt(sb, x, y);
            ASSERT_TRUE(pa.r == pb.r && pa.g == pb.g && pa.b == pb.b) << x << "," << y;
        }
    EXPECT_TRUE(isColor(sb, 20, 108, kOn));
    // false keeps the frame from releasing the meter, which lives on the stack.
    buffered.b.h.frame->removeView(&b, false);

    // Without an on bitmap nothing is drawn.
    CVuMeter none(CRect(10, 10, 30, 110), nullptr, direct.off, 10, kVertical);
    MeterBench blank;
    cairo_surface_t* s = blank.draw(none);
    // A count of zero pixels differing from black means not even the off bitmap was drawn.
    EXPECT_EQ(guitest::countDifferent(s, CRect(0, 0, 40, 120), 0, 0, 0), 0);
}

//-----------------------------------------------------------------------------
// Digits

TEST(SpecialDigitTest, ShowsTheDigitsOfTheClampedValue)
{
    const struct
    {
        float value;
        int digits[3];
    } cases[] = {
        {42.f, {0, 4, 2}}, {1234.f, {9, 9, 9}}, {-5.f, {0, 0, 0}},
        {7.9f, {0, 0, 7}}, {905.f, {9, 0, 5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        Bench b;
        // Digits 8 x 12, side by side from (10, 20).
        CBitmap* strip = controltest::makeStrip(*b.h.frame, 8, 12, 10);
        // The null position arrays place the digits side by side from the control's corner. The
        // other arguments are tag 0, value 0 and three positions, with 8 x 12 digit frames from
        // the strip.
        CSpecialDigit digit(CRect(10, 20, 34, 32), nullptr, 0, 0, 3, nullptr, nullptr, 8, 12,
                            strip);
        // The digit control keeps its own reference to the strip, so the test's reference can go
        // at once.
        strip->forget();
        EXPECT_FLOAT_EQ(digit.getMax(), 999.f);
        digit.setValue(c.value);
        COffscreenContext context(nullptr, 60, 40, kBlackCColor);
        digit.draw(&context);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(controltest::frameAt(context.getSurface(), 14 + 8 * i, 26, 10), c.digits[i])
                << i;
    }
}

TEST(SpecialDigitTest, PositionsRangeAndNormalisedValue)
{
    Bench b;
    CBitmap* strip = controltest::makeStrip(*b.h.frame, 8, 12, 10);
    int32_t xs[] = {40, 5};
    int32_t ys[] = {2, 20};
    // The arrays place the two digits of 57 one by one: the tens at (40, 2) and the units at (5,
    // 20).
    CSpecialDigit placed(CRect(0, 0, 60, 40), nullptr, 0, 57, 2, xs, ys, 8, 12, strip);
    COffscreenContext context(nullptr, 60, 40, kBlackCColor);
    placed.draw(&context);
    // The middle of the first digit is (40 + 4, 2 + 6), where the 5 of 57 appears.
    EXPECT_EQ(controltest::frameAt(context.getSurface(), 44, 8, 10), 5);
    EXPECT_EQ(controltest::frameAt(context.getSurface(), 9, 26, 10), 7);
    EXPECT_FLOAT_EQ(placed.getValue(), 57.f);
    // Two positions give a maximum of 99, so 57 normalises to 57 / 99. Values outside 0..99 clamp
    // to 0 or 1.
    EXPECT_NEAR(placed.getNormValue(), 57.f / 99.f, 1e-6f);
    placed.setValue(500.f);
    EXPECT_FLOAT_EQ(placed.getNormValue(), 1.f);
    placed.setValue(-3.f);
    EXPECT_FLOAT_EQ(placed.getNormValue(), 0.f);

    // At most seven positions.
    CSpecialDigit many(CRect(0, 0, 60, 40), nullptr, 0, 0, 9, nullptr, nullptr, 8, 12, strip);
    // Nine requested positions are capped at seven.
    EXPECT_FLOAT_EQ(many.getMax(), 9999999.f);
    many.setValue(1e9f);
    many.draw(&context);
    // The seventh digit starts at 6 × 8 = 48, so 52 is its middle. It shows 9 because 1e9 was
    // clamped to the maximum.
    EXPECT_EQ(controltest::frameAt(context.getSurface(), 52, 6, 10), 9);
    strip->forget();
    EXPECT_TRUE(many.isTypeOf("CSpecialDigit"));
}

} // namespace
