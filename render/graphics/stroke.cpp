/*
 * Draws a pen's stroke of an outline into a Raster. StrokePointList chooses by the pen's larger
 * extent. Below 1.5 pixels, the flattened outline is drawn as rounded one-pixel lines through
 * DrawThinLine, a clipped integer line walk. Otherwise StrokeThick adds caps to an open outline,
 * flattens it, drops collinear points and hands the points to a Stroker. The Stroker fills a
 * rectangle per segment and a miter, bevel or disc per joined vertex, all through
 * FillConvexPolygon, with the half-width normals from SegmentNormal.
 */
#include "render/graphics/stroke.h"

#include "render/graphics/raster.h"
#include "render/graphics/scan_convert.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace KelvGraphics {

namespace {

// Straight turns, whose normals' cosine exceeds this, get a bevel whatever
// the pen's join.
constexpr double kStraightCosine = 0.9998;

// Rejects a non-finite width or aspect and an aspect of 0 or less, since SegmentNormal and the
// joins divide by the aspect.
bool UsablePen(const Pen& pen)
{
    return std::isfinite(pen.width) && std::isfinite(pen.aspect) && pen.aspect > 0.0;
}

Point Add(const Point& p, const Point& q)
{
    return {p.x + q.x, p.y + q.y};
}

Point Subtract(const Point& p, const Point& q)
{
    return {p.x - q.x, p.y - q.y};
}

// Rounds to the nearest integer, ties to even, within the device range;
// false for a value that is not a number.
bool RoundCoordinate(double value, int32_t& out)
{
    if (std::isnan(value)) {
        return false;
    }
    // Clamping before the cast brings infinities and values past the device range to the range's
    // ends before they become int32_t.
    out = static_cast<int32_t>(std::nearbyint(std::clamp(value, -kMaxDeviceCoordinate, kMaxDeviceCoordinate)));
    return true;
}

// The pieces of one thick stroke, with the scratch space its round discs
// reuse.
class Stroker {
public:
    // Keeps a reference to the pen, so a Stroker must not outlive it; every public entry point
    // builds one for a single call.
    Stroker(Raster* target, const Pen& pen)
        : m_target(target)
        , m_pen(pen)
    {
    }

    // A segment becomes the quadrilateral p+n, p-n, q-n, q+n, with the first point repeated to
    // close it; a zero-length segment has no normal and draws nothing.
    void Segment(const Point& p, const Point& q)
    {
        Point n;
        if (!SegmentNormal(p, q, m_pen, n)) {
            return;
        }
        const std::array<Point, 5> quad {Add(p, n), Subtract(p, n), Subtract(q, n), Add(q, n), Add(p, n)};
        FillConvexPolygon(quad, m_pen.pixel, m_target);
    }

    // The triangle v, v+b, v+a fills the wedge between the two segments' offset corners at the
    // vertex.
    void Bevel(const Point& v, const Point& a, const Point& b)
    {
        const std::array<Point, 4> triangle {v, Add(v, b), Add(v, a), v};
        FillConvexPolygon(triangle, m_pen.pixel, m_target);
    }

    // A disc of diameter width (its y radius stretched by the aspect)
    // centred on p.
    void Disc(const Point& p)
    {
        const double r = m_pen.width * 0.5;
        // Both buffers are cleared first because the Stroker reuses them for every disc; the
        // ellipse is flattened with tolerance 1.0 before filling.
        m_ellipse.Clear();
        m_ellipse.AddEllipse(p.x - r, p.y - r * m_pen.aspect, r, r * m_pen.aspect);
        m_points.Clear();
        m_ellipse.Flatten(1.0, m_points);
        FillConvexPolygon(m_points.GetPoints(), m_pen.pixel, m_target);
    }

