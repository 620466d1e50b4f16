#include "filler/shell/application.h"
#include "filler/document/file_helpers.h"
#include "filler/shell/about_dialog.h"
#include "filler/shell/child_frame.h"

#include "filler/document/print_job.h"
#include "filler/document/pxt_document.h"
#include "filler/document/settings_table.h"
#include "filler/document/xml_interface.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/command_target.h"
#include "filler/model/message_log.h"
#include "filler/model/message_sink.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/script/script_engine.h"
#include "filler/script/script_process.h"
#include "filler/script/self_hosted_cache.h"
#include "filler/shell/doc_template.h"
#include "filler/shell/file_type.h"
#include "filler/shell/main_frame.h"
#include "filler/shell/password_edit.h"
#include "filler/shell/pending_print_jobs.h"
#include "filler/shell/print_job_frame.h"
#include "filler/shell/print_ui.h"
#include "filler/shell/ready_icons.h"
#include "filler/shell/settings.h"
#include "filler/shell/shell_host.h"
#include "filler/shell/single_instance.h"
#include "filler/shell/splash.h"
#include "filler/shell/termination.h"
#include "filler/upload/update_check.h"
#include "filler/view/form_controls.h"
#include "filler/view/picture_pool.h"
#include "filler/view/pxt_view.h"
#include "filler/view/pxt_view_print.h"
#include "filler/widgets/input_hold.h"
#include "filler/widgets/menu_xp.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

CPXTApp* g_app = nullptr;

// `tessilo --register-file-type [--program-path PATH]`: the program path
// defaults to this program (an installation names where it will live).
int RegisterFileTypeCommand(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QString program = QCoreApplication::applicationFilePath();
    const qsizetype at = arguments.indexOf(QStringLiteral("--program-path"));
    if (at >= 0 && at + 1 < arguments.size()) {
        program = QDir::cleanPath(QFileInfo(arguments.at(at + 1)).absoluteFilePath());
    }
    const FileTypeRegistration result = RegisterFileType(UserDataHome(), program);
    for (const QString& file : result.written) {
        std::fprintf(stdout, "wrote %s\n", qPrintable(file));
    }
    for (const QString& tool : result.toolsRun) {
        std::fprintf(stdout, "ran %s\n", qPrintable(tool));
    }
    if (!result.ok) {
        std::fprintf(stderr, "tessilo: the file type could not be registered: %s\n", qPrintable(result.error));
        return 1;
    }
    return 0;
}

// `tessilo --help` and `tessilo --version`: the command line and the
// version on the standard output, without a window.
void PrintUsage()
{
    std::fputs("Usage: tessilo [PACKAGE.pxtp] [--print-job FILE]\n"
               "       tessilo --register-file-type [--program-path PATH]\n"
               "       tessilo --help | --version\n"
               "\n"
               "Opens the form package PACKAGE (.pxtp). When the program runs already,\n"
               "the running copy opens it and comes to the front.\n"
               "\n"
               "  --print-job FILE        print the package unattended as the print-job\n"
               "                          description FILE says; only a package that permits\n"
               "                          print jobs from outside (allowExternPJD) is printed\n"
               "  --register-file-type    register the .pxtp file type with the desktop\n"
               "  --program-path PATH     the program the registration names (default: this)\n"
               "  -h, --help              show this text and end\n"
               "  --version               show the version and end\n",
        stdout);
}

void PrintVersion()
{
    std::fprintf(stdout, "tessilo (%s) %s, build %d\n", kProductName, kProductVersion, kInstalledBuild);
}

// The first argument that is an option the program does not know (Qt has
// taken its own out by now); empty when there is none. "--print-job" takes
// the argument after it, and nothing after "--" is an option.
QString UnknownOption(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--")) {
            break;
        }
        if (argument == QLatin1String("--print-job")) {
            ++i;
        } else if (argument.size() > 1 && argument.startsWith(u'-')) {
            return argument;
        }
    }
    return {};
}

