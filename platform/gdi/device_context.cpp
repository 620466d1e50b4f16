#include "platform/gdi/device_context.h"

#include "platform/text/unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace pgdi {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Control-point distance of a quarter ellipse made of one cubic curve.
constexpr double kArc = 0.5522847498307936;

// Device coordinates stay within this range, so that absurd coordinates from
// a document never overflow an int.
constexpr double kMaxDevice = 1 << 28;

// The direction of an escapement in radians, (cos, sin): upright text, nearly
// every run, without the library calls (their answers at zero are exact).
PointD Direction(double angle)
{
    if (angle == 0.0) {
        return {1.0, angle};
    }
    return {std::cos(angle), std::sin(angle)};
}

// atan2(y, x), without the library call along the positive x axis.
double AngleOf(double y, double x)
{
    if (y == 0.0 && x > 0.0) {
        return y;
    }
    return std::atan2(y, x);
}

double Round(double v)
{
    if (!(v == v)) {
        return 0.0; // not a number
    }
    return std::clamp(std::floor(v + 0.5), -kMaxDevice, kMaxDevice);
}
int RoundInt(double v)
{
    return static_cast<int>(Round(v));
}

PointD Map(const XFORM& m, double x, double y)
{
    return {x * m.eM11 + y * m.eM21 + m.eDx, x * m.eM12 + y * m.eM22 + m.eDy};
}

PointD MapVector(const XFORM& m, double x, double y)
{
    return {x * m.eM11 + y * m.eM21, x * m.eM12 + y * m.eM22};
}

double Length(PointD v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

std::string Num(double v)
{
    // Coordinates in traces: whole numbers without a fraction, others with
    // two decimals; written without the C locale.
    const double r = std::round(v * 100.0) / 100.0;
    const long long whole = static_cast<long long>(std::llround(r * 100.0));
    std::string s = std::to_string(whole / 100);
    const long long frac = std::llabs(whole % 100);
    if (whole < 0 && whole / 100 == 0) {
        s = "-0";
    }
    if (frac != 0) {
        s += '.';
        s += static_cast<char>('0' + frac / 10);
        if (frac % 10) {
            s += static_cast<char>('0' + frac % 10);
        }
    }
    return s;
}

std::string Points(const std::vector<PointD>& pts)
{
    std::string s;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i) {
            s += ' ';
        }
        s += Num(pts[i].x) + "," + Num(pts[i].y);
    }
    return s;
}

const char* HatchName(int h)
{
    static const char* const names[] = {"horizontal", "vertical", "fdiagonal", "bdiagonal", "cross", "diagcross"};
    return h >= 0 && h < 6 ? names[h] : "unknown";
}

} // namespace

std::string ColorText(COLORREF c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

// ---- DevicePath ------------------------------------------------------------

void DevicePath::MoveTo(PointD p)
{
    points.push_back(p);
    types.push_back(PT_MOVETO);
}

void DevicePath::LineTo(PointD p)
{
    if (points.empty()) {
        MoveTo(p);
        return;
    }
    points.push_back(p);
    types.push_back(PT_LINETO);
}

void DevicePath::BezierTo(PointD c1, PointD c2, PointD end)
{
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
    if (!types.empty()) {
        types.back() |= PT_CLOSEFIGURE;
    }
}

void DevicePath::AddArc(double x, double y, double w, double h, double startDeg, double sweepDeg)
{
    const double a = w / 2, b = h / 2, cx = x + a, cy = y + b;
    if (a <= 0 || b <= 0) {
        return;
    }
    // The parameter of the ellipse point on the ray at a given angle.
    auto param = [&](double deg) {
        const double r = deg * kPi / 180.0;
        return std::atan2(std::sin(r) / b, std::cos(r) / a);
    };
    auto at = [&](double t) { return PointD {cx + a * std::cos(t), cy + b * std::sin(t)}; };
    const double t0 = param(startDeg);
    double t1 = param(startDeg + sweepDeg);
    // Keep the direction and whole turns of the sweep.
    const double turns = std::trunc(sweepDeg / 360.0) * 2 * kPi;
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
    if (std::fabs(sweepDeg) >= 360.0) {
        t1 = t0 + (sweepDeg > 0 ? 2 * kPi : -2 * kPi);
    }
    const PointD start = at(t0);
    if (points.empty() || (types.back() & PT_CLOSEFIGURE)) {
        MoveTo(start);
    } else {
        LineTo(start);
    }
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(t1 - t0) / (kPi / 2) - 1e-9)));
    const double step = (t1 - t0) / pieces;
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
    points.insert(points.end(), other.points.begin(), other.points.end());
    types.insert(types.end(), other.types.begin(), other.types.end());
}

std::vector<std::vector<Region::PointD>> DevicePath::Flatten() const
{
    std::vector<std::vector<Region::PointD>> out;
    for (size_t i = 0; i < points.size(); ++i) {
        const std::uint8_t kind = types[i] & ~PT_CLOSEFIGURE;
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
            const int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(len) * 2.0)), 2, 256);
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
    return {0, 0, m_caps.horzRes, m_caps.vertRes};
}

void DeviceContext::Trace(std::string&&) { }

// ---- objects ---------------------------------------------------------------

Pen DeviceContext::SelectObject(const Pen& pen)
{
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
    if (!m_isMemory || !bitmap) {
        return nullptr;
    }
    std::swap(m_bitmap, bitmap);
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
    return std::exchange(m_s.textColor, c & 0xFFFFFF);
}

COLORREF DeviceContext::SetBkColor(COLORREF c)
{
    return std::exchange(m_s.bkColor, c & 0xFFFFFF);
}

