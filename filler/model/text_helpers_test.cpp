/*
 * Table-driven tests of the stateless text helpers: rounding, token lists, suffixes, binding
 * paths, joined map values, system placeholders, narrow text conversions, and the escaping of
 * names for display. Each table pairs an input with its expected output, and the input is streamed
 * into the failure message.
 */
#include "filler/model/model_test_support.h"
#include "filler/model/text_helpers.h"

#include "filler/model/ordered_map.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TextHelpers, RoundHalfUp)
{
    // Halves go toward plus infinity, so -0.5 gives 0 and -2.5 gives -2, while -2.51 is past the
    // half and gives -3. 0.49999 stays below the half and gives 0.
    const std::pair<double, double> cases[] = {{0.49999, 0.0}, {-0.5, 0.0}, {1.5, 2.0}, {2.5, 3.0}, {-2.5, -2.0},
        {-2.51, -3.0}, {7.0, 7.0}, {-0.4, 0.0}, {2.675 * 100, 268.0}};
    for (const auto& [x, expected] : cases) {
        EXPECT_EQ(RoundHalfUp(x), expected) << x;
    }
}

TEST(TextHelpers, ListContainsToken)
{
    struct Case {
        const char* list;
        const char* word;
        const char* delimiters;
        bool result;
    };
    // In "pdf;;tif" the empty token between the semicolons is skipped. "pd" is only a prefix of
    // "pdf". In "a  b c" the double space yields an empty token. In "a,b\tc" the tab is not a
    // delimiter, so the token "b\tc" keeps its inner tab and fails. The last case shows that case
    // folding covers letters beyond ASCII.
    const Case cases[] = {
        {"pdf,tif, doc ", "DOC", ",", true},
        {"pdf;;tif", "tif", ",;", true},
        {"pdf,tif", "pd", ",", false},
        {" , ,", "", ",", false}, // empty tokens never match
        {"", "x", ",", false},
        {"a  b c", "b", " ", true},
        {"a,b\tc", "b", ",", false},
        {"\u00c4rger", "\u00e4rger", ",", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            ListContainsToken(QString::fromUtf8(c.list), QString::fromUtf8(c.word), QString::fromUtf8(c.delimiters)),
            c.result)
            << c.list << " / " << c.word;
    }
}

TEST(TextHelpers, StringEndsWith)
{
    // The match is case-sensitive, an empty suffix matches even empty text, and a suffix longer
    // than the text fails.
    EXPECT_TRUE(StringEndsWith(QStringLiteral("form.xml"), QStringLiteral(".xml")));
    EXPECT_FALSE(StringEndsWith(QStringLiteral("form.XML"), QStringLiteral(".xml")));
    EXPECT_TRUE(StringEndsWith(QStringLiteral("x"), QString()));
    EXPECT_TRUE(StringEndsWith(QString(), QString()));
    EXPECT_FALSE(StringEndsWith(QStringLiteral("ml"), QStringLiteral(".xml")));
}

TEST(TextHelpers, SplitBindingPath)
{
    struct Case {
        const char* path;
        const char* first;
        const char* second;
    };
    // Traced: in "/primary/@name" the last "@" is at 9, so first is mid(1, 7) = "primary". With
    // "@" at 0 or 1, fewer than two characters precede it, so first is empty.
    const Case cases[] = {
        {"/primary/@name", "primary", "name"},
        {"/primary", "primary", ""},
        {"", "", ""},
        {"/a/@b@c", "a/@", "c"}, // the last "@" counts
        {"@x", "", "x"},
        {"/@x", "", "x"},
    };
    for (const Case& c : cases) {
        // Both outputs start as "old" so that each case proves every branch overwrites both.
        QString first = QStringLiteral("old");
        QString second = QStringLiteral("old");
        SplitBindingPath(QString::fromUtf8(c.path), first, second);
        EXPECT_EQ(first, QString::fromUtf8(c.first)) << c.path;
        EXPECT_EQ(second, QString::fromUtf8(c.second)) << c.path;
    }
}

