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
        if (m_document.SelectInstance(number <= 0 ? 1 : number > count ? count : number, true)) {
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
