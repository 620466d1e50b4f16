/*
 * Carries out the target text of a button or link. Open sorts the text into a command, a web
 * address, a mail address or a package member name, and passes it to Dispatch, OpenAddress,
 * OpenMail or OpenPackageFile. A command takes its values from the parameter map first and then
 * inline from the text. A run command first runs a form script, and the script's returned text
 * becomes the command. A package member is found by FindPackageMemberKey, screened by
 * IsOpenableType and copied into the private folder before the desktop opens it.
 */
#include "filler/view/link_target.h"

#include "filler/document/package_archive.h"
#include "filler/docview/command_target.h"
#include "filler/model/message_sink.h"
#include "filler/model/string_table.h"
#include "filler/view/image_control.h"
#include "platform/io/atomic_file.h"
#include "platform/text/number.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace {

Q_LOGGING_CATEGORY(lcFormTargets, "tessilo.form", QtWarningMsg)

const QString kNameChars = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
const QString kPathChars = kNameChars + QStringLiteral("/@");
const QString kAlnum = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

// Returned by every open that the desktop accepted; all other outcomes return 0.
constexpr int kOpened = 33;

// Types a package member may be opened as: documents and pictures. Programs,
// scripts, libraries and desktop entries are never among them.
bool IsOpenableType(const QMimeType& type)
{
    static const char* const kRefused[] = {"application/x-executable", "application/x-sharedlib",
        "application/x-shellscript", "application/x-desktop", "application/x-msdownload",
        "application/x-pie-executable", "application/x-perl", "application/x-python", "application/x-ruby",
        "application/javascript", "application/x-java-archive", "application/vnd.microsoft.portable-executable",
        "text/x-python", "text/x-script", "application/x-batch", "application/x-ms-shortcut"};
    // inherits also matches subtypes, so a type derived from any refused type is refused too.
    for (const char* name : kRefused) {
        if (type.inherits(QString::fromLatin1(name))) {
            return false;
        }
    }
    // Pages and pictures a browser would run scripts in are active content.
    static const char* const kActive[] = {"text/html", "application/xhtml+xml", "image/svg+xml"};
    // Checked before the image rule below, so an SVG picture is refused even though its name
    // starts with image/.
    for (const char* name : kActive) {
        if (type.inherits(QString::fromLatin1(name))) {
            return false;
        }
    }
    const QString name = type.name();
    if (name.startsWith(u"image/")) {
        return true;
    }
    static const char* const kDocuments[]
        = {"application/pdf", "text/plain", "text/csv", "application/rtf", "application/vnd.oasis.opendocument.text",
            "application/vnd.oasis.opendocument.spreadsheet", "application/msword",
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "application/vnd.ms-excel",
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "application/xml", "text/xml"};
    // A document type must match one of these names exactly; a type that only inherits from one,
    // or any type not listed, stays closed.
    for (const char* document : kDocuments) {
        if (name == QString::fromLatin1(document)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString CLinkTarget::InlineValue(const QString& text, const QString& key, const QString& allowed)
{
    // Example: text "showPage.do?id=p2&x=1", key "id=", allowed the name characters: the run
    // starts after "id=", stops at '&', and the value is "p2"; a key absent from the text gives an
    // empty string.
    const qsizetype at = text.indexOf(key);
    if (at < 0) {
        return QString();
    }
    qsizetype end = at + key.size();
    while (end < text.size() && allowed.contains(text[end])) {
        ++end;
    }
    return text.mid(at + key.size(), end - at - key.size());
}

QString CLinkTarget::Parameter(const QString& name) const
{
    return m_params ? m_params->value(name) : QString();
}

void CLinkTarget::Refuse(const QString& target)
{
    if (m_messages) {
        m_messages->Show(IDS_TARGET_REFUSED, {target}, MessageIcon::Warning);
    }
}

int CLinkTarget::Open()
{
    const QString text = m_text;
    // A button or link is a command: none is taken while work holds them
    // back (a save under way).
    if (text.isEmpty() || CCommandHold::Active()) {
        return 0;
    }
    // Commands are tested first, so a text holding "action:" anywhere is never opened as an
    // address or a file.
    if (text.contains(u"action:") || text.startsWith(u"run:")) {
        QString command = text;
        if (text.contains(u"runScript.do") || text.startsWith(u"run:")) {
            // The script name comes from the parameter map, then from "script=" in the text, then
            // from what follows "run:"; e.g. "run:check_total" with no map gives "check_total".
            QString script = Parameter(QStringLiteral("script"));
            if (script.isEmpty() && text.contains(u"script=")) {
                script = InlineValue(text, QStringLiteral("script="), kNameChars);
            }
            if (script.isEmpty() && text.startsWith(u"run:")) {
                script = InlineValue(text, QStringLiteral("run:"), kNameChars);
            }
            QString event = Parameter(QStringLiteral("event"));
            if (event.isEmpty() && text.contains(u"event=")) {
                event = InlineValue(text, QStringLiteral("event="), kNameChars);
            }
            // A script that does not exist ends the command.
            const std::optional<QString> result
                = m_document ? m_document->RunButtonScript(script, event) : std::nullopt;
            // The script's string value replaces the command; no document or no such script leaves
            // it empty, and Dispatch then does nothing.
            command = result.value_or(QString());
        }
        Dispatch(command);
        return 0;
    }
    if (text.startsWith(u"http://") || text.startsWith(u"https://") || text.startsWith(u"http:\\")
        || text.startsWith(u"https:\\")) {
        return OpenAddress(text);
    }
    if (text.startsWith(u"mailto:")) {
        return OpenMail(text);
    }
    // A member name may use either separator (links of 3.x forms store
    // theirs with backslashes); a leading or trailing separator names
    // nothing in the package.
    if (text.startsWith(u'/') || text.endsWith(u'/') || text.startsWith(u'\\') || text.endsWith(u'\\')) {
        Refuse(text);
        return 0;
    }
    return OpenPackageFile(text);
}

int CLinkTarget::OpenAddress(const QString& text)
{
    QString address = text;
    address.replace(u'\\', u'/');
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        Refuse(text);
        return 0;
    }
    return QDesktopServices::openUrl(url) ? kOpened : 0;
}

int CLinkTarget::OpenMail(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"mailto") {
        Refuse(text);
        return 0;
    }
    // Only the address and the fields to, cc, subject and body: never an
    // attachment or any other header.
    const QUrlQuery query(url);
    // Keys are compared in lower case, and one other key such as bcc or attach refuses the whole
    // link; a mailto without a query passes.
    for (const auto& [key, value] : query.queryItems()) {
        const QString k = key.toLower();
        if (k != u"to" && k != u"cc" && k != u"subject" && k != u"body") {
            Refuse(text);
            return 0;
        }
    }
    return QDesktopServices::openUrl(url) ? kOpened : 0;
}

QString FindPackageMemberKey(ICommandDocument& document, const QString& name)
{
    if (name.isEmpty() || !IsSafeMemberName(name)) {
        return {};
    }
    const QString wanted = MemberNameKey(name);
    const QString folder = document.GetWorkFolder();
    for (const QString& key : document.PackageFileKeys()) {
        // Each key loses the working-folder prefix when it has one, so it compares as the form
        // names it; the first key whose MemberNameKey equals the wanted one wins, in
        // PackageFileKeys order.
        if (MemberNameKey(key.startsWith(folder) ? key.mid(folder.size()) : key) == wanted) {
            return key;
        }
    }
    return {};
}

int CLinkTarget::OpenPackageFile(const QString& text)
{
    // No document, a name IsSafeMemberName rejects, a file: URL in any letter case, or any text
    // holding "://" is refused before the package is searched.
    if (!m_document || !IsSafeMemberName(text) || text.startsWith(u"file:", Qt::CaseInsensitive)
        || text.contains(u"://")) {
        Refuse(text);
        return 0;
    }
    const QString folder = m_document->GetWorkFolder();
    const QString found = FindPackageMemberKey(*m_document, text);
    if (found.isEmpty()) {
        // The form's slip ("zoom.do" without "action:"): its author finds
        // it in the log, once a target, and pxtp verify names it too.
        static QSet<QString> told;
        // The set is static, so each missing target is logged once for the life of the process,
        // across every link and document; no message is shown.
        if (!told.contains(text)) {
            told.insert(text);
            qCWarning(lcFormTargets).noquote() << FormatString(IDS_TARGET_NOT_FOUND, {text});
        }
        return 0;
    }
    const std::optional<QByteArray> member = m_document->FindPackageFile(found);
    const QString privateFolder = m_document->PrivateFolder();
    // A member that cannot be read, or a private folder that could not be made, ends quietly with
    // 0.
    if (!member || privateFolder.isEmpty()) {
        return 0;
    }
    // The member keeps its own file name (its last part) in the private
    // folder; the type is judged from that name and the content.
    QString fileName = found.mid(folder.size());
    fileName.replace(u'\\', u'/');
    // Only the last part is kept: the working folder plus "docs\guide.pdf" becomes
    // "docs/guide.pdf" and then "guide.pdf".
    fileName = fileName.section(u'/', -1);
    // Refusing empty, "." and ".." keeps the written path a direct child of the private folder.
    if (fileName.isEmpty() || fileName == u"." || fileName == u"..") {
        Refuse(text);
        return 0;
    }
    // The type is judged from the file name and the member's bytes together.
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(fileName, *member);
    if (!IsOpenableType(type)) {
        if (m_messages) {
            m_messages->Show(IDS_TARGET_TYPE_REFUSED, {text, type.name()}, MessageIcon::Warning);
        }
        return 0;
    }
    const QString path = QDir(privateFolder).filePath(fileName);
    std::string error;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(member->constData()), size_t(member->size()));
    // A failed write returns 0 and shows no message.
    if (!pio::WriteFileAtomically(QFile::encodeName(path).toStdString(), bytes, error)) {
        return 0;
    }
    // Set after writing, so the copy is readable and writable by its owner only, with no execute
    // bit, before the desktop opens it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? kOpened : 0;
}

