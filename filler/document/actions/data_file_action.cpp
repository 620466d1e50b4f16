#include "filler/document/actions/data_file_action.h"

#include "filler/document/actions/package_saver.h"
#include "filler/document/document_account.h"
#include "filler/document/encryptor.h"
#include "filler/document/file_helpers.h"
#include "filler/document/memfile_bytes.h"
#include "filler/document/package_crypt.h"
#include "filler/document/package_data_member.h"
#include "filler/document/package_writer.h"
#include "filler/document/pxt_document.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/record_telling.h"
#include "filler/document/records_ahead.h"
#include "filler/document/records_checkpoint.h"
#include "filler/document/settings_table.h"
#include "filler/document/xml_loaders.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/command_target.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/message_sink.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/script/document_scripts.h"

#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The weight of a record's calculations as a step of the export: worth a
// reading of the clock.
constexpr std::uint32_t kRecordCalculationWeight = 1000;

} // namespace

CDataFileAction::CDataFileAction(CPXTDocument& document, CPackageSaver& saver, IPackageDocumentHost& host)
    : m_document(document)
    , m_saver(saver)
    , m_host(host)
{
}

std::vector<CCommandRow> CDataFileAction::CommandRows()
{
    const auto permits = [this](const char16_t* action) {
        return EnableWhen([this, action] { return m_document.IsActionPermitted(QString::fromUtf16(action)); });
    };
    return {
        {ID_IMPORT_DATA, [this] { ImportData(); }, permits(u"loadXML")},
        {ID_EXPORT_DATA, [this] { ExportData(); }, permits(u"saveXML")},
        {ID_SAVE_DATA_FILE, [this] { SaveDataFile(); }, EnableWhen([this] {
             return !m_path.isEmpty() && m_document.IsActionPermitted(QStringLiteral("saveXML"));
         })},
    };
}

void CDataFileAction::UsePackageKey(const QString& key)
{
    m_key = key;
    m_encryption = key.isEmpty() ? CPXTDocument::kEncryptionNone : CPXTDocument::kEncryptionUserKey;
}

bool CDataFileAction::CalculateEveryRecord(CFormData& data)
{
    // The record shown comes last: it is shown again as every road shows a
    // record, with the values it had (it was calculated as it was shown,
    // and committed just now), and calculated once; the file written after
    // it shows it no second time (WriteExportFile).
    const CInstance* shown = m_document.GetShownRecord();
    IPXTView* view = m_document.GetView();
    if (view) {
        view->HoldForRecords(true);
    }
    std::vector<const CInstance*> records;
    for (int number = 1; number <= data.GetInstanceCount(); ++number) {
        if (const CInstance* record = data.GetInstanceAt(number); record != shown) {
            records.push_back(record);
        }
    }
    bool abandoned = false;
    {
        CRecordsAhead ahead(m_document);
        for (size_t at = 0; at < records.size() && !abandoned; ++at) {
            ahead.Before(records, at);
            abandoned = pclock::UntimedWorkAbandoned();
            if (!abandoned) {
                m_document.CopyIntoCurrentInstance(*records[at]);
                // A step of the export between two records' calculations
                // (each runs the form's scripts: the clock is read after
                // each): the window has its turn, and a turn may abandon
                // the export.
                abandoned = !pclock::WorkStep(kRecordCalculationWeight) && pclock::UntimedWorkAbandoned();
            }
        }
    }
    if (abandoned) {
        // The export writes no file: the records go back as they were, and
        // the record shown with them (CRecordsCheckpoint::Restore).
        if (shown) {
            m_document.CopyIntoCurrentInstance(*shown);
        }
    } else if (data.GetInstanceCount() > 0) {
        // Shown again as the data document's writing would show it after
        // the records (CFormData::WriteXml): the one calculation of the
        // record shown, before its values are written. The values it takes
        // from the last record calculated set the modified flag and put it
        // back: the window's caption hears nothing of it.
        const CDocument::CChangeHold quiet(m_document);
        m_document.SelectInstance(std::max(1, data.GetCurrentInstanceIndex()), false);
    }
    if (view) {
        view->HoldForRecords(false);
    }
    return !abandoned;
}

