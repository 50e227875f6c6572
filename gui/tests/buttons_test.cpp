// Buttons, switches and bitmap animations: what each reports to its listener
// for a click or a drag, and which frame of its bitmap it shows.
#include "controls_helpers.h"

#include <gtest/gtest.h>

#include <limits>

using controltest::Bench;
using controltest::frameAt;
using controltest::makeStrip;

namespace
{

// Draws what is dirty, as the editor's idle step does.
void redraw(Bench& b)
{
    // Updates the frame through a fresh draw context, which is released at once.
    CDrawContext* context = b.h.frame->createDrawContext();
    b.h.frame->update(context);
    context->forget();
}

// Puts the left button down (at `at`) in the pointer state without
// dispatching the press, so that a control's mouse can be called directly;
// release() lifts it again.
void holdButton(Bench& b, CPoint at)
{
    fxwin::Event event;
    event.type = fxwin::EventType::buttonPress;
    event.x = at.x;
    event.y = at.y;
    event.button = 1;
    // The press is injected and taken straight back out, so the window's pointer state has button
    // 1 down but no view ever receives the press.
    b.h.window().inject(event);
    b.h.window().takeEvent(fxwin::eventBit(fxwin::EventType::buttonPress), 0, event);
}
void release(Bench& b, CPoint at)
{
    fxwin::Event event;
    event.type = fxwin::EventType::buttonRelease;
    event.x = at.x;
    event.y = at.y;
    event.button = 1;
    // The release carries kButton1 in its state, the button held up to this event.
    event.state = fxwin::kButton1;
    b.h.window().inject(event);
    b.h.window().takeEvent(fxwin::eventBit(fxwin::EventType::buttonRelease), 0, event);
}
// Calls the control's mouse handler directly with a fresh draw context, passing -1 as the third
// argument of the newer signature.
void callMouse(Bench& b, CControl* control, CPoint where)
{
    CDrawContext* context = b.h.frame->createDrawContext();
#if FX_GUI_LEGACY
    control->mouse(context, where);
#else
    control->mouse(context, where, -1);
#endif
    context->forget();
}

//-----------------------------------------------------------------------------
// Splash screen: hot spot (80, 80)-(90, 90), picture over (10, 10)-(70, 70).

struct SplashBench
{
    SplashBench()
    {
        // A one-frame strip as large as the picture area, 60 x 60.
        CBitmap* picture = makeStrip(*b.h.frame, 60, 60, 1);
        // Tag 5; the control starts as the hot spot and takes the picture's rect while shown.
        splash = new CSplashScreen(CRect(80, 80, 90, 90), &b.listener, 5, picture,
                                   CRect(10, 10, 70, 70), CPoint(0, 0));
        picture->forget();
        b.h.frame->addView(splash);
        b.h.showWindow();
    }
    // Frame 0 of the one-frame strip at the picture's middle means the picture has been drawn
    // there.
    bool pictureShown() { return frameAt(b.h.surface(), 40, 40, 1) == 0; }

