#include "filler/document/record_telling.h"

#include "filler/document/pxt_document.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"

CRecordTelling::CRecordTelling(CPXTDocument& document, IPackageDocumentHost& host)
    : m_document(document)
    , m_host(host)
    , m_recordState(std::make_unique<CRecordStateSource>())
{
    // SelectInstance publishes the state: the instance made current, or the
    // one that stays when the user cancels the save question.
    QObject::connect(m_recordState.get(), &CRecordStateSource::numberEntered, m_recordState.get(), [this](int number) {
        const CFormData* data = m_document.GetFormData();
        const int count = data ? data->GetInstanceCount() : 0;
        const int target = number <= 0 ? 1 : number > count ? count : number;
        if (data && target == data->GetCurrentInstanceIndex()) {
            // The record shown: leaving the box with its number (F6, Tab, a
            // click on the page) moves the keyboard, not the record. Nothing
            // is asked or shown again; the box shows the number again.
            PublishRecordState();
            return;
        }
        if (m_document.SelectInstance(target, true)) {
            TellRecordShown();
        }
    });
}

CRecordTelling::~CRecordTelling() = default;

RecordState CRecordTelling::CurrentRecordState() const
{
    const CForm* form = m_document.GetForm();
    RecordState state;
    state.hasForm = form != nullptr;
    if (const CFormData* data = m_document.GetFormData()) {
        state.index = data->GetCurrentInstanceIndex();
        state.count = data->GetInstanceCount();
    }
    state.multiInstance = form && form->IsMultiInstanceMode() && m_document.GetFormData();
    state.attachmentsAllowed = form && form->IsAttachmentAllowed();
    state.attachmentCount = state.hasForm ? m_document.GetAttachmentCount() : 0;
    return state;
}

void CRecordTelling::PublishRecordState()
{
    m_recordState->Publish(CurrentRecordState());
}

void CRecordTelling::PublishRecordShown()
{
    if (IPXTView* view = m_document.GetForm() ? m_document.GetView() : nullptr) {
        view->OnRecordShown();
    }
}

void CRecordTelling::TellRecordShown()
{
    if (const CFormData* data = m_document.GetForm() ? m_document.GetFormData() : nullptr) {
        m_host.ReportRecordShown(data->GetCurrentInstanceIndex(), data->GetInstanceCount());
    }
}

void CRecordTelling::TellSearchWrapped()
{
    if (const CFormData* data = m_document.GetForm() ? m_document.GetFormData() : nullptr) {
        m_host.ReportSearchWrapped(data->GetCurrentInstanceIndex(), data->GetInstanceCount());
    }
}
