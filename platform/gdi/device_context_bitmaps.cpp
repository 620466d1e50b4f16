// The device context's bitmaps (blits, stretches, DIB copies), printing and
// the trace of calls.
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

// ---- bitmaps ---------------------------------------------------------------

namespace {

// The DIB copies take the colour of every pixel and ignore the fourth byte of
// 32-bit pixels; only the alpha blit reads it.
void MakeOpaque(Bitmap& bitmap)
{
    // Only bitmaps flagged as carrying alpha need work: every pixel's top byte is forced to 0xFF,
    // and the flag is then cleared.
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
    // s holds the source left, top, right and bottom; d holds the destination x, y, w and h. Both
    // are 64-bit so x + w cannot overflow before the range check. For example, xSrc = INT32_MAX -
    // 1 with wSrc = 10 gives a right edge past INT32_MAX, and the function returns false.
    std::int64_t s[4] = {xSrc, ySrc, std::int64_t(xSrc) + wSrc, std::int64_t(ySrc) + hSrc};
    std::int64_t d[4] = {xDest, yDest, wDest, hDest};
    for (int axis = 0; axis < 2; ++axis) {
        // A reversed source pair is swapped, and the destination origin moves to its far edge with
        // a negated extent. Example: xSrc 10, wSrc -4 gives 10..6, swapped to 6..10; xDest 0,
        // wDest 20 becomes xDest 20, wDest -20. When both are negative, the two mirrorings cancel.
        if (s[axis] > s[axis + 2]) {
            std::swap(s[axis], s[axis + 2]);
            d[axis] += d[axis + 2];
            d[axis + 2] = -d[axis + 2];
        }
    }
    // Every value, including a negated destination extent such as -INT32_MIN, must fit an int
    // before the narrowing casts below.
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
    // An empty requested source or a zero destination extent draws nothing and fails. A negative w
    // or h is allowed and draws a mirrored destination.
    if (srcRect.IsEmpty() || w == 0 || h == 0) {
        return false;
    }
    // The source is clipped to the bitmap's bounds. The unclipped srcRect is still used below for
    // the scale.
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
    // Example: srcRect left -2, right 8 on a bitmap 8 wide, drawn at x = 100 with w = 20. Then sx
    // = 20 / 10 = 2, the clipped source is 0..8, x0 = 100 + 2 * 2 = 104 and w0 = 16. A negative w
    // gives a negative sx and keeps the mirroring.
    const double x0 = x + (double(src.left) - srcRect.left) * sx;
    const double y0 = y + (double(src.top) - srcRect.top) * sy;
    const double w0 = (double(src.right) - src.left) * sx;
    const double h0 = (double(src.bottom) - src.top) * sy;
    // These destination values are logical and may be fractional, so the current logical-to-device
    // transform goes with them. SetDIBitsToDevice passes an identity XFORM instead.
    return DoBitmap(bitmap, src, x0, y0, w0, h0, LogicalToDevice(), options);
}

int DeviceContext::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
    const void* bits, size_t bitsSize, const BITMAPINFO& info, unsigned, std::uint32_t rop)
{
    // A DIB that cannot be decoded draws nothing and returns 0.
    const auto bitmap = DecodeDib(info, bits, bitsSize);
    if (!bitmap) {
        return 0;
    }
    MakeOpaque(*bitmap);
    // Bottom-up images count source rows from the bottom.
    const int top = info.bmiHeader.biHeight > 0 ? bitmap->Height() - ySrc - hSrc : ySrc;
    // The trace shows the source top in top-down rows. For example, a bottom-up image 100 high
    // with ySrc 10 and hSrc 20 shows row 70.
    if (m_trace) {
        Trace("StretchDIBits "
            + Points({DevRounded(xDest, yDest), DevRounded(double(xDest) + wDest, double(yDest) + hDest)}) + " src "
            + std::to_string(xSrc) + "," + std::to_string(top) + " " + std::to_string(wSrc) + "x" + std::to_string(hSrc)
            + " bits " + std::to_string(info.bmiHeader.biBitCount) + " rop " + std::to_string(rop));
    }
    // Only the raster operation and the context's current stretch mode are set; every other field
    // keeps the BlitOptions defaults.
    BlitOptions options;
    options.rop = rop;
    options.stretchMode = m_s.stretchMode;
    RECT src;
    // Negative source extents are first folded into the destination. Both an overflowing corner
    // and a failed draw make the call return 0.
    if (!MirrorToDestination(xSrc, top, wSrc, hSrc, xDest, yDest, wDest, hDest, src)
        || !DrawBitmap(*bitmap, src, xDest, yDest, wDest, hDest, options)) {
        return 0;
    }
    // Success reports the number of source rows as a positive count, even for a mirrored hSrc.
    return std::abs(hSrc);
}

