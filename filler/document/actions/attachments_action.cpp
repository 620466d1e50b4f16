#include "filler/document/actions/attachments_action.h"

#include "filler/document/pxt_document.h"
#include "filler/document/pxt_document_support.h"
#include "filler/document/record_telling.h"
#include "filler/model/form.h"

#include <algorithm>
#include <optional>

CAttachmentsAction::CAttachmentsAction(CPXTDocument& document, IPackageDocumentHost& host)
    : m_document(document)
    , m_host(host)
{
}

void CAttachmentsAction::OnAttachments()
{
    CForm* form = m_document.GetForm();
    if (!form || !form->IsAttachmentAllowed()) {
        return;
    }
    m_document.LeaveActiveControl();
    CFormData* data = m_document.GetFormData();
    CInstance* instance = data && data->GetCurrentInstance() ? data->GetCurrentInstance()
        : m_document.HasEditInstance()                       ? m_document.GetCurrentInstance()
                                                             : nullptr;
    if (!instance) {
        return;
    }
    const int position = std::max(1, data ? data->GetCurrentInstanceIndex() : 0);
    QString folder = m_document.GetWorkFolder() + AttachmentFolder(position);
    folder.chop(1); // the trailing "/"
    const std::optional<QMap<QString, QByteArray>> changed
        = m_host.ShowAttachments(m_document.ReadAttachments(*instance), *form, folder);
    if (!changed) {
        return;
    }
    // Only what the user saw can have been removed there: an attachment
    // that could not be read stays as it is stored.
    const QStringList before = instance->GetAttachments().keys();
    for (const QString& path : before) {
        if (!changed->contains(path)) {
            instance->RemoveAttachment(path);
        }
    }
    for (auto it = changed->cbegin(); it != changed->cend(); ++it) {
        instance->SetAttachment(it.key(), it.value());
    }
    // The attachments are members of the package, not of the data.
    m_document.SetPackageModified(true);
    m_document.SetModifiedFlag(true);
    m_document.RecordTelling().PublishRecordState();
}
