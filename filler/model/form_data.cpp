#include "filler/model/form_data.h"

#include "filler/model/form.h"
#include "filler/model/model_host.h"
#include "filler/model/string_table.h"
#include "filler/model/xml_archive.h"

#include <algorithm>
#include <exception>
#include <utility>

// --- instance ---------------------------------------------------------------

CInstance::CInstance(CForm* form, CFormData* formData)
    : m_row(form)
{
    ReportTo(formData);
}

CInstance::~CInstance()
{
    ReportTo(nullptr);
}

void CInstance::ReportTo(CFormData* formData)
{
    if (formData == m_formData)
        return;
    if (m_formData) {
        std::erase(m_formData->m_reporting, this);
        std::erase_if(m_formData->m_valuesBefore, [this](const auto& held) { return held.first == this; });
    }
    m_formData = formData;
    if (m_formData)
        m_formData->m_reporting.push_back(this);
}

void CInstance::Tell(uint32_t flags, const QString& elementId, const QString& attachmentPath) const
{
    // An open batch tells the values when it closes.
    const uint32_t values = DataChange::Value | DataChange::Values;
    if (m_formData && m_formData->m_batches > 0 && (flags & ~values) == 0)
        return;
    if (m_formData)
        m_formData->Tell(DataChange {flags, this, elementId, attachmentPath});
}

void CInstance::ValuesAboutToChange(const QString* elementId) const
{
    if (m_formData && m_formData->m_valuesWatch)
        m_formData->m_valuesWatch->ValuesAboutToChange(*this, elementId);
    if (!m_formData || m_formData->m_batches == 0)
        return;
    auto& held = m_formData->m_valuesBefore;
    if (std::none_of(held.begin(), held.end(), [this](const auto& entry) { return entry.first == this; }))
        held.emplace_back(this, m_row.GetValues());
}

bool CInstance::Load(uint32_t, const pxml::Node& node, int)
{
    CRowNames names;
    return Load(node, names);
}

std::uint64_t CInstance::HeldBytes() const
{
    // The instance with its list entry and the allocator's share.
    return sizeof(CInstance) + 32 + m_row.HeldBytes();
}

bool CInstance::Load(const pxml::Node& node, CRowNames& names)
{
    const QHash<QString, QString> before = m_row.GetValues();
    ValuesAboutToChange();
    AttachNode(node);
    for (pxml::Node child = FirstChildElement(); child; child = NextChildElement())
        if (child.HasName("datarow"))
            m_row.Load(child, names);
    DetachNode();
    if (m_row.GetValues() != before)
        Tell(DataChange::Values);
    return true;
}

void CInstance::WriteXml(CXMLArchive& ar, const ElementShownFn& isShown) const
{
    ar.StartElement(QStringLiteral("instance"));
    m_row.WriteXml(ar, isShown);
    ar.EndElement(QStringLiteral("instance"));
}

void CInstance::CopyFrom(const CInstance& other)
{
    ValuesAboutToChange();
    const bool marks = m_row.m_notRecalculated != other.m_row.m_notRecalculated;
    m_row.m_notRecalculated = other.m_row.m_notRecalculated;
    if (m_row.CopyValues(other.m_row))
        Tell(DataChange::Values);
    else if (marks)
        Tell(DataChange::Marks);
}

void CInstance::SetNotRecalculated(QSet<QString> names)
{
    if (m_row.m_notRecalculated == names)
        return;
    m_row.m_notRecalculated = std::move(names);
    Tell(DataChange::Marks);
}

bool CInstance::SetValues(const QHash<QString, QString>& values, const QHash<QString, ValueSource>& sources)
{
    ValuesAboutToChange();
    if (!m_row.SetValues(values, sources))
        return false;
    Tell(DataChange::Values);
    return true;
}

void CInstance::KeepAsShown(QSet<std::pair<QString, QString>> messages)
{
    // The values are shared with the row until either changes.
    m_shownValues = m_row.GetValues();
    m_shownMessages = std::move(messages);
}

void CInstance::CopyShownFrom(const CInstance& other)
{
    m_shownValues = other.m_shownValues;
    m_shownMessages = other.m_shownMessages;
}

