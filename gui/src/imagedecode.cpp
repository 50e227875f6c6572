// Image decoding from memory: PNG through cairo, BMP read here, JPEG through
// libjpeg. Every reader checks sizes before it allocates and answers null for
// anything it cannot read completely.
#include "fxgui/cbitmap.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Larger pictures are refused: no editor needs them, and a corrupt header
// must not make us allocate gigabytes.
constexpr uint32_t kMaxSide = 16384;
// Together the limits cap an image at 32 × 1024 × 1024 = 33,554,432 pixels, which is 128 MiB as
// ARGB32.
constexpr uint64_t kMaxPixels = 32ull * 1024 * 1024;

// Each side is checked before the product, and the product is taken in 64 bits. 8192 × 4096 passes
// at exactly the pixel limit, while 16384 × 16384 is within the side limit but fails on its
// 268,435,456 pixels. Zero on either side fails.
bool sizeAcceptable(uint64_t w, uint64_t h)
{
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// Reads four bytes most significant first, the order used in PNG headers: 00 00 01 00 gives 256.
// The little-endian readers take the lowest byte first, as BMP headers store them.
uint32_t readBig32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t readLittle32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t readLittle16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Returns null rather than cairo's error surface when the surface cannot be made, destroying that
// error surface.
cairo_surface_t* newImage(int w, int h)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(image);
        return nullptr;
    }
    return image;
}

// Opaque pixels: whatever alpha the source had, composited over black.
cairo_surface_t* flatten(cairo_surface_t* source)
{
    // The caller keeps ownership of source. Painting it over opaque black with the default
    // operator leaves every pixel opaque. Returns null when the new surface cannot be created.
    const int w = cairo_image_surface_get_width(source);
    const int h = cairo_image_surface_get_height(source);
    cairo_surface_t* image = newImage(w, h);
    if (!image)
        return nullptr;
    cairo_t* c = cairo_create(image);
    cairo_set_source_rgb(c, 0, 0, 0);
    cairo_paint(c);
    cairo_set_source_surface(c, source, 0, 0);
    cairo_paint(c);
    cairo_destroy(c);
    cairo_surface_flush(image);
    return image;
}

//-----------------------------------------------------------------------------
struct MemoryReader
{
    const unsigned char* data;
    size_t size;
    // position only grows by reads that fit, so it never passes size.
    size_t position;
};

// Because position never exceeds size, the subtraction cannot wrap. A request for more than
// remains fails as a whole instead of copying a short tail.
cairo_status_t readFromMemory(void* closure, unsigned char* out, unsigned int length)
{
    auto* reader = static_cast<MemoryReader*>(closure);
    if (reader->size - reader->position < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
    return CAIRO_STATUS_SUCCESS;
}

// Signature, then the IHDR chunk: length, type, width, height.
constexpr size_t kPngHeaderBytes = 33;

// The 33 bytes are the 8-byte signature, the chunk's 4-byte length and 4-byte type, its 13 data
// bytes and its 4-byte checksum. The length is checked before any comparison, so short input is
// never read past its end. Width and height sit at offsets 16 and 20 and must pass sizeAcceptable.
bool pngSize(const unsigned char* data, size_t size, uint32_t& w, uint32_t& h)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < kPngHeaderBytes || std::memcmp(data, signature, 8) != 0 ||
        std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    w = readBig32(data + 16);
    h = readBig32(data + 20);
    return sizeAcceptable(w, h);
}

// The header size is checked before cairo decodes, so an oversized declaration is refused before
// cairo allocates anything. cairo then pulls the whole stream through readFromMemory, and any
// decoding failure gives null.
cairo_surface_t* decodePng(const unsigned char* data, size_t size, bool keepAlpha)
{
    uint32_t w = 0, h = 0;
    if (!pngSize(data, size, w, h))
        return nullptr;
    MemoryReader reader{data, size, 0};
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(readFromMemory, &reader);
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(decoded);
        return nullptr;
    }
    // With keepAlpha, an ARGB32 result is handed out as is. In all other cases a flattened copy
    // replaces it, and the decoded surface is freed.
    if (keepAlpha && cairo_image_surface_get_format(decoded) == CAIRO_FORMAT_ARGB32)
        return decoded;
    // Pictures without alpha come back as RGB24; hand out one format.
    cairo_surface_t* image = flatten(decoded);
    cairo_surface_destroy(decoded);
    return image;
}

