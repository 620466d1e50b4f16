#include "render/graphics/gif_format.h"

#include "render/graphics/format_test_support.h"
#include "render/graphics/method.h"

#include "platform/io/byte_reader.h"

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <random>

using namespace KelvGraphics;
using namespace formattest;

namespace {

std::unique_ptr<Raster> ReadGif(const std::vector<uint8_t>& bytes, FormatGIF& format)
{
    OxaViewInStream stream(bytes);
    return format.Read(stream, 0);
}

// A GIF of one image with a global table of `colours` entries (2^bits) and
// the given LZW data, split into sub-blocks.
std::vector<uint8_t> GifWithData(int width, int height, int bits, int minCodeSize, const std::vector<uint8_t>& data,
    std::vector<uint8_t> extension = {})
{
    std::vector<uint8_t> out = Text("GIF89a");
    out.insert(out.end(),
        {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), uint8_t(0xF0 | (bits - 1)), 0, 0});
    for (int i = 0; i < (1 << bits); ++i) {
        out.insert(out.end(), {uint8_t(i * 40), uint8_t(255 - i * 30), uint8_t(i * 7 + 1)});
    }
    out.insert(out.end(), extension.begin(), extension.end());
    out.insert(out.end(),
        {0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 0,
            uint8_t(minCodeSize)});
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(i), data.begin() + static_cast<ptrdiff_t>(i + n));
    }
    out.insert(out.end(), {0, 0x3B});
    return out;
}

// Packs codes of the given sizes, least significant bit first.
std::vector<uint8_t> PackCodes(const std::vector<std::pair<int, int>>& codes)
{
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (const auto& [code, size] : codes) {
        bits |= static_cast<uint32_t>(code) << count;
        count += size;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) {
        out.push_back(static_cast<uint8_t>(bits));
    }
    return out;
}

TEST(FormatGIF, SignatureAndPages)
{
    const Fixtures& fixtures = GetFixtures();
    ASSERT_EQ(fixtures.error, "");
    std::vector<uint8_t> bytes = fixtures.Bytes("gif_global.gif");
    bytes[5] = 'x'; // the sixth byte is not checked
    FormatGIF format;
    EXPECT_NE(ReadGif(bytes, format), nullptr);
    EXPECT_EQ(format.GetOptions().width, 11);
    EXPECT_EQ(format.GetOptions().xResolution, 72.0);
    bytes[4] = '8';
    EXPECT_EQ(ReadGif(bytes, format), nullptr);
    EXPECT_EQ(format.GetLastError(), FormatError::NotThisFormat);

    const std::vector<uint8_t> streamBytes = fixtures.Bytes("gif_pages.gif");
    OxaViewInStream stream(streamBytes);
    EXPECT_EQ(format.Read(stream, 1), nullptr);
    stream.Seek(0, kOxaSeekSet);
    std::unique_ptr<Raster> chain = format.Read(stream, 0);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->CountPages(), 3);
    EXPECT_FALSE(format.ReadInfo(stream, 1));
}

// The transparent entry takes a key colour that no other entry holds: pure
// green, or else the first gray level nobody has.
TEST(FormatGIF, TransparentKeyIsNoOtherColour)
{
    const Fixtures& fixtures = GetFixtures();
    FormatGIF format;
    std::unique_ptr<Raster> page = ReadGif(fixtures.Bytes("gif_transparent_global.gif"), format);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetTransparentColor(), OxaColorValue::RGB(0, 255, 0));
    EXPECT_EQ(AsIndexed8(*page)->Palette()[3], (PaletteEntry {0, 255, 0, 255}));

    // Entries: green, black, the transparent one, blue-ish: the key is the
    // gray level 1 (0 is black's).
    page = ReadGif(fixtures.Bytes("gif_transparent_green.gif"), format);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetTransparentColor(), OxaColorValue::RGB(1, 1, 1));
    const std::vector<PaletteEntry>& palette = AsIndexed8(*page)->Palette();
    for (size_t i = 0; i < palette.size(); ++i) {
        if (i != 2) {
            EXPECT_NE(palette[i], palette[2]) << i;
        }
    }
    // The extension reaches the next image only.
    std::unique_ptr<Raster> chain = ReadGif(fixtures.Bytes("gif_transparent_once.gif"), format);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->GetNext(), nullptr);
    EXPECT_TRUE(chain->HasTransparentColor());
    EXPECT_FALSE(chain->GetNext()->HasTransparentColor());
}

