/*
 * Checks MethodRotate against a reference model that turns and rotates images on its own. Quarter
 * turns must match the model exactly for every raster kind, into the same kind and into rgb, and
 * must leave no stray bits in mono rows. Angle normalisation and the rounding that picks a quarter
 * turn or a copy are checked on a marked 3 × 2 raster. General rotation is checked for destination
 * size, bilinear blending within one step of the model, agreement of the row shortcut with the
 * colour path, corner fill and transparent colour, failure when no destination can be made, and
 * in-place turns of a page chain.
 */
#include "render/graphics/method.h"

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

// A quarter turn in the model: counter-clockwise for 90.
refmodel::Image Turned(const refmodel::Image& in, int quarter)
{
    // 90 sends (x, y) to (y, w - 1 - x), 180 to (w - 1 - x, h - 1 - y) and 270 to (h - 1 - y, x).
    const bool half = quarter == 2;
    refmodel::Image out = refmodel::Blank(in.kind, half ? in.w : in.h, half ? in.h : in.w, in.palette);
    for (int y = 0; y < in.h; ++y) {
        for (int x = 0; x < in.w; ++x) {
            const uint32_t v = in.At(x, y);
            if (quarter == 1) {
                out.At(y, in.w - 1 - x) = v;
            } else if (quarter == 2) {
                out.At(in.w - 1 - x, in.h - 1 - y) = v;
            } else {
                out.At(in.h - 1 - y, x) = v;
            }
        }
    }
    return out;
}

TEST(RotateQuarterTurns, EveryKindIntoItselfAndAcrossKinds)
{
    // Sizes that are and are not multiples of 8 in each direction, so mono turns meet partial
    // bytes and partial groups of rows; 64 × 40 fills whole 64-pixel tiles.
    const int32_t sizes[][2] = {{1, 1}, {13, 7}, {8, 16}, {17, 23}, {64, 40}, {33, 9}};
    for (const std::string& from : AllKinds()) {
        // Into itself exercises the raw byte paths; into rgb exercises the colour conversion.
        for (const std::string& to : {from, std::string("rgb")}) {
            for (const auto& size : sizes) {
                for (int quarter = 1; quarter <= 3; ++quarter) {
                    SCOPED_TRACE(from + " -> " + to + " " + std::to_string(size[0]) + "x" + std::to_string(size[1])
                        + " by " + std::to_string(90 * quarter));
                    auto source = RandomRaster(from, size[0], size[1], static_cast<unsigned>(size[0] * quarter), 4);
                    auto destination = NewKind(to);
                    MethodRotate rotate(90.0 * quarter);
                    ASSERT_TRUE(rotate.Apply(*source, *destination));
                    const refmodel::Image turned = Turned(ToModel(*source), quarter);
                    if (from == to) {
                        ASSERT_TRUE(SamePixels(*destination, turned));
                    } else {
                        // Across kinds, the turned model is converted into the destination's kind
                        // before comparing.
                        ASSERT_TRUE(SamePixels(*destination, refmodel::Convert(turned, ToModel(*destination))));
                    }
                    if (to == "mono" && destination->GetWidth() % 8 != 0) {
                        // No stray bits after the last pixel of a row.
                        const int32_t w = destination->GetWidth();
                        for (int32_t y = 0; y < destination->GetHeight(); ++y) {
                            // 0xFF >> (w % 8) selects the padding bits of the last byte: w = 13
                            // gives byte 1 and mask 0x07, the three bits after column 12.
                            ASSERT_EQ(destination->GetRow(y)[w / 8] & (0xFF >> (w % 8)), 0);
                        }
                    }
                }
            }
        }
    }
}

TEST(RotateQuarterTurns, SenseAndNormalisation)
{
    auto rgb = NewKind("rgb");
    ASSERT_TRUE(rgb->Create(3, 2, 1));
    // A single marked pixel at (2, 0), whose landing place shows the sense of each turn.
    rgb->SetPixel(2, 0, 0xABCDEF);
    struct Case {
        double angle;
        double normalised;
        int32_t x, y;
    };
    // Expected places: 90 sends (2, 0) to (0, 0), 270 to (1, 2), 180 to (0, 1); 89.6 takes the 90
    // path yet keeps its angle, 450 and -270 normalise to 90, and -90 to 270.
    const Case cases[] = {{90, 90, 0, 0}, {89.6, 89.6, 0, 0}, {450, 90, 0, 0}, {-270, 90, 0, 0}, {270, 270, 1, 2},
        {-90, 270, 1, 2}, {180, 180, 0, 1}};
    for (const Case& c : cases) {
        MethodRotate rotate(c.angle);
        RasterRGB out;
        ASSERT_TRUE(rotate.Apply(*rgb, out)) << c.angle;
        EXPECT_DOUBLE_EQ(rotate.GetAngle(), c.normalised);
        EXPECT_EQ(out.GetPixel(c.x, c.y), 0xABCDEFu) << c.angle;
        // Only 180 keeps width 3; the other turns give 2 × 3.
        EXPECT_EQ(out.GetWidth(), c.normalised == 180 ? 3 : 2) << c.angle;
    }
    // Within half a degree of 0: a copy.
    MethodRotate almost(0.4);
    RasterRGB copy;
    // 0.4 rounds to 0 degrees, so the result must equal the source pixel for pixel.
    ASSERT_TRUE(almost.Apply(*rgb, copy));
    EXPECT_TRUE(SamePixels(copy, *rgb));
}

