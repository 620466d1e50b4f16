// Damaged files: every fixture cut at every length (long files at many), and
// headers that claim huge sizes. Every read must end cleanly under the
// sanitizers, and a read that reports no error must give the whole image.
#include "render/graphics/format_test_support.h"

#include "render/graphics/jpeg_format.h"
#include "render/graphics/tiff_format.h"

#include "platform/io/byte_reader.h"

#include <gtest/gtest.h>

#include <chrono>

#include <zlib.h>

using namespace KelvGraphics;
using namespace formattest;

namespace {

struct Sample {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The fixtures, and TIFF and JPEG files of our own writers.
std::vector<Sample> Samples()
{
    std::vector<Sample> samples;
    const Fixtures& fixtures = GetFixtures();
    for (const std::string& file : fixtures.files) {
        samples.push_back({file, fixtures.Bytes(file)});
    }
    std::unique_ptr<Raster> chain = graphicstest::RandomRaster("rgb", 21, 13, 1);
    chain->AppendPage(graphicstest::RandomRaster("mono", 40, 9, 2));
    chain->AppendPage(graphicstest::RandomRaster("indexed8", 5, 5, 3));
    chain->AppendPage(graphicstest::RandomRaster("gray", 9, 17, 4));
    for (int32_t choice : {0, 4, 5}) {
        samples.push_back({"chain.tif choice " + std::to_string(choice),
            WriteAs(kFormatTIFF, *chain, [&](Options& o) { static_cast<OptionsTIFF&>(o).compression = choice; })});
    }
    samples.push_back({"rgb.jpg", WriteAs(kFormatJPEG, *chain)});
    samples.push_back({"gray.jpg", WriteAs(kFormatJPEG, *chain->GetNext()->GetNext()->GetNext())});
    return samples;
}

// The lengths a file is cut at: all of them for small files, else the
// first kilobyte and a thousand more spread over the rest.
std::vector<size_t> CutLengths(size_t size)
{
    std::vector<size_t> lengths;
    for (size_t n = 0; n < size; n += (n < 1024 || size <= 4096) ? 1 : (size - 1024) / 1000 + 1) {
        lengths.push_back(n);
    }
    return lengths;
}

TEST(FormatDamage, EveryCutEndsCleanlyOrGivesTheWholeImage)
{
    ASSERT_EQ(GetFixtures().error, "");
    size_t cuts = 0;
    const QuietStderr quiet; // libjpeg's messages
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(sample.name);
        ASSERT_FALSE(sample.bytes.empty());
        const Decoded whole = DecodeAll(sample.bytes);
        ASSERT_EQ(whole.error, FormatError::None);
        for (size_t length : CutLengths(sample.bytes.size())) {
            ++cuts;
            const Decoded cut = DecodeAll(std::span(sample.bytes).first(length));
            if (cut.error != FormatError::None) {
                continue;
            }
            // Clean: nothing may be missing.
            ASSERT_EQ(cut.pages.size(), whole.pages.size()) << "cut at " << length;
            for (size_t i = 0; i < cut.pages.size(); ++i) {
                ASSERT_EQ(cut.pages[i]->GetWidth(), whole.pages[i]->GetWidth()) << "cut at " << length;
                if (whole.format != kFormatDCX) {
                    // (A PCX cut where its palette would start is a valid
                    // PCX without one.)
                    ASSERT_TRUE(SameRgba(ToRgba(*whole.pages[i]).pixels, ToRgba(*cut.pages[i]), 0, false))
                        << "cut at " << length << " page " << i;
                }
            }
        }
    }
    EXPECT_GT(cuts, 20000u);
}

// Headers that claim sizes beyond the limits fail at once, without a large
// allocation.
TEST(FormatDamage, HugeSizesFailBeforeAllocating)
{
    const Fixtures& fixtures = GetFixtures();
    ASSERT_EQ(fixtures.error, "");
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto patched = [&](const std::string& what, const std::string& file, auto&& patch) {
        std::vector<uint8_t> bytes = file.empty() ? std::vector<uint8_t>() : fixtures.Bytes(file);
        patch(bytes);
        cases.push_back({what, bytes});
    };
    patched("bmp wide", "bmp24.bmp", [](auto& b) { pio::StoreU32LE(&b[18], (1u << 20) + 1); });
    patched("bmp many pixels", "bmp24.bmp", [](auto& b) {
        pio::StoreU32LE(&b[18], 100000);
        pio::StoreU32LE(&b[22], 100000);
    });
    patched(
        "bmp tall top-down", "bmp24.bmp", [](auto& b) { pio::StoreU32LE(&b[22], static_cast<uint32_t>(-1000000)); });
    patched("bmp palette offset", "bmp8.bmp", [](auto& b) { pio::StoreU32LE(&b[10], 0xFFFFFFF0); });
    patched("bmp header size", "bmp8.bmp", [](auto& b) { pio::StoreU32LE(&b[14], 0xFFFFFFF0); });
    patched("png huge", "png_rgb8.png", [](auto& b) {
        pio::StoreU32BE(&b[16], 60000);
        pio::StoreU32BE(&b[20], 60000);
    });
    patched("png beyond user limits", "png_rgb8.png", [](auto& b) { pio::StoreU32BE(&b[16], 0x7FFFFFFF); });
    patched("gif huge image", "gif_global.gif", [](auto& b) {
        // The image descriptor follows the 13-byte screen and the 24-byte table.
        pio::StoreU16LE(&b[37 + 5], 65535);
        pio::StoreU16LE(&b[37 + 7], 65535);
    });
    patched("pcx huge", "pcx_rgb.pcx", [](auto& b) {
        pio::StoreU16LE(&b[8], 65535);
        pio::StoreU16LE(&b[10], 65535);
    });
    patched("pcx long lines", "pcx_rgb.pcx", [](auto& b) { pio::StoreU16LE(&b[66], 65535); });
    patched("dcx far offset", "dcx_pages.dcx", [](auto& b) { pio::StoreU32LE(&b[4], 0xFFFFFFF0); });
    patched("dcx offset in table", "dcx_pages.dcx", [](auto& b) { pio::StoreU32LE(&b[4], 8); });

    // A TIFF whose only directory claims 100000 x 100000 pixels.
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 6, 0};
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        tiff.resize(tiff.size() + 12);
        uint8_t* e = &tiff[tiff.size() - 12];
        pio::StoreU16LE(e, tag);
        pio::StoreU16LE(e + 2, type);
        pio::StoreU32LE(e + 4, 1);
        pio::StoreU32LE(e + 8, value);
    };
    entry(256, 4, 100000);
    entry(257, 4, 100000);
    entry(258, 3, 8);
    entry(262, 3, 1);
    entry(273, 4, 8);
    entry(279, 4, 1);
    tiff.insert(tiff.end(), {0, 0, 0, 0});
    cases.push_back({"tiff huge", tiff});

    // A JPEG whose frame header claims 65000 x 65000.
    RasterGray gray;
    gray.Create(16, 16);
    std::vector<uint8_t> jpeg = WriteAs(kFormatJPEG, gray);
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            pio::StoreU16BE(&jpeg[i + 5], 65000);
            pio::StoreU16BE(&jpeg[i + 7], 65000);
            break;
        }
    }
    cases.push_back({"jpeg huge", jpeg});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        const QuietStderr quiet; // libjpeg's messages
        const Decoded decoded = DecodeAll(c.bytes);
        EXPECT_NE(decoded.error, FormatError::None);
        for (const auto& page : decoded.pages) {
            EXPECT_LE(page->GetBufferSize(), int64_t(1) << 24);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

// The one pixel budget holds for every format: a header that claims more
// pixels than the budget (here 12000 x 12000, 144 million, well within the
// sides and bytes a raster may have) is refused before the pixels are
// allocated, as the allocation the library reports shows.
TEST(FormatDamage, PixelBudgetRefusesEveryFormatBeforeAllocating)
{
    const Fixtures& fixtures = GetFixtures();
    ASSERT_EQ(fixtures.error, "");
    ASSERT_EQ(GetRasterLimits().maxDecodedPixels, 100'000'000);
    constexpr uint32_t kSide = 12000;
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto patched = [&](const std::string& what, const std::string& file, auto&& patch) {
        std::vector<uint8_t> bytes = fixtures.Bytes(file);
        patch(bytes);
        cases.push_back({what, bytes});
    };
    patched("bmp", "bmp24.bmp", [](auto& b) {
        pio::StoreU32LE(&b[18], kSide);
        pio::StoreU32LE(&b[22], kSide);
    });
    patched("png", "png_rgb8.png", [](auto& b) {
        pio::StoreU32BE(&b[16], kSide);
        pio::StoreU32BE(&b[20], kSide);
        // The header chunk keeps a valid check sum, so only the size is wrong.
        pio::StoreU32BE(&b[29], static_cast<uint32_t>(crc32(0, &b[12], 17)));
    });
    patched("gif", "gif_global.gif", [](auto& b) {
        pio::StoreU16LE(&b[37 + 5], kSide);
        pio::StoreU16LE(&b[37 + 7], kSide);
    });
    patched("pcx", "pcx_rgb.pcx", [](auto& b) {
        pio::StoreU16LE(&b[8], kSide - 1);
        pio::StoreU16LE(&b[10], kSide - 1);
    });
    RasterGray gray;
    gray.Create(16, 16);
    std::vector<uint8_t> jpeg = WriteAs(kFormatJPEG, gray);
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            pio::StoreU16BE(&jpeg[i + 5], kSide);
            pio::StoreU16BE(&jpeg[i + 7], kSide);
            break;
        }
    }
    cases.push_back({"jpeg", jpeg});
    std::vector<uint8_t> tiff = WriteAs(kFormatTIFF, gray);
    // Our writer's first directory: patch its width and length entries.
    const uint32_t ifd = pio::LoadU32LE(&tiff[4]);
    const uint16_t entries = pio::LoadU16LE(&tiff[ifd]);
    for (uint16_t k = 0; k < entries; ++k) {
        uint8_t* e = &tiff[ifd + 2 + 12 * k];
        const uint16_t tag = pio::LoadU16LE(e);
        if (tag == 256 || tag == 257) {
            if (pio::LoadU16LE(e + 2) == 3) {
                pio::StoreU16LE(e + 8, kSide);
            } else {
                pio::StoreU32LE(e + 8, kSide);
            }
        }
    }
    cases.push_back({"tiff", tiff});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QuietStderr quiet;
        ResetRasterMemoryPeak();
        const int64_t before = GetRasterMemory().inUse;
        const auto start = std::chrono::steady_clock::now();
        const Decoded decoded = DecodeAll(c.bytes);
        EXPECT_EQ(decoded.error, FormatError::TooLarge);
        EXPECT_TRUE(decoded.pages.empty());
        EXPECT_LT(GetRasterMemory().peak - before, int64_t(1) << 20);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

