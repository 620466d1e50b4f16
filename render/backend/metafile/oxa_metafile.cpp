#include "render/backend/metafile/oxa_metafile.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/region.h"
#include "platform/io/byte_reader.h"
#include "platform/text/codepage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace OxaMetafile {

namespace {

using pio::ByteReader;

// --- EMF record types --------------------------------------------------------------
enum : uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_SETARCDIRECTION = 57,
    EMR_SETMITERLIMIT = 58,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
};

// --- WMF record functions --------------------------------------------------------
enum : uint16_t {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_RESTOREDC = 0x0127,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DELETEOBJECT = 0x01F0,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_EXTTEXTOUT = 0x0A32,
    META_DIBSTRETCHBLT = 0x0B41,
    META_STRETCHDIB = 0x0F43,
};

constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

using Object = std::variant<std::monostate, pgdi::Pen, pgdi::Brush, pgdi::LOGFONT>;

// The metafile's own drawing state: its mapping and world transform.
struct MetaState {
    int mapMode = MM_TEXT;
    double windowOrg[2] {0, 0};
    double windowExt[2] {1, 1};
    double viewportOrg[2] {0, 0};
    double viewportExt[2] {1, 1};
    pgdi::XFORM world;
};

// The records that change the clip region or save or restore the state
// (the clip with it).
bool EmfRecordTakesClip(uint32_t type)
{
    switch (type) {
    case EMR_EXCLUDECLIPRECT:
    case EMR_INTERSECTCLIPRECT:
    case EMR_SAVEDC:
    case EMR_RESTOREDC:
    case EMR_SELECTCLIPPATH:
    case EMR_EXTSELECTCLIPRGN:
        return true;
    default:
        return false;
    }
}

bool WmfRecordTakesClip(uint16_t function)
{
    switch (function) {
    case META_EXCLUDECLIPRECT:
    case META_INTERSECTCLIPRECT:
    case META_SAVEDC:
    case META_RESTOREDC:
        return true;
    default:
        return false;
    }
}

class Player {
public:
    // `frame` maps the metafile's device units (an EMF's reference device,
    // a WMF's window) onto the caller's logical units.
    Player(pgdi::DeviceContext& dc, const pgdi::XFORM& frame, const double pixelsPerMm[2], size_t objects)
        : m_dc(dc)
        , m_base(pgdi::Combine(frame, dc.GetWorldTransform()))
        , m_frameToDevice(pgdi::Combine(frame, dc.LogicalToDevice()))
        , m_objects(objects)
    {
        m_pxPerMm[0] = pixelsPerMm[0];
        m_pxPerMm[1] = pixelsPerMm[1];
    }

    bool PlayEmf(std::span<const uint8_t> bytes);
    bool PlayWmf(std::span<const uint8_t> bytes, const WmfHeader& header);

private:
    // The whole mapping from metafile logical units to the caller's
    // logical units, set as the context's world transform.
    void ApplyTransform();
    pgdi::XFORM PageTransform() const;
    void Select(const Object& object);
    void SelectStock(uint32_t index);
    bool StoreObject(uint32_t index, Object object);
    bool SaveState();
    bool RestoreState(int32_t relative);

    bool EmfRecord(uint32_t type, ByteReader& r, std::span<const uint8_t> record);
    // An arc of the ellipse in the box from the radial of the start point
    // to that of the end point, in the arc direction; drawn open (arc,
    // arc-to from the current point), closed by its chord or as a pie.
    enum class ArcKind { Arc, ArcTo, Chord, Pie };
    void DrawArc(ArcKind kind, const pgdi::RECT& box, int xs, int ys, int xe, int ye);
    // A pattern brush drawn in the mean colour of its bitmap.
    bool EmfPatternBrush(ByteReader& r, std::span<const uint8_t> record);
    bool EmfPoly(uint32_t type, ByteReader& r, bool small);
    bool EmfPolyPoly(uint32_t type, ByteReader& r, bool small);
    // Wide (UTF-16) or ANSI (code page 1252) text.
    bool EmfText(ByteReader& r, std::span<const uint8_t> record, bool wide);
    bool EmfBlit(uint32_t type, ByteReader& r, std::span<const uint8_t> record);
    bool EmfClipRegion(ByteReader& r);
    // Counts the clip a record leaves against kMaxClipWork; false once the
    // budget is spent.
    bool AccountClip();
    bool WmfRecord(uint16_t function, ByteReader& r);
    bool WmfText(ByteReader& r, bool extended);
    bool WmfDib(ByteReader& r, bool withUsage);
    // A packed DIB (BITMAPINFO then bits) stretched into the rectangle.
    bool DrawDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, int xd, int yd, int wd, int hd, int xs,
        int ys, int ws, int hs, uint32_t rop);

    pgdi::DeviceContext& m_dc;
    pgdi::XFORM m_base;
    pgdi::XFORM m_frameToDevice;
    double m_pxPerMm[2] {1, 1};
    std::vector<Object> m_objects;
    MetaState m_state;
    std::vector<MetaState> m_saved;
    std::vector<int> m_savedDepths;
    int m_firstDepth = 0;
    uint64_t m_clipWork = 0;
    // WMF: the window maps onto the target; no page mapping of its own.
    bool m_wmf = false;
    bool m_clockwise = false;
};

