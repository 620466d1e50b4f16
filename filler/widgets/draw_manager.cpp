/*
 * Paints widget backgrounds, frames, lines and images onto pgdi device contexts. Gradient fills
 * are drawn as bands of solid rectangles; textured fills are built as 8-bit palette images in
 * m_dib, remembered by an EffectKey in m_effect and drawn again unchanged while the key matches.
 * Images and icons pass through ApplyEffects, which makes a colour-adjusted copy and sets m_alpha
 * when any pixel carries alpha; PaintBitmap and PaintIcon clear m_alpha first and then choose
 * between an alpha blend and a mask AND/OR pair. Blends and shadows grab the destination's pixels,
 * change them in memory and put them back, shadows optionally box-blurred through BlurMask and
 * BoxSums.
 */
#include "filler/widgets/draw_manager.h"

#include <algorithm>
#include <cmath>

using namespace pgdi;

namespace {

// Full alpha byte, or-ed into every pixel that is written back to a context.
constexpr std::uint32_t kOpaque = 0xFF000000;
constexpr int kMinTexture = 2;
constexpr int kMaxTexture = 32767;

// Byte 0 is the lowest: blue in a 0x00RRGGBB pixel, red in a COLORREF.
int Byte(std::uint32_t value, int index)
{
    return static_cast<int>((value >> (8 * index)) & 0xFF);
}

// Each argument keeps only its low byte, and the result's top byte is zero.
std::uint32_t Bytes(int b0, int b1, int b2)
{
    return static_cast<std::uint32_t>(b0 & 0xFF) | static_cast<std::uint32_t>(b1 & 0xFF) << 8
        | static_cast<std::uint32_t>(b2 & 0xFF) << 16;
}

// Scales the cube down so t from -127 to 128 gives about -125 to 128: 127 * 127 * 127 / 16384 is
// 125.
int Cube(int t)
{
    return t * t * t / 16384;
}

// A memory context drawing into the bitmap.
std::unique_ptr<DeviceContext> MemoryOn(DeviceContext& maker, const std::shared_ptr<Bitmap>& bitmap)
{
    // Null when no compatible context can be made; callers then skip their drawing.
    std::unique_ptr<DeviceContext> memory = maker.CreateCompatibleDC();
    if (memory) {
        memory->SelectBitmap(bitmap);
    }
    return memory;
}

// The pixels of a rectangle of a context, as an opaque bitmap.
std::shared_ptr<Bitmap> Grab(DeviceContext& maker, const DeviceContext& source, int x, int y, int width, int height)
{
    std::shared_ptr<Bitmap> bitmap = Bitmap::Create(width, height, kOpaque);
    if (!bitmap) {
        return nullptr;
    }
    std::unique_ptr<DeviceContext> memory = MemoryOn(maker, bitmap);
    // Null on any failure, so callers draw nothing rather than a blank area.
    if (!memory || !memory->BitBlt(0, 0, width, height, &source, x, y, SRCCOPY)) {
        return nullptr;
    }
    return bitmap;
}

void Put(DeviceContext& dc, const Bitmap& bitmap, int x, int y)
{
    dc.DrawBitmap(
        bitmap, RECT {0, 0, bitmap.Width(), bitmap.Height()}, x, y, bitmap.Width(), bitmap.Height(), BlitOptions {});
}

// The bitmap at another size (nearest pixels), alpha kept.
std::shared_ptr<Bitmap> Scaled(const Bitmap& source, int width, int height)
{
    std::shared_ptr<Bitmap> result = Bitmap::Create(width, height, 0);
    if (!result || source.Width() <= 0 || source.Height() <= 0) {
        return nullptr;
    }
    for (int y = 0; y < height; ++y) {
        // Nearest source row: halving 8 rows to 4 reads rows 0, 2, 4 and 6.
        const int sy = static_cast<int>(std::int64_t(y) * source.Height() / height);
        for (int x = 0; x < width; ++x) {
            result->Row(y)[x] = source.Pixel(static_cast<int>(std::int64_t(x) * source.Width() / width), sy);
        }
    }
    result->SetHasAlpha(source.HasAlpha());
    return result;
}

// Draws src onto dc with a raster operation through a memory context.
void BlitImage(DeviceContext& dc, int x, int y, const std::shared_ptr<Bitmap>& image, std::uint32_t rop)
{
    if (std::unique_ptr<DeviceContext> memory = MemoryOn(dc, image)) {
        dc.BitBlt(x, y, image->Width(), image->Height(), memory.get(), 0, 0, rop);
    }
}

// Styles 2 to 5 are dashed kinds; every other value, 6 included, draws solid.
std::uint32_t PenStyle(int borderStyle)
{
    switch (borderStyle) {
    case 2:
        return PS_DASH;
    case 3:
        return PS_DOT;
    case 4:
        return PS_DASHDOT;
    case 5:
        return PS_DASHDOTDOT;
    default:
        return PS_SOLID;
    }
}

void Stroke(DeviceContext& dc, std::initializer_list<POINT> points)
{
    // Needs at least one point: the first is moved to and the rest are joined by lines.
    const POINT* p = points.begin();
    dc.MoveToEx(p->x, p->y);
    for (++p; p != points.end(); ++p) {
        dc.LineTo(p->x, p->y);
    }
}

} // namespace

CPPDrawManager::~CPPDrawManager() = default;

// ---- colour functions ------------------------------------------------------

