// The device context: paths, construction, selected objects, settings,
// coordinates and mapping, the state stack and clipping. Painting, text and
// bitmaps are in device_context_paint.cpp, _text.cpp and _bitmaps.cpp.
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

std::string ColorText(COLORREF c)
{
    // Eight bytes hold '#', six hex digits and the terminator; each channel is one byte and so
    // prints as exactly two digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

// ---- DevicePath ------------------------------------------------------------

void DevicePath::MoveTo(PointD p)
{
    // points and types are parallel arrays, one type per point; every method here appends to both
    // together.
    points.push_back(p);
    types.push_back(PT_MOVETO);
}

void DevicePath::LineTo(PointD p)
{
    // A line with no current point opens a figure at its end instead of drawing.
    if (points.empty()) {
        MoveTo(p);
        return;
    }
    points.push_back(p);
    types.push_back(PT_LINETO);
}

void DevicePath::BezierTo(PointD c1, PointD c2, PointD end)
{
    // With an empty path the curve starts at its first control point; the three points then each
    // get a PT_BEZIERTO type, which Flatten consumes as a group.
    if (points.empty()) {
        MoveTo(c1);
    }
    points.push_back(c1);
    points.push_back(c2);
    points.push_back(end);
    types.insert(types.end(), 3, PT_BEZIERTO);
}

void DevicePath::CloseFigure()
{
    // Closing is a flag on the last point, not an extra point; an empty path is left unchanged.
    if (!types.empty()) {
        types.back() |= PT_CLOSEFIGURE;
    }
}

void DevicePath::AddArc(double x, double y, double w, double h, double startDeg, double sweepDeg)
{
    const double a = w / 2, b = h / 2, cx = x + a, cy = y + b;
    // The arc lies on the ellipse inscribed in the box x, y, w, h; a box with no positive width or
    // height adds nothing.
    if (a <= 0 || b <= 0) {
        return;
    }
    // The parameter of the ellipse point on the ray at a given angle.
    auto param = [&](double deg) {
        const double r = deg * kPi / 180.0;
        // This finds t where (a cos t, b sin t) points along the ray at deg, since tan t = (sin/b)
        // / (cos/a). With a = b, t is simply deg in radians, within (-pi, pi].
        return std::atan2(std::sin(r) / b, std::cos(r) / a);
    };
    auto at = [&](double t) { return PointD {cx + a * std::cos(t), cy + b * std::sin(t)}; };
    const double t0 = param(startDeg);
    double t1 = param(startDeg + sweepDeg);
    // Keep the direction and whole turns of the sweep.
    const double turns = std::trunc(sweepDeg / 360.0) * 2 * kPi;
    // atan2 wraps angles, so t1 is moved whole turns until it lies on the sweep's side of t0.
    // Example: start 350 and sweep 20 give t0 = -10 degrees and t1 = 10 degrees, which is already
    // past t0.
    if (sweepDeg >= 0) {
        while (t1 < t0) {
            t1 += 2 * kPi;
        }
    } else {
        while (t1 > t0) {
            t1 -= 2 * kPi;
        }
    }
    t1 += turns;
    // A sweep of a full turn or more is drawn as exactly one turn in its direction.
    if (std::fabs(sweepDeg) >= 360.0) {
        t1 = t0 + (sweepDeg > 0 ? 2 * kPi : -2 * kPi);
    }
    const PointD start = at(t0);
    // The arc opens a new figure when the path is empty or the last figure is closed; otherwise a
    // line joins the current point to the arc start.
    if (points.empty() || (types.back() & PT_CLOSEFIGURE)) {
        MoveTo(start);
    } else {
        LineTo(start);
    }
    // Each piece covers at most a quarter turn; the 1e-9 stops rounding from splitting an exact
    // quarter into two. A full turn gives 4 pieces, and a zero sweep gives 1 piece with step 0.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(t1 - t0) / (kPi / 2) - 1e-9)));
    const double step = (t1 - t0) / pieces;
    // The control distance is 4/3 tan(step/4), about 0.5523 of the radius for a quarter turn; the
    // control points lie along the tangent (-a sin t, b cos t) at each end, and a negative step
    // flips them with the direction.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < pieces; ++i) {
        const double ta = t0 + i * step, tb = ta + step;
        const PointD p0 = at(ta), p3 = at(tb);
        const PointD c1 {p0.x - k * a * std::sin(ta), p0.y + k * b * std::cos(ta)};
        const PointD c2 {p3.x + k * a * std::sin(tb), p3.y - k * b * std::cos(tb)};
        BezierTo(c1, c2, p3);
    }
}

