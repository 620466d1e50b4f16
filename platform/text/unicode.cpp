/*
 * Converts between UTF-8 and UTF-16 without ever failing. DecodeOne reads one UTF-8 sequence and
 * advances a cursor. The converters run it over the input, or NextCodePoint for UTF-16, and pass
 * each code point to AppendUtf8 or AppendUtf16. A malformed sequence, an out-of-range value or an
 * unpaired surrogate becomes U+FFFD. Only Utf8ToUtf16 joins a surrogate pair that arrives as two
 * 3-byte sequences. IsValidUtf8 reuses the same decoder and rejects any surrogate and any
 * replacement it did not find spelt out.
 */
#include "platform/text/unicode.h"

namespace ptext {

namespace {

bool IsHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Decodes one sequence at bytes[pos]; advances pos past what it consumed.
// Surrogate code points from 3-byte sequences are returned as they are; the
// caller pairs them.
char32_t DecodeOne(std::string_view bytes, size_t& pos)
{
    // Each byte is read as unsigned char so that comparisons with 0x80 and up hold whether char is
    // signed or not.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // Leads C0 and C1 are left out because they could only start an overlong two-byte form of
    // ASCII; leads above F4 could only reach past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return kReplacementChar;
    }
    size_t i = pos + 1;
    for (int k = 1; k < length; ++k, ++i) {
        if (i >= bytes.size() || (byte(i) & 0xC0) != 0x80) {
            // Truncated: consume what was valid so far, so the next byte is
            // read again as a lead byte.
            pos = i;
            return kReplacementChar;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    pos = i;
    // The minimum catches overlong forms the lead alone cannot rule out. E0 80 AF decodes to 0x2F,
    // below 0x800, and F4 90 80 80 decodes to 0x110000; each becomes one U+FFFD for all of its
    // bytes.
    if (cp < minimum || cp > 0x10FFFF) {
        return kReplacementChar;
    }
    return cp;
}

} // namespace

bool IsAsciiSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // A value no UTF-8 can spell is written as U+FFFD, so the output always decodes again.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacementChar;
    }
    // The thresholds pick the sequence length: U+20AC is below 0x10000, so it becomes the three
    // bytes E2 82 AC.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacementChar;
    }
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // U+1D11E gives 0xD11E after the subtraction; its top ten bits 0x34 make D834, and its low
        // ten bits 0x11E make DD1E.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

char32_t NextCodePoint(std::u16string_view utf16, size_t& pos)
{
    // Precondition: pos < utf16.size(). A high surrogate is paired only when the next unit is a
    // low one; otherwise just the high unit is consumed.
    const char32_t unit = utf16[pos++];
    if (IsHighSurrogate(unit)) {
        if (pos < utf16.size() && IsLowSurrogate(utf16[pos])) {
            const char32_t low = utf16[pos++];
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        return kReplacementChar;
    }
    if (IsLowSurrogate(unit)) {
        return kReplacementChar;
    }
    return unit;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // No sequence yields more UTF-16 units than it has bytes, so this capacity is never outgrown.
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = DecodeOne(utf8, pos);
        if (IsHighSurrogate(cp)) {
            // A pair written as two 3-byte sequences.
            size_t next = pos;
            if (next < utf8.size()) {
                const char32_t low = DecodeOne(utf8, next);
                if (IsLowSurrogate(low)) {
                    // The two surrogates are copied as they are; that is the same pair AppendUtf16
                    // would write for the joined code point.
                    out += static_cast<char16_t>(cp);
                    out += static_cast<char16_t>(low);
                    pos = next;
                    continue;
                }
            }
            out += kReplacementChar;
        } else if (IsLowSurrogate(cp)) {
            out += kReplacementChar;
        } else {
            AppendUtf16(out, cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size() + utf16.size() / 2);
    size_t pos = 0;
    while (pos < utf16.size()) {
        AppendUtf8(out, NextCodePoint(utf16, pos));
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    size_t pos = 0;
    while (pos < bytes.size()) {
        // The start of the sequence is kept so that its own bytes can be compared below.
        const size_t start = pos;
        const char32_t cp = DecodeOne(bytes, pos);
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            return false;
        }
        // A decoded U+FFFD is valid only when the input spelt it out.
        if (cp == kReplacementChar && bytes.substr(start, pos - start) != "\xEF\xBF\xBD") {
            return false;
        }
    }
    return true;
}

std::u16string AsciiToUtf16(std::string_view ascii)
{
    std::u16string out;
    out.reserve(ascii.size());
    for (const char c : ascii) {
        // Each byte is widened as it is, so bytes from 0x80 up become U+0080 to U+00FF rather than
        // being decoded as UTF-8.
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    return out;
}

} // namespace ptext
