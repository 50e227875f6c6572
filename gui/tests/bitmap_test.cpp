// Bitmaps: lookup by number, decoding, bad files, and drawing.
#include "helpers.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <filesystem>
#include <fstream>

using guitest::changedArea;
using guitest::countDifferent;
using guitest::isColor;
using guitest::pixelAt;

namespace fs = std::filesystem;

namespace
{

// Writes the bytes exactly as given in binary mode, creating or truncating the file; used both for
// good images and for the cut or damaged copies below.
void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file back as raw bytes, so an encoded PNG can be copied and damaged in memory
// before it is written out again.
std::vector<unsigned char> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// A PNG whose left half is opaque `rgb` and whose right half is transparent.
void writeHalfTransparentPng(const fs::path& path, int w, int h, double r, double g, double b)
{
    // A new ARGB32 image surface starts fully transparent, so only the filled left w / 2 columns
    // get colour and full alpha; for w = 8 that is columns 0 to 3.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* c = cairo_create(s);
    cairo_set_source_rgb(c, r, g, b);
    cairo_rectangle(c, 0, 0, w / 2, h);
    cairo_fill(c);
    cairo_destroy(c);
    // The PNG keeps its alpha channel, which is why a bitmap loaded from it reports a source that
    // is not opaque.
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

// Encodes a w x h picture of one colour as a JPEG in memory with libjpeg and returns a copy of the
// encoded bytes.
std::vector<unsigned char> makeJpeg(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest has the library allocate the output buffer and fill in buffer and size, which
    // hold the final result only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // A high quality keeps the decoded colour close to the one given, so colour checks on the
    // decoded picture can pass.
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; ++x)
    {
        row[3 * x] = r;
        row[3 * x + 1] = g;
        row[3 * x + 2] = b;
    }
    // The same row is handed over for every scanline until the library has taken image_height
    // lines.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before the compressor is destroyed and the library's buffer is
    // freed.
    std::vector<unsigned char> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

// A resource folder of its own for each test.
class BitmapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder name joins the process id and the test's name, so neither two tests nor two
        // concurrent runs share files.
        folder = fs::temp_directory_path() /
                 ("fx-gui-bitmaps-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        // From here on, numbered bitmaps are looked up in this folder.
        setBitmapResourceFolder(folder.string());
    }
    void TearDown() override
    {
        // Clearing the folder setting before removing the folder leaves later tests with no bundle
        // to search.
        setBitmapResourceFolder("");
        fs::remove_all(folder);
    }
    fs::path file(const char* name) const { return folder / name; }

    fs::path folder;
};

TEST_F(BitmapTest, LooksUpNumberedFilesInExtensionOrder)
{
    // Numbered lookups use "bmp" plus the number zero-padded to five digits, so 10001 finds
    // bmp10001 and 7 finds bmp00007, and they try a fixed order of extensions.
    writeHalfTransparentPng(file("bmp10001.png"), 8, 6, 1, 0, 0);
    writeBytes(file("bmp10001.bmp"), guitest::makeBmp(5, 5, [](int, int) { return 0x00ff00u; }));
    writeBytes(file("bmp10002.bmp"), guitest::makeBmp(7, 3, [](int, int) { return 0x0000ffu; }));
    writeBytes(file("bmp00007.jpg"), makeJpeg(9, 4, 0, 0, 255));
    // The first file found is the one taken, even when it cannot be read.
    writeBytes(file("bmp10003.png"), {0x89, 'P', 'N', 'G'});
    writeBytes(file("bmp10003.bmp"), guitest::makeBmp(5, 5, [](int, int) { return 0u; }));
    // Only the start of a GIF header: the file carries an extension the lookup does not try.
    writeBytes(file("bmp10004.gif"), {'G', 'I', 'F', '8'});

    struct Case
    {
        int32_t number;
        bool loaded;
        int32_t width, height;
        bool opaque;
    };
    // Columns are number, loaded, width, height and opaque source. 10001 takes the
    // half-transparent PNG over the BMP, so it is 8 x 6 and not opaque; 10003 fails because its
    // unreadable PNG is chosen over the good BMP, and it still reports a non-opaque source.
    const Case cases[] = {
        {10001, true, 8, 6, false},                         // png before bmp
        {10002, true, 7, 3, true},   {7, true, 9, 4, true}, // bmp00007
        {10003, false, 0, 0, false},                        // the png was chosen
        {10004, false, 0, 0, true},                         // no known extension
        {424242, false, 0, 0, true},
    };
    for (const Case& k : cases)
    {
        // Bitmaps made with new are released with forget; each keeps its resource number whether a
        // file was found or not.
        CBitmap* bitmap = new CBitmap(k.number);
        EXPECT_EQ(bitmap->isLoaded(), k.loaded) << k.number;
        EXPECT_EQ(bitmap->getWidth(), k.width) << k.number;
        EXPECT_EQ(bitmap->getHeight(), k.height) << k.number;
        EXPECT_EQ(bitmap->isOpaqueSource(), k.opaque) << k.number;
        EXPECT_EQ(bitmap->getResourceID(), k.number);
        bitmap->forget();
    }

    setBitmapResourceFolder("");
    // The same number that loaded above is now searched for with no folder set.
    CBitmap noBundle(10002);
    EXPECT_FALSE(noBundle.isLoaded()) << "nothing is found without a bundle";
}

TEST_F(BitmapTest, BadFilesGiveAnEmptyBitmapThatDrawsNothing)
{
    // A 16 x 16 BMP of one colour; most damaged cases below are derived from it, the PNG or the
    // JPEG.
    auto good = guitest::makeBmp(16, 16, [](int, int) { return 0x112233u; });
    writeHalfTransparentPng(file("whole.png"), 16, 16, 0, 0, 1);
    const auto png = readBytes(file("whole.png"));
    const auto jpeg = makeJpeg(16, 16, 10, 20, 30);

    auto hugeBmp = good;
    hugeBmp[18] = hugeBmp[19] = hugeBmp[20] = 0xff; // width ~16 million
    auto wrongOffset = good;
    // Bytes 10 and 11 are the low bytes of the BMP header's little-endian pixel-data offset, so
    // the offset becomes at least 0xffff, far past the end of this small file.
    wrongOffset[10] = 0xff;
    wrongOffset[11] = 0xff;
    auto hugePng = png;
    // Byte 16 is the most significant byte of the big-endian width, so the width of 16 becomes
    // more than two thousand million while the rest of the file is unchanged.
    hugePng[16] = 0x7f; // IHDR width
    auto corruptPng = png;
    // Bytes from 40 up to the last 12 are scrambled; the signature and header chunk (the first 33
    // bytes) and the closing 12-byte IEND chunk stay intact, so the size is readable but the image
    // data is not.
    for (size_t i = 40; i < corruptPng.size() - 12; ++i)
        corruptPng[i] ^= 0x5a;
    auto corruptJpeg = jpeg;
    // Every byte of the second half, end-of-image marker included, becomes 0xff.
    for (size_t i = corruptJpeg.size() / 2; i < corruptJpeg.size(); ++i)
        corruptJpeg[i] = 0xff;

    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // Empty, cut, scrambled and oversized files, a misplaced pixel offset, a bare header, a BMP
    // saved as .jpg and an extension the loader refuses.
    const Case cases[] = {
        {"empty.png", {}},
        {"truncated.png", std::vector<unsigned char>(png.begin(), png.begin() + png.size() / 2)},
        {"corrupt.png", corruptPng},
        {"huge.png", hugePng},
        {"truncated.bmp", std::vector<unsigned char>(good.begin(), good.begin() + 300)},
        {"huge.bmp", hugeBmp},
        {"offset.bmp", wrongOffset},
        {"header.bmp", std::vector<unsigned char>(good.begin(), good.begin() + 20)},
        {"truncated.jpg", std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 100)},
        {"corrupt.jpg", corruptJpeg},
        {"notjpeg.jpg", good},
        {"image.pict", good},
    };
    // One canvas serves every case, so anything an earlier failed bitmap drew would also spoil the
    // later checks.
    COffscreenContext canvas(nullptr, 32, 32, kWhiteCColor);
    for (const Case& k : cases)
    {
        writeBytes(file(k.name), k.bytes);
        CBitmap bitmap;
        // A fresh bitmap per case; after the failed load it is drawn plainly and keyed, and the
        // canvas must stay entirely white.
        EXPECT_FALSE(bitmap.loadFromPath(file(k.name).c_str())) << k.name;
        EXPECT_FALSE(bitmap.isLoaded()) << k.name;
        EXPECT_EQ(bitmap.getWidth(), 0) << k.name;
        EXPECT_EQ(bitmap.getHeight(), 0) << k.name;
        bitmap.draw(&canvas, CRect(0, 0, 32, 32));
        bitmap.drawTransparent(&canvas, CRect(0, 0, 32, 32));
        EXPECT_EQ(countDifferent(canvas.getSurface(), CRect(0, 0, 32, 32), 255, 255, 255), 0)
            << k.name;
    }
    CBitmap missing;
    EXPECT_FALSE(missing.loadFromPath(file("missing.png").c_str()));
    // The path exists but names a directory, which must fail like a missing file.
    EXPECT_FALSE(missing.loadFromPath(folder.c_str())) << "a folder is not an image";

