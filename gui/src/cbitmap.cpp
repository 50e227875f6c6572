// Bitmaps: loading by number from the bundle's resources, keying out the
// transparent colour, and drawing (plain, keyed, or with extra opacity).
#include "fxgui/cbitmap.h"

#include "fxgui/cdrawcontext.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

std::string& resourceFolder()
{
    static std::string folder;
    return folder;
}

// Image files larger than this are not read.
constexpr std::streamoff kMaxFileBytes = 64 * 1024 * 1024;

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The whole file, or its first `limit` bytes (fewer when it is shorter).
bool readFile(const std::string& path, std::vector<unsigned char>& bytes, size_t limit = 0)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxFileBytes)
        return false;
    if (limit != 0 && size > static_cast<std::streamoff>(limit))
        size = static_cast<std::streamoff>(limit);
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The image type a path's extension names ("bmp", "png", "jpg", "pict"),
// or empty for any other path.
std::string imageType(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    if (extension != "bmp" && extension != "png" && extension != "jpg" && extension != "pict")
        return {};
    return extension;
}

// A new image of `pixels` in which the pixels of the colour `key` (0xRRGGBB)
// are transparent; null when there is no memory for it.
cairo_surface_t* keyOut(cairo_surface_t* pixels, uint32_t key)
{
    cairo_surface_flush(pixels);
    const int w = cairo_image_surface_get_width(pixels);
    const int h = cairo_image_surface_get_height(pixels);
    cairo_surface_t* keyed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(keyed) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(keyed);
        return nullptr;
    }
    const unsigned char* in = cairo_image_surface_get_data(pixels);
    unsigned char* out = cairo_image_surface_get_data(keyed);
    const int inStride = cairo_image_surface_get_stride(pixels);
    const int outStride = cairo_image_surface_get_stride(keyed);
    for (int y = 0; y < h; ++y)
    {
        const auto* source = reinterpret_cast<const uint32_t*>(in + y * inStride);
        auto* target = reinterpret_cast<uint32_t*>(out + y * outStride);
        for (int x = 0; x < w; ++x)
        {
            // Pixels of the transparent colour lose their alpha; premultiplied
            // pixels with no alpha are all zero.
            target[x] = (source[x] & 0x00ffffffu) == key ? 0u : source[x];
        }
    }
    cairo_surface_mark_dirty(keyed);
    return keyed;
}

// Decoded images, shared by every bitmap of the process loaded from the same
// file. A folder's images stay while any bitmap loaded from that folder
// exists (its users), and are released with the last of them. Bitmaps are a
// user-interface thread affair, but two hosts' threads may open editors of
// two instances at once: the table is locked.
class SharedImages
{
public:
    static SharedImages& instance()
    {
        static SharedImages images;
        return images;
    }

    void join(const std::string& folder)
    {
        const std::lock_guard<std::mutex> guard(lock);
        ++folders[folder].users;
    }

