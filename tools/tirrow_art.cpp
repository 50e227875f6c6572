// Draws Tirrow's panel art into a folder:
//   bmp00128.png  the panel (its size is the editor's size)
//   bmp00129.png  the status line's background
//   bmp00130.png  cutoff knob, 61 frames of 80 pixels, minimum to maximum
//   bmp00131.png  resonance knob, likewise
//   bmp00132.png  drive knob, likewise
//   bmp00133.png ... bmp00137.png  the low-pass, band-pass, high-pass, notch
//                 and peak switches: off above, on below
//   bmp00138.png  the maker's logo button: at rest above, pressed below
// Every picture is opaque; the strips carry the panel under their control,
// so a control redraws cleanly over itself. Same bytes on every run.
//
// Usage: tirrow_art OUTPUT_FOLDER
#include "panel_art.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{

using namespace panel_art;

constexpr const char* kTool = "tirrow_art";

// Every Box below is in these panel pixels. All control boxes lie inside 330 × 236, because the
// strips copy their background from this picture.
constexpr int kPanelWidth = 330;
constexpr int kPanelHeight = 236;

// Frame i is drawn at value i / 60. Frame 0 is the minimum, frame 60 the maximum, and frame 30 has
// value 0.5, which puts the pointer at 1.25π − 0.75π = π/2, straight up.
constexpr int kKnobFrames = 61;

// A control's rectangle on the panel, its printed legend and the strip's file name inside the
// output folder.
struct Control
{
    Box box;
    const char* label;
    const char* file;
};

// The editor's control rectangles.
constexpr Box kStatusLine{61, 126, 185, 140};
// All three boxes are 80 high, but they are 58, 57 and 78 wide. drawKnob centres the knob in
// whatever width it is given.
constexpr Control kKnobs[] = {
    {{114, 142, 172, 222}, "CUTOFF", "bmp00130.png"},
    {{174, 142, 231, 222}, "RESO", "bmp00131.png"},
    {{234, 142, 312, 222}, "DRIVE", "bmp00132.png"},
};
// The switches sit edge to edge from 190 to 282, each 23 high; BP is 16 wide and the others 19.
// drawPanel spans the RESPONSE rule from the first entry's left to the fifth's right, so the order
// matters.
constexpr Control kSwitches[] = {
    {{190, 119, 209, 142}, "LP", "bmp00133.png"}, {{209, 119, 225, 142}, "BP", "bmp00134.png"},
    {{225, 119, 244, 142}, "HP", "bmp00135.png"}, {{244, 119, 263, 142}, "NT", "bmp00136.png"},
    {{263, 119, 282, 142}, "PK", "bmp00137.png"},
};
// 76 × 17. drawLogo draws at its own origin with these sizes, and the panel's small print is
// centred on its centre, x 57.
constexpr Box kLogo{19, 149, 95, 166};

// The knob's centre in its 80-pixel frame, and its radius.
constexpr double kKnobCentreY = 34.0;
// With centre 34 and radius 20, the disc runs from 14 to 54 in the 80-pixel frame. The end ticks
// reach 28 from the centre, so 6 to 62, and the label baseline sits at 74.
constexpr double kKnobRadius = 20.0;

constexpr Colour kPanelTop = rgb(0x3A4A55);
constexpr Colour kPanelBottom = rgb(0x1E272E);
constexpr Colour kLegend = rgb(0xC9D6DD);
constexpr Colour kAccent = rgb(0x5FD3E6);
constexpr Colour kScreen = rgb(0x0C1114);

// The printed scale around a knob.
void knobScale(cairo_t* cr, double cx, double cy)
{
    // The scale has 11 ticks at tenths of the travel. The sine is subtracted because cairo's y
    // runs downwards. Ticks start 3.5 outside the knob's radius, so the knob disc and its offset
    // shadow in the strips stay clear of them.
    setColour(cr, kLegend, 0.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i <= 10; ++i)
    {
        const double a = kKnobStartAngle + kKnobRangeAngle * i / 10.0;
        const bool major = i == 0 || i == 10;
        // Each tick is stroked on its own because the end ticks are wider (1.6) and longer (out to
        // 28 instead of 26).
        cairo_set_line_width(cr, major ? 1.6 : 1.0);
        const double inner = kKnobRadius + 3.5;
        const double outer = kKnobRadius + (major ? 8.0 : 6.0);
        cairo_move_to(cr, cx + inner * std::cos(a), cy - inner * std::sin(a));
        cairo_line_to(cr, cx + outer * std::cos(a), cy - outer * std::sin(a));
        cairo_stroke(cr);
    }
}

