// The package document's saving and closing: the save questions, the data
// document into its member or an export file, the package written anew,
// import of data files and the package password.
#include "filler/document/pxt_document.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/mail_action.h"
#include "filler/document/encryptor.h"
#include "filler/document/file_helpers.h"
#include "filler/document/memfile_bytes.h"
#include "filler/document/package_crypt.h"
#include "filler/document/package_writer.h"
#include "filler/document/pxt_document_support.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/xml_interface.h"
#include "filler/document/xml_loaders.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/model/string_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <span>

// --- Saving -----------------------------------------------------------------

MessageAnswer CPXTDocument::AskSaveChanges(int mode)
{
    if (!IsActionPermitted(QStringLiteral("save"))) {
        return MessageAnswer::No;
    }
    if (mode == kSaveWithoutAsking) {
        return MessageAnswer::Yes;
    }
    if (mode == kSaveForUpload) {
        const MessageAnswer answer
            = Messages().Show(IDS_SAVE_AND_UPLOAD, {}, MessageIcon::Question, MessageButtons::YesNo);
        return answer == MessageAnswer::Yes ? MessageAnswer::Yes : MessageAnswer::Cancel;
    }
    if (m_form && m_form->IsMultiInstanceMode()) {
        const MessageAnswer answer
            = Messages().Show(IDS_SAVE_CURRENT_INSTANCE, {}, MessageIcon::Question, MessageButtons::YesNoCancel);
        return answer == MessageAnswer::Yes || answer == MessageAnswer::No ? answer : MessageAnswer::Cancel;
    }
    return MessageAnswer::Yes;
}

MessageAnswer CPXTDocument::SaveModifiedData(int mode)
{
    MessageAnswer result = MessageAnswer::Yes;
    CFormData* data = GetFormData();
    if (IsModified()) {
        result = AskSaveChanges(mode);
        if (m_newInstance && result == MessageAnswer::No) {
            // The new instance was never saved: it goes.
            if (data) {
                data->DeleteCurrentInstance();
            }
        } else if (result == MessageAnswer::Yes) {
            if (!WriteDataFile()) {
                return MessageAnswer::Cancel;
            }
        } else if (result == MessageAnswer::Cancel) {
            return MessageAnswer::Cancel;
        }
        SetModifiedFlag(false);
        m_newInstance = false;
    }
    if (m_newInstance && mode != kSaveWithoutAsking) {
        if (Messages().Show(IDS_SAVE_EMPTY_INSTANCE, {}, MessageIcon::Question, MessageButtons::YesNo)
            == MessageAnswer::No) {
            if (data) {
                data->DeleteCurrentInstance();
            }
            m_newInstance = false;
            return result;
        }
        WriteDataFile();
        m_newInstance = false;
    }
    return result;
}

bool CPXTDocument::WriteDataFile()
{
    CFormData* data = GetFormData();
    if (!data) {
        return false;
    }
    if (!data->CommitInstance(false, m_editInstance.get())) {
        return false;
    }
    {
        const CWaitCursor wait(m_host.ModelHost());
        if (m_exportMode) {
            if (!WriteExportFile(*data)) {
                return false;
            }
        } else {
            CDataLoader loader(m_host.GetXmlInterface(), m_host);
            const QByteArray bytes = MemFileBytes(*loader.SaveToMemFile(*data));
            auto& member = m_documents[kMemberData];
            if (!member) {
                member = DataMember(QString::fromLatin1(kNewDataMemberName), {});
            }
            member->SetBytes(bytes);
        }
    }
    m_packageModified = true;
    m_packageChangesDropped = false;
    SetModifiedFlag(false);
    return true;
}

