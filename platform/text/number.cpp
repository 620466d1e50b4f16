#include "platform/text/number.h"

#include "platform/text/unicode.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <system_error>

namespace ptext {

namespace {

// Wide text is read by the same rules: characters beyond ASCII end a number,
// so narrowing them to a non-digit byte is exact.
std::string Narrow(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '\x7f';
    }
    return out;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool EqualsNoCase(std::string_view text, size_t pos, std::string_view word)
{
    if (text.size() - pos < word.size()) {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i) {
        char c = text[pos + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

size_t SkipBlanks(std::string_view text, size_t pos)
{
    while (pos < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    return pos;
}

// Reads the longest decimal floating-point prefix. Returns the end position,
// or `start` when there is no number.
size_t ScanDouble(std::string_view text, double& value)
{
    size_t pos = SkipBlanks(text, 0);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const size_t numberStart = pos;
    if (EqualsNoCase(text, pos, "inf")) {
        pos += EqualsNoCase(text, pos, "infinity") ? 8 : 3;
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return pos;
    }
    if (EqualsNoCase(text, pos, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return pos + 3;
    }
    size_t digits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos])) {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0) {
        value = 0.0;
        return 0;
    }
    // An exponent counts only when digits follow it.
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        size_t exp = pos + 1;
        if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) {
            ++exp;
        }
        if (exp < text.size() && IsDigit(text[exp])) {
            while (exp < text.size() && IsDigit(text[exp])) {
                ++exp;
            }
            pos = exp;
        }
    }
    double magnitude = 0.0;
    const auto result
        = std::from_chars(text.data() + numberStart, text.data() + pos, magnitude, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow gives HUGE_VAL, underflow 0, as strtod does. from_chars
        // leaves the value alone, so tell the two apart by the exponent.
        const std::string_view mantissa = text.substr(numberStart, pos - numberStart);
        const size_t e = mantissa.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < mantissa.size() && mantissa[e + 1] == '-';
        magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    value = negative ? -magnitude : magnitude;
    return pos;
}

// Reads an integer prefix in `base` (0: C prefixes), saturating at the given
// range. Returns the end position, or 0 when there is no number.
size_t ScanInteger(
    std::string_view text, int base, int64_t minimum, int64_t maximum, int64_t& value, bool* overflowed = nullptr)
{
    value = 0;
    size_t pos = SkipBlanks(text, 0);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // "0x" counts as a prefix only when a hex digit follows; otherwise the
    // number is the "0" alone.
    const auto hexPrefix = [&](size_t at) {
        if (at + 2 >= text.size() || text[at] != '0' || (text[at + 1] != 'x' && text[at + 1] != 'X')) {
            return false;
        }
        return HexValue(static_cast<unsigned char>(text[at + 2])) >= 0;
    };
    if (base == 0) {
        if (hexPrefix(pos)) {
            base = 16;
        } else if (pos < text.size() && text[pos] == '0') {
            base = 8;
        } else {
            base = 10;
        }
    }
    if (base < 2 || base > 36) {
        return 0;
    }
    if (base == 16 && hexPrefix(pos)) {
        pos += 2;
    }
    // The magnitude limit of the sign read; for a negative number it is one
    // more than the maximum, so the minimum itself fits.
    const uint64_t limit = negative ? static_cast<uint64_t>(-(minimum + 1)) + 1 : static_cast<uint64_t>(maximum);
    uint64_t magnitude = 0;
    bool overflow = false;
    size_t digits = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        int digit = 0;
        if (IsDigit(c)) {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'z') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'Z') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        if (digit >= base) {
            break;
        }
        ++digits;
        if (!overflow) {
            if (magnitude > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
                overflow = true;
            } else {
                magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
            }
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (overflowed) {
        *overflowed = overflow;
    }
    if (overflow) {
        value = negative ? minimum : maximum;
    } else if (negative) {
        value = magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
    } else {
        value = static_cast<int64_t>(magnitude);
    }
    return pos;
}

template <typename T>
T FinishInteger(std::string_view text, int base, int64_t minimum, int64_t maximum, size_t* consumed)
{
    int64_t value = 0;
    const size_t end = ScanInteger(text, base, minimum, maximum, value);
    if (consumed) {
        *consumed = end;
    }
    return static_cast<T>(value);
}

bool OnlyBlanksFrom(std::string_view text, size_t pos)
{
    return SkipBlanks(text, pos) == text.size();
}

std::string ToChars(double value, std::chars_format format, int precision, bool withPrecision)
{
    char buffer[400];
    const auto result = withPrecision ? std::to_chars(buffer, buffer + sizeof buffer, value, format, precision)
                                      : std::to_chars(buffer, buffer + sizeof buffer, value, format);
    if (result.ec != std::errc()) {
        return "0";
    }
    return std::string(buffer, result.ptr);
}

} // namespace

double Atof(std::string_view text, size_t* consumed)
{
    double value = 0.0;
    const size_t end = ScanDouble(text, value);
    if (consumed) {
        *consumed = end;
    }
    return end == 0 ? 0.0 : value;
}

double Atof(std::u16string_view text, size_t* consumed)
{
    return Atof(Narrow(text), consumed);
}

int Atoi(std::string_view text, size_t* consumed)
{
    return FinishInteger<int>(text, 10, INT_MIN, INT_MAX, consumed);
}

int Atoi(std::u16string_view text, size_t* consumed)
{
    return Atoi(Narrow(text), consumed);
}

int32_t Strtol(std::string_view text, int base, size_t* consumed)
{
    return FinishInteger<int32_t>(text, base, INT32_MIN, INT32_MAX, consumed);
}

int32_t Strtol(std::u16string_view text, int base, size_t* consumed)
{
    return Strtol(Narrow(text), base, consumed);
}

int64_t Atoi64(std::string_view text, size_t* consumed)
{
    return FinishInteger<int64_t>(text, 10, INT64_MIN, INT64_MAX, consumed);
}

int64_t Atoi64(std::u16string_view text, size_t* consumed)
{
    return Atoi64(Narrow(text), consumed);
}

bool ParseDouble(std::string_view text, double& value)
{
    double parsed = 0.0;
    const size_t end = ScanDouble(text, parsed);
    if (end == 0 || !OnlyBlanksFrom(text, end) || std::isinf(parsed) || std::isnan(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseDouble(std::u16string_view text, double& value)
{
    return ParseDouble(Narrow(text), value);
}

bool ParseInt64(std::string_view text, int64_t& value)
{
    int64_t parsed = 0;
    bool overflow = false;
    const size_t end = ScanInteger(text, 10, INT64_MIN, INT64_MAX, parsed, &overflow);
    if (end == 0 || overflow || !OnlyBlanksFrom(text, end)) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseInt(std::string_view text, int& value)
{
    int64_t parsed = 0;
    if (!ParseInt64(text, parsed) || parsed < INT_MIN || parsed > INT_MAX) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool ParseInt(std::u16string_view text, int& value)
{
    return ParseInt(Narrow(text), value);
}

std::string FormatDouble(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    return ToChars(value, std::chars_format::general, 0, false);
}

std::string FormatPlainDouble(double value)
{
    if (!std::isfinite(value)) {
        return FormatDouble(value);
    }
    return ToChars(value == 0 ? 0.0 : value, std::chars_format::fixed, 0, false);
}

std::string FormatFixed(double value, int precision)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    if (precision < 0) {
        precision = 6;
    }
    return ToChars(value, std::chars_format::fixed, precision, true);
}

std::string FormatGeneral(double value, int precision)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    if (precision <= 0) {
        precision = precision < 0 ? 6 : 1;
    }
    return ToChars(value, std::chars_format::general, precision, true);
}

std::string FormatInt(int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::u16string FormatDouble16(double value)
{
    return AsciiToUtf16(FormatDouble(value));
}

namespace {

// A decimal number as its digits times ten to `exponent`; the digits have
// no leading and no trailing zero, and none at all for zero.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;

    void Trim()
    {
        const size_t first = digits.find_first_not_of('0');
        if (first == std::string::npos) {
            digits.clear();
            exponent = 0;
            return;
        }
        digits.erase(0, first);
        const size_t last = digits.find_last_not_of('0');
        exponent += int64_t(digits.size() - 1 - last);
        digits.resize(last + 1);
    }
};

DecimalDigits ScanDecimalDigits(std::string_view text)
{
    DecimalDigits d;
    size_t pos = SkipBlanks(text, 0);
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        d.negative = text[pos] == '-';
        ++pos;
    }
    while (pos < text.size() && IsDigit(text[pos])) {
        d.digits += text[pos++];
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos])) {
            d.digits += text[pos++];
            --d.exponent;
        }
    }
    d.Trim();
    return d;
}

// The shortest digits that read back as a finite double (the digits its
// text shows, in a script as well), and the power of ten of the first.
DecimalDigits ShortestDigits(double value, int& leading)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, size_t(result.ptr - buffer));
    DecimalDigits d;
    size_t pos = 0;
    if (pos < text.size() && text[pos] == '-') {
        d.negative = true;
        ++pos;
    }
    while (pos < text.size() && text[pos] != 'e') {
        if (IsDigit(text[pos])) {
            d.digits += text[pos];
        }
        ++pos;
    }
    int exponent = 0;
    if (pos < text.size()) {
        ++pos;
        if (pos < text.size() && text[pos] == '+') {
            ++pos;
        }
        std::from_chars(text.data() + pos, text.data() + text.size(), exponent);
    }
    leading = exponent;
    d.exponent = int64_t(exponent) - int64_t(d.digits.empty() ? 0 : d.digits.size() - 1);
    d.Trim();
    return d;
}

