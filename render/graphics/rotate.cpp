// MethodRotate: exact quarter turns and bilinear rotation by any angle.
#include "render/graphics/method.h"

#include "render/graphics/raster_color.h"
#include "render/graphics/raster_kind.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace KelvGraphics {

namespace {

// Transposes an 8 × 8 bit block: byte i (from the top) holds row i, its most
// significant bit column 0; afterwards byte j holds column j, its most
// significant bit row 0.
uint64_t Transpose8x8(uint64_t x)
{
    // Three rounds of masked swaps, each exchanging the two off-diagonal sub-blocks of every
    // square block: single bits within 2 × 2 blocks (7 bit positions apart), then 2 × 2 blocks
    // within 4 × 4 (14 apart), then the 4 × 4 quadrants (28 apart). t holds the XOR of each pair,
    // so x ^ t ^ (t << d) exchanges both in place.
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x = x ^ t ^ (t << 28);
    return x;
}

// A mono quarter turn by 8 × 8 bit blocks. Destination bit X of row Y comes
// from source row RowOf(X), column ColumnOf(Y).
void TurnMono(const Raster& source, Raster& destination, int32_t quarter)
{
    const int32_t w = source.GetWidth();
    const int32_t h = source.GetHeight();
    // Bytes per row: sourceBytes covers groups of 8 source columns, destinationBytes groups of 8
    // destination columns, which are source rows.
    const int32_t sourceBytes = (w + 7) / 8;
    const int32_t destinationBytes = (h + 7) / 8;
    for (int32_t k = 0; k < destinationBytes; ++k) {
        // The eight source rows that make destination byte k.
        const uint8_t* rows[8];
        for (int i = 0; i < 8; ++i) {
            const int32_t X = 8 * k + i;
            // Rows past h read as zero, so bits after the last pixel of a destination row come out
            // 0; for 270 the rows are taken bottom-up, as h - 1 - X.
            rows[i] = X < h ? source.GetRow(quarter == 1 ? X : h - 1 - X) : nullptr;
        }
        for (int32_t c = 0; c < sourceBytes; ++c) {
            uint64_t block = 0;
            for (int i = 0; i < 8; ++i) {
                // Row i lands in byte i from the top, the layout Transpose8x8 expects.
                block = (block << 8) | (rows[i] ? rows[i][c] : 0);
            }
            block = Transpose8x8(block);
            for (int j = 0; j < 8; ++j) {
                const int32_t x = 8 * c + j;
                // Padding bits of the last source byte would become destination rows that do not
                // exist, so they are never written.
                if (x >= w) {
                    break;
                }
                // Column x goes to row w - 1 - x for 90 and row x for 270; with w = 13, column 0
                // lands on row 12 for 90.
                const int32_t Y = quarter == 1 ? w - 1 - x : x;
                // Byte j of the transposed block, from the top, holds source column 8c + j, with
                // source row 8k (or h - 1 - 8k) in its most significant bit.
                destination.GetRow(Y)[k] = static_cast<uint8_t>(block >> (56 - 8 * j));
            }
        }
    }
}

// A quarter turn of pixels of kBytes bytes, in tiles that stay in cache.
template <int kBytes> void TurnBytes(const Raster& source, Raster& destination, int32_t quarter)
{
    const int32_t w = source.GetWidth();
    const int32_t h = source.GetHeight();
    // Each tile reads at most 64 source rows and writes at most 64 destination rows.
    constexpr int32_t kTile = 64;
    const int64_t sourceStride = source.GetRowStride();
    const uint8_t* in = source.GetPixels();
    // Destination column X of source row y: y (90) or h - 1 - y (270),
    // walked forward or backward.
    const int64_t step = quarter == 1 ? kBytes : -kBytes;
    for (int32_t y0 = 0; y0 < h; y0 += kTile) {
        const int32_t y1 = std::min(h, y0 + kTile);
        // Destination column of the tile's first source row; with the negative step, 270 fills
        // each destination row right to left, so h = 10, y0 = 0 starts at column 9.
        const int32_t firstX = quarter == 1 ? y0 : h - 1 - y0;
        for (int32_t x0 = 0; x0 < w; x0 += kTile) {
            const int32_t x1 = std::min(w, x0 + kTile);
            for (int32_t x = x0; x < x1; ++x) {
                // Source column x becomes destination row w - 1 - x (90) or x
                // (270).
                uint8_t* out = destination.GetRow(quarter == 1 ? w - 1 - x : x) + static_cast<int64_t>(firstX) * kBytes;
                // p starts at source pixel (x, y0) and moves down one source row per step while
                // out moves one pixel along the destination row.
                const uint8_t* p = in + y0 * sourceStride + static_cast<int64_t>(x) * kBytes;
                for (int32_t y = y0; y < y1; ++y, p += sourceStride, out += step) {
                    std::memcpy(out, p, kBytes);
                }
            }
        }
    }
}

// std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t RoundHalfAway(double value)
{
    return static_cast<int64_t>(std::round(value));
}

} // namespace