//-----------------------------------------------------------------------------
int maskShift(uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1))
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Scales the masked field to 0..255: for the 5-bit mask 0x001f, a field of 16 gives 16 × 255 / 31
// = 131. A zero mask yields 0.
uint8_t maskValue(uint32_t pixel, uint32_t mask)
{
    if (!mask)
        return 0;
    const int shift = maskShift(mask);
    const uint32_t max = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

// Everything the pixel loop needs, read and checked from the headers.
struct BmpLayout
{
    // Both sizes are positive once parsing succeeds, with topDown recording a negative height.
    // rowBytes is one row padded to whole 4-byte words, and palette holds opaque 0xAARRGGBB
    // entries.
    int64_t w = 0, h = 0;
    bool topDown = false;
    uint32_t bits = 0;
    uint32_t masks[3] = {0, 0, 0};
    std::vector<uint32_t> palette;
    uint64_t rowBytes = 0;
    uint32_t pixelOffset = 0;
};

// The 14-byte file header holds the pixel offset at 10 and the info header's size at 14. A 12-byte
// info header is the old core form, and any other must be at least 40 bytes. Fields are read only
// after the header is known to fit, with the check done in 64 bits so a huge header size cannot
// wrap.
bool parseBmp(const unsigned char* data, size_t size, BmpLayout& layout)
{
    if (size < 26 || data[0] != 'B' || data[1] != 'M')
        return false;
    const uint32_t pixelOffset = readLittle32(data + 10);
    const uint32_t headerSize = readLittle32(data + 14);
    if (headerSize < 12 || 14ull + headerSize > size)
        return false;
    int64_t w = 0, h = 0;
    uint32_t bits = 0, compression = 0, colours = 0;
    uint32_t* masks = layout.masks;
    size_t paletteEntry = 4;
    if (headerSize == 12)
    {
        // The old core header: 16-bit sizes, three-byte palette entries.
        w = readLittle16(data + 18);
        h = static_cast<int16_t>(readLittle16(data + 20));
        bits = readLittle16(data + 24);
        paletteEntry = 3;
    }
    else
    {
        if (headerSize < 40)
            return false;
        w = static_cast<int32_t>(readLittle32(data + 18));
        h = static_cast<int32_t>(readLittle32(data + 22));
        bits = readLittle16(data + 28);
        compression = readLittle32(data + 30);
        colours = readLittle32(data + 46);
        // With compression 3, the three colour masks are read from offset 54, straight after a
        // 40-byte header. That needs either a header of 52 bytes or more, which holds them, or 12
        // more bytes in the file.
        if (compression == 3 && (headerSize >= 52 || 14ull + headerSize + 12 <= size))
        {
            for (int i = 0; i < 3; ++i)
                masks[i] = readLittle32(data + 54 + 4 * i);
        }
    }
    // A negative height marks rows stored top to bottom; the magnitude is kept. A negative width
    // becomes 0, so sizeAcceptable refuses it.
    const bool topDown = h < 0;
    if (topDown)
        h = -h;
    if (!sizeAcceptable(static_cast<uint64_t>(w < 0 ? 0 : w), static_cast<uint64_t>(h)))
        return false;
    // Only uncompressed data passes, or masked data with 16 or 32 bits.
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32)))
        return false; // run-length and embedded formats are not read
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // Uncompressed 16-bit pixels use five bits per channel, and uncompressed 32-bit pixels use one
    // byte per channel.
    if (compression == 0 && bits == 16)
    {
        masks[0] = 0x7c00;
        masks[1] = 0x03e0;
        masks[2] = 0x001f;
    }
    if (compression == 0 && bits == 32)
    {
        masks[0] = 0x00ff0000;
        masks[1] = 0x0000ff00;
        masks[2] = 0x000000ff;
    }

    std::vector<uint32_t>& palette = layout.palette;
    if (bits <= 8)
    {
        // The palette has 2^bits entries unless the header names fewer: 8 bits with colours 300
        // gives 256, and 4 bits with colours 0 gives 16.
        const uint32_t count = colours == 0 || colours > (1u << bits) ? (1u << bits) : colours;
        const size_t paletteStart = 14 + headerSize;
        // The palette must fit in the data. Entries are stored blue, green, red, so bytes 2, 1 and
        // 0 become red, green and blue.
        if (paletteStart + count * paletteEntry > size)
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            const unsigned char* e = data + paletteStart + i * paletteEntry;
            palette.push_back(0xff000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0]);
        }
    }

    // Each row is rounded up to a multiple of 32 bits. Width 10 at 24 bits is 240 bits, giving 8
    // words or 32 bytes; width 3 at 1 bit gives one word of 4 bytes.
    const uint64_t rowBytes = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
    // pixelOffset is checked first so that size - pixelOffset cannot wrap. Every row must then lie
    // within the data, which lets decodeBmp read rows without further checks.
    if (pixelOffset > size || rowBytes * static_cast<uint64_t>(h) > size - pixelOffset)
        return false;
    // The layout's sizes are set only on success; the palette and masks may already be filled when
    // parsing fails.
    layout.w = w;
    layout.h = h;
    layout.topDown = topDown;
    layout.bits = bits;
    layout.rowBytes = rowBytes;
    layout.pixelOffset = pixelOffset;
    return true;
}

