/*
 * Exercises both text types with GoogleTest: the null versus allocated-empty distinction, equality
 * and ASCII-only folding of narrow text, the trimming rules, code page 1252 and UTF-8 conversion
 * in both directions, the wide editing operations and locale-free case folding. Bytes copies a
 * narrow text into a std::string so that expectations compare and print its raw bytes. Each test
 * builds its own values, so the tests depend on no order.
 */
#include "render/base/oxa_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null and an empty text both give "", so null state is checked with IsNull rather than here.
std::string Bytes(const OxaString& s)
{
    return std::string(s.View());
}

// A text built from "" is allocated, so it differs from the default null text under both Equals
// overloads.
TEST(OxaString, NullEmptyAndEquality)
{
    OxaString null;
    OxaString empty("");
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(null.Get(), nullptr);
    EXPECT_STREQ(null.c_str(), "");
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(null.Equals(OxaString()));
    EXPECT_TRUE(null.Equals(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(null.Equals(empty));
    EXPECT_FALSE(empty.Equals(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(OxaString("abc").Equals("abc"));
    EXPECT_FALSE(OxaString("abc").Equals("abd"));
}

TEST(OxaString, EqualsNoCaseFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(OxaString("Font-Table").EqualsNoCase("fONT-tABLE"));
    // 0xC4 and 0xE4 are the two cases of an umlaut in code page 1252.
    EXPECT_FALSE(OxaString("\xC4rger").EqualsNoCase("\xE4rger"));
    EXPECT_FALSE(OxaString("ab").EqualsNoCase("abc"));
    EXPECT_FALSE(OxaString("a").EqualsNoCase(OxaString()));
}

TEST(OxaString, TrimRightKeepsLettersAboveAscii)
{
    // 0xE9 is above 127 and must survive, while the space, tab, CR and LF are cut.
    OxaString s("Caf\xE9 \t\r\n");
    EXPECT_TRUE(s.TrimRight());
    EXPECT_EQ(Bytes(s), "Caf\xE9");
    OxaString spaces("   ");
    EXPECT_TRUE(spaces.TrimRight());
    EXPECT_EQ(Bytes(spaces), "");
    OxaString null;
    // A null text has an empty buffer, so TrimRight returns false.
    EXPECT_FALSE(null.TrimRight());
}

TEST(OxaString, TrimLeftRules)
{
    struct Case {
        const char* in;
        bool result;
        const char* out;
    } cases[] = {
        {"\t\x01text", true, "text"},
        {" text", false, " text"}, // spaces stay: nothing removed
        {"\t\t", false, "\t\t"}, // nothing would remain
        {"\xE9t\xE9", false, "\xE9t\xE9"}, // starts with a byte of 128 or more
        {"", true, ""},
    };
    for (const Case& c : cases) {
        OxaString s(c.in);
        EXPECT_EQ(s.TrimLeft(), c.result) << c.in;
        EXPECT_EQ(Bytes(s), c.out);
    }
}

TEST(OxaString, AppendAssignAndHelpers)
{
    OxaString s;
    // Neither a null pointer nor a zero char may turn the null text into an allocated one.
    s.Append(static_cast<const char*>(nullptr));
    EXPECT_TRUE(s.IsNull());
    s.AppendChar('\0');
    EXPECT_TRUE(s.IsNull());
    s.Append("Times_New");
    s.AppendChar('_');
    s.Append(OxaString("Roman"));
    s.ReplaceUnderscores();
    EXPECT_EQ(Bytes(s), "Times New Roman");
    EXPECT_TRUE(s.Find("New"));
    EXPECT_FALSE(s.Find(nullptr));
    s.ToLower();
    EXPECT_EQ(Bytes(s), "times new roman");
    s = s.c_str() + 6; // assignment from a pointer into itself
    EXPECT_EQ(Bytes(s), "new roman");
    EXPECT_EQ(Bytes(OxaString::Concat(OxaString("a"), OxaString("b"))), "ab");
}

TEST(OxaString, WideConversionThroughCodePage1252)
{
    // U+4E00 has no code page 1252 byte and becomes '?', while the euro sign and U+00E9 each map
    // to one byte.
    OxaString s(OxaWString(u"\u20ACuro \u00E9\u4E00"));
    EXPECT_EQ(Bytes(s), "\x80uro \xE9?");
    OxaString utf8;
    EXPECT_TRUE(utf8.AssignWide(u"\u00E9", OxaCodePage::Utf8));
    EXPECT_EQ(Bytes(utf8), "\xC3\xA9");
    // An empty wide source gives an allocated text here, while AssignNarrow("") below gives null.
    EXPECT_TRUE(utf8.AssignWide(u""));
    EXPECT_FALSE(utf8.IsNull());
    EXPECT_TRUE(utf8.AssignWide(nullptr));
    EXPECT_TRUE(utf8.IsNull());

    OxaWString w;
    EXPECT_TRUE(w.AssignNarrow("\x80\xE9"));
    EXPECT_EQ(w.Str(), u"\u20AC\u00E9");
    EXPECT_TRUE(w.AssignNarrow(""));
    EXPECT_TRUE(w.IsNull());
    w.AppendNarrowChar('\x9C');
    EXPECT_EQ(w.Str(), u"\u0153");
}

TEST(OxaWString, Utf8Encoding)
{
    struct Case {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {u"A", "A"}, {u"\u00E9", "\xC3\xA9"}, {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"}, // one 4-byte sequence, not two surrogates
    };
    for (const Case& c : cases) {
        OxaString out;
        // Each case is encoded and then decoded back, so the round trip is checked too, including
        // the 4-byte form.
        EXPECT_TRUE(OxaWString(c.text).ToUtf8(out));
        EXPECT_EQ(Bytes(out), c.utf8);
        OxaWString back;
        EXPECT_TRUE(back.FromUtf8(out));
        EXPECT_EQ(back.Str(), c.text);
    }
    OxaString out("stale");
    // A null source makes the stale output null.
    EXPECT_TRUE(OxaWString().ToUtf8(out));
    EXPECT_TRUE(out.IsNull());
}

TEST(OxaWString, Utf8DecodingOldFormsAndErrors)
{
    OxaWString w;
    // A surrogate pair written one half at a time, as older writers did.
    EXPECT_TRUE(w.FromUtf8("x\xED\xA0\xBD\xED\xB8\x80y"));
    // The two 3-byte halves decode to 0xD83D and 0xDE00, the surrogate pair of U+1F600.
    EXPECT_EQ(w.Str(), u"x\U0001F600y");
    // A 4-byte sequence followed by more text decodes on.
    EXPECT_TRUE(w.FromUtf8("\xF0\x9F\x98\x80 ok"));
    EXPECT_EQ(w.Str(), u"\U0001F600 ok");
    // A stray continuation byte ends the conversion, keeping what came before.
    EXPECT_FALSE(w.FromUtf8("ab\x80"
                            "cd"));
    EXPECT_EQ(w.Str(), u"ab");
    // Nothing decoded before the error: false, with an empty but non-null text.
    EXPECT_FALSE(w.FromUtf8("\x80"));
    EXPECT_TRUE(w.IsEmpty());
    // 0xFF matches no lead byte pattern.
    EXPECT_FALSE(w.FromUtf8("a\xFF"));
    // An unfinished character at the end is dropped.
    EXPECT_TRUE(w.FromUtf8("ab\xE2\x82"));
    EXPECT_EQ(w.Str(), u"ab");
    EXPECT_TRUE(w.FromUtf8(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(w.IsNull());
}

TEST(OxaWString, EditingOperations)
{
    OxaWString w(u"ab");
    // -5 clamps to the start and 99 to the end, so both calls insert.
    w.InsertAt(-5, u'<');
    w.InsertAt(99, u'>');
    w.InsertTabAt(2);
    EXPECT_EQ(w.Str(), u"<a\tb>");
    // -1 clamps to 0 and removes '<'; 10 is past the end and removes nothing.
    w.DeleteAt(-1);
    w.DeleteAt(10);
    EXPECT_EQ(w.Str(), u"a\tb>");
    EXPECT_EQ(*w.CharAt(1), u'\t');
    // Index 4 equals the length, so CharAt returns the shared zero.
    EXPECT_EQ(*w.CharAt(4), 0);
    EXPECT_EQ(*OxaWString().CharAt(0), 0);

    OxaWString hy(u"Sil\u00ADben\u00ADtren\u00ADnung");
    hy.RemoveSoftHyphens();
    EXPECT_EQ(hy.Str(), u"Silbentrennung");

    OxaWString r(u"aaa");
    r.ReplaceAll(u"a", u"aa"); // the search goes on after each inserted text
    EXPECT_EQ(r.Str(), u"aaaaaa");
    // An empty pattern changes nothing.
    r.ReplaceAll(u"", u"x");
    EXPECT_EQ(r.Str(), u"aaaaaa");
    r.ReplaceChar(u'a', u'b');
    EXPECT_EQ(r.Str(), u"bbbbbb");

    OxaWString at(u"@@");
    // Stripping would leave nothing, so the text stays and the result is false.
    EXPECT_FALSE(at.StripLeadingAt());
    EXPECT_EQ(at.Str(), u"@@");
    OxaWString atx(u"@@x");
    EXPECT_TRUE(atx.StripLeadingAt());
    EXPECT_EQ(atx.Str(), u"x");

    OxaWString res(u"abc");
    res.Reserve(2);
    EXPECT_EQ(res.Str(), u"abc");
    // Growing replaces the content with five zero units, so the first one reads 0.
    res.Reserve(5);
    EXPECT_EQ(res.GetLength(), 5u);
    EXPECT_EQ(*res.CharAt(0), 0);
}

TEST(OxaWString, CaseFoldingIsLocaleFree)
{
    OxaWString w(u"stra\u00DFe \u00E4\u00F6\u00FC \u0161 \u03B1\u03C2 \u0434\u0451");
    // U+00DF has no mapping in OxaToUpper and stays, the final sigma maps to U+03A3, and U+0451
    // maps to U+0401.
    w.MakeUpper();
    EXPECT_EQ(w.Str(), u"STRA\u00DFE \u00C4\u00D6\u00DC \u0160 \u0391\u03A3 \u0414\u0401");
    EXPECT_TRUE(OxaWString(u"\u00C4rger").EqualsNoCase(u"\u00E4RGER"));
    EXPECT_FALSE(OxaWString(u"a").EqualsNoCase(OxaWString()));
    EXPECT_TRUE(OxaWString().EqualsNoCase(OxaWString()));

    const char16_t* text = u"Hello W\u00F6rld";
    EXPECT_EQ(OxaFindNoCase(text, "wö"), nullptr); // the key's non-ASCII bytes never fold
    // "llo" in the text folds to "LLO", found at offset 2.
    EXPECT_EQ(OxaFindNoCase(text, "LLO"), text + 2);
    // An empty key gives null rather than the start of the text.
    EXPECT_EQ(OxaFindNoCase(text, ""), nullptr);
    EXPECT_EQ(OxaFindNoCase(text, "xyz"), nullptr);
}

} // namespace
