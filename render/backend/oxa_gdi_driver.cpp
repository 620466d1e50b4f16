/*
 * Draws document elements onto a device context. Each element's logical coordinates are turned by
 * the rotation, shifted by the origin, scaled by the factors and offset, and kept within ±2^28
 * device units. The clip region and miter limit the caller had are recorded once per context and
 * put back at page end, on a context switch and on destruction, while DcState and TextState
 * restore pens, brushes, fonts and text settings per operation. Path and clip work is charged to
 * step budgets first; when a budget is refused, the clip is emptied so that nothing more is drawn.
 * Boxes are drawn by three routes: uniform shapes, square corners with mixed borders, and Bézier
 * outlines.
 */
#include "render/backend/oxa_gdi_driver.h"

#include "render/backend/oxa_barcode_output.h"

#include "render/base/oxa_string.h"
#include "render/document/elements/oxa_box.h"
#include "render/document/elements/oxa_inline.h"
#include "render/document/elements/oxa_line.h"
#include "render/document/elements/oxa_oval.h"
#include "render/document/elements/oxa_polygon.h"
#include "render/document/resources/oxa_typeface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Device coordinates stay within the device context's own range; a value
// that is not a number maps to 0.
constexpr double kMaxDevice = 1 << 28;

// v == v is false only for NaN, which maps to 0; other values are clamped, then truncated toward
// zero.
int Saturate(double v)
{
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int>(std::trunc(std::clamp(v, -kMaxDevice, kMaxDevice)));
}

// The sum is formed in 64 bits so that a large offset cannot overflow int before it is clamped.
int AddOffset(int v, int32_t offset)
{
    return static_cast<int>(std::clamp<int64_t>(int64_t(v) + offset, -int64_t(kMaxDevice), int64_t(kMaxDevice)));
}

bool IsTransparent(const OxaColor& color)
{
    return color.GetModel() == OxaColor::kTransparent;
}

// Puts back the pen, brush, font, text settings, fill mode and brush origin
// that an operation changed.
class DcState {
public:
    // Captures the state before the operation selects anything; the destructor runs when the
    // caller's scope ends, after the drawing.
    explicit DcState(pgdi::DeviceContext& dc)
        : m_dc(dc)
        , m_pen(dc.GetCurrentPen())
        , m_brush(dc.GetCurrentBrush())
        , m_fillMode(dc.GetPolyFillMode())
        , m_brushOrg(dc.GetBrushOrg())
    {
    }
    ~DcState()
    {
        // The saved pen and brush are reselected, which also releases the temporary objects the
        // operation selected.
        m_dc.SelectObject(m_pen);
        m_dc.SelectObject(m_brush);
        // The fill mode and brush origin are reset only when they differ from the saved ones.
        if (m_dc.GetPolyFillMode() != m_fillMode) {
            m_dc.SetPolyFillMode(m_fillMode);
        }
        const pgdi::POINT org = m_dc.GetBrushOrg();
        if (org.x != m_brushOrg.x || org.y != m_brushOrg.y) {
            m_dc.SetBrushOrgEx(m_brushOrg.x, m_brushOrg.y);
        }
    }
    DcState(const DcState&) = delete;
    DcState& operator=(const DcState&) = delete;

private:
    pgdi::DeviceContext& m_dc;
    pgdi::Pen m_pen;
    pgdi::Brush m_brush;
    int m_fillMode;
    pgdi::POINT m_brushOrg;
};

// Keeps the font, text colour, alignment and background mode that DrawString and DrawTextRun
// change, and reselects them in its destructor.
class TextState {
public:
    explicit TextState(pgdi::DeviceContext& dc)
        : m_dc(dc)
        , m_font(dc.GetCurrentFont())
        , m_color(dc.GetTextColor())
        , m_align(dc.GetTextAlign())
        , m_bkMode(dc.GetBkMode())
    {
    }
    ~TextState()
    {
        m_dc.SelectObject(m_font);
        m_dc.SetTextColor(m_color);
        m_dc.SetTextAlign(m_align);
        m_dc.SetBkMode(m_bkMode);
    }
    TextState(const TextState&) = delete;
    TextState& operator=(const TextState&) = delete;

private:
    pgdi::DeviceContext& m_dc;
    pgdi::LOGFONT m_font;
    pgdi::COLORREF m_color;
    unsigned m_align;
    int m_bkMode;
};

struct Pt {
    double x;
    double y;
};

// One rounded corner of a box outline between its point H on the
// horizontal edge and V on the vertical edge; hx and vy point from the
// corner into the box. A convex corner has its control points half way
// between the corner and H and V; a concave one has them at H and V moved
// inward by kx and ky.
struct Corner {
    // c is the corner point of the bounding rectangle, rx and ry the radii along x and y, and kx
    // and ky the inward offsets of a concave corner's control points.
    Pt c;
    double hx;
    double vy;
    double rx;
    double ry;
    bool concave;
    double kx;
    double ky;
    Pt H() const { return {c.x + hx * rx, c.y}; }
    Pt V() const { return {c.x, c.y + vy * ry}; }
    // For example, a convex corner at (0, 0) with hx = vy = 1 and r = 4 has H at (4, 0), V at (0,
    // 4) and control points at (2, 0) and (0, 2).
    Pt ControlH() const { return concave ? Pt {c.x + hx * rx, c.y + vy * ky} : Pt {c.x + hx * rx / 2, c.y}; }
    Pt ControlV() const { return concave ? Pt {c.x + hx * kx, c.y + vy * ry} : Pt {c.x, c.y + vy * ry / 2}; }
};

} // namespace

OxaGDIDriver::OxaGDIDriver(pgdi::DeviceContext* dc)
{
    // Goes through SetDeviceContext so that the given context's clip and miter limit are recorded
    // as the caller's.
    SetDeviceContext(dc);
}

OxaGDIDriver::~OxaGDIDriver()
{
    // The clip is put back only if the driver changed it, and the miter limit only if it now
    // differs.
    if (m_dc && m_callerKnown) {
        RestoreCallerClip();
        if (m_dc->GetMiterLimit() != m_callerMiterLimit) {
            m_dc->SetMiterLimit(m_callerMiterLimit);
        }
    }
}

