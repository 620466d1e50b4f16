/*
 * Tests the scaling method by comparing its output with small reference models. Nearest-neighbour
 * sampling is checked against an integer index model. Area averaging is checked both within one of
 * an exact box average and exactly against a streaming formulation. Block reduction is checked
 * against a kernel model, and a last group covers how targets are derived from factors and when
 * they are refused. Every case builds a source raster and runs it through the Scale helper, which
 * configures a MethodScale and calls Apply. The result is then compared with SamePixels, after
 * converting the expected image into the destination's model when the kinds differ.
 */
#include "render/graphics/method.h"

#include "render/graphics/graphics_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelvGraphics;
using graphicstest::AllKinds;
using graphicstest::NewKind;
using graphicstest::RandomRaster;
using graphicstest::SamePixels;
using graphicstest::ToModel;

namespace {

// Output pixel (j, i) takes source column floor(j * w / tw) and row floor(i * h / th). For
// example, w = 37, tw = 11, j = 10 gives 370 / 11 = 33.
refmodel::Image NearestModel(const refmodel::Image& in, int tw, int th)
{
    refmodel::Image out = refmodel::Blank(in.kind, tw, th, in.palette);
    for (int i = 0; i < th; ++i) {
        for (int j = 0; j < tw; ++j) {
            // The product is taken in 64 bits because it can exceed the 32-bit range: 79999 *
            // 40000 is about 3.2e9 in the wide-raster test.
            out.At(j, i) = in.At(static_cast<int>(static_cast<int64_t>(j) * in.w / tw),
                static_cast<int>(static_cast<int64_t>(i) * in.h / th));
        }
    }
    return out;
}

// Mode, target and factor are set before Apply. The factor defaults to 0, so callers that pass a
// target of 0 x 0 rely on a nonzero factor to give the size.
bool Scale(const Raster& source, Raster& destination, int32_t mode, int32_t tw, int32_t th, int32_t factor = 0)
{
    MethodScale scale;
    scale.SetMode(mode);
    scale.SetTarget(tw, th);
    scale.SetFactor(factor);
    return scale.Apply(source, destination);
}

TEST(ScaleNearest, EveryKindAgainstTheModel)
{
    // From a 37 x 23 source these cover reduction, a 3x enlargement (111 x 69), and one-row and
    // one-column extremes.
    const int32_t targets[][2] = {{11, 7}, {111, 69}, {29, 20}, {37, 1}, {1, 23}};
    for (const std::string& from : AllKinds()) {
        // Each kind is scaled into itself and into rgba.
        for (const std::string& to : {from, std::string("rgba")}) {
            for (const auto& target : targets) {
                SCOPED_TRACE(from + " -> " + to + " " + std::to_string(target[0]) + "x" + std::to_string(target[1]));
                auto source = RandomRaster(from, 37, 23, 8, 2);
                auto destination = NewKind(to);
                ASSERT_TRUE(Scale(*source, *destination, kScaleNearest, target[0], target[1]));
                const refmodel::Image expected = NearestModel(ToModel(*source), target[0], target[1]);
                if (from == to) {
                    EXPECT_TRUE(SamePixels(*destination, expected));
                } else {
                    // For a cross-kind scale, the sampled model is converted into the
                    // destination's model before comparing, so conversion is expected to follow
                    // sampling.
                    EXPECT_TRUE(SamePixels(*destination, refmodel::Convert(expected, ToModel(*destination))));
                }
            }
        }
    }
}

// An enlargement by a whole factor repeats every pixel that many times;
// 16.16 fixed-point steps (65536 / 3 rounded down) would drift one column.
TEST(ScaleNearest, AWholeFactorRepeatsEveryPixelEvenly)
{
    for (const char* kind : {"gray", "rgb"}) {
        auto source = RandomRaster(kind, 31, 5);
        auto destination = NewKind(kind);
        // Factor 3 with no target gives 31 * 3 = 93 columns. Column 92 must then show source
        // column 92 / 3 = 30.
        ASSERT_TRUE(Scale(*source, *destination, kScaleNearest, 0, 0, 3));
        ASSERT_EQ(destination->GetWidth(), 93);
        for (int32_t x = 0; x < 93; ++x) {
            // Destination row 4 maps to source row 4 / 3 = 1.
            ASSERT_EQ(destination->GetPixel(x, 4), source->GetPixel(x / 3, 1)) << kind << " column " << x;
        }
    }
}

TEST(ScaleNearest, AVeryWideGrayRasterScalesRight)
{
    auto wide = NewKind("gray");
    ASSERT_TRUE(wide->Create(40000, 2, 1));
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 40000; ++x) {
            // The value changes from column to column, so sampling even one column off would show
            // up in the comparison.
            wide->SetPixel(x, y, static_cast<uint32_t>((x * 7 + y * 3) % 251));
        }
    }
    const refmodel::Image model = ToModel(*wide);
    // The targets halve the raster, double it, and shift it by one column either way. The odd
    // sizes make the ratio an inexact fraction.
    const int32_t targets[][2] = {{20000, 1}, {80000, 4}, {39999, 2}, {40001, 3}};
    for (const auto& target : targets) {
        RasterGray out;
        // On gray, automatic mode is expected to behave as nearest neighbour.
        ASSERT_TRUE(Scale(*wide, out, kScaleAutomatic, target[0], target[1])) << target[0];
        EXPECT_TRUE(SamePixels(out, NearestModel(model, target[0], target[1]))) << target[0];
    }
}

