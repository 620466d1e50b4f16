// The TIFF format against files libtiff itself writes (min-is-white gray,
// min-is-black bilevel, an odd-width 4-bit palette, tiles, 16-bit RGB,
// Group 4 with fill order 2, CMYK, several pages) and against ImageMagick,
// Pillow and gdk-pixbuf as outside decoders; our own files checked by
// tiffinfo.
#include "render/graphics/tiff_format.h"

#include "render/graphics/format_test_support.h"
#include "render/graphics/gif_format.h"
#include "render/graphics/method.h"

#include "platform/io/byte_reader.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <random>

using namespace KelvGraphics;
using namespace formattest;

namespace {

// One page as libtiff is to write it, and the pixels it shows.
struct TiffPage {
    // A TiffPage starts as one 8-bit sample, min-is-black and uncompressed, with contiguous
    // strips, which is a plain gray page; the builders below override only what differs.
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 1;
    uint16_t bits = 8;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint32_t tile = 0; // tile side, 0 for strips
    std::vector<uint16_t> colormap; // red, then green, then blue
    float resolution = 0; // none when 0
    uint16_t unit = RESUNIT_INCH;
    std::string description;
    std::vector<uint8_t> data; // rows packed, top down
    std::vector<uint8_t> rgba; // what the page shows
    // The kind name DecodeAll is expected to report for this page when read with default options,
    // compared against GetKindName.
    const char* kind = "gray"; // our raster, default options
};

// Writes the pages with libtiff into a file.
bool WriteTiff(const std::string& path, const std::vector<TiffPage>& pages)
{
    // Every page in the vector becomes one directory of the same file, written in order, so page i
    // of the file is pages[i].
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) {
        return false;
    }
    // ok only accumulates: once a write fails, the && skips the remaining writes, but the loop
    // still sets the fields of the later pages before the file is closed.
    bool ok = true;
    for (const TiffPage& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        // Samples of one pixel are interleaved, which is how the builders pack data, so rows can
        // go to libtiff unchanged.
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tif, TIFFTAG_FILLORDER, p.fillOrder);
        // Separated pages get InkSet CMYK so that readers take the four samples as cyan, magenta,
        // yellow and black inks.
        if (p.photometric == PHOTOMETRIC_SEPARATED) {
            TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
        }
        if (!p.colormap.empty()) {
            // The colormap vector holds three equal tables one after another, so n is the entry
            // count of each; a 4-bit palette has 48 values, n = 16, and green starts at 16, blue
            // at 32.
            const size_t n = p.colormap.size() / 3;
            TIFFSetField(tif, TIFFTAG_COLORMAP, p.colormap.data(), p.colormap.data() + n, p.colormap.data() + 2 * n);
        }
        // A resolution of 0 writes none of the three resolution tags, which gives the page without
        // XResolution that the page info test reads.
        if (p.resolution > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.resolution);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.resolution);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, p.unit);
        }
        if (!p.description.empty()) {
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, p.description.c_str());
        }
        // Bits per row rounded up to whole bytes: a 4-bit palette row 7 pixels wide is 28 bits,
        // (28 + 7) / 8 = 4 bytes, the low nibble of the last byte left as padding.
        const size_t rowBytes = (size_t(p.width) * p.samples * p.bits + 7) / 8;
        if (p.tile) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tile);
            // Tile copying works in whole bytes per pixel, as in the tiled fixture's 8-bit RGB, 3
            // bytes a pixel.
            const size_t pixelBytes = size_t(p.samples) * p.bits / 8;
            // TIFFTileSize gives the bytes of one full tile only after the tile width and length
            // are set just above.
            std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
            for (uint32_t ty = 0; ty < p.height; ty += p.tile) {
                for (uint32_t tx = 0; tx < p.width; tx += p.tile) {
                    // Zeroing each tile pads the parts past the right and bottom edges of the
                    // image, which the edge tiles do not fill.
                    std::fill(tile.begin(), tile.end(), 0);
                    // Bottom tiles stop at the image height instead of reading rows past the end
                    // of data.
                    for (uint32_t r = 0; r < p.tile && ty + r < p.height; ++r) {
                        // The copy is clipped to the pixels left in the row: a 37-wide page with
                        // 16-pixel tiles copies 5 pixels, 15 bytes, at tx = 32.
                        const size_t count = std::min<size_t>(p.tile, p.width - tx) * pixelBytes;
                        std::memcpy(tile.data() + r * p.tile * pixelBytes,
                            p.data.data() + (ty + r) * rowBytes + tx * pixelBytes, count);
                    }
                    // The tile is addressed by its pixel origin (tx, ty), with depth 0 and sample
                    // 0 for contiguous data.
                    ok = ok && TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
                }
            }
        } else {
            // Group 4 pages are kept in one strip; every other page gets strips of 3 rows, so a
            // 7-row page spans 3 strips and the reader's multi-strip path is exercised.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.compression == COMPRESSION_CCITTFAX4 ? p.height : 3u);
            for (uint32_t y = 0; y < p.height; ++y) {
                // TIFFWriteScanline takes a non-const buffer, hence the cast; the row starts y ×
                // rowBytes into the packed data.
                ok = ok && TIFFWriteScanline(tif, const_cast<uint8_t*>(p.data.data() + y * rowBytes), y, 0) >= 0;
            }
        }
        // TIFFWriteDirectory ends the current page so that the next set of fields starts a new
        // directory.
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

// A deterministic ramp for test pixels: (2, 1) gives 2 × 37 + 1 × 11 = 85.
uint8_t Level(uint32_t x, uint32_t y)
{
    return static_cast<uint8_t>((x * 37 + y * 11) % 256);
}

