// PNG files (format 1, "png") through libpng 1.6.
//
// Reading chooses the raster kind from the colour type and lets libpng's
// transformations produce that kind's row layout, so that libpng writes
// straight into the raster's rows (only after checking that its row size
// fits them): 1-bit gray becomes mono, other gray gray, palette and rgb rgb,
// and with the options' alpha flag files with an alpha channel or several
// transparency entries rgba. A single tRNS colour becomes the raster's
// transparent colour, scaled to 8 bits. Sizes are capped by libpng's user
// limits and the raster limits; a short stream is a libpng error.
//
// Writing: rgb, rgba, gray, mono (1 bit), indexed8 (palette) and cmyk (as
// its rgb conversion), optionally Adam7-interlaced, with the resolution in
// pHYs. Every failed write fails the call.
#pragma once

#include "render/graphics/format.h"

namespace KelvGraphics {

class FormatPNG final : public Format {
public:
    FormatPNG();

    int32_t GetFormatNumber() const override { return kFormatPNG; }
    OptionsPNG& GetPNGOptions() { return static_cast<OptionsPNG&>(GetOptions()); }

protected:
    std::unique_ptr<Format> NewFormat() const override { return std::make_unique<FormatPNG>(); }
    bool DoReadInfo(OxaInStream& stream, int32_t page) override;
    std::unique_ptr<Raster> DoRead(OxaInStream& stream, int32_t page) override;
    bool DoWrite(OxaOutStream& stream, const Raster& raster, int32_t page) override;

private:
    bool WriteImage(OxaOutStream& stream, const Raster& raster);
};

} // namespace KelvGraphics