// A response curve in a small box, as decoration of the title.
void responseCurve(cairo_t* cr, double x, double y, double w, double h)
{
    roundedRect(cr, x, y, w, h, 4);
    setColour(cr, kScreen);
    // One path gives both the dark fill and, preserved, the faint border.
    cairo_fill_preserve(cr);
    setColour(cr, kLegend, 0.35);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    // A resonant low-pass: flat, a peak, then falling at 12 dB per octave.
    cairo_save(cr);
    // The clip is inset 2 pixels inside the box and undone by the restore. The curve's tail needs
    // it, because it falls below the box.
    cairo_rectangle(cr, x + 2, y + 2, w - 4, h - 4);
    cairo_clip(cr);
    const double q = 3.0;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i <= 100; ++i)
        {
            // f runs log-spaced from 10^-1.5 (about 0.032) to 10 times the cutoff over 101 points.
            // The gain is |1 / (1 − f² + j f / q)|. At f = 1 the real part vanishes and the gain
            // is q = 3, about +9.5 dB. At f = 10 it is about 1/99, near −40 dB.
            const double f = std::pow(10.0, -1.5 + 2.5 * i / 100.0); // relative to cutoff
            const double re = 1.0 - f * f;
            const double im = f / q;
            const double gain = 1.0 / std::sqrt(re * re + im * im);
            const double db = 20.0 * std::log10(gain);
            const double px = x + 4 + (w - 8) * i / 100.0;
            // 0 dB sits at 45% of the box height, with h/40 pixels per dB. With h 62 the +9.5 dB
            // peak is about 14.7 pixels above that line. −40 dB lands about 1.45h down, past the
            // bottom, where the clip cuts it.
            const double py = y + h * 0.45 - db * (h / 40.0);
            if (i == 0)
                cairo_move_to(cr, px, py);
            else
                cairo_line_to(cr, px, py);
        }
        // The same curve is stroked twice: first wide and faint as a glow, then thin and solid on
        // top.
        if (pass == 0)
        {
            cairo_set_line_width(cr, 4.0);
            setColour(cr, kAccent, 0.18);
        }
        else
        {
            cairo_set_line_width(cr, 1.4);
            setColour(cr, kAccent);
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void drawPanel(cairo_t* cr)
{
    setVerticalGradient(cr, kPanelHeight, kPanelTop, kPanelBottom);
    cairo_paint(cr);

    // Brushed finish: faint horizontal streaks.
    Lcg random(0x7112A0D5u);
    cairo_set_line_width(cr, 1.0);
    for (int i = 0; i < 500; ++i)
    {
        // The fixed seed gives the same streaks on every run. Each streak draws four numbers in
        // order: row, x, length, alpha. Any change to that order or count moves every later
        // streak. Flooring and adding 0.5 keeps a 1-wide line on a single pixel row.
        const double y = std::floor(random.next() * kPanelHeight) + 0.5;
        const double x = random.next() * kPanelWidth;
        const double length = 20.0 + random.next() * 90.0;
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + length, y);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.015 + random.next() * 0.02);
        cairo_stroke(cr);
    }

    // Edges.
    cairo_rectangle(cr, 0.5, 0.5, kPanelWidth - 1, kPanelHeight - 1);
    // The half-pixel offsets put this light outline on the outermost pixel ring and the dark one
    // on the ring inside it, giving a bevelled edge.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    cairo_stroke(cr);
    cairo_rectangle(cr, 1.5, 1.5, kPanelWidth - 3, kPanelHeight - 3);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_stroke(cr);
    // One screw sits 10 pixels in from each corner: x 10 and 319, y 10 and 225.
    for (const double x : {10.0, kPanelWidth - 11.0})
        for (const double y : {10.0, kPanelHeight - 11.0})
            screw(cr, x, y);

    // Title.
    useFont(cr, 30.0, true, true);
    // A dark copy one pixel down and right serves as the shadow for the lighter title drawn over
    // it.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    centredText(cr, "TIRROW", 96, 53, 3.0);
    setColour(cr, kLegend);
    centredText(cr, "TIRROW", 95, 52, 3.0);
    useFont(cr, 8.0, true);
    setColour(cr, kAccent);
    centredText(cr, "STATE VARIABLE FILTER", 95, 68, 1.6);
    // The 122-wide box spans 190 to 312, lining up with the first switch's left edge and the DRIVE
    // knob's right edge.
    responseCurve(cr, 190, 22, 122, 62);

    // The response switches' legend.
    useFont(cr, 7.0, true);
    setColour(cr, kLegend);
    for (const Control& s : kSwitches)
        centredText(cr, s.label, s.box.centreX(), s.box.top - 4);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, kLegend, 0.5);
    // The rule sits on the pixel row at 104 and runs from 190 to 282. RESPONSE is centred over it
    // at 236.
    cairo_move_to(cr, kSwitches[0].box.left, 104.5);
    cairo_line_to(cr, kSwitches[4].box.right, 104.5);
    cairo_stroke(cr);
    useFont(cr, 6.5, true);
    setColour(cr, kLegend, 0.8);
    centredText(cr, "RESPONSE", (kSwitches[0].box.left + kSwitches[4].box.right) / 2.0, 101, 1.2);

    // A bezel around the status line.
    roundedRect(cr, kStatusLine.left - 3.5, kStatusLine.top - 3.5, kStatusLine.width() + 7,
                kStatusLine.height() + 7, 3);
    // The bezel reaches 3.5 beyond the status line on every side. bmp00129 is made at exactly the
    // status line's 124 × 14, so this ring stays outside it.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_fill_preserve(cr);
    setColour(cr, kLegend, 0.3);
    cairo_stroke(cr);

    useFont(cr, 6.5, true);
    setColour(cr, kLegend, 0.6);
    centredText(cr, "MIDI CC 50 - 57", kLogo.centreX(), 192, 0.8);
    centredText(cr, "DOUBLE SAMPLED", kLogo.centreX(), 203, 0.8);

    for (const Control& knob : kKnobs)
    {
        // The scale's centre is the box top plus 34, the same point drawKnob uses inside the
        // frame, so the panel's ticks and the strip's knob line up. For CUTOFF that is (143, 176),
        // with the label baseline at 216.
        knobScale(cr, knob.box.centreX(), knob.box.top + kKnobCentreY);
        useFont(cr, 7.5, true);
        setColour(cr, kLegend);
        centredText(cr, knob.label, knob.box.centreX(), knob.box.bottom - 6, 1.0);
    }
}

