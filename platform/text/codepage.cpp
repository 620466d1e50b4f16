/*
 * Converts between UTF-16 text and code pages. Pages 1252, 437 and 850 use 128-entry upper-half
 * tables, and any other Windows page number goes through iconv with UTF-16LE on the other side. In
 * every table page, bytes below 0x80 pass through as ASCII. Decoding indexes the upper-half table
 * directly, while encoding searches a sorted reverse copy built once per page. The numbered entry
 * points try a table page first, then 65001 as UTF-8, then iconv. Converter drives iconv so that a
 * bad sequence is skipped and replaced, and conversion goes on.
 */
#include "platform/text/codepage.h"

#include "platform/text/unicode.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <utility>

namespace ptext {

namespace {

#include "platform/text/codepage_tables.inc"

// Any enum value other than the two listed falls through to the 1252 table, so the result is never
// null.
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
    // Holds one entry for each upper-half byte 0x80–0xFF, ordered by character once the
    // constructor has sorted it.
    std::array<std::pair<char16_t, unsigned char>, 128> entries;

    explicit ReverseTable(const char16_t* high)
    {
        for (int i = 0; i < 128; ++i) {
            entries[i] = {high[i], static_cast<unsigned char>(0x80 + i)};
        }
        // Pairs sort by character, then by byte. Where a table maps two bytes to one character,
        // Find returns the lower byte.
        std::sort(entries.begin(), entries.end());
    }

    bool Find(char16_t c, unsigned char& byte) const
    {
        // Probe byte 0 is below every stored byte, since all are 0x80 or more. lower_bound
        // therefore lands on the first entry for c, if there is one.
        const auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<char16_t, unsigned char> {c, 0});
        if (it == entries.end() || it->first != c) {
            return false;
        }
        byte = it->second;
        return true;
    }
};

const ReverseTable& Reverse(CodePage page)
{
    // Function-local statics: all three tables are built on the first call, whichever page is
    // asked for, and reused afterwards.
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

} // namespace

char16_t DecodeCodePageByte(unsigned char byte, CodePage page)
{
    // Bytes 0x00–0x7F are their own character; 0x80 reads table entry 0 and 0xFF reads entry 127.
    return byte < 0x80 ? byte : HighHalf(page)[byte - 0x80];
}