bool CDataFileAction::WriteExportFile(CFormData& data)
{
    if (!CalculateEveryRecord(data)) {
        return false;
    }
    CDataLoader loader(m_host.GetXmlInterface(), m_host);
    if (m_encryption == CPXTDocument::kEncryptionNone) {
        return loader.SaveToFile(m_path, data, CFormData::ShowAtEnd::AfterOthers);
    }
    // An encrypted data file is the data document (as a plain export holds
    // it, byte-order mark first) encrypted in memory and written once.
    const QByteArray plain
        = QByteArrayLiteral("\xEF\xBB\xBF") + loader.SaveToBytes(data, 0, CFormData::ShowAtEnd::AfterOthers);
    // Abandoned at a turn (the program ends on a signal), the document lacks
    // the values after it: the file that was there stays as it is.
    if (pclock::UntimedWorkAbandoned()) {
        return false;
    }
    const QString key = m_encryption == CPXTDocument::kEncryptionUserKey ? m_key : QString();
    QString error;
    if (!SaveZipAsPackage(m_path,
            std::span(reinterpret_cast<const std::uint8_t*>(plain.constData()), size_t(plain.size())),
            pxtcrypt::KeyBytes(CEncryptor(m_host).GetBuiltInKey()), pxtcrypt::KeyBytes(key), error)) {
        m_host.Messages().Show(IDS_FILE_COULD_NOT_BE_SAVED, {m_path, error}, MessageIcon::Error);
        return false;
    }
    return true;
}

bool CDataFileAction::WriteDataFile()
{
    bool written = false;
    bool cancelled = false;
    {
        // What the export has to tell (a record its rules refuse) waits
        // until its progress window is gone and the commands are taken
        // again.
        const CMessageHold messages;
        // The export commits the record shown and keeps what each record's
        // calculations give: an export that writes no file (cancelled,
        // refused, failed) puts the records, the record shown with what
        // the person typed and did not keep, and the changed flags back as
        // they were, so that the questions of a move or a close decide
        // about them as before it.
        CRecordsCheckpoint before(m_document);
        {
            // The records calculated and the file written give the window
            // its turns, with the output's progress window and its Cancel;
            // no command is taken meanwhile. A Cancel (a close, a
            // termination signal) abandons the export at a turn: the file
            // that was there stays as it was.
            const CCommandHold hold;
            const QString path = m_path;
            const pclock::UntimedTurns turns(m_host.DataFileTurn(), [this, &path, &cancelled] {
                cancelled = !m_host.GoOnExporting(path);
                return !cancelled;
            });
            written = m_saver.SaveData([this](CFormData& data) { return WriteExportFile(data); });
        }
        m_host.ExportingEnded();
        if (!written) {
            before.Restore();
        }
    }
    // What the export made on its way (the file's text, the records'
    // calculations) goes back to the system.
    GiveBackFreedMemory();
    if (!written) {
        if (cancelled) {
            m_host.ReportDataExportCancelled(m_path);
        }
        m_path.clear();
        return false;
    }
    m_document.SetModifiedFlag(false);
    if (const CFormData* data = m_document.GetFormData()) {
        m_host.ReportDataExported(m_path, data->GetInstanceCount());
    }
    return true;
}

void CDataFileAction::SaveDataFile()
{
    WriteDataFile();
}

void CDataFileAction::ExportData()
{
    const bool modified = m_document.IsModified();
    const bool packageModified = m_document.IsPackageModified();
    m_document.LeaveActiveControl();
    FileDialogRequest request;
    request.save = true;
    request.defaultExtension = QStringLiteral("xml");
    request.folder = m_path.isEmpty() ? GetFileFolder(m_document.GetPackagePath()) : GetFileFolder(m_path);
    request.filter = LoadString(IDS_DATA_FILE_FILTER);
    request.passwordOption = true;
    const std::optional<FileDialogAnswer> answer = m_host.AskFileName(request);
    QString key;
    if (!answer || (answer->password && !m_saver.AskNewKey(key))) {
        return;
    }
    m_path = answer->path;
    if (answer->password) {
        m_key = key;
    }
    m_encryption = answer->password ? CPXTDocument::kEncryptionUserKey : CPXTDocument::kEncryptionNone;
    // The export leaves the package as it was: its changes still wait for a
    // save, and so do the ones just committed into the data document. An
    // export that wrote no file changed nothing, the package's flag
    // included.
    if (WriteDataFile()) {
        m_document.SetPackageModified(packageModified || modified);
    }
}

