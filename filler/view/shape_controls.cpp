/*
 * Draws line, box, oval and polygon controls into a device context, and registers a creator for
 * each of these control kinds. Each DrawContent reads its own props type by dynamic_cast and
 * returns early on a mismatch. It then opens a ShapeScope, which saves the context, clips to the
 * segment band and sets smoothing, and restores the context when the method ends. Page lengths
 * become pixels through ToPixels, multiplied by the site's zoom (boxes use the site's scale
 * instead) and clamped. Colour strings go through ShapeLineColour and ShapeFillBrush, where any
 * text containing "transparent" means nothing is drawn for that part.
 */
#include "filler/view/shape_controls.h"

#include "filler/document/colour.h"
#include "filler/model/control_kinds.h"
#include "filler/model/page.h"
#include "filler/view/control_factory.h"
#include "filler/view/control_site.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Non-finite input becomes 0 and everything else is held to [0, kMaxShapeLength], so NaN or
// negative lengths draw nothing and huge ones stay bounded.
double Clamp(double value)
{
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return std::clamp(value, 0.0, kMaxShapeLength);
}

// A page length in pixels at the screen resolution times the factor.
double ToPixels(const CControl& control, double length, double factor)
{
    // Without props or a page the length is taken as already being in pixels.
    const CPage* page = control.GetProps() ? control.GetProps()->GetPage() : nullptr;
    const double pixels = page ? page->ToPixels(length) : length;
    return Clamp(pixels * factor);
}

double FrameZoom(const CControl& control)
{
    const IControlSite* site = control.GetSite();
    // With no site the zoom is 1, so lengths are unscaled.
    return site ? site->GetZoom() : 1.0;
}

// Only colours whose top byte is zero pass through unchanged; a value with any bit set there
// becomes black.
pgdi::COLORREF Opaque(pgdi::COLORREF colour)
{
    // Names the table does not know draw black.
    return (colour & 0xFF000000u) != 0 ? pgdi::RGB(0, 0, 0) : colour;
}

pgdi::PenD MakePen(pgdi::COLORREF colour, double width)
{
    pgdi::PenD pen;
    pen.color = colour;
    pen.width = width;
    // Flat caps make a stroke stop at its endpoints instead of extending past them, which the
    // arrow cut-backs and box side insets rely on.
    pen.endCap = pgdi::PS_ENDCAP_FLAT;
    return pen;
}

// Fills and outlines a path with the shape's colours, anti-aliased.
void FillAndOutline(pgdi::DeviceContext& dc, const pgdi::DevicePath& path, const QString& fill, const QString& line,
    double width, std::uint32_t join)
{
    if (const auto brush = ShapeFillBrush(fill)) {
        // ALTERNATE leaves areas of a self-crossing polygon covered an even number of times
        // unfilled.
        dc.FillPathD(path, *brush, pgdi::ALTERNATE);
    }
    if (const auto colour = ShapeLineColour(line)) {
        // The outline is at least one pixel wide, so a zero line width still gives a hairline when
        // a line colour is set.
        pgdi::PenD pen = MakePen(*colour, std::max(1.0, width));
        pen.join = join;
        dc.StrokePathD(path, pen);
    }
}

// Prepares the context for a shape: its own state, the band clip, the
// smoothing and the opaque white background of hatches.
class ShapeScope {
public:
    ShapeScope(CControl& control, pgdi::DeviceContext& dc, const QRectF& rect, bool smooth)
        : m_dc(dc)
    {
        // SaveDC must come first so that RestoreDC(-1) in the destructor also undoes the band clip
        // and every mode set below.
        m_dc.SaveDC();
        ClipToSegmentBand(control, dc, rect);
        m_dc.SetSmoothingMode(smooth ? pgdi::SMOOTHING_ANTIALIAS : pgdi::SMOOTHING_NONE);
        m_dc.SetPixelOffsetMode(smooth ? pgdi::PIXELOFFSET_HALF : pgdi::PIXELOFFSET_NONE);
        // An opaque white background paints the gaps between hatch lines white instead of leaving
        // the content underneath visible.
        m_dc.SetBkMode(pgdi::OPAQUE);
        m_dc.SetBkColor(pgdi::RGB(255, 255, 255));
    }
    ~ShapeScope() { m_dc.RestoreDC(-1); }
    ShapeScope(const ShapeScope&) = delete;
    ShapeScope& operator=(const ShapeScope&) = delete;

private:
    pgdi::DeviceContext& m_dc;
};

