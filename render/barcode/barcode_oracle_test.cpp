// Our symbols against independent implementations: libzint's bars for the
// same data, and the decoders zbar and ZXing-C++ reading images of our
// symbols drawn straight from the Matrix and through RenderToRaster.
#include "render/barcode/barcode_oracle_support.h"
#include "render/barcode/barcode_test_support.h"
#include "render/barcode/factory.h"
#include "render/barcode/postal.h"
#include "render/graphics/font_lookup_support.h"

#include <gtest/gtest.h>

namespace KelvBarcode {
namespace {

using namespace KelvBarcode::testing;

// The implementation belongs to the barcode, so both are kept together and the pointer stays
// usable for as long as the Symbol lives.
struct Symbol {
    std::unique_ptr<Barcode> barcode;
    Implementation* implementation = nullptr;
    Matrix matrix;
    Error error;
};

std::unique_ptr<Symbol> Encode(const char16_t* type, const std::string& text, std::vector<Setting> settings)
{
    auto symbol = std::make_unique<Symbol>();
    symbol->barcode = MakeBarcode(type, settings);
    symbol->implementation = symbol->barcode->GetImplementation(symbol->error);
    EXPECT_NE(symbol->implementation, nullptr);
    // Text recording is enabled before Encode so the matrix holds the human-readable text that
    // CopyText reads later.
    symbol->matrix.EnableText(true);
    if (symbol->implementation) {
        // Encode runs only when an implementation exists; the missing one has already failed the
        // EXPECT above.
        EXPECT_TRUE(symbol->implementation->Encode(Wide(text), symbol->matrix, &symbol->error)) << text;
    }
    return symbol;
}

// --- libzint: the same elements -------------------------------------------------

TEST(BarcodeOracle, ElementsEqualLibzint)
{
    struct Case {
        const char16_t* type;
        std::string text;
        std::vector<Setting> settings;
        int zintSymbology;
        std::string zintData;
        bool exactModules; // EAN/UPC: module counts; others narrow and wide
    };
    const std::string ean12 = "400638133393";
    // zint is given the data it needs to produce the same bars. Extended Code 39 "abc!" goes to
    // zint as plain Code 39 "+A+B+C/A". The odd-length "12345" is compared with zint's "012345".
    // Codabar goes to zint with its start and stop characters written out, "A...B" by default.
    const Case cases[] = {
        {u"EAN-13", ean12, {}, BARCODE_EANX, ean12, true},
        {u"EAN-13", "590123412345", {}, BARCODE_EANX, "590123412345", true},
        {u"EAN-8", "9638507", {}, BARCODE_EANX, "9638507", true},
        {u"UPC-A", "03600029145", {}, BARCODE_UPCA, "03600029145", true},
        {u"UPC-E", "04210000526", {}, BARCODE_UPCE, "0425261", true},
        {u"Code 39", "CODE 39", {}, BARCODE_CODE39, "CODE 39", false},
        {u"Code 39", "A-Z.$/+%", {Flag(attr::kCheckChar, true)}, BARCODE_CODE39,
            "A-Z.$/+%" + std::string(1, Mod43("A-Z.$/+%")), false},
        {u"Extended Code 39", "abc!", {}, BARCODE_CODE39, "+A+B+C/A", false},
        {u"Interleaved 2 of 5", "12345", {}, BARCODE_C25INTER, "012345", false},
        {u"Interleaved 2 of 5", "1234567", {Flag(attr::kCheckChar, true)}, BARCODE_C25INTER, "12345670", false},
        {u"Industrial 2 of 5", "123456", {}, BARCODE_C25IND, "123456", false},
        {u"Matrix 2 of 5", "123456", {}, BARCODE_C25STANDARD, "123456", false},
        {u"Codabar", "40156", {}, BARCODE_CODABAR, "A40156B", false},
        {u"Codabar", "1234",
            {Flag(attr::kCheckChar, true), {attr::kStartChar, kValueChar, u"C"}, {attr::kStopChar, kValueChar, u"D"}},
            BARCODE_CODABAR, "C1234" + std::string(1, Mod16('C', "1234", 'D')) + "D", false},
    };
    for (const Case& c : cases) {
        auto symbol = Encode(c.type, c.text, c.settings);
        ZintSymbol zint(c.zintSymbology, c.zintData);
        ASSERT_TRUE(zint.Ok()) << c.zintData;
        // Every case here is one-dimensional, and its module size turns the matrix's millimetres
        // into module counts.
        const double module = static_cast<Barcode1D*>(symbol->implementation)->GetModuleSize();
        const std::vector<int> ours = Elements(symbol->matrix, module);
        if (c.exactModules) {
            EXPECT_EQ(ours, zint.Elements()) << c.text;
        } else {
            // Only the NarrowWide forms of both sides are compared, not their exact module counts.
            EXPECT_EQ(NarrowWide(ours), NarrowWide(zint.Elements())) << c.text;
        }
    }
}

// In Postnet mode a bar taller than 2.0 mm is 'F' and any other is 'T'. Otherwise a bar starting
// at y 0 touches the top, and one reaching below the ascender touches the bottom, giving the same
// letters as ZintSymbol::States.
std::string States(const Matrix& matrix, double ascender, bool postnet)
{
    std::string states;
    for (const Matrix::Bar& bar : matrix.Bars()) {
        if (postnet) {
            states.push_back(bar.height > 2.0 ? 'F' : 'T');
            continue;
        }
        // The 1e-9 tolerances absorb floating-point error in bar positions.
        const bool top = bar.y < 1e-9;
        const bool bottom = bar.y + bar.height > ascender + 1e-9;
        states.push_back(top && bottom ? 'F' : (top ? 'A' : (bottom ? 'D' : 'T')));
    }
    return states;
}

char RoyalMailCheck(const std::string& text)
{
    // Each character stands at row r and column c (1 to 6) of the table.
    const std::string set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    int rows = 0;
    int columns = 0;
    for (char ch : text) {
        const size_t index = set.find(ch);
        rows += static_cast<int>(index / 6 + 1);
        columns += static_cast<int>(index % 6 + 1);
    }
    // Sums are taken modulo 6, with 0 standing for 6. For "AB", A (index 10: row 2, column 5) and
    // B (index 11: row 2, column 6) sum to row 4 and column 11, so column 5, giving index 22, 'M'.
    const int row = rows % 6 == 0 ? 6 : rows % 6;
    const int column = columns % 6 == 0 ? 6 : columns % 6;
    return set[static_cast<size_t>((row - 1) * 6 + column - 1)];
}

TEST(BarcodeOracle, PostalBarStatesEqualLibzint)
{
    struct Case {
        const char16_t* type;
        std::string text;
        int zintSymbology;
        std::string zintData;
        // Ascender heights are in millimetres: KIX uses 9 points (3.175 mm), Royal Mail and
        // Austpost use 2.6. An ascender of 0 selects Postnet height mode in States.
        double ascender;
        int32_t code = 0;
    };
    const Case cases[] = {
        {u"Postnet", "12345", BARCODE_POSTNET, "12345", 0},
        {u"Postnet", "12345-6789-01", BARCODE_POSTNET, "12345678901", 0},
        {u"KIX", "2500GG30250", BARCODE_KIX, "2500GG30250", 9.0 * 25.4 / 72.0},
        {u"Royal Mail", "AA12BB3CC", BARCODE_RM4SCC, "AA12BB3CC", 2.6},
        {u"Royal Mail", "SN34RD1A", BARCODE_RM4SCC, "SN34RD1A", 2.6},
        {u"Austpost", "1156439111", BARCODE_AUSPOST, "56439111", 2.6},
        {u"Austpost", "5956439111ABA 9", BARCODE_AUSPOST, "56439111ABA 9", 2.6},
        // "#" has bars in the C table but is no customer character: 4811.
        {u"Austpost", "6239987831ab 3#Z9q0x", BARCODE_AUSPOST, "39987831ab 3#Z9q0x", 2.6, kErrorAustPostCustomerText},
        {u"Austpost", "6239987831ab 3yZ9q0x", BARCODE_AUSPOST, "39987831ab 3yZ9q0x", 2.6},
    };
    for (const Case& c : cases) {
        auto symbol = Encode(c.type, c.text, {});
        ZintSymbol zint(c.zintSymbology, c.zintData);
        ASSERT_TRUE(zint.Ok()) << c.zintData << " " << zint.symbol->errtxt;
        EXPECT_EQ(States(symbol->matrix, c.ascender, c.ascender == 0), zint.States()) << c.text;
        // The error code is checked as well: 0 everywhere except the "#" case, whose bars still
        // match zint but which leaves 4811.
        EXPECT_EQ(symbol->error.code, c.code) << c.text;
    }
    // The check characters, computed here.
    EXPECT_EQ(RoyalMail::CheckCharacter(u"AA12BB3CC"), RoyalMailCheck("AA12BB3CC"));
    EXPECT_EQ(RoyalMail::CheckCharacter(u"SN34RD1A"), RoyalMailCheck("SN34RD1A"));
    auto royal = Encode(u"Royal Mail", "SN34RD1A", {Flag(attr::kCheckChar, true), Flag(attr::kPrintText, true)});
    EXPECT_EQ(Narrow(royal->matrix.CopyText()), "SN34RD1A" + std::string(1, RoyalMailCheck("SN34RD1A")));
    int digitSum = 0;
    for (char c : std::string("12345678901")) {
        digitSum += c - '0';
    }
    // The check digit brings the digit sum to a multiple of 10: the digits of "12345678901" sum to
    // 46, so the check is 4.
    EXPECT_EQ(Postnet::CheckDigit(u"12345678901"), (10 - digitSum % 10) % 10);
}

// --- decoders: the data read back --------------------------------------------

std::unique_ptr<Symbol> EncodeForDecoding(const DecodeCase& c)
{
    auto symbol = std::make_unique<Symbol>();
    symbol->barcode = MakeBarcode(c.type, c.settings);
    // Module size and height are added before GetImplementation, so the new implementation reads
    // them.
    symbol->barcode->AddAttribute(std::make_unique<Attribute>(attr::kModuleSize, kValueReal, u"0.254"));
    symbol->barcode->AddAttribute(std::make_unique<Attribute>(attr::kHeight, kValueReal, u"12"));
    symbol->implementation = symbol->barcode->GetImplementation(symbol->error);
    return symbol;
}

TEST(BarcodeOracle, DecodersReadTheMatrix)
{
    for (const DecodeCase& c : DecodeCases()) {
        auto symbol = EncodeForDecoding(c);
        ASSERT_NE(symbol->implementation, nullptr);
        ASSERT_TRUE(symbol->implementation->Encode(Wide(c.text), symbol->matrix, &symbol->error)) << c.text;
        // The module passed here must match the 0.254 mm set above. Three pixels per module, with
        // a 10-module white margin as quiet zone.
        ExpectDecoded(ImageOfMatrix(symbol->matrix, 0.254, 3, 10), c, "matrix");
    }
}

TEST(BarcodeOracle, DecodersReadTheRasterRendering)
{
    for (const DecodeCase& c : DecodeCases()) {
        auto symbol = EncodeForDecoding(c);
        ASSERT_NE(symbol->implementation, nullptr);
        KelvGraphics::RasterMono raster;
        double width = 0.0;
        double height = 0.0;
        ASSERT_TRUE(
            symbol->implementation->RenderToRaster(Wide(c.text), raster, &symbol->error, width, height, 300.0, 0))
            << c.text;
        // 30 pixels of margin is 10 modules at 3 pixels per module.
        ExpectDecoded(ImageOfRaster(raster, 30), c, "raster");
    }
}

} // namespace
} // namespace KelvBarcode