TEST(TextHelpers, JoinListValues)
{
    // The empty map must leave the text alone. The three values then come out in insertion order
    // (b, a, c), not key order, and the empty last value leaves a trailing comma.
    COrderedStringMap map;
    QString text = QStringLiteral("untouched");
    JoinListValues(map, text);
    EXPECT_EQ(text, QStringLiteral("untouched"));
    map.SetAt(QStringLiteral("b"), QStringLiteral("2"));
    map.SetAt(QStringLiteral("a"), QStringLiteral("1"));
    map.SetAt(QStringLiteral("c"), QString());
    JoinListValues(map, text);
    EXPECT_EQ(text, QStringLiteral("2,1,"));
}

TEST(TextHelpers, ResolveSystemVariable)
{
    // The whole placeholder is compared, braces included, so "system:engine" without "${" and "}"
    // is unknown. Case is ignored throughout.
    const std::pair<const char*, const char*> cases[] = {
        {"${SYSTEM:ENGINE}", "filler"},
        {"${system:isFiller}", "true"},
        {"${system:isserver}", "false"},
        {"${system:isPortlet}", "false"},
        {"${system:product}", "PXT Rerori"},
        {"${system:release}", "3.7.3"},
        {"${system:other}", ""},
        {"system:engine", ""},
    };
    for (const auto& [placeholder, value] : cases) {
        EXPECT_EQ(ResolveSystemVariable(QString::fromUtf8(placeholder)), QString::fromUtf8(value)) << placeholder;
    }
}

TEST(TextHelpers, NarrowTextConversions)
{
    const QString text = QStringLiteral("\u00e4\u20ac\U0001F600");
    // The UTF-8 bytes of the three characters, the last one beyond the basic plane, taken through
    // a surrogate pair.
    EXPECT_EQ(ToUtf8(text), QByteArray("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"));
    EXPECT_EQ(FromUtf8(ToUtf8(text).constData()), text);
    EXPECT_EQ(FromUtf8(static_cast<const char*>(nullptr)), QString());
    // The last character has no form in code page 1252 and becomes "?". Reading the two bytes back
    // gives the first two characters again.
    EXPECT_EQ(ToAnsiText(text), QByteArray("\xE4\x80?"));
    EXPECT_EQ(FromAnsiText(QByteArray("\xE4\x80")), QStringLiteral("\u00e4\u20ac"));
}

// Names are shown with what would hide or turn their text escaped: the
// direction override that makes "invoice\u202efdp.exe" read as
// "invoiceexe.pdf", line ends, the terminal's escape, invisible tags beyond
// the basic plane and a broken surrogate; letters of any script stand.
TEST(TextHelpers, PrintableNameEscapesWhatHidesOrTurnsText)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("invoice\u202efdp.exe"), QStringLiteral("invoice\\u202efdp.exe")},
        {QStringLiteral("a\nb\tc\rd"), QStringLiteral("a\\nb\\tc\\rd")},
        {QStringLiteral("x\x1b[31my"), QStringLiteral("x\\x1b[31my")},
        {QStringLiteral("zero\u200bwidth\u2028line"), QStringLiteral("zero\\u200bwidth\\u2028line")},
        {QStringLiteral("tag\U000E0041.pdf"), QStringLiteral("tag\\U000e0041.pdf")},
        {QStringLiteral("lone") + QChar(0xd800) + QStringLiteral(".txt"), QStringLiteral("lone\\ud800.txt")},
        {QStringLiteral("Stra\u00dfe \u05e9\u05dc\u05d5\u05dd \U0001F600.pdf"),
            QStringLiteral("Stra\u00dfe \u05e9\u05dc\u05d5\u05dd \U0001F600.pdf")},
        {QString(), QString()},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(PrintableName(name), shown) << name.toStdString();
    }
}