// --- Area averaging ---------------------------------------------------------

// Each channel within one of the exact area average, rounded.
::testing::AssertionResult AverageWithinOne(const Raster& source, const Raster& result)
{
    // Any kind other than rgba is compared on three channels, each extracted with refmodel::Byte.
    const int channels = source.IsKind("rgba") ? 4 : 3;
    const int32_t w = source.GetWidth();
    const int32_t h = source.GetHeight();
    const int32_t tw = result.GetWidth();
    const int32_t th = result.GetHeight();
    for (int c = 0; c < channels; ++c) {
        std::vector<int> plane;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                plane.push_back(refmodel::Byte(source.GetPixel(x, y), c));
            }
        }
        // BoxAverage returns tw * th exact averages in row-major order for one channel plane.
        const std::vector<double> exact = refmodel::BoxAverage(plane, w, h, tw, th);
        for (int32_t y = 0; y < th; ++y) {
            for (int32_t x = 0; x < tw; ++x) {
                // The exact average is rounded half up. For example, 12.5 becomes 13, and a result
                // of 12 or 14 still passes.
                const double want = std::floor(exact[static_cast<size_t>(y) * tw + x] + 0.5);
                const int got = refmodel::Byte(result.GetPixel(x, y), c);
                if (std::abs(got - want) > 1) {
                    return ::testing::AssertionFailure()
                        << "channel " << c << " at (" << x << ", " << y << "): " << got << " against " << want;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(ScaleAreaAverage, WithinOneOfTheExactAreaAverage)
{
    const int32_t targets[][2] = {{11, 7}, {80, 50}, {37, 40}, {50, 23}, {12, 9}, {5, 30}, {100, 3}};
    for (const char* kind : {"rgb", "rgba"}) {
        for (const auto& target : targets) {
            auto source = RandomRaster(kind, 37, 23, static_cast<unsigned>(target[0]));
            auto destination = NewKind(kind);
            ASSERT_TRUE(Scale(*source, *destination, kScaleAreaAverage, target[0], target[1]));
            ASSERT_EQ(destination->GetWidth(), target[0]);
            ASSERT_EQ(destination->GetHeight(), target[1]);
            EXPECT_TRUE(AverageWithinOne(*source, *destination)) << kind << " " << target[0] << "x" << target[1];
        }
    }
}

// Exactly the streaming formulation, pass by pass, for sizes whose steps
// are not exact binary fractions.
TEST(ScaleAreaAverage, ExactlyTheStreamingFormulation)
{
    // The list adds the unchanged size 37 x 23, a single pixel, and 74 x 69, which doubles the
    // width and triples the height.
    const int32_t targets[][2]
        = {{11, 7}, {80, 50}, {37, 40}, {50, 23}, {12, 9}, {5, 30}, {100, 3}, {37, 23}, {1, 1}, {74, 69}, {13, 17}};
    for (const char* kind : {"rgb", "rgba"}) {
        const int channels = std::string(kind) == "rgb" ? 3 : 4;
        for (const auto& target : targets) {
            auto source = RandomRaster(kind, 37, 23, static_cast<unsigned>(target[1]));
            auto destination = NewKind(kind);
            ASSERT_TRUE(Scale(*source, *destination, kScaleAreaAverage, target[0], target[1]));
            for (int c = 0; c < channels; ++c) {
                std::vector<int> plane;
                for (int32_t y = 0; y < 23; ++y) {
                    for (int32_t x = 0; x < 37; ++x) {
                        plane.push_back(refmodel::Byte(source->GetPixel(x, y), c));
                    }
                }
                // The streaming model gives integers, and each one must match the result exactly
                // rather than within one.
                const std::vector<int> expected = refmodel::AreaAverageStreaming(plane, 37, 23, target[0], target[1]);
                for (int32_t y = 0; y < target[1]; ++y) {
                    for (int32_t x = 0; x < target[0]; ++x) {
                        ASSERT_EQ(refmodel::Byte(destination->GetPixel(x, y), c),
                            expected[static_cast<size_t>(y) * target[0] + x])
                            << kind << " " << target[0] << "x" << target[1] << " channel " << c << " at " << x << ","
                            << y;
                    }
                }
            }
        }
    }
}

TEST(ScaleAreaAverage, AutomaticModeAveragesRgbOnly)
{
    auto rgb = RandomRaster("rgb", 100, 100);
    RasterRGB automatic;
    RasterRGB averaged;
    // On rgb, automatic mode must equal area averaging at the same target.
    ASSERT_TRUE(Scale(*rgb, automatic, kScaleAutomatic, 50, 50));
    ASSERT_TRUE(Scale(*rgb, averaged, kScaleAreaAverage, 50, 50));
    EXPECT_TRUE(SamePixels(automatic, averaged));
    EXPECT_TRUE(AverageWithinOne(*rgb, automatic));

    // A transparent colour keeps its pixels: nearest neighbour whatever the
    // mode.
    rgb->SetTransparentColor(OxaColorValue::RGB(1, 2, 3));
    RasterRGB sampled;
    ASSERT_TRUE(Scale(*rgb, sampled, kScaleAreaAverage, 50, 50));
    // Once a transparent colour is set, the area-average mode must give the nearest-neighbour
    // model instead.
    EXPECT_TRUE(SamePixels(sampled, NearestModel(ToModel(*rgb), 50, 50)));

    // rgb into rgba is not averaged.
    rgb->SetTransparentColor({});
    RasterRGBA converted;
    ASSERT_TRUE(Scale(*rgb, converted, kScaleAreaAverage, 30, 30));
    // Scaling rgb into rgba is expected to sample the nearest neighbour and then convert, with no
    // averaging.
    EXPECT_TRUE(SamePixels(converted, refmodel::Convert(NearestModel(ToModel(*rgb), 30, 30), ToModel(converted))));
}

// --- Block reduction --------------------------------------------------------

// The kernel of each factor averaged over the part of it inside the source.
refmodel::Image BlockModel(const Raster& source, int k)
{
    const int w = source.GetWidth();
    const int h = source.GetHeight();
    refmodel::Image out = refmodel::Blank("rgb", w / k, h / k);
    // Factor 2 uses a 3 x 3 kernel with weights 1, 2, 1 in each direction, totalling 16, so it
    // reaches one pixel into the next block. Other factors use a plain k x k box.
    const int span = k == 2 ? 3 : k;
    const int binomial[3] = {1, 2, 1};
    for (int y = 0; y < h / k; ++y) {
        for (int x = 0; x < w / k; ++x) {
            long sums[3] = {0, 0, 0};
            long weights = 0;
            for (int dy = 0; dy < span; ++dy) {
                for (int dx = 0; dx < span; ++dx) {
                    // Kernel taps past the last column or row are skipped, and the divisor shrinks
                    // to match. For w = 100 and k = 2, block x = 49 loses column 100, so the
                    // weights sum to 12 instead of 16.
                    if (k * x + dx >= w || k * y + dy >= h) {
                        continue;
                    }
                    const int weight = k == 2 ? binomial[dy] * binomial[dx] : 1;
                    const uint32_t v = source.GetPixel(k * x + dx, k * y + dy);
                    for (int c = 0; c < 3; ++c) {
                        sums[c] += weight * refmodel::Byte(v, c);
                    }
                    weights += weight;
                }
            }
            // Only factor 3 rounds to nearest; the other factors truncate the weighted sum.
            const long rounding = k == 3 ? weights / 2 : 0;
            out.At(x, y) = refmodel::Pack(static_cast<int>((sums[0] + rounding) / weights),
                static_cast<int>((sums[1] + rounding) / weights), static_cast<int>((sums[2] + rounding) / weights));
        }
    }
    return out;
}

TEST(ScaleBlockReduce, EveryDestinationPixelIsWritten)
{
    for (int k : {2, 3, 4, 5}) {
        // Sizes 23 x 17 and 9 x 11 leave leftover columns and rows at every factor; 9 / 5 leaves a
        // single output column.
        for (const auto& size : {std::pair {100, 100}, std::pair {23, 17}, std::pair {9, 11}}) {
            SCOPED_TRACE("factor " + std::to_string(k) + " of " + std::to_string(size.first));
            // A uniform colour must come out everywhere, the last row and
            // column included.
            auto uniform = NewKind("rgb");
            ASSERT_TRUE(uniform->Create(size.first, size.second, 1));
            uniform->FillRect(0, 0, size.first, size.second, refmodel::Pack(200, 100, 50));
            RasterRGB out;
            ASSERT_TRUE(Scale(*uniform, out, kScaleBlockReduce, 0, 0, k));
            // Output sides are the source sides divided by k and rounded down. For example, 23 / 4
            // gives 5.
            ASSERT_EQ(out.GetWidth(), size.first / k);
            ASSERT_EQ(out.GetHeight(), size.second / k);
            for (int32_t y = 0; y < out.GetHeight(); ++y) {
                for (int32_t x = 0; x < out.GetWidth(); ++x) {
                    ASSERT_EQ(out.GetPixel(x, y), refmodel::Pack(200, 100, 50)) << x << "," << y;
                }
            }
            auto random = RandomRaster("rgb", size.first, size.second, static_cast<unsigned>(k));
            // The same destination is reused, so this pass must overwrite the uniform result
            // entirely.
            ASSERT_TRUE(Scale(*random, out, kScaleBlockReduce, 0, 0, k));
            EXPECT_TRUE(SamePixels(out, BlockModel(*random, k)));
        }
    }
}

TEST(ScaleBlockReduce, OtherKindsAverageTheirColours)
{
    auto gray = RandomRaster("gray", 10, 7);
    RasterGray out;
    // A 10 x 7 gray source at factor 3 gives 3 x 2, and source column 9 and row 6 are left out.
    ASSERT_TRUE(Scale(*gray, out, kScaleBlockReduce, 0, 0, 3));
    ASSERT_EQ(out.GetWidth(), 3);
    ASSERT_EQ(out.GetHeight(), 2);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            int sum = 0;
            for (int dy = 0; dy < 3; ++dy) {
                for (int dx = 0; dx < 3; ++dx) {
                    sum += static_cast<int>(gray->GetPixel(3 * x + dx, 3 * y + dy));
                }
            }
            // Gray uses an unweighted 3 x 3 mean, truncated and passed through GrayOf.
            EXPECT_EQ(out.GetPixel(x, y), static_cast<uint32_t>(refmodel::GrayOf(sum / 9, sum / 9, sum / 9)));
        }
    }
    MethodScale noFactor;
    noFactor.SetMode(kScaleBlockReduce);
    noFactor.SetTarget(5, 5);
    // Block reduction without a factor is refused even though a target is set.
    EXPECT_FALSE(noFactor.Apply(*gray, out));
    // Since 10 / 11 = 0, the output would have no columns.
    EXPECT_FALSE(Scale(*gray, out, kScaleBlockReduce, 0, 0, 11)); // nothing would remain
}

// --- Targets and refusals ---------------------------------------------------

TEST(ScaleTargets, AFactorSetsTheTargetWithinTheLimits)
{
    auto gray = RandomRaster("gray", 7, 5);
    MethodScale scale;
    scale.SetFactor(3);
    RasterGray out;
    ASSERT_TRUE(scale.Apply(*gray, out));
    // The target derived from the factor can be read back after Apply: 7 * 3 = 21.
    EXPECT_EQ(scale.GetTargetWidth(), 21);
    EXPECT_EQ(out.GetWidth(), 21);
    EXPECT_EQ(out.GetHeight(), 15);

    // The lowered limits apply only while this object is in scope.
    const ScopedRasterLimits lowered({64, 4096, 1 << 20});
    MethodScale big;
    big.SetFactor(10);
    EXPECT_FALSE(big.Apply(*gray, out));
    // A refused factor leaves the target width at 0.
    EXPECT_EQ(big.GetTargetWidth(), 0);
    MethodScale huge;
    // Applying INT32_MAX must fail without the size calculation wrapping around.
    huge.SetFactor(INT32_MAX); // the product never wraps
    EXPECT_FALSE(huge.Apply(*gray, out));
    MethodScale negative;
    negative.SetFactor(-2);
    EXPECT_FALSE(negative.Apply(*gray, out));
    EXPECT_FALSE(Scale(*gray, out, kScaleNearest, 100, 2)); // past a side
    // Mode 7 is not a known mode, so Apply fails.
    EXPECT_FALSE(Scale(*gray, out, 7, 3, 3)); // no such mode
    // A target height of zero is refused.
    EXPECT_FALSE(Scale(*gray, out, kScaleNearest, 0, 4));
}

TEST(ScaleTargets, TheSameSizeCopiesAndInPlaceGivesTheSameResult)
{
    auto rgb = RandomRaster("rgb", 9, 6);
    RasterRGB copy;
    ASSERT_TRUE(Scale(*rgb, copy, kScaleAutomatic, 9, 6));
    // Scaling to the same size yields identical pixels.
    EXPECT_TRUE(SamePixels(copy, *rgb));
    // Scaling a raster onto itself at the same size must succeed.
    EXPECT_TRUE(Scale(*rgb, *rgb, kScaleAutomatic, 9, 6));

    RasterRGB separate;
    ASSERT_TRUE(Scale(*rgb, separate, kScaleAutomatic, 20, 3));
    ASSERT_TRUE(Scale(*rgb, *rgb, kScaleAutomatic, 20, 3));
    // Resizing in place must match resizing into a separate raster, so the source must not be
    // overwritten while it is still being read.
    EXPECT_TRUE(SamePixels(*rgb, separate));
}

} // namespace
