#include "filler/document/actions/record_commands.h"

#include "filler/document/actions/attachments_action.h"
#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/instance_search.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/pxt_document.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/record_telling.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/command_target.h"
#include "filler/model/dataset.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/string_table.h"

CRecordCommands::CRecordCommands(CPXTDocument& document, CPackageSaver& saver, IPackageDocumentHost& host)
    : m_document(document)
    , m_saver(saver)
    , m_host(host)
{
}

std::vector<CCommandRow> CRecordCommands::CommandRows()
{
    const auto multi = [this] { return m_document.RecordTelling().CurrentRecordState().multiInstance; };
    const auto hasPrevious = [this, multi] { return multi() && m_document.GetFormData()->HasPreviousInstance(); };
    const auto hasNext = [this, multi] { return multi() && m_document.GetFormData()->HasNextInstance(); };
    const auto multiWithInstances
        = [this, multi] { return multi() && m_document.GetFormData()->GetInstanceCount() > 0; };
    return {
        {ID_RECORD_FIRST, [this] { OnFirstRecord(); }, EnableWhen(hasPrevious)},
        {ID_RECORD_PREVIOUS, [this] { OnPreviousRecord(); }, EnableWhen(hasPrevious)},
        {ID_RECORD_NEXT, [this] { OnNextRecord(); }, EnableWhen(hasNext)},
        {ID_RECORD_LAST, [this] { OnLastRecord(); }, EnableWhen(hasNext)},
        // A form that takes records takes a new one, also after its last
        // record went.
        {ID_RECORD_NEW, [this] { OnNewRecord(); }, EnableWhen(multi)},
        {ID_RECORD_DELETE, [this] { OnDeleteRecord(); }, EnableWhen(multiWithInstances)},
        {ID_RECORD_DISCARD_CHANGES, [this] { OnDiscardChanges(); },
            EnableWhen([this] { return m_document.IsModified(); })},
        {ID_RECORD_COPY, [this] { OnCopyRecord(); },
            EnableWhen([this, multiWithInstances] { return multiWithInstances() && !m_document.IsNewInstance(); })},
        {ID_RECORD_CLEAR, [this] { OnClearRecord(); },
            EnableWhen([this] { return !m_document.IsNewInstance() || m_document.IsModified(); })},
    };
}

void CRecordCommands::NavigateRecord(Move move)
{
    m_document.LeaveActiveControl();
    if (IPXTView* view = m_document.GetView()) {
        view->ResetPaintState();
    }
    CFormData* data = m_document.GetFormData();
    const int from = data ? data->GetCurrentInstanceIndex() : 0;
    const int countBefore = data ? data->GetInstanceCount() : 0;
    if (data && m_saver.SaveModifiedData(CPXTDocument::kSaveForNavigation) != MessageAnswer::Cancel) {
        {
            // The view is told the record's values, not the defaults the
            // edit instance passes on the way.
            const CDataChangeBatch batch(data);
            m_document.ResetEditInstance();
            if (data->GetInstanceCount() < countBefore && from > 0 && (move == Move::Previous || move == Move::Next)) {
                // The record shown went (a new one left empty): the data
                // document made another current, not a neighbour of it.
                data->SelectInstanceAt(move == Move::Previous ? from - 1 : from);
            } else if (move == Move::First) {
                data->SelectFirstInstance();
            } else if (move == Move::Previous) {
                data->SelectPreviousInstance();
            } else if (move == Move::Next) {
                data->SelectNextInstance();
            } else {
                data->SelectLastInstance();
            }
            m_document.CopyCurrentIntoEditInstance();
        }
        m_document.RecalculateShownInstance();
        m_document.SetModifiedFlag(false);
        m_document.RecordTelling().PublishRecordState();
        m_document.RecordTelling().PublishRecordShown();
        m_document.RecordTelling().TellRecordShown();
        return;
    }
    // Cancelled: the record shown stays, with what its controls show.
    m_document.RecordTelling().PublishRecordState();
}

void CRecordCommands::OnFirstRecord()
{
    NavigateRecord(Move::First);
}

void CRecordCommands::OnPreviousRecord()
{
    NavigateRecord(Move::Previous);
}

void CRecordCommands::OnNextRecord()
{
    NavigateRecord(Move::Next);
}

void CRecordCommands::OnLastRecord()
{
    NavigateRecord(Move::Last);
}

void CRecordCommands::OnNewRecord()
{
    m_document.LeaveActiveControl();
    CFormData* data = m_document.GetFormData();
    if (!data || m_saver.SaveModifiedData(CPXTDocument::kSaveForNavigation) == MessageAnswer::Cancel) {
        return;
    }
    // A new record starts as a new package does: the element defaults in
    // the stored instance, and the edit instance filled with them and the
    // script defaults (copying the stored instance over it would wipe the
    // script defaults again). Its calculations run once, in the
    // recalculation below whose results are shown and kept: a pass of its
    // own before it would be put back by that one's push, at twice the cost.
    auto instance = std::make_unique<CInstance>(m_document.GetForm());
    instance->InitDefaults();
    data->AddInstance(std::move(instance));
    m_document.ResetEditInstance();
    // The record shown is the new one, and what is kept of it goes there.
    m_document.GetCurrentInstance()->SetShownRecordId(data->GetCurrentInstance()->GetRecordId());
    m_document.RecordTelling().PublishRecordShown();
    m_document.SetModifiedFlag(false);
    m_document.SetNewInstance(true);
    m_document.RecordTelling().PublishRecordState();
    // Calculated and kept as shown as every record shown is: the new record
    // is judged by what it showed, never by the record shown before it.
    m_document.RecalculateShownInstance();
    m_document.RecordTelling().TellRecordShown();
    // A new record is filled from its first field, wherever the keyboard
    // was in the record before.
    if (IPXTView* view = m_document.GetView()) {
        view->Navigator().FocusFirstControl();
    }
}

