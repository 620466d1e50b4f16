// The package document's actions: the button commands and mail.
#include "filler/document/pxt_document.h"

#include "filler/document/file_helpers.h"
#include "filler/document/mail.h"
#include "filler/document/memfile_bytes.h"
#include "filler/document/package_writer.h"
#include "filler/document/pxt_document_support.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/xml_loaders.h"
#include "filler/docview/command_ids.h"
#include "filler/model/control_props.h"
#include "filler/model/form.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "platform/io/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <span>

namespace {

// Writes bytes under the name into the folder through the atomic writer; a
// name already taken gets " (2)", " (3)" ... before its extension. The path
// written, or empty (with the reason in error).
QString WriteMailFile(const QString& folder, const QString& name, const QByteArray& bytes, QString& error)
{
    // The loop probes names until one is free: when the name and "base (2)" are both taken, the
    // third try is base + " (3)" + extension. Only existence is checked, so a file that already
    // exists is never overwritten.
    const QString base = GetFileBaseName(name);
    const QString extension = GetFileExtension(name);
    QString path = folder + u'/' + name;
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = folder + u'/' + base + QStringLiteral(" (%1)").arg(n) + extension;
    }
    std::string reason;
    // The path is encoded with QFile::encodeName for the file system, and the bytes are passed as
    // a span over the QByteArray's own buffer.
    if (!pio::WriteFileAtomically(QFile::encodeName(path).toStdString(),
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size())), reason)) {
        error = QString::fromStdString(reason);
        return QString();
    }
    return path;
}

} // namespace

// --- Button commands --------------------------------------------------------

bool CPXTDocument::RequirePermission(std::initializer_list<const char16_t*> actions)
{
    // Any one permitted action is enough, so print passes with either "print" or "printLocal". The
    // refusal message is shown once, after every listed action was refused.
    for (const char16_t* action : actions) {
        if (IsActionPermitted(QString::fromUtf16(action))) {
            return true;
        }
    }
    Messages().Show(IDS_ACTION_NOT_PERMITTED, {}, MessageIcon::Information);
    return false;
}

bool CPXTDocument::SaveChangesToPackage()
{
    // The typed value is committed before the permission check, so a permitted save writes it.
    // Because of the && short-circuit, WritePackage runs only when "save" is permitted.
    LeaveActiveControl();
    return RequirePermission({u"save"}) && WritePackage();
}

void CPXTDocument::ExportDataXml()
{
    LeaveActiveControl();
    if (RequirePermission({u"saveXML"})) {
        ExportData();
    }
}

bool CPXTDocument::OnPrintCommand()
{
    LeaveActiveControl();
    if (!RequirePermission({u"print", u"printLocal"})) {
        return false;
    }
    // Printing is left to the first view; the result is false without a view or when the view does
    // not handle ID_FILE_PRINT.
    CView* view = GetFirstView();
    return view && view->OnCommand(ID_FILE_PRINT);
}

// --- Mail -------------------------------------------------------------------

void CPXTDocument::WritePackageAndMail()
{
    LeaveActiveControl();
    // A package that may not be saved is mailed as a copy with the current
    // data; the package and its flags stay as they are.
    if (IsActionPermitted(QStringLiteral("save")) && !WritePackage()) {
        return;
    }
    // MailPackage attaches the package file itself only when neither modified flag is set.
    // Otherwise it writes a copy with the current data.
    MailPackage(kMailPackage);
}

void CPXTDocument::OnSendAttachments()
{
    LeaveActiveControl();
    // Each send command commits the typing first, so the mail carries what the user sees.
    MailPackage(kMailAttachments);
}

void CPXTDocument::OnSendData()
{
    LeaveActiveControl();
    MailPackage(kMailData);
}

void CPXTDocument::OnSendImages()
{
    LeaveActiveControl();
    MailPackage(kMailImages);
}

QStringList CPXTDocument::GetMailFolders() const
{
    QStringList folders;
    for (const auto& folder : m_mailFolders) {
        folders.append(folder->path());
    }
    return folders;
}

QString CPXTDocument::NewMailFolder()
{
    // Before opening there is no private folder, so no mail folder can be made; nothing is said.
    if (!m_privateFolder) {
        return QString();
    }
    // QTemporaryDir replaces the XXXXXX with a unique name under the private folder and removes
    // its folder with all its files when it is destroyed. Erasing it from m_mailFolders therefore
    // deletes the mail's files.
    auto folder = std::make_unique<QTemporaryDir>(m_privateFolder->path() + QStringLiteral("/mail-XXXXXX"));
    if (!folder->isValid()) {
        Messages().Show(IDS_PRIVATE_FOLDER_FAILED, {folder->errorString()}, MessageIcon::Error);
        return QString();
    }
    m_mailFolders.push_back(std::move(folder));
    return m_mailFolders.back()->path();
}