void DevicePath::Append(const DevicePath& other)
{
    ellipse.reset();
    // Appending both arrays keeps them parallel, and the other path's PT_MOVETO entries still
    // start new figures when flattened.
    points.insert(points.end(), other.points.begin(), other.points.end());
    types.insert(types.end(), other.types.begin(), other.types.end());
}

std::vector<std::vector<Region::PointD>> DevicePath::Flatten() const
{
    std::vector<std::vector<Region::PointD>> out;
    for (size_t i = 0; i < points.size(); ++i) {
        const std::uint8_t kind = types[i] & ~PT_CLOSEFIGURE;
        // Each move, or a first point of any kind, starts a new polygon; the close flag is masked
        // off, so closing is left to whoever fills the polygons.
        if (kind == PT_MOVETO || out.empty()) {
            out.emplace_back();
            out.back().push_back({points[i].x, points[i].y});
        } else if (kind == PT_BEZIERTO && i + 2 < points.size()) {
            const Region::PointD p0 = out.back().back();
            const PointD c1 = points[i];
            const PointD c2 = points[i + 1];
            const PointD e = points[i + 2];
            const double len = std::hypot(c1.x - p0.x, c1.y - p0.y) + Length({c2.x - c1.x, c2.y - c1.y})
                + Length({e.x - c2.x, e.y - c2.y});
            // The step count grows with the square root of the control polygon's length, between 2
            // and 256. Example: a length of 100 gives ceil(10 * 2) = 20 points.
            const int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(len) * 2.0)), 2, 256);
            // Sampling starts at s = 1 so the start point, already in the polygon, is not
            // repeated; s = steps gives t = 1 and lands exactly on e.
            for (int s = 1; s <= steps; ++s) {
                const double t = double(s) / steps;
                const double u = 1 - t;
                const double a = u * u * u;
                const double b = 3 * u * u * t;
                const double c = 3 * u * t * t;
                const double d = t * t * t;
                out.back().push_back(
                    {a * p0.x + b * c1.x + c * c2.x + d * e.x, a * p0.y + b * c1.y + c * c2.y + d * e.y});
            }
            // This skips the curve's other two points, which were used above.
            i += 2;
        } else {
            out.back().push_back({points[i].x, points[i].y});
        }
    }
    return out;
}

// ---- construction ----------------------------------------------------------

DeviceContext::DeviceContext(const DeviceCaps& caps, bool memory)
    : m_caps(caps)
    , m_isMemory(memory)
{
    // A memory context starts with a 1x1 bitmap and one-pixel caps that are never a printer's;
    // SelectBitmap later resizes the caps to the selected bitmap.
    if (memory) {
        m_bitmap = Bitmap::Create(1, 1);
        m_caps.horzRes = m_caps.vertRes = 1;
        m_caps.physicalWidth = m_caps.physicalHeight = 1;
        m_caps.printer = false;
    }
}

DeviceContext::~DeviceContext() = default;

int DeviceContext::GetDeviceCaps(int index) const
{
    switch (index) {
    case TECHNOLOGY:
        return m_caps.printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZSIZE:
        // This gives millimetres: pixels times 25.4 divided by pixels per inch, in 64 bits.
        // Example: 1920 pixels at 96 gives 1920 * 254 / 960 = 508. It is 0 when no resolution is
        // set.
        return m_caps.logPixelsX > 0 ? static_cast<int>(m_caps.horzRes * 254LL / (m_caps.logPixelsX * 10LL)) : 0;
    case VERTSIZE:
        return m_caps.logPixelsY > 0 ? static_cast<int>(m_caps.vertRes * 254LL / (m_caps.logPixelsY * 10LL)) : 0;
    case HORZRES:
        return m_caps.horzRes;
    case VERTRES:
        return m_caps.vertRes;
    case BITSPIXEL:
        return m_caps.bitsPixel;
    case PLANES:
        return 1;
    case LOGPIXELSX:
        return m_caps.logPixelsX;
    case LOGPIXELSY:
        return m_caps.logPixelsY;
    case PHYSICALWIDTH:
        // Physical page values are reported only for printers; displays give 0.
        return m_caps.printer ? m_caps.physicalWidth : 0;
    case PHYSICALHEIGHT:
        return m_caps.printer ? m_caps.physicalHeight : 0;
    case PHYSICALOFFSETX:
        return m_caps.printer ? m_caps.physicalOffsetX : 0;
    case PHYSICALOFFSETY:
        return m_caps.printer ? m_caps.physicalOffsetY : 0;
    default:
        return 0;
    }
}

