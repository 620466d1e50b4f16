// A document host for tests: the recording message sink of every layer's
// tests, a script host that records the problems, passwords and file dialog answers from queues, settings from a map,
// a schema folder, the server-form flag, and a main frame that records what
// the package document shows on its bars.
#pragma once

#include <QDir>
#include <QFileInfo>

#include "filler/document/document_host.h"
#include "filler/document/print_job.h"
#include "filler/document/xml_interface.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/string_table.h"
#include "filler/script/script_test_support.h"
#include "testing/scoped_file_size_limit.h"

#include <QHash>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CTestHost : public IPackageDocumentHost {
public:
    IMessageSink& Messages() override { return sink; }
    IModelHost& ModelHost() override { return modelHost; }

    // Answers with the next of `passwords`, or cancels when none is left.
    std::optional<QString> AskPassword(const PasswordDialogOptions& options) override
    {
        passwordRequests.push_back(options);
        return Next(passwords);
    }

    QVariant ReadSetting(const QString& key, const QVariant& defaultValue) override
    {
        return settings.value(key, defaultValue);
    }

    QString SchemaFolder() override { return schemaFolder; }
    void SetServerForm(int flag) override { serverForm = flag; }

    bool Saw(int stringId) const { return sink.Saw(stringId); }

    CXMLInterface& GetXmlInterface() override
    {
        if (!m_xml) {
            m_xml = std::make_unique<CXMLInterface>(*this);
        }
        return *m_xml;
    }

    // Answers with the next of `fileAnswers`, or cancels when none is left.
    std::optional<FileDialogAnswer> AskFileName(const FileDialogRequest& request) override
    {
        fileRequests.push_back(request);
        return Next(fileAnswers);
    }

    IScriptHost& ScriptHost() override { return scriptHost; }

    void ReportSave(const QString& path, bool saved) override { saveReports.emplace_back(path, saved); }
    void ReportFormFindings(const QString& path, const QStringList& findings) override
    {
        formFindings.emplace_back(path, findings);
    }
    void ReportRecordShown(int number, int count) override { recordReports.emplace_back(number, count); }
    // The records' commands told, one text each: "record saved",
    // "exported NAME COUNT", "imported COUNT NUMBER", "export cancelled NAME".
    void ReportRecordSaved() override { dataReports.append(QStringLiteral("record saved")); }
    void ReportDataExported(const QString& path, int count) override
    {
        dataReports.append(QStringLiteral("exported %1 %2").arg(QFileInfo(path).fileName()).arg(count));
    }
    void ReportDataImported(int count, int number) override
    {
        dataReports.append(QStringLiteral("imported %1 %2").arg(count).arg(number));
    }
    void ReportDataExportCancelled(const QString& path) override
    {
        dataReports.append(QStringLiteral("export cancelled %1").arg(QFileInfo(path).fileName()));
    }
    void ReportDataImportCancelled(const QString& path) override
    {
        dataReports.append(QStringLiteral("import cancelled %1").arg(QFileInfo(path).fileName()));
    }
    void ReportSearchWrapped(int number, int count) override { searchWraps.emplace_back(number, count); }
    void ForgetPendingPrintJobs() override { ++printJobsForgotten; }
    void RegisterPrintJob(std::unique_ptr<CPrintJob> job) override { printJobs.push_back(std::move(job)); }
    void ForgetPrintJob(const CPXTDocument* document) override
    {
        std::erase_if(printJobs, [document](const auto& job) { return job->m_document == document; });
    }
    QString TakeExternalPrintJobPath() override { return std::exchange(externalPrintJobPath, QString()); }

    // Counts the turns a long read gives the window; the person cancels at
    // the turn `cancelReadingAt` (1-based; 0: never), or after the last one
    // (`cancelReadingAtEnd`).
    bool GoOnReading(const QString&) override
    {
        ++readingTurns;
        return cancelReadingAt == 0 || readingTurns < cancelReadingAt;
    }
    bool ReadingCancelled() override { return cancelReadingAtEnd; }
    void ReadingEnded() override { ++readingsEnded; }
    // Counts the turns a long save gives the window, and its ends; `onSavingTurn`
    // runs in each turn (null: nothing). The save is abandoned at the turn
    // `abandonSavingAt` (1-based; 0: never).
    bool GiveSavingTurn() override
    {
        ++savingTurns;
        if (onSavingTurn) {
            onSavingTurn();
        }
        return abandonSavingAt == 0 || savingTurns < abandonSavingAt;
    }
    void SavingEnded() override { ++savingsEnded; }
    std::chrono::milliseconds SavingTurn() override { return savingTurn; }
    // Counts the turns a long export gives the window, and its ends;
    // `onExportTurn` runs in each turn (null: nothing). The person cancels
    // at the turn `cancelExportAt` (1-based; 0: never). The turns come as
    // often as `dataFileTurn` says.
    bool GoOnExporting(const QString&) override
    {
        ++exportTurns;
        if (onExportTurn) {
            onExportTurn();
        }
        return cancelExportAt == 0 || exportTurns < cancelExportAt;
    }
    void ExportingEnded() override { ++exportsEnded; }
    std::chrono::milliseconds DataFileTurn() override { return dataFileTurn; }

    void ShowSearchDialog(bool show) override { searchDialogShown = show; }
    bool IsSearchDialogShown() override { return searchDialogShown; }
    std::optional<QMap<QString, QByteArray>> ShowAttachments(
        const QMap<QString, QByteArray>& attachments, QStringList& order, const CForm&, const QString& folder) override
    {
        attachmentsShown = attachments;
        attachmentOrderShown = order;
        attachmentFolder = folder;
        if (attachmentsAnswer && attachmentOrderAnswer) {
            order = *attachmentOrderAnswer;
        }
        return attachmentsAnswer;
    }

    // The upload: folders made below uploadRoot, the copies handed over.
    QString NewUploadFolder() override
    {
        const QString folder = uploadRoot + QStringLiteral("/upload-") + QString::number(uploadCopies.size());
        return !uploadRoot.isEmpty() && QDir().mkpath(folder) ? folder : QString();
    }
    void UploadPackage(const QString& copyPath) override { uploadCopies.push_back(copyPath); }

    CRecordingMessageSink sink;
    CFakeModelHost modelHost {sink}; // shares the sink
    std::vector<UserMessage>& messages = sink.m_messages; // what the sink received
    QHash<QString, QVariant> settings;
    QString schemaFolder;
    int serverForm = -1;
    std::deque<QString> passwords;
    std::vector<PasswordDialogOptions> passwordRequests;
    std::deque<FileDialogAnswer> fileAnswers;
    std::vector<FileDialogRequest> fileRequests;
    CRecordingScriptHost scriptHost; // the script problems reported

    // The main frame.
    std::vector<std::pair<QString, bool>> saveReports; // path, saved
    std::vector<std::pair<QString, QStringList>> formFindings; // path, findings
    std::vector<std::pair<int, int>> recordReports; // number, count of each record shown
    QStringList dataReports;
    std::vector<std::pair<int, int>> searchWraps; // number, count of each search gone round the end
    int printJobsForgotten = 0;
    std::vector<std::unique_ptr<CPrintJob>> printJobs; // registered, not yet run
    QString externalPrintJobPath;
    bool searchDialogShown = false;
    int readingTurns = 0;
    int cancelReadingAt = 0;
    // The person cancelled after the reading's last turn.
    bool cancelReadingAtEnd = false;
    int readingsEnded = 0;
    int savingTurns = 0;
    int abandonSavingAt = 0;
    int savingsEnded = 0;
    std::function<void()> onSavingTurn;
    // A test that needs the save's turns sets 0: a turn at every step of
    // the clock, however fast the machine.
    std::chrono::milliseconds savingTurn {100};
    int exportTurns = 0;
    int cancelExportAt = 0;
    int exportsEnded = 0;
    std::function<void()> onExportTurn;
    std::chrono::milliseconds dataFileTurn {100};
    QString uploadRoot;
    QStringList uploadCopies;
    // The attachments dialog: what it was shown, and what it answers.
    QMap<QString, QByteArray> attachmentsShown;
    QString attachmentFolder;
    std::optional<QMap<QString, QByteArray>> attachmentsAnswer;
    // The order OK leaves the answer's attachments in (else as shown).
    std::optional<QStringList> attachmentOrderAnswer;
    QStringList attachmentOrderShown;

private:
    // The first answer of a queue, taken from it; nothing when it is empty.
    template <typename T> static std::optional<T> Next(std::deque<T>& answers)
    {
        if (answers.empty()) {
            return std::nullopt;
        }
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }

    std::unique_ptr<CXMLInterface> m_xml; // last: it uses the host
};

using tesstest::ScopedFileSizeLimit;
