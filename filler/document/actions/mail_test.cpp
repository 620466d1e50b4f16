#include "filler/document/actions/mail.h"

#include "filler/model/control_props.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Every text of the message reaches the mail program inside the URI,
// percent-encoded as UTF-8: nothing a form says can become an option or
// another field.
TEST(Mail, MailtoUriEncodesEveryField)
{
    const struct {
        MailMessage message;
        const char* uri;
    } cases[] = {
        {{QStringLiteral("hr@orvane.example"), {}, QStringLiteral("Leave request"),
             QStringLiteral("Dear J\u00fcrgen,\r\n10 days & more"), {}},
            "mailto:hr@orvane.example?subject=Leave%20request&body=Dear%20J%C3%BCrgen%2C%0D%0A10%20days%20%26%20more"},
        {{QStringLiteral("-x"), {}, QStringLiteral("$(touch x)"), {}, {}}, "mailto:-x?subject=%24%28touch%20x%29"},
        {{QStringLiteral("a@b.example,c@d.example"), QStringLiteral("e@f.example?subject=x&body=y"), {}, {}, {}},
            "mailto:a@b.example,c@d.example?cc=e%40f.example%3Fsubject%3Dx%26body%3Dy"},
        {{{}, {}, {}, QStringLiteral("50% + 1"), {}}, "mailto:?body=50%25%20%2B%201"},
        // The subject is one line: no text of a form starts another line
        // of the mail's head; the body keeps its lines.
        {{QStringLiteral("hr@orvane.example"), {}, QStringLiteral("Leave request\r\nBcc: all@orvane.example"),
             QStringLiteral("a\r\nb"), {}},
            "mailto:hr@orvane.example?subject=Leave%20request%20Bcc%3A%20all%40orvane.example&body=a%0D%0Ab"},
        {{{}, {}, QStringLiteral("a\nb\rc\r\n\r\nd\u2028e\u2029f\u0085g\vh\fi"), {}, {}},
            "mailto:?subject=a%20b%20c%20%20d%20e%20f%20g%20h%20i"},
        {{}, "mailto:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MailtoUri(c.message), QString::fromLatin1(c.uri)) << c.uri;
    }

    MailMessage message;
    message.to = QStringLiteral("--help");
    message.attachments = {QStringLiteral("/tmp/a b/leave.pxtp"), QStringLiteral("/tmp/-x.png")};
    EXPECT_EQ(MailProgramArguments(message),
        QStringList({QStringLiteral("--utf8"), QStringLiteral("--attach"), QStringLiteral("/tmp/a b/leave.pxtp"),
            QStringLiteral("--attach"), QStringLiteral("/tmp/-x.png"), QStringLiteral("mailto:--help")}));
}

// The mail program is started and left to run: the start tells only
// whether it started (not found is told as such); its end and exit code
// come later, and one that stays open is never ended.
TEST(Mail, StartMailReturnsAtOnceAndTellsTheEndLater)
{
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("xdg-email")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "if [ -n \"$FAKE_MAIL_GATE\" ]; then while [ ! -e \"$FAKE_MAIL_GATE\" ]; do sleep 0.05; done; fi\n"
                 "exit \"${FAKE_MAIL_EXIT:-0}\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const auto endOf = [](const MailStart& start) {
        std::optional<MailResult> end;
        QElapsedTimer waited;
        waited.start();
        while (!(end = MailProgramEnded(start.pid)) && waited.elapsed() < 20000) {
            QThread::msleep(20);
        }
        return end;
    };

    qputenv("PATH", QFile::encodeName(empty));
    EXPECT_EQ(StartMail({}).result, MailResult::NoProgram);
    qputenv("PATH", QFile::encodeName(dir.path()));
    MailStart start = StartMail({});
    ASSERT_EQ(start.result, MailResult::Sent);
    EXPECT_EQ(endOf(start), MailResult::Sent);
    qputenv("FAKE_MAIL_EXIT", "4");
    start = StartMail({});
    ASSERT_EQ(start.result, MailResult::Sent);
    EXPECT_EQ(endOf(start), MailResult::Failed);
    qunsetenv("FAKE_MAIL_EXIT");

    // A composer the person keeps open: still running long after the start
    // returned; it ends when the person is done.
    const QString gate = dir.filePath(QStringLiteral("gate"));
    qputenv("FAKE_MAIL_GATE", QFile::encodeName(gate));
    start = StartMail({});
    qunsetenv("FAKE_MAIL_GATE");
    qputenv("PATH", path);
    ASSERT_EQ(start.result, MailResult::Sent);
    QThread::msleep(500);
    EXPECT_EQ(MailProgramEnded(start.pid), std::nullopt);
    QFile(gate).open(QIODevice::WriteOnly);
    EXPECT_EQ(endOf(start), MailResult::Sent);
}