// The memory budget counts what the process holds already: a picture
// within the pixel budget that would take the pixels held past the memory
// budget is refused from its header, before its pixels are allocated, and
// read once the memory is given back.
TEST(FormatDamage, MemoryBudgetCountsThePixelsHeld)
{
    RasterLimits limits = GetRasterLimits();
    // The opaque picture decodes as 3 MB of RGB, counted twice while it is
    // drawn: beside the 10 MB held it passes 15 MB, alone it does not.
    limits.maxHeldBytes = int64_t(15) << 20;
    const ScopedRasterLimits scoped(limits);
    RasterRGBA picture;
    ASSERT_TRUE(picture.Create(1000, 1000));
    const std::vector<uint8_t> png = WriteAs(kFormatPNG, picture);
    auto held = std::make_unique<RasterRGBA>();
    ASSERT_TRUE(held->Create(1000, 1500)); // 6 MB beside the 4 MB picture
    EXPECT_TRUE(DecodedRasterPassesMemoryBudget(1000, 1000, 32));
    ResetRasterMemoryPeak();
    const int64_t before = GetRasterMemory().inUse;
    const Decoded refused = DecodeAll(png);
    EXPECT_EQ(refused.error, FormatError::TooLarge);
    EXPECT_TRUE(refused.pages.empty());
    EXPECT_LT(GetRasterMemory().peak - before, int64_t(1) << 20);
    held.reset();
    const Decoded read = DecodeAll(png);
    EXPECT_EQ(read.error, FormatError::None);
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_EQ(read.pages[0]->GetWidth(), 1000);
}

