// These tests run under de_DE.UTF-8 (see the shared test main), where the C
// runtime's decimal separator is a comma.
#include "platform/text/number.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// A precondition for the rest of the tests: under a locale whose separator is a comma, a point
// parsed or printed right shows the functions ignore the C runtime's locale.
TEST(Number, RunsUnderGermanLocale)
{
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
}

TEST(Number, AtofPrefixSemantics)
{
    struct Case {
        const char* text;
        double value;
        size_t consumed;
    };
    const Case cases[] = {
        {"1.5", 1.5, 3},
        {"1,5", 1.0, 1}, // the comma ends the number, whatever the locale
        {" -12abc", -12.0, 4},
        {"\t+3.25e2x", 325.0, 8},
        {"1e", 1.0, 1}, // an exponent without digits is not part of it
        {"1e+", 1.0, 1},
        {".5", 0.5, 2},
        {"5.", 5.0, 2},
        {"-.5e-1", -0.05, 6},
        {"abc", 0.0, 0},
        {"", 0.0, 0},
        {"-", 0.0, 0},
        {".", 0.0, 0},
        {"1e400", HUGE_VAL, 5},
        {"-1e400", -HUGE_VAL, 6},
        {"1e-400", 0.0, 6},
        {"99999999999", 99999999999.0, 11},
    };
    for (const Case& c : cases) {
        // The sentinel 99 matches no expected count, so a call that never writes consumed fails.
        size_t consumed = 99;
        EXPECT_EQ(ptext::Atof(std::string_view(c.text), &consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    EXPECT_TRUE(std::isinf(ptext::Atof(std::string_view("inf"))));
    EXPECT_TRUE(std::isnan(ptext::Atof(std::string_view("nan"))));
    // The UTF-16 overload stops at the first character that cannot continue a number, here the é.
    EXPECT_EQ(ptext::Atof(std::u16string_view(u" 2.5\u00e9")), 2.5);
}

TEST(Number, AtoiAndStrtolPrefixSemantics)
{
    struct Case {
        const char* text;
        int base;
        // long holds both the int results of Atoi and the int32_t results of Strtol.
        long value;
    };
    const Case cases[] = {
        {" -12abc", 10, -12},
        {"99999999999", 10, INT_MAX},
        {"-99999999999", 10, INT_MIN},
        {"2147483647", 10, INT_MAX},
        {"-2147483648", 10, INT_MIN},
        {"+7", 10, 7},
        {"x1", 10, 0},
        {"1.9", 10, 1},
        {"0x1F", 0, 31},
        {"0x1F", 16, 31},
        {"1F", 16, 31},
        {"0x", 0, 0},
        {"010", 0, 8},
        {"z", 36, 35},
        {"777", 8, 511},
        {"8", 8, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ptext::Strtol(std::string_view(c.text), c.base), c.value) << c.text << " base " << c.base;
        if (c.base == 10) {
            EXPECT_EQ(ptext::Atoi(std::string_view(c.text)), c.value) << c.text;
            // The texts are ASCII, so copying each char into a char16_t gives the same digits for
            // the UTF-16 overload.
            EXPECT_EQ(ptext::Atoi(std::u16string(c.text, c.text + std::strlen(c.text))), c.value) << c.text;
        }
    }
    size_t consumed = 9;
    ptext::Strtol(std::string_view("0xg"), 0, &consumed);
    EXPECT_EQ(consumed, 1u);
    // Atoi64 keeps a value that Atoi would saturate.
    EXPECT_EQ(ptext::Atoi64(std::string_view("99999999999")), 99999999999LL);
}

TEST(Number, StrictParsing)
{
    // -1 is a sentinel: every refused text must leave it unchanged.
    double d = -1;
    EXPECT_TRUE(ptext::ParseDouble(std::string_view(" 10.5 "), d));
    EXPECT_EQ(d, 10.5);
    // Refused: the comma, empty or blank text, trailing characters, overflow, "nan" (which Atof
    // would take) and a doubled sign.
    for (const char* bad : {"10,5", "", " ", "1.5x", "1e999", "nan", "--1"}) {
        d = -1;
        EXPECT_FALSE(ptext::ParseDouble(std::string_view(bad), d)) << bad;
        EXPECT_EQ(d, -1) << bad;
    }
    int i = 0;
    EXPECT_TRUE(ptext::ParseInt(std::string_view("-2147483648"), i));
    EXPECT_EQ(i, INT_MIN);
    // One past INT_MAX is refused here, where Atoi would saturate it.
    EXPECT_FALSE(ptext::ParseInt(std::string_view("2147483648"), i));
    EXPECT_FALSE(ptext::ParseInt(std::string_view("12a"), i));
    int64_t big = 0;
    EXPECT_TRUE(ptext::ParseInt64(std::string_view("9223372036854775807"), big));
    // One past the int64_t maximum is refused in the same way.
    EXPECT_FALSE(ptext::ParseInt64(std::string_view("9223372036854775808"), big));
}

TEST(Number, Printing)
{
    struct Case {
        double value;
        const char* shortest;
        const char* fixed2;
        const char* plain;
    };
    const Case cases[] = {
        {10.5, "10.5", "10.50", "10.5"},
        {0.1, "0.1", "0.10", "0.1"},
        {3.0, "3", "3.00", "3"},
        {-0.0, "-0", "-0.00", "0"},
        {1e20, "1e+20", "100000000000000000000.00", "100000000000000000000"},
        {-1e21, "-1e+21", "-1000000000000000000000.00", "-1000000000000000000000"},
        {1e-7, "1e-07", "0.00", "0.0000001"},
        {2.675, "2.675", "2.67", "2.675"}, // the double below 2.675 rounds down, as printf does
        {1.0 / 3.0, "0.3333333333333333", "0.33", "0.3333333333333333"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ptext::FormatDouble(c.value), c.shortest);
        EXPECT_EQ(ptext::FormatFixed(c.value, 2), c.fixed2);
        EXPECT_EQ(ptext::FormatPlainDouble(c.value), c.plain);
        double back = 0;
        // Whatever FormatDouble prints must parse back to the very same double; that is the
        // shortest form's contract.
        ASSERT_TRUE(ptext::ParseDouble(ptext::FormatDouble(c.value), back));
        EXPECT_EQ(back, c.value);
    }
    EXPECT_EQ(ptext::FormatGeneral(1234567.0), "1.23457e+06");
    EXPECT_EQ(ptext::FormatGeneral(0.5), "0.5");
    // 0.5 is exact in binary, so this is a true tie and goes to the even digit 0. In the same way,
    // 1.25 at one place gives 1.2 below.
    EXPECT_EQ(ptext::FormatFixed(0.5, 0), "0"); // round half to even, as printf
    EXPECT_EQ(ptext::FormatInt(-42), "-42");
    EXPECT_EQ(ptext::FormatFixed16(1.25, 1), u"1.2");
}

TEST(Number, DecimalRoundingOfTexts)
{
    using ptext::HalfRounding;
    struct Case {
        const char* text;
        int places;
        HalfRounding halves;
        const char* rounded;
    };
    // Each text is rounded from its written digits. "9.995" at two places carries through 9.99 to
    // 10.00, and "99.96" at one place gains a digit as 100.0.
    const Case cases[] = {
        {"1.005", 2, HalfRounding::Up, "1.01"},
        {"1.004999", 2, HalfRounding::Up, "1.00"},
        {"2.675", 2, HalfRounding::AwayFromZero, "2.68"},
        {"0.125", 2, HalfRounding::AwayFromZero, "0.13"}, // printf gives the even 0.12
        {"-2.5", 0, HalfRounding::Up, "-2"},
        {"-2.5", 0, HalfRounding::AwayFromZero, "-3"},
        {"-2.51", 0, HalfRounding::Up, "-3"},
        {"-0.004", 2, HalfRounding::AwayFromZero, "0.00"}, // no sign before zero
        {"9.995", 2, HalfRounding::Up, "10.00"},
        {"99.96", 1, HalfRounding::Up, "100.0"},
        {"5", 2, HalfRounding::Up, "5.00"},
        {"5.6", 0, HalfRounding::Up, "6"},
        {".5", 0, HalfRounding::Up, "1"},
        {"1250", -2, HalfRounding::Up, "1300"},
        {"1249.9", -2, HalfRounding::Up, "1200"},
        {"0.0004", 3, HalfRounding::Up, "0.000"},
        {"0.0005", 3, HalfRounding::Up, "0.001"},
        {"12-3", 1, HalfRounding::Up, "12.0"}, // read as Atof reads it
        {"abc", 2, HalfRounding::Up, "0.00"},
        {"123456789012345678901234567890.45", 1, HalfRounding::Up, "123456789012345678901234567890.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ptext::RoundDecimalText(c.text, c.places, c.halves), c.rounded) << c.text << " at " << c.places;
    }
}

TEST(Number, DecimalRoundingOfDoubles)
{
    using ptext::HalfRounding;
    // The binary value lies below the half; its decimal digits do not.
    EXPECT_EQ(ptext::FormatRounded(1 * 1.005, 2, HalfRounding::Up), "1.01");
    // 1 * 1.005 is the double just below 1.005, but its 15 significant digits read 1.005, so it
    // rounds up.
    EXPECT_EQ(ptext::RoundDecimal(1 * 1.005, 2, HalfRounding::Up), 1.01);
    // Divided by 12 this gives 79.74999999999999 in binary. Its 15 digits are 79.7500000000000, a
    // tie that goes up to 79.8.
    const double sum = 956.9999999999999; // twelve averages summed in doubles
    EXPECT_EQ(ptext::FormatRounded(sum / 12, 1, HalfRounding::Up), "79.8");
    EXPECT_EQ(ptext::RoundDecimal(sum / 12, 1, HalfRounding::Up), 79.8);
    // Its fifteen digits fit the places, the binary value does not: it is
    // the number those digits read as.
    EXPECT_EQ(ptext::RoundDecimal(20 * 0.285, 2, HalfRounding::Up), 5.7);
    EXPECT_EQ(ptext::RoundDecimal(0.1 + 0.2, 2, HalfRounding::Up), 0.3);
    // 0.285 already has three places, so it must come back as the same double.
    EXPECT_EQ(ptext::RoundDecimal(0.285, 3, HalfRounding::Up), 0.285);
    EXPECT_EQ(ptext::FormatRounded(0.1 + 0.2, 3, HalfRounding::Up), "0.300");
    // Rounding Up moves a negative tie towards the larger number: -2.5 becomes -2.
    EXPECT_EQ(ptext::RoundDecimal(-2.5, 0, HalfRounding::Up), -2.0);
    // The value has no digits below two places for rounding to change, so it is returned as it is.
    EXPECT_EQ(ptext::RoundDecimal(1e300, 2, HalfRounding::Up), 1e300);
    // At -3 places the thousands are kept: 123456.789 thousands rounds to 123457 thousands.
    EXPECT_EQ(ptext::RoundDecimal(123456789.0, -3, HalfRounding::Up), 123457000.0);
    EXPECT_EQ(ptext::RoundDecimal(1e-30, 2, HalfRounding::Up), 0.0);
    // The smallest subnormal double rounds to zero and, being positive, prints with no sign.
    EXPECT_EQ(ptext::FormatRounded(5e-324, 2, HalfRounding::Up), "0.00");
    EXPECT_EQ(ptext::FormatRounded(-std::numeric_limits<double>::infinity(), 2, HalfRounding::Up), "-inf");
    EXPECT_TRUE(std::isnan(ptext::RoundDecimal(std::nan(""), 2, HalfRounding::Up)));

    // Where the places reach below a double's fifteenth digit, its sixteenth
    // still counts and what lies below it is noise: no place is cut, and
    // none is made up.
    const struct {
        double value;
        // The number of places asked for; these reach to or past a double's fifteenth digit.
        int places;
        const char* text;
        double rounded;
    } large[] = {
        {1e14 / 3, 2, "33333333333333.33", 33333333333333.33},
        {2e14 / 3, 1, "66666666666666.7", 66666666666666.7},
        {1234567890123456.8, 0, "1234567890123457", 1234567890123457.0},
        {-1234567890123456.8, 0, "-1234567890123457", -1234567890123457.0},
        {1e14 * 1.005, 2, "100500000000000.00", 100500000000000.0},
        {1e13 * 1.005, 2, "10050000000000.00", 10050000000000.0},
        {1e13 / 3, 2, "3333333333333.33", 3333333333333.33},
        {0.1 + 0.2, 20, "0.30000000000000000000", 0.3},
    };
    // Each case checks both the text and the nearest double, so neither road may cut or invent a
    // place.
    for (const auto& c : large) {
        EXPECT_EQ(ptext::FormatRounded(c.value, c.places, HalfRounding::Up), c.text) << c.text;
        EXPECT_EQ(ptext::RoundDecimal(c.value, c.places, HalfRounding::Up), c.rounded) << c.text;
    }

    // Both roads round by one rule at every magnitude a double holds to the
    // places asked: a sum calculated in doubles and the same sum typed as
    // text. The expected texts are the exact decimal sums rounded half
    // towards the larger number by Python's decimal module
    // (ROUND_HALF_UP above zero, ROUND_HALF_DOWN below it).
    const struct {
        double a;
        double b;
        int places;
        // The exact decimal sum, used as the text road's input.
        const char* typed; // the exact sum, as a person would type it
        const char* rounded;
    } sums[] = {
        {10000000000000.0, 0.125, 2, "10000000000000.125", "10000000000000.13"},
        {10000000000000.0, 0.375, 2, "10000000000000.375", "10000000000000.38"},
        {10000000000000.0, 0.625, 2, "10000000000000.625", "10000000000000.63"},
        {10000000000000.0, 0.875, 2, "10000000000000.875", "10000000000000.88"},
        {10000000000000.0, -0.125, 2, "9999999999999.875", "9999999999999.88"},
        {10000000000000.0, -0.375, 2, "9999999999999.625", "9999999999999.63"},
        {10000000000000.0, -0.625, 2, "9999999999999.375", "9999999999999.38"},
        {10000000000000.0, -0.875, 2, "9999999999999.125", "9999999999999.13"},
        {-10000000000000.0, 0.125, 2, "-9999999999999.875", "-9999999999999.87"},
        {-10000000000000.0, 0.375, 2, "-9999999999999.625", "-9999999999999.62"},
        {-10000000000000.0, 0.625, 2, "-9999999999999.375", "-9999999999999.37"},
        {-10000000000000.0, 0.875, 2, "-9999999999999.125", "-9999999999999.12"},
        {-10000000000000.0, -0.125, 2, "-10000000000000.125", "-10000000000000.12"},
        {-10000000000000.0, -0.375, 2, "-10000000000000.375", "-10000000000000.37"},
        {-10000000000000.0, -0.625, 2, "-10000000000000.625", "-10000000000000.62"},
        {-10000000000000.0, -0.875, 2, "-10000000000000.875", "-10000000000000.87"},
        {1000000000000.0, 0.125, 2, "1000000000000.125", "1000000000000.13"},
        {1000000000000.0, 0.375, 2, "1000000000000.375", "1000000000000.38"},
        {1000000000000.0, 0.625, 2, "1000000000000.625", "1000000000000.63"},
        {1000000000000.0, 0.875, 2, "1000000000000.875", "1000000000000.88"},
        {1000000000000.0, -0.125, 2, "999999999999.875", "999999999999.88"},
        {1000000000000.0, -0.375, 2, "999999999999.625", "999999999999.63"},
        {1000000000000.0, -0.625, 2, "999999999999.375", "999999999999.38"},
        {1000000000000.0, -0.875, 2, "999999999999.125", "999999999999.13"},
        {100000000000000.0, 0.5, 0, "100000000000000.5", "100000000000001"},
        {-100000000000000.0, -0.5, 0, "-100000000000000.5", "-100000000000000"},
        {4503599627370495.0, 0.5, 0, "4503599627370495.5", "4503599627370496"},
        {1.0, 0.005, 2, "1.005", "1.01"},
        {2.0, 0.675, 2, "2.675", "2.68"},
        {-2.0, -0.5, 0, "-2.5", "-2"},
        {0.1, 0.2, 2, "0.3", "0.30"},
        {123456789.125, 0.0, 2, "123456789.125", "123456789.13"},
        {-123456789.125, 0.0, 2, "-123456789.125", "-123456789.12"},
    };
    for (const auto& c : sums) {
        SCOPED_TRACE(c.typed);
        // The double road: the sum is computed in binary first, so any error lies below the places
        // being kept.
        EXPECT_EQ(ptext::FormatRounded(c.a + c.b, c.places, HalfRounding::Up), c.rounded);
        // The text road must give the same digits as the double road.
        EXPECT_EQ(ptext::RoundDecimalText(c.typed, c.places, HalfRounding::Up), c.rounded);
        double expected = 0;
        ASSERT_TRUE(ptext::ParseDouble(std::string_view(c.rounded), expected));
        // RoundDecimal must equal the double nearest the expected text.
        EXPECT_EQ(ptext::RoundDecimal(c.a + c.b, c.places, HalfRounding::Up), expected);
    }

    // Averages of twelve one-place marks summed in doubles, rounded to one
    // place, against the same in whole tenths.
    unsigned seed = 12345;
    // A linear congruential step; unsigned arithmetic wraps modulo 2^32, so the sequence is the
    // same on every platform.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The modulus keeps each mark between 0 and 1000 tenths.
        return (seed >> 8) % 1001; // 0.0 to 100.0 in tenths
    };
    int differ = 0;
    for (int set = 0; set < 20000; ++set) {
        double total = 0;
        long tenths = 0;
        for (int i = 0; i < 12; ++i) {
            const unsigned mark = next();
            // total gathers binary rounding error across twelve additions, while tenths stays
            // exact.
            total += mark / 10.0;
            tenths += long(mark);
        }
        // Half up in whole numbers: floor(tenths / 12 + 1/2).
        const long expected = (2 * tenths + 12) / 24;
        const std::string text = ptext::FormatRounded(total / 12, 1, HalfRounding::Up);
        // 798 is split into "79", "." and "8".
        const std::string want = std::to_string(expected / 10) + "." + std::to_string(expected % 10);
        differ += text != want ? 1 : 0;
    }
    // Every one of the 20000 averages must round exactly as the whole-number computation does.
    EXPECT_EQ(differ, 0);
}

} // namespace

namespace {

TEST(Number, HexValue)
{
    const std::string digits = "0123456789abcdefABCDEF";
    // These values run parallel to the digits: lower and upper case give the same 10 to 15.
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (size_t i = 0; i < digits.size(); ++i) {
        EXPECT_EQ(ptext::HexValue(digits[i]), values[i]) << digits[i];
        // Widening the digit to char16_t must not change the result.
        EXPECT_EQ(ptext::HexValue(static_cast<char16_t>(digits[i])), values[i]) << digits[i];
    }
    for (char32_t c :
        {U'g', U'G', U'/', U':', U'@', U'`', U' ', U'\0', U'\uFF10', char32_t(static_cast<char>('\xC3'))}) {
        EXPECT_EQ(ptext::HexValue(c), -1) << static_cast<uint32_t>(c);
    }
    // HexValue is constexpr, so it must also work at compile time.
    static_assert(ptext::HexValue('f') == 15);
}

} // namespace
