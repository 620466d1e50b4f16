/*
 * Tests the bitmap reader and writer against hand-built files. The Bmp helper assembles a file
 * header, an info header of a chosen size, optional masks, a palette and raw pixel bytes, and
 * ReadBmp reads them at page 0 through an in-memory view. The reading tests check which raster
 * kind is chosen, pixel values (red sits in the low byte), resolution, row order and bit-field
 * masks. They also check the error or header status left on the format when input is refused. The
 * writing tests check byte offsets in the output, premultiplied alpha, RLE8 runs (also decoded by
 * Pillow), and failure on full or forward-only streams.
 */
#include "render/graphics/bmp_format.h"

#include "render/graphics/format_test_support.h"

#include "platform/io/byte_reader.h"

#include <gtest/gtest.h>

using namespace KelvGraphics;
using namespace formattest;

namespace {

// A BMP with a 40-byte (or longer) header, the palette and the pixel data
// given.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
    const std::vector<PaletteEntry>& palette, const std::vector<uint8_t>& data, uint32_t headerSize = 40,
    std::vector<uint32_t> masks = {}, uint32_t pixelsPerMetre = 2835)
{
    // The output starts as the 14-byte file header plus the whole info header, all zero, so fields
    // the helper never sets, such as the image size and colours used, stay 0.
    std::vector<uint8_t> out(14 + headerSize);
    std::vector<uint8_t> afterHeader;
    // Only a plain 40-byte header puts the masks after itself; sizes of 52 and up hold them at
    // offset 40 of the header, and any other size drops them.
    if (headerSize == 40) {
        for (uint32_t m : masks) {
            afterHeader.resize(afterHeader.size() + 4);
            pio::StoreU32LE(afterHeader.data() + afterHeader.size() - 4, m);
        }
    }
    // Pixel data starts after the headers, any trailing masks and 4-byte palette entries; e.g. 8×1
    // at 1 bit with two colours gives 14 + 40 + 0 + 8 = 62, and 4 data bytes make the file size
    // 66.
    const uint32_t offset = static_cast<uint32_t>(out.size() + afterHeader.size() + 4 * palette.size());
    out[0] = 'B';
    out[1] = 'M';
    pio::StoreU32LE(&out[2], offset + static_cast<uint32_t>(data.size()));
    pio::StoreU32LE(&out[10], offset);
    uint8_t* h = &out[14];
    pio::StoreU32LE(h, headerSize);
    pio::StoreU32LE(h + 4, static_cast<uint32_t>(width));
    // A negative height is stored as its two's-complement bit pattern, which marks a top-down
    // file.
    pio::StoreU32LE(h + 8, static_cast<uint32_t>(height));
    pio::StoreU16LE(h + 12, 1);
    pio::StoreU16LE(h + 14, bits);
    pio::StoreU32LE(h + 16, compression);
    // Horizontal and vertical resolution share the one value; 2835 per metre is about 72 per inch.
    pio::StoreU32LE(h + 24, pixelsPerMetre);
    pio::StoreU32LE(h + 28, pixelsPerMetre);
    if (headerSize >= 52) {
        for (size_t i = 0; i < masks.size(); ++i) {
            pio::StoreU32LE(h + 40 + 4 * i, masks[i]);
        }
    }
    out.insert(out.end(), afterHeader.begin(), afterHeader.end());
    for (const PaletteEntry& e : palette) {
        // Entries go out as blue, green, red and a zero reserved byte.
        out.insert(out.end(), {e.blue, e.green, e.red, 0});
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Takes the format from the caller so a test can check its last error and header status after the
// read.
std::unique_ptr<Raster> ReadBmp(const std::vector<uint8_t>& bytes, FormatBMP& format)
{
    OxaViewInStream stream(bytes);
    return format.Read(stream, 0);
}

TEST(FormatBMP, OneBitPalettesGiveBlackAsOne)
{
    // One row of 8 pixels, the first set in the file.
    const std::vector<uint8_t> row = {0x80, 0, 0, 0};
    struct Case {
        std::vector<PaletteEntry> palette;
        const char* kind;
        uint32_t firstPixel;
        uint32_t secondPixel;
    };
    // 0x80 sets only the first pixel's bit, so it takes palette index 1 and the second pixel index
    // 0; mono stores 1 for black, so the expected values depend on which entry is black, while a
    // non-gray pair keeps the raw indices.
    const std::vector<Case> cases = {
        {{{0, 0, 0}, {255, 255, 255}}, "mono", 0, 1}, // set bits are white
        {{{255, 255, 255}, {0, 0, 0}}, "mono", 1, 0}, // set bits are black
        {{{255, 0, 0}, {0, 0, 255}}, "indexed8", 1, 0}, // colours: the indices
    };
    for (const Case& c : cases) {
        FormatBMP format;
        std::unique_ptr<Raster> raster = ReadBmp(Bmp(8, 1, 1, 0, c.palette, row), format);
        ASSERT_NE(raster, nullptr);
        EXPECT_STREQ(raster->GetKindName(), c.kind);
        EXPECT_EQ(raster->GetPixel(0, 0), c.firstPixel);
        EXPECT_EQ(raster->GetPixel(1, 0), c.secondPixel);
        // Only an indexed8 result carries the file's palette, and both entries must come back
        // unchanged.
        if (raster->IsKind("indexed8")) {
            const std::vector<PaletteEntry>& palette = AsIndexed8(*raster)->Palette();
            ASSERT_EQ(palette.size(), 2u);
            for (size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(palette[i].red, c.palette[i].red);
                EXPECT_EQ(palette[i].blue, c.palette[i].blue);
            }
        }
    }
}

TEST(FormatBMP, EightBitsGrayOnlyWithAGrayPalette)
{
    std::vector<PaletteEntry> gray(256);
    for (int i = 0; i < 256; ++i) {
        gray[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    }
    // Two 8-bit pixels plus two pad bytes, since each row is padded to a multiple of four bytes.
    const std::vector<uint8_t> row = {7, 200, 0, 0};
    FormatBMP format;
    std::unique_ptr<Raster> raster = ReadBmp(Bmp(2, 1, 8, 0, gray, row), format);
    ASSERT_NE(raster, nullptr);
    EXPECT_STREQ(raster->GetKindName(), "gray");
    EXPECT_EQ(raster->GetPixel(1, 0), 200u);
    // No pixel uses entry 9, yet making it non-gray turns the result rgb, so the whole palette is
    // checked and not just the indices in use; pixel 7 then reads as 0x070707.
    gray[9] = {9, 10, 9};
    raster = ReadBmp(Bmp(2, 1, 8, 0, gray, row), format);
    ASSERT_NE(raster, nullptr);
    EXPECT_STREQ(raster->GetKindName(), "rgb");
    EXPECT_EQ(raster->GetPixel(0, 0), 0x070707u);
}

TEST(FormatBMP, ResolutionFromPixelsPerMetre)
{
    // The comparisons are exact, while 2835 × 0.0254 is 72.009 and 11811 × 0.0254 is 299.9994, so
    // the reader has to round to whole values; a zero reads as 72.
    for (const auto& [perMetre, dpi] : std::vector<std::pair<uint32_t, double>> {{2835, 72}, {0, 72}, {11811, 300}}) {
        FormatBMP format;
        // One 24-bit pixel stored as blue 1, green 2, red 3, padded to four bytes.
        std::unique_ptr<Raster> raster = ReadBmp(Bmp(1, 1, 24, 0, {}, {1, 2, 3, 0}, 40, {}, perMetre), format);
        ASSERT_NE(raster, nullptr);
        double x = 0;
        double y = 0;
        raster->GetResolution(x, y);
        EXPECT_EQ(x, dpi);
        // The vertical resolution is checked through the options the read leaves on the format.
        EXPECT_EQ(format.GetOptions().yResolution, dpi);
    }
}

// Top-down files (a negative height) are read, rows in file order.
TEST(FormatBMP, TopDownRowsAreRead)
{
    // Two one-pixel rows, each holding three colour bytes and one pad byte.
    const std::vector<uint8_t> data = {1, 2, 3, 0, 4, 5, 6, 0};
    FormatBMP format;
    std::unique_ptr<Raster> down = ReadBmp(Bmp(1, -2, 24, 0, {}, data), format);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->GetHeight(), 2);
    // The stored blue 1, green 2, red 3 give 0x010203 because the raster keeps red in the low
    // byte.
    EXPECT_EQ(down->GetPixel(0, 0), 0x010203u);
    std::unique_ptr<Raster> up = ReadBmp(Bmp(1, 2, 24, 0, {}, data), format);
    ASSERT_NE(up, nullptr);
    // Bottom-up, the file's first row is the image's last, so row 0 holds the second stored pixel.
    EXPECT_EQ(up->GetPixel(0, 0), 0x040506u);
    // INT32_MIN has no positive counterpart in 32 bits, and this height must be refused.
    EXPECT_EQ(ReadBmp(Bmp(1, INT32_MIN, 24, 0, {}, data), format), nullptr);
}

// V4 and V5 headers carry the masks inside; a 40-byte header after it.
TEST(FormatBMP, BitFieldMasksInEveryHeaderKind)
{
    // One 5-6-5 pixel: red 31, green 0, blue 16.
    const std::vector<uint8_t> data = {0x10, 0xF8, 0, 0};
    // The pixel 0xF810 gives red 31, green 0 and blue 16; scaled to eight bits, 31 becomes 255 and
    // 16 × 255 / 31 = 131.6 is expected as 131.
    const std::vector<uint32_t> masks = {0xF800, 0x07E0, 0x001F};
    // With 40 the masks follow the header; with 52, 56, 108 and 124 they sit inside it.
    for (uint32_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        FormatBMP format;
        std::unique_ptr<Raster> raster = ReadBmp(Bmp(1, 1, 16, 3, {}, data, headerSize, masks), format);
        ASSERT_NE(raster, nullptr) << FormatErrorText(format.GetLastError());
        EXPECT_EQ(format.GetHeaderStatus(), FormatBMP::kHeaderValid);
        EXPECT_EQ(raster->GetPixel(0, 0), 255u | (131u << 16));
    }
    // A 40-byte header without room for the masks.
    FormatBMP format;
    // Without masks the data offset is 54, right after the header, so the twelve mask bytes have
    // no room before the data.
    EXPECT_EQ(ReadBmp(Bmp(1, 1, 16, 3, {}, data, 40), format), nullptr);
    EXPECT_EQ(format.GetHeaderStatus(), FormatBMP::kHeaderMasksMissing);
}

// 5-5-5 pixels reach full white (the channels are scaled, not shifted).
TEST(FormatBMP, SixteenBitWhiteIsWhite)
{
    FormatBMP format;
    // 0x7FFF with compression 0 is read as 5-5-5 with each channel 31, which must scale to 255,
    // where a shift by three would give 248.
    std::unique_ptr<Raster> raster = ReadBmp(Bmp(1, 1, 16, 0, {}, {0xFF, 0x7F, 0, 0}), format);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->GetPixel(0, 0), 0xFFFFFFu);
}

TEST(FormatBMP, HeaderStatusAndRefusals)
{
    FormatBMP format;
    // The bytes of a string that does not begin with the bitmap signature.
    const std::vector<uint8_t> notBmpBytes = Text("XY-not-a-bitmap-at-all");
    OxaViewInStream notBmp(notBmpBytes);
    EXPECT_FALSE(format.ReadInfo(notBmp, 0));
    EXPECT_EQ(format.GetHeaderStatus(), FormatBMP::kHeaderNotBMP);
    EXPECT_EQ(format.GetLastError(), FormatError::NotThisFormat);

    const std::vector<uint8_t> good = Bmp(2, 2, 24, 0, {}, std::vector<uint8_t>(16, 9));
    OxaViewInStream stream(good);
    // Only page 0 exists, so asking for page 1 fails with the not-BMP status although the bytes
    // form a valid bitmap.
    EXPECT_FALSE(format.ReadInfo(stream, 1));
    EXPECT_EQ(format.GetHeaderStatus(), FormatBMP::kHeaderNotBMP);
    // The failed call has moved the stream, so it is rewound before the page-0 read.
    stream.Seek(0, kOxaSeekSet);
    EXPECT_TRUE(format.ReadInfo(stream, 0));
    EXPECT_EQ(format.GetOptions().width, 2);
    EXPECT_EQ(format.GetBMPOptions().bitCount, 24);
    ForwardStream forward(good);
    // A stream that only reads forward cannot be read from.
    EXPECT_EQ(format.Read(forward, 0), nullptr);

    struct Refused {
        std::vector<uint8_t> bytes;
        FormatError error;
    };
    std::vector<uint8_t> oddHeader = good;
    // 20 is neither the 12-byte OS/2 size nor 40 or more.
    pio::StoreU32LE(&oddHeader[14], 20);
    std::vector<uint8_t> twoBits = Bmp(2, 2, 2, 0, {}, std::vector<uint8_t>(8));
    // Compression 4 is not among the compressions the reader takes.
    std::vector<uint8_t> jpegInside = Bmp(2, 2, 24, 4, {}, std::vector<uint8_t>(16));
    std::vector<uint8_t> offsetInHeader = good;
    // An offset of 30 lies inside the 54 bytes of headers.
    pio::StoreU32LE(&offsetInHeader[10], 30);
    std::vector<uint8_t> offsetPastEnd = good;
    pio::StoreU32LE(&offsetPastEnd[10], 100000);
    // A width of 2^21 passes the raster limits, so it is refused as too large before any pixel
    // data would be needed; none is given.
    std::vector<uint8_t> tooWide = Bmp(int32_t(1) << 21, 1, 24, 0, {}, {});
    for (const Refused& r :
        std::vector<Refused> {{oddHeader, FormatError::Unsupported}, {twoBits, FormatError::Unsupported},
            {jpegInside, FormatError::Unsupported}, {offsetInHeader, FormatError::Corrupt},
            {offsetPastEnd, FormatError::Truncated}, {tooWide, FormatError::TooLarge}}) {
        // One format is reused for every case, so each refusal must set its own last error.
        EXPECT_EQ(ReadBmp(r.bytes, format), nullptr);
        EXPECT_EQ(format.GetLastError(), r.error);
    }
}

// Run-length data that reaches past the width, the top row or the data
// itself stays inside the raster.
TEST(FormatBMP, RunsStayInsideTheRaster)
{
    std::vector<PaletteEntry> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
    // Each code list is read both as RLE8 at 8 bits and as RLE4 at 4 bits on a 3×2 image, and each
    // must still yield a raster of width 3 instead of a failure.
    const std::vector<std::vector<uint8_t>> codes = {
        {255, 1, 255, 2, 0, 0, 255, 1}, // runs far past the width
        {0, 255, 1, 1, 1}, // an absolute run longer than the data
        {0, 2, 255, 255, 3, 1}, // a delta beyond the last row
        {3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2}, // more rows than the image
        {0, 3, 9, 9, 9, 0, 0, 1}, // indices without an entry
    };
    for (uint32_t compression : {1u, 2u}) {
        for (const std::vector<uint8_t>& code : codes) {
            FormatBMP format;
            std::unique_ptr<Raster> raster
                = ReadBmp(Bmp(3, 2, compression == 1 ? 8 : 4, compression, palette, code), format);
            ASSERT_NE(raster, nullptr);
            EXPECT_EQ(raster->GetWidth(), 3);
        }
    }
}

// The writer's byte layout.
TEST(FormatBMP, WrittenBytes)
{
    RasterRGB rgb;
    rgb.Create(3, 1);
    rgb.SetPixel(0, 0, 0x030201);
    const std::vector<uint8_t> file = WriteAs(kFormatBMP, rgb);
    // Three 24-bit pixels take 9 bytes padded to 12 after 54 bytes of headers, 66 in all.
    ASSERT_EQ(file.size(), 66u);
    EXPECT_EQ(pio::LoadU32LE(&file[2]), 66u);
    EXPECT_EQ(pio::LoadU32LE(&file[10]), 54u);
    // Offset 34 is the image size field, here the 12 padded data bytes; offset 38 holds the
    // horizontal pixels per metre.
    EXPECT_EQ(pio::LoadU32LE(&file[34]), 12u);
    EXPECT_EQ(pio::LoadU32LE(&file[38]), 2835u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 57), (std::vector<uint8_t> {3, 2, 1}));

    RasterRGBA rgba;
    rgba.Create(1, 1);
    // Red 200, green 100, blue 50 at alpha 128 premultiply to 200 × 128 / 255 = 100, 50 and 25,
    // written blue first with alpha last.
    rgba.SetPixel(0, 0, 200 | (100 << 8) | (50 << 16) | (128u << 24));
    const std::vector<uint8_t> premultiplied = WriteAs(kFormatBMP, rgba, [](Options& o) { o.alpha = true; });
    // 54 bytes of headers and one 4-byte pixel, with no palette.
    ASSERT_EQ(premultiplied.size(), 58u);
    EXPECT_EQ(std::vector<uint8_t>(premultiplied.begin() + 54, premultiplied.end()),
        (std::vector<uint8_t> {25, 50, 100, 128}));

    RasterMono mono;
    mono.Create(1, 1);
    const std::vector<uint8_t> monoFile = WriteAs(kFormatBMP, mono);
    // The two palette entries, index 0 white and index 1 black, match mono's 1 for black.
    EXPECT_EQ(std::vector<uint8_t>(monoFile.begin() + 54, monoFile.begin() + 62),
        (std::vector<uint8_t> {255, 255, 255, 0, 0, 0, 0, 0}));
}

