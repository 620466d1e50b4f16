/*
 * Builds a mail for the system mail program and expands the placeholders of mail texts. MailtoUri
 * percent-encodes the message into a mailto URI. MailProgramArguments puts that URI after "--utf8"
 * and the "--attach" pairs. SendMail runs xdg-email with those arguments and waits for it.
 * ExpandMailPlaceholders rewrites a text in place from a list of control values, in one
 * left-to-right pass.
 */
#include "filler/document/mail.h"

#include "filler/model/control_props.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// QUrl::toPercentEncoding encodes the text as UTF-8 and percent-escapes everything except
// unreserved characters and those in `keep`. The result is ASCII, so reading it as Latin-1 loses
// nothing.
QString Encoded(const QString& text, const QByteArray& keep = {})
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
}

} // namespace

QString MailtoUri(const MailMessage& message)
{
    QString uri = QStringLiteral("mailto:") + Encoded(message.to, "@,");
    QStringList fields;
    const auto add = [&fields](const char* name, const QString& value) {
        // Empty fields are left out, so an empty message gives just "mailto:".
        if (!value.isEmpty()) {
            fields.append(QString::fromLatin1(name) + u'=' + Encoded(value));
        }
    };
    add("cc", message.cc);
    add("subject", message.subject);
    add("body", message.body);
    if (!fields.isEmpty()) {
        uri += u'?' + fields.join(u'&');
    }
    return uri;
}

QStringList MailProgramArguments(const MailMessage& message)
{
    // Each attachment path is its own argument after "--attach", and the URI is always last.
    QStringList arguments {QStringLiteral("--utf8")};
    for (const QString& path : message.attachments) {
        arguments << QStringLiteral("--attach") << path;
    }
    arguments << MailtoUri(message);
    return arguments;
}

MailResult SendMail(const MailMessage& message, int timeoutMs)
{
    // When no xdg-email is found on the search path, nothing is started.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        return MailResult::NoProgram;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(MailProgramArguments(message));
    // The mail program gets no input, and its output is discarded.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // A program that does not start within the time is reported like a missing one.
    if (!process.waitForStarted(timeoutMs)) {
        return MailResult::NoProgram;
    }
    // Past the time, the process is killed and waited on for up to five seconds more, and the send
    // counts as failed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return MailResult::Failed;
    }
    // The mail counts as sent only on a normal exit with code 0.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? MailResult::Sent
                                                                                   : MailResult::Failed;
}

void ExpandMailPlaceholders(QString& text, const std::vector<ViewControlValue>& controls)
{
    // The first control with the name and a kind listed here decides. A control of another kind
    // with that name is passed over, and the search goes on. A checkbox gives "1" only for "true"
    // in any letter case, and "0" for anything else.
    const auto valueOf = [&controls](const QString& name, QString& value) {
        for (const ViewControlValue& control : controls) {
            if (control.name != name) {
                continue;
            }
            switch (control.kind) {
            case kControlText:
            case kControlCombobox:
                value = control.value;
                return true;
            case kControlCheckbox:
                value = control.value.compare(u"true", Qt::CaseInsensitive) == 0 ? QStringLiteral("1")
                                                                                 : QStringLiteral("0");
                return true;
            case kControlImage:
            case kControlLink:
            case kControlLabel:
            case kControlBarcode:
                value = control.propsText;
                return true;
            default:
                break;
            }
        }
        return false;
    };

    // One pass: a known value placeholder takes its value (which is not
    // looked at again); every other placeholder goes, with one blank that
    // follows it.
    const QString valuePrefix = QStringLiteral("value:");
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QStringLiteral("${"), from);
        // The closing brace is searched from the "${" onward.
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'}', open);
        // The pass stops when no "${" is left or the last one is not closed.
        if (close < 0) {
            break;
        }
        const QString inner = text.mid(open + 2, close - open - 2);
        QString value;
        if (inner.startsWith(valuePrefix) && valueOf(inner.mid(valuePrefix.size()), value)) {
            text.replace(open, close - open + 1, value);
            // The scan resumes after the inserted value. A value such as "${x}" therefore stays in
            // the text as it is.
            from = open + value.size();
        } else {
            // An unknown placeholder is removed together with one blank directly after it, so "a
            // ${x} b" becomes "a b". The scan then resumes where the placeholder began.
            const qsizetype end = close + 1 < text.size() && text.at(close + 1) == u' ' ? close + 2 : close + 1;
            text.remove(open, end - open);
            from = open;
        }
    }
}