    Bench b{100, 100};
    CSplashScreen* splash = nullptr;
};

TEST(SplashScreenTest, AClickShowsThePictureAsTheModalViewAndTheNextHidesIt)
{
    SplashBench s;
    EXPECT_FALSE(s.pictureShown());
    s.b.click({90, 90}); // the bottom-right edge belongs to the hot spot
    EXPECT_FLOAT_EQ(s.splash->getValue(), 1.f);
    // While shown the splash is the frame's modal view, and its size and mouseable area become the
    // picture's rect.
    EXPECT_EQ(s.b.h.frame->getModalView(), s.splash);
    EXPECT_EQ(s.splash->getSize(), CRect(10, 10, 70, 70));
    CRect area;
    EXPECT_EQ(s.splash->getMouseableArea(area), CRect(10, 10, 70, 70));
    // The show reaches the listener once, with no gesture around it.
    EXPECT_EQ(s.b.log.joined(), "changed");
    redraw(s.b);
    EXPECT_TRUE(s.pictureShown());

    // While shown only the splash gets clicks, anywhere over the picture.
    s.b.click({15, 65});
    EXPECT_FLOAT_EQ(s.splash->getValue(), 0.f);
    EXPECT_EQ(s.b.h.frame->getModalView(), nullptr);
    EXPECT_EQ(s.splash->getSize(), CRect(80, 80, 90, 90));
    // Both changes reach the listener: 1 on show, 0 on hide.
    EXPECT_EQ(s.b.log.values, (std::vector<float>{1.f, 0.f}));
    // Hiding only marks the frame dirty; the picture goes at the next redraw.
    EXPECT_TRUE(s.b.h.frame->isDirty());
    redraw(s.b);
    EXPECT_FALSE(s.pictureShown());
    // One view again: while modal the splash was also in the frame's list a second time.
    EXPECT_EQ(s.b.h.frame->getNbViews(), 1);

    // Only the primary button hits the hot spot.
    EXPECT_FALSE(s.splash->hitTest(CPoint(85, 85), kButtonRight));
    EXPECT_TRUE(s.splash->hitTest(CPoint(85, 85), kButtonLeft));
    EXPECT_FALSE(s.splash->hitTest(CPoint(91, 85), kButtonLeft));
    // Button 3 on the hot spot does not show the splash.
    s.b.h.click(85, 85, 3);
    EXPECT_FLOAT_EQ(s.splash->getValue(), 0.f);
}

TEST(SplashScreenTest, WhileAnotherViewIsModalItNeitherGrowsNorTells)
{
    SplashBench s;
    auto* other = new guitest::RecordingView(CRect(0, 0, 5, 5), kRedCColor);
    // With another view modal, the frame's dispatch would not reach the splash, so the press is
    // held and the splash's mouse is called directly.
    ASSERT_TRUE(s.b.h.frame->setModalView(other));
    holdButton(s.b, {85, 85});
    callMouse(s.b, s.splash, {85, 85});
    release(s.b, {85, 85});
    // The value still toggles and the splash becomes dirty, but it neither grows nor calls the
    // listener.
    EXPECT_FLOAT_EQ(s.splash->getValue(), 1.f);
    EXPECT_TRUE(s.splash->isDirty());
    EXPECT_EQ(s.splash->getSize(), CRect(80, 80, 90, 90));
    EXPECT_EQ(s.b.log.joined(), "");
    // Drawn clipped to the hot spot, which does not meet the picture's
    // area: nothing shows.
    redraw(s.b);
    EXPECT_FALSE(s.pictureShown());
    // The hot spot itself draws nothing there, so the frame's black shows.
    EXPECT_TRUE(guitest::isColor(guitest::pixelAt(s.b.h.surface(), 85, 85), 0, 0, 0));

    // The next click hides it again; the hot spot keeps its place and the
    // other view stays modal.
    holdButton(s.b, {85, 85});
    callMouse(s.b, s.splash, {85, 85});
    release(s.b, {85, 85});
    EXPECT_FLOAT_EQ(s.splash->getValue(), 0.f);
    EXPECT_EQ(s.splash->getSize(), CRect(80, 80, 90, 90));
    CRect area;
    EXPECT_EQ(s.splash->getMouseableArea(area), CRect(80, 80, 90, 90));
    EXPECT_EQ(s.b.h.frame->getModalView(), other);
    // unSplash changes neither the size nor the modal view while another view is modal.
    s.splash->unSplash();
    EXPECT_EQ(s.splash->getSize(), CRect(80, 80, 90, 90));
    EXPECT_EQ(s.b.h.frame->getModalView(), other);
    // Clearing the modal view frees the frame for the splash before the other view is released.
    s.b.h.frame->setModalView(nullptr);
    other->forget();

    // Once the frame is free again the splash shows as usual.
    s.b.click({85, 85});
    EXPECT_EQ(s.b.h.frame->getModalView(), s.splash);
    EXPECT_EQ(s.splash->getSize(), CRect(10, 10, 70, 70));
}

TEST(SplashScreenTest, UnSplashRestoresTheHotSpotAndRedrawsTheFrame)
{
    SplashBench s;
    s.b.click({85, 85});
    redraw(s.b);
    ASSERT_TRUE(s.pictureShown());
    s.b.log.clear();
    s.splash->unSplash();
    // unSplash resets the value to 0 without calling the listener.
    EXPECT_FLOAT_EQ(s.splash->getValue(), 0.f);
    EXPECT_EQ(s.splash->getSize(), CRect(80, 80, 90, 90));
    EXPECT_EQ(s.b.h.frame->getModalView(), nullptr);
    EXPECT_FALSE(s.pictureShown()); // redrawn at once, without an idle
    EXPECT_EQ(s.b.log.joined(), "");
    // The other children get clicks again.
    auto* below = new guitest::RecordingView(CRect(20, 20, 30, 30), kBlueCColor);
    s.b.h.frame->addView(below);
    // The new view lies under the picture's area; with the splash gone, it gets the click.
    s.b.h.click(25, 25);
    EXPECT_EQ(below->clicks, 1);
}

TEST(SplashScreenTest, BitmapTransparencyBlendsThePicture)
{
    SplashBench s;
    EXPECT_FALSE(s.splash->getTransparency());
    // 128 turns transparency on; 255, below, turns it off again.
    s.splash->setBitmapTransparency(128);
    EXPECT_TRUE(s.splash->getTransparency());
    s.b.click({85, 85});
    redraw(s.b);
    // Half of the picture's colour over the frame's black, blended once
    // although the splash is in the frame's list twice while it is modal.
    const CColor c = controltest::stripColor(0);
    const guitest::Pixel p = guitest::pixelAt(s.b.h.surface(), 40, 40);
    // The picture at 128/255 over black gives about half of each channel, with a tolerance of 2.
    EXPECT_TRUE(guitest::isColor(p, c.red / 2, c.green / 2, c.blue / 2, 2))
        << p.r << " " << p.g << " " << p.b;
    // A second full redraw gives the same half colour, so the blend does not build up over the
    // previous image.
    s.b.h.frame->setDirty();
    redraw(s.b);
    EXPECT_TRUE(guitest::isColor(guitest::pixelAt(s.b.h.surface(), 40, 40), c.red / 2, c.green / 2,
                                 c.blue / 2, 2));
    s.splash->setBitmapTransparency(255);
    EXPECT_FALSE(s.splash->getTransparency());
    s.splash->setDirty();
    redraw(s.b);
    // At 255 the picture is drawn as it is.
    EXPECT_TRUE(s.pictureShown());
}

//-----------------------------------------------------------------------------
// On/off button

TEST(OnOffButtonTest, AClickTogglesAndTellsTheListenerAroundTheIdlePass)
{
#if FX_GUI_LEGACY
    // The legacy build has one behaviour: the listener is told after the idle pass, with no begin
    // or end around it.
    const struct
    {
        const char* log;
    } styles[] = {{"idle changed"}};
#else
    // Each style with the log it produces: "idle" is the editor's idle pass, begin2 and end2
    // bracket the change of tag 2.
    const struct
    {
        int32_t style;
        const char* log;
    } styles[] = {
        {kOnOffNotifyAfterIdle, "idle begin2 changed end2"},
        {kOnOffNotifyBeforeIdle, "begin2 changed end2 idle"},
        {kOnOffSilent, "idle"},
    };
#endif
    for (const auto& style : styles)
    {
        SCOPED_TRACE(style.log);
        Bench b(40, 40);
        CBitmap* strip = makeStrip(*b.h.frame, 20, 20, 2);
#if FX_GUI_LEGACY
        auto* button = new COnOffButton(CRect(10, 10, 30, 30), &b.listener, 2, strip);
#else
        auto* button = new COnOffButton(CRect(10, 10, 30, 30), &b.listener, 2, strip, style.style);
        EXPECT_EQ(button->getStyle(), style.style);
#endif
        strip->forget();
        b.h.frame->addView(button);
        b.h.showWindow();
        EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 2), 0);
        // Logging idle passes shows whether the listener is told before or after them.
        b.editor.logIdle = true;
        // Off to on, back to off, on again; after each redraw the frame shown is 1 for on and 0
        // for off.
        for (const float expected : {1.f, 0.f, 1.f})
        {
            b.log.clear();
            b.click({20, 20});
            EXPECT_FLOAT_EQ(button->getValue(), expected);
            EXPECT_EQ(b.log.joined(), style.log);
            redraw(b);
            EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 2), expected != 0.f ? 1 : 0);
        }
    }
}