std::uint32_t CPPDrawManager::ToGray(std::uint32_t value)
{
    // Weighted luminance of red (byte 2), green (byte 1) and blue (byte 0), written into all three
    // channels.
    const int y = static_cast<int>(0.587 * Byte(value, 1) + 0.299 * Byte(value, 2) + 0.114 * Byte(value, 0)) & 0xFF;
    return Bytes(y, y, y);
}

std::uint32_t CPPDrawManager::Negate(std::uint32_t value)
{
    return Bytes(255 - Byte(value, 0), 255 - Byte(value, 1), 255 - Byte(value, 2));
}

std::uint32_t CPPDrawManager::Dim(std::uint32_t value, double ratio)
{
    // Ratios outside 0 up to but not including 1 leave the colour as it is, so a factor of 1 from
    // CastShadow changes nothing.
    if (ratio < 0 || ratio >= 1) {
        return value;
    }
    return Bytes(static_cast<int>(ratio * Byte(value, 0)), static_cast<int>(ratio * Byte(value, 1)),
        static_cast<int>(ratio * Byte(value, 2)));
}

std::uint32_t CPPDrawManager::Brighten(std::uint32_t value, double ratio)
{
    if (ratio <= 0 || ratio > 1) {
        return value;
    }
    // Each channel grows by the ratio and stops at 255: at 0.25, 200 becomes 250 and 220 becomes
    // 255 rather than 275.
    auto up = [&](int index) { return static_cast<int>(std::min((1 + ratio) * Byte(value, index), 255.0)); };
    return Bytes(up(0), up(1), up(2));
}

std::uint32_t CPPDrawManager::Blend(std::uint32_t a, double weightA, std::uint32_t b, double weightB)
{
    // Each channel is the weighted sum truncated towards zero: 100 at 0.25 with 200 at 0.75 gives
    // 175.
    auto mix = [&](int index) { return static_cast<int>(weightA * Byte(a, index) + weightB * Byte(b, index)); };
    return Bytes(mix(0), mix(1), mix(2));
}

std::uint32_t CPPDrawManager::ToPixel(COLORREF colour)
{
    // Swaps bytes 0 and 2 and drops the top byte, turning a COLORREF into pixel order.
    return Bytes(Byte(colour, 2), Byte(colour, 1), Byte(colour, 0));
}

int CPPDrawManager::Random()
{
    // A linear congruential step on m_seed, answering bits 16 to 30, so 0 to 32767. The seed lives
    // on between calls, so a texture built again with the same parameters continues the sequence
    // and need not repeat the earlier noise.
    m_seed = m_seed * 214013u + 2531011u;
    return static_cast<int>((m_seed >> 16) & 0x7FFF);
}

// ---- fills -----------------------------------------------------------------

void CPPDrawManager::PaintBands(DeviceContext& dc, const RECT& rect, COLORREF start, COLORREF end, bool horizontal)
{
    const int edge = horizontal ? rect.left : rect.top;
    const std::int64_t length
        = horizontal ? std::int64_t(rect.right) - rect.left : std::int64_t(rect.bottom) - rect.top;
    // The span is cut into 64 solid bands; band h weighs start by 64 - h and end by h, so the last
    // band still holds 1/64 of start.
    for (int h = 0; h < 64; ++h) {
        const int from = static_cast<int>(edge + h * length / 64);
        const int to = static_cast<int>(edge + (h + 1) * length / 64);
        // Spans under 64 pixels leave some bands empty, and these are skipped: with 32 pixels
        // every second band is empty.
        if (to - from < 1) {
            continue;
        }
        auto channel = [&](int index) { return (Byte(start, index) * (64 - h) + Byte(end, index) * h) / 64; };
        const COLORREF colour = RGB(channel(0), channel(1), channel(2));
        const RECT band = horizontal ? RECT {from, rect.top, to, rect.bottom} : RECT {rect.left, from, rect.right, to};
        dc.FillSolidRect(band, colour);
    }
}

void CPPDrawManager::PaintFill(DeviceContext& dc, int style, const RECT& rect, COLORREF begin, COLORREF middle,
    COLORREF end, unsigned granularity, unsigned colouring)
{
    const int midX = rect.left + (rect.right - rect.left) / 2;
    const int midY = rect.top + (rect.bottom - rect.top) / 2;
    const RECT left {rect.left, rect.top, midX, rect.bottom};
    const RECT right {midX, rect.top, rect.right, rect.bottom};
    const RECT top {rect.left, rect.top, rect.right, midY};
    const RECT bottom {rect.left, midY, rect.right, rect.bottom};
    // Gradients return here; centred ones go begin to end and back across the halves, three-colour
    // ones go begin to middle to end.
    switch (style) {
    case kHGradient:
        PaintBands(dc, rect, begin, end, true);
        return;
    case kVGradient:
        PaintBands(dc, rect, begin, end, false);
        return;
    case kHCGradient:
        PaintBands(dc, left, begin, end, true);
        PaintBands(dc, right, end, begin, true);
        return;
    case kVCGradient:
        PaintBands(dc, top, begin, end, false);
        PaintBands(dc, bottom, end, begin, false);
        return;
    case k3HGradient:
        PaintBands(dc, left, begin, middle, true);
        PaintBands(dc, right, middle, end, true);
        return;
    case k3VGradient:
        PaintBands(dc, top, begin, middle, false);
        PaintBands(dc, bottom, middle, end, false);
        return;
    default:
        break;
    }
    // Any style outside kNoise to kMetal, and any texture that cannot be built, ends in a solid
    // fill with begin.
    if (style >= kNoise && style <= kMetal) {
        // Only the part inside the clip box is built and drawn: a large
        // area mostly out of sight costs what shows of it.
        RECT clip {};
        dc.GetClipBox(&clip);
        const RECT visible {std::max(rect.left, clip.left), std::max(rect.top, clip.top),
            std::min(rect.right, clip.right), std::min(rect.bottom, clip.bottom)};
        if (visible.left >= visible.right || visible.top >= visible.bottom) {
            return;
        }
        const RECT window {
            visible.left - rect.left, visible.top - rect.top, visible.right - rect.left, visible.bottom - rect.top};
        // The key holds everything the texture depends on, the visible window included, so a
        // scrolled or resized view builds a new one.
        const EffectKey key {
            rect.right - rect.left, rect.bottom - rect.top, style, granularity, colouring, begin, middle, end, window};
        // A live image is checked as well as the key, because BuildEffectDib can release m_dib.
        if (m_effect && *m_effect == key && m_dib.PixelData()) {
            m_dib.DrawAt(dc, visible.left, visible.top);
            return;
        }
        // m_effect is set only after a successful build, so a failed build leaves no key to match.
        if (BuildEffectDib(key.width, key.height, style, granularity, colouring, begin, middle, end, &window)) {
            m_effect = key;
            m_dib.DrawAt(dc, visible.left, visible.top);
            return;
        }
    }
    dc.FillSolidRect(rect, begin);
}