bool CPXTDocument::WriteExportFile(CFormData& data)
{
    CDataLoader loader(m_host.GetXmlInterface(), m_host);
    if (m_dataFileEncryption == kEncryptionNone) {
        return loader.SaveToFile(m_dataFilePath, data);
    }
    // An encrypted data file is the data document (as a plain export holds
    // it, byte-order mark first) encrypted in memory and written once.
    const QByteArray plain = QByteArrayLiteral("\xEF\xBB\xBF") + MemFileBytes(*loader.SaveToMemFile(data));
    const QString key = m_dataFileEncryption == kEncryptionUserKey ? m_dataFileKey : QString();
    QString error;
    if (!SaveZipAsPackage(m_dataFilePath,
            std::span(reinterpret_cast<const std::uint8_t*>(plain.constData()), size_t(plain.size())),
            pxtcrypt::KeyBytes(CEncryptor(m_host).GetBuiltInKey()), pxtcrypt::KeyBytes(key), error)) {
        Messages().Show(IDS_FILE_COULD_NOT_BE_SAVED, {m_dataFilePath, error}, MessageIcon::Error);
        return false;
    }
    return true;
}

bool CPXTDocument::SaveData()
{
    LeaveActiveControl();
    CFormData* data = GetFormData();
    if (!m_form || !data) {
        return false;
    }
    if (!m_editInstance) {
        m_editInstance = std::make_unique<CInstance>(m_form.get(), data);
        data->AddInstance(std::make_unique<CInstance>(m_form.get()));
    }
    // A package description that forbids saving keeps the data document as
    // it is; an export is governed by its own permission.
    if (!m_exportMode && AskSaveChanges(kSaveWithoutAsking) != MessageAnswer::Yes) {
        return true;
    }
    const bool written = WriteDataFile();
    if (written) {
        m_newInstance = false;
    }
    return written;
}

