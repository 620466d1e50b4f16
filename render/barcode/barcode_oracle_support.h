// Independent oracles of the barcode tests: libzint encodes the same data
// (its bars and spaces, its four-state bars), zbar and ZXing-C++ decode
// images of our symbols. Test-only: none of them is linked into the
// library.
#pragma once

#include "render/barcode/matrix.h"
#include "render/graphics/raster.h"

#include <zbar.h>
#include <zint.h>
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KelvBarcode::testing {

// An 8-bit gray image, 0 black and 255 white.
struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    GrayImage(int w, int h)
        : width(w)
        , height(h)
        , pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 255)
    {
    }
    void Fill(int x, int y, int w, int h)
    {
        for (int row = std::max(y, 0); row < std::min(y + h, height); ++row) {
            for (int col = std::max(x, 0); col < std::min(x + w, width); ++col) {
                pixels[static_cast<size_t>(row) * width + col] = 0;
            }
        }
    }
};

// The Matrix drawn straight from its millimetres at whole-pixel modules
// (pixelsPerModule pixels for one module) with a white margin of the given
// modules all round.
inline GrayImage ImageOfMatrix(const Matrix& matrix, double module, int pixelsPerModule, int marginModules)
{
    const auto px = [&](double mm) { return static_cast<int>(std::lround(mm / module * pixelsPerModule)); };
    const Matrix::Bounds bounds = matrix.GetBounds();
    const int margin = marginModules * pixelsPerModule;
    GrayImage image(px(bounds.width) + 2 * margin, px(bounds.height) + 2 * margin);
    for (const Matrix::Bar& bar : matrix.Bars()) {
        if (bar.flag == 1) {
            const int left = px(bar.x - bounds.minX);
            const int top = px(bar.y - bounds.minY);
            image.Fill(margin + left, margin + top, px(bar.x - bounds.minX + bar.width) - left,
                px(bar.y - bounds.minY + bar.height) - top);
        }
    }
    return image;
}

// A mono raster in a white margin of the given pixels.
inline GrayImage ImageOfRaster(const KelvGraphics::Raster& raster, int margin)
{
    GrayImage image(raster.GetWidth() + 2 * margin, raster.GetHeight() + 2 * margin);
    const uint32_t black = raster.ColorToPixel(OxaColorValue::Gray(0));
    for (int y = 0; y < raster.GetHeight(); ++y) {
        for (int x = 0; x < raster.GetWidth(); ++x) {
            if (raster.GetPixel(x, y) == black) {
                image.Fill(margin + x, margin + y, 1, 1);
            }
        }
    }
    return image;
}

// Everything zbar reads in the image (Interleaved 2 of 5 from 4 digits).
inline std::vector<std::string> DecodeWithZBar(const GrayImage& image)
{
    using namespace zbar;
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner, ZBAR_ISBN10, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_ISBN13, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_I25, ZBAR_CFG_MIN_LEN, 4);
    zbar_image_t* zimage = zbar_image_create();
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, static_cast<unsigned>(image.width), static_cast<unsigned>(image.height));
    zbar_image_set_data(zimage, image.pixels.data(), image.pixels.size(), nullptr);
    zbar_scan_image(scanner, zimage);
    std::vector<std::string> found;
    for (const zbar_symbol_t* symbol = zbar_image_first_symbol(zimage); symbol; symbol = zbar_symbol_next(symbol)) {
        found.emplace_back(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
    }
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    return found;
}

struct ZXingRead {
    std::string text;
    std::string symbology;
};

inline ZXingRead DecodeWithZXing(const GrayImage& image, ZXing::BarcodeFormat format, bool extended39 = false)
{
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryCode39ExtendedMode(extended39);
    hints.setTryHarder(true);
    const ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        return {};
    }
    return {result.text(), result.symbologyIdentifier()};
}

// libzint's symbol of the data.
struct ZintSymbol {
    zint_symbol* symbol = nullptr;
    int status = 0;

    ZintSymbol(int symbology, const std::string& data, int option2 = 0)
        : symbol(ZBarcode_Create())
    {
        symbol->symbology = symbology;
        symbol->option_2 = option2;
        symbol->show_hrt = 0;
        status = ZBarcode_Encode(
            symbol, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    }
    ZintSymbol(const ZintSymbol&) = delete;
    ZintSymbol& operator=(const ZintSymbol&) = delete;
    ~ZintSymbol() { ZBarcode_Delete(symbol); }

    bool Ok() const { return status < ZINT_ERROR; }
    bool IsSet(int row, int column) const { return (symbol->encoded_data[row][column >> 3] >> (column & 7)) & 1; }

    // Row 0 as alternating bar and space widths in modules, from the first
    // bar.
    std::vector<int> Elements() const
    {
        std::vector<int> elements;
        int column = 0;
        while (column < symbol->width && !IsSet(0, column)) {
            ++column;
        }
        while (column < symbol->width) {
            const bool set = IsSet(0, column);
            int run = 0;
            while (column < symbol->width && IsSet(0, column) == set) {
                ++run;
                ++column;
            }
            elements.push_back(run);
        }
        if (!elements.empty() && elements.size() % 2 == 0) {
            elements.pop_back(); // a trailing space
        }
        return elements;
    }

    // The bars of a height-modulated symbol as states: "F" full, "A"
    // ascender, "D" descender, "T" tracker (Postnet: "F" tall, "T" short).
    std::string States() const
    {
        std::string states;
        const int last = symbol->rows - 1;
        for (int column = 0; column < symbol->width; ++column) {
            bool any = false;
            for (int row = 0; row <= last; ++row) {
                any = any || IsSet(row, column);
            }
            if (!any) {
                continue;
            }
            const bool top = IsSet(0, column);
            const bool bottom = symbol->rows >= 3 ? IsSet(last, column) : true;
            states.push_back(top && bottom ? 'F' : (top ? 'A' : (bottom ? (symbol->rows >= 3 ? 'D' : 'T') : 'T')));
        }
        return states;
    }
};

} // namespace KelvBarcode::testing
