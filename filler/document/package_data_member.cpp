#include "filler/document/package_data_member.h"

#include "filler/document/package_layouts.h"
#include "filler/document/pxt_document.h"
#include "filler/document/pxt_document_support.h"
#include "filler/document/settings_table.h"
#include "filler/document/xml_interface.h"
#include "filler/document/xml_loaders.h"
#include "filler/model/form.h"
#include "filler/model/string_table.h"
#include "filler/model/xml_archive.h"
#include "platform/clock/work_pause.h"

#include <algorithm>

CPackageDataMember::CPackageDataMember(CPXTDocument& document, IPackageDocumentHost& host, CPackageLayouts& layouts,
    std::optional<PackageMemberData>& member)
    : m_document(document)
    , m_host(host)
    , m_layouts(layouts)
    , m_member(member)
{
}

void CPackageDataMember::TakeCharges(
    std::vector<CAccountCharge> documentCharges, CAccountCharge dataCharge, CAccountCharge dataRootCharge)
{
    m_documentCharges = std::move(documentCharges);
    m_dataCharge = std::move(dataCharge);
    m_dataRootCharge = std::move(dataRootCharge);
}

void CPackageDataMember::KnowReadMember()
{
    if (!m_member) {
        m_dataBounds = DataBounds {};
    } else {
        m_dataBounds = DataBounds {std::uint64_t(m_member->size), m_dataCharge.Amount()};
    }
}

bool CPackageDataMember::MayWritePackage()
{
    if (!m_unread) {
        return true;
    }
    m_host.Messages().Show(IDS_DATA_NOT_READ_NOT_SAVED, {m_member ? m_member->name : QString()}, MessageIcon::Error);
    return false;
}

void CPackageDataMember::SetDataMember(const QByteArray& bytes)
{
    if (!m_member) {
        m_member = DataMember(QString::fromLatin1(kNewDataMemberName), {});
    }
    m_member->SetBytes(bytes);
}

bool CPackageDataMember::IsDataReadableBack(const QByteArray& bytes, std::uint64_t heldElsewhere)
{
    // Read back as the package opens: the nodes held at once beside what
    // the other package documents hold, the records by what they hold.
    std::uint64_t others = 0;
    for (const CAccountCharge& charge : m_documentCharges) {
        others += charge.Amount();
    }
    CDocumentAccount::Limits limits = CDocumentAccount::DefaultLimits();
    const std::uint64_t nodes = m_layouts.Account().Limit(CDocumentAccount::Line::Nodes);
    limits[size_t(CDocumentAccount::Line::Nodes)] = nodes - std::min(others, nodes);
    const std::uint64_t held = m_layouts.Account().Limit(CDocumentAccount::Line::Data);
    limits[size_t(CDocumentAccount::Line::Data)] = held - std::min(heldElsewhere, held);
    CDocumentAccount reading(limits);
    CXMLInterface& xml = m_host.GetXmlInterface();
    const CXMLInterface::CAccountScope scope(xml, reading);
    if (heldElsewhere <= held && CDataLoader(xml, m_host).IsReadableBack(bytes, m_document.GetForm(), reading)) {
        return true;
    }
    m_host.Messages().Show(
        IDS_SAVE_NOT_READABLE, {settings::kMaxDataMiB.Key(), settings::kMaxMemberMiB.Key()}, MessageIcon::Error);
    return false;
}

QByteArray CPackageDataMember::RecordDocumentBytes(CFormData& data, const CInstance& record)
{
    // As the whole document is written (CFormData::WriteXml), the record
    // shown with its conditions evaluated where the form clears what is
    // not shown; shown again, it keeps the marks of its fields.
    const CFieldMarksKept marks(
        data.IsClearIfInvisible() && m_document.GetForm() ? &m_document.GetForm()->Walks() : nullptr);
    if (data.IsClearIfInvisible()) {
        m_document.SelectInstance(std::max(1, data.GetCurrentInstanceIndex()), false);
        m_document.EvaluateConditions();
    }
    QByteArray bytes;
    CXMLArchive archive(bytes);
    archive.WriteString(QString::fromLatin1(CDataLoader::kDeclaration));
    archive.StartElement(QStringLiteral("xml-data"));
    archive.WriteAttribute(QStringLiteral("xmlns"), QString::fromUtf8(kDataNamespace));
    archive.StartElement(QStringLiteral("form"));
    archive.WriteText(data.GetFormName());
    archive.EndElement(QStringLiteral("form"));
    record.WriteXml(archive, m_document.GetForm()->Walks().MakeElementShownTest());
    if (!data.GetDocumentId().isEmpty()) {
        archive.StartElement(QStringLiteral("id"));
        archive.WriteText(data.GetDocumentId());
        archive.EndElement(QStringLiteral("id"));
    }
    archive.EndElement(QStringLiteral("xml-data"));
    archive.Close();
    return bytes;
}

bool CPackageDataMember::KeepSavedRecord(std::uint64_t heldBefore)
{
    if (!MayWritePackage()) {
        return false;
    }
    CFormData* data = m_document.GetFormData();
    const CInstance* record = data != nullptr ? data->GetCurrentInstance() : nullptr;
    if (record == nullptr) {
        return WriteDataMember();
    }
    if (m_dataBounds) {
        // The record alone, as the data document would hold it; the others
        // are as they were written or read, or as their own saves found
        // them.
        const QByteArray bytes = RecordDocumentBytes(*data, *record);
        if (pclock::UntimedWorkAbandoned()) {
            return false;
        }
        const std::uint64_t recordHeld = record->HeldBytes();
        DataBounds bounds = *m_dataBounds;
        bounds.bytes += std::uint64_t(bytes.size());
        bounds.held = bounds.held - std::min(heldBefore, bounds.held) + recordHeld;
        // Near a budget the whole document decides (read back, its bytes
        // are held beside its records).
        if (bounds.bytes <= settings::MaxMemberBytes(m_host) / 2
            && bounds.bytes + bounds.held <= m_layouts.Account().Limit(CDocumentAccount::Line::Data) / 2) {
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

void CPackageDataMember::KeepCalculatedRecord(
    std::uint64_t heldBefore, std::uint64_t heldAfter, std::uint64_t addedBytes)
{
    if (m_dataBounds) {
        m_dataBounds->bytes += addedBytes;
        m_dataBounds->held = m_dataBounds->held - std::min(heldBefore, m_dataBounds->held) + heldAfter;
    }
    m_dataMemberBehind = true;
}

bool CPackageDataMember::WriteDataMember()
{
    if (!MayWritePackage()) {
        return false;
    }
    CFormData* data = m_document.GetFormData();
    if (data == nullptr) {
        return false;
    }
    // Writing shows each instance in turn, which takes the edit instance
    // and the modified flag along: both come back as they were.
    const bool modified = m_document.IsModified();
    std::optional<CInstance> edited;
    if (m_document.HasEditInstance()) {
        edited.emplace(m_document.GetForm(), data);
        edited->CopyFrom(*m_document.GetCurrentInstance());
    }
    CDataLoader loader(m_host.GetXmlInterface(), m_host);
    // About as large as the document written or read last.
    const qsizetype expected = !m_member ? 0 : m_member->read ? m_member->bytes.size() : qsizetype(m_member->size);
    const QByteArray bytes = loader.SaveToBytes(*data, expected);
    if (edited) {
        m_document.GetCurrentInstance()->CopyFrom(*edited);
    }
    m_document.SetModifiedFlag(modified);
    // A save abandoned on the way wrote part of the register at most: the
    // member stays what it was.
    if (pclock::UntimedWorkAbandoned()) {
        return false;
    }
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
