// The rendering library's two text types.
//
// OxaString is narrow text in code page 1252: the names of the layout format
// and attribute values. OxaWString is wide text in UTF-16 (char16_t): names,
// titles and text content. Each owns one buffer or none: a null text is
// empty, and a few operations keep the difference between null and an
// allocated empty text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class OxaWString;

// Code pages that narrow text may be converted with.
enum class OxaCodePage { Cp1252, Utf8 };

class OxaString {
public:
    OxaString() = default;
    OxaString(const char* text); // NOLINT: implicit on purpose, like a C string
    explicit OxaString(std::string_view text);
    explicit OxaString(const OxaWString& wide);
    OxaString(const OxaString& other) = default;
    OxaString(OxaString&& other) noexcept;
    ~OxaString() = default;

    OxaString& operator=(const char* text);
    OxaString& operator=(const OxaString& other);
    OxaString& operator=(OxaString&& other) noexcept;
    OxaString& operator=(const char16_t* wide);
    OxaString& operator=(std::string_view text);

    // Converts wide text with the given code page: null gives null, an empty
    // text gives an allocated empty text. Characters the code page lacks
    // become '?'.
    bool AssignWide(const char16_t* wide, OxaCodePage page = OxaCodePage::Cp1252);

    void Append(const char* text);
    void Append(const OxaString& text);
    void Append(std::string_view text);
    void AppendChar(char c); // 0 adds nothing

    bool Equals(const char* text) const;
    bool Equals(const OxaString& other) const;
    // ASCII letters folded only: how every tag and attribute name is matched.
    bool EqualsNoCase(const char* text) const;
    bool EqualsNoCase(const OxaString& other) const;
    bool Find(const char* pattern) const;

    void ToLower();
    void ReplaceUnderscores();
    // Removes leading control bytes 1 to 31 (spaces stay). True for a null or
    // empty text; false and no change when the text starts with a byte of 128
    // or more, when nothing was removed, or when nothing would remain.
    bool TrimLeft();
    // Removes trailing white space (bytes 1 to 32); false for null or empty.
    bool TrimRight();
    void Clear();

    static OxaString Concat(const OxaString& a, const OxaString& b);

    bool IsNull() const { return m_null; }
    bool IsEmpty() const { return m_text.empty(); }
    size_t GetLength() const { return m_text.size(); }
    // The text, or null for a null text.
    const char* Get() const { return m_null ? nullptr : m_text.c_str(); }
    // The text, "" for a null text.
    const char* c_str() const { return m_text.c_str(); }
    std::string_view View() const { return m_text; }
    const std::string& Str() const { return m_text; }

private:
    std::string m_text;
    bool m_null = true;
};

class OxaWString {
public:
    OxaWString() = default;
    OxaWString(const char16_t* text); // NOLINT: implicit on purpose
    explicit OxaWString(std::u16string_view text);
    OxaWString(const OxaWString& other) = default;
    OxaWString(OxaWString&& other) noexcept;
    ~OxaWString() = default;

    OxaWString& operator=(const char16_t* text);
    OxaWString& operator=(const OxaWString& other);
    OxaWString& operator=(OxaWString&& other) noexcept;
    OxaWString& operator=(std::u16string_view text);

    // From narrow code page 1252 text; a null or empty source gives null.
    static OxaWString FromNarrow(const char* narrow);
    bool AssignNarrow(const char* narrow);
    bool AssignFromNarrow(const OxaString& narrow) { return AssignNarrow(narrow.Get()); }

    void Append(const char16_t* text);
    void Append(const OxaWString& text);
    void Append(std::u16string_view text);
    void AppendNarrow(const char* narrow);
    void AppendNarrowChar(char c); // 0 adds nothing
    void AppendChar(char16_t c); // 0 adds nothing

    bool Equals(const char16_t* text) const;
    bool Equals(const OxaWString& other) const;
    bool NotEquals(const OxaWString& other) const { return !Equals(other); }
    // Compares with simple upper-case folding (locale-free).
    bool EqualsNoCase(const char16_t* text) const;
    bool EqualsNoCase(const OxaWString& other) const;

    bool IsAllocatedEmpty() const { return !m_null && m_text.empty(); }
    size_t GetLength() const { return m_text.size(); }
    bool IsEmpty() const { return m_text.empty(); }
    bool IsNull() const { return m_null; }

    void MakeUpper();
    void RemoveSoftHyphens();
    void ReplaceChar(char16_t from, char16_t to);
    // Replaces every occurrence of `pattern`; the search goes on after each
    // inserted text. An empty text or pattern changes nothing.
    void ReplaceAll(std::u16string_view pattern, std::u16string_view replacement);
    void DeleteAt(std::ptrdiff_t index);
    void InsertAt(std::ptrdiff_t index, char16_t c);
    void InsertTabAt(std::ptrdiff_t index) { InsertAt(index, u'\t'); }
    // Removes leading '@'; true only when some were removed and text remains.
    bool StripLeadingAt();
    // When shorter than n characters, replaces the text by n zero characters.
    void Reserve(size_t n);
    // The character at the index, or a shared zero outside the text.
    const char16_t* CharAt(std::ptrdiff_t index) const;
    void Clear();

    // Real UTF-8 (characters outside the basic plane as 4 bytes). A null or
    // empty text gives a null result and true.
    bool ToUtf8(OxaString& out) const;
    // Reads UTF-8, and also the older form that wrote a surrogate pair as two
    // 3-byte sequences. Malformed input ends the conversion with false; the
    // text decoded up to there stays.
    bool FromUtf8(const char* utf8);
    bool FromUtf8(std::string_view utf8);
    bool FromUtf8(const OxaString& utf8) { return FromUtf8(utf8.Get()); }

    const char16_t* Get() const { return m_null ? nullptr : m_text.c_str(); }
    const char16_t* c_str() const { return m_text.c_str(); }
    std::u16string_view View() const { return m_text; }
    const std::u16string& Str() const { return m_text; }

private:
    std::u16string m_text;
    bool m_null = true;
};

// Simple upper-case mapping of one UTF-16 unit, the same in every locale:
// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters.
char16_t OxaToUpper(char16_t c);

// The first place in `text` where `key` matches (the text folded with
// OxaToUpper, the key's ASCII letters folded); null for an empty key or no
// match.
const char16_t* OxaFindNoCase(const char16_t* text, const char* key);
