// Barcode output of the drivers: a barcode element drawn as vector bars
// through the surface driver's primitives, or as a monochrome raster that
// the symbology renders, blitted through the GDI driver; a barcode that
// cannot be built or encoded becomes a black box with the library's text.
//
// Warnings that leave a valid symbol (an EAN-13 module below 0.33 mm, a
// Royal Mail text outside the postcode shapes) are drawn and logged; the
// Australia Post codes stay failures, because their bars would not carry
// the text.
#pragma once

#include "render/barcode/barcode.h"
#include "render/base/oxa_string.h"

#include <cstdint>
#include <vector>

class OxaBarcode;
class OxaDIB;
class OxaGDIDriver;
class OxaSurfaceDriver;

namespace pgdi {
class DeviceContext;
struct RECT;
} // namespace pgdi

// The vector output of a barcode element (OxaSurfaceDriver::DrawBarcodeBars).
bool OxaDrawBarcodeBars(OxaSurfaceDriver& driver, OxaBarcode& element);
// The barcode operation of the GDI drivers (OxaGDIDriver::DrawBarcode):
// false only when a raster rendering failed (the error box is drawn).
bool OxaDrawBarcodeOnGDI(OxaGDIDriver& driver, OxaBarcode& element);
// The raster path of the GDI drivers: the symbology's raster at 300 dpi
// placed at its own size in points; the error box and false when it cannot
// be rendered.
bool OxaDrawBarcodeRaster(OxaGDIDriver& driver, OxaBarcode& element);
// Renders the barcode into a raster at the resolution and hands it over to
// the device bitmap as BMP bytes; its size in points goes to width and
// height, the symbology's error (when asked) to error.
bool OxaRenderBarcodeRaster(KelvBarcode::Barcode& barcode, const OxaWString& text, double resolution, OxaDIB& target,
    double& width, double& height, KelvBarcode::Error* error = nullptr);
