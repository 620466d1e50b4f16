/*
 * Pins how MailtoUri encodes each field and the order of MailProgramArguments. Texts that look
 * like options, shell commands or extra query fields must stay inside the encoded URI. Attachment
 * paths must pass unchanged as separate arguments.
 */
#include "filler/document/mail.h"

#include <gtest/gtest.h>

namespace {

// Every text of the message reaches the mail program inside the URI,
// percent-encoded as UTF-8: nothing a form says can become an option or
// another field.
TEST(Mail, MailtoUriEncodesEveryField)
{
    // Each case pairs a message with the exact URI expected. The fields are given in the order to,
    // cc, subject, body, attachments.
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
    // The expected URI is streamed with a failure so it shows which case broke.
    for (const auto& c : cases) {
        EXPECT_EQ(MailtoUri(c.message), QString::fromLatin1(c.uri)) << c.uri;
    }

    // A recipient starting with dashes must end up inside the URI, never as an option of its own.
    // Paths with blanks or a leading dash must pass unchanged after "--attach".
    MailMessage message;
    message.to = QStringLiteral("--help");
    message.attachments = {QStringLiteral("/tmp/a b/leave.pxtp"), QStringLiteral("/tmp/-x.png")};
    EXPECT_EQ(MailProgramArguments(message),
        QStringList({QStringLiteral("--utf8"), QStringLiteral("--attach"), QStringLiteral("/tmp/a b/leave.pxtp"),
            QStringLiteral("--attach"), QStringLiteral("/tmp/-x.png"), QStringLiteral("mailto:--help")}));
}

} // namespace
