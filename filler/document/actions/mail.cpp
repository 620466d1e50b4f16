#include "filler/document/actions/mail.h"

#include "filler/model/control_props.h"
#include "filler/model/data_row.h"
#include "filler/model/placeholders.h"

#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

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
    QStringList arguments {QStringLiteral("--utf8")};
    for (const QString& path : message.attachments) {
        arguments << QStringLiteral("--attach") << path;
    }
    arguments << MailtoUri(message);
    return arguments;
}

MailResult SendMail(const MailMessage& message, int timeoutMs)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        return MailResult::NoProgram;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(MailProgramArguments(message));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(timeoutMs)) {
        return MailResult::NoProgram;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return MailResult::Failed;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? MailResult::Sent
                                                                                   : MailResult::Failed;
}

void ExpandMailPlaceholders(QString& text, const std::vector<ViewControlValue>& controls)
{
    // The value of each name: the first control of that name whose kind has
    // one.
    QHash<QString, QString> values;
    for (const ViewControlValue& control : controls) {
        if (values.contains(control.name)) {
            continue;
        }
        switch (control.kind) {
        case kControlText:
        case kControlCombobox:
            values.insert(control.name, CDataRow::TypedValue(control.value));
            break;
        case kControlCheckbox:
            values.insert(control.name,
                control.value.compare(u"true", Qt::CaseInsensitive) == 0 ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        case kControlImage:
        case kControlLink:
        case kControlLabel:
        case kControlBarcode:
            values.insert(control.name, control.propsText);
            break;
        default:
            break;
        }
    }

    // One walk over the text: a known value placeholder takes its value
    // (which is not looked at again); every other placeholder goes, with one
    // blank that follows it.
    text = ExpandPlaceholders(text, PlaceholderValuesOf(values), UnknownPlaceholder::Remove, kMaxMailTextLength).text;
}
