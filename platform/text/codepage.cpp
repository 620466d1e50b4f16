#include "platform/text/codepage.h"

#include "platform/text/unicode.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ptext {

namespace {

#include "platform/text/codepage_tables.inc"

const char16_t* HighHalf(CodePage page)
{
    switch (page) {
    case CodePage::Cp437:
        return kCp437High;
    case CodePage::Cp850:
        return kCp850High;
    case CodePage::Cp1252:
        break;
    }
    return kCp1252High;
}

// Reverse table: the upper half's characters sorted, with their bytes.
struct ReverseTable {
    std::array<std::pair<char16_t, unsigned char>, 128> entries;

    explicit ReverseTable(const char16_t* high)
    {
        for (int i = 0; i < 128; ++i) {
            entries[i] = {high[i], static_cast<unsigned char>(0x80 + i)};
        }
        std::sort(entries.begin(), entries.end());
    }

    bool Find(char16_t c, unsigned char& byte) const
    {
        const auto it = std::lower_bound(entries.begin(), entries.end(),
                                         std::pair<char16_t, unsigned char>{c, 0});
        if (it == entries.end() || it->first != c) {
            return false;
        }
        byte = it->second;
        return true;
    }
};

const ReverseTable& Reverse(CodePage page)
{
    static const ReverseTable cp1252(kCp1252High);
    static const ReverseTable cp437(kCp437High);
    static const ReverseTable cp850(kCp850High);
    switch (page) {
    case CodePage::Cp437:
        return cp437;
    case CodePage::Cp850:
        return cp850;
    case CodePage::Cp1252:
        break;
    }
    return cp1252;
}

}  // namespace

char16_t DecodeCodePageByte(unsigned char byte, CodePage page)
{
    return byte < 0x80 ? byte : HighHalf(page)[byte - 0x80];
}

std::u16string DecodeCodePage(std::string_view bytes, CodePage page)
{
    const char16_t* high = HighHalf(page);
    std::u16string out;
    out.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out[i] = byte < 0x80 ? byte : high[byte - 0x80];
    }
    return out;
}

std::string EncodeCodePage(std::u16string_view text, CodePage page, char replacement, bool* lossless)
{
    const ReverseTable& reverse = Reverse(page);
    bool exact = true;
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        const char32_t cp = NextCodePoint(text, pos);
        unsigned char byte = 0;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (pos - start == 1 && text[start] == cp && reverse.Find(static_cast<char16_t>(cp), byte)) {
            out += static_cast<char>(byte);
        } else {
            out += replacement;
            exact = false;
        }
    }
    if (lossless) {
        *lossless = exact;
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes)
{
    return Utf16ToUtf8(DecodeCodePage(bytes, CodePage::Cp1252));
}

std::string Utf8ToCp1252(std::string_view utf8)
{
    return EncodeCodePage(Utf8ToUtf16(utf8), CodePage::Cp1252);
}

}  // namespace ptext
