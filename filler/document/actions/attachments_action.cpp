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
    // The attachments of the record shown (of the edit instance while the
    // register holds none), in the folder of the record's position now.
    CFormData* data = m_document.GetFormData();
    CInstance* record = m_document.GetShownRecord();
    CInstance* instance = record ? record : m_document.HasEditInstance() ? m_document.GetCurrentInstance() : nullptr;
    if (!instance) {
        return;
    }
    const int position = std::max(1, record && data ? data->GetRecordPosition(record->GetRecordId()) : 0);
    const QString workFolder = m_document.GetWorkFolder();
    for (const QString& path : instance->GetAttachmentPaths()) {
        // Kept under the folder of an earlier position (a record before it
        // was deleted): the dialog shows it, and adds beside it, in the
        // record's folder now.
        if (path.startsWith(workFolder)) {
            instance->RenameAttachment(path, workFolder + AttachmentNameAt(position, path.mid(workFolder.size())));
        }
    }
    QString folder = workFolder + AttachmentFolder(position);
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