TEST(OnOffButtonTest, ValuesTruncatingToZeroTurnOn)
{
    Bench b;
    // No listener and no bitmap: clicks still toggle the value.
    auto* button = new COnOffButton(CRect(0, 0, 10, 10), nullptr, 2, nullptr);
    b.h.frame->addView(button);
    EXPECT_TRUE(button->isTypeOf("COnOffButton"));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float in, out;
    } cases[] = {{0.5f, 1.f}, {0.99f, 1.f}, {-0.5f, 1.f}, {1.f, 0.f}, {2.f, 0.f}, {nan, 1.f}};
    for (const auto& c : cases)
    {
        button->setValue(c.in);
        b.click({5, 5});
        EXPECT_FLOAT_EQ(button->getValue(), c.out) << c.in;
    }
    // Nothing without a bitmap; the button is clean afterwards.
    redraw(b);
    EXPECT_FALSE(button->isDirty());
    // Nothing drawn: the frame's black shows at the button.
    EXPECT_TRUE(guitest::isColor(guitest::pixelAt(b.h.surface(), 5, 5), 0, 0, 0));
}

TEST(ButtonFamilyTest, CommonClickPrelude)
{
    // Every control of the family: a listener that takes a modifier click
    // ends it; secondary clicks and disabled controls do nothing.
    Bench b;
    // The listener claims modifier clicks, so in the newer build a shift-click should end at the
    // listener.
    b.listener.takeModifierClicks = true;
    // Tags 1 to 8, each control 10 pixels wide along the top row, none with a bitmap.
    std::vector<CControl*> controls = {
        new COnOffButton(CRect(0, 0, 10, 10), &b.listener, 1, nullptr),
        new CKickButton(CRect(10, 0, 20, 10), &b.listener, 2, nullptr, CPoint()),
        new CVerticalSwitch(CRect(20, 0, 30, 10), &b.listener, 4, 2, 10, 2, nullptr, CPoint()),
        new CHorizontalSwitch(CRect(30, 0, 40, 10), &b.listener, 5, 2, 10, 2, nullptr, CPoint()),
        new CRockerSwitch(CRect(40, 0, 50, 10), &b.listener, 6, nullptr, CPoint()),
        new CMovieButton(CRect(50, 0, 60, 10), &b.listener, 7, nullptr, CPoint()),
        new CAutoAnimation(CRect(60, 0, 70, 10), &b.listener, 8, nullptr, CPoint()),
        new CSplashScreen(CRect(70, 0, 80, 10), &b.listener, 3, nullptr, CRect(0, 0, 50, 50),
                          CPoint()),
    };
    for (CControl* control : controls)
    {
        b.h.frame->addView(control);
        control->setValue(0.f);
    }
    for (size_t i = 0; i < controls.size(); ++i)
    {
        // The middle of control i: x = 10 i + 5, y = 5.
        const CPoint at(static_cast<CCoord>(i * 10 + 5), 5);
        SCOPED_TRACE(i);
        b.log.clear();
        b.click(at, fxwin::kShift);
#if FX_GUI_LEGACY
        // Never asked: the shift-click acts as a click.
        EXPECT_NE(b.log.joined(), "");
        // In the legacy build the splash stays modal after the shift-click shows it, so it is
        // hidden before the next control is clicked.
        if (controls[i]->isTypeOf("CSplashScreen"))
            static_cast<CSplashScreen*>(controls[i])->unSplash();
#else
        // The listener's modifier entry is the only log entry, and the value stays at 0.
        EXPECT_EQ(b.log.joined(), "modifier9");
        EXPECT_FLOAT_EQ(controls[i]->getValue(), 0.f);
#endif
        controls[i]->setValue(0.f);
        b.log.clear();
        // A button-3 click, then a left click on the now disabled control; neither may change the
        // value or log anything.
        b.h.click(at.x, at.y, 3);
        controls[i]->setMouseEnabled(false);
        b.click(at);
        EXPECT_FLOAT_EQ(controls[i]->getValue(), 0.f);
        EXPECT_EQ(b.log.joined(), "");
    }
}

