// The program's services to the layers below it: the model's host, the
// document layer's host and the script layer's host, over the main frame and
// the settings, with the program's one message sink (message boxes); script
// problems go to the status bar and the log instead.
#pragma once

#include "filler/document/document_host.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/model/message_sink.h"
#include "filler/model/model_host.h"
#include "filler/script/script_host.h"
#include "filler/shell/output_progress.h"
#include "filler/view/link_target.h"
#include "filler/view/view_host.h"

#include <QSet>
#include <chrono>
#include <memory>

class CFormNavigator;
struct CKeyboardHandBack;
class CPXTDocument;
class CPendingPrintJobs;
class CPXTMainFrame;
class CShellSettings;
class CXMLInterface;
class QWidget;

// Shows each message in a message box over the main window.
class CMessageBoxSink final : public IMessageSink {
public:
    void SetParent(QWidget* parent) { m_parent = parent; }
    // While the program ends on a signal: shows nothing and answers every
    // box with the answer that writes nothing (No, Cancel, or Ok where that
    // is the only button); a question of work under way that is up then
    // goes as by its close button.
    void SetAnswerUnseen(bool unseen);

protected:
    MessageAnswer ShowNow(const UserMessage& message) override;

private:
    QWidget* m_parent = nullptr;
    bool m_answerUnseen = false;
    // What ends the question of work under way that is up (null: none).
    std::function<void()>* m_endShown = nullptr;
    // Where the box that went last gives the keyboard back (shell_host.cpp).
    std::shared_ptr<CKeyboardHandBack> m_handBack;
};

class CShellHost final : public IModelHost, public IPackageDocumentHost, public IViewFrame, public IScriptHost {
public:
    CShellHost(CShellSettings& settings, IMessageSink& sink);

    // The main frame, once it exists (null again before it goes).
    void SetFrame(CPXTMainFrame* frame) { m_frame = frame; }
    // The application's XML service, once it exists.
    void SetXmlInterface(CXMLInterface* xml) { m_xml = xml; }

    // Both layers share the one sink. A box shown while a package is read
    // (a refusal) takes the place of the reading's progress window: the
    // window goes and its hold of the input ends before the box comes up,
    // and a close of the main window ends the box and the reading.
    IMessageSink& Messages() override { return m_messages; }

    // IModelHost
    int GetScreenDpiX() const override;
    QDateTime CurrentDateTime() const override;
    void SetWaitCursor(bool wait) override;

    // IDocumentHost
    IModelHost& ModelHost() override { return *this; }
    std::optional<QString> AskPassword(const PasswordDialogOptions& options) override;
    QVariant ReadSetting(const QString& key, const QVariant& defaultValue) override;
    QString SchemaFolder() override;
    void SetServerForm(int flag) override;
    // The script layer's host, as the package document asks for it.
    IScriptHost& ScriptHost() override { return *this; }

    // IViewFrame: the progress window of output, modal to the main frame.
    std::unique_ptr<IOutputProgress> BeginOutputProgress(const QString& text) override;

    // IScriptHost and IViewFrame (the input rules of the form view): the
    // problem's text in the main frame's status bar (while there is a frame)
    // and in the log ("tessilo.script").
    void ReportScriptProblem(const ScriptProblem& problem) override;
    void ReportNotRecalculated(const QStringList& names) override;
    // IViewFrame: the help texts' budget from the settings; what a budget
    // left out in the status bar and the log ("tessilo.view").
    HelpTextBudget GetHelpTextBudget() override;
    void ReportLeftOut(const QString& text) override;
    void ReportPrinted(const QString& title) override;
    void ReportPrintCancelled(const QString& title) override;
    void OutputEnded() override;
    void ReportImagesSaved(const QString& first, int count) override;
    void ReportPrintProgress(int number, int count, bool records) override;
    void ReportPagesShown(const std::vector<PageShownChange>& changes) override;

