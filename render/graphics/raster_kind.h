// Inside the raster library: the six kinds as an enumeration (found by their
// kind texts) and the pixel-value and colour functions of each kind, shared
// by the kinds themselves and by the shortcuts of conversions and methods.
#pragma once

#include "render/graphics/raster.h"

namespace KelvGraphics {

enum class RasterKind { Mono, Gray, Indexed8, RGB, RGBA, CMYK, Other };

RasterKind KindOf(const Raster& raster);
// Bytes a pixel of a byte-per-sample kind takes; 0 for mono and others.
int BytesPerPixel(RasterKind kind);

// Writes the pixels of a mono row in reverse order into `out` (another
// buffer), clearing the bits after the last pixel.
void ReverseMonoRow(const uint8_t* in, uint8_t* out, int32_t width);
// The same for pixels of `bytes` bytes.
void ReverseByteRow(const uint8_t* in, uint8_t* out, int32_t width, int bytes);

namespace pixel {

OxaColorValue MonoColor(uint32_t value);
OxaColorValue GrayColor(uint32_t value);
OxaColorValue RGBColor(uint32_t value);
OxaColorValue RGBAColor(uint32_t value);
OxaColorValue CMYKColor(uint32_t value);

uint32_t MonoValue(const OxaColorValue& color);
uint32_t GrayValue(const OxaColorValue& color);
uint32_t RGBValue(const OxaColorValue& color);
uint32_t RGBAValue(const OxaColorValue& color);
uint32_t CMYKValue(const OxaColorValue& color);

} // namespace pixel

} // namespace KelvGraphics