RECT DeviceContext::SurfaceRect() const
{
    // The device pixel rectangle; unclipped drawing and clip queries use it as the whole surface.
    return {0, 0, m_caps.horzRes, m_caps.vertRes};
}

// It does nothing here; callers check m_trace first, so trace text is built only when tracing is
// on.
void DeviceContext::Trace(std::string&&) { }

// ---- objects ---------------------------------------------------------------

Pen DeviceContext::SelectObject(const Pen& pen)
{
    // Objects are held by value in the state m_s, so SaveDC and RestoreDC carry them; the previous
    // object is returned.
    Pen old = m_s.pen;
    m_s.pen = pen;
    return old;
}

Brush DeviceContext::SelectObject(const Brush& brush)
{
    Brush old = m_s.brush;
    m_s.brush = brush;
    return old;
}

LOGFONT DeviceContext::SelectObject(const LOGFONT& font)
{
    LOGFONT old = m_s.font;
    m_s.font = font;
    return old;
}

std::shared_ptr<Bitmap> DeviceContext::SelectBitmap(std::shared_ptr<Bitmap> bitmap)
{
    // Only memory contexts take bitmaps, and a null bitmap is refused; both give null.
    if (!m_isMemory || !bitmap) {
        return nullptr;
    }
    // After the swap, bitmap holds the previous one, which is returned. The bitmap is not part of
    // m_s, so RestoreDC does not change it.
    std::swap(m_bitmap, bitmap);
    // The caps follow the bitmap, so SurfaceRect and every clip computed from it match its size.
    m_caps.horzRes = m_caps.physicalWidth = m_bitmap->Width();
    m_caps.vertRes = m_caps.physicalHeight = m_bitmap->Height();
    DoBitmapSelected();
    return bitmap;
}

std::shared_ptr<const LOGPALETTE> DeviceContext::SelectPalette(std::shared_ptr<const LOGPALETTE> palette, bool)
{
    std::swap(m_s.palette, palette);
    return palette;
}

std::unique_ptr<DeviceContext> DeviceContext::CreateCompatibleDC()
{
    return DoCreateCompatibleDC();
}

std::shared_ptr<Bitmap> DeviceContext::CreateCompatibleBitmap(int width, int height)
{
    return Bitmap::Create(width, height);
}

// ---- settings --------------------------------------------------------------

COLORREF DeviceContext::SetTextColor(COLORREF c)
{
    // The top byte is dropped so that only the 24 colour bits are kept; the previous colour is
    // returned.
    return std::exchange(m_s.textColor, c & 0xFFFFFF);
}

COLORREF DeviceContext::SetBkColor(COLORREF c)
{
    return std::exchange(m_s.bkColor, c & 0xFFFFFF);
}

int DeviceContext::SetBkMode(int mode)
{
    // Unknown modes return 0 and leave the setting unchanged; the other mode setters below follow
    // the same rule.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        return 0;
    }
    return std::exchange(m_s.bkMode, mode);
}

unsigned DeviceContext::SetTextAlign(unsigned align)
{
    return std::exchange(m_s.textAlign, align);
}

int DeviceContext::SetTextCharacterExtra(int extra)
{
    return std::exchange(m_s.charExtra, extra);
}

int DeviceContext::SetPolyFillMode(int mode)
{
    if (mode != ALTERNATE && mode != WINDING) {
        return 0;
    }
    return std::exchange(m_s.polyFillMode, mode);
}