namespace KelvBarcode {
namespace {

using namespace KelvBarcode::testing;

// With a font file the raster carries the human-readable text under the
// shortened bars, and the decoders still read the symbol.
TEST(BarcodeOracle, RasterTextFromAFontFileLeavesTheSymbolReadable)
{
    const std::string font = vectortest::FindFontFile("DejaVu Sans");
    // The test needs a DejaVu Sans file on the machine and fails when none is found.
    ASSERT_FALSE(font.empty());
    struct Case {
        const char16_t* type;
        std::string text;
        std::string read;
    };
    const Case cases[] = {
        {u"Code 39", "CODE39", "CODE39"},
        {u"EAN-13", "400638133393", "4006381333931"},
    };
    for (const Case& c : cases) {
        auto barcode = MakeBarcode(c.type, {Module(u"0.33"), Flag(attr::kPrintText, true)});
        Error error;
        Implementation* implementation = barcode->GetImplementation(error);
        ASSERT_NE(implementation, nullptr);
        implementation->SetFontFile(WideString(std::u16string(font.begin(), font.end())));
        implementation->SetFontSize(10.0);
        KelvGraphics::RasterMono plain;
        KelvGraphics::RasterMono lettered;
        double width = 0.0;
        double height = 0.0;
        ASSERT_TRUE(implementation->RenderToRaster(Wide(c.text), lettered, &error, width, height, 300.0, 0));
        // Clearing the font file makes the second rendering the plain raster used for the height
        // comparison.
        implementation->SetFontFile(WideString());
        ASSERT_TRUE(implementation->RenderToRaster(Wide(c.text), plain, &error, width, height, 300.0, 0));
        // Black pixels in the lower third of the columns that are spaces in
        // the first row: glyphs.
        const uint32_t black = lettered.ColorToPixel(OxaColorValue::Gray(0));
        const int32_t rows = lettered.GetHeight();
        int textPixels = 0;
        for (int32_t x = 0; x < lettered.GetWidth(); ++x) {
            if (lettered.GetPixel(x, 0) == black) {
                continue;
            }
            // Integer division picks the lower third: with 90 rows, rows 60 to 89 are scanned.
            for (int32_t y = rows * 2 / 3; y < rows; ++y) {
                textPixels += lettered.GetPixel(x, y) == black ? 1 : 0;
            }
        }
        EXPECT_GT(textPixels, 0) << c.text;
        // Text may add height but must never make the raster shorter than the plain one.
        EXPECT_GE(lettered.GetHeight(), plain.GetHeight()) << c.text;
        const std::vector<std::string> read = DecodeWithZBar(ImageOfRaster(lettered, 40));
        ASSERT_EQ(read.size(), 1u) << c.text;
        // zbar reports EAN-13 with its check digit appended, so "400638133393" reads as
        // "4006381333931".
        EXPECT_EQ(read[0], c.read);
    }
}

} // namespace
} // namespace KelvBarcode