bool CPPDrawManager::BuildEffectDib(int width, int height, int style, unsigned granularity, unsigned colouring,
    COLORREF begin, COLORREF middle, COLORREF end, const RECT* window)
{
    // The key goes first because from here m_dib is rebuilt or released, and the old key would
    // then describe another image.
    m_effect.reset();
    // The texture formulas divide by the sides (and metal by 32767 / side):
    // outside these bounds the caller fills solid.
    const RECT part = window ? *window : RECT {0, 0, width, height};
    if (width < kMinTexture || height < kMinTexture || width > kMaxTexture || height > kMaxTexture
        || std::int64_t(width) * height > CCeXDib::kMaxPixels || part.left < 0 || part.top < 0 || part.right > width
        || part.bottom > height || part.left >= part.right || part.top >= part.bottom
        || !m_dib.CreateDib(part.right - part.left, part.bottom - part.top, 8)) {
        m_dib.Release();
        return false;
    }
    // Running total of pixels generated, counting only the visible part.
    m_effectPixels += std::int64_t(part.right - part.left) * (part.bottom - part.top);
    // Index 0 is end and the entries run through middle towards begin at index 255, so a higher
    // value is nearer begin.
    for (int i = 0; i <= 128; ++i) {
        auto channel = [&](int index) { return (Byte(end, index) * (128 - i) + Byte(middle, index) * i) / 128; };
        m_dib.SetPaletteEntry(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(channel(0)),
            static_cast<std::uint8_t>(channel(1)), static_cast<std::uint8_t>(channel(2)));
    }
    for (int j = 1; j <= 128; ++j) {
        auto channel = [&](int index) { return (Byte(middle, index) * (128 - j) + Byte(begin, index) * j) / 128; };
        m_dib.SetPaletteEntry(static_cast<std::uint8_t>(127 + j), static_cast<std::uint8_t>(channel(0)),
            static_cast<std::uint8_t>(channel(1)), static_cast<std::uint8_t>(channel(2)));
    }
    // Every entry then moves towards begin by the low byte of colouring as a percent, at most 100.
    m_dib.TintPalette(begin, colouring & 0xFF);

    const int W = width;
    const int H = height;
    // R is the value range left for the shading, L the span of the noise, and C turns a random
    // number into noise from 0 to about L: with g 10, R is 235, L is 20, C is 1638 and the noise
    // runs 0 to 20.
    const int g = static_cast<int>(granularity & 0xFF);
    const int R = 255 - 2 * g;
    const int L = g == 0 ? 1 : 2 * g;
    const int C = 32767 / L;
    const int stride = m_dib.RowBytes();
    std::uint8_t* pixels = m_dib.PixelData();
    auto noise = [&] { return Random() / C; };
    // Row r counts from the bottom row of the whole texture (the first in
    // memory); only rows r0 .. r1 - 1 and columns c0 .. c1 - 1 are made.
    const int c0 = part.left;
    const int c1 = part.right;
    // With H 100 and a window from top 10 to bottom 30, rows 70 to 89 are made, and row 70 is the
    // partial image's first memory row.
    const int r0 = H - part.bottom;
    const int r1 = H - part.top;
    // Maps whole-texture coordinates into the partial image, so the formulas see the full
    // texture's r and c while only the window is stored.
    auto at = [&](int r, int c) -> std::uint8_t& { return pixels[std::int64_t(r - r0) * stride + (c - c0)]; };
    auto set = [&](int r, int c, int value) { at(r, c) = static_cast<std::uint8_t>(value); };

    switch (style) {
    case kNoise:
    case kDiagShade:
    case kHShade:
    case kHBump:
    case kSoftBump:
        // One random number is drawn per pixel in this loop order, so reordering the loops changes
        // the texture.
        for (int r = r0; r < r1; ++r) {
            for (int c = c0; c < c1; ++c) {
                const int N = noise();
                int value = 0;
                if (style == kNoise) {
                    value = 128 + N - g;
                } else if (style == kDiagShade) {
                    // Highest towards the top left, because r grows upwards and W - c grows
                    // leftwards.
                    value = (r * (R / 2)) / H + ((W - c) * (R / 2)) / W + N;
                } else if (style == kHShade) {
                    value = (r * R) / H + N;
                } else if (style == kHBump) {
                    // A horizontal ridge: near the middle row Cube is about 0 and the value about
                    // 128, while the cube lifts the top rows and sinks the bottom ones, less as g
                    // grows.
                    value = 128 + Cube((r * 255) / H - 127) * (128 - g) / 128 + N - g;
                } else {
                    const int tr = (r * 255) / H - 127;
                    const int tc = ((W - c) * 255) / W - 127;
                    int v = 128 + (Cube(tr) + Cube(tc)) * (128 - g) / 128;
                    // Held within g .. 255 - g before the noise, leaving room for N - g, which
                    // spans about -g to g.
                    v = std::min(std::max(v, g), 255 - g);
                    value = v + N - g;
                }
                set(r, c, value);
            }
        }
        break;
    case kVShade:
    case kVBump:
        // Columns are the outer loop here, so the random numbers fall in another order than in the
        // row-first styles.
        for (int c = c0; c < c1; ++c) {
            for (int r = r0; r < r1; ++r) {
                const int N = noise();
                if (style == kVShade) {
                    set(r, c, ((W - c) * R) / W + N);
                } else {
                    set(r, c, 128 + Cube(((W - c) * 255) / W - 127) * (128 - g) / 128 + N - g);
                }
            }
        }
        break;
    case kHardBump: {
        for (int r = r0; r < r1; ++r) {
            for (int c = c0; c < c1; ++c) {
                const int N = noise();
                set(r, c, 128 + Cube((r * 255) / H - 127) * (64 - g) * 2 / 128 + N - g);
            }
        }
        const int e = std::min(W / 6, 16);
        const std::int64_t q = std::int64_t(H) * H / 4;
        for (int r = r0; r < r1; ++r) {
            const std::int64_t G = r - (H / 2);
            const int I = static_cast<int>(e * G * G / q);
            for (int c = c0; c < c1; ++c) {
                int value = at(r, c);
                // The right bevel falls from about g + 128 towards g and the left from 255 - g
                // downwards, replacing the first pass there; every pixel then takes a second noise
                // draw.
                if (e > 0 && c > I + (W / 2) - e + (W / 2)) {
                    value = g + ((W - c) * 128) / e;
                }
                if (e > 0 && c < e - I) {
                    value = 255 - g - (c * 128) / e;
                }
                set(r, c, value + noise() - g);
            }
        }
        break;
    }
    case kMetal: {
        // Streaks go onto index 0 through SetIndexAt, which takes top-down coordinates and drops
        // points outside the partial image, hence the offsets by c0 and part.top.
        m_dib.FillIndex(0);
        // All 200 streaks draw their random numbers whatever the window, so the sequence after
        // them does not depend on which part is built.
        for (int i = 0; i < 200; ++i) {
            const int x = Random() / (32767 / W);
            const int y = Random() / (32767 / H);
            const int n = (Random() / (32767 / std::min(W, H))) / 2;
            // Streak shades run 0 to 40, since 32767 / 819 is 40; the ramp below leaves room for
            // them by taking 40 off R.
            const int v = Random() / 819;
            for (int k = 0; k < n; ++k) {
                // Each streak is two diagonal strokes of n points: one from (x, y) towards the
                // lower left, one from the mirrored column W - x towards the upper right.
                if (x - k > 0 && y + k < H) {
                    m_dib.SetIndexAt(x - k - c0, y + k - part.top, static_cast<std::uint8_t>(v));
                }
                if (x + k < W && y - k > 0) {
                    m_dib.SetIndexAt(W - x + k - c0, y - k - part.top, static_cast<std::uint8_t>(v));
                }
            }
        }
        const int d = (R - 40) / 2;
        for (int r = r0; r < r1; ++r) {
            for (int c = c0; c < c1; ++c) {
                set(r, c, at(r, c) + (r * d) / H + ((W - c) * d) / W + noise());
            }
        }
        break;
    }
    default:
        m_dib.Release();
        return false;
    }
    return true;
}