// A start that cannot go on: the reason on the standard error and, as a
// program started from the desktop has no terminal, in a box in the user's
// language (a termination signal closes it). No window opens. Answers the
// status to end with.
int RefuseStart(const char* logLine, int id, const QStringList& arguments, int status)
{
    std::fprintf(stderr, "tessilo: %s\n", logLine);
    QTranslator translator;
    const QString file = LanguageFileName(CShellSettings().ReadLanguage());
    if (!file.isEmpty() && translator.load(LanguageFolder() + u'/' + file)) {
        QCoreApplication::installTranslator(&translator);
    }
    QMessageBox box(QMessageBox::Critical, ProductTitle(), FormatString(id, arguments), QMessageBox::Ok);
    std::unique_ptr<QSocketNotifier> signalWatch;
    if (termination::ReadDescriptor() >= 0) {
        signalWatch = std::make_unique<QSocketNotifier>(termination::ReadDescriptor(), QSocketNotifier::Read);
        QObject::connect(signalWatch.get(), &QSocketNotifier::activated, &box, [&box] {
            termination::Take();
            box.reject();
        });
    }
    box.exec();
    QCoreApplication::removeTranslator(&translator);
    return status;
}

// Whether the print-job description at path asks to close the program
// ("CloseApp"); false when it cannot be read.
bool PrintJobClosesTheProgram(const QString& path)
{
    QByteArray text;
    if (path.isEmpty() || !ReadWholeFile(path, text, CPrintJob::kMaxFileBytes)) {
        return false;
    }
    return CPrintJob(DecodePrintJobText(text), nullptr).m_closeApp != 0;
}

// Qt's messages while the application object connects to the display.
// Where no display can be reached, Qt ends the process with an abort and
// advice meant for a broken installation; the program says instead that it
// needs a display and ends with status 1. What the platform said is held
// back until then, and passed on as it was when the window system answered.
class CDisplayStart {
public:
    CDisplayStart() { m_previous = qInstallMessageHandler(&CDisplayStart::Hold); }
    ~CDisplayStart()
    {
        qInstallMessageHandler(m_previous);
        for (const Held& held : s_held) {
            const QMessageLogContext context(nullptr, 0, nullptr, held.category.c_str());
            if (m_previous) {
                m_previous(held.type, context, held.text);
            } else {
                std::fprintf(stderr, "%s\n", qPrintable(held.text));
            }
        }
        s_held.clear();
    }
    CDisplayStart(const CDisplayStart&) = delete;
    CDisplayStart& operator=(const CDisplayStart&) = delete;

private:
    struct Held {
        QtMsgType type;
        std::string category;
        QString text;
    };

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type != QtFatalMsg) {
            s_held.push_back({type, context.category ? context.category : "default", text});
            return;
        }
        // The platform's own first word is the reason (Qt's advice to
        // reinstall is not).
        QString reason;
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            reason = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY names one");
        } else if (!s_held.empty()) {
            reason = s_held.front().text;
        } else {
            reason = text.section(u'\n', 0, 0);
        }
        std::fprintf(stderr,
            "tessilo: no display can be reached (%s). The program shows its forms in a window and needs a desktop "
            "session, an X11 or Wayland display; on a machine without one, run it under Xvfb: xvfb-run -a tessilo "
            "PACKAGE\n",
            qPrintable(reason));
        std::fflush(stderr);
        std::_Exit(1);
    }

    QtMessageHandler m_previous = nullptr;
    static inline std::vector<Held> s_held;
};

} // namespace

CPXTApp* GetApp()
{
    return g_app;
}

CPXTMainFrame* GetMainFrame()
{
    return g_app ? g_app->GetMainFrame() : nullptr;
}

CPXTApp::CPXTApp(std::unique_ptr<CShellSettings> settings)
    : m_settings(settings ? std::move(settings) : std::make_unique<CShellSettings>())
    , m_sink(std::make_unique<CMessageBoxSink>())
    , m_host(std::make_unique<CShellHost>(*m_settings, *m_sink))
    , m_xml(std::make_unique<CXMLInterface>(*m_host))
    , m_printUi(std::make_unique<CShellPrintUi>(*m_settings, *m_sink, [this]() -> QWidget* { return m_frame.get(); }))
{
    g_app = this;
    m_host->SetXmlInterface(m_xml.get());
    m_printJobFrame = std::make_unique<CAppPrintJobFrame>(*m_printUi, *m_sink);
    m_printJobs = std::make_unique<CPendingPrintJobs>(*m_printJobFrame);
    m_host->SetPrintJobs(m_printJobs.get());
    AddCommands();
}