    void Join(const Point& v, Point a, Point b)
    {
        // When the cross product of a and b is negative, both normals are negated together. This
        // keeps the angle between them and gives the steps below one orientation of the turn.
        if (a.y * b.x - a.x * b.y < 0) {
            a = {-a.x, -a.y};
            b = {-b.x, -b.y};
        }
        const double aspect = m_pen.aspect;
        const double width = m_pen.width;
        // With aspect 1, both normals have length width/2, so this is the cosine of the angle
        // between them: 1 for a straight continuation, 0 for a right angle.
        const double cosine = (b.y * a.y / aspect + b.x * a.x) * 4.0 / (width * width);
        if (cosine > kStraightCosine) {
            Bevel(v, a, b);
            return;
        }
        switch (m_pen.join) {
        case kJoinMiter: {
            // Example with aspect 1, width 2 and a = (1, 0), b = (0, 1): the cross product is -1,
            // so a = (-1, 0) and b = (0, -1), and the cosine is 0. Then f = g = -1, h = 2 and
            // width² / h = 2. A miter limit above about 1.414 gives d = 2/4 + 0.5 = 1 and m = (-1,
            // -1), where both offset edges meet.
            const double f = (a.y + b.y) / aspect;
            const double g = a.x + b.x;
            const double h = f * f + g * g;
            // width² / h is the square of the miter length over the width.
            if (m_pen.miterLimit * m_pen.miterLimit > width * width / h) {
                const double ey = (b.y - a.y) / aspect;
                const double ex = b.x - a.x;
                const double d = (ey * ey + ex * ex) / (2.0 * h) + 0.5;
                const Point m {g * d, f * d * aspect};
                // The quadrilateral v, v+b, v+m, v+a covers the bevel triangle plus the miter tip.
                const std::array<Point, 5> quad {v, Add(v, b), Add(v, m), Add(v, a), v};
                FillConvexPolygon(quad, m_pen.pixel, m_target);
            } else {
                Bevel(v, a, b);
            }
            break;
        }
        case kJoinRound:
            Disc(v);
            break;
        case kJoinBevel:
            Bevel(v, a, b);
            break;
        // Any other join value draws nothing at the vertex.
        default:
            break;
        }
    }

    // Fills the first segment, then each further segment followed by the join at its start vertex,
    // using the normals of the segments on either side. A closed outline also joins its last
    // vertex with the first segment's normal. Open ends get no join here; their caps come from
    // StrokeThick.
    void Polyline(std::span<const Point> points)
    {
        const size_t n = points.size();
        if (n < 2) {
            return;
        }
        // An outline counts as closed when its first and last points agree within 1e-12 in both
        // coordinates.
        const bool closed
            = std::fabs(points[0].x - points[n - 1].x) < 1e-12 && std::fabs(points[0].y - points[n - 1].y) < 1e-12;
        Segment(points[0], points[1]);
        Point previous;
        SegmentNormal(points[0], points[1], m_pen, previous);
        const Point firstNormal = previous;
        for (size_t i = 1; i + 1 < n; ++i) {
            Point current;
            SegmentNormal(points[i], points[i + 1], m_pen, current);
            Segment(points[i], points[i + 1]);
            Join(points[i], previous, current);
            previous = current;
        }
        if (closed) {
            Join(points[n - 1], previous, firstNormal);
        }
    }

private:
    Raster* m_target;
    const Pen& m_pen;
    NodeList m_ellipse;
    PointBuffer m_points;
};

// Flattens with tolerance 1 and draws each consecutive pair of points as a one-pixel line; a pair
// with a NaN coordinate is skipped while the rest are still drawn.
void StrokeThin(Raster* target, const NodeList& outline, const Pen& pen)
{
    PointBuffer points;
    outline.Flatten(1.0, points);
    const std::span<const Point> p = points.GetPoints();
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        int32_t x0 = 0;
        int32_t y0 = 0;
        int32_t x1 = 0;
        int32_t y1 = 0;
        if (RoundCoordinate(p[i].x, x0) && RoundCoordinate(p[i].y, y0) && RoundCoordinate(p[i + 1].x, x1)
            && RoundCoordinate(p[i + 1].y, y1)) {
            DrawThinLine(target, x0, y0, x1, y1, pen.pixel);
        }
    }
}

void StrokeThick(Raster* target, const NodeList& outline, const Pen& pen)
{
    Stroker stroker(target, pen);
    Point first;
    Point second;
    Point beforeLast;
    Point last;
    // Caps apply only to open outlines whose end points GetEndPoints supplies; a closed outline
    // gets its closing join from Polyline instead.
    if (!outline.IsClosed() && outline.GetEndPoints(first, second, beforeLast, last)) {
        if (pen.cap == kCapRound) {
            stroker.Disc(first);
            stroker.Disc(last);
        } else if (pen.cap == kCapSquare) {
            // Half the width beyond each end, along the end segments.
            Point s;
            Point e;
            SegmentNormal(first, second, pen, s);
            SegmentNormal(beforeLast, last, pen, e);
            // With aspect 1, each cap reaches half the width outward along its end segment. First
            // (0, 0), second (10, 0) and width 4 give s = (0, 2) and a segment from (0, 0) to (-2,
            // 0); the last end gets the mirror image, forward along its segment.
            stroker.Segment(first, {first.x - s.y / pen.aspect, first.y + s.x * pen.aspect});
            stroker.Segment(last, {last.x + e.y / pen.aspect, last.y - e.x * pen.aspect});
        }
    }
    PointBuffer points;
    outline.Flatten(1.0, points);
    if (points.GetCount() > 1) {
        // RemoveCollinearPoints compacts in place and answers the count kept, which Truncate
        // applies, so Polyline gets no joins at straight-through vertices.
        points.Truncate(RemoveCollinearPoints(points.GetPoints()));
        stroker.Polyline(points.GetPoints());
    }
}

} // namespace

