// Canvas::DrawText: glyphs from the Canvas's glyph cache placed along the
// transform's baseline, their set bits filled as runs in the text colour,
// with an optional background box, underline and strike-out.
#include "render/graphics/canvas.h"

#include "render/graphics/raster.h"
#include "render/graphics/stroke.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace KelvGraphics {

namespace {

// The most UTF-16 units one call draws.
constexpr int32_t kMaxTextUnits = 1 << 20;
// Subscript and superscript glyphs are this much of the font size.
constexpr double kScriptScale = 0.63;
constexpr char16_t kTab = 9;

// Where the text lies in the target: u maps an offset along the baseline and
// one across it (downwards in an unrotated raster) to device pixels, added
// to the origin. The origin is split into a whole part and a rest, so that
// a text placed at a whole pixel lands on exactly the pixels measured for it
// at the origin.
struct TextFrame {
    Transform u;
    int64_t wholeX = 0;
    int64_t wholeY = 0;
    double restX = 0.0;
    double restY = 0.0;

    Point At(double along, double across) const
    {
        return {static_cast<double>(wholeX) + restX + along * u.m11 + across * u.m21,
            static_cast<double>(wholeY) + restY + along * u.m12 + across * u.m22};
    }

    // The rounded pen position of a point on the baseline (ties to even);
    // false for a position that is not a number.
    bool PenAt(double along, int64_t& x, int64_t& y) const
    {
        const double px = restX + along * u.m11;
        const double py = restY + along * u.m12;
        if (std::isnan(px) || std::isnan(py)) {
            return false;
        }
        x = wholeX + static_cast<int64_t>(std::nearbyint(std::clamp(px, -kMaxDeviceCoordinate, kMaxDeviceCoordinate)));
        y = wholeY + static_cast<int64_t>(std::nearbyint(std::clamp(py, -kMaxDeviceCoordinate, kMaxDeviceCoordinate)));
        return true;
    }
};

// A line of the text (background box, underline, strike-out): a segment
// along the baseline at an offset across it, filled with a pen.
struct TextLine {
    bool present = false;
    double from = 0.0;
    double to = 0.0;
    double across = 0.0;
    Pen pen;
};

// The pen of a line; `visible` keeps the line at least one pixel thick in
// every direction, so that a thin underline or strike-out never vanishes
// between two rows of pixels.
Pen LinePen(double width, double xScale, double yScale, uint32_t pixel, bool visible)
{
    Pen pen;
    pen.aspect = yScale / xScale;
    pen.width = visible ? std::max({width, 1.0, 1.0 / pen.aspect}) : width;
    pen.cap = kCapButt;
    pen.join = 0;
    pen.miterLimit = 10.0;
    pen.pixel = pixel;
    return pen;
}

// A box of whole pixels, inclusive.
struct PixelBox {
    int64_t left = std::numeric_limits<int64_t>::max();
    int64_t top = std::numeric_limits<int64_t>::max();
    int64_t right = std::numeric_limits<int64_t>::min();
    int64_t bottom = std::numeric_limits<int64_t>::min();

