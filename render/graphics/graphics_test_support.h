// Shared pieces of the raster library's tests: rasters of every kind filled
// with reproducible pixels, and comparisons with the reference model.
#pragma once

#include "render/graphics/raster_color.h"
#include "render/graphics/reference_model_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace graphicstest {

using namespace KelvGraphics;

inline const std::vector<std::string>& AllKinds()
{
    static const std::vector<std::string> kinds = {"mono", "gray", "indexed8", "rgb", "rgba", "cmyk"};
    return kinds;
}

inline std::unique_ptr<Raster> NewKind(const std::string& kind)
{
    std::unique_ptr<Raster> raster = NewRasterOfKind(kind.c_str());
    EXPECT_TRUE(raster) << kind;
    return raster;
}

// A small palette with a repeated entry, a translucent one and fewer
// entries than the indices used, so that every rule of indexed8 is met.
inline std::vector<PaletteEntry> OddPalette()
{
    return {{0, 0, 0, 255}, {255, 255, 255, 255}, {200, 30, 40, 255}, {200, 30, 40, 255}, {10, 220, 90, 128},
        {128, 128, 128, 255}};
}

// Pixels drawn from a few exact colours (so that equal colours meet) and
// from random values.
inline std::unique_ptr<Raster> RandomRaster(
    const std::string& kind, int32_t w, int32_t h, unsigned seed = 1, int32_t alignment = 1)
{
    std::unique_ptr<Raster> raster = NewKind(kind);
    EXPECT_TRUE(raster->Create(w, h, alignment));
    if (kind == "indexed8") {
        SetPalette(*raster, OddPalette());
    }
    std::mt19937 random(seed);
    static const uint32_t kPicks[] = {0x000000, 0xFFFFFF, 0xFFFFFFFF, 0x336699, 0x80808080, 0xFF0000FF, 0x00FF00};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t value = random() % 3 == 0 ? kPicks[random() % 7] : static_cast<uint32_t>(random());
            if (kind == "indexed8") {
                value %= 8; // some indices have no entry
            }
            raster->SetPixel(x, y, value);
        }
    }
    return raster;
}

inline refmodel::Image ToModel(const Raster& raster)
{
    refmodel::Image image = refmodel::Blank(raster.GetKindName(), raster.GetWidth(), raster.GetHeight());
    if (const RasterIndexed8* indexed = AsIndexed8(raster)) {
        for (const PaletteEntry& e : indexed->Palette()) {
            image.palette.push_back({e.red, e.green, e.blue, e.alpha});
        }
    }
    for (int32_t y = 0; y < raster.GetHeight(); ++y) {
        for (int32_t x = 0; x < raster.GetWidth(); ++x) {
            image.At(x, y) = raster.GetPixel(x, y);
        }
    }
    return image;
}

// The pixels (and the size and kind) of a raster equal the model's.
inline ::testing::AssertionResult SamePixels(const Raster& raster, const refmodel::Image& image)
{
    if (raster.GetKindName() != image.kind || raster.GetWidth() != image.w || raster.GetHeight() != image.h) {
        return ::testing::AssertionFailure()
            << "got " << raster.GetKindName() << " " << raster.GetWidth() << "x" << raster.GetHeight() << ", want "
            << image.kind << " " << image.w << "x" << image.h;
    }
    for (int32_t y = 0; y < image.h; ++y) {
        for (int32_t x = 0; x < image.w; ++x) {
            if (raster.GetPixel(x, y) != image.At(x, y)) {
                return ::testing::AssertionFailure()
                    << image.kind << " pixel (" << x << ", " << y << "): got 0x" << std::hex << raster.GetPixel(x, y)
                    << ", want 0x" << image.At(x, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Two rasters hold the same kind, size and pixels.
inline ::testing::AssertionResult SamePixels(const Raster& a, const Raster& b)
{
    return SamePixels(a, ToModel(b));
}

} // namespace graphicstest
