// The device context's pens and painting: lines, curves, shapes, fills,
// hatches and dashes, and the smooth (anti-aliased) drawing.
#include "platform/gdi/device_context.h"

#include "platform/gdi/device_context_internal.h"
#include "platform/text/unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace pgdi {

using namespace dc_detail;

// ---- pens and painting -----------------------------------------------------

DevicePen DeviceContext::ResolvePen() const
{
    const Pen& p = m_s.pen;
    DevicePen d;
    d.color = p.color;
    d.miterLimit = m_s.miterLimit;
    const XFORM m = LogicalToDevice();
    // The scale is the square root of the absolute determinant, the mean of the two axis scales.
    // For example, 2 horizontally and 0.5 vertically gives 1.
    const double scale = std::sqrt(std::fabs(m.eM11 * m.eM22 - m.eM12 * m.eM21));
    double unit = 1.0; // length of the styles' base unit in device pixels
    // Only geometric pens take a width, cap and join, with a width below one device pixel raised
    // to 1. Cosmetic pens keep the DevicePen defaults, and their pattern unit stays one pixel.
    if (p.IsGeometric()) {
        d.width = std::max(1.0, p.width * scale);
        d.endCap = p.EndCap();
        d.join = p.Join();
        unit = d.width;
    }
    // Each pattern entry is multiplied by the unit: the device pen width for geometric pens, one
    // pixel for cosmetic ones.
    const auto pattern = [&](std::initializer_list<double> v) {
        for (double x : v) {
            d.dashes.push_back(x * unit);
        }
    };
    // Geometric patterns are multiples of the pen width, and cosmetic ones are fixed pixel
    // lengths. For example, a geometric PS_DASH 4 pixels wide gives 12 and 4, while a cosmetic one
    // gives 18 and 6.
    switch (p.Style()) {
    case PS_DASH:
        p.IsGeometric() ? pattern({3, 1}) : pattern({18, 6});
        break;
    case PS_DOT:
        p.IsGeometric() ? pattern({1, 1}) : pattern({3, 3});
        break;
    case PS_DASHDOT:
        p.IsGeometric() ? pattern({3, 1, 1, 1}) : pattern({9, 6, 3, 6});
        break;
    case PS_DASHDOTDOT:
        p.IsGeometric() ? pattern({3, 1, 1, 1, 1, 1}) : pattern({9, 3, 3, 3, 3, 3});
        break;
    case PS_USERSTYLE: {
        // Entries are logical units for geometric pens, pixels for cosmetic ones.
        const double s = p.IsGeometric() ? scale : 1.0;
        // any records whether some entry is nonzero. An all-zero list ends with no dashes, so the
        // pen draws solid.
        bool any = false;
        for (auto e : p.dashes) {
            d.dashes.push_back(e * s);
            any = any || e != 0;
        }
        // Example: entries 2, 3, 4 become 2, 3, 4, 2, 3, 4, so on the second pass the 2 is a gap.
        if (d.dashes.size() % 2) {
            // An odd list repeats once more so that dashes and gaps alternate.
            const auto copy = d.dashes;
            d.dashes.insert(d.dashes.end(), copy.begin(), copy.end());
        }
        if (!any) {
            d.dashes.clear();
        }
        break;
    }
    default:
        break;
    }
    // Gaps are painted in the background colour only for dashed pens in opaque background mode.
    if (!d.dashes.empty() && m_s.bkMode == OPAQUE) {
        d.gapColor = m_s.bkColor;
    }
    return d;
}

void DeviceContext::FillShape(const DevicePath& path, const Brush& brush, int fillMode)
{
    // A null brush or an empty path paints nothing.
    if (brush.IsNull() || path.IsEmpty()) {
        return;
    }
    DoFillPath(path, fillMode, brush);
}

void DeviceContext::StrokeShape(const DevicePath& path)
{
    // The pen is resolved again on each call, so it follows the current transform and background
    // mode.
    if (m_s.pen.IsNull() || path.IsEmpty()) {
        return;
    }
    DoStrokePath(path, ResolvePen());
}