int DeviceContext::SetBkMode(int mode)
{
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
    if (mode == MM_TEXT) {
        m_s.windowExt = {1, 1};
        m_s.viewportExt = {1, 1};
    }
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
    if (m_s.mapMode == MM_TEXT) {
        return true; // fixed in the text mode, as on the platform
    }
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
    if (m_s.mapMode == MM_ISOTROPIC) {
        // Keep the aspect of the window: shrink the larger viewport scale.
        const double sx = double(cx) / m_s.windowExt.cx;
        const double sy = double(cy) / m_s.windowExt.cy;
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
        p.eM11 = double(m_s.viewportExt.cx) / m_s.windowExt.cx;
        p.eM22 = double(m_s.viewportExt.cy) / m_s.windowExt.cy;
    }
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
    if (!m_xformValid) {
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
    return {Round(p.x), Round(p.y)};
}

bool DeviceContext::AxisAligned() const
{
    const XFORM m = LogicalToDevice();
    return m.eM12 == 0.0 && m.eM21 == 0.0;
}

bool DeviceContext::LPtoDP(POINT* points, int count) const
{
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
    return Length(MapVector(LogicalToDevice(), dx, dy));
}

// ---- current position and state stack ---------------------------------------

bool DeviceContext::MoveToEx(int x, int y, POINT* old)
{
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
    m_stack.push_back(m_s);
    if (m_trace) {
        Trace("SaveDC " + std::to_string(m_stack.size()));
    }
    return static_cast<int>(m_stack.size());
}

bool DeviceContext::RestoreDC(int level)
{
    const int depth = static_cast<int>(m_stack.size());
    const int target = level < 0 ? depth + level + 1 : level; // the saved depth to go back to
    if (level == 0 || target < 1 || target > depth) {
        return false;
    }
    const bool clipChanged = !(m_stack[target - 1].clip == m_s.clip);
    m_s = std::move(m_stack[target - 1]);
    m_stack.resize(target - 1);
    Touch();
    if (m_trace) {
        Trace("RestoreDC " + std::to_string(level));
    }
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
        if (mode != RGN_COPY) {
            return RGN_ERROR;
        }
        return SetClip(std::nullopt);
    }
    return CombineClip(*rgn, mode);
}

int DeviceContext::IntersectClipRect(int left, int top, int right, int bottom)
{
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
    m_s.clip->Offset(RoundInt(dx * m.eM11), RoundInt(dy * m.eM22));
    DoClipChanged();
    return m_s.clip->Kind();
}

int DeviceContext::GetClipBox(RECT* rect) const
{
    RECT dev = SurfaceRect();
    int kind = SIMPLEREGION;
    if (m_s.clip) {
        Region visible = Region::Combined(*m_s.clip, Region(SurfaceRect()), RGN_AND);
        dev = visible.Bounds();
        kind = visible.Kind();
    }
    if (rect) {
        POINT pts[2] = {{dev.left, dev.top}, {dev.right, dev.bottom}};
        DPtoLP(pts, 2);
        *rect = {std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y), std::max(pts[0].x, pts[1].x),
            std::max(pts[0].y, pts[1].y)};
    }
    return kind;
}

bool DeviceContext::RectVisible(const RECT& logical) const
{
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
    if (px < s.left || py < s.top || px >= s.right || py >= s.bottom) {
        return false;
    }
    return !m_s.clip || m_s.clip->Contains(px, py);
}

// ---- paths -----------------------------------------------------------------

bool DeviceContext::BeginPath()
{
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
    Region r = Region::FromPolygonsD(m_s.path.Flatten(), m_s.polyFillMode);
    m_s.path = DevicePath();
    m_s.pathClosed = false;
    return r;
}