TEST(FormatBMP, Rle8RowsAndTheirSizes)
{
    RasterIndexed8 raster;
    raster.Create(5, 1);
    SetStandardPalette(raster, 256);
    const uint8_t row[] = {5, 5, 5, 5, 7};
    std::memcpy(raster.GetRow(0), row, 5);
    const std::vector<uint8_t> file
        = WriteAs(kFormatBMP, raster, [](Options& o) { static_cast<OptionsBMP&>(o).compression = 1; });
    // Pixel data follows the headers and a full 256-entry palette of four bytes each.
    const size_t data = 54 + 4 * 256;
    // The run, the single byte as a run of one, the row's end of line and
    // the end of the bitmap.
    ASSERT_EQ(file.size(), data + 8);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(data), file.end()),
        (std::vector<uint8_t> {4, 5, 1, 7, 0, 0, 0, 1}));
    // The image size and file size are known only after encoding and are stored back into the
    // headers.
    EXPECT_EQ(pio::LoadU32LE(&file[34]), 8u);
    EXPECT_EQ(pio::LoadU32LE(&file[2]), file.size());

    // A stream that cannot seek cannot take the sizes afterwards.
    FormatBMP format;
    format.GetBMPOptions().compression = 1;
    ForwardStream forward({});
    // Those header fields are filled in after the data is written, so RLE8 output to the
    // forward-only stream must fail.
    EXPECT_FALSE(format.Write(forward, &raster, 0));
}