void CLinkTarget::Dispatch(const QString& text)
{
    if (!m_document || text.isEmpty()) {
        return;
    }
    // Like the script name: the parameter map first, then the value inline after name=, limited to
    // the allowed characters.
    auto parameter = [&](const QString& name, const QString& allowed) {
        QString value = Parameter(name);
        const QString key = name + u'=';
        if (value.isEmpty() && text.contains(key)) {
            value = InlineValue(text, key, allowed);
        }
        return value;
    };
    // The checks run in this order, and the first command found in the text wins; close.do marks
    // the package modified before it closes the form.
    if (text.contains(u"close.do")) {
        m_document->SetPackageModified(true);
        m_document->CloseForm();
    } else if (text.contains(u"downloadXML.do")) {
        m_document->ExportDataXml();
    } else if (text.contains(u"mailTo.do")) {
        m_document->SendByMail();
    } else if (text.contains(u"print.do")) {
        m_document->PrintForm();
    } else if (text.contains(u"showPage.do")) {
        m_document->ShowPage(parameter(QStringLiteral("id"), kNameChars));
    } else if (text.contains(u"focusControl.do")) {
        m_document->FocusControlByPath(parameter(QStringLiteral("icPath"), kPathChars));
    } else if (text.contains(u"updateChanges.do")) {
        m_document->SaveChangesToPackage();
    } else if (text.contains(u"zoom.do")) {
        const QString factor = parameter(QStringLiteral("factor"), kAlnum);
        if (factor == u"in") {
            m_document->ZoomIn();
        } else if (factor == u"out") {
            m_document->ZoomOut();
        } else if (factor == u"width") {
            m_document->ZoomToWidth();
        } else if (factor == u"height") {
            m_document->ZoomToHeight();
        } else if (factor == u"normal") {
            m_document->SetZoom(1.0);
        } else {
            // E.g. factor "150" sets the zoom to 1.5; a factor whose number is not positive leaves
            // the zoom as it is.
            const int n = ptext::Atoi(factor.toStdU16String());
            if (n > 0) {
                m_document->SetZoom(n / 100.0);
            }
        }
    }
}
