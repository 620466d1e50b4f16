#include "render/graphics/png_format.h"

#include "render/graphics/format_test_support.h"

#include "platform/clock/work_clock.h"
#include "platform/io/byte_reader.h"
#include "testing/png_chunks.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace KelvGraphics;
using namespace formattest;

namespace {

std::unique_ptr<Raster> ReadPng(const std::vector<uint8_t>& bytes, FormatPNG& format)
{
    OxaViewInStream stream(bytes);
    return format.Read(stream, 0);
}

// The data of the first chunk of a kind, empty when there is none.
std::vector<uint8_t> Chunk(const std::vector<uint8_t>& png, const char* kind)
{
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = pio::LoadU32BE(&png[at]);
        if (std::memcmp(&png[at + 4], kind, 4) == 0 && at + 12 + length <= png.size()) {
            return {
                png.begin() + static_cast<ptrdiff_t>(at + 8), png.begin() + static_cast<ptrdiff_t>(at + 8 + length)};
        }
        at += 12 + length;
    }
    return {};
}

// With the alpha flag, files with an alpha channel or several
// transparency entries (or one at 16 bits) become rgba rasters that keep
// every alpha value.
TEST(FormatPNG, AlphaFlagKeepsTransparency)
{
    const Fixtures& fixtures = GetFixtures();
    ASSERT_EQ(fixtures.error, "");
    const std::map<std::string, std::string> rgba = {
        {"png_palette1_alpha.png", "rgba"},
        {"png_palette8_alpha.png", "rgba"},
        {"png_rgb16_trns.png", "rgba"},
        {"png_gray_alpha8.png", "rgba"},
        {"png_rgba16.png", "rgba"},
        {"png_rgba8_adam7.png", "rgba"},
        {"png_gray16_trns.png", "rgba"},
        {"png_gray8_trns.png", "gray"}, // one 8-bit key stays a key
        {"png_palette4_trns0.png", "rgb"},
    };
    for (const auto& [file, kind] : rgba) {
        SCOPED_TRACE(file);
        FormatPNG format;
        format.GetOptions().alpha = true;
        std::unique_ptr<Raster> raster = ReadPng(fixtures.Bytes(file), format);
        ASSERT_NE(raster, nullptr);
        EXPECT_STREQ(raster->GetKindName(), kind.c_str());
        EXPECT_TRUE(SameRgba(fixtures.Expected(file, 0), ToRgba(*raster)));
    }
}

// A single tRNS entry is the raster's transparent colour; a gray key below
// 8 bits is scaled with the pixels (a 1-bit key of 1 is white, not black).
TEST(FormatPNG, TransparentColours)
{
    const Fixtures& fixtures = GetFixtures();
    ASSERT_EQ(fixtures.error, "");
    const std::vector<std::pair<std::string, OxaColorValue>> cases = {
        {"png_gray1_trns.png", OxaColorValue::Gray(255)},
        {"png_gray2_trns.png", OxaColorValue::Gray(85)},
        {"png_gray4_trns.png", OxaColorValue::Gray(17)},
        {"png_gray8_trns.png", OxaColorValue::Gray(1)},
        {"png_gray16_trns.png", OxaColorValue()}, // 16 bits: only as alpha
        {"png_palette8.png", OxaColorValue()},
    };
    for (const auto& [file, key] : cases) {
        FormatPNG format;
        std::unique_ptr<Raster> raster = ReadPng(fixtures.Bytes(file), format);
        ASSERT_NE(raster, nullptr) << file;
        EXPECT_EQ(raster->GetTransparentColor(), key) << file;
    }
    // Palette entry 0 with alpha 0 is the key.
    FormatPNG format;
    const std::vector<uint8_t> bytes = fixtures.Bytes("png_palette2_trns0.png");
    std::unique_ptr<Raster> raster = ReadPng(bytes, format);
    ASSERT_NE(raster, nullptr);
    const std::vector<uint8_t> plte = Chunk(bytes, "PLTE");
    ASSERT_GE(plte.size(), 3u);
    EXPECT_EQ(raster->GetTransparentColor(), OxaColorValue::RGB(plte[0], plte[1], plte[2]));
}