void DeviceContext::DoFillRect(const RECT& rect, COLORREF color)
{
    // The rectangle is already in device pixels and is not mapped; it is filled as a closed
    // four-point path with a solid brush.
    DevicePath p;
    p.MoveTo({double(rect.left), double(rect.top)});
    p.LineTo({double(rect.right), double(rect.top)});
    p.LineTo({double(rect.right), double(rect.bottom)});
    p.LineTo({double(rect.left), double(rect.bottom)});
    p.CloseFigure();
    DoFillPath(p, ALTERNATE, CreateSolidBrush(color));
}

void DeviceContext::DoPatBlt(const Region& area, std::uint32_t rop)
{
    COLORREF c = 0;
    // Whiteness and blackness fill each rectangle of the area in a fixed solid colour.
    if (rop == WHITENESS) {
        c = RGB(255, 255, 255);
    } else if (rop == BLACKNESS) {
        c = 0;
    } else if (rop == PATCOPY) {
        // PATCOPY fills each rectangle of the area with the current brush through FillShape, so a
        // null brush paints nothing.
        for (const auto& r : area.Rects()) {
            DevicePath p;
            p.MoveTo({double(r.left), double(r.top)});
            p.LineTo({double(r.right), double(r.top)});
            p.LineTo({double(r.right), double(r.bottom)});
            p.LineTo({double(r.left), double(r.bottom)});
            p.CloseFigure();
            FillShape(p, m_s.brush, ALTERNATE);
        }
        return;
    } else {
        return;
    }
    for (const auto& r : area.Rects()) {
        DoFillRect(r, c);
    }
}

bool DeviceContext::DoSetPixel(int x, int y, COLORREF color)
{
    // A pixel is filled as a 1 x 1 device rectangle.
    DoFillRect({x, y, x + 1, y + 1}, color);
    return true;
}

void DeviceContext::Emit(const DevicePath& figure, bool fill, bool stroke)
{
    // While a path bracket is open, figures are only recorded: nothing is filled or stroked.
    if (m_s.pathOpen) {
        m_s.path.Append(figure);
        return;
    }
    // A figure can be outlined even when it is empty, but it is filled only when it is non-empty
    // and the brush is not null.
    const bool outlined = stroke && !m_s.pen.IsNull();
    const bool filled = fill && !m_s.brush.IsNull() && !figure.IsEmpty();
    if (filled && outlined) {
        const DevicePen pen = ResolvePen();
        // Solid pens go through DoShape. Dashed pens fill the interior and then stroke with the
        // pen already resolved here.
        if (pen.dashes.empty()) {
            DoShape(figure, m_s.polyFillMode, m_s.brush, pen);
            return;
        }
        FillInterior(figure, m_s.brush, m_s.polyFillMode, true);
        DoStrokePath(figure, pen);
        return;
    }
    if (filled) {
        FillShape(figure, m_s.brush, m_s.polyFillMode);
    }
    if (outlined) {
        StrokeShape(figure);
    }
}

void DeviceContext::FillInterior(const DevicePath& figure, const Brush& brush, int fillMode, bool outlined)
{
    bool curved = false;
    // A figure counts as curved when any point type, ignoring the close flag, is a Bézier segment.
    for (auto t : figure.types) {
        curved = curved || (t & ~PT_CLOSEFIGURE) == PT_BEZIERTO;
    }
    if (curved && outlined) {
        // The outline runs through pixel centres; a curved interior under
        // it follows the same line so that no pixel falls between them.
        DevicePath inner = figure;
        for (auto& p : inner.points) {
            p.x += 0.5;
            p.y += 0.5;
        }
        // The ellipse bounds, when present, move by the same half pixel as the points.
        if (inner.ellipse) {
            for (auto& v : *inner.ellipse) {
                v += 0.5;
            }
        }
        FillShape(inner, brush, fillMode);
    } else {
        // Straight figures, and curves without an outline, fill as given.
        FillShape(figure, brush, fillMode);
    }
}

void DeviceContext::DoShape(const DevicePath& path, int fillMode, const Brush& brush, const DevicePen& pen)
{
    FillInterior(path, brush, fillMode, true);
    DoStrokePath(path, pen);
}

