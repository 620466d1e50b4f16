#include "filler/document/actions/mail.h"

#include "filler/model/control_props.h"
#include "filler/model/data_row.h"
#include "filler/model/placeholders.h"

#include "platform/process/child_process.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace {

QString Encoded(const QString& text, const QByteArray& keep = {})
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
}

} // namespace

QString MailSubjectLine(const QString& subject)
{
    QString line;
    line.reserve(subject.size());
    for (qsizetype at = 0; at < subject.size(); ++at) {
        const char16_t c = subject[at].unicode();
        const bool lineBreak = c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028'
            || c == u'\u2029';
        if (!lineBreak) {
            line += subject[at];
            continue;
        }
        // CR LF is one break.
        if (c == u'\r' && at + 1 < subject.size() && subject[at + 1] == u'\n') {
            ++at;
        }
        line += u' ';
    }
    return line;
}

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
    add("subject", MailSubjectLine(message.subject));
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

namespace {

// How many bytes the character at `at` takes in the URI (percent-encoded
// UTF-8, unreserved characters as they are), and how many QChars it is.
std::pair<qsizetype, qsizetype> EncodedSize(const QString& text, qsizetype at)
{
    const char16_t c = text[at].unicode();
    if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        return {12, 2};
    }
    if (c < 0x80) {
        const bool unreserved = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'-' || c == u'.' || c == u'_' || c == u'~';
        return {unreserved ? 1 : 3, 1};
    }
    return {c < 0x800 ? 6 : 9, 1};
}

// How many bytes the text takes in the URI.
qsizetype EncodedSize(const QString& text)
{
    qsizetype size = 0;
    for (qsizetype at = 0; at < text.size();) {
        const auto [bytes, chars] = EncodedSize(text, at);
        size += bytes;
        at += chars;
    }
    return size;
}

// Cuts the text at the last whole character whose encoding ends within
// `room` bytes.
void CutToEncodedSize(QString& text, qsizetype room)
{
    qsizetype size = 0;
    for (qsizetype at = 0; at < text.size();) {
        const auto [bytes, chars] = EncodedSize(text, at);
        if (size + bytes > room) {
            text.truncate(at);
            return;
        }
        size += bytes;
        at += chars;
    }
}

} // namespace

bool FitMailText(MailMessage& message, qsizetype maxBytes)
{
    if (MailtoUri(message).size() <= maxBytes) {
        return false;
    }
    MailMessage bare = message;
    bare.subject.clear();
    bare.body.clear();
    // The recipients' part, and the field names the texts come with.
    const qsizetype room
        = std::max<qsizetype>(0, maxBytes - MailtoUri(bare).size() - qsizetype(sizeof "&subject=&body=" - 1));
    CutToEncodedSize(message.subject, std::max(room / 2, room - EncodedSize(message.body)));
    CutToEncodedSize(message.body, room - EncodedSize(message.subject));
    return true;
}

MailStart StartMail(const MailMessage& message)
{
    MailStart start;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        return start;
    }
    std::vector<std::string> args {QFile::encodeName(program).toStdString()};
    for (const QString& argument : MailProgramArguments(message)) {
        args.push_back(argument.toStdString());
    }
    const pproc::StartedChild started = pproc::StartChild(args);
    if (!started.Started()) {
        // Not there or not runnable is a missing mail program; anything
        // else (arguments too long, no memory) a failure.
        start.result = started.error == ENOENT || started.error == EACCES || started.error == ENOEXEC
            ? MailResult::NoProgram
            : MailResult::Failed;
        return start;
    }
    start.result = MailResult::Sent;
    start.pid = started.pid;
    return start;
}

std::optional<MailResult> MailProgramEnded(int pid)
{
    const std::optional<int> code = pproc::ChildEnded(pid);
    if (!code) {
        return std::nullopt;
    }
    return *code == 0 ? MailResult::Sent : MailResult::Failed;
}

void ReleaseMailProgram(int pid)
{
    pproc::ReleaseChild(pid);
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