// Rotates two corners of the half extents by the negated angle in radians; the other two corners
// are their negatives, so twice the larger absolute coordinate spans the box. Example: 100 × 100
// at 45 gives x1 = 0 and x2 = round(-70.71) = -71, so 142 × 142. Halves are truncated first, so 10
// × 1 at 45 uses hw = 5, hh = 0 and gives 8 × 8.
void MethodRotate::RotatedSize(int32_t width, int32_t height, double angle, int64_t& outWidth, int64_t& outHeight)
{
    const double t = angle * -std::numbers::pi / 180.0;
    const double s = std::sin(t);
    const double c = std::cos(t);
    const int32_t hw = width / 2;
    const int32_t hh = height / 2;
    const int64_t x1 = RoundHalfAway(-hw * c - hh * s);
    const int64_t x2 = RoundHalfAway(hh * s - hw * c);
    const int64_t y1 = RoundHalfAway(hw * s - hh * c);
    const int64_t y2 = RoundHalfAway(hw * s + hh * c);
    outWidth = 2 * std::max(std::abs(x1), std::abs(x2));
    outHeight = 2 * std::max(std::abs(y1), std::abs(y2));
}

bool MethodRotate::Apply(const Raster& source, Raster& destination)
{
    // Normalises m_angle itself into [0, 360), so the stored angle changes: -270 and 450 both
    // become 90.
    while (m_angle < 0) {
        m_angle += 360.0;
    }
    while (m_angle >= 360.0) {
        m_angle -= 360.0;
    }
    // The rounded whole degree only chooses the path: 89.6 gives 90 and an exact quarter turn, 0.4
    // gives 0 and a copy, 359.6 gives 360 and the general rotation.
    const auto q = static_cast<int32_t>(m_angle + 0.5);
    if (&source == &destination) {
        // In place, a zero turn leaves the raster untouched and answers true; any other turn goes
        // through ApplyInPlace.
        return q == 0 || ApplyInPlace(*this, destination);
    }
    if (q == 0) {
        MethodCopy copy;
        return copy.Apply(source, destination);
    }
    // Rotate reads the destination's transparent colour, so palette and attributes are set here,
    // before either path creates the destination.
    PreparePalette(destination, source);
    CopyRasterAttributes(source, destination);
    if (q == 90 || q == 180 || q == 270) {
        // q / 90 is 1, 2 or 3.
        return QuarterTurn(source, destination, q / 90);
    }
    return Rotate(source, destination);
}