cairo_surface_t* decodeBmp(const unsigned char* data, size_t size)
{
    BmpLayout layout;
    if (!parseBmp(data, size, layout))
        return nullptr;
    const int64_t w = layout.w, h = layout.h;
    const bool topDown = layout.topDown;
    const uint32_t bits = layout.bits;
    const uint32_t* masks = layout.masks;
    const std::vector<uint32_t>& palette = layout.palette;
    const uint64_t rowBytes = layout.rowBytes;
    const uint32_t pixelOffset = layout.pixelOffset;

    cairo_surface_t* image = newImage(static_cast<int>(w), static_cast<int>(h));
    if (!image)
        return nullptr;
    unsigned char* out = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int64_t y = 0; y < h; ++y)
    {
        const unsigned char* row = data + pixelOffset + rowBytes * static_cast<uint64_t>(y);
        // Rows are stored bottom-up unless topDown, so the first stored row goes to the last line
        // of the surface.
        const int64_t outY = topDown ? y : h - 1 - y;
        auto* target = reinterpret_cast<uint32_t*>(out + outY * stride);
        for (int64_t x = 0; x < w; ++x)
        {
            uint32_t pixel = 0xff000000u;
            if (bits <= 8)
            {
                const uint64_t bit = static_cast<uint64_t>(x) * bits;
                // Smaller pixels are packed from the high bits of each byte. At 4 bits, x = 0 is
                // the high nibble (shift 4) and x = 1 the low nibble (shift 0). At 1 bit, x = 9
                // reads byte 1 with shift 6.
                const unsigned value = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index beyond the palette gives opaque black.
                pixel = value < palette.size() ? palette[value] : 0xff000000u;
            }
            else if (bits == 24)
            {
                const unsigned char* p = row + x * 3;
                // The three bytes are stored blue, green, red.
                pixel = 0xff000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
            }
            else
            {
                const uint32_t raw =
                    bits == 16 ? readLittle16(row + x * 2) : readLittle32(row + x * 4);
                pixel = 0xff000000u | (uint32_t(maskValue(raw, masks[0])) << 16) |
                        (uint32_t(maskValue(raw, masks[1])) << 8) | maskValue(raw, masks[2]);
            }
            target[x] = pixel; // opaque pixels whatever the file says
        }
    }
    // cairo must be told after its pixel data was written directly.
    cairo_surface_mark_dirty(image);
    return image;
}