DevicePath DeviceContext::RectFigure(int left, int top, int right, int bottom, bool) const
{
    DevicePath p;
    if (m_s.graphicsMode == GM_ADVANCED) {
        // The advanced mode includes the right and bottom edges and
        // transforms the corners.
        p.MoveTo(DevRounded(left, top));
        p.LineTo(DevRounded(right, top));
        p.LineTo(DevRounded(right, bottom));
        p.LineTo(DevRounded(left, bottom));
        p.CloseFigure();
        return p;
    }
    // In compatible mode the corners are device-rounded and ordered, and the right and bottom
    // edges are pulled in by one pixel. So Rectangle(0, 0, 10, 10) outlines pixels 0 to 9.
    const PointD a = DevRounded(left, top);
    const PointD b = DevRounded(right, bottom);
    const double l = std::min(a.x, b.x), r = std::max(a.x, b.x) - 1;
    const double t = std::min(a.y, b.y), btm = std::max(a.y, b.y) - 1;
    p.MoveTo({l, t});
    p.LineTo({r, t});
    p.LineTo({r, btm});
    p.LineTo({l, btm});
    p.CloseFigure();
    return p;
}

DevicePath DeviceContext::EllipseFigure(double l, double t, double r, double b) const
{
    // The ellipse inscribed in (l, t, r, b), given in device pixels for the
    // compatible mode or logical units for the advanced one.
    const bool advanced = m_s.graphicsMode == GM_ADVANCED;
    // With the identity in compatible mode, the coordinates are used as device pixels without
    // change.
    const XFORM m = advanced ? LogicalToDevice() : XFORM();
    auto P = [&](double x, double y) {
        const PointD p = Map(m, x, y);
        return p;
    };
    // There are four cubic quarter arcs, from the rightmost point through the bottom, left and
    // top. For example, l = 0 and r = 10 give cx = 5, rx = 5 and kx ≈ 2.76.
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    const double kx = rx * kArc, ky = ry * kArc;
    DevicePath p;
    p.MoveTo(P(r, cy));
    p.BezierTo(P(r, cy + ky), P(cx + kx, b), P(cx, b));
    p.BezierTo(P(cx - kx, b), P(l, cy + ky), P(l, cy));
    p.BezierTo(P(l, cy - ky), P(cx - kx, t), P(cx, t));
    p.BezierTo(P(cx + kx, t), P(r, cy - ky), P(r, cy));
    p.CloseFigure();
    // The bounds are recorded only when the transform has no rotation or shear, so they still
    // describe an axis-aligned ellipse.
    if (m.eM12 == 0.0 && m.eM21 == 0.0) {
        const PointD c0 = P(l, t), c1 = P(r, b);
        p.ellipse = std::array<double, 4> {
            std::min(c0.x, c1.x), std::min(c0.y, c1.y), std::max(c0.x, c1.x), std::max(c0.y, c1.y)};
    }
    return p;
}

