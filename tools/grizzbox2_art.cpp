// Draws Grizzbox2's panel art into a folder:
//   bmp10001.png  the pedal face (its size is the editor's size)
//   bmp10002.png  "Fuzz Amt" knob, 33 frames of 70 x 70, minimum to maximum
//   bmp10003.png  "Filter" knob, likewise
//   bmp10004.png  "Output" knob, likewise
//   bmp10005.png  the splash picture shown over the face
//   bmp10006.png  stomp switch, 4 frames of 51 x 63: off, on, off pressed,
//                 on pressed
// Every picture is opaque. The strips carry the part of the face under their
// control, so a control redraws cleanly over itself. The output is the same,
// byte for byte, on every run: the paint texture comes from a fixed seed and
// the text is drawn without hinting.
//
// Usage: grizzbox2_art OUTPUT_FOLDER
#include "panel_art.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{

using namespace panel_art;

constexpr const char* kTool = "grizzbox2_art";

constexpr int kPanelWidth = 299;
constexpr int kPanelHeight = 244;
// The face of the pedal; the strip below it holds the maker's name and the
// hot spot that shows the splash, which covers exactly the face.
constexpr int kFaceHeight = 224;

constexpr int kKnobSize = 70;
constexpr int kKnobFrames = 33;
constexpr int kSwitchWidth = 51;
constexpr int kSwitchHeight = 63;
constexpr int kSwitchFrames = 4;

struct Knob
{
    Box box;
    const char* label;
    const char* file;
};

// The editor's control rectangles.
constexpr Knob kKnobs[] = {
    {{40, 29, 110, 99}, "Fuzz Amt", "bmp10002.png"},
    {{113, 18, 183, 88}, "Filter", "bmp10003.png"},
    {{184, 8, 254, 78}, "Output", "bmp10004.png"},
};
constexpr Box kStomp{152, 96, 203, 159};
constexpr Box kHotSpot{257, 230, 294, 244};

constexpr Colour kPaintTop = rgb(0xD8702A);
constexpr Colour kPaintBottom = rgb(0xA94813);
constexpr Colour kInk = rgb(0x2B1607);
constexpr Colour kCream = rgb(0xF4E9D2);
constexpr Colour kFloor = rgb(0x17120F);
constexpr Colour kSplashTop = rgb(0x2E1F16);
constexpr Colour kSplashBottom = rgb(0x120C09);

// The printed scale around a knob: eleven ticks, the ends longer.
void knobScale(cairo_t* cr, const Box& box)
{
    const double cx = box.centreX();
    const double cy = box.centreY();
    setColour(cr, kInk);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i <= 10; ++i)
    {
        const double a = kKnobStartAngle + kKnobRangeAngle * i / 10.0;
        const bool major = i == 0 || i == 5 || i == 10;
        const double inner = 27.0;
        const double outer = major ? 33.0 : 31.0;
        cairo_set_line_width(cr, major ? 1.8 : 1.2);
        cairo_move_to(cr, cx + inner * std::cos(a), cy - inner * std::sin(a));
        cairo_line_to(cr, cx + outer * std::cos(a), cy - outer * std::sin(a));
        cairo_stroke(cr);
    }
}

