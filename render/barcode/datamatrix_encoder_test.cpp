/*
 * Checks the DataMatrix encoder from text to module grid: the chosen encodation and its exact
 * codewords, the symbol size at each capacity boundary, padding, the Reed–Solomon syndromes of
 * each interleaved block, the finder patterns, and finally that ZXing-C++ and libdmtx read the
 * drawn symbol back as the original bytes. The Codewords helper exercises
 * GenerateDataMatrixCodewords alone. Every other test goes through EncodeDataMatrix and inspects
 * the DataMatrixSymbol it fills.
 */
#include "render/barcode/datamatrix_encoder.h"

#include "render/barcode/decoder_oracle_test.h"
#include "render/barcode/syndrome_test.h"

#include <gtest/gtest.h>

using namespace KelvBarcode;
using namespace KelvBarcodeTest;

namespace {

// Widens the stream's codewords to int so they compare directly with the case tables. A failed
// generation yields an empty vector, which no case expects.
std::vector<int> Codewords(std::string_view text, DataMatrixEncodation* chosen = nullptr)
{
    DataMatrixStream stream;
    if (!GenerateDataMatrixCodewords(text, stream, chosen)) {
        return {};
    }
    return std::vector<int>(stream.Data(), stream.Data() + stream.Length());
}

struct CodewordCase {
    const char* text;
    DataMatrixEncodation encodation;
    std::vector<int> codewords;
};

TEST(DataMatrixEncoder, EncodationAndCodewords)
{
    // Worked example: C40 packs A, B, C as values 14, 15, 16 into 1600*14 + 40*15 + 16 + 1 = 23017
    // = 89*256 + 233, after the latch 230; 254 unlatches. In ASCII, a letter is its code plus one
    // ('A' gives 66), a digit pair is 130 plus its value ("12" gives 142), and the upper shift 235
    // is followed by 0xE9 - 128 + 1 = 106.
    const CodewordCase cases[] = {
        {"ABC123", DataMatrixEncodation::C40, {230, 89, 233, 32, 56, 254}},
        {"abc123", DataMatrixEncodation::Text, {239, 89, 233, 32, 56, 254}},
        {"Abc123", DataMatrixEncodation::Ascii, {66, 99, 100, 142, 52}},
        {"AB 12", DataMatrixEncodation::Ascii, {66, 67, 33, 142}},
        // Digits only stay in C40, not digit pairs.
        {"123456", DataMatrixEncodation::C40, {230, 32, 56, 51, 115, 254}},
        // One value left: unlatch and the last character in ASCII.
        {"ABCD", DataMatrixEncodation::C40, {230, 89, 233, 254, 69}},
        // Two values left: completed with a zero value.
        {"ABCDE", DataMatrixEncodation::C40, {230, 89, 233, 109, 17, 254}},
        // Bytes above 127 take the upper shift.
        {"\xE9!", DataMatrixEncodation::Ascii, {235, 106, 34}},
    };
    for (const CodewordCase& c : cases) {
        DataMatrixEncodation chosen {};
        EXPECT_EQ(Codewords(c.text, &chosen), c.codewords) << c.text;
        EXPECT_EQ(chosen, c.encodation) << c.text;
    }
}

// Each size must hold exactly its dataCodewords '!' characters, and one codeword more must move
// the encoder to the next entry of the table.
TEST(DataMatrixEncoder, CapacityAndOneMore)
{
    for (size_t i = 0; i < kDataMatrixSizes.size(); ++i) {
        const DataMatrixSize& size = kDataMatrixSizes[i];
        const bool rectangular = i >= static_cast<size_t>(kDataMatrixSquareSizes);
        // "!" is one ASCII codeword each.
        DataMatrixSymbol exact;
        ASSERT_TRUE(EncodeDataMatrix(std::string(size.dataCodewords, '!'), rectangular, exact));
        EXPECT_EQ(exact.size, &size);
        EXPECT_EQ(exact.dataCount, size.dataCodewords);
        // The last square entry and the last rectangular entry are skipped, because the entry
        // after them belongs to the other group or does not exist.
        if (&size != &kDataMatrixSizes[kDataMatrixSquareSizes - 1] && &size != &kDataMatrixSizes.back()) {
            DataMatrixSymbol more;
            ASSERT_TRUE(EncodeDataMatrix(std::string(size.dataCodewords + 1, '!'), rectangular, more));
            EXPECT_EQ(more.size, &size + 1);
        }
    }
    // A rectangular request beyond 16x48 takes the largest square.
    DataMatrixSymbol large;
    ASSERT_TRUE(EncodeDataMatrix(std::string(60, '!'), true, large));
    EXPECT_EQ(large.rows, 144);
    EXPECT_EQ(large.columns, 144);
    DataMatrixSymbol tooMany;
    // The test expects 1559 one-codeword characters to exceed every size, so EncodeDataMatrix
    // reports failure rather than truncating.
    EXPECT_FALSE(EncodeDataMatrix(std::string(1559, '!'), false, tooMany));
}

TEST(DataMatrixEncoder, PadsAndSmallestSymbol)
{
    DataMatrixSymbol symbol;
    ASSERT_TRUE(EncodeDataMatrix("!", false, symbol));
    EXPECT_EQ(symbol.rows, 10);
    EXPECT_EQ(symbol.size->errorCodewords, 5);
    // 8 codewords are the 3 data codewords of the 10x10 size plus its 5 error codewords: the '!'
    // (33 + 1 = 34) and two pads.
    ASSERT_EQ(symbol.codewords.size(), 8u);
    EXPECT_EQ(symbol.codewords[0], 34);
    EXPECT_EQ(symbol.codewords[1], 129);
    // 129 + (149 * 3 mod 253) + 1 - 254
    EXPECT_EQ(symbol.codewords[2], 70);
}

TEST(DataMatrixEncoder, LongDigitTextFallsBackToAsciiOnAnEmptyStream)
{
    // C40 and Text overflow the stream; ASCII digit pairs hold the text.
    const std::string digits(2400, '7');
    DataMatrixEncodation chosen {};
    // Each pair "77" becomes 130 + 77 = 207, so 2400 digits give exactly 1200 codewords. A larger
    // count would mean leftovers from the refused C40 or Text attempts stayed in the stream.
    const std::vector<int> codewords = Codewords(digits, &chosen);
    EXPECT_EQ(chosen, DataMatrixEncodation::Ascii);
    ASSERT_EQ(codewords.size(), 1200u);
    EXPECT_EQ(codewords.front(), 130 + 77);
}

TEST(DataMatrixEncoder, SyndromesVanishInEveryBlock)
{
    for (size_t i = 0; i < kDataMatrixSizes.size(); ++i) {
        const DataMatrixSize& size = kDataMatrixSizes[i];
        DataMatrixSymbol symbol;
        std::string text;
        // Alternating '!' and lowercase letters is neither all letters and digits, so ASCII is
        // chosen and each character is one codeword. The data then fills the size exactly, with no
        // padding.
        for (int k = 0; k < size.dataCodewords; ++k) {
            text.push_back(k % 2 == 0 ? '!' : static_cast<char>('a' + k % 26));
        }
        ASSERT_TRUE(EncodeDataMatrix(text, i >= static_cast<size_t>(kDataMatrixSquareSizes), symbol));
        ASSERT_EQ(symbol.size, &size);
        const int b = size.blocks;
        for (int block = 0; block < b; ++block) {
            std::vector<int> word;
            // Block k owns data codewords k, k+b, k+2b and so on, and the error codewords at the
            // same offsets after the data. Each block gets errorCodewords/b check words in GF(256)
            // with the polynomial 301.
            for (int k = block; k < size.dataCodewords; k += b) {
                word.push_back(symbol.codewords[k]);
            }
            for (int k = size.dataCodewords + block; k < size.dataCodewords + size.errorCodewords; k += b) {
                word.push_back(symbol.codewords[k]);
            }
            EXPECT_TRUE(BinarySyndromesZero(word, size.errorCodewords / b, 256, 301))
                << size.SymbolRows() << "x" << size.SymbolColumns() << " block " << block;
        }
    }
}

TEST(DataMatrixEncoder, FinderPatterns)
{
    DataMatrixSymbol symbol;
    ASSERT_TRUE(EncodeDataMatrix(std::string(100, 'x'), false, symbol));
    ASSERT_EQ(symbol.rows, 36);
    // A 36x36 symbol has 2x2 regions of 18 modules (16 data plus 2 border), so each border repeats
    // at 17/18 as well as at the outer edges. Row 0 is dark at even columns and column 35 at odd
    // rows, so corner (35, 35) agrees with the solid bottom row.
    for (int i = 0; i < 36; ++i) {
        EXPECT_TRUE(symbol.Dark(i, 0));
        EXPECT_TRUE(symbol.Dark(35, i));
        EXPECT_TRUE(symbol.Dark(i, 18)) << "second region's left column";
        EXPECT_TRUE(symbol.Dark(17, i)) << "upper regions' bottom row";
        EXPECT_EQ(symbol.Dark(0, i), i % 2 == 0);
        EXPECT_EQ(symbol.Dark(i, 35), i % 2 == 1);
    }
}

struct DecodeCase {
    std::string text;
    bool rectangular;
    int rows;
    bool dmtx; // libdmtx reads it in reasonable time
    bool zxing = true; // ZXing-C++ 1.4 misreads the 144x144 block split
};

TEST(DataMatrixEncoder, OutsideDecodersReadTheText)
{
    const DecodeCase cases[] = {
        {"ABC123", false, 14, true},
        {"abc123", false, 14, true},
        {"Hello, World!", false, 18, true},
        {"123456", false, 14, true},
        {"12", false, 12, true},
        {std::string("caf\xE9 \xFC\xDF"), false, 16, true},
        {"AB 12", true, 8, true},
        {"RECTANGULAR01", true, 12, true},
        {Repeat("ABCDEFGHIJ0123456789", 280), false, 52, true},
        {Repeat("The quick brown fox. ", 270), false, 64, false},
        {Repeat("data+matrix/", 700), false, 104, false},
        {Repeat("Zz9!", 1556), false, 144, true, false},
        {Repeat("0123456789", 1556), false, 120, false},
    };
    for (const DecodeCase& c : cases) {
        DataMatrixSymbol symbol;
        // Each symbol is drawn at 3 pixels per module with a 2-module quiet zone. A decoder that
        // finds nothing returns nullopt, which never equals the text. The rows check pins the size
        // chosen for each length.
        ASSERT_TRUE(EncodeDataMatrix(c.text, c.rectangular, symbol)) << c.text.size();
        EXPECT_EQ(symbol.rows, c.rows) << c.text.substr(0, 20);
        const GreyImage image = DrawModules(
            symbol.rows, symbol.columns, [&](int r, int col) { return symbol.Dark(r, col); }, 3, 2);
        if (c.zxing) {
            EXPECT_EQ(DecodeWithZXing(image, ZXingFormat::DataMatrix), c.text) << c.text.substr(0, 20);
        }
        if (c.dmtx) {
            EXPECT_EQ(DecodeWithDmtx(image), c.text) << c.text.substr(0, 20);
        }
    }
}

} // namespace
