// A reference model of the raster library's rules, written from their tables
// and sharing no code with the library: colours, the six pixel kinds,
// halftoning, bilinear rotation and area averaging. The tests hold the
// library against it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace refmodel {

// --- Colours ------------------------------------------------------------------

struct Color {
    // The channels are read according to model: gray uses only b[0], rgb uses b[0] to b[2], and
    // cmyk and rgba use all four, with the last being k or alpha.
    std::array<int, 4> b {0, 0, 0, 0};
    int model = 0; // 0 none, 1 gray, 2 rgb, 3 cmyk, 4 rgba
};

// 255 - (a + k) while the sum stays below 256, else 0.
inline int Mix(int a, int k)
{
    // Mix(100, 50) gives 105 and Mix(200, 100) gives 0. Any sum of 256 or more comes out as 0
    // rather than going negative.
    return a + k < 256 ? 255 - (a + k) : 0;
}

// Each conversion starts from the caller's outputs and leaves them for a
// model outside 0 to 4.
inline void ToRGB(const Color& c, std::array<int, 3>& out)
{
    // An rgba colour loses its alpha here. For cmyk, k is added to each of c, m and y through Mix,
    // so {0, 0, 0, 255} gives black {0, 0, 0}.
    switch (c.model) {
    case 0:
        out = {255, 255, 255};
        break;
    case 1:
        out = {c.b[0], c.b[0], c.b[0]};
        break;
    case 2:
    case 4:
        out = {c.b[0], c.b[1], c.b[2]};
        break;
    case 3:
        out = {Mix(c.b[0], c.b[3]), Mix(c.b[1], c.b[3]), Mix(c.b[2], c.b[3])};
        break;
    default:
        break;
    }
}

// Unlike ToRGB, a colour with model 0 becomes transparent black rather than white. Gray, rgb and
// cmyk all get an alpha of 255, and only rgba keeps its own alpha.
inline void ToRGBA(const Color& c, std::array<int, 4>& out)
{
    switch (c.model) {
    case 0:
        out = {0, 0, 0, 0};
        break;
    case 1:
        out = {c.b[0], c.b[0], c.b[0], 255};
        break;
    case 2:
        out = {c.b[0], c.b[1], c.b[2], 255};
        break;
    case 3:
        out = {Mix(c.b[0], c.b[3]), Mix(c.b[1], c.b[3]), Mix(c.b[2], c.b[3]), 255};
        break;
    case 4:
        out = {c.b[0], c.b[1], c.b[2], c.b[3]};
        break;
    default:
        break;
    }
}

// GrayOf(255, 0, 0) sums 0 + 76.5 + 0, which becomes 77 once 0.5 is added and the result
// truncated.
inline int GrayOf(int r, int g, int b)
{
    // Green, red, blue, in double precision, then rounded by truncation.
    double sum = 0.59 * g;
    sum += 0.30 * r;
    sum += 0.11 * b;
    return static_cast<int>(sum + 0.5);
}

// Model 0 counts as white (255), and any model outside 0 to 4 gives 0.
inline int ToGray(const Color& c)
{
    switch (c.model) {
    case 0:
        return 255;
    case 1:
        return c.b[0];
    case 2:
    case 4:
        return GrayOf(c.b[0], c.b[1], c.b[2]);
    case 3: {
        // Clamping the sum at 255 gives the same channel values as Mix: any a + k of 255 or more
        // yields 0.
        const int r = 255 - std::min(255, c.b[0] + c.b[3]);
        const int g = 255 - std::min(255, c.b[1] + c.b[3]);
        const int b = 255 - std::min(255, c.b[2] + c.b[3]);
        // The terms are summed in the same order as GrayOf, so the double sum is the same as
        // GrayOf gives for these r, g, b values.
        double sum = 0.59 * g;
        sum += 0.30 * r;
        sum += 0.11 * b;
        // Without the added 0.5 the result truncates, so a cmyk colour's gray is never above
        // GrayOf of its rgb and can be one below it.
        return static_cast<int>(sum);
    }
    default:
        return 0;
    }
}