void StrokePointList(Raster* target, const NodeList& outline, const Pen& pen)
{
    if (!target || !UsablePen(pen)) {
        return;
    }
    // The larger extent decides: width 1 with aspect 2 counts as 2 and is drawn thick, while width
    // 1 with aspect 0.5 stays 1 and is drawn thin.
    const double width = pen.aspect > 1.0 ? pen.width * pen.aspect : pen.width;
    if (width < 1.5) {
        StrokeThin(target, outline, pen);
    } else {
        StrokeThick(target, outline, pen);
    }
}

// The normal is the perpendicular of q - p, scaled to half the width, with its y stretched by the
// aspect. For p = (0, 0), q = (3, 4), width 10 and aspect 1: a = -4, b = 10 / (2·5) = 1, and the
// normal is (-4, 3), of length 5. Coincident points give (0, 0) and false.
bool SegmentNormal(const Point& p, const Point& q, const Pen& pen, Point& normal)
{
    const double dx = q.x - p.x;
    if (dx == 0.0 && q.y - p.y == 0.0) {
        normal = {0.0, 0.0};
        return false;
    }
    const double a = (p.y - q.y) / pen.aspect;
    const double b = pen.width / (2.0 * std::sqrt(a * a + dx * dx));
    normal = {b * a, b * dx * pen.aspect};
    return true;
}

// Like StrokePolyline and DrawJoin, this does nothing without a target or with an unusable pen,
// and uses a Stroker for the one call.
void FillSegment(Raster* target, const Point& p, const Point& q, const Pen& pen)
{
    if (target && UsablePen(pen)) {
        Stroker(target, pen).Segment(p, q);
    }
}

// Compacts in place and always keeps the first point. A middle point a is dropped when it lies
// exactly on the line from the last kept point k to the next point b and between them, so a point
// where the path turns back stays. For (0,0), (1,0), (2,0), (2,1), only (1,0) is dropped and 3
// points are kept. The last point is appended unless it equals the last kept one.
size_t RemoveCollinearPoints(std::span<Point> points)
{
    const size_t n = points.size();
    if (n < 2) {
        return n;
    }
    size_t kept = 1;
    for (size_t j = 0; j + 2 < n; ++j) {
        const Point& k = points[kept - 1];
        const Point a = points[j + 1];
        const Point& b = points[j + 2];
        const bool onSegment = (a.x - k.x) * (b.y - k.y) == (a.y - k.y) * (b.x - k.x) && (a.y - k.y) * (b.y - a.y) >= 0
            && (a.x - k.x) * (b.x - a.x) >= 0;
        if (!onSegment) {
            points[kept++] = a;
        }
    }
    if (!(points[n - 1] == points[kept - 1])) {
        points[kept++] = points[n - 1];
    }
    return kept;
}

void StrokePolyline(Raster* target, std::span<const Point> points, const Pen& pen)
{
    if (target && UsablePen(pen)) {
        Stroker(target, pen).Polyline(points);
    }
}

void DrawJoin(Raster* target, const Point& v, Point a, Point b, const Pen& pen)
{
    if (target && UsablePen(pen)) {
        Stroker(target, pen).Join(v, a, b);
    }
}

