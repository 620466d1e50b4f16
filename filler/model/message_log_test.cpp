#include "filler/model/message_log.h"

#include "filler/model/string_table.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcFirst, "tessilo.logtest.first", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSecond, "tessilo.logtest.second", QtWarningMsg)

// What reaches the handler after the log: category and text of each line.
QStringList g_written;

void Record(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    g_written.append(QString::fromUtf8(context.category ? context.category : "?") + u'|' + text);
}

// The log between a recording handler and the messages of a test.
class MessageLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_written.clear();
        m_before = qInstallMessageHandler(&Record);
        m_log.emplace();
    }
    void TearDown() override
    {
        m_log.reset();
        qInstallMessageHandler(m_before);
    }
    void EndLog() { m_log.reset(); }

private:
    QtMessageHandler m_before = nullptr;
    std::optional<CMessageLog> m_log;
};

// A register's export that meets one script error in each of 5,000 records
// writes the error once and then how often it came again.
TEST_F(MessageLog, RepeatedMessageIsWrittenOnceWithItsCount)
{
    const QString error
        = QStringLiteral("Script error in the calculation of 'total', line 1: ") + QString(100000, u'x');
    for (int i = 0; i < 5000; ++i) {
        qCWarning(lcFirst).noquote() << error;
    }
    qCWarning(lcFirst) << "export ended";
    ASSERT_EQ(g_written.size(), 3) << g_written.join(u'\n').left(500).toStdString();
    EXPECT_EQ(g_written[0], QStringLiteral("tessilo.logtest.first|") + CutForMessage(error, kMostToldCharacters));
    EXPECT_EQ(g_written[1],
        QStringLiteral("tessilo.logtest.first|") + CMessageLog::RepeatText(g_written[0].section(u'|', 1), 4999));
    EXPECT_TRUE(g_written[1].endsWith(QStringLiteral("... (repeated 4,999 times)"))) << g_written[1].toStdString();
    EXPECT_LT(g_written[1].size(), 200);
    EXPECT_EQ(g_written[2], QStringLiteral("tessilo.logtest.first|export ended"));
}

// The count is written when the work ends, or the log does; messages that
// differ in kind, category or text are each written.
TEST_F(MessageLog, CountIsWrittenWhenTheWorkOrTheLogEnds)
{
    qCWarning(lcFirst) << "same";
    qCWarning(lcFirst) << "same";
    qCWarning(lcSecond) << "same";
    qCInfo(lcSecond) << "same"; // not enabled: nothing
    qCCritical(lcSecond) << "same";
    qCWarning(lcSecond) << "same";
    qCWarning(lcSecond) << "same";
    CMessageLog::EndRepeats();
    CMessageLog::EndRepeats();
    qCWarning(lcSecond) << "same";
    qCWarning(lcSecond) << "same";
    EndLog();
    const QStringList expected {
        QStringLiteral("tessilo.logtest.first|same"),
        QStringLiteral("tessilo.logtest.first|same (repeated once)"),
        QStringLiteral("tessilo.logtest.second|same"),
        QStringLiteral("tessilo.logtest.second|same"),
        QStringLiteral("tessilo.logtest.second|same"),
        QStringLiteral("tessilo.logtest.second|same (repeated once)"),
        QStringLiteral("tessilo.logtest.second|same (repeated 2 times)"),
    };
    EXPECT_EQ(g_written, expected);
}

// Every message is cut as a message box cuts a stranger's text: no line of
// the log carries millions of letters or thousands of lines.
TEST_F(MessageLog, EveryMessageIsCut)
{
    const struct {
        QString text;
    } cases[] = {
        {QString(8000000, u'a')},
        {QStringLiteral("x\n").repeated(300000)},
        {QStringLiteral("picture member '") + QString(9900000, u'n') + QStringLiteral("' left out")},
    };
    for (const auto& c : cases) {
        g_written.clear();
        qWarning("%s", qUtf8Printable(c.text));
        ASSERT_EQ(g_written.size(), 1);
        EXPECT_EQ(g_written[0], QStringLiteral("default|") + CutForMessage(c.text, kMostToldCharacters));
        EXPECT_LE(g_written[0].size(), kMostToldCharacters + 20);
        EXPECT_LE(g_written[0].count(u'\n'), kMostArgumentLines);
    }
}

} // namespace