// Gray puts all its darkness into k. For rgb and rgba, alpha is dropped and k is 255 minus the
// brightest channel. For example, rgb(100, 150, 200) has top 200 and k 55, so the result is {155 -
// 55, 105 - 55, 55 - 55, 55} = {100, 50, 0, 55}.
inline void ToCMYK(const Color& c, std::array<int, 4>& out)
{
    switch (c.model) {
    case 0:
        out = {0, 0, 0, 0};
        break;
    case 1:
        out = {0, 0, 0, 255 - c.b[0]};
        break;
    case 2:
    case 4: {
        int cy = 255 - c.b[0];
        int ma = 255 - c.b[1];
        int ye = 255 - c.b[2];
        const int top = std::max({c.b[0], c.b[1], c.b[2]});
        const int k = 255 - top;
        // When top is 255, k is already 0. Black rgb(0, 0, 0) has k 255 and each ink 255 - 255,
        // which gives {0, 0, 0, 255}.
        if (top != 255) {
            cy -= k;
            ma -= k;
            ye -= k;
        }
        out = {cy, ma, ye, k};
        break;
    }
    case 3:
        out = c.b;
        break;
    default:
        break;
    }
}

// --- Pixels of the six kinds ------------------------------------------------

using Entry = std::array<int, 4>; // red, green, blue, alpha

// An image is a kind name plus packed pixel values, with byte 0 in the lowest bits. Only the
// indexed8 kind reads palette.
struct Image {
    std::string kind;
    int w = 0;
    int h = 0;
    std::vector<uint32_t> px; // row by row
    std::vector<Entry> palette;

    // The index is computed in size_t as y * w + x, so callers must keep 0 <= x < w and 0 <= y <
    // h.
    uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    uint32_t& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};

// Every pixel starts at 0, whose colour depends on kind: white for mono (see PixelToColor), black
// for gray and rgb, and palette entry 0 for indexed8.
inline Image Blank(const std::string& kind, int w, int h, std::vector<Entry> palette = {})
{
    Image image;
    image.kind = kind;
    image.w = w;
    image.h = h;
    image.px.assign(static_cast<size_t>(w) * h, 0);
    image.palette = std::move(palette);
    return image;
}

// Picks byte i counted from the lowest, so Byte(Pack(1, 2, 3, 4), 2) is 3.
inline int Byte(uint32_t v, int i)
{
    return static_cast<int>((v >> (8 * i)) & 0xFF);
}

inline Color PixelToColor(const Image& image, uint32_t v)
{
    Color c;
    // In mono, 0 is white and any nonzero value is black.
    if (image.kind == "mono") {
        const int level = v == 0 ? 255 : 0;
        c.b = {level, level, level, 0};
        c.model = 1;
    } else if (image.kind == "gray") {
        c.b = {Byte(v, 0), Byte(v, 0), Byte(v, 0), 0};
        c.model = 1;
    } else if (image.kind == "indexed8") {
        const auto index = static_cast<size_t>(Byte(v, 0));
        // An index past the end of the palette leaves model 0, which the conversions treat as
        // white (rgb, gray) or transparent (rgba). The palette entry's alpha is dropped and the
        // colour becomes plain rgb.
        if (index < image.palette.size()) {
            const Entry& e = image.palette[index];
            c.b = {e[0], e[1], e[2], 0};
            c.model = 2;
        }
    } else if (image.kind == "rgb") {
        c.b = {Byte(v, 0), Byte(v, 1), Byte(v, 2), 0};
        c.model = 2;
    } else if (image.kind == "rgba") {
        c.b = {Byte(v, 0), Byte(v, 1), Byte(v, 2), Byte(v, 3)};
        c.model = 4;
    } else if (image.kind == "cmyk") {
        c.b = {Byte(v, 0), Byte(v, 1), Byte(v, 2), Byte(v, 3)};
        c.model = 3;
    }
    return c;
}

