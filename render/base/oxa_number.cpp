/*
 * Turns numbers, booleans and integer lists into layout text and back without the C locale.
 * Integer and double text goes through ptext. Four-decimal values within range take a fixed-point
 * path, and others are rounded, printed in 15-digit general form and have their trailing zeros
 * cut. Integer lists share one reader that steps over one character between items. The file also
 * holds ASCII case-insensitive comparison, printf-style formatting into bounded buffers, a
 * timestamp pinned by the fixed-output setting, and a saturating counter.
 */
#include "render/base/oxa_number.h"

#include "platform/text/number.h"
#include "render/base/oxa_settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Reads a list of numbers from `text` with `read`, one separator character
// between them. A number without digits reads as 0.
template <typename Reader> void ParseList(const char* text, size_t count, Reader read)
{
    // Null or empty text, or a zero count, leaves every target untouched.
    if (!text || !*text || count == 0) {
        return;
    }
    std::string_view rest(text);
    for (size_t i = 0; i < count; ++i) {
        size_t consumed = 0;
        read(i, rest, consumed);
        rest.remove_prefix(consumed);
        // Stopping when the text runs out leaves later targets with their values: "1,2" read into
        // four targets sets only two.
        if (rest.empty() || i + 1 == count) {
            return;
        }
        // The skipped character need not be a separator. With "5;x;7,8", "x" reads 0 without
        // consuming anything, so this skip eats "x"; then ";" reads 0 and is skipped, and 7 lands
        // in the fourth target.
        rest.remove_prefix(1); // the separator
    }
}

} // namespace

OxaString OxaFormatInt(int32_t value)
{
    return OxaString(std::string_view(ptext::FormatInt(value)));
}

void OxaParseIntList(const char* text, int32_t* values, size_t count)
{
    ParseList(text, count,
        [&](size_t i, std::string_view rest, size_t& consumed) { values[i] = ptext::Strtol(rest, 10, &consumed); });
}

void OxaParseInt(const char* text, int32_t& value)
{
    OxaParseIntList(text, &value, 1);
}

OxaString OxaFormatIntPair(int32_t a, int32_t b)
{
    return OxaString(std::string_view(ptext::FormatInt(a) + "," + ptext::FormatInt(b)));
}

void OxaParseIntPair(const char* text, int32_t& a, int32_t& b)
{
    // The current values go in so that targets past the end of the text come back unchanged.
    int32_t values[2] = {a, b};
    OxaParseIntList(text, values, 2);
    a = values[0];
    b = values[1];
}

OxaString OxaFormatInt4(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return OxaString(std::string_view(
        ptext::FormatInt(a) + "," + ptext::FormatInt(b) + "," + ptext::FormatInt(c) + "," + ptext::FormatInt(d)));
}

void OxaParseInt4(const char* text, int32_t& a, int32_t& b, int32_t& c, int32_t& d)
{
    int32_t values[4] = {a, b, c, d};
    OxaParseIntList(text, values, 4);
    a = values[0];
    b = values[1];
    c = values[2];
    d = values[3];
}

OxaString OxaFormatBool(bool value)
{
    return OxaString(value ? "yes" : "no");
}

bool OxaParseBool(const char* text)
{
    if (!text) {
        return false;
    }
    // The comparisons cover the whole text, so "yes " and "y" read false.
    return OxaCompareNoCase(text, "yes") == 0 || OxaCompareNoCase(text, "true") == 0 || std::strcmp(text, "1") == 0;
}

bool OxaFormatFixed4(double value, std::string& out)
{
    // Written as a negated <= so that NaN, which compares false, is refused too; infinities exceed
    // the bound.
    if (!(std::fabs(value) <= 100000.0)) { // also refuses NaN
        return false;
    }
    // The sign as printf gives it: also for a negative zero, so that "-0.0"
    // (a small negative value's text) reads back as a value with that text.
    std::string text;
    if (std::signbit(value)) {
        text += '-';
        value = -value;
    }
    // Rounded half up as a count of ten-thousandths: 0.12345 gives 1234.5 + 0.5, truncated to
    // 1235.
    const auto n = static_cast<int64_t>(value * 10000.0 + 0.5);
    std::string digits = ptext::FormatInt(n);
    // Padding to five digits keeps at least one integer digit: 1235 becomes 01235, split into 0
    // and 1235, giving 0.1235.
    if (digits.size() < 5) {
        digits.insert(0, 5 - digits.size(), '0');
    }
    std::string fraction = digits.substr(digits.size() - 4);
    // One fraction digit is always kept, so 12 gives 12.0 and 0.00004 gives 0.0.
    while (fraction.size() > 1 && fraction.back() == '0') {
        fraction.pop_back();
    }
    text += digits.substr(0, digits.size() - 4);
    text += '.';
    text += fraction;
    out = std::move(text);
    return true;
}

