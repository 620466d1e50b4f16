// The package document's records: navigation over the data document's
// instances, new, delete, copy, clear and discard, and the edit instance.
#include "filler/document/pxt_document.h"

#include "filler/document/pxt_view_interface.h"
#include "filler/model/form.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"

// --- Instances --------------------------------------------------------------

void CPXTDocument::ClearViewValidationErrors()
{
    if (IPXTView* view = GetView()) {
        view->ClearValidationErrors();
    }
}

RecordState CPXTDocument::CurrentRecordState() const
{
    RecordState state;
    state.hasForm = m_form != nullptr;
    if (const CFormData* data = GetFormData()) {
        state.index = data->GetCurrentInstanceIndex();
        state.count = data->GetInstanceCount();
    }
    state.multiInstance = IsMultiInstance();
    state.attachmentsAllowed = m_form && m_form->IsAttachmentAllowed();
    state.attachmentCount = state.hasForm ? GetAttachmentCount() : 0;
    return state;
}

void CPXTDocument::PublishRecordState()
{
    m_recordState->Publish(CurrentRecordState());
}

void CPXTDocument::PublishRecordShown()
{
    if (IPXTView* view = m_form ? GetView() : nullptr) {
        view->OnRecordShown();
    }
}

void CPXTDocument::NavigateRecord(const std::function<void(CFormData&)>& select)
{
    LeaveActiveControl();
    if (IPXTView* view = GetView()) {
        view->ResetPaintState();
    }
    CFormData* data = GetFormData();
    if (data && SaveModifiedData(kSaveForNavigation) != MessageAnswer::Cancel) {
        ResetEditInstance();
        select(*data);
        CopyCurrentIntoEditInstance();
        RecalculateShownInstance();
        ClearViewValidationErrors();
        SetModifiedFlag(false);
    }
    PublishRecordState();
    PublishRecordShown();
}

void CPXTDocument::OnFirstRecord()
{
    NavigateRecord([](CFormData& data) { data.SelectFirstInstance(); });
}

void CPXTDocument::OnPreviousRecord()
{
    NavigateRecord([](CFormData& data) { data.SelectPreviousInstance(); });
}

void CPXTDocument::OnNextRecord()
{
    NavigateRecord([](CFormData& data) { data.SelectNextInstance(); });
}

void CPXTDocument::OnLastRecord()
{
    NavigateRecord([](CFormData& data) { data.SelectLastInstance(); });
}

void CPXTDocument::ResetEditInstance()
{
    if (!m_editInstance) {
        return;
    }
    m_editInstance->InitDefaults();
    m_editInstance->GetDataRow().ClearSavedValues();
    PushDataToScript();
    ApplyScriptDefaults();
    const QStringList paths = m_editInstance->GetAttachmentPaths();
    for (const QString& path : paths) {
        m_editInstance->RemoveAttachment(path);
    }
}

bool CPXTDocument::SelectInstance(int number, bool ask)
{
    CFormData* data = GetFormData();
    const bool switched = data && (!ask || SaveModifiedData(kSaveForNavigation) != MessageAnswer::Cancel);
    if (switched) {
        ResetEditInstance();
        // Straight to the instance: one selection, one copy, whatever its
        // number.
        data->SelectInstanceAt(number);
        CopyCurrentIntoEditInstance();
        RecalculateShownInstance();
        ClearViewValidationErrors();
        SetModifiedFlag(false);
    }
    PublishRecordState();
    PublishRecordShown();
    return switched;
}

void CPXTDocument::OnInstanceNumberEntered(int number)
{
    const CFormData* data = GetFormData();
    const int count = data ? data->GetInstanceCount() : 0;
    const int target = number <= 0 ? 1 : number > count ? count : number;
    // SelectInstance publishes the state: the instance made current, or
    // the one that stays when the user cancels the save question.
    SelectInstance(target, true);
}

void CPXTDocument::OnNewRecord()
{
    LeaveActiveControl();
    CFormData* data = GetFormData();
    if (!data || SaveModifiedData(kSaveForNavigation) == MessageAnswer::Cancel) {
        return;
    }
    // A new record starts as a new package does: the element defaults in
    // the stored instance, and the edit instance filled with them and the
    // script defaults (copying the stored instance over it would wipe the
    // script defaults again).
    auto instance = std::make_unique<CInstance>(m_form.get());
    instance->InitDefaults();
    data->AddInstance(std::move(instance));
    ResetEditInstance();
    RunDataScripts();
    ClearViewValidationErrors();
    SetModifiedFlag(false);
    m_newInstance = true;
    PublishRecordState();
    OnDataChanged();
}

void CPXTDocument::OnDeleteRecord()
{
    if (Messages().Show(IDS_DELETE_INSTANCE, {}, MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
        return;
    }
    if (CFormData* data = GetFormData()) {
        data->DeleteCurrentInstance();
        ResetEditInstance();
        CopyCurrentIntoEditInstance();
    } else {
        ResetEditInstance();
    }
    ClearViewValidationErrors();
    SetModifiedFlag(false);
    m_packageModified = true;
    m_packageChangesDropped = false;
    m_newInstance = false;
    PublishRecordState();
}

void CPXTDocument::OnCopyRecord()
{
    LeaveActiveControl();
    CFormData* data = GetFormData();
    if (!data || !m_editInstance || SaveModifiedData(kSaveForNavigation) == MessageAnswer::Cancel) {
        return;
    }
    data->AddCopyOfInstance(m_editInstance.get());
    ResetEditInstance();
    CopyCurrentIntoEditInstance();
    WriteDataFile();
    PublishRecordState();
}

void CPXTDocument::OnClearRecord()
{
    if (Messages().Show(IDS_CLEAR_INSTANCE, {}, MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
        return;
    }
    ResetEditInstance();
    ClearViewValidationErrors();
    SetModifiedFlag(true);
    PublishRecordState();
    OnDataChanged();
}

void CPXTDocument::OnDiscardChanges()
{
    if (Messages().Show(IDS_DISCARD_CHANGES, {}, MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
        return;
    }
    if (CFormData* data = GetFormData(); data && !data->CommitInstance(true, m_editInstance.get())) {
        return;
    }
    ClearViewValidationErrors();
    SetModifiedFlag(false);
}

void CPXTDocument::CopyIntoCurrentInstance(const CInstance& instance)
{
    if (m_editInstance) {
        m_editInstance->CopyFrom(instance);
    }
}

void CPXTDocument::SaveInstanceCopy()
{
    m_savedInstanceCopy = std::make_unique<CInstance>(m_form.get(), GetFormData());
    if (CInstance* edit = GetCurrentInstance()) {
        m_savedInstanceCopy->CopyFrom(*edit);
    }
}

void CPXTDocument::RestoreInstanceCopy()
{
    if (m_savedInstanceCopy) {
        m_editInstance = std::move(m_savedInstanceCopy);
    }
}

int CPXTDocument::GetAttachmentCount() const
{
    const CFormData* data = GetFormData();
    if (!data) {
        return 0;
    }
    if (const CInstance* current = data->GetCurrentInstance()) {
        return int(current->GetAttachmentPaths().size());
    }
    return m_editInstance ? int(m_editInstance->GetAttachmentPaths().size()) : 0;
}