// Each argument is expected to be 0 to 255. Larger values would spill into the next byte's bits.
inline uint32_t Pack(int b0, int b1 = 0, int b2 = 0, int b3 = 0)
{
    return static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16
        | static_cast<uint32_t>(b3) << 24;
}

inline uint32_t ColorToPixel(const Image& image, const Color& c)
{
    if (image.kind == "mono") {
        // A gray of 127 or less packs as 1 (black), so 127 gives 1 and 128 gives 0.
        return ToGray(c) <= 127 ? 1 : 0;
    }
    if (image.kind == "gray") {
        return static_cast<uint32_t>(ToGray(c));
    }
    if (image.kind == "rgb") {
        std::array<int, 3> rgb {0, 0, 0};
        ToRGB(c, rgb);
        return Pack(rgb[0], rgb[1], rgb[2]);
    }
    if (image.kind == "rgba") {
        std::array<int, 4> rgba {0, 0, 0, 0};
        ToRGBA(c, rgba);
        return Pack(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    if (image.kind == "cmyk") {
        std::array<int, 4> cmyk {0, 0, 0, 0};
        ToCMYK(c, cmyk);
        return Pack(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    }
    // indexed8: an equal entry first, else the nearest; the lowest index wins.
    if (image.palette.empty()) {
        return 0;
    }
    // The target includes alpha, and ToRGBA gives alpha 255 for gray, rgb and cmyk, so these match
    // the opaque entries of the standard palettes.
    std::array<int, 4> want {0, 0, 0, 0};
    ToRGBA(c, want);
    for (size_t i = 0; i < image.palette.size(); ++i) {
        if (image.palette[i] == want) {
            return static_cast<uint32_t>(i);
        }
    }
    // The start value is the largest possible squared distance, 4 × 255². Only a strictly smaller
    // distance replaces it, so ties keep the lowest index, and index 0 is returned if no entry
    // comes closer.
    long best = 4L * 255 * 255;
    uint32_t bestIndex = 0;
    for (size_t i = 0; i < image.palette.size(); ++i) {
        long d = 0;
        for (int k = 0; k < 4; ++k) {
            d += static_cast<long>(image.palette[i][static_cast<size_t>(k)] - want[static_cast<size_t>(k)])
                * (image.palette[i][static_cast<size_t>(k)] - want[static_cast<size_t>(k)]);
        }
        if (d < best) {
            best = d;
            bestIndex = static_cast<uint32_t>(i);
        }
    }
    return bestIndex;
}

// Every pixel of `from` into an image of `to`'s kind and palette.
inline Image Convert(const Image& from, Image to)
{
    // `to` is taken by value, so its kind and palette carry into the result while its size and
    // pixels are replaced. Each pixel passes through Color, so, for example, rgba into rgb drops
    // alpha.
    to.w = from.w;
    to.h = from.h;
    to.px.assign(from.px.size(), 0);
    for (size_t i = 0; i < from.px.size(); ++i) {
        to.px[i] = ColorToPixel(to, PixelToColor(from, from.px[i]));
    }
    return to;
}

// --- Standard palettes ------------------------------------------------------

inline std::vector<Entry> GrayRamp()
{
    // Entry i is the opaque gray of level i, so converting a gray pixel into indexed8 with this
    // palette always finds an exact match.
    std::vector<Entry> p;
    for (int i = 0; i < 256; ++i) {
        p.push_back({i, i, i, 255});
    }
    return p;
}

inline std::vector<Entry> BlackAndWhite()
{
    // Entry 0 is white and entry 1 is black, the same meaning that 0 and 1 have in mono.
    return {{255, 255, 255, 255}, {0, 0, 0, 255}};
}

// The 216 cube entries sit at 36r + 6g + b. For example, r = 1, g = 2, b = 3 gives index 51
// holding {51, 102, 153, 255}. Indices 216 to 255 stay opaque black.
inline std::vector<Entry> ColorCube()
{
    static const int v[6] = {0, 51, 102, 153, 204, 255};
    std::vector<Entry> p(256, Entry {0, 0, 0, 255});
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                p[static_cast<size_t>(36 * r + 6 * g + b)] = {v[r], v[g], v[b], 255};
            }
        }
    }
    return p;
}

