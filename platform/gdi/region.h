// A region: a set of device pixels, kept as horizontal bands of spans.
//
// Pixel (x, y) belongs to the rectangle (left, top, right, bottom) when
// left <= x < right and top <= y < bottom. Polygons are rasterised at pixel
// centres with a left-inclusive, right-exclusive rule, so a polygon through
// (0,0) (10,0) (10,10) (0,10) holds the same 100 pixels as that rectangle.
#pragma once

#include "platform/gdi/types.h"

#include <vector>

namespace pgdi {

class Region {
public:
    struct Span {
        int x0;
        int x1;
        friend bool operator==(const Span&, const Span&) = default;
    };
    struct Band {
        int y0;
        int y1;
        std::vector<Span> spans;
        friend bool operator==(const Band&, const Band&) = default;
    };

    // Polygons are rasterised within +-kMaxCoordinate pixels.
    static constexpr int kMaxCoordinate = 1 << 17;

    Region() = default;
    explicit Region(const RECT& r);

    static Region FromRect(int left, int top, int right, int bottom);
    // An empty list of rectangles gives the empty region.
    static Region FromRects(const std::vector<RECT>& rects);
    // fillMode ALTERNATE (even-odd) or WINDING (non-zero).
    static Region FromPolygon(const std::vector<POINT>& points, int fillMode);
    static Region FromPolyPolygon(const std::vector<POINT>& points, const std::vector<int>& counts, int fillMode);
    // Points in device pixels with fractions (a flattened path).
    struct PointD {
        double x;
        double y;
    };
    static Region FromPolygonsD(const std::vector<std::vector<PointD>>& polygons, int fillMode);

    bool IsEmpty() const { return m_bands.empty(); }
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;
    RECT Bounds() const;
    bool Contains(int x, int y) const;
    bool IntersectsRect(const RECT& r) const;
    void Offset(int dx, int dy);
    std::vector<RECT> Rects() const;
    const std::vector<Band>& Bands() const { return m_bands; }
    // The rectangles (spans of bands) the region is made of: what combining
    // it with another region costs.
    size_t SpanCount() const { return m_spanCount; }

    // this := this op other for RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF and RGN_COPY.
    // Returns the kind of the result, RGN_ERROR for an unknown mode.
    int Combine(const Region& other, int mode);
    static Region Combined(const Region& a, const Region& b, int mode);

    friend bool operator==(const Region&, const Region&) = default;

private:
    void Normalise();
    std::vector<Band> m_bands; // sorted, non-overlapping, non-empty
    size_t m_spanCount = 0;
};

} // namespace pgdi