void CRecordCommands::OnDeleteRecord()
{
    if (m_host.Messages().AskBeforeLoss(IDS_DELETE_INSTANCE) != MessageAnswer::Yes) {
        return;
    }
    // A new record the register never kept goes as a discarded one does:
    // the package file lacks nothing more than before it was made.
    if (m_document.DropNewRecord(true)) {
        m_document.RecordTelling().TellRecordShown();
        return;
    }
    if (CFormData* data = m_document.GetFormData()) {
        // The record shown goes, whichever position it has come to.
        if (const CInstance* shown = m_document.GetShownRecord()) {
            data->DeleteRecord(shown->GetRecordId());
        } else {
            data->DeleteCurrentInstance();
        }
        m_document.ResetEditInstance();
        m_document.CopyCurrentIntoEditInstance();
    } else {
        m_document.ResetEditInstance();
    }
    // The record shown now is calculated as every record shown is.
    m_document.RecalculateShownInstance();
    m_document.SetModifiedFlag(false);
    m_document.SetPackageModified(true);
    m_document.SetNewInstance(false);
    m_document.RecordTelling().PublishRecordState();
    m_document.RecordTelling().PublishRecordShown();
    m_document.RecordTelling().TellRecordShown();
}

void CRecordCommands::OnCopyRecord()
{
    m_document.LeaveActiveControl();
    CFormData* data = m_document.GetFormData();
    if (!data || !m_document.HasEditInstance()
        || m_saver.SaveModifiedData(CPXTDocument::kSaveForNavigation) == MessageAnswer::Cancel) {
        return;
    }
    data->AddCopyOfInstance(m_document.GetCurrentInstance());
    // A record's key is its own: the key elements the copy took along are
    // emptied, and the copy waits, as a new record does, for the person to
    // give it one (its field has the keyboard) and to keep it or not.
    const QString keyElement = EmptyKeyElements(*data->GetCurrentInstance());
    m_document.ResetEditInstance();
    m_document.CopyCurrentIntoEditInstance();
    // The register does not hold the copy yet: it is a change of its own,
    // counted whole when it is kept. It is the record shown, calculated, as
    // it was shown (its key emptied): it keeps what that record showed and
    // is not calculated again.
    m_document.SetNewInstance(true);
    m_document.SetModifiedFlag(true);
    if (keyElement.isEmpty() && m_saver.WriteDataFile()) {
        m_document.SetNewInstance(false);
    }
    m_document.RecordTelling().PublishRecordState();
    m_document.RecordTelling().TellRecordShown();
    if (IPXTView* view = keyElement.isEmpty() ? nullptr : m_document.GetView()) {
        const QString control = m_document.Actions().Search().FindControlForElement(keyElement);
        if (!control.isEmpty()) {
            view->Navigator().FocusControlByPath(QStringLiteral("//@") + control);
        }
    }
}

QString CRecordCommands::EmptyKeyElements(CInstance& record) const
{
    const CDataset* dataset = m_document.GetForm() ? m_document.GetForm()->GetModel().GetPrimaryDataset() : nullptr;
    QString first;
    for (const QString& name : dataset ? dataset->GetKeyNames() : QStringList()) {
        if (!name.isEmpty() && !record.GetDataRow().GetValue(name).isEmpty() && record.RemoveValue(name)
            && first.isEmpty()) {
            first = name;
        }
    }
    return first;
}

void CRecordCommands::OnClearRecord()
{
    if (m_host.Messages().AskBeforeLoss(IDS_CLEAR_INSTANCE) != MessageAnswer::Yes) {
        return;
    }
    m_document.ResetEditInstance();
    m_document.RecordTelling().PublishRecordShown();
    m_document.SetModifiedFlag(true);
    m_document.RecordTelling().PublishRecordState();
    m_document.OnDataChanged();
}

void CRecordCommands::OnDiscardChanges()
{
    if (m_host.Messages().AskBeforeLoss(IDS_DISCARD_CHANGES) != MessageAnswer::Yes) {
        return;
    }
    // A new record that was never kept is discarded whole: it goes, and the
    // record the register holds now is shown.
    if (m_document.DropNewRecord(true)) {
        m_document.RecordTelling().TellRecordShown();
        return;
    }
    CFormData* data = m_document.GetFormData();
    if (data && !data->CommitInstance(true, m_document.HasEditInstance() ? m_document.GetCurrentInstance() : nullptr)) {
        return;
    }
    // What the attachments dialog changed goes with the record's changes.
    m_document.Actions().Attachments().DropChanges();
    m_document.ForgetMarksOfFieldsNotShown();
    // The record is shown again as the register holds it, calculated as
    // every record shown is.
    m_document.RecalculateShownInstance();
    m_document.SetModifiedFlag(false);
    m_document.RecordTelling().PublishRecordShown();
}