// --- Halftoning -------------------------------------------------------------

// Levels in, black flags out, row by row.
using Levels = std::vector<int>;
using Bits = std::vector<bool>;

inline Bits Threshold(const Levels& levels, int threshold)
{
    Bits out(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        // A level at or below the threshold is black, so with threshold 127, level 127 is black
        // and 128 is white.
        out[i] = !(levels[i] > threshold);
    }
    return out;
}

// Each level first passes through a table built from pow(v / 255, 1 / gamma), capped at 1, scaled
// to 255 and truncated. A pixel is black when the tiled matrix entry is at least that mapped
// level. Levels must be 0 to 255, and matrix must hold side × side entries.
inline Bits OrderedDither(const Levels& levels, int w, int h, const std::vector<int>& matrix, int side, double gamma)
{
    std::array<int, 256> t {};
    for (int v = 0; v < 256; ++v) {
        t[static_cast<size_t>(v)] = static_cast<int>(std::min(1.0, std::pow(v / 255.0, 1.0 / gamma)) * 255.0);
    }
    Bits out(levels.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The matrix repeats across the image: row y % side, column x % side.
            const int m = matrix[static_cast<size_t>((y % side) * side + x % side)];
            out[static_cast<size_t>(y) * w + x] = m >= t[static_cast<size_t>(levels[static_cast<size_t>(y) * w + x])];
        }
    }
    return out;
}

// Offset from the current pixel and a weight. Each neighbour receives err × weight / divisor,
// rounded toward zero by integer division.
struct Tap {
    int dx;
    int dy;
    int weight;
};

// Integer error diffusion over the whole image at once.
inline Bits Diffuse(const Levels& levels, int w, int h, const std::vector<Tap>& taps, int divisor)
{
    // Error accumulates in this copy, so its values can move outside 0 to 255.
    std::vector<int> v(levels.begin(), levels.end());
    Bits out(levels.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int old = v[static_cast<size_t>(y) * w + x];
            // For example, old = 200 is white with err = -55. With the Floyd–Steinberg taps and
            // divisor 16, the right neighbour gets -385 / 16 = -24.
            const int err = old - (old < 127 ? 0 : 255);
            for (const Tap& t : taps) {
                const int tx = x + t.dx;
                const int ty = y + t.dy;
                // Shares that fall past either side or below the last row are dropped. Each share
                // is also truncated on its own, so the total passed on can be smaller in magnitude
                // than err.
                if (tx >= 0 && tx < w && ty < h) {
                    v[static_cast<size_t>(ty) * w + tx] += err * t.weight / divisor;
                }
            }
            // The test old > 126 is the same as old >= 127 in the error step, so the output and
            // the error agree on black and white.
            out[static_cast<size_t>(y) * w + x] = !(old > 126);
        }
    }
    return out;
}

inline std::vector<Tap> FloydSteinbergTaps()
{
    // The weights sum to 16.
    return {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
}
inline std::vector<Tap> ThreeNeighbourTaps()
{
    // The weights sum to 8.
    return {{1, 0, 3}, {0, 1, 3}, {1, 1, 2}};
}
inline std::vector<Tap> StuckiTaps()
{
    // The weights sum to 42.
    return {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}, {-2, 2, 1}, {-1, 2, 2},
        {0, 2, 4}, {1, 2, 2}, {2, 2, 1}};
}
inline std::vector<Tap> JarvisTaps()
{
    // The weights sum to 48.
    return {{1, 0, 7}, {2, 0, 5}, {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3}, {-2, 2, 1}, {-1, 2, 3},
        {0, 2, 5}, {1, 2, 3}, {2, 2, 1}};
}

