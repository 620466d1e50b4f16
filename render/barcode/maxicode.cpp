/*
 * Draws Maxicode symbols into rasters and implements the Maxicode barcode class. DrawMaxicode
 * creates a white raster, draws the bull's-eye as three rings and stamps a hexagon for each dark
 * module. Every fill passes through FillTurned, which maps a rectangle of the upright picture into
 * the raster turned by 0, 90, 180 or 270 degrees. Maxicode::Generate checks the text with Prepare,
 * builds the codewords and places the modules, and leaves the stream, mode and codewords in
 * members. The two render methods pick a scale of 8 or 12 pixels per millimetre from the
 * resolution and then draw.
 */
#include "render/barcode/maxicode.h"

#include "render/barcode/pdf417.h"
#include "render/graphics/method.h"
#include "render/graphics/raster.h"

#include <array>
#include <cmath>
#include <string_view>

namespace KelvBarcode {

namespace {

// The hexagon stamps, rows top to bottom; each row is one run.
constexpr const char* kStamp8[]
    = {".......", "...##..", "..####.", ".######", ".######", ".######", "..####.", "...##.."};
constexpr const char* kStamp12[] = {"..........", "....###...", "...#####..", "..#######.", ".#########", ".#########",
    ".#########", ".#########", "..#######.", "...#####..", "....###...", ".........."};

struct Grid {
    int pitch;
    int rowPitch;
    int left;
    int top;
    int stampWidth;
    int stampHeight;
    const char* const* stamp;

    // Thirty-two pitches across: 224 pixels for kGrid8 and 320 for kGrid12.
    int Width() const { return 3 * pitch + 29 * pitch; }
    // 8 + 12 + 192 = 212 pixels for kGrid8, and 12 + 18 + 288 = 318 for kGrid12.
    int Height() const { return stampHeight + 2 * rowPitch + 32 * rowPitch; }
};

constexpr Grid kGrid8 {7, 6, 7, 6, 7, 8, kStamp8};
constexpr Grid kGrid12 {10, 9, 10, 9, 10, 12, kStamp12};

// A point of the upright picture (width w, height h) turned by the rotation.
std::pair<int, int> Turn(int x, int y, int w, int h, int32_t rotation)
{
    switch (rotation) {
    case 90:
        // A quarter turn swaps the axes, so the turned picture is h wide and w high. For example,
        // the upright top-left (0, 0) maps to (0, w - 1).
        return {y, w - 1 - x};
    case 180:
        return {w - 1 - x, h - 1 - y};
    case 270:
        return {h - 1 - y, x};
    default:
        return {x, y};
    }
}

} // namespace

namespace {

// Fills the upright picture's rectangle (x, y, width, height), turned with
// the picture by the rotation.
void FillTurned(
    KelvGraphics::Raster& target, int x, int y, int width, int height, int w, int h, int32_t rotation, uint32_t pixel)
{
    const auto [x0, y0] = Turn(x, y, w, h, rotation);
    const auto [x1, y1] = Turn(x + width - 1, y + height - 1, w, h, rotation);
    // A quarter turn can swap which corner is smaller. Taking the minima and absolute differences
    // rebuilds a proper rectangle for every rotation.
    target.FillRect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1, pixel);
}

// One ring of the bull's-eye: the pixels whose centres lie within half the
// pen width of the circle, filled as runs row by row.
void FillRing(KelvGraphics::Raster& target, double cx, double cy, double radius, double penWidth, int w, int h,
    int32_t rotation, uint32_t pixel)
{
    // The inner radius is clamped at 0 so that a pen wider than the ring's diameter fills a disc.
    const double inner = std::max(0.0, radius - penWidth / 2);
    const double outer = radius + penWidth / 2;
    const int top = static_cast<int>(std::floor(cy - outer));
    const int bottom = static_cast<int>(std::ceil(cy + outer));
    for (int y = top; y <= bottom; ++y) {
        const double dy = y + 0.5 - cy;
        if (std::fabs(dy) > outer) {
            continue;
        }
        const double outerHalf = std::sqrt(outer * outer - dy * dy);
        // Rows outside the inner circle get -1, which selects a single span across the whole outer
        // chord.
        const double innerHalf = std::fabs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : -1.0;
        // Pixels whose centres x + 0.5 fall in [cx - outerHalf, cx - innerHalf]
        // and [cx + innerHalf, cx + outerHalf].
        auto span = [&](double from, double to) {
            // This is the first index whose centre is at or after from. For example, from 10.2
            // gives ceil(9.7) = 10, whose centre is 10.5.
            const int first = static_cast<int>(std::ceil(from - 0.5));
            const int last = static_cast<int>(std::floor(to - 0.5));
            if (last >= first) {
                FillTurned(target, first, y, last - first + 1, 1, w, h, rotation, pixel);
            }
        };
        if (innerHalf < 0.0) {
            span(cx - outerHalf, cx + outerHalf);
        } else {
            span(cx - outerHalf, cx - innerHalf);
            span(cx + innerHalf, cx + outerHalf);
        }
    }
}

} // namespace