    // IPackageDocumentHost
    CXMLInterface& GetXmlInterface() override;
    std::optional<FileDialogAnswer> AskFileName(const FileDialogRequest& request) override;
    // Through the main frame (nothing without one).
    void ReportSave(const QString& path, bool saved) override;
    void ReportRecordSaved() override;
    void ReportDataExported(const QString& path, int count) override;
    void ReportDataImported(int count, int number) override;
    void ReportDataExportCancelled(const QString& path) override;
    void ReportDataImportCancelled(const QString& path) override;
    // Each finding in the log ("tessilo.form"), and a notice, once per
    // package in the program's run.
    void ReportFormFindings(const QString& path, const QStringList& findings) override;
    void ReportRecordShown(int number, int count) override;
    void ReportSearchWrapped(int number, int count) override;
    void ForgetPendingPrintJobs() override;
    void RegisterPrintJob(std::unique_ptr<CPrintJob> job) override;
    void ForgetPrintJob(const CPXTDocument* document) override;
    QString TakeExternalPrintJobPath() override;
    // The application's pending print jobs, once they exist.
    void SetPrintJobs(CPendingPrintJobs* jobs) { m_printJobs = jobs; }
    // A print-job description for the next package that permits one.
    void SetExternalPrintJobPath(const QString& path) { m_externalPrintJobPath = path; }
    // The upload and the numbers read from addresses go through the frame.
    QString NewUploadFolder() override;
    void UploadPackage(const QString& copyPath) override;
    void ReadNumberFromUrl(const QString& url, std::function<void(int)> answer) override;
    // A long read of a package: a progress window with Cancel that holds
    // the input to the main frame back, and the window's turn
    // (GiveWindowTurn: a close or a termination signal stops the reading).
    // Nothing without a frame.
    bool GoOnReading(const QString& path) override;
    bool ReadingCancelled() override;
    void ReadingEnded() override;
    // A long export of the data: the same progress window with Cancel, the
    // same turn; a close or a termination signal stops the export too.
    bool GoOnExporting(const QString& path) override;
    void ExportingEnded() override;
    // How much of the thread's time a read or an export takes between two
    // turns (100 ms; a test sets 0 to have a turn at every step). A screen
    // reader learns of the progress window in a few dozen questions, each
    // answered at a turn: while one listens, the turns come ten times as
    // often (kReaderDataFileTurn), so that it finds the window as it shows.
    static constexpr std::chrono::milliseconds kReaderDataFileTurn {10};
    std::chrono::milliseconds DataFileTurn() override;
    void SetDataFileTurn(std::chrono::milliseconds turn) { m_dataFileTurn = turn; }
    // A long save: the window's turn (GiveWindowTurn) with the input held
    // back within it; the frame is told that a save runs, so that a close
    // of the window waits for its end. A termination signal abandons it
    // (CPXTMainFrame::AbandonSave).
    bool GiveSavingTurn() override;
    void SavingEnded() override;
    // How much of the thread's time a save takes between two turns (100 ms;
    // a test sets 0 to have a turn at every step).
    std::chrono::milliseconds SavingTurn() override { return m_savingTurn; }
    void SetSavingTurn(std::chrono::milliseconds turn) { m_savingTurn = turn; }
    // The main frame's search window (a flag alone while there is no frame).
    void ShowSearchDialog(bool show) override;
    bool IsSearchDialogShown() override;
    // The attachments dialog over the main window; files larger than the
    // setting "AttachmentCeilingMiB" (256 by default) are never read in.
    std::optional<QMap<QString, QByteArray>> ShowAttachments(const QMap<QString, QByteArray>& attachments,
        QStringList& order, const CForm& form, const QString& folder) override;

    // IViewFrame
    pgdi::COLORREF GetWorkspaceColour() override;
    int GetHighlightFields() override;
    int GetHighlightMandatory() override;
    int GetBorderHover() override;
    int GetShowErrorsInWindow() override;
    pgdi::COLORREF GetMandatoryFieldColour() override;
    pgdi::COLORREF GetHighlightFieldColour() override;
    pgdi::COLORREF GetErrorConditionColour() override;
    pgdi::COLORREF GetBorderHoverColour() override;
    // Through the main frame's speech output.
    void SpeakText(const QString& text, const QString& locale) override;
    QString GetUserLanguage() override;

private:
    // The turn of a long read or export (GoOnReading, GoOnExporting): its
    // progress window, made at the first turn with the text given.
    bool GoOnWithProgress(const std::function<QString()>& text);
    // Shows a problem's text in the main frame's status bar, cut.
    void ShowInStatusBar(const QString& text);

