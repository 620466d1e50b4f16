// The package document's records: the edit instance and the instance made
// current. The record commands are CRecordCommands', the record state the
// frame's bars observe CRecordTelling's.
#include "filler/document/pxt_document.h"

#include "filler/document/actions/attachments_action.h"
#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/record_telling.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"

// --- Instances --------------------------------------------------------------

void CPXTDocument::ResetEditInstance()
{
    // A command that resets the edit instance shows a record of its own.
    m_readAgainUnshown = false;
    if (!m_editInstance) {
        return;
    }
    ForgetMarksOfFieldsNotShown();
    m_editInstance->InitDefaults();
    m_editInstance->GetDataRow().ClearSavedValues();
    PushDataToScript();
    ApplyScriptDefaults();
    const QStringList paths = m_editInstance->GetAttachmentPaths();
    for (const QString& path : paths) {
        m_editInstance->RemoveAttachment(path);
    }
}

void CPXTDocument::ForgetMarksOfFieldsNotShown()
{
    if (m_form) {
        m_form->Walks().ForgetMarksOfFieldsNotShown();
    }
}

void CPXTDocument::ReadShownRecordAgain(bool show)
{
    // What the attachments dialog changed goes with the record's changes.
    m_actions->Attachments().DropChanges();
    // Shown later (a close asks about the package first): until then no
    // leave of the active control may take the record's value, which the
    // control now shows over the text it was entered with, for typing.
    if (IPXTView* view = show ? nullptr : GetView()) {
        view->LetActiveControlGo();
    }
    if (CFormData* data = GetFormData()) {
        // The view is told the values the record ends with, not the
        // defaults on the way.
        const CDataChangeBatch batch(data);
        ResetEditInstance();
        CopyCurrentIntoEditInstance();
    }
    SetModifiedFlag(false);
    SetNewInstance(false);
    m_readAgainUnshown = true;
    if (show) {
        ShowRecordReadAgain();
    }
}

void CPXTDocument::ShowRecordReadAgain()
{
    if (!m_readAgainUnshown) {
        return;
    }
    RecalculateShownInstance();
    m_recordTelling->PublishRecordState();
    m_recordTelling->PublishRecordShown();
}

bool CPXTDocument::DropNewRecord(bool show)
{
    CFormData* data = GetFormData();
    if (!IsNewInstance() || !data || !m_editInstance) {
        return false;
    }
    // The package's flag goes back to what it was before the record's
    // attachments were added; the attachments go with the record.
    m_actions->Attachments().DropChanges();
    data->DeleteRecord(m_editInstance->GetShownRecordId());
    ReadShownRecordAgain(show);
    return true;
}

bool CPXTDocument::SelectInstance(int number, bool ask)
{
    if (ask) {
        // What was typed into the active field and not yet left belongs to
        // the record shown: it is committed before the question whether to
        // keep the record's changes, as a record command does (the search
        // window and the record box have the keyboard meanwhile).
        LeaveActiveControl();
    }
    CFormData* data = GetFormData();
    // The record at that number now: the question may drop the record
    // shown, and the numbers after it with it.
    const CInstance* wanted
        = data && number >= 1 && number <= data->GetInstanceCount() ? data->GetInstanceAt(number) : nullptr;
    const std::uint64_t target = wanted ? wanted->GetRecordId() : 0;
    const bool switched
        = data && (!ask || m_actions->Saver().SaveModifiedData(kSaveForNavigation) != MessageAnswer::Cancel);
    if (switched) {
        {
            // The view is told the values the edit instance ends with, not
            // the defaults it passes on the way: the instance shown again
            // (as every save does) changes no field.
            const CDataChangeBatch batch(data);
            ResetEditInstance();
            // Straight to the instance: one selection, one copy, whatever
            // its number. A record that went (the one shown, dropped) leaves
            // the record shown since.
            const int position = target != 0 ? data->GetRecordPosition(target) : number;
            if (position > 0) {
                data->SelectInstanceAt(position);
            }
            CopyCurrentIntoEditInstance();
        }
        RecalculateShownInstance();
        SetModifiedFlag(false);
    }
    m_recordTelling->PublishRecordState();
    if (switched) {
        m_recordTelling->PublishRecordShown();
    }
    return switched;
}

void CPXTDocument::CopyIntoCurrentInstance(const CInstance& instance)
{
    if (m_editInstance) {
        // The record's values shown and calculated set the modified flag and
        // put it back: the window's caption hears nothing of it.
        const CChangeHold quiet(*this);
        ForgetMarksOfFieldsNotShown();
        m_editInstance->CopyFrom(instance);
        // A record printed among others is calculated as it is when shown:
        // what its data holds was calculated when it was last shown, if
        // ever, and paper shows what the screen would; the record keeps
        // what its paper shows.
        OnDataChanged();
        if (IPXTView* view = GetView()) {
            view->EvaluatePageVisibility();
        }
        const CFormData* data = GetFormData();
        const int index = data ? data->IndexOf(&instance) : -1;
        KeepCalculatedValues(index >= 0 ? data->GetInstanceAt(index + 1) : nullptr);
    }
}

void CPXTDocument::SaveInstanceCopy()
{
    m_savedInstanceCopy = std::make_unique<CInstance>(m_form.get(), GetFormData());
    if (CInstance* edit = GetCurrentInstance()) {
        m_savedInstanceCopy->CopyFrom(*edit);
        m_savedInstanceCopy->SetShownRecordId(edit->GetShownRecordId());
        m_savedInstanceCopy->CopyShownFrom(*edit);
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
    if (const CInstance* shown = GetShownRecord()) {
        return int(shown->GetAttachmentPaths().size());
    }
    return m_editInstance ? int(m_editInstance->GetAttachmentPaths().size()) : 0;
}
