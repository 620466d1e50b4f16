// The package document's side of saving: the members in the order a
// package is written, the data member, and closing with the question about
// the package's changes. Saving itself is the saver's (CPackageSaver).
#include "filler/document/pxt_document.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/mail_action.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/memfile_bytes.h"
#include "filler/document/package_archive.h"
#include "filler/document/pxt_document_support.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/settings_table.h"
#include "filler/document/xml_interface.h"
#include "filler/document/xml_loaders.h"
#include "filler/model/form.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/model/xml_archive.h"

#include <QBuffer>

void CPXTDocument::SetDataMember(const QByteArray& bytes)
{
    auto& member = m_documents[kMemberData];
    if (!member) {
        member = DataMember(QString::fromLatin1(kNewDataMemberName), {});
    }
    member->SetBytes(bytes);
}

bool CPXTDocument::IsDataReadableBack(const QByteArray& bytes, std::uint64_t heldElsewhere)
{
    // Read back as the package opens: the nodes held at once beside what
    // the other package documents hold, the records by what they hold.
    std::uint64_t others = 0;
    for (const CAccountCharge& charge : m_documentCharges) {
        others += charge.Amount();
    }
    CDocumentAccount::Limits limits = CDocumentAccount::DefaultLimits();
    const std::uint64_t nodes = m_layouts->Account().Limit(CDocumentAccount::Line::Nodes);
    limits[size_t(CDocumentAccount::Line::Nodes)] = nodes - std::min(others, nodes);
    const std::uint64_t held = m_layouts->Account().Limit(CDocumentAccount::Line::Data);
    limits[size_t(CDocumentAccount::Line::Data)] = held - std::min(heldElsewhere, held);
    CDocumentAccount reading(limits);
    CXMLInterface& xml = m_host.GetXmlInterface();
    const CXMLInterface::CAccountScope scope(xml, reading);
    if (heldElsewhere <= held && CDataLoader(xml, m_host).IsReadableBack(bytes, m_form.get(), reading)) {
        return true;
    }
    m_host.Messages().Show(
        IDS_SAVE_NOT_READABLE, {settings::kMaxDataMiB.Key(), settings::kMaxMemberMiB.Key()}, MessageIcon::Error);
    return false;
}

QByteArray CPXTDocument::RecordDocumentBytes(CFormData& data, const CInstance& record)
{
    // As the whole document is written (CFormData::WriteXml), the record
    // shown with its conditions evaluated where the form clears what is
    // not shown.
    if (data.IsClearIfInvisible()) {
        SelectInstance(std::max(1, data.GetCurrentInstanceIndex()), false);
        EvaluateConditions();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CXMLArchive archive(buffer);
    archive.WriteString(QString::fromLatin1(CDataLoader::kDeclaration));
    archive.StartElement(QStringLiteral("xml-data"));
    archive.WriteAttribute(QStringLiteral("xmlns"), QString::fromUtf8(kDataNamespace));
    archive.StartElement(QStringLiteral("form"));
    archive.WriteText(data.GetFormName());
    archive.EndElement(QStringLiteral("form"));
    record.WriteXml(archive, m_form->Walks().MakeElementShownTest());
    if (!data.GetDocumentId().isEmpty()) {
        archive.StartElement(QStringLiteral("id"));
        archive.WriteText(data.GetDocumentId());
        archive.EndElement(QStringLiteral("id"));
    }
    archive.EndElement(QStringLiteral("xml-data"));
    archive.Close();
    buffer.close();
    return bytes;
}

bool CPXTDocument::KeepSavedRecord(std::uint64_t heldBefore)
{
    CFormData* data = GetFormData();
    const CInstance* record = data != nullptr ? data->GetCurrentInstance() : nullptr;
    if (record == nullptr) {
        return WriteDataMember();
    }
    if (m_dataBounds) {
        // The record alone, as the data document would hold it; the others
        // are as they were written or read, or as their own saves found
        // them.
        const QByteArray bytes = RecordDocumentBytes(*data, *record);
        const std::uint64_t recordHeld = record->HeldBytes();
        DataBounds bounds = *m_dataBounds;
        bounds.bytes += std::uint64_t(bytes.size());
        bounds.held = bounds.held - std::min(heldBefore, bounds.held) + recordHeld;
        // Near a budget the whole document decides.
        if (bounds.bytes <= settings::MaxMemberBytes(m_host) / 2
            && bounds.held <= m_layouts->Account().Limit(CDocumentAccount::Line::Data) / 2) {
            if (!IsDataReadableBack(bytes, bounds.held - recordHeld)) {
                return false;
            }
            m_dataBounds = bounds;
            m_dataMemberBehind = true;
            return true;
        }
    }
    return WriteDataMember();
}

bool CPXTDocument::WriteDataMember()
{
    CFormData* data = GetFormData();
    if (data == nullptr) {
        return false;
    }
    // Writing shows each instance in turn, which takes the edit instance
    // and the modified flag along: both come back as they were.
    const bool modified = IsModified();
    std::optional<CInstance> edited;
    if (m_editInstance) {
        edited.emplace(m_form.get(), data);
        edited->CopyFrom(*m_editInstance);
    }
    CDataLoader loader(m_host.GetXmlInterface(), m_host);
    const QByteArray bytes = MemFileBytes(*loader.SaveToMemFile(*data));
    if (edited) {
        m_editInstance->CopyFrom(*edited);
    }
    SetModifiedFlag(modified);
    // What the program would refuse to read back is never written; past a
    // budget, the whole register decides each save from here on.
    if (!IsDataReadableBack(bytes)) {
        m_dataBounds.reset();
        return false;
    }
    SetDataMember(bytes);
    DataBounds bounds;
    bounds.bytes = std::uint64_t(bytes.size());
    for (int number = 1; number <= data->GetInstanceCount(); ++number) {
        bounds.held += data->GetInstanceAt(number)->HeldBytes();
    }
    m_dataBounds = bounds;
    m_dataMemberBehind = false;
    return true;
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
    // The records saved since the data member was last written go into it
    // now, the whole document checked once.
    if (m_dataMemberBehind && !WriteDataMember()) {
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
                const QString name = key.startsWith(m_workFolder) ? key.mid(m_workFolder.size()) : QString();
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
    return saver.SaveModifiedData(kSaveForNavigation) != MessageAnswer::Cancel && saver.SavePackageChanges();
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
    m_recordState->Publish(RecordState {});
    m_host.ForgetPrintJob(this);
    m_actions->Mail().RemoveMailFolders();
    CDocument::OnCloseDocument();
}