// Every expected pixel is opaque; only the colour channels vary.
void PutRgba(std::vector<uint8_t>& rgba, uint8_t r, uint8_t g, uint8_t b)
{
    rgba.insert(rgba.end(), {r, g, b, 255});
}

// Data holds the stored sample, while rgba holds what the page shows: on a min-is-white page a
// stored 85 shows as 255 − 85 = 170.
TiffPage GrayPage(uint32_t w, uint32_t h, bool minIsWhite)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.photometric = minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t v = Level(x, y);
            p.data.push_back(v);
            const uint8_t shown = minIsWhite ? static_cast<uint8_t>(255 - v) : v;
            PutRgba(p.rgba, shown, shown, shown);
        }
    }
    return p;
}

// The pixel bits are always packed most significant bit first in each byte; the fill order given
// is only passed to libtiff as a tag.
TiffPage BilevelPage(uint32_t w, uint32_t h, uint16_t photometric, uint16_t compression, uint16_t fillOrder)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.bits = 1;
    p.photometric = photometric;
    p.compression = compression;
    p.fillOrder = fillOrder;
    p.kind = "mono";
    // A bilevel row takes one bit per pixel rounded up: 21 pixels need 3 bytes.
    const size_t rowBytes = (w + 7) / 8;
    p.data.assign(rowBytes * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const bool set = ((x / 3 + y) % 5 == 0) || (x * y) % 7 == 1;
            if (set) {
                // Pixel x sets bit 7 − x % 8 of byte x / 8, so x = 9 sets 0x40 of byte 1.
                p.data[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
            // A set bit is white only on a min-is-black page; on min-is-white it is black, so a
            // set pixel on the Group 4 fixture expects 0.
            const bool white = set == (photometric == PHOTOMETRIC_MINISBLACK);
            const uint8_t v = white ? 255 : 0;
            PutRgba(p.rgba, v, v, v);
        }
    }
    return p;
}

TiffPage RgbPage(uint32_t w, uint32_t h, uint16_t bits, uint32_t tile)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.samples = 3;
    p.bits = bits;
    p.photometric = PHOTOMETRIC_RGB;
    p.tile = tile;
    p.kind = "rgb";
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // The three channels differ in how they vary with x and y, so a swap of channels or of
            // axes changes the expected colours.
            const uint8_t c[3] = {Level(x, y), static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 9 + 3)};
            for (uint8_t v : c) {
                if (bits == 16) {
                    // v × 257: every reader's reduction to 8 bits gives v.
                    p.data.push_back(v);
                    // Both bytes of the 16-bit sample are equal, so the value is the same
                    // whichever byte order libtiff writes it in.
                    p.data.push_back(v);
                } else {
                    p.data.push_back(v);
                }
            }
            PutRgba(p.rgba, c[0], c[1], c[2]);
        }
    }
    return p;
}

TiffPage PalettePage(uint32_t w, uint32_t h, uint16_t bits)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.bits = bits;
    p.photometric = PHOTOMETRIC_PALETTE;
    p.kind = "indexed8";
    // A palette of b bits has 1 << b entries: 16 for 4-bit and 256 for 8-bit pages.
    const uint32_t n = 1u << bits;
    p.colormap.resize(3 * n);
    for (uint32_t i = 0; i < n; ++i) {
        // Each 8-bit level is stored times 257 so that its top byte returns it exactly: level 53
        // is stored as 13621, and 13621 >> 8 is 53.
        p.colormap[i] = static_cast<uint16_t>(((i * 53) % 256) * 257);
        p.colormap[n + i] = static_cast<uint16_t>(((i * 101 + 7) % 256) * 257);
        p.colormap[2 * n + i] = static_cast<uint16_t>(((255 - i * 17) % 256) * 257);
    }
    const size_t rowBytes = (size_t(w) * bits + 7) / 8;
    p.data.assign(rowBytes * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Indices wrap at n so they always fall inside the colormap; for a 4-bit page, x = 3
            // and y = 1 give (9 + 5) % 16 = 14.
            const uint32_t index = (x * 3 + y * 5) % n;
            if (bits == 4) {
                // Two 4-bit indices share a byte: even x takes the high nibble and odd x the low
                // one, so the odd width 7 leaves the last low nibble zero.
                p.data[y * rowBytes + x / 2] |= static_cast<uint8_t>(index << (x % 2 ? 0 : 4));
            } else {
                p.data[y * rowBytes + x] = static_cast<uint8_t>(index);
            }
            // The expected colour is the top byte of each 16-bit colormap entry, the same 8-bit
            // level the table was built from.
            PutRgba(p.rgba, static_cast<uint8_t>(p.colormap[index] >> 8),
                static_cast<uint8_t>(p.colormap[n + index] >> 8), static_cast<uint8_t>(p.colormap[2 * n + index] >> 8));
        }
    }
    return p;
}

TiffPage CmykPage(uint32_t w, uint32_t h)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.samples = 4;
    p.photometric = PHOTOMETRIC_SEPARATED;
    // With default options CMYK pages read back as rgb rasters; their samples are checked in full
    // only with keepCMYK.
    p.kind = "rgb";
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t c = static_cast<uint8_t>(x * 20);
            const uint8_t m = static_cast<uint8_t>(y * 30);
            const uint8_t ye = 40;
            const uint8_t k = static_cast<uint8_t>((x + y) * 5);
            p.data.insert(p.data.end(), {c, m, ye, k});
            // The expected shown colour is derived from each ink and black through
            // OxaColorValue::Subtract.
            PutRgba(
                p.rgba, OxaColorValue::Subtract(c, k), OxaColorValue::Subtract(m, k), OxaColorValue::Subtract(ye, k));
        }
    }
    return p;
}

struct TiffFixture {
    std::string name;
    std::vector<TiffPage> pages;
    // A false flag leaves that decoder out of the comparisons for this fixture.
    bool pillow = true; // Pillow reads it as shown
    bool magick = true; // ImageMagick does (its CMYK conversion is another)
};

