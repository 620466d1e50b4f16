// Start-up and shut-down of the program.
//
// A start first decides whether it becomes the running copy of Tessilo or
// hands its package path to the copy that runs already (single_instance.h);
// only the running copy builds the program: the settings, the one message
// sink, the hosts of the layers below, the XML interface, the main frame
// with the document template, the splash window, and it opens the package
// named on its command line. `tessilo --register-file-type` registers the
// package file type with the desktop and ends (file_type.h).
#pragma once

#include "filler/docview/command_target.h"
#include "filler/shell/doc_template.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class CDocument;
class CInstanceServer;
class CMessageBoxSink;
class CPXTMainFrame;
class CShellHost;
class CShellPrintUi;
class CAppPrintJobFrame;
class CPendingPrintJobs;
class CShellSettings;
class CXMLInterface;
class QTimer;

// Runs Tessilo with the given command line and returns its exit code.
// SIGTERM, SIGINT and SIGHUP end it through the normal close path, so a
// session logout or a service manager never kills it in the middle of work.
int RunTessilo(int argc, char** argv);

// The program's one application object: it owns the settings, the message
// sink, the hosts, the XML interface, the main frame and the document
// template, and handles the application's commands (exit, the open dialog,
// the recent files).
class CPXTApp : public CCmdTarget {
public:
    // settings: the program's own settings file when null.
    explicit CPXTApp(std::unique_ptr<CShellSettings> settings = nullptr);
    // The template goes before the frame, and both before the XML
    // interface.
    ~CPXTApp() override;

    // The program's document kind: its document and its view, made by the
    // template for every file it opens (doc_template.h).
    void SetDocumentFactories(CMultiDocTemplate::DocumentFactory document, CMultiDocTemplate::ViewFactory view);
    // Registers the package document and its form view as the document kind.
    void RegisterPackageDocument();

    // Builds the main frame and the template, takes over the hand-over
    // server (may be null) and shows the frame; opens path when it is not
    // empty, with the print-job description at printJob when one is given.
    void InitInstance(const QString& path, std::unique_ptr<CInstanceServer> server, const QString& printJob = {});
    // Whether the print job given to InitInstance (if any) was taken: false
    // when it was refused or not opened for, after the user was told why.
    bool StartPrintJobTaken() const { return m_startPrintJobTaken; }
    // Opens path with the print-job description at printJob (empty: none);
    // a job that no opening takes is told. True unless a given job was not
    // taken.
    bool OpenPackage(const QString& path, const QString& printJob);

    // Ends the program as a termination signal asks: closes popups and
    // dialogs as by Cancel, answers every question that would save with No
    // without showing it, and closes the main window once the window's
    // thread is back in its own event loop; then calls ended. Nothing is
    // saved: every package stays as it is on disk, and the log names each
    // one whose changes are discarded.
    void EndOnSignal(std::function<void()> ended);

    CShellSettings& GetSettings() { return *m_settings; }
    CShellHost& GetHost() { return *m_host; }
    CXMLInterface& GetXMLInterface() { return *m_xml; }
    CPXTMainFrame* GetMainFrame() const { return m_frame.get(); }
    CMultiDocTemplate* GetDocTemplate() const { return m_template.get(); }
    CInstanceServer* GetInstanceServer() const { return m_server.get(); }
    CShellPrintUi& GetPrintUi() { return *m_printUi; }
    CPendingPrintJobs& GetPrintJobs() { return *m_printJobs; }

private:
    using CreatedView = CMultiDocTemplate::CreatedView;
    void AddCommands();
    // Says in the log which packages lose their unsaved changes as the
    // program ends on a signal.
    void LogDiscardedChanges();
    // The log's lines naming the packages whose unsaved changes an end on a
    // signal discards (text typed and not yet committed among them).
    std::string DiscardedChangesLines();
    // Keeps the termination watcher's note of those lines current.
    void KeepDiscardNote();
    static constexpr int kDiscardNoteMs = 250;
    // One step of EndOnSignal, run until the main window is closed.
    void EndStep();
    // Opens the packages second starts handed over, one after the other,
    // once no work holds the commands back and no opening runs: one at a
    // time, the window's events running between them.
    void OpenHandedOver();
    static constexpr int kHandOverWaitMs = 50;

    CMultiDocTemplate::DocumentFactory m_documentFactory;
    CMultiDocTemplate::ViewFactory m_viewFactory;

    std::unique_ptr<CShellSettings> m_settings;
    std::unique_ptr<CMessageBoxSink> m_sink;
    std::unique_ptr<CShellHost> m_host;
    std::unique_ptr<CXMLInterface> m_xml;
    // The application's printer and print dialogs; outlives the views.
    std::unique_ptr<CShellPrintUi> m_printUi;
    // Unattended print jobs of opened packages, run when the program is idle.
    std::unique_ptr<CAppPrintJobFrame> m_printJobFrame;
    std::unique_ptr<CPendingPrintJobs> m_printJobs;
    std::unique_ptr<CPXTMainFrame> m_frame;
    std::unique_ptr<CMultiDocTemplate> m_template;
    std::unique_ptr<CInstanceServer> m_server;
    // Packages handed over and not opened yet, oldest first.
    struct HandedOver {
        QString path;
        QString printJob;
    };
    std::deque<HandedOver> m_handedOver;
    std::unique_ptr<QTimer> m_handOverWait;
    bool m_startPrintJobTaken = true;
    bool m_ending = false;
    std::function<void()> m_ended;
    std::unique_ptr<QTimer> m_endSteps;
    std::unique_ptr<QTimer> m_discardNote;
};

// The application object while the program runs; null otherwise.
CPXTApp* GetApp();
// The application's main window; null when there is none.
CPXTMainFrame* GetMainFrame();