bool DeviceContext::DrawShapeRect(int left, int top, int right, int bottom, int kind, int cw, int ch)
{
    static const char* const names[] = {"Rectangle", "Ellipse", "RoundRect"};
    // names is indexed by kind: 0 for Rectangle, 1 for Ellipse, 2 for RoundRect, as the three
    // callers pass. No trace is written while a path is open.
    if (m_trace && !m_s.pathOpen) {
        std::string line = std::string(names[kind]) + " " + Points({DevRounded(left, top), DevRounded(right, bottom)});
        if (kind == 2) {
            const XFORM m = LogicalToDevice();
            // The traced corner size uses only the scale factors on the transform's diagonal.
            line += " corner " + Num(Round(std::fabs(cw * m.eM11))) + "," + Num(Round(std::fabs(ch * m.eM22)));
        }
        line += " pen=" + PenText() + " brush=" + BrushText(m_s.brush);
        Trace(std::move(line));
    }
    if (kind == 0) {
        Emit(RectFigure(left, top, right, bottom, true), true, true);
        return true;
    }
    double l, t, r, b;
    XFORM m = LogicalToDevice();
    // In advanced mode the bounds stay logical and m maps them. In compatible mode they are
    // device-rounded, the right and bottom edges are pulled in by one, and m becomes the identity.
    if (m_s.graphicsMode == GM_ADVANCED) {
        l = std::min(left, right);
        r = std::max(left, right);
        t = std::min(top, bottom);
        b = std::max(top, bottom);
    } else {
        const PointD a = DevRounded(left, top);
        const PointD c = DevRounded(right, bottom);
        l = std::min(a.x, c.x);
        r = std::max(a.x, c.x) - 1;
        t = std::min(a.y, c.y);
        b = std::max(a.y, c.y) - 1;
        m = XFORM();
    }
    if (kind == 1) {
        Emit(EllipseFigure(l, t, r, b), true, true);
        return true;
    }
    // Rounded rectangle: corner ellipses of cw x ch.
    double rx, ry;
    // In compatible mode the corner size is mapped, rounded, then halved. For example, cw = 7 at
    // scale 1 gives rx = 3.5.
    if (m_s.graphicsMode == GM_ADVANCED) {
        rx = std::fabs(cw) / 2.0;
        ry = std::fabs(ch) / 2.0;
    } else {
        const XFORM lm = LogicalToDevice();
        rx = Round(std::fabs(cw * lm.eM11)) / 2.0;
        ry = Round(std::fabs(ch * lm.eM22)) / 2.0;
    }
    // The radii are capped at half the box, so an oversized corner turns the short sides into full
    // arcs.
    rx = std::min(rx, (r - l) / 2);
    ry = std::min(ry, (b - t) / 2);
    const double kx = rx * kArc, ky = ry * kArc;
    auto P = [&](double x, double y) { return Map(m, x, y); };
    DevicePath p;
    // The outline starts after the top-left arc and runs along the top, down the right side, along
    // the bottom and up the left side, each straight edge followed by its corner arc.
    p.MoveTo(P(l + rx, t));
    p.LineTo(P(r - rx, t));
    p.BezierTo(P(r - rx + kx, t), P(r, t + ry - ky), P(r, t + ry));
    p.LineTo(P(r, b - ry));
    p.BezierTo(P(r, b - ry + ky), P(r - rx + kx, b), P(r - rx, b));
    p.LineTo(P(l + rx, b));
    p.BezierTo(P(l + rx - kx, b), P(l, b - ry + ky), P(l, b - ry));
    p.LineTo(P(l, t + ry));
    p.BezierTo(P(l, t + ry - ky), P(l + rx - kx, t), P(l + rx, t));
    p.CloseFigure();
    Emit(p, true, true);
    return true;
}

bool DeviceContext::Rectangle(int left, int top, int right, int bottom)
{
    return DrawShapeRect(left, top, right, bottom, 0, 0, 0);
}

bool DeviceContext::Ellipse(int left, int top, int right, int bottom)
{
    return DrawShapeRect(left, top, right, bottom, 1, 0, 0);
}

bool DeviceContext::RoundRect(int left, int top, int right, int bottom, int width, int height)
{
    return DrawShapeRect(left, top, right, bottom, 2, width, height);
}

bool DeviceContext::LineTo(int x, int y)
{
    // Both ends are rounded to device pixels, but the current position is stored in logical units.
    const PointD from = DevRounded(m_s.current.x, m_s.current.y);
    const PointD to = DevRounded(x, y);
    if (m_trace && !m_s.pathOpen) {
        Trace("LineTo " + Points({from, to}) + " pen=" + PenText());
    }
    if (m_s.pathOpen) {
        // In a path, a new figure starts when the path is empty or its last figure is closed.
        if (m_s.path.IsEmpty() || (m_s.path.types.back() & PT_CLOSEFIGURE)) {
            m_s.path.MoveTo(from);
        }
        m_s.path.LineTo(to);
    } else {
        DevicePath p;
        p.MoveTo(from);
        p.LineTo(to);
        StrokeShape(p);
    }
    m_s.current = {x, y};
    return true;
}

bool DeviceContext::Polyline(const POINT* points, int count)
{
    // At least two points are needed.
    if (!points || count < 2) {
        return false;
    }
    DevicePath p;
    std::vector<PointD> dev;
    for (int i = 0; i < count; ++i) {
        dev.push_back(DevRounded(points[i].x, points[i].y));
        i == 0 ? p.MoveTo(dev.back()) : p.LineTo(dev.back());
    }
    if (m_trace && !m_s.pathOpen) {
        Trace("Polyline " + Points(dev) + " pen=" + PenText());
    }
    Emit(p, false, true);
    return true;
}