    void leave(const std::string& folder)
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto found = folders.find(folder);
        if (found == folders.end() || --found->second.users > 0)
            return;
        for (const auto& image : found->second.images)
            cairo_surface_destroy(image.second);
        folders.erase(found);
    }

    // The decoded image of a file in a folder the caller has joined, with a
    // reference for the caller; decoded at the first request. Null when the
    // file cannot be read or decoded.
    cairo_surface_t* image(const std::string& path, const std::string& type, bool keepAlpha)
    {
        const std::lock_guard<std::mutex> guard(lock);
        Folder& folder = folders[folderOf(path)];
        const std::string key = path + (keepAlpha ? "\n+alpha" : "\n");
        if (const auto found = folder.images.find(key); found != folder.images.end())
            return cairo_surface_reference(found->second);
        std::vector<unsigned char> bytes;
        if (!readFile(path, bytes))
            return nullptr;
        cairo_surface_t* decoded =
            fxDecodeImage(bytes.data(), bytes.size(), type.c_str(), keepAlpha);
        if (!decoded)
            return nullptr;
        ++decodes;
        folder.images.emplace(key, decoded);
        return cairo_surface_reference(decoded);
    }

    // The shared decoded image `pixels` of a file with the colour `key`
    // keyed out, with a reference for the caller; keyed at the first
    // request and kept with the file's decoded image.
    cairo_surface_t* keyed(const std::string& path, bool keepAlpha, cairo_surface_t* pixels,
                           uint32_t key)
    {
        const std::lock_guard<std::mutex> guard(lock);
        Folder& folder = folders[folderOf(path)];
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "\n%skey %06x", keepAlpha ? "+alpha " : "",
                      static_cast<unsigned>(key));
        const std::string name = path + suffix;
        if (const auto found = folder.images.find(name); found != folder.images.end())
            return cairo_surface_reference(found->second);
        cairo_surface_t* image = keyOut(pixels, key);
        if (!image)
            return nullptr;
        folder.images.emplace(name, image);
        return cairo_surface_reference(image);
    }

    CBitmapCacheStats stats()
    {
        const std::lock_guard<std::mutex> guard(lock);
        CBitmapCacheStats result;
        result.decodes = decodes;
        for (const auto& folder : folders)
            for (const auto& image : folder.second.images)
            {
                ++result.images;
                result.bytes += static_cast<size_t>(cairo_image_surface_get_stride(image.second)) *
                                static_cast<size_t>(cairo_image_surface_get_height(image.second));
            }
        return result;
    }

    ~SharedImages()
    {
        for (const auto& folder : folders)
            for (const auto& image : folder.second.images)
                cairo_surface_destroy(image.second);
    }

private:
    struct Folder
    {
        int users = 0;
        std::map<std::string, cairo_surface_t*> images; // by path and alpha
    };
    std::mutex lock;
    std::map<std::string, Folder> folders;
    uint64_t decodes = 0;
};

#if FX_GUI_LEGACY
constexpr const char* kExtensions[] = {"bmp", "png", "jpg", "pict"};
#else
constexpr const char* kExtensions[] = {"png", "bmp", "jpg", "pict"};
#endif

} // namespace

void setBitmapResourceFolder(const std::string& folder)
{
    resourceFolder() = folder;
}

const std::string& getBitmapResourceFolder()
{
    return resourceFolder();
}

CBitmapFolderUser::CBitmapFolderUser(std::string folder) : folder(std::move(folder))
{
    if (!this->folder.empty())
        SharedImages::instance().join(this->folder);
}

CBitmapFolderUser::~CBitmapFolderUser()
{
    if (!folder.empty())
        SharedImages::instance().leave(folder);
}

CBitmapCacheStats getBitmapCacheStats()
{
    return SharedImages::instance().stats();
}

//-----------------------------------------------------------------------------
CBitmap::CBitmap(int32_t resourceNumber)
{
    loadFromResource(resourceNumber);
    setTransparentColor(kTransparentCColor);
}

CBitmap::CBitmap(CFrame&, int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return;
    }
    pixels = surface;
    width = w;
    height = h;
}

CBitmap::CBitmap() {}

CBitmap::~CBitmap()
{
    dispose();
}

void CBitmap::dispose()
{
    if (cgImage)
        cairo_surface_destroy(cgImage);
    if (pixels)
        cairo_surface_destroy(pixels);
    if (mask)
        cairo_surface_destroy(mask);
    if (keyedImage)
        cairo_surface_destroy(keyedImage);
    cgImage = pixels = mask = keyedImage = nullptr;
    width = height = 0;
    pending = sharedPixels = false;
    if (!sourcePath.empty())
        SharedImages::instance().leave(folderOf(sourcePath));
    sourcePath.clear();
}

bool CBitmap::loadFromResource(int32_t resourceNumber)
{
    dispose();
    resourceID = resourceNumber;
    bool found = false;
    const std::string& folder = resourceFolder();
    if (!folder.empty())
    {
        char name[32];
        std::snprintf(name, sizeof name, "bmp%05d", resourceNumber);
        for (const char* extension : kExtensions)
        {
            const std::string path = folder + "/" + name + "." + extension;
            if (!isRegularFile(path))
                continue;
            found = true;
            if (locate(path))
                return true;
            break; // the first file found is the one taken
        }
    }
#if FX_GUI_LEGACY
    if (!found && resourceNumber != 0)
        std::fprintf(stderr, "Bitmap Nr.:%d not found.\n", resourceNumber);
#endif
    (void)found;
    // There is no resource chain to fall back on here.
    return false;
}