// Serpentine diffusion with coefficients (next, below-behind, below, sum) by
// level, on a full error plane with a margin.
inline Bits DiffuseVariable(const Levels& levels, int w, int h, const std::vector<std::array<int, 4>>& coefficients)
{
    // The plane has one row more than the image, so the last row's downward error has a place to
    // land. The lambda shifts x by one column.
    std::vector<double> err(static_cast<size_t>(w + 2) * (h + 1), 0.0);
    auto cell = [&](int x, int y) -> double& { return err[static_cast<size_t>(y) * (w + 2) + x + 1]; };
    Bits out(levels.size());
    for (int y = 0; y < h; ++y) {
        // Even rows run left to right and odd rows right to left. d points to the next pixel in
        // scan order.
        const bool right = y % 2 == 0;
        for (int i = 0; i < w; ++i) {
            const int x = right ? i : w - 1 - i;
            const int d = right ? 1 : -1;
            const int level = levels[static_cast<size_t>(y) * w + x];
            double u = level + cell(x, y);
            // The level plus any carried error is compared with 127.5. u then keeps the remaining
            // error.
            const int o = u > 127.5 ? 255 : 0;
            u -= o;
            // Coefficients are looked up by the original level, not the corrected one, so the
            // table needs 256 rows with a nonzero sum in [3].
            const auto& c = coefficients[static_cast<size_t>(level)];
            const double a = u * c[0] / c[3];
            const double b = u * c[1] / c[3];
            if (x + d >= 0 && x + d < w) {
                cell(x + d, y) += a;
            }
            if (x - d >= 0 && x - d < w) {
                cell(x - d, y + 1) += b;
            }
            // The pixel directly below takes whatever the next and below-behind shares leave over,
            // so the entire error passes on unless a side share falls off the edge.
            cell(x, y + 1) += u - a - b;
            // A level of 0 is always black, even if carried error pushed it over 127.5.
            out[static_cast<size_t>(y) * w + x] = !(o == 255 && level != 0);
        }
    }
    return out;
}

// --- Bilinear rotation ------------------------------------------------------

struct RotatedImage {
    int w = 0;
    int h = 0;
    // Output dimensions and pixels. A pixel with -1 in [0] was never sampled and is fill.
    std::vector<std::array<int, 4>> px; // rgba per pixel, or -1 in [0] for fill
};

// Rotation by `angle` degrees of an image given as rgba samples.
inline RotatedImage RotateBilinear(const std::vector<std::array<int, 4>>& src, int w, int h, double angle)
{
    // The angle is negated and converted to radians. hw and hh are integer halves, so odd sizes
    // truncate.
    const double t = -angle * std::numbers::pi / 180.0;
    const double s = std::sin(t);
    const double c = std::cos(t);
    const int hw = w / 2;
    const int hh = h / 2;
    // Rounds halves away from zero.
    auto round = [](double v) { return static_cast<long>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); };
    const long x1 = round(-hw * c - hh * s);
    const long x2 = round(hh * s - hw * c);
    const long y1 = round(hw * s - hh * c);
    const long y2 = round(hw * s + hh * c);
    RotatedImage out;
    // The output size is twice the largest rounded corner extent, so it is always even. For
    // example, w = 4, h = 2 at 90 degrees gives x1 = 1, x2 = -1, y1 = y2 = -2, so the output is 2
    // × 4.
    const long halfW = std::max(std::labs(x1), std::labs(x2));
    const long halfH = std::max(std::labs(y1), std::labs(y2));
    out.w = static_cast<int>(2 * halfW);
    out.h = static_cast<int>(2 * halfH);
    out.px.assign(static_cast<size_t>(out.w) * out.h, {-1, 0, 0, 0});
    const double s16 = 16 * s;
    const double c16 = 16 * c;
    for (int Y = 0; Y < out.h; ++Y) {
        for (int X = 0; X < out.w; ++X) {
            const double dx = X - static_cast<double>(halfW);
            const double dy = static_cast<double>(halfH) - Y;
            // n and m are the source offset from the centre in sixteenths, found by adding 0.5 and
            // truncating toward zero.
            const long n = static_cast<long>(std::trunc(dx * c16 - dy * s16 + 0.5));
            const long m = static_cast<long>(std::trunc(-dx * s16 - dy * c16 + 0.5));
            // Floor division by 16 and the remainder 0 .. 15.
            const long sx = static_cast<long>(std::floor(n / 16.0)) + hw;
            const long sy = static_cast<long>(std::floor(m / 16.0)) + hh;
            // For n = -20, the floor division gives -2 and the remainder fx is 12, so the sample
            // sits 12/16 of the way from column hw - 2.
            const long fx = n - 16 * static_cast<long>(std::floor(n / 16.0));
            const long fy = m - 16 * static_cast<long>(std::floor(m / 16.0));
            // Destination pixels whose source cell lies outside the image keep the fill marker.
            if (sx < 0 || sx >= w || sy < 0 || sy >= h) {
                continue;
            }
            // On the last column or row, the neighbour falls back to the same cell.
            const long sx1 = sx + 1 < w ? sx + 1 : sx;
            const long sy1 = sy + 1 < h ? sy + 1 : sy;
            auto p = [&](long x, long y) { return src[static_cast<size_t>(y * w + x)]; };
            std::array<int, 4> v {};
            for (int k = 0; k < 4; ++k) {
                // The four weights sum to 256, so adding 128 and dividing rounds to nearest. With
                // fx = fy = 8, each corner gets 64.
                const long sum = p(sx, sy)[k] * (16 - fx) * (16 - fy) + p(sx1, sy)[k] * fx * (16 - fy)
                    + p(sx, sy1)[k] * (16 - fx) * fy + p(sx1, sy1)[k] * fx * fy;
                v[static_cast<size_t>(k)] = static_cast<int>((sum + 128) / 256);
            }
            out.px[static_cast<size_t>(Y) * out.w + X] = v;
        }
    }
    return out;
}