    // The good ones load, and a failed load empties a loaded bitmap.
    writeBytes(file("good.bmp"), good);
    writeBytes(file("good.jpg"), jpeg);
    CBitmap reused;
    EXPECT_TRUE(reused.loadFromPath(file("good.bmp").c_str()));
    EXPECT_EQ(reused.getWidth(), 16);
    // Loading a second file into the same bitmap replaces the first picture.
    EXPECT_TRUE(reused.loadFromPath(file("good.jpg").c_str()));
    EXPECT_EQ(reused.getHeight(), 16);
    // A failed load empties the bitmap instead of keeping the previous JPEG: the width drops from
    // 16 to 0.
    EXPECT_FALSE(reused.loadFromPath(file("corrupt.jpg").c_str()));
    EXPECT_EQ(reused.getWidth(), 0);
}

TEST_F(BitmapTest, PngKeepsItsAlphaWhateverTheTransparentColour)
{
    writeHalfTransparentPng(file("bmp00100.png"), 20, 10, 1, 0, 0);
    CBitmap bitmap(100);
    ASSERT_TRUE(bitmap.isLoaded());
    // The key equals the PNG's own red, yet red still draws both ways and the transparent right
    // half leaves white both ways: a source with alpha ignores the transparent colour.
    bitmap.setTransparentColor(kRedCColor);
    for (bool transparent : {false, true})
    {
        COffscreenContext canvas(nullptr, 20, 10, kWhiteCColor);
        if (transparent)
            bitmap.drawTransparent(&canvas, CRect(0, 0, 20, 10));
        else
            bitmap.draw(&canvas, CRect(0, 0, 20, 10));
        EXPECT_TRUE(isColor(pixelAt(canvas.getSurface(), 3, 3), 255, 0, 0)) << transparent;
        EXPECT_TRUE(isColor(pixelAt(canvas.getSurface(), 15, 3), 255, 255, 255)) << transparent;
    }
}