void OxaGDIDriver::SetDeviceContext(pgdi::DeviceContext* dc)
{
    // The old context gets its caller state back only when a different context replaces it;
    // passing the same one again records its current clip and miter limit as the caller's.
    if (m_dc && m_callerKnown && dc != m_dc) {
        RestoreCallerClip();
        m_dc->SetMiterLimit(m_callerMiterLimit);
    }
    m_dc = dc;
    m_callerKnown = false;
    m_clipChanged = false;
    RememberCaller();
}

void OxaGDIDriver::RememberCaller()
{
    // Runs at most once per context: BeginPage and DrawClipPath call it again, but the first
    // recording is kept.
    if (!m_dc || m_callerKnown) {
        return;
    }
    m_callerClip = m_dc->GetClipRgn();
    m_callerMiterLimit = m_dc->GetMiterLimit();
    m_callerKnown = true;
}

void OxaGDIDriver::RestoreCallerClip()
{
    if (!m_clipChanged) {
        return;
    }
    // The flag is cleared first, so a second call does nothing until the clip is changed again.
    m_clipChanged = false;
    if (m_callerClip) {
        m_dc->SelectClipRgn(&*m_callerClip);
    } else {
        // No caller clip was recorded, so clipping is removed entirely.
        m_dc->SelectClipRgn(nullptr);
    }
}

void OxaGDIDriver::SetFactorsForDevice(const pgdi::DeviceContext* dc, double scale)
{
    if (!dc) {
        return;
    }
    // Logical units are points, 72 per inch; for example, 300 dpi at scale 1 gives about 4.1667
    // device units per point.
    SetFactors(dc->GetDeviceCaps(pgdi::LOGPIXELSX) / 72.0 * scale, dc->GetDeviceCaps(pgdi::LOGPIXELSY) / 72.0 * scale);
}

pgdi::POINT OxaGDIDriver::Map(double x, double y, bool rotate) const
{
    // Rotation is about the logical origin and is applied before the origin shift; callers pass
    // false where they need the unturned position, as boxes and ovals do.
    if (rotate && m_rotationRadians != 0.0) {
        const double rx = x * m_rotationCos - y * m_rotationSin;
        const double ry = x * m_rotationSin + y * m_rotationCos;
        x = rx;
        y = ry;
    }
    pgdi::POINT p;
    // Adding 0.5 and truncating rounds halves up for non-negative values; for example, 2.5 maps to
    // 3.
    p.x = AddOffset(Saturate((x + GetOriginX()) * GetFactorX() + 0.5), m_offsetX);
    p.y = AddOffset(Saturate((y + GetOriginY()) * GetFactorY() + 0.5), m_offsetY);
    return p;
}

int OxaGDIDriver::DeviceWidth(double width) const
{
    // Rounds like Map but never returns a negative width.
    return std::max(0, Saturate(GetFactorX() * width + 0.5));
}

void OxaGDIDriver::SetRotation(double degrees)
{
    OxaSurfaceDriver::SetRotation(degrees);
    // Sine and cosine are cached so that Map does not recompute them for every point.
    m_rotationRadians = OxaDegreesToRadians(degrees);
    m_rotationSin = std::sin(m_rotationRadians);
    m_rotationCos = std::cos(m_rotationRadians);
}

void OxaGDIDriver::SetMiterLimit(double limit)
{
    // An unchanged limit skips the device call; without a context, only the base state is updated.
    if (limit == GetMiterLimit()) {
        return;
    }
    OxaSurfaceDriver::SetMiterLimit(limit);
    if (m_dc) {
        m_dc->SetMiterLimit(limit);
    }
}

pgdi::Pen OxaGDIDriver::StrokePen(int deviceWidth, bool flatMiter) const
{
    const OxaColor& color = GetStrokeColorValue();
    if (IsTransparent(color)) {
        return pgdi::StockPen(pgdi::NULL_PEN);
    }
    std::vector<std::uint32_t> dashes;
    bool anyDash = false;
    for (const double value : GetDash().GetValues()) {
        // Each dash length is scaled like a width; for example, {3, 2} at factor 4.1667 becomes
        // {13, 8}.
        const int entry = std::max(0, Saturate(value * GetFactorX() + 0.5));
        anyDash = anyDash || entry > 0;
        dashes.push_back(static_cast<std::uint32_t>(entry));
    }
    // If every entry rounds to 0, the dashes are dropped and the pen is solid.
    if (!anyDash) {
        dashes.clear();
    }
    std::uint32_t style = pgdi::PS_GEOMETRIC | (dashes.empty() ? pgdi::PS_SOLID : pgdi::PS_USERSTYLE);
    // flatMiter forces flat caps and miter joins, which is what boxes and ovals use.
    const int32_t cap = flatMiter ? 0 : GetLineCap();
    const int32_t join = flatMiter ? 0 : GetLineJoin();
    style |= cap == 1 ? pgdi::PS_ENDCAP_ROUND : cap == 2 ? pgdi::PS_ENDCAP_SQUARE : pgdi::PS_ENDCAP_FLAT;
    style |= join == 1 ? pgdi::PS_JOIN_ROUND : join == 2 ? pgdi::PS_JOIN_BEVEL : pgdi::PS_JOIN_MITER;
    // The pen is at least one device unit wide, so a hairline still shows.
    return pgdi::ExtCreatePen(style, std::max(1, deviceWidth), color.GetColorRef(), dashes);
}

pgdi::Brush OxaGDIDriver::SolidBrush(const OxaColor& color) const
{
    if (IsTransparent(color)) {
        return pgdi::StockBrush(pgdi::NULL_BRUSH);
    }
    return pgdi::CreateSolidBrush(color.GetColorRef());
}

