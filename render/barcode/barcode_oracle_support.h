// Independent oracles of the barcode tests: libzint encodes the same data
// (its bars and spaces, its four-state bars), zbar and ZXing-C++ decode
// images of our symbols. Test-only: none of them is linked into the
// library.
#pragma once

#include "render/barcode/barcode_test_support.h"
#include "render/barcode/matrix.h"
#include "render/graphics/raster.h"

#include <zbar.h>
#include <zint.h>
// Defined before the ZXing include so that Result::text() yields a UTF-8 std::string, matching the
// std::string data the cases compare against.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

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
    // Row-major, width * height bytes, every pixel starting white (255).
    std::vector<uint8_t> pixels;

    GrayImage(int w, int h)
        : width(w)
        , height(h)
        , pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 255)
    {
    }
    void Fill(int x, int y, int w, int h)
    {
        // The rectangle is clipped to the image on all sides: Fill(-2, 0, 5, 1) on a 10-pixel-wide
        // image blacks columns 0 to 2 only.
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
    // Millimetres to pixels: mm / module gives modules, times pixelsPerModule, rounded. With
    // module 0.254 and 3 pixels per module, 0.762 mm is 3 modules and so 9 pixels.
    const auto px = [&](double mm) { return static_cast<int>(std::lround(mm / module * pixelsPerModule)); };
    const Matrix::Bounds bounds = matrix.GetBounds();
    const int margin = marginModules * pixelsPerModule;
    GrayImage image(px(bounds.width) + 2 * margin, px(bounds.height) + 2 * margin);
    for (const Matrix::Bar& bar : matrix.Bars()) {
        // Only bars whose flag is 1 are drawn; all other bars are left white.
        if (bar.flag == 1) {
            // Positions are taken from the bounds' minimum so the symbol starts exactly at the
            // margin. Width and height are differences of rounded edges, not rounded sizes, so
            // adjacent bars neither gap nor overlap.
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
    // Each raster pixel is compared with the raster's own black value; anything else stays white.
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
    // All symbologies are enabled, but ISBN is turned off so an EAN-13 is reported as EAN-13 data,
    // and the Interleaved 2 of 5 minimum length is lowered to 4.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner, ZBAR_ISBN10, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_ISBN13, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_I25, ZBAR_CFG_MIN_LEN, 4);
    zbar_image_t* zimage = zbar_image_create();
    // Y800 is 8-bit gray, the GrayImage layout. The null cleanup handler leaves the vector owning
    // the pixels, and the zbar image is destroyed before the vector goes out of scope.
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, static_cast<unsigned>(image.width), static_cast<unsigned>(image.height));
    zbar_image_set_data(zimage, image.pixels.data(), image.pixels.size(), nullptr);
    zbar_scan_image(scanner, zimage);
    std::vector<std::string> found;
    // One string per symbol found, so callers can detect both a missed read and a double read.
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
    // Decoding is restricted to the single expected format, and try-harder is set so ZXing
    // searches the image more thoroughly.
    hints.setFormats(format);
    hints.setTryCode39ExtendedMode(extended39);
    hints.setTryHarder(true);
    const ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    // An unread image gives empty text and symbology, which then fails the caller's comparison.
    if (!result.isValid()) {
        return {};
    }
    // The symbology identifier is, for example, "]C1" for a GS1-128 symbol.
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

    // Warnings, whose status is below ZINT_ERROR, still count as a usable symbol.
    bool Ok() const { return status < ZINT_ERROR; }
    // Each row is packed eight columns per byte, least significant bit first: column 10 is bit 2
    // of byte 1.
    bool IsSet(int row, int column) const { return (symbol->encoded_data[row][column >> 3] >> (column & 7)) & 1; }

    // Row 0 as alternating bar and space widths in modules, from the first
    // bar.
    std::vector<int> Elements() const
    {
        std::vector<int> elements;
        int column = 0;
        // Leading unset columns are skipped so the list starts with a bar.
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
        // Runs alternate bar and space from a bar, so an even count means the last run is a space:
        // runs 1,1,2,1 give 1,1,2.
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
            // With fewer than three rows there is no descender row, so the bottom counts as set: a
            // column set in row 0 becomes 'F' and one set only below row 0 becomes 'T'.
            const bool bottom = symbol->rows >= 3 ? IsSet(last, column) : true;
            // With three or more rows: top and bottom set gives 'F', top only 'A', bottom only
            // 'D', and only middle rows set gives 'T'.
            states.push_back(top && bottom ? 'F' : (top ? 'A' : (bottom ? (symbol->rows >= 3 ? 'D' : 'T') : 'T')));
        }
        return states;
    }
};

// Check characters computed by the tests from the standards' definitions.
inline char EanCheck(const std::string& digits)
{
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        // The rightmost digit weighs 3, then the weights alternate. For "9638507":
        // 27+6+9+8+15+0+21 = 86, so the check is (10 - 6) % 10 = 4.
        const int weight = (digits.size() - i) % 2 == 1 ? 3 : 1;
        sum += (digits[i] - '0') * weight;
    }
    // The outer % 10 turns a sum that is already a multiple of 10 into check 0 rather than 10.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