TEST(FormatPNG, Resolution)
{
    const Fixtures& fixtures = GetFixtures();
    FormatPNG format;
    std::unique_ptr<Raster> raster = ReadPng(fixtures.Bytes("png_rgb8.png"), format);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(format.GetOptions().xResolution, 0.0);
    double x = 0;
    double y = 0;
    raster->GetResolution(x, y);
    EXPECT_EQ(x, 72.0);
    raster = ReadPng(fixtures.Bytes("png_rgba8.png"), format); // pHYs 11811 per metre
    ASSERT_NE(raster, nullptr);
    EXPECT_NEAR(format.GetOptions().xResolution, 300.0, 0.01);

    RasterGray gray;
    gray.Create(2, 2);
    const std::vector<uint8_t> file = WriteAs(kFormatPNG, gray);
    const std::vector<uint8_t> phys = Chunk(file, "pHYs");
    ASSERT_EQ(phys.size(), 9u);
    EXPECT_EQ(pio::LoadU32BE(&phys[0]), 2835u);
    EXPECT_EQ(phys[8], 1);
}

// The block means of a picture reduced by `factor` (fewer pixels at the
// right and bottom edges), rounded half up.
std::vector<uint8_t> BlockMeans(const Rgba& picture, int32_t factor)
{
    const int32_t width = (picture.width + factor - 1) / factor;
    const int32_t height = (picture.height + factor - 1) / factor;
    std::vector<uint8_t> means;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t channel = 0; channel < 4; ++channel) {
                uint32_t sum = 0;
                uint32_t count = 0;
                for (int32_t v = y * factor; v < std::min(picture.height, (y + 1) * factor); ++v) {
                    for (int32_t u = x * factor; u < std::min(picture.width, (x + 1) * factor); ++u) {
                        sum += picture.pixels[static_cast<size_t>((v * picture.width + u) * 4 + channel)];
                        ++count;
                    }
                }
                means.push_back(static_cast<uint8_t>((sum + count / 2) / count));
            }
        }
    }
    return means;
}

// A reader asked for a smaller size reduces by the largest whole factor
// that keeps the picture at least that large, each pixel the mean of its
// block, and divides the resolution alike. Interlaced files, black and
// white and pictures with a colour key are read whole.
TEST(FormatPNG, ReducedWhileReadToTheSizeAsked)
{
    const struct {
        const char* kind;
        int32_t interlaced;
        int32_t fitWidth;
        int32_t fitHeight;
        int32_t factor;
    } cases[] = {
        {"rgb", 0, 0, 0, 1},
        {"rgb", 0, 13, 9, 1},
        {"rgb", 0, 6, 4, 2},
        {"rgb", 0, 4, 3, 3},
        {"rgb", 0, 1, 1, 9},
        {"gray", 0, 4, 3, 3},
        {"rgba", 0, 6, 4, 2},
        {"rgb", 1, 4, 3, 1},
        {"mono", 0, 4, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " fit " + std::to_string(c.fitWidth) + "x" + std::to_string(c.fitHeight)
            + (c.interlaced ? " interlaced" : ""));
        std::unique_ptr<Raster> raster = graphicstest::RandomRaster(c.kind, 13, 9, 7);
        raster->SetResolution(150, 300);
        FormatPNG writer;
        writer.GetPNGOptions().interlaced = c.interlaced;
        const std::vector<uint8_t> file = WriteWith(writer, *raster);
        ASSERT_FALSE(file.empty());
        FormatPNG reader;
        reader.GetOptions().alpha = true;
        reader.GetOptions().fitWidth = c.fitWidth;
        reader.GetOptions().fitHeight = c.fitHeight;
        std::unique_ptr<Raster> back = ReadPng(file, reader);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(reader.GetOptions().width, 13);
        EXPECT_EQ(back->GetWidth(), (13 + c.factor - 1) / c.factor);
        EXPECT_EQ(back->GetHeight(), (9 + c.factor - 1) / c.factor);
        EXPECT_TRUE(SameRgba(BlockMeans(ToRgba(*raster), c.factor), ToRgba(*back)));
        double x = 0;
        double y = 0;
        back->GetResolution(x, y);
        EXPECT_NEAR(x, 150.0 / c.factor, 0.05);
        EXPECT_NEAR(y, 300.0 / c.factor, 0.05);
    }
    // A colour key is kept, and the picture whole.
    FormatPNG keyed;
    keyed.GetOptions().fitWidth = 1;
    keyed.GetOptions().fitHeight = 1;
    std::unique_ptr<Raster> key = ReadPng(GetFixtures().Bytes("png_gray8_trns.png"), keyed);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetWidth(), keyed.GetOptions().width);
    EXPECT_TRUE(key->HasTransparentColor());
}

