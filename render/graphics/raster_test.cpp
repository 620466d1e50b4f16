/*
 * Checks the raster types' own behaviour kind by kind. It covers row stride, buffer size and
 * alignment after Create, and the limits that refuse oversized buffers before allocating. It also
 * covers mono row realignment, clipped pixel access and fills, the bytes each kind keeps of a
 * value, and kind-name matching. The rest covers mono and gray colours, standard and explicit
 * palettes with the nearest-entry search, Swap, Clone, colour profiles and page chains. AllKinds
 * gives the six kinds in the order mono, gray, indexed8, rgb, rgba, cmyk, and the per-index tables
 * here follow that order.
 */
#include "render/graphics/raster.h"

#include "render/graphics/graphics_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KelvGraphics;
using graphicstest::AllKinds;
using graphicstest::NewKind;

namespace {

// The expected stride and buffer size after one Create; size is stride × height.
struct GeometryCase {
    const char* kind;
    int32_t width;
    int32_t height;
    int32_t alignment;
    int32_t stride;
    int64_t size;
};

TEST(RasterGeometry, StrideAndSizePerKindAndAlignment)
{
    // Mono width 10 needs 2 bytes, rounded up to 4 by alignment 4, so 2 rows take 8 bytes. Rgb
    // width 5 needs 15 bytes, 16 with alignment 4. Alignment 0 behaves as 1.
    const GeometryCase cases[] = {
        {"mono", 10, 2, 1, 2, 4},
        {"mono", 10, 2, 4, 4, 8},
        {"mono", 8, 3, 1, 1, 3},
        {"mono", 9, 1, 0, 2, 2},
        {"mono", 1, 1, 8, 8, 8},
        {"gray", 5, 2, 1, 5, 10},
        {"gray", 5, 2, 4, 8, 16},
        {"indexed8", 7, 3, 2, 8, 24},
        {"rgb", 5, 2, 4, 16, 32},
        {"rgb", 5, 2, 0, 15, 30},
        {"rgb", 4, 1, 4, 12, 12},
        {"rgba", 3, 2, 1, 12, 24},
        {"cmyk", 3, 1, 8, 16, 16},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " a"
            + std::to_string(c.alignment));
        auto raster = NewKind(c.kind);
        ASSERT_TRUE(raster->Create(c.width, c.height, c.alignment));
        EXPECT_EQ(raster->GetRowStride(), c.stride);
        EXPECT_EQ(raster->GetBufferSize(), c.size);
        EXPECT_EQ(raster->GetRowAlignment(), std::max(c.alignment, 1));
        // A one-row raster has no row 1, so the stride check falls back to the expected value.
        EXPECT_EQ(raster->GetRow(1) ? raster->GetRow(1) - raster->GetRow(0) : c.stride, c.stride);
        EXPECT_EQ(raster->GetRow(c.height), nullptr);
        EXPECT_EQ(raster->GetRow(-1), nullptr);
    }
}

TEST(RasterGeometry, BitsPerSampleAndPixel)
{
    // Bits per sample and per pixel, in AllKinds order.
    const int expected[][2] = {{1, 1}, {8, 8}, {8, 8}, {8, 24}, {8, 32}, {8, 32}};
    for (size_t i = 0; i < AllKinds().size(); ++i) {
        auto raster = NewKind(AllKinds()[i]);
        EXPECT_EQ(raster->GetBitsPerSample(), expected[i][0]) << AllKinds()[i];
        EXPECT_EQ(raster->GetBitsPerPixel(), expected[i][1]) << AllKinds()[i];
        EXPECT_STREQ(raster->GetKindName(), AllKinds()[i].c_str());
    }
}

TEST(RasterGeometry, NewBuffersAreZeroFilled)
{
    for (const std::string& kind : AllKinds()) {
        auto raster = NewKind(kind);
        ASSERT_TRUE(raster->Create(13, 5, 4));
        // Marking every byte shows whether the recreated buffer is really cleared.
        std::memset(raster->GetPixels(), 0xAB, static_cast<size_t>(raster->GetBufferSize()));
        // A new geometry gives a new buffer, which starts cleared.
        ASSERT_TRUE(raster->Create(13, 5, 8));
        for (int64_t i = 0; i < raster->GetBufferSize(); ++i) {
            ASSERT_EQ(raster->GetPixels()[i], 0) << kind << " byte " << i;
        }
    }
}