std::u16string DecodeCodePage(std::string_view bytes, CodePage page)
{
    const char16_t* high = HighHalf(page);
    std::u16string out;
    // Sized rather than reserved: there is one output unit per input byte, and the loop fills
    // every slot by index.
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
        // NextCodePoint moves pos past one or two units, and start keeps where this character
        // began.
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

namespace {

constexpr uint32_t kUtf8Page = 65001;

// The pages with tables of our own.
std::optional<CodePage> TablePage(uint32_t codePage)
{
    // Only these three numbers use the tables here; 65001 and every other number are handled by
    // the callers.
    switch (codePage) {
    case 1252:
        return CodePage::Cp1252;
    case 437:
        return CodePage::Cp437;
    case 850:
        return CodePage::Cp850;
    default:
        return std::nullopt;
    }
}

// iconv's name of a Windows code page number: "CP<number>" but for the pages
// Windows numbers apart from their names.
std::string IconvName(uint32_t codePage)
{
    static const std::pair<uint32_t, const char*> kNamed[] = {
        {20127, "ASCII"},
        {20866, "KOI8-R"},
        {21866, "KOI8-U"},
        {28591, "ISO-8859-1"},
        {28592, "ISO-8859-2"},
        {28593, "ISO-8859-3"},
        {28594, "ISO-8859-4"},
        {28595, "ISO-8859-5"},
        {28596, "ISO-8859-6"},
        {28597, "ISO-8859-7"},
        {28598, "ISO-8859-8"},
        {28599, "ISO-8859-9"},
        {28603, "ISO-8859-13"},
        {28605, "ISO-8859-15"},
        {51932, "EUC-JP"},
        {51949, "EUC-KR"},
        {54936, "GB18030"},
        {10000, "MACINTOSH"},
    };
    for (const auto& [number, name] : kNamed) {
        if (number == codePage) {
            return name;
        }
    }
    // For example, 1250 gives "CP1250", while 28592 is found in the list and gives "ISO-8859-2".
    return "CP" + std::to_string(codePage);
}

// One iconv conversion, closed when it goes.
class Converter {
public:
    // iconv_open returns (iconv_t)-1 when it cannot open the pair; Ok reports that, and callers
    // check it before Run.
    Converter(const std::string& to, const std::string& from)
        : m_cd(::iconv_open(to.c_str(), from.c_str()))
    {
    }
    ~Converter()
    {
        if (Ok()) {
            ::iconv_close(m_cd);
        }
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; at a sequence it cannot convert, `skip` tells how
    // many bytes to pass over and `replace` is called. Output goes to `sink`.
    template <typename Skip, typename Replace, typename Sink>
    void Run(std::string_view in, Skip skip, Replace replace, Sink sink)
    {
        char* next = const_cast<char*>(in.data());
        size_t left = in.size();
        char buffer[1024];
        while (left > 0) {
            char* out = buffer;
            size_t room = sizeof buffer;
            // iconv converts as much as fits in the 1024-byte buffer, moving next and left past
            // what it read.
            const size_t result = ::iconv(m_cd, &next, &left, &out, &room);
            // errno is read at once, before sink runs and could change it.
            const int error = errno;
            // Output written before a stop is kept, even when iconv failed.
            sink(buffer, static_cast<size_t>(out - buffer));
            // E2BIG only means the buffer filled, so the next pass continues from next. A
            // successful call has consumed all input, which ends the loop.
            if (result != static_cast<size_t>(-1) || error == E2BIG) {
                continue;
            }
            // EILSEQ, or EINVAL for a sequence cut off at the end.
            const size_t count = std::min(left, skip(next, left));
            // count is clamped to left so a skip never runs past the end. Both skip functions in
            // this file return at least one, so every failure moves forward.
            next += count;
            left -= count;
            // The replacement comes first; the reset below then clears any shift state the failed
            // sequence left.
            replace();
            ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        // The shift state back to its start (stateful pages such as ISO-2022).
        char* out = buffer;
        // This also runs for empty input, so a stateful page can always emit its closing shift
        // sequence.
        size_t room = sizeof buffer;
        ::iconv(m_cd, nullptr, nullptr, &out, &room);
        sink(buffer, static_cast<size_t>(out - buffer));
    }

private:
    iconv_t m_cd;
};

} // namespace

std::optional<std::u16string> DecodeCodePage(uint32_t codePage, std::string_view bytes)
{
    if (const std::optional<CodePage> page = TablePage(codePage)) {
        return DecodeCodePage(bytes, *page);
    }
    if (codePage == kUtf8Page) {
        return Utf8ToUtf16(bytes);
    }
    // iconv writes UTF-16LE, so the sink assembles each unit low byte first, whatever the host
    // order.
    Converter converter("UTF-16LE", IconvName(codePage));
    if (!converter.Ok()) {
        return std::nullopt;
    }
    std::u16string text;
    text.reserve(bytes.size());
    // Each undecodable byte is skipped alone and becomes one kReplacementChar. In page 932,
    // "\x93\xFA\x96" decodes to one character, and the cut-off lead byte gives one replacement.
    converter.Run(
        bytes, [](const char*, size_t) { return size_t(1); }, [&] { text += kReplacementChar; },
        [&](const char* utf16, size_t size) {
            // i + 1 < size leaves out a lone trailing byte instead of reading past the buffer.
            for (size_t i = 0; i + 1 < size; i += 2) {
                text += static_cast<char16_t>(
                    static_cast<unsigned char>(utf16[i]) | (static_cast<unsigned char>(utf16[i + 1]) << 8));
            }
        });
    return text;
}

std::optional<std::string> EncodeCodePage(uint32_t codePage, std::u16string_view text, char replacement, bool* lossless)
{
    if (const std::optional<CodePage> page = TablePage(codePage)) {
        return EncodeCodePage(text, *page, replacement, lossless);
    }
    if (codePage == kUtf8Page) {
        std::string utf8 = Utf16ToUtf8(text);
        // The round trip differs from text only where conversion changed something: u"a\xDC00"
        // comes out as "a\xEF\xBF\xBD" and reports loss.
        if (lossless) {
            *lossless = Utf8ToUtf16(utf8) == text;
        }
        return utf8;
    }
    Converter converter(IconvName(codePage), "UTF-16LE");
    if (!converter.Ok()) {
        return std::nullopt;
    }
    std::string utf16;
    utf16.reserve(text.size() * 2);
    // Serialised by hand as UTF-16LE, matching the name given to iconv_open.
    for (const char16_t unit : text) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    std::string out;
    bool exact = true;
    converter.Run(
        utf16,
        [](const char* at, size_t left) {
            // A character the page lacks: a surrogate pair is passed over whole.
            auto unit = [&](size_t i) {
                return i + 1 < left ? static_cast<char16_t>(
                           static_cast<unsigned char>(at[i]) | (static_cast<unsigned char>(at[i + 1]) << 8))
                                    : char16_t(0);
            };
            // A high surrogate followed by a low one is one missing character, so four bytes are
            // skipped for one replacement. Anything else, an unpaired surrogate included, skips
            // one two-byte unit. unit returns 0 past the end, which fails both range tests.
            const bool pair = unit(0) >= 0xD800 && unit(0) < 0xDC00 && unit(2) >= 0xDC00 && unit(2) < 0xE000;
            return pair ? size_t(4) : size_t(2);
        },
        [&] {
            out += replacement;
            exact = false;
        },
        [&](const char* bytes, size_t size) { out.append(bytes, size); });
    if (lossless) {
        *lossless = exact;
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes)
{
    // Byte 0xE9 becomes unit U+00E9, which is then written as "\xC3\xA9".
    return Utf16ToUtf8(DecodeCodePage(bytes, CodePage::Cp1252));
}

std::string Utf8ToCp1252(std::string_view utf8)
{
    // Characters 1252 lacks become '?', the default replacement of EncodeCodePage.
    return EncodeCodePage(Utf8ToUtf16(utf8), CodePage::Cp1252);
}

} // namespace ptext
