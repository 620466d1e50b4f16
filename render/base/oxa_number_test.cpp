/*
 * Tests the number text helpers against fixed values. A table of value, decimals and expected text
 * drives OxaFormatNumber, and further tests cover rounding edges, integer list parsing with short
 * and odd input, booleans, locale-independent double parsing, case-folded comparison, cut-off
 * bounded formatting, the counter and the timestamp.
 */
#include "render/base/oxa_number.h"
#include "render/base/oxa_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(OxaNumber, FormatNumberTable)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {12, 4, "12.0"},
        {0.5, 4, "0.5"},
        {3.14159, 4, "3.1416"},
        {0.00004, 4, "0.0"},
        {-2.25, 4, "-2.25"},
        {-0.00001, 4, "-0.0"},
        {-0.0, 4, "-0.0"}, // which is what "-0.0" reads as
        {100000, 4, "100000.0"},
        {-100000, 4, "-100000.0"},
        {100000.5, 4, "100000.5"},
        {123456.78912, 4, "123456.7891"},
        {1.0005, 3, "1.001"},
        {2, 3, "2.0"},
        {0.1, 2, "0.1"},
        {1e20, 4, "1e+20"}, // no ".0" after an exponent
        {1.5e20, 4, "1.5e+20"}, // exponent digits are never cut as trailing zeros
        {-2.5e-7, 10, "-2.5e-07"},
        {std::numeric_limits<double>::infinity(), 4, "inf"},
    };
    // Each case takes the fixed four-decimal path where it applies, else rounding and general
    // form. For example, 100000.5 is past the fixed bound, so it is rounded and printed generally,
    // and 1e20 comes back unrounded because it exceeds 2^53 once scaled.
    for (const Case& c : cases) {
        EXPECT_EQ(OxaFormatNumber(c.value, c.decimals), c.text) << c.value;
    }
    // NaN passes through rounding unchanged, and its text has neither a point nor only digits, so
    // nothing is appended.
    EXPECT_EQ(OxaFormatNumber(std::nan(""), 4), "nan");
}

TEST(OxaNumber, FormatFixed4RefusesLargeAndNonFinite)
{
    std::string out = "kept";
    EXPECT_FALSE(OxaFormatFixed4(100000.01, out));
    EXPECT_FALSE(OxaFormatFixed4(std::nan(""), out));
    // A refused value leaves out as it was.
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(OxaFormatFixed4(0.12345, out));
    // 0.12345 rounds half up at the fourth decimal to 1235 ten-thousandths.
    EXPECT_EQ(out, "0.1235");
}

TEST(OxaNumber, RoundDecimals)
{
    EXPECT_DOUBLE_EQ(OxaRoundDecimals(1.23456, 2), 1.23);
    // The nudge rounds half away from zero on the negative side too.
    EXPECT_DOUBLE_EQ(OxaRoundDecimals(-1.235, 2), -1.24);
    // Zero decimals returns the value unrounded.
    EXPECT_DOUBLE_EQ(OxaRoundDecimals(7.7, 0), 7.7);
    EXPECT_DOUBLE_EQ(OxaRoundDecimals(1e300, 4), 1e300); // no overflow
}

TEST(OxaNumber, IntegersAndLists)
{
    EXPECT_STREQ(OxaFormatInt(-42).c_str(), "-42");
    EXPECT_STREQ(OxaFormatIntPair(3, -4).c_str(), "3,-4");
    EXPECT_STREQ(OxaFormatInt4(1, 2, 3, 4).c_str(), "1,2,3,4");

    int32_t v = 7;
    OxaParseInt("", v);
    OxaParseInt(nullptr, v);
    EXPECT_EQ(v, 7);
    // The leading space is passed over and the digit prefix read.
    OxaParseInt(" 12abc", v);
    EXPECT_EQ(v, 12);

    int32_t a = 9, b = 9, c = 9, d = 9;
    OxaParseInt4("1,2", a, b, c, d); // targets after the end keep their values
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 9);
    EXPECT_EQ(d, 9);
    OxaParseInt4("5;x;7,8", a, b, c, d); // any one character separates; no digits reads 0
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0); // "x" reads nothing, then one character is skipped
    EXPECT_EQ(d, 7);
    OxaParseIntPair("10,20", a, b);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 20);
}

TEST(OxaNumber, Booleans)
{
    for (const char* yes : {"yes", "YES", "yEs", "true", "TRUE", "1"}) {
        EXPECT_TRUE(OxaParseBool(yes)) << yes;
    }
    for (const char* no : {"y", "on", "", "no", "yes ", "2", "false"}) {
        EXPECT_FALSE(OxaParseBool(no)) << no;
    }
    EXPECT_FALSE(OxaParseBool(nullptr));
    EXPECT_STREQ(OxaFormatBool(true).c_str(), "yes");
    EXPECT_STREQ(OxaFormatBool(false).c_str(), "no");
}

TEST(OxaNumber, ParseDoubleIgnoresTheLocale)
{
    // The test main runs under de_DE, whose C runtime would read 10.
    EXPECT_DOUBLE_EQ(OxaParseDouble("10.5"), 10.5);
    // The comma ends the number, so only 10 is read.
    EXPECT_DOUBLE_EQ(OxaParseDouble("10,5"), 10.0);
    EXPECT_DOUBLE_EQ(OxaParseDouble(nullptr), 0.0);
}

TEST(OxaNumber, CompareNoCase)
{
    EXPECT_EQ(OxaCompareNoCase("abc", "ABC"), 0);
    EXPECT_LT(OxaCompareNoCase("abc", "abd"), 0);
    EXPECT_GT(OxaCompareNoCase("abcd", "ABC"), 0);
    EXPECT_EQ(OxaCompareNoCase(nullptr, "x"), 0);
    // Only four characters count, so the ";" after them in the text is ignored.
    EXPECT_EQ(OxaCompareNoCaseN("&AMP;", "&amp", 4), 0);
    // The text ends at its fourth character, where the prefix still has "p".
    EXPECT_NE(OxaCompareNoCaseN("&am", "&amp", 4), 0);
}

TEST(OxaNumber, BoundedFormattingCuts)
{
    char small[32];
    OxaFormat32(small, "%s-%d", "abcdefghijklmnopqrstuvwxyz0123456789", 5);
    // The 38-character result is cut to 31 characters plus a terminator in 32 bytes.
    EXPECT_EQ(std::string(small).size(), 31u);
    char mid[64];
    OxaFormat64(mid, "%ld", 123456789L);
    EXPECT_STREQ(mid, "123456789");
}

TEST(OxaNumber, TakeNextAndTimestamp)
{
    int32_t counter = 5;
    EXPECT_EQ(OxaTakeNext(counter), 5);
    EXPECT_EQ(counter, 6);
    OxaSetFixedOutput(true);
    EXPECT_EQ(OxaFormatTimestamp(), "2000-01-01 00:00:00");
    OxaSetFixedOutput(false);
    const std::string now = OxaFormatTimestamp();
    ASSERT_EQ(now.size(), 19u);
    EXPECT_EQ(now[4], '-');
    // Offsets 4 and 13 are the first date dash and the first time colon of "YYYY-MM-DD hh:mm:ss".
    EXPECT_EQ(now[13], ':');
}

} // namespace
