// Bitmaps loaded by number from the plug-in bundle's resources.
#pragma once

#include "fxgui/ctypes.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The folder bitmaps are looked up in: the bundle's Contents/Resources. The
// bundle start-up code sets it from the bundle it found; empty means no
// bundle is known.
void setBitmapResourceFolder(const std::string& folder);
const std::string& getBitmapResourceFolder();

// Image decoding from memory, for the loader and its fuzz target. `type` is
// "png", "bmp" or "jpg". Returns an ARGB32 image surface (premultiplied)
// or null for anything that is missing, truncated, corrupt or too large.
// `keepAlpha` false flattens the result to opaque pixels.
cairo_surface_t* fxDecodeImage(const unsigned char* data, size_t size, const char* type,
                               bool keepAlpha);
// The size an image file announces, read and checked from its headers
// without decoding the pixels; false where fxDecodeImage would refuse the
// headers. fxImageHeaderBytes(type) is how many leading bytes of the file
// that takes, 0 meaning the whole file.
bool fxImageSize(const unsigned char* data, size_t size, const char* type, int32_t& width,
                 int32_t& height);
size_t fxImageHeaderBytes(const char* type);

//-----------------------------------------------------------------------------
// Keeps the decoded pictures of a folder (a bundle's resources) for as long
// as it lives, as a bitmap loaded from that folder does, without reading or
// decoding anything itself. An effect instance whose editors come and go
// (an Audio Unit's views) holds one for its bundle, so that each editor
// finds the pictures the previous one decoded; the pictures go with the
// last user.
class CBitmapFolderUser
{
public:
    explicit CBitmapFolderUser(std::string folder); // empty: keeps nothing
    ~CBitmapFolderUser();
    CBitmapFolderUser(const CBitmapFolderUser&) = delete;
    CBitmapFolderUser& operator=(const CBitmapFolderUser&) = delete;

private:
    std::string folder;
};

// The process's shared pictures: how many images it holds now (decoded, and
// keyed for transparency),
// the bytes their pixels take, and how many files have been decoded so far.
struct CBitmapCacheStats
{
    size_t images = 0;
    size_t bytes = 0;
    uint64_t decodes = 0;
};
CBitmapCacheStats getBitmapCacheStats();

//-----------------------------------------------------------------------------
// A bitmap loaded by number learns its size from the file's headers and
// decodes the pixels at the first draw (or the first question that needs
// them). Decoded pixels are shared, read-only, by every bitmap of the process
// loaded from the same file, and kept while any bitmap loaded from the same
// folder exists: an editor that keeps its background keeps its bundle's
// pictures decoded for the next open.
class CBitmap : public CReferenceCounter
{
public:
    explicit CBitmap(int32_t resourceNumber);
    CBitmap(CFrame& frame, int32_t width, int32_t height);
    CBitmap();
    ~CBitmap() override;

    CBitmap* remember() override
    {
        CReferenceCounter::remember();
        return this;
    }

    virtual void draw(CDrawContext* context, const CRect& rect,
                      const CPoint& offset = CPoint(0, 0));
    virtual void drawTransparent(CDrawContext* context, const CRect& rect,
                                 const CPoint& offset = CPoint(0, 0));
    virtual void drawAlphaBlend(CDrawContext* context, const CRect& rect,
                                const CPoint& offset = CPoint(0, 0), uint8_t alpha = 128);
    // The drawable image with one reference for the caller, or null.
    virtual cairo_surface_t* createCGImage(bool keyTransparent = false);
    virtual void dispose();
    virtual bool loadFromResource(int32_t resourceNumber);
    virtual bool loadFromPath(const void* platformPath); // a NUL-terminated file path

    void setTransparentColor(const CColor color);
    CColor getTransparentColor() const { return transparentCColor; }
    void setTransparencyMask(CDrawContext* context, const CPoint& offset = CPoint(0, 0));

    // Decodes pending pixels; false when there are none or they cannot be
    // decoded (the bitmap is then empty, of width and height 0).
    bool isLoaded() const;
    // The pixel buffer, for drawing into or copying from: a bitmap that
    // shares decoded pixels takes a private copy first.
    cairo_surface_t* getHandle() const;
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getResourceID() const { return resourceID; }
    bool isOpaqueSource() const { return opaqueSource; }

protected:
    // Takes an image file's size from its headers; the pixels wait for the
    // first use.
    bool locate(const std::string& path);
    // Decodes the pixels of a bitmap that so far knows only its file's size.
    void decodePending() const;
    // The pixels with the transparent colour keyed out, a new surface.
    cairo_surface_t* createKeyedImage() const;
    void drawSurface(CDrawContext* context, cairo_surface_t* image, const CRect& rect,
                     const CPoint& offset, uint8_t alpha, cairo_surface_t* mask = nullptr);

    int32_t resourceID = 0;
    CColor transparentCColor = kTransparentCColor;
    bool opaqueSource = true;
    std::string sourcePath;                // the image file, while the pixels come from one
    cairo_surface_t* mask = nullptr;       // one-bit mask, 8 bits a pixel (older build only)
    cairo_surface_t* keyedImage = nullptr; // cached form with the transparent colour keyed out
    // Filled in by the first use of a bitmap loaded by number.
    mutable int32_t width = 0;
    mutable int32_t height = 0;
    mutable bool pending = false;               // size known, pixels not decoded yet
    mutable bool sharedPixels = false;          // pixels or cgImage are the shared decoded image
    mutable cairo_surface_t* pixels = nullptr;  // decoded pixels
    mutable cairo_surface_t* cgImage = nullptr; // cached drawable image
};