// ---- tiles, frames and lines -------------------------------------------------

void CPPDrawManager::Tile(DeviceContext& dc, int x, int y, int width, int height, const DeviceContext& source,
    int sourceX, int sourceY, int tileWidth, int tileHeight)
{
    // Non-positive tile sizes would never advance the loops.
    if (tileWidth <= 0 || tileHeight <= 0) {
        return;
    }
    // Tiles outside the clip box are not drawn: a small tile over a large
    // area costs what shows of it.
    RECT clip {};
    dc.GetClipBox(&clip);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(x) + width, clip.right);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(y) + height, clip.bottom);
    // The first tile is the grid cell at or left of the clip's left edge, counted from x: x 0,
    // tile 16 and clip left 40 give 2 * 16 = 32; a clip that starts before x starts at x.
    const std::int64_t firstX = x + std::max<std::int64_t>(0, (std::int64_t(clip.left) - x) / tileWidth) * tileWidth;
    const std::int64_t firstY = y + std::max<std::int64_t>(0, (std::int64_t(clip.top) - y) / tileHeight) * tileHeight;
    const std::int64_t fullRight = std::int64_t(x) + width;
    const std::int64_t fullBottom = std::int64_t(y) + height;
    // Every tile copies the same source rectangle; the last tiles are cut at the full area's edge,
    // not the clip's.
    for (std::int64_t cx = firstX; cx < right; cx += tileWidth) {
        for (std::int64_t cy = firstY; cy < bottom; cy += tileHeight) {
            dc.BitBlt(static_cast<int>(cx), static_cast<int>(cy),
                static_cast<int>(std::min<std::int64_t>(tileWidth, fullRight - cx)),
                static_cast<int>(std::min<std::int64_t>(tileHeight, fullBottom - cy)), &source, sourceX, sourceY,
                SRCCOPY);
        }
    }
}

