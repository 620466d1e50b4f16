// The geometric core of the vector drawing: outlines of move, line and cubic
// curve nodes, their flattening into point sequences, the 2 × 3 affine
// transform, and the pen and brush records.
//
// Coordinates are doubles; once the transform has been applied they are
// device pixels of the target raster, pixel (x, y) being column x and row y
// with y growing downwards. Nothing here keeps global state.
#pragma once

#include "render/base/oxa_color_value.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace KelvGraphics {

class Raster;

// The libraries' list: values kept in order, appended at the end. Appending
// copies the value; when memory runs out nothing is appended.
template <typename T> class list {
public:
    list() = default;
    list(const list&) = default;
    list& operator=(const list&) = default;
    list(list&&) noexcept = default;
    list& operator=(list&&) noexcept = default;
    virtual ~list() = default;

    bool Append(const T& value)
    {
        try {
            m_items.push_back(value);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    const T& operator[](size_t i) const { return m_items[i]; }
    T& operator[](size_t i) { return m_items[i]; }
    const T& Last() const { return m_items.back(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    void Clear() { m_items.clear(); }

protected:
    std::vector<T> m_items;
};

// Removes every value; the list stays usable.
template <typename T> void ListClear(list<T>& values)
{
    values.Clear();
}

struct Point {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const Point&) const = default;
};

enum NodeKind : int32_t {
    kNodeMoveTo = 0,
    kNodeLineTo = 1,
    // A cubic curve is three nodes of this kind: the first control point,
    // the second control point and the end point; it starts at the node
    // before them.
    kNodeCurve = 2,
    kNodeNone = 4,
};

struct Node {
    double x = 0.0;
    double y = 0.0;
    int32_t kind = kNodeNone;
};

// The most interior points one curve is flattened into.
inline constexpr uint32_t kMaxCurveSteps = 2560;

// The growable point sequence flattening writes into; one contiguous array
// that the scan converters read directly. Reused, it keeps its memory.
class PointBuffer {
public:
    void Append(const Point& point) { m_points.push_back(point); }
    void Clear() { m_points.clear(); }
    int32_t GetCount() const { return static_cast<int32_t>(m_points.size()); }
    bool IsEmpty() const { return m_points.empty(); }
    const Point& Last() const { return m_points.back(); }
    std::span<const Point> GetPoints() const { return m_points; }
    std::span<Point> GetPoints() { return m_points; }
    // Keeps the first `count` points.
    void Truncate(size_t count) { m_points.resize(std::min(count, m_points.size())); }

private:
    std::vector<Point> m_points;
};

// Flattens the cubic curve p0, p1, p2, p3 into buffer. The number of
// interior points n is the length of the control polygon times factor,
// truncated and kept within minimum .. maximum (a length that is not a
// number counts as 0). With n = 0 only p3 is appended; otherwise p0 again,
// the n interior points at t = 1/(n+1) .. n/(n+1) (by forward differences)
// and p3 itself.
void FlattenBezier(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double factor, uint32_t minimum,
    uint32_t maximum, PointBuffer& buffer);

// m11, m12, m21, m22, dx, dy: a point maps to
// x' = x m11 + y m21 + dx, y' = x m12 + y m22 + dy.
struct Transform {
    double m11 = 1.0;
    double m12 = 0.0;
    double m21 = 0.0;
    double m22 = 1.0;
    double dx = 0.0;
    double dy = 0.0;

    void Apply(Point& point) const;
    // Becomes `other` followed by this transform.
    void Concat(const Transform& other);
    // Turns by degrees; in the y-down raster a positive angle turns the x
    // axis towards +y.
    void Rotate(double degrees);
    // Multiplies m11, m12 and dx by sx and m21, m22 and dy by sy; nothing
    // when either factor is 0.
    void Scale(double sx, double sy);
    // The lengths of the transformed x and y unit vectors.
    void GetScales(double& xScale, double& yScale) const;
    // The angle of the transformed x axis, in degrees.
    double GetAngle() const;
};

// One outline.
class NodeList : public list<Node> {
public:
    NodeList() = default;
    // Starts the outline with a move to (x, y).
    NodeList(double x, double y);

    // Append a node of kind move or line; nothing when the last node has
    // exactly this point. Both report success.
    bool MoveTo(double x, double y);
    bool LineTo(double x, double y);
    // Appends the three nodes of a curve, without the duplicate check.
    bool CurveTo(const Point& control1, const Point& control2, const Point& end);
    // The ellipse whose bounding box has its top-left corner at (x, y) and
    // the radii rx and ry, as a move and four curves, starting and ending at
    // the rightmost point and running through the top first.
    void AddEllipse(double x, double y, double rx, double ry);
    void ApplyTransform(const Transform& transform);
    // At least two nodes, the first and last points less than 1e-12 apart
    // in x and in y.
    bool IsClosed() const;
    // The first, second, second-to-last and last node points; false with
    // fewer than two nodes.
    bool GetEndPoints(Point& first, Point& second, Point& beforeLast, Point& last) const;
    // Appends the outline's points to buffer: moves and lines as they are,
    // curves flattened (at most kMaxCurveSteps interior points each); every
    // move continues the same point sequence. True when as many points were
    // written as the outline has nodes.
    bool Flatten(double factor, PointBuffer& buffer) const;

private:
    bool AppendPoint(double x, double y, int32_t kind);
};

// A set of outlines; appending stores a copy of the outline.
class NodeListList : public list<NodeList> { };

class PointList : public list<Point> { };

enum PenCap : int32_t { kCapButt = 0, kCapRound = 1, kCapSquare = 2 };
// Any other join value draws no join.
enum PenJoin : int32_t { kJoinMiter = 1, kJoinRound = 2, kJoinBevel = 3 };

struct Pen {
    // In target pixels; its extent along y is width × aspect.
    double width = 0.0;
    double aspect = 1.0;
    int32_t cap = kCapButt;
    int32_t join = kJoinRound;
    // Model 0: the pen draws nothing.
    OxaColorValue color;
    // The target's value for the colour (Raster::ColorToPixel).
    uint32_t pixel = 0;
    double miterLimit = 10.0;
};

// A solid colour or a pattern raster. Colour A is the solid colour and the
// background of a one-bit pattern, colour B the foreground of a one-bit
// pattern; a colour of model 0 is absent and paints nothing.
class Brush {
public:
    Brush() = default;
    Brush(const Brush& other);
    Brush& operator=(const Brush& other);
    Brush(Brush&& other) noexcept;
    Brush& operator=(Brush&& other) noexcept;
    ~Brush();

    // Makes the brush ready to fill the target. A pattern of another kind
    // than the target (a one-bit pattern excepted) is converted into the
    // target's kind (it stays as it was when that fails); true. Without a
    // pattern: false when colour A is absent, else the target's value for
    // colour A becomes the pixel value; true. False without a target.
    bool PrepareFor(const Raster* target);

    OxaColorValue colorA;
    OxaColorValue colorB;
    uint32_t pixel = 0;
    // Null for a solid brush.
    std::unique_ptr<Raster> pattern;
};

} // namespace KelvGraphics