void drawFace(cairo_t* cr)
{
    setColour(cr, kFloor);
    cairo_paint(cr);

    // The enclosure, in a hammered orange finish.
    roundedRect(cr, 2, 2, kPanelWidth - 4, kFaceHeight - 3, 11);
    setVerticalGradient(cr, kFaceHeight, kPaintTop, kPaintBottom);
    cairo_fill_preserve(cr);

    cairo_save(cr);
    cairo_clip(cr);
    Lcg random(0x6B1D2F11u);
    for (int i = 0; i < 1400; ++i)
    {
        const double x = random.next() * kPanelWidth;
        const double y = random.next() * kFaceHeight;
        const double r = 0.8 + random.next() * 2.2;
        const bool light = random.next() < 0.5;
        cairo_arc(cr, x, y, r, 0, 2 * kPi);
        if (light)
            cairo_set_source_rgba(cr, 1.0, 0.92, 0.75, 0.07);
        else
            cairo_set_source_rgba(cr, 0.25, 0.08, 0.0, 0.08);
        cairo_fill(cr);
    }
    cairo_restore(cr);

    // Bevel: a light upper edge, a dark rim.
    roundedRect(cr, 3.5, 3.5, kPanelWidth - 7, kFaceHeight - 6, 10);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 1.0, 0.9, 0.7, 0.35);
    cairo_stroke(cr);
    roundedRect(cr, 2.5, 2.5, kPanelWidth - 5, kFaceHeight - 4, 11);
    cairo_set_source_rgba(cr, 0.1, 0.03, 0.0, 0.9);
    cairo_stroke(cr);

    for (const double x : {12.0, kPanelWidth - 13.0})
        for (const double y : {12.0, kFaceHeight - 13.0})
            screw(cr, x, y);

    for (const Knob& knob : kKnobs)
    {
        knobScale(cr, knob.box);
        setColour(cr, kInk);
        useFont(cr, 9.0, true);
        centredText(cr, knob.label, knob.box.centreX(), knob.box.bottom + 7, 0.4);
    }

    // Title, left of the switch.
    useFont(cr, 23.0, true, true);
    setColour(cr, kCream, 0.55);
    centredText(cr, "GRIZZBOX", 80.5, 168.5, 0.5);
    setColour(cr, kInk);
    centredText(cr, "GRIZZBOX", 80, 167, 0.5);
    useFont(cr, 9.5, true);
    centredText(cr, "FUZZ", 80, 185, 5.0);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, 28, 181.5);
    cairo_line_to(cr, 54, 181.5);
    cairo_move_to(cr, 106, 181.5);
    cairo_line_to(cr, 132, 181.5);
    cairo_stroke(cr);

    // The big "2", right of the switch, in a printed ring.
    const double ex = 250.0;
    const double ey = 150.0;
    cairo_arc(cr, ex, ey, 29.0, 0, 2 * kPi);
    setColour(cr, kInk);
    cairo_fill(cr);
    cairo_arc(cr, ex, ey, 25.5, 0, 2 * kPi);
    cairo_set_line_width(cr, 1.2);
    setColour(cr, kPaintTop);
    cairo_stroke(cr);
    useFont(cr, 40.0, true);
    setColour(cr, kPaintTop);
    cairo_text_extents_t two;
    cairo_text_extents(cr, "2", &two);
    cairo_move_to(cr, ex - two.x_bearing - two.width / 2, ey - two.y_bearing - two.height / 2);
    cairo_show_text(cr, "2");

    // Under the switch.
    setColour(cr, kInk);
    useFont(cr, 8.0, true);
    centredText(cr, "STOMP", kStomp.centreX(), kStomp.bottom + 13, 1.6);
    cairo_move_to(cr, kStomp.centreX() - 4, kStomp.bottom + 17);
    cairo_line_to(cr, kStomp.centreX() + 4, kStomp.bottom + 17);
    cairo_line_to(cr, kStomp.centreX(), kStomp.bottom + 22);
    cairo_close_path(cr);
    cairo_fill(cr);

    // The floor strip: the maker, and the badge that shows the splash.
    useFont(cr, 8.0, true);
    cairo_set_source_rgb(cr, 0.55, 0.50, 0.45);
    cairo_move_to(cr, 10, kPanelHeight - 7);
    cairo_show_text(cr, "VELKORSONIC, INC.");
    roundedRect(cr, kHotSpot.left + 1.5, kHotSpot.top + 1.5, kHotSpot.right - kHotSpot.left - 3,
                kHotSpot.bottom - kHotSpot.top - 3, 3);
    cairo_set_source_rgb(cr, 0.25, 0.20, 0.17);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.62, 0.54, 0.46);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    useFont(cr, 6.5, true);
    setColour(cr, kCream);
    centredText(cr, "ABOUT", kHotSpot.centreX(), kHotSpot.bottom - 4.5, 0.3);
}

