#include "render/graphics/scan_convert.h"

#include "render/graphics/method.h"
#include "render/graphics/raster.h"

#include <algorithm>
#include <cmath>

namespace KelvGraphics {

namespace {

// A non-horizontal polygon edge, restricted to the target's rows.
struct Edge {
    // The upper end point and dx/dy: the edge's x at row r is
    // xTop + (r - yTop) * slope, computed afresh on every row so that a
    // clipped edge meets each row at the same x as the whole edge.
    double xTop;
    double yTop;
    double slope;
    // The rows it covers inside the target, first <= last.
    int32_t first;
    int32_t last;
    // +1 downwards (y increasing), -1 upwards.
    int32_t direction;
    double x;

    double XAt(int32_t row) const { return xTop + (static_cast<double>(row) - yTop) * slope; }
};

// Room for `n` values on the stack when few, on the heap otherwise: the
// stroker fills thousands of four-point polygons.
template <typename T, size_t kInline> class ScratchArray {
public:
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    explicit ScratchArray(size_t n)
    {
        if (n > kInline) {
            m_heap.resize(n);
            m_data = m_heap.data();
        }
    }
    T* Data() { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }

private:
    T m_inline[kInline];
    std::vector<T> m_heap;
    T* m_data = m_inline;
};

bool AllFinite(std::span<const Point> points)
{
    for (const Point& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return false;
        }
    }
    return true;
}

// The edges of consecutive point pairs that cover a row of a target of
// `height` rows; returns their number.
size_t BuildEdges(std::span<const Point> points, int32_t height, Edge* edges)
{
    size_t count = 0;
    const double lastRow = static_cast<double>(height) - 1.0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Point& p = points[i];
        const Point& q = points[i + 1];
        if (p.y == q.y) {
            continue;
        }
        const bool down = q.y > p.y;
        const Point& top = down ? p : q;
        const Point& bottom = down ? q : p;
        const double first = std::floor(top.y) + 1.0;
        const double last = std::floor(bottom.y);
        if (first > last || last < 0.0 || first > lastRow) {
            continue;
        }
        Edge& e = edges[count++];
        e.xTop = top.x;
        e.yTop = top.y;
        e.slope = (bottom.x - top.x) / (bottom.y - top.y);
        e.first = static_cast<int32_t>(std::max(first, 0.0));
        e.last = static_cast<int32_t>(std::min(last, lastRow));
        e.direction = down ? 1 : -1;
        e.x = 0.0;
    }
    return count;
}

// The columns floor(left) < x <= floor(right) inside a target of `width`
// columns, as a start and a count; false when none.
bool SpanColumns(double left, double right, int32_t width, int32_t& start, int32_t& count)
{
    double a = std::floor(left) + 1.0;
    double b = std::floor(right);
    if (!(a <= b) || b < 0.0 || a > static_cast<double>(width) - 1.0) {
        return false;
    }
    a = std::max(a, 0.0);
    b = std::min(b, static_cast<double>(width) - 1.0);
    start = static_cast<int32_t>(a);
    count = static_cast<int32_t>(b) - start + 1;
    return true;
}

bool ActiveBefore(const Edge* a, const Edge* b)
{
    return a->x < b->x || (a->x == b->x && a->slope < b->slope);
}

} // namespace

// --- Brush ------------------------------------------------------------------

bool Brush::PrepareFor(const Raster* target)
{
    if (!target) {
        return false;
    }
    if (pattern) {
        if (!pattern->IsKind("mono") && !target->IsKind(pattern->GetKindName())) {
            std::unique_ptr<Raster> converted = target->NewEmpty();
            MethodCopy copy;
            if (converted && copy.Apply(*pattern, *converted)) {
                pattern = std::move(converted);
            }
        }
        return true;
    }
    if (colorA.model == kOxaColorNone) {
        return false;
    }
    pixel = target->ColorToPixel(colorA);
    return true;
}

// --- Spans ------------------------------------------------------------------

void FillSpans(int32_t x, int32_t y, int32_t count, const Brush& brush, Raster& target)
{
    if (!brush.pattern) {
        target.FillRow(x, y, count, brush.pixel);
        return;
    }
    const Raster& pattern = *brush.pattern;
    const int32_t pw = pattern.GetWidth();
    const int32_t ph = pattern.GetHeight();
    if (pw <= 0 || ph <= 0 || y < 0 || y >= target.GetHeight() || count <= 0) {
        return;
    }
    // Only the part inside the target; the pattern is tiled from column 0,
    // so a pixel's pattern column is its own column modulo the width.
    const int64_t begin = std::max<int64_t>(x, 0);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(x) + count, target.GetWidth());
    if (begin >= end) {
        return;
    }
    const int32_t row = y % ph;
    auto column = static_cast<int32_t>(begin % pw);
    if (pattern.IsKind("mono")) {
        const bool hasForeground = brush.colorB.model != kOxaColorNone;
        const bool hasBackground = brush.colorA.model != kOxaColorNone;
        const uint32_t foreground = target.ColorToPixel(brush.colorB);
        const uint32_t background = target.ColorToPixel(brush.colorA);
        for (int64_t i = begin; i < end; ++i) {
            const auto px = static_cast<int32_t>(i);
            if (pattern.GetPixel(column, row) != 0 && hasForeground) {
                target.SetPixel(px, y, foreground);
            } else if (hasBackground) {
                target.SetPixel(px, y, background);
            }
            if (++column == pw) {
                column = 0;
            }
        }
        return;
    }
    for (int64_t i = begin; i < end; ++i) {
        target.SetPixel(static_cast<int32_t>(i), y, pattern.GetPixel(column, row));
        if (++column == pw) {
            column = 0;
        }
    }
}

