// What the package document layer asks of the program around it.
//
// Each layer's services live in one `<layer>_host.h` as one I-prefixed
// interface; they are injected from above and the shell implements them all.
// The document layer's are the program's one message sink (its texts are
// the string table's, filler/model/string_table.h), settings, the schema
// folder, the password question and the main frame's server-form flag
// (IDocumentHost, all the package tool needs); the package document needs
// the main frame and the script problems' channel as well
// (IPackageDocumentHost). Tests implement both with
// CTestHost (test_host.h), the package tool the first with the console.
#pragma once

#include "filler/model/message_sink.h"
#include "filler/model/model_host.h"
#include "filler/script/script_host.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CForm;
class CPage;
class CPrintJob;
class CPXTDocument;
class CXMLInterface;

// How the password dialog behaves.
struct PasswordDialogOptions {
    bool reentry = false; // "Please reenter the password." as its prompt
    bool sameCharacterCheck = false; // refuse texts of one repeated character
    bool minimumLength = false; // refuse texts of at most one character
};

class IDocumentHost {
public:
    virtual ~IDocumentHost() = default;

    // The sink of this layer's message boxes (a message box with an OK
    // button in the program).
    virtual IMessageSink& Messages() = 0;

    // The host of the model objects this layer makes (the form and its data
    // when a package is opened).
    virtual IModelHost& ModelHost() = 0;

    // Asks for a password; nothing when the user cancels. The dialog applies
    // the rules of CEncryptionPassword before it closes with OK.
    virtual std::optional<QString> AskPassword(const PasswordDialogOptions& options) = 0;

    // The program's setting under key ("Section/Name"), or the default.
    virtual QVariant ReadSetting(const QString& key, const QVariant& defaultValue) = 0;

    // The folder that holds the XML schema files.
    virtual QString SchemaFolder() = 0;

    // The main frame's server-form flag, set by the form loaders.
    virtual void SetServerForm(int flag) = 0;
};

// A file dialog of the main frame.
struct FileDialogRequest {
    bool save = true; // a save dialog (asks before it overwrites); else an open dialog
    QString defaultExtension; // without its dot ("pxtp"); added to a name typed without one
    QString fileName; // the name or path shown first
    QString folder; // the folder shown first; empty: the file name's
    // "Description (*.ext)|*.ext|...||", as FileDialogFilters reads it.
    QString filter;
    QString title; // empty: the dialog's own
    // The dialog offers its password option: a check box that asks for the
    // file to be protected by a password.
    bool passwordOption = false;
    // The password option is ticked when the dialog opens.
    bool passwordTicked = false;
};

struct FileDialogAnswer {
    QString path;
    bool password = false; // the password option was ticked
};

// The filters of a request in Qt's form ("Description (*.ext)" entries; the
// description already names its patterns, so the pattern fields are not
// repeated).
inline QStringList FileDialogFilters(const QString& filter)
{
    QStringList filters;
    const QStringList fields = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].isEmpty()) {
            break;
        }
        const QString patterns = QString(fields[i + 1]).replace(u';', u' ');
        filters.append(fields[i].contains(u'(') ? fields[i] : fields[i] + QStringLiteral(" (") + patterns + u')');
    }
    return filters;
}

// The zoom presets of the main frame, in percent, and the range of its zoom
// factor (1.0 is 100 %).
inline constexpr int kZoomPresetPercents[] = {25, 50, 75, 100, 150, 200, 300, 400, 500};
inline constexpr double kSmallestZoom = 0.25;
inline constexpr double kLargestZoom = 5.0;

// The smallest zoom preset as a factor.
inline double GetSmallestZoomPreset()
{
    return kZoomPresetPercents[0] / 100.0;
}

// The factor the main frame keeps for a requested one: within the range as
// it is; outside it, or not a number, the largest factor when it is at
// least that, else the smallest.
inline double ClampZoomFactor(double factor)
{
    if (factor >= kSmallestZoom && factor <= kLargestZoom) {
        return factor;
    }
    return factor >= kLargestZoom ? kLargestZoom : kSmallestZoom;
}

// What the package document (CPXTDocument) asks of the main frame and the
// application: the XML service, the file dialogs, print jobs, the search
// window, the upload and the attachments dialog. The frame's bars are
// neither pushed nor read from here: the page and zoom bars observe the
// view's navigator (IFormNavigator), the Record and Actions bars the
// document's record state (CRecordStateSource), and each sends the user's
// choice back to what it observes. Every call comes on the GUI thread.
class IPackageDocumentHost : public IDocumentHost {
public:
    // The application's XML service (schemas, parsing).
    virtual CXMLInterface& GetXmlInterface() = 0;

    // Where the document's script problems go: the status bar and the log,
    // never a message box.
    virtual IScriptHost& ScriptHost() = 0;

    // Shows a file dialog; nothing when the user cancels.
    virtual std::optional<FileDialogAnswer> AskFileName(const FileDialogRequest& request) = 0;

    // A save the person asked for (Save, Save As) has ended: the package
    // is written to path, or it is not (refused or failed). A save the
    // person cancelled is not told. The frame tells the person.
    virtual void ReportSave(const QString& path, bool saved) = 0;