    bool IsEmpty() const { return left > right || top > bottom; }
    void Add(int64_t l, int64_t t, int64_t r, int64_t b)
    {
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }
};

// Adds the pixels the convex filler can cover of a line's quad: columns
// floor(min x) + 1 .. floor(max x), rows likewise.
void AddLineBox(PixelBox& box, const TextFrame& frame, const TextLine& line)
{
    if (!line.present) {
        return;
    }
    const Point p = frame.At(line.from, line.across);
    const Point q = frame.At(line.to, line.across);
    Point n;
    if (!SegmentNormal(p, q, line.pen, n)) {
        return;
    }
    const double xs[] = {p.x + n.x, p.x - n.x, q.x - n.x, q.x + n.x};
    const double ys[] = {p.y + n.y, p.y - n.y, q.y - n.y, q.y + n.y};
    const double left = std::floor(*std::min_element(xs, xs + 4)) + 1.0;
    const double right = std::floor(*std::max_element(xs, xs + 4));
    const double top = std::floor(*std::min_element(ys, ys + 4)) + 1.0;
    const double bottom = std::floor(*std::max_element(ys, ys + 4));
    const double limit = kMaxDeviceCoordinate;
    if (left <= right && top <= bottom && std::fabs(left) < limit && std::fabs(right) < limit && std::fabs(top) < limit
        && std::fabs(bottom) < limit) {
        box.Add(static_cast<int64_t>(left), static_cast<int64_t>(top), static_cast<int64_t>(right),
            static_cast<int64_t>(bottom));
    }
}

void PaintLine(Raster& target, const TextFrame& frame, const TextLine& line)
{
    if (line.present) {
        FillSegment(&target, frame.At(line.from, line.across), frame.At(line.to, line.across), line.pen);
    }
}

// Fills the glyph's set bits as runs, its first row at penY - top and its
// first column at penX + left.
void DrawGlyph(Raster& target, const GlyphBitmap& glyph, int64_t penX, int64_t penY, uint32_t pixel)
{
    if (!glyph.HasInk()) {
        return;
    }
    const int64_t top = penY - glyph.top;
    const int64_t left = penX + glyph.left;
    const int64_t width = target.GetWidth();
    const int64_t height = target.GetHeight();
    if (left + glyph.inkRight < 0 || left + glyph.inkLeft >= width) {
        return;
    }
    const int64_t firstRow = std::max<int64_t>(glyph.inkTop, -top);
    const int64_t lastRow = std::min<int64_t>(glyph.inkBottom, height - 1 - top);
    for (int64_t r = firstRow; r <= lastRow; ++r) {
        const uint8_t* bits = glyph.bits.data() + r * glyph.pitch;
        const auto y = static_cast<int32_t>(top + r);
        int32_t c = 0;
        while (c < glyph.width) {
            const uint8_t byte = bits[c >> 3];
            if ((c & 7) == 0 && byte == 0x00) {
                c += 8;
                continue;
            }
            if (!(byte & (0x80 >> (c & 7)))) {
                ++c;
                continue;
            }
            const int32_t start = c;
            while (c < glyph.width) {
                const uint8_t b = bits[c >> 3];
                if ((c & 7) == 0 && b == 0xFF) {
                    c += 8;
                } else if (b & (0x80 >> (c & 7))) {
                    ++c;
                } else {
                    break;
                }
            }
            c = std::min(c, glyph.width);
            target.FillRow(static_cast<int32_t>(left + start), y, c - start, pixel);
        }
    }
}

} // namespace