bool CBitmap::locate(const std::string& path)
{
    dispose();
    const std::string type = imageType(path);
    if (type.empty() || !isRegularFile(path))
        return false;
    // A PNG keeps its own alpha; the older build keeps none.
    opaqueSource = FX_GUI_LEGACY || type != "png";
    std::vector<unsigned char> header;
    int32_t w = 0, h = 0;
    if (!readFile(path, header, fxImageHeaderBytes(type.c_str())) ||
        !fxImageSize(header.data(), header.size(), type.c_str(), w, h))
        return false;
    sourcePath = path;
    SharedImages::instance().join(folderOf(path));
    width = w;
    height = h;
    pending = true;
    return true;
}

bool CBitmap::loadFromPath(const void* platformPath)
{
    if (!platformPath || !locate(static_cast<const char*>(platformPath)))
        return false;
    return isLoaded();
}

void CBitmap::decodePending() const
{
    if (!pending)
        return;
    pending = false;
    cairo_surface_t* image =
        SharedImages::instance().image(sourcePath, imageType(sourcePath), !opaqueSource);
    if (!image)
    {
        // Headers that promised more than the file holds: an empty bitmap.
        width = height = 0;
        return;
    }
    width = cairo_image_surface_get_width(image);
    height = cairo_image_surface_get_height(image);
    sharedPixels = true;
    if (opaqueSource)
        pixels = image;
    else
        cgImage = image; // a PNG becomes the drawable image directly
}

bool CBitmap::isLoaded() const
{
    decodePending();
    return pixels != nullptr || cgImage != nullptr;
}

cairo_surface_t* CBitmap::getHandle() const
{
    decodePending();
    if (!pixels || !sharedPixels)
        return pixels;
    // Whoever asks for the buffer may draw into it: the other bitmaps of the
    // same file keep theirs.
    cairo_surface_flush(pixels);
    const int w = cairo_image_surface_get_width(pixels);
    const int h = cairo_image_surface_get_height(pixels);
    cairo_surface_t* own = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(own) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(own);
        return nullptr;
    }
    const unsigned char* from = cairo_image_surface_get_data(pixels);
    unsigned char* to = cairo_image_surface_get_data(own);
    const int fromStride = cairo_image_surface_get_stride(pixels);
    const int toStride = cairo_image_surface_get_stride(own);
    for (int y = 0; y < h; ++y)
        std::memcpy(to + y * toStride, from + y * fromStride, static_cast<size_t>(w) * 4);
    cairo_surface_mark_dirty(own);
    if (cgImage == pixels)
    {
        cairo_surface_destroy(cgImage);
        cgImage = nullptr;
    }
    cairo_surface_destroy(pixels);
    pixels = own;
    sharedPixels = false;
    return pixels;
}

//-----------------------------------------------------------------------------
void CBitmap::setTransparentColor(const CColor color)
{
    transparentCColor = color;
    if (opaqueSource && keyedImage)
    {
        cairo_surface_destroy(keyedImage);
        keyedImage = nullptr;
    }
}

cairo_surface_t* CBitmap::createKeyedImage() const
{
    decodePending();
    if (!pixels)
        return nullptr;
    const uint32_t key = (uint32_t(transparentCColor.red) << 16) |
                         (uint32_t(transparentCColor.green) << 8) | transparentCColor.blue;
    // Pixels nobody can draw into are keyed once for every bitmap of the file.
    if (sharedPixels)
        return SharedImages::instance().keyed(sourcePath, !opaqueSource, pixels, key);
    return keyOut(pixels, key);
}

cairo_surface_t* CBitmap::createCGImage(bool keyTransparent)
{
    decodePending();
    if (!opaqueSource || !keyTransparent)
    {
        if (cgImage)
            return cairo_surface_reference(cgImage);
        if (!pixels)
            return nullptr;
        cgImage = cairo_surface_reference(pixels); // the image shares the buffer
        return cairo_surface_reference(cgImage);
    }
    // The keyed form is cached beside the plain one, so that a bitmap drawn
    // both ways keeps both looks.
    if (!keyedImage)
        keyedImage = createKeyedImage();
    return keyedImage ? cairo_surface_reference(keyedImage) : nullptr;
}

