/*
 * Tests mirroring, transparency flattening, inversion, brightness and colour reduction by building
 * rasters with the shared test helpers, running Apply and checking the result against hand-traced
 * values or against refmodel images. Mirror results are compared with a per-pixel flip of the
 * reference model, converted to the destination kind when the kinds differ. The other tests pin
 * exact pixel values, palette entries and stored settings, including the cases each method refuses
 * and what it leaves untouched then. Colour reduction is checked for exact round trips with up to
 * 256 colours and for a bounded mean error with more.
 */
#include "render/graphics/method.h"

#include "render/graphics/graphics_test_support.h"

#include <gtest/gtest.h>

#include <set>

using namespace KelvGraphics;
using graphicstest::AllKinds;
using graphicstest::NewKind;
using graphicstest::RandomRaster;
using graphicstest::SamePixels;
using graphicstest::ToModel;

namespace {

// --- Mirror -----------------------------------------------------------------

refmodel::Image Mirrored(const refmodel::Image& in, bool vertical, bool horizontal)
{
    // Starting from a copy of the input gives the output the same size and kind before each pixel
    // is written to its flipped place.
    refmodel::Image out = in;
    for (int y = 0; y < in.h; ++y) {
        for (int x = 0; x < in.w; ++x) {
            out.At(horizontal ? in.w - 1 - x : x, vertical ? in.h - 1 - y : y) = in.At(x, y);
        }
    }
    return out;
}

TEST(MethodMirror, EveryKindAndDirection)
{
    // Every kind is tried into its own kind, which takes the byte path, and into rgba, which takes
    // the per-pixel path.
    for (const std::string& from : AllKinds()) {
        for (const std::string& to : {from, std::string("rgba")}) {
            // Widths 1, 13 and 33 end partway through a mono byte and 8 ends exactly on one, so
            // bit reversal and its padding are both exercised.
            for (int32_t width : {1, 8, 13, 33}) {
                // Flags 1 to 3 cover vertical only, horizontal only and both; flag 0 is tested
                // separately as a plain copy.
                for (int flags = 1; flags <= 3; ++flags) {
                    const bool vertical = flags & 1;
                    const bool horizontal = flags & 2;
                    SCOPED_TRACE(
                        from + " -> " + to + " width " + std::to_string(width) + " flags " + std::to_string(flags));
                    auto source = RandomRaster(from, width, 5, static_cast<unsigned>(width + flags), 4);
                    auto destination = NewKind(to);
                    MethodMirror mirror(vertical, horizontal);
                    ASSERT_TRUE(mirror.Apply(*source, *destination));
                    const refmodel::Image expected = Mirrored(ToModel(*source), vertical, horizontal);
                    if (from == to) {
                        ASSERT_TRUE(SamePixels(*destination, expected));
                    } else {
                        // With different kinds the flipped model is first converted to the
                        // destination kind, so the conversion is accounted for.
                        ASSERT_TRUE(SamePixels(*destination, refmodel::Convert(expected, ToModel(*destination))));
                    }
                    if (to == "mono" && horizontal && width % 8 != 0) {
                        // The padding bits after the last mono pixel must be zero after a
                        // horizontal flip: width 13 leaves 5 pixels in byte 1, and 0xFF >> 5 =
                        // 0x07 picks its three padding bits.
                        ASSERT_EQ(destination->GetRow(0)[width / 8] & (0xFF >> (width % 8)), 0);
                    }
                }
            }
        }
    }
}

TEST(MethodMirror, WorkedExampleAndNoFlags)
{
    auto rgb = NewKind("rgb");
    ASSERT_TRUE(rgb->Create(3, 2, 1));
    rgb->SetPixel(0, 0, 0x123456);
    const struct {
        bool vertical;
        bool horizontal;
        int32_t x, y;
    } cases[] = {{false, true, 2, 0}, {true, false, 0, 1}, {true, true, 2, 1}};
    for (const auto& c : cases) {
        RasterRGB out;
        MethodMirror mirror(c.vertical, c.horizontal);
        ASSERT_TRUE(mirror.Apply(*rgb, out));
        EXPECT_EQ(out.GetPixel(c.x, c.y), 0x123456u);
    }
    RasterRGB copy;
    // A default-constructed mirror is expected to act as a plain copy.
    MethodMirror none;
    ASSERT_TRUE(none.Apply(*rgb, copy));
    EXPECT_TRUE(SamePixels(copy, *rgb));
}

// --- Flatten ----------------------------------------------------------------

TEST(MethodFlattenTransparency, ReplacesTheTransparentColour)
{
    const OxaColorValue background = OxaColorValue::RGB(10, 20, 30);
    auto rgb = NewKind("rgb");
    ASSERT_TRUE(rgb->Create(3, 1, 1));
    rgb->SetPixel(0, 0, refmodel::Pack(1, 2, 3));
    rgb->SetPixel(1, 0, refmodel::Pack(1, 2, 4));
    MethodFlattenTransparency flatten(background);
    RasterRGB out;
    // Refused for lack of a transparent colour, and since the copy never happens the output keeps
    // width 0.
    EXPECT_FALSE(flatten.Apply(*rgb, out)); // no transparent colour
    EXPECT_EQ(out.GetWidth(), 0);
    rgb->SetTransparentColor(OxaColorValue::RGB(1, 2, 3));
    ASSERT_TRUE(flatten.Apply(*rgb, out));
    EXPECT_EQ(out.GetPixel(0, 0), refmodel::Pack(10, 20, 30));
    EXPECT_EQ(out.GetPixel(1, 0), refmodel::Pack(1, 2, 4));
    EXPECT_EQ(out.GetTransparentColor(), OxaColorValue::RGB(1, 2, 3)); // still recorded

    // indexed8: the key's entry changes, the pixels stay.
    auto indexed = RandomRaster("indexed8", 4, 4);
    indexed->SetTransparentColor(OxaColorValue::RGB(200, 30, 40));
    auto before = ToModel(*indexed);
    ASSERT_TRUE(flatten.Apply(*indexed, *indexed));
    EXPECT_TRUE(SamePixels(*indexed, before));
    // The key resolves to entry 2, which takes the background with alpha 255; entry 3 keeps (200,
    // 30, 40), so only one entry changes.
    EXPECT_EQ(AsIndexed8(*indexed)->Palette()[2], (PaletteEntry {10, 20, 30, 255}));
    EXPECT_EQ(AsIndexed8(*indexed)->Palette()[3], (PaletteEntry {200, 30, 40, 255}));

    // rgba compares all four bytes: a translucent pixel of the colour stays.
    auto rgba = NewKind("rgba");
    ASSERT_TRUE(rgba->Create(2, 1, 1));
    rgba->SetPixel(0, 0, refmodel::Pack(1, 2, 3, 255));
    rgba->SetPixel(1, 0, refmodel::Pack(1, 2, 3, 128));
    rgba->SetTransparentColor(OxaColorValue::RGB(1, 2, 3));
    ASSERT_TRUE(flatten.Apply(*rgba, *rgba));
    EXPECT_EQ(rgba->GetPixel(0, 0), refmodel::Pack(10, 20, 30, 255));
    EXPECT_EQ(rgba->GetPixel(1, 0), refmodel::Pack(1, 2, 3, 128));

    auto gray = RandomRaster("gray", 5, 5);
    gray->SetPixel(2, 2, 77);
    gray->SetTransparentColor(OxaColorValue::Gray(77));
    ASSERT_TRUE(flatten.Apply(*gray, *gray));
    // The replacement goes through the gray raster's ColorToPixel, so it is the gray level
    // refmodel::GrayOf gives for (10, 20, 30), not a colour.
    EXPECT_EQ(gray->GetPixel(2, 2), static_cast<uint32_t>(refmodel::GrayOf(10, 20, 30)));
}

// --- Invert -----------------------------------------------------------------

TEST(MethodInvert, ComplementsEveryByteOrThePalette)
{
    for (const std::string& kind : AllKinds()) {
        auto source = RandomRaster(kind, 11, 3, 5, 4);
        auto destination = NewKind(kind);
        MethodInvert invert;
        ASSERT_TRUE(invert.Apply(*source, *destination)) << kind;
        // For indexed8 the indices must match the source while each palette colour is complemented
        // and its alpha kept.
        if (kind == "indexed8") {
            EXPECT_TRUE(SamePixels(*destination, *source));
            const auto& a = AsIndexed8(*source)->Palette();
            const auto& b = AsIndexed8(*destination)->Palette();
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(b[i],
                    (PaletteEntry {
                        uint8_t(255 - a[i].red), uint8_t(255 - a[i].green), uint8_t(255 - a[i].blue), a[i].alpha}));
            }
            continue;
        }
        // For every other kind each buffer byte must be the complement of the source byte.
        for (int64_t i = 0; i < source->GetBufferSize(); ++i) {
            ASSERT_EQ(destination->GetPixels()[i], static_cast<uint8_t>(~source->GetPixels()[i])) << kind;
        }
    }
    RasterIndexed8 noPalette;
    ASSERT_TRUE(noPalette.Create(2, 2, 1));
    MethodInvert invert;
    // A palette-less indexed raster is refused; being one object, no copy happens first.
    EXPECT_FALSE(invert.Apply(noPalette, noPalette));
}