TEST(RotateGeneral, DestinationSizes)
{
    struct Case {
        int32_t w, h;
        double angle;
        int64_t dw, dh;
    };
    // Worked size: 40 × 20 at 30 has hw = 20, hh = 10; corner x values round to -12 and -22, y
    // values to -19 and -1, giving 44 × 38. 359.6 takes the general path yet keeps 40 × 20; 10 × 1
    // at 45 has hh = 0 and gives 8 × 8.
    const Case cases[] = {{100, 100, 45, 142, 142}, {40, 20, 30, 44, 38}, {40, 20, 359.6, 40, 20}, {10, 1, 45, 8, 8}};
    for (const Case& c : cases) {
        int64_t w = 0;
        int64_t h = 0;
        MethodRotate::RotatedSize(c.w, c.h, c.angle, w, h);
        EXPECT_EQ(w, c.dw) << c.angle;
        EXPECT_EQ(h, c.dh) << c.angle;
        auto source = RandomRaster("gray", c.w, c.h);
        RasterGray out;
        MethodRotate rotate(c.angle);
        // Apply must create exactly the size RotatedSize reports.
        ASSERT_TRUE(rotate.Apply(*source, out));
        EXPECT_EQ(out.GetWidth(), c.dw);
        EXPECT_EQ(out.GetHeight(), c.dh);
    }
}

// The model's rotation converted into the destination's kind; its fill
// where the model leaves the source.
refmodel::Image ModelRotation(const Raster& source, const std::string& to, double angle, uint32_t fill)
{
    // Every source pixel becomes four RGBA integers, so the model works the same whatever the
    // raster's kind.
    const refmodel::Image in = ToModel(source);
    std::vector<std::array<int, 4>> samples;
    for (uint32_t v : in.px) {
        std::array<int, 4> rgba {0, 0, 0, 0};
        refmodel::ToRGBA(refmodel::PixelToColor(in, v), rgba);
        samples.push_back(rgba);
    }
    const refmodel::RotatedImage rotated = refmodel::RotateBilinear(samples, in.w, in.h, angle);
    refmodel::Image out = refmodel::Blank(to, rotated.w, rotated.h);
    for (size_t i = 0; i < rotated.px.size(); ++i) {
        const auto& p = rotated.px[i];
        // A negative first channel marks a model pixel outside the source; it takes the fill, and
        // every other pixel is converted into the destination's kind.
        out.px[i] = p[0] < 0 ? fill : refmodel::ColorToPixel(out, {{p[0], p[1], p[2], p[3]}, 4});
    }
    return out;
}

