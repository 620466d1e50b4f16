// The two-dimensional symbologies through the facade: attributes, the
// Matrix, the raster paths, read back by outside decoders.
#include "render/barcode/barcode_test_support.h"
#include "render/barcode/datamatrix.h"
#include "render/barcode/decoder_oracle_test.h"
#include "render/barcode/factory.h"
#include "render/barcode/pdf417.h"
#include "render/graphics/raster.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelvBarcode;
using namespace KelvBarcodeTest;
using KelvBarcode::testing::MakeBarcode;
using KelvBarcode::testing::Setting;

namespace {

// A raster scaled up by a whole factor inside a white margin.
GreyImage FromRaster(const KelvGraphics::Raster& raster, int scale, int margin)
{
    // DrawModules takes rows first, so the height is passed before the width, and a cell (r, c)
    // reads pixel (x = c, y = r); a pixel value of 1 is dark.
    const int w = raster.GetWidth();
    const int h = raster.GetHeight();
    return DrawModules(
        h, w, [&](int r, int c) { return raster.GetPixel(c, r) == 1; }, scale, margin);
}

// The bars of a Matrix on a grid of module cells.
GreyImage FromBars(const Matrix& matrix, double module, int scale, int margin)
{
    const Matrix::Bounds bounds = matrix.GetBounds();
    // Rounding to the nearest cell absorbs floating error in millimetres; a width of 2.794 at
    // 0.254 gives 11 columns.
    const int columns = static_cast<int>(std::lround(bounds.width / module));
    const int rows = static_cast<int>(std::lround(bounds.height / module));
    std::vector<uint8_t> cells(static_cast<size_t>(rows) * columns, 0);
    for (const Matrix::Bar& bar : matrix.Bars()) {
        // Bar edges become cell indices with an exclusive end: a bar at x 0.254 of width 0.508
        // fills columns 1 and 2.
        const int x0 = static_cast<int>(std::lround(bar.x / module));
        const int x1 = static_cast<int>(std::lround((bar.x + bar.width) / module));
        const int y0 = static_cast<int>(std::lround(bar.y / module));
        const int y1 = static_cast<int>(std::lround((bar.y + bar.height) / module));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                cells[static_cast<size_t>(y) * columns + x] = 1;
            }
        }
    }
    return DrawModules(
        rows, columns, [&](int r, int c) { return cells[static_cast<size_t>(r) * columns + c] != 0; }, scale, margin);
}

// Each case renders at 300 dpi with angle 0, then pads the raster by a 20-pixel white margin at
// scale 1 and expects ZXing to read back the exact text.
TEST(Pdf417Symbology, RastersAt300DpiAreReadByZXing)
{
    struct Case {
        std::string text;
        std::vector<Setting> settings;
    };
    const Case cases[] = {
        {"Quarvel PDF417 at 300 dpi", {}},
        {"Given rows and columns", {{attr::kRows, 3, u"12"}, {attr::kCols, 5, u"4"}}},
        {"Security eight", {{attr::kSecurity, 3, u"8"}}},
        {"Security automatic", {{attr::kSecurity, 3, u"-1"}}},
        {"Row height", {{attr::kRowHeight, 4, u"1"}, {attr::kModuleSize, 4, u"0.3386"}}},
    };
    for (const Case& c : cases) {
        auto barcode = MakeBarcode(u"PDF417", c.settings);
        Error error;
        Implementation* implementation = barcode->GetImplementation(error);
        ASSERT_NE(implementation, nullptr);
        EXPECT_TRUE(implementation->CanDrawBars(Wide(c.text)));
        KelvGraphics::RasterMono raster;
        double width = 0;
        double height = 0;
        // RenderToRaster returns the physical size through width and height; the final 0 is the
        // angle.
        ASSERT_TRUE(implementation->RenderToRaster(Wide(c.text), raster, &error, width, height, 300.0, 0)) << c.text;
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(DecodeWithZXing(FromRaster(raster, 1, 20), ZXingFormat::PDF417), c.text);
    }
}

