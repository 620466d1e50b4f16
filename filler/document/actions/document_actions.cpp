/*
 * Builds the actions of one open package over a single document and host, and joins their command
 * rows into one table. One package saver is shared by the data-file action and the record
 * commands. CommandRows starts from the record commands' rows, then adds the saver's and the
 * data-file action's rows, the two password rows, and the mail, upload, attachments, search and
 * print-setup rows. Each of these last rows gets an update handler that enables it from the
 * document's current state. The password rows keep the data-file action's key in step with the
 * saver's.
 */
#include "filler/document/actions/document_actions.h"

#include "filler/document/actions/attachments_action.h"
#include "filler/document/actions/data_file_action.h"
#include "filler/document/actions/instance_search.h"
#include "filler/document/actions/mail_action.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/actions/permitted_actions.h"
#include "filler/document/actions/record_commands.h"
#include "filler/document/actions/upload_action.h"
#include "filler/document/pxt_document.h"
#include "filler/docview/command_ids.h"
#include "filler/model/form.h"

// m_saver is declared before m_dataFile and m_records, so it is built first and *m_saver already
// refers to a live saver when those two are constructed; the member order must keep it first.
CDocumentActions::CDocumentActions(CPXTDocument& document, IPackageDocumentHost& host)
    : m_document(document)
    , m_host(host)
    , m_saver(std::make_unique<CPackageSaver>(document, host))
    , m_dataFile(std::make_unique<CDataFileAction>(document, *m_saver, host))
    , m_records(std::make_unique<CRecordCommands>(document, *m_saver, host))
    , m_mail(std::make_unique<CMailAction>(document, host))
    , m_upload(std::make_unique<CUploadAction>(document, host))
    , m_permitted(std::make_unique<CPermittedActions>(document, host))
    , m_search(std::make_unique<CInstanceSearch>(document, host))
    , m_attachments(std::make_unique<CAttachmentsAction>(document, host))
{
}

CDocumentActions::~CDocumentActions() = default;

std::vector<CCommandRow> CDocumentActions::CommandRows()
{
    // Turns an action name into an update handler that enables a row only while the document
    // permits that action; the name "upload" governs both upload rows.
    const auto permits = [this](const char16_t* action) {
        return EnableWhen([this, action] { return m_document.IsActionPermitted(QString::fromUtf16(action)); });
    };
    // Each link is checked in turn, so a document with no form data or no current instance leaves
    // the send-attachments row disabled.
    const auto hasAttachments = [this] {
        const CFormData* data = m_document.GetFormData();
        return data && data->GetCurrentInstance() && data->GetCurrentInstance()->HasAttachments();
    };
    const auto attachmentsAllowed
        = [this] { return m_document.GetForm() && m_document.GetForm()->IsAttachmentAllowed(); };
    const auto hasDataFile = [this] { return !m_dataFile->GetDataFilePath().isEmpty(); };
    const auto hasSignatureImages = [this] { return !m_document.GetSignatureImages().empty(); };
    // The toggle row is always enabled and shows a check mark while the search dialog is shown.
    const auto searchShown = [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(m_host.IsSearchDialogShown() ? 1 : 0);
    };
    std::vector<CCommandRow> rows = m_records->CommandRows();
    // The table keeps this order: record commands, saver, data file, then the rows added below.
    for (std::vector<CCommandRow> more : {m_saver->CommandRows(), m_dataFile->CommandRows()}) {
        rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    // The package password serves the data files as well.
    rows.push_back({ID_ENCODE_PACKAGE,
        [this] {
            // When EncodePackage yields no key, the data-file action keeps the key it had.
            if (const std::optional<QString> key = m_saver->EncodePackage()) {
                m_dataFile->UsePackageKey(*key);
            }
        },
        {}});
    rows.push_back({ID_REMOVE_PASSWORD,
        [this] {
            // After the password goes, the data-file action is handed an empty key in place of the
            // old one.
            m_saver->RemovePassword();
            m_dataFile->UsePackageKey({});
        },
        EnableWhen([this] { return m_saver->HasUserKey(); })});
    std::vector<CCommandRow> actions {
        {ID_SEND_MAIL, [this] { m_mail->WritePackageAndMail(); }, {}},
        {ID_SEND_DATA, [this] { m_mail->OnSendData(); }, EnableWhen(hasDataFile)},
        {ID_SEND_ATTACHMENTS, [this] { m_mail->OnSendAttachments(); }, EnableWhen(hasAttachments)},
        {ID_SEND_IMAGES, [this] { m_mail->OnSendImages(); }, EnableWhen(hasSignatureImages)},
        {ID_SAVE_AND_UPLOAD, [this] { m_upload->OnSaveAndUpload(); }, permits(u"upload")},
        {ID_UPLOAD_PACKAGE, [this] { m_upload->OnUpload(); }, permits(u"upload")},
        {ID_SHOW_ATTACHMENTS, [this] { m_attachments->OnAttachments(); }, EnableWhen(attachmentsAllowed)},
        {ID_TOGGLE_SEARCH, [this] { m_search->OnToggleSearchDialog(); }, searchShown},
        // The application chooses the printer; the package decides whether
        // its printer may be chosen at all.
        {ID_FILE_PRINT_SETUP, {}, EnableWhen([this] { return m_permitted->IsPrintPermitted(); })},
    };
    // The action rows go last, after the password rows.
    rows.insert(rows.end(), std::make_move_iterator(actions.begin()), std::make_move_iterator(actions.end()));
    return rows;
}