bool DeviceContext::PolylineTo(const POINT* points, int count)
{
    if (!points || count < 1) {
        return false;
    }
    // The current position is put in front as the first point.
    std::vector<POINT> all {m_s.current};
    all.insert(all.end(), points, points + count);
    if (m_s.pathOpen) {
        // In a path, each segment goes through LineTo, which also moves the current position and
        // starts a figure where needed.
        for (int i = 0; i < count; ++i) {
            LineTo(points[i].x, points[i].y);
        }
        return true;
    }
    Polyline(all.data(), static_cast<int>(all.size()));
    m_s.current = points[count - 1];
    return true;
}

bool DeviceContext::PolyBezier(const POINT* points, int count)
{
    // The points must be one start point plus three per curve: 4, 7, 10 and so on.
    if (!points || count < 4 || (count - 1) % 3 != 0) {
        return false;
    }
    DevicePath p;
    std::vector<PointD> dev;
    for (int i = 0; i < count; ++i) {
        dev.push_back(DevRounded(points[i].x, points[i].y));
    }
    p.MoveTo(dev[0]);
    for (int i = 1; i + 2 < count; i += 3) {
        p.BezierTo(dev[i], dev[i + 1], dev[i + 2]);
    }
    if (m_trace && !m_s.pathOpen) {
        Trace("PolyBezier " + Points(dev) + " pen=" + PenText());
    }
    Emit(p, false, true);
    return true;
}

bool DeviceContext::PolyBezierTo(const POINT* points, int count)
{
    // The curves start at the current position and take three points each, so the count must be a
    // multiple of three.
    if (!points || count < 3 || count % 3 != 0) {
        return false;
    }
    std::vector<POINT> all {m_s.current};
    all.insert(all.end(), points, points + count);
    if (m_s.pathOpen) {
        // As in LineTo, a figure starts from the current position when the path is empty or its
        // last figure is closed.
        if (m_s.path.IsEmpty() || (m_s.path.types.back() & PT_CLOSEFIGURE)) {
            m_s.path.MoveTo(DevRounded(m_s.current.x, m_s.current.y));
        }
        for (int i = 0; i + 2 < count; i += 3) {
            m_s.path.BezierTo(DevRounded(points[i].x, points[i].y), DevRounded(points[i + 1].x, points[i + 1].y),
                DevRounded(points[i + 2].x, points[i + 2].y));
        }
    } else {
        PolyBezier(all.data(), static_cast<int>(all.size()));
    }
    m_s.current = points[count - 1];
    return true;
}

bool DeviceContext::Polygon(const POINT* points, int count)
{
    if (!points || count < 2) {
        return false;
    }
    // A single polygon goes through PolyPolygon, which closes and fills it.
    return PolyPolygon(points, &count, 1);
}

bool DeviceContext::PolyPolygon(const POINT* points, const int* counts, int polygons)
{
    if (!points || !counts || polygons < 1) {
        return false;
    }
    DevicePath p;
    std::vector<PointD> dev;
    int at = 0;
    for (int k = 0; k < polygons; ++k) {
        // Any polygon with fewer than two points fails the whole call before anything is drawn or
        // traced.
        if (counts[k] < 2) {
            return false;
        }
        for (int i = 0; i < counts[k]; ++i, ++at) {
            dev.push_back(DevRounded(points[at].x, points[at].y));
            i == 0 ? p.MoveTo(dev.back()) : p.LineTo(dev.back());
        }
        p.CloseFigure();
    }
    if (m_trace && !m_s.pathOpen) {
        Trace(std::string(polygons == 1 ? "Polygon " : "PolyPolygon ") + Points(dev)
            + " mode=" + std::to_string(m_s.polyFillMode) + " pen=" + PenText() + " brush=" + BrushText(m_s.brush));
    }
    Emit(p, true, true);
    return true;
}

