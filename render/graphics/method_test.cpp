/*
 * Checks what the listed methods must share. Running in place either gives the separate result or
 * is refused, and a chain of pages is processed page by page into the destination's chain. Each
 * method must also report its expected name. EveryMethod builds configured methods through
 * factories, so each Apply in a case runs on a new instance.
 */
#include "render/graphics/method.h"

#include "render/graphics/graphics_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace KelvGraphics;
using graphicstest::AllKinds;
using graphicstest::NewKind;
using graphicstest::RandomRaster;
using graphicstest::SamePixels;
using graphicstest::ToModel;

namespace {

struct MethodCase {
    const char* name;
    // A factory, so that a case can build a new, unused method each time it needs one.
    std::function<std::unique_ptr<Method>()> make;
};

std::vector<MethodCase> EveryMethod()
{
    return {
        {"copy", [] { return std::make_unique<MethodCopy>(); }},
        {"clip", [] { return std::make_unique<MethodClip>(2, 1, 9, 5); }},
        {"ordered dither", [] { return std::make_unique<MethodHalftone>(); }},
        {"floyd-steinberg",
            [] {
                auto m = std::make_unique<MethodHalftone>();
                // The same MethodHalftone class, switched to another of its halftone types.
                m->SetType(kHalftoneFloydSteinberg);
                return m;
            }},
        {"variable diffusion",
            [] {
                auto m = std::make_unique<MethodHalftone>();
                m->SetType(kHalftoneVariableCoefficient);
                return m;
            }},
        {"mirror horizontally", [] { return std::make_unique<MethodMirror>(false, true); }},
        {"mirror both ways", [] { return std::make_unique<MethodMirror>(true, true); }},
        {"flatten", [] { return std::make_unique<MethodFlattenTransparency>(OxaColorValue::RGB(9, 9, 9)); }},
        {"colour reduction", [] { return std::make_unique<MethodColorReduce>(); }},
        {"rotate 90", [] { return std::make_unique<MethodRotate>(90); }},
        {"rotate 30", [] { return std::make_unique<MethodRotate>(30); }},
        {"invert", [] { return std::make_unique<MethodInvert>(); }},
        {"brighten", [] { return std::make_unique<MethodBrightness>(0.3, 0); }},
        {"darken by offset", [] { return std::make_unique<MethodBrightness>(0, -40); }},
        {"scale automatically",
            [] {
                auto m = std::make_unique<MethodScale>();
                m->SetTarget(7, 4);
                return m;
            }},
        {"scale by blocks",
            [] {
                auto m = std::make_unique<MethodScale>();
                m->SetMode(kScaleBlockReduce);
                m->SetFactor(2);
                return m;
            }},
    };
}

// Applied to one raster as source and destination, every method gives what
// it gives into a separate raster of the same kind, or refuses.
TEST(MethodInPlace, GivesTheSeparateResultOrRefuses)
{
    // Each method runs on a 13 x 9 raster of every kind.
    for (const MethodCase& method : EveryMethod()) {
        for (const std::string& kind : AllKinds()) {
            SCOPED_TRACE(std::string(method.name) + " on " + kind);
            auto original = RandomRaster(kind, 13, 9, 21, 2);
            // A transparent colour taken from pixel (3, 3) must come out the same from both runs.
            original->SetTransparentColor(original->PixelToColor(original->GetPixel(3, 3)));
            auto separate = NewKind(kind);
            const bool separateOk = method.make()->Apply(*original, *separate);
            auto inPlace = original->Clone();
            // The clone gets a following page, and an in-place Apply must neither replace nor drop
            // it.
            inPlace->SetNext(NewKind(kind)); // a following page must stay where it is
            Raster* following = inPlace->GetNext();
            // A refusal in place is allowed and ends the case. When the in-place run works, the
            // separate run must also have worked and match it in pixels, palette and transparent
            // colour.
            if (!method.make()->Apply(*inPlace, *inPlace)) {
                continue;
            }
            ASSERT_TRUE(separateOk);
            EXPECT_TRUE(SamePixels(*inPlace, *separate));
            EXPECT_EQ(ToModel(*inPlace).palette, ToModel(*separate).palette);
            EXPECT_EQ(inPlace->GetTransparentColor(), separate->GetTransparentColor());
            EXPECT_EQ(inPlace->GetNext(), following);
        }
    }
}

// Three rgb pages of different sizes are mirrored into one destination chain of three pages. Each
// page must equal that source page mirrored alone.
TEST(MethodChain, PagesAreAppliedAndAppended)
{
    auto source = RandomRaster("rgb", 8, 5, 1);
    source->AppendPage(RandomRaster("rgb", 3, 7, 2));
    source->AppendPage(RandomRaster("rgb", 6, 6, 3));
    RasterRGB destination;
    MethodMirror mirror(false, true);
    ASSERT_TRUE(mirror.ApplyToChain(*source, destination));
    ASSERT_EQ(destination.CountPages(), 3);
    const Raster* from = source.get();
    // Walks both chains together; both hold three pages, as checked above.
    for (const Raster* to = &destination; to; to = to->GetNext(), from = from->GetNext()) {
        RasterRGB expected;
        ASSERT_TRUE(MethodMirror(false, true).Apply(*from, expected));
        EXPECT_TRUE(SamePixels(*to, expected));
    }

    // One raster as both chains needs a method that works in place.
    EXPECT_FALSE(mirror.ApplyToChain(*source, *source));
    MethodInvert invert;
    EXPECT_TRUE(invert.ApplyToChain(*source, *source));
}

TEST(MethodChain, AFailedPageFailsTheChain)
{
    // The middle page is empty: halftoning it fails, the last page works.
    auto source = RandomRaster("gray", 8, 5, 1);
    source->AppendPage(NewKind("gray"));
    source->AppendPage(RandomRaster("gray", 6, 6, 3));
    RasterMono destination;
    MethodHalftone halftone;
    // The empty middle page makes the chain's answer false. Even so, the destination holds three
    // pages, and the last one, 6 wide, was processed.
    EXPECT_FALSE(halftone.ApplyToChain(*source, destination));
    EXPECT_EQ(destination.CountPages(), 3);
    EXPECT_EQ(destination.GetNext()->GetNext()->GetWidth(), 6);
}

TEST(MethodNames, AsTheSystemKnowsThem)
{
    const std::pair<std::unique_ptr<Method>, const char*> names[] = {
        {std::make_unique<MethodCopy>(), "Copy"},
        {std::make_unique<MethodClip>(), "Clip"},
        {std::make_unique<MethodHalftone>(), "Halftone"},
        {std::make_unique<MethodAnalyze>(), "Analyze"},
        {std::make_unique<MethodMirror>(), "Mirror"},
        {std::make_unique<MethodFlattenTransparency>(), "FlattenTransparency"},
        {std::make_unique<MethodColorReduce>(), "Colorreduction"},
        {std::make_unique<MethodRotate>(), "Rotate"},
        {std::make_unique<MethodInvert>(), "Invert"},
        {std::make_unique<MethodBrightness>(), "Adjust Brightness"},
        {std::make_unique<MethodScale>(), "Scale"},
    };
    // The names are compared as exact strings, spacing and capitals included.
    for (const auto& [method, name] : names) {
        EXPECT_EQ(method->GetName(), name);
    }
}

} // namespace