//-----------------------------------------------------------------------------
// Kick button at (10, 10)-(30, 30); pressed frame 1 of a two-frame strip.

struct KickBench
{
    KickBench()
    {
        CBitmap* strip = makeStrip(*b.h.frame, 20, 20, 3);
        // Frames start 20 pixels down the strip: released 1, pressed 2.
        kick = new CKickButton(CRect(10, 10, 30, 30), &b.listener, 7, 20, strip, CPoint(0, 20));
        strip->forget();
        b.h.frame->addView(kick);
        b.h.showWindow();
    }
    // The values reported, with repeats of the same value folded.
    std::vector<float> reported() const
    {
        std::vector<float> out;
        const std::vector<float>& values = b.log.values;
        for (size_t i = 0; i < values.size(); ++i)
            if (out.empty() || out.back() != values[i] || i + 1 == values.size())
                out.push_back(values[i]);
        return out;
    }
    Bench b{60, 60};
    CKickButton* kick = nullptr;
};

TEST(KickButtonTest, ReportsPressesWhileInsideAndZeroOnRelease)
{
    const struct
    {
        const char* name;
        std::vector<CPoint> path;
        std::vector<float> reported;
    } cases[] = {
        {"out and back in", {{40, 20}, {45, 25}, {30, 30}}, {1.f, 0.f, 1.f, 0.f}},
        {"released outside", {{40, 20}}, {1.f, 0.f, 0.f}},
        {"held inside", {{15, 15}, {25, 25}}, {1.f, 0.f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KickBench k;
        // Redraw on every pass so that each report is a change.
        k.b.editor.onIdle = [&k] { redraw(k.b); };
        k.b.drag({20, 20}, c.path);
        EXPECT_EQ(k.reported(), c.reported);
        const std::string log = k.b.log.joined();
#if FX_GUI_LEGACY
        // The gesture covers the tracking loop; the final 0 comes after it.
        EXPECT_TRUE(log.starts_with("begin7 changed")) << log;
        EXPECT_TRUE(log.ends_with("end7 changed")) << log;
#else
        EXPECT_TRUE(log.starts_with("begin7 changed")) << log;
        EXPECT_TRUE(log.ends_with("changed end7")) << log;
#endif
        // Whatever the path, the button rests at 0 afterwards.
        EXPECT_FLOAT_EQ(k.kick->getValue(), 0.f);
    }
}

TEST(KickButtonTest, QuickClickAndFrames)
{
    KickBench k;
#if FX_GUI_LEGACY
    // The older build reads the state from the pointer, so a press with a
    // modifier held is what takes the one-press path.
    k.b.click({20, 20}, fxwin::kShift);
    EXPECT_EQ(k.b.log.values, (std::vector<float>{1.f, 0.f}));
    EXPECT_EQ(k.b.log.joined(), "changed changed");
#else
    // quickClick presses and releases before tracking starts: 1 then 0, inside a single gesture.
    k.b.quickClick({20, 20});
    EXPECT_EQ(k.b.log.values, (std::vector<float>{1.f, 0.f}));
    EXPECT_EQ(k.b.log.joined(), "begin7 changed changed end7");
#endif

    // Released frame 1, pressed frame 2 (offset plus one image); values
    // beyond the range are brought into it first.
    EXPECT_EQ(frameAt(k.b.h.surface(), 20, 20, 3), 1);
    // 5 is brought down to 1, and the pressed frame, 2, shows.
    k.kick->setValue(5.f);
    redraw(k.b);
    EXPECT_FLOAT_EQ(k.kick->getValue(), 1.f);
    EXPECT_EQ(frameAt(k.b.h.surface(), 20, 20, 3), 2);

    // Frames as high as the control by default.
    CKickButton plain(CRect(0, 0, 10, 17), nullptr, 1, nullptr, CPoint());
    // Without a given height the frame height is the control's, 17.
    EXPECT_EQ(plain.getHeightOfOneImage(), 17);
}

//-----------------------------------------------------------------------------
// Switches

TEST(SwitchTest, VerticalSwitchPositionsAndFrames)
{
    Bench b(40, 80);
    CBitmap* strip = makeStrip(*b.h.frame, 20, 60, 3);
    // Three positions on a 60-pixel control; frames counted from the bitmap.
    auto* sw = new CVerticalSwitch(CRect(10, 10, 30, 70), &b.listener, 4, strip, CPoint(0, 0));
    strip->forget();
    // Three positions over the 60-pixel control, 20 pixels each.
    EXPECT_EQ(sw->getMaxPositions(), 3);
    EXPECT_FLOAT_EQ(sw->getDefaultValue(), 0.f);
    b.h.frame->addView(sw);
    b.h.showWindow();
    const struct
    {
        CCoord y;
        float value;
        int frame;
    } clicks[] = {{35, 0.5f, 1}, {10, 0.f, 0}, {69, 1.f, 2}, {50, 1.f, 2}, {29, 0.f, 0}};
    for (const auto& c : clicks)
    {
        b.log.clear();
        b.click({20, c.y});
        EXPECT_FLOAT_EQ(sw->getValue(), c.value) << c.y;
        redraw(b);
        EXPECT_EQ(frameAt(b.h.surface(), 20, 40, 3), c.frame) << c.y;
    }
    // Dragged beyond the ends it stays within 0..1, one gesture throughout.
    b.log.clear();
    b.editor.onIdle = [&b] { redraw(b); };
    // Pressed at 65 (value 1), dragged far above (0) and far below (1): the values stay at the
    // ends.
    b.drag({20, 65}, {{20, -40}, {20, 200}});
    EXPECT_EQ(b.log.joined(), "begin4 changed changed changed end4");
    EXPECT_EQ(b.log.values, (std::vector<float>{1.f, 0.f, 1.f}));
    b.editor.onIdle = nullptr;

    // Command-click: the default value.
    b.log.clear();
    // A click with kSuper held sets the default value, 0, and reports it.
    b.click({20, 65}, fxwin::kSuper);
    EXPECT_FLOAT_EQ(sw->getValue(), 0.f);
    EXPECT_EQ(b.log.values, std::vector<float>{0.f});
}

TEST(SwitchTest, VerticalSwitchWithGivenPositions)
{
    // 4 positions over a 40-pixel image (10 pixels each), 5 frames.
    Bench b;
    // Tag 1, 5 frames, a 40-pixel image and 4 positions: each position spans 40 / 4 = 10 pixels
    // and the value steps by 1/3.
    auto* sw =
        new CVerticalSwitch(CRect(0, 0, 10, 40), &b.listener, 1, 5, 40, 4, nullptr, CPoint());
    b.h.frame->addView(sw);
    const struct
    {
        CCoord y;
        float value;
    } clicks[] = {{0, 0.f}, {9, 0.f}, {10, 1.f / 3.f}, {25, 2.f / 3.f}, {39, 1.f}, {40, 1.f}};
    for (const auto& c : clicks)
    {
        b.click({5, c.y});
        EXPECT_FLOAT_EQ(sw->getValue(), c.value) << c.y;
    }
    // One position (or none) cannot divide the value range: 0.
    auto* single =
        new CVerticalSwitch(CRect(20, 0, 30, 40), &b.listener, 2, 1, 40, 1, nullptr, CPoint());
    b.h.frame->addView(single);
    single->setValue(0.7f);
    b.click({25, 30});
    EXPECT_FLOAT_EQ(single->getValue(), 0.f);
}

TEST(SwitchTest, HorizontalSwitchPositionsAcrossTheBitmapWidth)
{
    Bench b(80, 40);
    CBitmap* strip = makeStrip(*b.h.frame, 60, 20, 3);
    // Tag 4, 3 frames, 20 pixels per frame, 3 positions over the 60-pixel width.
    auto* sw =
        new CHorizontalSwitch(CRect(10, 10, 70, 30), &b.listener, 4, 3, 20, 3, strip, CPoint());
    strip->forget();
    b.h.frame->addView(sw);
    b.h.showWindow();
    const struct
    {
        CCoord x;
        float value;
        int frame;
    } clicks[] = {{35, 0.5f, 1}, {10, 0.f, 0}, {69, 1.f, 2}};
    for (const auto& c : clicks)
    {
        b.click({c.x, 20});
        EXPECT_FLOAT_EQ(sw->getValue(), c.value) << c.x;
        redraw(b);
        EXPECT_EQ(frameAt(b.h.surface(), 40, 20, 3), c.frame) << c.x;
    }

    // Frames side by side, each as wide as the control.
    Bench b2(60, 40);
    // A 60 x 20 bitmap painted with the strip's three colours side by side, each 20 pixels wide.
    CBitmap* sideBySide = new CBitmap(*b2.h.frame, 60, 20);
    cairo_t* cr = cairo_create(sideBySide->getHandle());
    for (int i = 0; i < 3; ++i)
    {
        const CColor c = controltest::stripColor(i);
        cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
        cairo_rectangle(cr, i * 20, 0, 20, 20);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // The surface is marked dirty after drawing straight into it.
    cairo_surface_mark_dirty(sideBySide->getHandle());
    // Given only the bitmap, the switch counts three frames from it.
    auto* sw2 = new CHorizontalSwitch(CRect(10, 10, 30, 30), &b2.listener, 5, sideBySide, CPoint());
    sideBySide->forget();
    EXPECT_EQ(sw2->getMaxPositions(), 3);
    b2.h.frame->addView(sw2);
    b2.h.showWindow();
    // The 20-pixel control is split into three positions: x 12 is 2 in, position 0; x 20 is 10 in,
    // position 1; x 29 is 19 in, position 2.
    for (const auto& c : {std::pair<CCoord, int>{12, 0}, {20, 1}, {29, 2}})
    {
        b2.click({c.first, 20});
        redraw(b2);
        EXPECT_EQ(frameAt(b2.h.surface(), 20, 20, 3), c.second) << c.first;
    }
}

TEST(SwitchTest, RockerSwitchRestsAtZeroAfterReleaseAndWheel)
{
    const struct
    {
        const char* name;
        int32_t style;
        CPoint press;
        std::vector<CPoint> path;
        std::vector<float> reported;
    } cases[] = {
        {"horizontal, left half", CRockerSwitch::kHorizontalStyle, {15, 20}, {}, {-1.f, 0.f}},
        {"horizontal, middle", CRockerSwitch::kHorizontalStyle, {20, 20}, {}, {-1.f, 0.f}},
        {"horizontal, right half then out",
         CRockerSwitch::kHorizontalStyle,
         {25, 20},
         {{45, 20}, {12, 12}},
         {1.f, 0.f, -1.f, 0.f}},
        {"vertical, lower half", CRockerSwitch::kVerticalStyle, {20, 25}, {}, {1.f, 0.f}},
        {"vertical, upper half", CRockerSwitch::kVerticalStyle, {20, 11}, {}, {-1.f, 0.f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench b(40, 40);
        // Tag 6, frame height 20, no bitmap.
        auto* rocker = new CRockerSwitch(CRect(10, 10, 30, 30), &b.listener, 6, 20, nullptr,
                                         CPoint(), c.style);
        b.h.frame->addView(rocker);
        // A redraw at every idle pass makes each report a change.
        b.editor.onIdle = [&b] { redraw(b); };
        b.drag(c.press, c.path);
        EXPECT_EQ(b.log.values, c.reported);
        EXPECT_EQ(b.log.entries.front(), "begin6");
        EXPECT_EQ(b.log.entries.back(), "end6");
        EXPECT_FLOAT_EQ(rocker->getValue(), 0.f);
    }

    Bench b(40, 40);
    CBitmap* strip = makeStrip(*b.h.frame, 20, 20, 3);
    auto* rocker = new CRockerSwitch(CRect(10, 10, 30, 30), &b.listener, 6, strip, CPoint());
    strip->forget();
    b.h.frame->addView(rocker);
    b.h.showWindow();
    EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 3), 1); // 0 is the middle frame
    // A wheel step of 1 reports −1 then 0, bracketed by its own begin and end; a step of −1
    // reports 1 then 0.
    b.h.scroll(20, 20, 0, 1);
    EXPECT_EQ(b.log.joined(), "begin6 changed changed end6");
    EXPECT_EQ(b.log.values, (std::vector<float>{-1.f, 0.f}));
    b.log.clear();
    b.h.scroll(20, 20, 0, -1);
    EXPECT_EQ(b.log.values, (std::vector<float>{1.f, 0.f}));
    // The value picks the frame: −1 shows 0, 1 shows 2, 0 the middle frame 1.
    for (const auto& f : {std::pair<float, int>{-1.f, 0}, {1.f, 2}, {0.f, 1}})
    {
        rocker->setValue(f.first);
        redraw(b);
        EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 3), f.second) << f.first;
    }

    // Released with shift still held: the gesture ends with the button.
    b.log.clear();
    b.drag({25, 20}, {}, fxwin::kShift);
    // Pressed right of the middle: 1, then 0 on release, and the gesture closes.
    EXPECT_EQ(b.log.values, (std::vector<float>{1.f, 0.f}));
    EXPECT_EQ(b.log.entries.back(), "end6");

    rocker->setMouseEnabled(false);
    // A disabled rocker does not take the wheel.
    EXPECT_FALSE(rocker->onWheel(nullptr, CPoint(20, 20), 1.f));
}

//-----------------------------------------------------------------------------
// Movie bitmap, movie button, auto animation

TEST(MovieBitmapTest, ShowsTheFrameOfTheValue)
{
    Bench b(40, 40);
    CBitmap* strip = makeStrip(*b.h.frame, 20, 20, 6);
    // Five frames counted from the bitmap, starting one frame down.
    auto* movie = new CMovieBitmap(CRect(10, 10, 30, 30), nullptr, 0, 5, 20, strip, CPoint(0, 20));
    strip->forget();
    b.h.frame->addView(movie);
    b.h.showWindow();
    const struct
    {
        float value, stored;
        int frame;
    } cases[] = {
        {0.f, 0.f, 1}, {0.5f, 0.5f, 3}, {0.37f, 0.37f, 2}, {1.7f, 1.f, 5}, {-0.5f, -0.5f, 1}};
    for (const auto& c : cases)
    {
        movie->setValue(c.value);
        redraw(b);
        EXPECT_FLOAT_EQ(movie->getValue(), c.stored) << c.value;
        EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 6), c.frame) << c.value;
    }
    // Clicks do nothing.
    b.click({20, 20});
    EXPECT_FLOAT_EQ(movie->getValue(), -0.5f);

    // Built without a frame count, the movie reports zero sub-pixmaps.
    CMovieBitmap counted(CRect(0, 0, 10, 10), nullptr, 0, b.h.frame->getBackground(), CPoint());
    EXPECT_EQ(counted.getNumSubPixmaps(), 0);
}