bool RoundDigits(DecimalDigits& d, int places, HalfRounding halves);

// The digits a finite double is taken as when it is rounded at `places`:
// the digits it reads as, to its first 15 significant digits, the digits
// every double holds exactly, so that what binary arithmetic adds below
// them is gone. Where the rounding place lies below the fifteenth digit,
// those would cut places the value has: then to its first 16, the most a
// double carries, and what lies below them is noise too (1e14 / 3 at two
// places is 33333333333333.33, 1e14 * 1.005 is 100500000000000.00). Digits
// past them round by the rule the places round by, so that a value reads
// as the same number whatever its magnitude: 10000000000000.125 is
// 10000000000000.13 at two places, as the text is.
DecimalDigits DecimalOfDouble(double value, int places, HalfRounding halves)
{
    int leading = 0;
    DecimalDigits d = ShortestDigits(value, leading);
    const int count = int64_t(leading) - 14 > -int64_t(places) ? 16 : 15;
    RoundDigits(d, count - 1 - leading, halves);
    return d;
}

// Rounds the digits at `places`; whether a digit was dropped.
bool RoundDigits(DecimalDigits& d, int places, HalfRounding halves)
{
    const int64_t dropped = -int64_t(places) - d.exponent;
    if (dropped <= 0 || d.digits.empty()) {
        return false;
    }
    const size_t size = d.digits.size();
    bool up = false;
    std::string kept;
    if (uint64_t(dropped) <= size) {
        kept = d.digits.substr(0, size - size_t(dropped));
        const char first = d.digits[size - size_t(dropped)];
        // The digits end in one that is not zero: more follow the first
        // dropped one exactly when it is not the last.
        const bool more = dropped > 1;
        const bool half = first == '5' && !more;
        up = first > '5' || (first == '5' && more) || (half && (halves == HalfRounding::AwayFromZero || !d.negative));
    }
    if (up) {
        size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') {
            kept[--i] = '0';
        }
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    d.digits = std::move(kept);
    d.exponent = -int64_t(places);
    d.Trim();
    return true;
}

