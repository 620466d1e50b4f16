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
        const std::u16string text = ptext::DecodeCodePage(all, page);
        ASSERT_EQ(text.size(), 256u);
        bool lossless = false;
        EXPECT_EQ(ptext::EncodeCodePage(text, page, '?', &lossless), all) << static_cast<int>(page);
        EXPECT_TRUE(lossless);
    }
}

TEST(CodePage, Cp1252UpperHalf)
{
    // Every byte of the upper half against the code page's published table.
    const char16_t expected[128] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
        0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
        0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int b = 0x80; b < 0x100; ++b) {
        const char16_t want = b < 0xA0 ? expected[b - 0x80] : static_cast<char16_t>(b);
        EXPECT_EQ(ptext::DecodeCodePageByte(static_cast<unsigned char>(b), CodePage::Cp1252), want) << b;
        EXPECT_EQ(ptext::EncodeCodePage(std::u16string(1, want), CodePage::Cp1252),
                  std::string(1, static_cast<char>(b)))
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
    const Case cases[] = {
        {CodePage::Cp437, 0x81, u'\u00FC'}, {CodePage::Cp437, 0x9B, u'\u00A2'}, {CodePage::Cp437, 0xE1, u'\u00DF'},
        {CodePage::Cp437, 0xC9, u'\u2554'}, {CodePage::Cp850, 0x81, u'\u00FC'}, {CodePage::Cp850, 0x9B, u'\u00F8'},
        {CodePage::Cp850, 0xD5, u'\u0131'}, {CodePage::Cp850, 0xFF, u'\u00A0'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ptext::DecodeCodePageByte(c.byte, c.page), c.character) << int(c.byte);
    }
}

TEST(CodePage, UnmappableCharactersAreReplaced)
{
    bool lossless = true;
    EXPECT_EQ(ptext::EncodeCodePage(u"a\u4e2d\U0001F600b", CodePage::Cp1252, '?', &lossless), "a??b");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(ptext::Utf8ToCp1252("Caf\xC3\xA9 \xE2\x82\xAC"), "Caf\xE9 \x80");
    EXPECT_EQ(ptext::Cp1252ToUtf8("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC");
}

}  // namespace