pgdi::XFORM Player::PageTransform() const
{
    const MetaState& s = m_state;
    pgdi::XFORM page;
    if (m_wmf) {
        // Window onto the picture box: the base does the rest.
        const double sx = s.windowExt[0] != 0 ? 1.0 / s.windowExt[0] : 0.0;
        const double sy = s.windowExt[1] != 0 ? 1.0 / s.windowExt[1] : 0.0;
        page.eM11 = sx;
        page.eM22 = sy;
        page.eDx = -s.windowOrg[0] * sx;
        page.eDy = -s.windowOrg[1] * sy;
        return page;
    }
    double sx = 1.0;
    double sy = 1.0;
    switch (s.mapMode) {
    case MM_LOMETRIC:
        sx = m_pxPerMm[0] / 10.0;
        sy = -m_pxPerMm[1] / 10.0;
        break;
    case MM_HIMETRIC:
        sx = m_pxPerMm[0] / 100.0;
        sy = -m_pxPerMm[1] / 100.0;
        break;
    case MM_LOENGLISH:
        sx = m_pxPerMm[0] * 0.254;
        sy = -m_pxPerMm[1] * 0.254;
        break;
    case MM_HIENGLISH:
        sx = m_pxPerMm[0] * 0.0254;
        sy = -m_pxPerMm[1] * 0.0254;
        break;
    case MM_TWIPS:
        sx = m_pxPerMm[0] * 25.4 / 1440.0;
        sy = -m_pxPerMm[1] * 25.4 / 1440.0;
        break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        sx = s.windowExt[0] != 0 ? s.viewportExt[0] / s.windowExt[0] : 0.0;
        sy = s.windowExt[1] != 0 ? s.viewportExt[1] / s.windowExt[1] : 0.0;
        if (s.mapMode == MM_ISOTROPIC) {
            const double m = std::min(std::fabs(sx), std::fabs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default:
        break;
    }
    page.eM11 = sx;
    page.eM22 = sy;
    page.eDx = s.viewportOrg[0] - s.windowOrg[0] * sx;
    page.eDy = s.viewportOrg[1] - s.windowOrg[1] * sy;
    return page;
}

void Player::ApplyTransform()
{
    const pgdi::XFORM whole = pgdi::Combine(pgdi::Combine(m_state.world, PageTransform()), m_base);
    // A singular mapping draws nothing: it is refused and the last one stays.
    m_dc.SetWorldTransform(whole);
}

bool Player::StoreObject(uint32_t index, Object object)
{
    if (index >= m_objects.size()) {
        return false;
    }
    m_objects[index] = std::move(object);
    return true;
}

void Player::Select(const Object& object)
{
    if (const auto* pen = std::get_if<pgdi::Pen>(&object)) {
        m_dc.SelectObject(*pen);
    } else if (const auto* brush = std::get_if<pgdi::Brush>(&object)) {
        m_dc.SelectObject(*brush);
    } else if (const auto* font = std::get_if<pgdi::LOGFONT>(&object)) {
        m_dc.SelectObject(*font);
    }
}

void Player::SelectStock(uint32_t index)
{
    // The stock brushes 0 to 5 and pens 6 to 8; fonts and palettes of the
    // system leave the context's own.
    static constexpr pgdi::StockObject kBrushes[] = {pgdi::WHITE_BRUSH, pgdi::LTGRAY_BRUSH, pgdi::GRAY_BRUSH,
        pgdi::DKGRAY_BRUSH, pgdi::BLACK_BRUSH, pgdi::NULL_BRUSH};
    static constexpr pgdi::StockObject kPens[] = {pgdi::WHITE_PEN, pgdi::BLACK_PEN, pgdi::NULL_PEN};
    if (index < std::size(kBrushes)) {
        m_dc.SelectObject(pgdi::StockBrush(kBrushes[index]));
    } else if (index - std::size(kBrushes) < std::size(kPens)) {
        m_dc.SelectObject(pgdi::StockPen(kPens[index - std::size(kBrushes)]));
    }
}

bool Player::SaveState()
{
    if (static_cast<int>(m_saved.size()) >= kMaxSaveDepth) {
        return true; // deeper saves are ignored
    }
    m_saved.push_back(m_state);
    m_savedDepths.push_back(m_dc.SaveDC());
    return true;
}

bool Player::RestoreState(int32_t relative)
{
    // Relative to the current depth (-1 the last save); absolute levels
    // count from the first save of the metafile.
    int64_t target = relative < 0 ? int64_t(m_saved.size()) + relative : int64_t(relative) - 1;
    if (target < 0 || target >= int64_t(m_saved.size())) {
        return true; // a restore the metafile never saved for is ignored
    }
    m_state = m_saved[static_cast<size_t>(target)];
    m_dc.RestoreDC(m_savedDepths[static_cast<size_t>(target)]);
    m_saved.resize(static_cast<size_t>(target));
    m_savedDepths.resize(static_cast<size_t>(target));
    ApplyTransform();
    return true;
}

// Reads `count` points of 32 or 16 bits, checked against the record.
bool ReadPoints(ByteReader& r, uint64_t count, bool small, std::vector<pgdi::POINT>& points)
{
    if (count > kMaxPoints || count * (small ? 4u : 8u) > r.Remaining()) {
        return false;
    }
    points.resize(static_cast<size_t>(count));
    for (pgdi::POINT& p : points) {
        p.x = small ? r.I16LE() : r.I32LE();
        p.y = small ? r.I16LE() : r.I32LE();
    }
    return r.Ok();
}

pgdi::RECT ReadRectL(ByteReader& r)
{
    pgdi::RECT rect;
    rect.left = r.I32LE();
    rect.top = r.I32LE();
    rect.right = r.I32LE();
    rect.bottom = r.I32LE();
    return rect;
}

pgdi::XFORM ReadXform(ByteReader& r)
{
    auto f = [&r] {
        const uint32_t bits = r.U32LE();
        float value;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        return std::isfinite(value) ? static_cast<double>(value) : 0.0;
    };
    pgdi::XFORM x;
    x.eM11 = f();
    x.eM12 = f();
    x.eM21 = f();
    x.eM22 = f();
    x.eDx = f();
    x.eDy = f();
    return x;
}

// A pen of CreatePen (its width in logical units) or, with `extended`, of
// ExtCreatePen (cosmetic unless the style says geometric).
pgdi::Pen MakePen(uint32_t style, int64_t width, uint32_t color, bool extended, std::vector<uint32_t> dashes = {})
{
    const int w = static_cast<int>(std::clamp<int64_t>(width, 0, 1 << 15));
    if (!extended) {
        return pgdi::CreatePen(style, w, color & 0xFFFFFF);
    }
    return pgdi::ExtCreatePen(style, w, color & 0xFFFFFF, dashes);
}

pgdi::Brush MakeBrush(uint32_t style, uint32_t color, uint32_t hatch)
{
    if (style == pgdi::BS_NULL) {
        return pgdi::StockBrush(pgdi::NULL_BRUSH);
    }
    if (style == pgdi::BS_HATCHED && hatch <= 5) {
        return pgdi::CreateHatchBrush(static_cast<int>(hatch), color & 0xFFFFFF);
    }
    // Pattern brushes are drawn in their colour.
    return pgdi::CreateSolidBrush(color & 0xFFFFFF);
}

void Player::DrawArc(ArcKind kind, const pgdi::RECT& box, int xs, int ys, int xe, int ye)
{
    const double cx = (double(box.left) + box.right) / 2.0;
    const double cy = (double(box.top) + box.bottom) / 2.0;
    const double rx = std::fabs(double(box.right) - box.left) / 2.0;
    const double ry = std::fabs(double(box.bottom) - box.top) / 2.0;
    if (rx == 0.0 || ry == 0.0) {
        return;
    }
    // Angles counter-clockwise as seen, with y growing downwards.
    const double start = std::atan2(-(ys - cy) / ry, (xs - cx) / rx);
    double end = std::atan2(-(ye - cy) / ry, (xe - cx) / rx);
    constexpr double kTurn = 2.0 * std::numbers::pi;
    double sweep = m_clockwise ? start - end : end - start;
    while (sweep <= 0.0) {
        sweep += kTurn;
    }
    const int steps = std::clamp(static_cast<int>(sweep / kTurn * 128.0), 4, 128);
    std::vector<pgdi::POINT> points;
    points.reserve(static_cast<size_t>(steps) + 2);
    for (int i = 0; i <= steps; ++i) {
        const double a = start + (m_clockwise ? -sweep : sweep) * i / steps;
        points.push_back(pgdi::POINT {static_cast<int>(std::lround(cx + rx * std::cos(a))),
            static_cast<int>(std::lround(cy - ry * std::sin(a)))});
    }
    const int n = static_cast<int>(points.size());
    switch (kind) {
    case ArcKind::Arc:
        m_dc.Polyline(points.data(), n);
        break;
    case ArcKind::ArcTo:
        m_dc.PolylineTo(points.data(), n);
        break;
    case ArcKind::Chord:
        m_dc.Polygon(points.data(), n);
        break;
    case ArcKind::Pie:
        points.push_back(pgdi::POINT {static_cast<int>(std::lround(cx)), static_cast<int>(std::lround(cy))});
        m_dc.Polygon(points.data(), n + 1);
        break;
    }
}

bool Player::EmfPatternBrush(ByteReader& r, std::span<const uint8_t> record)
{
    const uint32_t index = r.U32LE();
    r.U32LE(); // usage
    const uint32_t offBmi = r.U32LE();
    const uint32_t cbBmi = r.U32LE();
    const uint32_t offBits = r.U32LE();
    const uint32_t cbBits = r.U32LE();
    if (!r.Ok() || uint64_t(offBmi) + cbBmi > record.size() || uint64_t(offBits) + cbBits > record.size()) {
        return false;
    }
    pgdi::BITMAPINFO bmi;
    std::shared_ptr<pgdi::Bitmap> bitmap;
    if (pgdi::ParseBitmapInfo(record.data() + offBmi, cbBmi, bmi)) {
        bitmap = pgdi::DecodeDib(bmi, record.data() + offBits, cbBits);
    }
    uint64_t sum[3] = {0, 0, 0};
    uint64_t count = 0;
    if (bitmap) {
        for (int y = 0; y < bitmap->Height(); ++y) {
            for (int x = 0; x < bitmap->Width(); ++x) {
                const pgdi::COLORREF c = bitmap->GetPixel(x, y);
                sum[0] += pgdi::GetRValue(c);
                sum[1] += pgdi::GetGValue(c);
                sum[2] += pgdi::GetBValue(c);
                ++count;
            }
        }
    }
    const pgdi::COLORREF mean = count == 0 ? pgdi::RGB(128, 128, 128)
                                           : pgdi::RGB(static_cast<int>(sum[0] / count),
                                               static_cast<int>(sum[1] / count), static_cast<int>(sum[2] / count));
    return StoreObject(index, pgdi::CreateSolidBrush(mean));
}

bool Player::EmfPoly(uint32_t type, ByteReader& r, bool small)
{
    r.Skip(16); // bounds
    const uint32_t count = r.U32LE();
    std::vector<pgdi::POINT> points;
    if (!ReadPoints(r, count, small, points)) {
        return false;
    }
    const int n = static_cast<int>(points.size());
    switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIER16:
        m_dc.PolyBezier(points.data(), n);
        break;
    case EMR_POLYGON:
    case EMR_POLYGON16:
        m_dc.Polygon(points.data(), n);
        break;
    case EMR_POLYLINE:
    case EMR_POLYLINE16:
        m_dc.Polyline(points.data(), n);
        break;
    case EMR_POLYBEZIERTO:
    case EMR_POLYBEZIERTO16:
        m_dc.PolyBezierTo(points.data(), n);
        break;
    default:
        m_dc.PolylineTo(points.data(), n);
        break;
    }
    return true;
}

bool Player::EmfPolyPoly(uint32_t type, ByteReader& r, bool small)
{
    r.Skip(16);
    const uint32_t polys = r.U32LE();
    const uint32_t total = r.U32LE();
    if (!r.Ok() || polys > kMaxPoints || uint64_t(polys) * 4 > r.Remaining()) {
        return false;
    }
    std::vector<int> counts(polys);
    uint64_t sum = 0;
    for (int& c : counts) {
        const uint32_t v = r.U32LE();
        if (v > kMaxPoints) {
            return false;
        }
        c = static_cast<int>(v);
        sum += v;
    }
    std::vector<pgdi::POINT> points;
    if (sum != total || !ReadPoints(r, total, small, points)) {
        return false;
    }
    if (type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16) {
        m_dc.PolyPolygon(points.data(), counts.data(), static_cast<int>(counts.size()));
    } else {
        size_t at = 0;
        for (int c : counts) {
            m_dc.Polyline(points.data() + at, c);
            at += static_cast<size_t>(c);
        }
    }
    return true;
}

bool Player::EmfText(ByteReader& r, std::span<const uint8_t> record, bool wide)
{
    r.Skip(16 + 4 + 8); // bounds, graphics mode, scales
    const int32_t x = r.I32LE();
    const int32_t y = r.I32LE();
    const uint32_t chars = r.U32LE();
    const uint32_t offString = r.U32LE();
    const uint32_t options = r.U32LE();
    const pgdi::RECT rect = ReadRectL(r);
    const uint32_t offDx = r.U32LE();
    const uint64_t charBytes = wide ? 2 : 1;
    if (!r.Ok() || chars > kMaxPoints || uint64_t(offString) + uint64_t(chars) * charBytes > record.size()) {
        return false;
    }
    std::u16string text;
    if (wide) {
        text.resize(chars);
        for (uint32_t i = 0; i < chars; ++i) {
            text[i] = static_cast<char16_t>(pio::LoadU16LE(record.data() + offString + 2 * i));
        }
    } else {
        text = ptext::FromCp1252(
            std::string_view(reinterpret_cast<const char*>(record.data() + offString), static_cast<size_t>(chars)));
    }
    std::vector<int> dx;
    const uint64_t dxStep = (options & 0x2000) ? 8 : 4; // ETO_PDY: x and y advances
    if (offDx != 0 && uint64_t(offDx) + chars * dxStep <= record.size()) {
        dx.resize(chars);
        for (uint32_t i = 0; i < chars; ++i) {
            dx[i] = static_cast<int32_t>(pio::LoadU32LE(record.data() + offDx + dxStep * i));
        }
    }
    m_dc.ExtTextOut(
        x, y, options & (pgdi::ETO_OPAQUE | pgdi::ETO_CLIPPED), &rect, text, dx.empty() ? nullptr : dx.data());
    return true;
}

bool Player::DrawDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, int xd, int yd, int wd, int hd,
    int xs, int ys, int ws, int hs, uint32_t rop)
{
    pgdi::BITMAPINFO bmi;
    if (!pgdi::ParseBitmapInfo(info.data(), info.size(), bmi)) {
        return false;
    }
    const int64_t rows = std::abs(int64_t(bmi.bmiHeader.biHeight));
    if (pgdi::DibRowBytes(bmi.bmiHeader.biBitCount, bmi.bmiHeader.biWidth) * rows > int64_t(bits.size())) {
        return false;
    }
    m_dc.StretchDIBits(xd, yd, wd, hd, xs, ys, ws, hs, bits.data(), bits.size(), bmi, pgdi::DIB_RGB_COLORS, rop);
    return true;
}

