/*
 * Checks this library's colour conversions against the reference model from the test support.
 * OxaColorValue's conversions and each kind's PixelToColor and ColorToPixel are compared on sample
 * colours and values. CopyPixels is run between every pair of kinds, and the ConvertPixels
 * shortcuts are compared with ConvertPixelsPerPixel down to the padding bytes. The remaining tests
 * pin the attribute copying, ConvertColorForRaster for each kind and PreparePalette's choice of
 * palette.
 */
#include "render/graphics/raster_color.h"

#include "render/graphics/graphics_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KelvGraphics;
using graphicstest::AllKinds;
using graphicstest::NewKind;
using graphicstest::RandomRaster;
using graphicstest::SamePixels;
using graphicstest::ToModel;

namespace {

// Copies the four bytes and the model into the reference model's colour, so the two can be
// compared field by field.
refmodel::Color Model(const OxaColorValue& c)
{
    return {{c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]}, c.model};
}

// Colours of every model, bad ones included, over edge and ordinary bytes.
std::vector<OxaColorValue> SampleColors()
{
    static const uint8_t kBytes[] = {0, 1, 10, 20, 30, 100, 127, 128, 155, 200, 254, 255};
    std::vector<OxaColorValue> colors;
    // Models −1 to 5 reach past the defined ones on both sides; 7 models × 12 × 3 × 3 × 4 byte
    // choices give 3024 colours.
    for (int32_t model = -1; model <= 5; ++model) {
        for (uint8_t a : kBytes) {
            for (uint8_t b : {uint8_t(0), uint8_t(100), uint8_t(255)}) {
                for (uint8_t c : {uint8_t(0), uint8_t(30), uint8_t(200)}) {
                    for (uint8_t k : {uint8_t(0), uint8_t(56), uint8_t(100), uint8_t(255)}) {
                        colors.push_back({{a, b, c, k}, model});
                    }
                }
            }
        }
    }
    return colors;
}

TEST(ColorValue, EveryModelToEveryOutputFollowsTheTables)
{
    // Each output routine is compared with the model for the same colour, including colours of
    // undefined models.
    for (const OxaColorValue& color : SampleColors()) {
        const refmodel::Color model = Model(color);
        SCOPED_TRACE(::testing::Message()
            << "model " << color.model << " bytes " << int(color.bytes[0]) << "," << int(color.bytes[1]) << ","
            << int(color.bytes[2]) << "," << int(color.bytes[3]));
        // Outputs start at 7 so that "writes nothing" shows.
        uint8_t r = 7, g = 7, b = 7;
        std::array<int, 3> rgb {7, 7, 7};
        color.ToRGB(r, g, b);
        refmodel::ToRGB(model, rgb);
        EXPECT_EQ((std::array<int, 3> {r, g, b}), rgb);

        uint8_t a = 7;
        r = g = b = 7;
        std::array<int, 4> rgba {7, 7, 7, 7};
        color.ToRGBA(r, g, b, a);
        refmodel::ToRGBA(model, rgba);
        EXPECT_EQ((std::array<int, 4> {r, g, b, a}), rgba);

        EXPECT_EQ(color.ToGray(), refmodel::ToGray(model));

        uint8_t c = 7, m = 7, y = 7, k = 7;
        std::array<int, 4> cmyk {7, 7, 7, 7};
        color.ToCMYK(c, m, y, k);
        refmodel::ToCMYK(model, cmyk);
        EXPECT_EQ((std::array<int, 4> {c, m, y, k}), cmyk);
    }
}

TEST(ColorValue, WorkedExamples)
{
    // Fixed results that pin the shared tables independently of the reference model.
    EXPECT_EQ(OxaColorValue::RGB(255, 255, 255).ToGray(), 255);
    EXPECT_EQ(OxaColorValue::RGB(10, 20, 30).ToGray(), 18);
    uint8_t c = 0, m = 0, y = 0, k = 0;
    OxaColorValue::RGB(255, 0, 0).ToCMYK(c, m, y, k);
    EXPECT_EQ((std::array<int, 4> {c, m, y, k}), (std::array<int, 4> {0, 255, 255, 0}));
    OxaColorValue::RGB(0, 0, 0).ToCMYK(c, m, y, k);
    EXPECT_EQ((std::array<int, 4> {c, m, y, k}), (std::array<int, 4> {0, 0, 0, 255}));
    uint8_t r = 0, g = 0, b = 0;
    OxaColorValue::CMYK(0, 100, 200, 100).ToRGB(r, g, b);
    EXPECT_EQ((std::array<int, 3> {r, g, b}), (std::array<int, 3> {155, 55, 0}));
}

