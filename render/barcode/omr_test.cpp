/*
 * Checks the OMR mark generator and OMR column barcodes through barcodes built from settings:
 * function evaluation and parity, page-state functions, errors in the function text, sequence
 * weights and literals, packing of 32 marks, bar positions of the GEN1 and standard columns, and
 * decoding of mark-derived Code 39 and Interleaved 2 of 5 symbols by ZBar and ZXing. Each test
 * builds a barcode with Make, reaches its generator through MarkGeneratorOf, sets a document state
 * where needed, and compares marks, texts or bar positions with values worked out by hand.
 */
#include "render/barcode/omr.h"

#include "render/barcode/barcode_oracle_support.h"
#include "render/barcode/barcode_test_support.h"

#include <gtest/gtest.h>

namespace KelvBarcode {
namespace {

using testing::DecodeWithZBar;
using testing::DecodeWithZXing;
using testing::ImageOfMatrix;
using testing::MakeBarcode;
using testing::Setting;

Setting Functions(const char16_t* text)
{
    return {attr::kOmrBarFunctions, kValueText, text};
}

Setting Int(const char16_t* name, const char16_t* value)
{
    return {name, kValueInt, value};
}

struct Generated {
    std::unique_ptr<Barcode> barcode;
    Implementation* implementation = nullptr;
    Error error;
};

// The tests assert implementation is not null before use; error also collects the codes of later
// calls given &g.error.
Generated Make(const char16_t* type, const std::vector<Setting>& settings)
{
    Generated g;
    g.barcode = MakeBarcode(type, settings);
    g.implementation = g.barcode->GetImplementation(g.error);
    return g;
}

// The on state of each mark from 0 to the last, in order, as the last Evaluate left them.
std::vector<bool> States(OMRMarkGenerator& generator)
{
    std::vector<bool> states;
    for (int i = 0; i <= generator.GetLastMark(); ++i) {
        states.push_back(generator.GetMark(i).on);
    }
    return states;
}

TEST(OmrMarks, FunctionsAndParity)
{
    auto g = Make(u"GEN1", {Functions(u"1/0/ins1/evenparity"), Int(attr::kOmrInsertMask, u"1")});
    ASSERT_NE(g.implementation, nullptr);
    OMRMarkGenerator& generator = MarkGeneratorOf(*g.implementation);
    ASSERT_TRUE(generator.Evaluate(&g.error));
    // Two marks on: the even parity mark stays off.
    EXPECT_EQ(States(generator), (std::vector<bool> {true, false, true, false}));
    EXPECT_EQ(generator.InsertBits(0), 1);

    auto odd = Make(u"GEN1", {Functions(u"1/0/0/oddparity/evenparity")});
    OMRMarkGenerator& oddGenerator = MarkGeneratorOf(*odd.implementation);
    ASSERT_TRUE(oddGenerator.Evaluate(&odd.error));
    EXPECT_EQ(States(oddGenerator), (std::vector<bool> {true, false, false, false, true}));
}

TEST(OmrMarks, PageStateFunctions)
{
    // Three marks: firstpage&notlastpage, lastpage|firstpage, and FirstPage, which matches
    // regardless of case.
    auto g = Make(u"OMRGEN1", {Functions(u"firstpage&notlastpage/lastpage|firstpage/FirstPage")});
    ASSERT_NE(g.implementation, nullptr);
    OMRMarkGenerator& generator = MarkGeneratorOf(*g.implementation);
    struct Case {
        int page;
        bool last;
        std::vector<bool> states;
    };
    const Case cases[] = {
        {0, false, {false, false, false}}, // the state nobody set
        {1, false, {true, true, true}},
        {1, true, {false, true, true}},
        {2, false, {false, false, false}},
        {3, true, {false, true, false}},
    };
    // One generator serves every case; Evaluate reparses and reevaluates, so each case sees only
    // its own state. Page 3 as last page: the first mark is off (not the first page), the second
    // on (last page), the third off.
    for (const Case& c : cases) {
        OmrDocumentState state;
        state.pageNumber = c.page;
        state.lastPage = c.last;
        generator.SetDocumentState(state);
        ASSERT_TRUE(generator.Evaluate(&g.error));
        EXPECT_EQ(States(generator), c.states) << c.page << c.last;
    }
}

TEST(OmrMarks, ErrorsOfTheFunctionText)
{
    std::u16string tooMany;
    // 33 marks, one past the limit; tooMany.substr(2) drops the leading "1/" and leaves exactly
    // 32, which must parse.
    for (int i = 0; i < 33; ++i) {
        tooMany += i == 0 ? u"1" : u"/1";
    }
    struct Case {
        std::u16string functions;
        int32_t code;
    };
    // seq3 fails as not a power of two, seq2147483648 (2^31) is the largest weight accepted and
    // seq4294967296 (2^32) is over it; "<nonsense>" passes because literal marks allow unknown
    // names. Code 0 means success with the error left at code 0.
    const Case cases[] = {
        {u"ins32", kErrorOmrUnknownFunction},
        {u"ins0", kErrorOmrUnknownFunction},
        {u"ins31", 0},
        {u"seq3", kErrorOmrSequence},
        {u"seq2147483648", 0},
        {u"seq4294967296", kErrorOmrSequence},
        {u"seq0", kErrorOmrSequence},
        {u"nonsense", kErrorOmrUnknownFunction},
        {u"<nonsense>", 0},
        {u"1&0&1", kErrorOmrSecondAnd},
        {u"1|0|1", kErrorOmrSecondOr},
        {tooMany, kErrorOmrTooManyMarks},
        {tooMany.substr(2), 0},
    };
    for (const Case& c : cases) {
        // A sequence high of 15 with the default start 0 keeps the range non-empty, so seq cases
        // fail only for their weight.
        auto g = Make(u"GEN1", {Functions(c.functions.c_str()), Int(attr::kOmrSeqHi, u"15")});
        ASSERT_NE(g.implementation, nullptr);
        Error error;
        EXPECT_EQ(MarkGeneratorOf(*g.implementation).Evaluate(&error), c.code == 0)
            << std::string(c.functions.begin(), c.functions.end());
        EXPECT_EQ(error.code, c.code) << std::string(c.functions.begin(), c.functions.end());
    }
}

TEST(OmrMarks, SequenceWeightsAndLiterals)
{
    // Sequence 3 of 1..15 in weights 1, 2, 4, 8: bits 1 and 2 on.
    auto g = Make(u"GEN1",
        {Functions(u"seq1/seq2/seq4/seq8/<seq>/<'AB'>"), Int(attr::kOmrSeqStart, u"1"), Int(attr::kOmrSeqHi, u"15")});
    OMRMarkGenerator& generator = MarkGeneratorOf(*g.implementation);
    // Counter 16 wraps to C 1 and counter 0 gives C 0, which turns all four weighted marks off and
    // makes the literal "00".
    for (int counter : {1, 3, 16, 0}) {
        OmrDocumentState state;
        state.sequenceCounter = counter;
        generator.SetDocumentState(state);
        ASSERT_TRUE(generator.Evaluate(&g.error));
        // C = start + (counter - 1) mod 15, the remainder keeping its sign.
        const int c = 1 + (counter - 1) % 15;
        for (int bit = 0; bit < 4; ++bit) {
            EXPECT_EQ(generator.GetMark(bit).on, c % (2 << bit) >= (1 << bit)) << counter << " " << bit;
        }
        // The expected literal is C in two digits, the digit count of the high value 15: "0" plus
        // the digit below 10, "1" plus the last digit from 10 to 15.
        std::u16string number = c < 10 ? u"0" : u"";
        number += std::u16string(1, static_cast<char16_t>(u'0' + c % 10));
        if (c >= 10) {
            number = u"1" + number.substr(number.size() - 1);
        }
        EXPECT_EQ(generator.GetMark(4).literalText, number) << counter;
        EXPECT_EQ(generator.GetMark(5).literalText, u"AB");
    }
}

TEST(OmrMarks, ThirtyTwoMarksPackInto64Bits)
{
    std::u16string ones;
    for (int i = 0; i < 32; ++i) {
        ones += i == 0 ? u"1" : u"/1";
    }
    auto g = Make(u"GEN1", {Functions(ones.c_str())});
    OMRMarkGenerator& generator = MarkGeneratorOf(*g.implementation);
    ASSERT_TRUE(generator.Evaluate(&g.error));
    // Thirty-two marks on with on value 1 give 2^32 - 1, which needs the 64-bit result; MarkText
    // writes it as one run of ten digits.
    EXPECT_EQ(generator.MarkBits(0, 31), 4294967295LL);
    EXPECT_EQ(generator.MarkText(), u"4294967295");
    // Five marks 1,0,1,1,0 read first-highest: 10110 = 22, two digits of 31.
    auto five = Make(u"GEN1", {Functions(u"1/0/1/1/0")});
    OMRMarkGenerator& fiveGenerator = MarkGeneratorOf(*five.implementation);
    ASSERT_TRUE(fiveGenerator.Evaluate(&five.error));
    EXPECT_EQ(fiveGenerator.MarkText(), u"22");
    // First mark lowest: 1 + 4 + 8 = 13; MarkText recomputes on every call, so the new order shows
    // at once.
    fiveGenerator.SetBitOrder(true);
    EXPECT_EQ(fiveGenerator.MarkText(), u"13");
}

// The x positions of the marks of a Matrix, in pitches.
std::vector<int> Positions(const Matrix& matrix, double pitch)
{
    std::vector<int> positions;
    for (const Matrix::Bar& bar : matrix.Bars()) {
        // Rounding to the nearest whole pitch absorbs floating-point error in the bar positions.
        positions.push_back(static_cast<int>(std::lround(bar.x / pitch)));
    }
    return positions;
}

TEST(OmrColumns, Gen1MarksOnOrOffPositions)
{
    const char16_t* functions = u"1/0/1/1/0/0/1";
    // With on value 0 the bars are expected at the marks written as 0 (positions 1, 4 and 5),
    // whose off value is then 1; with on value 1, at the marks written as 1.
    for (const char16_t* onValue : {u"1", u"0"}) {
        auto g = Make(u"GEN1", {Functions(functions), Int(attr::kOmrOnValue, onValue)});
        ASSERT_NE(g.implementation, nullptr);
        Matrix matrix;
        ASSERT_TRUE(g.implementation->Encode(u"", matrix, &g.error));
        const std::vector<int> expected
            = onValue[0] == u'1' ? std::vector<int> {0, 2, 3, 6} : std::vector<int> {1, 4, 5};
        EXPECT_EQ(Positions(matrix, kOmrPitch), expected);
        for (const Matrix::Bar& bar : matrix.Bars()) {
            EXPECT_DOUBLE_EQ(bar.width, kOmrMarkWidth);
        }
    }
    // Given pitch and width.
    auto given = Make(u"GEN1",
        {Functions(u"1/1"), {attr::kOmrBarOffset, kValueReal, u"5"}, {attr::kOmrBarWidth, kValueReal, u"1.5"}});
    Matrix matrix;
    ASSERT_TRUE(given.implementation->Encode(u"", matrix, &given.error));
    ASSERT_EQ(matrix.Bars().size(), 2u);
    EXPECT_DOUBLE_EQ(matrix.Bars()[1].x, 5.0);
    EXPECT_DOUBLE_EQ(matrix.Bars()[1].width, 1.5);
}

// The standard column's marked positions computed from its rules.
std::vector<int> StandardPositions(int64_t counter, bool last, int insertMask, bool endMark)
{
    std::vector<int> marks {0, 2};
    int position = 3;
    // The remainder keeps its sign, so counter 0 gives s 0 and no sequence marks; counter 16 gives
    // 1 and 29 gives 14.
    const int64_t s = (counter - 1) % 15 + 1;
    for (int bit = 0; bit < 4; ++bit, ++position) {
        if ((s >> bit) & 1) {
            marks.push_back(position);
        }
    }
    marks.push_back(last ? position + 1 : position);
    position += 3;
    const int insert = last ? insertMask : 0;
    for (int bit = 0; bit < 4; ++bit, ++position) {
        if ((insert >> bit) & 1) {
            marks.push_back(position);
        }
    }
    // Counter 7 on the last page with mask 5 yields marks 0, 2, 3, 4, 5, 8, 10, 12, eight in all,
    // so 14 is added to make nine.
    if (marks.size() % 2 == 0) {
        marks.push_back(position);
    }
    ++position;
    if (endMark) {
        marks.push_back(position);
    }
    return marks;
}

TEST(OmrColumns, StandardColumnForPageStates)
{
    struct Case {
        const char16_t* type;
        int64_t counter;
        bool last;
        int insertMask;
        bool endMark;
        double height;
    };
    // The H types expect half the bar height of the others, though every case is given the same
    // height attribute of 30.
    const Case cases[] = {
        {u"STD", 0, false, 0, false, 7.62},
        {u"OMRSTD", 1, false, 0, false, 7.62},
        {u"STD", 7, true, 5, false, 7.62},
        {u"STDE", 15, false, 3, true, 7.62},
        {u"STDH", 16, true, 15, false, 3.81},
        {u"STDHE", 29, true, 8, true, 3.81},
    };
    for (const Case& c : cases) {
        // The mask in two decimal digits: 5 becomes "05", 15 stays "15".
        const std::u16string mask = std::u16string(1, static_cast<char16_t>(u'0' + c.insertMask / 10))
            + static_cast<char16_t>(u'0' + c.insertMask % 10);
        auto g = Make(c.type, {Int(attr::kOmrInsertMask, mask.c_str()), {attr::kHeight, kValueReal, u"30"}});
        ASSERT_NE(g.implementation, nullptr);
        OmrDocumentState state;
        state.sequenceCounter = c.counter;
        state.lastPage = c.last;
        MarkGeneratorOf(*g.implementation).SetDocumentState(state);
        Matrix matrix;
        ASSERT_TRUE(g.implementation->Encode(u"ignored", matrix, &g.error));
        EXPECT_EQ(Positions(matrix, kOmrPitch), StandardPositions(c.counter, c.last, c.insertMask, c.endMark))
            << c.counter;
        EXPECT_DOUBLE_EQ(matrix.Bars().front().height, c.height);
    }
    // "A0": start, second mark, the "a" position, and no parity mark.
    auto g = Make(u"STD", {});
    Matrix matrix;
    ASSERT_TRUE(g.implementation->Encode(u"", matrix, &g.error));
    EXPECT_EQ(Positions(matrix, kOmrPitch), (std::vector<int> {0, 2, 7}));
    EXPECT_EQ(static_cast<OMRStd*>(g.implementation)->BuildText(), u"A0");
}

TEST(OmrColumns, MarksAsBarcodesAreReadByZbarAndZXing)
{
    // Code 39: the marks' bits, first mark lowest, in base 32.
    auto code39 = Make(u"OMRCODE39",
        {Functions(u"1/0/1/1/0/1/1"), {attr::kModuleSize, kValueReal, u"0.254"}, {attr::kHeight, kValueReal, u"12"}});
    ASSERT_NE(code39.implementation, nullptr);
    Matrix matrix;
    WideString text;
    ASSERT_TRUE(code39.implementation->EncodeWithMarks(matrix, &code39.error, text));
    // 1,0,1,1,0,1,1 first lowest: 1 + 4 + 8 + 32 + 64 = 109 = 3 x 32 + 13.
    EXPECT_EQ(text, u"3D");
    auto image = ImageOfMatrix(matrix, 0.254, 3, 10);
    EXPECT_EQ(DecodeWithZBar(image), std::vector<std::string> {"3D"});
    EXPECT_EQ(DecodeWithZXing(image, ZXing::BarcodeFormat::Code39).text, "3D");

    // Interleaved 2 of 5: the decimal marks' text with its check digit.
    auto itf = Make(u"OMRINT2OF5",
        {Functions(u"1/1/0/1/1/0/0/1/<'42'>"), {attr::kModuleSize, kValueReal, u"0.254"},
            {attr::kHeight, kValueReal, u"12"}});
    ASSERT_NE(itf.implementation, nullptr);
    Matrix itfMatrix;
    ASSERT_TRUE(itf.implementation->EncodeWithMarks(itfMatrix, &itf.error, text));
    // Eight plain marks first lowest: 1 + 2 + 8 + 16 + 128 = 155, three
    // digits of 255; then the literal.
    EXPECT_EQ(text, u"15542");
    // Mod-10 check digit weighting digits 3 and 1 from the right: 2, 4, 5, 5, 1 give 6 + 4 + 15 +
    // 5 + 3 = 33, so the check digit is 7 and both readers should return "155427".
    int sum = 0;
    const std::string digits = "15542";
    for (size_t i = 0; i < digits.size(); ++i) {
        sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    }
    const std::string expected = digits + std::string(1, static_cast<char>('0' + (10 - sum % 10) % 10));
    auto itfImage = ImageOfMatrix(itfMatrix, 0.254, 3, 10);
    EXPECT_EQ(DecodeWithZBar(itfImage), std::vector<std::string> {expected});
    EXPECT_EQ(DecodeWithZXing(itfImage, ZXing::BarcodeFormat::ITF).text, expected);

    // A literal that is not digits: 4809.
    auto letters = Make(u"OMRINT2OF5", {Functions(u"<'AB'>")});
    Error error;
    EXPECT_FALSE(letters.implementation->EncodeWithMarks(matrix, &error, text));
    EXPECT_EQ(error.code, kErrorNotDigit);
}

} // namespace
} // namespace KelvBarcode