TEST_F(BitmapTest, OpaqueBitmapKeysOutTheTransparentColour)
{
    // White frame, blue inside: only the blue is drawn with drawTransparent.
    writeBytes(file("bmp00200.bmp"),
               guitest::makeBmp(
                   10, 10, [](int x, int y) { return (x < 2 || y < 2) ? 0xffffffu : 0x0000ffu; }));
    CBitmap bitmap(200);
    ASSERT_TRUE(bitmap.isLoaded());
    // Returns a canvas created with new that the caller must forget; red shows wherever the bitmap
    // drew nothing.
    const auto drawOnRed = [&](bool transparent)
    {
        auto* canvas = new COffscreenContext(nullptr, 10, 10, kRedCColor);
        if (transparent)
            bitmap.drawTransparent(canvas, CRect(0, 0, 10, 10));
        else
            bitmap.draw(canvas, CRect(0, 0, 10, 10));
        return canvas;
    };
    // Plain first, then keyed: each keeps its own look.
    for (bool transparent : {false, true, false})
    {
        COffscreenContext* canvas = drawOnRed(transparent);
        const auto corner = pixelAt(canvas->getSurface(), 0, 0);
        if (transparent)
            EXPECT_TRUE(isColor(corner, 255, 0, 0)) << "white is keyed out";
        else
            EXPECT_TRUE(isColor(corner, 255, 255, 255));
        EXPECT_TRUE(isColor(pixelAt(canvas->getSurface(), 5, 5), 0, 0, 255));
        canvas->forget();
    }
    // A new transparent colour takes effect on the next draw.
    bitmap.setTransparentColor(kBlueCColor);
    COffscreenContext* canvas = drawOnRed(true);
    // With blue as the key, the white frame now shows and the blue middle lets the red canvas
    // through.
    EXPECT_TRUE(isColor(pixelAt(canvas->getSurface(), 0, 0), 255, 255, 255));
    EXPECT_TRUE(isColor(pixelAt(canvas->getSurface(), 5, 5), 255, 0, 0));
    canvas->forget();
}