// The filled arrow head at `tip`, pointing away from `from`: `size` long,
// opening `angle` degrees.
void DrawArrow(
    pgdi::DeviceContext& dc, pgdi::PointD from, pgdi::PointD tip, double size, double angle, pgdi::COLORREF colour)
{
    const double dx = tip.x - from.x;
    const double dy = tip.y - from.y;
    const double length = std::hypot(dx, dy);
    // A zero-length direction would divide by zero below; the negated tests also reject NaN.
    if (!(length > 0) || !(size > 0)) {
        return;
    }
    // This is the half-angle in radians. The clamp keeps tan finite: angle 60 gives a = 30°, so
    // half = size × 0.577, and size 10 gives a base 11.5 wide.
    const double a = std::clamp(angle, 1.0, 179.0) / 2.0 * std::numbers::pi / 180.0;
    const double half = std::min(size * std::tan(a), kMaxShapeLength);
    const double ux = dx / length;
    const double uy = dy / length;
    // The base lies `size` back from the tip along the line, and the two corners are offset from
    // it along the perpendicular (-uy, ux).
    const pgdi::PointD base {tip.x - ux * size, tip.y - uy * size};
    pgdi::DevicePath head;
    head.MoveTo(tip);
    head.LineTo({base.x - uy * half, base.y + ux * half});
    head.LineTo({base.x + uy * half, base.y - ux * half});
    head.CloseFigure();
    dc.FillPathD(head, pgdi::CreateSolidBrush(colour), pgdi::WINDING);
}

} // namespace

std::optional<pgdi::COLORREF> ShapeLineColour(const QString& text)
{
    // The keyword may appear anywhere in the text.
    if (text.contains(u"transparent")) {
        return std::nullopt;
    }
    return Opaque(ParseColorValue(text));
}

std::optional<pgdi::Brush> ShapeFillBrush(const QString& text)
{
    if (text.contains(u"transparent")) {
        return std::nullopt;
    }
    // The first style name found in the text wins. A hatch with no known name falls back to
    // forward diagonal. Hatches are always black, whatever colour the text gives.
    if (text.contains(u"Hatch")) {
        static const std::pair<const char16_t*, int> kStyles[] = {
            {u"HatchStyleDiagonalCross", pgdi::HS_DIAGCROSS},
            {u"HatchStyleCross", pgdi::HS_CROSS},
            {u"HatchStyleBackwardDiagonal", pgdi::HS_BDIAGONAL},
            {u"HatchStyleHorizontal", pgdi::HS_HORIZONTAL},
            {u"HatchStyleVertical", pgdi::HS_VERTICAL},
        };
        int hatch = pgdi::HS_FDIAGONAL;
        for (const auto& [name, style] : kStyles) {
            if (text.contains(QString::fromUtf16(name))) {
                hatch = style;
                break;
            }
        }
        return pgdi::CreateHatchBrush(hatch, pgdi::RGB(0, 0, 0));
    }
    return pgdi::CreateSolidBrush(Opaque(ParseColorValue(text)));
}

