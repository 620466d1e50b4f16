// The rules of the symbology families, case by case.
#include "render/barcode/barcode_test_support.h"
#include "render/barcode/codabar.h"
#include "render/barcode/code128.h"
#include "render/barcode/code39.h"
#include "render/barcode/ean_upc.h"
#include "render/barcode/factory.h"
#include "render/barcode/postal.h"
#include "render/barcode/two_of_five.h"

#include "render/graphics/raster.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

namespace KelvBarcode {
namespace {

using namespace KelvBarcode::testing;

// The outcome of one encode through the facade. The error can hold a code even when ok is true, as
// the EAN module warning and the Austpost field errors show, so the tests check both.
struct Encoded {
    bool ok = false;
    Error error;
    Matrix matrix;
};

// Encodes through the facade as a layout document would.
std::unique_ptr<Encoded> EncodeWith(const char16_t* type, const WideString& text, std::vector<Setting> settings = {})
{
    // When GetImplementation returns null, ok stays false and the matrix stays empty, with the
    // attribute error left in error.
    auto result = std::make_unique<Encoded>();
    auto barcode = MakeBarcode(type, settings);
    Implementation* implementation = barcode->GetImplementation(result->error);
    if (implementation) {
        // Text is enabled on the matrix before encoding, so tests that read CopyText,
        // GetCharacterCount or GetCharacter get their characters through this helper.
        result->matrix.EnableText(true);
        result->ok = implementation->Encode(text, result->matrix, &result->error);
    }
    return result;
}

TEST(Factory, CreatesEachBuiltClassForAnySpelling)
{
    struct Case {
        const char16_t* name;
        bool (*is)(Implementation*);
    };
    // The names vary in case, spaces and hyphens. Where a class has subclasses, the predicate
    // excludes them with a second dynamic_cast or demands the exact type with typeid. This matters
    // because Matrix2Of5 and Interleaved2Of5 are also Industrial2Of5.
    const Case cases[] = {
        {u"code 39", [](Implementation* i) { return dynamic_cast<Code39*>(i) && !dynamic_cast<ExtendedCode39*>(i); }},
        {u"CODE39", [](Implementation* i) { return dynamic_cast<Code39*>(i) && !dynamic_cast<ExtendedCode39*>(i); }},
        {u"extcode39", [](Implementation* i) { return dynamic_cast<ExtendedCode39*>(i) != nullptr; }},
        {u"code128C", [](Implementation* i) { return dynamic_cast<Code128*>(i) && !dynamic_cast<EAN128*>(i); }},
        {u"ean 128", [](Implementation* i) { return dynamic_cast<EAN128*>(i) != nullptr; }},
        {u"upc-a", [](Implementation* i) { return typeid(*i) == typeid(UPCA); }},
        {u"UPCE", [](Implementation* i) { return dynamic_cast<UPCE*>(i) != nullptr; }},
        {u"Ean13", [](Implementation* i) { return dynamic_cast<EAN13*>(i) != nullptr; }},
        {u"ean-8", [](Implementation* i) { return dynamic_cast<EAN8*>(i) != nullptr; }},
        {u"POSTUSDPBC", [](Implementation* i) { return dynamic_cast<Postnet*>(i) != nullptr; }},
        {u"kix", [](Implementation* i) { return dynamic_cast<KIX*>(i) != nullptr; }},
        {u"ind2of5", [](Implementation* i) { return typeid(*i) == typeid(Industrial2Of5); }},
        {u"matrix 2 OF 5", [](Implementation* i) { return dynamic_cast<Matrix2Of5*>(i) != nullptr; }},
        {u"int2of5", [](Implementation* i) { return dynamic_cast<Interleaved2Of5*>(i) != nullptr; }},
        {u"postAUSReplyPaid", [](Implementation* i) { return dynamic_cast<AustPost*>(i) != nullptr; }},
        {u"royal mail", [](Implementation* i) { return dynamic_cast<RoyalMail*>(i) != nullptr; }},
        {u"CODABAR", [](Implementation* i) { return dynamic_cast<Codabar*>(i) != nullptr; }},
    };
    for (const Case& c : cases) {
        auto barcode = MakeBarcode(c.name);
        Error error;
        Implementation* implementation = barcode->GetImplementation(error);
        ASSERT_NE(implementation, nullptr) << Narrow(c.name);
        EXPECT_TRUE(c.is(implementation)) << Narrow(c.name);
        EXPECT_EQ(error.code, 0);
    }
}

TEST(Factory, AWronglyTypedAttributeGives4807WithTheTypeName)
{
    // Height is given as a boolean, module size as text and the charset as text rather than a
    // character. Each mismatch gives no implementation. The first case also checks
    // kErrorAttributes, with the type name exactly as written.
    auto barcode = MakeBarcode(u"Code 39", {{attr::kHeight, kValueBool, u"true"}});
    Error error;
    EXPECT_EQ(barcode->GetImplementation(error), nullptr);
    EXPECT_EQ(error.code, kErrorAttributes);
    EXPECT_EQ(error.text, u"Code 39");
    auto module = MakeBarcode(u"Codabar", {{attr::kModuleSize, kValueText, u"0.3"}});
    // Only the null result is checked here; error still holds what the first barcode set.
    EXPECT_EQ(module->GetImplementation(error), nullptr);
    auto charset = MakeBarcode(u"Code 128", {{attr::kCharset, kValueText, u"A"}});
    EXPECT_EQ(charset->GetImplementation(error), nullptr);
}

TEST(Barcode, TheImplementationIsKeptAndReadsChangedAttributes)
{
    auto barcode = MakeBarcode(u"Code 39", {{attr::kHeight, kValueReal, u"12"}});
    Error error;
    Implementation* first = barcode->GetImplementation(error);
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->GetSize(), 12.0);
    // The height attribute's text is changed in place. The same implementation comes back, and its
    // GetSize reads 25 instead of 12 without being rebuilt.
    barcode->FindAttribute(attr::kHeight)->GetValue().SetText(u"25");
    EXPECT_EQ(barcode->GetImplementation(error), first);
    EXPECT_DOUBLE_EQ(first->GetSize(), 25.0);

