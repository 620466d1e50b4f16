#include "filler/document/actions/package_saver.h"

#include "filler/document/actions/attachments_action.h"
#include "filler/document/actions/document_actions.h"
#include "filler/document/encryptor.h"
#include "filler/document/file_helpers.h"
#include "filler/document/package_crypt.h"
#include "filler/document/package_data_member.h"
#include "filler/document/package_writer.h"
#include "filler/document/pxt_document.h"
#include "filler/document/pxt_document_support.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/xml_loaders.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/command_target.h"
#include "filler/model/form.h"
#include "filler/model/message_sink.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"

#include "platform/clock/work_pause.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

// A save, from serialising the records to the package written, gives the
// window its turns from its steps (pclock::UntimedTurns); the outermost save
// tells its end. No command is taken meanwhile (the turns run the window's
// events): nothing changes the document under the save. What the save tells
// (a record the form's rules refuse, a file that cannot be written) waits
// for its end: a box's events would paint the view and give the save's
// turns in the middle of the work. It comes up once the turns and the hold
// of the commands have ended; the questions of a save come before it.
class CPackageSaver::CSavingTurns {
public:
    explicit CSavingTurns(IPackageDocumentHost& host)
        : m_host(host)
        , m_hold(std::in_place)
        , m_turns(host.SavingTurn(), [&host] { return host.GiveSavingTurn(); })
    {
    }
    ~CSavingTurns()
    {
        if (m_turns.Outermost()) {
            // The commands are taken again as the end is told.
            m_hold.reset();
            m_host.SavingEnded();
        }
    }
    CSavingTurns(const CSavingTurns&) = delete;
    CSavingTurns& operator=(const CSavingTurns&) = delete;

private:
    // First, so that it ends last.
    CMessageHold m_messages;
    IPackageDocumentHost& m_host;
    std::optional<CCommandHold> m_hold;
    pclock::UntimedTurns m_turns;
};

CPackageSaver::CPackageSaver(CPXTDocument& document, IPackageDocumentHost& host)
    : m_document(document)
    , m_host(host)
{
}

void CPackageSaver::SetEncryption(int state, const QString& userKey)
{
    m_encryptionState = state;
    m_userKey = state == CPXTDocument::kEncryptionUserKey ? userKey : QString();
}

std::vector<CCommandRow> CPackageSaver::CommandRows()
{
    const auto permits = [this](const char16_t* action) {
        return EnableWhen([this, action] { return m_document.IsActionPermitted(QString::fromUtf16(action)); });
    };
    return {
        {ID_FILE_SAVE, [this] { OnSave(); }, permits(u"save")},
        {ID_FILE_SAVE_AS, [this] { OnSaveAs(); }, permits(u"save")},
        {ID_RECORD_SAVE, [this] { OnSaveRecord(); }, EnableWhen([this] {
             return m_document.IsActionPermitted(QStringLiteral("save")) && m_document.IsModified();
         })},
    };
}

// --- The save questions and the data member ----------------------------------

MessageAnswer CPackageSaver::AskSaveChanges(int mode)
{
    if (!m_document.IsActionPermitted(QStringLiteral("save"))) {
        return MessageAnswer::No;
    }
    if (mode == CPXTDocument::kSaveWithoutAsking) {
        return MessageAnswer::Yes;
    }
    IMessageSink& messages = m_host.Messages();
    if (mode == CPXTDocument::kSaveForUpload) {
        const MessageAnswer answer
            = messages.Show(IDS_SAVE_AND_UPLOAD, {}, MessageIcon::Question, MessageButtons::YesNo);
        return answer == MessageAnswer::Yes ? MessageAnswer::Yes : MessageAnswer::Cancel;
    }
    if (m_document.GetForm() && m_document.GetForm()->IsMultiInstanceMode()) {
        const MessageAnswer answer
            = messages.Show(IDS_SAVE_CURRENT_INSTANCE, {}, MessageIcon::Question, MessageButtons::YesNoCancel);
        return answer == MessageAnswer::Yes || answer == MessageAnswer::No ? answer : MessageAnswer::Cancel;
    }
    return MessageAnswer::Yes;
}

