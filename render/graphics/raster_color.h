// The colour kinds "rgb" (3 bytes a pixel: red, green, blue), "rgba" (4:
// red, green, blue, alpha) and "cmyk" (4: cyan, magenta, yellow, black), and
// the conversions between kinds that every format and method goes through.
//
// Converting a pixel from one kind to another is always, by definition, the
// destination's ColorToPixel of the source's PixelToColor. ConvertPixels
// takes shortcuts between the common kinds that give exactly that result;
// ConvertPixelsPerPixel is the definition itself.
#pragma once

#include "render/graphics/raster.h"

namespace KelvGraphics {

class RasterRGB final : public ByteRaster<3> {
public:
    std::unique_ptr<Raster> NewEmpty() const override { return std::make_unique<RasterRGB>(); }
    // Model 2.
    OxaColorValue PixelToColor(uint32_t value) const override;
    uint32_t ColorToPixel(const OxaColorValue& color) const override;
    const char* GetKindName() const override { return "rgb"; }
};

class RasterRGBA final : public ByteRaster<4> {
public:
    std::unique_ptr<Raster> NewEmpty() const override { return std::make_unique<RasterRGBA>(); }
    // Model 4.
    OxaColorValue PixelToColor(uint32_t value) const override;
    uint32_t ColorToPixel(const OxaColorValue& color) const override;
    const char* GetKindName() const override { return "rgba"; }
};

class RasterCMYK final : public ByteRaster<4> {
public:
    std::unique_ptr<Raster> NewEmpty() const override { return std::make_unique<RasterCMYK>(); }
    // Model 3.
    OxaColorValue PixelToColor(uint32_t value) const override;
    uint32_t ColorToPixel(const OxaColorValue& color) const override;
    const char* GetKindName() const override { return "cmyk"; }
};

// A new empty raster of the named kind (compared as IsKind does), or null.
std::unique_ptr<Raster> NewRasterOfKind(const char* kind);

// Converts every pixel of the source into the destination's kind, first
// creating the destination with the source's size and row alignment when its
// size differs, then copies the attributes. False when the destination
// cannot be created.
bool CopyPixels(Raster& destination, const Raster& source);
// The same, creating the destination with the given alignment.
bool CopyPixels(Raster& destination, const Raster& source, int32_t alignment);
// Converts every pixel of a source of the destination's size; nothing else.
void ConvertPixels(Raster& destination, const Raster& source);
// The definition ConvertPixels follows, pixel by pixel through colours.
void ConvertPixelsPerPixel(Raster& destination, const Raster& source);

// Copies resolution, transparent colour (converted into the destination's
// model) and, between kinds of the same depth, the colour profile. False
// when both are the same raster.
bool CopyRasterAttributes(const Raster& source, Raster& destination);
// Converts a colour in place into the raster's colour model; false (and no
// change) for a colour of model 0. Mono rasters keep colours as they are.
bool ConvertColorForRaster(const Raster& raster, OxaColorValue& color);
// Prepares the palette of an indexed8 destination before an operation
// writes it: the source's palette when the source is indexed8 too, else the
// destination's own palette or the standard 256-colour cube. False when the
// destination is not indexed8.
bool PreparePalette(Raster& destination, const Raster& source);

// The gray level of a whole row as ToGray(PixelToColor(pixel)) gives it.
void LoadGrayLevels(const Raster& source, int32_t y, uint8_t* levels);

} // namespace KelvGraphics