int DeviceContext::SetDIBitsToDevice(int xDest, int yDest, int w, int h, int xSrc, int ySrc, unsigned startScan,
    unsigned scanLines, const void* bits, size_t bitsSize, const BITMAPINFO& info, unsigned)
{
    const bool bottomUp = info.bmiHeader.biHeight > 0;
    // The height is taken in 64 bits so that the absolute value of INT32_MIN cannot overflow.
    const std::int64_t fullHeight = std::abs(std::int64_t(info.bmiHeader.biHeight));
    // Empty requests fail, and so does a band reaching past the image's height. The sum is formed
    // in 64 bits so that a large startScan cannot wrap.
    if (scanLines == 0 || w <= 0 || h <= 0 || std::int64_t(startScan) + scanLines > fullHeight) {
        return 0;
    }
    // The bits hold scanLines rows from row startScan on (counted from the
    // bottom of a bottom-up image); decode that band alone.
    BITMAPINFO band = info;
    // The band keeps the sign of the full image's height, so its rows keep the same bottom-up or
    // top-down order.
    band.bmiHeader.biHeight = bottomUp ? static_cast<std::int32_t>(scanLines) : -static_cast<std::int32_t>(scanLines);
    const auto bitmap = DecodeDib(band, bits, bitsSize);
    if (!bitmap) {
        return 0;
    }
    MakeOpaque(*bitmap);
    // Rows in top-down terms of the whole image.
    const std::int64_t bandTop = bottomUp ? fullHeight - startScan - scanLines : startScan;
    // Example: bottom-up, fullHeight 100, startScan 10, scanLines 30 gives bandTop 60, so the band
    // covers top-down rows 60..90. With ySrc 0 and h 50, srcTop is 50 and the overlap is rows
    // 60..90.
    const std::int64_t srcTop = bottomUp ? fullHeight - ySrc - h : ySrc;
    // Only the overlap of the requested source rows and the rows actually supplied can be drawn.
    const std::int64_t from = std::max(srcTop, bandTop);
    const std::int64_t to = std::min(srcTop + h, bandTop + std::int64_t(scanLines));
    if (m_trace) {
        Trace("SetDIBitsToDevice " + Points({DevRounded(xDest, yDest)}) + " " + std::to_string(w) + "x"
            + std::to_string(h) + " src " + std::to_string(xSrc) + "," + std::to_string(srcTop) + " bits "
            + std::to_string(info.bmiHeader.biBitCount) + " scans " + std::to_string(startScan) + "+"
            + std::to_string(scanLines));
    }
    // No overlap is not an error: the band's row count is still returned.
    if (from >= to) {
        return static_cast<int>(scanLines);
    }
    // The copy is one to one in device pixels, whatever the mapping.
    const PointD d = DevRounded(xDest, yDest);
    // Source rows are counted from the band's first row. The destination starts below the device
    // origin by the distance from the requested source top to the overlap. In the example above,
    // band rows 0..30 are drawn 10 rows down.
    const RECT src {xSrc, static_cast<int>(from - bandTop), xSrc + w, static_cast<int>(to - bandTop)};
    // An identity transform and default options give an unscaled copy: w device pixels wide and to
    // - from rows high.
    if (!DoBitmap(*bitmap, src, d.x, d.y + double(from - srcTop), w, double(to - from), XFORM(), BlitOptions())) {
        return 0;
    }
    return static_cast<int>(scanLines);
}