pgdi::Brush OxaGDIDriver::FillBrush()
{
    const OxaColor& color = GetFillColorValue();
    // Any model other than hatch goes to a solid brush, which is the null brush for transparent
    // colours.
    if (color.GetModel() != OxaColor::kHatch) {
        return SolidBrush(color);
    }
    static const int styles[] = {pgdi::HS_HORIZONTAL, pgdi::HS_VERTICAL, pgdi::HS_BDIAGONAL, pgdi::HS_FDIAGONAL,
        pgdi::HS_CROSS, pgdi::HS_DIAGCROSS};
    const int32_t kind = color.GetHatchStyle();
    // Hatch styles 1 to 6 index the table; any other value fills nothing.
    if (kind < 1 || kind > 6) {
        return pgdi::StockBrush(pgdi::NULL_BRUSH);
    }
    // The brush origin is set to the device position of logical (0, 0), so hatch lines stay fixed
    // to the element rather than the page; the callers' DcState puts the origin back.
    pgdi::POINT org = Map(0.0, 0.0);
    m_dc->LPtoDP(&org, 1);
    m_dc->SetBrushOrgEx(org.x, org.y);
    return pgdi::CreateHatchBrush(styles[kind - 1], pgdi::RGB(0, 0, 0));
}

void OxaGDIDriver::BeginPage()
{
    RememberCaller();
    OxaSurfaceDriver::BeginPage();
}

void OxaGDIDriver::EndPage()
{
    // m_clipChanged is forced on so that RestoreCallerClip really selects the caller's clip.
    if (m_clipActive && m_dc) {
        m_clipChanged = true;
        RestoreCallerClip();
        m_clipActive = false;
    }
}

void OxaGDIDriver::LineTo(const OxaPoint& point)
{
    if (m_dc) {
        DcState state(*m_dc);
        // The line runs from the current point; MoveTo below advances it even when there is no
        // context.
        const pgdi::POINT from = Map(GetCurrentX(), GetCurrentY());
        const pgdi::POINT to = Map(point.x.value, point.y.value);
        m_dc->SelectObject(StrokePen(DeviceWidth(GetLineWidth()), false));
        m_dc->MoveToEx(from.x, from.y);
        m_dc->LineTo(to.x, to.y);
    }
    MoveTo(point.x.value, point.y.value);
}

bool OxaGDIDriver::DrawLine(OxaLine* line)
{
    if (!m_dc) {
        return true;
    }
    const bool clipped = line->GetClip();
    // When the clip budget is refused, the clip is emptied and the line is skipped, but the call
    // still counts as handled.
    if (clipped && !TakeClipSteps(0)) {
        return true;
    }
    if (clipped) {
        // SaveDC and RestoreDC bracket the clip, so the line's box does not stay in the context's
        // clip.
        m_dc->SaveDC();
        double x0 = std::min(0.0, line->GetWidth().value);
        double x1 = std::max(0.0, line->GetWidth().value);
        double y0 = std::min(0.0, line->GetHeight().value);
        double y1 = std::max(0.0, line->GetHeight().value);
        // A horizontal or vertical line's box has no area: it is widened by
        // half the line's width so that the line stays visible.
        const double half = std::fabs(line->GetLineWidth().value) / 2.0;
        // For example, a horizontal line of width 10 and line width 2 gets the box y from -1 to 1.
        if (y0 == y1) {
            y0 -= half;
            y1 += half;
        }
        if (x0 == x1) {
            x0 -= half;
            x1 += half;
        }
        const pgdi::POINT a = Map(x0, y0, false);
        const pgdi::POINT b = Map(x1, y1, false);
        m_dc->BeginPath();
        m_dc->Rectangle(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        m_dc->EndPath();
        // The box is intersected with the current clip, so it can only narrow it.
        m_dc->SelectClipPath(pgdi::RGN_AND);
    }
    OxaSurfaceDriver::DrawLine(line);
    if (clipped) {
        m_dc->RestoreDC(-1);
    }
    return true;
}

bool OxaGDIDriver::DrawOval(OxaOval* oval)
{
    // The style is stored even without a context, so the driver's state matches the element either
    // way.
    SetStrokeColor(&oval->GetStrokeColor());
    SetFillColor(&oval->GetFillColor());
    SetLineWidth(oval->GetBorder().value);
    SetDash(oval->GetDashList());
    SetLineCap(oval->GetCap());
    SetLineJoin(0);
    SetMiterLimit(10.0);
    if (!m_dc) {
        return true;
    }
    const double h = GetLineWidth() / 2.0;
    // The bounding box is inset by half the line width, so the pen centred on the outline stays
    // inside the element's box.
    const pgdi::POINT a = Map(h, h, false);
    const pgdi::POINT b = Map(h + oval->GetWidth().value, h + oval->GetHeight().value, false);
    DcState state(*m_dc);
    m_dc->SelectObject(FillBrush());
    m_dc->SelectObject(StrokePen(DeviceWidth(GetLineWidth()), true));
    // The right and bottom are widened by one because GDI leaves the right and bottom edge of a
    // bounding rectangle out.
    m_dc->Ellipse(a.x, a.y, b.x + 1, b.y + 1);
    return true;
}

template <typename Points> bool OxaGDIDriver::TakeEdgeRows(const Points& points)
{
    int64_t rows = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        // The cost is the sum of vertical distances between successive points; for example, y
        // values 0, 100 and 40 give 160 rows, then divided by kEdgeRowsPerPoint.
        rows += std::abs(int64_t(points[i].y) - int64_t(points[i - 1].y));
    }
    return TakePathPoints(rows / kEdgeRowsPerPoint);
}