bool DeviceContext::SelectClipPath(int mode)
{
    if (!m_s.pathClosed || mode < RGN_AND || mode > RGN_COPY) {
        return false;
    }
    if (m_trace) {
        Trace("SelectClipPath mode " + std::to_string(mode) + " " + Points(m_s.path.points));
    }
    std::optional<Region> r = PathToRegion();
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

// ---- pens and painting -----------------------------------------------------

DevicePen DeviceContext::ResolvePen() const
{
    const Pen& p = m_s.pen;
    DevicePen d;
    d.color = p.color;
    d.miterLimit = m_s.miterLimit;
    const XFORM m = LogicalToDevice();
    const double scale = std::sqrt(std::fabs(m.eM11 * m.eM22 - m.eM12 * m.eM21));
    double unit = 1.0; // length of the styles' base unit in device pixels
    if (p.IsGeometric()) {
        d.width = std::max(1.0, p.width * scale);
        d.endCap = p.EndCap();
        d.join = p.Join();
        unit = d.width;
    }
    const auto pattern = [&](std::initializer_list<double> v) {
        for (double x : v) {
            d.dashes.push_back(x * unit);
        }
    };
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
        bool any = false;
        for (auto e : p.dashes) {
            d.dashes.push_back(e * s);
            any = any || e != 0;
        }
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
    if (!d.dashes.empty() && m_s.bkMode == OPAQUE) {
        d.gapColor = m_s.bkColor;
    }
    return d;
}

void DeviceContext::FillShape(const DevicePath& path, const Brush& brush, int fillMode)
{
    if (brush.IsNull() || path.IsEmpty()) {
        return;
    }
    DoFillPath(path, fillMode, brush);
}

void DeviceContext::StrokeShape(const DevicePath& path)
{
    if (m_s.pen.IsNull() || path.IsEmpty()) {
        return;
    }
    DoStrokePath(path, ResolvePen());
}

void DeviceContext::DoFillRect(const RECT& rect, COLORREF color)
{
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
    if (rop == WHITENESS) {
        c = RGB(255, 255, 255);
    } else if (rop == BLACKNESS) {
        c = 0;
    } else if (rop == PATCOPY) {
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
    DoFillRect({x, y, x + 1, y + 1}, color);
    return true;
}

void DeviceContext::Emit(const DevicePath& figure, bool fill, bool stroke)
{
    if (m_s.pathOpen) {
        m_s.path.Append(figure);
        return;
    }
    const bool outlined = stroke && !m_s.pen.IsNull();
    const bool filled = fill && !m_s.brush.IsNull() && !figure.IsEmpty();
    if (filled && outlined) {
        const DevicePen pen = ResolvePen();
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
        if (inner.ellipse) {
            for (auto& v : *inner.ellipse) {
                v += 0.5;
            }
        }
        FillShape(inner, brush, fillMode);
    } else {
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
    const XFORM m = advanced ? LogicalToDevice() : XFORM();
    auto P = [&](double x, double y) {
        const PointD p = Map(m, x, y);
        return p;
    };
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    const double kx = rx * kArc, ky = ry * kArc;
    DevicePath p;
    p.MoveTo(P(r, cy));
    p.BezierTo(P(r, cy + ky), P(cx + kx, b), P(cx, b));
    p.BezierTo(P(cx - kx, b), P(l, cy + ky), P(l, cy));
    p.BezierTo(P(l, cy - ky), P(cx - kx, t), P(cx, t));
    p.BezierTo(P(cx + kx, t), P(r, cy - ky), P(r, cy));
    p.CloseFigure();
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
    if (m_trace && !m_s.pathOpen) {
        std::string line = std::string(names[kind]) + " " + Points({DevRounded(left, top), DevRounded(right, bottom)});
        if (kind == 2) {
            const XFORM m = LogicalToDevice();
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
    if (m_s.graphicsMode == GM_ADVANCED) {
        rx = std::fabs(cw) / 2.0;
        ry = std::fabs(ch) / 2.0;
    } else {
        const XFORM lm = LogicalToDevice();
        rx = Round(std::fabs(cw * lm.eM11)) / 2.0;
        ry = Round(std::fabs(ch * lm.eM22)) / 2.0;
    }
    rx = std::min(rx, (r - l) / 2);
    ry = std::min(ry, (b - t) / 2);
    const double kx = rx * kArc, ky = ry * kArc;
    auto P = [&](double x, double y) { return Map(m, x, y); };
    DevicePath p;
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
    const PointD from = DevRounded(m_s.current.x, m_s.current.y);
    const PointD to = DevRounded(x, y);
    if (m_trace && !m_s.pathOpen) {
        Trace("LineTo " + Points({from, to}) + " pen=" + PenText());
    }
    if (m_s.pathOpen) {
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
    std::vector<POINT> all {m_s.current};
    all.insert(all.end(), points, points + count);
    if (m_s.pathOpen) {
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
    if (!points || count < 3 || count % 3 != 0) {
        return false;
    }
    std::vector<POINT> all {m_s.current};
    all.insert(all.end(), points, points + count);
    if (m_s.pathOpen) {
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
    if (brush.IsNull()) {
        return true;
    }
    if (AxisAligned()) {
        const RECT r {
            int(std::min(a.x, b.x)), int(std::min(a.y, b.y)), int(std::max(a.x, b.x)), int(std::max(a.y, b.y))};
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
    m_trace = false;
    // One logical unit wide on each side, inside the rectangle.
    FillRect({rect.left, rect.top, rect.right, rect.top + 1}, brush);
    FillRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, brush);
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
    for (int x = l; x < r; ++x) {
        if (((x - l) & 1) == 0) {
            dots.push_back({x, t, x + 1, t + 1});
            if (btm - 1 > t) {
                dots.push_back({x, btm - 1, x + 1, btm});
            }
        }
    }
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
    for (const auto& ring : rings) {
        const bool raised = (edge & ring.raised) != 0;
        const bool sunken = (edge & ring.sunken) != 0;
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
    if (!PtVisible(x, y)) {
        return false;
    }
    return DoSetPixel(int(p.x), int(p.y), color);
}

COLORREF DeviceContext::GetPixel(int x, int y) const
{
    const Bitmap* b = SurfaceBitmap();
    if (!b) {
        return CLR_INVALID;
    }
    const PointD p = DevRounded(x, y);
    return b->GetPixel(int(p.x), int(p.y));
}

// ---- text ------------------------------------------------------------------

FontRequest DeviceContext::ResolveFont() const
{
    FontRequest r;
    r.font = m_s.font;
    // Heights scale with the transformed vertical unit, widths with the
    // horizontal one; the sign of the height keeps its meaning.
    r.height = m_s.font.lfHeight * ScaleAlong(0, 1);
    r.width = std::fabs(m_s.font.lfWidth * ScaleAlong(1, 0));
    return r;
}

std::vector<double> DeviceContext::CharAdvances(std::u16string_view text) const
{
    std::vector<double> dev;
    const FontRequest font = ResolveFont();
    DoAdvances(font, text, dev);
    dev.resize(text.size(), 0.0);
    const PointD e = Direction(m_s.font.lfEscapement * kPi / 1800.0);
    const double unit = ScaleAlong(e.x, -e.y);
    std::vector<double> out(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Raster devices advance by whole pixels.
        out[i] = (unit > 0 ? Round(dev[i]) / unit : 0) + m_s.charExtra;
    }
    return out;
}

bool DeviceContext::GetTextMetrics(TEXTMETRIC* tm) const
{
    if (!tm) {
        return false;
    }
    FontMetricsD fm;
    const FontRequest font = ResolveFont();
    if (!DoFontMetrics(font, fm)) {
        return false;
    }
    const double sy = ScaleAlong(0, 1);
    const double sx = ScaleAlong(1, 0);
    if (sy <= 0 || sx <= 0) {
        return false;
    }
    *tm = TEXTMETRIC();
    tm->tmAscent = RoundInt(fm.ascent / sy);
    tm->tmDescent = RoundInt(fm.descent / sy);
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    // The leading inside the cell is what the em leaves of it.
    tm->tmInternalLeading = tm->tmHeight - RoundInt((fm.ascent + fm.descent - fm.internalLeading) / sy);
    tm->tmExternalLeading = RoundInt(fm.externalLeading / sy);
    tm->tmAveCharWidth = RoundInt(fm.aveCharWidth / sx);
    tm->tmMaxCharWidth = RoundInt(fm.maxCharWidth / sx);
    tm->tmWeight = m_s.font.lfWeight == 0 ? FW_NORMAL : m_s.font.lfWeight;
    tm->tmItalic = m_s.font.lfItalic;
    tm->tmUnderlined = m_s.font.lfUnderline;
    tm->tmStruckOut = m_s.font.lfStrikeOut;
    tm->tmPitchAndFamily = m_s.font.lfPitchAndFamily;
    tm->tmCharSet = m_s.font.lfCharSet;
    return true;
}

bool DeviceContext::GetTextExtentPoint32(std::u16string_view text, SIZE* size) const
{
    if (!size) {
        return false;
    }
    TEXTMETRIC tm;
    if (!GetTextMetrics(&tm)) {
        return false;
    }
    double total = 0;
    for (double a : CharAdvances(text)) {
        total += a;
    }
    *size = {RoundInt(total), tm.tmHeight};
    return true;
}

bool DeviceContext::GetCharWidth32(char16_t first, char16_t last, int* widths) const
{
    if (!widths || last < first) {
        return false;
    }
    std::u16string chars;
    for (char32_t c = first; c <= last; ++c) {
        chars.push_back(static_cast<char16_t>(c));
    }
    const int extra = m_s.charExtra;
    const auto adv = CharAdvances(chars);
    for (size_t i = 0; i < adv.size(); ++i) {
        widths[i] = RoundInt(adv[i] - extra);
    }
    return true;
}

bool DeviceContext::TextOut(int x, int y, std::u16string_view text)
{
    return TextRun(x, y, 0, nullptr, text, nullptr, "TextOut", true);
}

bool DeviceContext::ExtTextOut(
    int x, int y, unsigned options, const RECT* rect, std::u16string_view text, const int* dx)
{
    if (!dx) {
        return TextRun(x, y, options, rect, text, nullptr, "ExtTextOut", true);
    }
    std::vector<double> advances(dx, dx + text.size());
    return TextRun(x, y, options, rect, text, advances.data(), "ExtTextOut", true);
}

bool DeviceContext::ExtTextOutD(double x, double y, std::u16string_view text, const double* dx)
{
    return TextRun(x, y, 0, nullptr, text, dx, "ExtTextOutD", false);
}

bool DeviceContext::TextRun(double x, double y, unsigned options, const RECT* rect, std::u16string_view text,
    const double* dx, const char* name, bool snap)
{
    const bool updateCp = (m_s.textAlign & TA_UPDATECP) != 0;
    if (updateCp) {
        x = m_s.current.x;
        y = m_s.current.y;
    }
    const FontRequest font = ResolveFont();
    FontMetricsD fm;
    if (!DoFontMetrics(font, fm)) {
        return false;
    }
    const PointD e = Direction(m_s.font.lfEscapement * kPi / 1800.0);
    const PointD dir {e.x, -e.y};
    const PointD perp {e.y, e.x};
    const XFORM m = LogicalToDevice();
    const PointD ddir = MapVector(m, dir.x, dir.y);
    const double sV = Length(MapVector(m, perp.x, perp.y));
    if (sV <= 0 || Length(ddir) <= 0) {
        return false;
    }

    std::vector<double> adv;
    if (dx) {
        adv.assign(dx, dx + text.size());
    } else {
        adv = CharAdvances(text);
    }
    double total = 0;
    for (double a : adv) {
        total += a;
    }
    double u0 = 0;
    switch (m_s.textAlign & TA_CENTER) {
    case TA_RIGHT:
        u0 = -total;
        break;
    case TA_CENTER:
        u0 = -total / 2;
        break;
    default:
        break;
    }
    const double ascent = fm.ascent / sV;
    const double descent = fm.descent / sV;
    double vb = 0;
    switch (m_s.textAlign & TA_BASELINE) {
    case TA_BASELINE:
        vb = 0;
        break;
    case TA_BOTTOM:
        vb = -descent;
        break;
    default:
        vb = ascent;
        break;
    }
    // Glyphs are drawn upright along the baseline, never mirrored; where the
    // mapping turns the page over (a y axis pointing up), what lies below the
    // baseline on the glyphs is the other way in logical units.
    const double below = m.eM11 * m.eM22 - m.eM12 * m.eM21 < 0 ? -1.0 : 1.0;
    auto At = [&](double u, double v) {
        v *= below;
        return Map(m, x + u * dir.x + v * perp.x, y + u * dir.y + v * perp.y);
    };
    auto Band = [&](double ua, double ub, double va, double vbot) {
        DevicePath p;
        p.MoveTo(At(ua, va));
        p.LineTo(At(ub, va));
        p.LineTo(At(ub, vbot));
        p.LineTo(At(ua, vbot));
        p.CloseFigure();
        return p;
    };

    GlyphRun run;
    run.text = std::u16string(text);
    run.font = font;
    run.color = m_s.textColor;
    run.angle = AngleOf(-ddir.y, ddir.x);
    double u = u0;
    for (size_t i = 0; i < text.size(); ++i) {
        const PointD p = At(u, vb);
        run.origins.push_back(snap ? PointD {Round(p.x), Round(p.y)} : p);
        u += adv[i];
    }

    if (m_trace) {
        std::string line = std::string(name) + " " + Points({At(u0, vb)}) + " \"" + ptext::Utf16ToUtf8(text) + "\" "
            + FontText() + " color=" + ColorText(m_s.textColor) + " align=" + std::to_string(m_s.textAlign)
            + " bk=" + (m_s.bkMode == OPAQUE ? "opaque" : "transparent");
        if (options) {
            line += " options=" + std::to_string(options);
        }
        if (rect) {
            line += " rect " + Points({DevRounded(rect->left, rect->top), DevRounded(rect->right, rect->bottom)});
        }
        if (dx) {
            line += " dx";
            for (size_t i = 0; i < text.size(); ++i) {
                line += (i ? "," : " ") + Num(dx[i]);
            }
        }
        Trace(std::move(line));
    }

    std::optional<Region> savedClip;
    bool clipped = false;
    if (rect && (options & ETO_CLIPPED)) {
        savedClip = m_s.clip;
        clipped = true;
        const PointD a = DevRounded(rect->left, rect->top);
        const PointD b = DevRounded(rect->right, rect->bottom);
        CombineClip(Region::FromRect(int(a.x), int(a.y), int(b.x), int(b.y)), RGN_AND);
    }
    if (rect && (options & ETO_OPAQUE)) {
        const bool trace = m_trace;
        m_trace = false;
        FillRect(*rect, CreateSolidBrush(m_s.bkColor));
        m_trace = trace;
    }
    if (!text.empty()) {
        if (m_s.bkMode == OPAQUE) {
            DoFillPath(Band(u0, u0 + total, vb - ascent, vb + descent), ALTERNATE, CreateSolidBrush(m_s.bkColor));
        }
        DoGlyphRun(run);
        const double thick = std::max(1.0, fm.underlineThickness) / sV;
        const Brush ink = CreateSolidBrush(m_s.textColor);
        if (m_s.font.lfUnderline) {
            const double c = vb + fm.underlinePosition / sV;
            DoFillPath(Band(u0, u0 + total, c - thick / 2, c + thick / 2), ALTERNATE, ink);
        }
        if (m_s.font.lfStrikeOut) {
            const double c = vb + fm.strikeOutPosition / sV;
            DoFillPath(Band(u0, u0 + total, c - thick / 2, c + thick / 2), ALTERNATE, ink);
        }
    }
    if (clipped) {
        SetClip(std::move(savedClip));
    }
    if (updateCp) {
        if ((m_s.textAlign & TA_CENTER) == TA_LEFT) {
            m_s.current = {RoundInt(x + total * dir.x), RoundInt(y + total * dir.y)};
        } else if ((m_s.textAlign & TA_CENTER) == TA_RIGHT) {
            m_s.current = {RoundInt(x - total * dir.x), RoundInt(y - total * dir.y)};
        }
    }
    return true;
}

int DeviceContext::DrawText(std::u16string_view input, RECT& rect, unsigned format)
{
    TEXTMETRIC tm;
    if (!GetTextMetrics(&tm)) {
        return 0;
    }
    // Mnemonic prefixes: "&&" is "&", a single "&" disappears.
    std::u16string text;
    for (size_t i = 0; i < input.size(); ++i) {
        if (!(format & DT_NOPREFIX) && input[i] == u'&') {
            if (i + 1 < input.size() && input[i + 1] == u'&') {
                text.push_back(u'&');
                ++i;
            }
            continue;
        }
        text.push_back(input[i]);
    }
    if (format & DT_EXPANDTABS) {
        std::u16string expanded;
        for (char16_t c : text) {
            if (c == u'\t') {
                expanded.append(8, u' ');
            } else {
                expanded.push_back(c);
            }
        }
        text = std::move(expanded);
    }
    const auto widthOf = [&](std::u16string_view s) {
        double w = 0;
        for (double a : CharAdvances(s)) {
            w += a;
        }
        return w;
    };
    const double maxWidth = rect.right - rect.left;

    std::vector<std::u16string> lines;
    if (format & DT_SINGLELINE) {
        std::u16string one;
        for (char16_t c : text) {
            one.push_back(c == u'\r' || c == u'\n' ? u' ' : c);
        }
        lines.push_back(one);
    } else {
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == u'\n' || text[i] == u'\r') {
                std::u16string_view para(text.data() + start, i - start);
                if (!(format & DT_WORDBREAK)) {
                    lines.emplace_back(para);
                } else {
                    // Break after the last blank that keeps the line inside
                    // the width; a word wider than the line stands alone.
                    size_t pos = 0;
                    do {
                        size_t end = para.size();
                        if (widthOf(para.substr(pos)) > maxWidth) {
                            size_t lastBreak = std::u16string_view::npos;
                            for (size_t k = pos; k < para.size(); ++k) {
                                if (para[k] == u' ') {
                                    if (widthOf(para.substr(pos, k - pos)) > maxWidth) {
                                        break;
                                    }
                                    lastBreak = k;
                                }
                            }
                            if (lastBreak == std::u16string_view::npos) {
                                end = para.find(u' ', pos);
                                if (end == std::u16string_view::npos) {
                                    end = para.size();
                                }
                            } else {
                                end = lastBreak;
                            }
                        }
                        lines.emplace_back(para.substr(pos, end - pos));
                        pos = end;
                        while (pos < para.size() && para[pos] == u' ') {
                            ++pos;
                        }
                    } while (pos < para.size());
                }
                if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                    ++i;
                }
                start = i + 1;
            }
        }
    }
    const int lineHeight = tm.tmHeight;
    const int height = lineHeight * static_cast<int>(lines.size());
    int widest = 0;
    for (const auto& l : lines) {
        widest = std::max(widest, RoundInt(widthOf(l)));
    }
    if (m_trace) {
        Trace("DrawText \"" + ptext::Utf16ToUtf8(input) + "\" rect "
            + Points({DevRounded(rect.left, rect.top), DevRounded(rect.right, rect.bottom)}) + " format "
            + std::to_string(format));
    }
    if (format & DT_CALCRECT) {
        rect.right = rect.left + widest;
        rect.bottom = rect.top + height;
        return height;
    }
    int y = rect.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) {
            y = rect.top + (rect.bottom - rect.top - lineHeight) / 2;
        } else if (format & DT_BOTTOM) {
            y = rect.bottom - lineHeight;
        }
    }
    const unsigned savedAlign = SetTextAlign(TA_LEFT | TA_TOP);
    const bool trace = m_trace;
    m_trace = false;
    const unsigned options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    for (const auto& l : lines) {
        const int w = RoundInt(widthOf(l));
        int x = rect.left;
        if (format & DT_CENTER) {
            x = rect.left + (rect.right - rect.left - w) / 2;
        } else if (format & DT_RIGHT) {
            x = rect.right - w;
        }
        ExtTextOut(x, y, options, &rect, l, nullptr);
        y += lineHeight;
    }
    m_trace = trace;
    SetTextAlign(savedAlign);
    return y - rect.top;
}

// ---- smooth drawing --------------------------------------------------------

int DeviceContext::SetSmoothingMode(int mode)
{
    if (mode != SMOOTHING_NONE && mode != SMOOTHING_ANTIALIAS) {
        return -1;
    }
    return std::exchange(m_s.smoothing, mode);
}

int DeviceContext::SetPixelOffsetMode(int mode)
{
    if (mode != PIXELOFFSET_NONE && mode != PIXELOFFSET_HALF) {
        return -1;
    }
    return std::exchange(m_s.pixelOffset, mode);
}

DevicePath DeviceContext::ToDevicePath(const DevicePath& logical, double shift) const
{
    DevicePath out;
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
    const double scale = std::sqrt(std::fabs(m.eM11 * m.eM22 - m.eM12 * m.eM21));
    DevicePen d;
    d.color = pen.color;
    d.width = std::max(pen.width * scale, m_s.smoothing == SMOOTHING_ANTIALIAS ? 0.01 : 1.0);
    d.endCap = pen.endCap;
    d.join = pen.join;
    d.miterLimit = pen.miterLimit;
    for (double v : pen.dashes) {
        d.dashes.push_back(v * d.width);
    }
    if (m_trace) {
        Trace("StrokePathD " + Points(dev.points) + " width " + Num(d.width) + " " + ColorText(pen.color) + " smooth "
            + std::to_string(m_s.smoothing));
    }
    m_smoothCall = true;
    DoStrokePath(dev, d);
    m_smoothCall = false;
    return true;
}

// ---- bitmaps ---------------------------------------------------------------

namespace {

// The DIB copies take the colour of every pixel and ignore the fourth byte of
// 32-bit pixels; only the alpha blit reads it.
void MakeOpaque(Bitmap& bitmap)
{
    if (!bitmap.HasAlpha()) {
        return;
    }
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint32_t* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            row[x] |= 0xFF000000u;
        }
    }
    bitmap.SetHasAlpha(false);
}

// A source extent of the other sign than the destination's mirrors the
// image: the source rectangle is put the right way round and the mirroring
// moves to the destination. False when a corner leaves the int range.
bool MirrorToDestination(
    int xSrc, int ySrc, int wSrc, int hSrc, int& xDest, int& yDest, int& wDest, int& hDest, RECT& src)
{
    std::int64_t s[4] = {xSrc, ySrc, std::int64_t(xSrc) + wSrc, std::int64_t(ySrc) + hSrc};
    std::int64_t d[4] = {xDest, yDest, wDest, hDest};
    for (int axis = 0; axis < 2; ++axis) {
        if (s[axis] > s[axis + 2]) {
            std::swap(s[axis], s[axis + 2]);
            d[axis] += d[axis + 2];
            d[axis + 2] = -d[axis + 2];
        }
    }
    for (const std::int64_t v : {s[0], s[1], s[2], s[3], d[0], d[1], d[2], d[3]}) {
        if (v < INT32_MIN || v > INT32_MAX) {
            return false;
        }
    }
    src = {int(s[0]), int(s[1]), int(s[2]), int(s[3])};
    xDest = int(d[0]);
    yDest = int(d[1]);
    wDest = int(d[2]);
    hDest = int(d[3]);
    return true;
}

} // namespace

bool DeviceContext::DrawBitmap(
    const Bitmap& bitmap, const RECT& srcRect, int x, int y, int w, int h, const BlitOptions& options)
{
    if (srcRect.IsEmpty() || w == 0 || h == 0) {
        return false;
    }
    RECT src = srcRect;
    src.left = std::max(src.left, 0);
    src.top = std::max(src.top, 0);
    src.right = std::min(src.right, bitmap.Width());
    src.bottom = std::min(src.bottom, bitmap.Height());
    if (src.IsEmpty()) {
        return false;
    }
    // Where the source rectangle reaches beyond the bitmap, only the part
    // inside is drawn, at its place and scale in the destination.
    const double sx = double(w) / (double(srcRect.right) - srcRect.left);
    const double sy = double(h) / (double(srcRect.bottom) - srcRect.top);
    const double x0 = x + (double(src.left) - srcRect.left) * sx;
    const double y0 = y + (double(src.top) - srcRect.top) * sy;
    const double w0 = (double(src.right) - src.left) * sx;
    const double h0 = (double(src.bottom) - src.top) * sy;
    return DoBitmap(bitmap, src, x0, y0, w0, h0, LogicalToDevice(), options);
}

int DeviceContext::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
    const void* bits, size_t bitsSize, const BITMAPINFO& info, unsigned, std::uint32_t rop)
{
    const auto bitmap = DecodeDib(info, bits, bitsSize);
    if (!bitmap) {
        return 0;
    }
    MakeOpaque(*bitmap);
    // Bottom-up images count source rows from the bottom.
    const int top = info.bmiHeader.biHeight > 0 ? bitmap->Height() - ySrc - hSrc : ySrc;
    if (m_trace) {
        Trace("StretchDIBits "
            + Points({DevRounded(xDest, yDest), DevRounded(double(xDest) + wDest, double(yDest) + hDest)}) + " src "
            + std::to_string(xSrc) + "," + std::to_string(top) + " " + std::to_string(wSrc) + "x" + std::to_string(hSrc)
            + " bits " + std::to_string(info.bmiHeader.biBitCount) + " rop " + std::to_string(rop));
    }
    BlitOptions options;
    options.rop = rop;
    options.stretchMode = m_s.stretchMode;
    RECT src;
    if (!MirrorToDestination(xSrc, top, wSrc, hSrc, xDest, yDest, wDest, hDest, src)
        || !DrawBitmap(*bitmap, src, xDest, yDest, wDest, hDest, options)) {
        return 0;
    }
    return std::abs(hSrc);
}

int DeviceContext::SetDIBitsToDevice(int xDest, int yDest, int w, int h, int xSrc, int ySrc, unsigned startScan,
    unsigned scanLines, const void* bits, size_t bitsSize, const BITMAPINFO& info, unsigned)
{
    const bool bottomUp = info.bmiHeader.biHeight > 0;
    const std::int64_t fullHeight = std::abs(std::int64_t(info.bmiHeader.biHeight));
    if (scanLines == 0 || w <= 0 || h <= 0 || std::int64_t(startScan) + scanLines > fullHeight) {
        return 0;
    }
    // The bits hold scanLines rows from row startScan on (counted from the
    // bottom of a bottom-up image); decode that band alone.
    BITMAPINFO band = info;
    band.bmiHeader.biHeight = bottomUp ? static_cast<std::int32_t>(scanLines) : -static_cast<std::int32_t>(scanLines);
    const auto bitmap = DecodeDib(band, bits, bitsSize);
    if (!bitmap) {
        return 0;
    }
    MakeOpaque(*bitmap);
    // Rows in top-down terms of the whole image.
    const std::int64_t bandTop = bottomUp ? fullHeight - startScan - scanLines : startScan;
    const std::int64_t srcTop = bottomUp ? fullHeight - ySrc - h : ySrc;
    const std::int64_t from = std::max(srcTop, bandTop);
    const std::int64_t to = std::min(srcTop + h, bandTop + std::int64_t(scanLines));
    if (m_trace) {
        Trace("SetDIBitsToDevice " + Points({DevRounded(xDest, yDest)}) + " " + std::to_string(w) + "x"
            + std::to_string(h) + " src " + std::to_string(xSrc) + "," + std::to_string(srcTop) + " bits "
            + std::to_string(info.bmiHeader.biBitCount) + " scans " + std::to_string(startScan) + "+"
            + std::to_string(scanLines));
    }
    if (from >= to) {
        return static_cast<int>(scanLines);
    }
    // The copy is one to one in device pixels, whatever the mapping.
    const PointD d = DevRounded(xDest, yDest);
    const RECT src {xSrc, static_cast<int>(from - bandTop), xSrc + w, static_cast<int>(to - bandTop)};
    if (!DoBitmap(*bitmap, src, d.x, d.y + double(from - srcTop), w, double(to - from), XFORM(), BlitOptions())) {
        return 0;
    }
    return static_cast<int>(scanLines);
}

bool DeviceContext::BlitFrom(int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, int wSrc,
    int hSrc, const BlitOptions& options, const char* name)
{
    if (!src) {
        return false;
    }
    const Bitmap* pixels = src->SurfaceBitmap();
    const PointD a = src->DevRounded(xSrc, ySrc);
    const PointD b = src->DevRounded(double(xSrc) + wSrc, double(ySrc) + hSrc);
    if (m_trace) {
        std::string line = std::string(name) + " "
            + Points({DevRounded(x, y), DevRounded(double(x) + w, double(y) + h)}) + " from " + Points({a, b});
        if (options.kind == BlitKind::Copy) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%08X", options.rop);
            line += std::string(" rop ") + buf;
        } else if (options.kind == BlitKind::Alpha) {
            line += " alpha " + std::to_string(options.blend.SourceConstantAlpha) + " format "
                + std::to_string(options.blend.AlphaFormat);
        } else {
            line += " transparent " + ColorText(options.transparent);
        }
        Trace(std::move(line));
    }
    RECT srcDev;
    if (!pixels || !MirrorToDestination(int(a.x), int(a.y), int(b.x - a.x), int(b.y - a.y), x, y, w, h, srcDev)) {
        return false;
    }
    return DrawBitmap(*pixels, srcDev, x, y, w, h, options);
}