inline char Mod43(const std::string& text)
{
    const std::string set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    int sum = 0;
    for (char c : text) {
        // Each character adds its index in the set; for "CODE39", 12+24+13+14+3+9 = 75, 75 % 43 =
        // 32, which gives 'W'.
        sum += static_cast<int>(set.find(c));
    }
    return set[static_cast<size_t>(sum % 43)];
}

inline char Mod16(char start, const std::string& text, char stop)
{
    const std::string set = "0123456789-$:/.+ABCD";
    // The start and stop characters count in the sum, and the check brings the total to a multiple
    // of 16.
    int sum = static_cast<int>(set.find(start) + set.find(stop));
    for (char c : text) {
        sum += static_cast<int>(set.find(c));
    }
    return set[static_cast<size_t>((16 - sum % 16) % 16)];
}

inline WideString Wide(const std::string& text)
{
    // Each char becomes one char16_t unit.
    return WideString(std::u16string(text.begin(), text.end()));
}

// The symbols every decoding test draws, with what each decoder reads.
struct DecodeCase {
    const char16_t* type;
    std::string text;
    std::vector<Setting> settings;
    ZXing::BarcodeFormat format;
    // zbar and ZXing can report different data for one symbol: zbar keeps Codabar's start and stop
    // characters and Extended Code 39's shift pairs, while ZXing strips or expands them.
    std::string zbarData;
    std::string zxingData;
    bool extended39 = false;
    // Left empty, the symbology identifier is not checked.
    std::string zxingSymbology = {};
};

inline std::vector<DecodeCase> DecodeCases()
{
    const std::string ean13 = "400638133393";
    const std::string c39 = "CODE39";
    const std::string codabar = "40156";
    const char codabarCheck = Mod16('A', codabar, 'B');
    // The EAN and UPC cases give the data without its check digit, and both decoders report it
    // with the digit appended. The UPC-E case expects the zero-suppressed "0425261" followed by
    // the check digit computed from the full UPC-A number.
    return {
        {u"EAN-13", ean13, {}, ZXing::BarcodeFormat::EAN13, ean13 + EanCheck(ean13), ean13 + EanCheck(ean13)},
        {u"EAN-8", "9638507", {}, ZXing::BarcodeFormat::EAN8, "9638507" + std::string(1, EanCheck("9638507")),
            "9638507" + std::string(1, EanCheck("9638507"))},
        {u"UPC-A", "03600029145", {}, ZXing::BarcodeFormat::UPCA,
            "03600029145" + std::string(1, EanCheck("03600029145")),
            "03600029145" + std::string(1, EanCheck("03600029145"))},
        {u"UPC-E", "04210000526", {}, ZXing::BarcodeFormat::UPCE, "0425261" + std::string(1, EanCheck("04210000526")),
            "0425261" + std::string(1, EanCheck("04210000526"))},
        {u"Code 39", c39, {Flag(attr::kCheckChar, true)}, ZXing::BarcodeFormat::Code39, c39 + Mod43(c39),
            c39 + Mod43(c39)},
        {u"Extended Code 39", "Hello-World.", {}, ZXing::BarcodeFormat::Code39, "H+E+L+L+O/MW+O+R+L+D/N",
            "Hello-World.", true},
        {u"Code 128", "Code 128 Test 42", {}, ZXing::BarcodeFormat::Code128, "Code 128 Test 42", "Code 128 Test 42"},
        {u"Code 128", "1234567890", {}, ZXing::BarcodeFormat::Code128, "1234567890", "1234567890"},
        {u"EAN 128", "0112345678901231", {}, ZXing::BarcodeFormat::Code128, "0112345678901231", "0112345678901231",
            false, "]C1"},
        {u"Interleaved 2 of 5", "123456", {}, ZXing::BarcodeFormat::ITF, "123456", "123456"},
        {u"Interleaved 2 of 5", "1234567", {Flag(attr::kCheckChar, true)}, ZXing::BarcodeFormat::ITF, "12345670",
            "12345670"},
        {u"Codabar", codabar, {Flag(attr::kCheckChar, true)}, ZXing::BarcodeFormat::Codabar,
            "A" + codabar + codabarCheck + "B", codabar + codabarCheck},
    };
}

inline void ExpectDecoded(const GrayImage& image, const DecodeCase& c, const char* how)
{
    const std::vector<std::string> zbar = DecodeWithZBar(image);
    // Exactly one symbol must be found; the remaining checks need zbar[0] to exist.
    ASSERT_EQ(zbar.size(), 1u) << how << " " << c.text;
    EXPECT_EQ(zbar[0], c.zbarData) << how;
    const ZXingRead zxing = DecodeWithZXing(image, c.format, c.extended39);
    EXPECT_EQ(zxing.text, c.zxingData) << how << " " << c.text;
    if (!c.zxingSymbology.empty()) {
        EXPECT_EQ(zxing.symbology, c.zxingSymbology) << how;
    }
}

} // namespace KelvBarcode::testing