int DeviceContext::SetStretchBltMode(int mode)
{
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        return 0;
    }
    return std::exchange(m_s.stretchMode, mode);
}

bool DeviceContext::SetMiterLimit(double limit, double* old)
{
    // The old limit is reported even when the new one is refused. The negated test also refuses
    // NaN.
    if (old) {
        *old = m_s.miterLimit;
    }
    if (!(limit >= 1.0)) {
        return false;
    }
    m_s.miterLimit = limit;
    return true;
}

bool DeviceContext::SetBrushOrgEx(int x, int y, POINT* old)
{
    if (old) {
        *old = m_s.brushOrg;
    }
    m_s.brushOrg = {x, y};
    return true;
}

// ---- coordinates -----------------------------------------------------------

int DeviceContext::SetMapMode(int mode)
{
    if (mode != MM_TEXT && mode != MM_ANISOTROPIC && mode != MM_ISOTROPIC) {
        return 0;
    }
    const int old = m_s.mapMode;
    m_s.mapMode = mode;
    // Text mode fixes both extents at 1:1, so a later switch to another mode starts from unit
    // extents.
    if (mode == MM_TEXT) {
        m_s.windowExt = {1, 1};
        m_s.viewportExt = {1, 1};
    }
    // Every change to mapping state must call Touch, or LogicalToDevice keeps returning a stale
    // cached transform.
    Touch();
    return old;
}

bool DeviceContext::SetWindowOrgEx(int x, int y, POINT* old)
{
    if (old) {
        *old = m_s.windowOrg;
    }
    m_s.windowOrg = {x, y};
    Touch();
    return true;
}

bool DeviceContext::SetWindowExtEx(int cx, int cy, SIZE* old)
{
    if (old) {
        *old = m_s.windowExt;
    }
    // In text mode the call succeeds and reports the old extent, but stores nothing.
    if (m_s.mapMode == MM_TEXT) {
        return true; // fixed in the text mode, as on the platform
    }
    // Zero extents are refused because PageTransform divides by the window extent.
    if (cx == 0 || cy == 0) {
        return false;
    }
    m_s.windowExt = {cx, cy};
    Touch();
    return true;
}

bool DeviceContext::SetViewportOrgEx(int x, int y, POINT* old)
{
    if (old) {
        *old = m_s.viewportOrg;
    }
    m_s.viewportOrg = {x, y};
    Touch();
    return true;
}

bool DeviceContext::SetViewportExtEx(int cx, int cy, SIZE* old)
{
    if (old) {
        *old = m_s.viewportExt;
    }
    if (m_s.mapMode == MM_TEXT) {
        return true;
    }
    if (cx == 0 || cy == 0) {
        return false;
    }
    m_s.viewportExt = {cx, cy};
    // The adjustment uses the current window extent, and SetWindowExtEx does not repeat it, so in
    // isotropic mode the window extent should be set first.
    if (m_s.mapMode == MM_ISOTROPIC) {
        // Keep the aspect of the window: shrink the larger viewport scale.
        const double sx = double(cx) / m_s.windowExt.cx;
        const double sy = double(cy) / m_s.windowExt.cy;
        // Example: window 100x100 and viewport 200x-50 give sx = 2 and sy = -0.5, so cx becomes
        // round(0.5 * 100) = 50 with its sign kept, for a viewport of 50x-50 and equal scales on
        // both axes.
        if (std::fabs(sx) > std::fabs(sy)) {
            m_s.viewportExt.cx = RoundInt(std::fabs(sy) * m_s.windowExt.cx) * (sx < 0 ? -1 : 1);
        } else {
            m_s.viewportExt.cy = RoundInt(std::fabs(sx) * m_s.windowExt.cy) * (sy < 0 ? -1 : 1);
        }
    }
    Touch();
    return true;
}

bool DeviceContext::OffsetViewportOrgEx(int dx, int dy, POINT* old)
{
    // Going through SetViewportOrgEx reports the origin from before the offset and invalidates the
    // cached transform.
    return SetViewportOrgEx(m_s.viewportOrg.x + dx, m_s.viewportOrg.y + dy, old);
}