bool Player::EmfBlit(uint32_t type, ByteReader& r, std::span<const uint8_t> record)
{
    r.Skip(16);
    int32_t xd = r.I32LE(), yd = r.I32LE(), wd = 0, hd = 0, xs = 0, ys = 0, ws = 0, hs = 0;
    uint32_t rop = 0, offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
    if (type == EMR_STRETCHDIBITS) {
        xs = r.I32LE();
        ys = r.I32LE();
        ws = r.I32LE();
        hs = r.I32LE();
        offBmi = r.U32LE();
        cbBmi = r.U32LE();
        offBits = r.U32LE();
        cbBits = r.U32LE();
        r.U32LE(); // usage
        rop = r.U32LE();
        wd = r.I32LE();
        hd = r.I32LE();
    } else {
        wd = r.I32LE();
        hd = r.I32LE();
        rop = r.U32LE();
        xs = r.I32LE();
        ys = r.I32LE();
        r.Skip(24 + 4 + 4); // source transform, background colour, usage
        offBmi = r.U32LE();
        cbBmi = r.U32LE();
        offBits = r.U32LE();
        cbBits = r.U32LE();
        if (type == EMR_STRETCHBLT) {
            ws = r.I32LE();
            hs = r.I32LE();
        } else {
            ws = wd;
            hs = hd;
        }
    }
    if (!r.Ok()) {
        return false;
    }
    if (cbBmi == 0) {
        // No source: a pattern fill with the selected brush.
        m_dc.PatBlt(xd, yd, wd, hd, rop);
        return true;
    }
    if (uint64_t(offBmi) + cbBmi > record.size() || uint64_t(offBits) + cbBits > record.size()) {
        return false;
    }
    return DrawDib(record.subspan(offBmi, cbBmi), record.subspan(offBits, cbBits), xd, yd, wd, hd, xs, ys, ws, hs, rop);
}