    // Assigning to a barcode without an implementation leaves it without
    // one until asked; to one with an implementation, replaces it.
    Barcode plain;
    // plain is never asked for an implementation afterwards, so nothing is checked on it.
    plain = *barcode;
    Barcode other = *MakeBarcode(u"Codabar");
    ASSERT_NE(other.GetImplementation(error), nullptr);
    // other already built a Codabar implementation; after this assignment the next call gives a
    // Code39 one.
    other = *barcode;
    Implementation* replaced = other.GetImplementation(error);
    EXPECT_NE(dynamic_cast<Code39*>(replaced), nullptr);
}

TEST(Code39, CheckCharacterAndComposition)
{
    // Under the modulo-43 Code 39 check, C 12, O 24, D 13, E 14, space 38, 3 and 9 sum to 113.
    // Since 113 mod 43 = 27, the check is R.
    EXPECT_EQ(Code39::CheckCharacter(u"CODE 39"), u'R');
    auto code = MakeBarcode(u"Code 39", {Flag(attr::kCheckChar, true)});
    Error error;
    auto* code39 = static_cast<Code39*>(code->GetImplementation(error));
    EXPECT_EQ(code39->ComposeText(u"CODE 39"), u"CODE 39R");
    auto ext = MakeBarcode(u"Extended Code 39");
    auto* extended = static_cast<Code39*>(ext->GetImplementation(error));
    // Extended Code 39 composes these characters as pairs: lower-case a as +A, the hyphen as /M,
    // NUL as %U, the full stop as /N and DEL as %T.
    EXPECT_EQ(extended->ComposeText(u"abc"), u"+A+B+C");
    EXPECT_EQ(extended->ComposeText(u"A-B"), u"A/MB");
    // The explicit length keeps the leading NUL, which would end a plain literal.
    EXPECT_EQ(extended->ComposeText(WideString(std::u16string(u"\0.\x7F", 3))), u"%U/N%T");
}

TEST(Code39, RefusalsAndGeometry)
{
    // Plain Code 39 refuses lower case and the asterisk with kErrorCode39Character. Empty text
    // fails, and é fails even in the extended form.
    auto lower = EncodeWith(u"Code 39", u"abc");
    EXPECT_FALSE(lower->ok);
    EXPECT_EQ(lower->error.code, kErrorCode39Character);
    EXPECT_EQ(EncodeWith(u"Code 39", u"A*B")->error.code, kErrorCode39Character);
    EXPECT_FALSE(EncodeWith(u"Code 39", u"")->ok);
    EXPECT_FALSE(EncodeWith(u"Extended Code 39", u"\u00E9")->ok);

    // 123 without check: 5 characters of 15 modules and 4 gaps = 79 modules.
    auto symbol = EncodeWith(u"Code 39", u"123");
    ASSERT_TRUE(symbol->ok);
    // 79 modules at the default 0.191 mm give 15.089. A first bar at x 0 means no quiet zone is
    // drawn by default, and 10 is the default bar height.
    EXPECT_NEAR(symbol->matrix.GetBounds().width, 15.089, 1e-9);
    EXPECT_DOUBLE_EQ(symbol->matrix.Bars().front().x, 0.0);
    EXPECT_DOUBLE_EQ(symbol->matrix.Bars().front().height, 10.0);
    // Only with the old-version flag does the quiet zone setting move the first bar, here to x 2.
    auto old = EncodeWith(u"Code 39", u"123", {Flag(attr::kOldVer, true), {attr::kQuietZone, kValueReal, u"2"}});
    EXPECT_DOUBLE_EQ(old->matrix.Bars().front().x, 2.0);
}

TEST(Code128, SetSequences)
{
    struct Case {
        const char16_t* type;
        std::u16string text;
        std::vector<int32_t> symbols; // without check and stop
        std::vector<Setting> settings;
    };
    // Start symbols 103, 104 and 105 open sets A, B and C. 99 switches to C, 100 to B and 101 to
    // A; 98 shifts one character and 102 is FNC1. In B a digit is its character minus 32, so 1 is
    // 17; in C a pair is its own number. For AB12345 the odd 1 stays in B and 2345 goes to C. For
    // 12345 the pairs 12 and 34 use C, and the 5 returns to B as 21.
    const Case cases[] = {
        {u"Code 128", u"123456", {105, 12, 34, 56}, {}},
        {u"Code 128", u"123", {104, 17, 18, 19}, {}},
        {u"Code 128", u"AB12345", {104, 33, 34, 17, 99, 23, 45}, {}},
        {u"Code 128", u"12345", {105, 12, 34, 100, 21}, {}},
        {u"Code 128", u"123456", {104, 17, 18, 19, 20, 21, 22}, {Flag(attr::kForceCodeB, true)}},
        {u"Code 128", u"AB", {103, 33, 34}, {{attr::kCharset, kValueChar, u"A"}}},
        {u"EAN 128", u"1234567890123456", {105, 102, 12, 34, 56, 78, 90, 12, 34, 56}, {}},
        {u"EAN 128", std::u16string(u"12\u00F4") + u"A", {104, 102, 17, 18, 33}, {}},
        {u"EAN 128", u"0112345678901231\u00F110ABC",
            {105, 102, 1, 12, 34, 56, 78, 90, 12, 31, 102, 10, 100, 33, 34, 35}, {}},
        // A control character between upper-case letters in set B
        // switches to A; one before a lower-case letter starts in A and
        // shifts.
        {u"Code 128", u"A\tB", {104, 33, 101, 73, 34}, {}},
        {u"Code 128", u"\tab", {103, 73, 100, 65, 66}, {}},
        {u"Code 128", u"\ta\tb", {103, 73, 98, 65, 73, 100, 66}, {}},
        {u"Code 128", u"x\u00F4y", {104, 88, 100, 89}, {}},
    };
    // In the EAN 128 cases 102 follows the start. ñ between 0112345678901231 and 10ABC becomes a
    // second 102 separating the two fields.
    for (const Case& c : cases) {
        auto barcode = MakeBarcode(c.type, c.settings);
        Error error;
        auto* code = dynamic_cast<Code128*>(barcode->GetImplementation(error));
        ASSERT_NE(code, nullptr);
        Matrix matrix;
        ASSERT_TRUE(code->Encode(WideString(c.text), matrix, &error)) << Narrow(WideString(c.text));
        std::vector<int32_t> symbols = code->GetSymbols();
        ASSERT_GE(symbols.size(), 2u);
        EXPECT_EQ(symbols.back(), 106);
        // The check symbol: the weighted sum, start and first data symbol
        // both of weight 1.
        int32_t sum = symbols[0];
        // The loop covers data symbols only, stopping before the check and stop. For 123456 the
        // sum is 105 + 12 + 34 x 2 + 56 x 3 = 353, and 353 mod 103 = 44.
        for (size_t i = 1; i + 2 < symbols.size(); ++i) {
            sum += symbols[i] * static_cast<int32_t>(i);
        }
        EXPECT_EQ(symbols[symbols.size() - 2], sum % 103);
        symbols.resize(symbols.size() - 2);
        EXPECT_EQ(symbols, c.symbols) << Narrow(WideString(c.text));
    }
}

TEST(Code128, TextRulesAndTheReadableDefaultModule)
{
    // é is refused, but empty text is accepted, unlike Code 39.
    EXPECT_FALSE(EncodeWith(u"Code 128", u"\u00E9")->ok);
    EXPECT_TRUE(EncodeWith(u"Code 128", u"")->ok);
    // Without "modulesize" the module is 0.191 mm: a symbol of 123456
    // (start, 3 pairs, check, stop: 5 x 11 + 13 modules).
    auto symbol = EncodeWith(u"Code 128", u"123456");
    EXPECT_NEAR(symbol->matrix.GetBounds().width, 68 * 0.191, 1e-9);
    // A given module of 0.0191 is used as it is, so the same 68 modules scale down tenfold.
    auto given = EncodeWith(u"Code 128", u"123456", {Module(u"0.0191")});
    EXPECT_NEAR(given->matrix.GetBounds().width, 68 * 0.0191, 1e-9);
}

TEST(EanUpc, DigitChecksAndCompletion)
{
    struct Case {
        const char16_t* type;
        const char16_t* text;
        int32_t code;
        const char16_t* completed;
    };
    // For 400638133393, weights 3 and 1 from the right sum to 89, so the completed check digit is
    // 1. A 13-digit text must already carry the right check. Eleven digits are too short, fourteen
    // too long, and a letter is not a digit. UPC-E input completes to its 12-digit UPC-A form.
    const Case cases[] = {
        {u"EAN-13", u"400638133393", 0, u"4006381333931"},
        {u"EAN-13", u"4006381333931", 0, u"4006381333931"},
        {u"EAN-13", u"4006381333932", kErrorEanCheckDigit, nullptr},
        {u"EAN-13", u"40063813339", kErrorEanTooShort, nullptr},
        {u"EAN-13", u"40063813339312", kErrorEanTooLong, nullptr},
        {u"EAN-13", u"40063813A393", kErrorEanNotDigit, nullptr},
        {u"UPC-A", u"03600029145", 0, u"036000291452"},
        {u"EAN-8", u"9638507", 0, u"96385074"},
        {u"UPC-E", u"04210000526", 0, u"042100005264"},
    };
    for (const Case& c : cases) {
        auto barcode = MakeBarcode(c.type);
        Error error;
        Implementation* implementation = barcode->GetImplementation(error);
        ASSERT_NE(implementation, nullptr);
        WideString completed;
        // Prepare succeeds exactly when the expected code is 0. completed is compared only for
        // those cases.
        EXPECT_EQ(implementation->Prepare(c.text, completed, &error), c.code == 0) << Narrow(c.text);
        EXPECT_EQ(error.code, c.code) << Narrow(c.text);
        if (c.completed) {
            EXPECT_EQ(completed, c.completed);
        }
    }
    // UPC-E: a number system other than 0 and numbers that cannot be
    // compressed are refused without a code.
    for (const char16_t* text : {u"14210000526", u"01234567890"}) {
        auto refused = EncodeWith(u"UPC-E", text);
        EXPECT_FALSE(refused->ok);
        EXPECT_EQ(refused->error.code, 0);
    }
}

TEST(EanUpc, UpcECompressionRules)
{
    struct Case {
        const char16_t* number;
        const char16_t* six;
    };
    // In 042100005264 the manufacturer part 42100 ends in 100 and the product part is 00526. That
    // gives 42, then 526, then the manufacturer's third digit 1: 425261. The number system and the
    // check digit stay out of the six.
    const Case cases[] = {
        {u"012345000058", u"123455"}, // rule 1
        {u"045670000080", u"456784"}, // rule 2
        {u"042100005264", u"425261"}, // rule 3
        {u"034500000061", u"345063"}, // rule 4 (d3 = 5)
    };
    for (const Case& c : cases) {
        std::u16string six;
        ASSERT_TRUE(UPCE::IsCompressible(c.number, six)) << Narrow(c.number);
        EXPECT_EQ(six, c.six);
    }
}

TEST(EanUpc, ModuleWarningsTextAndGeometry)
{
    // A module of 0.3 is below nominal: encoding still succeeds and bars are drawn, with
    // kErrorEanModuleTooSmall left only as a warning.
    auto small = EncodeWith(u"EAN-13", u"400638133393", {Module(u"0.3")});
    EXPECT_TRUE(small->ok);
    EXPECT_EQ(small->error.code, kErrorEanModuleTooSmall);
    EXPECT_FALSE(small->matrix.Bars().empty());
    // Without "modulesize" the nominal 0.33 mm: no warning.
    auto nominal = EncodeWith(u"EAN-13", u"400638133393");
    EXPECT_EQ(nominal->error.code, 0);
    // 95 modules at 0.33 mm.
    EXPECT_NEAR(nominal->matrix.GetBounds().width, 95 * 0.33, 1e-9);
    // Guard bars reach five modules further down.
    EXPECT_NEAR(nominal->matrix.GetBounds().height, 10.0 + 5 * 0.33, 1e-9);

    auto text = EncodeWith(u"EAN-13", u"400638133393", {Flag(attr::kPrintText, true)});
    // With printed text there are 13 characters. The first lies left of the bars at -10.5 x 0.33 =
    // -3.465, the second at 5 x 0.33 = 1.65. The text includes the computed check digit 1.
    ASSERT_EQ(text->matrix.GetCharacterCount(), 13u);
    EXPECT_NEAR(text->matrix.GetCharacter(0).x, -10.5 * 0.33, 1e-9);
    EXPECT_NEAR(text->matrix.GetCharacter(1).x, 5 * 0.33, 1e-9);
    EXPECT_EQ(text->matrix.CopyText(), u"4006381333931");

    // UPC-A: the check digit's text right of the symbol.
    auto upc = EncodeWith(u"UPC-A", u"03600029145", {Flag(attr::kPrintText, true)});
    ASSERT_EQ(upc->matrix.GetCharacterCount(), 12u);
    // Index 11, the check digit, sits four modules past the symbol's right end.
    EXPECT_NEAR(upc->matrix.GetCharacter(11).x, (95 + 4) * 0.33, 1e-9);
}

TEST(EanUpc, DigitsKeepTheirSevenModulesWithTheBarCorrection)
{
    // The digits 1, 2, 7 and 8 have their bars corrected by 1/13 module,
    // their spaces by as much the other way: every digit stays 7 modules.
    auto symbol = EncodeWith(u"EAN-8", u"1278127", {Module(u"1.3")});
    ASSERT_TRUE(symbol->ok);
    EXPECT_NEAR(symbol->matrix.GetBounds().width, 67 * 1.3, 1e-9);
    const Matrix::Bar& firstDigitBar = symbol->matrix.Bars()[2]; // after the two guard bars
    EXPECT_NEAR(firstDigitBar.width, 2 * 1.3 - 0.1, 1e-9); // "1" in L: 0011001, narrowed
}

TEST(TwoOfFive, CheckDigitsPairsAndRatio)
{
    // Weights from the right: 5 x 3 + 4 + 3 x 3 + 2 + 1 x 3 = 33, check 7; 4 x 3 + 3 + 2 x 3 + 1 =
    // 22, check 8.
    EXPECT_EQ(Industrial2Of5::AppendCheckDigit(u"12345"), u"123457");
    EXPECT_EQ(Industrial2Of5::AppendCheckDigit(u"1234"), u"12348");
    auto nondigit = EncodeWith(u"Interleaved 2 of 5", u"12a");
    EXPECT_EQ(nondigit->error.code, kErrorNotDigit);
    EXPECT_FALSE(EncodeWith(u"Industrial 2 of 5", u"")->ok);

    // 12345 is drawn as 01 23 45: start, 3 pairs of 2 x (2 x 3 + 3)
    // modules, stop (3 + 1 + 1) to its last bar.
    auto odd = EncodeWith(u"Interleaved 2 of 5", u"12345");
    // The ratio is the default 3 from the Industrial2Of5 constructor, so a wide element is 3
    // modules: 63 modules at 0.191.
    EXPECT_NEAR(odd->matrix.GetBounds().width, (4 + 3 * 18 + 5) * 0.191, 1e-9);

    // A ratio of 3.5, outside 2 to 3, reads back as 2.0 after Encode, while 2.1 is kept. So
    // GetRatio is read only after encoding.
    auto ratio = MakeBarcode(u"INT2OF5", {{attr::kWideToNarrow, kValueReal, u"3.5"}});
    Error error;
    auto* symbology = static_cast<Barcode1D*>(ratio->GetImplementation(error));
    Matrix matrix;
    ASSERT_TRUE(symbology->Encode(u"12", matrix, &error));
    EXPECT_DOUBLE_EQ(symbology->GetRatio(), 2.0);
    auto keep = MakeBarcode(u"INT2OF5", {{attr::kWideToNarrow, kValueReal, u"2.1"}});
    symbology = static_cast<Barcode1D*>(keep->GetImplementation(error));
    ASSERT_TRUE(symbology->Encode(u"12", matrix, &error));
    EXPECT_DOUBLE_EQ(symbology->GetRatio(), 2.1);

    // Matrix 2 of 5 follows the same old-version rule as Code 39: with the flag and a quiet zone
    // of 2, the first bar is at x 2.
    auto old = EncodeWith(u"MAT2OF5", u"12", {Flag(attr::kOldVer, true), {attr::kQuietZone, kValueReal, u"2"}});
    EXPECT_DOUBLE_EQ(old->matrix.Bars().front().x, 2.0);
}

TEST(Codabar, CheckCharactersAndMessages)
{
    struct Case {
        const char16_t* start;
        const char16_t* stop;
        const char16_t* text;
        int32_t code;
        const char16_t* message;
        const char16_t* drawn;
    };
    // The check brings the sum to a multiple of 16. Valuing A at 16 and B at 17, as t and B in the
    // third case, A1234B sums to 43 and takes 5 to reach 48. A0A sums to 32 and takes 0.
    const Case cases[] = {
        {u"A", u"B", u"1234", 0, u"", u"A12345B"},
        {u"A", u"A", u"0", 0, u"", u"A00A"},
        {u"t", u"B", u"1", 0, u"", u"t1.B"}, // 16 + 1 + 17 = 34: check 14
        {u"A", u"B", u"12a34", kErrorCodabarCharacter, u"Not allowed symbol", nullptr},
        {u"A", u"X", u"1", kErrorCodabarStop, u"Invalid stop character", nullptr},
        {u"X", u"X", u"1", kErrorCodabarStart, u"Invalid start character", nullptr},
    };
    for (const Case& c : cases) {
        auto result = EncodeWith(u"Codabar", c.text,
            {{attr::kStartChar, kValueChar, c.start}, {attr::kStopChar, kValueChar, c.stop},
                Flag(attr::kCheckChar, true), Flag(attr::kPrintText, true)});
        // Printed text shows the start, the data, the check and the stop. The message is compared
        // even when empty.
        EXPECT_EQ(result->ok, c.drawn != nullptr);
        EXPECT_EQ(result->error.code, c.code);
        EXPECT_EQ(result->error.text, c.message);
        if (c.drawn) {
            EXPECT_EQ(result->matrix.CopyText(), c.drawn);
        }
    }
    // Without "startchar" and "stopchar": A and B.
    auto plain = EncodeWith(u"Codabar", u"123", {Flag(attr::kPrintText, true)});
    EXPECT_TRUE(plain->ok);
    EXPECT_EQ(plain->matrix.CopyText(), u"A123B");
}

TEST(Postal, PostnetRulesAndBars)
{
    auto five = EncodeWith(u"Postnet", u"12345");
    ASSERT_TRUE(five->ok);
    // 32 bars are 2 frame bars plus 6 digits of 5 bars each. The digits sum to 15, so the check
    // digit 5 brings the total to 20.
    EXPECT_EQ(five->matrix.Bars().size(), 32u);
    EXPECT_EQ(Postnet::CheckDigit(u"12345"), 5);
    struct Case {
        const char16_t* text;
        int32_t code;
        const char16_t* message;
    };
    // Character errors give the text and the 1-based position of the bad character; the hyphen in
    // 1234-56789 is the fifth. Length errors give the length instead. The 13-character form with
    // two hyphens is accepted.
    const Case cases[] = {
        {u"12345-678", kErrorPostnetLength, u"(\"12345-678\", 9)"},
        {u"1234-56789", kErrorPostnetCharacter, u"(\"1234-56789\", 5)"},
        {u"12345-6789-01", 0, u""},
        {u"12345-6789-0", kErrorPostnetLength, u"(\"12345-6789-0\", 12)"},
        {u"12345A", kErrorPostnetCharacter, u"(\"12345A\", 6)"},
    };
    for (const Case& c : cases) {
        auto result = EncodeWith(u"Postnet", c.text);
        EXPECT_EQ(result->ok, c.code == 0);
        EXPECT_EQ(result->error.code, c.code);
        EXPECT_EQ(result->error.text, c.message);
    }
}

TEST(Postal, FourStateRules)
{
    // Lower case is printed upper case. 8 characters of 4 bars give 32, with no frame bars; a
    // hyphen is refused.
    auto kix = EncodeWith(u"KIX", u"1231fz12", {Flag(attr::kPrintText, true)});
    ASSERT_TRUE(kix->ok);
    EXPECT_EQ(kix->matrix.CopyText(), u"1231FZ12");
    EXPECT_EQ(kix->matrix.Bars().size(), 32u);
    EXPECT_FALSE(EncodeWith(u"KIX", u"12-3")->ok);

    EXPECT_TRUE(RoyalMail::MatchFormat(u"AA12BB3CC"));
    EXPECT_FALSE(RoyalMail::MatchFormat(u"12AB"));
    auto royal = EncodeWith(u"Royal Mail", u"AA12BB3CC");
    EXPECT_TRUE(royal->ok);
    EXPECT_EQ(royal->error.code, 0);
    // A text that does not match the Royal Mail format is still drawn with kErrorRoyalMailFormat
    // as a warning. The count is 2 bars, plus 4 characters of 4 bars, plus one more 4-bar
    // character.
    auto odd = EncodeWith(u"Royal Mail", u"12AB");
    EXPECT_TRUE(odd->ok);
    EXPECT_EQ(odd->error.code, kErrorRoyalMailFormat);
    EXPECT_EQ(odd->matrix.Bars().size(), 2u + 4 * 4 + 4);

    EXPECT_EQ(AustPost::Generator(), (std::array<uint8_t, 5> {48, 17, 29, 30, 1}));
    struct Case {
        const char16_t* text;
        size_t bars;
        int32_t code;
        const char16_t* message;
    };
    // Every case returns ok; faults show only in the code, and the text names the failing field as
    // FCC or PDID. The bar counts rise with the FCC: 37 for 11, 52 for 59 and 67 for 62.
    const Case cases[] = {
        {u"1112345678", 37, 0, u""},
        {u"5956439111ABA 9", 52, 0, u""},
        {u"6212345678ABCDEFGHIJ", 67, 0, u""},
        {u"9912345678", 0, kErrorAustPostFcc, u""},
        {u"1", 0, kErrorAustPostFccOrDpid, u"FCC"},
        {u"11", 0, kErrorAustPostFccOrDpid, u"PDID"},
        {u"1112A45678", 0, kErrorAustPostFccOrDpid, u"PDID"},
        {u"5912345678AB-C", 0, kErrorAustPostCustomerText, u""},
        {u"5912345678ABCDEF", 0, kErrorAustPostCustomer, u""},
    };
    for (const Case& c : cases) {
        auto result = EncodeWith(u"Austpost", c.text);
        EXPECT_TRUE(result->ok) << Narrow(c.text);
        EXPECT_EQ(result->error.code, c.code) << Narrow(c.text);
        EXPECT_EQ(result->error.text, c.message) << Narrow(c.text);
        if (c.bars) {
            EXPECT_EQ(result->matrix.Bars().size(), c.bars) << Narrow(c.text);
        }
    }
}

TEST(Postal, SettingsAreNeverAdjusted)
{
    // A tiny module of 0.01 is kept exactly, and the quiet zone stays 0.
    auto barcode = MakeBarcode(u"KIX", {Module(u"0.01")});
    Error error;
    auto* kix = static_cast<Barcode1D*>(barcode->GetImplementation(error));
    Matrix matrix;
    ASSERT_TRUE(kix->Encode(u"AB", matrix, &error));
    EXPECT_DOUBLE_EQ(kix->GetModuleSize(), 0.01);
    EXPECT_DOUBLE_EQ(kix->GetQuietZone(), 0.0);
    EXPECT_TRUE(kix->IsFixedGeometry());
}

} // namespace
} // namespace KelvBarcode

