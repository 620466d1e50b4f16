#include "filler/document/actions/mail_action.h"

#include "filler/document/actions/data_file_action.h"
#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/mail.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/file_helpers.h"
#include "filler/document/pxt_document.h"
#include "filler/document/pxt_document_support.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/model/form.h"
#include "filler/model/string_table.h"
#include "platform/io/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <span>

namespace {

// Writes bytes under the name into the folder through the atomic writer; a
// name already taken gets " (2)", " (3)" ... before its extension. The path
// written, or empty (with the reason in error).
QString WriteMailFile(const QString& folder, const QString& name, const QByteArray& bytes, QString& error)
{
    const QString first = folder + u'/' + name;
    QString path = first;
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = NumberedPath(first, n);
    }
    std::string reason;
    if (!pio::WriteFileAtomically(QFile::encodeName(path).toStdString(),
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size())), reason)) {
        error = QString::fromStdString(reason);
        return QString();
    }
    return path;
}

// How often the mail programs started are looked at.
constexpr int kMailWatchMs = 250;

} // namespace

CMailAction::CMailAction(CPXTDocument& document, IPackageDocumentHost& host)
    : m_document(document)
    , m_host(host)
{
}

CMailAction::~CMailAction()
{
    ReleaseMailPrograms();
}

void CMailAction::WritePackageAndMail()
{
    m_document.LeaveActiveControl();
    // Changes the file lacks are saved into it first. An unchanged package
    // is mailed as its file is, which stays byte for byte whether or not
    // the mail is sent; a package that may not be saved is mailed as a copy
    // with the current data, the package and its flags as they are.
    if ((m_document.IsModified() || m_document.IsPackageModified())
        && m_document.IsActionPermitted(QStringLiteral("save")) && !m_document.Actions().Saver().WritePackage()) {
        return;
    }
    MailPackage(kMailPackage);
}

void CMailAction::OnSendAttachments()
{
    m_document.LeaveActiveControl();
    MailPackage(kMailAttachments);
}

void CMailAction::OnSendData()
{
    m_document.LeaveActiveControl();
    MailPackage(kMailData);
}

void CMailAction::OnSendImages()
{
    m_document.LeaveActiveControl();
    MailPackage(kMailImages);
}

QStringList CMailAction::GetMailFolders() const
{
    QStringList folders;
    for (const auto& folder : m_mailFolders) {
        folders.append(folder->path());
    }
    return folders;
}

void CMailAction::RemoveMailFolders()
{
    ReleaseMailPrograms();
    m_mailFolders.clear();
}

void CMailAction::DropMailFolder(const QString& folder)
{
    if (!folder.isEmpty()) {
        std::erase_if(m_mailFolders, [&folder](const auto& made) { return made->path() == folder; });
    }
}

void CMailAction::ReleaseMailPrograms()
{
    for (const MailRun& run : m_runs) {
        ReleaseMailProgram(run.pid);
    }
    m_runs.clear();
    if (m_watch) {
        m_watch->stop();
    }
}

void CMailAction::WatchMailPrograms()
{
    bool failed = false;
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        const std::optional<MailResult> end = MailProgramEnded(it->pid);
        if (!end) {
            ++it;
            continue;
        }
        // One that took the message leaves its files until the document
        // closes: the composer may read them after it handed over.
        if (*end != MailResult::Sent) {
            failed = true;
            DropMailFolder(it->folder);
        }
        it = m_runs.erase(it);
    }
    if (m_runs.empty()) {
        m_watch->stop();
    }
    // Told last: the message's own event loop may run this again.
    if (failed) {
        m_host.Messages().Show(IDS_MAIL_SEND_FAILED, {}, MessageIcon::Error);
    }
}

QString CMailAction::NewMailFolder()
{
    const QString privateFolder = m_document.GetPrivateFolder();
    if (privateFolder.isEmpty()) {
        return QString();
    }
    auto folder = std::make_unique<QTemporaryDir>(privateFolder + QStringLiteral("/mail-XXXXXX"));
    if (!folder->isValid()) {
        m_host.Messages().Show(IDS_PRIVATE_FOLDER_FAILED, {folder->errorString()}, MessageIcon::Error);
        return QString();
    }
    m_mailFolders.push_back(std::move(folder));
    return m_mailFolders.back()->path();
}

