/*
 * Implements the plain helpers declared in panel_art.h: colour and gradient sources, a
 * rounded-rectangle path, font setup, letter-spaced centred text, a screw ornament and PNG output.
 * Each drawing helper works on the caller's cairo context and leaves its source, path, line width
 * or font set there, so callers set what they need again afterwards. writePng is the last step of
 * writePicture and writeFrames, which call it only after the context reports success.
 */
#include "panel_art.h"

#include <cmath>
#include <cstdio>

namespace panel_art
{

void setColour(cairo_t* cr, Colour c, double alpha)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void setVerticalGradient(cairo_t* cr, double height, Colour top, Colour bottom)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(gradient, 0.0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1.0, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, gradient);
    // Destroying the pattern here is fine: the context holds its own reference, so the gradient
    // stays the source until the next source change.
    cairo_pattern_destroy(gradient);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // The new sub-path keeps the first arc from being joined to any current point. The corners run
    // top right, bottom right, bottom left, top left, and closing the path draws the top edge.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_close_path(cr);
}

void useFont(cairo_t* cr, double size, bool bold, bool condensed)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t matrix;
    // Only the x scale shrinks, so at size 28 the letters are 23.52 wide per em but still 28 tall.
    cairo_matrix_init_scale(&matrix, condensed ? size * 0.84 : size, size);
    cairo_set_font_matrix(cr, &matrix);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

void centredText(cairo_t* cr, const char* text, double x, double y, double spacing)
{
    // The width is the sum of each letter's advance plus `spacing` between letters but not after
    // the last. "TIRROW" with spacing 3 adds 5 gaps, or 15. Letters are measured one at a time, as
    // they are drawn, so kerning plays no part. An empty string draws nothing.
    cairo_text_extents_t extents;
    double width = 0.0;
    const std::string s(text);
    for (size_t i = 0; i < s.size(); ++i)
    {
        cairo_text_extents(cr, s.substr(i, 1).c_str(), &extents);
        width += extents.x_advance + (i + 1 < s.size() ? spacing : 0.0);
    }
    double pen = x - width / 2.0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const std::string letter = s.substr(i, 1);
        cairo_move_to(cr, pen, y);
        cairo_show_text(cr, letter.c_str());
        cairo_text_extents(cr, letter.c_str(), &extents);
        pen += extents.x_advance + spacing;
    }
}

void screw(cairo_t* cr, double x, double y)
{
    // The shadow disc is shifted down and right and is 0.4 larger than the head, so a dark rim
    // shows on the lower right.
    cairo_arc(cr, x + 0.6, y + 0.9, 4.6, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    cairo_pattern_t* metal = cairo_pattern_create_linear(x - 4, y - 4, x + 4, y + 4);
    cairo_pattern_add_color_stop_rgb(metal, 0.0, 0.93, 0.93, 0.90);
    cairo_pattern_add_color_stop_rgb(metal, 1.0, 0.42, 0.42, 0.40);
    cairo_arc(cr, x, y, 4.2, 0, 2 * kPi);
    cairo_set_source(cr, metal);
    cairo_fill(cr);
    cairo_pattern_destroy(metal);
    // Cross head.
    cairo_set_line_width(cr, 1.1);
    cairo_set_source_rgba(cr, 0.15, 0.14, 0.13, 0.85);
    // Two slots at right angles, tilted 0.35 radians. Each is 5.6 long, inside the head's 4.2
    // radius, and both are stroked as one path.
    for (const double a : {0.35, 0.35 + kPi / 2})
    {
        cairo_move_to(cr, x - 2.8 * std::cos(a), y - 2.8 * std::sin(a));
        cairo_line_to(cr, x + 2.8 * std::cos(a), y + 2.8 * std::sin(a));
    }
    cairo_stroke(cr);
}

bool writePng(cairo_surface_t* surface, const std::string& path, const char* tool)
{
    // Flushing finishes any pending drawing into the image data before it is encoded.
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS)
    {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
        return false;
    }
    return true;
}

} // namespace panel_art
