#include "platform/gdi/region.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pgdi {

namespace {

bool Apply(int mode, bool a, bool b)
{
    switch (mode) {
    case RGN_AND:
        return a && b;
    case RGN_OR:
        return a || b;
    case RGN_XOR:
        return a != b;
    case RGN_DIFF:
        return a && !b;
    default:
        return a;
    }
}

std::vector<Region::Span> CombineSpans(const std::vector<Region::Span>& a, const std::vector<Region::Span>& b, int mode)
{
    std::vector<int> xs;
    xs.reserve(2 * (a.size() + b.size()));
    for (const auto& s : a) {
        xs.push_back(s.x0);
        xs.push_back(s.x1);
    }
    for (const auto& s : b) {
        xs.push_back(s.x0);
        xs.push_back(s.x1);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<Region::Span> out;
    size_t ia = 0;
    size_t ib = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const int x = xs[i];
        while (ia < a.size() && a[ia].x1 <= x) {
            ++ia;
        }
        while (ib < b.size() && b[ib].x1 <= x) {
            ++ib;
        }
        const bool inA = ia < a.size() && a[ia].x0 <= x;
        const bool inB = ib < b.size() && b[ib].x0 <= x;
        if (Apply(mode, inA, inB)) {
            if (!out.empty() && out.back().x1 == x) {
                out.back().x1 = xs[i + 1];
            } else {
                out.push_back({x, xs[i + 1]});
            }
        }
    }
    return out;
}

const std::vector<Region::Span>* SpansAt(const std::vector<Region::Band>& bands, size_t& cursor, int y)
{
    while (cursor < bands.size() && bands[cursor].y1 <= y) {
        ++cursor;
    }
    if (cursor < bands.size() && bands[cursor].y0 <= y) {
        return &bands[cursor].spans;
    }
    return nullptr;
}

} // namespace

Region::Region(const RECT& r)
{
    if (!r.IsEmpty()) {
        m_bands.push_back({r.top, r.bottom, {{r.left, r.right}}});
        m_spanCount = 1;
    }
}