bool OxaGDIDriver::DrawPolygon(OxaPolygon* polygon)
{
    const OxaPointList& points = polygon->GetPoints();
    if (points.GetCount() < 2) {
        return false;
    }
    SetStrokeColor(&polygon->GetStrokeColor());
    SetFillColor(&polygon->GetFillColor());
    SetLineCap(polygon->GetCap());
    SetLineJoin(polygon->GetJoin());
    SetMiterLimit(polygon->GetMiter().value);
    SetDash(polygon->GetDashList());
    SetLineWidth(polygon->GetLineWidth().value);
    if (!m_dc) {
        return true;
    }
    std::vector<pgdi::POINT> device;
    device.reserve(static_cast<size_t>(points.GetCount()));
    for (auto* node = points.First(); node != points.End(); node = node->next) {
        device.push_back(Map(node->value.x.value, node->value.y.value));
    }
    // A refused budget skips drawing but still reports the element as handled.
    if (!TakeEdgeRows(device)) {
        return true;
    }
    DcState state(*m_dc);
    m_dc->SelectObject(FillBrush());
    const int fillMode = polygon->GetFillMode() == kOxaFillWinding ? pgdi::WINDING : pgdi::ALTERNATE;
    const int count = static_cast<int>(device.size());
    // A closed outline of three or more points is filled and stroked in one Polygon call.
    if (polygon->IsClosed() && count > 2) {
        m_dc->SelectObject(StrokePen(DeviceWidth(GetLineWidth()), false));
        m_dc->SetPolyFillMode(fillMode);
        m_dc->Polygon(device.data(), count);
        return true;
    }
    if (!IsTransparent(GetFillColorValue())) {
        // An open outline is filled as if closed, with no pen, and then stroked as a polyline so
        // that the closing edge is not drawn.
        m_dc->SelectObject(pgdi::StockPen(pgdi::NULL_PEN));
        m_dc->SetPolyFillMode(fillMode);
        m_dc->Polygon(device.data(), count);
    }
    m_dc->SelectObject(StrokePen(DeviceWidth(GetLineWidth()), false));
    m_dc->Polyline(device.data(), count);
    return true;
}

bool OxaGDIDriver::AddNodesToPath(const OxaNodeList& nodes, bool takeEdgeRows)
{
    std::vector<std::pair<pgdi::POINT, int32_t>> device;
    std::vector<pgdi::POINT> outline;
    device.reserve(static_cast<size_t>(nodes.GetCount()));
    outline.reserve(static_cast<size_t>(nodes.GetCount()));
    for (auto* node = nodes.First(); node != nodes.End(); node = node->next) {
        // All points are mapped before any path command is issued, so a refused budget leaves the
        // path empty for the caller to abort.
        device.emplace_back(Map(node->value.x.value, node->value.y.value), node->value.kind);
        outline.push_back(device.back().first);
    }
    if (takeEdgeRows && !TakeEdgeRows(outline)) {
        return false;
    }
    for (size_t i = 0; i < device.size(); ++i) {
        const pgdi::POINT p = device[i].first;
        switch (device[i].second) {
        case kOxaNodeMove:
            m_dc->MoveToEx(p.x, p.y);
            break;
        case kOxaNodeLine:
            m_dc->LineTo(p.x, p.y);
            break;
        case kOxaNodeClose:
            m_dc->CloseFigure();
            break;
        case kOxaNodeBezier:
            // A Bézier node uses itself and the next two nodes as one segment; an incomplete
            // segment at the end is dropped, and unknown kinds are ignored.
            if (i + 2 < device.size()) {
                const pgdi::POINT bezier[3] = {p, device[i + 1].first, device[i + 2].first};
                m_dc->PolyBezierTo(bezier, 3);
                i += 2;
            }
            break;
        default:
            break;
        }
    }
    // Returns false only when the budget was refused.
    return true;
}

bool OxaGDIDriver::DrawPath(OxaPath* path)
{
    const OxaNodeList& nodes = path->GetNodes();
    if (nodes.GetCount() < 2) {
        return false;
    }
    SetStrokeColor(&path->GetStrokeColor());
    SetFillColor(&path->GetFillColor());
    SetLineCap(path->GetCap());
    SetLineJoin(path->GetJoin());
    SetMiterLimit(path->GetMiter().value);
    SetDash(path->GetDashList());
    SetLineWidth(path->GetLineWidth().value);
    if (!m_dc) {
        return true;
    }
    DcState state(*m_dc);
    m_dc->SelectObject(FillBrush());
    m_dc->SelectObject(StrokePen(DeviceWidth(GetLineWidth()), false));
    m_dc->SetPolyFillMode(path->GetFillMode() == kOxaFillWinding ? pgdi::WINDING : pgdi::ALTERNATE);
    m_dc->BeginPath();
    // AbortPath discards the open path bracket when the points were refused.
    if (!AddNodesToPath(nodes, true)) {
        m_dc->AbortPath();
        return true;
    }
    m_dc->EndPath();
    const bool fill = !IsTransparent(GetFillColorValue());
    const bool stroke = !IsTransparent(GetStrokeColorValue());
    // With no fill, StrokePath is used; a transparent stroke colour means the null pen draws
    // nothing.
    if (!fill) {
        m_dc->StrokePath();
    } else if (stroke) {
        // The path is kept for the stroke by a saved state, which copies
        // the clip.
        if (!TakeClipSteps(0)) {
            m_dc->AbortPath();
            return true;
        }
        m_dc->SaveDC();
        // FillPath uses up the path, so it runs in the saved state and RestoreDC brings the path
        // back for StrokePath.
        m_dc->FillPath();
        m_dc->RestoreDC(-1);
        m_dc->StrokePath();
    } else {
        m_dc->FillPath();
    }
    return true;
}

namespace {

// Type 0 replaces the clip; an unknown type gives 0, which callers take as refused.
int ClipMode(int32_t type)
{
    switch (type) {
    case 0:
        return pgdi::RGN_COPY;
    case OxaClipPath::kClipAnd:
        return pgdi::RGN_AND;
    case OxaClipPath::kClipDiff:
        return pgdi::RGN_DIFF;
    case OxaClipPath::kClipOr:
        return pgdi::RGN_OR;
    case OxaClipPath::kClipXor:
        return pgdi::RGN_XOR;
    default:
        return 0;
    }
}

} // namespace

void OxaGDIDriver::LimitToCallerClip(int mode)
{
    // Copy, union and xor can reach outside the caller's clip, so the result is intersected with
    // it again; AND and DIFF can only shrink it.
    if (m_callerClip && (mode == pgdi::RGN_COPY || mode == pgdi::RGN_OR || mode == pgdi::RGN_XOR)) {
        m_dc->ExtSelectClipRgn(&*m_callerClip, pgdi::RGN_AND);
    }
}

