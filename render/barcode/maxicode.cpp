#include "render/barcode/maxicode.h"

#include "render/barcode/pdf417.h"
#include "render/graphics/canvas.h"
#include "render/graphics/method.h"
#include "render/graphics/raster.h"

#include <cmath>

namespace KelvBarcode {

namespace {

// The hexagon stamps, rows top to bottom.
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

    int Width() const { return 3 * pitch + 29 * pitch; }
    int Height() const { return stampHeight + 2 * rowPitch + 32 * rowPitch; }
};

constexpr Grid kGrid8 {7, 6, 7, 6, 7, 8, kStamp8};
constexpr Grid kGrid12 {10, 9, 10, 9, 10, 12, kStamp12};

// A point of the upright picture (width w, height h) turned by the rotation.
std::pair<int, int> Turn(int x, int y, int w, int h, int32_t rotation)
{
    switch (rotation) {
    case 90:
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

bool DrawMaxicode(KelvGraphics::Raster& target, const std::vector<uint8_t>& modules, int scale, int32_t rotation)
{
    const Grid& grid = scale == 8 ? kGrid8 : kGrid12;
    const int w = grid.Width();
    const int h = grid.Height();
    const bool turned = rotation == 90 || rotation == 270;
    KelvGraphics::Canvas canvas;
    if (!canvas.Begin(turned ? h : w, &target, turned ? w : h, OxaColorValue::Gray(255))) {
        return false;
    }
    const OxaColorValue black = OxaColorValue::Gray(0);
    const uint32_t pixel = target.ColorToPixel(black);
    auto& pen = canvas.State().pen;
    pen.color = black;
    pen.pixel = pixel;
    const double xScale = canvas.State().transform.m11;
    const double yScale = canvas.State().transform.m22;
    pen.width = xScale * std::trunc(scale * 0.67 + 0.5);
    pen.aspect = yScale / xScale;

    // The bull's-eye: three stroked circles about the centre.
    const int cx = grid.left + 14 * grid.pitch + grid.pitch / 2;
    const int cy = grid.top + 16 * grid.rowPitch + grid.rowPitch / 2;
    const auto [tx, ty] = Turn(cx, cy, w, h, rotation);
    for (double radius : {0.51, 1.86, 3.2}) {
        const double r = scale * radius;
        canvas.FillEllipse(tx - r, ty - r, 2 * r, 2 * r);
    }

    for (int r = 0; r < kMaxicodeRows; ++r) {
        for (int c = 0; c < kMaxicodeColumns; ++c) {
            if (!modules[r * kMaxicodeColumns + c]) {
                continue;
            }
            const int x0 = grid.left + c * grid.pitch + (r % 2 == 1 ? grid.pitch / 2 : 0);
            const int y0 = grid.top + r * grid.rowPitch;
            for (int sy = 0; sy < grid.stampHeight; ++sy) {
                for (int sx = 0; sx < grid.stampWidth; ++sx) {
                    if (grid.stamp[sy][sx] != '#') {
                        continue;
                    }
                    const auto [px, py] = Turn(x0 + sx, y0 + sy, w, h, rotation);
                    if (px >= 0 && py >= 0 && px < target.GetWidth() && py < target.GetHeight()) {
                        target.SetPixel(px, py, pixel);
                    }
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
    SetError(error, kErrorNoBars, u" - Maxicode");
    return false;
}

bool Maxicode::RenderToRaster(const WideString& text, KelvGraphics::Raster& target, Error* error, double& width,
    double& height, double resolution, int32_t angle)
{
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
    if (!std::isfinite(resolutionX) || !std::isfinite(resolutionY) || resolutionX <= 0.0 || resolutionY <= 0.0) {
        return false;
    }
    const int scale = resolutionX < 300.0 ? 8 : 12;
    SetRotation(angle);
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