// What shows nothing or passes for punctuation it is not is escaped too:
// forty Hangul fillers that would hide ".exe" behind a blank, the other
// fillers, the Braille blank, a dot leader that reads as a dot, fullwidth
// and small dots, slashes and colons, blanks other than the space and a
// run of spaces, private and unassigned characters, and a stack of
// combining marks past the fourth. Honest names in any script stand,
// accents stacked as Vietnamese stacks them included.
TEST(TextHelpers, PrintableNameEscapesBlanksLookalikesAndStacks)
{
    const QString fillers = QString(40, QChar(0x3164));
    QString escapedFillers;
    for (int i = 0; i < 40; ++i) {
        escapedFillers += QStringLiteral("\\u3164");
    }
    // With ten marks on "a", the counter passes kMaxStackedMarks at the fifth mark, so four marks
    // stand and six are escaped.
    const QString zalgo = QStringLiteral("a") + QString(10, QChar(0x0301)) + QStringLiteral("b");
    const QString zalgoShown = QStringLiteral("a") + QString(4, QChar(0x0301))
        + QStringLiteral("\\u0301\\u0301\\u0301\\u0301\\u0301\\u0301b");
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("invoice.pdf") + fillers + QStringLiteral(".exe"),
            QStringLiteral("invoice.pdf") + escapedFillers + QStringLiteral(".exe")},
        {QStringLiteral("a\u115fb\u1160c\uffa0d"), QStringLiteral("a\\u115fb\\u1160c\\uffa0d")},
        {QStringLiteral("scan\u2800.pdf"), QStringLiteral("scan\\u2800.pdf")},
        {QStringLiteral("report\u2024exe"), QStringLiteral("report\\u2024exe")},
        {QStringLiteral("a\u2025b\u2026c"), QStringLiteral("a\\u2025b\\u2026c")},
        {QStringLiteral("a\uff0eb\u3002c\ufe52d\uff61e"), QStringLiteral("a\\uff0eb\\u3002c\\ufe52d\\uff61e")},
        {QStringLiteral("why\u2e2e"), QStringLiteral("why\\u2e2e")},
        {QStringLiteral("etc\u2215passwd\uff0fx\u2044y"), QStringLiteral("etc\\u2215passwd\\uff0fx\\u2044y")},
        {QStringLiteral("C\u2236\uff3cdir\u29f5x"), QStringLiteral("C\\u2236\\uff3cdir\\u29f5x")},
        {QStringLiteral("no\u00a0break\u3000wide\u2003em"), QStringLiteral("no\\xa0break\\u3000wide\\u2003em")},
        {QStringLiteral("pdf   .exe"), QStringLiteral("pdf \\x20\\x20.exe")},
        {QStringLiteral("own\ue000use\U000F0000"), QStringLiteral("own\\ue000use\\U000f0000")},
        {QStringLiteral("x\u0378y"), QStringLiteral("x\\u0378y")},
        {QStringLiteral("a\ufe0fb\u034fc"), QStringLiteral("a\\ufe0fb\\u034fc")},
        {zalgo, zalgoShown},
        // Honest names.
        {QStringLiteral("Vie\u0323\u0302t Nam.pdf"), QStringLiteral("Vie\u0323\u0302t Nam.pdf")},
        {QStringLiteral("\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd.txt"),
            QStringLiteral("\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd.txt")},
        {QStringLiteral("\u5831\u544a\u66f8 2024.pdf"), QStringLiteral("\u5831\u544a\u66f8 2024.pdf")},
        {QStringLiteral("na\u00efve caf\u00e9 \u00b7 \u0928\u092e\u0938\u094d\u0924\u0947.txt"),
            QStringLiteral("na\u00efve caf\u00e9 \u00b7 \u0928\u092e\u0938\u094d\u0924\u0947.txt")},
        {QStringLiteral("\ud55c\uae00 \ud30c\uc77c.pdf"), QStringLiteral("\ud55c\uae00 \ud30c\uc77c.pdf")},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(PrintableName(name), shown) << shown.toStdString();
    }
}

} // namespace
