// Pictures for tests that check what was drawn: 0xRRGGBB pixels read from a
// cairo image surface or a PNG file.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace windowtest
{

// 0xRRGGBB pixels, row by row.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// One pixel of an image surface (flushed first), alpha left out.
inline uint32_t surfacePixel(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    uint32_t value = 0;
    std::memcpy(&value, data + y * stride + x * 4, sizeof value);
    return value & 0xFFFFFFu;
}

// All the pixels of an image surface (flushed first), alpha left out.
inline Picture pictureOfSurface(cairo_surface_t* surface)
{
    Picture picture;
    cairo_surface_flush(surface);
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    picture.pixels.reserve(static_cast<size_t>(picture.width) *
                           static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            uint32_t pixel = 0;
            std::memcpy(&pixel, data + y * stride + x * 4, sizeof pixel);
            picture.pixels.push_back(pixel & 0xFFFFFFu);
        }
    return picture;
}

// Reads a PNG file into `picture`; false, leaving it alone, when the file
// cannot be read as one.
inline bool readPng(const std::string& path, Picture& picture)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    const bool read = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    if (read)
        picture = pictureOfSurface(surface);
    cairo_surface_destroy(surface);
    return read;
}

// A PNG file's picture; an empty one (width 0) when it cannot be read.
inline Picture readPng(const std::string& path)
{
    Picture picture;
    readPng(path, picture);
    return picture;
}

} // namespace windowtest
