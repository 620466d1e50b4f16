/*
 * Builds and flattens vector outlines. NodeList holds a path of move, line and curve nodes, where
 * each cubic takes three consecutive curve nodes. Flatten turns the path into points in a
 * PointBuffer and hands each cubic to FlattenBezier. FlattenBezier samples the cubic at equal
 * parameter steps by forward differencing, with only additions in its loop. Transform is a 2 x 3
 * affine matrix applied to row vectors; NodeList::ApplyTransform maps it over every node, control
 * points included, and Brush copies its pattern through Clone.
 */
#include "render/graphics/outline.h"

#include "render/graphics/raster.h"

#include <cmath>

namespace KelvGraphics {

namespace {

// The circle approximation by four cubics: each control point lies 1 - k of
// a radius from the axis point it belongs to.
constexpr double kEllipseK = 0.44771525017;

constexpr double kPi = 3.141592653589793;

double Distance(const Point& a, const Point& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

} // namespace

// --- Curves -----------------------------------------------------------------

void FlattenBezier(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double factor, uint32_t minimum,
    uint32_t maximum, PointBuffer& buffer)
{
    // The step count comes from a clamped length, so that an infinite or
    // absurd control polygon costs at most `maximum` points.
    const double length = (Distance(p0, p1) + Distance(p1, p2) + Distance(p2, p3)) * factor;
    // Example: a length of 10.7 gives 10 steps, then raised to minimum or cut to maximum. A length
    // under 1, or a NaN length, gives none, and the curve collapses to its end point.
    uint64_t n = 0;
    if (length >= 1.0) {
        n = length >= static_cast<double>(maximum) ? maximum : static_cast<uint64_t>(length);
    }
    if (n == 0) {
        buffer.Append(p3);
        return;
    }
    n = std::clamp<uint64_t>(n, minimum, maximum);

    // n interior points split the parameter range into n + 1 equal steps. For example, n = 3 gives
    // h = 0.25 and points at t = 0.25, 0.5 and 0.75.
    const double h = 1.0 / static_cast<double>(n + 1);
    const double h2 = h * h;
    const double h3 = h2 * h;
    // A = P3 - 3 P2 + 3 P1 - P0, B = P2 - 2 P1 + P0, C = P1 - P0.
    const double ax = p3.x - 3.0 * p2.x + 3.0 * p1.x - p0.x;
    const double ay = p3.y - 3.0 * p2.y + 3.0 * p1.y - p0.y;
    const double bx = p2.x - 2.0 * p1.x + p0.x;
    const double by = p2.y - 2.0 * p1.y + p0.y;
    const double cx = p1.x - p0.x;
    const double cy = p1.y - p0.y;

    double x = p0.x;
    double y = p0.y;
    // In power form the curve is P0 + 3Ct + 3Bt^2 + At^3. These are its first, second and third
    // differences over one step h at t = 0, and adding each into the one before advances the point
    // by h.
    double d1x = h3 * ax + 3.0 * h2 * bx + 3.0 * h * cx;
    double d1y = h3 * ay + 3.0 * h2 * by + 3.0 * h * cy;
    double d2x = 6.0 * h3 * ax + 6.0 * h2 * bx;
    double d2y = 6.0 * h3 * ay + 6.0 * h2 * by;
    const double d3x = 6.0 * h3 * ax;
    const double d3y = 6.0 * h3 * ay;

    // p0 and p3 are appended as given rather than reached by summing steps, so the ends carry no
    // rounding drift. A curve gives n + 2 points.
    buffer.Append(p0);
    for (uint64_t i = 0; i < n; ++i) {
        x += d1x;
        y += d1y;
        buffer.Append({x, y});
        d1x += d2x;
        d1y += d2y;
        d2x += d3x;
        d2y += d3y;
    }
    buffer.Append(p3);
}

// --- Transform --------------------------------------------------------------

void Transform::Apply(Point& point) const
{
    // Row-vector form: (x, y) times the matrix [m11 m12; m21 m22], plus (dx, dy).
    const double x = point.x * m11 + point.y * m21 + dx;
    const double y = point.x * m12 + point.y * m22 + dy;
    point = {x, y};
}

// Takes the product of o with the old matrix. A point goes through o first and then through the
// previous mapping, so each call prepends an operation.
void Transform::Concat(const Transform& o)
{
    const Transform t = *this;
    m11 = o.m11 * t.m11 + o.m12 * t.m21;
    m12 = o.m11 * t.m12 + o.m12 * t.m22;
    m21 = o.m21 * t.m11 + o.m22 * t.m21;
    m22 = o.m21 * t.m12 + o.m22 * t.m22;
    dx = o.dx * t.m11 + o.dy * t.m21 + t.dx;
    dy = o.dx * t.m12 + o.dy * t.m22 + t.dy;
}

void Transform::Rotate(double degrees)
{
    // Rotate(90) gives c ≈ 0 and s = 1, so from the identity (1, 0) maps to (0, 1).
    const double radians = degrees * kPi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    Concat({c, s, -s, c, 0.0, 0.0});
}

void Transform::Scale(double sx, double sy)
{
    // A zero factor leaves the transform unchanged rather than collapsing it.
    if (sx == 0.0 || sy == 0.0) {
        return;
    }
    m11 *= sx;
    m12 *= sx;
    dx *= sx;
    m21 *= sy;
    m22 *= sy;
    dy *= sy;
}

void Transform::GetScales(double& xScale, double& yScale) const
{
    // The lengths of the two matrix rows, which are the images of the unit x and y vectors. A pure
    // rotation gives 1 and 1.
    xScale = std::sqrt(m11 * m11 + m12 * m12);
    yScale = std::sqrt(m21 * m21 + m22 * m22);
}

double Transform::GetAngle() const
{
    // The direction of the image of the x axis, in degrees from -180 to 180. After Rotate(90) on
    // the identity, atan2(1, 0) gives 90.
    return std::atan2(m12, m11) * 180.0 / kPi;
}

// --- NodeList ---------------------------------------------------------------

NodeList::NodeList(double x, double y)
{
    // A list made with a start point holds its MoveTo as the first node.
    MoveTo(x, y);
}

bool NodeList::AppendPoint(double x, double y, int32_t kind)
{
    // A point equal to the last node is dropped, whatever that node's kind, and the call still
    // answers true.
    if (!m_items.empty() && m_items.back().x == x && m_items.back().y == y) {
        return true;
    }
    Append({x, y, kind});
    return true;
}

bool NodeList::MoveTo(double x, double y)
{
    return AppendPoint(x, y, kNodeMoveTo);
}

bool NodeList::LineTo(double x, double y)
{
    return AppendPoint(x, y, kNodeLineTo);
}

bool NodeList::CurveTo(const Point& control1, const Point& control2, const Point& end)
{
    // Adds the two control points and the end as three curve nodes, without dropping duplicates;
    // Flatten reads them back in threes. && stops at the first Append that answers false.
    return Append({control1.x, control1.y, kNodeCurve}) && Append({control2.x, control2.y, kNodeCurve})
        && Append({end.x, end.y, kNodeCurve});
}

void NodeList::AddEllipse(double x, double y, double rx, double ry)
{
    // The box runs from (x, y) to (x + 2rx, y + 2ry). The path starts at the right middle, passes
    // the top, left and bottom, and ends on its start, so IsClosed answers true.
    const double k = kEllipseK;
    MoveTo(x + 2 * rx, y + ry);
    CurveTo({x + 2 * rx, y + k * ry}, {x + 2 * rx - k * rx, y}, {x + rx, y});
    CurveTo({x + k * rx, y}, {x, y + k * ry}, {x, y + ry});
    CurveTo({x, y + 2 * ry - k * ry}, {x + k * rx, y + 2 * ry}, {x + rx, y + 2 * ry});
    CurveTo({x + 2 * rx - k * rx, y + 2 * ry}, {x + 2 * rx, y + 2 * ry - k * ry}, {x + 2 * rx, y + ry});
}

void NodeList::ApplyTransform(const Transform& transform)
{
    // Control points are transformed like any other node; an affine map of a cubic's control
    // points maps the whole curve exactly.
    for (Node& node : m_items) {
        Point p {node.x, node.y};
        transform.Apply(p);
        node.x = p.x;
        node.y = p.y;
    }
}

bool NodeList::IsClosed() const
{
    // An empty list or a single node does not count as closed. The ends are compared within 1e-12.
    if (m_items.size() < 2) {
        return false;
    }
    const Node& first = m_items.front();
    const Node& last = m_items.back();
    return std::fabs(first.x - last.x) < 1e-12 && std::fabs(first.y - last.y) < 1e-12;
}

bool NodeList::GetEndPoints(Point& first, Point& second, Point& beforeLast, Point& last) const
{
    const size_t n = m_items.size();
    // With exactly two nodes, second equals last and beforeLast equals first.
    if (n < 2) {
        return false;
    }
    first = {m_items[0].x, m_items[0].y};
    second = {m_items[1].x, m_items[1].y};
    beforeLast = {m_items[n - 2].x, m_items[n - 2].y};
    last = {m_items[n - 1].x, m_items[n - 1].y};
    return true;
}

bool NodeList::Flatten(double factor, PointBuffer& buffer) const
{
    // Counts only the points this call appends, so the buffer may already hold points.
    const int32_t before = buffer.GetCount();
    Point previous;
    const size_t n = m_items.size();
    for (size_t i = 0; i < n; ++i) {
        const Node& node = m_items[i];
        if (node.kind == kNodeMoveTo || node.kind == kNodeLineTo) {
            previous = {node.x, node.y};
            buffer.Append(previous);
        } else if (node.kind == kNodeCurve && i + 2 < n) {
            const Point c1 {node.x, node.y};
            const Point c2 {m_items[i + 1].x, m_items[i + 1].y};
            const Point end {m_items[i + 2].x, m_items[i + 2].y};
            FlattenBezier(previous, c1, c2, end, factor, 0, kMaxCurveSteps, buffer);
            previous = end;
            i += 2;
        } else {
            // Another kind, or a curve cut short: skipped.
            previous = {node.x, node.y};
        }
    }
    // True when the points appended equal the node count. For example, a MoveTo followed by one
    // curve of length under 1 has 4 nodes but appends 2 points, so it answers false.
    return buffer.GetCount() - before == static_cast<int32_t>(n);
}

// --- Brush ------------------------------------------------------------------

Brush::Brush(const Brush& other)
    : colorA(other.colorA)
    , colorB(other.colorB)
    , pixel(other.pixel)
    , pattern(other.pattern ? other.pattern->Clone() : nullptr)
{
}

Brush& Brush::operator=(const Brush& other)
{
    // Builds the full copy, cloned pattern included, before touching *this, then moves it in.
    // Self-assignment does nothing.
    if (this != &other) {
        Brush copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Brush::Brush(Brush&& other) noexcept = default;
Brush& Brush::operator=(Brush&& other) noexcept = default;
Brush::~Brush() = default;

} // namespace KelvGraphics