double OxaRoundDecimals(double value, int decimals)
{
    if (decimals <= 0 || !std::isfinite(value)) {
        return value;
    }
    const double scale = std::pow(10.0, decimals);
    // Half away from zero, with a small nudge past representation error,
    // the same for both signs.
    const double nudge = 0.5 + 1.0 / scale / 1000.0;
    // For example, -1.235 at two decimals: -123.5 - 0.50001 is about -124.00001, truncated to
    // -124, which gives -1.24.
    const double shifted = value * scale + (value < 0 ? -nudge : nudge);
    // 2^53: from there on every double is a whole number. Scaling can also overflow to infinity,
    // so such values come back unrounded; 1e300 at four decimals is one.
    if (!std::isfinite(shifted) || std::fabs(shifted) >= 9007199254740992.0) {
        return value; // beyond the precision where decimals exist
    }
    return std::trunc(shifted) / scale;
}

std::string OxaFormatNumber(double value, int decimals)
{
    std::string text;
    // Four decimals take the fixed path within 100000; larger or non-finite values fall through to
    // rounding and general form.
    if (decimals == 4 && OxaFormatFixed4(value, text)) {
        return text;
    }
    text = ptext::FormatGeneral(OxaRoundDecimals(value, decimals), 15);
    const size_t exponent = text.find_first_of("eE");
    const size_t point = text.find('.');
    if (point == std::string::npos) {
        // A whole number gets ".0"; an exponent form, infinity or NaN is
        // complete as it stands.
        if (exponent == std::string::npos && text.find_first_not_of("-0123456789") == std::string::npos) {
            text += ".0";
        }
        return text;
    }
    // Cut trailing zeros of the decimals only, never of an exponent.
    const size_t fractionEnd = exponent == std::string::npos ? text.size() : exponent;
    size_t cut = fractionEnd;
    // The cut stops at point + 2 to keep one decimal digit, and it starts at the exponent, so
    // "1.5e+20" keeps its exponent digits.
    while (cut > point + 2 && text[cut - 1] == '0') {
        --cut;
    }
    text.erase(cut, fractionEnd - cut);
    return text;
}

OxaString OxaFormatDecimals3(double value)
{
    return OxaString(std::string_view(OxaFormatNumber(value, 3)));
}

double OxaParseDouble(const char* text, size_t* consumed)
{
    if (!text) {
        if (consumed) {
            *consumed = 0;
        }
        return 0.0;
    }
    // Parsed by ptext rather than the C runtime, so the point is the decimal separator under any
    // locale.
    return ptext::Atof(std::string_view(text), consumed);
}

std::string OxaFormatTimestamp()
{
    // The fixed-output setting returns a constant so that the text does not depend on the clock.
    if (OxaIsFixedOutput()) {
        return "2000-01-01 00:00:00";
    }
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

int OxaCompareNoCase(const char* a, const char* b)
{
    if (!a || !b) {
        return 0;
    }
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(AsciiUpper(*a));
        const auto cb = static_cast<unsigned char>(AsciiUpper(*b));
        // A shared terminator means the texts are equal; when only one text has ended, the
        // difference against its 0 decides the sign.
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
}

int OxaCompareNoCaseN(const char* text, const char* prefix, size_t n)
{
    if (!text || !prefix) {
        return 0;
    }
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(AsciiUpper(text[i]));
        const auto cb = static_cast<unsigned char>(AsciiUpper(prefix[i]));
        if (ca != cb) {
            return ca - cb;
        }
        // Both texts ended together before n characters and matched up to there, so this counts as
        // equal.
        if (ca == 0) {
            return 0;
        }
    }
    return 0;
}

namespace {

int FormatInto(char* buffer, size_t size, const char* format, va_list args)
{
    if (!buffer || size == 0 || !format) {
        return -1;
    }
    // vsnprintf cuts and terminates the text to fit and returns the full text's length, so a
    // result of size or more means the text was cut.
    const int n = std::vsnprintf(buffer, size, format, args);
    if (n < 0) {
        // A formatting error leaves the buffer as an empty string.
        buffer[0] = 0;
    }
    return n;
}

} // namespace

int OxaFormat(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = FormatInto(buffer, size, format, args);
    va_end(args);
    return n;
}

// The bounded forms take an array reference, so the size passed on is the array's own, and a
// buffer of any other size does not compile.
#define OXA_DEFINE_BOUNDED_FORMAT(name, bound)                                                                         \
    int name(char(&buffer)[bound], const char* format, ...)                                                            \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        const int n = FormatInto(buffer, bound, format, args);                                                         \
        va_end(args);                                                                                                  \
        return n;                                                                                                      \
    }

OXA_DEFINE_BOUNDED_FORMAT(OxaFormat32, 32)
OXA_DEFINE_BOUNDED_FORMAT(OxaFormat64, 64)
OXA_DEFINE_BOUNDED_FORMAT(OxaFormat256, 256)

int32_t OxaTakeNext(int32_t& counter)
{
    const int32_t value = counter;
    // Saturates at INT32_MAX: from then on each call returns INT32_MAX and the counter no longer
    // moves.
    if (counter < INT32_MAX) {
        ++counter;
    }
    return value;
}