void CPPDrawManager::PaintFrame(DeviceContext& dc, int left, int top, int right, int bottom, COLORREF first,
    COLORREF second, int style, int penWidth)
{
    if (style == 0 || penWidth <= 0) {
        return;
    }
    const int p = penWidth;
    // The lines are moved in by half the pen width so a wide pen stays inside the rectangle.
    const int h = p / 2;
    const int L = left + h;
    const int T = top + h;
    const int Rt = right - h;
    const int B = bottom - h;
    // The first colour draws the left and top edges and the second the right and bottom ones; the
    // old pen is put back at the end.
    const Pen old = dc.SelectObject(CreatePen(PenStyle(style), p, first));
    Stroke(dc, {{L, B}, {L, T}, {Rt, T}});
    // Style 6 adds an inner frame inset by twice the pen width, in the same two colours.
    if (style == 6) {
        Stroke(dc, {{L + 2 * p, B - 2 * p}, {L + 2 * p, T + 2 * p}, {Rt - 2 * p, T + 2 * p}});
    }
    if (second != first) {
        dc.SelectObject(CreatePen(PenStyle(style), p, second));
    }
    Stroke(dc, {{Rt, T}, {Rt, B}, {L, B}});
    if (style == 6) {
        Stroke(dc, {{Rt - 2 * p, T + 2 * p}, {Rt - 2 * p, B - 2 * p}, {L + 2 * p, B - 2 * p}});
    }
    dc.SelectObject(old);
}

void CPPDrawManager::PaintLine(
    DeviceContext& dc, int x1, int y1, int x2, int y2, COLORREF colour, int style, int penWidth)
{
    if (style == 0 || penWidth <= 0) {
        return;
    }
    const Pen old = dc.SelectObject(CreatePen(PenStyle(style), penWidth, colour));
    Stroke(dc, {{x1, y1}, {x2, y2}});
    // Style 6 doubles the line at twice the pen width: a non-vertical line gets a copy moved down,
    // a vertical one a copy moved right, and a slanted one a copy moved both down and right.
    if (style == 6) {
        const int d = 2 * penWidth;
        if (x1 != x2) {
            y1 += d;
            y2 += d;
        }
        if (y1 == y2) {
            Stroke(dc, {{x1, y1}, {x2, y2}});
        } else {
            Stroke(dc, {{x1 + d, y1}, {x2 + d, y2}});
        }
    }
    dc.SelectObject(old);
}

// ---- blits -------------------------------------------------------------------

void CPPDrawManager::BlitTranslucent(DeviceContext& dc, int x, int y, int width, int height,
    const DeviceContext& source, int sourceX, int sourceY, int percent)
{
    // At 100 percent or more a plain copy; below that, both rectangles are grabbed and mixed in
    // memory.
    if (percent >= 100) {
        dc.BitBlt(x, y, width, height, &source, sourceX, sourceY, SRCCOPY);
        return;
    }
    const std::shared_ptr<Bitmap> a = Grab(dc, source, sourceX, sourceY, width, height);
    const std::shared_ptr<Bitmap> b = Grab(dc, dc, x, y, width, height);
    if (!a || !b) {
        return;
    }
    // Negative percents count as 0, leaving the destination as it was; at 25 percent each channel
    // is a quarter source and three quarters destination.
    const double weight = std::max(percent, 0) / 100.0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            std::uint32_t& pixel = b->Row(row)[column];
            pixel = kOpaque | Blend(a->Pixel(column, row), weight, pixel, 1 - weight);
        }
    }
    Put(dc, *b, x, y);
}

void CPPDrawManager::BlitWithAlpha(
    DeviceContext& dc, int x, int y, int width, int height, const DeviceContext& source, int sourceX, int sourceY)
{
    const std::shared_ptr<Bitmap> b = Grab(dc, dc, x, y, width, height);
    if (!b) {
        return;
    }
    // The source's own pixels, alpha included (a grab would flatten them).
    std::shared_ptr<Bitmap> a;
    // A memory context's selected bitmap is read directly so its alpha survives.
    if (source.IsMemoryDC() && source.GetSelectedBitmap()) {
        a = source.GetSelectedBitmap();
    } else {
        a = Grab(dc, source, 0, 0, sourceX + width, sourceY + height);
        sourceX = sourceY = 0;
    }
    if (!a) {
        return;
    }
    for (int row = 0; row < height; ++row) {
        const int sy = sourceY + row;
        for (int column = 0; column < width; ++column) {
            const int sx = sourceX + column;
            // Source pixels outside the bitmap leave the destination pixel as it was.
            if (sx < 0 || sy < 0 || sx >= a->Width() || sy >= a->Height()) {
                continue;
            }
            // Pixels are stored premultiplied: the colour already carries its
            // weight, the destination takes the rest.
            const std::uint32_t p = a->Pixel(sx, sy);
            const int alpha = Byte(p, 3);
            // With alpha flagged the colour is taken as already weighted; without, it is scaled by
            // its alpha byte first. The destination keeps 1 - alpha / 255 of itself: alpha 255
            // replaces it, alpha 0 leaves it.
            const std::uint32_t colour = a->HasAlpha() ? p : Blend(p, alpha / 255.0, 0, 0);
            std::uint32_t& pixel = b->Row(row)[column];
            pixel = kOpaque | Blend(colour, 1, pixel, 1 - alpha / 255.0);
        }
    }
    Put(dc, *b, x, y);
}