void CLineControl::DrawContent(pgdi::DeviceContext& dc, const QRectF& rect)
{
    const auto* props = dynamic_cast<const CLineControlProps*>(GetProps());
    if (!props) {
        return;
    }
    // The line is drawn without anti-aliasing.
    ShapeScope scope(*this, dc, rect, false);
    const double zoom = FrameZoom(*this);
    const double w = ToPixels(*this, props->m_lineWidth, zoom);
    const auto colour = ShapeLineColour(props->m_lineColor);
    // Zero width, including NaN clamped to 0, draws nothing; this also keeps the division by w
    // below safe.
    if (!colour || w == 0.0) {
        return;
    }
    pgdi::PenD pen = MakePen(*colour, w);
    const double d = ToPixels(*this, props->m_dashSize, zoom);
    const double g = ToPixels(*this, props->m_gapSize, zoom);
    // A dash period of 0 draws solid.
    if (props->m_dashed && d + g > 0) {
        // Dash and gap are set as multiples of the pen width: d = 6, g = 3, w = 2 gives {3, 1.5}.
        pen.dashes = {d / w, g / w};
    }
    const double s = ToPixels(*this, props->m_startArrowSize, zoom);
    const double e = ToPixels(*this, props->m_endArrowSize, zoom);
    // The line runs diagonally from the rect's origin to its opposite corner.
    pgdi::PointD start {rect.x(), rect.y()};
    pgdi::PointD end {rect.x() + rect.width(), rect.y() + rect.height()};
    const double length = std::hypot(end.x - start.x, end.y - start.y);
    // The line stops where an arrow head begins.
    pgdi::PointD lineStart = start;
    pgdi::PointD lineEnd = end;
    if (length > 0) {
        const double ux = (end.x - start.x) / length;
        const double uy = (end.y - start.y) / length;
        // The start cut takes up to the whole length and the end cut only what remains, so the two
        // never overlap. For example, length 10, s = 8 and e = 5 give cuts of 8 and 2, so no
        // stroke is drawn but both heads are.
        const double cutStart = s > 0 ? std::min(s, length) : 0.0;
        const double cutEnd = e > 0 ? std::min(e, length - cutStart) : 0.0;
        lineStart = {start.x + ux * cutStart, start.y + uy * cutStart};
        lineEnd = {end.x - ux * cutEnd, end.y - uy * cutEnd};
    }
    if (std::hypot(lineEnd.x - lineStart.x, lineEnd.y - lineStart.y) > 0) {
        pgdi::DevicePath path;
        path.MoveTo(lineStart);
        path.LineTo(lineEnd);
        dc.StrokePathD(path, pen);
    }
    if (s > 0) {
        // The start head points at `start`, so its direction comes from `end`.
        DrawArrow(dc, end, start, s, props->m_startArrowAngle, *colour);
    }
    if (e > 0) {
        DrawArrow(dc, start, end, e, props->m_endArrowAngle, *colour);
    }
}