bool Player::EmfClipRegion(ByteReader& r)
{
    const uint32_t size = r.U32LE();
    const int32_t mode = r.I32LE();
    if (!r.Ok()) {
        return false;
    }
    if (size == 0 || (mode == pgdi::RGN_COPY && size < 32)) {
        if (mode == pgdi::RGN_COPY) {
            // Back to the clip the playback started with.
            m_dc.RestoreDC(m_firstDepth);
            m_firstDepth = m_dc.SaveDC();
            m_saved.clear();
            m_savedDepths.clear();
            ApplyTransform();
        }
        return true;
    }
    r.Skip(8);
    const uint32_t count = r.U32LE();
    r.Skip(4 + 16);
    if (!r.Ok() || size < 32 || uint64_t(count) * 16 > r.Remaining() || count > kMaxPoints) {
        return false;
    }
    // Rectangles in the reference device's pixels, mapped to the device.
    const pgdi::XFORM& toDevice = m_frameToDevice;
    std::vector<pgdi::RECT> rects;
    for (uint32_t i = 0; i < count; ++i) {
        const pgdi::RECT rect = ReadRectL(r);
        double xs[2] = {double(rect.left), double(rect.right)};
        double ys[2] = {double(rect.top), double(rect.bottom)};
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (double x : xs) {
            for (double y : ys) {
                const double dx = x * toDevice.eM11 + y * toDevice.eM21 + toDevice.eDx;
                const double dy = x * toDevice.eM12 + y * toDevice.eM22 + toDevice.eDy;
                x0 = std::min(x0, dx);
                y0 = std::min(y0, dy);
                x1 = std::max(x1, dx);
                y1 = std::max(y1, dy);
            }
        }
        auto clampInt = [](double v) {
            return static_cast<int>(
                std::clamp(std::round(v), -double(pgdi::Region::kMaxCoordinate), double(pgdi::Region::kMaxCoordinate)));
        };
        rects.push_back(pgdi::RECT {clampInt(x0), clampInt(y0), clampInt(x1), clampInt(y1)});
    }
    const pgdi::Region region = pgdi::Region::FromRects(rects);
    m_dc.ExtSelectClipRgn(&region, mode);
    return true;
}