TEST(RasterGeometry, CreateRefusesEmptySidesAndKeepsThePixels)
{
    for (const std::string& kind : AllKinds()) {
        auto raster = NewKind(kind);
        ASSERT_TRUE(raster->Create(4, 4, 1));
        raster->SetPixel(1, 1, 1);
        const uint8_t* pixels = raster->GetPixels();
        // Zero and negative sides are refused, and the old buffer, size and pixels stay in place.
        EXPECT_FALSE(raster->Create(0, 4, 1)) << kind;
        EXPECT_FALSE(raster->Create(4, -1, 1)) << kind;
        EXPECT_EQ(raster->GetPixels(), pixels);
        EXPECT_EQ(raster->GetWidth(), 4);
        EXPECT_EQ(raster->GetPixel(1, 1), 1u) << kind;
    }
}

TEST(RasterLimits, CreateBeyondALimitIsRefusedWithoutAllocating)
{
    // Under the normal limits, sizes whose buffers could not exist at all
    // are refused by arithmetic alone: an attempt to allocate them would end
    // this process under the address sanitizer.
    auto rgba = NewKind("rgba");
    EXPECT_FALSE(rgba->Create(1 << 20, 1 << 20, 1));
    EXPECT_FALSE(rgba->Create((1 << 20) + 1, 1, 1));
    EXPECT_FALSE(rgba->Create(1 << 15, (1 << 15) + 1, 1)); // one row past 2^30 pixels
    EXPECT_FALSE(rgba->Create(1 << 14, (1 << 14) + 1, 1)); // 2^30 pixels, but past 1 GiB
    EXPECT_FALSE(rgba->Create(16, 16, INT32_MAX)); // padding past the limit
    EXPECT_EQ(rgba->GetWidth(), 0);

    // The lowered limits, as the cases show: a side of 64, 1000 pixels and 2000 bytes.
    const ScopedRasterLimits lowered({64, 1000, 2000});
    struct Case {
        const char* kind;
        int32_t width;
        int32_t height;
        bool fits;
    };
    const Case cases[] = {
        {"gray", 64, 15, true}, {"gray", 65, 1, false}, // a side
        {"gray", 1, 65, false}, {"gray", 40, 25, true}, // exactly 1000 pixels
        {"gray", 40, 26, false}, // 1040 pixels
        {"rgb", 20, 33, true}, // 1980 bytes
        {"rgb", 20, 34, false}, // 2040 bytes
        {"rgba", 16, 32, false}, // 2048 bytes
        {"mono", 64, 64, false}, // 4096 pixels
        {"gray", 30, 32, false}, // 960 pixels, but rows padded to 64 bytes
    };
    for (const Case& c : cases) {
        auto raster = NewKind(c.kind);
        // A 2×2 raster with a marked pixel shows whether a refused Create left it alone.
        ASSERT_TRUE(raster->Create(2, 2, 1));
        raster->SetPixel(1, 1, 0x01010101);
        // Only the 30×32 gray case uses alignment 64: each row pads to 64 bytes, so 32 rows need
        // 2048 bytes, past the 2000-byte limit.
        const int32_t alignment = std::string(c.kind) == "gray" && c.width == 30 ? 64 : 1;
        EXPECT_EQ(raster->Create(c.width, c.height, alignment), c.fits) << c.kind << " " << c.width << "x" << c.height;
        if (!c.fits) {
            // Nothing was freed or replaced.
            EXPECT_EQ(raster->GetWidth(), 2);
            EXPECT_EQ(raster->GetPixel(1, 1) & 0xFF, 1u);
        }
        // RasterFitsLimits must give the same verdict as Create in each case.
        EXPECT_EQ(RasterFitsLimits(c.width, c.height, raster->GetBitsPerPixel(), alignment), c.fits);
    }
}