CPXTApp::~CPXTApp()
{
    m_server.reset();
    if (m_frame) {
        m_frame->SetTemplate(nullptr);
        m_frame->SetApplicationTarget(nullptr);
    }
    m_template.reset();
    m_host->SetPrintJobs(nullptr);
    m_printJobFrame->SetFrame(nullptr);
    m_host->SetFrame(nullptr);
    m_sink->SetParent(nullptr);
    m_frame.reset();
    if (g_app == this) {
        g_app = nullptr;
    }
}

void CPXTApp::InitInstance(const QString& path, std::unique_ptr<CInstanceServer> server, const QString& printJob)
{
    // First of the handlers of accessibility events: the others come and go
    // above it.
    InstallPasswordEditAccessibility();
    m_frame = std::make_unique<CPXTMainFrame>(*m_settings, *m_host);
    m_host->SetFrame(m_frame.get());
    m_printJobFrame->SetFrame(m_frame.get());
    m_printJobs->Attach();
    m_sink->SetParent(m_frame.get());
    m_frame->SetApplicationTarget(this);

    m_template = std::make_unique<CMultiDocTemplate>(*m_frame->GetMdiArea());
    KeepDiscardNote();
    m_template->SetFactories(m_documentFactory, m_viewFactory);
    m_template->onRecentFile = [this](const QString& file) { m_settings->AddRecentFile(file); };
    m_template->onDocumentChanged = [this](CDocument&) { m_frame->UpdateTitle(); };
    m_frame->SetTemplate(m_template.get());

    m_server = std::move(server);
    if (m_server) {
        QObject::connect(m_server.get(), &CInstanceServer::raiseRequested, m_frame.get(), &CPXTMainFrame::RaiseWindow);
        QObject::connect(m_server.get(), &CInstanceServer::openRequested, m_frame.get(),
            [this](const QString& file, const QString& printJob) {
                m_handedOver.push_back({file, printJob});
                OpenHandedOver();
            });
    }

    m_frame->ShowWithPlacement();
    if (!path.isEmpty()) {
        m_startPrintJobTaken = OpenPackage(path, printJob);
    } else if (!printJob.isEmpty()) {
        m_sink->Show(IDS_PRINT_JOB_NOT_TAKEN, {printJob, QString()}, MessageIcon::Warning);
        m_startPrintJobTaken = false;
    }
}

void CPXTApp::OpenHandedOver()
{
    // A package handed over while work holds the commands back (a package
    // being read, a save) or while another package opens waits for its
    // end, then opens in its turn: an opening within another's turns would
    // take the window and the reading from under it. The packages that
    // waited open one at a time, the window answering between them.
    const auto waitForTurn = [this] {
        if (!m_handOverWait) {
            m_handOverWait = std::make_unique<QTimer>();
            m_handOverWait->setInterval(kHandOverWaitMs);
            m_handOverWait->setSingleShot(true);
            QObject::connect(
                m_handOverWait.get(), &QTimer::timeout, m_handOverWait.get(), [this] { OpenHandedOver(); });
        }
        m_handOverWait->start();
    };
    if (m_handedOver.empty() || !m_frame || m_ending) {
        return;
    }
    if (m_handOverWait && m_handOverWait->isActive()) {
        return; // the next opens when the wait ends
    }
    if (CCommandHold::Active() || m_frame->IsOpening()) {
        waitForTurn();
        return;
    }
    const HandedOver next = m_handedOver.front();
    m_handedOver.pop_front();
    OpenPackage(next.path, next.printJob);
    if (!m_handedOver.empty()) {
        waitForTurn();
    }
}

bool CPXTApp::OpenPackage(const QString& path, const QString& printJob)
{
    m_host->SetExternalPrintJobPath(printJob);
    const int before = m_printJobs->GetCount();
    m_frame->OpenDocumentFile(path);
    // A job no opening took (the package was open already) is told here;
    // an opening that took it told what became of it.
    if (!m_host->TakeExternalPrintJobPath().isEmpty()) {
        m_sink->Show(IDS_PRINT_JOB_NOT_TAKEN, {printJob, path}, MessageIcon::Warning);
    }
    return printJob.isEmpty() || m_printJobs->GetCount() > before;
}

void CPXTApp::SetDocumentFactories(CMultiDocTemplate::DocumentFactory document, CMultiDocTemplate::ViewFactory view)
{
    m_documentFactory = std::move(document);
    m_viewFactory = std::move(view);
    if (m_template) {
        m_template->SetFactories(m_documentFactory, m_viewFactory);
    }
}