bool DeviceContext::FillRect(const RECT& rect, const Brush& brush)
{
    const PointD a = DevRounded(rect.left, rect.top);
    const PointD b = DevRounded(rect.right, rect.bottom);
    if (m_trace) {
        Trace("FillRect " + Points({a, b}) + " brush=" + BrushText(brush));
    }
    // A null brush succeeds without drawing, but the call is still traced.
    if (brush.IsNull()) {
        return true;
    }
    // With an axis-aligned mapping, the rounded device corners give an exact pixel rectangle.
    // Otherwise the four corners are mapped unrounded and form a rotated quadrilateral.
    if (AxisAligned()) {
        const RECT r {
            int(std::min(a.x, b.x)), int(std::min(a.y, b.y)), int(std::max(a.x, b.x)), int(std::max(a.y, b.y))};
        // A rectangle that rounds to empty draws nothing but still succeeds.
        if (r.IsEmpty()) {
            return true;
        }
        if (brush.style == BS_SOLID) {
            DoFillRect(r, brush.color);
            return true;
        }
        DevicePath p;
        p.MoveTo({double(r.left), double(r.top)});
        p.LineTo({double(r.right), double(r.top)});
        p.LineTo({double(r.right), double(r.bottom)});
        p.LineTo({double(r.left), double(r.bottom)});
        p.CloseFigure();
        DoFillPath(p, ALTERNATE, brush);
        return true;
    }
    DevicePath p;
    p.MoveTo(Dev(rect.left, rect.top));
    p.LineTo(Dev(rect.right, rect.top));
    p.LineTo(Dev(rect.right, rect.bottom));
    p.LineTo(Dev(rect.left, rect.bottom));
    p.CloseFigure();
    DoFillPath(p, ALTERNATE, brush);
    return true;
}

void DeviceContext::FillSolidRect(const RECT& rect, COLORREF color)
{
    FillRect(rect, CreateSolidBrush(color));
}

bool DeviceContext::FrameRect(const RECT& rect, const Brush& brush)
{
    if (rect.IsEmpty()) {
        return false;
    }
    const bool trace = m_trace;
    if (trace) {
        Trace("FrameRect " + Points({DevRounded(rect.left, rect.top), DevRounded(rect.right, rect.bottom)})
            + " brush=" + BrushText(brush));
    }
    // Tracing is off during the four fills so that only the FrameRect line appears, and the flag
    // is restored afterwards.
    m_trace = false;
    // One logical unit wide on each side, inside the rectangle.
    FillRect({rect.left, rect.top, rect.right, rect.top + 1}, brush);
    FillRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, brush);
    // The side strips run only between the top and bottom strips, so no corner is painted twice.
    // For 0, 0, 10, 10, the sides cover rows 1 to 8 of columns 0 and 9.
    FillRect({rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1}, brush);
    FillRect({rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1}, brush);
    m_trace = trace;
    return true;
}

bool DeviceContext::FillRgn(const Region& rgn, const Brush& brush)
{
    if (m_trace) {
        Trace("FillRgn " + std::to_string(rgn.Rects().size()) + " rects brush=" + BrushText(brush));
    }
    // Region rectangles are used directly as device rectangles, without mapping. Solid brushes
    // fill directly, and other brushes go through FillShape.
    for (const auto& r : rgn.Rects()) {
        if (brush.style == BS_SOLID) {
            DoFillRect(r, brush.color);
        } else {
            DevicePath p;
            p.MoveTo({double(r.left), double(r.top)});
            p.LineTo({double(r.right), double(r.top)});
            p.LineTo({double(r.right), double(r.bottom)});
            p.LineTo({double(r.left), double(r.bottom)});
            p.CloseFigure();
            FillShape(p, brush, ALTERNATE);
        }
    }
    return true;
}

bool DeviceContext::PaintRgn(const Region& rgn)
{
    return FillRgn(rgn, m_s.brush);
}

void DeviceContext::DrawFocusRect(const RECT& rect)
{
    const PointD a = DevRounded(rect.left, rect.top);
    const PointD b = DevRounded(rect.right, rect.bottom);
    const int l = int(std::min(a.x, b.x)), r = int(std::max(a.x, b.x));
    const int t = int(std::min(a.y, b.y)), btm = int(std::max(a.y, b.y));
    if (m_trace) {
        Trace("DrawFocusRect " + Points({a, b}));
    }
    // A rectangle less than one pixel wide or high draws nothing.
    if (r - l < 1 || btm - t < 1) {
        return;
    }
    const RECT surface = SurfaceRect();
    if (r <= surface.left - 1 || l >= surface.right + 1 || btm <= surface.top - 1 || t >= surface.bottom + 1
        || std::int64_t(r - l) + (btm - t) > 4 * (std::int64_t(surface.right) + surface.bottom + 4)) {
        return; // nothing of it, or too large a frame to be a focus mark, on the surface
    }
    // Every other pixel of the one-pixel frame is inverted.
    std::vector<RECT> dots;
    // The top and bottom rows get every second pixel counted from l. A frame one pixel high gets
    // only the top row.
    for (int x = l; x < r; ++x) {
        if (((x - l) & 1) == 0) {
            dots.push_back({x, t, x + 1, t + 1});
            if (btm - 1 > t) {
                dots.push_back({x, btm - 1, x + 1, btm});
            }
        }
    }
    // The side columns skip both corner rows and dot by the parity of y - t, so with t = 0 the
    // dots are on rows 2, 4 and so on.
    for (int y = t + 1; y < btm - 1; ++y) {
        if (((y - t) & 1) == 0) {
            dots.push_back({l, y, l + 1, y + 1});
            if (r - 1 > l) {
                dots.push_back({r - 1, y, r, y + 1});
            }
        }
    }
    Region area = Region::FromRects(dots);
    if (m_s.clip) {
        area.Combine(*m_s.clip, RGN_AND);
    }
    DoPatBlt(area, DSTINVERT);
}