TEST_F(BitmapTest, AlphaBlendOffsetsAndClip)
{
    // A 20 x 20 black picture whose top-left quarter is green.
    writeBytes(file("bmp00300.bmp"),
               guitest::makeBmp(20, 20,
                                [](int x, int y)
                                { return (x < 10 && y < 10) ? 0x00ff00u : 0x000000u; }));
    CBitmap bitmap(300);
    ASSERT_TRUE(bitmap.isLoaded());

    COffscreenContext none(nullptr, 40, 40, kWhiteCColor);
    bitmap.drawAlphaBlend(&none, CRect(0, 0, 20, 20), CPoint(), 0);
    // Alpha 0 changes no pixel, so the changed area is empty.
    EXPECT_EQ(changedArea(none.getSurface(), 255, 255, 255), CRect());

    COffscreenContext half(nullptr, 40, 40, kWhiteCColor);
    bitmap.drawAlphaBlend(&half, CRect(0, 0, 20, 20), CPoint(), 128);
    const auto blended = pixelAt(half.getSurface(), 15, 15); // black at 128/255 on white
    // Black at 128/255 over white leaves 255 × (1 − 128/255) ≈ 127 in the red and green channels;
    // the tolerance of 2 covers rounding.
    EXPECT_NEAR(blended.r, 127, 2);
    EXPECT_NEAR(blended.g, 127, 2);

    // The offset points partly outside the picture: only what exists is drawn.
    COffscreenContext shifted(nullptr, 40, 40, kWhiteCColor);
    // The context's offset moves its origin, so the destination (0, 0)-(20, 20) lands at (5,
    // 5)-(25, 25) on the surface.
    shifted.offset(5, 5);
    bitmap.drawAlphaBlend(&shifted, CRect(0, 0, 20, 20), CPoint(10, 10), 255);
    // Starting 10 pixels into a 20-pixel picture leaves 10 x 10 to draw, so only (5, 5)-(15, 15)
    // changes.
    EXPECT_EQ(changedArea(shifted.getSurface(), 255, 255, 255), CRect(5, 5, 15, 15));
    // With offset (5, 5) into the picture, green ends 5 pixels in.
    COffscreenContext inner(nullptr, 40, 40, kWhiteCColor);
    bitmap.draw(&inner, CRect(10, 10, 30, 30), CPoint(5, 5));
    // Picture column 9, the last green one, lands at 10 + (9 − 5) = 14, and column 10 lands black
    // at 15.
    EXPECT_TRUE(isColor(pixelAt(inner.getSurface(), 14, 14), 0, 255, 0));
    EXPECT_TRUE(isColor(pixelAt(inner.getSurface(), 15, 15), 0, 0, 0));
    // Only 15 picture columns and rows remain after the offset, so drawing stops at 25, short of
    // the destination's 30.
    EXPECT_EQ(changedArea(inner.getSurface(), 255, 255, 255), CRect(10, 10, 25, 25));

    // A destination outside the clip draws nothing.
    COffscreenContext clipped(nullptr, 40, 40, kWhiteCColor);
    clipped.setClipRect(CRect(0, 0, 10, 10));
    bitmap.draw(&clipped, CRect(20, 20, 40, 40));
    EXPECT_EQ(changedArea(clipped.getSurface(), 255, 255, 255), CRect());
    // Partly inside: cut at the clip.
    bitmap.draw(&clipped, CRect(5, 5, 25, 25));
    EXPECT_EQ(changedArea(clipped.getSurface(), 255, 255, 255), CRect(5, 5, 10, 10));
}

TEST_F(BitmapTest, OffscreenContextDrawsIntoTheBitmap)
{
    writeBytes(file("bmp00400.bmp"), guitest::makeBmp(10, 10, [](int, int) { return 0u; }));
    CBitmap bitmap(400);
    {
        // With true the context draws into the bitmap's own pixels and takes the bitmap's size.
        COffscreenContext into(nullptr, &bitmap, true);
        EXPECT_EQ(into.getWidth(), 10);
        into.setFillColor(kRedCColor);
        into.fillRect(CRect(0, 0, 5, 10));
        // With false the context works on a copy, so its blue fill never reaches the bitmap.
        COffscreenContext copy(nullptr, &bitmap, false);
        copy.setFillColor(kBlueCColor);
        copy.fillRect(CRect(0, 0, 10, 10));
    }
    COffscreenContext canvas(nullptr, 10, 10, kWhiteCColor);
    bitmap.draw(&canvas, CRect(0, 0, 10, 10));
    EXPECT_TRUE(isColor(pixelAt(canvas.getSurface(), 2, 2), 255, 0, 0));
    EXPECT_TRUE(isColor(pixelAt(canvas.getSurface(), 7, 2), 0, 0, 0)) << "the copy is private";

    COffscreenContext defaultSize(nullptr, nullptr, false);
    // Without a bitmap the context takes a size of 20 x 20.
    EXPECT_EQ(defaultSize.getWidth(), 20);
    EXPECT_EQ(defaultSize.getHeight(), 20);
}

} // namespace