bool Player::EmfRecord(uint32_t type, ByteReader& r, std::span<const uint8_t> record)
{
    switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
        return EmfPoly(type, r, false);
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
        return EmfPoly(type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER), r, true);
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
        return EmfPolyPoly(type, r, false);
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
        return EmfPolyPoly(type - (EMR_POLYPOLYLINE16 - EMR_POLYPOLYLINE), r, true);
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX: {
        const double x = r.I32LE();
        const double y = r.I32LE();
        double* target = type == EMR_SETWINDOWEXTEX ? m_state.windowExt
            : type == EMR_SETWINDOWORGEX            ? m_state.windowOrg
            : type == EMR_SETVIEWPORTEXTEX          ? m_state.viewportExt
                                                    : m_state.viewportOrg;
        target[0] = x;
        target[1] = y;
        ApplyTransform();
        return r.Ok();
    }
    case EMR_SETMAPMODE:
        m_state.mapMode = static_cast<int>(r.U32LE());
        ApplyTransform();
        return r.Ok();
    case EMR_SETWORLDTRANSFORM:
        m_state.world = ReadXform(r);
        ApplyTransform();
        return r.Ok();
    case EMR_MODIFYWORLDTRANSFORM: {
        const pgdi::XFORM x = ReadXform(r);
        const uint32_t mode = r.U32LE();
        if (mode == pgdi::MWT_IDENTITY) {
            m_state.world = pgdi::XFORM();
        } else if (mode == pgdi::MWT_LEFTMULTIPLY) {
            m_state.world = pgdi::Combine(x, m_state.world);
        } else if (mode == pgdi::MWT_RIGHTMULTIPLY) {
            m_state.world = pgdi::Combine(m_state.world, x);
        } else if (mode == 4) { // MWT_SET
            m_state.world = x;
        }
        ApplyTransform();
        return r.Ok();
    }
    case EMR_SETBKMODE:
        m_dc.SetBkMode(static_cast<int>(r.U32LE()));
        return r.Ok();
    case EMR_SETPOLYFILLMODE:
        m_dc.SetPolyFillMode(static_cast<int>(r.U32LE()));
        return r.Ok();
    case EMR_SETSTRETCHBLTMODE:
        m_dc.SetStretchBltMode(static_cast<int>(r.U32LE()));
        return r.Ok();
    case EMR_SETTEXTALIGN:
        m_dc.SetTextAlign(r.U32LE());
        return r.Ok();
    case EMR_SETTEXTCOLOR:
        m_dc.SetTextColor(r.U32LE() & 0xFFFFFF);
        return r.Ok();
    case EMR_SETBKCOLOR:
        m_dc.SetBkColor(r.U32LE() & 0xFFFFFF);
        return r.Ok();
    case EMR_SETMITERLIMIT: {
        const uint32_t bits = r.U32LE();
        float limit;
        std::memcpy(&limit, &bits, sizeof limit);
        if (std::isfinite(limit) && limit >= 1.0f) {
            m_dc.SetMiterLimit(limit);
        }
        return r.Ok();
    }
    case EMR_MOVETOEX: {
        const int32_t x = r.I32LE();
        const int32_t y = r.I32LE();
        m_dc.MoveToEx(x, y);
        return r.Ok();
    }
    case EMR_LINETO: {
        const int32_t x = r.I32LE();
        const int32_t y = r.I32LE();
        m_dc.LineTo(x, y);
        return r.Ok();
    }
    case EMR_SETPIXELV: {
        const int32_t x = r.I32LE();
        const int32_t y = r.I32LE();
        m_dc.SetPixel(x, y, r.U32LE() & 0xFFFFFF);
        return r.Ok();
    }
    case EMR_EXCLUDECLIPRECT:
    case EMR_INTERSECTCLIPRECT: {
        const pgdi::RECT rect = ReadRectL(r);
        if (type == EMR_EXCLUDECLIPRECT) {
            m_dc.ExcludeClipRect(rect.left, rect.top, rect.right, rect.bottom);
        } else {
            m_dc.IntersectClipRect(rect.left, rect.top, rect.right, rect.bottom);
        }
        return r.Ok();
    }
    case EMR_SAVEDC:
        return SaveState();
    case EMR_RESTOREDC:
        return RestoreState(r.I32LE());
    case EMR_SELECTOBJECT: {
        const uint32_t index = r.U32LE();
        if (index & 0x80000000u) {
            SelectStock(index & 0x7FFFFFFFu);
        } else if (index < m_objects.size()) {
            Select(m_objects[index]);
        } else {
            return false;
        }
        return r.Ok();
    }
    case EMR_DELETEOBJECT: {
        const uint32_t index = r.U32LE();
        // The selected object stays in the context as it was selected.
        return StoreObject(index, std::monostate()) && r.Ok();
    }
    case EMR_CREATEPEN: {
        const uint32_t index = r.U32LE();
        const uint32_t style = r.U32LE();
        const int32_t width = r.I32LE();
        r.Skip(4);
        const uint32_t color = r.U32LE();
        return r.Ok() && StoreObject(index, MakePen(style, width, color, false));
    }
    case EMR_EXTCREATEPEN: {
        const uint32_t index = r.U32LE();
        r.Skip(16); // the pattern bitmap's offsets and sizes
        const uint32_t style = r.U32LE();
        const uint32_t width = r.U32LE();
        r.U32LE(); // brush style
        const uint32_t color = r.U32LE();
        r.U32LE(); // hatch
        const uint32_t entries = r.U32LE();
        if (!r.Ok() || entries > 64 || uint64_t(entries) * 4 > r.Remaining()) {
            return false;
        }
        std::vector<uint32_t> dashes(entries);
        for (uint32_t& d : dashes) {
            d = r.U32LE();
        }
        return StoreObject(index, MakePen(style, width, color, true, std::move(dashes)));
    }
    case EMR_CREATEBRUSHINDIRECT: {
        const uint32_t index = r.U32LE();
        const uint32_t style = r.U32LE();
        const uint32_t color = r.U32LE();
        const uint32_t hatch = r.U32LE();
        return r.Ok() && StoreObject(index, MakeBrush(style, color, hatch));
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        const uint32_t index = r.U32LE();
        pgdi::LOGFONT font;
        font.lfHeight = r.I32LE();
        font.lfWidth = r.I32LE();
        font.lfEscapement = r.I32LE();
        font.lfOrientation = r.I32LE();
        font.lfWeight = r.I32LE();
        font.lfItalic = r.U8() != 0;
        font.lfUnderline = r.U8() != 0;
        font.lfStrikeOut = r.U8() != 0;
        font.lfCharSet = r.U8();
        font.lfOutPrecision = r.U8();
        font.lfClipPrecision = r.U8();
        font.lfQuality = r.U8();
        font.lfPitchAndFamily = r.U8();
        for (int i = 0; i < 32 && r.Has(2); ++i) {
            const char16_t c = static_cast<char16_t>(r.U16LE());
            if (c == 0) {
                break;
            }
            font.lfFaceName.push_back(c);
        }
        return r.Ok() && StoreObject(index, font);
    }
    case EMR_ELLIPSE:
    case EMR_RECTANGLE: {
        const pgdi::RECT rect = ReadRectL(r);
        if (type == EMR_ELLIPSE) {
            m_dc.Ellipse(rect.left, rect.top, rect.right, rect.bottom);
        } else {
            m_dc.Rectangle(rect.left, rect.top, rect.right, rect.bottom);
        }
        return r.Ok();
    }
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO: {
        const pgdi::RECT box = ReadRectL(r);
        const int32_t xs = r.I32LE(), ys = r.I32LE(), xe = r.I32LE(), ye = r.I32LE();
        if (!r.Ok()) {
            return false;
        }
        DrawArc(type == EMR_ARC     ? ArcKind::Arc
                : type == EMR_CHORD ? ArcKind::Chord
                : type == EMR_PIE   ? ArcKind::Pie
                                    : ArcKind::ArcTo,
            box, xs, ys, xe, ye);
        return true;
    }
    case EMR_SETARCDIRECTION:
        m_clockwise = r.U32LE() == 2; // AD_CLOCKWISE
        return r.Ok();
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
        return EmfPatternBrush(r, record);
    case EMR_ROUNDRECT: {
        const pgdi::RECT rect = ReadRectL(r);
        const int32_t w = r.I32LE();
        const int32_t h = r.I32LE();
        m_dc.RoundRect(rect.left, rect.top, rect.right, rect.bottom, w, h);
        return r.Ok();
    }
    case EMR_BEGINPATH:
        m_dc.BeginPath();
        return true;
    case EMR_ENDPATH:
        m_dc.EndPath();
        return true;
    case EMR_CLOSEFIGURE:
        m_dc.CloseFigure();
        return true;
    case EMR_FILLPATH:
        m_dc.FillPath();
        return true;
    case EMR_STROKEANDFILLPATH:
        m_dc.StrokeAndFillPath();
        return true;
    case EMR_STROKEPATH:
        m_dc.StrokePath();
        return true;
    case EMR_ABORTPATH:
        m_dc.AbortPath();
        return true;
    case EMR_SELECTCLIPPATH:
        m_dc.SelectClipPath(static_cast<int>(r.U32LE()));
        return r.Ok();
    case EMR_EXTSELECTCLIPRGN:
        return EmfClipRegion(r);
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_STRETCHDIBITS:
        return EmfBlit(type, r, record);
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW:
        return EmfText(r, record, type == EMR_EXTTEXTOUTW);
    default:
        return true; // comments (EMF+ too) and what this player does not draw
    }
}

