#include "filler/document/records_checkpoint.h"

#include "filler/document/pxt_document.h"
#include "filler/document/record_telling.h"
#include "filler/model/form_data.h"

#include <unordered_map>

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
        // The values are shared with the records until one side changes
        // them: a register of many records costs a list of its records.
        m_records.reserve(size_t(data->GetInstanceCount()));
        for (int number = 1; number <= data->GetInstanceCount(); ++number) {
            CInstance* record = data->GetInstanceAt(number);
            m_records.push_back({record->GetRecordId(), RowCopy(*record)});
        }
        m_current = data->GetCurrentInstance() ? data->GetCurrentInstance()->GetRecordId() : 0;
    }
    if (document.HasEditInstance()) {
        CInstance* edit = document.GetCurrentInstance();
        m_edit = RowCopy(*edit);
        m_editShows = edit->GetShownRecordId();
    }
}

CRecordsCheckpoint::~CRecordsCheckpoint() = default;

void CRecordsCheckpoint::Restore()
{
    CFormData* data = m_document.GetFormData();
    if (data) {
        std::unordered_map<std::uint64_t, CInstance*> kept;
        kept.reserve(m_records.size());
        for (const Record& record : m_records) {
            kept.emplace(record.id, record.row.get());
        }
        // Each record takes its values again (one whose values are as they
        // were tells nobody); a record made since goes (a new record the
        // work kept).
        std::vector<std::uint64_t> made;
        for (int number = 1; number <= data->GetInstanceCount(); ++number) {
            CInstance* record = data->GetInstanceAt(number);
            const auto row = kept.find(record->GetRecordId());
            if (row == kept.end()) {
                made.push_back(record->GetRecordId());
                continue;
            }
            record->CopyFrom(*row->second);
            record->GetDataRow().SetKey(row->second->GetDataRow().GetKey());
            record->GetDataRow().GetSavedValues() = row->second->GetDataRow().GetSavedValues();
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