bool DeviceContext::OffsetWindowOrgEx(int dx, int dy, POINT* old)
{
    return SetWindowOrgEx(m_s.windowOrg.x + dx, m_s.windowOrg.y + dy, old);
}

int DeviceContext::SetGraphicsMode(int mode)
{
    if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) {
        return 0;
    }
    // Returning to compatible mode is allowed only while the world transform equals a default
    // XFORM.
    if (mode == GM_COMPATIBLE && !(m_s.world == XFORM())) {
        return 0; // the world transform must be reset first
    }
    const int old = m_s.graphicsMode;
    m_s.graphicsMode = mode;
    Touch();
    return old;
}

bool DeviceContext::SetWorldTransform(const XFORM& xf)
{
    XFORM inv;
    // Only advanced mode takes a world transform, and it must be invertible, so that DPtoLP and
    // GetPath can always map back; inv itself is discarded.
    if (m_s.graphicsMode != GM_ADVANCED || !Invert(xf, inv)) {
        return false;
    }
    m_s.world = xf;
    Touch();
    return true;
}

bool DeviceContext::ModifyWorldTransform(const XFORM& xf, int mode)
{
    if (m_s.graphicsMode != GM_ADVANCED) {
        return false;
    }
    XFORM next;
    // The left and right multiply modes combine in opposite orders; a result that cannot be
    // inverted leaves the world transform unchanged.
    switch (mode) {
    case MWT_IDENTITY:
        next = XFORM();
        break;
    case MWT_LEFTMULTIPLY:
        next = Combine(xf, m_s.world);
        break;
    case MWT_RIGHTMULTIPLY:
        next = Combine(m_s.world, xf);
        break;
    default:
        return false;
    }
    XFORM inv;
    if (!Invert(next, inv)) {
        return false;
    }
    m_s.world = next;
    Touch();
    return true;
}

XFORM DeviceContext::PageTransform() const
{
    XFORM p;
    if (m_s.mapMode != MM_TEXT) {
        // The scale is viewport extent over window extent per axis; in text mode it stays that of
        // a default XFORM.
        p.eM11 = double(m_s.viewportExt.cx) / m_s.windowExt.cx;
        p.eM22 = double(m_s.viewportExt.cy) / m_s.windowExt.cy;
    }
    // The offsets map the window origin onto the viewport origin. Example: window origin x 10 with
    // scale 2 and viewport origin 0 gives eDx = -20, so logical 10 maps to device 0.
    p.eDx = m_s.viewportOrg.x - m_s.windowOrg.x * p.eM11;
    p.eDy = m_s.viewportOrg.y - m_s.windowOrg.y * p.eM22;
    return p;
}

void DeviceContext::Touch()
{
    m_xformValid = false;
}

XFORM DeviceContext::LogicalToDevice() const
{
    // The combined transform is cached in members written from a const method and rebuilt only
    // after Touch.
    if (!m_xformValid) {
        // The world transform applies only in advanced mode; compatible mode uses the page
        // transform alone.
        m_toDevice = m_s.graphicsMode == GM_ADVANCED ? Combine(m_s.world, PageTransform()) : PageTransform();
        m_xformValid = true;
    }
    return m_toDevice;
}

PointD DeviceContext::ToDevice(double x, double y) const
{
    return Map(LogicalToDevice(), x, y);
}

PointD DeviceContext::Dev(int x, int y) const
{
    return ToDevice(x, y);
}

PointD DeviceContext::DevRounded(double x, double y) const
{
    const PointD p = ToDevice(x, y);
    // This maps to device space and then rounds; paths and clip rectangles are built from these
    // rounded device points.
    return {Round(p.x), Round(p.y)};
}

bool DeviceContext::AxisAligned() const
{
    const XFORM m = LogicalToDevice();
    // True when the mapping has no rotation or shear, so rectangles stay rectangles in device
    // space.
    return m.eM12 == 0.0 && m.eM21 == 0.0;
}

bool DeviceContext::LPtoDP(POINT* points, int count) const
{
    // Null points or a negative count fail; a count of 0 succeeds with nothing to do.
    if (!points || count < 0) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const PointD p = Dev(points[i].x, points[i].y);
        points[i] = {RoundInt(p.x), RoundInt(p.y)};
    }
    return true;
}