// Clips to the raster. A horizontal line fills |dx| pixels from its left end in one FillRow, so
// two equal points fill nothing; any other line is walked below, one pixel per major step.
void DrawThinLine(Raster* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t pixel)
{
    if (!target || target->GetWidth() <= 0 || target->GetHeight() <= 0) {
        return;
    }
    const int64_t width = target->GetWidth();
    const int64_t height = target->GetHeight();
    const int64_t dx = static_cast<int64_t>(x1) - x0;
    const int64_t dy = static_cast<int64_t>(y1) - y0;
    if (dy == 0) {
        const int64_t left = std::min(x0, x1);
        const int64_t begin = std::max<int64_t>(left, 0);
        const int64_t end = std::min(left + std::abs(dx), width);
        if (begin < end) {
            target->FillRow(static_cast<int32_t>(begin), y0, static_cast<int32_t>(end - begin), pixel);
        }
        return;
    }
    // Walk along the major axis from its smaller end; the minor coordinate
    // after k steps is the start's plus floor((2 minor k + major) /
    // (2 major)) steps, which lets the walk start at the target's edge with
    // the decision value it would have had there.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    int64_t ma0 = xMajor ? x0 : y0;
    int64_t mi0 = xMajor ? y0 : x0;
    int64_t ma1 = xMajor ? x1 : y1;
    int64_t mi1 = xMajor ? y1 : x1;
    // Swapping the ends so the major coordinate grows keeps the walk in one direction; step
    // carries the minor direction.
    if (ma0 > ma1) {
        std::swap(ma0, ma1);
        std::swap(mi0, mi1);
    }
    const int64_t major = ma1 - ma0;
    const int64_t minor = std::abs(mi1 - mi0);
    const int64_t step = mi1 >= mi0 ? 1 : -1;
    const int64_t majorLimit = xMajor ? width : height;
    const int64_t minorLimit = xMajor ? height : width;

    // kBegin skips the steps whose major coordinate is below 0, and kEnd stops at the last one
    // inside the raster or at the line's far end.
    int64_t kBegin = std::max<int64_t>(0, -ma0);
    const int64_t kEnd = std::min(major, majorLimit - 1 - ma0);
    // Minor steps needed before the line enters the target.
    const int64_t toEnter = step > 0 ? -mi0 : mi0 - (minorLimit - 1);
    if (toEnter > 0) {
        // A line that starts outside and never moves along the minor axis never enters.
        if (minor == 0) {
            return;
        }
        // The first k whose minor offset floor((2 minor k + major) / (2 major)) reaches toEnter is
        // the ceiling of (2 major toEnter - major) / (2 minor). It is computed in __int128 so the
        // products of 64-bit values cannot overflow. For major 10, minor 5 and toEnter 2, this
        // gives 30 / 10 = 3, and k = 3 is indeed the first step with offset 2.
        const __int128 numerator = static_cast<__int128>(2) * major * toEnter - major;
        const __int128 denominator = static_cast<__int128>(2) * minor;
        const __int128 kEnter = (numerator + denominator - 1) / denominator;
        kBegin = static_cast<int64_t>(std::max<__int128>(kBegin, kEnter));
    }
    if (kBegin > kEnd) {
        return;
    }
    // steps and decision are the walk's state at kBegin; at kBegin 0 they are 0 and 2 minor -
    // major. With major 10, minor 5 and kBegin 3, steps = 40 / 20 = 2 and decision = 40 - 10 - 40
    // = -10, so step 4 keeps the minor coordinate and step 5 advances it.
    const __int128 steps = (static_cast<__int128>(2) * minor * kBegin + major) / (static_cast<__int128>(2) * major);
    int64_t decision = static_cast<int64_t>(
        static_cast<__int128>(2) * minor * (kBegin + 1) - major - static_cast<__int128>(2) * major * steps);
    int64_t ma = ma0 + kBegin;
    int64_t mi = mi0 + step * static_cast<int64_t>(steps);
    for (int64_t k = kBegin;; ++k) {
        // Pixels beside the raster on the minor axis are skipped. Once the minor coordinate has
        // passed the far side in the walk's direction, no later pixel can be inside, so the walk
        // ends.
        if (mi >= 0 && mi < minorLimit) {
            if (xMajor) {
                target->SetPixel(static_cast<int32_t>(ma), static_cast<int32_t>(mi), pixel);
            } else {
                target->SetPixel(static_cast<int32_t>(mi), static_cast<int32_t>(ma), pixel);
            }
        } else if ((step > 0) == (mi >= minorLimit)) {
            break; // past the far side
        }
        // kEnd is inclusive, so both end points are set when they lie inside the raster.
        if (k == kEnd) {
            break;
        }
        ++ma;
        // Each minor step subtracts 2 major from the decision and each major step adds 2 minor,
        // which keeps it equal to the formula above for the next k.
        if (decision >= 0) {
            mi += step;
            decision -= 2 * major;
        }
        decision += 2 * minor;
    }
}

} // namespace KelvGraphics
