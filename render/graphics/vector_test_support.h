// Shared pieces of the vector drawing's tests: mono rasters compared with
// boxes of expected ink or with each other, and written as PBM images.
#pragma once

#include "platform/io/atomic_file.h"
#include "render/graphics/raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vectortest {

using namespace KelvGraphics;

// Columns left .. right and rows top .. bottom, inclusive.
struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    bool Contains(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

inline std::unique_ptr<RasterMono> NewMono(int32_t width, int32_t height)
{
    auto raster = std::make_unique<RasterMono>();
    EXPECT_TRUE(raster->Create(width, height));
    return raster;
}

// The set pixels are exactly those of the union of the boxes.
inline ::testing::AssertionResult InkIsUnionOf(const Raster& raster, const std::vector<Rect>& rects)
{
    for (int32_t y = 0; y < raster.GetHeight(); ++y) {
        for (int32_t x = 0; x < raster.GetWidth(); ++x) {
            bool expected = false;
            for (const Rect& r : rects) {
                expected = expected || r.Contains(x, y);
            }
            if ((raster.GetPixel(x, y) != 0) != expected) {
                return ::testing::AssertionFailure()
                    << "pixel (" << x << ", " << y << ") is " << (expected ? "clear" : "set") << ", expected the other";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

inline int64_t CountDifferences(const Raster& a, const Raster& b)
{
    int64_t count = 0;
    for (int32_t y = 0; y < a.GetHeight(); ++y) {
        for (int32_t x = 0; x < a.GetWidth(); ++x) {
            count += a.GetPixel(x, y) != b.GetPixel(x, y);
        }
    }
    return count;
}

inline ::testing::AssertionResult SameInk(const Raster& a, const Raster& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) {
        return ::testing::AssertionFailure() << "sizes differ";
    }
    for (int32_t y = 0; y < a.GetHeight(); ++y) {
        for (int32_t x = 0; x < a.GetWidth(); ++x) {
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) {
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The box of the set pixels; left > right when there are none.
inline Rect InkBox(const Raster& raster)
{
    Rect box {raster.GetWidth(), raster.GetHeight(), -1, -1};
    for (int32_t y = 0; y < raster.GetHeight(); ++y) {
        for (int32_t x = 0; x < raster.GetWidth(); ++x) {
            if (raster.GetPixel(x, y) != 0) {
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
            }
        }
    }
    return box;
}

inline int64_t CountInk(const Raster& raster)
{
    int64_t count = 0;
    for (int32_t y = 0; y < raster.GetHeight(); ++y) {
        for (int32_t x = 0; x < raster.GetWidth(); ++x) {
            count += raster.GetPixel(x, y) != 0;
        }
    }
    return count;
}

// The raster as text, '#' for ink, for failure messages.
inline std::string Picture(const Raster& raster)
{
    std::ostringstream out;
    for (int32_t y = 0; y < raster.GetHeight(); ++y) {
        for (int32_t x = 0; x < raster.GetWidth(); ++x) {
            out << (raster.GetPixel(x, y) ? '#' : '.');
        }
        out << '\n';
    }
    return out.str();
}

// Writes a mono raster as a raw PBM (1 is black in both).
inline bool WritePbm(const Raster& raster, const std::string& path)
{
    const std::string header
        = "P4\n" + std::to_string(raster.GetWidth()) + " " + std::to_string(raster.GetHeight()) + "\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    const auto rowBytes = static_cast<size_t>((raster.GetWidth() + 7) / 8);
    for (int32_t y = 0; y < raster.GetHeight(); ++y) {
        bytes.insert(bytes.end(), raster.GetRow(y), raster.GetRow(y) + rowBytes);
    }
    std::string error;
    return pio::WriteFileAtomically(path, bytes, error);
}

} // namespace vectortest