MessageAnswer CPackageSaver::SaveModifiedData(int mode)
{
    MessageAnswer result = MessageAnswer::Yes;
    CFormData* data = m_document.GetFormData();
    if (m_document.IsModified()) {
        result = AskSaveChanges(mode);
        if (result == MessageAnswer::Cancel) {
            return MessageAnswer::Cancel;
        }
        if (result == MessageAnswer::Yes) {
            if (!WriteDataFile()) {
                return MessageAnswer::Cancel;
            }
        } else if (m_document.DropNewRecord(false)) {
            // The new record was never kept: it goes, and the record shown
            // is the one the register holds now, so that nothing written
            // afterwards lands on it.
        } else if (data && m_document.IsActionPermitted(QStringLiteral("save"))) {
            // The person chose not to keep the record's changes: they go,
            // and the record is again what the register holds, so that
            // nothing written afterwards (the package at a close) carries
            // them.
            m_document.ReadShownRecordAgain(false);
        }
        m_document.SetModifiedFlag(false);
        m_document.SetNewInstance(false);
    }
    if (m_document.IsNewInstance() && mode != CPXTDocument::kSaveWithoutAsking) {
        if (m_host.Messages().Show(IDS_SAVE_EMPTY_INSTANCE, {}, MessageIcon::Question, MessageButtons::YesNo)
            == MessageAnswer::No) {
            m_document.DropNewRecord(false);
            return result;
        }
        // Kept as it is, if the form's rules let it: refused, the person
        // stays on the record, as after a refused record save.
        if (!WriteDataFile()) {
            return MessageAnswer::Cancel;
        }
        m_document.SetNewInstance(false);
    }
    return result;
}

bool CPackageSaver::WriteDataFile(const DataWriter& exportTo)
{
    const CSavingTurns turns(m_host);
    CFormData* data = m_document.GetFormData();
    if (!data) {
        return false;
    }
    CInstance* edit = m_document.HasEditInstance() ? m_document.GetCurrentInstance() : nullptr;
    // A record the register has not held yet (a new one, a copy) adds
    // everything it holds to what the records are known to take.
    const CInstance* before = m_document.IsNewInstance() ? nullptr : m_document.GetShownRecord();
    const std::uint64_t heldBefore = before != nullptr ? before->HeldBytes() : 0;
    if (!data->CommitInstance(false, edit)) {
        return false;
    }
    {
        const CWaitCursor wait(m_host.ModelHost());
        // Writing shows each instance in turn, which takes the modified
        // flag along: a write that fails or is refused leaves the document
        // modified, so that closing it still asks.
        const bool modified = m_document.IsModified();
        if (exportTo) {
            if (!exportTo(*data)) {
                m_document.SetModifiedFlag(modified);
                // The record's changes went into the register all the same:
                // the package lacks them.
                if (modified) {
                    m_document.SetPackageModified(true);
                }
                return false;
            }
        } else {
            // One record costs what that record costs: the others are
            // written with the package (CPackageDataMember::KeepSavedRecord).
            if (!m_document.DataMember().KeepSavedRecord(heldBefore)) {
                m_document.SetModifiedFlag(modified);
                return false;
            }
        }
    }
    m_document.SetPackageModified(true);
    m_document.SetModifiedFlag(false);
    // What the attachments dialog changed is kept with the record.
    m_document.Actions().Attachments().KeepChanges();
    return true;
}

bool CPackageSaver::SaveData(const DataWriter& exportTo)
{
    m_document.LeaveActiveControl();
    CFormData* data = m_document.GetFormData();
    if (!m_document.GetForm() || !data) {
        return false;
    }
    if (!m_document.HasEditInstance()) {
        // A record of its own for an edit instance made only now: it shows
        // that record, and is saved into it.
        CInstance* edit = m_document.GetCurrentInstance();
        data->AddInstance(std::make_unique<CInstance>(m_document.GetForm()));
        edit->SetShownRecordId(data->GetCurrentInstance()->GetRecordId());
    }
    // A package description that forbids saving keeps the data document as
    // it is; an export is governed by its own permission.
    if (!exportTo && AskSaveChanges(CPXTDocument::kSaveWithoutAsking) != MessageAnswer::Yes) {
        return true;
    }
    const bool written = WriteDataFile(exportTo);
    if (written) {
        m_document.SetNewInstance(false);
    }
    return written;
}

bool CPackageSaver::IsShownRecordKept()
{
    const CInstance* kept = m_document.GetShownRecord();
    if (!kept || !m_document.HasEditInstance() || m_document.IsNewInstance()
        || !m_document.IsActionPermitted(QStringLiteral("save"))) {
        return false;
    }
    // A value the row does not hold and an empty one are the same value:
    // a field shown empty gives the row its empty text.
    const QHash<QString, QString>& shown = m_document.GetCurrentInstance()->GetDataRow().GetValues();
    const QHash<QString, QString>& held = kept->GetDataRow().GetValues();
    const auto within = [](const QHash<QString, QString>& one, const QHash<QString, QString>& other) {
        for (auto it = one.cbegin(); it != one.cend(); ++it) {
            if (it.value() != other.value(it.key())) {
                return false;
            }
        }
        return true;
    };
    return within(shown, held) && within(held, shown);
}