bool DrawMaxicode(KelvGraphics::Raster& target, const std::vector<uint8_t>& modules, int scale, int32_t rotation)
{
    // Any scale other than 8 uses the 12-pixel grid.
    const Grid& grid = scale == 8 ? kGrid8 : kGrid12;
    const int w = grid.Width();
    const int h = grid.Height();
    const bool turned = rotation == 90 || rotation == 270;
    // For 90 and 270 the raster is created with the upright width and height swapped.
    if (!target.Create(turned ? h : w, turned ? w : h, 4)) {
        return false;
    }
    target.FillRect(0, 0, target.GetWidth(), target.GetHeight(), target.ColorToPixel(OxaColorValue::Gray(255)));
    const uint32_t pixel = target.ColorToPixel(OxaColorValue::Gray(0));

    // The bull's-eye: three rings of the pen width about the centre.
    const double cx = grid.left + 14 * grid.pitch + grid.pitch / 2;
    const double cy = grid.top + 16 * grid.rowPitch + grid.rowPitch / 2;
    // This rounds scale x 0.67 to the nearest pixel: 5.36 gives 5 at scale 8, and 8.04 gives 8 at
    // scale 12.
    const double penWidth = std::trunc(scale * 0.67 + 0.5);
    for (double radius : {0.51, 1.86, 3.2}) {
        FillRing(target, cx, cy, scale * radius, penWidth, w, h, rotation, pixel);
    }

    // Each stamp row is one run of set cells.
    struct Run {
        int first;
        int length;
    };
    // Twelve runs hold the tallest stamp. Rows with no '#' get length 0 and are skipped when
    // stamping.
    std::array<Run, 12> runs {};
    for (int sy = 0; sy < grid.stampHeight; ++sy) {
        const std::string_view row(grid.stamp[sy]);
        const size_t first = row.find('#');
        runs[sy] = first == row.npos ? Run {0, 0}
                                     : Run {static_cast<int>(first), static_cast<int>(row.rfind('#') - first + 1)};
    }
    for (int r = 0; r < kMaxicodeRows; ++r) {
        for (int c = 0; c < kMaxicodeColumns; ++c) {
            // The modules vector must hold kMaxicodeRows x kMaxicodeColumns entries, row by row.
            if (!modules[r * kMaxicodeColumns + c]) {
                continue;
            }
            // Odd rows are shifted by half a pitch, which staggers the hexagons.
            const int x0 = grid.left + c * grid.pitch + (r % 2 == 1 ? grid.pitch / 2 : 0);
            const int y0 = grid.top + r * grid.rowPitch;
            for (int sy = 0; sy < grid.stampHeight; ++sy) {
                if (runs[sy].length > 0) {
                    FillTurned(target, x0 + runs[sy].first, y0 + sy, runs[sy].length, 1, w, h, rotation, pixel);
                }
            }
        }
    }
    return true;
}