std::vector<TiffFixture> MakeFixtures()
{
    std::vector<TiffFixture> f;
    f.push_back({"min_is_white.tif", {GrayPage(13, 7, true)}});
    // Widths that are not multiples of 8 or 2, such as 21 and 7, make every reader handle row
    // padding.
    f.push_back({"bilevel.tif", {BilevelPage(21, 9, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, FILLORDER_MSB2LSB)}});
    f.push_back({"palette4_odd.tif", {PalettePage(7, 5, 4)}});
    f.push_back({"palette8.tif", {PalettePage(10, 4, 8)}});
    f.push_back({"tiled.tif", {RgbPage(37, 21, 8, 16)}});
    // 16-bit RGB is left out of the Pillow comparison while ImageMagick still checks it.
    f.push_back({"rgb16.tif", {RgbPage(9, 6, 16, 0)}, false});
    f.push_back(
        {"g4_fill2.tif", {BilevelPage(45, 20, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, FILLORDER_LSB2MSB)}});
    // CMYK is compared with neither decoder's RGB; its stored samples are checked against Pillow's
    // CMYK values and our keepCMYK read instead.
    f.push_back({"cmyk.tif", {CmykPage(8, 5)}, false, false});
    TiffPage cm = GrayPage(4, 4, false);
    // 100 pixels per centimetre is 254 per inch, the value the page info test expects.
    cm.resolution = 100;
    cm.unit = RESUNIT_CENTIMETER;
    cm.description = "a page in centimetres";
    TiffPage lzw = RgbPage(12, 8, 8, 0);
    lzw.compression = COMPRESSION_LZW;
    // The multi-page fixture must stay last: the page info test takes it as fixtures.back(), and
    // reads its LZW page at index 3 and its CCITT RLE page at index 2.
    f.push_back({"pages.tif",
        {cm, RgbPage(11, 3, 8, 0), BilevelPage(17, 4, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTRLE, FILLORDER_MSB2LSB),
            lzw}});
    return f;
}

// Every page as ImageMagick's convert gives it.
std::vector<uint8_t> MagickPage(const std::string& path, int page, const std::string& out)
{
    // The [page] suffix picks one directory, and -depth 8 with the rgba: prefix writes raw 8-bit
    // RGBA bytes to out.
    const tesstest::RunResult run = tesstest::RunProgram(
        {tesstest::FindProgram("convert"), path + "[" + std::to_string(page) + "]", "-depth", "8", "rgba:" + out});
    // The failure is recorded without stopping, and whatever out holds is still returned for the
    // comparison.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ReadFileBytes(out);
}

TEST(FormatTIFF, LibtiffFilesReadAsImageMagickAndPillowReadThem)
{
    const std::vector<TiffFixture> fixtures = MakeFixtures();
    TempDir dir;
    std::vector<std::string> paths;
    for (const TiffFixture& f : fixtures) {
        // Every file is written before the outside decoders run, so a single RunOracles call
        // covers all fixtures.
        ASSERT_TRUE(WriteTiff(dir.File(f.name), f.pages)) << f.name;
        paths.push_back(dir.File(f.name));
    }
    // The results are looked up later by file name, decoder key and page index.
    const OracleResults pillow = RunOracles(paths);
    // An empty failure string is required before any lookup into the results is trusted.
    ASSERT_EQ(pillow.failure, "");
    for (const TiffFixture& f : fixtures) {
        const Decoded ours = DecodeAll(ReadFileBytes(dir.File(f.name)));
        EXPECT_EQ(ours.error, FormatError::None) << f.name;
        // The page count must match before indexing ours.pages with the fixture's page indices.
        ASSERT_EQ(ours.pages.size(), f.pages.size()) << f.name;
        for (size_t i = 0; i < f.pages.size(); ++i) {
            SCOPED_TRACE(f.name + " page " + std::to_string(i));
            const TiffPage& page = f.pages[i];
            EXPECT_STREQ(ours.pages[i]->GetKindName(), page.kind);
            EXPECT_TRUE(SameRgba(page.rgba, ToRgba(*ours.pages[i])));
            if (f.magick) {
                const std::vector<uint8_t> magick
                    = MagickPage(dir.File(f.name), static_cast<int>(i), dir.File("magick.rgba"));
                Rgba theirs {static_cast<int32_t>(page.width), static_cast<int32_t>(page.height), magick, true};
                EXPECT_TRUE(SameRgba(page.rgba, theirs)) << "ImageMagick";
            }
            if (f.pillow) {
                const Rgba* p = pillow.Find(f.name, "pillow", static_cast<int32_t>(i));
                ASSERT_NE(p, nullptr);
                EXPECT_TRUE(SameRgba(page.rgba, *p)) << "Pillow";
            }
            // gdk-pixbuf is asked only for the first page, and only of fixtures that ImageMagick
            // also checks.
            if (i == 0 && f.magick) {
                // gdk-pixbuf reads the first page.
                const Rgba* gdk = pillow.Find(f.name, "gdk", 0);
                ASSERT_NE(gdk, nullptr);
                EXPECT_TRUE(SameRgba(page.rgba, *gdk)) << "gdk-pixbuf";
            }
            if (page.photometric == PHOTOMETRIC_SEPARATED) {
                // CMYK values as Pillow reads them (its RGB conversion is
                // another than the library's) and as we keep them.
                const Rgba* p = pillow.Find(f.name, "pillow-cmyk", static_cast<int32_t>(i));
                ASSERT_NE(p, nullptr);
                // Pillow's CMYK values must equal the four stored samples exactly, which shows
                // that the fixture holds what CmykPage built.
                EXPECT_EQ(p->pixels, page.data);
                // Reading again with keepCMYK must keep the stored bytes unconverted, unlike the
                // rgb page that default options give.
                const Decoded kept = DecodeAll(ReadFileBytes(dir.File(f.name)), [](Options& o) { o.keepCMYK = true; });
                ASSERT_EQ(kept.pages.size(), 1u);
                EXPECT_TRUE(SameBytes(page.data, *kept.pages[0]));
            }
        }
    }
}

