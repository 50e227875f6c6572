// Drawing helpers shared by the panel-art generators: colours, a fixed
// pseudo-random sequence, rounded rectangles, unhinted text (so that every
// build writes the same bytes), PNG output and film strips.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace panel_art
{

constexpr double kPi = 3.14159265358979323846;

// A rectangle as left, top, right, bottom (right and bottom excluded).
struct Box
{
    int left, top, right, bottom;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr double centreX() const { return (left + right) / 2.0; }
    constexpr double centreY() const { return (top + bottom) / 2.0; }
};

struct Colour
{
    double r, g, b;
};

constexpr Colour rgb(uint32_t hex)
{
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0};
}

void setColour(cairo_t* cr, Colour c, double alpha = 1.0);

// Makes the source a gradient from `top` at y 0 to `bottom` at y `height`.
void setVerticalGradient(cairo_t* cr, double height, Colour top, Colour bottom);

// Knob travel: minimum at 225 degrees, clockwise through the top to -45.
constexpr double kKnobStartAngle = 1.25 * kPi;
constexpr double kKnobRangeAngle = -1.5 * kPi;

// A fixed pseudo-random sequence in [0, 1), for paint textures.
class Lcg
{
public:
    explicit Lcg(uint32_t seed) : state(seed) {}
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }

private:
    uint32_t state;
};

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

// DejaVu Sans, the one font the project installs (its condensed cut is not
// there everywhere, so `condensed` narrows the letters instead); grey
// antialiasing, no hinting.
void useFont(cairo_t* cr, double size, bool bold, bool condensed = false);

// Text with its advance centred on x, the baseline at y; `spacing` widens the
// gaps between letters.
void centredText(cairo_t* cr, const char* text, double x, double y, double spacing = 0.0);

// A cross-head screw of radius about 4.5 centred on (x, y).
void screw(cairo_t* cr, double x, double y);

// Paints `surface` into `path`; on failure says so on stderr as `tool`.
bool writePng(cairo_surface_t* surface, const std::string& path, const char* tool);

// Draws a picture of width × height with draw(cr) and writes it to `path`.
// Answers the picture, which the caller destroys, or null when drawing or
// writing failed.
template <typename Draw>
cairo_surface_t* writePicture(int width, int height, const std::string& path, const char* tool,
                              Draw draw)
{
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(picture);
    draw(cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS && writePng(picture, path, tool);
    cairo_destroy(cr);
    if (ok)
        return picture;
    cairo_surface_destroy(picture);
    return nullptr;
}

// A generator's main: takes the output folder as its one argument and
// answers generate(folder with a trailing '/'), true when every picture was
// written, as the exit status.
template <typename Generate>
int generatorMain(int argc, char** argv, const char* tool, Generate generate)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", tool);
        return 2;
    }
    return generate(std::string(argv[1]) + "/") ? 0 : 1;
}

// A vertical strip of `frames` frames of width × height: drawFrame(cr, i)
// draws frame i with the origin at its top left, clipped to it.
template <typename DrawFrame>
bool writeFrames(int width, int height, int frames, const std::string& path, const char* tool,
                 DrawFrame drawFrame)
{
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height * frames);
    cairo_t* cr = cairo_create(strip);
    for (int i = 0; i < frames; ++i)
    {
        cairo_save(cr);
        cairo_rectangle(cr, 0, height * i, width, height);
        cairo_clip(cr);
        cairo_translate(cr, 0, height * i);
        drawFrame(cr, i);
        cairo_restore(cr);
    }
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS && writePng(strip, path, tool);
    cairo_destroy(cr);
    cairo_surface_destroy(strip);
    return ok;
}

// A strip of the control at `box` on `face`: each frame is the face under the
// control with drawFrame(cr, i) drawn over it, so that the control redraws
// cleanly over itself.
template <typename DrawFrame>
bool writeStrip(cairo_surface_t* face, const Box& box, int frames, const std::string& path,
                const char* tool, DrawFrame drawFrame)
{
    return writeFrames(box.width(), box.height(), frames, path, tool,
                       [&](cairo_t* cr, int i)
                       {
                           cairo_set_source_surface(cr, face, -box.left, -box.top);
                           cairo_paint(cr);
                           drawFrame(cr, i);
                       });
}

} // namespace panel_art