bool Maxicode::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    if (!Barcode2D::Prepare(text, encoded, error)) {
        return false;
    }
    if (text.Length() > kMaxicodeMaxText) {
        return false;
    }
    const std::string bytes = NarrowBytes(text);
    // Texts of 94 or more characters that are alphanumeric and not a structured carrier message
    // are refused.
    if (text.Length() >= 94 && IsAlphanumeric(text.c_str()) && !IsStructuredCarrierMessage(bytes)) {
        return false;
    }
    return true;
}

bool Maxicode::Generate(const WideString& text, Error* error, std::vector<uint8_t>& modules)
{
    WideString encoded;
    if (!Prepare(text, encoded, error)) {
        return false;
    }
    // This fills m_stream and m_mode. The codewords then stay in m_codewords for GetCodewords.
    if (!GenerateMaxicodeCodewords(NarrowBytes(text), m_stream, &m_mode)) {
        SetError(error, kErrorMaxicodeGeneration);
        return false;
    }
    m_codewords = AddMaxicodeErrorCorrection(m_stream);
    modules = PlaceMaxicodeModules(m_codewords);
    return true;
}

bool Maxicode::Encode(const WideString&, Matrix&, Error* error)
{
    // Maxicode has no bar form, so encoding into a Matrix always fails.
    SetError(error, kErrorNoBars, u" - Maxicode");
    return false;
}

bool Maxicode::RenderToRaster(const WideString& text, KelvGraphics::Raster& target, Error* error, double& width,
    double& height, double resolution, int32_t angle)
{
    // The sizes are zeroed first, so every failure reports 0 by 0.
    width = 0.0;
    height = 0.0;
    std::vector<uint8_t> modules;
    if (!Generate(text, error, modules)) {
        return false;
    }
    const int scale = resolution < 300.0 ? 8 : 12;
    SetRotation(angle);
    if (!DrawMaxicode(target, modules, scale, m_rotation)) {
        return false;
    }
    // The size is in millimetres, since scale is pixels per millimetre. For example, an upright
    // scale-8 symbol is 224 / 8 = 28 by 212 / 8 = 26.5.
    width = static_cast<double>(target.GetWidth()) / scale;
    height = static_cast<double>(target.GetHeight()) / scale;
    return true;
}

bool Maxicode::RenderRotatedToRaster(const WideString& text, KelvGraphics::Raster& target, Error* error,
    double resolutionX, double resolutionY, int32_t angle, uint8_t)
{
    std::vector<uint8_t> modules;
    if (!Generate(text, error, modules)) {
        return false;
    }
    // The resolutions are checked only after Generate has succeeded.
    if (!std::isfinite(resolutionX) || !std::isfinite(resolutionY) || resolutionX <= 0.0 || resolutionY <= 0.0) {
        return false;
    }
    const int scale = resolutionX < 300.0 ? 8 : 12;
    SetRotation(angle);
    // With equal resolutions, the drawing goes straight into the target without scaling.
    if (resolutionX == resolutionY) {
        return DrawMaxicode(target, modules, scale, m_rotation);
    }
    std::unique_ptr<KelvGraphics::Raster> picture = target.NewEmpty();
    if (!picture || !DrawMaxicode(*picture, modules, scale, m_rotation)) {
        return false;
    }
    // The picture is scaled to the same width and the height the
    // resolutions give, capped like every raster of the library.
    const double scaledHeight = std::trunc(resolutionY * picture->GetHeight() / resolutionX);
    if (scaledHeight < 1.0 || scaledHeight * picture->GetWidth() > static_cast<double>(kMaxRasterPixels)) {
        return false;
    }
    KelvGraphics::MethodScale method;
    method.SetTarget(picture->GetWidth(), static_cast<int32_t>(scaledHeight));
    return method.Apply(*picture, target);
}

} // namespace KelvBarcode
