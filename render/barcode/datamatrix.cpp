/*
 * Wraps the DataMatrix encoder for drawing. Generate turns the text into an ECC 200 symbol in
 * m_symbol; Encode lays its dark modules out as square bars of m_size, and RenderToRaster paints
 * them one pixel a module in one of four rotations. Both call Generate before reading m_symbol,
 * which is emptied whenever generation fails.
 */
#include "render/barcode/datamatrix.h"

#include "render/barcode/pdf417.h"
#include "render/graphics/raster.h"

#include <cmath>

namespace KelvBarcode {

bool BCDataMatrix::TakeAttributes(const Barcode& barcode)
{
    // Present, whatever its value, selects rectangular symbols.
    if (barcode.FindAttribute(attr::kRectangular)) {
        m_rectangular = true;
    }
    double module = m_size;
    // A module that is not finite or lies outside kMinModuleSize to kMaxModuleSize refuses the
    // attributes.
    if (!ReadReal(barcode, attr::kModuleSize, module) || !std::isfinite(module) || module < kMinModuleSize
        || module > kMaxModuleSize) {
        return false;
    }
    m_size = module;
    return true;
}

bool BCDataMatrix::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    if (!Barcode2D::Prepare(text, encoded, error)) {
        return false;
    }
    // Over-long text records error 4794, yet Prepare still answers true and the caller goes on.
    if (text.Length() > kDataMatrixMaxText) {
        SetError(error, kErrorDataMatrixTextTooLong);
    }
    return true;
}

void BCDataMatrix::AdjustParameters(const WideString&)
{
    // Raises a smaller module to the minimum; larger ones stay.
    m_size = std::max(m_size, MinimumModuleSize());
}

bool BCDataMatrix::Generate(const WideString& text, Error* error)
{
    // A text beyond what the largest symbol holds in any encodation is
    // refused before codewords are made.
    if (text.Length() > 2 * DataMatrixStream::kDataLimit
        || !EncodeDataMatrix(NarrowBytes(text), m_rectangular, m_symbol)) {
        // Emptying the symbol keeps GetSymbol from showing the previous encoding after a failure.
        m_symbol = DataMatrixSymbol();
        SetError(error, kErrorDataMatrixNoCodewords);
        return false;
    }
    return true;
}

bool BCDataMatrix::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!BeginEncode(text, matrix, error) || !Generate(text, error)) {
        return false;
    }
    // The symbol sits one module in from the origin.
    const double m = m_size;
    for (int r = 0; r < m_symbol.rows; ++r) {
        for (int c = 0; c < m_symbol.columns; ++c) {
            if (m_symbol.Dark(r, c)) {
                // Module (r, c) becomes a square of side m at (m + c * m, m + r * m): with m =
                // 0.254, column 2 of row 0 starts at x = 0.762.
                matrix.AddBar(Matrix::Bar {m + c * m, m + r * m, m, m, 1});
            }
        }
    }
    return true;
}

bool BCDataMatrix::RenderToRaster(const WideString& text, KelvGraphics::Raster& target, Error* error, double& width,
    double& height, double /*resolution*/, int32_t angle)
{
    width = 0.0;
    height = 0.0;
    WideString encoded;
    if (!Prepare(text, encoded, error)) {
        return false;
    }
    SetRotation(angle);
    if (!Generate(text, error)) {
        return false;
    }
    // One pixel a module and a one-module quiet zone on every side.
    const bool turned = m_rotation == 90 || m_rotation == 270;
    const int32_t w = (turned ? m_symbol.rows : m_symbol.columns) + 2;
    const int32_t h = (turned ? m_symbol.columns : m_symbol.rows) + 2;
    // The pixel count is bounded before the raster is allocated.
    if (static_cast<int64_t>(w) * h > kMaxRasterPixels || !target.Create(w, h, 4)) {
        return false;
    }
    // The background is filled white first, so only dark modules need setting.
    target.FillRect(0, 0, w, h, target.ColorToPixel(OxaColorValue::Gray(255)));
    for (int r = 0; r < m_symbol.rows; ++r) {
        for (int c = 0; c < m_symbol.columns; ++c) {
            if (!m_symbol.Dark(r, c)) {
                continue;
            }
            switch (m_rotation) {
            case 90:
                // At 90 degrees module (r, c) goes to x = r + 1 and y = h - c - 2, so column 0
                // lands on the last row inside the quiet zone.
                target.SetPixel(r + 1, h - c - 2, 1);
                break;
            case 180:
                target.SetPixel(w - c - 2, h - r - 2, 1);
                break;
            case 270:
                target.SetPixel(w - r - 2, c + 1, 1);
                break;
            default:
                target.SetPixel(c + 1, r + 1, 1);
                break;
            }
        }
    }
    // The reported size includes the quiet zone: pixels times the module size.
    width = w * m_size;
    height = h * m_size;
    return true;
}

} // namespace KelvBarcode