bool DeviceContext::DPtoLP(POINT* points, int count) const
{
    XFORM inv;
    // This fails when the current transform cannot be inverted, leaving the points unchanged.
    if (!points || count < 0 || !Invert(LogicalToDevice(), inv)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const PointD p = Map(inv, points[i].x, points[i].y);
        points[i] = {RoundInt(p.x), RoundInt(p.y)};
    }
    return true;
}

double DeviceContext::ScaleAlong(double dx, double dy) const
{
    // This gives the device length of a logical vector. Example: with scale 2 on x, (1, 0)
    // measures 2.
    return Length(MapVector(LogicalToDevice(), dx, dy));
}

// ---- current position and state stack ---------------------------------------

bool DeviceContext::MoveToEx(int x, int y, POINT* old)
{
    // The current position is kept in logical units; an open path records it as a new figure in
    // rounded device coordinates.
    if (old) {
        *old = m_s.current;
    }
    m_s.current = {x, y};
    if (m_s.pathOpen) {
        m_s.path.MoveTo(DevRounded(x, y));
    }
    return true;
}

int DeviceContext::SaveDC()
{
    // The whole state is copied, including clip and path; the return value is the new depth,
    // counted from 1.
    m_stack.push_back(m_s);
    if (m_trace) {
        Trace("SaveDC " + std::to_string(m_stack.size()));
    }
    return static_cast<int>(m_stack.size());
}

bool DeviceContext::RestoreDC(int level)
{
    const int depth = static_cast<int>(m_stack.size());
    // A negative level counts back from the top. Example: at depth 3, -1 restores entry 3 and -2
    // restores entry 2; a positive level names the depth directly.
    const int target = level < 0 ? depth + level + 1 : level; // the saved depth to go back to
    if (level == 0 || target < 1 || target > depth) {
        return false;
    }
    // The comparison must come before the move, because the moved-from entry is then discarded
    // along with everything above it.
    const bool clipChanged = !(m_stack[target - 1].clip == m_s.clip);
    m_s = std::move(m_stack[target - 1]);
    m_stack.resize(target - 1);
    Touch();
    if (m_trace) {
        Trace("RestoreDC " + std::to_string(level));
    }
    // DoClipChanged runs only when the restored clip differs, which avoids needless work on the
    // common save and restore pairs.
    if (clipChanged) {
        DoClipChanged();
    }
    return true;
}

// ---- clipping --------------------------------------------------------------

int DeviceContext::SetClip(std::optional<Region> clip)
{
    m_s.clip = std::move(clip);
    DoClipChanged();
    // No clip means the whole surface, which is reported as a simple region.
    if (!m_s.clip) {
        return SIMPLEREGION;
    }
    return m_s.clip->Kind();
}

int DeviceContext::CombineClip(const Region& rgn, int mode)
{
    if (mode == RGN_COPY) {
        return SetClip(rgn);
    }
    if (mode < RGN_AND || mode > RGN_DIFF) {
        return RGN_ERROR;
    }
    // A context without a clip combines against the full surface, so RGN_DIFF cuts the region out
    // of everything.
    Region current = m_s.clip ? *m_s.clip : Region(SurfaceRect());
    current.Combine(rgn, mode);
    return SetClip(std::move(current));
}

int DeviceContext::SelectClipRgn(const Region* rgn)
{
    if (m_trace) {
        Trace(rgn ? "SelectClipRgn " + std::to_string(rgn->Rects().size()) + " rects bounds " +
                    [&] {
                        const RECT b = rgn->Bounds();
                        return Points({{double(b.left), double(b.top)}, {double(b.right), double(b.bottom)}});
                    }()
                  : std::string("SelectClipRgn none"));
    }
    if (!rgn) {
        return SetClip(std::nullopt);
    }
    return SetClip(*rgn);
}