// --- Area averaging ---------------------------------------------------------

// The exact average of the source area under each destination pixel, for
// one channel of a w × h plane, into tw × th (not rounded).
inline std::vector<double> BoxAverage(const std::vector<int>& plane, int w, int h, int tw, int th)
{
    // Coverage of source cell i by destination cell j along one axis.
    auto weights = [](int size, int target) {
        // Row j holds the fraction of destination cell j covered by each source cell. For example,
        // size 3 to target 2 gives cell 0 the weights 2/3, 1/3, 0. Each row sums to 1, so the
        // weighted sum is already an average.
        std::vector<std::vector<double>> wt(
            static_cast<size_t>(target), std::vector<double>(static_cast<size_t>(size)));
        for (int j = 0; j < target; ++j) {
            const double a = static_cast<double>(j) * size / target;
            const double b = static_cast<double>(j + 1) * size / target;
            for (int i = 0; i < size; ++i) {
                const double overlap = std::min<double>(b, i + 1) - std::max<double>(a, i);
                wt[static_cast<size_t>(j)][static_cast<size_t>(i)] = std::max(0.0, overlap) / (b - a);
            }
        }
        return wt;
    };
    const auto wx = weights(w, tw);
    const auto wy = weights(h, th);
    std::vector<double> out(static_cast<size_t>(tw) * th, 0.0);
    for (int j = 0; j < th; ++j) {
        for (int i = 0; i < tw; ++i) {
            double sum = 0;
            for (int y = 0; y < h; ++y) {
                const double fy = wy[static_cast<size_t>(j)][static_cast<size_t>(y)];
                // Skips source rows that do not touch this destination row, avoiding their inner
                // loop.
                if (fy == 0) {
                    continue;
                }
                for (int x = 0; x < w; ++x) {
                    sum += fy * wx[static_cast<size_t>(i)][static_cast<size_t>(x)]
                        * plane[static_cast<size_t>(y) * w + x];
                }
            }
            out[static_cast<size_t>(j) * tw + i] = sum;
        }
    }
    return out;
}

