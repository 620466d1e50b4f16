#include "filler/document/records_checkpoint.h"

#include "filler/document/pxt_document.h"
#include "filler/document/record_telling.h"

#include <algorithm>

namespace {

// A copy of the record's row held apart: it reports to no register.
std::unique_ptr<CInstance> RowCopy(CInstance& record)
{
    auto copy = std::make_unique<CInstance>();
    copy->CopyFrom(record);
    copy->GetDataRow().SetKey(record.GetDataRow().GetKey());
    copy->GetDataRow().GetSavedValues() = record.GetDataRow().GetSavedValues();
    return copy;
}

} // namespace

CRecordsCheckpoint::CRecordsCheckpoint(CPXTDocument& document)
    : m_document(document)
    , m_modified(document.IsModified())
    , m_packageModified(document.IsPackageModified())
    , m_packageChangesDropped(document.ArePackageChangesDropped())
    , m_newInstance(document.IsNewInstance())
    , m_dataMember(document.DataMember().Known())
{
    if (CFormData* data = document.GetFormData()) {
        // Each record's key and saved values are shared with it (neither is
        // changed in place); its values are kept as the work changes them.
        m_data = data;
        m_records.reserve(size_t(data->GetInstanceCount()));
        for (int number = 1; number <= data->GetInstanceCount(); ++number) {
            CInstance* record = data->GetInstanceAt(number);
            m_records.emplace(record->GetRecordId(),
                Record {record->GetDataRow().GetKey(), record->GetDataRow().GetSavedValues(), {}, {}, {}});
        }
        m_current = data->GetCurrentInstance() ? data->GetCurrentInstance()->GetRecordId() : 0;
        m_watchBefore = data->SetValuesWatch(this);
    }
    if (document.HasEditInstance()) {
        CInstance* edit = document.GetCurrentInstance();
        m_edit = RowCopy(*edit);
        m_editShows = edit->GetShownRecordId();
    }
}

CRecordsCheckpoint::~CRecordsCheckpoint()
{
    if (m_data) {
        m_data->SetValuesWatch(m_watchBefore);
    }
}

void CRecordsCheckpoint::ValuesAboutToChange(const CInstance& instance, const QString* elementId)
{
    if (m_watchBefore) {
        m_watchBefore->ValuesAboutToChange(instance, elementId);
    }
    const std::uint64_t id = instance.GetRecordId();
    if (id == 0) {
        return; // a working copy, not a record
    }
    const auto found = m_records.find(id);
    if (found == m_records.end()) {
        return; // a record made since goes as a whole
    }
    Record& record = found->second;
    if (record.values) {
        return; // kept whole already
    }
    const CDataRow& row = instance.GetDataRow();
    if (!elementId) {
        // The values may all change: the record's table of them is kept
        // (shared with the record until it is replaced).
        record.values = row.GetValues();
        record.sources = row.GetSources();
        ++m_keptRecords;
        return;
    }
    if (std::any_of(record.changed.cbegin(), record.changed.cend(),
            [elementId](const Value& value) { return value.element == *elementId; })) {
        return; // the first change keeps what it was before the work
    }
    const auto value = row.GetValues().constFind(*elementId);
    record.changed.push_back(
        {*elementId, value != row.GetValues().cend() ? std::optional<QString>(value.value()) : std::nullopt,
            row.GetSource(*elementId)});
    ++m_keptValues;
}

void CRecordsCheckpoint::Restore()
{
    // What follows changes the values back: nothing of it is kept.
    if (m_data) {
        m_data->SetValuesWatch(m_watchBefore);
        m_data = nullptr;
    }
    CFormData* data = m_document.GetFormData();
    if (data) {
        // Each record takes its values again (one whose values are as they
        // were tells nobody); a record made since goes (a new record the
        // work kept).
        std::vector<std::uint64_t> made;
        for (int number = 1; number <= data->GetInstanceCount(); ++number) {
            CInstance* record = data->GetInstanceAt(number);
            const auto kept = m_records.find(record->GetRecordId());
            if (kept == m_records.end()) {
                made.push_back(record->GetRecordId());
                continue;
            }
            const Record& before = kept->second;
            if (before.values) {
                record->SetValues(*before.values, before.sources);
            }
            // The values changed one at a time before any whole change are
            // older than what it kept.
            for (auto value = before.changed.crbegin(); value != before.changed.crend(); ++value) {
                if (value->text) {
                    record->SetValue(value->element, *value->text, value->source);
                } else {
                    record->RemoveValue(value->element);
                }
            }
            record->GetDataRow().SetKey(before.key);
            record->GetDataRow().GetSavedValues() = before.saved;
        }
        for (const std::uint64_t id : made) {
            data->DeleteRecord(id);
        }
        if (const int position = data->GetRecordPosition(m_current); position > 0) {
            data->SelectInstanceAt(position);
        }
    }
    if (m_edit && m_document.HasEditInstance()) {
        // Shown as every record shown is: calculated, its pages judged.
        CInstance* edit = m_document.GetCurrentInstance();
        m_document.CopyIntoCurrentInstance(*m_edit);
        edit->SetShownRecordId(m_editShows);
        edit->GetDataRow().SetKey(m_edit->GetDataRow().GetKey());
        edit->GetDataRow().GetSavedValues() = m_edit->GetDataRow().GetSavedValues();
    }
    m_document.SetModifiedFlag(m_modified);
    m_document.SetPackageModified(m_packageModified);
    if (m_packageChangesDropped) {
        m_document.DropPackageChanges();
    }
    m_document.SetNewInstance(m_newInstance);
    m_document.DataMember().Restore(m_dataMember);
    m_document.RecordTelling().PublishRecordState();
}