TEST(Pdf417Symbology, RowsWithoutRowHeightAreThreeModulesHigh)
{
    auto barcode = MakeBarcode(u"PDF417");
    Error error;
    Implementation* implementation = barcode->GetImplementation(error);
    ASSERT_NE(implementation, nullptr);
    Matrix matrix;
    ASSERT_TRUE(implementation->Encode(Wide("ABC"), matrix, &error));
    ASSERT_FALSE(matrix.Bars().empty());
    for (const Matrix::Bar& bar : matrix.Bars()) {
        // With no row height set, every bar is exactly three default modules of 0.254 high.
        EXPECT_DOUBLE_EQ(bar.height, 3 * 0.254);
    }
    // Start pattern: a bar of 8 modules at the left of every row.
    EXPECT_DOUBLE_EQ(matrix.Bars().front().width, 8 * 0.254);
}

// The lambda returns the number of bars, which makes the symbols comparable: an equal count for -1
// and 2 matches the automatic level, and level 5 must change the count.
TEST(Pdf417Symbology, SecurityMinusOneIsTheAutomaticLevel)
{
    // A short text gets level 2 automatically; -1 asks for just that.
    auto bars = [](std::vector<Setting> settings) {
        auto barcode = MakeBarcode(u"PDF417", settings);
        Error error;
        Implementation* implementation = barcode->GetImplementation(error);
        EXPECT_NE(implementation, nullptr);
        Matrix matrix;
        EXPECT_TRUE(implementation && implementation->Encode(Wide("Level"), matrix, &error));
        EXPECT_EQ(error.code, 0);
        return matrix.Bars().size();
    };
    const size_t automatic = bars({});
    EXPECT_GT(automatic, 0u);
    EXPECT_EQ(bars({{attr::kSecurity, 3, u"-1"}}), automatic);
    EXPECT_EQ(bars({{attr::kSecurity, 3, u"2"}}), automatic);
    EXPECT_NE(bars({{attr::kSecurity, 3, u"5"}}), automatic);
}

TEST(Pdf417Symbology, SettingsOutOfRangeAreRefusedWithoutOverflow)
{
    struct Case {
        Setting setting;
        int32_t code;
    };
    const Case cases[] = {
        {{attr::kSecurity, 3, u"9"}, kErrorPdf417Layout},
        {{attr::kSecurity, 3, u"2147483647"}, kErrorPdf417Layout},
        {{attr::kSecurity, 3, u"-5"}, kErrorPdf417Layout},
        {{attr::kRows, 3, u"-1"}, kErrorPdf417Layout},
        {{attr::kCols, 3, u"-1"}, kErrorPdf417Layout},
        {{attr::kRows, 3, u"91"}, kErrorPdf417Layout},
        {{attr::kCols, 3, u"31"}, kErrorPdf417Layout},
        {{attr::kRows, 3, u"2"}, 0},
    };
    for (const Case& c : cases) {
        auto barcode = MakeBarcode(u"PDF417", {c.setting});
        Error error;
        Implementation* implementation = barcode->GetImplementation(error);
        ASSERT_NE(implementation, nullptr);
        Matrix matrix;
        // Encode must succeed exactly for the cases whose expected code is 0; the case index is
        // printed on failure.
        EXPECT_EQ(implementation->Encode(Wide("Limits"), matrix, &error), c.code == 0) << static_cast<int>(&c - cases);
        EXPECT_EQ(error.code, c.code) << static_cast<int>(&c - cases);
    }
    // Wrong types: a real module size is required; rows of another type are
    // left automatic.
    Error error;
    // A module size given with the wrong type makes GetImplementation itself fail and report
    // kErrorAttributes.
    EXPECT_EQ(MakeBarcode(u"PDF417", {{attr::kModuleSize, 3, u"1"}})->GetImplementation(error), nullptr);
    EXPECT_EQ(error.code, kErrorAttributes);
    Error ignored;
    EXPECT_NE(MakeBarcode(u"PDF417", {{attr::kRows, 5, u"x"}})->GetImplementation(ignored), nullptr);
}

