/*
 * Checks MethodCopy, MethodClip and MethodAnalyze against a reference model. Each test fills a
 * raster of some kind with RandomRaster, applies the method, turns the destination into a
 * refmodel::Image with ToModel and compares pixels with SamePixels. ExpectedCopy and ExpectedClip
 * build the wanted image inside the model. The copy and clip tests run over pairs of kinds from
 * AllKinds. The analyze test lists its cases together with the answer, count and flags each must
 * give.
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

// What MethodCopy gives by its table, in the reference model.
refmodel::Image ExpectedCopy(const refmodel::Image& source, const std::string& to)
{
    // A copy into the same kind is the source unchanged, palette included.
    if (source.kind == to) {
        return source;
    }
    // rgb into gray splits each pixel into its low, middle and high byte and passes them to GrayOf
    // in that order.
    if (source.kind == "rgb" && to == "gray") {
        refmodel::Image out = refmodel::Blank("gray", source.w, source.h);
        for (size_t i = 0; i < source.px.size(); ++i) {
            const uint32_t v = source.px[i];
            out.px[i] = static_cast<uint32_t>(refmodel::GrayOf(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF));
        }
        return out;
    }
    // Any kind into mono first takes a gray level per pixel, then dithers with the 4-by-4
    // threshold table below. A set bit in the result becomes pixel value 1.
    if (to == "mono") {
        refmodel::Levels levels;
        for (uint32_t v : source.px) {
            levels.push_back(refmodel::ToGray(refmodel::PixelToColor(source, v)));
        }
        const std::vector<int> bayer = {0, 192, 48, 240, 128, 64, 176, 112, 32, 224, 16, 208, 160, 96, 144, 80};
        const refmodel::Bits black = refmodel::OrderedDither(levels, source.w, source.h, bayer, 4, 1.0);
        refmodel::Image out = refmodel::Blank("mono", source.w, source.h);
        for (size_t i = 0; i < black.size(); ++i) {
            out.px[i] = black[i] ? 1 : 0;
        }
        return out;
    }
    // gray into indexed8 keeps each value as its index and gives the GrayRamp palette, so no
    // colour matching takes place.
    if (source.kind == "gray" && to == "indexed8") {
        refmodel::Image out = source;
        out.kind = "indexed8";
        out.palette = refmodel::GrayRamp();
        return out;
    }
    // Every other pair uses the model's general conversion into an empty image of the target kind.
    // An indexed8 target gets the BlackAndWhite palette when the source is mono, and ColorCube
    // from any other kind.
    std::vector<refmodel::Entry> palette;
    if (to == "indexed8") {
        palette = source.kind == "mono" ? refmodel::BlackAndWhite() : refmodel::ColorCube();
    }
    return refmodel::Convert(source, refmodel::Blank(to, 0, 0, palette));
}

// The source is 19 by 7, and each pair gets a fresh MethodCopy. After Apply it must report a row
// alignment of 4.
TEST(MethodCopy, EveryPairOfKindsFollowsTheTable)
{
    for (const std::string& from : AllKinds()) {
        for (const std::string& to : AllKinds()) {
            SCOPED_TRACE(from + " -> " + to);
            auto source = RandomRaster(from, 19, 7, 5, 4);
            auto destination = NewKind(to);
            MethodCopy copy;
            ASSERT_TRUE(copy.Apply(*source, *destination));
            EXPECT_EQ(copy.GetRowAlignment(), 4);
            // rgb into indexed8 has no palette fixed ahead, so it is checked by turning the
            // indices back into rgb. 19 x 7 = 133 pixels hold at most 133 colours, which is under
            // 256, so the round trip must give the source exactly.
            if (from == "rgb" && to == "indexed8") {
                // Octree reduction: fewer than 256 colours stay exact.
                EXPECT_TRUE(
                    SamePixels(*source, refmodel::Convert(ToModel(*destination), refmodel::Blank("rgb", 0, 0))));
                continue;
            }
            const refmodel::Image expected = ExpectedCopy(ToModel(*source), to);
            EXPECT_TRUE(SamePixels(*destination, expected));
            // For indexed8 destinations the palette must also be the one the table picks.
            if (to == "indexed8") {
                EXPECT_EQ(ToModel(*destination).palette, expected.palette);
            }
        }
    }
}

// Copies between rasters of one kind. By default the buffer, the row alignment and the colour
// profile come over as they are. With SetUseDestinationAlignment the destination keeps its own
// alignment and the rows are re-laid.
TEST(MethodCopy, SameKindKeepsOrReLaysTheRows)
{
    auto source = RandomRaster("indexed8", 13, 4, 2, 1);
    source->SetColorProfile(std::make_unique<ColorProfile>(ColorProfile {{1}, u"x", 0}));
    auto exact = NewKind("indexed8");
    MethodCopy copy;
    ASSERT_TRUE(copy.Apply(*source, *exact));
    // Equality over all GetBufferSize bytes covers the padding too, so the row layout must match
    // the source's alignment of 1.
    EXPECT_EQ(std::memcmp(exact->GetPixels(), source->GetPixels(), static_cast<size_t>(source->GetBufferSize())), 0);
    EXPECT_EQ(exact->GetRowAlignment(), 1);
    ASSERT_NE(exact->GetColorProfile(), nullptr);

    // Into a raster of the same size with its own alignment: the rows are
    // re-laid, and the palette comes along with the indices.
    auto padded = NewKind("indexed8");
    ASSERT_TRUE(padded->Create(13, 4, 8));
    MethodCopy keep;
    keep.SetUseDestinationAlignment(true);
    ASSERT_TRUE(keep.Apply(*source, *padded));
    EXPECT_EQ(keep.GetRowAlignment(), 8);
    // 13 one-byte indices rounded up to a multiple of 8 give a stride of 16.
    EXPECT_EQ(padded->GetRowStride(), 16);
    EXPECT_TRUE(SamePixels(*padded, *source));
    EXPECT_EQ(AsIndexed8(*padded)->Palette(), AsIndexed8(*source)->Palette());

    // One raster given as both source and destination is accepted.
    EXPECT_TRUE(copy.Apply(*source, *source));
}

// The limits are lowered only after the 40 x 40 source exists, so each conversion is expected to
// fail to create its destination. Apply must then answer false and leave the destination at width
// 0. Same-kind pairs are skipped.
TEST(MethodCopy, AnswersFalseWhenTheDestinationCannotBeCreated)
{
    for (const std::string& from : AllKinds()) {
        auto source = RandomRaster(from, 40, 40);
        const ScopedRasterLimits lowered({64, 1000, 100000});
        for (const std::string& to : AllKinds()) {
            if (to == from) {
                continue;
            }
            auto destination = NewKind(to);
            MethodCopy copy;
            EXPECT_FALSE(copy.Apply(*source, *destination)) << from << " -> " << to;
            EXPECT_EQ(destination->GetWidth(), 0) << from << " -> " << to;
        }
    }
}

// --- MethodClip -------------------------------------------------------------

refmodel::Image ExpectedClip(const refmodel::Image& source, const refmodel::Image& to, int l, int t, int r, int b)
{
    // Cuts the half-open rectangle [l, r) x [t, b) out of the source, keeping its kind and
    // palette. It then converts the cut into the destination's model image, which carries the
    // palette the method chose.
    refmodel::Image cut = refmodel::Blank(source.kind, r - l, b - t, source.palette);
    for (int y = t; y < b; ++y) {
        for (int x = l; x < r; ++x) {
            cut.At(x - l, y - t) = source.At(x, y);
        }
    }
    if (to.kind == source.kind) {
        return cut;
    }
    return refmodel::Convert(cut, to);
}

TEST(MethodClip, RectanglesOfEveryKindAndEveryBitOffset)
{
    struct Rect {
        int l, t, r, b;
    };
    // The rectangles start at many bit offsets within a byte, with widths both multiples of 8 and
    // not. This matters for mono rows, which pack eight pixels to a byte.
    const Rect rects[] = {{3, 0, 11, 1}, {0, 0, 5, 3}, {1, 1, 30, 9}, {7, 2, 8, 3}, {9, 0, 33, 2}, {5, 4, 22, 9},
        {2, 3, 31, 4}, {6, 1, 13, 8}, {4, 0, 12, 9}};
    for (const std::string& from : AllKinds()) {
        for (const std::string& to : {from, std::string("rgba"), std::string("indexed8")}) {
            for (const Rect& rect : rects) {
                SCOPED_TRACE(from + " -> " + to + " at " + std::to_string(rect.l) + "," + std::to_string(rect.t));
                // The seed depends on the rectangle, so each case clips different pixels.
                auto source = RandomRaster(from, 33, 9, static_cast<unsigned>(rect.l + 31 * rect.r), 2);
                auto destination = NewKind(to);
                MethodClip clip(rect.l, rect.t, rect.r, rect.b);
                ASSERT_TRUE(clip.Apply(*source, *destination));
                refmodel::Image target = ToModel(*destination);
                EXPECT_TRUE(
                    SamePixels(*destination, ExpectedClip(ToModel(*source), target, rect.l, rect.t, rect.r, rect.b)));
                if (from == "mono" && to == "mono") {
                    // The bits after the clip's last pixel are clear.
                    const int width = rect.r - rect.l;
                    // Example: width 7 (from 6 to 13) keeps its pixels in byte 0. The mask 0xFF >>
                    // 7 = 0x01 picks the one bit after them, which must be 0.
                    if (width % 8 != 0) {
                        const uint8_t last = destination->GetRow(0)[(width - 1) / 8];
                        EXPECT_EQ(last & (0xFF >> (width % 8)), 0);
                    }
                }
            }
        }
    }
}

TEST(MethodClip, WorkedExamplesAndRefusals)
{
    // Row bytes 0x00 then 0xFF: pixels 0-7 are clear and 8-15 are set.
    RasterMono mono;
    ASSERT_TRUE(mono.Create(16, 1, 1));
    mono.GetRow(0)[0] = 0x00;
    mono.GetRow(0)[1] = 0xFF;
    RasterMono cut;
    MethodClip clip(3, 0, 11, 1);
    // Clip 3 to 11 takes pixels 3-7 (clear) and 8-10 (set). Packed from the high bit that is
    // 00000111, or 0x07.
    ASSERT_TRUE(clip.Apply(mono, cut));
    EXPECT_EQ(cut.GetWidth(), 8);
    EXPECT_EQ(cut.GetRow(0)[0], 0x07);

    // Edges outside the raster are clamped: left -5 and top -1 become 0, leaving pixels 0-3.
    MethodClip clamped(-5, -1, 4, 1);
    ASSERT_TRUE(clamped.Apply(mono, cut));
    EXPECT_EQ(clamped.GetLeft(), 0);
    EXPECT_EQ(clamped.GetTop(), 0);
    EXPECT_EQ(cut.GetWidth(), 4);

    // Refused: zero width, right before left, zero height, a left edge at or past the width of 16,
    // and a rectangle wholly left of the raster.
    const MethodClip refused[]
        = {{4, 0, 4, 1}, {5, 0, 2, 1}, {0, 1, 3, 1}, {16, 0, 20, 1}, {17, 0, 20, 1}, {-9, 0, -2, 1}};
    for (MethodClip c : refused) {
        EXPECT_FALSE(c.Apply(mono, cut));
    }

    // The whole raster, in place: nothing changes.
    auto rgb = RandomRaster("rgb", 5, 4);
    auto before = rgb->Clone();
    // A rectangle larger than the 5 x 4 raster clamps to all of it, so an in-place clip leaves the
    // pixels as they were.
    MethodClip whole(0, 0, 9, 9);
    EXPECT_TRUE(whole.Apply(*rgb, *rgb));
    EXPECT_TRUE(SamePixels(*rgb, *before));
    // A part, in place, as into another raster.
    MethodClip part(1, 1, 4, 3);
    RasterRGB separate;
    ASSERT_TRUE(part.Apply(*before, separate));
    // In place must give what the same clip gives into a separate raster, taken here from the
    // untouched clone.
    ASSERT_TRUE(part.Apply(*rgb, *rgb));
    EXPECT_TRUE(SamePixels(*rgb, separate));
}

// --- MethodAnalyze ----------------------------------------------------------

TEST(MethodAnalyze, CountsColoursAndTellsGrayAndBlackAndWhite)
{
    struct Case {
        std::string name;
        std::unique_ptr<Raster> raster;
        bool result;
        int32_t count;
        bool gray;
        bool blackAndWhite;
    };
    std::vector<Case> cases;
    // mono counts two colours and is both gray and black-and-white.
    cases.push_back({"mono", RandomRaster("mono", 3, 3), true, 2, true, true});

    auto twoLevels = NewKind("gray");
    twoLevels->Create(4, 1, 1);
    twoLevels->SetPixel(1, 0, 255);
    cases.push_back({"gray 0 and 255", std::move(twoLevels), true, 2, true, true});
    auto threeLevels = NewKind("gray");
    threeLevels->Create(4, 1, 1);
    threeLevels->SetPixel(1, 0, 255);
    threeLevels->SetPixel(2, 0, 7);
    cases.push_back({"gray three levels", std::move(threeLevels), true, 3, true, false});
    // An empty gray raster answers false with count 0, while both flags stay true.
    cases.push_back({"gray empty", NewKind("gray"), false, 0, true, true});

    auto red = NewKind("indexed8");
    red->Create(3, 1, 1);
    SetPalette(*red, std::vector<PaletteEntry> {{0, 0, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}});
    red->SetPixel(1, 0, 1);
    // Indices 0, 1 and 9 are used, and 9 has no palette entry. Only black and red count, and red
    // makes the raster neither gray nor black-and-white.
    red->SetPixel(2, 0, 9); // no entry: not counted
    cases.push_back({"indexed8 with red", std::move(red), true, 2, false, false});
    auto noPalette = NewKind("indexed8");
    noPalette->Create(3, 1, 1);
    // A created indexed8 raster with no palette answers false with a count of -1.
    cases.push_back({"indexed8 without palette", std::move(noPalette), false, -1, true, true});
    cases.push_back({"indexed8 empty", NewKind("indexed8"), false, 0, true, true});

    auto bw = NewKind("rgb");
    bw->Create(2, 2, 1);
    // One white pixel among three black ones gives two colours.
    bw->SetPixel(0, 0, 0xFFFFFF);
    cases.push_back({"rgb black and white", std::move(bw), true, 2, true, true});
    // The random rgb, rgba and cmyk rasters answer false with count 0 and both flags false.
    cases.push_back({"rgb in colour", RandomRaster("rgb", 3, 3), false, 0, false, false});
    cases.push_back({"rgba", RandomRaster("rgba", 3, 3), false, 0, false, false});
    cases.push_back({"cmyk", RandomRaster("cmyk", 3, 3), false, 0, false, false});

    for (Case& c : cases) {
        MethodAnalyze analyze;
        // Each case passes its raster as both source and destination.
        EXPECT_EQ(analyze.Apply(*c.raster, *c.raster), c.result) << c.name;
        EXPECT_EQ(analyze.GetColorCount(), c.count) << c.name;
        EXPECT_EQ(analyze.IsGray(), c.gray) << c.name;
        EXPECT_EQ(analyze.IsBlackAndWhite(), c.blackAndWhite) << c.name;
    }
}

} // namespace