// ---- effects and shadows -------------------------------------------------------

HBITMAPIMAGE CPPDrawManager::ApplyEffects(const HBITMAPIMAGE& bitmap, int width, int height, unsigned effects,
    bool useMask, COLORREF maskColour, COLORREF colour)
{
    if (!bitmap || width <= 0 || height <= 0) {
        return nullptr;
    }
    std::shared_ptr<Bitmap> section = Bitmap::Create(width, height, 0);
    if (!section) {
        return nullptr;
    }
    // Both colours are put into pixel order so they compare and combine with bitmap pixels.
    const std::uint32_t mask = ToPixel(maskColour);
    const std::uint32_t one = ToPixel(colour);
    const bool hasAlpha = bitmap->HasAlpha();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // An opaque bitmap copied into the section carries no alpha.
            std::uint32_t p = 0;
            // Pixels beyond the source bitmap stay 0 in the section.
            if (x < bitmap->Width() && y < bitmap->Height()) {
                p = bitmap->Pixel(x, y);
                if (!hasAlpha) {
                    p &= 0x00FFFFFF;
                }
            }
            // m_alpha is set here and never cleared here; PaintBitmap and PaintIcon clear it
            // first, so afterwards it tells whether any pixel of their images carries alpha.
            if (p >> 24) {
                m_alpha = true;
            }
            std::uint32_t e = 0;
            // A pixel equal to the mask colour becomes 0 and takes no colour effects; in a bitmap
            // with alpha it matches only when its alpha byte is zero, since the mask colour has
            // none. The effects apply in the order gray, darker, lighter, one colour.
            if (!(useMask && p == mask)) {
                e = (effects & kGray) ? ToGray(p) : p;
                if (effects & kDarker) {
                    e = Dim(e, 0.75);
                }
                if (effects & kLighter) {
                    e = Brighten(e, 0.25);
                }
                if (effects & kOneColour) {
                    e = one;
                }
            }
            // Inversion reaches masked pixels too, turning them white.
            if (effects & kInverted) {
                e = Negate(e);
            }
            // The source's alpha byte is kept; only the colour channels carry the effects.
            section->Row(y)[x] = (p & 0xFF000000) | (e & 0x00FFFFFF);
        }
    }
    section->SetHasAlpha(hasAlpha);
    return section;
}

void CPPDrawManager::BoxSums(const std::vector<double>& grid, int rows, int columns, int windowRows, int windowColumns,
    std::vector<double>& work, std::vector<double>& output)
{
    // Output (r, c) is the sum over rows r .. r + windowRows - 1 and columns c .. c +
    // windowColumns - 1; 7 columns with a window of 3 give 5 output columns. A window larger than
    // the grid leaves both buffers untouched.
    const int outColumns = columns - windowColumns + 1;
    const int outRows = rows - windowRows + 1;
    if (outColumns <= 0 || outRows <= 0) {
        return;
    }
    // Both buffers keep the input's row stride, so entries past the last output row or column stay
    // 0.
    work.assign(static_cast<size_t>(rows) * columns, 0.0);
    output.assign(static_cast<size_t>(rows) * columns, 0.0);
    for (int r = 0; r < rows; ++r) {
        const double* in = grid.data() + static_cast<size_t>(r) * columns;
        double* out = work.data() + static_cast<size_t>(r) * columns;
        double sum = 0;
        for (int c = 0; c < windowColumns; ++c) {
            sum += in[c];
        }
        out[0] = sum;
        // Sliding window: add the entering value and take away the leaving one rather than summing
        // the window again.
        for (int c = 1; c < outColumns; ++c) {
            sum += in[c + windowColumns - 1] - in[c - 1];
            out[c] = sum;
        }
    }
    // The same sliding sum then runs down each column of the row sums.
    for (int c = 0; c < outColumns; ++c) {
        auto in = [&](int r) { return work[static_cast<size_t>(r) * columns + c]; };
        double sum = 0;
        for (int r = 0; r < windowRows; ++r) {
            sum += in(r);
        }
        output[c] = sum;
        for (int r = 1; r < outRows; ++r) {
            sum += in(r + windowRows - 1) - in(r - 1);
            output[static_cast<size_t>(r) * columns + c] = sum;
        }
    }
}