    // A command on the records ended that no window shows (the frame tells
    // the person as it tells a save): the record shown was saved into the
    // register (the record menu's Save); the register's `count` records
    // were exported to path; a data file's `count` records were imported,
    // record `number` of them shown.
    virtual void ReportRecordSaved() { }
    virtual void ReportDataExported(const QString& path, int count)
    {
        (void)path;
        (void)count;
    }
    virtual void ReportDataImported(int count, int number)
    {
        (void)count;
        (void)number;
    }
    // The person cancelled an export to path (its progress window's
    // Cancel or Escape, a close of the window): the file that was there
    // stays as it was, and so do the records.
    virtual void ReportDataExportCancelled(const QString& path) { (void)path; }
    // The person cancelled an import of the file at path (its reading's
    // Cancel, the password's Cancel, a close of the window): the records
    // stay as they were.
    virtual void ReportDataImportCancelled(const QString& path) { (void)path; }

    // What the form or its package does not do as written (the findings of
    // pxtp verify, one a line), found as the package at path opened. They
    // are the author's to mend: the frame writes them to the log and tells
    // the person at most once per package, in the status bar's notice,
    // never in a box to answer, and the page is shown meanwhile.
    virtual void ReportFormFindings(const QString& path, const QStringList& findings) = 0;

    // Another record is shown by a command of the person (a move, New,
    // Delete, Copy, a search): its number among the count. The frame tells
    // the person as it tells a save.
    virtual void ReportRecordShown(int number, int count)
    {
        (void)number;
        (void)count;
    }
    // A search again went past the last record and on from the first (as
    // an editor's search goes round the end of its text), and ended on the
    // record shown: told in place of ReportRecordShown, so that the person
    // knows the records after it were passed already.
    virtual void ReportSearchWrapped(int number, int count) { ReportRecordShown(number, count); }

    // The application forgets the print jobs it holds for documents that
    // are still to open.
    virtual void ForgetPendingPrintJobs() = 0;
    // A package's print job, registered once its document has opened; the
    // application runs it when it is idle. The job names its document.
    virtual void RegisterPrintJob(std::unique_ptr<CPrintJob> job) { (void)job; }
    // The document closes: a job still waiting for it is dropped.
    virtual void ForgetPrintJob(const CPXTDocument* document) { (void)document; }
    // The path of a print-job description given from outside (the command
    // line) for the next package that permits it; taken once ("" for none).
    virtual QString TakeExternalPrintJobPath() { return {}; }

    // A long read of a package (path) gives the window its turn: the frame
    // shows that the package is being read, with a Cancel, and handles the
    // events that came meanwhile. False once the person cancelled. Called
    // now and then while reading; ReadingEnded closes what it showed.
    virtual bool GoOnReading(const QString& path)
    {
        (void)path;
        return true;
    }
    // Whether the person cancelled the reading after its last turn (a close
    // that ended a box standing in the reading's place): asked as the
    // reading ends, before ReadingEnded.
    virtual bool ReadingCancelled() { return false; }
    virtual void ReadingEnded() { }

    // A long export of the data to a file (path) gives the window its turn
    // as a long read does: the frame shows the output's progress window with
    // a Cancel, and handles the events that came meanwhile. False once the
    // person cancelled (a close of the window, or a termination signal, does
    // too): the export is abandoned and the file that was there stays as it
    // was. Called now and then while exporting; ExportingEnded closes what
    // it showed.
    virtual bool GoOnExporting(const QString& path)
    {
        (void)path;
        return true;
    }
    virtual void ExportingEnded() { }
    // How much of the thread's time a long import or export of a data file
    // takes between two turns of the window.
    virtual std::chrono::milliseconds DataFileTurn() { return std::chrono::milliseconds(100); }

    // A long save gives the window its turn (a paint, the window manager's
    // ping): the person's input is held back within the turn, and a close
    // of the window waits for the save's end, which SavingEnded tells.
    // Called now and then while saving. False abandons the save (the
    // program ends on a signal): nothing is written, the file stays as it
    // was.
    virtual bool GiveSavingTurn() { return true; }
    virtual void SavingEnded() { }
    // How much of the thread's time a save takes between two turns of the
    // window.
    virtual std::chrono::milliseconds SavingTurn() { return std::chrono::milliseconds(100); }

    // The frame's search dialog.
    virtual void ShowSearchDialog(bool show) = 0;
    virtual bool IsSearchDialogShown() = 0;

    // The upload of a package: a new private folder (mode 0700) for the
    // copy that is sent, empty when none can be made; then the copy written
    // there is handed to the frame's uploader, which removes the folder when
    // the upload ends. Without a frame nothing is uploaded.
    virtual QString NewUploadFolder() { return {}; }
    virtual void UploadPackage(const QString& copyPath) { (void)copyPath; }
    // The number an address answers, read with the proxy and CA settings
    // of the program's transfers; `answer` gets it later on this thread,
    // after the messages the read had for the user (0 when it cannot be
    // read). The window stays responsive while the read waits.
    virtual void ReadNumberFromUrl(const QString& url, std::function<void(int)> answer)
    {
        (void)url;
        answer(0);
    }

    // Runs the attachments dialog over the current instance's attachments
    // (path -> bytes, keys below `folder`) with the form's rules, numbered
    // in the order of `order` (their paths); the new map when the user
    // ended with OK after adding or deleting, and `order` then their paths
    // in the order the dialog numbered them, else nothing.
    virtual std::optional<QMap<QString, QByteArray>> ShowAttachments(
        const QMap<QString, QByteArray>& attachments, QStringList& order, const CForm& form, const QString& folder)
        = 0;
};