bool OxaGDIDriver::TakeClipSteps(size_t combined)
{
    const std::optional<pgdi::Region>& clip = m_dc->GetClipRgn();
    // One step for the operation, plus the spans combined in, plus the spans of the current clip;
    // for example, 5 current spans and a 3-span region cost 9.
    const uint64_t steps = uint64_t(1) + combined + (clip ? clip->SpanCount() : 0);
    if (steps <= uint64_t(kOxaMaxWalkSteps) && TakeWalkSteps(int64_t(steps))) {
        return true;
    }
    // When the steps are refused, an empty region replaces the clip, so nothing is drawn until the
    // caller's clip is restored.
    const pgdi::Region none;
    m_dc->ExtSelectClipRgn(&none, pgdi::RGN_COPY);
    m_clipChanged = true;
    m_clipActive = true;
    return false;
}

bool OxaGDIDriver::CombineClip(const pgdi::Region& region, int32_t type)
{
    const int mode = ClipMode(type);
    if (mode == 0) {
        return false;
    }
    // A refused budget still returns true: the element is handled, and the clip is now empty.
    if (!TakeClipSteps(region.SpanCount())) {
        return true;
    }
    m_clipChanged = true;
    m_dc->ExtSelectClipRgn(&region, mode);
    LimitToCallerClip(mode);
    m_clipActive = true;
    return true;
}

bool OxaGDIDriver::DrawClipPath(OxaClipPath* clip)
{
    if (!m_dc) {
        return false;
    }
    RememberCaller();
    // kClipZero returns to the caller's clip even when no clip path changed it, which is why
    // m_clipChanged is forced on.
    if (clip->GetType() == OxaClipPath::kClipZero) {
        // Back to the caller's own clip (also when no clip path set one).
        m_clipChanged = true;
        RestoreCallerClip();
        m_clipActive = false;
        return true;
    }
    const OxaNodeList& nodes = clip->GetNodes();
    // Fewer than three nodes cannot enclose an area and are reported as not handled.
    if (nodes.GetCount() < 3) {
        return false;
    }
    const int fillMode = clip->GetFillMode() == kOxaFillWinding ? pgdi::WINDING : pgdi::ALTERNATE;
    const bool noBezier = nodes.HasNoBezierNodes();
    // Straight-edged clips with several subpaths become one poly-polygon region, which keeps the
    // fill mode across subpaths.
    if (noBezier && nodes.CountSubpaths() > 1) {
        OxaPolygonList polygons;
        if (nodes.ToPolygons(polygons) && polygons.GetCount() > 1) {
            std::vector<pgdi::POINT> points;
            std::vector<int> counts;
            for (auto* polygon = polygons.First(); polygon != polygons.End(); polygon = polygon->next) {
                int count = 0;
                for (auto* p = polygon->value.First(); p != polygon->value.End(); p = p->next) {
                    points.push_back(Map(p->value.x.value, p->value.y.value));
                    ++count;
                }
                counts.push_back(count);
            }
            if (points.empty()) {
                return false;
            }
            // Regions are in device units, so the mapped logical points are converted with LPtoDP
            // first.
            m_dc->LPtoDP(points.data(), static_cast<int>(points.size()));
            CombineClip(pgdi::Region::FromPolyPolygon(points, counts, fillMode), clip->GetType());
            return true;
        }
    }
    if (noBezier) {
        OxaRectList rectangles;
        if (nodes.ToRectangles(rectangles) && rectangles.GetCount() > 0) {
            std::vector<pgdi::RECT> rects;
            for (auto* r = rectangles.First(); r != rectangles.End(); r = r->next) {
                pgdi::POINT corners[2] = {Map(r->value.x0, r->value.y0), Map(r->value.x1, r->value.y1)};
                m_dc->LPtoDP(corners, 2);
                // Corners are reordered, so a rectangle given right to left or bottom to top is
                // still a valid region.
                rects.push_back({std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                    std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)});
            }
            CombineClip(pgdi::Region::FromRects(rects), clip->GetType());
            return true;
        }
    }
    // The path is charged by its node count before it is built; a type that ClipMode refuses is
    // not charged.
    if (ClipMode(clip->GetType()) != 0 && !TakeClipSteps(size_t(nodes.GetCount()))) {
        return true;
    }
    // DcState only puts back the fill mode changed here.
    DcState state(*m_dc);
    m_dc->SetPolyFillMode(fillMode);
    m_dc->BeginPath();
    // A clip's work is counted by the rectangles of its region.
    AddNodesToPath(nodes, false);
    m_dc->EndPath();
    const int mode = ClipMode(clip->GetType());
    if (mode == 0) {
        m_dc->AbortPath();
        return true;
    }
    m_clipChanged = true;
    m_dc->SelectClipPath(mode);
    LimitToCallerClip(mode);
    m_clipActive = true;
    return true;
}

bool OxaGDIDriver::DrawBarcode(OxaBarcode* barcode)
{
    // A null barcode is counted as handled.
    return !barcode || OxaDrawBarcodeOnGDI(*this, *barcode);
}