::testing::AssertionResult WithinOne(const Raster& raster, const refmodel::Image& model)
{
    // Sizes must match exactly; each of the four bytes of a pixel may differ from the model by at
    // most 1, so one step of rounding passes.
    if (raster.GetWidth() != model.w || raster.GetHeight() != model.h) {
        return ::testing::AssertionFailure() << "size " << raster.GetWidth() << "x" << raster.GetHeight();
    }
    for (int32_t y = 0; y < model.h; ++y) {
        for (int32_t x = 0; x < model.w; ++x) {
            const uint32_t a = raster.GetPixel(x, y);
            const uint32_t b = model.At(x, y);
            for (int i = 0; i < 4; ++i) {
                if (std::abs(refmodel::Byte(a, i) - refmodel::Byte(b, i)) > 1) {
                    return ::testing::AssertionFailure()
                        << "pixel (" << x << ", " << y << ") 0x" << std::hex << a << " against 0x" << b;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(RotateGeneral, BilinearSamplingAgainstTheModel)
{
    const double angles[] = {30, 45, 123.4, 200, 300.7, 359.6};
    // The pairs cover both row shortcuts, the colour path within gray and cmyk, an indexed source
    // into rgb, and rgb into rgba.
    const std::pair<const char*, const char*> pairs[]
        = {{"rgb", "rgb"}, {"rgba", "rgba"}, {"gray", "gray"}, {"indexed8", "rgb"}, {"cmyk", "cmyk"}, {"rgb", "rgba"}};
    for (double angle : angles) {
        for (const auto& [from, to] : pairs) {
            SCOPED_TRACE(std::string(from) + " -> " + to + " by " + std::to_string(angle));
            auto source = RandomRaster(from, 37, 23, static_cast<unsigned>(angle));
            auto destination = NewKind(to);
            MethodRotate rotate(angle, OxaColorValue::RGB(1, 2, 3));
            ASSERT_TRUE(rotate.Apply(*source, *destination));
            // The fill as the destination stores it, to match the model's outside pixels.
            const uint32_t fill = destination->ColorToPixel(OxaColorValue::RGB(1, 2, 3));
            EXPECT_TRUE(WithinOne(*destination, ModelRotation(*source, to, angle, fill)));
            // The fill given to the method becomes the destination's transparent colour.
            EXPECT_EQ(destination->GetTransparentColor(), OxaColorValue::RGB(1, 2, 3));
        }
    }
}

// The rgb and rgba shortcuts on rows give what the colour path gives.
TEST(RotateGeneral, RowShortcutsEqualTheColourPath)
{
    for (double angle : {17.0, 45.0, 211.3}) {
        auto rgb = RandomRaster("rgb", 41, 29, 3);
        RasterRGB fast;
        RasterRGBA slow;
        MethodRotate rotate(angle);
        // The same rgb source goes to rgb through the byte-row blend and to rgba through the
        // colour path; alpha is masked off before comparing.
        ASSERT_TRUE(rotate.Apply(*rgb, fast));
        ASSERT_TRUE(rotate.Apply(*rgb, slow));
        ASSERT_EQ(fast.GetWidth(), slow.GetWidth());
        for (int32_t y = 0; y < fast.GetHeight(); ++y) {
            for (int32_t x = 0; x < fast.GetWidth(); ++x) {
                ASSERT_EQ(fast.GetPixel(x, y), slow.GetPixel(x, y) & 0xFFFFFF) << x << "," << y;
            }
        }
        auto rgba = RandomRaster("rgba", 41, 29, 4);
        RasterRGBA exact;
        ASSERT_TRUE(rotate.Apply(*rgba, exact));
        const uint32_t fill = exact.ColorToPixel(OxaColorValue::RGB(255, 255, 255));
        // rgba into rgba must match the model exactly, with white as the fill of a method made
        // without one.
        EXPECT_TRUE(SamePixels(exact, ModelRotation(*rgba, "rgba", angle, fill)));
    }
}

TEST(RotateGeneral, TheSourcesTransparentColourFillsTheCorners)
{
    auto rgb = RandomRaster("rgb", 20, 20);
    // The source's transparent colour wins over the method's red fill at corner (0, 0), which a
    // 45-degree turn leaves outside the source.
    rgb->SetTransparentColor(OxaColorValue::RGB(9, 8, 7));
    RasterRGB out;
    MethodRotate rotate(45, OxaColorValue::RGB(255, 0, 0));
    ASSERT_TRUE(rotate.Apply(*rgb, out));
    EXPECT_EQ(out.GetPixel(0, 0), refmodel::Pack(9, 8, 7));
    EXPECT_EQ(out.GetTransparentColor(), OxaColorValue::RGB(9, 8, 7));
}

TEST(RotateGeneral, AnswersFalseWhenTheDestinationCannotBeCreated)
{
    auto source = RandomRaster("rgb", 50, 30);
    // Under these limits a 50 × 30 destination cannot be made, neither by the general path at 30
    // nor by the quarter turn at 90, and the destination stays empty.
    const ScopedRasterLimits lowered({64, 1000, 100000});
    for (double angle : {30.0, 90.0}) {
        RasterRGB out;
        MethodRotate rotate(angle);
        EXPECT_FALSE(rotate.Apply(*source, out)) << angle;
        EXPECT_EQ(out.GetWidth(), 0);
    }
    // A source too small to have a rotated size.
    auto dot = RandomRaster("rgb", 1, 1);
    RasterRGB out;
    MethodRotate rotate(30);
    // A 1 × 1 source has hw = hh = 0, so RotatedSize gives 0 × 0 and Apply answers false.
    EXPECT_FALSE(rotate.Apply(*dot, out));
}

TEST(RotateInPlace, EveryPageOfAChainTurnsAndStays)
{
    // Three mono pages of different sizes, each with a width that is not a multiple of 8.
    auto chain = RandomRaster("mono", 13, 5, 1);
    chain->AppendPage(RandomRaster("mono", 9, 17, 2));
    chain->AppendPage(RandomRaster("mono", 3, 4, 3));
    std::vector<refmodel::Image> expected;
    // Expected turns are taken from each page before rotating, since the chain itself is changed.
    for (const Raster* page = chain.get(); page; page = page->GetNext()) {
        expected.push_back(Turned(ToModel(*page), 1));
    }
    MethodRotate rotate(90);
    // The chain is both source and destination; each page must come out turned and the page count
    // must stay 3.
    ASSERT_TRUE(rotate.ApplyToChain(*chain, *chain));
    ASSERT_EQ(chain->CountPages(), 3);
    size_t i = 0;
    for (const Raster* page = chain.get(); page; page = page->GetNext(), ++i) {
        EXPECT_TRUE(SamePixels(*page, expected[i])) << "page " << i;
    }
}

} // namespace