// A mail text longer than one argument of a command line carries is cut at
// whole characters so that the URI fits; what fits stays whole. The oracle
// is the URI itself, measured and decoded.
TEST(Mail, LongMailTextsAreCutToWhatTheMailProgramTakes)
{
    const QString big = QString(1000000, u'x');
    const QString umlauts = QString(300000, u'\u00e4');
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80").repeated(200000);
    const struct {
        QString subject;
        QString body;
        bool cut;
    } cases[] = {
        {QStringLiteral("Leave"), QStringLiteral("Dear Ana"), false},
        {big.left(2000), big.left(100000), false},
        {big, big, true},
        {QStringLiteral("Leave"), umlauts, true},
        {emoji, QStringLiteral("a b"), true},
        {QString(50000, u' '), emoji, true},
    };
    for (const auto& c : cases) {
        MailMessage message {
            QStringLiteral("hr@orvane.example"), QStringLiteral("boss@orvane.example"), c.subject, c.body, {}};
        EXPECT_EQ(FitMailText(message), c.cut);
        const QString uri = MailtoUri(message);
        EXPECT_LE(uri.size(), kMaxMailtoBytes);
        EXPECT_TRUE(c.subject.startsWith(message.subject));
        EXPECT_TRUE(c.body.startsWith(message.body));
        if (c.cut) {
            // Most of the room is used, and the body keeps its share.
            EXPECT_GT(uri.size(), kMaxMailtoBytes - 64);
            EXPECT_FALSE(message.body.isEmpty());
            EXPECT_FALSE(message.subject.isEmpty());
        } else {
            EXPECT_EQ(message.subject, c.subject);
            EXPECT_EQ(message.body, c.body);
        }
        // Whole characters only: the URI decodes back to the texts kept.
        const QUrlQuery query(QUrl(uri).query(QUrl::FullyEncoded));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), message.body);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), message.subject);
    }
}

// Value placeholders take the values of the page's controls by kind (a
// field's as it was typed); every other placeholder goes with one blank
// after it, and nothing else.
TEST(Mail, ValuePlaceholdersTakeTheControlsValuesByKind)
{
    const std::vector<ViewControlValue> controls = {
        {QStringLiteral("lastName"), kControlText, QStringLiteral("Smith"), QStringLiteral("props")},
        {QStringLiteral("country"), kControlCombobox, QStringLiteral("DE"), {}},
        {QStringLiteral("ok"), kControlCheckbox, QStringLiteral("TRUE"), {}},
        {QStringLiteral("no"), kControlCheckbox, QStringLiteral("false"), {}},
        {QStringLiteral("title"), kControlLabel, QStringLiteral("ignored"), QStringLiteral("Leave")},
        {QStringLiteral("code"), kControlBarcode, {}, QStringLiteral("A-1")},
        {QStringLiteral("send"), kControlButton, QStringLiteral("x"), QStringLiteral("y")},
        {QStringLiteral("loop"), kControlText, QStringLiteral("${value:lastName}"), {}},
        // A "<br>" and an "<lf>" typed as text, as the record holds them.
        {QStringLiteral("typed"), kControlText,
            QStringLiteral("a <\x01"
                           "br> b <\x01lf>"),
            {}},
        {QStringLiteral("chosen"), kControlCombobox,
            QStringLiteral("<\x01"
                           "br>"),
            {}},
    };
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Dear ${value:lastName},", "Dear Smith,"},
        {"Total: ${value:sum} EUR", "Total: EUR"},
        {"${x}, thanks", ", thanks"},
        {"a ${x}", "a "},
        {"${value:ok}/${value:no}", "1/0"},
        {"${value:title} ${value:code} ${value:country}", "Leave A-1 DE"},
        {"[${value:send}]", "[]"},
        {"${value:LastName}.", "."},
        {"${value:loop}!", "${value:lastName}!"},
        {"${value:lastName", "${value:lastName"},
        {"${value:typed} ${value:chosen}", "a <br> b <lf> <br>"},
        {"", ""},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.in);
        ExpandMailPlaceholders(text, controls);
        EXPECT_EQ(text, QString::fromUtf8(c.out)) << c.in;
    }
}

// A long text full of placeholders expands in one pass, in time that grows
// with the text: 200,000 placeholders of values longer and shorter than
// themselves, and unknown ones that go with their blank, among text.
TEST(Mail, LongTextsFullOfPlaceholdersExpandInOnePass)
{
    const std::vector<ViewControlValue> controls = {
        {QStringLiteral("long"), kControlText, QStringLiteral("a value longer than its placeholder"), {}},
        {QStringLiteral("short"), kControlCombobox, QStringLiteral("s"), {}},
        {QStringLiteral("tick"), kControlCheckbox, QStringLiteral("TRUE"), {}},
    };
    QString text;
    QString expected;
    for (int i = 0; i < 200000; ++i) {
        switch (i % 4) {
        case 0:
            text += QStringLiteral("${value:long}|");
            expected += QStringLiteral("a value longer than its placeholder|");
            break;
        case 1:
            text += QStringLiteral("${value:short}.");
            expected += QStringLiteral("s.");
            break;
        case 2:
            text += QStringLiteral("x${value:tick}");
            expected += QStringLiteral("x1");
            break;
        default:
            text += QStringLiteral("${unknown} y");
            expected += QStringLiteral("y");
            break;
        }
    }
    QElapsedTimer timer;
    timer.start();
    ExpandMailPlaceholders(text, controls);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

} // namespace