std::vector<double> CPPDrawManager::BlurMask(
    int width, int height, const std::uint32_t* mask, int blurWidth, int blurHeight)
{
    std::vector<double> factors;
    if (width <= 0 || height <= 0 || blurWidth <= 0 || blurHeight <= 0) {
        return factors;
    }
    // The grid is padded by blur - 1 on each axis with 255, white, so pixels beyond the mask count
    // as no shadow.
    const int rows = height + blurHeight - 1;
    const int columns = width + blurWidth - 1;
    std::vector<double> grid(static_cast<size_t>(rows) * columns, 255.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Only the mask's lowest byte is used, placed half a window in, so the window starting
            // at grid (y, x) is centred on mask pixel (x, y).
            grid[static_cast<size_t>(y + blurHeight / 2) * columns + x + blurWidth / 2]
                = Byte(mask[static_cast<size_t>(y) * width + x], 0);
        }
    }
    std::vector<double> work;
    std::vector<double> sums;
    BoxSums(grid, rows, columns, blurHeight, blurWidth, work, sums);
    factors.resize(static_cast<size_t>(width) * height);
    // Dividing by the window area times 255 gives a factor from 0, fully dark, to 1, untouched: a
    // window half over 0 and half over 255 gives about 0.5.
    const double scale = double(blurWidth) * blurHeight * 255.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            factors[static_cast<size_t>(y) * width + x] = sums[static_cast<size_t>(y) * columns + x] / scale;
        }
    }
    return factors;
}

void CPPDrawManager::CastShadow(DeviceContext& dc, int x, int y, int width, int height, const HBITMAPIMAGE& mask,
    bool blurred, int blurWidth, int blurHeight)
{
    if (!mask || width <= 0 || height <= 0) {
        return;
    }
    std::shared_ptr<Bitmap> shadow;
    if (blurred) {
        // Even blur sizes are raised by one so the window has a centre pixel: 4 becomes 5.
        blurWidth += blurWidth % 2 == 0 ? 1 : 0;
        blurHeight += blurHeight % 2 == 0 ? 1 : 0;
        if (blurWidth <= 0 || blurHeight <= 0) {
            return;
        }
        // Starts all white; the mask, scaled to the area less the blur margins, goes in the middle
        // so the blur can spread past its edges. When that inner area is empty the shadow stays
        // white and darkens nothing.
        shadow = Bitmap::Create(width, height, 0xFFFFFFFF);
        const int innerWidth = width - blurWidth;
        const int innerHeight = height - blurHeight;
        if (shadow && innerWidth > 0 && innerHeight > 0) {
            if (std::shared_ptr<Bitmap> inner = Scaled(*mask, innerWidth, innerHeight)) {
                for (int row = 0; row < innerHeight; ++row) {
                    std::copy_n(inner->Row(row), innerWidth, shadow->Row(row + blurHeight / 2) + blurWidth / 2);
                }
            }
        }
    } else {
        // Unblurred, the mask is copied at its own size from the top left, cut to the area, and
        // the rest stays white.
        shadow = Bitmap::Create(width, height, 0xFFFFFFFF);
        if (shadow) {
            for (int row = 0; row < std::min(height, mask->Height()); ++row) {
                std::copy_n(mask->Row(row), std::min(width, mask->Width()), shadow->Row(row));
            }
        }
    }
    const std::shared_ptr<Bitmap> destination = shadow ? Grab(dc, dc, x, y, width, height) : nullptr;
    if (!destination) {
        return;
    }
    std::vector<double> factors;
    if (blurred) {
        factors = BlurMask(width, height, shadow->Row(0), blurWidth, blurHeight);
    }
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            std::uint32_t& pixel = destination->Row(row)[column];
            // Each destination pixel is dimmed by the shadow's lowest byte over 255; white gives
            // 1, which Dim leaves unchanged.
            const double factor = blurred ? factors[static_cast<size_t>(row) * width + column]
                                          : Byte(shadow->Pixel(column, row), 0) / 255.0;
            pixel = kOpaque | Dim(pixel, factor);
        }
    }
    Put(dc, *destination, x, y);
}

// ---- images ---------------------------------------------------------------------

void CPPDrawManager::PaintBitmap(DeviceContext& dc, int x, int y, int width, int height, const HBITMAPIMAGE& bitmap,
    bool useMask, COLORREF maskColour, unsigned effects, bool shadow, int shadowDx, int shadowDy, int blurWidth,
    int blurHeight, COLORREF colour)
{
    // Cleared before ApplyEffects so draw below sees only this image's alpha, and left false when
    // nothing is drawn.
    m_alpha = false;
    if (!bitmap || width <= 0 || height <= 0) {
        return;
    }
    const std::shared_ptr<Bitmap> copy
        = bitmap->Width() == width && bitmap->Height() == height ? bitmap : Scaled(*bitmap, width, height);
    if (!copy) {
        return;
    }
    // With one colour white and then inverted, opaque pixels turn black and mask-coloured ones
    // white: ANDing this and then ORing the image, whose masked pixels are black, shows the image
    // only where it is opaque.
    const HBITMAPIMAGE maskImage
        = ApplyEffects(copy, width, height, kInverted | kOneColour, useMask, maskColour, RGB(255, 255, 255));
    const HBITMAPIMAGE image = ApplyEffects(copy, width, height, effects, useMask, maskColour, colour);
    if (!maskImage || !image) {
        return;
    }
    auto draw = [&](int atX, int atY) {
        // Alpha in any of the images sends drawing through BlitWithAlpha; otherwise the mask pair
        // is used.
        if (m_alpha) {
            if (std::unique_ptr<DeviceContext> memory = MemoryOn(dc, image)) {
                BlitWithAlpha(dc, atX, atY, width, height, *memory, 0, 0);
            }
        } else {
            BlitImage(dc, atX, atY, maskImage, SRCAND);
            BlitImage(dc, atX, atY, image, SRCPAINT);
        }
    };
    if (shadow) {
        if (effects & (kShadow | kBlurredShadow)) {
            // The shadow mask gets the shadow colour where the image is opaque and white where it
            // is masked, since Negate and the inversion cancel out; CastShadow dims by its lowest
            // byte.
            const HBITMAPIMAGE shadowMask = ApplyEffects(
                copy, width, height, kInverted | kOneColour, useMask, maskColour, Negate(colour) & 0xFFFFFF);
            CastShadow(dc, x + shadowDx, y + shadowDy, width, height, shadowMask, (effects & kBlurredShadow) != 0,
                blurWidth, blurHeight);
        } else {
            // Without a shadow effect the shadow is the image itself drawn at the offset, under
            // the image.
            draw(x + shadowDx, y + shadowDy);
        }
    }
    draw(x, y);
}