bool CInstance::ChangedSinceShown(const QString& elementId) const
{
    return !m_shownValues || m_shownValues->value(elementId) != m_row.GetValue(elementId);
}

bool CInstance::StoodWhenShown(const QString& elementId, const QString& message) const
{
    return m_shownMessages.contains({elementId, message});
}

bool CInstance::SetValue(const QString& elementId, const QString& value)
{
    ValuesAboutToChange(&elementId);
    if (!m_row.SetValue(elementId, value))
        return false;
    Tell(DataChange::Value, elementId);
    return true;
}

bool CInstance::SetValue(const QString& elementId, const QString& value, ValueSource source)
{
    ValuesAboutToChange(&elementId);
    if (!m_row.SetValue(elementId, value, source))
        return false;
    Tell(DataChange::Value, elementId);
    return true;
}

bool CInstance::RemoveValue(const QString& elementId)
{
    ValuesAboutToChange(&elementId);
    if (!m_row.RemoveValue(elementId))
        return false;
    Tell(DataChange::Value, elementId);
    return true;
}

bool CInstance::InitDefaults()
{
    ValuesAboutToChange();
    if (!m_row.InitDefaults())
        return false;
    Tell(DataChange::Values);
    return true;
}

const QMap<QString, QByteArray>& CInstance::GetAttachments() const
{
    for (auto it = m_unread.begin(); it != m_unread.end();) {
        QByteArray bytes;
        if (it.value() && it.value()->ReadBytes(bytes)) {
            m_attachments.insert(it.key(), bytes);
            it = m_unread.erase(it);
        } else {
            ++it;
        }
    }
    return m_attachments;
}

bool CInstance::SetAttachment(const QString& path, const QByteArray& bytes)
{
    const auto it = m_attachments.constFind(path);
    if (it != m_attachments.cend() && it.value() == bytes)
        return false;
    if (it == m_attachments.cend() && !m_unread.contains(path))
        m_order.append(path);
    m_unread.remove(path);
    m_attachments.insert(path, bytes);
    Tell(DataChange::Attachment, {}, path);
    return true;
}

void CInstance::SetAttachmentSource(const QString& path, std::shared_ptr<const IAttachmentSource> source)
{
    if (m_attachments.remove(path) == 0 && !m_unread.contains(path))
        m_order.append(path);
    m_unread.insert(path, std::move(source));
    Tell(DataChange::Attachment, {}, path);
}

bool CInstance::RemoveAttachment(const QString& path)
{
    if (m_attachments.remove(path) + m_unread.remove(path) == 0)
        return false;
    m_order.removeOne(path);
    Tell(DataChange::Attachment, {}, path);
    return true;
}

bool CInstance::RenameAttachment(const QString& from, const QString& to)
{
    if (from == to || m_attachments.contains(to) || m_unread.contains(to))
        return false;
    if (const auto read = m_attachments.constFind(from); read != m_attachments.cend()) {
        const QByteArray bytes = read.value();
        m_attachments.remove(from);
        m_attachments.insert(to, bytes);
        m_order.replace(m_order.indexOf(from), to);
        return true;
    }
    if (const auto unread = m_unread.constFind(from); unread != m_unread.cend()) {
        std::shared_ptr<const IAttachmentSource> source = unread.value();
        m_unread.remove(from);
        m_unread.insert(to, std::move(source));
        m_order.replace(m_order.indexOf(from), to);
        return true;
    }
    return false;
}

QStringList CInstance::GetAttachmentPaths() const
{
    return m_order;
}

void CInstance::OrderAttachments(const QStringList& paths)
{
    // The places the given attachments hold now, taken by them in the
    // given order; the others stay where they are.
    QStringList given;
    for (const QString& path : paths) {
        if ((m_attachments.contains(path) || m_unread.contains(path)) && !given.contains(path))
            given.append(path);
    }
    qsizetype next = 0;
    for (QString& path : m_order) {
        if (given.contains(path))
            path = given.at(next++);
    }
}

// --- form data --------------------------------------------------------------