// Rows of every kind of run: encoded by our RLE8, decoded by ours and by
// Pillow alike.
TEST(FormatBMP, Rle8RoundTripsThroughPillow)
{
    RasterIndexed8 raster;
    raster.Create(300, 6);
    SetStandardPalette(raster, 256);
    const std::vector<std::vector<uint8_t>> rows = {
        std::vector<uint8_t>(300, 9), // longer than one run
        {}, // noise: absolute runs up to 255 and beyond
        {1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 5, 6, 6}, // short runs in an absolute run
        {7, 8}, // an absolute run of two
        {7, 8, 9}, // of three (odd, padded)
        {200},
    };
    for (int32_t y = 0; y < 6; ++y) {
        uint8_t* out = raster.GetRow(y);
        for (int32_t x = 0; x < 300; ++x) {
            const std::vector<uint8_t>& pattern = rows[static_cast<size_t>(y)];
            // Each pattern repeats across the 300 columns; the empty one gives (x × 7919 + y) mod
            // 251, where neighbours always differ by 138 mod 251, so no two adjacent bytes match
            // and only absolute runs can encode it.
            out[x] = pattern.empty() ? static_cast<uint8_t>((x * 7919 + y) % 251)
                                     : pattern[static_cast<size_t>(x) % pattern.size()];
        }
    }
    const std::vector<uint8_t> file
        = WriteAs(kFormatBMP, raster, [](Options& o) { static_cast<OptionsBMP&>(o).compression = 1; });
    FormatBMP format;
    std::unique_ptr<Raster> back = ReadBmp(file, format);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(format.GetLastError(), FormatError::None);
    const Rgba ours = ToRgba(raster);
    EXPECT_TRUE(SameRgba(ours.pixels, ToRgba(*back)));
    TempDir dir;
    WriteFileBytes(dir.File("rle.bmp"), file);
    // RunOracles decodes the file with external decoders, and Pillow's page-0 result must match
    // the original pixels as well.
    const OracleResults pillow = RunOracles({dir.File("rle.bmp")});
    const Rgba* theirs = pillow.Find("rle.bmp", "pillow", 0);
    ASSERT_NE(theirs, nullptr);
    EXPECT_TRUE(SameRgba(ours.pixels, *theirs));
}

// A full disk fails the write (a truncated file must not be success).
TEST(FormatBMP, FailedWritesFail)
{
    RasterRGB rgb;
    rgb.Create(40, 30);
    // 40×30 at 24 bits is 54 + 30 × 120 = 3654 bytes, more than every capacity tried, so each
    // write runs out of space, with compression 0 and 1 alike.
    for (int64_t capacity : {0, 10, 54, 1000}) {
        for (int32_t compression : {0, 1}) {
            FormatBMP format;
            format.GetBMPOptions().compression = compression;
            FullStream full(capacity);
            EXPECT_FALSE(format.Write(full, &rgb, 0)) << capacity;
            EXPECT_EQ(format.GetLastError(), FormatError::Io);
        }
    }
    RasterIndexed8 noPalette;
    noPalette.Create(2, 2);
    FormatBMP format;
    OxaMemoryStream out;
    // An indexed8 raster created without a palette is refused as well.
    EXPECT_FALSE(format.Write(out, &noPalette, 0));
}

} // namespace
