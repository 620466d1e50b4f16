// Filling closed polygons into a raster: scan conversion with a fill rule,
// the convex-polygon filler, and span filling with a brush.
//
// Sampling: a pixel belongs to a polygon when its own integer coordinates
// lie inside it. An edge covers row y when floor(top) < y <= floor(bottom),
// and a span between two edges covers the columns floor(left) < x <=
// floor(right), so horizontal edges never make spans and the rectangle
// (0.5, 0.5) .. (3.5, 2.5) covers columns 1 to 3 and rows 1 to 2.
//
// Every filler works only on the target's rows and columns: a polygon's
// cost does not grow with coordinates far outside the raster, while the
// pixels inside are exactly those of the whole shape. A polygon with a
// coordinate that is not finite fills nothing.
#pragma once

#include "render/graphics/outline.h"

#include <cstdint>
#include <span>
#include <vector>

namespace KelvGraphics {

class Raster;

enum FillRule : int32_t {
    kFillNonZero = 0, // non-zero winding
    kFillEvenOdd = 1,
    // Any other value fills nothing.
};

// Fills `count` pixels of row y from column x with the brush: a solid brush
// through Raster::FillRow; a one-bit pattern (tiled from column 0 and row 0)
// with colour B where its bit is set and colour A where it is clear, a
// colour of model 0 leaving the pixel as it was; any other pattern (already
// of the target's kind, Brush::PrepareFor) with its own pixel values. Pixels
// outside the target are left alone.
void FillSpans(int32_t x, int32_t y, int32_t count, const Brush& brush, Raster& target);

// Fills the closed polygon (the last point equal to the first, at least four
// points) under the fill rule with the brush. Nothing without a target.
void ScanConvert(std::span<const Point> points, const Brush& brush, int32_t fillRule, Raster* target);

// Fills a closed convex polygon (the last point equal to the first, at least
// four points) with one pixel value; the same pixels as ScanConvert gives
// it, without sorting edges.
void FillConvexPolygon(std::span<const Point> points, uint32_t pixel, Raster* target);

} // namespace KelvGraphics