void CDataFileAction::ImportData()
{
    m_document.LeaveActiveControl();
    // The save question may have read the record shown again (the record
    // dropped, or its changes): it is shown however the import ends.
    const auto finish = [this] {
        m_document.ShowRecordReadAgain();
        m_document.RecordTelling().PublishRecordState();
    };
    // A register asks first whether to keep the record shown, and the answer
    // stands however the import ends. A form of a single record would keep
    // it without a word: what was typed stays a change of the record shown,
    // which the records read replace, and which an import that reads
    // nothing (cancelled, refused, unreadable) leaves as it was.
    const CForm* form = m_document.GetForm();
    if (form && form->IsMultiInstanceMode()
        && m_saver.SaveModifiedData(CPXTDocument::kSaveForNavigation) == MessageAnswer::Cancel) {
        finish();
        return;
    }
    FileDialogRequest request;
    request.save = false;
    request.filter = LoadString(IDS_DATA_FILE_FILTER);
    request.title = LoadString(IDS_SELECT_DATA_FILE);
    const std::optional<FileDialogAnswer> answer = m_host.AskFileName(request);
    if (!answer) {
        finish();
        return;
    }
    IMessageSink& messages = m_host.Messages();
    const QString path = answer->path;
    if (!FileExists(path)) {
        messages.Show(IDS_FILE_NOT_FOUND_ON_DISK, {PrintableName(path)}, MessageIcon::Information);
        m_document.ShowRecordReadAgain();
        return;
    }
    // Only a regular file is read: a pipe or a device is refused with its
    // reason instead of holding the window.
    QString reason;
    if (const int fd = OpenFileToRead(path, reason); fd >= 0) {
        ::close(fd);
    } else {
        messages.Show(IDS_FILE_CANNOT_BE_OPENED, {PrintableName(path), reason}, MessageIcon::Error);
        finish();
        return;
    }
    // The import replaces every record the register holds: the person
    // hears how many, and decides.
    CFormData* data = m_document.GetFormData();
    if (data && data->GetInstanceCount() > 0
        && messages.AskBeforeLoss(IDS_IMPORT_REPLACES_RECORDS, {QString::number(data->GetInstanceCount())})
            != MessageAnswer::Yes) {
        finish();
        return;
    }
    CEncryptor encryptor(m_host);
    m_encryption = encryptor.GetFileEncryptionState(path);
    m_key.clear();
    if (m_encryption == CPXTDocument::kEncryptionUserKey) {
        const std::optional<QString> key = m_host.AskPassword(CEncryptionPassword::kEnterPassword);
        if (!key) {
            m_document.ShowRecordReadAgain();
            m_host.ReportDataImportCancelled(path);
            return;
        }
        m_key = *key;
    }
    CDataLoader loader(m_host.GetXmlInterface(), m_host);
    bool loaded = false;
    bool decrypted = true;
    bool cancelled = false;
    {
        // The reading gives the window its turns as a package's reading
        // does, with a Cancel; no command is taken meanwhile. A Cancel (or
        // a close) stops it, and the records stay as they were: one that
        // came after the last turn too, as the records would take the
        // file's place.
        const CCommandHold hold;
        const pclock::UntimedTurns turns(m_host.DataFileTurn(), [this, &path, &cancelled] {
            cancelled = !m_host.GoOnReading(path);
            return !cancelled;
        });
        const auto wanted = [this, &cancelled] {
            cancelled = cancelled || m_host.ReadingCancelled();
            return !cancelled;
        };
        if (m_encryption != CPXTDocument::kEncryptionNone) {
            // Decrypted in memory: the plain data never reach the disk.
            CZipMemFile plain(1024);
            int state = 0;
            qint64 size = 0;
            QString detail;
            decrypted = ReadAndDecryptPackage(
                            path, encryptor.GetBuiltInKey(), [this]() -> std::optional<QString> { return m_key; },
                            plain, state, size, detail)
                == PackageOpenResult::Ok;
            loaded = decrypted && data && loader.LoadFromMemFile(&plain, *data, wanted);
        } else {
            loaded = data && loader.LoadFromFile(path, *data, wanted);
        }
        cancelled = cancelled || m_host.ReadingCancelled();
    }
    m_host.ReadingEnded();
    if (cancelled) {
        finish();
        m_host.ReportDataImportCancelled(path);
        return;
    }
    if (!decrypted) {
        messages.Show(IDS_UNABLE_TO_DECRYPT, {}, MessageIcon::Error);
        finish();
        return;
    }
    if (!loaded) {
        messages.Show(IDS_DATA_FILE_INVALID, {PrintableName(path)}, MessageIcon::Error);
        finish();
        return;
    }
    // Nothing is known any more of what the records take as a package
    // holds them: the next save writes them whole.
    m_document.DataMember().ForgetDataBounds();
    // The imported values reach the view through the data document; the
    // calculations, conditions and pages follow them as after opening.
    {
        // The record shown is the first imported, or, when the file held
        // none, a record not yet kept with the form's defaults: nothing of
        // the record shown before stays (the view is told the values it
        // ends with).
        const CDataChangeBatch batch(data);
        m_document.GetCurrentInstance();
        m_document.ResetEditInstance();
        data->SelectFirstInstance();
        m_document.CopyCurrentIntoEditInstance();
    }
    m_document.RecalculateShownInstance();
    m_document.SetModifiedFlag(false);
    // The data document now differs from the package's data member: closing
    // asks to save it, as after any other change not yet in the package.
    m_document.SetPackageModified(true);
    m_path = path;
    m_document.RecordTelling().PublishRecordShown();
    finish();
    m_host.ReportDataImported(data->GetInstanceCount(), data->GetCurrentInstanceIndex());
}