bool DeviceContext::DrawEdge(RECT& rect, unsigned edge, unsigned flags)
{
    if (m_trace) {
        Trace("DrawEdge " + Points({DevRounded(rect.left, rect.top), DevRounded(rect.right, rect.bottom)}) + " edge "
            + std::to_string(edge) + " flags " + std::to_string(flags));
    }
    // Tracing is off during the inner fills so that only the DrawEdge line appears.
    const bool trace = m_trace;
    m_trace = false;
    // Outer then inner border. Raised: light, then highlight at the top
    // left; dark shadow, then shadow at the bottom right. Sunken: shadow,
    // then dark shadow at the top left; highlight, then light at the bottom
    // right, so that the darkest line is always the innermost of a hollow.
    struct Ring {
        unsigned raised;
        unsigned sunken;
        int raisedTopLeft;
        int raisedBottomRight;
        int sunkenTopLeft;
        int sunkenBottomRight;
    };
    const Ring rings[2] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
    };
    // For each ring present in edge, the bottom and right sides are drawn full length. The top and
    // left sides stop one short of a drawn right or bottom side, so those corners take the
    // bottom-right colour.
    for (const auto& ring : rings) {
        const bool raised = (edge & ring.raised) != 0;
        const bool sunken = (edge & ring.sunken) != 0;
        // When a ring has both its raised and sunken bits set, raised wins.
        if (!raised && !sunken) {
            continue;
        }
        const COLORREF topLeft = GetSysColor(raised ? ring.raisedTopLeft : ring.sunkenTopLeft);
        const COLORREF bottomRight = GetSysColor(raised ? ring.raisedBottomRight : ring.sunkenBottomRight);
        if (flags & BF_BOTTOM) {
            FillSolidRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, bottomRight);
        }
        if (flags & BF_RIGHT) {
            FillSolidRect({rect.right - 1, rect.top, rect.right, rect.bottom}, bottomRight);
        }
        if (flags & BF_TOP) {
            FillSolidRect({rect.left, rect.top, rect.right - ((flags & BF_RIGHT) ? 1 : 0), rect.top + 1}, topLeft);
        }
        if (flags & BF_LEFT) {
            FillSolidRect({rect.left, rect.top, rect.left + 1, rect.bottom - ((flags & BF_BOTTOM) ? 1 : 0)}, topLeft);
        }
        // After each ring, rect shrinks by one on each drawn side, so the inner ring lies inside
        // the outer one and the caller gets the interior back. For example, both rings on all
        // sides turn 0, 0, 10, 10 into 2, 2, 8, 8.
        if (flags & BF_LEFT) {
            ++rect.left;
        }
        if (flags & BF_TOP) {
            ++rect.top;
        }
        if (flags & BF_RIGHT) {
            --rect.right;
        }
        if (flags & BF_BOTTOM) {
            --rect.bottom;
        }
    }
    // The middle is filled only when something remains of the rectangle.
    if ((flags & BF_MIDDLE) && !rect.IsEmpty()) {
        FillSolidRect(rect, GetSysColor(COLOR_BTNFACE));
    }
    m_trace = trace;
    return true;
}

bool DeviceContext::SetPixel(int x, int y, COLORREF color)
{
    const PointD p = DevRounded(x, y);
    if (m_trace) {
        Trace("SetPixel " + Points({p}) + " " + ColorText(color));
    }
    // Visibility is tested with the logical point, and the device-rounded point is drawn.
    if (!PtVisible(x, y)) {
        return false;
    }
    return DoSetPixel(int(p.x), int(p.y), color);
}

