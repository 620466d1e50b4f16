#include "platform/text/number.h"

#include "platform/text/unicode.h"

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

std::u16string FormatFixed16(double value, int precision)
{
    return AsciiToUtf16(FormatFixed(value, precision));
}

} // namespace ptext
