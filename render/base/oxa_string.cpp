/*
 * Implements two owned text types that tell a null text apart from an allocated empty one:
 * OxaString holds narrow bytes and OxaWString holds UTF-16 units, each as a standard string plus
 * an m_null flag. Mutators that store text clear the flag, while Clear, a null source and a
 * moved-from object set it again and release the buffer. Conversions between the two go through
 * the ptext code page and UTF helpers, except FromUtf8, which decodes by hand so that it also
 * accepts surrogate halves written as separate 3-byte sequences. Case folding is ASCII-only for
 * narrow text and uses the fixed mapping of OxaToUpper for wide text.
 */
#include "render/base/oxa_string.h"

#include "platform/text/codepage.h"
#include "platform/text/unicode.h"

#include <cstring>
#include <utility>

namespace {

// Folds only a to z; bytes of 128 and above pass unchanged, so code page 1252 letters such as 0xE4
// and 0xC4 never compare equal here.
char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The length check comes first so the loop can index both views with the same i; a text that is
// only a prefix of the other is never equal.
bool EqualsNoCaseAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// OxaString

OxaString::OxaString(const char* text)
{
    // A null pointer leaves the default state: an empty buffer with m_null true.
    if (text) {
        m_text = text;
        m_null = false;
    }
}

OxaString::OxaString(std::string_view text)
    : m_text(text)
    , m_null(false)
{
}

OxaString::OxaString(const OxaWString& wide)
{
    AssignWide(wide.Get());
}

// Clearing other after the move makes the source a null text with no buffer, not just whatever a
// moved-from std::string holds.
OxaString::OxaString(OxaString&& other) noexcept
    : m_text(std::move(other.m_text))
    , m_null(other.m_null)
{
    other.Clear();
}

// A null pointer turns this into a null text rather than an empty one.
OxaString& OxaString::operator=(const char* text)
{
    if (text) {
        m_text = text; // std::string copes with text pointing into itself
        m_null = false;
    } else {
        Clear();
    }
    return *this;
}

OxaString& OxaString::operator=(const OxaString& other)
{
    if (this != &other) {
        m_text = other.m_text;
        m_null = other.m_null;
    }
    return *this;
}

OxaString& OxaString::operator=(OxaString&& other) noexcept
{
    // The self check matters here: without it other.Clear() would wipe the text just moved into
    // this object.
    if (this != &other) {
        m_text = std::move(other.m_text);
        m_null = other.m_null;
        other.Clear();
    }
    return *this;
}

OxaString& OxaString::operator=(const char16_t* wide)
{
    AssignWide(wide);
    return *this;
}

// Even an empty view marks the text as allocated, unlike assignment from a null pointer.
OxaString& OxaString::operator=(std::string_view text)
{
    m_text.assign(text.data(), text.size());
    m_null = false;
    return *this;
}

// Returns true on every path; the page chooses between UTF-8 encoding and the code page 1252
// conversion, and a non-null empty source gives an allocated empty text.
bool OxaString::AssignWide(const char16_t* wide, OxaCodePage page)
{
    if (!wide) {
        Clear();
        return true;
    }
    const std::u16string_view view(wide);
    m_text = page == OxaCodePage::Utf8 ? ptext::Utf16ToUtf8(view) : ptext::ToCp1252(view);
    m_null = false;
    return true;
}

// A null source adds nothing and keeps a null text null; any non-null source, even "", reaches
// Append(std::string_view) and so makes this text allocated.
void OxaString::Append(const char* text)
{
    if (text) {
        Append(std::string_view(text));
    }
}

void OxaString::Append(const OxaString& text)
{
    if (!text.IsNull()) {
        Append(text.View());
    }
}

void OxaString::Append(std::string_view text)
{
    m_text.append(text.data(), text.size());
    m_null = false;
}

// A zero byte is skipped so the text never holds a terminator that would cut c_str() short; the
// null state is kept as well.
void OxaString::AppendChar(char c)
{
    if (c != 0) {
        m_text.push_back(c);
        m_null = false;
    }
}

bool OxaString::Equals(const char* text) const
{
    // Null matches only null: when either side is null the result is true just when both are, so
    // an allocated empty text never equals a null one.
    if (!text || m_null) {
        return !text && m_null;
    }
    return m_text == text;
}

bool OxaString::Equals(const OxaString& other) const
{
    if (m_null || other.m_null) {
        return m_null && other.m_null;
    }
    return m_text == other.m_text;
}

bool OxaString::EqualsNoCase(const char* text) const
{
    if (!text || m_null) {
        return !text && m_null;
    }
    return EqualsNoCaseAscii(m_text, text);
}

bool OxaString::EqualsNoCase(const OxaString& other) const
{
    if (m_null || other.m_null) {
        return m_null && other.m_null;
    }
    return EqualsNoCaseAscii(m_text, other.m_text);
}

// A null text or pattern is never found; an empty pattern in a non-null text is found, since
// std::string::find returns 0 for it.
bool OxaString::Find(const char* pattern) const
{
    if (m_null || !pattern) {
        return false;
    }
    return m_text.find(pattern) != std::string::npos;
}

// ASCII letters only; code page 1252 letters above 127 and the null flag are left as they are.
void OxaString::ToLower()
{
    for (char& c : m_text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

void OxaString::ReplaceUnderscores()
{
    for (char& c : m_text) {
        if (c == '_') {
            c = ' ';
        }
    }
}

// An empty text, which covers a null one, returns true at once, and a first byte of 128 or more
// stops before counting. Otherwise n counts the run of bytes 1 to 31: for "\t\x01text" n is 2 and
// "text" remains, while for "\t\t" n reaches the size and the text is kept.
bool OxaString::TrimLeft()
{
    if (m_text.empty()) {
        return true;
    }
    if (static_cast<unsigned char>(m_text[0]) >= 128) {
        return false;
    }
    size_t n = 0;
    while (n < m_text.size() && static_cast<unsigned char>(m_text[n]) >= 1
        && static_cast<unsigned char>(m_text[n]) <= 31) {
        ++n;
    }
    if (n == 0 || n == m_text.size()) {
        return false;
    }
    m_text.erase(0, n);
    return true;
}

bool OxaString::TrimRight()
{
    if (m_text.empty()) {
        return false;
    }
    // Only white space and control bytes: letters of code page 1252 above
    // 127 ("é", "ß") are text and stay.
    size_t end = m_text.size();
    // Bytes 0 to 32 are cut, so zero bytes go along with spaces; "   " shrinks to an empty text
    // that stays non-null, and the result is true even when nothing was removed.
    while (end > 0 && static_cast<unsigned char>(m_text[end - 1]) <= 32) {
        --end;
    }
    m_text.resize(end);
    return true;
}

void OxaString::Clear()
{
    m_text.clear();
    // shrink_to_fit asks the string to give up its storage, so a cleared text usually holds no
    // allocation; the standard makes this a non-binding request.
    m_text.shrink_to_fit();
    m_null = true;
}

// The result is null only when both inputs are null: the copy keeps the flag of a, and appending a
// null b changes nothing.
OxaString OxaString::Concat(const OxaString& a, const OxaString& b)
{
    OxaString result(a);
    result.Append(b);
    return result;
}

// ---------------------------------------------------------------------------
// OxaWString

OxaWString::OxaWString(const char16_t* text)
{
    if (text) {
        m_text = text;
        m_null = false;
    }
}

OxaWString::OxaWString(std::u16string_view text)
    : m_text(text)
    , m_null(false)
{
}

OxaWString::OxaWString(OxaWString&& other) noexcept
    : m_text(std::move(other.m_text))
    , m_null(other.m_null)
{
    other.Clear();
}

OxaWString& OxaWString::operator=(const char16_t* text)
{
    if (text) {
        m_text = text;
        m_null = false;
    } else {
        Clear();
    }
    return *this;
}

OxaWString& OxaWString::operator=(const OxaWString& other)
{
    if (this != &other) {
        m_text = other.m_text;
        m_null = other.m_null;
    }
    return *this;
}

OxaWString& OxaWString::operator=(OxaWString&& other) noexcept
{
    if (this != &other) {
        m_text = std::move(other.m_text);
        m_null = other.m_null;
        other.Clear();
    }
    return *this;
}

OxaWString& OxaWString::operator=(std::u16string_view text)
{
    m_text.assign(text.data(), text.size());
    m_null = false;
    return *this;
}

OxaWString OxaWString::FromNarrow(const char* narrow)
{
    OxaWString result;
    result.AssignNarrow(narrow);
    return result;
}

bool OxaWString::AssignNarrow(const char* narrow)
{
    // Unlike OxaString::AssignWide, an empty source gives a null text here, not an allocated empty
    // one.
    if (!narrow || !*narrow) {
        Clear();
        return true;
    }
    m_text = ptext::FromCp1252(narrow);
    m_null = false;
    return true;
}

void OxaWString::Append(const char16_t* text)
{
    if (text) {
        Append(std::u16string_view(text));
    }
}

void OxaWString::Append(const OxaWString& text)
{
    if (!text.IsNull()) {
        Append(text.View());
    }
}

void OxaWString::Append(std::u16string_view text)
{
    m_text.append(text.data(), text.size());
    m_null = false;
}

void OxaWString::AppendNarrow(const char* narrow)
{
    if (narrow) {
        Append(ptext::FromCp1252(narrow));
    }
}

void OxaWString::AppendNarrowChar(char c)
{
    if (c != 0) {
        // The byte is widened as unsigned before the code page 1252 lookup, so a high byte such as
        // 0x9C maps to its table entry, U+0153.
        AppendChar(ptext::DecodeCodePageByte(static_cast<unsigned char>(c), ptext::CodePage::Cp1252));
    }
}

void OxaWString::AppendChar(char16_t c)
{
    if (c != 0) {
        m_text.push_back(c);
        m_null = false;
    }
}

bool OxaWString::Equals(const char16_t* text) const
{
    if (!text || m_null) {
        return !text && m_null;
    }
    return m_text == text;
}

bool OxaWString::Equals(const OxaWString& other) const
{
    if (m_null || other.m_null) {
        return m_null && other.m_null;
    }
    return m_text == other.m_text;
}

namespace {

// Equal units skip OxaToUpper and only differing units are folded, so U+00C4 and U+00E4 match
// because 0xE4 folds to 0xC4.
bool EqualsNoCaseWide(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && OxaToUpper(a[i]) != OxaToUpper(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

bool OxaWString::EqualsNoCase(const char16_t* text) const
{
    if (!text || m_null) {
        return !text && m_null;
    }
    return EqualsNoCaseWide(m_text, text);
}

bool OxaWString::EqualsNoCase(const OxaWString& other) const
{
    if (m_null || other.m_null) {
        return m_null && other.m_null;
    }
    return EqualsNoCaseWide(m_text, other.m_text);
}

// Each unit is mapped on its own, so a letter with no single-unit upper case, such as U+00DF,
// stays unchanged.
void OxaWString::MakeUpper()
{
    for (char16_t& c : m_text) {
        c = OxaToUpper(c);
    }
}

void OxaWString::RemoveSoftHyphens()
{
    // std::erase from C++20 removes every U+00AD in a single pass.
    std::erase(m_text, u'\u00AD');
}

void OxaWString::ReplaceChar(char16_t from, char16_t to)
{
    for (char16_t& c : m_text) {
        if (c == from) {
            c = to;
        }
    }
}

// Builds a new string and moves pos past each match in the old text, so inserted replacements are
// never searched: "aaa" with "a" to "aa" hits at 0, 1 and 2 and gives "aaaaaa". The null flag is
// not changed.
void OxaWString::ReplaceAll(std::u16string_view pattern, std::u16string_view replacement)
{
    if (m_text.empty() || pattern.empty()) {
        return;
    }
    std::u16string result;
    size_t pos = 0;
    for (;;) {
        const size_t hit = m_text.find(pattern, pos);
        if (hit == std::u16string::npos) {
            break;
        }
        result.append(m_text, pos, hit - pos);
        result.append(replacement);
        pos = hit + pattern.size();
    }
    result.append(m_text, pos, std::u16string::npos);
    m_text = std::move(result);
}

void OxaWString::DeleteAt(std::ptrdiff_t index)
{
    // A negative index clamps to 0 and removes the first unit; an index at or past the end removes
    // nothing.
    const size_t at = index < 0 ? 0 : static_cast<size_t>(index);
    if (at < m_text.size()) {
        m_text.erase(at, 1);
    }
}

void OxaWString::InsertAt(std::ptrdiff_t index, char16_t c)
{
    // The index is clamped to 0 and to the length, so every call inserts, even into a null text,
    // which then becomes an allocated one-unit text.
    size_t at = index < 0 ? 0 : static_cast<size_t>(index);
    if (at > m_text.size()) {
        at = m_text.size();
    }
    m_text.insert(m_text.begin() + static_cast<std::ptrdiff_t>(at), c);
    m_null = false;
}

// A null text returns false; "@@x" loses both '@' and returns true, while "@@" would become empty
// and so is kept with false.
bool OxaWString::StripLeadingAt()
{
    if (m_null) {
        return false;
    }
    size_t n = 0;
    while (n < m_text.size() && m_text[n] == u'@') {
        ++n;
    }
    if (n == 0 || n == m_text.size()) {
        return false;
    }
    m_text.erase(0, n);
    return true;
}

// Not a capacity reservation: a shorter text is overwritten by n zero units and its content is
// lost, while a text of n units or more is untouched. GetLength then reports n though c_str()
// reads as empty.
void OxaWString::Reserve(size_t n)
{
    if (m_text.size() < n) {
        m_text.assign(n, u'\0');
        m_null = false;
    }
}

const char16_t* OxaWString::CharAt(std::ptrdiff_t index) const
{
    // kZero is static, so the pointer returned outside the text stays valid; a pointer into m_text
    // is valid only until the text is next changed.
    static const char16_t kZero = 0;
    if (m_null || index < 0 || static_cast<size_t>(index) >= m_text.size()) {
        return &kZero;
    }
    return m_text.data() + index;
}

void OxaWString::Clear()
{
    m_text.clear();
    m_text.shrink_to_fit();
    m_null = true;
}

bool OxaWString::ToUtf8(OxaString& out) const
{
    // A null and an empty text both take this branch and make out null; otherwise out receives the
    // UTF-8 bytes and becomes non-null.
    if (m_text.empty()) {
        out.Clear();
        return true;
    }
    out = std::string_view(ptext::Utf16ToUtf8(m_text));
    return true;
}

bool OxaWString::FromUtf8(const char* utf8)
{
    if (!utf8) {
        Clear();
        return true;
    }
    return FromUtf8(std::string_view(utf8));
}

bool OxaWString::FromUtf8(std::string_view utf8)
{
    // Clearing first means the previous content is lost even when decoding fails.
    Clear();
    if (utf8.empty()) {
        return true;
    }
    std::u16string out;
    out.reserve(utf8.size());
    // pending gathers the code point bits and missing counts the continuation bytes still due; a
    // lead byte sets both, and each continuation byte shifts in six more bits.
    uint32_t pending = 0;
    int missing = 0;
    bool ok = true;
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            // An ASCII byte inside an unfinished sequence is malformed.
            if (missing > 0) {
                ok = false;
                break;
            }
            out.push_back(b);
        } else if ((b & 0xC0) == 0x80) {
            if (missing == 0) {
                ok = false;
                break;
            }
            pending = (pending << 6) | (b & 0x3F);
            if (--missing == 0) {
                // For "\xED\xA0\xBD", 0xED sets pending to 0xD and missing to 2, then 0xA0 gives
                // 0x360 and 0xBD gives 0xD83D, which is below 0x10000 and pushed as it is;
                // "\xED\xB8\x80" then gives 0xDE00, and the two units together form U+1F600.
                if (pending < 0x10000) {
                    // A 3-byte surrogate half is the older writers' form of a
                    // pair: kept as the unit it encodes.
                    out.push_back(static_cast<char16_t>(pending));
                } else if (pending <= 0x10FFFF) {
                    // Values from 0x10000 to 0x10FFFF come from 4-byte sequences and are written
                    // as a surrogate pair.
                    ptext::AppendUtf16(out, pending);
                } else {
                    ok = false;
                    break;
                }
            }
        } else if (missing > 0) {
            // A new lead byte while continuation bytes are still due is malformed.
            ok = false;
            break;
        } else if ((b & 0xE0) == 0xC0) {
            pending = b & 0x1F;
            missing = 1;
        } else if ((b & 0xF0) == 0xE0) {
            pending = b & 0x0F;
            missing = 2;
        } else if ((b & 0xF8) == 0xF0) {
            pending = b & 0x07;
            missing = 3;
        } else {
            // Bytes 0xF8 to 0xFF start no sequence and end the conversion.
            ok = false;
            break;
        }
    }
    // An unfinished character at the end is dropped.
    if (!out.empty()) {
        // Decoded text is kept whether or not decoding succeeded. With nothing decoded, success
        // gives a null text and failure an allocated empty one, so "\x80" leaves IsEmpty true and
        // IsNull false.
        m_text = std::move(out);
        m_null = false;
    } else if (ok) {
        Clear();
    } else {
        m_text.clear();
        m_null = false;
    }
    return ok;
}

// ---------------------------------------------------------------------------

char16_t OxaToUpper(char16_t c)
{
    if (c < 0x80) {
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    }
    // Latin-1 lower-case letters sit 32 above their upper case, with 0xF7 left out; 0xDF lies
    // below the range and stays unchanged.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return static_cast<char16_t>(c - 32);
    }
    // 0xFF and 0xB5 map to upper cases outside Latin-1, at 0x178 and 0x39C.
    if (c == 0xFF) {
        return 0x178;
    }
    if (c == 0xB5) {
        return 0x39C;
    }
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A: pairs of upper and lower case, even then odd,
        // except where the alternation shifts by one.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            // In 0x139 to 0x148 and 0x179 to 0x17E the upper case is odd: 0x13A becomes 0x139, and
            // 0x139 stays.
            return (c & 1) == 0 ? static_cast<char16_t>(c - 1) : c;
        }
        if (c == 0x131) {
            return u'I';
        }
        if (c == 0x17F) {
            return u'S';
        }
        if (c == 0x138 || c == 0x149) {
            return c;
        }
        // Elsewhere in the block the upper case is even: 0x161 becomes 0x160.
        return (c & 1) == 1 ? static_cast<char16_t>(c - 1) : c;
    }
    // Greek lower case sits 32 above upper case; 0x3C2 is left out because it maps to 0x3A3
    // instead.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) {
        return static_cast<char16_t>(c - 32);
    }
    if (c == 0x3C2) {
        return 0x3A3;
    }
    // Four units whose upper cases lie at no fixed distance, looked up in kTonos by their offset
    // from 0x3AC.
    if (c >= 0x3AC && c <= 0x3AF) {
        static const char16_t kTonos[] = {0x386, 0x388, 0x389, 0x38A};
        return kTonos[c - 0x3AC];
    }
    if (c >= 0x430 && c <= 0x44F) {
        return static_cast<char16_t>(c - 32);
    }
    // 0x450 to 0x45F sit 80 above their upper case: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F) {
        return static_cast<char16_t>(c - 80);
    }
    return c;
}

// Each key byte is folded with AsciiUpper and widened through unsigned char, then compared with
// the text unit folded by OxaToUpper. A non-ASCII key byte stays unfolded, so 0xE9 never matches
// text U+00E9, which folds to 0xC9. The p[i] test ends an attempt at the end of the text, and
// start positions are tried in order, so the first hit is returned.
const char16_t* OxaFindNoCase(const char16_t* text, const char* key)
{
    if (!text || !key || !*key) {
        return nullptr;
    }
    const size_t keyLength = std::strlen(key);
    for (const char16_t* p = text; *p; ++p) {
        size_t i = 0;
        while (i < keyLength && p[i]
            && OxaToUpper(p[i]) == static_cast<char16_t>(static_cast<unsigned char>(AsciiUpper(key[i])))) {
            ++i;
        }
        if (i == keyLength) {
            return p;
        }
    }
    return nullptr;
}
