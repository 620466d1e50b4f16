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

#include "platform/gdi/bitmap.h"
#include "render/barcode/barcode.h"
#include "render/document/base/oxa_string.h"

#include <cstdint>
#include <vector>

class OxaBarcode;
class OxaGDIDriver;
class OxaSurfaceDriver;

namespace pgdi {
class DeviceContext;
struct RECT;
} // namespace pgdi

// A barcode raster as the device takes it: the BMP layout's BITMAPINFO and
// rows.
struct OxaBarcodeBitmap {
    pgdi::BITMAPINFO info;
    std::vector<uint8_t> bits;

    // Reads BMP file bytes; false when the header or the rows are not all
    // there.
    bool ReadBmp(const std::vector<uint8_t>& bytes);
    // Blits into the device rectangle (logical units), turned by the angle
    // about its top-left corner; false when empty.
    bool Draw(double angle, const pgdi::RECT& rect, pgdi::DeviceContext& dc) const;
};

// The vector output of a barcode element (OxaSurfaceDriver::DrawBarcodeBars).
bool OxaDrawBarcodeBars(OxaSurfaceDriver& driver, OxaBarcode& element);
// The barcode operation of the GDI drivers (OxaGDIDriver::DrawBarcode):
// false only when a raster rendering failed (the error box is drawn).
bool OxaDrawBarcodeOnGDI(OxaGDIDriver& driver, OxaBarcode& element);
// The raster path of the GDI drivers: the symbology's raster at 300 dpi
// placed at its own size in points; the error box and false when it cannot
// be rendered.
bool OxaDrawBarcodeRaster(OxaGDIDriver& driver, OxaBarcode& element);
// Renders the barcode into a raster at the resolution and hands it over as
// BMP bytes; its size in points goes to width and height, the symbology's
// error (when asked) to error.
bool OxaRenderBarcodeRaster(KelvBarcode::Barcode& barcode, const OxaWString& text, double resolution,
    OxaBarcodeBitmap& target, double& width, double& height, KelvBarcode::Error* error = nullptr);