TEST(Pdf417Symbology, PrepareCountsCodewords)
{
    // The lower-case name still resolves, as do "Datamatrix" and "DATAMATRIX" below, so the
    // factory lookup ignores case.
    auto barcode = MakeBarcode(u"pdf417");
    Error error;
    Implementation* implementation = barcode->GetImplementation(error);
    ASSERT_NE(implementation, nullptr);
    WideString encoded;
    EXPECT_TRUE(implementation->Prepare(Wide(std::string(1726, 'A')), encoded, &error));
    // 1726 letters pass and 1728 fail, as do 2711 lower-case letters and a character above 255.
    // These refusals come only through the return value: error.code stays 0.
    EXPECT_FALSE(implementation->Prepare(Wide(std::string(1728, 'A')), encoded, &error));
    EXPECT_FALSE(implementation->Prepare(Wide(std::string(2711, 'a')), encoded, &error));
    WideString wide;
    wide.AppendChar(u'\u0100');
    EXPECT_FALSE(implementation->Prepare(wide, encoded, &error));
    EXPECT_EQ(error.code, 0);
}

struct DataMatrixCase {
    std::string text;
    bool rectangular;
};

TEST(DataMatrixSymbology, BarsAreReadByBothDecoders)
{
    const DataMatrixCase cases[] = {
        {"ABC123", false},
        {"Quarvel DataMatrix", false},
        {std::string(114, 'x'), false},
        {"Rectangle", true},
    };
    for (const DataMatrixCase& c : cases) {
        // The case marked rectangular passes the kRectangular attribute and must yield a symbol
        // whose rows and columns differ.
        auto barcode = c.rectangular ? MakeBarcode(u"Datamatrix", {{attr::kRectangular, 1, u"false"}})
                                     : MakeBarcode(u"DATAMATRIX");
        Error error;
        Implementation* implementation = barcode->GetImplementation(error);
        ASSERT_NE(implementation, nullptr);
        ASSERT_TRUE(implementation->CanDrawBars(Wide(c.text)));
        Matrix matrix;
        ASSERT_TRUE(implementation->Encode(Wide(c.text), matrix, &error)) << c.text;
        // The cast relies on the factory returning a BCDataMatrix for this name.
        const auto& symbol = static_cast<BCDataMatrix*>(implementation)->GetSymbol();
        EXPECT_EQ(symbol.rows != symbol.columns, c.rectangular);
        // The symbol sits one module in from the origin.
        const Matrix::Bounds bounds = matrix.GetBounds();
        // A 10-column symbol gives a width of 11 * 0.254 = 2.794.
        EXPECT_NEAR(bounds.width, (symbol.columns + 1) * 0.254, 1e-9);
        // Scale 3 and a 3-pixel margin give both decoders room to find the finder pattern.
        const GreyImage image = FromBars(matrix, 0.254, 3, 3);
        EXPECT_EQ(DecodeWithZXing(image, ZXingFormat::DataMatrix), c.text);
        EXPECT_EQ(DecodeWithDmtx(image), c.text);
    }
}