// --- Brightness -------------------------------------------------------------

TEST(MethodBrightness, OffsetsAndFactorsPerChannel)
{
    struct Case {
        double factor;
        int32_t offset;
        uint8_t in;
        uint8_t out;
        double keptFactor;
        int32_t keptOffset;
    };
    // Traced through Adjust: offset 300 clamps to 255 so 3 becomes 255; 30 - 40 clamps to 0; 0.5
    // takes 100 to 177 and -0.5 to 50; 2.0 and -3.0 clamp to 1.0 and -1.0, giving 255 and 0;
    // offset 10 overrides factor 0.7, so 100 gives 110.
    const Case cases[]
        = {{0, 300, 3, 255, 0, 255}, {0, -40, 30, 0, 0, -40}, {0.5, 0, 100, 177, 0.5, 0}, {-0.5, 0, 100, 50, -0.5, 0},
            {2.0, 0, 100, 255, 1.0, 0}, {-3.0, 0, 100, 0, -1.0, 0}, {0.7, 10, 100, 110, 0.7, 10}};
    for (const Case& c : cases) {
        auto rgb = NewKind("rgb");
        ASSERT_TRUE(rgb->Create(2, 1, 1));
        rgb->FillRect(0, 0, 2, 1, refmodel::Pack(c.in, c.in, c.in));
        MethodBrightness brightness(c.factor, c.offset);
        ASSERT_TRUE(brightness.Apply(*rgb, *rgb));
        EXPECT_EQ(rgb->GetPixel(1, 0), refmodel::Pack(c.out, c.out, c.out)) << c.factor << " " << c.offset;
        // The clamped settings are stored on the method and read back after Apply.
        EXPECT_EQ(brightness.GetFactor(), c.keptFactor);
        EXPECT_EQ(brightness.GetOffset(), c.keptOffset);
    }
}