// The streaming formulation of area averaging, literally: a vertical pass
// per destination row into bytes, then a horizontal pass along that row.
// One channel of a w × h plane into tw × th; unwritten outputs stay 0.
inline std::vector<int> AreaAverageStreaming(const std::vector<int>& plane, int w, int h, int tw, int th)
{
    // Values above 255 clamp. Others round half up by adding 0.5 and truncating.
    auto putOut = [](double v) { return v > 255.0 ? 255 : static_cast<int>(v + 0.5); };
    std::vector<int> out(static_cast<size_t>(tw) * th, 0);
    std::vector<double> acc(static_cast<size_t>(w), 0.0);
    std::vector<int> row(static_cast<size_t>(w), 0);
    std::vector<int> vertical(static_cast<size_t>(w), 0);
    // yscale is the share of one destination row that a source row supplies, and it carries over
    // between destination rows as whatever is left of the current source row.
    double yscale = static_cast<double>(th) / h;
    bool nextRow = true;
    int read = 0;
    auto readRow = [&] {
        for (int x = 0; x < w; ++x) {
            row[static_cast<size_t>(x)] = plane[static_cast<size_t>(read) * w + x];
        }
        ++read;
    };
    for (int i = 0; i < th; ++i) {
        if (th == h) {
            readRow();
            // Equal heights copy each source row straight through.
            vertical = row;
        } else {
            double span = 1.0;
            // Whole remaining source-row shares fill the destination row until less than one share
            // is left in span. For example, h = 4 and th = 2 give yscale 0.5: row 0 adds 0.5 × r0,
            // then row 1 supplies the last 0.5.
            while (yscale < span) {
                if (nextRow && read < h) {
                    readRow();
                }
                for (int x = 0; x < w; ++x) {
                    acc[static_cast<size_t>(x)] += yscale * row[static_cast<size_t>(x)];
                }
                span -= yscale;
                yscale = static_cast<double>(th) / h;
                nextRow = true;
            }
            // nextRow stays false after this read, so the next destination row starts by reusing
            // the part of this source row that is left over.
            if (nextRow && read < h) {
                readRow();
                nextRow = false;
            }
            for (int x = 0; x < w; ++x) {
                vertical[static_cast<size_t>(x)]
                    = putOut(acc[static_cast<size_t>(x)] + span * row[static_cast<size_t>(x)]);
                acc[static_cast<size_t>(x)] = 0.0;
            }
            // The part of the current source row not used by span carries into the next
            // destination row. Once it reaches zero, the next row is read.
            yscale -= span;
            if (yscale <= 0) {
                yscale = static_cast<double>(th) / h;
                nextRow = true;
            }
        }
        int* target = out.data() + static_cast<size_t>(i) * tw;
        // Equal widths copy the vertical result straight through.
        if (tw == w) {
            std::copy(vertical.begin(), vertical.end(), target);
            continue;
        }
        double xspan = 1.0;
        bool nextColumn = false;
        int position = 0;
        double sum = 0;
        for (int x = 0; x < w; ++x) {
            const int value = vertical[static_cast<size_t>(x)];
            // Each source column supplies tw / w of a destination cell. xspan is the part of the
            // current cell still to be filled.
            double xscale = static_cast<double>(tw) / w;
            // The column's remaining share completes the open cell, which is written out, and a
            // new cell is marked as pending. For example, w = 4 and tw = 2 give xscale 0.5:
            // columns 0 and 1 each add 0.5 and then target[0] is written.
            while (xscale >= xspan) {
                if (nextColumn) {
                    sum = 0;
                    ++position;
                }
                sum += xspan * value;
                if (position < tw) {
                    target[position] = putOut(sum);
                }
                xscale -= xspan;
                xspan = 1.0;
                nextColumn = true;
            }
            // A share too small to complete a cell starts the pending cell, if there is one, and
            // adds to it.
            if (xscale > 0) {
                if (nextColumn) {
                    sum = 0;
                    ++position;
                    nextColumn = false;
                }
                sum += xscale * value;
                xspan -= xscale;
            }
        }
        // Any unfilled part of the last cell is padded with the last column's value. It is written
        // only while that cell is still open.
        if (xspan > 0) {
            sum += xspan * vertical[static_cast<size_t>(w) - 1];
            if (!nextColumn && position < tw) {
                target[position] = putOut(sum);
            }
        }
    }
    return out;
}

} // namespace refmodel