COLORREF DeviceContext::GetPixel(int x, int y) const
{
    const Bitmap* b = SurfaceBitmap();
    // Without a surface bitmap there is no pixel to read, and the call returns CLR_INVALID.
    if (!b) {
        return CLR_INVALID;
    }
    const PointD p = DevRounded(x, y);
    return b->GetPixel(int(p.x), int(p.y));
}

// ---- smooth drawing --------------------------------------------------------

int DeviceContext::SetSmoothingMode(int mode)
{
    // Other modes return -1 and leave the state unchanged. Success returns the previous mode.
    if (mode != SMOOTHING_NONE && mode != SMOOTHING_ANTIALIAS) {
        return -1;
    }
    return std::exchange(m_s.smoothing, mode);
}

int DeviceContext::SetPixelOffsetMode(int mode)
{
    // As with smoothing, an unknown mode returns -1 and a valid one returns the previous mode.
    if (mode != PIXELOFFSET_NONE && mode != PIXELOFFSET_HALF) {
        return -1;
    }
    return std::exchange(m_s.pixelOffset, mode);
}

DevicePath DeviceContext::ToDevicePath(const DevicePath& logical, double shift) const
{
    DevicePath out;
    // The point types are copied unchanged, and the points are mapped without rounding and then
    // shifted.
    out.types = logical.types;
    out.points.reserve(logical.points.size());
    for (const auto& p : logical.points) {
        const PointD d = ToDevice(p.x, p.y);
        out.points.push_back({d.x + shift, d.y + shift});
    }
    return out;
}

bool DeviceContext::FillPathD(const DevicePath& path, const Brush& brush, int fillMode)
{
    if (path.IsEmpty()) {
        return false;
    }
    // Fills sample pixel centres at x + 0.5: without the half-pixel offset a
    // fractional coordinate names the centre of its pixel.
    const DevicePath dev = ToDevicePath(path, m_s.pixelOffset == PIXELOFFSET_HALF ? 0.0 : 0.5);
    if (m_trace) {
        Trace("FillPathD " + Points(dev.points) + " brush=" + BrushText(brush) + " smooth "
            + std::to_string(m_s.smoothing));
    }
    // m_smoothCall is set only for the duration of the fill and is cleared right after.
    m_smoothCall = true;
    FillShape(dev, brush, fillMode);
    m_smoothCall = false;
    return true;
}

bool DeviceContext::StrokePathD(const DevicePath& path, const PenD& pen)
{
    if (path.IsEmpty()) {
        return false;
    }
    // Strokes are placed through pixel centres by the back ends already.
    const DevicePath dev = ToDevicePath(path, m_s.pixelOffset == PIXELOFFSET_HALF ? -0.5 : 0.0);
    const XFORM m = LogicalToDevice();
    // This is the same scale as in ResolvePen: the square root of the absolute determinant.
    const double scale = std::sqrt(std::fabs(m.eM11 * m.eM22 - m.eM12 * m.eM21));
    DevicePen d;
    d.color = pen.color;
    // Smoothed strokes may be as thin as 0.01 pixel, and others are at least one pixel. For
    // example, width 0.5 at scale 1 stays 0.5 when smoothed but becomes 1 otherwise.
    d.width = std::max(pen.width * scale, m_s.smoothing == SMOOTHING_ANTIALIAS ? 0.01 : 1.0);
    d.endCap = pen.endCap;
    d.join = pen.join;
    d.miterLimit = pen.miterLimit;
    // Dash entries are multiples of the final device width. For example, 2 and 1 at width 3 give 6
    // and 3.
    for (double v : pen.dashes) {
        d.dashes.push_back(v * d.width);
    }
    if (m_trace) {
        Trace("StrokePathD " + Points(dev.points) + " width " + Num(d.width) + " " + ColorText(pen.color) + " smooth "
            + std::to_string(m_s.smoothing));
    }
    // As in FillPathD, m_smoothCall is set only around the stroke.
    m_smoothCall = true;
    DoStrokePath(dev, d);
    m_smoothCall = false;
    return true;
}

} // namespace pgdi
