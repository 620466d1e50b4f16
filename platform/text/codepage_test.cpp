/*
 * Tests the table pages by enum and each path of the numbered entry points. By enum, all 256 bytes
 * must round-trip, the 1252 upper half must match an expected list, chosen DOS bytes must decode
 * to known characters, and a missing character must become one replacement. By number, fixed byte
 * strings must convert both ways through the tables, UTF-8 and iconv. Bad input must give U+FFFD
 * or the replacement, and unknown page numbers must give nullopt.
 */
#include "platform/text/codepage.h"

#include "platform/text/unicode.h"

#include <gtest/gtest.h>

namespace {

using ptext::CodePage;

TEST(CodePage, EveryByteRoundTripsInEveryPage)
{
    for (const CodePage page : {CodePage::Cp1252, CodePage::Cp437, CodePage::Cp850}) {
        std::string all;
        for (int b = 0; b < 256; ++b) {
            all += static_cast<char>(b);
        }
        // An exact round trip of all 256 bytes proves no two upper-half bytes share a character,
        // since Find would return the lower byte for both.
        const std::u16string text = ptext::DecodeCodePage(all, page);
        ASSERT_EQ(text.size(), 256u);
        // Starts false, so the check below proves EncodeCodePage set it.
        bool lossless = false;
        EXPECT_EQ(ptext::EncodeCodePage(text, page, '?', &lossless), all) << static_cast<int>(page);
        EXPECT_TRUE(lossless);
    }
}

TEST(CodePage, Cp1252UpperHalf)
{
    // Every byte of the upper half against the code page's published table.
    const char16_t expected[128] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
        0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int b = 0x80; b < 0x100; ++b) {
        // The list holds only 0x80–0x9F; from 0xA0 up, each byte is expected to decode to the
        // character with the same number.
        const char16_t want = b < 0xA0 ? expected[b - 0x80] : static_cast<char16_t>(b);
        EXPECT_EQ(ptext::DecodeCodePageByte(static_cast<unsigned char>(b), CodePage::Cp1252), want) << b;
        // Each byte is also encoded back on its own, which checks its reverse-table entry.
        EXPECT_EQ(
            ptext::EncodeCodePage(std::u16string(1, want), CodePage::Cp1252), std::string(1, static_cast<char>(b)))
            << b;
    }
}

TEST(CodePage, DosPagesKnownCharacters)
{
    struct Case {
        CodePage page;
        unsigned char byte;
        char16_t character;
    };
    // Byte 0x81 decodes alike in both DOS pages while 0x9B differs, so a mix-up of the two tables
    // shows.
    const Case cases[] = {
        {CodePage::Cp437, 0x81, u'\u00FC'},
        {CodePage::Cp437, 0x9B, u'\u00A2'},
        {CodePage::Cp437, 0xE1, u'\u00DF'},
        {CodePage::Cp437, 0xC9, u'\u2554'},
        {CodePage::Cp850, 0x81, u'\u00FC'},
        {CodePage::Cp850, 0x9B, u'\u00F8'},
        {CodePage::Cp850, 0xD5, u'\u0131'},
        {CodePage::Cp850, 0xFF, u'\u00A0'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ptext::DecodeCodePageByte(c.byte, c.page), c.character) << int(c.byte);
    }
}

TEST(CodePage, UnmappableCharactersAreReplaced)
{
    bool lossless = true;
    // U+4E2D is one unit and U+1F600 is a surrogate pair, yet each yields exactly one '?'.
    EXPECT_EQ(ptext::EncodeCodePage(u"a\u4e2d\U0001F600b", CodePage::Cp1252, '?', &lossless), "a??b");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(ptext::Utf8ToCp1252("Caf\xC3\xA9 \xE2\x82\xAC"), "Caf\xE9 \x80");
    EXPECT_EQ(ptext::Cp1252ToUtf8("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC");
}

} // namespace

namespace {

// Pages by number: our own tables for 1252, 437 and 850, iconv for the rest.
// The bytes are those Python's codecs give for the same text.
TEST(CodePageNumber, DecodesAndEncodesEveryKnownPage)
{
    struct Case {
        uint32_t page;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {1250, "\xA3\xF3\x64\x9F.txt", u"Łódź.txt"},
        {852, "\xBD\xA2\x88w", u"Żółw"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет"},
        {866, "\xF0\xA6", u"Ёж"},
        {932, "\x93\xFA\x96{", u"日本"},
        {28592, "\xA3\xF3\x64\xBC", u"Łódź"},
        {65001, "\xC5\x81\xC3\xB3\x64\xC5\xBA", u"Łódź"},
        // Our tables: 1252 keeps the bytes Windows leaves undefined.
        {1252, "\x80\x81\x9F", u"\u20AC\u0081\u0178"},
        {437, "\x81\xE1", u"üß"},
        {850, "\xD5\x9B", u"ıø"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(ptext::DecodeCodePage(c.page, c.bytes), c.text);
        // Starts false, so every case must report an exact encode.
        bool lossless = false;
        EXPECT_EQ(ptext::EncodeCodePage(c.page, c.text, '?', &lossless), c.bytes);
        EXPECT_TRUE(lossless);
    }
    // Empty input through iconv still gives an empty value, not nullopt.
    EXPECT_EQ(ptext::DecodeCodePage(1250, ""), u"");
    EXPECT_EQ(ptext::EncodeCodePage(1250, u""), "");
}

TEST(CodePageNumber, BadBytesAndMissingCharacters)
{
    // A byte the page leaves undefined, and a double-byte character cut off.
    EXPECT_EQ(ptext::DecodeCodePage(1250,
                  "a\x81"
                  "b"),
        u"a\uFFFDb");
    EXPECT_EQ(ptext::DecodeCodePage(932, "\x93\xFA\x96"), u"日\uFFFD");
    // Characters the page lacks: a pair of surrogates is one character, an
    // unpaired surrogate is replaced too.
    bool lossless = true;
    // U+20AC maps to 0x80 in 1250. U+2713, the pair for U+1F600 and the lone U+D800 each become
    // one '_'.
    EXPECT_EQ(ptext::EncodeCodePage(1250, u"\u20AC\u2713 \U0001F600.\xD800!", '_', &lossless), "\x80_ _._!");
    EXPECT_FALSE(lossless);
    lossless = true;
    // Through 65001, the lone low surrogate comes out as the UTF-8 for U+FFFD, and the round-trip
    // check reports loss.
    EXPECT_EQ(ptext::EncodeCodePage(65001, u"a\xDC00", '?', &lossless), "a\xEF\xBF\xBD");
    EXPECT_FALSE(lossless);
}

TEST(CodePageNumber, UnknownPagesGiveNothing)
{
    // These numbers are not in IconvName's list, so they become names such as "CP0" and "CP12345".
    // The test expects iconv_open to reject those, making both directions give nullopt.
    for (uint32_t page : {0u, 1u, 12345u, 4294967295u}) {
        EXPECT_FALSE(ptext::DecodeCodePage(page, "abc").has_value()) << page;
        EXPECT_FALSE(ptext::EncodeCodePage(page, u"abc").has_value()) << page;
    }
}

} // namespace