bool CPXTDocument::WritePackageCopy(const QString& path)
{
    std::vector<PackageMemberData> members;
    // When the members cannot be collected, nothing is written.
    if (!CollectPackageMembers(members)) {
        return false;
    }
    // The data document with the edit instance in place of the current
    // instance; the current instance gets its values back at once.
    QByteArray dataBytes;
    if (CFormData* data = GetFormData()) {
        CDataLoader loader(m_host.GetXmlInterface(), m_host);
        CInstance* current = data->GetCurrentInstance();
        // The edit instance's values stand in for the current instance only while the data
        // document is serialized. kept and edited are independent copies, so current, the edit
        // instance and the modified flag can all be restored afterwards.
        if (current && m_editInstance) {
            // Writing shows each instance in turn, which takes the edit
            // instance and the modified flag along: both come back too.
            const bool modified = IsModified();
            CInstance kept(m_form.get(), data);
            kept.CopyFrom(*current);
            CInstance edited(m_form.get(), data);
            edited.CopyFrom(*m_editInstance);
            current->CopyFrom(edited);
            dataBytes = MemFileBytes(*loader.SaveToMemFile(*data));
            current->CopyFrom(kept);
            m_editInstance->CopyFrom(edited);
            SetModifiedFlag(modified);
        } else {
            dataBytes = MemFileBytes(*loader.SaveToMemFile(*data));
        }
        // Every data-document member takes the new bytes. A package without one gets a new data
        // member under kNewDataMemberName.
        bool replaced = false;
        for (PackageMemberData& member : members) {
            if (member.role == PackageRole::Document && member.document == kMemberData) {
                member.SetBytes(dataBytes);
                replaced = true;
            }
        }
        if (!replaced) {
            members.push_back(DataMember(QString::fromLatin1(kNewDataMemberName), dataBytes));
        }
    }
    // Only the user-key state passes m_userKey on, so the copy is locked with the same password as
    // the package it copies.
    const QString key = m_encryptionState == kEncryptionUserKey ? m_userKey : QString();
    return ::WritePackage(path, members, key, m_host);
}

bool CPXTDocument::MailPackage(int kind)
{
    CWaitCursor wait(m_host.ModelHost());
    if (!m_form) {
        return false;
    }
    MailMessage message;
    QString folder;
    // The mail folder is made lazily on first need and then reused for every file of this mail, so
    // one mail holds at most one folder.
    const auto mailFolder = [this, &folder] {
        if (folder.isEmpty()) {
            folder = NewMailFolder();
        }
        return folder;
    };
    // Dropping the folder destroys its QTemporaryDir, which removes every file this mail has
    // written so far.
    const auto dropFolder = [this, &folder] {
        if (!folder.isEmpty()) {
            std::erase_if(m_mailFolders, [&folder](const auto& made) { return made->path() == folder; });
        }
    };
    // It returns false so that a case can end with return notFound(path).
    const auto notFound = [this](const QString& path) {
        Messages().Show(IDS_MAIL_ATTACHMENT_NOT_FOUND, {path}, MessageIcon::Information);
        return false;
    };
    // Files written for the mail: into the mail's own folder.
    const auto writeFile = [&](const QString& name, const QByteArray& bytes) {
        // A folder that could not be made was already reported by NewMailFolder.
        if (mailFolder().isEmpty()) {
            return false;
        }
        QString error;
        const QString path = WriteMailFile(folder, GetFileNameWithExtension(name), bytes, error);
        if (path.isEmpty()) {
            Messages().Show(IDS_FILE_COULD_NOT_BE_SAVED, {folder + u'/' + name, error}, MessageIcon::Error);
            return false;
        }
        message.attachments.append(path);
        return true;
    };

    switch (kind) {
    case kMailPackage:
        // The file on disk is sent as is only when it holds everything: no uncommitted typing, no
        // unwritten data and a known path. Otherwise a copy goes from the mail folder and the
        // package stays untouched.
        if (!IsModified() && !m_packageModified && !m_packagePath.isEmpty()) {
            if (!FileExists(m_packagePath)) {
                return notFound(m_packagePath);
            }
            message.attachments.append(QFileInfo(m_packagePath).absoluteFilePath());
        } else {
            // The package as it stands now, beside nothing of the user's.
            if (mailFolder().isEmpty()) {
                return false;
            }
            const QString copy = folder + u'/' + GetFileNameWithExtension(m_packagePath);
            if (!WritePackageCopy(copy)) {
                dropFolder();
                return false;
            }
            message.attachments.append(copy);
        }
        break;
    case kMailAttachments:
        // The attachments come from the data document's current instance. The QMap iterates in key
        // order, so "note.txt" is written before "scan.bin".
        if (const CFormData* data = GetFormData(); data && data->GetCurrentInstance()) {
            const QMap<QString, QByteArray>& attachments = ReadAttachments(*data->GetCurrentInstance());
            for (auto it = attachments.cbegin(); it != attachments.cend(); ++it) {
                if (!writeFile(it.key(), it.value())) {
                    dropFolder();
                    return false;
                }
            }
        }
        break;
    case kMailData:
        // The data file is attached where it lies and is not copied; it must already exist.
        if (!FileExists(m_dataFilePath)) {
            return notFound(m_dataFilePath);
        }
        message.attachments.append(QFileInfo(m_dataFilePath).absoluteFilePath());
        break;
    case kMailImages:
        // Each image is loaded before it is written. The first failure drops the folder with every
        // image written before it.
        for (const PackageMemberData& image : m_signatureImages) {
            if (!image.Load()) {
                Messages().Show(IDS_FILE_COULD_NOT_BE_SAVED, {image.name, image.error}, MessageIcon::Error);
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

    message.to = m_form->GetMailTo();
    message.cc = m_form->GetMailCc();
    // The value placeholders read the controls of the page shown; without
    // a view the texts stay as they are.
    message.subject = m_form->GetMailSubject();
    message.body = m_form->GetMailBody();
    if (const IPXTView* view = GetView()) {
        view->ExpandValuePlaceholders(message.subject);
        view->ExpandValuePlaceholders(message.body);
    }

    switch (SendMail(message)) {
    case MailResult::Sent:
        // The mail program reads the files later: they stay until the
        // document closes.
        return true;
    case MailResult::NoProgram:
        Messages().Show(IDS_MAIL_SUPPORT_MISSING, {}, MessageIcon::Error);
        break;
    case MailResult::Failed:
        Messages().Show(IDS_MAIL_SEND_FAILED, {}, MessageIcon::Error);
        break;
    }
    // Each failure after the files were written reaches this line, so no mail folder outlives a
    // mail that was not sent.
    dropFolder();
    return false;
}