void CPXTApp::RegisterPackageDocument()
{
    RegisterFormControls();
    SetDocumentFactories([this] { return std::make_unique<CPXTDocument>(*m_host); },
        [this](CDocument& document) {
            auto service = std::make_unique<CViewDocument>(static_cast<CPXTDocument&>(document), *m_host);
            auto view = std::make_unique<CPXTView>(*service, *m_host, m_host->Messages());
            view->SetFormLanguages(*service);
            view->KeepDocumentService(std::move(service));
            view->Output().SetPrintServices(
                std::make_unique<CPackagePrintDocument>(static_cast<CPXTDocument&>(document)), m_printUi.get());
            CView* asView = view.get();
            return CMultiDocTemplate::CreatedView {std::move(view), asView};
        });
}

void CPXTApp::AddCommands()
{
    AddCommand(ID_APP_EXIT, [this] {
        if (m_frame) {
            m_frame->close();
        }
    });
    AddCommand(ID_APP_ABOUT, [this] {
        CAboutDlg dialog(m_frame.get());
        dialog.exec();
    });
    // The printer that File > Print and the print jobs use.
    AddCommand(ID_FILE_PRINT_SETUP, [this] { m_printUi->SetupPrinter(); });
    AddCommand(ID_FILE_OPEN, [this] {
        if (m_frame) {
            m_frame->OnOpenPackage();
        }
    });
    AddCommandRange(
        ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4,
        [this](int id) {
            const QStringList files = m_settings->ReadRecentFiles();
            const int index = id - ID_FILE_MRU_FILE1;
            if (m_frame && index < files.size()) {
                m_frame->OpenDocumentFile(files.at(index));
            }
        },
        [this](CCmdUI& ui) {
            const QStringList files = m_settings->ReadRecentFiles();
            const int index = ui.GetID() - ID_FILE_MRU_FILE1;
            ui.Enable(index < files.size());
            ui.SetText(index < files.size() ? QStringLiteral("&%1 %2").arg(index + 1).arg(
                           PrintableName(QDir::toNativeSeparators(files.at(index))).replace(u'&', QStringLiteral("&&")))
                                            : QString());
        });
}

void CPXTApp::EndOnSignal(std::function<void()> ended)
{
    if (m_ending) {
        return;
    }
    m_ending = true;
    m_ended = std::move(ended);
    m_sink->SetAnswerUnseen(true);
    // A step at a time: a dialog closed here returns from its own event loop
    // only after this call, and the window closes only once every such loop
    // has been left.
    m_endSteps = std::make_unique<QTimer>();
    m_endSteps->setInterval(20);
    QObject::connect(m_endSteps.get(), &QTimer::timeout, m_endSteps.get(), [this] { EndStep(); });
    m_endSteps->start();
    EndStep();
}

void CPXTApp::EndStep()
{
    // Nothing is saved on the way out: a save under way stops at its next
    // turn and leaves its file as it was.
    if (m_frame) {
        m_frame->AbandonSave();
    }
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        return;
    }
    // Dialogs closed before are still returning to their callers.
    if (QThread::currentThread()->loopLevel() > 1) {
        return;
    }
    // Output under way stops first: its page may be half drawn.
    if (m_frame && (m_frame->StopOutput() || m_frame->IsMakingOutput())) {
        return;
    }
    if (!m_ended) {
        return;
    }
    m_endSteps->stop();
    if (m_discardNote) {
        m_discardNote->stop();
    }
    LogDiscardedChanges();
    // The changes said above are discarded (nothing typed is committed, no
    // calculation runs again), and the process ends with the window: the
    // documents' memory goes back with it at once (their private folders
    // still go with them).
    if (m_template) {
        for (CDocument* document : m_template->GetDocuments()) {
            if (auto* package = dynamic_cast<CPXTDocument*>(document)) {
                package->DiscardChangesForEnd();
                package->LeaveMemoryToProcessEnd();
            }
        }
    }
    if (m_frame) {
        m_frame->close();
    }
    const std::function<void()> ended = std::exchange(m_ended, nullptr);
    ended();
}

void CPXTApp::LogDiscardedChanges()
{
    const std::string lines = DiscardedChangesLines();
    std::fputs(lines.c_str(), stderr);
    // Said: the watcher, should it still have to end the process, says it
    // no more.
    termination::SetDiscardNote({});
}