//-----------------------------------------------------------------------------
struct JpegError
{
    // The manager comes first. libjpeg's info.err points at it, so that pointer can be cast back
    // to the whole struct to reach jump.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's exit on fatal errors with a jump back to the setjmp in decodeJpegInto, which
// then returns false.
void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings and message output are swallowed.
void jpegSilence(j_common_ptr, int) {}

void jpegNoMessage(j_common_ptr) {}

// Everything that must survive a longjmp lives outside the function that
// calls setjmp.
struct JpegState
{
    jpeg_decompress_struct info;
    JpegError error;
    cairo_surface_t* image = nullptr;
    std::vector<unsigned char> row;
    bool headerOnly = false; // stop once the size is known
    uint32_t width = 0, height = 0;
};

bool decodeJpegInto(JpegState& state, const unsigned char* data, size_t size)
{
    jpeg_decompress_struct& info = state.info;
    info.err = jpeg_std_error(&state.error.manager);
    state.error.manager.error_exit = jpegFail;
    state.error.manager.emit_message = jpegSilence;
    state.error.manager.output_message = jpegNoMessage;
    // Handlers are installed and setjmp is called before any libjpeg call that can fail, so every
    // later error lands here and returns false. A surface created before a failure stays in state
    // for readJpeg to free.
    if (setjmp(state.error.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // Passing TRUE makes a stream without an image an error rather than a result.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (!sizeAcceptable(info.image_width, info.image_height))
        return false;
    // CMYK and YCCK pictures are refused.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
        return false;
    state.width = info.image_width;
    state.height = info.image_height;
    // A header-only read stops here, with the size known and no surface made.
    if (state.headerOnly)
        return true;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // Output is requested as RGB, and anything other than three components is refused, since the
    // loop below reads three bytes per pixel.
    if (info.output_components != 3)
        return false;
    state.image =
        newImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    if (!state.image)
        return false;
    state.row.resize(static_cast<size_t>(info.output_width) * 3);
    unsigned char* out = cairo_image_surface_get_data(state.image);
    const int stride = cairo_image_surface_get_stride(state.image);
    while (info.output_scanline < info.output_height)
    {
        // y is taken before reading, since jpeg_read_scanlines advances output_scanline.
        const unsigned y = info.output_scanline;
        JSAMPROW rows[1] = {state.row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            return false;
        auto* target = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * stride);
        for (unsigned x = 0; x < info.output_width; ++x)
        {
            const unsigned char* p = state.row.data() + x * 3;
            // Each RGB triple is packed into an opaque ARGB32 pixel.
            target[x] = 0xff000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    }
    jpeg_finish_decompress(&info);
    cairo_surface_mark_dirty(state.image);
    return true;
}

std::unique_ptr<JpegState> readJpeg(const unsigned char* data, size_t size, bool headerOnly)
{
    // Input must begin with the JPEG start-of-image marker. The decompressor struct is zeroed
    // before use, so jpeg_destroy_decompress, which runs on success and failure alike, meets
    // defined contents. On failure any surface made is destroyed and null is returned. A
    // header-only success carries sizes and no surface.
    if (size < 4 || data[0] != 0xff || data[1] != 0xd8)
        return nullptr;
    auto state = std::make_unique<JpegState>();
    std::memset(&state->info, 0, sizeof state->info);
    state->headerOnly = headerOnly;
    const bool ok = decodeJpegInto(*state, data, size);
    jpeg_destroy_decompress(&state->info);
    if (ok)
        return state;
    if (state->image)
        cairo_surface_destroy(state->image);
    return nullptr;
}

cairo_surface_t* decodeJpeg(const unsigned char* data, size_t size)
{
    // The unique_ptr frees only the state; the cairo surface goes to the caller.
    const auto state = readJpeg(data, size, false);
    return state ? state->image : nullptr;
}

} // namespace

cairo_surface_t* fxDecodeImage(const unsigned char* data, size_t size, const char* type,
                               bool keepAlpha)
{
    // The type must be exactly "png", "bmp" or "jpg"; anything else, or a null pointer, gives
    // null. keepAlpha only affects PNG, and BMP and JPEG always come back opaque.
    if (!data || !type)
        return nullptr;
    if (std::strcmp(type, "png") == 0)
        return decodePng(data, size, keepAlpha);
    if (std::strcmp(type, "bmp") == 0)
        return decodeBmp(data, size);
    if (std::strcmp(type, "jpg") == 0)
        return decodeJpeg(data, size);
    return nullptr;
}

// Gives 33 for "png" and 0 for every other or null type.
size_t fxImageHeaderBytes(const char* type)
{
    // A PNG announces its size in its first chunk; the other readers check
    // their headers against the whole file.
    return type && std::strcmp(type, "png") == 0 ? kPngHeaderBytes : 0;
}

// PNG and BMP sizes come from their headers without decoding pixels, while JPEG runs libjpeg only
// as far as the header. On false, width and height are left untouched. The values have passed
// sizeAcceptable, so they fit in int32_t.
bool fxImageSize(const unsigned char* data, size_t size, const char* type, int32_t& width,
                 int32_t& height)
{
    if (!data || !type)
        return false;
    uint32_t w = 0, h = 0;
    if (std::strcmp(type, "png") == 0)
    {
        if (!pngSize(data, size, w, h))
            return false;
    }
    else if (std::strcmp(type, "bmp") == 0)
    {
        BmpLayout layout;
        if (!parseBmp(data, size, layout))
            return false;
        w = static_cast<uint32_t>(layout.w);
        h = static_cast<uint32_t>(layout.h);
    }
    else if (std::strcmp(type, "jpg") == 0)
    {
        const auto state = readJpeg(data, size, true);
        if (!state)
            return false;
        w = state->width;
        h = state->height;
    }
    else
    {
        return false;
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}