bool DeviceContext::BitBlt(int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, std::uint32_t rop)
{
    if (rop == WHITENESS || rop == BLACKNESS || rop == DSTINVERT || rop == PATCOPY) {
        return PatBlt(x, y, w, h, rop);
    }
    BlitOptions options;
    options.rop = rop;
    return BlitFrom(x, y, w, h, src, xSrc, ySrc, w, h, options, "BitBlt");
}

bool DeviceContext::StretchBlt(
    int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, int wSrc, int hSrc, std::uint32_t rop)
{
    BlitOptions options;
    options.rop = rop;
    options.stretchMode = m_s.stretchMode;
    return BlitFrom(x, y, w, h, src, xSrc, ySrc, wSrc, hSrc, options, "StretchBlt");
}

bool DeviceContext::PatBlt(int x, int y, int w, int h, std::uint32_t rop)
{
    const PointD a = DevRounded(x, y);
    const PointD b = DevRounded(double(x) + w, double(y) + h);
    if (m_trace) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08X", rop);
        Trace("PatBlt " + Points({a, b}) + " rop " + buf);
    }
    Region area = Region::FromRect(int(a.x), int(a.y), int(b.x), int(b.y));
    area.Combine(Region(SurfaceRect()), RGN_AND);
    if (m_s.clip) {
        area.Combine(*m_s.clip, RGN_AND);
    }
    DoPatBlt(area, rop);
    return true;
}