TEST(KindColors, PixelToColorAndColorToPixelOfEveryKind)
{
    const std::vector<OxaColorValue> colors = SampleColors();
    // Values with bits above a kind's bytes, such as 0x100 and 0xFFFFFFFF, check that each kind
    // ignores what it does not store.
    static const uint32_t kValues[] = {0, 1, 2, 5, 7, 0xFF, 0x100, 0x80808080, 0x12345678, 0xFFFFFFFF, 0x00FF00};
    for (const std::string& kind : AllKinds()) {
        // The pixels don't matter here; the raster supplies its kind and, for indexed8, a palette.
        auto raster = RandomRaster(kind, 1, 1);
        const refmodel::Image model = ToModel(*raster);
        for (uint32_t value : kValues) {
            const OxaColorValue color = raster->PixelToColor(value);
            const refmodel::Color expected = refmodel::PixelToColor(model, value);
            EXPECT_EQ(Model(color).b, expected.b) << kind << " value " << value;
            EXPECT_EQ(color.model, expected.model) << kind << " value " << value;
        }
        for (const OxaColorValue& color : colors) {
            EXPECT_EQ(raster->ColorToPixel(color), refmodel::ColorToPixel(model, Model(color)))
                << kind << " model " << color.model;
        }
    }
}

// CopyPixels between every pair of kinds, against the model's conversion.
TEST(CopyPixels, EveryPairOfKindsConvertsAsTheModel)
{
    for (const std::string& from : AllKinds()) {
        for (const std::string& to : AllKinds()) {
            SCOPED_TRACE(from + " -> " + to);
            auto source = RandomRaster(from, 19, 7, 11, 4);
            auto destination = NewKind(to);
            // A 125-entry palette gives the indexed8 destination a cube to search instead of an
            // empty palette.
            if (to == "indexed8") {
                SetStandardPalette(*destination, 125);
            }
            ASSERT_TRUE(CopyPixels(*destination, *source));
            // The destination starts empty, so CopyPixels creates it with the source's alignment,
            // which is expected to be 4.
            EXPECT_EQ(destination->GetRowAlignment(), 4);
            EXPECT_TRUE(SamePixels(*destination, refmodel::Convert(ToModel(*source), ToModel(*destination))));
        }
    }
}

// The shortcuts of ConvertPixels give exactly what the pixel-by-pixel
// definition gives, for every pair, odd widths and padded rows.
TEST(CopyPixels, ShortcutsEqualThePixelByPixelDefinition)
{
    for (const std::string& from : AllKinds()) {
        for (const std::string& to : AllKinds()) {
            // Widths 1, 7, 8, 9 and 33 put the end of a mono row inside a byte, at a byte boundary
            // and just past one.
            for (int32_t width : {1, 7, 8, 9, 33}) {
                SCOPED_TRACE(from + " -> " + to + " width " + std::to_string(width));
                auto source = RandomRaster(from, width, 5, static_cast<unsigned>(width), 4);
                auto fast = RandomRaster(to, width, 5, 99, 2);
                // fast and slow start identical, so any byte a path should leave alone still
                // compares equal.
                auto slow = fast->Clone();
                ConvertPixels(*fast, *source);
                ConvertPixelsPerPixel(*slow, *source);
                ASSERT_TRUE(SamePixels(*fast, *slow));
                // Padding and the bits after a mono row's width stay as they were.
                ASSERT_EQ(
                    std::memcmp(fast->GetPixels(), slow->GetPixels(), static_cast<size_t>(fast->GetBufferSize())), 0);
            }
        }
    }
    // An indexed8 raster converted into itself: repeated entries collapse
    // to their first index, as the definition says.
    auto indexed = RandomRaster("indexed8", 9, 3);
    auto expected = indexed->Clone();
    // The clone serves as a separate source, so the definition reads unchanged pixels while it
    // writes expected.
    ConvertPixelsPerPixel(*expected, *indexed->Clone());
    ConvertPixels(*indexed, *indexed);
    EXPECT_TRUE(SamePixels(*indexed, *expected));
}

TEST(CopyPixels, OneRgbPixelIntoAnEmptyRgbaRaster)
{
    RasterRGB rgb;
    ASSERT_TRUE(rgb.Create(1, 1, 1));
    rgb.SetPixel(0, 0, refmodel::Pack(10, 20, 30));
    RasterRGBA rgba;
    ASSERT_TRUE(CopyPixels(rgba, rgb));
    // An RGB colour has no alpha, so the RGBA pixel stores 255 there.
    EXPECT_EQ(rgba.GetPixel(0, 0), refmodel::Pack(10, 20, 30, 255));
}