TEST(FormatTIFF, PageInfoAndOptions)
{
    TempDir dir;
    const std::vector<TiffFixture> fixtures = MakeFixtures();
    // fixtures.back() is pages.tif, which has four pages, the first with a resolution in
    // centimetres and a description.
    const TiffFixture& pages = fixtures.back();
    ASSERT_TRUE(WriteTiff(dir.File(pages.name), pages.pages));
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.File(pages.name));
    FormatTIFF format;
    // textTags must be on for imageDescription to be filled in from the page's text tags.
    format.GetTIFFOptions().textTags = true;
    OxaViewInStream stream(bytes);
    EXPECT_TRUE(format.ReadInfo(stream, 0));
    // The centimetre unit is converted to per-inch: 100 × 2.54 = 254.
    EXPECT_NEAR(format.GetOptions().xResolution, 254.0, 0.001);
    EXPECT_EQ(format.GetTIFFOptions().imageDescription, "a page in centimetres");
    // Each read starts where the stream stands, so the stream is rewound to the file's start
    // before every read.
    stream.Seek(0, kOxaSeekSet);
    // Page 1 is the 11 × 3 rgb page, written without resolution tags.
    std::unique_ptr<Raster> second = format.Read(stream, 1);
    ASSERT_NE(second, nullptr);
    // A page without XResolution leaves 0; the raster answers 72.
    EXPECT_EQ(format.GetOptions().xResolution, 0.0);
    double x = 0;
    double y = 0;
    second->GetResolution(x, y);
    EXPECT_EQ(x, 72.0);
    // The compression option reports the page that was read: page 1 was written uncompressed.
    EXPECT_EQ(format.GetTIFFOptions().compression, COMPRESSION_NONE);
    stream.Seek(0, kOxaSeekSet);
    EXPECT_EQ(CountImagePages(format, stream), 4);
    EXPECT_EQ(format.Read(stream, 4), nullptr);
    stream.Seek(0, kOxaSeekSet);
    // An index at the page cap is refused as TooLarge, not merely as a page that is not there.
    EXPECT_EQ(format.Read(stream, kMaxTiffPages), nullptr);
    EXPECT_EQ(format.GetLastError(), FormatError::TooLarge);

    // LZW pages are refused when LZW is not allowed.
    format.GetTIFFOptions().lzw = false;
    stream.Seek(0, kOxaSeekSet);
    EXPECT_EQ(format.Read(stream, 3), nullptr);
    EXPECT_EQ(format.GetLastError(), FormatError::Unsupported);

    // A TIFF further into a stream reads from where it starts.
    // (Built by size and copy: GCC 12 warns of a false bound on an insert
    // after a filled vector.)
    std::vector<uint8_t> inside(100 + bytes.size(), 0xEE);
    // The 100 bytes of filler before the copy are not part of the TIFF, so offsets inside it only
    // resolve if counted from byte 100.
    std::copy(bytes.begin(), bytes.end(), inside.begin() + 100);
    OxaViewInStream later(inside);
    // The stream is set to the TIFF's first byte, from which all its offsets count.
    later.Seek(100, kOxaSeekSet);
    FormatTIFF fresh;
    std::unique_ptr<Raster> first = fresh.Read(later, 2);
    ASSERT_NE(first, nullptr);
    // Page 2 is the CCITT RLE bilevel page, so it must match the pixels of pages[2].
    EXPECT_TRUE(SameRgba(pages.pages[2].rgba, ToRgba(*first)));

    ForwardStream forward(bytes);
    // ReadInfo answers false on a ForwardStream holding the same bytes.
    EXPECT_FALSE(fresh.ReadInfo(forward, 0));
}

// What libtiff reads back of the tags of one page of our file.
struct WrittenPage {
    uint16_t samples = 0;
    uint16_t bits = 0;
    uint16_t photometric = 0;
    uint16_t compression = 0;
    // The count of extra samples and, when there is at least one, the kind of the first.
    uint16_t extraSamples = 0;
    uint16_t extraKind = 0;
    uint32_t subfileType = 0;
    // PageNumber holds the page index and the page count of the file.
    uint16_t pageNumber[2] = {0, 0};
    uint32_t rowsPerStrip = 0;
};

std::vector<WrittenPage> WrittenPages(const std::string& path)
{
    std::vector<WrittenPage> out;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        return out;
    }
    // One WrittenPage per directory: TIFFReadDirectory answers false after the last, which ends
    // the loop.
    do {
        WrittenPage p;
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &p.compression);
        uint16_t* kinds = nullptr;
        // libtiff hands back the count and a pointer to its own array of kinds; only the first
        // kind is kept, and only when the count is above zero.
        if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &p.extraSamples, &kinds) && p.extraSamples > 0) {
            p.extraKind = kinds[0];
        }
        TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &p.subfileType);
        TIFFGetField(tif, TIFFTAG_PAGENUMBER, &p.pageNumber[0], &p.pageNumber[1]);
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &p.rowsPerStrip);
        out.push_back(p);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return out;
}

