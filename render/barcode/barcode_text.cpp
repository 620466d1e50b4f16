/*
 * Implements the library's UTF-16 text type and the free functions that fold, compare, parse and
 * format text. Case folding runs through two tables built once from kPairs plus a few single
 * pairs, one table for each direction, so each fold is a single lookup and no locale is consulted.
 * Reals and integers skip the same set of blanks before reading. ToLong does its own digit reading
 * and saturation, while real parsing and all formatting go through platform/text.
 */
#include "render/barcode/barcode_text.h"

#include "platform/text/number.h"

#include <array>
#include <climits>
#include <cmath>
#include <string>

namespace KelvBarcode {

namespace {

// A case table: one page of 256 entries per high byte of a unit; a page of
// zeros or a zero entry leaves the unit unchanged.
struct CaseTable {
    // Zero-initialized, so any unit never given to Set folds to itself. 256 pages of 256 entries
    // cover every 16-bit unit.
    std::array<std::array<char16_t, 256>, 256> pages {};

    // The high byte picks the page and the low byte the entry. The target is cut to 16 bits.
    constexpr void Set(char32_t from, char32_t to) { pages[from >> 8][from & 0xFF] = static_cast<char16_t>(to); }
    constexpr char16_t Fold(char16_t unit) const
    {
        const char16_t mapped = pages[unit >> 8][unit & 0xFF];
        return mapped ? mapped : unit;
    }
};

// Upper-case and lower-case letter pairs: each range maps `first + k` to
// `first + k + delta`, every `step` units.
struct CasePairs {
    char32_t first;
    char32_t last;
    int32_t delta;
    int32_t step;
};

// Ranges with step 2 are blocks where capital and small letters alternate, e.g. 0x0100 maps to
// 0x0101 and 0x0102 to 0x0103. Units between ranges, such as 0x0130, 0x0131 and 0x0138, get no
// entry and fold to themselves. The 0x0400 Cyrillic block is offset by 0x50, so 0x0401 pairs with
// 0x0451.
constexpr CasePairs kPairs[] = {
    {0x0041, 0x005A, 0x20, 1}, // A-Z
    {0x00C0, 0x00D6, 0x20, 1}, // Latin-1 capitals
    {0x00D8, 0x00DE, 0x20, 1},
    {0x0100, 0x012E, 1, 2}, // Latin Extended-A
    {0x0132, 0x0136, 1, 2},
    {0x0139, 0x0147, 1, 2},
    {0x014A, 0x0176, 1, 2},
    {0x0179, 0x017D, 1, 2},
    {0x0391, 0x03A1, 0x20, 1}, // Greek
    {0x03A3, 0x03AB, 0x20, 1},
    {0x0400, 0x040F, 0x50, 1}, // Cyrillic
    {0x0410, 0x042F, 0x20, 1},
};

// The same pairs fill both tables, reversed for upper case, so folding a paired letter up and then
// down returns it.
constexpr CaseTable MakeTable(bool toLower)
{
    CaseTable table;
    for (const CasePairs& pairs : kPairs) {
        for (char32_t upper = pairs.first; upper <= pairs.last; upper += static_cast<char32_t>(pairs.step)) {
            const char32_t lower = upper + static_cast<char32_t>(pairs.delta);
            if (toLower) {
                table.Set(upper, lower);
            } else {
                table.Set(lower, upper);
            }
        }
    }
    // These pairs lie outside the ranges. Y with diaeresis maps in both directions, but the micro
    // sign maps only upwards, to 0x039C. Lowering that gives 0x03BC through the Greek range, not
    // the micro sign.
    if (toLower) {
        table.Set(0x0178, 0x00FF); // Y with diaeresis
    } else {
        table.Set(0x00FF, 0x0178);
        table.Set(0x00B5, 0x039C); // micro sign
    }
    return table;
}

const CaseTable& LowerTable()
{
    // Built on first use and shared afterwards. The language guarantees a single initialization
    // even when the first calls are concurrent.
    static const CaseTable table = MakeTable(true);
    return table;
}

const CaseTable& UpperTable()
{
    static const CaseTable table = MakeTable(false);
    return table;
}

bool IsBlank(char16_t unit)
{
    // Space, the controls 0x09 to 0x0D (tab to carriage return), and no-break space 0xA0.
    return unit == u' ' || (unit >= 0x09 && unit <= 0x0D) || unit == 0xA0;
}

const char16_t* SkipBlanks(const char16_t* text)
{
    while (*text && IsBlank(*text)) {
        ++text;
    }
    return text;
}

int DigitValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9') {
        return unit - u'0';
    }
    if (unit >= u'a' && unit <= u'z') {
        return unit - u'a' + 10;
    }
    if (unit >= u'A' && unit <= u'Z') {
        return unit - u'A' + 10;
    }
    // 99 exceeds every accepted base, so any non-digit ends ToLong's digit loop.
    return 99;
}

} // namespace

void WideString::Assign(const char16_t* text)
{
    if (text) {
        m_text.assign(text);
    } else {
        m_text.clear();
    }
}

void WideString::AssignNarrow(const char* text)
{
    m_text.clear();
    AppendNarrow(text);
}

void WideString::Append(const char16_t* text)
{
    if (text) {
        m_text.append(text);
    }
}

void WideString::AppendChar(char16_t unit)
{
    // A zero unit is dropped, so no embedded terminator can cut c_str() short.
    if (unit != 0) {
        m_text.push_back(unit);
    }
}

void WideString::AppendNarrow(const char* text)
{
    for (; text && *text; ++text) {
        // Each byte is read as unsigned, so 0xE9 becomes U+00E9 and is not sign-extended.
        m_text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    }
}