std::string CPXTApp::DiscardedChangesLines()
{
    std::string lines;
    if (!m_template) {
        return lines;
    }
    for (CDocument* document : m_template->GetDocuments()) {
        auto* package = dynamic_cast<CPXTDocument*>(document);
        if (!package) {
            continue;
        }
        // The text being typed belongs to the changes, as when closing asks;
        // it is not committed (nothing is saved, and no calculation of the
        // form runs again on the way out).
        if (package->IsModified() || package->IsPackageModified() || package->IsNewInstance()
            || package->HasTypingToCommit()) {
            const QString name = package->GetPathName().isEmpty() ? package->GetTitle() : package->GetPathName();
            lines += "tessilo: ending on a termination signal: the unsaved changes of " + name.toStdString()
                + " are discarded\n";
        }
    }
    return lines;
}

void CPXTApp::KeepDiscardNote()
{
    // The watcher's road cannot ask the documents (their thread may be
    // stuck): the note it writes is kept current from here.
    m_discardNote = std::make_unique<QTimer>();
    m_discardNote->setInterval(kDiscardNoteMs);
    QObject::connect(m_discardNote.get(), &QTimer::timeout, m_discardNote.get(), [this] {
        if (!m_ending) {
            termination::SetDiscardNote(DiscardedChangesLines());
        }
    });
    m_discardNote->start();
}

