/*
 * Tests the PDF417 encoder through its public functions. It checks the exact codewords of
 * compaction and the level and layout rules with their error codes. It checks for zero
 * Reed-Solomon syndromes at every level and the module count of each row. A round trip draws the
 * rows as an image, and ZXing must read back the text.
 */
#include "render/barcode/pdf417_encoder.h"

#include "render/barcode/decoder_oracle_test.h"
#include "render/barcode/syndrome_test.h"

#include <gtest/gtest.h>

using namespace KelvBarcode;
using namespace KelvBarcodeTest;

namespace {

TEST(Pdf417Encoder, Compaction)
{
    struct Case {
        std::string text;
        std::vector<int> codewords;
    };
    // "ab!" gives 27 and a (the lower latch), then b and 29 (the punctuation shift), then ! at
    // value 10 padded with 29.
    const Case cases[] = {
        // Capitals then digits: one text run, latching to mixed.
        {"ABCDE12345", {1, 63, 148, 32, 94, 178}},
        // Six bytes: latch 924 and five base-900 codewords of 0x010203040506.
        {std::string("\x01\x02\x03\x04\x05\x06", 6), {924, 1, 620, 89, 74, 846}},
        // Seven bytes: latch 901, five codewords and one byte.
        {std::string("\x01\x02\x03\x04\x05\x06\x07", 7), {901, 1, 620, 89, 74, 846, 7}},
        // Small letters latch to lower; one punctuation mark is shifted.
        {"ab!", {27 * 30 + 0, 1 * 30 + 29, 10 * 30 + 29}},
        // A short text after bytes joins the byte run; a long one latches 900.
        {std::string("\x01XYZ", 4), {901, 1, 'X', 'Y', 'Z'}},
        {std::string("\x01VWXYZ", 6), {901, 1, 900, 21 * 30 + 22, 23 * 30 + 24, 25 * 30 + 29}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompactPdf417(c.text), c.codewords) << c.text;
    }
}

struct LayoutCase {
    int dataCodewords;
    int security;
    uint32_t rows;
    uint32_t columns;
    int code;
    int level;
    int expectRows;
    int expectColumns;
};

TEST(Pdf417Encoder, LevelAndLayout)
{
    // Each row gives the input, then the expected code, level, rows and columns. With 20 data
    // codewords at level 2, t = 21 + 8 = 29: 4 rows give 8 columns, 3 × 5 holds only 15, and 3
    // columns give 10 rows. 928 data codewords make d = 929; 900 make t = 965, above 928.
    const LayoutCase cases[] = {
        {38, -1, 0, 0, 0, 2, 12, 4}, // d = 39: level 2, T = 47
        {39, -1, 0, 0, 0, 3, 14, 4}, // d = 40: level 3, T = 56
        {2, 0, 0, 0, 0, 0, 3, 2}, // T = 5: two columns, three rows
        {0, 0, 1, 0, 0, 0, 3, 3}, // given rows below 3 are raised to 3
        {20, 2, 4, 0, 0, 2, 4, 8}, // rows given: columns from them
        {20, 2, 3, 5, 4799, 0, 0, 0}, // given rows and columns too small
        {20, 2, 0, 3, 0, 2, 10, 3}, // columns given: rows from them
        {20, 9, 0, 0, 4799, 0, 0, 0},
        {20, 100, 0, 0, 4799, 0, 0, 0},
        {20, -1, 0xFFFFFFFFu, 0, 4799, 0, 0, 0},
        {20, -1, 0, 0xFFFFFFFFu, 4799, 0, 0, 0},
        {20, -1, 91, 0, 4799, 0, 0, 0},
        {20, -1, 0, 31, 4799, 0, 0, 0},
        {928, -1, 0, 0, 4798, 0, 0, 0},
        {900, -1, 0, 0, 4800, 0, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        Pdf417Symbol symbol;
        const std::vector<int> data(c.dataCodewords, 1);
        EXPECT_EQ(EncodePdf417(data, c.security, c.rows, c.columns, symbol), c.code) << c.dataCodewords;
        if (c.code == 0) {
            EXPECT_EQ(symbol.security, c.level) << c.dataCodewords;
            EXPECT_EQ(symbol.rows, c.expectRows) << c.dataCodewords;
            EXPECT_EQ(symbol.columns, c.expectColumns) << c.dataCodewords;
            // The length descriptor counts every slot except the check codewords.
            EXPECT_EQ(symbol.codewords.front(), symbol.rows * symbol.columns - (2 << symbol.security));
        }
    }
}

TEST(Pdf417Encoder, SyndromesAtEverySecurityLevel)
{
    const std::vector<int> data = CompactPdf417("Error correction at every level, 0 to 8.");
    for (int level = 0; level <= 8; ++level) {
        Pdf417Symbol symbol;
        ASSERT_EQ(EncodePdf417(data, level, 0, 0, symbol), 0);
        EXPECT_EQ(static_cast<int>(symbol.codewords.size()), symbol.rows * symbol.columns);
        // The codewords must fill the grid exactly and give zero syndromes with 2 << level check
        // codewords.
        EXPECT_TRUE(PrimeSyndromesZero(symbol.codewords, 2 << level)) << level;
    }
}

TEST(Pdf417Encoder, RowsAreSeventeenModulesACodeword)
{
    Pdf417Symbol symbol;
    ASSERT_EQ(EncodePdf417(CompactPdf417("PDF417"), -1, 0, 0, symbol), 0);
    for (const Pdf417Row& row : symbol.patterns) {
        int modules = 0;
        for (uint8_t w : row) {
            modules += w;
        }
        // Each row is the start (17), two indicators and one codeword per column (17 each), and
        // the stop (18).
        EXPECT_EQ(modules, 17 * (symbol.columns + 3) + 18);
    }
}

// Each width becomes that many modules, with even elements dark, and each symbol row is repeated
// rowHeight times.
GreyImage Draw(const Pdf417Symbol& symbol, int rowHeight)
{
    std::vector<std::vector<bool>> modules;
    for (const Pdf417Row& row : symbol.patterns) {
        std::vector<bool> line;
        for (size_t i = 0; i < row.size(); ++i) {
            line.insert(line.end(), row[i], i % 2 == 0);
        }
        for (int k = 0; k < rowHeight; ++k) {
            modules.push_back(line);
        }
    }
    const int rows = static_cast<int>(modules.size());
    const int columns = static_cast<int>(modules.front().size());
    return DrawModules(
        rows, columns, [&](int r, int c) { return bool(modules[r][c]); }, 2, 4);
}

TEST(Pdf417Encoder, ZXingReadsTheText)
{
    struct Case {
        std::string text;
        int security;
        uint32_t rows;
        uint32_t columns;
    };
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    std::vector<Case> cases = {
        {"Hello, World!", -1, 0, 0},
        {"PDF417 mixed: abc DEF 123 #%&+=^ ;<>@[]_ {|}~ end.", -1, 0, 0},
        {"caf\xE9 cr\xE8"
         "me br\xFBl\xE9"
         "e",
            -1, 0, 0},
        {bytes, -1, 0, 0},
        {Repeat("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1726), -1, 0, 0},
        {"Given rows and columns", -1, 10, 6},
        {"Given rows", -1, 20, 0},
        {"Given columns", -1, 0, 12},
    };
    for (int level = 0; level <= 8; ++level) {
        cases.push_back({"Level " + std::to_string(level), level, 0, 0});
    }
    for (const Case& c : cases) {
        Pdf417Symbol symbol;
        ASSERT_EQ(EncodePdf417(CompactPdf417(c.text), c.security, c.rows, c.columns, symbol), 0) << c.text;
        // Every case must encode with code 0 and decode to the same bytes, including all 256 byte
        // values.
        EXPECT_EQ(DecodeWithZXing(Draw(symbol, 3), ZXingFormat::PDF417), c.text) << c.text.substr(0, 30);
    }
}

} // namespace
