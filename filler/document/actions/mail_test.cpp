#include "filler/document/actions/mail.h"

#include "filler/model/control_props.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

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

// The mail program's answers: found or not, its exit code, and a program
// that does not return within the time-out is ended.
TEST(Mail, SendMailAnswersAndTimeOut)
{
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("xdg-email")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The sleeping program is the process itself, so that ending it leaves
    // nothing behind.
    script.write("#!/bin/sh\n"
                 "if [ -n \"$FAKE_MAIL_SLEEP\" ]; then exec /bin/sleep \"$FAKE_MAIL_SLEEP\"; fi\n"
                 "exit \"${FAKE_MAIL_EXIT:-0}\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);

    qputenv("PATH", QFile::encodeName(empty));
    EXPECT_EQ(SendMail({}, 5000), MailResult::NoProgram);
    qputenv("PATH", QFile::encodeName(dir.path()));
    EXPECT_EQ(SendMail({}, 5000), MailResult::Sent);
    qputenv("FAKE_MAIL_EXIT", "1");
    EXPECT_EQ(SendMail({}, 5000), MailResult::Failed);
    qunsetenv("FAKE_MAIL_EXIT");
    qputenv("FAKE_MAIL_SLEEP", "30");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(SendMail({}, 300), MailResult::Failed);
    EXPECT_LT(timer.elapsed(), 5000);
    qunsetenv("FAKE_MAIL_SLEEP");
    qputenv("PATH", path);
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