int DeviceContext::ExtSelectClipRgn(const Region* rgn, int mode)
{
    if (m_trace) {
        std::string line = "ExtSelectClipRgn mode " + std::to_string(mode);
        if (rgn) {
            const RECT b = rgn->Bounds();
            line += " bounds " + Points({{double(b.left), double(b.top)}, {double(b.right), double(b.bottom)}});
        } else {
            line += " none";
        }
        Trace(std::move(line));
    }
    if (!rgn) {
        // A null region is allowed only with RGN_COPY, where it removes clipping.
        if (mode != RGN_COPY) {
            return RGN_ERROR;
        }
        return SetClip(std::nullopt);
    }
    return CombineClip(*rgn, mode);
}

int DeviceContext::IntersectClipRect(int left, int top, int right, int bottom)
{
    // Only two corners are mapped, so the device rectangle spans the rounded images of those
    // corners.
    const PointD a = DevRounded(left, top);
    const PointD b = DevRounded(right, bottom);
    const Region r = Region::FromRect(int(a.x), int(a.y), int(b.x), int(b.y));
    if (m_trace) {
        Trace("IntersectClipRect " + Points({a, b}));
    }
    return CombineClip(r, RGN_AND);
}

int DeviceContext::ExcludeClipRect(int left, int top, int right, int bottom)
{
    const PointD a = DevRounded(left, top);
    const PointD b = DevRounded(right, bottom);
    if (m_trace) {
        Trace("ExcludeClipRect " + Points({a, b}));
    }
    return CombineClip(Region::FromRect(int(a.x), int(a.y), int(b.x), int(b.y)), RGN_DIFF);
}

int DeviceContext::OffsetClipRgn(int dx, int dy)
{
    if (!m_s.clip) {
        return SIMPLEREGION;
    }
    const XFORM m = LogicalToDevice();
    // The logical offset is scaled by the diagonal terms only. Example: eM11 = 2 and dx = 3 give a
    // move of 6 device pixels. Without a clip, nothing changes.
    m_s.clip->Offset(RoundInt(dx * m.eM11), RoundInt(dy * m.eM22));
    DoClipChanged();
    return m_s.clip->Kind();
}

int DeviceContext::GetClipBox(RECT* rect) const
{
    RECT dev = SurfaceRect();
    int kind = SIMPLEREGION;
    if (m_s.clip) {
        // The box covers only the part of the clip on the surface.
        Region visible = Region::Combined(*m_s.clip, Region(SurfaceRect()), RGN_AND);
        dev = visible.Bounds();
        kind = visible.Kind();
    }
    if (rect) {
        POINT pts[2] = {{dev.left, dev.top}, {dev.right, dev.bottom}};
        // The corners are mapped back to logical units; if the transform cannot be inverted, they
        // stay in device units. min and max reorder them, since a flipped axis swaps the corners.
        DPtoLP(pts, 2);
        *rect = {std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y), std::max(pts[0].x, pts[1].x),
            std::max(pts[0].y, pts[1].y)};
    }
    return kind;
}

bool DeviceContext::RectVisible(const RECT& logical) const
{
    // All four corners are mapped so that a rotated mapping is covered by their bounding box.
    std::vector<PointD> corners = {Dev(logical.left, logical.top), Dev(logical.right, logical.top),
        Dev(logical.right, logical.bottom), Dev(logical.left, logical.bottom)};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const auto& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    const RECT dev {RoundInt(x0), RoundInt(y0), RoundInt(x1), RoundInt(y1)};
    const Region visible
        = m_s.clip ? Region::Combined(*m_s.clip, Region(SurfaceRect()), RGN_AND) : Region(SurfaceRect());
    return visible.IntersectsRect(dev);
}

bool DeviceContext::PtVisible(int x, int y) const
{
    const PointD p = DevRounded(x, y);
    const RECT s = SurfaceRect();
    const int px = int(p.x), py = int(p.y);
    // The right and bottom edges are exclusive, matching pixel indices.
    if (px < s.left || py < s.top || px >= s.right || py >= s.bottom) {
        return false;
    }
    return !m_s.clip || m_s.clip->Contains(px, py);
}

// ---- paths -----------------------------------------------------------------

bool DeviceContext::BeginPath()
{
    // Any earlier path is discarded. pathOpen means drawing calls record into the path, and
    // EndPath marks it finished.
    m_s.path = DevicePath();
    m_s.pathOpen = true;
    m_s.pathClosed = false;
    if (m_trace) {
        Trace("BeginPath");
    }
    return true;
}