TEST(MethodBrightness, AlphaStaysAndMonoIsRefused)
{
    auto rgba = NewKind("rgba");
    ASSERT_TRUE(rgba->Create(2, 1, 1));
    rgba->SetPixel(0, 0, refmodel::Pack(100, 0, 255, 40));
    rgba->SetPixel(1, 0, refmodel::Pack(100, 0, 255, 0));
    MethodBrightness brightness(0.5, 0);
    RasterRGBA out;
    ASSERT_TRUE(brightness.Apply(*rgba, out));
    // With factor 0.5, 100 → 177, 0 → 0 + int(127.5) = 127 and 255 stays 255, while alphas 40 and
    // 0 are kept.
    EXPECT_EQ(out.GetPixel(0, 0), refmodel::Pack(177, 127, 255, 40));
    EXPECT_EQ(out.GetPixel(1, 0), refmodel::Pack(177, 127, 255, 0));

    auto indexed = RandomRaster("indexed8", 2, 2);
    ASSERT_TRUE(brightness.Apply(*indexed, *indexed));
    // Entry 4 starts as (10, 220, 90, 128): each channel gains int(0.5 × (255 - value)), giving
    // 122, 17 and 82, and alpha 128 stays.
    EXPECT_EQ(AsIndexed8(*indexed)->Palette()[4], (PaletteEntry {10 + 122, 220 + 17, 90 + 82, 128}));

    auto gray = NewKind("gray");
    ASSERT_TRUE(gray->Create(1, 1, 1));
    gray->SetPixel(0, 0, 100);
    ASSERT_TRUE(brightness.Apply(*gray, *gray));
    EXPECT_EQ(gray->GetPixel(0, 0), 177u);

    auto mono = RandomRaster("mono", 9, 2);
    const refmodel::Image before = ToModel(*mono);
    // A mono raster is refused and its pixels are left as they were.
    EXPECT_FALSE(brightness.Apply(*mono, *mono));
    EXPECT_TRUE(SamePixels(*mono, before));
    RasterMono monoOut;
    // A mono destination is refused before the copy, so it stays at width 0.
    EXPECT_FALSE(brightness.Apply(*gray, monoOut));
    EXPECT_EQ(monoOut.GetWidth(), 0);
    RasterRGB empty;
    // An empty raster is refused by the size check.
    EXPECT_FALSE(brightness.Apply(empty, empty));
}

// --- Colour reduction -------------------------------------------------------

