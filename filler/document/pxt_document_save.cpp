// The package document's side of saving: the members in the order a
// package is written, and closing with the question about the package's
// changes. Saving itself is the saver's (CPackageSaver), the data member
// CPackageDataMember's.
#include "filler/document/pxt_document.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/mail_action.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/package_archive.h"
#include "filler/document/package_data_member.h"
#include "filler/document/pxt_document_support.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/record_telling.h"
#include "filler/model/form.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"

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
    // The records saved since the data member was last written go into it
    // now, the whole document checked once.
    if (m_dataMember->IsDataMemberBehind() && !m_dataMember->WriteDataMember()) {
        return false;
    }
    add(m_documents[kMemberData]);
    add(m_documents[kMemberPrintJob]);
    members.insert(members.end(), m_layouts->Members().begin(), m_layouts->Members().end());
    members.insert(members.end(), m_others.begin(), m_others.end());
    if (CFormData* data = GetFormData()) {
        for (int number = 1; number <= data->GetInstanceCount(); ++number) {
            const CInstance& instance = *data->GetInstanceAt(number);
            for (const QString& key : instance.GetAttachmentPaths()) {
                // Named by the record's position now: a record that moved
                // (one before it deleted) takes its attachments along.
                const QString name
                    = key.startsWith(m_workFolder) ? AttachmentNameAt(number, key.mid(m_workFolder.size())) : QString();
                if (name.isEmpty() || !IsSafeEntryName(name)) {
                    m_host.Messages().Show(
                        IDS_UNSAFE_MEMBER_NAME, {PrintableName(key), PrintableName(m_packagePath)}, MessageIcon::Error);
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
                        m_host.Messages().Show(
                            IDS_PACKAGE_MEMBER_LOST, {PrintableName(name), PrintableName(m_packagePath)});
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

bool CPXTDocument::SaveModified()
{
    // The text being typed belongs to the changes the question is about.
    LeaveActiveControl();
    CPackageSaver& saver = m_actions->Saver();
    // A form of a single record asks nothing before its record is written,
    // and its checks may refuse that: closing asks first whether to keep
    // the changes, so that No leaves a form whose values a check refuses,
    // with the package file as it was. Yes writes record and package
    // without asking again; a refusal keeps the document open.
    if (IsModified() && !(m_form && m_form->IsMultiInstanceMode()) && IsActionPermitted(QStringLiteral("save"))) {
        switch (m_host.Messages().Show(IDS_SAVE_FORM_CHANGES, {}, MessageIcon::Question, MessageButtons::YesNoCancel)) {
        case MessageAnswer::Yes:
            return saver.WritePackage();
        case MessageAnswer::No:
            SetModifiedFlag(false);
            DropPackageChanges();
            return true;
        default:
            return false;
        }
    }
    const MessageAnswer record = saver.SaveModifiedData(kSaveForNavigation);
    if (record == MessageAnswer::Cancel) {
        return false;
    }
    if (saver.SavePackageChanges()) {
        return true;
    }
    // The document stays open. No dropped the record's changes, or the new
    // record itself: the record the register holds now is shown, and the
    // person is told which it is.
    ShowRecordReadAgain();
    if (record == MessageAnswer::No && GetFormData() && GetFormData()->GetCurrentInstance()) {
        m_recordTelling->TellRecordShown();
    }
    return false;
}

void CPXTDocument::OnCloseDocument()
{
    if (IsClosing()) {
        return;
    }
    // While its view is there, a document whose save failed stays open;
    // closing it then asks again.
    if (!m_actions->Saver().SavePackageChanges() && !GetViews().empty()) {
        return;
    }
    if (IPXTView* view = GetView()) {
        view->Navigator().SetShownPage(nullptr);
        view->Navigator().SetActive(false);
    }
    // The bars show no instance of a closed document.
    m_recordTelling->GetRecordStateSource().Publish(RecordState {});
    m_host.ForgetPrintJob(this);
    m_actions->Mail().RemoveMailFolders();
    CDocument::OnCloseDocument();
}