    class CReadingMessages final : public IMessageSink {
    public:
        explicit CReadingMessages(CShellHost& host)
            : m_host(host)
        {
        }

    protected:
        MessageAnswer ShowNow(const UserMessage& message) override;

    private:
        CShellHost& m_host;
    };

    CShellSettings& m_settings;
    IMessageSink& m_sink;
    CReadingMessages m_messages {*this};
    CPXTMainFrame* m_frame = nullptr;
    // The script problem the status bar was last given (as it shows it).
    QString m_problemShown;
    CPendingPrintJobs* m_printJobs = nullptr;
    QString m_externalPrintJobPath;
    CXMLInterface* m_xml = nullptr;
    int m_waitCursors = 0;
    bool m_searchShown = false;
    std::chrono::milliseconds m_dataFileTurn {100};
    std::chrono::milliseconds m_savingTurn {100};
    // The progress window of a long read or export (one at a time).
    std::unique_ptr<COutputProgressDialog> m_reading;
    QSet<QString> m_packagesWithFindingsTold; // by absolute path
};

// The form view's document: the package document's members, model and form
// language.
class CViewDocument final : public IViewDocument, public ICommandDocument, public IFormLanguages {
public:
    // The document and the host whose settings give its view's limits.
    CViewDocument(CPXTDocument& document, IDocumentHost& host)
        : m_document(document)
        , m_host(host)
    {
    }
    CForm* GetForm() override;
    CInstance* GetCurrentInstance() override;
    QString GetWorkFolder() override;
    QString GetLayoutFileName(const QString& path) override;
    const QByteArray* FindLayoutMember(const QString& key) override;
    const QByteArray* LayoutToLoad(const QString& key, CAccountCharge& charge) override;
    CDocumentAccount* Account() override;
    int MaxControls() override;
    std::chrono::milliseconds PageWorkLimit() override;
    std::chrono::milliseconds CommitWorkLimit() override;
    std::optional<QByteArray> FindPackageFile(const QString& key) override;
    bool HasPackageFile(const QString& key) override;
    std::optional<QByteArray> PackageFileIdentity(const QString& key) override;
    bool StreamPackageFile(
        const QString& key, const std::function<bool(QByteArrayView piece, qint64 size)>& take) override;
    qint64 PictureMemberExtraBytes() override;
    qint64 MaxPicturePixels() override;
    bool IsPrinting() override;
    void SetModifiedFlag(bool modified) override;
    bool IsModified() override;
    void OnDataChanged() override;

    // IFormLanguages
    int GetFormLanguage() const override;
    void SetFormLanguage(int language) override;
    bool HasLanguageVariant(int language) const override;
    QString GetFormLocale() const override;

    // ICommandDocument: the commands of buttons and links. The page, the
    // jump to a control and the zoom commands go to the view's navigator.
    void SetPackageModified(bool modified) override;
    void CloseForm() override;
    void ExportDataXml() override;
    void SendByMail() override;
    void PrintForm() override;
    void ShowPage(const QString& id) override;
    void FocusControlByPath(const QString& path) override;
    void SaveChangesToPackage() override;
    void ZoomIn() override;
    void ZoomOut() override;
    void ZoomToWidth() override;
    void ZoomToHeight() override;
    void SetZoom(double factor) override;
    std::optional<QString> RunButtonScript(const QString& name, const QString& event) override;
    QStringList PackageFileKeys() override;
    QString PrivateFolder() override;

private:
    CFormNavigator* Navigator();

    CPXTDocument& m_document;
    IDocumentHost& m_host;
};
