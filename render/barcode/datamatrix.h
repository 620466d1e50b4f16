// The DataMatrix ECC 200 symbology: bars of a Matrix for texts of up to 114
// characters, a raster at one pixel a module for every text.
#pragma once

#include "render/barcode/datamatrix_encoder.h"
#include "render/barcode/implementation.h"

namespace KelvBarcode {

inline constexpr int32_t kErrorDataMatrixNoCodewords = 4793;
inline constexpr int32_t kErrorDataMatrixTextTooLong = 4794;

// The longest text laid down as bars, and the longest taken without 4794.
inline constexpr int32_t kDataMatrixMaxBarText = 114;
inline constexpr int32_t kDataMatrixMaxText = 1556;
// The module size when "modulesize" is not given: 0.254 mm.
inline constexpr double kDefaultDataMatrixModule = 0.254;

class BCDataMatrix final : public Barcode2D {
public:
    BCDataMatrix() { m_size = kDefaultDataMatrixModule; }

    bool TakeAttributes(const Barcode& barcode) override;
    bool CanDrawBars(const WideString& text) override { return text.Length() <= kDataMatrixMaxBarText; }
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool RenderToRaster(const WideString& text, KelvGraphics::Raster& target, Error* error, double& width,
        double& height, double resolution, int32_t angle) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    bool IsFixedGeometry() const override { return true; }
    const char16_t* SampleText() const override { return u"ABCDEFGHIJKLMNOPQRSTUVWXYZ 012345689"; }
    void AdjustParameters(const WideString&) override;
    double MinimumModuleSize() const override { return 0.0072; }

    bool IsRectangular() const { return m_rectangular; }
    // The symbol of the last encoding.
    const DataMatrixSymbol& GetSymbol() const { return m_symbol; }

private:
    bool Generate(const WideString& text, Error* error);

    DataMatrixSymbol m_symbol;
    bool m_rectangular = false;
};

} // namespace KelvBarcode