// Hostile code streams end their image cleanly: codes beyond the next free
// one, a first code after a clear that is no literal, a minimum code size
// beyond 8, a code stream that stops, and a full table that goes on.
TEST(FormatGIF, HostileCodes)
{
    // 4 colours: clear 4, end 5, codes of 3 bits.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int decodedPixels; // left to right, top down, before the damage
    };
    const std::vector<Case> cases = {
        {"code beyond the table", GifWithData(4, 2, 2, 2, PackCodes({{4, 3}, {1, 3}, {7, 3}, {3, 3}})), 1},
        {"entry after clear", GifWithData(4, 2, 2, 2, PackCodes({{4, 3}, {6, 3}, {1, 3}})), 0},
        {"minimum size 9", GifWithData(4, 2, 2, 9, PackCodes({{256, 10}, {1, 10}})), 0},
        {"minimum size 0", GifWithData(4, 2, 2, 0, {0xFF, 0xFF}), 0},
        {"data ends", GifWithData(4, 2, 2, 2, PackCodes({{4, 3}, {1, 3}, {1, 3}})), 2},
        {"end code early", GifWithData(4, 2, 2, 2, PackCodes({{4, 3}, {3, 3}, {5, 3}, {1, 3}})), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormatGIF format;
        std::unique_ptr<Raster> page = ReadGif(c.file, format);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(format.GetLastError(), FormatError::Corrupt);
        EXPECT_EQ(page->GetWidth(), 4);
        for (int i = c.decodedPixels; i < 8; ++i) {
            EXPECT_EQ(page->GetPixel(i % 4, i / 4), 0u) << i;
        }
    }

    // Random code streams of every minimum size never harm anything.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> data(static_cast<size_t>(random() % 600));
        for (uint8_t& b : data) {
            b = static_cast<uint8_t>(random());
        }
        const int bits = 1 + static_cast<int>(random() % 8);
        FormatGIF format;
        ReadGif(GifWithData(37, 23, bits, static_cast<int>(random() % 12), data), format);
    }
}

// Past a full table decoding goes on at 12 bits with no new entries (a
// deferred clear), as giflib and Pillow read it.
TEST(FormatGIF, DeferredClearKeepsDecoding)
{
    const Fixtures& fixtures = GetFixtures();
    FormatGIF format;
    std::unique_ptr<Raster> page = ReadGif(fixtures.Bytes("gif_deferred_clear.gif"), format);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(format.GetLastError(), FormatError::None);
    EXPECT_TRUE(SameRgba(fixtures.Expected("gif_deferred_clear.gif", 0), ToRgba(*page)));
}

TEST(FormatGIF, PageAndPixelCaps)
{
    // kMaxGifPages images of one pixel each are fine; one more is not.
    auto file = [](int images) {
        std::vector<uint8_t> out = Text("GIF87a");
        out.insert(out.end(), {1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255});
        const std::vector<uint8_t> image = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0};
        for (int i = 0; i < images; ++i) {
            out.insert(out.end(), image.begin(), image.end());
        }
        out.push_back(0x3B);
        return out;
    };
    FormatGIF format;
    std::unique_ptr<Raster> chain = ReadGif(file(kMaxGifPages), format);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->CountPages(), kMaxGifPages);
    EXPECT_EQ(ReadGif(file(kMaxGifPages + 1), format), nullptr);
    EXPECT_EQ(format.GetLastError(), FormatError::TooLarge);
    ScopedRasterLimits limits({1 << 20, 100, 1 << 30});
    EXPECT_EQ(ReadGif(file(101), format), nullptr);
    EXPECT_EQ(format.GetLastError(), FormatError::TooLarge);
}