TEST(MovieButtonTest, FollowsTheMouseAndKeepsTheValueAtRelease)
{
    // Pressing inside reports 1, leaving reports 0, coming back 1; the value at the release is
    // kept.
    const struct
    {
        const char* name;
        std::vector<CPoint> path;
        std::vector<float> reported;
        float final;
    } cases[] = {
        {"released inside", {{25, 25}}, {1.f}, 1.f},
        {"released outside", {{45, 25}}, {1.f, 0.f}, 0.f},
        {"out and back", {{45, 25}, {15, 15}}, {1.f, 0.f, 1.f}, 1.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench b(40, 40);
        CBitmap* strip = makeStrip(*b.h.frame, 20, 20, 2);
        auto* button = new CMovieButton(CRect(10, 10, 30, 30), &b.listener, 8, strip, CPoint());
        strip->forget();
        b.h.frame->addView(button);
        b.h.showWindow();
        std::vector<float> held;
        // Records the button state at each idle pass, showing the button as pressed while the drag
        // is tracked.
        b.editor.onIdle = [&]
        {
            held.push_back(button->getButtonState());
            redraw(b);
        };
        b.drag({20, 20}, c.path);
        EXPECT_EQ(b.log.values, c.reported);
        EXPECT_EQ(b.log.entries.front(), "begin8");
        EXPECT_EQ(b.log.entries.back(), "end8");
        EXPECT_FLOAT_EQ(button->getValue(), c.final);
        // After the release the button state is 0, whatever value was kept.
        EXPECT_EQ(button->getButtonState(), 0.f);
        ASSERT_FALSE(held.empty());
        EXPECT_EQ(held.front(), 1.f);
        redraw(b);
        EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 2), c.final != 0.f ? 1 : 0);
    }