Region Region::FromRect(int left, int top, int right, int bottom)
{
    // Like the platform, a rectangle given the wrong way round is normalised.
    return Region(RECT {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
}

Region Region::FromRects(const std::vector<RECT>& rects)
{
    // Neighbours are joined in pairs, round after round, so that a rectangle
    // takes part in about log2(n) unions. Joining each one to everything
    // gathered before it costs the size of the region so far, which a
    // staircase of rectangles from a metafile makes quadratic.
    std::vector<Region> parts;
    parts.reserve(rects.size());
    for (const auto& r : rects) {
        if (!r.IsEmpty()) {
            parts.emplace_back(r);
        }
    }
    while (parts.size() > 1) {
        size_t kept = 0;
        for (size_t i = 0; i < parts.size(); i += 2) {
            if (i + 1 < parts.size()) {
                parts[i].Combine(parts[i + 1], RGN_OR);
            }
            if (kept != i) {
                parts[kept] = std::move(parts[i]);
            }
            ++kept;
        }
        parts.resize(kept);
    }
    return parts.empty() ? Region() : std::move(parts.front());
}

Region Region::FromPolygon(const std::vector<POINT>& points, int fillMode)
{
    return FromPolyPolygon(points, {static_cast<int>(points.size())}, fillMode);
}

Region Region::FromPolyPolygon(const std::vector<POINT>& points, const std::vector<int>& counts, int fillMode)
{
    std::vector<std::vector<PointD>> polys;
    size_t at = 0;
    for (int n : counts) {
        if (n < 0 || at + static_cast<size_t>(n) > points.size()) {
            break;
        }
        std::vector<PointD> poly;
        for (int i = 0; i < n; ++i) {
            poly.push_back({static_cast<double>(points[at + i].x), static_cast<double>(points[at + i].y)});
        }
        at += static_cast<size_t>(n);
        polys.push_back(std::move(poly));
    }
    return FromPolygonsD(polys, fillMode);
}

Region Region::FromPolygonsD(const std::vector<std::vector<PointD>>& polygons, int fillMode)
{
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    double minY = std::numeric_limits<double>::max();
    double maxY = std::numeric_limits<double>::lowest();
    for (const auto& poly : polygons) {
        const size_t n = poly.size();
        if (n < 3) {
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            const PointD& p = poly[i];
            const PointD& q = poly[(i + 1) % n];
            if (p.y == q.y) {
                continue;
            }
            if (p.y < q.y) {
                edges.push_back({p.x, p.y, q.x, q.y, 1});
            } else {
                edges.push_back({q.x, q.y, p.x, p.y, -1});
            }
            minY = std::min({minY, p.y, q.y});
            maxY = std::max({maxY, p.y, q.y});
        }
    }
    Region out;
    if (edges.empty()) {
        return out;
    }
    // Rows beyond any device are left out, so that absurd coordinates from a
    // document cannot make the scan run for ever.
    const double limit = kMaxCoordinate;
    const int rowFirst = static_cast<int>(std::max(-limit, std::floor(minY - 0.5) - 1));
    const int rowLast = static_cast<int>(std::min(limit, std::ceil(maxY)));
    struct Crossing {
        double x;
        int dir;
    };
    // The edges by their tops: a row looks only at the edges active at its
    // centre, not at every edge of the polygons, which made many short
    // edges over many rows quadratic. An edge without a number for an end
    // crosses no row.
    std::erase_if(edges, [](const Edge& e) { return std::isnan(e.y0) || std::isnan(e.y1); });
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::vector<const Edge*> active;
    size_t next = 0;
    std::vector<Crossing> xs;
    for (int y = rowFirst; y <= rowLast; ++y) {
        const double yc = y + 0.5;
        while (next < edges.size() && edges[next].y0 <= yc) {
            active.push_back(&edges[next]);
            ++next;
        }
        std::erase_if(active, [yc](const Edge* e) { return e->y1 <= yc; });
        xs.clear();
        for (const Edge* e : active) {
            const double x = e->x0 + (yc - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0);
            if (!std::isnan(x)) {
                xs.push_back({x, e->dir});
            }
        }
        if (xs.empty()) {
            continue;
        }
        std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        std::vector<Span> spans;
        auto addSpan = [&](double xa, double xb) {
            const int p0 = static_cast<int>(std::clamp(std::ceil(xa - 0.5), -limit, limit));
            const int p1 = static_cast<int>(std::clamp(std::ceil(xb - 0.5), -limit, limit));
            if (p1 > p0) {
                if (!spans.empty() && spans.back().x1 >= p0) {
                    spans.back().x1 = std::max(spans.back().x1, p1);
                } else {
                    spans.push_back({p0, p1});
                }
            }
        };
        if (fillMode == WINDING) {
            int winding = 0;
            for (size_t i = 0; i < xs.size(); ++i) {
                const int before = winding;
                winding += xs[i].dir;
                if (before != 0 && i > 0) {
                    addSpan(xs[i - 1].x, xs[i].x);
                }
            }
        } else {
            for (size_t i = 0; i + 1 < xs.size(); i += 2) {
                addSpan(xs[i].x, xs[i + 1].x);
            }
        }
        if (!spans.empty()) {
            out.m_bands.push_back({y, y + 1, std::move(spans)});
        }
    }
    out.Normalise();
    return out;
}

void Region::Normalise()
{
    std::vector<Band> merged;
    for (auto& b : m_bands) {
        if (b.spans.empty() || b.y1 <= b.y0) {
            continue;
        }
        if (!merged.empty() && merged.back().y1 == b.y0 && merged.back().spans == b.spans) {
            merged.back().y1 = b.y1;
        } else {
            merged.push_back(std::move(b));
        }
    }
    m_bands = std::move(merged);
    m_spanCount = 0;
    for (const auto& b : m_bands) {
        m_spanCount += b.spans.size();
    }
}

int Region::Kind() const
{
    if (m_bands.empty()) {
        return NULLREGION;
    }
    if (m_bands.size() == 1 && m_bands[0].spans.size() == 1) {
        return SIMPLEREGION;
    }
    return COMPLEXREGION;
}

RECT Region::Bounds() const
{
    if (m_bands.empty()) {
        return {};
    }
    RECT r {std::numeric_limits<int>::max(), m_bands.front().y0, std::numeric_limits<int>::min(), m_bands.back().y1};
    for (const auto& b : m_bands) {
        r.left = std::min(r.left, b.spans.front().x0);
        r.right = std::max(r.right, b.spans.back().x1);
    }
    return r;
}

bool Region::Contains(int x, int y) const
{
    for (const auto& b : m_bands) {
        if (y < b.y0) {
            return false;
        }
        if (y < b.y1) {
            for (const auto& s : b.spans) {
                if (x >= s.x0 && x < s.x1) {
                    return true;
                }
            }
            return false;
        }
    }
    return false;
}

bool Region::IntersectsRect(const RECT& r) const
{
    if (r.IsEmpty()) {
        return false;
    }
    for (const auto& b : m_bands) {
        if (b.y1 <= r.top || b.y0 >= r.bottom) {
            continue;
        }
        for (const auto& s : b.spans) {
            if (s.x1 > r.left && s.x0 < r.right) {
                return true;
            }
        }
    }
    return false;
}

void Region::Offset(int dx, int dy)
{
    for (auto& b : m_bands) {
        b.y0 += dy;
        b.y1 += dy;
        for (auto& s : b.spans) {
            s.x0 += dx;
            s.x1 += dx;
        }
    }
}

std::vector<RECT> Region::Rects() const
{
    std::vector<RECT> out;
    for (const auto& b : m_bands) {
        for (const auto& s : b.spans) {
            out.push_back({s.x0, b.y0, s.x1, b.y1});
        }
    }
    return out;
}

int Region::Combine(const Region& other, int mode)
{
    if (mode == RGN_COPY) {
        *this = other;
        return Kind();
    }
    if (mode < RGN_AND || mode > RGN_DIFF) {
        return RGN_ERROR;
    }
    std::vector<int> ys;
    for (const auto& b : m_bands) {
        ys.push_back(b.y0);
        ys.push_back(b.y1);
    }
    for (const auto& b : other.m_bands) {
        ys.push_back(b.y0);
        ys.push_back(b.y1);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    static const std::vector<Span> kNone;
    std::vector<Band> out;
    size_t ca = 0;
    size_t cb = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const auto* sa = SpansAt(m_bands, ca, ys[i]);
        const auto* sb = SpansAt(other.m_bands, cb, ys[i]);
        if (!sa && !sb) {
            continue;
        }
        auto spans = CombineSpans(sa ? *sa : kNone, sb ? *sb : kNone, mode);
        if (!spans.empty()) {
            out.push_back({ys[i], ys[i + 1], std::move(spans)});
        }
    }
    m_bands = std::move(out);
    Normalise();
    return Kind();
}

Region Region::Combined(const Region& a, const Region& b, int mode)
{
    Region r = a;
    r.Combine(b, mode);
    return r;
}

} // namespace pgdi
