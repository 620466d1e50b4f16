// MicroPDF417, which no decoder at hand reads: libzint (a test-only
// encoder) draws the same modules for texts where both choose the same
// codewords; the sizes and the error correction are checked on their own.
#include "render/barcode/barcode_oracle_support.h"
#include "render/barcode/barcode_test_support.h"
#include "render/barcode/pdf417.h"
#include "render/barcode/syndrome_test.h"

#include <gtest/gtest.h>

namespace KelvBarcode {
namespace {

// The modules of our symbol, row by row, as "1" and "0".
std::vector<std::string> OurModules(const Pdf417Symbol& symbol)
{
    std::vector<std::string> rows;
    for (const Pdf417Row& row : symbol.patterns) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line.append(row[i], i % 2 == 0 ? '1' : '0');
        }
        rows.push_back(line);
    }
    return rows;
}

std::vector<std::string> ZintModules(const testing::ZintSymbol& zint)
{
    std::vector<std::string> rows;
    for (int r = 0; r < zint.symbol->rows; ++r) {
        std::string line;
        for (int c = 0; c < zint.symbol->width; ++c) {
            line.push_back(zint.IsSet(r, c) ? '1' : '0');
        }
        rows.push_back(line);
    }
    return rows;
}

std::string Text(int groups, int letters, bool digits)
{
    std::string text;
    for (int i = 0; i < 6 * groups; ++i) {
        text.push_back(static_cast<char>(0x80 + (i * 37) % 128));
    }
    for (int i = 0; i < letters; ++i) {
        text.push_back(digits && i % 3 == 2 ? static_cast<char>('0' + i % 10) : static_cast<char>('A' + (i * 7) % 26));
    }
    return text;
}

TEST(MicroPdf417, ModulesEqualLibzintAtEverySize)
{
    int checked = 0;
    for (const MicroPdf417Size& size : kMicroPdf417Sizes) {
        // Whole 6-byte groups, then a run of capitals and digits after the
        // text latch: the same codewords in both encoders.
        std::string text;
        bool found = false;
        for (int groups = 1; groups <= 6 && !found; ++groups) {
            for (int letters = 0; letters < 600 && !found; ++letters) {
                // No letters, or a run ending in a capital: no completion
                // value to differ on.
                if (letters % 3 == 0 && letters != 0) {
                    continue;
                }
                for (bool digits : {true, false}) {
                    if (!found) {
                        text = Text(groups, letters, digits);
                        found = ChooseMicroPdf417Size(static_cast<int>(CompactPdf417(text).size())) == &size;
                    }
                }
            }
        }
        if (!found) {
            // 1x11: fewer than 4 codewords hold no whole group.
            continue;
        }
        const std::vector<int> data = CompactPdf417(text);
        Pdf417Symbol symbol;
        ASSERT_TRUE(EncodeMicroPdf417(data, symbol));
        ASSERT_EQ(symbol.columns, size.columns);
        ASSERT_EQ(symbol.rows, size.rows);
        testing::ZintSymbol zint(BARCODE_MICROPDF417, text, size.columns);
        ASSERT_TRUE(zint.Ok());
        EXPECT_EQ(OurModules(symbol), ZintModules(zint)) << size.columns << "x" << size.rows;
        ++checked;
    }
    EXPECT_EQ(checked, 27);
}

TEST(MicroPdf417, SizesAndSyndromes)
{
    struct Case {
        int count;
        int columns;
        int rows;
    };
    const Case cases[] = {{0, 1, 11}, {3, 1, 11}, {4, 3, 6}, {6, 3, 6}, {7, 1, 14}, {8, 4, 4}, {9, 1, 17}, {13, 2, 11},
        {82, 3, 44}, {83, 4, 32}, {126, 4, 44}};
    for (const Case& c : cases) {
        const MicroPdf417Size* size = ChooseMicroPdf417Size(c.count);
        ASSERT_NE(size, nullptr) << c.count;
        EXPECT_EQ(size->columns, c.columns) << c.count;
        EXPECT_EQ(size->rows, c.rows) << c.count;
    }
    EXPECT_EQ(ChooseMicroPdf417Size(127), nullptr);
    for (const MicroPdf417Size& size : kMicroPdf417Sizes) {
        Pdf417Symbol symbol;
        const std::vector<int> data(size.DataCapacity(), 7);
        ASSERT_TRUE(EncodeMicroPdf417(data, symbol));
        const MicroPdf417Size* chosen = ChooseMicroPdf417Size(size.DataCapacity());
        EXPECT_EQ(static_cast<int>(symbol.codewords.size()), chosen->columns * chosen->rows);
        EXPECT_TRUE(KelvBarcodeTest::PrimeSyndromesZero(symbol.codewords, chosen->errorCodewords))
            << size.columns << "x" << size.rows;
    }
}

TEST(MicroPdf417, SymbologyRowsAndLimits)
{
    auto barcode = testing::MakeBarcode(u"UPDF 417", {{attr::kModeMicroPdf417, kValueText, u"Binary"}});
    Error error;
    Implementation* implementation = barcode->GetImplementation(error);
    ASSERT_NE(implementation, nullptr);
    EXPECT_EQ(static_cast<MicroPDF417*>(implementation)->GetMode(), u"Binary");
    Matrix matrix;
    ASSERT_TRUE(implementation->Encode(u"MICRO", matrix, &error));
    // 1x11: every bar three modules high, eleven rows.
    const Matrix::Bounds bounds = matrix.GetBounds();
    EXPECT_NEAR(bounds.height, 11 * 3 * 0.254, 1e-9);
    EXPECT_NEAR(bounds.width, 38 * 0.254, 1e-9);
    WideString encoded;
    EXPECT_FALSE(implementation->Prepare(WideString(std::u16string(367, u'A')), encoded, &error));
    EXPECT_FALSE(implementation->Prepare(WideString(std::u16string(254, u'A')), encoded, &error));
    EXPECT_TRUE(implementation->Prepare(WideString(std::u16string(252, u'A')), encoded, &error));
}

} // namespace
} // namespace KelvBarcode