void WideString::Mid(const char16_t* text, int32_t first, int32_t last)
{
    const int32_t length = WideLength(text);
    // Bounds are inclusive. For "012345", (1,3) gives "123", while (3,6) is empty because 6 is
    // past the last index, 5. A first equal to last gives one unit.
    if (first < 0 || first > last || last >= length) {
        m_text.clear();
        return;
    }
    m_text.assign(text + first, static_cast<size_t>(last - first + 1));
}

bool WideString::EqualsNoCase(const char16_t* other) const
{
    // A null other is unequal even when this text is empty.
    return other && CompareNoCase(m_text, std::u16string_view(other)) == 0;
}

char16_t ToLowerChar(char16_t unit)
{
    return LowerTable().Fold(unit);
}

char16_t ToUpperChar(char16_t unit)
{
    return UpperTable().Fold(unit);
}

int CompareNoCase(std::u16string_view a, std::u16string_view b)
{
    const size_t count = std::min(a.size(), b.size());
    // Folded units are compared by numeric value, so the order follows code units, not any
    // collation.
    for (size_t i = 0; i < count; ++i) {
        const char16_t x = ToLowerChar(a[i]);
        const char16_t y = ToLowerChar(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // With an equal common prefix, the shorter text sorts first: "abc" against "ABCD" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareNoCase(const char16_t* a, const char16_t* b)
{
    return CompareNoCase(std::u16string_view(a ? a : u""), std::u16string_view(b ? b : u""));
}

void MakeLower(char16_t* text, int32_t count)
{
    for (int32_t i = 0; text && i < count; ++i) {
        text[i] = ToLowerChar(text[i]);
    }
}

int Compare(const char16_t* a, const char16_t* b)
{
    const std::u16string_view x(a ? a : u"");
    const std::u16string_view y(b ? b : u"");
    const int order = x.compare(y);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int32_t WideLength(const char16_t* text)
{
    return text ? static_cast<int32_t>(std::char_traits<char16_t>::length(text)) : 0;
}

double ToReal(const char16_t* text)
{
    if (!text) {
        return 0.0;
    }
    text = SkipBlanks(text);
    std::string narrow;
    // At most 64 units are passed on, each reduced to its low byte.
    for (int i = 0; i < 64 && text[i]; ++i) {
        narrow.push_back(static_cast<char>(text[i] & 0xFF));
    }
    return ptext::Atof(narrow);
}

int32_t ToLong(const char16_t* text, int base, ToLongStatus* status)
{
    // Base 0 means detect. Base 1, or any base outside 2 to 36, is rejected before the text is
    // read. A null text returns 0 without touching status.
    if (base == 1 || base < 0 || base > 36) {
        if (status) {
            status->invalidBase = true;
        }
        return 0;
    }
    if (!text) {
        return 0;
    }
    const char16_t* p = SkipBlanks(text);
    bool negative = false;
    if (*p == u'-' || *p == u'+') {
        negative = *p == u'-';
        ++p;
    }
    // "0x" counts as a prefix only if a hex digit follows it. With base 0, the prefix selects 16,
    // a leading 0 selects 8 ("017" gives 15), and anything else selects 10. The prefix is skipped
    // only when the base is 16.
    const bool hexPrefix = p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16;
    if (base == 0) {
        base = hexPrefix ? 16 : (p[0] == u'0' ? 8 : 10);
    }
    if (base == 16 && hexPrefix) {
        p += 2;
    }
    int64_t value = 0;
    bool overflow = false;
    // Reading stops at the first unit that is not a digit of the base, so "12abc" in base 10 gives
    // 12.
    for (; *p; ++p) {
        const int digit = DigitValue(*p);
        if (digit >= base) {
            break;
        }
        // Once the value passes 2^31, accumulation stops but digits are still consumed. Before
        // each multiply the value is at most 2^31+1, so the int64 cannot overflow.
        if (!overflow) {
            value = value * base + digit;
            overflow = value > static_cast<int64_t>(INT32_MAX) + 1;
        }
    }
    // Only a negative number may reach 2^31. "-2147483648" gives INT32_MIN without rangeError,
    // while "2147483648" saturates at INT32_MAX and sets it.
    const int64_t limit = negative ? static_cast<int64_t>(INT32_MAX) + 1 : INT32_MAX;
    if (overflow || value > limit) {
        if (status) {
            status->rangeError = true;
        }
        return negative ? INT32_MIN : INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

WideString FromLong(int32_t value)
{
    WideString text;
    text.AppendNarrow(ptext::FormatInt(value).c_str());
    return text;
}

WideString FromReal(double value)
{
    WideString text;
    text.AppendNarrow(ptext::FormatGeneral(value, 6).c_str());
    return text;
}

bool IsAllDigits(const char16_t* text)
{
    if (!text || !*text) {
        return false;
    }
    for (; *text; ++text) {
        if (*text < u'0' || *text > u'9') {
            return false;
        }
    }
    return true;
}

bool IsAlphanumeric(const char16_t* text)
{
    if (!text || !*text) {
        return false;
    }
    for (; *text; ++text) {
        const char16_t c = *text;
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) {
            return false;
        }
    }
    return true;
}

double RoundTo(double value, int decimals)
{
    const double factor = std::pow(10.0, decimals);
    // The bias 1/(1000*factor) is always added, whatever the sign. With 2 decimals, 2.345 scales
    // to about 234.49999 in binary; adding 0.5 and 0.00001 lifts it past 235, giving 2.35. For
    // -2.345, -234.5 - 0.5 + 0.00001 truncates to -234, giving -2.34.
    const double scaled = value * factor + (value < 0 ? -0.5 : 0.5) + 1.0 / (1000.0 * factor);
    return std::trunc(scaled) / factor;
}

} // namespace KelvBarcode