// A chain of every kind in one file: each page takes its own depth (a gray
// page after an rgb one is one sample, not three), rgba carries its extra
// sample, and tiffinfo, ImageMagick and we all read it back.
TEST(FormatTIFF, MixedChainWritesEachPageInItsOwnDepth)
{
    std::unique_ptr<Raster> chain = graphicstest::RandomRaster("mono", 19, 5, 1);
    // Five kinds appended after the mono page give six pages, so the chain takes every page kind
    // the test checks.
    for (const char* kind : {"rgb", "gray", "indexed8", "rgba", "cmyk"}) {
        chain->AppendPage(graphicstest::RandomRaster(kind, 11 + static_cast<int32_t>(chain->CountPages()), 4, 2));
    }
    FormatTIFF format;
    // keepCMYK makes the cmyk page go out as four samples; the expected samples at index 5 depend
    // on it.
    format.GetOptions().keepCMYK = true;
    const std::vector<uint8_t> file = WriteWith(format, *chain);
    ASSERT_FALSE(file.empty()) << FormatErrorText(format.GetLastError());
    TempDir dir;
    const std::string path = dir.File("chain.tif");
    WriteFileBytes(path, file);

    // tiffinfo -D also reads each page's data; a zero exit and an empty error output mean it met
    // nothing to complain about.
    const tesstest::RunResult info = tesstest::RunProgram({tesstest::FindProgram("tiffinfo"), "-D", path});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.err, "");

    const std::vector<WrittenPage> tags = WrittenPages(path);
    ASSERT_EQ(tags.size(), 6u);
    // Samples and bits per page in chain order: mono, rgb, gray, indexed8, rgba and cmyk; a gray
    // page after rgb must be 1 sample, not 3.
    const uint16_t samples[] = {1, 3, 1, 1, 4, 4};
    const uint16_t bits[] = {1, 8, 8, 8, 8, 8};
    for (size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(tags[i].samples, samples[i]) << i;
        EXPECT_EQ(tags[i].bits, bits[i]) << i;
        // Every page is marked as a page of a multi-page file, numbered i of 6.
        EXPECT_EQ(tags[i].subfileType, uint32_t(FILETYPE_PAGE));
        EXPECT_EQ(tags[i].pageNumber[0], i);
        EXPECT_EQ(tags[i].pageNumber[1], 6);
    }
    // With default options mono pages use CCITT RLE and rgb pages PackBits.
    EXPECT_EQ(tags[0].compression, COMPRESSION_CCITTRLE);
    EXPECT_EQ(tags[1].compression, COMPRESSION_PACKBITS);
    // The rgba page, index 4, carries exactly one extra sample marked as unassociated alpha.
    EXPECT_EQ(tags[4].extraSamples, 1);
    EXPECT_EQ(tags[4].extraKind, EXTRASAMPLE_UNASSALPHA);

    // alpha and keepCMYK keep the rgba and cmyk pages in their own kinds on reading, so the kind
    // names can match.
    const Decoded back = DecodeAll(file, [](Options& o) {
        o.alpha = true;
        o.keepCMYK = true;
    });
    ASSERT_EQ(back.pages.size(), 6u);
    size_t i = 0;
    for (const Raster* page = chain.get(); page; page = page->GetNext(), ++i) {
        SCOPED_TRACE(page->GetKindName());
        EXPECT_STREQ(back.pages[i]->GetKindName(), page->GetKindName());
        EXPECT_TRUE(SameRgba(ToRgba(*page).pixels, ToRgba(*back.pages[i])));
        // The cmyk page is not compared with ImageMagick, whose CMYK conversion differs.
        if (!page->IsKind("cmyk")) {
            const std::vector<uint8_t> magick = MagickPage(path, static_cast<int>(i), dir.File("page.rgba"));
            Rgba theirs {page->GetWidth(), page->GetHeight(), magick, page->IsKind("rgba")};
            EXPECT_TRUE(SameRgba(ToRgba(*page).pixels, theirs)) << "ImageMagick";
        }
    }

    // One page alone is page 0 of 1.
    FormatTIFF single;
    // The page count of 1 in PageNumber and the 3 samples show that only the chain's rgb page, the
    // second, was written.
    const std::vector<uint8_t> one = WriteWith(single, *chain, 1);
    WriteFileBytes(dir.File("one.tif"), one);
    const std::vector<WrittenPage> oneTags = WrittenPages(dir.File("one.tif"));
    ASSERT_EQ(oneTags.size(), 1u);
    EXPECT_EQ(oneTags[0].samples, 3);
    EXPECT_EQ(oneTags[0].pageNumber[1], 1);
}

// A file may start further into its stream; a target that cannot seek, or
// cannot give back what was written (libtiff reads earlier directories to
// link the next), gets the same bytes through memory.
TEST(FormatTIFF, EveryKindOfTargetGetsTheSameFile)
{
    std::unique_ptr<Raster> chain = graphicstest::RandomRaster("mono", 20, 5, 1);
    chain->AppendPage(graphicstest::RandomRaster("gray", 7, 3, 2));
    chain->AppendPage(graphicstest::RandomRaster("rgb", 9, 4, 3));
    const std::vector<uint8_t> alone = WriteAs(kFormatTIFF, *chain);
    ASSERT_FALSE(alone.empty());

    // The chain is written after other bytes in the target and must come out as the same file as
    // alone.
    ExpectTheSameFileAfterOtherBytes(kFormatTIFF, *chain, alone, false);

    // Seeks, but keeps nothing to read back.
    class WriteOnly final : public OxaOutStream {
    public:
        int64_t Write(const void* data, int64_t n) override { return bytes.Write(data, n); }
        bool IsGood() override { return bytes.IsGood(); }
        bool IsSeekable() const override { return true; }
        int64_t Seek(int64_t offset, int origin) override { return bytes.Seek(offset, origin); }
        int64_t Tell() override { return bytes.Tell(); }
        // The bytes are kept in memory so the test can compare them with alone after the write.
        OxaMemoryStream bytes;
    };
    WriteOnly writeOnly;
    ForwardStream forward({});
    // Each target gets a fresh format and the same chain written page by page.
    for (OxaOutStream* target : {static_cast<OxaOutStream*>(&writeOnly), static_cast<OxaOutStream*>(&forward)}) {
        FormatTIFF spilling;
        ASSERT_TRUE(WritePageByPage(spilling, *chain, *target));
    }
    // Both targets, whatever they lack, must end up with exactly the bytes of the file written
    // alone.
    EXPECT_EQ(std::vector<uint8_t>(writeOnly.bytes.GetBytes().begin(), writeOnly.bytes.GetBytes().end()), alone);
    EXPECT_EQ(std::vector<uint8_t>(forward.Written().begin(), forward.Written().end()), alone);
}