// One knob at value 0..1, centred in a 70 x 70 frame whose origin is the
// current origin.
void drawKnob(cairo_t* cr, double value)
{
    const double c = kKnobSize / 2.0;

    // Soft shadow, lower right.
    for (int i = 0; i < 4; ++i)
    {
        cairo_arc(cr, c + 2.0, c + 3.0, 25.5 - i, 0, 2 * kPi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
        cairo_fill(cr);
    }

    // Skirt with a knurled edge.
    cairo_pattern_t* skirt = cairo_pattern_create_linear(c - 24, c - 24, c + 24, c + 24);
    cairo_pattern_add_color_stop_rgb(skirt, 0.0, 0.30, 0.29, 0.28);
    cairo_pattern_add_color_stop_rgb(skirt, 1.0, 0.04, 0.04, 0.04);
    cairo_arc(cr, c, c, 24.0, 0, 2 * kPi);
    cairo_set_source(cr, skirt);
    cairo_fill(cr);
    cairo_pattern_destroy(skirt);
    cairo_set_line_width(cr, 1.0);
    for (int i = 0; i < 60; ++i)
    {
        const double a = 2 * kPi * i / 60.0;
        cairo_move_to(cr, c + 19.5 * std::cos(a), c - 19.5 * std::sin(a));
        cairo_line_to(cr, c + 23.5 * std::cos(a), c - 23.5 * std::sin(a));
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_stroke(cr);

    // Cap, lit from the upper left.
    cairo_pattern_t* cap = cairo_pattern_create_radial(c - 6, c - 7, 2, c, c, 18);
    cairo_pattern_add_color_stop_rgb(cap, 0.0, 0.36, 0.35, 0.34);
    cairo_pattern_add_color_stop_rgb(cap, 1.0, 0.08, 0.08, 0.08);
    cairo_arc(cr, c, c, 18.0, 0, 2 * kPi);
    cairo_set_source(cr, cap);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(cap);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_stroke(cr);

    // Pointer.
    const double a = kKnobStartAngle + kKnobRangeAngle * value;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 3.0);
    setColour(cr, kCream);
    cairo_move_to(cr, c + 6.0 * std::cos(a), c - 6.0 * std::sin(a));
    cairo_line_to(cr, c + 22.0 * std::cos(a), c - 22.0 * std::sin(a));
    cairo_stroke(cr);
}

// The stomp switch in a 51 x 63 frame: status light above a footswitch.
void drawSwitch(cairo_t* cr, bool on, bool pressed)
{
    const double x = kSwitchWidth / 2.0;
    const double ly = 9.0;

    // Light: a chrome bezel and a red lens.
    cairo_arc(cr, x, ly, 6.3, 0, 2 * kPi);
    cairo_pattern_t* bezel = cairo_pattern_create_linear(x - 6, ly - 6, x + 6, ly + 6);
    cairo_pattern_add_color_stop_rgb(bezel, 0.0, 0.95, 0.95, 0.92);
    cairo_pattern_add_color_stop_rgb(bezel, 1.0, 0.35, 0.35, 0.33);
    cairo_set_source(cr, bezel);
    cairo_fill(cr);
    cairo_pattern_destroy(bezel);
    if (on)
    {
        cairo_pattern_t* glow = cairo_pattern_create_radial(x, ly, 0, x, ly, 12);
        cairo_pattern_add_color_stop_rgba(glow, 0.0, 1.0, 0.35, 0.2, 0.55);
        cairo_pattern_add_color_stop_rgba(glow, 1.0, 1.0, 0.35, 0.2, 0.0);
        cairo_arc(cr, x, ly, 12.0, 0, 2 * kPi);
        cairo_set_source(cr, glow);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
    }
    cairo_pattern_t* lens = cairo_pattern_create_radial(x - 1.5, ly - 1.5, 0.5, x, ly, 4.5);
    if (on)
    {
        cairo_pattern_add_color_stop_rgb(lens, 0.0, 1.0, 0.85, 0.75);
        cairo_pattern_add_color_stop_rgb(lens, 0.5, 1.0, 0.22, 0.12);
        cairo_pattern_add_color_stop_rgb(lens, 1.0, 0.75, 0.05, 0.02);
    }
    else
    {
        cairo_pattern_add_color_stop_rgb(lens, 0.0, 0.55, 0.25, 0.22);
        cairo_pattern_add_color_stop_rgb(lens, 1.0, 0.22, 0.03, 0.02);
    }
    cairo_arc(cr, x, ly, 4.5, 0, 2 * kPi);
    cairo_set_source(cr, lens);
    cairo_fill(cr);
    cairo_pattern_destroy(lens);

    // Footswitch: a hexagonal nut around a chrome plunger.
    const double sy = 39.0;
    cairo_arc(cr, x + 1.5, sy + 2.5, 19.5, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_fill(cr);
    for (int i = 0; i < 6; ++i)
    {
        const double a = kPi / 6 + i * kPi / 3;
        const double px = x + 19.0 * std::cos(a);
        const double py = sy + 19.0 * std::sin(a);
        if (i == 0)
            cairo_move_to(cr, px, py);
        else
            cairo_line_to(cr, px, py);
    }
    cairo_close_path(cr);
    cairo_pattern_t* nut = cairo_pattern_create_linear(x - 18, sy - 18, x + 18, sy + 18);
    cairo_pattern_add_color_stop_rgb(nut, 0.0, 0.90, 0.90, 0.88);
    cairo_pattern_add_color_stop_rgb(nut, 0.5, 0.62, 0.62, 0.60);
    cairo_pattern_add_color_stop_rgb(nut, 1.0, 0.30, 0.30, 0.29);
    cairo_set_source(cr, nut);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(nut);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    // The plunger sits lower and darker while it is pressed.
    const double py = sy + (pressed ? 1.5 : 0.0);
    const double r = pressed ? 10.5 : 12.0;
    cairo_arc(cr, x, py, r + 1.5, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    cairo_pattern_t* plunger = cairo_pattern_create_radial(x - 4, py - 5, 1, x, py, r);
    const double shine = pressed ? 0.70 : 1.0;
    cairo_pattern_add_color_stop_rgb(plunger, 0.0, shine, shine, shine * 0.98);
    cairo_pattern_add_color_stop_rgb(plunger, 0.6, 0.62 * shine, 0.62 * shine, 0.60 * shine);
    cairo_pattern_add_color_stop_rgb(plunger, 1.0, 0.30 * shine, 0.30 * shine, 0.29 * shine);
    cairo_arc(cr, x, py, r, 0, 2 * kPi);
    cairo_set_source(cr, plunger);
    cairo_fill(cr);
    cairo_pattern_destroy(plunger);
    cairo_arc(cr, x, py, r * 0.55, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

void drawSplash(cairo_t* cr)
{
    setVerticalGradient(cr, kFaceHeight, kSplashTop, kSplashBottom);
    cairo_paint(cr);

    roundedRect(cr, 6.5, 6.5, kPanelWidth - 13, kFaceHeight - 13, 8);
    setColour(cr, kPaintTop);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);

    const double x = kPanelWidth / 2.0;
    useFont(cr, 36.0, true, true);
    setColour(cr, kCream);
    centredText(cr, "GRIZZBOX 2", x, 62, 0.8);
    useFont(cr, 10.0, true);
    setColour(cr, kPaintTop);
    centredText(cr, "FUZZ", x, 82, 6.0);

    useFont(cr, 9.5, false);
    setColour(cr, kCream, 0.85);
    centredText(cr, "Drive into a measured clipping curve,", x, 112);
    centredText(cr, "an output level, a resonant low-pass", x, 126);
    centredText(cr, "tone filter and a stomp switch.", x, 140);

    useFont(cr, 11.0, true);
    setColour(cr, kCream);
    centredText(cr, "Velkorsonic, Inc.", x, 172);
    useFont(cr, 9.0, false);
    setColour(cr, kCream, 0.7);
    centredText(cr, "Version 1.0", x, 187);
    useFont(cr, 7.5, false);
    setColour(cr, kCream, 0.45);
    centredText(cr, "click to close", x, 208);
}

} // namespace

int main(int argc, char** argv)
{
    return generatorMain(
        argc, argv, kTool,
        [](const std::string& folder)
        {
            cairo_surface_t* face =
                writePicture(kPanelWidth, kPanelHeight, folder + "bmp10001.png", kTool, drawFace);
            if (!face)
                return false;
            bool ok = true;
            for (const Knob& knob : kKnobs)
                ok = ok && writeStrip(face, knob.box, kKnobFrames, folder + knob.file, kTool,
                                      [](cairo_t* frame, int i) {
                                          drawKnob(frame, i / static_cast<double>(kKnobFrames - 1));
                                      });

            cairo_surface_t* splash =
                writePicture(kPanelWidth, kFaceHeight, folder + "bmp10005.png", kTool, drawSplash);
            ok = ok && splash;
            if (splash)
                cairo_surface_destroy(splash);

            static_assert(kStomp.right - kStomp.left == kSwitchWidth);
            static_assert(kStomp.bottom - kStomp.top == kSwitchHeight);
            ok = ok &&
                 writeStrip(face, kStomp, kSwitchFrames, folder + "bmp10006.png", kTool,
                            [](cairo_t* frame, int i) { drawSwitch(frame, i % 2 == 1, i >= 2); });
            cairo_surface_destroy(face);
            return ok;
        });
}
