// The package document's records: the edit instance and the instance made
// current. The record commands are CRecordCommands', the record state the
// frame's bars observe CRecordTelling's.
#include "filler/document/pxt_document.h"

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
    if (ask) {
        // What was typed into the active field and not yet left belongs to
        // the record shown: it is committed before the question whether to
        // keep the record's changes, as a record command does (the search
        // window and the record box have the keyboard meanwhile).
        LeaveActiveControl();
    }
    CFormData* data = GetFormData();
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
            // its number.
            data->SelectInstanceAt(number);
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