std::string FixedText(const DecimalDigits& d, int places)
{
    const size_t decimals = size_t(std::max(places, 0));
    std::string whole;
    std::string fraction;
    if (d.digits.empty()) {
        whole = "0";
    } else if (d.exponent >= 0) {
        whole = d.digits + std::string(size_t(d.exponent), '0');
    } else {
        const size_t after = size_t(-d.exponent);
        if (after >= d.digits.size()) {
            whole = "0";
            fraction = std::string(after - d.digits.size(), '0') + d.digits;
        } else {
            whole = d.digits.substr(0, d.digits.size() - after);
            fraction = d.digits.substr(d.digits.size() - after);
        }
    }
    if (fraction.size() < decimals) {
        fraction.append(decimals - fraction.size(), '0');
    }
    std::string out = d.negative && !d.digits.empty() ? "-" : "";
    out += whole;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return out;
}

// Far beyond the places of any number a form stores or a double holds.
int ClampPlaces(int places)
{
    return std::clamp(places, -400, 400);
}

} // namespace

std::string RoundDecimalText(std::string_view number, int places, HalfRounding halves)
{
    places = ClampPlaces(places);
    DecimalDigits d = ScanDecimalDigits(number);
    RoundDigits(d, places, halves);
    return FixedText(d, places);
}

std::string FormatRounded(double value, int places, HalfRounding halves)
{
    if (!std::isfinite(value)) {
        return FormatFixed(value, 0);
    }
    places = ClampPlaces(places);
    DecimalDigits d = DecimalOfDouble(value, places, halves);
    RoundDigits(d, places, halves);
    return FixedText(d, places);
}

double RoundDecimal(double value, int places, HalfRounding halves)
{
    if (!std::isfinite(value)) {
        return value;
    }
    places = ClampPlaces(places);
    DecimalDigits d = DecimalOfDouble(value, places, halves);
    RoundDigits(d, places, halves);
    double rounded = 0;
    const std::string text = FixedText(d, places);
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

std::u16string FormatFixed16(double value, int precision)
{
    return AsciiToUtf16(FormatFixed(value, precision));
}

} // namespace ptext