void CBitmap::drawSurface(CDrawContext* context, cairo_surface_t* image, const CRect& rect,
                          const CPoint& offset, uint8_t alpha, cairo_surface_t* maskSurface)
{
    if (!context || !image)
        return;
    cairo_t* c = context->beginCGContext(false);
    if (!c)
        return;
    // Image pixel `offset` lands on the rectangle's top-left corner; only the
    // rectangle, within the clip, changes.
    CRect destination = rect;
    destination.offset(context->offset.x, context->offset.y);
    cairo_rectangle(c, destination.left, destination.top, destination.width(),
                    destination.height());
    cairo_clip(c);
    const double x = destination.left - offset.x;
    const double y = destination.top - offset.y;
    cairo_set_source_surface(c, image, x, y);
    cairo_pattern_set_filter(cairo_get_source(c), CAIRO_FILTER_NEAREST);
    if (maskSurface)
    {
        cairo_mask_surface(c, maskSurface, x, y);
    }
    else if (alpha == 255)
    {
        cairo_paint(c);
    }
    else
    {
        cairo_paint_with_alpha(c, alpha / 255.0);
    }
    context->releaseCGContext(c);
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    drawAlphaBlend(context, rect, offset, 255);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    decodePending();
#if FX_GUI_LEGACY
    // The older build keys on every call, or copies through the mask.
    if (mask && pixels)
    {
        drawSurface(context, pixels, rect, offset, 255, mask);
        return;
    }
    cairo_surface_t* keyed = createKeyedImage();
    drawSurface(context, keyed, rect, offset, 255);
    if (keyed)
        cairo_surface_destroy(keyed);
#else
    if (!opaqueSource)
    {
        drawAlphaBlend(context, rect, offset, 255);
        return;
    }
    cairo_surface_t* image = createCGImage(true);
    drawSurface(context, image, rect, offset, 255);
    if (image)
        cairo_surface_destroy(image);
#endif
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset,
                             uint8_t alpha)
{
    if (!isLoaded())
        return;
    cairo_surface_t* image = createCGImage(false);
    drawSurface(context, image, rect, offset, alpha);
    if (image)
        cairo_surface_destroy(image);
}

void CBitmap::setTransparencyMask(CDrawContext* context, const CPoint& offset)
{
#if FX_GUI_LEGACY
    // A one-bit mask of the bitmap's size from the context's pixels at
    // `offset`: pixels of the transparent colour are left out.
    cairo_surface_t* source = context ? context->getBitmap() : nullptr;
    if (!source || width <= 0 || height <= 0)
        return;
    if (mask)
        cairo_surface_destroy(mask);
    mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(mask);
        mask = nullptr;
        return;
    }
    unsigned char* out = cairo_image_surface_get_data(mask);
    const int outStride = cairo_image_surface_get_stride(mask);
    const int sw = cairo_image_surface_get_width(source);
    const int sh = cairo_image_surface_get_height(source);
    const int inStride = cairo_image_surface_get_stride(source);
    const unsigned char* in = cairo_image_surface_get_data(source);
    const uint32_t key = (uint32_t(transparentCColor.red) << 16) |
                         (uint32_t(transparentCColor.green) << 8) | transparentCColor.blue;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const int sx = x + offset.x + context->offset.x;
            const int sy = y + offset.y + context->offset.y;
            unsigned char value = 0;
            if (sx >= 0 && sy >= 0 && sx < sw && sy < sh)
            {
                uint32_t pixel = 0;
                std::memcpy(&pixel, in + sy * inStride + 4 * sx, 4);
                value = (pixel & 0x00ffffffu) == key ? 0 : 255;
            }
            out[y * outStride + x] = value;
        }
    }
    cairo_surface_mark_dirty(mask);
#else
    (void)context;
    (void)offset;
#endif
}
