// Draws GrumboChorus's panel art into a folder:
//   bmp10001.png  the panel (its size is the editor's size)
//   bmp10002.png  the Depth and Speed knob, 63 frames, minimum to maximum
//   bmp10003.png  the Mixture knob, likewise
// The knob strips are drawn on pure green (0, 255, 0), which the editor
// makes transparent, so the panel shows around the knobs; their outlines are
// drawn without antialiasing so that no green blends into them. Same bytes
// on every run.
//
// Usage: grumbochorus_art OUTPUT_FOLDER
#include "panel_art.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{

using namespace panel_art;

constexpr const char* kTool = "grumbochorus_art";

constexpr int kPanelWidth = 404;
constexpr int kPanelHeight = 228;

constexpr int kKnobSize = 64;
constexpr int kKnobFrames = 63;

struct Knob
{
    int left, top;
    const char* label;
};

// The knobs' top left corners in the editor.
constexpr Knob kKnobs[] = {
    {42, 118, "DEPTH"},
    {170, 118, "SPEED"},
    {297, 118, "MIXTURE"},
};

constexpr double kKnobRadius = 23.0;

constexpr Colour kPaintTop = rgb(0x2F6E63);
constexpr Colour kPaintBottom = rgb(0x18443D);
constexpr Colour kCream = rgb(0xF1E6C8);
constexpr Colour kGold = rgb(0xE2B857);

// Two sine waves a quarter cycle apart, the chorus's sweep, across the top.
void sweep(cairo_t* cr)
{
    const double left = 28.0;
    const double right = kPanelWidth - 28.0;
    const double mid = 84.0;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int wave = 0; wave < 2; ++wave)
    {
        for (int i = 0; i <= 200; ++i)
        {
            const double x = left + (right - left) * i / 200.0;
            const double phase = 2 * kPi * 2.5 * i / 200.0 + wave * kPi / 2;
            const double y = mid + 6.0 * std::sin(phase);
            if (i == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        cairo_set_line_width(cr, 1.3);
        setColour(cr, wave == 0 ? kCream : kGold, 0.55);
        cairo_stroke(cr);
    }
}

void knobScale(cairo_t* cr, double cx, double cy)
{
    setColour(cr, kCream, 0.85);
    for (int i = 0; i <= 10; ++i)
    {
        const double a = kKnobStartAngle + kKnobRangeAngle * i / 10.0;
        const double dot = (i == 0 || i == 10) ? 1.6 : 1.0;
        cairo_arc(cr, cx + (kKnobRadius + 6.0) * std::cos(a),
                  cy - (kKnobRadius + 6.0) * std::sin(a), dot, 0, 2 * kPi);
        cairo_fill(cr);
    }
}

void drawPanel(cairo_t* cr)
{
    setVerticalGradient(cr, kPanelHeight, kPaintTop, kPaintBottom);
    cairo_paint(cr);

    // Sparkle in the paint.
    Lcg random(0x43A0F00Du);
    for (int i = 0; i < 900; ++i)
    {
        const double x = random.next() * kPanelWidth;
        const double y = random.next() * kPanelHeight;
        cairo_rectangle(cr, std::floor(x), std::floor(y), 1, 1);
        cairo_set_source_rgba(cr, 1.0, 0.95, 0.8, 0.05 + random.next() * 0.08);
        cairo_fill(cr);
    }

    roundedRect(cr, 6.5, 6.5, kPanelWidth - 13, kPanelHeight - 13, 9);
    setColour(cr, kGold, 0.7);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    for (const double x : {16.0, kPanelWidth - 17.0})
        for (const double y : {16.0, kPanelHeight - 17.0})
            screw(cr, x, y);

    useFont(cr, 28.0, true, true);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    centredText(cr, "GRUMBO", kPanelWidth / 2.0 + 1, 50, 4.0);
    setColour(cr, kCream);
    centredText(cr, "GRUMBO", kPanelWidth / 2.0, 49, 4.0);
    useFont(cr, 9.0, true);
    setColour(cr, kGold);
    centredText(cr, "STEREO CHORUS", kPanelWidth / 2.0, 66, 4.0);
    sweep(cr);

    for (const Knob& knob : kKnobs)
    {
        const double cx = knob.left + kKnobSize / 2.0;
        const double cy = knob.top + kKnobSize / 2.0;
        knobScale(cr, cx, cy);
        useFont(cr, 8.5, true);
        setColour(cr, kCream);
        centredText(cr, knob.label, cx, knob.top + kKnobSize + 18, 1.5);
    }
}

// One knob at value 0..1 on green; `gold` picks the Mixture knob's cap.
void drawKnob(cairo_t* cr, double value, bool gold)
{
    cairo_set_source_rgb(cr, 0.0, 1.0, 0.0);
    cairo_paint(cr);
    const double c = kKnobSize / 2.0;
    const double r = kKnobRadius;

    // The outline in one hard-edged fill; everything else stays inside it.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_arc(cr, c, c, r, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.07, 0.07, 0.07);
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);

    cairo_pattern_t* cap = cairo_pattern_create_radial(c - 6, c - 7, 2, c, c, r - 2);
    if (gold)
    {
        cairo_pattern_add_color_stop_rgb(cap, 0.0, 0.98, 0.88, 0.60);
        cairo_pattern_add_color_stop_rgb(cap, 1.0, 0.55, 0.40, 0.12);
    }
    else
    {
        cairo_pattern_add_color_stop_rgb(cap, 0.0, 0.97, 0.94, 0.86);
        cairo_pattern_add_color_stop_rgb(cap, 1.0, 0.55, 0.52, 0.46);
    }
    cairo_arc(cr, c, c, r - 2.5, 0, 2 * kPi);
    cairo_set_source(cr, cap);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);

    const double a = kKnobStartAngle + kKnobRangeAngle * value;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 3.0);
    cairo_set_source_rgb(cr, 0.10, 0.10, 0.10);
    cairo_move_to(cr, c + 7.0 * std::cos(a), c - 7.0 * std::sin(a));
    cairo_line_to(cr, c + (r - 6.0) * std::cos(a), c - (r - 6.0) * std::sin(a));
    cairo_stroke(cr);
}

} // namespace

int main(int argc, char** argv)
{
    return generatorMain(
        argc, argv, kTool,
        [](const std::string& folder)
        {
            cairo_surface_t* panel =
                writePicture(kPanelWidth, kPanelHeight, folder + "bmp10001.png", kTool, drawPanel);
            if (!panel)
                return false;
            cairo_surface_destroy(panel);
            bool ok = true;
            for (const bool gold : {false, true})
                ok = ok && writeFrames(kKnobSize, kKnobSize, kKnobFrames,
                                       folder + (gold ? "bmp10003.png" : "bmp10002.png"), kTool,
                                       [gold](cairo_t* frame, int i)
                                       { drawKnob(frame, i / double(kKnobFrames - 1), gold); });
            return ok;
        });
}