bool Player::AccountClip()
{
    const std::optional<pgdi::Region>& clip = m_dc.GetClipRgn();
    m_clipWork += clip ? clip->SpanCount() : 0;
    return m_clipWork <= kMaxClipWork;
}

bool Player::PlayEmf(std::span<const uint8_t> bytes)
{
    m_wmf = false;
    m_firstDepth = m_dc.SaveDC();
    m_dc.SetGraphicsMode(pgdi::GM_ADVANCED);
    m_dc.SelectObject(pgdi::StockPen(pgdi::BLACK_PEN));
    m_dc.SelectObject(pgdi::StockBrush(pgdi::WHITE_BRUSH));
    ApplyTransform();
    bool ok = true;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const uint32_t type = pio::LoadU32LE(bytes.data() + at);
        const uint32_t size = pio::LoadU32LE(bytes.data() + at + 4);
        if (size < 8 || size % 4 != 0 || size > bytes.size() - at) {
            ok = false;
            break;
        }
        const std::span<const uint8_t> record = bytes.subspan(at, size);
        ByteReader r(record);
        r.Skip(8);
        if (type == EMR_EOF) {
            break;
        }
        if (type != EMR_HEADER && (!EmfRecord(type, r, record) || (EmfRecordTakesClip(type) && !AccountClip()))) {
            ok = false;
            break;
        }
        at += size;
    }
    m_dc.RestoreDC(m_firstDepth);
    return ok;
}

// --- WMF ------------------------------------------------------------------------

bool Player::WmfText(ByteReader& r, bool extended)
{
    int x = 0, y = 0, count = 0;
    unsigned options = 0;
    pgdi::RECT rect;
    std::string text;
    if (extended) {
        y = r.I16LE();
        x = r.I16LE();
        count = r.I16LE();
        options = r.U16LE();
        if (options & (pgdi::ETO_OPAQUE | pgdi::ETO_CLIPPED)) {
            rect.left = r.I16LE();
            rect.top = r.I16LE();
            rect.right = r.I16LE();
            rect.bottom = r.I16LE();
        }
        if (count < 0 || !r.Has(static_cast<size_t>(count))) {
            return false;
        }
        const auto chars = r.Bytes(static_cast<size_t>(count));
        text.assign(chars.begin(), chars.end());
        if (count % 2 != 0) {
            r.Skip(1);
        }
    } else {
        count = r.I16LE();
        if (count < 0 || !r.Has(static_cast<size_t>(count + (count % 2)) + 4)) {
            return false;
        }
        const auto chars = r.Bytes(static_cast<size_t>(count + (count % 2)));
        text.assign(chars.begin(), chars.begin() + count);
        y = r.I16LE();
        x = r.I16LE();
    }
    std::vector<int> dx;
    if (extended && r.Has(size_t(count) * 2)) {
        dx.resize(static_cast<size_t>(count));
        for (int& d : dx) {
            d = r.I16LE();
        }
    }
    const std::u16string wide = ptext::FromCp1252(text);
    if (!r.Ok() || wide.size() != text.size()) {
        return false;
    }
    m_dc.ExtTextOut(x, y, options & (pgdi::ETO_OPAQUE | pgdi::ETO_CLIPPED), extended ? &rect : nullptr, wide,
        dx.empty() ? nullptr : dx.data());
    return true;
}

bool Player::WmfDib(ByteReader& r, bool withUsage)
{
    const uint32_t rop = r.U32LE();
    if (withUsage) {
        r.U16LE();
    }
    const int hs = r.I16LE(), ws = r.I16LE(), ys = r.I16LE(), xs = r.I16LE();
    const int hd = r.I16LE(), wd = r.I16LE(), yd = r.I16LE(), xd = r.I16LE();
    if (!r.Ok()) {
        return false;
    }
    if (r.Remaining() == 0) {
        m_dc.PatBlt(xd, yd, wd, hd, rop);
        return true;
    }
    const std::span<const uint8_t> dib = r.Bytes(r.Remaining());
    pgdi::BITMAPINFO bmi;
    if (!pgdi::ParseBitmapInfo(dib.data(), dib.size(), bmi)) {
        return false;
    }
    size_t infoSize = bmi.bmiHeader.biSize + bmi.bmiColors.size() * 4;
    if (bmi.bmiHeader.biCompression == pgdi::BI_BITFIELDS && bmi.bmiHeader.biSize < 52) {
        infoSize += 12;
    }
    if (infoSize > dib.size()) {
        return false;
    }
    return DrawDib(dib.first(infoSize), dib.subspan(infoSize), xd, yd, wd, hd, xs, ys, ws, hs, rop);
}