// One knob at value 0..1 in a frame of the given width, 80 pixels high.
void drawKnob(cairo_t* cr, double width, double value)
{
    // Half the frame width matches knob.box.centreX() on the panel. For the 57-wide RESO frame
    // this is a fractional 28.5.
    const double cx = width / 2.0;
    const double cy = kKnobCentreY;
    const double r = kKnobRadius;

    cairo_arc(cr, cx + 1.5, cy + 2.5, r + 0.5, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);

    // The body has a vertical gradient from light to dark. The cap drawn next is 3 smaller with an
    // off-centre highlight, leaving a 3-pixel rim of body showing.
    cairo_pattern_t* body = cairo_pattern_create_linear(cx, cy - r, cx, cy + r);
    cairo_pattern_add_color_stop_rgb(body, 0.0, 0.80, 0.82, 0.84);
    cairo_pattern_add_color_stop_rgb(body, 1.0, 0.36, 0.38, 0.40);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_set_source(cr, body);
    cairo_fill(cr);
    cairo_pattern_destroy(body);

    cairo_pattern_t* cap = cairo_pattern_create_radial(cx - 4, cy - 5, 1, cx, cy, r - 3);
    cairo_pattern_add_color_stop_rgb(cap, 0.0, 0.72, 0.74, 0.76);
    cairo_pattern_add_color_stop_rgb(cap, 1.0, 0.50, 0.52, 0.54);
    cairo_arc(cr, cx, cy, r - 3, 0, 2 * kPi);
    cairo_set_source(cr, cap);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);

    // Value 0 gives 225°, pointing lower left; value 1 gives −45°, lower right. The pointer runs
    // from 5 to 16 pixels out from the centre.
    const double a = kKnobStartAngle + kKnobRangeAngle * value;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2.6);
    setColour(cr, kScreen);
    cairo_move_to(cr, cx + 5.0 * std::cos(a), cy - 5.0 * std::sin(a));
    cairo_line_to(cr, cx + (r - 4.0) * std::cos(a), cy - (r - 4.0) * std::sin(a));
    cairo_stroke(cr);
}