// --- The package file ------------------------------------------------------------

bool CPackageSaver::WritePackageCopy(const QString& path)
{
    if (!m_document.DataMember().MayWritePackage()) {
        return false;
    }
    const CSavingTurns turns(m_host);
    std::vector<PackageMemberData> members;
    if (!m_document.CollectPackageMembers(members)) {
        return false;
    }
    // The data document with the edit instance in place of the current
    // instance; the current instance gets its values back at once.
    QByteArray dataBytes;
    if (CFormData* data = m_document.GetFormData()) {
        CDataLoader loader(m_host.GetXmlInterface(), m_host);
        CInstance* current = m_document.GetShownRecord();
        CInstance* edit = m_document.HasEditInstance() ? m_document.GetCurrentInstance() : nullptr;
        if (current && edit) {
            // Writing shows each instance in turn, which takes the edit
            // instance and the modified flag along: both come back too.
            const bool modified = m_document.IsModified();
            CForm* form = m_document.GetForm();
            CInstance kept(form, data);
            kept.CopyFrom(*current);
            CInstance edited(form, data);
            edited.CopyFrom(*edit);
            current->CopyFrom(edited);
            dataBytes = loader.SaveToBytes(*data);
            current->CopyFrom(kept);
            edit->CopyFrom(edited);
            m_document.SetModifiedFlag(modified);
        } else {
            dataBytes = loader.SaveToBytes(*data);
        }
        if (!m_document.DataMember().IsDataReadableBack(dataBytes)) {
            return false;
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
    const QString key = m_encryptionState == CPXTDocument::kEncryptionUserKey ? m_userKey : QString();
    return ::WritePackage(path, members, key, m_host);
}

bool CPackageSaver::WritePackage()
{
    if (!m_document.DataMember().MayWritePackage()) {
        return false;
    }
    // The atomic rename would replace a read-only file: it is refused, and
    // another name is offered, before the save begins.
    const QString& path = m_document.GetPackagePath();
    const QFileInfo target(path);
    if (target.exists() && (!target.isWritable() || !target.permissions().testFlag(QFileDevice::WriteOwner))) {
        if (m_host.Messages().Show(IDS_FILE_READ_ONLY_SAVE_AS, {PrintableName(QDir::toNativeSeparators(path))},
                MessageIcon::Warning, MessageButtons::YesNo)
            == MessageAnswer::Yes) {
            return SaveAs();
        }
        return false;
    }
    const CSavingTurns turns(m_host);
    if (IsShownRecordKept()) {
        // The record shown changes nothing in the register and is not
        // checked again: what the package save accepts does not depend on
        // the record shown (each record was checked as it was kept). The
        // register is written whole.
        m_document.SetModifiedFlag(false);
        if (!m_document.DataMember().WriteDataMember()) {
            return false;
        }
    } else if (!SaveData()) {
        return false;
    }
    std::vector<PackageMemberData> members;
    if (!m_document.CollectPackageMembers(members)) {
        // The records saved since the data member was written go into it
        // as the members are collected, the whole register checked once:
        // refused, the typed work is still the document's change, and
        // closing asks about it as before a save.
        if (m_document.DataMember().IsDataMemberBehind()) {
            m_document.SetModifiedFlag(true);
        }
        return false;
    }
    {
        const CWaitCursor wait(m_host.ModelHost());
        // A package without a header of its own is written with the
        // built-in key.
        const QString key = m_encryptionState == CPXTDocument::kEncryptionUserKey ? m_userKey : QString();
        if (!::WritePackage(path, members, key, m_host)) {
            return false;
        }
    }
    if (m_encryptionState == CPXTDocument::kEncryptionNone) {
        m_encryptionState = CPXTDocument::kEncryptionBuiltIn;
    }
    m_document.SetPackageModified(false);
    m_document.SetNewInstance(false);
    // The file holds what the attachments dialog changed: it is kept.
    m_document.Actions().Attachments().KeepChanges();
    return true;
}

bool CPackageSaver::SavePackageChanges()
{
    m_document.LeaveActiveControl();
    if (!m_document.IsPackageModified() || m_document.ArePackageChangesDropped()
        || !m_document.IsActionPermitted(QStringLiteral("save"))) {
        return true;
    }
    // This question decides whether the window closes: Cancel (also Escape
    // or the box's close button) keeps the document open with its changes.
    const MessageAnswer answer
        = m_host.Messages().Show(IDS_SAVE_FORM_CHANGES, {}, MessageIcon::Question, MessageButtons::YesNoCancel);
    if (answer == MessageAnswer::Yes) {
        return WritePackage();
    }
    if (answer != MessageAnswer::No) {
        return false;
    }
    m_document.DropPackageChanges();
    return true;
}

void CPackageSaver::OnSave()
{
    m_document.LeaveActiveControl();
    const bool saved = WritePackage();
    m_host.ReportSave(m_document.GetPackagePath(), saved);
}

void CPackageSaver::OnSaveAs()
{
    QString path;
    const SaveAsResult result = SaveUnderNewName(path);
    if (result != SaveAsResult::Cancelled) {
        m_host.ReportSave(path, result == SaveAsResult::Saved);
    }
}

void CPackageSaver::OnSaveRecord()
{
    if (SaveData()) {
        m_host.ReportRecordSaved();
    }
}

// --- Save as and the package password ----------------------------------------------

bool CPackageSaver::AskNewKey(QString& key)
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
        m_host.Messages().Show(IDS_PASSWORDS_NOT_IDENTICAL, {}, MessageIcon::Error);
        return false;
    }
    // Packages keep passwords in code page 1252: a character outside it
    // would become "?" and protect nothing.
    if (!pxtcrypt::KeyTextFits(*first)) {
        m_host.Messages().Show(IDS_PASSWORD_OUTSIDE_CODE_PAGE, {}, MessageIcon::Error);
        return false;
    }
    key = *first;
    return true;
}