bool CMailAction::MailPackage(int kind)
{
    CWaitCursor wait(m_host.ModelHost());
    CForm* form = m_document.GetForm();
    if (!form) {
        return false;
    }
    IMessageSink& messages = m_host.Messages();
    MailMessage message;
    QString folder;
    const auto mailFolder = [this, &folder] {
        if (folder.isEmpty()) {
            folder = NewMailFolder();
        }
        return folder;
    };
    const auto dropFolder = [this, &folder] { DropMailFolder(folder); };
    const auto notFound = [&messages](const QString& path) {
        messages.Show(IDS_MAIL_ATTACHMENT_NOT_FOUND, {path}, MessageIcon::Information);
        return false;
    };
    // Files written for the mail: into the mail's own folder.
    const auto writeFile = [&](const QString& name, const QByteArray& bytes) {
        if (mailFolder().isEmpty()) {
            return false;
        }
        QString error;
        const QString path = WriteMailFile(folder, FileNameThatFits(GetFileNameWithExtension(name)), bytes, error);
        if (path.isEmpty()) {
            messages.Show(IDS_FILE_COULD_NOT_BE_SAVED, {folder + u'/' + name, error}, MessageIcon::Error);
            return false;
        }
        message.attachments.append(path);
        return true;
    };

    const QString& packagePath = m_document.GetPackagePath();
    const QString& dataFilePath = m_document.Actions().DataFile().GetDataFilePath();
    switch (kind) {
    case kMailPackage:
        if (!m_document.IsModified() && !m_document.IsPackageModified() && !packagePath.isEmpty()) {
            if (!FileExists(packagePath)) {
                return notFound(packagePath);
            }
            message.attachments.append(QFileInfo(packagePath).absoluteFilePath());
        } else {
            // The package as it stands now, beside nothing of the user's.
            if (mailFolder().isEmpty()) {
                return false;
            }
            const QString copy = folder + u'/' + GetFileNameWithExtension(packagePath);
            if (!m_document.Actions().Saver().WritePackageCopy(copy)) {
                dropFolder();
                return false;
            }
            message.attachments.append(copy);
        }
        break;
    case kMailAttachments:
        if (const CFormData* data = m_document.GetFormData(); data && data->GetCurrentInstance()) {
            const QMap<QString, QByteArray>& attachments = m_document.ReadAttachments(*data->GetCurrentInstance());
            for (auto it = attachments.cbegin(); it != attachments.cend(); ++it) {
                if (!writeFile(it.key(), it.value())) {
                    dropFolder();
                    return false;
                }
            }
        }
        break;
    case kMailData:
        if (!FileExists(dataFilePath)) {
            return notFound(dataFilePath);
        }
        message.attachments.append(QFileInfo(dataFilePath).absoluteFilePath());
        break;
    case kMailImages:
        for (const PackageMemberData& image : m_document.GetSignatureImages()) {
            if (!image.Load()) {
                messages.Show(IDS_FILE_COULD_NOT_BE_SAVED, {image.name, image.error}, MessageIcon::Error);
                dropFolder();
                return false;
            }
            if (!writeFile(image.name, image.bytes)) {
                dropFolder();
                return false;
            }
        }
        break;
    default:
        return false;
    }

    message.to = form->GetMailTo();
    message.cc = form->GetMailCc();
    // The value placeholders read the controls of the page shown; without
    // a view the texts stay as they are.
    message.subject = form->GetMailSubject();
    message.body = form->GetMailBody();
    if (const IPXTView* view = m_document.GetView()) {
        view->ExpandValuePlaceholders(message.subject);
        view->ExpandValuePlaceholders(message.body);
    }
    // The subject is one line the mail program shows: its line breaks
    // become blanks, and it carries what a message carries of the form's
    // text; the body is the mail.
    message.subject = CutForMessage(MailSubjectLine(message.subject));

    const bool shortened = FitMailText(message);
    const MailStart start = StartMail(message);
    if (start.result != MailResult::Sent) {
        dropFolder();
        messages.Show(start.result == MailResult::NoProgram ? IDS_MAIL_SUPPORT_MISSING : IDS_MAIL_SEND_FAILED, {},
            MessageIcon::Error);
        return false;
    }
    // The mail program runs on while the person writes the mail; its end is
    // looked at now and then.
    m_runs.push_back({start.pid, folder});
    if (!m_watch) {
        m_watch = std::make_unique<QTimer>();
        m_watch->setInterval(kMailWatchMs);
        QObject::connect(m_watch.get(), &QTimer::timeout, [this] { WatchMailPrograms(); });
    }
    m_watch->start();
    if (shortened) {
        messages.Show(IDS_MAIL_TEXT_SHORTENED, {}, MessageIcon::Information);
    }
    return true;
}
