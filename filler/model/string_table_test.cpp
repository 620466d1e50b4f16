#include "filler/model/string_table.h"

#include "filler/model/message_sink_test_support.h"
#include "filler/model/model_test_support.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <string>

namespace {

TEST(StringTable, TextsAndFormatting)
{
    EXPECT_EQ(MonthFullName(3), QStringLiteral("March"));
    EXPECT_EQ(MonthShortName(12), QStringLiteral("Dec"));
    EXPECT_EQ(MonthFullName(0), QString());
    EXPECT_EQ(MonthFullName(13), QString());
    EXPECT_EQ(LoadString(1), QString());
    EXPECT_EQ(LoadString(IDS_DEFAULT_DECIMAL_POINT), QStringLiteral(","));
    EXPECT_EQ(FormatString(IDS_NUMBER_TYPE_DESCRIPTION, {"12", "0", "", ""}),
        QStringLiteral("Number, Precision = 12, Scale = 0, Min-Range = , Max-Range = "));
    EXPECT_EQ(FormatText(QStringLiteral("%1-%2-%3%"), {"a%2", "b"}), QStringLiteral("a%2-b-%3%"));
}

// The document layer's texts share the one formatter: every placeholder is
// filled once from the arguments, and what an argument holds ("%1", "%4")
// stays as it is.
TEST(StringTable, DocumentTextsFillEachPlaceholderOnce)
{
    const struct {
        int id;
        QStringList arguments;
        const char16_t* text;
    } cases[] = {
        {IDS_XML_PARSE_ERROR, {"%2", "%1", "%4%3", "100% %1"},
            u"Error:\nCode = 0x%2\nSource = Line : %1; Char : %4%3\nError Description = 100% %1\n"},
        // A placeholder without argument stays.
        {IDS_FILE_COULD_NOT_BE_SAVED, {"/tmp/a%2.pxt"}, u"The dokument\n'/tmp/a%2.pxt'\ncould not be saved:\n\n%2"},
        {IDS_ZIP_ERROR, {"x.zip", "bad %1 header"}, u"The archive 'x.zip' could not be read or written: bad %1 header"},
        {IDS_PASSWORD_TOO_LONG, {"32", "unused"}, u"Please enter no more than 32 characters."},
        {IDS_KEY_CANNOT_BE_EMPTY, {"%1"}, u"Key cannot be empty"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatString(c.id, c.arguments), QString::fromUtf16(c.text)) << c.id;
    }
}

// A message carries no more of an argument than a person reads: a longer
// one (a stranger's name of millions of letters, or of thousands of lines)
// is cut, with "...", and never inside a character as a person sees it.
TEST(StringTable, ArgumentsAreCutToWhatAPersonReads)
{
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    const QString flag = QString::fromUtf16(u"\U0001F1E9\U0001F1EA");
    const struct {
        QString text;
        QString cut;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("invoice.pdf"), QStringLiteral("invoice.pdf")},
        {QString(kMostArgumentCharacters, u'n'), QString(kMostArgumentCharacters, u'n')},
        {QString(kMostArgumentCharacters + 1, u'n'), QString(kMostArgumentCharacters, u'n') + QStringLiteral("...")},
        {QString(9900000, u'n'), QString(kMostArgumentCharacters, u'n') + QStringLiteral("...")},
        // A pair of surrogates across the cut goes whole.
        {QString(kMostArgumentCharacters - 1, u'n') + emoji + QStringLiteral("x"),
            QString(kMostArgumentCharacters - 1, u'n') + QStringLiteral("...")},
        // So does a letter with its accent, and a flag (two regional
        // indicators, four code units).
        {QString(kMostArgumentCharacters - 1, u'n') + QString::fromUtf16(u"e\u0301x"),
            QString(kMostArgumentCharacters - 1, u'n') + QStringLiteral("...")},
        {QString(kMostArgumentCharacters - 2, u'n') + QString::fromUtf16(u"e\u0301\u0301x"),
            QString(kMostArgumentCharacters - 2, u'n') + QStringLiteral("...")},
        {QString(kMostArgumentCharacters - 2, u'n') + flag + QStringLiteral("x"),
            QString(kMostArgumentCharacters - 2, u'n') + QStringLiteral("...")},
        {QString(kMostArgumentCharacters - 6, u'n') + flag + flag + QStringLiteral("x"),
            QString(kMostArgumentCharacters - 6, u'n') + flag + QStringLiteral("...")},
        {QString(kMostArgumentCharacters - 4, u'n') + flag + QStringLiteral("x"),
            QString(kMostArgumentCharacters - 4, u'n') + flag + QStringLiteral("...")},
        // Many short lines: the first ones, the cut before the break that
        // ends the last line kept.
        {QStringLiteral("x\n").repeated(300000),
            QStringLiteral("x\n").repeated(kMostArgumentLines - 1) + QStringLiteral("x...")},
        {QStringLiteral("line\r\n").repeated(kMostArgumentLines + 1),
            QStringLiteral("line\r\n").repeated(kMostArgumentLines - 1) + QStringLiteral("line...")},
        {QStringLiteral("x\r").repeated(kMostArgumentLines) + QStringLiteral("y"),
            QStringLiteral("x\r").repeated(kMostArgumentLines - 1) + QStringLiteral("x...")},
        // As many lines as a message carries stay whole, a last break too.
        {QStringLiteral("line\n").repeated(kMostArgumentLines), QStringLiteral("line\n").repeated(kMostArgumentLines)},
        {QStringLiteral("line\n").repeated(kMostArgumentLines - 1) + QStringLiteral("line"),
            QStringLiteral("line\n").repeated(kMostArgumentLines - 1) + QStringLiteral("line")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutForMessage(c.text), c.cut) << c.text.size();
    }
    // Every argument of a formatted text is cut so, each on its own.
    const QString name(9900000, u'n');
    const QString text = FormatText(QStringLiteral("'%1' and '%2'"), {name, QStringLiteral("b")});
    EXPECT_EQ(text, u'\'' + CutForMessage(name) + QStringLiteral("' and 'b'"));
    // And so is every message a sink receives.
    CRecordingMessageSink sink;
    sink.Show(IDS_ZIP_ERROR, {name, name});
    ASSERT_EQ(sink.m_messages.size(), 1u);
    EXPECT_LT(sink.m_messages.front().text.size(), 3 * kMostArgumentCharacters);
}

