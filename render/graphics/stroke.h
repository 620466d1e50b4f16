// Stroking outlines that are already in target pixels: one-pixel Bresenham
// lines for thin pens, and for thick pens convex pieces (a quad per segment,
// caps at the ends of an open outline, a join at every inner vertex and at
// the closing vertex of a closed one) filled with FillConvexPolygon.
//
// A pen whose width or aspect is not a finite number, or whose aspect is
// not positive, strokes nothing; coordinates far outside the target cost no
// more than the target's own rows and columns.
#pragma once

#include "render/graphics/outline.h"

#include <cstdint>
#include <span>

namespace KelvGraphics {

class Raster;

// Device coordinates are kept within ± this many pixels before they are
// turned into integers.
inline constexpr double kMaxDeviceCoordinate = 536870912.0; // 2^29

// Strokes the outline with the pen: pens thinner than 1.5 pixels (the width
// times the aspect when the aspect is above 1) as Bresenham lines between
// the flattened points rounded to integers; others as thick strokes.
void StrokePointList(Raster* target, const NodeList& outline, const Pen& pen);

// The normal of the segment p → q with length width / 2, its y part
// stretched by the aspect; (0, 0) and false for a segment of no length.
bool SegmentNormal(const Point& p, const Point& q, const Pen& pen, Point& normal);

// Fills the quad p ± n, q ∓ n around the segment (n its normal); a segment
// of no length fills nothing.
void FillSegment(Raster* target, const Point& p, const Point& q, const Pen& pen);

// Removes, in place, every point that lies on the segment between the last
// kept point and the point after it, and a last point equal to the one
// before it; the first point stays. Returns the new number of points.
size_t RemoveCollinearPoints(std::span<Point> points);

// Strokes a polyline: the segments' quads and the joins between them, and a
// join at the closing vertex when the first and last points meet.
void StrokePolyline(Raster* target, std::span<const Point> points, const Pen& pen);

// The join at vertex v between the previous segment's normal a and the next
// one's normal b: miter (within the pen's miter limit, else bevel), round
// or bevel as the pen says, a bevel for nearly straight turns.
void DrawJoin(Raster* target, const Point& v, Point a, Point b, const Pen& pen);

// A one-pixel line between integer points, both ends included; a horizontal
// one covers [min x, max x) of its row.
void DrawThinLine(Raster* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t pixel);

} // namespace KelvGraphics