// A small push switch with a light; `on` lights it.
void drawSwitch(cairo_t* cr, double width, double height, bool on)
{
    // The 1.5 inset keeps the 1-pixel outline inside the frame. A 19 × 23 frame gives a 16 × 20
    // cap.
    roundedRect(cr, 1.5, 1.5, width - 3, height - 3, 2.5);
    cairo_pattern_t* cap = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(cap, 0.0, 0.30, 0.34, 0.37);
    cairo_pattern_add_color_stop_rgb(cap, 1.0, 0.12, 0.14, 0.16);
    cairo_set_source(cr, cap);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(cap);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    const double lx = width / 2.0;
    const double ly = height / 2.0;
    if (on)
    {
        // The glow goes down before the lamp, so the lamp covers its centre. writeFrames' clip
        // keeps its 7-pixel radius inside the frame.
        cairo_pattern_t* glow = cairo_pattern_create_radial(lx, ly, 0, lx, ly, 7);
        cairo_pattern_add_color_stop_rgba(glow, 0.0, kAccent.r, kAccent.g, kAccent.b, 0.6);
        cairo_pattern_add_color_stop_rgba(glow, 1.0, kAccent.r, kAccent.g, kAccent.b, 0.0);
        cairo_arc(cr, lx, ly, 7, 0, 2 * kPi);
        cairo_set_source(cr, glow);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
    }
    cairo_arc(cr, lx, ly, 3.2, 0, 2 * kPi);
    if (on)
        cairo_set_source_rgb(cr, 0.80, 0.97, 1.0);
    else
        cairo_set_source_rgb(cr, 0.10, 0.22, 0.25);
    cairo_fill(cr);
}

void drawStatusBackground(cairo_t* cr)
{
    // This frame is made with writeFrames, not writeStrip, so it carries no panel and is fully the
    // screen colour. A faint band over the top 7 rows gives it a sheen.
    setColour(cr, kScreen);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.04);
    cairo_rectangle(cr, 0, 0, kStatusLine.width(), kStatusLine.height() / 2.0);
    cairo_fill(cr);
}

void drawLogo(cairo_t* cr, bool pressed)
{
    const double w = kLogo.width();
    const double h = kLogo.height();
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
    // Pressing swaps the colours: an accent fill with dark text instead of a dark fill with accent
    // text. The outline stays the same in both.
    setColour(cr, pressed ? kAccent : kScreen);
    cairo_fill_preserve(cr);
    setColour(cr, kAccent, 0.7);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    useFont(cr, 9.0, true);
    if (pressed)
        setColour(cr, kScreen);
    else
        setColour(cr, kAccent);
    centredText(cr, "QUORLIN", w / 2.0, h - 5, 1.6);
}

// A two-frame strip for the control at `box`: the first frame above.
template <typename DrawFrame>
bool writeTwoFrames(cairo_surface_t* panel, const Box& box, const std::string& path,
                    DrawFrame drawFrame)
{
    // The count is fixed at two. Frame 0 (i 0) is the upper frame, off or at rest; frame 1 is the
    // lower, on or pressed.
    return writeStrip(panel, box, 2, path, kTool, drawFrame);
}

} // namespace

int main(int argc, char** argv)
{
    return generatorMain(
        argc, argv, kTool,
        [](const std::string& folder)
        {
            // The panel surface stays alive past its own PNG because every knob, switch and logo
            // strip copies its background from it.
            cairo_surface_t* panel =
                writePicture(kPanelWidth, kPanelHeight, folder + "bmp00128.png", kTool, drawPanel);
            // If the panel fails, no other file is written.
            if (!panel)
                return false;
            bool ok = true;
            // Because of ok &&, the first failure skips every later file and the exit status
            // becomes 1.
            ok = ok &&
                 writeFrames(kStatusLine.width(), kStatusLine.height(), 1, folder + "bmp00129.png",
                             kTool, [](cairo_t* frame, int) { drawStatusBackground(frame); });

            for (const Control& knob : kKnobs)
            {
                // The width is captured by value for the frame lambda, since drawKnob needs it to
                // centre the knob.
                const double width = knob.box.width();
                ok = ok && writeStrip(panel, knob.box, kKnobFrames, folder + knob.file, kTool,
                                      [width](cairo_t* frame, int i)
                                      { drawKnob(frame, width, i / double(kKnobFrames - 1)); });
            }

            for (const Control& s : kSwitches)
            {
                const double width = s.box.width();
                const double height = s.box.height();
                ok = ok && writeTwoFrames(panel, s.box, folder + s.file,
                                          [width, height](cairo_t* frame, int i)
                                          { drawSwitch(frame, width, height, i == 1); });
            }

            ok = ok && writeTwoFrames(panel, kLogo, folder + "bmp00138.png",
                                      [](cairo_t* frame, int i) { drawLogo(frame, i == 1); });
            // Every path past the null check reaches this line, so the panel is released whether
            // or not the strips succeeded.
            cairo_surface_destroy(panel);
            return ok;
        });
}