bool DeviceContext::EndPath()
{
    if (!m_s.pathOpen) {
        return false;
    }
    m_s.pathOpen = false;
    m_s.pathClosed = true;
    if (m_trace) {
        Trace("EndPath " + Points(m_s.path.points));
    }
    return true;
}

bool DeviceContext::AbortPath()
{
    m_s.path = DevicePath();
    m_s.pathOpen = false;
    m_s.pathClosed = false;
    if (m_trace) {
        Trace("AbortPath");
    }
    return true;
}

bool DeviceContext::CloseFigure()
{
    // This needs an open path with points; the close flag goes on the last recorded point.
    if (!m_s.pathOpen || m_s.path.IsEmpty()) {
        return false;
    }
    m_s.path.CloseFigure();
    return true;
}

bool DeviceContext::FillPath()
{
    if (!m_s.pathClosed) {
        return false;
    }
    // The path is moved out and the state reset before drawing, so it is consumed and a second
    // FillPath fails. A null brush still consumes the path and returns true.
    DevicePath path = std::move(m_s.path);
    AbortPath();
    if (m_trace) {
        Trace("FillPath brush=" + BrushText(m_s.brush) + " mode=" + std::to_string(m_s.polyFillMode));
    }
    if (!m_s.brush.IsNull()) {
        FillShape(path, m_s.brush, m_s.polyFillMode);
    }
    return true;
}

bool DeviceContext::StrokePath()
{
    if (!m_s.pathClosed) {
        return false;
    }
    DevicePath path = std::move(m_s.path);
    AbortPath();
    if (m_trace) {
        Trace("StrokePath pen=" + PenText());
    }
    StrokeShape(path);
    return true;
}

bool DeviceContext::StrokeAndFillPath()
{
    if (!m_s.pathClosed) {
        return false;
    }
    DevicePath path = std::move(m_s.path);
    AbortPath();
    if (m_trace) {
        Trace("StrokeAndFillPath pen=" + PenText() + " brush=" + BrushText(m_s.brush));
    }
    // The fill is drawn first, so the stroke lies on top of it.
    if (!m_s.brush.IsNull()) {
        FillShape(path, m_s.brush, m_s.polyFillMode);
    }
    StrokeShape(path);
    return true;
}

std::optional<Region> DeviceContext::PathToRegion()
{
    if (!m_s.pathClosed) {
        return std::nullopt;
    }
    // The path is already in device coordinates, so the region is too; the polygon fill mode picks
    // the interior, and the path is consumed.
    Region r = Region::FromPolygonsD(m_s.path.Flatten(), m_s.polyFillMode);
    m_s.path = DevicePath();
    m_s.pathClosed = false;
    return r;
}

bool DeviceContext::SelectClipPath(int mode)
{
    // The mode range runs from RGN_AND to RGN_COPY, so a copy replaces the clip with the path.
    if (!m_s.pathClosed || mode < RGN_AND || mode > RGN_COPY) {
        return false;
    }
    if (m_trace) {
        Trace("SelectClipPath mode " + std::to_string(mode) + " " + Points(m_s.path.points));
    }
    std::optional<Region> r = PathToRegion();
    // The checks above mean PathToRegion returns a value here.
    return CombineClip(*r, mode) != RGN_ERROR;
}

int DeviceContext::GetPath(std::vector<POINT>& points, std::vector<std::uint8_t>& types) const
{
    points.clear();
    types.clear();
    if (!m_s.pathClosed) {
        return -1;
    }
    XFORM inv;
    // Points are mapped back through the current transform, so a mapping changed since recording
    // gives different logical points. It returns -1 when there is no finished path or the
    // transform cannot be inverted; otherwise it returns the point count.
    if (!Invert(LogicalToDevice(), inv)) {
        return -1;
    }
    for (size_t i = 0; i < m_s.path.points.size(); ++i) {
        const PointD p = Map(inv, m_s.path.points[i].x, m_s.path.points[i].y);
        points.push_back({RoundInt(p.x), RoundInt(p.y)});
        types.push_back(m_s.path.types[i]);
    }
    return static_cast<int>(points.size());
}

} // namespace pgdi