namespace KelvBarcode {
namespace {

using namespace KelvBarcode::testing;

// Texts and settings as a damaged or hostile document may carry them: every
// symbology answers, and what it draws stays inside the raster cap.
TEST(Symbologies, AnyTextAndSettingsAreAnsweredSafely)
{
    // All 16 type names used by the tests above.
    const char16_t* types[] = {u"EAN-13", u"EAN-8", u"UPC-A", u"UPC-E", u"Code 39", u"Extended Code 39", u"Code 128",
        u"EAN 128", u"Interleaved 2 of 5", u"Industrial 2 of 5", u"Matrix 2 of 5", u"Codabar", u"Postnet", u"KIX",
        u"Royal Mail", u"Austpost"};
    // The alphabet mixes characters outside each symbology's set: non-ASCII letters, U+FFFF, a
    // lone surrogate and NUL.
    std::u16string alphabet = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcz -.$/+%*:#\t\u00F1\u00F4\u00E9\u0141\uFFFF";
    alphabet.push_back(static_cast<char16_t>(0xD800)); // a lone surrogate
    alphabet.push_back(0);
    // Zero, negative, huge and nan values reach every real attribute.
    const char16_t* reals[] = {u"0.01", u"0.254", u"50", u"0", u"-1", u"1e308", u"nan", u"1000", u"2.5", u"3"};
    // A fixed seed of 7 replays the same 400 rounds on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        const char16_t* type = types[random() % std::size(types)];
        std::vector<Setting> settings;
        for (const char16_t* name : {attr::kModuleSize, attr::kHeight, attr::kQuietZone, attr::kWideToNarrow}) {
            if (random() % 2) {
                settings.push_back({name, kValueReal, reals[random() % std::size(reals)]});
            }
        }
        for (const char16_t* name : {attr::kCheckChar, attr::kPrintText, attr::kOldVer, attr::kForceCodeB}) {
            if (random() % 2) {
                settings.push_back(Flag(name, random() % 2));
            }
        }
        if (random() % 3 == 0) {
            settings.push_back({attr::kTextLocation, kValueText, random() % 2 ? u"above embedded" : u"below"});
        }
        std::u16string text;
        // One text in 40 is 300 characters long; the rest are 0 to 23.
        const size_t length = random() % 40 == 0 ? 300 : random() % 24;
        for (size_t i = 0; i < length; ++i) {
            text.push_back(alphabet[random() % alphabet.size()]);
        }
        auto barcode = MakeBarcode(type, settings);
        Error error;
        Implementation* implementation = barcode->GetImplementation(error);
        // The only accepted refusal to build an implementation is the attribute error.
        if (!implementation) {
            EXPECT_EQ(error.code, kErrorAttributes);
            continue;
        }
        // A huge negative font size is also tried.
        implementation->SetFontSize(random() % 2 ? 10.0 : -1e300);
        KelvGraphics::RasterMono raster;
        double width = 0.0;
        double height = 0.0;
        if (implementation->RenderToRaster(WideString(text), raster, &error, width, height, 300.0, 0)) {
            // Width times height is computed in int64_t so the product cannot wrap before it is
            // compared with kMaxRasterPixels.
            EXPECT_LE(int64_t(raster.GetWidth()) * raster.GetHeight(), kMaxRasterPixels);
            EXPECT_GT(raster.GetWidth(), 0);
        }
    }
}

} // namespace
} // namespace KelvBarcode
