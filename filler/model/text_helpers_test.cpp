#include "filler/model/model_test_support.h"
#include "filler/model/text_helpers.h"

#include "filler/model/ordered_map.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TextHelpers, RoundHalfUp)
{
    const std::pair<double, double> cases[]
        = {{0.49999, 0.0}, {-0.5, 0.0}, {1.5, 2.0}, {2.5, 3.0}, {-2.5, -2.0}, {-2.51, -3.0}, {7.0, 7.0}, {-0.4, 0.0}};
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
    const Case cases[] = {
        {"/primary/@name", "primary", "name"},
        {"/primary", "primary", ""},
        {"", "", ""},
        {"/a/@b@c", "a/@", "c"}, // the last "@" counts
        {"@x", "", "x"},
        {"/@x", "", "x"},
    };
    for (const Case& c : cases) {
        QString first = QStringLiteral("old");
        QString second = QStringLiteral("old");
        SplitBindingPath(QString::fromUtf8(c.path), first, second);
        EXPECT_EQ(first, QString::fromUtf8(c.first)) << c.path;
        EXPECT_EQ(second, QString::fromUtf8(c.second)) << c.path;
    }
}

TEST(TextHelpers, JoinListValues)
{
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
    EXPECT_EQ(ToUtf8(text), QByteArray("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"));
    EXPECT_EQ(FromUtf8(ToUtf8(text).constData()), text);
    EXPECT_EQ(FromUtf8(static_cast<const char*>(nullptr)), QString());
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

} // namespace