// Every kind written, plain and interlaced, reads back the same (cmyk as
// its rgb conversion, rgba with its alpha).
TEST(FormatPNG, KindsRoundTrip)
{
    for (const std::string& kind : graphicstest::AllKinds()) {
        for (int32_t interlaced : {0, 1}) {
            SCOPED_TRACE(kind + (interlaced ? " interlaced" : ""));
            std::unique_ptr<Raster> raster = graphicstest::RandomRaster(kind, 13, 9, 5);
            raster->SetResolution(150, 300);
            FormatPNG writer;
            writer.GetPNGOptions().interlaced = interlaced;
            const std::vector<uint8_t> file = WriteWith(writer, *raster);
            ASSERT_FALSE(file.empty());
            FormatPNG reader;
            reader.GetOptions().alpha = true;
            std::unique_ptr<Raster> back = ReadPng(file, reader);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(reader.GetPNGOptions().interlaced, interlaced);
            const char* expectedKind = kind == "cmyk" || kind == "indexed8" ? "rgb" : kind.c_str();
            EXPECT_STREQ(back->GetKindName(), expectedKind);
            std::unique_ptr<Raster> wanted = NewRasterOfKind(kind == "rgba" ? "rgba" : "rgb");
            ASSERT_TRUE(CopyPixels(*wanted, *raster));
            EXPECT_TRUE(SameRgba(ToRgba(*wanted).pixels, ToRgba(*back)));
            double x = 0;
            double y = 0;
            back->GetResolution(x, y);
            EXPECT_NEAR(x, 150, 0.05);
            EXPECT_NEAR(y, 300, 0.05);
        }
    }
}

// The chunk's CRC guards the image data; the zlib stream's own Adler-32
// is not checked again. Data changed under a recomputed CRC (a wrong
// Adler-32 at the end of the stream) reads; a changed byte under the old
// CRC fails.
TEST(FormatPNG, ImageDataGuardedByItsChunkCrc)
{
    RasterRGB rgb;
    rgb.Create(40, 30);
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40 * 3; ++x) {
            rgb.GetRow(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
        }
    }
    const std::vector<uint8_t> good = WriteAs(kFormatPNG, rgb);
    size_t idat = 8;
    while (idat + 12 <= good.size() && std::memcmp(&good[idat + 4], "IDAT", 4) != 0) {
        idat += 12 + pio::LoadU32BE(&good[idat]);
    }
    ASSERT_LT(idat + 12, good.size());
    const uint32_t length = pio::LoadU32BE(&good[idat]);
    ASSERT_GT(length, 8u);
    const size_t data = idat + 8;
    const size_t crc = data + length;

    struct Case {
        const char* what;
        size_t at; // the byte flipped
        bool newCrc;
        bool reads;
    };
    const Case cases[] = {
        {"wrong Adler-32, CRC recomputed", data + length - 1, true, true},
        {"changed data, CRC kept", data + length / 2, false, false},
        {"wrong Adler-32, CRC kept", data + length - 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        bytes[c.at] ^= 0x5A;
        if (c.newCrc) {
            pio::StoreU32BE(&bytes[crc], static_cast<uint32_t>(crc32(0, &bytes[idat + 4], length + 4)));
        }
        FormatPNG format;
        std::unique_ptr<Raster> back = ReadPng(bytes, format);
        if (!c.reads) {
            EXPECT_EQ(back, nullptr);
            EXPECT_EQ(format.GetLastError(), FormatError::Corrupt);
            continue;
        }
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetBufferSize(), rgb.GetBufferSize());
        EXPECT_EQ(std::memcmp(back->GetPixels(), rgb.GetPixels(), static_cast<size_t>(rgb.GetBufferSize())), 0);
    }
}

TEST(FormatPNG, RefusalsAndFailedWrites)
{
    RasterRGB rgb;
    rgb.Create(64, 64);
    for (int64_t capacity : {0, 8, 40, 60}) {
        FormatPNG format;
        FullStream full(capacity);
        EXPECT_FALSE(format.Write(full, &rgb, 0)) << capacity;
        EXPECT_EQ(format.GetLastError(), FormatError::Io);
    }
    FormatPNG format;
    OxaMemoryStream out;
    EXPECT_FALSE(format.Write(out, &rgb, 1));
    RasterIndexed8 noPalette;
    noPalette.Create(2, 2);
    EXPECT_FALSE(format.Write(out, &noPalette, 0));

    // A header beyond the raster limits fails before anything is decoded.
    const std::vector<uint8_t> small = WriteAs(kFormatPNG, rgb);
    std::vector<uint8_t> wide = small;
    pio::StoreU32BE(&wide[16], uint32_t(1) << 21);
    EXPECT_EQ(ReadPng(wide, format), nullptr);
    EXPECT_NE(format.GetLastError(), FormatError::None);
    {
        ScopedRasterLimits limits({1 << 20, 1000, 1 << 30});
        EXPECT_EQ(ReadPng(small, format), nullptr);
        EXPECT_EQ(format.GetLastError(), FormatError::TooLarge);
    }
    const std::vector<uint8_t> notPngBytes = Text("not a PNG file at all");
    OxaViewInStream notPng(notPngBytes);
    EXPECT_FALSE(format.ReadInfo(notPng, 0));
    OxaViewInStream stream(small);
    EXPECT_FALSE(format.ReadInfo(stream, 1));
    stream.Seek(0, kOxaSeekSet);
    EXPECT_TRUE(format.ReadInfo(stream, 0));
    EXPECT_EQ(format.GetOptions().width, 64);
}

