/*
 * Tests the text helpers against fixed expectations. It covers case folding through the library's
 * own tables, case-insensitive and ordinal comparison, strtol-like integer reading with
 * saturation, real reading and formatting that ignore the locale, and WideString's edits. Each
 * folding pair is checked in both directions, so a letter that folds one way must fold back.
 */
#include "render/barcode/barcode_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace KelvBarcode {
namespace {

TEST(BarcodeText, CaseTablesFoldLatinGreekAndCyrillicWithoutTheLocale)
{
    struct Case {
        char16_t upper;
        char16_t lower;
    };
    // 0x0132 stands for the step-2 Latin Extended-A block, 0x0178 with 0x00FF for a single pair
    // outside the ranges, and 0x0401 for the Cyrillic block offset by 0x50.
    const Case cases[] = {
        {u'A', u'a'},
        {u'Z', u'z'},
        {u'\u00C9', u'\u00E9'},
        {u'\u00DE', u'\u00FE'},
        {u'\u0178', u'\u00FF'},
        {u'\u0130' + 2, u'\u0133'},
        {u'\u0391', u'\u03B1'},
        {u'\u0410', u'\u0430'},
        {u'\u0401', u'\u0451'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToLowerChar(c.upper), c.lower) << int(c.upper);
        EXPECT_EQ(ToUpperChar(c.lower), c.upper) << int(c.lower);
    }
    // No entry: unchanged (the multiplication sign is no letter; digits).
    EXPECT_EQ(ToLowerChar(u'\u00D7'), u'\u00D7');
    EXPECT_EQ(ToUpperChar(u'7'), u'7');
    // Not the Turkish dotless rule of a locale.
    EXPECT_EQ(ToUpperChar(u'i'), u'I');
}

TEST(BarcodeText, CompareNoCaseAndOrdinalCompare)
{
    // Letters fold but punctuation does not, so a hyphen and a space still differ. Null compares
    // equal to the empty text.
    EXPECT_EQ(CompareNoCase(u"Code 39", u"cODE 39"), 0);
    EXPECT_EQ(CompareNoCase(u"\u00C9t\u00C9", u"\u00E9t\u00E9"), 0);
    EXPECT_NE(CompareNoCase(u"Code-39", u"Code 39"), 0);
    EXPECT_LT(CompareNoCase(u"abc", u"ABCD"), 0);
    EXPECT_EQ(CompareNoCase(nullptr, u""), 0);
    EXPECT_EQ(Compare(u"a", u"b"), -1);
    EXPECT_EQ(Compare(u"b", u"a"), 1);
    EXPECT_EQ(Compare(u"B", u"B"), 0);
    // Only the first two units fold, so "C" and the Latin-1 capital stay upper case.
    char16_t text[] = u"ABC\u00C4";
    MakeLower(text, 2);
    EXPECT_EQ(std::u16string_view(text), u"abC\u00C4");
    WideString name(u"EAN-13");
    EXPECT_TRUE(name.EqualsNoCase(u"ean-13"));
    EXPECT_FALSE(name.EqualsNoCase(nullptr));
}

TEST(BarcodeText, ToLongFollowsStrtolWithSaturation)
{
    struct Case {
        const char16_t* text;
        int base;
        int32_t value;
        bool range;
    };
    // Each row gives the text, base, expected value and whether rangeError is set. Blanks
    // (including no-break space) and a sign are skipped. Base 0 picks 16 after "0x" and 8 after a
    // leading zero. 2^31 is in range only when negative.
    const Case cases[] = {
        {u"  -12abc", 10, -12, false},
        {u"\u00A0+42", 10, 42, false},
        {u"0x1F", 0, 31, false},
        {u"0x1F", 16, 31, false},
        {u"017", 0, 15, false},
        {u"zz", 36, 1295, false},
        {u"abc", 10, 0, false},
        {u"2147483647", 10, INT32_MAX, false},
        {u"2147483648", 10, INT32_MAX, true},
        {u"-2147483648", 10, INT32_MIN, false},
        {u"-99999999999999999999", 10, INT32_MIN, true},
    };
    for (const Case& c : cases) {
        ToLongStatus status;
        EXPECT_EQ(ToLong(c.text, c.base, &status), c.value);
        EXPECT_EQ(status.rangeError, c.range);
    }
    // Base 1 sets invalidBase and gives 0; base 37 gives 0 with a null status.
    ToLongStatus status;
    EXPECT_EQ(ToLong(u"12", 1, &status), 0);
    EXPECT_TRUE(status.invalidBase);
    EXPECT_EQ(ToLong(u"12", 37, nullptr), 0);
}

TEST(BarcodeText, RealsUseThePointWhateverTheLocale)
{
    // The tests run under de_DE.UTF-8.
    EXPECT_DOUBLE_EQ(ToReal(u" \t2.54mm"), 2.54);
    EXPECT_DOUBLE_EQ(ToReal(u"\u00A0-0.5"), -0.5);
    // A comma is not a decimal separator here, so reading stops after "2".
    EXPECT_DOUBLE_EQ(ToReal(u"2,5"), 2.0);
    EXPECT_DOUBLE_EQ(ToReal(nullptr), 0.0);
    // Six significant digits, with exponent form for large values.
    EXPECT_EQ(FromReal(3.14159265), u"3.14159");
    EXPECT_EQ(FromReal(2.54), u"2.54");
    EXPECT_EQ(FromReal(1e20), u"1e+20");
    EXPECT_EQ(FromLong(-7), u"-7");
    // The upward bias rounds positive halves up but negative halves toward zero.
    EXPECT_DOUBLE_EQ(RoundTo(2.345, 2), 2.35);
    EXPECT_DOUBLE_EQ(RoundTo(-2.345, 2), -2.34);
}

TEST(BarcodeText, WideStringEditsAndChecks)
{
    WideString text;
    EXPECT_TRUE(text.IsEmpty());
    // The byte 0xE9 becomes U+00E9, and the zero unit and null text add nothing, so the length
    // ends at 3.
    text.AssignNarrow("A\xE9");
    EXPECT_EQ(text, u"A\u00E9");
    text.AppendChar(0);
    text.Append(static_cast<const char16_t*>(nullptr));
    text.AppendChar(u'B');
    EXPECT_EQ(text.Length(), 3);
    WideString mid;
    mid.Mid(u"012345", 1, 3);
    EXPECT_EQ(mid, u"123");
    // Index 6 is past the end of a six-unit text. A negative first index is rejected too.
    mid.Mid(u"012345", 3, 6);
    EXPECT_TRUE(mid.IsEmpty());
    mid.Mid(u"012345", -1, 2);
    EXPECT_TRUE(mid.IsEmpty());
    EXPECT_TRUE(IsAllDigits(u"0123"));
    EXPECT_FALSE(IsAllDigits(u""));
    EXPECT_FALSE(IsAllDigits(u"12a"));
    EXPECT_TRUE(IsAlphanumeric(u"AZaz09"));
    EXPECT_FALSE(IsAlphanumeric(u"A B"));
}

} // namespace
} // namespace KelvBarcode