bool Player::WmfRecord(uint16_t function, ByteReader& r)
{
    switch (function) {
    case META_SETWINDOWORG:
    case META_SETWINDOWEXT: {
        const double y = r.I16LE();
        const double x = r.I16LE();
        double* target = function == META_SETWINDOWORG ? m_state.windowOrg : m_state.windowExt;
        target[0] = x;
        target[1] = y;
        ApplyTransform();
        return r.Ok();
    }
    case META_SETMAPMODE:
        r.U16LE(); // the window maps onto the picture box whatever the mode
        return r.Ok();
    case META_SETBKMODE:
        m_dc.SetBkMode(r.U16LE());
        return r.Ok();
    case META_SETPOLYFILLMODE:
        m_dc.SetPolyFillMode(r.U16LE());
        return r.Ok();
    case META_SETSTRETCHBLTMODE:
        m_dc.SetStretchBltMode(r.U16LE());
        return r.Ok();
    case META_SETTEXTALIGN:
        m_dc.SetTextAlign(r.U16LE());
        return r.Ok();
    case META_SETTEXTCOLOR:
        m_dc.SetTextColor(r.U32LE() & 0xFFFFFF);
        return r.Ok();
    case META_SETBKCOLOR:
        m_dc.SetBkColor(r.U32LE() & 0xFFFFFF);
        return r.Ok();
    case META_MOVETO:
    case META_LINETO: {
        const int y = r.I16LE();
        const int x = r.I16LE();
        if (function == META_MOVETO) {
            m_dc.MoveToEx(x, y);
        } else {
            m_dc.LineTo(x, y);
        }
        return r.Ok();
    }
    case META_RECTANGLE:
    case META_ELLIPSE:
    case META_INTERSECTCLIPRECT:
    case META_EXCLUDECLIPRECT: {
        const int bottom = r.I16LE(), right = r.I16LE(), top = r.I16LE(), left = r.I16LE();
        if (!r.Ok()) {
            return false;
        }
        if (function == META_RECTANGLE) {
            m_dc.Rectangle(left, top, right, bottom);
        } else if (function == META_ELLIPSE) {
            m_dc.Ellipse(left, top, right, bottom);
        } else if (function == META_INTERSECTCLIPRECT) {
            m_dc.IntersectClipRect(left, top, right, bottom);
        } else {
            m_dc.ExcludeClipRect(left, top, right, bottom);
        }
        return true;
    }
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        const int ye = r.I16LE(), xe = r.I16LE(), ys = r.I16LE(), xs = r.I16LE();
        const int bottom = r.I16LE(), right = r.I16LE(), top = r.I16LE(), left = r.I16LE();
        if (!r.Ok()) {
            return false;
        }
        DrawArc(function == META_ARC   ? ArcKind::Arc
                : function == META_PIE ? ArcKind::Pie
                                       : ArcKind::Chord,
            pgdi::RECT {left, top, right, bottom}, xs, ys, xe, ye);
        return true;
    }
    case META_ROUNDRECT: {
        const int h = r.I16LE(), w = r.I16LE();
        const int bottom = r.I16LE(), right = r.I16LE(), top = r.I16LE(), left = r.I16LE();
        m_dc.RoundRect(left, top, right, bottom, w, h);
        return r.Ok();
    }
    case META_POLYGON:
    case META_POLYLINE: {
        const int16_t count = r.I16LE();
        std::vector<pgdi::POINT> points;
        if (count < 0 || !ReadPoints(r, uint64_t(count), true, points)) {
            return false;
        }
        if (function == META_POLYGON) {
            m_dc.Polygon(points.data(), count);
        } else {
            m_dc.Polyline(points.data(), count);
        }
        return true;
    }
    case META_POLYPOLYGON: {
        const uint16_t polys = r.U16LE();
        if (uint64_t(polys) * 2 > r.Remaining()) {
            return false;
        }
        std::vector<int> counts(polys);
        uint64_t total = 0;
        for (int& c : counts) {
            c = r.U16LE();
            total += static_cast<uint64_t>(c);
        }
        std::vector<pgdi::POINT> points;
        if (!ReadPoints(r, total, true, points)) {
            return false;
        }
        m_dc.PolyPolygon(points.data(), counts.data(), static_cast<int>(counts.size()));
        return true;
    }
    case META_CREATEPENINDIRECT:
    case META_CREATEBRUSHINDIRECT:
    case META_CREATEFONTINDIRECT: {
        Object object;
        if (function == META_CREATEPENINDIRECT) {
            const uint16_t style = r.U16LE();
            const int16_t width = r.I16LE();
            r.I16LE();
            const uint32_t color = r.U32LE();
            object = MakePen(style, width, color, false);
        } else if (function == META_CREATEBRUSHINDIRECT) {
            const uint16_t style = r.U16LE();
            const uint32_t color = r.U32LE();
            const uint16_t hatch = r.U16LE();
            object = MakeBrush(style, color, hatch);
        } else {
            pgdi::LOGFONT font;
            font.lfHeight = r.I16LE();
            font.lfWidth = r.I16LE();
            font.lfEscapement = r.I16LE();
            font.lfOrientation = r.I16LE();
            font.lfWeight = r.I16LE();
            font.lfItalic = r.U8() != 0;
            font.lfUnderline = r.U8() != 0;
            font.lfStrikeOut = r.U8() != 0;
            font.lfCharSet = r.U8();
            font.lfOutPrecision = r.U8();
            font.lfClipPrecision = r.U8();
            font.lfQuality = r.U8();
            font.lfPitchAndFamily = r.U8();
            std::string face;
            for (int i = 0; i < 32 && r.Has(1); ++i) {
                const char c = static_cast<char>(r.U8());
                if (c == 0) {
                    break;
                }
                face.push_back(c);
            }
            font.lfFaceName = ptext::FromCp1252(face);
            object = font;
        }
        if (!r.Ok()) {
            return false;
        }
        // A new object takes the first free slot of the table.
        for (Object& slot : m_objects) {
            if (std::holds_alternative<std::monostate>(slot)) {
                slot = std::move(object);
                return true;
            }
        }
        return false;
    }
    case META_SELECTOBJECT: {
        const uint16_t index = r.U16LE();
        if (!r.Ok() || index >= m_objects.size()) {
            return false;
        }
        Select(m_objects[index]);
        return true;
    }
    case META_DELETEOBJECT: {
        const uint16_t index = r.U16LE();
        return r.Ok() && StoreObject(index, std::monostate());
    }
    case META_SAVEDC:
        return SaveState();
    case META_RESTOREDC:
        return RestoreState(r.I16LE());
    case META_TEXTOUT:
        return WmfText(r, false);
    case META_EXTTEXTOUT:
        return WmfText(r, true);
    case META_STRETCHDIB:
        return WmfDib(r, true);
    case META_DIBSTRETCHBLT:
        return WmfDib(r, false);
    default:
        return true;
    }
}