bool DeviceContext::AlphaBlend(
    int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, int wSrc, int hSrc, BLENDFUNCTION blend)
{
    if (blend.BlendOp != AC_SRC_OVER || w < 0 || h < 0 || wSrc < 0 || hSrc < 0) {
        return false;
    }
    BlitOptions options;
    options.kind = BlitKind::Alpha;
    options.blend = blend;
    options.stretchMode = m_s.stretchMode;
    return BlitFrom(x, y, w, h, src, xSrc, ySrc, wSrc, hSrc, options, "AlphaBlend");
}

bool DeviceContext::TransparentBlt(
    int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, int wSrc, int hSrc, COLORREF transparent)
{
    if (w < 0 || h < 0 || wSrc < 0 || hSrc < 0) {
        return false;
    }
    BlitOptions options;
    options.kind = BlitKind::Transparent;
    options.transparent = transparent & 0xFFFFFF;
    options.stretchMode = m_s.stretchMode;
    return BlitFrom(x, y, w, h, src, xSrc, ySrc, wSrc, hSrc, options, "TransparentBlt");
}

// ---- printing --------------------------------------------------------------

bool DeviceContext::ResetPage(const PageSetup&)
{
    return false;
}

bool DeviceContext::StartDoc(const std::u16string&)
{
    return true;
}
bool DeviceContext::StartPage()
{
    return true;
}
bool DeviceContext::EndPage()
{
    return true;
}
bool DeviceContext::EndDoc()
{
    return true;
}
bool DeviceContext::AbortDoc()
{
    return true;
}