bool CPXTDocument::WritePackageCopy(const QString& path)
{
    std::vector<PackageMemberData> members;
    if (!CollectPackageMembers(members)) {
        return false;
    }
    // The data document with the edit instance in place of the current
    // instance; the current instance gets its values back at once.
    QByteArray dataBytes;
    if (CFormData* data = GetFormData()) {
        CDataLoader loader(m_host.GetXmlInterface(), m_host);
        CInstance* current = data->GetCurrentInstance();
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
    const QString key = m_encryptionState == kEncryptionUserKey ? m_userKey : QString();
    return ::WritePackage(path, members, key, m_host);
}

bool CPXTDocument::CollectPackageMembers(std::vector<PackageMemberData>& members)
{
    const auto add = [&members](const std::optional<PackageMemberData>& member) {
        if (member) {
            members.push_back(*member);
        }
    };
    // Form sets are not kept: a package written here holds one form.
    add(m_documents[kMemberForm]);
    add(m_documents[kMemberInfo]);
    add(m_serverLayout);
    add(m_documents[kMemberPackageDescription]);
    add(m_documents[kMemberData]);
    add(m_documents[kMemberPrintJob]);
    members.insert(members.end(), m_layouts.begin(), m_layouts.end());
    members.insert(members.end(), m_others.begin(), m_others.end());
    if (CFormData* data = GetFormData()) {
        for (int number = 1; number <= data->GetInstanceCount(); ++number) {
            const CInstance& instance = *data->GetInstanceAt(number);
            for (const QString& key : instance.GetAttachmentPaths()) {
                const QString name = key.startsWith(m_workFolder) ? key.mid(m_workFolder.size()) : QString();
                if (name.isEmpty() || !IsSafeEntryName(name)) {
                    Messages().Show(IDS_UNSAFE_MEMBER_NAME, {key, m_packagePath}, MessageIcon::Error);
                    return false;
                }
                if (const auto read = instance.GetReadAttachments().constFind(key);
                    read != instance.GetReadAttachments().cend()) {
                    members.push_back(MemoryMember(name, read.value()));
                    continue;
                }
                // Never read: its entry goes across as it is stored, under
                // its own name; under another one it is read first (and
                // kept as stored when that fails, rather than lost).
                const std::shared_ptr<const IAttachmentSource> source = instance.GetUnreadAttachments().value(key);
                const auto* unread = dynamic_cast<const CMemberAttachment*>(source.get());
                if (unread == nullptr) {
                    QByteArray bytes;
                    if (!source || !source->ReadBytes(bytes)) {
                        Messages().Show(IDS_PACKAGE_MEMBER_LOST, {name, m_packagePath});
                        return false;
                    }
                    members.push_back(MemoryMember(name, bytes));
                    continue;
                }
                const PackageMemberData& member = unread->Member();
                if (member.name != name && member.Load()) {
                    members.push_back(MemoryMember(name, member.bytes));
                } else {
                    members.push_back(member);
                }
            }
        }
    }
    members.insert(members.end(), m_signedFiles.begin(), m_signedFiles.end());
    members.insert(members.end(), m_signatureImages.begin(), m_signatureImages.end());
    return true;
}

bool CPXTDocument::WritePackage()
{
    // The atomic rename would replace a read-only file: it is refused, and
    // another name is offered.
    const QFileInfo target(m_packagePath);
    if (target.exists() && (!target.isWritable() || !target.permissions().testFlag(QFileDevice::WriteOwner))) {
        if (Messages().Show(IDS_FILE_READ_ONLY_SAVE_AS, {QDir::toNativeSeparators(m_packagePath)}, MessageIcon::Warning,
                MessageButtons::YesNo)
            == MessageAnswer::Yes) {
            return SaveAs();
        }
        return false;
    }
    if (!SaveData()) {
        return false;
    }
    std::vector<PackageMemberData> members;
    if (!CollectPackageMembers(members)) {
        return false;
    }
    {
        const CWaitCursor wait(m_host.ModelHost());
        // A package without a header of its own is written with the
        // built-in key.
        const QString key = m_encryptionState == kEncryptionUserKey ? m_userKey : QString();
        if (!::WritePackage(m_packagePath, members, key, m_host)) {
            return false;
        }
    }
    if (m_encryptionState == kEncryptionNone) {
        m_encryptionState = kEncryptionBuiltIn;
    }
    m_packageModified = false;
    m_packageChangesDropped = false;
    m_newInstance = false;
    return true;
}

bool CPXTDocument::SavePackageChanges()
{
    LeaveActiveControl();
    if (!m_packageModified || m_packageChangesDropped || !IsActionPermitted(QStringLiteral("save"))) {
        return true;
    }
    // This question decides whether the window closes: Cancel (also Escape
    // or the box's close button) keeps the document open with its changes.
    const MessageAnswer answer
        = Messages().Show(IDS_SAVE_FORM_CHANGES, {}, MessageIcon::Question, MessageButtons::YesNoCancel);
    if (answer == MessageAnswer::Yes) {
        return WritePackage();
    }
    if (answer != MessageAnswer::No) {
        return false;
    }
    m_packageChangesDropped = true;
    return true;
}

bool CPXTDocument::SaveModified()
{
    // The text being typed belongs to the changes the question is about.
    LeaveActiveControl();
    return SaveModifiedData(kSaveForNavigation) != MessageAnswer::Cancel && SavePackageChanges();
}

void CPXTDocument::OnCloseDocument()
{
    if (IsClosing()) {
        return;
    }
    // While its view is there, a document whose save failed stays open;
    // closing it then asks again.
    if (!SavePackageChanges() && !GetViews().empty()) {
        return;
    }
    if (IFormNavigator* navigator = Navigator()) {
        navigator->SetShownPage(nullptr);
        navigator->SetActive(false);
    }
    // The bars show no instance of a closed document.
    m_recordState->Publish(RecordState {});
    m_host.ForgetPrintJob(this);
    m_actions->Mail().RemoveMailFolders();
    CDocument::OnCloseDocument();
}

void CPXTDocument::OnSave()
{
    LeaveActiveControl();
    WritePackage();
}

void CPXTDocument::OnSaveRecord()
{
    SaveData();
}

bool CPXTDocument::AskNewKey(QString& key)
{
    key.clear();
    const std::optional<QString> first = m_host.AskPassword(CEncryptionPassword::kNewPassword);
    if (!first) {
        return false;
    }
    const std::optional<QString> second = m_host.AskPassword(CEncryptionPassword::kConfirmPassword);
    if (!second) {
        return false;
    }
    if (*first != *second) {
        Messages().Show(IDS_PASSWORDS_NOT_IDENTICAL, {}, MessageIcon::Error);
        return false;
    }
    // Packages keep passwords in code page 1252: a character outside it
    // would become "?" and protect nothing.
    if (!pxtcrypt::KeyTextFits(*first)) {
        Messages().Show(IDS_PASSWORD_OUTSIDE_CODE_PAGE, {}, MessageIcon::Error);
        return false;
    }
    key = *first;
    return true;
}

std::optional<CPXTDocument::FileAndKey> CPXTDocument::AskFileAndNewKey(const FileDialogRequest& request)
{
    const std::optional<FileDialogAnswer> answer = m_host.AskFileName(request);
    if (!answer) {
        return std::nullopt;
    }
    FileAndKey result {answer->path, answer->password, {}};
    if (answer->password && !AskNewKey(result.key)) {
        return std::nullopt;
    }
    return result;
}

void CPXTDocument::OnSaveAs()
{
    SaveAs();
}

bool CPXTDocument::SaveAs()
{
    LeaveActiveControl();
    if (SaveModifiedData(kSaveWithoutAsking) == MessageAnswer::Cancel) {
        return false;
    }
    FileDialogRequest request;
    request.save = true;
    request.defaultExtension = QStringLiteral("pxtp");
    request.fileName = m_packagePath;
    request.folder = GetFileFolder(m_packagePath);
    request.filter = LoadString(IDS_PACKAGE_FILE_FILTER);
    request.passwordOption = true;
    // A protected package stays protected with its password unless the
    // option is unticked; ticking it on a plain package asks for one.
    const bool protectedNow = m_encryptionState == kEncryptionUserKey && !m_userKey.isEmpty();
    request.passwordTicked = protectedNow;
    const std::optional<FileDialogAnswer> chosen = m_host.AskFileName(request);
    if (!chosen) {
        return false;
    }
    FileAndKey answer {chosen->path, chosen->password, {}};
    if (answer.password) {
        if (protectedNow) {
            answer.key = m_userKey;
        } else if (!AskNewKey(answer.key)) {
            return false;
        }
    }
    // A failed save keeps the new path, state and key for the next one.
    m_encryptionState = answer.password ? kEncryptionUserKey : kEncryptionBuiltIn;
    m_userKey = answer.key;
    m_packagePath = answer.path;
    if (!WritePackage()) {
        return false;
    }
    SetPathName(m_packagePath, true);
    if (IPXTView* view = GetView()) {
        view->SetFrameTitle(m_packagePath);
    }
    return true;
}

void CPXTDocument::SaveDataFile()
{
    m_exportMode = true;
    if (SaveData()) {
        SetModifiedFlag(false);
    } else {
        m_dataFilePath.clear();
    }
    m_exportMode = false;
}

void CPXTDocument::ExportData()
{
    const bool modified = IsModified();
    const bool packageModified = m_packageModified;
    LeaveActiveControl();
    FileDialogRequest request;
    request.save = true;
    request.defaultExtension = QStringLiteral("xml");
    request.folder = m_dataFilePath.isEmpty() ? GetFileFolder(m_packagePath) : GetFileFolder(m_dataFilePath);
    request.filter = LoadString(IDS_DATA_FILE_FILTER);
    request.passwordOption = true;
    const std::optional<FileAndKey> answer = AskFileAndNewKey(request);
    if (!answer) {
        return;
    }
    m_dataFilePath = answer->path;
    if (answer->password) {
        m_dataFileKey = answer->key;
    }
    m_dataFileEncryption = answer->password ? kEncryptionUserKey : kEncryptionNone;
    SaveDataFile();
    // The export leaves the package as it was: its changes still wait for a
    // save, and so do the ones just committed into the data document.
    m_packageModified = packageModified || modified;
}

void CPXTDocument::ImportData()
{
    LeaveActiveControl();
    const auto finish = [this] { PublishRecordState(); };
    if (SaveModifiedData(kSaveForNavigation) == MessageAnswer::Cancel) {
        finish();
        return;
    }
    FileDialogRequest request;
    request.save = false;
    request.filter = LoadString(IDS_DATA_FILE_FILTER);
    request.title = LoadString(IDS_SELECT_DATA_FILE);
    const std::optional<FileDialogAnswer> answer = m_host.AskFileName(request);
    if (!answer) {
        finish();
        return;
    }
    const QString path = answer->path;
    if (!FileExists(path)) {
        Messages().Show(IDS_FILE_NOT_FOUND_ON_DISK, {path}, MessageIcon::Information);
        return;
    }
    CEncryptor encryptor(m_host);
    m_dataFileEncryption = encryptor.GetFileEncryptionState(path);
    m_dataFileKey.clear();
    if (m_dataFileEncryption == kEncryptionUserKey) {
        const std::optional<QString> key = m_host.AskPassword(CEncryptionPassword::kEnterPassword);
        if (!key) {
            return;
        }
        m_dataFileKey = *key;
    }
    CFormData* data = GetFormData();
    CDataLoader loader(m_host.GetXmlInterface(), m_host);
    bool loaded = false;
    if (m_dataFileEncryption != kEncryptionNone) {
        // Decrypted in memory: the plain data never reach the disk.
        CZipMemFile plain(1024);
        int state = 0;
        qint64 size = 0;
        QString detail;
        const PackageOpenResult decrypted = ReadAndDecryptPackage(
            path, encryptor.GetBuiltInKey(), [this]() -> std::optional<QString> { return m_dataFileKey; }, plain, state,
            size, detail);
        if (decrypted != PackageOpenResult::Ok) {
            Messages().Show(IDS_UNABLE_TO_DECRYPT, {}, MessageIcon::Error);
            finish();
            return;
        }
        loaded = data && loader.LoadFromMemFile(&plain, *data);
    } else {
        loaded = data && loader.LoadFromFile(path, *data);
    }
    if (!loaded) {
        Messages().Show(IDS_DATA_FILE_INVALID, {path}, MessageIcon::Error);
        finish();
        return;
    }
    // The imported values reach the view through the data document; the
    // calculations, conditions and pages follow them as after opening.
    GetCurrentInstance();
    LoadCurrentInstance();
    RecalculateShownInstance();
    ClearViewValidationErrors();
    SetModifiedFlag(false);
    // The data document now differs from the package's data member: closing
    // asks to save it, as after any other change not yet in the package.
    m_packageModified = true;
    m_packageChangesDropped = false;
    m_dataFilePath = path;
    PublishRecordShown();
    finish();
}

void CPXTDocument::EncodePackage()
{
    LeaveActiveControl();
    QString key;
    if (!AskNewKey(key)) {
        return;
    }
    if (!key.isEmpty()) {
        m_encryptionState = kEncryptionUserKey;
        m_userKey = key;
        m_dataFileKey = key;
        m_dataFileEncryption = kEncryptionUserKey;
    } else {
        m_encryptionState = kEncryptionBuiltIn;
        m_userKey.clear();
        m_dataFileKey.clear();
        m_dataFileEncryption = kEncryptionNone;
    }
    SetModifiedFlag(true);
}

void CPXTDocument::RemovePassword()
{
    LeaveActiveControl();
    m_encryptionState = kEncryptionBuiltIn;
    m_userKey.clear();
    m_dataFileKey.clear();
    m_dataFileEncryption = kEncryptionNone;
}
