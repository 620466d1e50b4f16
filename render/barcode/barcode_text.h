// The barcode library's wide text and its text functions.
//
// WideString owns one UTF-16 text; the empty text and "no text" are the
// same. Case folding uses the library's own tables (Latin-1, Latin
// Extended-A, Greek and Cyrillic), never the process locale, so a German
// or Turkish desktop folds exactly as any other. Numbers are read and
// written through platform/text, never through the C locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace KelvBarcode {

class WideString {
public:
    WideString() = default;
    WideString(const char16_t* text) { Assign(text); }
    WideString(std::u16string_view text)
        : m_text(text)
    {
    }

    // Replaces the text by a copy; null gives the empty text.
    void Assign(const char16_t* text);
    // Replaces the text by narrow bytes, each becoming the unit of its value.
    void AssignNarrow(const char* text);
    // Appends a text; null or empty changes nothing.
    void Append(const char16_t* text);
    void Append(std::u16string_view text) { m_text.append(text); }
    // Appends one unit; the zero unit changes nothing.
    void AppendChar(char16_t unit);
    void AppendNarrow(const char* text);
    // Units first to last inclusive of the text; the empty text when first
    // is negative, after last, or last lies outside the text.
    void Mid(const char16_t* text, int32_t first, int32_t last);
    // Both texts equal ignoring case.
    bool EqualsNoCase(const char16_t* other) const;

    int32_t Length() const { return static_cast<int32_t>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    const char16_t* c_str() const { return m_text.c_str(); }
    std::u16string_view View() const { return m_text; }
    const std::u16string& Str() const { return m_text; }
    char16_t operator[](int32_t index) const { return m_text[static_cast<size_t>(index)]; }
    bool operator==(const WideString& other) const = default;
    bool operator==(std::u16string_view other) const { return m_text == other; }
    bool operator==(const char16_t* other) const { return m_text == std::u16string_view(other ? other : u""); }

private:
    std::u16string m_text;
};

// One unit folded through the library's tables (unchanged without entry).
char16_t ToLowerChar(char16_t unit);
char16_t ToUpperChar(char16_t unit);
// 0 when both texts are equal after folding each unit to lower case;
// otherwise the sign of the first difference. Null reads as empty.
int CompareNoCase(const char16_t* a, const char16_t* b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
// Folds the first count units of the text to lower case in place.
void MakeLower(char16_t* text, int32_t count);
// Ordinal comparison: -1, 0 or 1.
int Compare(const char16_t* a, const char16_t* b);
// Length in units of a zero-terminated text, 0 for null.
int32_t WideLength(const char16_t* text);

// Leading white space (tab, line feed, vertical tab, form feed, carriage
// return, space, no-break space) skipped, at most 64 units read as a
// decimal real with a point.
double ToReal(const char16_t* text);
// The C library's strtol over UTF-16 with base 0 or 2 to 36; saturates at
// the 32-bit range (rangeError set); an invalid base gives 0 and sets
// invalidBase.
struct ToLongStatus {
    bool rangeError = false;
    bool invalidBase = false;
};
int32_t ToLong(const char16_t* text, int base, ToLongStatus* status = nullptr);
WideString FromLong(int32_t value);
// "%1.6g" of a real.
WideString FromReal(double value);
// A non-empty text of only "0" to "9" (of only A-Z, a-z and digits).
bool IsAllDigits(const char16_t* text);
bool IsAlphanumeric(const char16_t* text);
// Rounds to n decimals, half away from zero with a small bias upward.
double RoundTo(double value, int decimals);

} // namespace KelvBarcode
