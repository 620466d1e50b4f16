// The Maxicode symbology: hexagonal modules stamped on a fixed grid of 8 or
// 12 pixels a millimetre and the bull's-eye as three rings of the pen's width. It is
// never laid down as bars.
#pragma once

#include "render/barcode/implementation.h"
#include "render/barcode/maxicode_encoder.h"

namespace KelvBarcode {

inline constexpr int32_t kErrorMaxicodeGeneration = 4795;

// Draws the modules (rows x columns, 1 dark) upright or turned by a
// quarter turn into the target at scale 8 or 12 pixels a millimetre.
bool DrawMaxicode(KelvGraphics::Raster& target, const std::vector<uint8_t>& modules, int scale, int32_t rotation);

class Maxicode final : public Barcode2D {
public:
    bool CanDrawBars(const WideString&) override { return false; }
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool RenderToRaster(const WideString& text, KelvGraphics::Raster& target, Error* error, double& width,
        double& height, double resolution, int32_t angle) override;
    bool RenderRotatedToRaster(const WideString& text, KelvGraphics::Raster& target, Error* error, double resolutionX,
        double resolutionY, int32_t angle, uint8_t flag) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    bool IsFixedGeometry() const override { return true; }
    const char16_t* SampleText() const override { return u"ABCDEFGHIJKLMNOPQRSTUVWXYZ 012345689"; }
    double MinimumModuleSize() const override { return 0.0; }

    // The mode of the last symbol (2, 3 or 4) and its codewords.
    int GetMode() const { return m_mode; }
    const std::array<uint8_t, 144>& GetCodewords() const { return m_codewords; }

private:
    bool Generate(const WideString& text, Error* error, std::vector<uint8_t>& modules);

    MaxicodeStream m_stream;
    std::array<uint8_t, 144> m_codewords {};
    int m_mode = 0;
};

} // namespace KelvBarcode