bool DeviceContext::BlitFrom(int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, int wSrc,
    int hSrc, const BlitOptions& options, const char* name)
{
    // Without a source context there is nothing to copy.
    if (!src) {
        return false;
    }
    // A missing surface bitmap is only rejected after the trace line, so the failed call still
    // appears in the trace.
    const Bitmap* pixels = src->SurfaceBitmap();
    // The source corners go through the source context's own mapping. Their difference gives
    // device extents, which are negative when that mapping mirrors.
    const PointD a = src->DevRounded(xSrc, ySrc);
    const PointD b = src->DevRounded(double(xSrc) + wSrc, double(ySrc) + hSrc);
    if (m_trace) {
        std::string line = std::string(name) + " "
            + Points({DevRounded(x, y), DevRounded(double(x) + w, double(y) + h)}) + " from " + Points({a, b});
        // The trace shows copy blits with the raster operation as eight hex digits, alpha blits
        // with the constant alpha and format, and every other kind with its transparent colour.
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
    // The destination is still in logical units; DrawBitmap applies this context's transform.
    return DrawBitmap(*pixels, srcDev, x, y, w, h, options);
}

bool DeviceContext::BitBlt(int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, std::uint32_t rop)
{
    // These four raster operations read no source pixels, so they go to PatBlt and src may be
    // null.
    if (rop == WHITENESS || rop == BLACKNESS || rop == DSTINVERT || rop == PATCOPY) {
        return PatBlt(x, y, w, h, rop);
    }
    BlitOptions options;
    options.rop = rop;
    // The source extent equals the destination extent, so nothing is stretched.
    return BlitFrom(x, y, w, h, src, xSrc, ySrc, w, h, options, "BitBlt");
}

bool DeviceContext::StretchBlt(
    int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, int wSrc, int hSrc, std::uint32_t rop)
{
    BlitOptions options;
    options.rop = rop;
    // StretchBlt differs from BitBlt only in passing separate source extents and the context's
    // stretch mode.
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
    // The device rectangle is cut to the surface and then to the clip region, if one is set.
    // PatBlt returns true whatever remains of the area.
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
    // Only source-over blending is accepted. Negative extents, which the copy blits treat as
    // mirroring, are rejected here.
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
    // Mirroring by negative extents is refused, as in AlphaBlend.
    if (w < 0 || h < 0 || wSrc < 0 || hSrc < 0) {
        return false;
    }
    BlitOptions options;
    options.kind = BlitKind::Transparent;
    // Only the low three bytes, red, green and blue, of the key colour are kept.
    options.transparent = transparent & 0xFFFFFF;
    options.stretchMode = m_s.stretchMode;
    return BlitFrom(x, y, w, h, src, xSrc, ySrc, wSrc, hSrc, options, "TransparentBlt");
}

// ---- printing --------------------------------------------------------------

bool DeviceContext::ResetPage(const PageSetup&)
{
    // Page resets are refused.
    return false;
}

// StartDoc and the other document and page calls below accept every request and have no effect.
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
    // The style indexes this table; any value above 7 is shown as "user".
    static const char* const styles[]
        = {"solid", "dash", "dot", "dashdot", "dashdotdot", "null", "insideframe", "user"};
    // The width shown is the resolved device width, not the pen's logical width.
    std::string s
        = std::string(styles[std::min<std::uint32_t>(p.Style(), 7)]) + "," + Num(d.width) + "," + ColorText(p.color);
    // Only geometric pens show a cap and a join. Any value other than flat or square, or miter or
    // bevel, is shown as round.
    if (p.IsGeometric()) {
        const std::uint32_t cap = p.EndCap();
        const std::uint32_t join = p.Join();
        s += cap == PS_ENDCAP_FLAT ? ",flat" : cap == PS_ENDCAP_SQUARE ? ",square" : ",round";
        s += join == PS_JOIN_MITER ? ",miter" : join == PS_JOIN_BEVEL ? ",bevel" : ",round";
    }
    // The dash lengths shown are the device lengths that ResolvePen computed.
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
    // Hatched brushes also show the brush origin. Every other non-null style is shown as solid
    // with its colour.
    if (b.style == BS_HATCHED) {
        return std::string("hatch,") + HatchName(b.hatch) + "," + ColorText(b.color) + ",org "
            + std::to_string(m_s.brushOrg.x) + "," + std::to_string(m_s.brushOrg.y);
    }
    return "solid," + ColorText(b.color);
}

std::string DeviceContext::FontText() const
{
    // Height and width are the resolved values, rounded. The width appears only when the logical
    // font asks for one.
    const FontRequest f = ResolveFont();
    std::string s = "font=\"" + ptext::Utf16ToUtf8(f.font.lfFaceName) + "\"," + Num(Round(f.height));
    if (f.font.lfWidth) {
        s += ",w" + Num(Round(f.width));
    }
    // A weight of 600 or more counts as bold.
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
    // The colour is read from the system colour table at the time of the call.
    dc.FillSolidRect(rect, GetSysColor(sysColor));
}

} // namespace pgdi
