// Number text that never depends on the process locale.
//
// Qt switches the process to the user's locale at start-up; on a German
// desktop the C runtime would then read "10.5" as 10 and print 10,5. Every
// number of a file, a setting or a script goes through these functions
// instead: "." is the only decimal separator, in and out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ptext {

// The C runtime's prefix semantics: leading blanks, an optional sign, then as
// many characters as form a number; the rest is ignored. No digits gives 0.
//   Atof   "  -1.5e3xyz" -> -1500.0   (decimal only; also "inf", "nan")
//   Atoi   "  -12abc"    -> -12       (saturates at INT_MIN / INT_MAX)
//   Strtol base 0 accepts "0x" hex and leading-zero octal, as strtol does;
//          saturates at the range of a 32-bit long, the width of the
//          numbers the files were written with.
// `consumed`, when given, receives the number of characters read (0 when no
// number was found, as strtol's end pointer reports).
double Atof(std::string_view text, size_t* consumed = nullptr);
double Atof(std::u16string_view text, size_t* consumed = nullptr);
int Atoi(std::string_view text, size_t* consumed = nullptr);
int Atoi(std::u16string_view text, size_t* consumed = nullptr);
int32_t Strtol(std::string_view text, int base = 10, size_t* consumed = nullptr);
int32_t Strtol(std::u16string_view text, int base = 10, size_t* consumed = nullptr);
int64_t Atoi64(std::string_view text, size_t* consumed = nullptr);
int64_t Atoi64(std::u16string_view text, size_t* consumed = nullptr);

// Strict forms: the whole text (less leading and trailing blanks) must be
// one number that fits; otherwise false and `value` is left alone.
bool ParseDouble(std::string_view text, double& value);
bool ParseDouble(std::u16string_view text, double& value);
bool ParseInt(std::string_view text, int& value);
bool ParseInt(std::u16string_view text, int& value);
bool ParseInt64(std::string_view text, int64_t& value);

// Shortest text that reads back to exactly the same double ("0.1", "1e+20",
// "-0"); integral values have no decimal point ("3").
std::string FormatDouble(double value);
// The same digits, never in exponent form: 1e21 is
// "1000000000000000000000", 1e-7 "0.0000001", -0 "0".
std::string FormatPlainDouble(double value);
// Fixed notation with `precision` digits after the point, as printf's "%.*f".
std::string FormatFixed(double value, int precision);
// printf's "%.*g": at most `precision` significant digits, trailing zeros
// removed, exponent form for very large or small values.
std::string FormatGeneral(double value, int precision = 6);
std::string FormatInt(int64_t value);

// How a value that lies exactly halfway rounds: Up towards the larger
// number (-2.5 -> -2), AwayFromZero as a person writes it by hand
// (-2.5 -> -3). Both round 2.5 to 3.
enum class HalfRounding { Up, AwayFromZero };

// Decimal rounding to `places` digits after the point (a negative count
// rounds to tens, hundreds...), done on the decimal digits a person reads,
// never on the binary value: "1.005" at two places is "1.01", where printf
// gives "1.00" for the double nearest 1.005 (1.00499999999999989...).
//
// RoundDecimalText reads a number as Atof does (leading blanks, a sign,
// digits, a point, digits; no exponent; the rest is ignored and no digits
// read as 0) and rounds the digits as written. The result is in fixed
// notation with max(places, 0) digits after the point and "-" only before
// a number that is not zero.
std::string RoundDecimalText(std::string_view number, int places, HalfRounding halves);
// A double is taken as its 15 significant digits, the digits every double
// holds exactly, so that what binary arithmetic adds below them is gone:
// 956.9999999999999 / 12 reads as 79.75, 1 * 1.005 as 1.005. Where the
// places reach below the fifteenth digit it is taken as its 16, the most a
// double carries: 1e14 / 3 at two places is 33333333333333.33 and
// 1e14 * 1.005 is 100500000000000.00. Not finite: "nan", "inf", "-inf".
std::string FormatRounded(double value, int places, HalfRounding halves);
// The double nearest to FormatRounded's result: 20 * 0.285
// (5.699999999999999) at two places is 5.7, 0.1 + 0.2 at twenty is 0.3.
// The value itself when it is not finite.
double RoundDecimal(double value, int places, HalfRounding halves);

// The value of one hexadecimal digit ("0"-"9", "a"-"f", "A"-"F"), -1 for
// any other character.
constexpr int HexValue(char32_t c)
{
    if (c >= U'0' && c <= U'9') {
        return static_cast<int>(c - U'0');
    }
    if (c >= U'a' && c <= U'f') {
        return static_cast<int>(c - U'a') + 10;
    }
    if (c >= U'A' && c <= U'F') {
        return static_cast<int>(c - U'A') + 10;
    }
    return -1;
}

std::u16string FormatDouble16(double value);
std::u16string FormatFixed16(double value, int precision);

} // namespace ptext
