#include "filler/document/actions/attachments_action.h"

#include "filler/document/file_helpers.h"
#include "filler/document/package_archive.h"
#include "filler/document/pxt_document.h"
#include "filler/document/pxt_document_support.h"
#include "filler/document/record_telling.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// The attachments the record keeps under the folder of an earlier position
// (a record before it was deleted) move into the folder of its position now,
// where the dialog shows them and adds beside them. One whose name that
// folder holds already (in any case, as the dialog and a package compare
// names) takes a numbered name beside it ("b (2).txt"): neither file is
// overwritten or lost.
void MoveIntoRecordFolder(CInstance& instance, const QString& workFolder, int position)
{
    const QStringList paths = instance.GetAttachmentPaths();
    QSet<QString> taken;
    for (const QString& path : paths) {
        taken.insert(MemberNameKey(path));
    }
    for (const QString& path : paths) {
        if (!path.startsWith(workFolder)) {
            continue;
        }
        const QString wanted = workFolder + AttachmentNameAt(position, path.mid(workFolder.size()));
        if (wanted == path) {
            continue;
        }
        QString target = wanted;
        for (int n = 2; taken.contains(MemberNameKey(target)); ++n) {
            target = NumberedPath(wanted, n);
        }
        if (instance.RenameAttachment(path, target)) {
            taken.remove(MemberNameKey(path));
            taken.insert(MemberNameKey(target));
        }
    }
}

} // namespace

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
    MoveIntoRecordFolder(*instance, workFolder, position);
    QString folder = workFolder + AttachmentFolder(position);
    folder.chop(1); // the trailing "/"
    const QMap<QString, QByteArray>& shown = m_document.ReadAttachments(*instance);
    // Numbered in the record's order; what the dialog left is kept in its.
    QStringList order;
    for (const QString& path : instance->GetAttachmentPaths()) {
        if (shown.contains(path)) {
            order.append(path);
        }
    }
    const std::optional<QMap<QString, QByteArray>> changed = m_host.ShowAttachments(shown, order, *form, folder);
    if (!changed) {
        return;
    }
    // What the record held before the first change since it was kept or
    // shown, so that dropping the record's changes drops these too.
    const std::uint64_t shownId = record ? record->GetRecordId() : 0;
    if (m_before && m_before->record != shownId) {
        m_before.reset();
    }
    if (!m_before && shownId != 0) {
        m_before = Before {shownId, instance->GetReadAttachments(), instance->GetUnreadAttachments(),
            instance->GetAttachmentPaths(), m_document.IsPackageModified()};
    }
    // Only what the user saw can have been removed there: an attachment
    // that could not be read stays as it is stored.
    const QStringList before = instance->GetAttachments().keys();
    for (const QString& path : before) {
        if (!changed->contains(path)) {
            instance->RemoveAttachment(path);
        }
    }
    // The new ones come after the others in the dialog's order.
    for (const QString& path : order) {
        if (const auto it = changed->constFind(path); it != changed->cend()) {
            instance->SetAttachment(it.key(), it.value());
        }
    }
    for (auto it = changed->cbegin(); it != changed->cend(); ++it) {
        instance->SetAttachment(it.key(), it.value());
    }
    instance->OrderAttachments(order);
    // The attachments are members of the package, not of the data.
    m_document.SetPackageModified(true);
    m_document.SetModifiedFlag(true);
    m_document.RecordTelling().PublishRecordState();
}

void CAttachmentsAction::DropChanges()
{
    if (!m_before) {
        return;
    }
    const Before before = std::move(*m_before);
    m_before.reset();
    CInstance* record = m_document.GetShownRecord();
    if (!record || record->GetRecordId() != before.record) {
        return;
    }
    for (const QString& path : record->GetAttachmentPaths()) {
        if (!before.read.contains(path) && !before.unread.contains(path)) {
            record->RemoveAttachment(path);
        }
    }
    for (auto it = before.read.cbegin(); it != before.read.cend(); ++it) {
        record->SetAttachment(it.key(), it.value());
    }
    for (auto it = before.unread.cbegin(); it != before.unread.cend(); ++it) {
        if (record->GetUnreadAttachments().value(it.key()) != it.value()) {
            record->SetAttachmentSource(it.key(), it.value());
        }
    }
    record->OrderAttachments(before.order);
    if (!before.packageModified) {
        m_document.SetPackageModified(false);
    }
    if (before.packageChangesDropped) {
        m_document.DropPackageChanges();
    }
    m_document.RecordTelling().PublishRecordState();
}