TEST(RasterMono, CreateWithTheSameGeometryKeepsThePixels)
{
    RasterMono mono;
    ASSERT_TRUE(mono.Create(10, 2, 4));
    mono.SetPixel(3, 1, 1);
    const uint8_t* pixels = mono.GetPixels();
    // The same geometry keeps the buffer and its pixels; a new alignment, 1 instead of 4, gives a
    // fresh cleared buffer.
    ASSERT_TRUE(mono.Create(10, 2, 4));
    EXPECT_EQ(mono.GetPixels(), pixels);
    EXPECT_EQ(mono.GetPixel(3, 1), 1u);
    ASSERT_TRUE(mono.Create(10, 2, 1));
    EXPECT_EQ(mono.GetPixel(3, 1), 0u);
}

TEST(RasterMono, SetRowAlignmentReLaysTheRows)
{
    RasterMono mono;
    ASSERT_TRUE(mono.Create(10, 2, 1));
    mono.GetRow(0)[0] = 0xA5;
    mono.GetRow(0)[1] = 0xFF; // the last six bits are padding
    mono.GetRow(1)[0] = 0x3C;
    mono.GetRow(1)[1] = 0x40;
    // Row 0's second byte 0xFF becomes 0xC0: the two pixel bits are kept, the six padding bits are
    // cleared, and the new padding bytes are 0.
    ASSERT_TRUE(mono.SetRowAlignment(4));
    EXPECT_EQ(mono.GetRowStride(), 4);
    EXPECT_EQ(mono.GetRowAlignment(), 4);
    const uint8_t row0[] = {0xA5, 0xC0, 0, 0};
    const uint8_t row1[] = {0x3C, 0x40, 0, 0};
    EXPECT_EQ(std::memcmp(mono.GetRow(0), row0, 4), 0);
    EXPECT_EQ(std::memcmp(mono.GetRow(1), row1, 4), 0);
    // Realigning to the current alignment succeeds.
    EXPECT_TRUE(mono.SetRowAlignment(4));

    RasterMono empty;
    // An empty raster just records the alignment.
    EXPECT_TRUE(empty.SetRowAlignment(2));
    EXPECT_EQ(empty.GetRowAlignment(), 2);

    for (const std::string& kind : AllKinds()) {
        if (kind != "mono") {
            auto raster = NewKind(kind);
            ASSERT_TRUE(raster->Create(3, 3, 1));
            // The other kinds refuse and keep alignment 1.
            EXPECT_FALSE(raster->SetRowAlignment(4)) << kind;
            EXPECT_EQ(raster->GetRowAlignment(), 1);
        }
    }
}

TEST(RasterPixels, AccessOutsideReadsZeroAndWritesNothing)
{
    for (const std::string& kind : AllKinds()) {
        auto raster = NewKind(kind);
        ASSERT_TRUE(raster->Create(5, 3, 1));
        // Extreme coordinates check that the bounds tests don't overflow.
        const int32_t outside[][2] = {{-1, 0}, {0, -1}, {5, 0}, {0, 3}, {INT32_MIN, 1}, {1, INT32_MAX}};
        for (const auto& p : outside) {
            raster->SetPixel(p[0], p[1], 0xFFFFFFFF);
            EXPECT_EQ(raster->GetPixel(p[0], p[1]), 0u) << kind;
        }
        // The whole buffer stays zero, so no write landed anywhere.
        for (int64_t i = 0; i < raster->GetBufferSize(); ++i) {
            ASSERT_EQ(raster->GetPixels()[i], 0) << kind;
        }
    }
}