void CBoxControl::DrawContent(pgdi::DeviceContext& dc, const QRectF& rect)
{
    const auto* props = dynamic_cast<const CBoxControlProps*>(GetProps());
    const IControlSite* site = GetSite();
    if (!props || !site) {
        return;
    }
    ShapeScope scope(*this, dc, rect, false);
    // Box lengths use the site's scale rather than its zoom, which is why a site is required here.
    const double scale = site->GetScale();
    const double X = rect.x();
    const double Y = rect.y();
    const double W = rect.width();
    const double H = rect.height();
    const double l = ToPixels(*this, props->m_frame.m_left, scale);
    const double t = ToPixels(*this, props->m_frame.m_top, scale);
    const double r = ToPixels(*this, props->m_frame.m_right, scale);
    const double b = ToPixels(*this, props->m_frame.m_bottom, scale);
    // Radii larger than half the box would cross.
    const double maxRadius = std::max(0.0, std::min(W, H) / 2.0);
    const double tl = std::min(ToPixels(*this, props->m_corners.m_topLeft, scale), maxRadius);
    const double tr = std::min(ToPixels(*this, props->m_corners.m_topRight, scale), maxRadius);
    const double br = std::min(ToPixels(*this, props->m_corners.m_bottomRight, scale), maxRadius);
    const double bl = std::min(ToPixels(*this, props->m_corners.m_bottomLeft, scale), maxRadius);

    const auto colour = ShapeLineColour(props->m_lineColor);
    // Where a side ends at a corner: R − 1 inside a rounded corner, else
    // past the corner by half the adjacent side's width less 0.5.
    auto inset = [](double radius, double adjacent) { return radius > 0 ? radius - 1 : -(adjacent / 2 - 0.5); };
    if (colour) {
        auto side = [&](double width, pgdi::PointD from, pgdi::PointD to) {
            if (width > 0) {
                pgdi::DevicePath path;
                path.MoveTo(from);
                path.LineTo(to);
                dc.StrokePathD(path, MakePen(*colour, width));
            }
        };
        // For example, tl = 0 and t = 4 give inset -1.5, so the left side starts 1.5 above Y and
        // covers the half of the top stroke that lies outside the box.
        side(l, {X, Y + inset(tl, t)}, {X, Y + H - inset(bl, b)});
        side(r, {X + W, Y + inset(tr, t)}, {X + W, Y + H - inset(br, b)});
        side(t, {X + inset(tl, l), Y}, {X + W - inset(tr, r), Y});
        side(b, {X + inset(bl, l), Y + H}, {X + W - inset(br, r), Y + H});
    }

    // outer, inner and interior are AddArc arguments: x, y, width, height, start angle and sweep
    // in degrees. innerPoint is where the two side strokes' inner edges meet.
    struct Corner {
        double radius;
        double horizontal; // width of the horizontal side at the corner
        double vertical;
        std::array<double, 6> outer;
        std::array<double, 6> inner;
        std::array<double, 6> interior;
        pgdi::PointD innerPoint;
        pgdi::PointD lineA; // the closing line (horizontal side wider)
        pgdi::PointD lineB;
        pgdi::PointD lineC; // the closing line (vertical side wider)
        pgdi::PointD lineD;
    };
    // Corners are listed top-left, bottom-left, bottom-right, top-right, so the interior path
    // below visits them in order around the box. For tl = 10 and l = t = 2, the outer arc's box is
    // 22×22 at (X-1, Y-1) and the inner one is 18×18 at (X+1, Y+1).
    const Corner corners[] = {
        {tl, t, l, {X - l / 2, Y - t / 2, 2 * tl + l, 2 * tl + t, 180, 90},
            {X + l / 2, Y + t / 2, 2 * tl - l, 2 * tl - t, -90, -90},
            {X + l, Y + t, 2 * (tl - l), 2 * (tl - t), -90, -90}, {X + l, Y + t}, {X + tl, Y + t / 2},
            {X + l / 2, Y + t / 2}, {X + l / 2, Y + t / 2}, {X + l / 2, Y + tl}},
        {bl, b, l, {X - l / 2, Y + H - 2 * bl - b / 2, 2 * bl + l, 2 * bl + b, 90, 90},
            {X + l / 2, Y + H - 2 * bl + b / 2, 2 * bl - l, 2 * bl - b, 180, -90},
            {X + l, Y + H - 2 * bl + b, 2 * (bl - l), 2 * (bl - b), 180, -90}, {X + l, Y + H - b},
            {X + l / 2, Y + H - b / 2}, {X + bl, Y + H - b / 2}, {X + l / 2, Y + H - bl}, {X + l / 2, Y + H - b / 2}},
        {br, b, r, {X + W - 2 * br - r / 2, Y + H - 2 * br - b / 2, 2 * br + r, 2 * br + b, 0, 90},
            {X + W - 2 * br + r / 2, Y + H - 2 * br + b / 2, 2 * br - r, 2 * br - b, 90, -90},
            {X + W - 2 * br + r, Y + H - 2 * br + b, 2 * (br - r), 2 * (br - b), 90, -90}, {X + W - r, Y + H - b},
            {X + W - br, Y + H - b / 2}, {X + W - r / 2, Y + H - b / 2}, {X + W - r / 2, Y + H - b / 2},
            {X + W - r / 2, Y + H - br}},
        {tr, t, r, {X + W - 2 * tr - r / 2, Y - t / 2, 2 * tr + r, 2 * tr + t, 270, 90},
            {X + W - 2 * tr + r / 2, Y + t / 2, 2 * tr - r, 2 * tr - t, 0, -90},
            {X + W - 2 * tr + r, Y + t, 2 * (tr - r), 2 * (tr - t), 0, -90}, {X + W - r, Y + t},
            {X + W - r / 2, Y + t / 2}, {X + W - tr, Y + t / 2}, {X + W - r / 2, Y + tr}, {X + W - r / 2, Y + t / 2}},
    };
    bool hadInner[4] = {};
    for (int i = 0; i < 4; ++i) {
        const Corner& c = corners[i];
        const auto& o = c.outer;
        const auto& n = c.inner;
        // An inner arc exists only when the radius exceeds half of both side widths. This is
        // recorded even without a line colour, because the fill uses it.
        hadInner[i] = n[2] > 0 && n[3] > 0;
        if (!colour) {
            continue;
        }
        pgdi::DevicePath ring;
        // A corner with zero radius and a zero-width side has no outer arc to draw.
        if (!(o[2] > 0 && o[3] > 0)) {
            continue;
        }
        ring.AddArc(o[0], o[1], o[2], o[3], o[4], o[5]);
        // The inner arc is swept backwards so that the two arcs enclose the band between them.
        if (hadInner[i]) {
            ring.AddArc(n[0], n[1], n[2], n[3], n[4], n[5]);
        } else if (c.horizontal >= c.vertical) {
            ring.LineTo(c.lineA);
            ring.LineTo(c.lineB);
        } else {
            ring.LineTo(c.lineC);
            ring.LineTo(c.lineD);
        }
        ring.CloseFigure();
        dc.FillPathD(ring, pgdi::CreateSolidBrush(*colour), pgdi::WINDING);
    }

    if (const auto brush = ShapeFillBrush(props->m_fillColor)) {
        pgdi::DevicePath interior;
        bool first = true;
        for (int i = 0; i < 4; ++i) {
            const Corner& c = corners[i];
            const auto& a = c.interior;
            // Where a corner is rounded and has an inner arc, the fill follows that arc; otherwise
            // it cuts straight to the inner corner of the strokes.
            if (c.radius > 0 && hadInner[i] && a[2] > 0 && a[3] > 0) {
                if (first) {
                    // An arc joins an open figure with a line; start one.
                    const double cx = a[0] + a[2] / 2;
                    const double cy = a[1] + a[3] / 2;
                    const double angle = a[4] * std::numbers::pi / 180.0;
                    // This is the arc's start point. For the top-left corner the start angle is
                    // -90°, which gives (cx, cy - height/2), the top of the ellipse.
                    interior.MoveTo({cx + a[2] / 2 * std::cos(angle), cy + a[3] / 2 * std::sin(angle)});
                }
                interior.AddArc(a[0], a[1], a[2], a[3], a[4], a[5]);
            } else if (first) {
                interior.MoveTo(c.innerPoint);
            } else {
                interior.LineTo(c.innerPoint);
            }
            first = false;
        }
        interior.CloseFigure();
        dc.FillPathD(interior, *brush, pgdi::ALTERNATE);
    }
}