// A GIF read gives a mono page and then indexed ones; written as TIFF every
// page keeps its own depth, none is halftoned after the first.
TEST(FormatTIFF, ChainFromAGifKeepsItsPages)
{
    const Fixtures& fixtures = GetFixtures();
    ASSERT_EQ(fixtures.error, "");
    // A mono first page, left half set, stands ahead of the GIF's pages.
    auto chain = std::make_unique<RasterMono>();
    chain->Create(8, 8);
    chain->FillRect(0, 0, 4, 8, 1);
    const Decoded gif = DecodeAll(fixtures.Bytes("gif_pages.gif"));
    ASSERT_EQ(gif.pages.size(), 3u);
    for (const auto& page : gif.pages) {
        // Clones go into the chain so the decoded GIF pages stay owned by gif.
        chain->AppendPage(page->Clone());
    }
    const Decoded back = DecodeAll(WriteAs(kFormatTIFF, *chain));
    ASSERT_EQ(back.pages.size(), 4u);
    size_t i = 0;
    for (const Raster* page = chain.get(); page; page = page->GetNext(), ++i) {
        // The kinds must match page by page, so the indexed pages after the mono one are not
        // halftoned to mono.
        EXPECT_STREQ(back.pages[i]->GetKindName(), page->GetKindName());
        EXPECT_TRUE(SameRgba(ToRgba(*page).pixels, ToRgba(*back.pages[i])));
    }
}

TEST(FormatTIFF, CompressionChoices)
{
    std::unique_ptr<Raster> rgb = graphicstest::RandomRaster("rgb", 170, 40, 3);
    std::unique_ptr<Raster> mono = graphicstest::RandomRaster("mono", 70, 40, 4);
    std::unique_ptr<Raster> indexed = graphicstest::RandomRaster("indexed8", 30, 20, 5);
    TempDir dir;
    struct Case {
        const Raster* raster;
        int32_t choice;
        uint16_t compression;
    };
    // The same choice number gives different compressions by raster kind: choice 0 is PackBits for
    // rgb but CCITT RLE for mono, choice 4 is Group 4 for mono but none for rgb, and choice 7 is
    // JPEG for rgb but none for mono.
    const std::vector<Case> cases = {
        {rgb.get(), 0, COMPRESSION_PACKBITS},
        {mono.get(), 0, COMPRESSION_CCITTRLE},
        {mono.get(), 2, COMPRESSION_PACKBITS},
        {mono.get(), 3, COMPRESSION_CCITTFAX3},
        {mono.get(), 4, COMPRESSION_CCITTFAX4},
        {rgb.get(), 4, COMPRESSION_NONE},
        {rgb.get(), 5, COMPRESSION_LZW},
        {mono.get(), 7, COMPRESSION_NONE},
        {rgb.get(), 7, COMPRESSION_JPEG},
        {indexed.get(), 1, COMPRESSION_NONE},
    };
    for (const Case& c : cases) {
        // Every choice is tried with rowsPerStrip off and on.
        for (bool rowsPerStrip : {false, true}) {
            SCOPED_TRACE(std::string(c.raster->GetKindName()) + " choice " + std::to_string(c.choice));
            FormatTIFF format;
            format.GetTIFFOptions().compression = c.choice;
            format.GetTIFFOptions().rowsPerStrip = rowsPerStrip;
            const std::vector<uint8_t> file = WriteWith(format, *c.raster);
            ASSERT_FALSE(file.empty());
            WriteFileBytes(dir.File("c.tif"), file);
            const std::vector<WrittenPage> tags = WrittenPages(dir.File("c.tif"));
            ASSERT_EQ(tags.size(), 1u);
            EXPECT_EQ(tags[0].compression, c.compression);
            // With rowsPerStrip on, JPEG strips hold a multiple of 16 rows.
            if (rowsPerStrip && c.compression == COMPRESSION_JPEG) {
                EXPECT_EQ(tags[0].rowsPerStrip % 16, 0u);
            }
            // With rowsPerStrip on, a Group 4 page still stays in one strip, so all 40 rows fall
            // in it.
            if (rowsPerStrip && c.compression == COMPRESSION_CCITTFAX4) {
                EXPECT_EQ(tags[0].rowsPerStrip, 40u);
            }
            const Decoded back = DecodeAll(file);
            ASSERT_EQ(back.pages.size(), 1u);
            // JPEG is lossy and is compared with 255 instead of 0 as the last argument; every
            // other compression must give the pixels back exactly.
            EXPECT_TRUE(SameRgba(
                ToRgba(*c.raster).pixels, ToRgba(*back.pages[0]), c.compression == COMPRESSION_JPEG ? 255 : 0));
        }
    }
}