TEST(StringTable, EveryLayersTextsAreTranslatedInOneContext)
{
    // Qt's application object sets the process locale from the environment;
    // the tests' own locale comes back afterwards.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    {
        int argc = 1;
        char name[] = "filler_model_test";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        CBracketTranslator translator;
        QCoreApplication::installTranslator(&translator);

        EXPECT_EQ(LoadString(IDS_KEY_CANNOT_BE_EMPTY), QStringLiteral("[Key cannot be empty]"));
        EXPECT_EQ(LoadString(IDS_MONTH_FULL_JANUARY), QStringLiteral("[January]"));
        EXPECT_EQ(StringSource(IDS_KEY_CANNOT_BE_EMPTY), QStringLiteral("Key cannot be empty"));
        // Arguments are filled into the translated text.
        CRecordingMessageSink sink;
        sink.Show(IDS_PASSWORD_TOO_LONG, {QStringLiteral("32")});
        ASSERT_EQ(sink.m_messages.size(), 1u);
        EXPECT_EQ(sink.m_messages[0].text, QStringLiteral("[Please enter no more than 32 characters.]"));
        EXPECT_EQ(translator.m_contexts, std::set<std::string> {"Strings"});

        QCoreApplication::removeTranslator(&translator);
    }
    std::setlocale(LC_ALL, locale.c_str());
}

} // namespace
