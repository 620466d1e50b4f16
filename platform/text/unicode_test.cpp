/*
 * Checks the UTF-8/UTF-16 converters: round trips across every plane, a single 4-byte sequence for
 * a non-basic character, pairing of surrogates written as two sequences, and U+FFFD for each
 * malformed input, which IsValidUtf8 must also reject.
 */
#include "platform/text/unicode.h"

#include <gtest/gtest.h>

namespace {

using ptext::Utf16ToUtf8;
using ptext::Utf8ToUtf16;

TEST(Unicode, RoundTripsEveryPlane)
{
    // A, e acute, euro, a CJK character, G clef (U+1D11E), the last code point.
    const std::u16string text = u"A\u00e9\u20ac\u4e2d\U0001D11E\U0010FFFF";
    const std::string utf8 = Utf16ToUtf8(text);
    // Each character takes one to four bytes; U+10FFFF, the last code point, is F4 8F BF BF.
    EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9D\x84\x9E\xF4\x8F\xBF\xBF");
    EXPECT_TRUE(ptext::IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToUtf16(utf8), text);
}

TEST(Unicode, NonBmpIsOneFourByteSequenceNotTwoSurrogates)
{
    const std::string utf8 = Utf16ToUtf8(u"\U0001F600");
    ASSERT_EQ(utf8.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(utf8[0]), 0xF0);
}

TEST(Unicode, AcceptsSurrogatePairsWrittenAsTwoSequences)
{
    // U+1D11E as the surrogates D834 DD1E, each in three bytes.
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\xB4\xED\xB4\x9E"), u"\U0001D11E");
    // The decoder accepts this form, but the validity check does not.
    EXPECT_FALSE(ptext::IsValidUtf8("\xED\xA0\xB4\xED\xB4\x9E"));
}

TEST(Unicode, MalformedInputBecomesReplacementCharacters)
{
    struct Case {
        const char* name;
        std::string input;
        std::u16string expected;
    };
    const Case cases[] = {
        {"lone continuation",
            "a\x80"
            "b",
            u"a\uFFFDb"},
        {"truncated at end", "a\xE2\x82", u"a\uFFFD"},
        {"truncated before ASCII",
            "\xE2\x82"
            "b",
            u"\uFFFDb"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"lone high surrogate", "\xED\xA0\x80x", u"\uFFFDx"},
        {"lone low surrogate", "\xED\xB0\x80", u"\uFFFD"},
        {"invalid lead byte", "\xFF", u"\uFFFD"},
    };
    // Every malformed case must both decode to the expected replacements and fail validation.
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.input), c.expected) << c.name;
        EXPECT_FALSE(ptext::IsValidUtf8(c.input)) << c.name;
    }
}

TEST(Unicode, UnpairedSurrogatesInUtf16BecomeReplacementCharacters)
{
    // The arrays end in 0, which is where the view built from the pointer stops.
    const char16_t high[] = {u'a', 0xD800, u'b', 0};
    const char16_t low[] = {0xDC00, 0};
    EXPECT_EQ(Utf16ToUtf8(high),
        "a\xEF\xBF\xBD"
        "b");
    EXPECT_EQ(Utf16ToUtf8(low), "\xEF\xBF\xBD");
}

} // namespace