bool OxaGDIDriver::DrawBox(OxaBox* box)
{
    // The clamped corner radii are taken before the style is set; a negative radius marks a
    // concave corner.
    const std::array<OxaUnit, 4> corners = box->ClampCorners();
    SetStrokeColor(&box->GetStrokeColor());
    SetFillColor(&box->GetFillColor());
    SetLineCap(box->GetCap());
    SetLineJoin(0);
    SetMiterLimit(10.0);
    SetDash(box->GetDashList());
    if (!m_dc) {
        return true;
    }
    const std::array<OxaUnit, 4>& borders = box->GetBorders();
    const bool stroke = !IsTransparent(GetStrokeColorValue());
    const bool fill = !IsTransparent(GetFillColorValue());
    DcState state(*m_dc);
    // Route one: equal corners and equal non-negative borders give a single RoundRect or Rectangle
    // with the pen centred on the border.
    if (box->HasUniformCorners() && box->HasUniformBorders() && box->BordersNotNegative() && corners[0].value >= 0.0) {
        SetLineWidth(borders[0].value);
        const OxaRect r = box->GetBorderCenterRect();
        pgdi::POINT a = Map(r.x0, r.y0, false);
        pgdi::POINT b = Map(r.x1, r.y1, false);
        m_dc->SelectObject(FillBrush());
        m_dc->SelectObject(StrokePen(DeviceWidth(borders[0].value), true));
        if (corners[0].value != 0.0) {
            // RoundRect takes the ellipse's diameter, so the radius is doubled after scaling.
            const int w = 2 * Saturate(corners[0].value * GetFactorX() + 0.5);
            m_dc->RoundRect(a.x, a.y, b.x + 1, b.y + 1, w, w);
        } else {
            // Without a stroke, a box that is zero wide or high is widened by one unit so that its
            // fill still covers a row or column.
            if (!stroke && a.y == b.y) {
                ++b.y;
            }
            if (!stroke && a.x == b.x) {
                ++b.x;
            }
            m_dc->Rectangle(a.x, a.y, b.x + 1, b.y + 1);
        }
        return true;
    }
    const OxaRect outer = box->GetOuterRect();
    const bool square = std::all_of(corners.begin(), corners.end(), [](const OxaUnit& c) { return c.value == 0.0; });
    // Route two: square corners with unequal borders, filled first and then with each border
    // painted as a rectangle in the stroke colour.
    if (square) {
        const pgdi::POINT a = Map(outer.x0, outer.y0, false);
        pgdi::POINT b = Map(outer.x1, outer.y1, false);
        if (fill) {
            pgdi::POINT fb = b;
            if (!stroke && a.y == fb.y) {
                ++fb.y;
            }
            if (!stroke && a.x == fb.x) {
                ++fb.x;
            }
            m_dc->SelectObject(FillBrush());
            m_dc->SelectObject(pgdi::StockPen(pgdi::NULL_PEN));
            m_dc->Rectangle(a.x, a.y, fb.x + 1, fb.y + 1);
        }
        if (stroke) {
            m_dc->SelectObject(pgdi::StockPen(pgdi::NULL_PEN));
            m_dc->SelectObject(SolidBrush(GetStrokeColorValue()));
            const auto width = [this](const OxaUnit& border) {
                // A non-positive border draws nothing; any positive one is at least one device
                // unit thick.
                return border.value <= 0.0 ? 0 : std::max(1, DeviceWidth(border.value));
            };
            const int top = width(borders[0]);
            const int right = width(borders[1]);
            const int bottom = width(borders[2]);
            const int left = width(borders[3]);
            if (top) {
                m_dc->Rectangle(a.x, a.y, b.x + 1, a.y + top + 1);
            }
            if (right) {
                m_dc->Rectangle(b.x - right, a.y, b.x + 1, b.y + 1);
            }
            if (bottom) {
                m_dc->Rectangle(a.x, b.y - bottom, b.x + 1, b.y + 1);
            }
            if (left) {
                m_dc->Rectangle(a.x, a.y, a.x + left + 1, b.y + 1);
            }
        }
        return true;
    }
    // Route three: the Bézier outlines below fill with the brush and use no pen; WINDING is set
    // for the ring later on.
    m_dc->SelectObject(pgdi::StockPen(pgdi::NULL_PEN));
    m_dc->SetPolyFillMode(pgdi::WINDING);
    double radius[4];
    bool concave[4];
    for (int i = 0; i < 4; ++i) {
        radius[i] = std::fabs(corners[i].value);
        concave[i] = corners[i].value < 0.0;
    }
    const double L = outer.x0, T = outer.y0, R = outer.x1, B = outer.y1;
    // The corners in outline order: top-left, bottom-left, bottom-right,
    // top-right.
    const auto outerCorner = [&](int i) {
        static const double hx[4] = {1, -1, -1, 1};
        static const double vy[4] = {1, 1, -1, -1};
        const Pt c[4] = {{L, T}, {R, T}, {R, B}, {L, B}};
        // Index i picks the corner point c[i], with hx and vy pointing from it into the box, and
        // takes radius[i] as both radii.
        return Corner {c[i], hx[i], vy[i], radius[i], radius[i], concave[i], radius[i] / 2, radius[i] / 2};
    };
    const auto moveTo = [this](Pt p) {
        const pgdi::POINT d = Map(p.x, p.y);
        m_dc->MoveToEx(d.x, d.y);
    };
    const auto lineTo = [this](Pt p) {
        const pgdi::POINT d = Map(p.x, p.y);
        m_dc->LineTo(d.x, d.y);
    };
    const auto curve = [this](const Corner& k, bool fromH) {
        const Pt c1 = fromH ? k.ControlH() : k.ControlV();
        const Pt c2 = fromH ? k.ControlV() : k.ControlH();
        const Pt e = fromH ? k.V() : k.H();
        const pgdi::POINT points[3] = {Map(c1.x, c1.y), Map(c2.x, c2.y), Map(e.x, e.y)};
        m_dc->PolyBezierTo(points, 3);
    };
    // Outer contour: top-left, down the left side, along the bottom, up
    // the right side, back along the top.
    const auto outerContour = [&]() {
        const Corner tl = outerCorner(0), tr = outerCorner(1), br = outerCorner(2), bl = outerCorner(3);
        moveTo(tl.H());
        curve(tl, true);
        lineTo(bl.V());
        curve(bl, false);
        lineTo(br.H());
        curve(br, true);
        lineTo(tr.V());
        curve(tr, false);
        lineTo(tl.H());
        m_dc->CloseFigure();
    };
    if (fill) {
        m_dc->SelectObject(FillBrush());
        m_dc->BeginPath();
        outerContour();
        m_dc->EndPath();
        m_dc->FillPath();
    }
    if (!stroke) {
        return true;
    }
    // With equal non-negative borders, the outline can be stroked by one pen; otherwise, the ring
    // is filled.
    const bool uniform = box->HasUniformBorders() && box->BordersNotNegative();
    const auto strokeOutline = [&]() {
        const Corner tl = outerCorner(0), tr = outerCorner(1), br = outerCorner(2), bl = outerCorner(3);
        // A side whose border is not positive is skipped with a move, so the outline has a gap
        // there.
        const auto side = [&](int border, Pt p) {
            if (borders[border].value > 0.0) {
                lineTo(p);
            } else {
                moveTo(p);
            }
        };
        moveTo(tl.H());
        const auto corner = [&](int i, const Corner& k, bool fromH) {
            if (corners[i].value != 0.0) {
                curve(k, fromH);
            } else {
                (fromH ? moveTo : moveTo)(fromH ? k.V() : k.H());
            }
        };
        corner(0, tl, true);
        side(3, bl.V());
        corner(3, bl, false);
        side(2, br.H());
        corner(2, br, true);
        side(1, tr.V());
        corner(1, tr, false);
        side(0, tl.H());
    };
    // The stroked outline follows the outer contour, with the pen centred on it.
    if (uniform) {
        m_dc->SelectObject(pgdi::StockBrush(pgdi::NULL_BRUSH));
        m_dc->SelectObject(StrokePen(DeviceWidth(borders[0].value), true));
        if (!m_dc->BeginPath()) {
            return false;
        }
        strokeOutline();
        m_dc->CloseFigure();
        m_dc->EndPath();
        m_dc->StrokePath();
        return true;
    }
    // Borders of different widths: the ring between the outer contour and
    // the inner one, filled in the stroke colour.
    m_dc->SelectObject(SolidBrush(GetStrokeColorValue()));
    const auto positive = [&](int i) { return std::max(0.0, borders[i].value); };
    // The inner rectangle is inset by each border, with negative borders counted as 0.
    const double IL = L + positive(3), IT = T + positive(0), IR = R - positive(1), IB = B - positive(2);
    const auto innerCorner = [&](int i) {
        static const double hx[4] = {1, -1, -1, 1};
        static const double vy[4] = {1, 1, -1, -1};
        const Pt c[4] = {{IL, IT}, {IR, IT}, {IR, IB}, {IL, IB}};
        // The borders beside the corner: the horizontal one (top or
        // bottom) and the vertical one (left or right).
        const double bh = positive(i < 2 ? 0 : 2);
        const double bv = positive(i == 0 || i == 3 ? 3 : 1);
        const double r = radius[i];
        if (!concave[i] || r == 0.0) {
            // A convex inner corner loses the width of the neighbouring border from its radius;
            // for example, r = 10 with a left border of 2 and a top border of 4 gives rx = 8 and
            // ry = 6.
            const double rx = std::max(0.0, r - bv);
            const double ry = std::max(0.0, r - bh);
            return Corner {c[i], hx[i], vy[i], rx, ry, false, rx / 2, ry / 2};
        }
        // For a concave corner, rx0 is where a circle of radius r + bh about the outer corner
        // meets the inner horizontal edge, because sqrt((r + bh)² − bh²) = sqrt(r(r + 2bh)); for
        // example, r = 3 and bh = 2 give about 4.58.
        const double rx0 = std::sqrt(r * (r + 2 * bh));
        const double ry0 = std::sqrt(r * (r + 2 * bv));
        const double rx = std::max(0.0, rx0 - bv);
        const double ry = std::max(0.0, ry0 - bh);
        // The control offsets are half the new radii scaled by r / rx0 and r / ry0.
        return Corner {c[i], hx[i], vy[i], rx, ry, true, rx / (2 * rx0 / r), ry / (2 * ry0 / r)};
    };
    if (!m_dc->BeginPath()) {
        return false;
    }
    // The inner contour runs opposite to the outer one, so under WINDING its area nets zero and
    // stays empty, leaving only the ring filled.
    outerContour();
    {
        const Corner tl = innerCorner(0), tr = innerCorner(1), br = innerCorner(2), bl = innerCorner(3);
        moveTo(tl.H());
        lineTo(tr.H());
        curve(tr, true);
        lineTo(br.V());
        curve(br, false);
        lineTo(bl.H());
        curve(bl, true);
        lineTo(tl.V());
        curve(tl, false);
        m_dc->CloseFigure();
    }
    m_dc->EndPath();
    m_dc->FillPath();
    double thinnest = -1.0;
    for (const OxaUnit& border : borders) {
        if (border.value >= 0.0 && (thinnest < 0.0 || border.value < thinnest)) {
            thinnest = border.value;
        }
    }
    // If the thinnest non-negative border rounds below one device unit, a one-unit outline is
    // stroked over the ring so that the thin border still shows.
    if (thinnest >= 0.0 && DeviceWidth(thinnest) < 1) {
        m_dc->SelectObject(pgdi::StockBrush(pgdi::NULL_BRUSH));
        m_dc->SelectObject(StrokePen(1, true));
        m_dc->BeginPath();
        strokeOutline();
        m_dc->EndPath();
        m_dc->StrokePath();
    }
    return true;
}