// ---- traces ----------------------------------------------------------------

std::string DeviceContext::PenText() const
{
    const Pen& p = m_s.pen;
    if (p.IsNull()) {
        return "null";
    }
    const DevicePen d = ResolvePen();
    static const char* const styles[]
        = {"solid", "dash", "dot", "dashdot", "dashdotdot", "null", "insideframe", "user"};
    std::string s
        = std::string(styles[std::min<std::uint32_t>(p.Style(), 7)]) + "," + Num(d.width) + "," + ColorText(p.color);
    if (p.IsGeometric()) {
        const std::uint32_t cap = p.EndCap();
        const std::uint32_t join = p.Join();
        s += cap == PS_ENDCAP_FLAT ? ",flat" : cap == PS_ENDCAP_SQUARE ? ",square" : ",round";
        s += join == PS_JOIN_MITER ? ",miter" : join == PS_JOIN_BEVEL ? ",bevel" : ",round";
    }
    if (!d.dashes.empty()) {
        s += ",[";
        for (size_t i = 0; i < d.dashes.size(); ++i) {
            s += (i ? " " : "") + Num(d.dashes[i]);
        }
        s += "]";
    }
    return s;
}

std::string DeviceContext::BrushText(const Brush& b) const
{
    if (b.IsNull()) {
        return "null";
    }
    if (b.style == BS_HATCHED) {
        return std::string("hatch,") + HatchName(b.hatch) + "," + ColorText(b.color) + ",org "
            + std::to_string(m_s.brushOrg.x) + "," + std::to_string(m_s.brushOrg.y);
    }
    return "solid," + ColorText(b.color);
}

std::string DeviceContext::FontText() const
{
    const FontRequest f = ResolveFont();
    std::string s = "font=\"" + ptext::Utf16ToUtf8(f.font.lfFaceName) + "\"," + Num(Round(f.height));
    if (f.font.lfWidth) {
        s += ",w" + Num(Round(f.width));
    }
    if (f.font.lfWeight >= 600) {
        s += ",bold";
    }
    if (f.font.lfItalic) {
        s += ",italic";
    }
    if (f.font.lfUnderline) {
        s += ",underline";
    }
    if (f.font.lfStrikeOut) {
        s += ",strikeout";
    }
    if (f.font.lfEscapement) {
        s += ",esc" + std::to_string(f.font.lfEscapement);
    }
    return s;
}

void FillSysColor(DeviceContext& dc, const RECT& rect, int sysColor)
{
    dc.FillSolidRect(rect, GetSysColor(sysColor));
}

} // namespace pgdi