void CPPDrawManager::PaintIcon(DeviceContext& dc, int x, int y, int width, int height, const HICONIMAGE& icon,
    unsigned effects, bool shadow, int shadowDx, int shadowDy, int blurWidth, int blurHeight, COLORREF colour)
{
    m_alpha = false;
    if (!icon || !icon->colour || !icon->mask || width <= 0 || height <= 0) {
        return;
    }
    const SIZE size = MeasureIcon(icon);
    // MeasureIcon rounds each side down to even, so an odd-sized icon is always scaled.
    const HICONIMAGE working = size.cx == width && size.cy == height ? icon : ResizeIcon(icon, width, height);
    if (!working) {
        return;
    }
    const bool oneColour = (effects & kOneColour) != 0;
    // One-colour icons work from the mask, keyed on white, and others from the colour image, keyed
    // on black, so only pixels other than the key take the effects.
    const HBITMAPIMAGE image = ApplyEffects(oneColour ? working->mask : working->colour, width, height, effects, true,
        oneColour ? RGB(255, 255, 255) : RGB(0, 0, 0), colour);
    if (!image) {
        return;
    }
    auto draw = [&](int atX, int atY) {
        if (m_alpha) {
            if (std::unique_ptr<DeviceContext> memory = MemoryOn(dc, image)) {
                BlitWithAlpha(dc, atX, atY, width, height, *memory, 0, 0);
            }
        } else {
            BlitImage(dc, atX, atY, working->mask, SRCAND);
            BlitImage(dc, atX, atY, image, SRCPAINT);
        }
    };
    if (shadow) {
        if (effects & (kShadow | kBlurredShadow)) {
            const HBITMAPIMAGE shadowMask = ApplyEffects(working->mask, width, height, kInverted | kOneColour, true,
                RGB(255, 255, 255), Negate(colour) & 0xFFFFFF);
            CastShadow(dc, x + shadowDx, y + shadowDy, width, height, shadowMask, (effects & kBlurredShadow) != 0,
                blurWidth, blurHeight);
        } else {
            draw(x + shadowDx, y + shadowDy);
        }
    }
    draw(x, y);
}

void CPPDrawManager::PaintStripFrame(DeviceContext& dc, int x, int y, int width, int height, const HBITMAPIMAGE& strip,
    int frame, int frameWidth, int frameHeight, bool useMask, COLORREF maskColour, unsigned effects, bool shadow,
    int shadowDx, int shadowDy, int blurWidth, int blurHeight, COLORREF colour)
{
    if (!strip || frameWidth <= 0 || frameHeight <= 0) {
        return;
    }
    // Frames count row by row: a 64-wide strip of 16-wide frames has 4 columns, and frame 5 starts
    // at column 16 of the second frame row.
    const int columns = strip->Width() / frameWidth;
    const int rows = strip->Height() / frameHeight;
    // Partial frames at the right or bottom edge are not counted.
    if (columns == 0 || rows == 0 || frame < 0 || frame >= columns * rows) {
        return;
    }
    std::shared_ptr<Bitmap> image = Bitmap::Create(frameWidth, frameHeight, 0);
    if (!image) {
        return;
    }
    const int left = (frame % columns) * frameWidth;
    const int top = (frame / columns) * frameHeight;
    for (int row = 0; row < frameHeight; ++row) {
        std::copy_n(strip->Row(top + row) + left, frameWidth, image->Row(row));
    }
    image->SetHasAlpha(strip->HasAlpha());
    // The frame is then scaled to width by height and drawn like any bitmap.
    PaintBitmap(dc, x, y, width, height, image, useMask, maskColour, effects, shadow, shadowDx, shadowDy, blurWidth,
        blurHeight, colour);
}

HICONIMAGE CPPDrawManager::ResizeIcon(const HICONIMAGE& icon, int width, int height)
{
    if (!icon || !icon->colour || width <= 0 || height <= 0) {
        return nullptr;
    }
    auto resized = std::make_shared<CIconImage>();
    resized->colour = Scaled(*icon->colour, width, height);
    resized->mask = icon->mask ? Scaled(*icon->mask, width, height) : nullptr;
    // A failure to scale either image that exists gives null.
    if (!resized->colour || (icon->mask && !resized->mask)) {
        return nullptr;
    }
    return resized;
}

SIZE CPPDrawManager::MeasureIcon(const HICONIMAGE& icon)
{
    if (!icon || !icon->colour) {
        return SIZE {0, 0};
    }
    // Twice the hotspot, which lies at the icon's centre.
    return SIZE {icon->colour->Width() / 2 * 2, icon->colour->Height() / 2 * 2};
}

SIZE CPPDrawManager::MeasureBitmap(const HBITMAPIMAGE& bitmap)
{
    return bitmap ? SIZE {bitmap->Width(), bitmap->Height()} : SIZE {0, 0};
}