// Rows that take PackBits through every case: random bytes, long runs
// (past 128 and 256), runs of one to three bytes over a small alphabet
// (runs of two between lone bytes, which libtiff folds into literals),
// literals that reach their limit of 128 next to a run of two, one byte.
void FillPackBitsRows(Raster& raster, unsigned seed)
{
    // Seeding the generator makes every case fill the same rows on every run.
    std::mt19937 random(seed);
    // Row bytes follow the raster's bits per pixel: a mono row 2011 wide is (2011 + 7) / 8 = 252
    // bytes.
    const size_t rowBytes = (size_t(raster.GetWidth()) * raster.GetBitsPerPixel() + 7) / 8;
    for (int32_t y = 0; y < raster.GetHeight(); ++y) {
        uint8_t* row = raster.GetRow(y);
        size_t at = 0;
        // put stops at the end of the row, so no run or literal can spill past rowBytes whatever
        // count it is given.
        auto put = [&](uint8_t value, size_t count) {
            for (; count > 0 && at < rowBytes; --count) {
                row[at++] = value;
            }
        };
        while (at < rowBytes) {
            // The pattern cycles with y % 5, so each of the five shapes appears on many of the 47
            // rows.
            switch (y % 5) {
            case 0:
                put(static_cast<uint8_t>(random()), 1);
                break;
            case 1:
                // Values 0 to 2 repeated 1 to 300 times give runs past both 128 and 256 bytes.
                put(static_cast<uint8_t>(random() % 3), 1 + random() % 300);
                break;
            case 2:
                // Four values in runs of one to three bytes give many runs of two between lone
                // bytes.
                put(static_cast<uint8_t>(random() % 4), 1 + random() % 3);
                break;
            case 3: {
                // 120 to 129 alternating bytes (7, then 9 to 13) form a literal near its 128-byte
                // limit, followed by a run of two 200s and a lone 201.
                const size_t literal = 120 + random() % 10;
                for (size_t i = 0; i < literal; ++i) {
                    put(static_cast<uint8_t>(i % 2 ? 7 : 9 + i % 5), 1);
                }
                put(200, 2);
                put(201, 1);
                break;
            }
            default:
                // One value repeated for the whole row.
                put(static_cast<uint8_t>(y), rowBytes);
                break;
            }
        }
    }
}

// The stored (packed) strips of the first page.
std::vector<std::vector<uint8_t>> RawStrips(const std::string& path)
{
    std::vector<std::vector<uint8_t>> strips;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        return strips;
    }
    uint64_t* counts = nullptr;
    // The byte counts come back as libtiff's own array of 64-bit values, one per strip.
    if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts)) {
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            std::vector<uint8_t> strip(static_cast<size_t>(counts[s]));
            // A short read leaves that strip empty, so the comparison with the other file's strips
            // fails instead of comparing a partial strip.
            if (TIFFReadRawStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size()))
                != static_cast<tmsize_t>(strip.size())) {
                strip.clear();
            }
            strips.push_back(std::move(strip));
        }
    }
    TIFFClose(tif);
    return strips;
}

// Our PackBits pages hold the very strips libtiff's own encoder packs from
// the same rows, in one strip and in strips of the default size.
TEST(FormatTIFF, PackBitsStripsAreTheBytesLibtiffPacks)
{
    TempDir dir;
    struct Case {
        const char* kind;
        int32_t width;
        int32_t choice;
        uint16_t photometric;
    };
    // Widths run from 3 to 2011, and choice 0 for rgb and rgba and 2 for gray and mono all give
    // PackBits, as the assert on compression checks.
    const Case cases[] = {
        {"rgb", 701, 0, PHOTOMETRIC_RGB},
        {"rgb", 3, 2, PHOTOMETRIC_RGB},
        {"gray", 1000, 2, PHOTOMETRIC_MINISBLACK},
        {"rgba", 97, 0, PHOTOMETRIC_RGB},
        {"mono", 2011, 2, PHOTOMETRIC_MINISWHITE},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        for (bool rowsPerStrip : {false, true}) {
            SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + (rowsPerStrip ? " strips" : ""));
            std::unique_ptr<Raster> raster = graphicstest::NewKind(c.kind);
            ASSERT_TRUE(raster->Create(c.width, 47, 4));
            FillPackBitsRows(*raster, seed++);
            FormatTIFF format;
            format.GetTIFFOptions().compression = c.choice;
            format.GetTIFFOptions().rowsPerStrip = rowsPerStrip;
            const std::string ours = dir.File("ours.tif");
            WriteFileBytes(ours, WriteWith(format, *raster));
            const std::vector<WrittenPage> tags = WrittenPages(ours);
            ASSERT_EQ(tags.size(), 1u);
            ASSERT_EQ(tags[0].compression, COMPRESSION_PACKBITS);

            const std::string theirs = dir.File("theirs.tif");
            TIFF* tif = TIFFOpen(theirs.c_str(), "w");
            ASSERT_NE(tif, nullptr);
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(c.width));
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(raster->GetHeight()));
            // Bits per sample and samples per pixel are derived from the raster, so libtiff packs
            // rows of exactly the layout that was written.
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(raster->GetBitsPerSample()));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL,
                static_cast<uint16_t>(raster->GetBitsPerPixel() / raster->GetBitsPerSample()));
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
            // With rowsPerStrip on, libtiff gets the rows per strip the written file used;
            // otherwise libtiff chooses its own strip size.
            if (rowsPerStrip) {
                TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, tags[0].rowsPerStrip);
            }
            for (int32_t y = 0; y < raster->GetHeight(); ++y) {
                ASSERT_GE(TIFFWriteScanline(tif, raster->GetRow(y), static_cast<uint32_t>(y), 0), 0);
            }
            ASSERT_TRUE(TIFFWriteDirectory(tif));
            TIFFClose(tif);

            const std::vector<std::vector<uint8_t>> expected = RawStrips(theirs);
            ASSERT_FALSE(expected.empty());
            // Several strips are expected only with rowsPerStrip on and a row wider than 9 bytes;
            // the 3-wide rgb page fits in one strip either way.
            EXPECT_EQ(expected.size() > 1, rowsPerStrip && c.width > 3);
            // The packed strips must match byte for byte, not merely decode to the same rows.
            EXPECT_TRUE(RawStrips(ours) == expected);
            const Decoded back = DecodeAll(ReadFileBytes(ours));
            ASSERT_EQ(back.pages.size(), 1u);
            EXPECT_TRUE(SameRgba(ToRgba(*raster).pixels, ToRgba(*back.pages[0]), 0));
        }
    }
}