// A tiny file whose header promises a large picture (within the budget)
// allocates what its data really paints, not what the header promises: a
// 35-byte GIF of 9000 x 9000 pixels with three pixels of data, and an RLE
// BMP of 9000 x 9000 whose codes stop after a few runs.
TEST(FormatDamage, SmallFilesAllocateWhatTheirDataReaches)
{
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0x28, 0x23, 0x28, 0x23, 0, 0, 0};
    // Image descriptor 9000 x 9000 without a local table, minimum code size
    // 2; codes clear, 1, 1, 1 and the data stops (no end code, no trailer).
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 0x28, 0x23, 0x28, 0x23, 0, 2, 2, 0x4C, 0x02, 0, 0x3B});
    std::vector<uint8_t> bmp(14 + 40 + 1024);
    bmp[0] = 'B';
    bmp[1] = 'M';
    pio::StoreU32LE(&bmp[10], 14 + 40 + 1024);
    pio::StoreU32LE(&bmp[14], 40);
    pio::StoreU32LE(&bmp[18], 9000);
    pio::StoreU32LE(&bmp[22], 9000);
    pio::StoreU16LE(&bmp[26], 1);
    pio::StoreU16LE(&bmp[28], 8);
    pio::StoreU32LE(&bmp[30], 1); // RLE8
    for (int i = 0; i < 256; ++i) {
        // A colour palette, so the page is an RGB raster (3 bytes a pixel).
        bmp[54 + 4 * i] = static_cast<uint8_t>(i);
        bmp[54 + 4 * i + 1] = static_cast<uint8_t>(255 - i);
        bmp[54 + 4 * i + 2] = 7;
    }
    // Three runs of 255 pixels, an end of line, one more run; no end code.
    bmp.insert(bmp.end(), {255, 1, 255, 2, 255, 3, 0, 0, 16, 4});
    pio::StoreU32LE(&bmp[2], static_cast<uint32_t>(bmp.size()));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t rows; // what the data reached
    };
    const std::vector<Case> cases = {{"gif", gif, 1}, {"rle bmp", bmp, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRasterMemoryPeak();
        const int64_t before = GetRasterMemory().inUse;
        const Decoded decoded = DecodeAll(c.bytes);
        EXPECT_NE(decoded.error, FormatError::None);
        ASSERT_EQ(decoded.pages.size(), 1u);
        EXPECT_EQ(decoded.pages[0]->GetWidth(), 9000);
        EXPECT_EQ(decoded.pages[0]->GetHeight(), c.rows);
        EXPECT_LT(GetRasterMemory().peak - before, int64_t(4) << 20);
    }
    // The painted pixels are where the data put them: the BMP's first file
    // row is its bottom row, below the second.
    const Decoded decoded = DecodeAll(bmp);
    ASSERT_EQ(decoded.pages.size(), 1u);
    const Raster& page = *decoded.pages[0];
    EXPECT_EQ(page.PixelToColor(page.GetPixel(0, 1)), OxaColorValue::RGB(7, 254, 1));
    EXPECT_EQ(page.PixelToColor(page.GetPixel(600, 1)), OxaColorValue::RGB(7, 252, 3));
    EXPECT_EQ(page.PixelToColor(page.GetPixel(0, 0)), OxaColorValue::RGB(7, 251, 4));
    EXPECT_EQ(page.PixelToColor(page.GetPixel(16, 0)), OxaColorValue::RGB(0, 0, 0));
}

// A 48-byte PNG whose text chunk states 1.7 GB: libpng would allocate and
// clear that much for it before finding the file's end. The read ends at
// once with the file refused.
TEST(FormatDamage, ChunkLengthBeyondTheFileAllocatesNothingLarge)
{
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R', 0,
        0, 0, 0x0B, 0, 0, 0, 0x09, 0x08, 0, 0, 0, 0, 0xC1, 0x0F, 0x89, 0xF1, 0x69, 0x43, 0x43, 0x50, 't', 'E', 'X', 't',
        'x', 0xDA, 0x01, 'f', 'l', 0, 0};
    const auto start = std::chrono::steady_clock::now();
    const Decoded decoded = DecodeAll(png);
    EXPECT_NE(decoded.error, FormatError::None);
    EXPECT_TRUE(decoded.pages.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

} // namespace