CFormData::CFormData(CForm* form, IFormDataOwner* owner)
    : m_form(form)
    , m_owner(owner)
{
}
CFormData::~CFormData()
{
    // Instances kept elsewhere (a working copy) outlive the document quietly.
    // The list is emptied first, so that each instance leaves it at once
    // (closing a document of many instances takes linear time).
    const std::vector<CInstance*> reporting = std::exchange(m_reporting, {});
    for (CInstance* instance : reporting)
        instance->ReportTo(nullptr);
}

CDataChangeBatch::CDataChangeBatch(CFormData* data)
    : m_data(data)
{
    if (m_data)
        ++m_data->m_batches;
}

CDataChangeBatch::~CDataChangeBatch()
{
    if (!m_data || --m_data->m_batches > 0)
        return;
    // An instance that goes meanwhile leaves the list (ReportTo); one told
    // here may change values again, which are told as they happen.
    const auto held = std::exchange(m_data->m_valuesBefore, {});
    for (const auto& [instance, before] : held) {
        if (std::find(m_data->m_reporting.begin(), m_data->m_reporting.end(), instance) != m_data->m_reporting.end()
            && instance->GetDataRow().GetValues() != before)
            m_data->Tell(DataChange {DataChange::Values, instance});
    }
}

void CFormData::AddObserver(IFormDataObserver* observer)
{
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CFormData::RemoveObserver(IFormDataObserver* observer)
{
    std::erase(m_observers, observer);
}

void CFormData::Tell(const DataChange& change)
{
    // The list may change while observers are told: one added meanwhile waits
    // for the next change, one removed meanwhile is not told any more.
    const std::vector<IFormDataObserver*> observers = m_observers;
    for (IFormDataObserver* observer : observers)
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
            observer->OnDataChanged(change);
}

bool CFormData::Load(uint32_t, const pxml::Node& node, int)
{
    AttachNode(node);
    CRowNames names;
    for (pxml::Node child = FirstChildElement(); child; child = NextChildElement())
        LoadRootChild(child, names);
    DetachNode();
    EndLoad();
    return true;
}

const CInstance* CFormData::LoadRootChild(const pxml::Node& child, CRowNames& names)
{
    if (child.Type() != pxml::NodeType::Element) {
        return nullptr;
    }
    if (child.HasName("form")) {
        CDataRow::ReadText(child, m_loadingFormId.emplace(), names);
    } else if (child.HasName("instance")) {
        // Read first, then listed: the whole read is one change.
        auto instance = std::make_unique<CInstance>(m_form);
        instance->Load(child, names);
        m_loading.push_back(std::move(instance));
        return m_loading.back().get();
    } else if (child.HasName("id")) {
        CDataRow::ReadText(child, m_loadingDocumentId.emplace(), names);
    }
    return nullptr;
}

void CFormData::EndLoad()
{
    if (m_loadingFormId)
        m_formId = *std::exchange(m_loadingFormId, std::nullopt);
    if (m_loadingDocumentId)
        m_documentId = *std::exchange(m_loadingDocumentId, std::nullopt);
    m_instances.reserve(m_instances.size() + m_loading.size());
    for (auto& instance : m_loading) {
        Enlist(*instance);
        m_instances.push_back(std::move(instance));
    }
    m_loading.clear();
    if (!m_instances.empty())
        m_current = m_instances.front().get();
    Tell({.flags = DataChange::Loaded});
}

void CFormData::AbandonLoad()
{
    m_loading.clear();
    m_loadingFormId.reset();
    m_loadingDocumentId.reset();
}

IModelHost& CFormData::GetHost() const
{
    return m_form ? m_form->GetHost() : QuietModelHost();
}

bool CFormData::IsClearIfInvisible() const
{
    return m_form && m_form->IsClearIfInvisible();
}

void CFormData::WriteXml(CXMLArchive& ar, ShowAtEnd showAtEnd)
{
    struct WaitCursor {
        IModelHost& host;
        explicit WaitCursor(IModelHost& h)
            : host(h)
        {
            host.SetWaitCursor(true);
        }
        ~WaitCursor() { host.SetWaitCursor(false); }
    } wait {GetHost()};

    ar.StartElement(QStringLiteral("xml-data"));
    ar.WriteAttribute(QStringLiteral("xmlns"), QString::fromUtf8(kDataNamespace));
    ar.StartElement(QStringLiteral("form"));
    ar.WriteText(m_formId);
    ar.EndElement(QStringLiteral("form"));

    // Every instance is written, whichever window is active; the owning
    // document (when there is one) shows each instance while it is written so
    // that its visibility decides which values are cleared.
    // The current instance is restored however the writing ends (a failing
    // device throws).
    const bool clear = IsClearIfInvisible();
    ElementShownFn isShown;
    if (m_form)
        isShown = m_form->Walks().MakeElementShownTest();
    // The record shown again at the end keeps the marks of its fields,
    // whatever the others' showing marked on the way.
    const CFieldMarksKept marks(clear && m_owner && m_form ? &m_form->Walks() : nullptr);
    struct RestoreCurrent {
        CFormData& data;
        CInstance* const before;
        const bool reselect;
        ~RestoreCurrent()
        {
            data.m_current = before;
            // A write that failed half way left the document showing another
            // instance: show the current one again, as a finished write does.
            if (std::uncaught_exceptions() > 0 && reselect && data.m_owner && !data.m_instances.empty()) {
                try {
                    data.m_owner->SelectInstance(std::max(1, data.GetCurrentInstanceIndex()));
                } catch (...) {
                }
            }
        }
    } restore {*this, m_current, clear};
    int number = 0;
    for (const auto& instance : m_instances) {
        m_indexHint = size_t(number);
        ++number;
        m_current = instance.get();
        if (clear && m_owner) {
            m_owner->SelectInstance(number);
            m_owner->EvaluateConditions();
        }
        instance->WriteXml(ar, isShown);
    }
    m_current = restore.before;
    if (m_owner && !m_instances.empty() && (clear || showAtEnd == ShowAtEnd::Always))
        m_owner->SelectInstance(std::max(1, GetCurrentInstanceIndex()));

    if (!m_documentId.isEmpty()) {
        ar.StartElement(QStringLiteral("id"));
        ar.WriteText(m_documentId);
        ar.EndElement(QStringLiteral("id"));
    }
    ar.EndElement(QStringLiteral("xml-data"));
}

bool CFormData::CommitInstance(bool copyBack, CInstance* working)
{
    if (!working)
        return true;
    // The record the working copy shows, by its identity only: a working
    // copy that shows none is written into no record it did not come from
    // (whichever is current), it makes a record of its own.
    const std::uint64_t shown = working->GetShownRecordId();
    CInstance* record = FindRecord(shown);
    if (copyBack) {
        // A record that went, or none, has nothing to give back: the
        // working copy shows the current record.
        if (!record)
            record = m_current;
        if (record) {
            working->CopyFrom(*record);
            working->SetShownRecordId(record->GetRecordId());
        }
        return true;
    }
    if (shown != 0 && !record) {
        // The record went (dropped, deleted, replaced): its values have
        // nowhere to go.
        return false;
    }
    if (m_form && m_form->IsDenySaveOnError()) {
        QString formatLines;
        QString mandatoryLines;
        QString pastBounds;
        const bool formatsOk = m_form->CheckFieldFormats(working, formatLines, &pastBounds);
        const bool mandatoryOk = m_form->CheckMandatoryFields(working, mandatoryLines);
        // A script's message that stood as the record was shown, about a
        // value the person cannot change there, refuses nothing: it is told
        // with the record kept.
        QString scriptErrors = m_owner ? m_owner->GetScriptErrorText() : QString();
        QString keptErrors;
        if (!scriptErrors.isEmpty()) {
            const auto holdsBack = m_form->Walks().MakeHoldsBackTest(working);
            scriptErrors = m_owner->GetScriptErrorTextOf(holdsBack);
            keptErrors = m_owner->GetScriptErrorTextOf(
                [&holdsBack](const QString& element, const QString& message) { return !holdsBack(element, message); });
        }
        if (!formatsOk || !mandatoryOk || !scriptErrors.isEmpty()) {
            const QString pageErrors
                = formatsOk && mandatoryOk ? QString() : CFormWalks::PageErrorsText(formatLines, mandatoryLines);
            const QString scriptPart = scriptErrors.isEmpty() ? QString() : QStringLiteral("\r\n") + scriptErrors;
            GetHost().Messages().Show(IDS_SAVE_ERRORS, {scriptPart, pageErrors}, MessageIcon::Error);
            return false;
        }
        // Values that failed as the record was shown hold back nothing the
        // person typed: the record is kept, and they are told of them.
        if (!pastBounds.isEmpty() || !keptErrors.isEmpty())
            GetHost().Messages().Show(IDS_KEPT_DESPITE_CHECKS,
                {keptErrors.isEmpty() ? QString() : keptErrors + u'\n', CFormWalks::CappedLines(pastBounds)},
                MessageIcon::Information);
    }
    // Calculated values their calculation left as they were (ended past its
    // time, stopped, or no scripts running) are saved as they stand, and the
    // person is told which, whatever the form asks of its checks.
    if (m_form && !working->GetDataRow().GetNotRecalculated().isEmpty()) {
        const QString lines = m_form->Walks().NotRecalculatedLines(working);
        if (!lines.isEmpty())
            GetHost().Messages().Show(
                IDS_SAVED_NOT_RECALCULATED, {CFormWalks::CappedLines(lines)}, MessageIcon::Information);
    }
    // A key is one record's: a key the record takes now (a new record's, a
    // changed one) that another record holds is refused. Keys two records
    // already shared when they were read stay as they are.
    const QString key = working->GetDataRow().GetRecordKey();
    if (!key.isEmpty() && (!record || record->GetDataRow().GetRecordKey() != key)) {
        if (const CInstance* holder = FindKeyHolder(key, record)) {
            GetHost().Messages().Show(
                IDS_KEY_HELD_BY_RECORD, {key, QString::number(IndexOf(holder) + 1)}, MessageIcon::Error);
            return false;
        }
    }
    if (!record) {
        // Made whole before it is listed: one change.
        auto instance = std::make_unique<CInstance>(m_form);
        const QMap<QString, QByteArray>& attachments = working->GetAttachments();
        // In their order, which numbers them.
        for (const QString& path : working->GetAttachmentPaths()) {
            const auto it = attachments.constFind(path);
            // A real copy, so that the working instance's files can go.
            if (it != attachments.cend() && !it.value().isEmpty())
                instance->SetAttachment(it.key(), QByteArray(it.value().constData(), it.value().size()));
        }
        instance->CopyFrom(*working);
        AddInstance(std::move(instance));
        working->SetShownRecordId(m_current->GetRecordId());
        return true;
    }
    record->CopyFrom(*working);
    working->SetShownRecordId(record->GetRecordId());
    return true;
}

const CInstance* CFormData::FindKeyHolder(const QString& key, const CInstance* own) const
{
    for (const auto& instance : m_instances)
        if (instance.get() != own && instance->GetDataRow().GetRecordKey() == key)
            return instance.get();
    return nullptr;
}

CInstance* CFormData::FindRecord(std::uint64_t id) const
{
    if (id == 0)
        return nullptr;
    if (m_current && m_current->GetRecordId() == id)
        return m_current;
    for (const auto& instance : m_instances)
        if (instance->GetRecordId() == id)
            return instance.get();
    return nullptr;
}

int CFormData::GetRecordPosition(std::uint64_t id) const
{
    return IndexOf(FindRecord(id)) + 1;
}

bool CFormData::DeleteRecord(std::uint64_t id)
{
    CInstance* record = FindRecord(id);
    if (!record)
        return false;
    if (record == m_current) {
        DeleteCurrentInstance();
        return true;
    }
    const int index = IndexOf(record);
    // Observers are told while the removed instance still exists.
    const std::unique_ptr<CInstance> removed = std::move(m_instances[size_t(index)]);
    m_instances.erase(m_instances.begin() + index);
    Tell({.flags = DataChange::InstanceRemoved, .instance = removed.get()});
    return true;
}

void CFormData::Enlist(CInstance& instance)
{
    instance.ReportTo(this);
    instance.m_recordId = m_nextRecordId++;
}

int CFormData::IndexOf(const CInstance* instance) const
{
    if (!instance)
        return -1;
    if (m_indexHint < m_instances.size() && m_instances[m_indexHint].get() == instance)
        return static_cast<int>(m_indexHint);
    for (size_t i = 0; i < m_instances.size(); ++i) {
        if (m_instances[i].get() == instance) {
            m_indexHint = i;
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CFormData::GetCurrentInstanceIndex() const
{
    const int index = IndexOf(m_current);
    return index < 0 ? 0 : index + 1;
}

CInstance* CFormData::GetInstanceAt(int position) const
{
    if (m_instances.empty())
        return nullptr;
    if (position < 1 || position > GetInstanceCount())
        return m_instances.back().get();
    return m_instances[static_cast<size_t>(position - 1)].get();
}

CInstance* CFormData::SelectInstanceAt(int position)
{
    if (m_instances.empty())
        return nullptr;
    const size_t index = static_cast<size_t>(std::clamp(position, 1, GetInstanceCount()) - 1);
    m_indexHint = index;
    return Select(m_instances[index].get());
}

CInstance* CFormData::Select(CInstance* instance)
{
    if (instance != m_current) {
        m_current = instance;
        Tell({.flags = DataChange::InstanceSelected, .instance = instance});
    }
    return m_current;
}

CInstance* CFormData::SelectFirstInstance()
{
    return m_instances.empty() ? m_current : Select(m_instances.front().get());
}

CInstance* CFormData::SelectLastInstance()
{
    return m_instances.empty() ? m_current : Select(m_instances.back().get());
}

CInstance* CFormData::SelectNextInstance()
{
    const int index = IndexOf(m_current);
    if (index >= 0 && index + 1 < GetInstanceCount()) {
        m_indexHint = size_t(index + 1);
        return Select(m_instances[m_indexHint].get());
    }
    return m_current;
}

CInstance* CFormData::SelectPreviousInstance()
{
    const int index = IndexOf(m_current);
    if (index > 0) {
        m_indexHint = size_t(index - 1);
        return Select(m_instances[m_indexHint].get());
    }
    return m_current;
}

bool CFormData::HasPreviousInstance() const
{
    return !m_instances.empty() && m_current != m_instances.front().get();
}

bool CFormData::HasNextInstance() const
{
    return !m_instances.empty() && m_current != m_instances.back().get();
}

void CFormData::AddInstance(std::unique_ptr<CInstance> instance)
{
    if (!instance)
        return;
    Enlist(*instance);
    m_current = instance.get();
    m_indexHint = m_instances.size();
    m_instances.push_back(std::move(instance));
    Tell({.flags = DataChange::InstanceAdded | DataChange::InstanceSelected, .instance = m_current});
}

void CFormData::AddCopyOfInstance(const CInstance* instance)
{
    if (!instance)
        return;
    auto copy = std::make_unique<CInstance>(m_form);
    copy->CopyFrom(*instance);
    AddInstance(std::move(copy));
}

void CFormData::DeleteCurrentInstance()
{
    const int index = IndexOf(m_current);
    if (index < 0)
        return;
    // Observers are told while the removed instance still exists.
    const std::unique_ptr<CInstance> removed = std::move(m_instances[size_t(index)]);
    m_instances.erase(m_instances.begin() + index);
    if (m_instances.empty())
        m_current = nullptr;
    else if (index < GetInstanceCount())
        m_current = m_instances[size_t(index)].get();
    else
        m_current = m_instances.front().get();
    Tell({.flags = DataChange::InstanceRemoved | DataChange::InstanceSelected, .instance = removed.get()});
}

void CFormData::RemoveAllInstances()
{
    if (m_instances.empty())
        return;
    while (!m_instances.empty())
        m_instances.pop_back();
    m_current = nullptr;
    Tell({.flags = DataChange::InstanceRemoved | DataChange::InstanceSelected});
}