TEST(RasterPixels, ValuesKeepTheBytesTheKindStores)
{
    const uint32_t value = 0x44332211;
    // Mono keeps 1, since the low byte 0x11 is nonzero. Gray and indexed8 keep 0x11, rgb keeps the
    // low three bytes, and rgba and cmyk keep all four.
    const uint32_t stored[] = {1, 0x11, 0x11, 0x332211, 0x44332211, 0x44332211};
    // 0x100: mono and the one-byte kinds see only its low byte, 0.
    const uint32_t stored256[] = {0, 0, 0, 0x100, 0x100, 0x100};
    for (size_t i = 0; i < AllKinds().size(); ++i) {
        auto raster = NewKind(AllKinds()[i]);
        ASSERT_TRUE(raster->Create(9, 2, 1));
        raster->SetPixel(8, 1, value);
        EXPECT_EQ(raster->GetPixel(8, 1), stored[i]) << AllKinds()[i];
        raster->SetPixel(8, 1, 0x100);
        EXPECT_EQ(raster->GetPixel(8, 1), stored256[i]) << AllKinds()[i];
    }
    // The leftmost pixel of a mono byte is its most significant bit.
    RasterMono mono;
    ASSERT_TRUE(mono.Create(16, 1, 1));
    mono.SetPixel(0, 0, 1);
    mono.SetPixel(9, 0, 1);
    // Pixel 0 is the top bit of byte 0, and pixel 9 is bit 6 of byte 1.
    EXPECT_EQ(mono.GetRow(0)[0], 0x80);
    EXPECT_EQ(mono.GetRow(0)[1], 0x40);
}

// Every pixel of a fill, against a pixel-by-pixel model of the clipping.
TEST(RasterPixels, FillRectAndFillRowClipToTheRaster)
{
    struct Rect {
        int32_t x, y, w, h;
    };
    // The rectangles overlap an edge, lie wholly outside, run far past the raster or have zero
    // width.
    const Rect rects[] = {{0, 0, 21, 5}, {-3, 1, 10, 2}, {5, -2, 3, 4}, {19, 4, 100, 100}, {3, 2, 9, 1}, {8, 0, 8, 5},
        {-10, -10, 5, 5}, {21, 0, 3, 3}, {0, 5, 3, 3}, {2, 2, 0, 3}, {7, 1, 1, 1}};
    const uint32_t values[] = {0x00000001, 0x80808080, 0x00FF0000, 0x12345678};
    for (const std::string& kind : AllKinds()) {
        for (uint32_t value : values) {
            for (const Rect& r : rects) {
                auto raster = NewKind(kind);
                ASSERT_TRUE(raster->Create(21, 5, 1));
                raster->FillRect(r.x, r.y, r.w, r.h, value);
                auto reference = NewKind(kind);
                ASSERT_TRUE(reference->Create(21, 5, 1));
                // The reference clips by looping over the intersection with the 21×5 raster and
                // writing each pixel through SetPixel.
                for (int32_t y = std::max(r.y, 0); y < std::min(r.y + r.h, 5); ++y) {
                    for (int32_t x = std::max(r.x, 0); x < std::min(r.x + r.w, 21); ++x) {
                        reference->SetPixel(x, y, value);
                    }
                }
                ASSERT_TRUE(graphicstest::SamePixels(*raster, *reference))
                    << kind << " value " << value << " rect " << r.x << "," << r.y << " " << r.w << "x" << r.h;
            }
        }
    }
}