// Chunks the format does not use are passed over unread: a 64 x 64
// picture after 990 compressed text chunks that would each inflate to
// 7.9 MB (7.8 GB in all) is read, and its header told, for a few
// milliseconds of CPU, where inflating them takes seconds.
TEST(FormatPNG, TextChunksAreNotInflated)
{
    const std::string png = pngtest::PngWithChunks(64, 64, 990, 7'900'000);
    const std::vector<uint8_t> bytes(png.begin(), png.end());
    const auto start = pclock::ThreadCpuTime();
    FormatPNG format;
    OxaViewInStream stream(bytes);
    ASSERT_TRUE(format.ReadInfo(stream, 0));
    EXPECT_EQ(format.GetOptions().width, 64);
    std::unique_ptr<Raster> raster = ReadPng(bytes, format);
    const auto cpu = pclock::ThreadCpuTime() - start;
    ASSERT_NE(raster, nullptr);
    EXPECT_TRUE(raster->IsKind("gray"));
    EXPECT_EQ(raster->GetRow(10)[10], 0x80);
    EXPECT_LT(cpu, std::chrono::seconds(1));
}

// Reading is stepped like any other work, by the bytes read and the rows
// inflated: a file of 300,000 chunks nothing uses stops past its work's
// time while its chunks are passed over (too large, as the budget hears
// it), and reads whole without a clock.
TEST(FormatPNG, AReadStopsPastItsTime)
{
    const std::string png = pngtest::PngWithChunks(64, 64, 300'000, 1, "prVt");
    const std::vector<uint8_t> bytes(png.begin(), png.end());
    {
        const pclock::WorkScope work(std::chrono::milliseconds(1));
        FormatPNG format;
        EXPECT_EQ(ReadPng(bytes, format), nullptr);
        EXPECT_EQ(format.GetLastError(), FormatError::TooLarge);
    }
    FormatPNG format;
    EXPECT_NE(ReadPng(bytes, format), nullptr);
}

// The read stops at the last row: what the image data holds after the rows
// (4 GiB of zeros its stream would inflate to, 100,000 chunks of no bytes,
// or nothing, the file ending there) is not read, and the picture comes
// whole, at its size or reduced, within its work's time.
TEST(FormatPNG, AReadEndsAtTheLastRow)
{
    for (const pngtest::TailCase& c : pngtest::PngsWithTails()) {
        const std::vector<uint8_t> bytes(c.png.begin(), c.png.end());
        for (const int32_t reduction : {1, 4}) {
            const pclock::WorkScope work;
            FormatPNG format;
            format.GetPNGOptions().fitWidth = 64 / reduction;
            format.GetPNGOptions().fitHeight = 64 / reduction;
            std::unique_ptr<Raster> raster = ReadPng(bytes, format);
            ASSERT_NE(raster, nullptr) << c.what << " / " << reduction;
            EXPECT_EQ(raster->GetWidth(), 64 / reduction) << c.what;
            EXPECT_EQ(raster->GetRow(64 / reduction - 1)[0], 0x80) << c.what;
            EXPECT_FALSE(pclock::WorkPastLimit()) << c.what;
        }
    }
}

// A picture wider or higher than a raster may be is told as too large, not
// as damaged.
TEST(FormatPNG, APictureOfTooLongASideIsTooLarge)
{
    const std::string png = pngtest::PngWithChunks(int(GetRasterLimits().maxSide) + 1, 1, 0, 0);
    const std::vector<uint8_t> bytes(png.begin(), png.end());
    FormatPNG format;
    OxaViewInStream stream(bytes);
    EXPECT_FALSE(format.ReadInfo(stream, 0));
    EXPECT_EQ(format.GetLastError(), FormatError::TooLarge);
}

} // namespace