TEST(FormatGIF, WrittenBytes)
{
    RasterIndexed8 page;
    page.Create(3, 2);
    SetPalette(page, std::vector<PaletteEntry> {{0, 0, 0}, {255, 255, 255}});
    FormatGIF format;
    const std::vector<uint8_t> file = WriteWith(format, page);
    ASSERT_GE(file.size(), 32u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
    EXPECT_EQ(file[10], 0xF0); // global table, colour resolution 7, 2 entries
    EXPECT_EQ(file[11], 1); // background: the last entry
    EXPECT_EQ(file[12], 0);
    EXPECT_EQ(
        std::vector<uint8_t>(file.begin() + 13, file.begin() + 19), (std::vector<uint8_t> {0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(file[19], 0x2C);
    EXPECT_EQ(file[28], 0); // no local table
    EXPECT_EQ(file[29], 2); // minimum code size
    EXPECT_EQ(file.back(), 0x3B);

    // A second page with the first page's palette takes no local table; one
    // with another does.
    auto chain = page.Clone();
    chain->AppendPage(page.Clone());
    auto other = page.Clone();
    SetPalette(*other, std::vector<PaletteEntry> {{9, 9, 9}, {255, 255, 255}});
    chain->AppendPage(std::move(other));
    FormatGIF gif89;
    gif89.GetGIFOptions().gif89a = 1;
    const std::vector<uint8_t> three = WriteWith(gif89, *chain);
    EXPECT_EQ(std::string(three.begin(), three.begin() + 6), "GIF89a");
    std::vector<uint8_t> flags;
    for (size_t i = 19; i + 10 < three.size();) {
        // Image descriptor, then its flags at +9.
        ASSERT_EQ(three[i], 0x2C) << i;
        flags.push_back(three[i + 9]);
        i += 10 + ((three[i + 9] & 0x80) ? 3 * (2 << (three[i + 9] & 7)) : 0) + 1;
        while (three[i] != 0) {
            i += three[i] + 1;
        }
        ++i;
    }
    EXPECT_EQ(flags, (std::vector<uint8_t> {0x00, 0x00, 0x80}));
}

// Our writer's files, interlaced or not, with or without string matching,
// read by giflib as we read them.
TEST(FormatGIF, WrittenFilesReadByGiflib)
{
    std::unique_ptr<Raster> chain = graphicstest::RandomRaster("indexed8", 70, 10, 1);
    chain->AppendPage(graphicstest::RandomRaster("rgb", 33, 41, 2));
    chain->AppendPage(graphicstest::RandomRaster("mono", 9, 3, 3));
    // A large page fills the table several times.
    auto big = std::make_unique<RasterIndexed8>();
    big->Create(300, 200);
    SetStandardPalette(*big, 256);
    std::mt19937 random(4);
    for (int64_t i = 0; i < big->GetBufferSize(); ++i) {
        big->GetPixels()[i] = static_cast<uint8_t>(random() % 7 == 0 ? random() : i / 97);
    }
    chain->AppendPage(std::move(big));
    for (bool interlaced : {false, true}) {
        for (int32_t compression : {1, 0}) {
            SCOPED_TRACE(std::to_string(interlaced) + " " + std::to_string(compression));
            FormatGIF format;
            format.GetGIFOptions().interlaced = interlaced;
            format.GetGIFOptions().compression = compression;
            const std::vector<uint8_t> file = WriteWith(format, *chain);
            ASSERT_FALSE(file.empty());
            const Decoded ours = DecodeAll(file);
            EXPECT_EQ(ours.error, FormatError::None);
            ASSERT_EQ(ours.pages.size(), 4u);
            size_t i = 0;
            for (const Raster* page = chain.get(); page; page = page->GetNext(), ++i) {
                RasterIndexed8 indexed;
                if (page->IsKind("indexed8")) {
                    indexed.CopyFrom(*page);
                } else {
                    MethodCopy copy;
                    ASSERT_TRUE(copy.Apply(*page, indexed));
                }
                EXPECT_TRUE(SameRgba(ToRgba(indexed).pixels, ToRgba(*ours.pages[i]))) << i;
            }
            // giflib, image by image.
            struct Source {
                std::span<const uint8_t> bytes;
                size_t at = 0;
            } source {file};
            int error = 0;
            GifFileType* gif = DGifOpen(
                &source,
                [](GifFileType* g, GifByteType* out, int n) {
                    auto* s = static_cast<Source*>(g->UserData);
                    const size_t count = std::min<size_t>(static_cast<size_t>(n), s->bytes.size() - s->at);
                    std::memcpy(out, s->bytes.data() + s->at, count);
                    s->at += count;
                    return static_cast<int>(count);
                },
                &error);
            ASSERT_NE(gif, nullptr);
            ASSERT_EQ(DGifSlurp(gif), GIF_OK);
            ASSERT_EQ(gif->ImageCount, 4);
            for (int k = 0; k < 4; ++k) {
                const SavedImage& image = gif->SavedImages[k];
                const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
                const Raster& mine = *ours.pages[static_cast<size_t>(k)];
                ASSERT_EQ(image.ImageDesc.Width, mine.GetWidth());
                const Rgba rgba = ToRgba(mine);
                int differ = 0;
                for (int p = 0; p < image.ImageDesc.Width * image.ImageDesc.Height; ++p) {
                    const GifColorType c = map->Colors[image.RasterBits[p]];
                    differ += c.Red != rgba.pixels[4 * p] || c.Green != rgba.pixels[4 * p + 1]
                        || c.Blue != rgba.pixels[4 * p + 2];
                }
                EXPECT_EQ(differ, 0) << k;
            }
            DGifCloseFile(gif, &error);
        }
    }
}

TEST(FormatGIF, FailedWritesFail)
{
    std::unique_ptr<Raster> page = graphicstest::RandomRaster("indexed8", 50, 50, 1);
    for (int64_t capacity : {0, 6, 30, 300}) {
        FormatGIF format;
        FullStream full(capacity);
        EXPECT_FALSE(format.Write(full, page.get(), -1)) << capacity;
        EXPECT_EQ(format.GetLastError(), FormatError::Io);
    }
    RasterIndexed8 noPalette;
    noPalette.Create(2, 2);
    FormatGIF format;
    OxaMemoryStream out;
    EXPECT_FALSE(format.Write(out, &noPalette, -1));
    EXPECT_FALSE(format.WritePage(noPalette, 0, 1));
}

} // namespace