void COvalControl::DrawContent(pgdi::DeviceContext& dc, const QRectF& rect)
{
    const auto* props = dynamic_cast<const COvalControlProps*>(GetProps());
    // Empty or NaN extents draw nothing, since the ellipse needs a positive box.
    if (!props || !(rect.width() > 0) || !(rect.height() > 0)) {
        return;
    }
    ShapeScope scope(*this, dc, rect, true);
    pgdi::DevicePath path;
    path.AddArc(rect.x(), rect.y(), rect.width(), rect.height(), 0, 360);
    path.CloseFigure();
    FillAndOutline(dc, path, props->m_fillColor, props->m_lineColor,
        ToPixels(*this, props->m_lineWidth, FrameZoom(*this)), pgdi::PS_JOIN_MITER);
}

void CPolygonControl::DrawContent(pgdi::DeviceContext& dc, const QRectF& rect)
{
    const auto* props = dynamic_cast<const CPolygonControlProps*>(GetProps());
    if (!props || props->m_points.empty()) {
        return;
    }
    ShapeScope scope(*this, dc, rect, true);
    pgdi::DevicePath path;
    bool first = true;
    for (const QPointF& p : props->m_points) {
        // Points are fractions of the rect: (0.5, 0) maps to the middle of the top edge.
        const pgdi::PointD point {rect.x() + rect.width() * p.x(), rect.y() + rect.height() * p.y()};
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
            // Non-finite points are dropped. If every point is dropped, the path stays empty and
            // nothing is drawn.
            continue;
        }
        if (first) {
            path.MoveTo(point);
        } else {
            path.LineTo(point);
        }
        first = false;
    }
    if (path.IsEmpty()) {
        return;
    }
    path.CloseFigure();
    FillAndOutline(dc, path, props->m_fillColor, props->m_lineColor,
        ToPixels(*this, props->m_lineWidth, FrameZoom(*this)), pgdi::PS_JOIN_BEVEL);
}

// Each creator ignores its site, props and creation arguments, and only builds a new control of
// the matching class.
void RegisterShapeControls()
{
    RegisterControlCreator(kControlLine, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::unique_ptr<CControl>(std::make_unique<CLineControl>());
    });
    RegisterControlCreator(kControlBox, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::unique_ptr<CControl>(std::make_unique<CBoxControl>());
    });
    RegisterControlCreator(kControlOval, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::unique_ptr<CControl>(std::make_unique<COvalControl>());
    });
    RegisterControlCreator(kControlPolygon, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::unique_ptr<CControl>(std::make_unique<CPolygonControl>());
    });
}