bool Player::PlayWmf(std::span<const uint8_t> bytes, const WmfHeader& header)
{
    m_wmf = true;
    m_state.windowOrg[0] = header.box[0];
    m_state.windowOrg[1] = header.box[1];
    m_state.windowExt[0] = double(header.box[2]) - header.box[0];
    m_state.windowExt[1] = double(header.box[3]) - header.box[1];
    m_firstDepth = m_dc.SaveDC();
    m_dc.SetGraphicsMode(pgdi::GM_ADVANCED);
    m_dc.SelectObject(pgdi::StockPen(pgdi::BLACK_PEN));
    m_dc.SelectObject(pgdi::StockBrush(pgdi::WHITE_BRUSH));
    ApplyTransform();
    bool ok = true;
    // The standard header follows the placeable one: 9 words.
    size_t at = kWmfPlaceableSize + 18;
    while (at + 6 <= bytes.size()) {
        const uint64_t size = uint64_t(pio::LoadU32LE(bytes.data() + at)) * 2;
        const uint16_t function = pio::LoadU16LE(bytes.data() + at + 4);
        if (size < 6 || size > bytes.size() - at) {
            ok = false;
            break;
        }
        if (function == META_EOF) {
            break;
        }
        ByteReader r(bytes.subspan(at + 6, static_cast<size_t>(size - 6)));
        if (!WmfRecord(function, r) || (WmfRecordTakesClip(function) && !AccountClip())) {
            ok = false;
            break;
        }
        at += static_cast<size_t>(size);
    }
    m_dc.RestoreDC(m_firstDepth);
    return ok;
}

// Maps the box (x0, y0)-(x1, y1) onto the rectangle.
pgdi::XFORM BoxOnto(double x0, double y0, double x1, double y1, const pgdi::RECT& rect)
{
    pgdi::XFORM x;
    x.eM11 = (rect.right - rect.left) / (x1 - x0);
    x.eM22 = (rect.bottom - rect.top) / (y1 - y0);
    x.eDx = rect.left - x0 * x.eM11;
    x.eDy = rect.top - y0 * x.eM22;
    return x;
}

} // namespace

bool ReadEmfHeader(std::span<const uint8_t> bytes, EmfHeader& header)
{
    ByteReader r(bytes);
    const uint32_t type = r.U32LE();
    const uint32_t size = r.U32LE();
    for (int32_t& v : header.bounds) {
        v = r.I32LE();
    }
    for (int32_t& v : header.frame) {
        v = r.I32LE();
    }
    const uint32_t signature = r.U32LE();
    r.U32LE(); // version
    header.bytes = r.U32LE();
    header.records = r.U32LE();
    header.handles = r.U16LE();
    r.Skip(2 + 4 + 4 + 4);
    header.devicePixels[0] = r.I32LE();
    header.devicePixels[1] = r.I32LE();
    header.deviceMillimetres[0] = r.I32LE();
    header.deviceMillimetres[1] = r.I32LE();
    return r.Ok() && type == 1 && signature == kEmfSignature && size >= 88 && size <= bytes.size();
}

bool ReadWmfHeader(std::span<const uint8_t> bytes, WmfHeader& header)
{
    ByteReader r(bytes);
    if (r.U32LE() != kWmfKey) {
        return false;
    }
    r.U16LE();
    for (int16_t& v : header.box) {
        v = r.I16LE();
    }
    header.unitsPerInch = r.U16LE();
    r.Skip(4 + 2);
    // The standard header: type, header size (9 words), version, size,
    // object count, largest record, 0.
    const uint16_t type = r.U16LE();
    const uint16_t words = r.U16LE();
    r.U16LE();
    r.U32LE();
    header.objects = r.U16LE();
    return r.Ok() && (type == 1 || type == 2) && words == 9;
}

bool GetSizeInPoints(std::span<const uint8_t> bytes, double& width, double& height)
{
    EmfHeader emf;
    if (ReadEmfHeader(bytes, emf)) {
        const int64_t w = int64_t(emf.frame[2]) - emf.frame[0];
        const int64_t h = int64_t(emf.frame[3]) - emf.frame[1];
        if (w <= 0 || h <= 0) {
            return false;
        }
        width = double(w) / 100.0 * 72.0 / 25.4;
        height = double(h) / 100.0 * 72.0 / 25.4;
        return true;
    }
    WmfHeader wmf;
    if (ReadWmfHeader(bytes, wmf)) {
        const int64_t w = int64_t(wmf.box[2]) - wmf.box[0];
        const int64_t h = int64_t(wmf.box[3]) - wmf.box[1];
        if (w <= 0 || h <= 0 || wmf.unitsPerInch == 0) {
            return false;
        }
        width = double(w) * 72.0 / wmf.unitsPerInch;
        height = double(h) * 72.0 / wmf.unitsPerInch;
        return true;
    }
    return false;
}

bool Play(std::span<const uint8_t> bytes, pgdi::DeviceContext& dc, const pgdi::RECT& rect)
{
    EmfHeader emf;
    if (ReadEmfHeader(bytes, emf)) {
        // The frame in the reference device's pixels; a reference device
        // without a size is taken as 96 dots per inch.
        double perMm[2] = {96.0 / 25.4, 96.0 / 25.4};
        for (int i = 0; i < 2; ++i) {
            if (emf.devicePixels[i] > 0 && emf.deviceMillimetres[i] > 0) {
                perMm[i] = double(emf.devicePixels[i]) / emf.deviceMillimetres[i];
            }
        }
        const double x0 = emf.frame[0] / 100.0 * perMm[0];
        const double y0 = emf.frame[1] / 100.0 * perMm[1];
        const double x1 = emf.frame[2] / 100.0 * perMm[0];
        const double y1 = emf.frame[3] / 100.0 * perMm[1];
        if (!(x1 > x0) || !(y1 > y0) || rect.IsEmpty()) {
            return false;
        }
        const size_t objects = std::max<size_t>(emf.handles, 1);
        Player player(dc, BoxOnto(x0, y0, x1, y1, rect), perMm, objects);
        return player.PlayEmf(bytes);
    }
    WmfHeader wmf;
    if (ReadWmfHeader(bytes, wmf)) {
        if (wmf.box[2] == wmf.box[0] || wmf.box[3] == wmf.box[1] || rect.IsEmpty()) {
            return false;
        }
        const double perMm[2] = {1.0, 1.0};
        // The window (the box until the metafile sets its own) maps onto
        // the unit square, the unit square onto the rectangle.
        Player player(dc, BoxOnto(0.0, 0.0, 1.0, 1.0, rect), perMm, std::max<size_t>(wmf.objects, 1));
        return player.PlayWmf(bytes, wmf);
    }
    return false;
}

} // namespace OxaMetafile