TEST(MethodColorReduce, UpTo256ColoursStayExact)
{
    // Up to 256 distinct colours, reduction must keep each colour exactly, with one palette entry
    // per distinct colour.
    for (int colors : {1, 2, 17, 255, 256}) {
        auto rgb = NewKind("rgb");
        ASSERT_TRUE(rgb->Create(64, 32, 1));
        std::mt19937 random(static_cast<unsigned>(colors));
        std::vector<uint32_t> chosen;
        for (int i = 0; i < colors; ++i) {
            chosen.push_back(random() & 0xFFFFFF);
        }
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                // Every colour appears; runs within a row are likely too.
                const size_t i = static_cast<size_t>(y * 64 + x) < chosen.size() ? static_cast<size_t>(y * 64 + x)
                                                                                 : random() % chosen.size();
                rgb->SetPixel(x, y, chosen[i]);
            }
        }
        RasterIndexed8 indexed;
        MethodColorReduce reduce;
        ASSERT_TRUE(reduce.Apply(*rgb, indexed)) << colors;
        // Random picks may repeat, so the expected palette size counts distinct colours through a
        // set.
        EXPECT_EQ(indexed.Palette().size(), std::set<uint32_t>(chosen.begin(), chosen.end()).size()) << colors;
        EXPECT_TRUE(SamePixels(*rgb, refmodel::Convert(ToModel(indexed), refmodel::Blank("rgb", 0, 0)))) << colors;
    }
}

TEST(MethodColorReduce, ManyColoursReduceTo256)
{
    struct Source {
        const char* name;
        std::unique_ptr<Raster> raster;
    };
    std::vector<Source> sources;
    // Every pixel its own row: no run is skipped.
    sources.push_back({"column of noise", RandomRaster("rgb", 1, 5000, 9)});
    sources.push_back({"noise", RandomRaster("rgb", 97, 61, 10)});
    auto cube = NewKind("rgb");
    cube->Create(64, 64, 1);
    for (int32_t i = 0; i < 4096; ++i) {
        // 16 levels per channel, each times 17, span 0..255 (15 × 17 = 255), giving 4096 distinct
        // colours.
        cube->SetPixel(i % 64, i / 64, refmodel::Pack((i & 15) * 17, ((i >> 4) & 15) * 17, (i >> 8) * 17));
    }
    sources.push_back({"colour cube", std::move(cube)});
    for (const Source& s : sources) {
        RasterIndexed8 indexed;
        MethodColorReduce reduce;
        ASSERT_TRUE(reduce.Apply(*s.raster, indexed)) << s.name;
        const auto& palette = indexed.Palette();
        ASSERT_LE(palette.size(), 256u) << s.name;
        ASSERT_GE(palette.size(), 2u) << s.name;
        double error = 0;
        for (int32_t y = 0; y < indexed.GetHeight(); ++y) {
            for (int32_t x = 0; x < indexed.GetWidth(); ++x) {
                const uint32_t index = indexed.GetPixel(x, y);
                ASSERT_LT(index, palette.size()) << s.name;
                const uint32_t v = s.raster->GetPixel(x, y);
                // Each pixel adds its absolute red, green and blue distance from the palette
                // colour it was mapped to.
                error += std::abs(palette[index].red - refmodel::Byte(v, 0))
                    + std::abs(palette[index].green - refmodel::Byte(v, 1))
                    + std::abs(palette[index].blue - refmodel::Byte(v, 2));
            }
        }
        // Well under the error of the 6 × 6 × 6 cube (about 13 a channel).
        EXPECT_LT(error / (3.0 * indexed.GetWidth() * indexed.GetHeight()), 20.0) << s.name;
    }
}

TEST(MethodColorReduce, GrayAndOtherKinds)
{
    auto rgb = RandomRaster("rgb", 9, 4);
    RasterGray gray;
    MethodColorReduce reduce;
    ASSERT_TRUE(reduce.Apply(*rgb, gray));
    // Reducing rgb into a gray raster must match the model's plain rgb-to-gray conversion.
    EXPECT_TRUE(SamePixels(gray, refmodel::Convert(ToModel(*rgb), refmodel::Blank("gray", 0, 0))));

    auto cmyk = RandomRaster("cmyk", 9, 4);
    RasterIndexed8 indexed;
    ASSERT_TRUE(reduce.Apply(*cmyk, indexed));
    // A cmyk source into indexed8 gets a full 256-entry palette and must match the model converted
    // with ColorCube.
    EXPECT_EQ(indexed.Palette().size(), 256u);
    EXPECT_TRUE(SamePixels(
        indexed, refmodel::Convert(ToModel(*cmyk), refmodel::Blank("indexed8", 0, 0, refmodel::ColorCube()))));
    RasterRGB empty;
    // An empty source cannot be reduced.
    EXPECT_FALSE(reduce.Apply(empty, indexed));
}

} // namespace