bool MethodRotate::QuarterTurn(const Raster& source, Raster& destination, int32_t quarter)
{
    const int32_t w = source.GetWidth();
    const int32_t h = source.GetHeight();
    // An empty source answers true and leaves the destination as it was.
    if (w <= 0 || h <= 0) {
        return true;
    }
    const bool half = quarter == 2;
    // 90 and 270 swap width and height; 180 keeps them.
    if (!destination.Create(half ? w : h, half ? h : w, 1)) {
        return false;
    }
    const RasterKind kind = KindOf(source);
    const bool sameKind = std::strcmp(source.GetKindName(), destination.GetKindName()) == 0;
    // Raw byte copies need identical layouts: the same kind name and a kind with a known pixel
    // size; anything else goes pixel by pixel through colours.
    if (sameKind && kind != RasterKind::Other) {
        const int bytes = BytesPerPixel(kind);
        if (half) {
            // A half turn: row y, reversed, becomes row h - 1 - y.
            for (int32_t y = 0; y < h; ++y) {
                if (kind == RasterKind::Mono) {
                    ReverseMonoRow(source.GetRow(y), destination.GetRow(h - 1 - y), w);
                } else {
                    ReverseByteRow(source.GetRow(y), destination.GetRow(h - 1 - y), w, bytes);
                }
            }
        } else if (kind == RasterKind::Mono) {
            TurnMono(source, destination, quarter);
        } else {
            // One and three byte pixels have their own copies; every other size is copied as
            // 4-byte pixels.
            switch (bytes) {
            case 1:
                TurnBytes<1>(source, destination, quarter);
                break;
            case 3:
                TurnBytes<3>(source, destination, quarter);
                break;
            default:
                TurnBytes<4>(source, destination, quarter);
                break;
            }
        }
        return true;
    }
    // Each pixel is converted through a colour into the destination's kind; 90 sends (x, y) to (y,
    // w - 1 - x), so with w = 3 pixel (2, 0) lands at (0, 0).
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t value = destination.ColorToPixel(source.PixelToColor(source.GetPixel(x, y)));
            switch (quarter) {
            case 1:
                destination.SetPixel(y, w - 1 - x, value);
                break;
            case 2:
                destination.SetPixel(w - 1 - x, h - 1 - y, value);
                break;
            default:
                // 270: (x, y) goes to (h - 1 - y, x).
                destination.SetPixel(h - 1 - y, x, value);
                break;
            }
        }
    }
    return true;
}