bool CPackageSaver::SaveAs()
{
    QString path;
    return SaveUnderNewName(path) == SaveAsResult::Saved;
}

CPackageSaver::SaveAsResult CPackageSaver::SaveUnderNewName(QString& path)
{
    m_document.LeaveActiveControl();
    const QString packagePath = m_document.GetPackagePath();
    path = packagePath;
    FileDialogRequest request;
    request.save = true;
    request.defaultExtension = QStringLiteral("pxtp");
    request.fileName = packagePath;
    request.folder = GetFileFolder(packagePath);
    request.filter = LoadString(IDS_PACKAGE_FILE_FILTER);
    request.passwordOption = true;
    // A protected package stays protected with its password unless the
    // option is unticked; ticking it on a plain package asks for one.
    const bool protectedNow = m_encryptionState == CPXTDocument::kEncryptionUserKey && !m_userKey.isEmpty();
    request.passwordTicked = protectedNow;
    const std::optional<FileDialogAnswer> chosen = m_host.AskFileName(request);
    if (!chosen) {
        return SaveAsResult::Cancelled;
    }
    QString key;
    if (chosen->password) {
        if (protectedNow) {
            key = m_userKey;
        } else if (!AskNewKey(key)) {
            return SaveAsResult::Cancelled;
        }
    }
    // The record shown is kept only now that the save goes ahead: a Cancel
    // of the file dialog or of the password leaves what was typed a change
    // of the record shown, as it was.
    if (SaveModifiedData(CPXTDocument::kSaveWithoutAsking) == MessageAnswer::Cancel) {
        return SaveAsResult::Failed;
    }
    // A save that fails leaves the package's file, name and encryption as
    // they were: the next Save writes the file the window names, as before.
    const int state = m_encryptionState;
    const QString userKey = m_userKey;
    m_encryptionState = chosen->password ? CPXTDocument::kEncryptionUserKey : CPXTDocument::kEncryptionBuiltIn;
    m_userKey = key;
    m_document.SetPackagePath(chosen->path);
    path = chosen->path;
    if (!WritePackage()) {
        m_encryptionState = state;
        m_userKey = userKey;
        m_document.SetPackagePath(packagePath);
        return SaveAsResult::Failed;
    }
    // Written where the save ended (a read-only file chosen offers another
    // name first).
    path = m_document.GetPackagePath();
    m_document.SetPathName(path, true);
    if (IPXTView* view = m_document.GetView()) {
        view->SetFrameTitle(path);
    }
    return SaveAsResult::Saved;
}

std::optional<QString> CPackageSaver::EncodePackage()
{
    m_document.LeaveActiveControl();
    QString key;
    if (!AskNewKey(key)) {
        return std::nullopt;
    }
    m_encryptionState = key.isEmpty() ? CPXTDocument::kEncryptionBuiltIn : CPXTDocument::kEncryptionUserKey;
    m_userKey = key;
    m_document.SetModifiedFlag(true);
    return key;
}

void CPackageSaver::RemovePassword()
{
    m_document.LeaveActiveControl();
    m_encryptionState = CPXTDocument::kEncryptionBuiltIn;
    m_userKey.clear();
}