TEST(DataMatrixSymbology, RastersAtEveryQuarterTurn)
{
    std::string longText;
    // The text grows past 600 characters, beyond the 114-character limit for bars, so only the
    // raster path can draw it.
    while (longText.size() < 600) {
        longText += "Long texts reach the page as a raster. ";
    }
    for (const std::string& text : {std::string("Turned DataMatrix"), longText}) {
        for (int angle : {0, 90, 180, 270, -90, 450}) {
            auto barcode = MakeBarcode(u"Datamatrix");
            Error error;
            Implementation* implementation = barcode->GetImplementation(error);
            ASSERT_NE(implementation, nullptr);
            KelvGraphics::RasterMono raster;
            double width = 0;
            double height = 0;
            ASSERT_TRUE(implementation->RenderToRaster(Wide(text), raster, &error, width, height, 300.0, angle));
            const auto& symbol = static_cast<BCDataMatrix*>(implementation)->GetSymbol();
            // -90 % 180 is -90 and 450 % 180 is 90, both nonzero, so both count as turned, like
            // 270 and 90.
            const bool turned = angle % 180 != 0;
            // One raster pixel per module, plus a one-module border on each side; the reported
            // width is the pixel count times 0.254.
            EXPECT_EQ(raster.GetWidth(), (turned ? symbol.rows : symbol.columns) + 2);
            EXPECT_DOUBLE_EQ(width, raster.GetWidth() * 0.254);
            const GreyImage image = FromRaster(raster, 4, 2);
            EXPECT_EQ(DecodeWithZXing(image, ZXingFormat::DataMatrix), text) << angle;
            if (text.size() < 100) {
                // Only the short text is also checked with libdmtx.
                EXPECT_EQ(DecodeWithDmtx(image), text) << angle;
            }
        }
    }
}

TEST(DataMatrixSymbology, RasterSizesAndLimits)
{
    auto barcode = MakeBarcode(u"Datamatrix");
    Error error;
    Implementation* implementation = barcode->GetImplementation(error);
    ASSERT_NE(implementation, nullptr);
    KelvGraphics::RasterMono raster;
    double width = 0;
    double height = 0;
    // Three data codewords: 10x10 and a 12x12 raster.
    ASSERT_TRUE(implementation->RenderToRaster(Wide("!!!"), raster, &error, width, height, 300.0, 0));
    // 10 modules plus the two border modules give 12 pixels on each side.
    EXPECT_EQ(raster.GetWidth(), 12);
    EXPECT_EQ(raster.GetHeight(), 12);

    // A turned 8x18: 10 pixels wide, 20 high.
    auto rectangular = MakeBarcode(u"Datamatrix", {{attr::kRectangular, 5, u""}, {attr::kModuleSize, 4, u"0.5"}});
    implementation = rectangular->GetImplementation(error);
    ASSERT_NE(implementation, nullptr);
    ASSERT_TRUE(implementation->RenderToRaster(Wide("!!!"), raster, &error, width, height, 300.0, 90));
    // Turned, the 18-column symbol runs vertically: 8 + 2 pixels wide and 18 + 2 high, and at a
    // module of 0.5 that is 5.0 by 10.0.
    EXPECT_EQ(raster.GetWidth(), 10);
    EXPECT_EQ(raster.GetHeight(), 20);
    EXPECT_DOUBLE_EQ(width, 5.0);
    EXPECT_DOUBLE_EQ(height, 10.0);

    // Longer than 114 characters: no bars (4791), the raster still works.
    Matrix matrix;
    Error barsError;
    EXPECT_FALSE(implementation->Encode(Wide(std::string(115, '!')), matrix, &barsError));
    EXPECT_EQ(barsError.code, kErrorNoBars);

    // Above 1556 characters: accepted with 4794, then no codewords (4793).
    WideString encoded;
    Error longError;
    // Prepare still returns true here while it leaves the code in the error.
    EXPECT_TRUE(implementation->Prepare(Wide(std::string(1557, '!')), encoded, &longError));
    EXPECT_EQ(longError.code, kErrorDataMatrixTextTooLong);
    EXPECT_FALSE(
        implementation->RenderToRaster(Wide(std::string(1600, '!')), raster, &longError, width, height, 300.0, 0));
    EXPECT_EQ(longError.code, kErrorDataMatrixNoCodewords);

    // A unit above 255: 4790.
    WideString wide;
    wide.AppendChar(u'\u20AC');
    Error wideError;
    EXPECT_FALSE(implementation->RenderToRaster(wide, raster, &wideError, width, height, 300.0, 0));
    EXPECT_EQ(wideError.code, kErrorTextAbove255);
}

} // namespace