TEST(RasterPixels, RgbRowFillOfBlueWritesTheThirdByte)
{
    auto rgb = NewKind("rgb");
    ASSERT_TRUE(rgb->Create(4, 1, 1));
    // Pixels 1 and 2 get blue in the third byte of each, at offsets 5 and 8.
    rgb->FillRow(1, 0, 2, 255u << 16);
    const uint8_t expected[] = {0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    EXPECT_EQ(std::memcmp(rgb->GetRow(0), expected, sizeof expected), 0);
}

TEST(RasterKinds, IsKindComparesAsciiLettersWithoutCase)
{
    auto rgb = NewKind("rgb");
    EXPECT_TRUE(rgb->IsKind("rgb"));
    EXPECT_TRUE(rgb->IsKind("RGB"));
    EXPECT_TRUE(rgb->IsKind("rGb"));
    EXPECT_FALSE(rgb->IsKind("rgba"));
    EXPECT_FALSE(rgb->IsKind("rg"));
    EXPECT_FALSE(rgb->IsKind(""));
    // An empty or null name matches no kind.
    EXPECT_FALSE(rgb->IsKind(nullptr));
    auto indexed = NewKind("indexed8");
    EXPECT_TRUE(indexed->IsKind("INDEXED8"));
    // A dotted capital I is not an ASCII letter.
    EXPECT_FALSE(indexed->IsKind("\xC4\xB0ndexed8"));
}

TEST(RasterColors, MonoAndGrayTranslateLevels)
{
    RasterMono mono;
    // Levels up to 127 map to 1, 128 and above to 0, and a default colour maps to 0.
    EXPECT_EQ(mono.ColorToPixel(OxaColorValue::Gray(127)), 1u);
    EXPECT_EQ(mono.ColorToPixel(OxaColorValue::Gray(128)), 0u);
    EXPECT_EQ(mono.ColorToPixel(OxaColorValue {}), 0u);
    EXPECT_EQ(mono.PixelToColor(1), (OxaColorValue {{0, 0, 0, 0}, kOxaColorGray}));
    EXPECT_EQ(mono.PixelToColor(0), (OxaColorValue {{255, 255, 255, 0}, kOxaColorGray}));
    RasterGray gray;
    // Gray keeps only the low byte of a value.
    EXPECT_EQ(gray.PixelToColor(0x1234), (OxaColorValue {{0x34, 0x34, 0x34, 0}, kOxaColorGray}));
    EXPECT_EQ(gray.ColorToPixel(OxaColorValue::RGB(10, 20, 30)), 18u);
}

TEST(RasterPalette, StandardPalettes)
{
    RasterIndexed8 indexed;
    // A count of −1 gives 256 entries; entry 7 is (7, 7, 7).
    ASSERT_TRUE(SetStandardPalette(indexed, -1));
    ASSERT_EQ(indexed.Palette().size(), 256u);
    EXPECT_EQ(indexed.Palette()[7], (PaletteEntry {7, 7, 7, 255}));

    ASSERT_TRUE(SetStandardPalette(indexed, 2));
    ASSERT_EQ(indexed.Palette().size(), 2u);
    EXPECT_EQ(indexed.Palette()[0], (PaletteEntry {255, 255, 255, 255}));
    EXPECT_EQ(indexed.Palette()[1], (PaletteEntry {0, 0, 0, 255}));

    ASSERT_TRUE(SetStandardPalette(indexed, 256));
    ASSERT_EQ(indexed.Palette().size(), 256u);
    // With 256 entries, index 36·r + 6·g + b holds levels in steps of 51, so digits 1, 2, 3 give
    // 36 + 12 + 3 and (51, 102, 153). Entry 215 is white and entry 216 black.
    EXPECT_EQ(indexed.Palette()[215], (PaletteEntry {255, 255, 255, 255}));
    EXPECT_EQ(indexed.Palette()[216], (PaletteEntry {0, 0, 0, 255}));
    EXPECT_EQ(indexed.Palette()[36 + 12 + 3], (PaletteEntry {51, 102, 153, 255}));

    ASSERT_TRUE(SetStandardPalette(indexed, 125));
    ASSERT_EQ(indexed.Palette().size(), 125u);
    // With 125 entries, index 25·r + 5·g + b gives levels 64, 128, 192 for digits 1, 2, 3, and the
    // last entry, 124, is white.
    EXPECT_EQ(indexed.Palette()[25 + 10 + 3], (PaletteEntry {64, 128, 192, 255}));
    EXPECT_EQ(indexed.Palette()[124], (PaletteEntry {255, 255, 255, 255}));

    ASSERT_TRUE(SetStandardPalette(indexed, 7));
    // A count of 7 gives seven black entries.
    EXPECT_EQ(indexed.Palette(), std::vector<PaletteEntry>(7, PaletteEntry {0, 0, 0, 255}));

    // Refused counts leave the palette at 7 entries.
    EXPECT_FALSE(SetStandardPalette(indexed, 0));
    EXPECT_FALSE(SetStandardPalette(indexed, -2));
    EXPECT_FALSE(SetStandardPalette(indexed, 1 << 30)); // past any palette a file may carry
    EXPECT_EQ(indexed.Palette().size(), 7u);
    RasterGray gray;
    // A gray raster refuses a palette.
    EXPECT_FALSE(SetStandardPalette(gray, 2));
}

TEST(RasterPalette, SetPaletteOverwritesAnEqualCountInPlaceAndRemovesOnEmpty)
{
    RasterIndexed8 indexed;
    const std::vector<PaletteEntry> first = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const std::vector<PaletteEntry> second = {{9, 9, 9, 9}, {0, 0, 0, 0}};
    ASSERT_TRUE(SetPalette(indexed, first));
    const PaletteEntry* array = indexed.Palette().data();
    ASSERT_TRUE(SetPalette(indexed, second));
    // A palette of the same count reuses the existing array.
    EXPECT_EQ(indexed.Palette().data(), array);
    EXPECT_EQ(indexed.Palette(), second);
    // An empty vector removes the palette.
    ASSERT_TRUE(SetPalette(indexed, {}));
    EXPECT_TRUE(indexed.Palette().empty());
    RasterRGB rgb;
    EXPECT_FALSE(SetPalette(rgb, first));
}

TEST(RasterPalette, Indexed8ColorsFindTheirEntries)
{
    RasterIndexed8 indexed;
    // Without a palette, every colour maps to 0.
    EXPECT_EQ(indexed.ColorToPixel(OxaColorValue::RGB(1, 2, 3)), 0u); // no palette
    ASSERT_TRUE(SetStandardPalette(indexed, 2));
    // In the two-entry palette, 100 is nearer black (index 1) and 200 nearer white (index 0).
    EXPECT_EQ(indexed.ColorToPixel(OxaColorValue::RGB(100, 100, 100)), 1u);
    EXPECT_EQ(indexed.ColorToPixel(OxaColorValue::RGB(200, 200, 200)), 0u);

    // Entries 1 and 2 are twins, to show that ties go to the lower index; entry 3 has alpha 0, so
    // alpha takes part in the match.
    const std::vector<PaletteEntry> twins = {{0, 0, 0, 255}, {90, 90, 90, 255}, {90, 90, 90, 255}, {9, 9, 9, 0}};
    ASSERT_TRUE(SetPalette(indexed, twins));
    EXPECT_EQ(indexed.ColorToPixel(OxaColorValue::RGB(100, 100, 100)), 1u); // the lower of two nearest
    EXPECT_EQ(indexed.ColorToPixel(OxaColorValue::RGBA(9, 9, 9, 0)), 3u); // equal, alpha included
    EXPECT_EQ(indexed.ColorToPixel(OxaColorValue::RGB(9, 9, 9)), 0u); // nearest with alpha 255
    EXPECT_EQ(indexed.PixelToColor(2), OxaColorValue::RGB(90, 90, 90));
    // An index past the palette gives the default colour.
    EXPECT_EQ(indexed.PixelToColor(5), OxaColorValue {});
}

TEST(RasterState, SwapExchangesEverythingWithTheSameKindOnly)
{
    RasterIndexed8 a;
    ASSERT_TRUE(a.Create(3, 2, 1));
    SetStandardPalette(a, 2);
    a.SetPixel(2, 1, 1);
    a.SetResolution(300, 150);
    a.SetTransparentColor(OxaColorValue::RGB(1, 2, 3));
    a.SetColorProfile(std::make_unique<ColorProfile>(ColorProfile {{1, 2}, u"p", 7}));
    a.SetNext(std::make_unique<RasterIndexed8>());
    RasterIndexed8 b;
    ASSERT_TRUE(b.Create(5, 5, 4));
    SetStandardPalette(b, -1);

    // Swap exchanges pixels, geometry, palette, resolution, transparent colour, profile and next
    // page.
    ASSERT_TRUE(a.Swap(b));
    EXPECT_EQ(a.GetWidth(), 5);
    EXPECT_EQ(a.GetRowAlignment(), 4);
    EXPECT_EQ(a.Palette().size(), 256u);
    EXPECT_EQ(a.GetNext(), nullptr);
    EXPECT_EQ(a.GetColorProfile(), nullptr);
    EXPECT_EQ(b.GetWidth(), 3);
    EXPECT_EQ(b.Palette().size(), 2u);
    EXPECT_EQ(b.GetPixel(2, 1), 1u);
    double x = 0;
    double y = 0;
    b.GetResolution(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 150);
    EXPECT_EQ(b.GetTransparentColor(), OxaColorValue::RGB(1, 2, 3));
    ASSERT_NE(b.GetColorProfile(), nullptr);
    EXPECT_EQ(b.GetColorProfile()->flags, 7);
    EXPECT_NE(b.GetNext(), nullptr);

    RasterGray gray;
    ASSERT_TRUE(gray.Create(1, 1, 1));
    // Rasters of different kinds refuse to swap, and both keep their contents.
    EXPECT_FALSE(b.Swap(gray));
    EXPECT_EQ(b.GetWidth(), 3);
    EXPECT_EQ(gray.GetWidth(), 1);
}

TEST(RasterState, CloneCopiesOnePageWithPaletteAndProfile)
{
    auto source = graphicstest::RandomRaster("indexed8", 7, 3, 3, 4);
    source->SetResolution(200, 100);
    source->SetTransparentColor(OxaColorValue::RGB(200, 30, 40));
    source->SetColorProfile(std::make_unique<ColorProfile>(ColorProfile {{5, 6, 7}, u"icc", 1}));
    source->SetNext(std::make_unique<RasterIndexed8>());
    // Clone copies a single page: pixels, alignment, palette, transparent colour and a separate
    // copy of the profile, but not the next page.
    auto copy = source->Clone();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(graphicstest::SamePixels(*copy, *source));
    EXPECT_EQ(copy->GetRowAlignment(), 4);
    EXPECT_EQ(copy->GetRowStride(), source->GetRowStride());
    EXPECT_EQ(AsIndexed8(*copy)->Palette(), AsIndexed8(*source)->Palette());
    EXPECT_EQ(copy->GetTransparentColor(), source->GetTransparentColor());
    ASSERT_NE(copy->GetColorProfile(), nullptr);
    EXPECT_NE(copy->GetColorProfile(), source->GetColorProfile());
    EXPECT_EQ(copy->GetColorProfile()->bytes, source->GetColorProfile()->bytes);
    EXPECT_EQ(copy->GetNext(), nullptr);
}

TEST(RasterState, MonoAndGrayRefuseAColorProfile)
{
    for (const std::string& kind : AllKinds()) {
        auto raster = NewKind(kind);
        // Mono and gray refuse a profile; the other four kinds accept one.
        const bool holds = kind != "mono" && kind != "gray";
        EXPECT_EQ(raster->SetColorProfile(std::make_unique<ColorProfile>()), holds) << kind;
        EXPECT_EQ(raster->GetColorProfile() != nullptr, holds) << kind;
    }
}

TEST(RasterChain, PagesAreAppendedCountedAndDestroyedWithoutRecursion)
{
    auto first = std::make_unique<RasterGray>();
    for (int i = 0; i < 3; ++i) {
        first->AppendPage(std::make_unique<RasterGray>());
    }
    EXPECT_EQ(first->CountPages(), 4);
    // TakeNext detaches everything after the first page, leaving one page.
    auto rest = first->TakeNext();
    EXPECT_EQ(first->CountPages(), 1);
    EXPECT_EQ(rest->CountPages(), 3);

    // A chain far longer than the stack could unwind recursively.
    auto chain = std::make_unique<RasterMono>();
    Raster* last = chain.get();
    // With 200000 pages, destroying the chain must not recurse once per page, or reset would
    // overflow the stack.
    for (int i = 0; i < 200000; ++i) {
        last->SetNext(std::make_unique<RasterMono>());
        last = last->GetNext();
    }
    EXPECT_EQ(chain->CountPages(), 200001);
    chain.reset();
}

} // namespace