bool MethodRotate::Rotate(const Raster& source, Raster& destination)
{
    const int32_t w = source.GetWidth();
    const int32_t h = source.GetHeight();
    int64_t width = 0;
    int64_t height = 0;
    RotatedSize(w, h, m_angle, width, height);
    // The destination is sized to the rotated bounding box; a box past the raster limits, or one
    // Create refuses, answers false before anything is drawn.
    if (!RasterFitsLimits(width, height, destination.GetBitsPerPixel())
        || !destination.Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 1)) {
        return false;
    }
    const double t = m_angle * -std::numbers::pi / 180.0;
    // Sine and cosine scaled by 16, so source offsets come out in sixteenths of a pixel.
    const double s16 = 16.0 * std::sin(t);
    const double c16 = 16.0 * std::cos(t);
    const int32_t hw = w / 2;
    const int32_t hh = h / 2;
    // Destination centre; source and destination are matched centre to centre.
    const auto halfW = static_cast<int32_t>(width / 2);
    const auto halfH = static_cast<int32_t>(height / 2);

    uint32_t fill = 0;
    // A transparent colour already on the destination fills the uncovered corners; otherwise
    // m_fill does and is also recorded as the transparent colour.
    if (destination.HasTransparentColor()) {
        fill = destination.ColorToPixel(destination.GetTransparentColor());
    } else {
        fill = destination.ColorToPixel(m_fill);
        destination.SetTransparentColor(m_fill);
    }

    const RasterKind kind = KindOf(source);
    // Byte rows are blended directly only for RGB or RGBA into the same kind; every other pair
    // blends RGBA colours pixel by pixel.
    const bool rows = (kind == RasterKind::RGB || kind == RasterKind::RGBA)
        && std::strcmp(source.GetKindName(), destination.GetKindName()) == 0;
    const int bytes = BytesPerPixel(kind);
    uint8_t fillBytes[4];
    // The fill pixel's bytes, least significant first, for the row path's memcpy.
    for (int i = 0; i < 4; ++i) {
        fillBytes[i] = static_cast<uint8_t>(fill >> (8 * i));
    }
    const int64_t stride = source.GetRowStride();
    const uint8_t* pixels = source.GetPixels();

    for (int32_t Y = 0; Y < height; ++Y) {
        // dy counts upward from the centre, so Y = 0 is the top row.
        const double dy = halfH - Y;
        const double dyS16 = dy * s16;
        const double dyC16 = dy * c16;
        uint8_t* out = rows ? destination.GetRow(Y) : nullptr;
        for (int32_t X = 0; X < width; ++X) {
            const double dx = X - halfW;
            // Inverse mapping: n and m are source offsets from the source centre in sixteenths,
            // rounded by adding 0.5 and truncating.
            const auto n = static_cast<int32_t>(dx * c16 - dyS16 + 0.5);
            const auto m = static_cast<int32_t>(-dx * s16 - dyC16 + 0.5);
            // The shift floors and the mask keeps the remainder, also for negatives: n = -5 gives
            // n >> 4 = -1 and fx = 11, that is -1 + 11/16 = -5/16.
            const int32_t sx = (n >> 4) + hw;
            const int32_t sy = (m >> 4) + hh;
            const int32_t fx = n & 15;
            const int32_t fy = m & 15;
            // Only the top-left sample must lie inside; its right and lower neighbours are clamped
            // at the edges.
            const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
            if (rows) {
                uint8_t* target = out + static_cast<int64_t>(X) * bytes;
                if (!inside) {
                    std::memcpy(target, fillBytes, static_cast<size_t>(bytes));
                    continue;
                }
                // At the last column or row the offset is 0, so the neighbour repeats the edge
                // pixel.
                const int64_t right = sx + 1 < w ? bytes : 0;
                const int64_t down = sy + 1 < h ? stride : 0;
                const uint8_t* p00 = pixels + sy * stride + static_cast<int64_t>(sx) * bytes;
                // The four weights sum to 256, and + 128 then / 256 rounds; with fx = 4, fy = 0,
                // w00 = 192, w10 = 64 and the others are 0.
                const int w00 = (16 - fx) * (16 - fy);
                const int w10 = fx * (16 - fy);
                const int w01 = (16 - fx) * fy;
                const int w11 = fx * fy;
                for (int i = 0; i < bytes; ++i) {
                    target[i] = static_cast<uint8_t>(
                        (p00[i] * w00 + p00[right + i] * w10 + p00[down + i] * w01 + p00[down + right + i] * w11 + 128)
                        / 256);
                }
                continue;
            }
            if (!inside) {
                destination.SetPixel(X, Y, fill);
                continue;
            }
            // The same edge clamping as the row path.
            const int32_t sx1 = sx + 1 < w ? sx + 1 : sx;
            const int32_t sy1 = sy + 1 < h ? sy + 1 : sy;
            // All four RGBA channels of each neighbour are blended, alpha included, and the result
            // is converted back into the destination's kind.
            uint8_t p[4][4] = {};
            const int32_t xs[4] = {sx, sx1, sx, sx1};
            const int32_t ys[4] = {sy, sy, sy1, sy1};
            for (int k = 0; k < 4; ++k) {
                source.PixelToColor(source.GetPixel(xs[k], ys[k])).ToRGBA(p[k][0], p[k][1], p[k][2], p[k][3]);
            }
            OxaColorValue color;
            color.model = kOxaColorRGBA;
            for (int i = 0; i < 4; ++i) {
                color.bytes[static_cast<size_t>(i)]
                    = static_cast<uint8_t>((p[0][i] * (16 - fx) * (16 - fy) + p[1][i] * fx * (16 - fy)
                                               + p[2][i] * (16 - fx) * fy + p[3][i] * fx * fy + 128)
                        / 256);
            }
            destination.SetPixel(X, Y, destination.ColorToPixel(color));
        }
    }
    return true;
}

} // namespace KelvGraphics