int RunTessilo(int argc, char** argv)
{
    // First of all, so that a signal during start-up is not lost: the byte
    // waits in the pipe until the event loop reads it.
    termination::Install();

    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--") == 0) {
            break;
        }
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            PrintUsage();
            return 0;
        }
        if (qstrcmp(argv[i], "--version") == 0) {
            PrintVersion();
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--register-file-type") == 0) {
            return RegisterFileTypeCommand(argc, argv);
        }
    }

    // Read before the toolkit takes its own options out of the arguments.
    const QString displayArgument = handover::DisplayArgument(argc, argv);
    std::optional<CDisplayStart> displayStart(std::in_place);
    QApplication app(argc, argv);
    displayStart.reset();
    // Every message of the log is cut, and one that repeats is written once
    // with its count, told when the window's thread waits again.
    CMessageLog log;
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &app, &CMessageLog::EndRepeats);
    // However the program ends, the picture decodes under way are told to
    // stop and joined while the application still stands (a decode ends by
    // posting to it); the documents, gone before this runs, told theirs.
    const auto stopPictures = qScopeGuard([] { picturepool::CancelAll(); });
    QApplication::setOrganizationName(QString::fromLatin1(settings::kOrganisation));
    QApplication::setApplicationName(QString::fromLatin1(settings::kApplication));
    // The script engine's compiled library code, kept between starts in the
    // user's cache folder, which only the user may write; in any other
    // folder the engine compiles at every start.
    if (const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation); !cache.isEmpty()) {
        const std::string folder = QFile::encodeName(cache).toStdString();
        std::string why;
        if (jscache::MakePrivateFolder(folder, why)) {
            CScriptEngine::SetLibraryCacheFile(folder + "/script-engine.bin");
        } else {
            std::fprintf(stderr, "tessilo: the script engine keeps no cache: %s\n", why.c_str());
        }
    }
    // The forms' scripts run in a script process of each document's own:
    // the first document's engine starts while the window does.
    if (!CScriptProcess::StartSpare()) {
        std::fprintf(stderr, "tessilo: the script process did not start; forms run without their scripts\n");
    }

    if (const QString option = UnknownOption(QApplication::arguments().mid(1)); !option.isEmpty()) {
        const std::string line = "unknown option " + option.toStdString() + " (tessilo --help lists the options)";
        return RefuseStart(line.c_str(), IDS_UNKNOWN_OPTION, {option}, 2);
    }
    // "--print-job FILE": a print-job description for the package opened
    // (where the package permits one); the path of the first package
    // argument (Qt's own options are gone).
    QStringList arguments = QApplication::arguments().mid(1);
    QString printJobPath;
    const qsizetype printJobAt = arguments.indexOf(QStringLiteral("--print-job"));
    if (printJobAt >= 0 && printJobAt + 1 < arguments.size()) {
        printJobPath = QFileInfo(arguments[printJobAt + 1]).absoluteFilePath();
        arguments.remove(printJobAt, 2);
    }
    const QString path = handover::PackagePathFromArguments(arguments);
    if (printJobAt >= 0 && (printJobPath.isEmpty() || path.isEmpty())) {
        std::fprintf(
            stderr, "tessilo: --print-job needs a print-job file and the package it prints (tessilo --help)\n");
        return 2;
    }

    std::unique_ptr<CInstanceServer> server;
    QString why;
    const QString folder = handover::PrivateFolder(&why);
    if (!folder.isEmpty()) {
        InstanceChoice choice
            = ChooseInstance(folder, path, printJobPath, handover::DisplayOfThisStart(displayArgument));
        switch (choice.kind) {
        case InstanceChoice::HandedOver:
            return 0;
        case InstanceChoice::HandOverFailed:
            // A package that did not reach the running copy is not lost in
            // silence: the person is told (a start without one only raised
            // the window).
            if (path.isEmpty()) {
                std::fprintf(stderr, "tessilo: %s\n", qPrintable(choice.detail));
                return 1;
            }
            return RefuseStart(qPrintable(choice.detail), IDS_HANDOVER_NOT_TAKEN, {path}, 1);
        case InstanceChoice::FirstCopy:
            server = std::move(choice.server);
            break;
        case InstanceChoice::Alone:
            why = choice.detail;
            break;
        }
    }
    if (!server) {
        std::fprintf(stderr, "tessilo: running without hand-over from later starts: %s\n", qPrintable(why));
    }
    // What an earlier run that was killed left behind: its documents' private
    // folders (decrypted members among them).
    RemoveStalePrivateFolders();

    readyicons::ChooseIconTheme();
    // The window's own buttons show the program's ready pictures where it
    // holds them (its child window's buttons, the bars' extension buttons).
    CMenuXPStyle::SetStandardIconSource([](QStyle::StandardPixmap standard) -> QIcon {
        const readyicons::CIconSet* ready = readyicons::ProgramIcons();
        const QString key = readyicons::StandardKey(standard);
        if (!ready || !ready->Holds(key)) {
            return {};
        }
        return readyicons::MakeIcon(
            *ready, key, [standard] { return readyicons::BaseStyle()->standardIcon(standard); });
    });
    const QPointer<CSplash> splash = CSplash::Create(DataFolder() + u'/' + QLatin1String(CSplash::kPictureName));

    CPXTApp tessilo;
    // The program's document kind: the package document and its form view.
    tessilo.RegisterPackageDocument();
    // Before the package opens: a signal while its password is asked for
    // closes that dialog as by Cancel.
    const auto takeSignal = [&tessilo] {
        // The status of a program a signal ended, as when the watcher has
        // to end it.
        const int signal = termination::Take();
        tessilo.EndOnSignal([signal] { QApplication::exit(128 + signal); });
    };
    std::unique_ptr<QSocketNotifier> signalWatch;
    if (termination::ReadDescriptor() >= 0) {
        signalWatch = std::make_unique<QSocketNotifier>(termination::ReadDescriptor(), QSocketNotifier::Read);
        QObject::connect(signalWatch.get(), &QSocketNotifier::activated, signalWatch.get(), takeSignal);
    }
    // Long work (a package read, a page of output) reads no socket in the
    // window's turns: the signal is asked for there.
    SetTurnWatch([takeSignal] {
        if (termination::Pending()) {
            takeSignal();
        }
    });
    const auto noTurnWatch = qScopeGuard([] { SetTurnWatch(nullptr); });
    tessilo.InitInstance(path, std::move(server), printJobPath);
    // A job that was to close the program and was not taken ends it at
    // once, with a status its caller can see (the reason was shown).
    if (!tessilo.StartPrintJobTaken() && PrintJobClosesTheProgram(printJobPath)) {
        std::fprintf(stderr, "tessilo: the print job %s was not run\n", qPrintable(printJobPath));
        return 1;
    }
    if (splash) {
        // Above the main window that appeared after it, for its time, but no
        // longer than the opened package's page takes to be painted.
        if (const CPXTChildFrame* child = tessilo.GetMainFrame()->GetActiveChildFrame()) {
            splash->CloseOnFirstPaint(child->widget());
        }
        splash->raise();
    }
    // Timing start-up (bench/startup): the program ends once the opened
    // package's page has been painted.
    if (qEnvironmentVariableIsSet("TESSILO_QUIT_AFTER_FIRST_PAGE")) {
        if (const CPXTChildFrame* child = tessilo.GetMainFrame()->GetActiveChildFrame()) {
            OnFirstPaint(child->widget(), tessilo.GetMainFrame(), [] { QApplication::quit(); });
        }
    }

    return QApplication::exec();
}