void Canvas::DrawText(const char16_t* text, int32_t count, const double* positions, double x, double y)
{
    if (!m_target || !text || count <= 0 || count > kMaxTextUnits) {
        return;
    }
    try {
        Raster& target = *m_target;
        const GraphicsState& state = m_state;
        const Transform& transform = state.transform;
        double xScale = 0.0;
        double yScale = 0.0;
        transform.GetScales(xScale, yScale);
        const double angle = transform.GetAngle();
        if (!(xScale > 0.0) || !(yScale > 0.0) || !std::isfinite(xScale) || !std::isfinite(yScale)
            || !std::isfinite(angle) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(transform.dx)
            || !std::isfinite(transform.dy)) {
            return;
        }
        TextFrame frame;
        frame.u.Scale(xScale, yScale);
        frame.u.Rotate(angle);

        GlyphCache& cache = m_rasterizer->Glyphs();
        FaceEntry* entry = state.fontFile.empty() ? nullptr : cache.FindFace(state.faceIndex, state.fontFile);
        if (!entry) {
            return;
        }
        const FT_Face face = entry->face;
        const double units = face->units_per_EM;
        const double ascender = face->ascender;
        const double descender = face->descender;
        // A face without usable metrics draws nothing.
        if (units == 0 || ascender == descender) {
            return;
        }
        const double lineHeight = state.fontSize * (ascender - descender) / units;
        const bool script = (state.textFlags & (kTextSubscript | kTextSuperscript)) != 0;
        const double size = state.fontSize * (script ? kScriptScale : 1.0);
        const double pixels = size * xScale;
        if (!(pixels > 0.0 && pixels <= kMaxGlyphPixels) || !(state.textScale > 0.0)
            || !(pixels * state.textScale <= kMaxGlyphPixels) || !std::isfinite(lineHeight)) {
            return;
        }

        GlyphCache::SelectCharmap(count, text, entry);
        entry->currentSize = size;
        entry->currentScale = state.textScale;
        GlyphCache::SetCharSizeUnrotated(size, state.textScale, xScale, entry);
        std::vector<double> advances;
        if (!positions) {
            advances.resize(static_cast<size_t>(count) + 1);
            GlyphCache::ComputeAdvances(advances.data(), entry, text, count);
            positions = advances.data();
        }
        GlyphCache::SelectSize({size, state.textScale, xScale, yScale, angle}, entry);
        const FT_Size_Metrics& metrics = face->size->metrics;
        const double ascent = metrics.ascender != metrics.descender
            ? static_cast<double>(metrics.ascender) / static_cast<double>(metrics.ascender - metrics.descender)
            : ascender / (ascender - descender);

        // A glyph from the cache while it has room, else rendered for this
        // use alone.
        std::unique_ptr<GlyphBitmap> uncached;
        auto glyphOf = [&](char16_t code) -> const GlyphBitmap* {
            if (entry->current && cache.GetCachedBytes() <= kGlyphCacheBudget) {
                return GlyphCache::GetGlyph(entry, code);
            }
            uncached = GlyphCache::RenderGlyph(face, code);
            return uncached.get();
        };

        const bool ink = state.textColor.model != kOxaColorNone;
        const uint32_t textPixel = target.ColorToPixel(state.textColor);
        // The glyphs end at the first character without one; the lines end
        // there too.
        int32_t end = count;
        for (int32_t i = 0; i < count; ++i) {
            if (text[i] != kTab && !glyphOf(text[i])) {
                end = i;
                break;
            }
        }

        TextLine box;
        if (state.textBackground.model != kOxaColorNone) {
            const double a = lineHeight * ascent;
            double centre = lineHeight / 2 - a;
            if (state.textFlags & kTextSuperscript) {
                centre += (lineHeight - a) * 0.37;
            } else if (state.textFlags & kTextSubscript) {
                centre -= a * 0.37;
            }
            box = {true, positions[0], positions[count], centre,
                LinePen(lineHeight * xScale, xScale, yScale, target.ColorToPixel(state.textBackground), false)};
        }
        TextLine underline;
        const double underlineThickness = GlyphCache::UnderlineThickness(entry);
        if (ink && (state.textFlags & kTextUnderline)) {
            underline
                = {true, 0.0, positions[end], size * (GlyphCache::UnderlinePosition(entry) + underlineThickness / 2),
                    LinePen(underlineThickness * size * xScale, xScale, yScale, textPixel, true)};
        }
        TextLine strikeOut;
        if (ink && (state.textFlags & kTextStrikeOut)) {
            const double strikeThickness = GlyphCache::StrikeoutThickness(entry);
            const double raise = face->ascender != 0 ? -(ascender / units) / 3 : -0.26;
            strikeOut = {true, 0.0, positions[end], size * (strikeThickness + raise),
                LinePen(strikeThickness * size * xScale, xScale, yScale, textPixel, true)};
        }

        if (target.GetWidth() != 0 && target.GetHeight() != 0) {
            frame.restX = transform.dx + x * frame.u.m11 + y * frame.u.m21;
            frame.restY = transform.dy + x * frame.u.m12 + y * frame.u.m22;
        } else {
            // The target becomes the box of the pixels the text paints,
            // measured with the origin at (0, 0).
            PixelBox pixelBox;
            AddLineBox(pixelBox, frame, box);
            for (int32_t i = 0; ink && i < end; ++i) {
                const GlyphBitmap* glyph = text[i] == kTab ? nullptr : glyphOf(text[i]);
                int64_t penX = 0;
                int64_t penY = 0;
                if (glyph && glyph->HasInk() && frame.PenAt(positions[i], penX, penY)) {
                    pixelBox.Add(penX + glyph->left + glyph->inkLeft, penY - glyph->top + glyph->inkTop,
                        penX + glyph->left + glyph->inkRight, penY - glyph->top + glyph->inkBottom);
                }
            }
            AddLineBox(pixelBox, frame, underline);
            AddLineBox(pixelBox, frame, strikeOut);
            if (pixelBox.IsEmpty()) {
                return;
            }
            const int64_t width = pixelBox.right - pixelBox.left + 1;
            const int64_t height = pixelBox.bottom - pixelBox.top + 1;
            if (width > std::numeric_limits<int32_t>::max() || height > std::numeric_limits<int32_t>::max()
                || !target.Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 1)) {
                return;
            }
            target.FillRect(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height),
                target.ColorToPixel(OxaColorValue::Gray(255)));
            m_state.transform.dx = static_cast<double>(-pixelBox.left);
            m_state.transform.dy = static_cast<double>(-pixelBox.top);
            frame.wholeX = -pixelBox.left;
            frame.wholeY = -pixelBox.top;
        }

        PaintLine(target, frame, box);
        for (int32_t i = 0; ink && i < end; ++i) {
            if (text[i] == kTab) {
                continue; // its advance still counts
            }
            const GlyphBitmap* glyph = glyphOf(text[i]);
            int64_t penX = 0;
            int64_t penY = 0;
            if (glyph && frame.PenAt(positions[i], penX, penY)) {
                DrawGlyph(target, *glyph, penX, penY, textPixel);
            }
        }
        PaintLine(target, frame, underline);
        PaintLine(target, frame, strikeOut);
    } catch (const std::bad_alloc&) {
        // Too little memory for the glyphs: the text is not drawn.
    }
}

} // namespace KelvGraphics