pgdi::LOGFONT OxaGDIDriver::BuildFont(double size) const
{
    const OxaFont& font = GetFont();
    if (size == 0.0) {
        const double own = font.GetSize().value;
        // A negative size is used as its magnitude with no ratio; a positive one is scaled by the
        // size ratio.
        size = own < 0.0 ? -own : own * font.GetSizeRatio();
    }
    if (font.GetStyle() & (OxaFont::kSuperscript | OxaFont::kSubscript)) {
        // Superscript and subscript text is drawn at 63% of the size.
        size *= 0.63;
    }
    pgdi::LOGFONT lf;
    // A negative height asks for the character height rather than the cell height; for example, 10
    // points at factor 4.1667 gives -42.
    lf.lfHeight = -std::max(1, Saturate(GetFactorX() * size + 0.5));
    lf.lfWeight = (font.GetStyle() & OxaFont::kBold) ? 700 : 400;
    lf.lfItalic = (font.GetStyle() & OxaFont::kItalic) != 0;
    lf.lfUnderline = (font.GetStyle() & OxaFont::kUnderline) != 0;
    lf.lfStrikeOut = (font.GetStyle() & OxaFont::kStrikeout) != 0;
    // The face drawn is the face measured: the resolved typeface's
    // installed family when there is one.
    const OxaTypeface* typeface = font.GetTypeface();
    OxaWString face = typeface ? typeface->GetFamilyName() : OxaWString();
    if (face.IsEmpty()) {
        face = font.GetName();
    }
    lf.lfFaceName = face.IsEmpty() ? std::u16string(u"Arial") : std::u16string(face.c_str(), face.GetLength());
    lf.lfClipPrecision = pgdi::CLIP_LH_ANGLES;
    lf.lfOutPrecision = pgdi::OUT_TT_PRECIS;
    if (typeface) {
        // Measure runs before GetInfo is read, so that the pitch and family are filled in.
        typeface->Measure();
        lf.lfPitchAndFamily = typeface->GetInfo().pitchAndFamily;
    }
    lf.lfCharSet = font.GetCharset() == 2 ? pgdi::SYMBOL_CHARSET
        : font.GetCharset() == 255        ? pgdi::OEM_CHARSET
                                          : pgdi::ANSI_CHARSET;
    if (GetRotation() != 0.0) {
        // Escapement is in tenths of a degree and turns the other way from the driver's rotation;
        // for example, -90 gives 900.
        lf.lfEscapement = lf.lfOrientation = Saturate(0.5 - GetRotation() * 10.0);
    }
    const double scale = font.GetHorizontalScale().value;
    if (scale != 1.0 && scale > 0.0 && m_dc) {
        // The font is selected for a moment only to read its average character width; the previous
        // font is reselected right after.
        const pgdi::LOGFONT old = m_dc->SelectObject(lf);
        pgdi::TEXTMETRIC tm;
        if (m_dc->GetTextMetrics(&tm)) {
            lf.lfWidth = std::max(0, Saturate(tm.tmAveCharWidth * scale));
        }
        m_dc->SelectObject(old);
    }
    return lf;
}