TEST(CopyPixels, FailsWhenTheDestinationCannotBeCreated)
{
    auto source = RandomRaster("gray", 30, 30);
    // Under a 1000-byte limit, the 30×30 rgb destination would need 2700 bytes, so Create fails
    // and the raster stays empty.
    const ScopedRasterLimits lowered({64, 1000, 1000});
    RasterRGB rgb;
    EXPECT_FALSE(CopyPixels(rgb, *source));
    EXPECT_EQ(rgb.GetWidth(), 0);
}

TEST(RasterAttributes, ResolutionTransparentColorAndProfile)
{
    auto cmyk = RandomRaster("cmyk", 2, 2);
    cmyk->SetResolution(300, 0);
    cmyk->SetTransparentColor(OxaColorValue::CMYK(0, 255, 255, 0));
    cmyk->SetColorProfile(std::make_unique<ColorProfile>(ColorProfile {{1, 2, 3}, u"cmyk", 0}));

    RasterRGBA rgba;
    ASSERT_TRUE(CopyRasterAttributes(*cmyk, rgba));
    double x = 0;
    double y = 0;
    rgba.GetResolution(x, y);
    EXPECT_EQ(x, 300.0);
    // The zero vertical resolution reads back as 72 on the destination.
    EXPECT_EQ(y, 72.0);
    EXPECT_EQ(rgba.GetTransparentColor(), OxaColorValue::RGBA(255, 0, 0, 255));
    ASSERT_NE(rgba.GetColorProfile(), nullptr); // both 32 bits a pixel
    EXPECT_EQ(rgba.GetColorProfile()->bytes, cmyk->GetColorProfile()->bytes);

    RasterRGB rgb;
    ASSERT_TRUE(CopyRasterAttributes(*cmyk, rgb));
    EXPECT_EQ(rgb.GetColorProfile(), nullptr);
    EXPECT_EQ(rgb.GetTransparentColor(), OxaColorValue::RGB(255, 0, 0));

    RasterGray gray;
    ASSERT_TRUE(CopyRasterAttributes(*cmyk, gray));
    // The CMYK red transparent colour becomes level 76 here. RGB red becomes 77 in the next test,
    // because each colour goes through its own model's ToGray.
    EXPECT_EQ(gray.GetTransparentColor(), (OxaColorValue {{76, 76, 76, 0}, kOxaColorGray}));

    EXPECT_FALSE(CopyRasterAttributes(*cmyk, *cmyk));
}

TEST(RasterAttributes, ConvertColorForEachKind)
{
    const OxaColorValue red = OxaColorValue::RGB(255, 0, 0);
    struct Case {
        const char* kind;
        OxaColorValue expected;
    };
    const Case cases[] = {
        {"cmyk", OxaColorValue::CMYK(0, 255, 255, 0)},
        {"rgb", red},
        {"indexed8", red},
        {"rgba", OxaColorValue::RGBA(255, 0, 0, 255)},
        {"gray", {{77, 77, 77, 0}, kOxaColorGray}},
        {"mono", red},
    };
    for (const Case& c : cases) {
        OxaColorValue color = red;
        // Mono keeps the colour unchanged but still reports true.
        EXPECT_TRUE(ConvertColorForRaster(*NewKind(c.kind), color)) << c.kind;
        EXPECT_EQ(color, c.expected) << c.kind;
    }
    // A default colour is of model 0, so it is refused and its bytes stay as they were set.
    OxaColorValue none;
    none.bytes = {1, 2, 3, 4};
    EXPECT_FALSE(ConvertColorForRaster(*NewKind("rgb"), none));
    EXPECT_EQ(none.bytes[0], 1);
}

TEST(RasterAttributes, PreparePaletteBeforeWritingIndexed8)
{
    auto source = RandomRaster("indexed8", 2, 2);
    RasterIndexed8 destination;
    EXPECT_TRUE(PreparePalette(destination, *source));
    EXPECT_EQ(destination.Palette(), AsIndexed8(*source)->Palette());

    RasterIndexed8 empty;
    EXPECT_TRUE(PreparePalette(empty, *NewKind("rgb")));
    EXPECT_EQ(empty.Palette().size(), 256u);
    // A non-empty palette, even one of two entries, is left as it is.
    SetStandardPalette(empty, 2);
    EXPECT_TRUE(PreparePalette(empty, *NewKind("rgb")));
    EXPECT_EQ(empty.Palette().size(), 2u);

    // An rgb destination has no palette to prepare.
    EXPECT_FALSE(PreparePalette(*NewKind("rgb"), *source));
    EXPECT_TRUE(PreparePalette(destination, destination));
}

} // namespace