// A bitmap loaded by number reads only its file's size; the pixels are
// decoded at the first draw, then shared by every bitmap of the same file
// until the last bitmap of that folder goes. Rewriting the file between the
// steps shows which picture each bitmap holds.
TEST_F(BitmapTest, PicturesDecodeAtFirstUseAndAreSharedWhileTheFolderIsInUse)
{
    // Rewrites the same numbered file as a 6 x 4 BMP of one colour.
    const auto solidBmp = [&](unsigned rgb)
    { writeBytes(file("bmp00400.bmp"), guitest::makeBmp(6, 4, [=](int, int) { return rgb; })); };
    // Draws a bitmap on a fresh white canvas and returns a pixel from its middle.
    const auto drawnColour = [](CBitmap* bitmap)
    {
        COffscreenContext canvas(nullptr, 6, 4, kWhiteCColor);
        bitmap->draw(&canvas, CRect(0, 0, 6, 4));
        return pixelAt(canvas.getSurface(), 2, 2);
    };
    // A second file of the folder, used only for the keeper below.
    writeBytes(file("bmp00401.bmp"), guitest::makeBmp(3, 3, [](int, int) { return 0u; }));

    solidBmp(0xff0000u);
    // Construction reads only the header: the size is known now, but the red pixels are never
    // decoded.
    CBitmap* first = new CBitmap(400);
    EXPECT_EQ(first->getWidth(), 6);
    EXPECT_EQ(first->getHeight(), 4);
    solidBmp(0x00ff00u); // before the first draw: this is the picture decoded
    EXPECT_TRUE(isColor(drawnColour(first), 0, 255, 0));

    solidBmp(0x0000ffu);
    // The file is blue now, yet this bitmap draws the green picture already decoded for the file.
    CBitmap* second = new CBitmap(400);
    EXPECT_TRUE(isColor(drawnColour(second), 0, 255, 0)) << "the decoded picture is shared";
    // Both bitmaps hand out the same surface; the test releases the result of each call
    // separately.
    cairo_surface_t* a = first->createCGImage(false);
    cairo_surface_t* b = second->createCGImage(false);
    EXPECT_EQ(a, b);
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);

    // Drawing into one bitmap's buffer leaves the other's picture alone.
    cairo_t* c = cairo_create(first->getHandle());
    cairo_set_source_rgb(c, 0, 0, 0);
    cairo_paint(c);
    cairo_destroy(c);
    cairo_surface_mark_dirty(first->getHandle());
    EXPECT_TRUE(isColor(drawnColour(first), 0, 0, 0));
    EXPECT_TRUE(isColor(drawnColour(second), 0, 255, 0));

    // Another bitmap of the folder keeps the decoded pictures...
    CBitmap* keeper = new CBitmap(401);
    first->forget();
    second->forget();
    // With keeper alive the decoded green picture outlives first and second.
    CBitmap* third = new CBitmap(400);
    EXPECT_TRUE(isColor(drawnColour(third), 0, 255, 0));
    third->forget();
    // ...and they go with the last bitmap of the folder.
    keeper->forget();
    // With the folder's last bitmap gone, this one decodes the file as it now is: blue.
    CBitmap* fourth = new CBitmap(400);
    EXPECT_TRUE(isColor(drawnColour(fourth), 0, 0, 255));
    fourth->forget();
}

// Headers that promise more than the file holds: the size is known until the
// first use finds the pixels unreadable, and then the bitmap is empty.
TEST_F(BitmapTest, UndecodablePixelsBehindGoodHeadersLeaveAnEmptyBitmap)
{
    writeHalfTransparentPng(file("whole.png"), 16, 16, 0, 0, 1);
    const auto png = readBytes(file("whole.png"));
    // Half of a PNG: its header still says 16 x 16.
    writeBytes(file("bmp00500.png"),
               std::vector<unsigned char>(png.begin(), png.begin() + png.size() / 2));
    CBitmap* bitmap = new CBitmap(500);
    // Before any use the width comes from the header alone.
    EXPECT_EQ(bitmap->getWidth(), 16);
    // isLoaded is the first use: decoding fails, and from then on the size is 0 x 0.
    EXPECT_FALSE(bitmap->isLoaded());
    EXPECT_EQ(bitmap->getWidth(), 0);
    EXPECT_EQ(bitmap->getHeight(), 0);
    COffscreenContext canvas(nullptr, 16, 16, kWhiteCColor);
    bitmap->draw(&canvas, CRect(0, 0, 16, 16));
    EXPECT_EQ(changedArea(canvas.getSurface(), 255, 255, 255), CRect());
    bitmap->forget();
}