#if !FX_GUI_LEGACY
    // A click released before tracking starts toggles once.
    Bench b(40, 40);
    auto* button = new CMovieButton(CRect(10, 10, 30, 30), &b.listener, 8, nullptr, CPoint());
    b.h.frame->addView(button);
    button->setValue(1.f);
    // The value starts at 1, so a single toggle gives 0, inside one gesture.
    b.quickClick({20, 20});
    EXPECT_FLOAT_EQ(button->getValue(), 0.f);
    EXPECT_EQ(b.log.joined(), "begin8 changed end8");
    // Without a bitmap the frame height is the control's, 20.
    EXPECT_EQ(button->getHeightOfOneImage(), 20);
#endif
}

TEST(AutoAnimationTest, ClicksShowAndHideItAndItsOwnerStepsThroughTheFrames)
{
    Bench b(40, 40);
    CBitmap* strip = makeStrip(*b.h.frame, 20, 20, 4);
    // Tag 9; the four frames of the 20-pixel strip are counted from the bitmap.
    auto* anim = new CAutoAnimation(CRect(10, 10, 30, 30), &b.listener, 9, strip, CPoint());
    strip->forget();
    EXPECT_EQ(anim->getNumSubPixmaps(), 4);
    b.h.frame->addView(anim);
    b.h.showWindow();
    EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 4), -1); // hidden: nothing drawn

    // The first click shows the animation and reports once.
    b.click({20, 20});
    EXPECT_TRUE(anim->isWindowOpened());
    EXPECT_EQ(b.log.joined(), "changed");
    redraw(b);
    EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 4), 0);

    // Every frame in turn, wrapping at both ends.
    const int forwards[] = {1, 2, 3, 0, 1};
    for (const int frame : forwards)
    {
        anim->nextPixmap();
        EXPECT_FLOAT_EQ(anim->getValue(), frame * 20.f);
        redraw(b);
        EXPECT_EQ(frameAt(b.h.surface(), 20, 20, 4), frame);
    }
    // Starting from frame 1, previousPixmap goes to 0, wraps to 3, then goes to 2.
    const int backwards[] = {0, 3, 2};
    for (const int frame : backwards)
    {
        anim->previousPixmap();
        EXPECT_FLOAT_EQ(anim->getValue(), frame * 20.f);
    }

    // The next click hides it without telling the listener.
    b.log.clear();
    // This click hides the animation and resets its value to 0, marking it dirty without calling
    // the listener.
    b.click({20, 20});
    EXPECT_FALSE(anim->isWindowOpened());
    EXPECT_FLOAT_EQ(anim->getValue(), 0.f);
    EXPECT_EQ(b.log.joined(), "");
    EXPECT_TRUE(anim->isDirty());
}

} // namespace