// --- Scan conversion --------------------------------------------------------

void ScanConvert(std::span<const Point> points, const Brush& brush, int32_t fillRule, Raster* target)
{
    if (!target || points.size() < 4 || (fillRule != kFillNonZero && fillRule != kFillEvenOdd)) {
        return;
    }
    const int32_t width = target->GetWidth();
    const int32_t height = target->GetHeight();
    if (width <= 0 || height <= 0 || !AllFinite(points)) {
        return;
    }
    std::vector<Edge> edges(points.size() - 1);
    edges.resize(BuildEdges(points, height, edges.data()));
    if (edges.size() < 2) {
        return;
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.first < b.first; });

    std::vector<Edge*> active;
    size_t pending = 0;
    int32_t row = edges.front().first;
    while (row < height) {
        std::erase_if(active, [row](const Edge* e) { return e->last < row; });
        while (pending < edges.size() && edges[pending].first <= row) {
            active.push_back(&edges[pending++]);
        }
        if (active.size() < 2) {
            if (pending >= edges.size()) {
                break;
            }
            row = edges[pending].first;
            continue;
        }
        for (Edge* e : active) {
            e->x = e->XAt(row);
        }
        // Insertion sort: the order changes little from row to row, and it
        // stays safe for x values that are not numbers.
        for (size_t i = 1; i < active.size(); ++i) {
            Edge* e = active[i];
            size_t j = i;
            for (; j > 0 && ActiveBefore(e, active[j - 1]); --j) {
                active[j] = active[j - 1];
            }
            active[j] = e;
        }
        int32_t winding = 0;
        for (size_t k = 0; k + 1 < active.size(); ++k) {
            bool fill = false;
            if (fillRule == kFillNonZero) {
                winding += active[k]->direction;
                fill = winding != 0;
            } else {
                fill = k % 2 == 0;
            }
            int32_t start = 0;
            int32_t count = 0;
            if (fill && SpanColumns(active[k]->x, active[k + 1]->x, width, start, count)) {
                FillSpans(start, row, count, brush, *target);
            }
        }
        ++row;
    }
}

// --- Convex polygons --------------------------------------------------------

void FillConvexPolygon(std::span<const Point> points, uint32_t pixel, Raster* target)
{
    if (!target || points.size() < 4) {
        return;
    }
    const int32_t width = target->GetWidth();
    const int32_t height = target->GetHeight();
    if (width <= 0 || height <= 0 || !AllFinite(points)) {
        return;
    }
    ScratchArray<Edge, 8> edges(points.size() - 1);
    const size_t count = BuildEdges(points, height, edges.Data());
    if (count < 2) {
        return;
    }
    // A convex polygon has one chain of downward edges and one of upward
    // edges; each chain covers every row of the polygon exactly once, so a
    // row's span runs between the one edge of each chain that covers it.
    ScratchArray<int32_t, 8> down(count);
    ScratchArray<int32_t, 8> up(count);
    size_t downCount = 0;
    size_t upCount = 0;
    int32_t firstRow = height;
    int32_t lastRow = -1;
    for (size_t i = 0; i < count; ++i) {
        (edges[i].direction > 0 ? down[downCount++] : up[upCount++]) = static_cast<int32_t>(i);
        firstRow = std::min(firstRow, edges[i].first);
        lastRow = std::max(lastRow, edges[i].last);
    }
    if (downCount == 0 || upCount == 0) {
        return;
    }
    auto byFirstRow = [&edges](int32_t a, int32_t b) { return edges[a].first < edges[b].first; };
    std::sort(down.Data(), down.Data() + downCount, byFirstRow);
    std::sort(up.Data(), up.Data() + upCount, byFirstRow);

    size_t d = 0;
    size_t u = 0;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        while (d < downCount && edges[down[d]].last < row) {
            ++d;
        }
        while (u < upCount && edges[up[u]].last < row) {
            ++u;
        }
        if (d == downCount || u == upCount) {
            break;
        }
        const Edge& a = edges[down[d]];
        const Edge& b = edges[up[u]];
        if (a.first > row || b.first > row) {
            continue;
        }
        const double xa = a.XAt(row);
        const double xb = b.XAt(row);
        const bool aLeft = xa < xb || (xa == xb && a.slope < b.slope);
        int32_t start = 0;
        int32_t n = 0;
        if (SpanColumns(aLeft ? xa : xb, aLeft ? xb : xa, width, start, n)) {
            target->FillRow(start, row, n, pixel);
        }
    }
}

} // namespace KelvGraphics