void OxaGDIDriver::DrawString(const OxaWString& text)
{
    if (!m_dc || text.IsEmpty()) {
        return;
    }
    std::u16string copy(text.c_str(), text.GetLength());
    // Tabs are drawn as spaces.
    std::replace(copy.begin(), copy.end(), u'\t', u' ');
    TextState state(*m_dc);
    m_dc->SelectObject(BuildFont(0.0));
    m_dc->SetTextColor(GetTextColorValue().GetColorRef());
    // The current point is the baseline start of the text, and the background is left unpainted.
    m_dc->SetTextAlign(pgdi::TA_BASELINE | pgdi::TA_LEFT);
    m_dc->SetBkMode(pgdi::TRANSPARENT);
    const pgdi::POINT p = Map(GetCurrentX(), GetCurrentY());
    m_dc->TextOut(p.x, p.y, copy);
}

void OxaGDIDriver::DrawTextRun(const char16_t* text, const double* widths, int32_t count)
{
    if (!m_dc || !text || count <= 0) {
        return;
    }
    if (!widths) {
        DrawString(OxaWString(std::u16string_view(text, static_cast<size_t>(count))));
        return;
    }
    std::u16string copy(text, static_cast<size_t>(count));
    std::replace(copy.begin(), copy.end(), u'\t', u' ');
    std::vector<int> advances;
    advances.reserve(static_cast<size_t>(count) + 1);
    double sum = 0.0;
    int previous = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Each glyph's end position is its own rounded width plus the rounded sum of the widths
        // before it, and its advance is that position minus the previous one.
        const int position = Saturate(widths[i] * GetFactorX() + 0.5) + Saturate(sum * GetFactorX() + 0.5);
        advances.push_back(position - previous);
        previous = position;
        sum += widths[i];
    }
    // The extra 0 entry ends the advance array.
    advances.push_back(0);
    TextState state(*m_dc);
    const pgdi::LOGFONT normal = BuildFont(0.0);
    m_dc->SelectObject(normal);
    m_dc->SetTextColor(GetTextColorValue().GetColorRef());
    m_dc->SetTextAlign(pgdi::TA_BASELINE | pgdi::TA_LEFT);
    m_dc->SetBkMode(pgdi::TRANSPARENT);
    pgdi::POINT p = Map(GetCurrentX(), GetCurrentY());
    const OxaFont& font = GetFont();
    // Without small caps, the run is drawn at once and the current point does not move.
    if (!(font.GetStyle() & OxaFont::kSmallCaps)) {
        m_dc->ExtTextOut(p.x, p.y, 0, nullptr, copy, advances.data());
        return;
    }
    pgdi::LOGFONT small = normal;
    const double own = font.GetSize().value;
    const double size = own < 0.0 ? -own : own * font.GetSizeRatio();
    small.lfHeight = -std::max(1, Saturate(size * 0.8 * GetFactorX() + 0.5));
    if (normal.lfWidth != 0) {
        small.lfWidth = std::max(0, Saturate(normal.lfWidth * 0.8));
    }
    const double startX = GetCurrentX();
    const double startY = GetCurrentY();
    for (int32_t i = 0; i < count; ++i) {
        const char16_t c = copy[static_cast<size_t>(i)];
        const char16_t upper = OxaToUpper(c);
        // A character that changes when upper-cased is shown upper-cased at 80% size; other
        // characters keep the normal font.
        const bool lower = upper != c;
        m_dc->SelectObject(lower ? small : normal);
        m_dc->ExtTextOut(p.x, p.y, 0, nullptr, std::u16string_view(&upper, 1), &advances[static_cast<size_t>(i)]);
        // Unturned text moves along x by the device advance; turned text moves the logical current
        // point by the width and maps it again.
        if (GetRotation() == 0.0) {
            p.x += advances[static_cast<size_t>(i)];
        } else {
            MoveBy(widths[i], 0.0);
            p = Map(GetCurrentX(), GetCurrentY());
        }
    }
    // The current point goes back to where the run started, as in the path without small caps.
    MoveTo(startX, startY);
}