// A page whose rows libtiff refuses (a palette in JPEG) fails the write
// instead of leaving a page of tags without pixels.
TEST(FormatTIFF, RefusedRowsFailThePage)
{
    std::unique_ptr<Raster> indexed = graphicstest::RandomRaster("indexed8", 30, 20, 5);
    FormatTIFF format;
    // Choice 7 gives JPEG, whose rows libtiff refuses for a palette page, so the write must fail.
    format.GetTIFFOptions().compression = 7;
    OxaMemoryStream out;
    EXPECT_FALSE(format.Write(out, indexed.get(), -1));
    EXPECT_NE(format.GetLastError(), FormatError::None);

    // Without keepCMYK a CMYK raster has no page layout to write and fails as Unsupported.
    RasterCMYK cmyk;
    cmyk.Create(3, 3);
    FormatTIFF plain;
    OxaMemoryStream out2;
    EXPECT_FALSE(plain.Write(out2, &cmyk, -1));
    EXPECT_EQ(plain.GetLastError(), FormatError::Unsupported);
}

TEST(FormatTIFF, ConvertToOneBitHalftones)
{
    std::unique_ptr<Raster> rgb = graphicstest::RandomRaster("rgb", 16, 16, 8);
    FormatTIFF format;
    // Asking for 1 bit per pixel makes an rgb raster go out as a mono page, halftoned the same way
    // MethodHalftone does it.
    format.GetOptions().bitsPerPixel = 1;
    const Decoded back = DecodeAll(WriteWith(format, *rgb));
    ASSERT_EQ(back.pages.size(), 1u);
    ASSERT_STREQ(back.pages[0]->GetKindName(), "mono");
    RasterMono expected;
    MethodHalftone halftone;
    ASSERT_TRUE(halftone.Apply(*rgb, expected));
    EXPECT_TRUE(graphicstest::SamePixels(*back.pages[0], expected));
}

TEST(FormatTIFF, CopyStripsReversesFillOrderTwo)
{
    TempDir dir;
    const TiffPage page = BilevelPage(45, 20, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, FILLORDER_LSB2MSB);
    ASSERT_TRUE(WriteTiff(dir.File("g4.tif"), {page}));
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("g4.tif"));

    // The raw strip as libtiff hands it out, bits reversed.
    TIFF* tif = TIFFOpen(dir.File("g4.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // The expected strip is the raw stored strip with its bits reversed, because the page has fill
    // order 2.
    std::vector<uint8_t> expected(static_cast<size_t>(TIFFRawStripSize(tif, 0)));
    ASSERT_GT(TIFFReadRawStrip(tif, 0, expected.data(), static_cast<tmsize_t>(expected.size())), 0);
    TIFFReverseBits(expected.data(), static_cast<tmsize_t>(expected.size()));
    TIFFClose(tif);

    FormatTIFF format;
    OxaViewInStream source(bytes);
    OxaMemoryStream target;
    ASSERT_TRUE(format.CopyStripsToStream(source, target));
    EXPECT_EQ(std::vector<uint8_t>(target.GetBytes().begin(), target.GetBytes().end()), expected);

    // Byte counts that reach beyond the stream are refused.
    std::vector<uint8_t> lying = bytes;
    // The file is opened only to read the real strip byte count; it is closed unchanged.
    TIFF* edit = TIFFOpen(dir.File("g4.tif").c_str(), "r+");
    ASSERT_NE(edit, nullptr);
    uint64_t* counts = nullptr;
    ASSERT_TRUE(TIFFGetField(edit, TIFFTAG_STRIPBYTECOUNTS, &counts));
    const uint64_t real = counts[0];
    TIFFClose(edit);
    // Find the count in the directory and make it huge.
    bool patched = false;
    // Each even offset is tried as the start of a 12-byte directory entry whose tag is
    // StripByteCounts and whose value field, 8 bytes in, holds the real count.
    for (size_t i = 0; i + 12 <= lying.size(); i += 2) {
        if (pio::LoadU16LE(&lying[i]) == TIFFTAG_STRIPBYTECOUNTS && pio::LoadU32LE(&lying[i + 8]) == real) {
            // The count is replaced by one far larger than the file, so the strip would reach past
            // the end of the stream.
            pio::StoreU32LE(&lying[i + 8], 0x7FFFFFF0);
            patched = true;
            break;
        }
    }
    ASSERT_TRUE(patched);
    OxaViewInStream lyingSource(lying);
    OxaMemoryStream nowhere;
    EXPECT_FALSE(format.CopyStripsToStream(lyingSource, nowhere));
    // The refusal comes before any byte is written to the target.
    EXPECT_EQ(nowhere.GetSize(), 0);
}

TEST(FormatTIFF, FailedWritesFail)
{
    std::unique_ptr<Raster> rgb = graphicstest::RandomRaster("rgb", 60, 60, 9);
    // Each capacity runs out before the 60 × 60 page is complete, so every write must fail at a
    // different point.
    for (int64_t capacity : {0, 4, 100, 5000}) {
        FormatTIFF format;
        FullStream full(capacity);
        EXPECT_FALSE(format.Write(full, rgb.get(), -1)) << capacity;
    }
    FormatTIFF format;
    ForwardStream forward({});
    // A write that fails on a ForwardStream answers false, and the EndWrite that follows also
    // answers false.
    EXPECT_FALSE(format.Write(forward, rgb.get(), -1));
    EXPECT_FALSE(format.EndWrite());
}

} // namespace
