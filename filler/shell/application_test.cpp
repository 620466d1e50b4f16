// The real program, started offscreen: start-up, the hand-over to a running
// copy, and ending cleanly. Each test gives the program its own runtime,
// settings and data folders, so tests that run at the same time never meet.
// Then the application object in this process, with its main frame, document
// template and form view: a package opened, typed into, saved, closed and
// opened again.
#include "filler/shell/application.h"
#include "filler/shell/child_frame.h"
#include "filler/shell/termination.h"
#include "filler/view/page_images.h"
#include "filler/view/pxt_view_print.h"

#include "filler/document/pxt_document.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/command_target.h"
#include "filler/model/data_row.h"
#include "filler/model/form_data.h"
#include "filler/model/string_table.h"
#include "filler/shell/doc_template.h"
#include "filler/shell/frame_bars.h"
#include "filler/shell/frame_voice.h"
#include "filler/shell/main_frame.h"
#include "filler/shell/output_progress.h"
#include "filler/shell/pending_print_jobs.h"
#include "filler/shell/print_ui.h"
#include "filler/shell/search_dlg.h"
#include "filler/shell/settings.h"
#include "filler/shell/shell_host.h"
#include "filler/shell/single_instance.h"
#include "filler/shell/status_notice.h"
#include "filler/shell/toolbars.h"
#include "filler/view/accessibility_test_support.h"
#include "filler/view/image_control.h"
#include "filler/view/picture_pool.h"
#include "filler/view/print_dialog.h"
#include "filler/view/print_job_dlg.h"
#include "filler/view/print_test_support.h"
#include "filler/view/pxt_view.h"
#include "filler/view/text_control.h"
#include "filler/view/window_controls.h"
#include "filler/widgets/file_dialog_x.h"
#include "filler/widgets/input_hold.h"
#include "platform/io/regular_file.h"
#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// True once the process has a handler for SIGTERM (its "SigCgt" mask in
// /proc), so the signal cannot arrive before the program is ready for it.
bool CatchesSigterm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ull << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

bool IsSocket(const QString& path)
{
    struct stat info = {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The program's folders for one test.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        for (const char* folder : {"runtime", "config", "data", "work"}) {
            ASSERT_TRUE(QDir(m_root.path()).mkdir(QLatin1String(folder)));
        }
        ASSERT_TRUE(QFile::setPermissions(
            Folder("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    void TearDown() override
    {
        for (const auto& program : m_programs) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(5000);
            }
        }
        std::vector<QProcess*> servers = {&m_xServer};
        for (const auto& server : m_moreXServers) {
            servers.push_back(server.get());
        }
        for (QProcess* server : servers) {
            if (server->state() != QProcess::NotRunning) {
                server->kill();
                server->waitForFinished(5000);
            }
        }
    }

    QString Folder(const char* name) const { return m_root.filePath(QLatin1String(name)); }
    QString SocketPath(const QString& display = {}) const
    {
        return Folder("runtime") + u'/' + handover::ServerName(display);
    }

    // Starts the program offscreen, or on the X display given.
    QProcess& Start(const QStringList& arguments, const QString& display = {})
    {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(
            QStringLiteral("QT_QPA_PLATFORM"), display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
        if (!display.isEmpty()) {
            env.insert(QStringLiteral("DISPLAY"), display);
            // Qt's X keyboard library copies names with strndup from
            // buffers without a terminating zero, which strict string
            // checks report although strndup stops at its length.
            const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("strict_string_checks=0"));
        }
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder("runtime"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Folder("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Folder("cache"));
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it) {
            // An empty value takes the variable away.
            if (it.value().isEmpty()) {
                env.remove(it.key());
            } else {
                env.insert(it.key(), it.value());
            }
        }
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(Folder("work"));
        program->start(QStringLiteral(TESSILO_PROGRAM), arguments);
        m_programs.push_back(std::move(program));
        return *m_programs.back();
    }

    // Waits until the program is ready for SIGTERM and listens for second
    // starts.
    static bool WaitRunning(QProcess& program, const QString& socketPath)
    {
        QElapsedTimer waited;
        waited.start();
        if (!program.waitForStarted(10000)) {
            return false;
        }
        while (waited.elapsed() < 30000) {
            if (program.state() != QProcess::Running) {
                return false;
            }
            if (CatchesSigterm(program.processId()) && IsSocket(socketPath)) {
                return true;
            }
            // Waits, and notices a program that ended meanwhile.
            program.waitForFinished(20);
        }
        return false;
    }

    static void Terminate(QProcess& program)
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        // The status of a program a signal ended, on the ordinary road too.
        EXPECT_EQ(program.exitCode(), 128 + SIGTERM) << program.readAllStandardError().toStdString();
    }

    // Starts an X server of its own (Debian's Xvfb) and answers its display
    // name; empty when there is none. Each call starts one more.
    QString StartXServer()
    {
        QProcess* server = &m_xServer;
        if (m_xServer.state() != QProcess::NotRunning) {
            m_moreXServers.push_back(std::make_unique<QProcess>());
            server = m_moreXServers.back().get();
        }
        return StartXServer(*server);
    }
    static QString StartXServer(QProcess& m_xServer)
    {
        m_xServer.start(QStringLiteral("/usr/bin/Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
        if (!m_xServer.waitForStarted(10000)) {
            return {};
        }
        // The server writes its display number once it accepts clients.
        QElapsedTimer waited;
        waited.start();
        while (!m_xServer.canReadLine() && waited.elapsed() < 30000 && m_xServer.state() == QProcess::Running) {
            m_xServer.waitForReadyRead(1000);
        }
        const QByteArray number = m_xServer.readLine().trimmed();
        return number.isEmpty() ? QString() : u':' + QString::fromLatin1(number);
    }

    QTemporaryDir m_root;
    // More variables for the programs started.
    QHash<QString, QString> m_environment;
    QProcess m_xServer;
    std::vector<std::unique_ptr<QProcess>> m_moreXServers;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

// The program opens its window and ends cleanly (the status of a program a
// signal ended) when asked to terminate.
TEST_F(ProgramTest, StartsOffscreenAndQuitsCleanly)
{
    QProcess& program = Start({});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(WaitRunning(program, SocketPath())) << program.readAllStandardError().toStdString();
    // Still running after a moment: it did not crash or quit on its own.
    EXPECT_FALSE(program.waitForFinished(1000));
    ASSERT_EQ(program.state(), QProcess::Running);
    Terminate(program);
    // No speech service answers here: nothing is said about it on the
    // standard error (its log category is off unless asked for).
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_FALSE(errors.contains(QStringLiteral("speech"), Qt::CaseInsensitive)) << errors.toStdString();
    // Nothing was changed, so nothing is said to be discarded.
    EXPECT_FALSE(errors.contains(QStringLiteral("discarded"))) << errors.toStdString();
    // Its settings were written on the way out; the socket is gone.
    EXPECT_TRUE(QFileInfo::exists(Folder("config") + QStringLiteral("/Orvane/PXT Rerori.ini")));
    EXPECT_FALSE(QFileInfo::exists(SocketPath()));
    // A plain start registers nothing with the desktop.
    EXPECT_TRUE(QDir(Folder("data")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// `tessilo --help` and `tessilo --version` print the command line and the
// version and end, as Linux programs do: no window, no running copy.
TEST_F(ProgramTest, HelpAndVersionPrintAndEnd)
{
    const struct {
        QStringList arguments;
        QStringList said;
    } cases[] = {
        {{QStringLiteral("--help")},
            {QStringLiteral("Usage: tessilo"), QStringLiteral("PACKAGE.pxtp"), QStringLiteral("--print-job FILE"),
                QStringLiteral("--register-file-type"), QStringLiteral("--version")}},
        {{QStringLiteral("-h")}, {QStringLiteral("Usage: tessilo")}},
        {{QStringLiteral("a.pxtp"), QStringLiteral("--version")},
            {QStringLiteral("tessilo (Orvane Paxtile Rerori) 3.7.3")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcess& program = Start(c.arguments);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QString said = QString::fromUtf8(program.readAllStandardOutput());
        for (const QString& text : c.said) {
            EXPECT_TRUE(said.contains(text)) << said.toStdString();
        }
        EXPECT_EQ(program.readAllStandardError(), QByteArray());
        EXPECT_FALSE(QFileInfo::exists(SocketPath()));
    }
}

// Started where no display can be reached, the program says that it needs
// one and how to run it without, and ends with status 1: no abort, no advice
// to reinstall, nothing written, no running copy.
TEST_F(ProgramTest, WithoutADisplayTheStartSaysSoAndEnds)
{
    // A display number no server serves (no socket of it, none being made).
    int unserved = 4000;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unserved))
        || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(unserved))) {
        ++unserved;
    }
    const QString display = QStringLiteral(":%1").arg(unserved);
    const struct {
        const char* what;
        QHash<QString, QString> environment; // besides no display and no platform
        QString reason;
    } cases[] = {
        {"no display named", {}, QStringLiteral("(neither DISPLAY nor WAYLAND_DISPLAY names one)")},
        {"a display nobody serves", {{QStringLiteral("DISPLAY"), display}}, display},
        {"the X11 platform asked for",
            {{QStringLiteral("DISPLAY"), display}, {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}},
            display},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
            env.remove(QLatin1String(name));
        }
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder("runtime"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Folder("data"));
        for (auto it = c.environment.cbegin(); it != c.environment.cend(); ++it) {
            env.insert(it.key(), it.value());
        }
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(Folder("work"));
        program.start(QStringLiteral(TESSILO_PROGRAM), {QStringLiteral(TESS_SAMPLE_DIR "/leave-request.pxtp")});
        ASSERT_TRUE(program.waitForFinished(30000));
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("tessilo: no display can be reached "))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.reason)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("xvfb-run -a tessilo PACKAGE"))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("einstall"))) << errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(SocketPath()));
        EXPECT_TRUE(QDir(Folder("config")).isEmpty());
        EXPECT_TRUE(QDir(Folder("work")).isEmpty());
    }
}

// An option the program does not know ends the start with the status of a
// wrong command line: no window, no running copy; the reason goes to the
// standard error and, for a start from the desktop, into a box (which a
// termination signal closes like any of the program's dialogs).
TEST_F(ProgramTest, AnUnknownOptionEndsTheStart)
{
    QProcess& program = Start({QStringLiteral("--bogus"), QStringLiteral("a.pxtp")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray errors;
    QElapsedTimer waited;
    waited.start();
    while (!errors.contains("--bogus") && program.state() == QProcess::Running && waited.elapsed() < 30000) {
        program.waitForReadyRead(100);
        errors += program.readAllStandardError();
    }
    EXPECT_TRUE(errors.contains("tessilo: unknown option --bogus (tessilo --help lists the options)\n"))
        << errors.toStdString();
    // The box waits for the person; nothing else started.
    EXPECT_FALSE(program.waitForFinished(500));
    EXPECT_FALSE(QFileInfo::exists(SocketPath()));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
}

// A second start with a package beside the first hands its path over (made
// absolute) and ends at once; the first copy receives it.
TEST_F(ProgramTest, SecondStartHandsOverAndEnds)
{
    QFile package(Folder("work") + QStringLiteral("/a.pxtp"));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.close();

    QProcess& first = Start({});
    ASSERT_TRUE(WaitRunning(first, SocketPath())) << first.readAllStandardError().toStdString();

    for (const QStringList& arguments : {QStringList {QStringLiteral("a.pxtp")}, QStringList {}}) {
        QProcess& second = Start(arguments);
        ASSERT_TRUE(second.waitForFinished(30000));
        // What happened, not how fast: exit code 0 only once the running
        // copy answered that it has the message (a start whose message was
        // not taken ends with 1 after the time-out), and a start that had
        // become a running copy itself, or ran alone, would say so.
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_EQ(second.readAllStandardError(), QByteArray());
        EXPECT_EQ(first.state(), QProcess::Running);
        EXPECT_TRUE(IsSocket(SocketPath()));
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    Terminate(first);
    // The first copy was asked to open the file: an empty file is no
    // package, and the log says which file could not be opened.
    const QString errors = QString::fromLocal8Bit(first.readAllStandardError());
    EXPECT_TRUE(errors.contains(Folder("work") + QStringLiteral("/a.pxtp"))) << errors.toStdString();
}

// A second start with a print job hands the job over with its package (the
// running copy says what it received when its hand-over log is on); a
// print job without a package is a mistake of the command line.
TEST_F(ProgramTest, SecondStartHandsOverItsPrintJob)
{
    QFile package(Folder("work") + QStringLiteral("/a.pxtp"));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.close();
    m_environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tessilo.handover.info=true"));

    QProcess& first = Start({});
    ASSERT_TRUE(WaitRunning(first, SocketPath())) << first.readAllStandardError().toStdString();
    QProcess& second
        = Start({QStringLiteral("--print-job"), QStringLiteral("close after.pjd"), QStringLiteral("a.pxtp")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    QProcess& alone = Start({QStringLiteral("--print-job"), QStringLiteral("close after.pjd")});
    ASSERT_TRUE(alone.waitForFinished(30000));
    EXPECT_EQ(alone.exitCode(), 2);
    EXPECT_TRUE(alone.readAllStandardError().contains("--print-job"));

    EXPECT_EQ(first.state(), QProcess::Running);
    Terminate(first);
    const QString errors = QString::fromLocal8Bit(first.readAllStandardError());
    EXPECT_TRUE(errors.contains(Folder("work") + QStringLiteral("/close after.pjd"))) << errors.toStdString();
}

// A copy killed without cleaning up leaves its socket; the next start takes
// over and listens, and a start after it hands over to it.
TEST_F(ProgramTest, StartAfterKillNineListens)
{
    QProcess& first = Start({});
    ASSERT_TRUE(WaitRunning(first, SocketPath()));
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(IsSocket(SocketPath())); // left behind

    QProcess& next = Start({});
    ASSERT_TRUE(WaitRunning(next, SocketPath())) << next.readAllStandardError().toStdString();
    EXPECT_FALSE(next.waitForFinished(1000));

    QProcess& third = Start({});
    ASSERT_TRUE(third.waitForFinished(10000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(next.state(), QProcess::Running);
    Terminate(next);
}

// Starts at the same moment: exactly one becomes the running copy, the
// others hand over to it and end.
TEST_F(ProgramTest, SimultaneousStartsGiveOneListener)
{
    constexpr int kStarts = 4;
    std::vector<QProcess*> starts;
    for (int i = 0; i < kStarts; ++i) {
        starts.push_back(&Start({}));
    }
    QElapsedTimer waited;
    waited.start();
    int ended = 0;
    while (waited.elapsed() < 30000) {
        ended = 0;
        for (QProcess* start : starts) {
            start->waitForFinished(0);
            ended += start->state() == QProcess::NotRunning ? 1 : 0;
        }
        if (ended == kStarts - 1) {
            break;
        }
        QThread::msleep(50);
    }
    // A moment more: no late second listener appears, none of the rest ends.
    QThread::msleep(1000);
    QProcess* running = nullptr;
    int stillRunning = 0;
    for (QProcess* start : starts) {
        start->waitForFinished(0);
        if (start->state() == QProcess::Running) {
            running = start;
            ++stillRunning;
        } else {
            EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(start->exitCode(), 0) << start->readAllStandardError().toStdString();
        }
    }
    ASSERT_EQ(stillRunning, 1);
    ASSERT_TRUE(WaitRunning(*running, SocketPath()));
    Terminate(*running);
}

// SIGTERM while the package's password is asked for closes the password
// dialog as by Cancel and ends the program the ordinary way (128 + SIGTERM),
// leaving the package as it was: a dialog's own event loop no longer keeps
// the request waiting.
TEST_F(ProgramTest, SigtermWhileAPasswordIsAskedEndsWithoutWriting)
{
    const QString package = Folder("work") + QStringLiteral("/membership.pxtp");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_SAMPLE_DIR "/membership-protected.pxtp"), package));
    const auto bytes = [&package] {
        QFile file(package);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytes();

    QProcess& program = Start({package});
    ASSERT_TRUE(WaitRunning(program, SocketPath())) << program.readAllStandardError().toStdString();
    // Time to reach the password dialog; a signal before it is taken there
    // all the same.
    program.waitForFinished(1000);
    ASSERT_EQ(program.state(), QProcess::Running);
    Terminate(program);
    EXPECT_EQ(bytes(), before);
}

// When the display's connection breaks (the X server ends), Qt ends the
// program through exit() from within the event loop, with a package and its
// scripts open: the program ends with Qt's exit code, and no sanitizer finds
// a crash or leak on the way out (the script engine shuts down even though
// main never returns).
TEST_F(ProgramTest, LostDisplayEndsWithoutCrash)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/Xvfb"))) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
    }
    const QString display = StartXServer();
    ASSERT_FALSE(display.isEmpty()) << m_xServer.readAllStandardError().toStdString();
    const QString package = Folder("work") + QStringLiteral("/leave-request.pxtp");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_SAMPLE_DIR "/leave-request.pxtp"), package));

    QProcess& program = Start({package}, display);
    ASSERT_TRUE(WaitRunning(program, SocketPath(display))) << program.readAllStandardError().toStdString();
    // The package is open once the recent files name it.
    const QString settings = Folder("config") + QStringLiteral("/Orvane/PXT Rerori.ini");
    QElapsedTimer waited;
    waited.start();
    bool opened = false;
    while (!opened && waited.elapsed() < 30000 && program.state() == QProcess::Running) {
        QFile file(settings);
        opened = file.open(QIODevice::ReadOnly) && file.readAll().contains("leave-request.pxtp");
        if (!opened) {
            program.waitForFinished(20);
        }
    }
    ASSERT_TRUE(opened) << program.readAllStandardError().toStdString();

    m_xServer.terminate();
    ASSERT_TRUE(m_xServer.waitForFinished(10000));
    ASSERT_TRUE(program.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
}

// One copy runs for each display, whatever its spelling: two displays whose
// names agree in their first few dozen characters run a copy each, and a
// start on a display under another spelling of its name (the screen, the
// host "unix", leading zeros, or the toolkit's -display option instead of
// $DISPLAY) hands over to the copy that runs there.
TEST_F(ProgramTest, EachDisplayUnderEverySpellingHasOneCopy)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/Xvfb"))) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
    }
    const QString first = StartXServer();
    ASSERT_FALSE(first.isEmpty()) << m_xServer.readAllStandardError().toStdString();
    const QString second = StartXServer();
    ASSERT_FALSE(second.isEmpty());
    ASSERT_NE(first, second);
    // "unix/:000...0N": the same displays, under names that agree in their
    // first 36 characters.
    auto longSpelling
        = [](const QString& display) { return QStringLiteral("unix/:") + QString(30, u'0') + display.mid(1); };

    QProcess& onFirst = Start({}, longSpelling(first));
    ASSERT_TRUE(WaitRunning(onFirst, SocketPath(first))) << onFirst.readAllStandardError().toStdString();
    QProcess& onSecond = Start({}, longSpelling(second));
    ASSERT_TRUE(WaitRunning(onSecond, SocketPath(second))) << onSecond.readAllStandardError().toStdString();

    // Other spellings of the first display hand over and end at once.
    const struct {
        QStringList arguments;
        QString display; // $DISPLAY; empty for none
    } others[] = {
        {{}, first + QStringLiteral(".0")},
        {{}, QStringLiteral("unix") + first},
        {{QStringLiteral("-display"), first}, {}},
    };
    for (const auto& other : others) {
        SCOPED_TRACE((other.arguments.join(u' ') + u' ' + other.display).toStdString());
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("DISPLAY"), other.display);
        // (DISPLAY is taken away again for the start by its option.)
        QProcess& start = Start(other.arguments, other.display.isEmpty() ? first : other.display);
        ASSERT_TRUE(start.waitForFinished(30000));
        EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
    }
    m_environment.clear();
    // No copy listens under any other name.
    // (The folder lists them by name: the second display may have the lower
    // number, when another program held the first free one a moment.)
    const QStringList sockets = QDir(Folder("runtime")).entryList({QStringLiteral("TESSILO_SERVER*")}, QDir::System);
    QStringList expected {QFileInfo(SocketPath(first)).fileName(), QFileInfo(SocketPath(second)).fileName()};
    expected.sort();
    EXPECT_EQ(sockets, expected) << sockets.join(u' ').toStdString() << " against "
                                 << expected.join(u' ').toStdString();
    ASSERT_EQ(onFirst.state(), QProcess::Running);
    ASSERT_EQ(onSecond.state(), QProcess::Running);
    Terminate(onFirst);
    Terminate(onSecond);
}

// --- The program in this process -----------------------------------------

// Long enough for a loaded machine under the sanitizers; every wait ends as
// soon as its condition holds.
constexpr int kWaitMs = 30000;

// Log lines of the script layer (a script problem goes there and to the
// status bar, without a box).
QStringList* g_scriptLog = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void RecordScriptLog(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_scriptLog && context.category && qstrcmp(context.category, "tessilo.script") == 0) {
        g_scriptLog->append(text);
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, text);
    }
}

// The application object as the program makes it (own settings file), with
// the package document kind, its main frame and template. A message box or
// dialog that opens is recorded and closed, so that a test fails instead of
// waiting for a person.
class ApplicationRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        g_scriptLog = &m_scriptLog;
        g_previousHandler = qInstallMessageHandler(RecordScriptLog);
        // Each answer runs from a timer of its own: a timer's slot is not
        // entered again while it runs, so a box that an answer opens (a
        // file dialog's overwrite question) would otherwise wait for ever.
        QObject::connect(&m_dialogWatch, &QTimer::timeout,
            [this] { QTimer::singleShot(0, &m_dialogWatch, [this] { CloseDialogs(); }); });
        m_dialogWatch.start(50);
        m_app = std::make_unique<CPXTApp>(
            std::make_unique<CShellSettings>(m_dir.filePath(QStringLiteral("settings.ini"))));
        m_app->RegisterPackageDocument();
    }
    void TearDown() override
    {
        m_app.reset();
        m_dialogWatch.stop();
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
        g_scriptLog = nullptr;
        EXPECT_TRUE(m_dialogs.isEmpty()) << m_dialogs.join(u'\n').toStdString();
        EXPECT_TRUE(m_scriptLog.isEmpty()) << m_scriptLog.join(u'\n').toStdString();
    }

    void CloseDialogs()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (qobject_cast<QProgressDialog*>(modal)) {
            return; // a print run's progress: it ends by itself
        }
        // A dialog that an answer does not close would be answered for ever
        // and the test would never end: after a few tries it is recorded and
        // closed.
        if (modal && !m_answered.contains(modal)) {
            // Counted while it is open: a box made later at the same address
            // starts anew.
            const auto forget = [this, modal] { m_answered.remove(modal); };
            QObject::connect(modal, &QObject::destroyed, &m_dialogWatch, forget);
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                QObject::connect(dialog, &QDialog::finished, &m_dialogWatch, forget);
            }
        }
        if (modal && ++m_answered[modal] > kMaxAnswers) {
            m_dialogs.append(QStringLiteral("still open after %1 answers: %2")
                                 .arg(kMaxAnswers)
                                 .arg(qobject_cast<QMessageBox*>(modal) ? qobject_cast<QMessageBox*>(modal)->text()
                                                                        : modal->windowTitle()));
            m_answered.remove(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (m_answerBox && m_answerBox(*box)) {
                return;
            }
            m_dialogs.append(box->text());
            box->reject();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            if (m_answerDialog && m_answerDialog(*dialog)) {
                return;
            }
            m_dialogs.append(dialog->windowTitle());
            dialog->reject();
        }
    }

    CPXTMainFrame& Frame() { return *m_app->GetMainFrame(); }
    // The active form view and its package document.
    // The view of the document window the person works in: the active one,
    // or while a window of the program's own (an output's progress on a
    // slow machine) is the active window, the one that is active again
    // after it.
    CPXTView* View()
    {
        if (auto* view = dynamic_cast<CPXTView*>(Frame().GetActiveView())) {
            return view;
        }
        auto* area = Frame().findChild<QMdiArea*>();
        auto* child = area ? dynamic_cast<CPXTChildFrame*>(area->currentSubWindow()) : nullptr;
        return child && child->isVisible() ? dynamic_cast<CPXTView*>(child->GetActiveView()) : nullptr;
    }
    CPXTDocument* Document() { return dynamic_cast<CPXTDocument*>(Frame().GetActiveDocument()); }
    // Gives the document window the person works in its activation back
    // after an output, as the window manager does once the output's
    // progress window went, and waits until the frame's commands reach its
    // document again. On a slow machine the progress window shows, and
    // without a window manager (the offscreen platform) nothing activates
    // the main window after it: the frame then has no active document and
    // its commands are disabled. On a fast one no progress window showed and
    // the document window is active all along.
    bool WaitForTheDocumentWindow()
    {
        if (!Frame().isActiveWindow()) {
            Frame().activateWindow();
        }
        return QTest::qWaitFor([this] { return Frame().GetActiveView() != nullptr; }, kWaitMs);
    }
    CTextControl* Field(const QString& name)
    {
        CPXTView* view = View();
        return view ? dynamic_cast<CTextControl*>(static_cast<CControl*>(view->FindControlByName(name))) : nullptr;
    }
    QString Value(const QString& element)
    {
        CPXTDocument* document = Document();
        const CInstance* instance = document ? document->GetCurrentInstance() : nullptr;
        return instance ? instance->GetDataRow().GetValues().value(element) : QString();
    }

    // Starts the program on a writable copy of the sample leave request at
    // path.
    void StartOnSampleCopy(const QString& path, const QString& sample = QStringLiteral("leave-request.pxtp"))
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_SAMPLE_DIR "/") + sample, path));
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        m_app->InitInstance(path, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    }

    // The vehicle registration sample, records and all, opened from a copy at
    // `path`, its view showing the fields.
    void StartOnVehicleRegistration(const QString& path)
    {
        StartOnSampleCopy(path, QStringLiteral("vehicle-registration.pxtp"));
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return Document() && View() && View()->GetPage() && Field(QStringLiteral("make")); }, kWaitMs));
    }

    // The data document of the package at path, as the package tool
    // unpacks it.
    void ReadSavedData(const QString& path, QByteArray& xml)
    {
        const QString saved = m_dir.filePath(QStringLiteral("saved"));
        const tesstest::RunResult unpacked
            = tesstest::RunProgram({TESS_PXTP_PROGRAM, "unpack", path.toStdString(), saved.toStdString()});
        ASSERT_TRUE(unpacked.Ok()) << unpacked.err;
        QFile member(saved + QStringLiteral("/defaultData.xml"));
        ASSERT_TRUE(member.open(QIODevice::ReadOnly));
        xml = member.readAll();
    }

    // The vehicle registration sample opened from a copy, and its search
    // window brought up by a key pressed in the frame (Ctrl+F, F3).
    void StartAndShowSearch(QKeyCombination key, CSearchDlg*& search)
    {
        const QString sample = QStringLiteral("vehicle-registration.pxtp");
        StartOnSampleCopy(m_dir.filePath(sample), sample);
        ASSERT_TRUE(QTest::qWaitFor([this] { return Document() && View() && View()->GetPage(); }, kWaitMs));
        search = Frame().GetSearchDialog();
        ASSERT_NE(search, nullptr);
        ASSERT_FALSE(search->isVisible());
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        Frame().UpdateCommandUI();
        QTest::keyClick(&Frame(), key.key(), key.keyboardModifiers());
        ASSERT_TRUE(QTest::qWaitFor([&] { return search->isVisible(); }, kWaitMs));
        // The window comes up with the keyboard: what is done next comes
        // after it, as for a person who sees it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(search));
    }

    // Waits until the package is open in the active window, its view
    // showing a page with its fields.
    bool WaitOpen()
    {
        return QTest::qWaitFor(
            [this] { return Document() && View() && View()->GetPage() && Field(QStringLiteral("days")); }, kWaitMs);
    }

    // Clicks into the field, selects what it holds, types the text where the
    // keyboard focus is, and leaves the field with Tab (or stays in it).
    void Type(const QString& name, const QString& text, bool leave = true)
    {
        CPXTView* view = View();
        ASSERT_NE(view, nullptr);
        CTextControl* field = Field(name);
        ASSERT_NE(field, nullptr) << name.toStdString();
        view->Canvas().ScrollControlIntoView(field);
        const QPoint centre
            = view->Canvas().ControlRectToView(field->GetRect()).center() - view->Canvas().ScrollPosition();
        ASSERT_TRUE(view->viewport()->rect().contains(centre)) << name.toStdString();
        // A progress window that showed (a slow reading) holds back a click
        // where its Cancel stood for a while after it went.
        ASSERT_TRUE(QTest::qWaitFor([] { return !CAfterWindowHold::Holding(); }, kWaitMs));
        if (!view->isActiveWindow()) {
            // The desktop makes the window clicked in the active one (here
            // no window manager does).
            view->window()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
        }
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->GetActiveControl() == field; }, kWaitMs)) << name.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == view; }, kWaitMs))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
        if (leave) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    }

    // When a save gives the window its turns: at every step of the save
    // however fast the machine, or as a person gets them (about every tenth
    // of a second of the save's CPU, which a save of such records takes many
    // times over on any machine, busy or not).
    enum class SaveTurns { EveryStep, AsAPersonGetsThem };

    // Gives each record of the vehicle register values of millions of
    // letters (under names the form has no field for, which no check
    // refuses), the record shown as well: their save gives the window turns.
    void MakeRecordsLarge(CFormData& data, SaveTurns turns = SaveTurns::EveryStep)
    {
        if (turns == SaveTurns::EveryStep) {
            m_app->GetHost().SetSavingTurn(std::chrono::milliseconds::zero());
        }
        for (int number = 1; number <= data.GetInstanceCount(); ++number) {
            for (const char* element : {"notes1", "notes2", "notes3"}) {
                data.GetInstanceAt(number)->SetValue(
                    QString::fromLatin1(element), QString(5000000, QChar(u'k' + number)));
            }
        }
        Document()->CopyCurrentIntoEditInstance();
    }

    // Answers each box with `answer` where it has that button (else closes
    // it), noting its text.
    void Answer(QStringList& asked, QMessageBox::StandardButton answer = QMessageBox::Yes)
    {
        m_answerBox = [&asked, answer](QMessageBox& box) {
            asked.append(box.text());
            if (QAbstractButton* button = box.button(answer)) {
                button->click();
            } else {
                box.reject();
            }
            return true;
        };
    }

    // The record bar's number box, the bar shown.
    QLineEdit* RecordBox()
    {
        auto* edit = Frame().findChild<QLineEdit*>(QStringLiteral("InstanceNumber"));
        if (edit && !edit->isVisible()) {
            Trigger(ID_VIEW_RECORD_BAR);
        }
        return edit && QTest::qWaitFor([&] { return edit->isVisible(); }, kWaitMs) ? edit : nullptr;
    }

    // A record number typed into the box, as a person does: a click, the
    // number over the old one, Return.
    void EnterRecordNumber(QLineEdit& edit, const QString& number)
    {
        QTest::mouseClick(&edit, Qt::LeftButton, {}, edit.rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &edit; }, kWaitMs));
        edit.selectAll();
        QTest::keyClicks(&edit, number);
        QTest::keyClick(&edit, Qt::Key_Return);
    }

    // Carries a command out through its action (menu, bar and accelerator
    // share it), once the idle update enabled it.
    void Trigger(int id)
    {
        QAction* action = Frame().GetCommandAction(id);
        ASSERT_NE(action, nullptr) << id;
        Frame().UpdateCommandUI();
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }

    // What the window shows of the leave request: the typed days, the
    // calculated remaining days in the data row and in their fields.
    void ExpectShown(
        const QString& days, const QString& remaining, const QString& daysShown, const QString& remainingShown)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Value(QStringLiteral("days")) == days && Value(QStringLiteral("remaining")) == remaining; },
            kWaitMs))
            << Value(QStringLiteral("days")).toStdString() << " " << Value(QStringLiteral("remaining")).toStdString();
        const CTextControl* daysField = Field(QStringLiteral("days"));
        const CTextControl* remainingField = Field(QStringLiteral("remaining"));
        ASSERT_NE(daysField, nullptr);
        ASSERT_NE(remainingField, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return remainingField->GetDisplayText() == remainingShown; }, kWaitMs))
            << remainingField->GetDisplayText().toStdString();
        EXPECT_EQ(daysField->GetDisplayText(), daysShown);
        EXPECT_EQ(Value(QStringLiteral("entitlement")), QStringLiteral("30"));
    }

    // Closes the active document through its close command and waits until
    // its window, view and document are gone.
    void CloseDocument()
    {
        Trigger(ID_FILE_CLOSE);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return m_app->GetDocTemplate()->GetDocuments().empty()
                    && Frame().GetMdiArea()->subWindowList().isEmpty();
            },
            kWaitMs));
    }

    // Closes the active document, answering No to its save question: the
    // changes are dropped.
    void CloseDocumentDiscardingChanges()
    {
        m_answerBox = [](QMessageBox& box) {
            QAbstractButton* no = box.button(QMessageBox::No);
            if (no) {
                no->click();
            }
            return no != nullptr;
        };
        CloseDocument();
        m_answerBox = nullptr;
    }

    QTemporaryDir m_dir;
    // Answers a message box itself when it returns true; the others are
    // recorded and rejected.
    std::function<bool(QMessageBox&)> m_answerBox;
    // The same for the other dialogs.
    std::function<bool(QDialog&)> m_answerDialog;
    QStringList m_dialogs;
    // How often each open dialog was answered.
    static constexpr int kMaxAnswers = 20;
    QHash<QWidget*, int> m_answered;
    QStringList m_scriptLog;
    QTimer m_dialogWatch;
    std::unique_ptr<CPXTApp> m_app;
};

// The sample leave request, opened by the program's start, shows its days
// and the remaining days its calculation makes of them. Typed into with the
// keyboard, "days" recalculates "remaining" in the data row and on the page;
// saved through the document's save command, closed and opened again, the
// package holds both. Two rounds, so that each opening shows what the round
// before it typed, not what the sample holds.
TEST_F(ApplicationRoundTrip, DaysTypedInTheWindowAreCalculatedSavedAndReopened)
{
    const QString path = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(path);
    ASSERT_TRUE(WaitOpen());
    ExpectShown(QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("10,0"), QStringLiteral("20,0"));

    const struct {
        const char* typed;
        const char* days;
        const char* remaining;
    } rounds[] = {{"4", "4", "26"}, {"10", "10", "20"}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.typed);
        const QString days = QString::fromLatin1(round.days);
        const QString remaining = QString::fromLatin1(round.remaining);
        const QString daysShown = days + QStringLiteral(",0");
        const QString remainingShown = remaining + QStringLiteral(",0");

        Type(QStringLiteral("days"), QString::fromLatin1(round.typed));
        ExpectShown(days, remaining, daysShown, remainingShown);
        ASSERT_NE(Document(), nullptr);
        EXPECT_TRUE(Document()->IsModified());

        Trigger(ID_FILE_SAVE);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Document()->IsModified(); }, kWaitMs));
        CloseDocument();

        ASSERT_NE(Frame().OpenDocumentFile(path), nullptr);
        ASSERT_TRUE(WaitOpen());
        EXPECT_EQ(Document()->GetPathName(), QFileInfo(path).absoluteFilePath());
        ExpectShown(days, remaining, daysShown, remainingShown);
        EXPECT_FALSE(Document()->IsModified());
    }
}

// Text typed into a field and not yet committed (no Tab, no Enter) belongs to
// the changes: closing the window asks to save them while the field still
// shows the typed text, Yes writes them, and the package opens with them
// (and the calculation made of them).
TEST_F(ApplicationRoundTrip, TextTypedWithoutLeavingTheFieldIsSavedAtClose)
{
    const QString path = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(path);
    ASSERT_TRUE(WaitOpen());

    Type(QStringLiteral("days"), QStringLiteral("7"), false);
    QStringList questions;
    QString shownWhileAsked;
    m_answerBox = [&](QMessageBox& box) {
        questions.append(box.text());
        if (const CTextControl* field = Field(QStringLiteral("days"))) {
            shownWhileAsked = field->GetDisplayText();
        }
        box.button(QMessageBox::Yes)->click();
        return true;
    };
    CloseDocument();
    m_answerBox = nullptr;
    EXPECT_EQ(questions, QStringList {LoadString(IDS_SAVE_FORM_CHANGES)});
    EXPECT_EQ(shownWhileAsked, QStringLiteral("7,0"));

    ASSERT_NE(Frame().OpenDocumentFile(path), nullptr);
    ASSERT_TRUE(WaitOpen());
    ExpectShown(QStringLiteral("7"), QStringLiteral("23"), QStringLiteral("7,0"), QStringLiteral("23,0"));
}

// A value typed without leaving its field (no Tab) is what Save as Image
// draws and what the form keeps: the images equal those of the value left
// by Tab, the field is being edited again, and Ctrl+S saves the value.
TEST_F(ApplicationRoundTrip, AValueTypedBeforeSaveAsImageIsInTheImagesAndSaved)
{
    const QString path = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(path);
    ASSERT_TRUE(WaitOpen());
    const auto saveImages = [this](const QString& name) {
        const QString chosen = m_dir.filePath(name + QStringLiteral(".png"));
        View()->Output().SetImagePathChooser([chosen](const QString&, const QString&) { return chosen; });
        Trigger(ID_SAVE_AS_IMAGE);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !View()->Output().GetImageExporter()->IsRunning(); }, kWaitMs));
        return QImage(m_dir.filePath(name + QStringLiteral("_1.png")));
    };
    const QImage before = saveImages(QStringLiteral("before"));
    ASSERT_FALSE(before.isNull());

    Type(QStringLiteral("days"), QStringLiteral("7"), false);
    const QImage typed = saveImages(QStringLiteral("typed"));
    ASSERT_FALSE(typed.isNull());
    // The field is being edited again, and it holds the value.
    const CTextControl* days = Field(QStringLiteral("days"));
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(View()->GetActiveControl(), days);
    EXPECT_EQ(Value(QStringLiteral("days")), QStringLiteral("7"));
    EXPECT_TRUE(Document()->IsModified());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const QImage left = saveImages(QStringLiteral("left"));
    EXPECT_TRUE(typed != before);
    EXPECT_TRUE(typed == left);

    Trigger(ID_FILE_SAVE);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Document()->IsModified(); }, kWaitMs));
    CloseDocument();
    ASSERT_NE(Frame().OpenDocumentFile(path), nullptr);
    ASSERT_TRUE(WaitOpen());
    ExpectShown(QStringLiteral("7"), QStringLiteral("23"), QStringLiteral("7,0"), QStringLiteral("23,0"));
}

// A close of the main window from the window system while Save as Image
// asks whether to replace a file, or says that a file could not be written,
// reaches the window: the box goes, the command ends without writing, and
// the window's close goes on as always, asking about the changed form
// (Cancel keeps it).
TEST_F(ApplicationRoundTrip, ACloseWhileSaveAsImageAsksReachesTheWindowAndEndsTheCommand)
{
    const QString path = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(path);
    ASSERT_TRUE(WaitOpen());
    Type(QStringLiteral("days"), QStringLiteral("7"));
    const QString there = m_dir.filePath(QStringLiteral("there.png"));
    {
        QFile image(CPageImageExporter::ImagePath(there, 1));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write("before");
    }
    const struct {
        const char* name;
        QString path;
        int asks;
    } cases[] = {
        {"replace?", there, IDS_IMAGE_OVERWRITE},
        {"not written", m_dir.filePath(QStringLiteral("missing/image.png")), IDS_FILE_COULD_NOT_BE_SAVED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList closeAsked;
        m_answerBox = [&closeAsked](QMessageBox& box) {
            if (box.text() != LoadString(IDS_SAVE_FORM_CHANGES)) {
                return false;
            }
            closeAsked.append(box.text());
            box.button(QMessageBox::Cancel)->click();
            return true;
        };
        int boxes = 0;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                const QString asked = LoadString(c.asks).section(u'%', 0, 0);
                if (!box || !box->isVisible() || !box->text().startsWith(asked)) {
                    continue;
                }
                ++boxes;
                QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                    Frame().windowHandle());
                if (box->isVisible()) {
                    box->reject(); // a box the close did not reach
                }
            }
        });
        watch.start();
        const QString chosen = c.path;
        View()->Output().SetImagePathChooser([chosen](const QString&, const QString&) { return chosen; });
        Trigger(ID_SAVE_AS_IMAGE);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return boxes > 0 && !View()->Output().IsMakingOutput() && !closeAsked.isEmpty(); }, kWaitMs));
        QTest::qWait(100);
        watch.stop();
        m_answerBox = nullptr;
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(closeAsked, QStringList {LoadString(IDS_SAVE_FORM_CHANGES)});
        EXPECT_TRUE(Frame().isVisible());
        ASSERT_NE(Document(), nullptr);
    }
    QFile image(CPageImageExporter::ImagePath(there, 1));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    EXPECT_EQ(image.readAll(), QByteArray("before"));
    CloseDocumentDiscardingChanges();
}

// Counts the paints of a window while it lives.
class CPaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A close of the main window from the window system while Save as Image
// draws a slow page stops the output at the turn that hears it: the page at
// hand is not written, and the window closes before it draws the page it
// showed again (a slow page would hold the close for a whole draw).
TEST_F(ApplicationRoundTrip, AWindowSystemCloseDuringSaveAsImageClosesAtTheNextTurn)
{
    // Each page's body layout fills one box many thousand times in place:
    // every draw of a page takes several of the output's turns.
    QFile sampleBody(QStringLiteral(TESS_SOURCE_DIR "/../../samples/leave-request/layouts/leave_p1_body.oxa"));
    ASSERT_TRUE(sampleBody.open(QIODevice::ReadOnly));
    QByteArray body = sampleBody.readAll();
    body.replace(
        "  <page id=", "  <colortable><color id=\"5\" type=\"rgb\" values=\"1,0,0\"/></colortable>\n  <page id=");
    body.replace("  </page>",
        "<box position=\"5,5,mm\" size=\"50,20,mm\" fillcolorid=\"5\" repetition=\"60000,1,0,0,mm\"/>\n  </page>");
    const QString package = PackLeaveRequest(m_dir.path(), m_dir.filePath(QStringLiteral("slow.pxtp")), 6, {},
        {{QStringLiteral("layouts/leave_p1_body.oxa"), body}});
    ASSERT_FALSE(package.isEmpty());
    m_app->InitInstance(package, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    ASSERT_TRUE(WaitOpen());

    CPaintCounter paintsAfterClose;
    int turns = 0;
    int turnsAfterClose = -1;
    int writtenAtClose = -1;
    const QString chosen = m_dir.filePath(QStringLiteral("slow.png"));
    const auto written = [&chosen] {
        int n = 0;
        while (QFileInfo::exists(CPageImageExporter::ImagePath(chosen, n + 1))) {
            ++n;
        }
        return n;
    };
    // The close comes in a turn within the second page's draw, as the
    // window manager sends it.
    SetTurnWatch([&] {
        ++turns;
        if (turnsAfterClose >= 0) {
            ++turnsAfterClose;
            return;
        }
        CPXTView* view = View();
        if (!view || written() < 1) {
            return;
        }
        writtenAtClose = written();
        turnsAfterClose = 0;
        view->viewport()->installEventFilter(&paintsAfterClose);
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(Frame().windowHandle());
    });
    const auto noTurnWatch = qScopeGuard([] { SetTurnWatch(nullptr); });
    View()->Output().SetImagePathChooser([chosen](const QString&, const QString&) { return chosen; });
    Trigger(ID_SAVE_AS_IMAGE);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Frame().isVisible(); }, kWaitMs));
    ASSERT_GE(turnsAfterClose, 0) << "no turn within a page's draw (" << turns << " turns)";
    EXPECT_EQ(paintsAfterClose.paints, 0);
    EXPECT_EQ(written(), writtenAtClose);
    // The turn that heard the close ended the output.
    EXPECT_LE(turnsAfterClose, 1);
}

// While a print or Save as Image goes from page to page over turns of the
// event loop, a record command that comes by any road (here the command
// route itself, as a reader's action or a timer reaches it) meets a
// disabled command and does not reach the document: the output's pages and
// the record it shows stay the ones it began with. Afterwards the command
// works again.
TEST_F(ApplicationRoundTrip, ARecordCommandDuringOutputDoesNotReachTheDocument)
{
    QPrinter& printer = m_app->GetPrintUi().Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath(QStringLiteral("held.pdf")));
    // The leave request as a register: it takes new records.
    const QString package = PackLeaveRequest(m_dir.path(), m_dir.filePath(QStringLiteral("held.pxtp")), 3,
        {QStringLiteral("print"), QStringLiteral("save")}, {}, [](const QString& name, QByteArray& bytes) {
            if (name == u"form.pxt") {
                bytes.replace("<param name=\"denySaveOnError\">",
                    "<param name=\"multiInstanceMode\">true</param><param name=\"denySaveOnError\">");
            }
        });
    ASSERT_FALSE(package.isEmpty());
    m_app->InitInstance(package, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    ASSERT_TRUE(WaitOpen());
    const QString images = m_dir.filePath(QStringLiteral("held.png"));
    View()->Output().SetImagePathChooser([images](const QString&, const QString&) { return images; });
    m_answerDialog = [](QDialog& dialog) {
        if (!qobject_cast<CPrintDialogX*>(&dialog)) {
            return false;
        }
        dialog.accept();
        return true;
    };
    const auto outputRuns = [this] {
        const CViewOutput& output = View()->Output();
        return (output.GetImageExporter() && output.GetImageExporter()->IsRunning())
            || (output.GetPrinter() && output.GetPrinter()->IsPrinting());
    };
    const struct {
        const char* name;
        int command;
    } roads[] = {{"Save as Image", ID_SAVE_AS_IMAGE}, {"print", ID_FILE_PRINT}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        CPXTDocument* document = Document();
        ASSERT_NE(document, nullptr);
        const int records = document->GetFormData()->GetInstanceCount();
        Frame().UpdateCommandUI();
        ASSERT_TRUE(Frame().GetCommandRoute().State(ID_RECORD_NEW).IsEnabled());
        int tried = 0;
        bool taken = false;
        bool enabled = true;
        QTimer during;
        during.setInterval(1);
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (tried > 0 || !outputRuns()) {
                return;
            }
            ++tried;
            Frame().UpdateCommandUI();
            enabled = Frame().GetCommandAction(ID_RECORD_NEW)->isEnabled();
            taken = Frame().RouteCommand(ID_RECORD_NEW);
        });
        during.start();
        Trigger(road.command);
        EXPECT_TRUE(QTest::qWaitFor([&] { return tried > 0 && !outputRuns(); }, kWaitMs));
        during.stop();
        ASSERT_TRUE(WaitForTheDocumentWindow());
        EXPECT_EQ(tried, 1);
        EXPECT_FALSE(taken);
        EXPECT_FALSE(enabled);
        EXPECT_EQ(document->GetFormData()->GetInstanceCount(), records);
        Frame().UpdateCommandUI();
        EXPECT_TRUE(Frame().GetCommandAction(ID_RECORD_NEW)->isEnabled());
    }
    m_answerDialog = nullptr;
    EXPECT_EQ(PdfPages(printer.outputFileName()), 3);
    EXPECT_TRUE(QFileInfo::exists(CPageImageExporter::ImagePath(images, 3)));
    CloseDocumentDiscardingChanges();
}

// A termination signal while Save as Image asks whether to replace a file
// ends the question as its close button does: the file stays as it was and
// the program ends.
TEST_F(ApplicationRoundTrip, ASignalWhileSaveAsImageAsksEndsTheQuestionAndTheProgram)
{
    const QString path = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(path);
    ASSERT_TRUE(WaitOpen());
    const QString there = m_dir.filePath(QStringLiteral("there.png"));
    QFile image(CPageImageExporter::ImagePath(there, 1));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write("before");
    image.close();
    bool signalled = false;
    bool ended = false;
    // As in the program, the question waits within the main event loop.
    QEventLoop mainLoop;
    QTimer::singleShot(kWaitMs, &mainLoop, [&mainLoop] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                box->reject(); // a question the signal did not end
            }
        }
        mainLoop.quit();
    });
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!signalled && box && box->isVisible()
                && box->text().startsWith(LoadString(IDS_IMAGE_OVERWRITE).section(u'%', 0, 0))) {
                signalled = true;
                m_app->EndOnSignal([&] {
                    ended = true;
                    mainLoop.quit();
                });
            }
        }
    });
    watch.start();
    View()->Output().SetImagePathChooser([there](const QString&, const QString&) { return there; });
    QTimer::singleShot(0, [this] { Trigger(ID_SAVE_AS_IMAGE); });
    mainLoop.exec();
    watch.stop();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(signalled);
    EXPECT_FALSE(Frame().isVisible());
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    EXPECT_EQ(image.readAll(), QByteArray("before"));
}

// While Save as Image asks whether to replace a file, its progress window
// waits, however long the question stands: the window's own timers (Qt's
// progress window shows itself once it has stood four seconds) are made to
// come due while the question is up, and the question keeps the screen and
// the keyboard. Its No keeps the file.
TEST_F(ApplicationRoundTrip, SaveAsImagesProgressWaitsWhileItsQuestionStands)
{
    const QString path = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(path);
    ASSERT_TRUE(WaitOpen());
    const QString there = m_dir.filePath(QStringLiteral("there.png"));
    QFile image(CPageImageExporter::ImagePath(there, 1));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write("before");
    image.close();
    bool asked = false;
    int progressWindows = -1;
    bool progressShown = true;
    QEventLoop mainLoop;
    QTimer::singleShot(kWaitMs, &mainLoop, &QEventLoop::quit);
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (asked) {
            if (!View()->Output().IsMakingOutput()) {
                mainLoop.quit();
            }
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible()
                || !box->text().startsWith(LoadString(IDS_IMAGE_OVERWRITE).section(u'%', 0, 0))) {
                continue;
            }
            asked = true;
            progressWindows = 0;
            for (QWidget* other : QApplication::topLevelWidgets()) {
                if (auto* progress = qobject_cast<QProgressDialog*>(other)) {
                    ++progressWindows;
                    for (QTimer* timer : progress->findChildren<QTimer*>()) {
                        if (timer->isActive()) {
                            QSignalSpy due(timer, &QTimer::timeout);
                            timer->start(0);
                            due.wait(kWaitMs);
                        }
                    }
                }
            }
            progressShown = false;
            for (QWidget* other : QApplication::topLevelWidgets()) {
                progressShown = progressShown || (qobject_cast<QProgressDialog*>(other) && other->isVisible());
            }
            box->done(QMessageBox::No);
            return;
        }
    });
    watch.start();
    View()->Output().SetImagePathChooser([there](const QString&, const QString&) { return there; });
    QTimer::singleShot(0, [this] { Trigger(ID_SAVE_AS_IMAGE); });
    mainLoop.exec();
    watch.stop();
    ASSERT_TRUE(asked);
    EXPECT_GE(progressWindows, 1);
    EXPECT_FALSE(progressShown);
    EXPECT_FALSE(View()->Output().IsMakingOutput());
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    EXPECT_EQ(image.readAll(), QByteArray("before"));
}

// A zoom typed into the zoom box while a field is being edited: Return
// zooms (the page's controls are laid out anew), and the Tab that then
// leaves the box must not reach the field that was active before it.
TEST_F(ApplicationRoundTrip, AZoomTypedWhileAFieldIsEditedLeavesNoStaleField)
{
    const QString path = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(path);
    ASSERT_TRUE(WaitOpen());
    Type(QStringLiteral("employeeName"), QStringLiteral("Ana"), false);

    QComboBox* zoom = Frame().Bars().GetZoomBar()->GetZoomCombo();
    zoom->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoom->hasFocus(); }, kWaitMs));
    zoom->lineEdit()->selectAll();
    QTest::keyClicks(zoom->lineEdit(), QStringLiteral("75"));
    QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(View()->GetNavigator().GetZoom(), 0.75);
    const CTextControl* name = Field(QStringLiteral("employeeName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetDisplayText(), QStringLiteral("Ana"));
    CloseDocumentDiscardingChanges();
}

// The question before closing a changed form offers Cancel: Escape and the
// box's close button keep the window, the typed value and the file as they
// were, whether the form's window or the program is being closed; closing
// again asks again, and No then closes without writing.
TEST_F(ApplicationRoundTrip, EscapeOrTheBoxCloseButtonAtTheCloseQuestionKeepsTheForm)
{
    const QString path = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(path);
    ASSERT_TRUE(WaitOpen());
    const auto fileBytes = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    Type(QStringLiteral("days"), QStringLiteral("7"));

    const struct {
        const char* name;
        bool escape; // else the box's close button
        bool program; // the main window closes, else the form's window
    } rounds[] = {{"Escape, window", true, false}, {"close button, window", false, false},
        {"Escape, program", true, true}, {"close button, program", false, true}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        QStringList asked;
        m_answerBox = [&](QMessageBox& box) {
            asked.append(box.text());
            // A person presses the key where the focus is, in the box.
            EXPECT_TRUE(QTest::qWaitFor([&box] { return box.isAncestorOf(QApplication::focusWidget()); }, kWaitMs));
            if (round.escape) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            } else {
                box.close();
            }
            // Escape clicks its button with a delay: the box stays up a moment.
            EXPECT_TRUE(QTest::qWaitFor([&box] { return !box.isVisible(); }, kWaitMs));
            return true;
        };
        if (round.program) {
            Frame().close();
        } else {
            Trigger(ID_FILE_CLOSE);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, kWaitMs));
        QTest::qWait(100);
        m_answerBox = nullptr;
        EXPECT_EQ(asked, QStringList {LoadString(IDS_SAVE_FORM_CHANGES)});
        EXPECT_TRUE(Frame().isVisible());
        ASSERT_NE(Document(), nullptr);
        EXPECT_EQ(Frame().GetMdiArea()->subWindowList().size(), 1);
        EXPECT_EQ(Value(QStringLiteral("days")), QStringLiteral("7"));
        EXPECT_EQ(fileBytes(), before);
    }

    m_answerBox = [](QMessageBox& box) {
        box.button(QMessageBox::No)->click();
        return true;
    };
    CloseDocument();
    m_answerBox = nullptr;
    EXPECT_EQ(fileBytes(), before);
}

// Ending on a termination signal asks nothing and writes nothing: with a
// changed form and the Save As dialog open, the dialog closes as by Cancel,
// no save question is shown, and the window closes with the package as it
// was on disk; the log says that its changes were discarded.
TEST_F(ApplicationRoundTrip, EndingOnASignalAsksNothingAndLeavesThePackage)
{
    const QString path = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(path);
    ASSERT_TRUE(WaitOpen());
    const auto fileBytes = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    Type(QStringLiteral("days"), QStringLiteral("7"));
    ASSERT_TRUE(Document()->IsModified());
    // The note the watcher writes should the window's thread be stuck names
    // the package too.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return termination::GetDiscardNote().find(path.toStdString() + " are discarded") != std::string::npos; },
        kWaitMs))
        << termination::GetDiscardNote();

    bool ended = false;
    int fileDialogs = 0;
    m_answerDialog = [&](QDialog& dialog) {
        if (qobject_cast<CFileDialogX*>(&dialog) && fileDialogs++ == 0) {
            // The signal comes while the dialog waits for the person.
            m_app->EndOnSignal([&ended] { ended = true; });
        }
        return true; // left for the ending to close
    };
    testing::internal::CaptureStderr();
    QTimer::singleShot(0, [this] { Trigger(ID_FILE_SAVE_AS); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, kWaitMs));
    m_answerDialog = nullptr;
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_app->GetDocTemplate()->GetDocuments().empty(); }, kWaitMs));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the unsaved changes of " + path.toStdString() + " are discarded"), std::string::npos) << log;
    // Said once: the watcher says it no more.
    EXPECT_EQ(termination::GetDiscardNote(), "");
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(m_dialogs.isEmpty()) << m_dialogs.join(u'|').toStdString();
}

// A termination signal during a save of a large register does not wait for
// the save: the save stops at its next turn, the package stays as it was on
// disk with no temporary file beside it, and the window closes.
TEST_F(ApplicationRoundTrip, EndingOnASignalDuringASaveAbandonsIt)
{
    const QString path = m_dir.filePath(QStringLiteral("vehicles.pxtp"));
    StartOnVehicleRegistration(path);
    CPXTDocument* document = Document();
    ASSERT_NE(document, nullptr);
    MakeRecordsLarge(*document->GetFormData());
    const auto fileBytes = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    // The package and what a save would leave beside it.
    const QStringList beside {QStringLiteral("vehicles*")};
    const QStringList filesBefore = QDir(m_dir.path()).entryList(beside, QDir::Files | QDir::Hidden);
    bool inSave = false;
    bool ended = false;
    QTimer::singleShot(0, &m_dialogWatch, [&] {
        inSave = Frame().IsMakingOutput();
        m_app->EndOnSignal([&ended] { ended = true; });
    });
    testing::internal::CaptureStderr();
    Trigger(ID_FILE_SAVE);
    // The save returned at its first turn after the signal.
    EXPECT_TRUE(inSave);
    EXPECT_FALSE(Frame().IsMakingOutput());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, kWaitMs));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(beside, QDir::Files | QDir::Hidden), filesBefore);
}

// A termination signal during an export of a large register ends it at its
// next turn: the file that was there stays whole, no half file and no
// temporary file is left beside it, and the window closes.
TEST_F(ApplicationRoundTrip, EndingOnASignalDuringAnExportLeavesTheFileThatWasThere)
{
    StartOnSampleCopy(m_dir.filePath(QStringLiteral("loans.pxtp")), QStringLiteral("loan-register.pxtp"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Document() && View() && View()->GetPage(); }, kWaitMs));
    // Six records of long values: the export takes turns.
    CFormData& data = *Document()->GetFormData();
    while (data.GetInstanceCount() < 6) {
        data.AddInstance(std::make_unique<CInstance>(Document()->GetForm()));
    }
    data.SelectInstanceAt(1); // a whole record is shown
    MakeRecordsLarge(data);
    const QString exported = m_dir.filePath(QStringLiteral("export.xml"));
    const QByteArray before = "<the export of yesterday/>";
    {
        QFile file(exported);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    const auto fileBytes = [&exported] {
        QFile file(exported);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QStringList beside {QStringLiteral("export*")};
    const QStringList filesBefore = QDir(m_dir.path()).entryList(beside, QDir::Files | QDir::Hidden);
    m_answerDialog = [&](QDialog& dialog) {
        auto* files = qobject_cast<CFileDialogX*>(&dialog);
        auto* name = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name) {
            return false;
        }
        files->selectFile(exported);
        name->setText(QFileInfo(exported).fileName());
        static_cast<QDialog*>(files)->accept();
        return true;
    };
    // The file dialog asks before it replaces the file: Yes.
    QStringList asked;
    Answer(asked);
    // The signal is heard in the export's first turn, once the file dialog
    // and its question are gone (the export's own progress window may
    // show), where the program hears it: in the turn's watch, which each
    // turn of held work asks. A turn comes at every step of the export, so
    // that it comes however fast the machine writes the records.
    m_app->GetHost().SetDataFileTurn(std::chrono::milliseconds::zero());
    bool inExport = false;
    bool ended = false;
    int turns = 0;
    SetTurnWatch([&] {
        ++turns;
        QWidget* modal = QApplication::activeModalWidget();
        if (!inExport && Frame().IsMakingOutput() && (!modal || qobject_cast<QProgressDialog*>(modal))) {
            inExport = true;
            m_app->EndOnSignal([&ended] { ended = true; });
        }
    });
    const auto noTurnWatch = qScopeGuard([] { SetTurnWatch(nullptr); });
    testing::internal::CaptureStderr();
    Trigger(ID_EXPORT_DATA);
    SetTurnWatch(nullptr);
    EXPECT_TRUE(inExport) << turns << " turns";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, kWaitMs));
    testing::internal::GetCapturedStderr();
    m_answerDialog = nullptr;
    m_answerBox = nullptr;
    EXPECT_EQ(asked.size(), 1) << asked.join(u'|').toStdString();
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(beside, QDir::Files | QDir::Hidden), filesBefore);
}

// Text typed and not yet committed is among the changes an end on a signal
// discards, and the end does not commit it: the record's data does not
// change on the way out, so the form's checks and calculations (a
// stranger's, which may run long) do not run again.
TEST_F(ApplicationRoundTrip, EndingOnASignalNamesTypingWithoutCommittingIt)
{
    const QString path = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(path);
    ASSERT_TRUE(WaitOpen());
    Type(QStringLiteral("days"), QStringLiteral("7"), false);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return termination::GetDiscardNote().find(path.toStdString() + " are discarded") != std::string::npos; },
        kWaitMs))
        << termination::GetDiscardNote();
    struct Changes final : IFormDataObserver {
        int count = 0;
        void OnDataChanged(const DataChange&) override { ++count; }
    } changes;
    ASSERT_NE(Document()->GetFormData(), nullptr);
    CFormData* data = Document()->GetFormData();
    data->AddObserver(&changes);
    bool ended = false;
    testing::internal::CaptureStderr();
    m_app->EndOnSignal([&ended] { ended = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, kWaitMs));
    // The data document goes with the document, and its observers with it.
    if (!QTest::qWaitFor([this] { return m_app->GetDocTemplate()->GetDocuments().empty(); }, kWaitMs)) {
        ADD_FAILURE() << "the document stayed";
        data->RemoveObserver(&changes);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the unsaved changes of " + path.toStdString() + " are discarded"), std::string::npos) << log;
    EXPECT_EQ(changes.count, 0);
}

// A termination signal, or a close of the main window from the window
// system, while a picture decodes on the picture pool ends the program
// without waiting for the decode: the window closes with the decode held
// (here by the test, as a long decode would be), the decode is told to stop
// (its cancel flag), and what the program does after its event loop
// (picturepool::CancelAll) finds it ended, the pool's threads free to be
// joined. A decode that does not stop when told (one long step) is not
// waited for past the pool's limit: CancelAll says so, and the program
// ends without it.
TEST_F(ApplicationRoundTrip, AnEndingDuringAPictureDecodeDoesNotWaitForIt)
{
    // The gallery sample with a picture large enough to be decoded in the
    // background in place of its logo.
    const QString source = QStringLiteral(TESS_SOURCE_DIR "/../../samples/control-gallery");
    const QString folder = m_dir.filePath(QStringLiteral("gallery"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/pictures")));
    for (const QString& name : QDir(source).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(source + u'/' + name, folder + u'/' + name));
    }
    QImage large(QSize(2400, 2000), QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    ASSERT_GE(qint64(large.width()) * large.height(), CImageControl::kBackgroundPixels);
    ASSERT_TRUE(large.save(folder + QStringLiteral("/pictures/logo.png"), "PNG"));
    const QString package = m_dir.filePath(QStringLiteral("gallery.pxtp"));
    const tesstest::RunResult packed
        = tesstest::RunProgram({TESS_PXTP_PROGRAM, "pack", folder.toStdString(), package.toStdString()});
    ASSERT_TRUE(packed.Ok()) << packed.err;

    struct Hold {
        std::mutex lock;
        bool held = false;
        bool letGo = false;
        bool ended = false;
        bool sawCancel = false;
    };
    struct Case {
        const char* what;
        bool signal;
        bool stopsWhenTold;
    };
    const Case cases[] = {
        {"a signal", true, true},
        {"a close from the window system", false, true},
        {"a signal, the decode in one long step", true, false},
        {"a close, the decode in one long step", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!m_app) {
            m_app = std::make_unique<CPXTApp>(
                std::make_unique<CShellSettings>(m_dir.filePath(QStringLiteral("settings.ini"))));
            m_app->RegisterPackageDocument();
        }
        auto hold = std::make_shared<Hold>();
        CImageControl::SetBackgroundDecodeHold([hold, stops = c.stopsWhenTold](const std::atomic<bool>& cancel) {
            std::unique_lock lock(hold->lock);
            hold->held = true;
            // Until the test lets it go; a decode that stops when told
            // looks at its cancel flag as a decoder's step does.
            while (!hold->letGo && !(stops && cancel.load())) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                lock.lock();
            }
            hold->sawCancel = cancel.load();
            hold->ended = true;
        });
        const auto noHold = qScopeGuard([] { CImageControl::SetBackgroundDecodeHold(nullptr); });
        const auto isHeld = [&hold] {
            const std::lock_guard lock(hold->lock);
            return hold->held && !hold->ended;
        };
        m_app->InitInstance(package, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
        ASSERT_TRUE(QTest::qWaitFor(isHeld, kWaitMs));

        if (c.signal) {
            bool ended = false;
            m_app->EndOnSignal([&ended] { ended = true; });
            EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, kWaitMs));
        } else {
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                Frame().windowHandle());
        }
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Frame().isVisible(); }, kWaitMs));
        EXPECT_TRUE(m_app->GetDocTemplate()->GetDocuments().empty());
        if (!c.stopsWhenTold) {
            // The window went while the decode was still under way.
            EXPECT_TRUE(isHeld());
        }
        // What the program does once its event loop has returned.
        EXPECT_EQ(picturepool::CancelAll(), c.stopsWhenTold);
        {
            const std::lock_guard lock(hold->lock);
            EXPECT_EQ(hold->ended, c.stopsWhenTold);
            hold->letGo = true;
        }
        picturepool::WaitForDone();
        const std::lock_guard lock(hold->lock);
        EXPECT_TRUE(hold->sawCancel);
        m_app.reset();
    }
    m_app = std::make_unique<CPXTApp>(std::make_unique<CShellSettings>(m_dir.filePath(QStringLiteral("settings.ini"))));
    m_app->RegisterPackageDocument();
}

// The membership form reads a date of birth typed with a two-digit year in
// the last century from its border year on: "1.2.90" is 1990, not 2090; a
// year below the border stays in this century.
TEST_F(ApplicationRoundTrip, TheMembershipFormReadsTwoDigitBirthYearsByItsCenturyBorder)
{
    m_answerDialog = [](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>();
        if (!edit || edit->echoMode() != QLineEdit::Password) {
            return false;
        }
        edit->setText(QStringLiteral("sample-pass"));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return true;
    };
    const QString path = m_dir.filePath(QStringLiteral("membership.pxtp"));
    StartOnSampleCopy(path, QStringLiteral("membership-protected.pxtp"));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return Document() && View() && View()->GetPage() && Field(QStringLiteral("birthDate")); }, kWaitMs));
    m_answerDialog = nullptr;

    const struct {
        const char* typed;
        const char* stored;
        const char* shown;
    } cases[] = {{"1.2.90", "01.02.1990", "01.02.1990"}, {"1.2.05", "01.02.2005", "01.02.2005"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(QStringLiteral("birthDate"), QString::fromLatin1(c.typed));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Value(QStringLiteral("birthDate")).startsWith(QString::fromLatin1(c.stored)); }, kWaitMs))
            << Value(QStringLiteral("birthDate")).toStdString();
        EXPECT_EQ(Field(QStringLiteral("birthDate"))->GetDisplayText(), QString::fromLatin1(c.shown));
    }

    // The form saves only without errors, and its name is mandatory.
    Type(QStringLiteral("memberName"), QStringLiteral("Ada Lovelace"));
    CloseDocumentDiscardingChanges();
}

// A screen reader's "activate" on a bar button arrives over the
// accessibility bus, past the input the save's turns hold back: during a
// save it meets a disabled button, and the record it would delete stays in
// the register and in the package saved. After the save the button works
// again.
TEST_F(ApplicationRoundTrip, AReadersActionDuringASaveDoesNotReachTheDocument)
{
    const QString path = m_dir.filePath(QStringLiteral("vehicles.pxtp"));
    StartOnVehicleRegistration(path);
    CPXTDocument* document = Document();
    ASSERT_NE(document, nullptr);
    CFormData* data = document->GetFormData();
    const int records = data->GetInstanceCount();
    ASSERT_GE(records, 2);
    MakeRecordsLarge(*data);
    ASSERT_NE(RecordBox(), nullptr); // the Record bar shown
    QAction* remove = Frame().GetCommandAction(ID_RECORD_DELETE);
    auto* button = qobject_cast<QToolButton*>(Frame().Bars().GetRecordBar()->widgetForAction(remove));
    ASSERT_NE(button, nullptr);
    Frame().UpdateCommandUI();
    ASSERT_TRUE(button->isEnabled());

    bool inSave = false;
    bool enabledInSave = true;
    QTimer::singleShot(0, &m_dialogWatch, [&] {
        inSave = Frame().IsMakingOutput();
        enabledInSave = button->isEnabled();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->actionInterface(), nullptr);
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    });
    Trigger(ID_FILE_SAVE);
    EXPECT_TRUE(inSave);
    EXPECT_FALSE(enabledInSave);
    EXPECT_EQ(data->GetInstanceCount(), records);
    EXPECT_FALSE(document->IsPackageModified());
    EXPECT_FALSE(document->IsModified());
    // The bar's button is taken again.
    Frame().UpdateCommandUI();
    EXPECT_TRUE(button->isEnabled());
    CloseDocument();

    QByteArray xml;
    ASSERT_NO_FATAL_FAILURE(ReadSavedData(path, xml));
    EXPECT_EQ(xml.count("<instance>"), records);
}

// A save that runs long enough to give the window its turns says so in the
// status bar's notice, over what the bar said of the last save (here a
// refusal): nobody reads "Not saved" while a save goes well. Once it has
// ended, the notice says what came of it. The turns are the ones a person
// gets.
TEST_F(ApplicationRoundTrip, ASaveUnderWaySaysSoOverTheLastSavesNotice)
{
    const QString path = m_dir.filePath(QStringLiteral("vehicles.pxtp"));
    StartOnVehicleRegistration(path);
    CPXTDocument* document = Document();
    ASSERT_NE(document, nullptr);
    const std::chrono::milliseconds personsTurn = m_app->GetHost().SavingTurn();
    ASSERT_GT(personsTurn.count(), 0);
    MakeRecordsLarge(*document->GetFormData(), SaveTurns::AsAPersonGetsThem);
    ASSERT_EQ(m_app->GetHost().SavingTurn(), personsTurn);
    auto* notice = Frame().findChild<CStatusNotice*>();
    ASSERT_NE(notice, nullptr);
    Frame().Voice().TellNotice(CStatusNotice::SaveText(path, false));
    ASSERT_EQ(notice->text(), CStatusNotice::SaveText(path, false));
    QString noticeInSave;
    QTimer::singleShot(0, &m_dialogWatch, [&] { noticeInSave = notice->isHidden() ? QString() : notice->text(); });
    Trigger(ID_FILE_SAVE);
    EXPECT_FALSE(document->IsPackageModified());
    EXPECT_EQ(noticeInSave, CStatusNotice::SavingText());
    EXPECT_TRUE(Frame().statusBar()->currentMessage().isEmpty()) << Frame().statusBar()->currentMessage().toStdString();
    EXPECT_EQ(notice->text(), CStatusNotice::SaveText(path, true));
    CloseDocument();
}

// Within a save's turns a screen reader's toggle of a form's check box and
// the search window's Search button (pressed through its reader action; the
// window stays open through a save) arrive past the input the turns hold
// back and past the command gate: both are refused there. The box stays as
// the register holds it, the record shown stays record 1, nothing is left
// changed and the package keeps the box's value; after the save both work.
TEST_F(ApplicationRoundTrip, AReadersToggleAndASearchInASavesTurnChangeNoRecord)
{
    const QString path = m_dir.filePath(QStringLiteral("vehicles.pxtp"));
    StartOnVehicleRegistration(path);
    CPXTDocument* document = Document();
    ASSERT_NE(document, nullptr);
    CFormData* data = document->GetFormData();
    MakeRecordsLarge(*data);
    const QString electric = QStringLiteral("electric");
    auto* box = dynamic_cast<CCheckBoxControl*>(static_cast<CControl*>(View()->FindControlByName(electric)));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetWindow(), nullptr);
    ASSERT_EQ(Value(electric), QStringLiteral("true"));
    ASSERT_EQ(box->GetCheck(), 1);
    CSearchDlg* search = Frame().GetSearchDialog();
    Trigger(ID_TOGGLE_SEARCH);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->isVisible(); }, kWaitMs));
    search->Edit()->setText(QStringLiteral("OC-XY")); // record 2's plate
    const auto act = [](QWidget* widget, const QString& action) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->actionInterface(), nullptr);
        ASSERT_TRUE(node->actionInterface()->actionNames().contains(action));
        node->actionInterface()->doAction(action);
    };

    bool inSave = false;
    QTimer::singleShot(0, &m_dialogWatch, [&] {
        inSave = Frame().IsMakingOutput();
        act(box->GetWindow(), QAccessibleActionInterface::toggleAction());
        act(search->SearchButton(), QAccessibleActionInterface::pressAction());
        // The button's click comes a moment after the action: within this
        // turn still.
        QTest::qWait(400);
    });
    Trigger(ID_FILE_SAVE);
    EXPECT_TRUE(inSave);
    EXPECT_EQ(box->GetCheck(), 1);
    EXPECT_EQ(Value(electric), QStringLiteral("true"));
    EXPECT_EQ(data->GetCurrentInstanceIndex(), 1);
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(document->IsPackageModified());

    // After the save the search and the box are taken again.
    act(search->SearchButton(), QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return data->GetCurrentInstanceIndex() == 2; }, kWaitMs));
    auto* shown = dynamic_cast<CCheckBoxControl*>(static_cast<CControl*>(View()->FindControlByName(electric)));
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetCheck(), 0);
    act(shown->GetWindow(), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(shown->GetCheck(), 1);
    EXPECT_TRUE(document->IsModified());
    CloseDocumentDiscardingChanges();

    QByteArray xml;
    ASSERT_NO_FATAL_FAILURE(ReadSavedData(path, xml));
    EXPECT_EQ(xml.count("<element id=\"electric\">true</element>"), 1) << xml.left(2000).toStdString();
    EXPECT_EQ(xml.count("<element id=\"electric\">false</element>"), 1);
}

// The leave request as a register (multiInstanceMode) of `count` records,
// each under a key of its own with an employee name of `letters` letters
// (the name's length limit taken off), packed at path.
void PackLongLeaveRegister(const QString& folder, const QString& path, int count, int letters)
{
    const std::string pxtp = TESS_PXTP_PROGRAM;
    const tesstest::RunResult unpacked
        = tesstest::RunProgram({pxtp, "unpack", TESS_SAMPLE_DIR "/leave-request.pxtp", folder.toStdString()});
    ASSERT_TRUE(unpacked.Ok()) << unpacked.err;
    const auto rewrite = [](const QString& file, const std::function<void(QByteArray&)>& change) {
        QFile member(file);
        ASSERT_TRUE(member.open(QIODevice::ReadOnly));
        QByteArray text = member.readAll();
        member.close();
        change(text);
        ASSERT_TRUE(member.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(member.write(text), text.size());
    };
    rewrite(folder + QStringLiteral("/form.pxt"), [](QByteArray& form) {
        ASSERT_TRUE(form.contains("<max-length>60</max-length>"));
        form.replace("<max-length>60</max-length>", "");
        form.replace("</info>", "<param name=\"multiInstanceMode\">true</param></info>");
    });
    rewrite(folder + QStringLiteral("/defaultData.xml"), [count, letters](QByteArray& text) {
        const qsizetype from = text.indexOf("<instance>");
        const qsizetype to = text.indexOf("</instance>") + qsizetype(std::strlen("</instance>"));
        ASSERT_TRUE(from > 0 && to > from);
        QByteArray record = text.mid(from, to - from);
        ASSERT_TRUE(record.contains("J\xC3\xBCrgen Wei\xC3\x9F"));
        record.replace("J\xC3\xBCrgen Wei\xC3\x9F", QByteArray(letters, 'n'));
        QByteArray records;
        for (int i = 0; i < count; ++i) {
            records += QByteArray(record).replace("A10234", "B" + QByteArray::number(10000 + i));
        }
        text.replace(from, to - from, records);
    });
    const tesstest::RunResult packed = tesstest::RunProgram({pxtp, "pack", folder.toStdString(), path.toStdString()});
    ASSERT_TRUE(packed.Ok()) << packed.err;
}

// A save the form's rule refuses on a register of long values tells the
// refusal once its work has ended: an invalid employee number typed and
// Ctrl+S, the box comes up while no save runs and no command is held back
// (within the save, the box's events painted the view and the save's turns
// ran inside that paint, and the program crashed). The program goes on, the
// typed number is still in its field, the file is as it was, and the
// number mended the save writes it.
TEST_F(ApplicationRoundTrip, ASaveRefusedOnARegisterOfLongValuesIsToldAfterItsWork)
{
    const QString path = m_dir.filePath(QStringLiteral("leave-register.pxtp"));
    PackLongLeaveRegister(m_dir.filePath(QStringLiteral("register")), path, 12, 2000000);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const auto fileBytes = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    m_app->InitInstance(path, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return Document() && View() && View()->GetPage() && Field(QStringLiteral("employeeId")); }, kWaitMs));
    ASSERT_EQ(Document()->GetFormData()->GetInstanceCount(), 12);

    struct Box {
        QString text;
        bool saving;
        bool commandsHeld;
    };
    std::vector<Box> boxes;
    m_answerBox = [&](QMessageBox& box) {
        boxes.push_back({box.text(), Frame().IsMakingOutput(), CCommandHold::Active()});
        box.accept();
        return true;
    };
    // Typed without leaving the field, saved by its key.
    Type(QStringLiteral("employeeId"), QStringLiteral("x1"), false);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    const QString refusal = LoadString(IDS_SAVE_ERRORS).section(u'\n', 0, 0);
    const auto refused = [&] {
        return std::any_of(boxes.begin(), boxes.end(), [&](const Box& box) { return box.text.startsWith(refusal); });
    };
    ASSERT_TRUE(QTest::qWaitFor(refused, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Frame().IsMakingOutput(); }, kWaitMs));
    QTest::qWait(50);
    m_answerBox = nullptr;
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.text.toStdString());
        EXPECT_FALSE(box.saving);
        EXPECT_FALSE(box.commandsHeld);
    }
    EXPECT_EQ(
        std::count_if(boxes.begin(), boxes.end(), [&](const Box& box) { return box.text.startsWith(refusal); }), 1);
    // Nothing typed is lost, and the file is as it was.
    ASSERT_NE(Field(QStringLiteral("employeeId")), nullptr);
    EXPECT_EQ(Field(QStringLiteral("employeeId"))->GetDisplayText(), QStringLiteral("x1"));
    EXPECT_TRUE(Document()->IsModified());
    EXPECT_EQ(fileBytes(), before);

    // Mended, the save writes the number.
    Type(QStringLiteral("employeeId"), QStringLiteral("C12345"));
    Trigger(ID_FILE_SAVE);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return !Document()->IsModified() && !Document()->IsPackageModified(); }, kWaitMs));
    CloseDocument();
    QByteArray xml;
    ASSERT_NO_FATAL_FAILURE(ReadSavedData(path, xml));
    EXPECT_EQ(xml.count("<instance>"), 12);
    EXPECT_TRUE(xml.contains(">C12345<"));
}

// A package handed over by a second start while another is being read
// waits for the reading's end, then opens: opened within the reading's turn
// it took the reading's progress window away, and the reading went on with
// none. The second start has its answer at once. Packages that waited open
// one at a time, the window's events running between them (they opened in
// one go, the window gone for seconds).
TEST_F(ApplicationRoundTrip, APackageHandedOverDuringAReadingOpensAfterIt)
{
    constexpr int kLargeRecords = 60000;
    const QString large = m_dir.filePath(QStringLiteral("large.pxtp"));
    const QString folder = m_dir.filePath(QStringLiteral("large"));
    const std::string pxtp = TESS_PXTP_PROGRAM;
    const tesstest::RunResult unpacked
        = tesstest::RunProgram({pxtp, "unpack", TESS_SAMPLE_DIR "/leave-request.pxtp", folder.toStdString()});
    ASSERT_TRUE(unpacked.Ok()) << unpacked.err;
    {
        // Sixty thousand records (each under a key of its own): a small
        // package whose reading takes a while and gives the window turns.
        QFile member(folder + QStringLiteral("/defaultData.xml"));
        ASSERT_TRUE(member.open(QIODevice::ReadOnly));
        QByteArray text = member.readAll();
        member.close();
        const qsizetype from = text.indexOf("<instance>");
        const qsizetype to = text.indexOf("</instance>") + qsizetype(std::strlen("</instance>"));
        ASSERT_TRUE(from > 0 && to > from);
        const QByteArray record = text.mid(from, to - from);
        ASSERT_TRUE(record.contains("A10234"));
        QByteArray records;
        for (int i = 0; i < kLargeRecords; ++i) {
            records += QByteArray(record).replace("A10234", "B" + QByteArray::number(100000 + i));
        }
        text.replace(from, to - from, records);
        ASSERT_TRUE(member.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(member.write(text), text.size());
    }
    const tesstest::RunResult packed = tesstest::RunProgram({pxtp, "pack", folder.toStdString(), large.toStdString()});
    ASSERT_TRUE(packed.Ok()) << packed.err;
    const QString second = m_dir.filePath(QStringLiteral("second.pxtp"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_SAMPLE_DIR "/leave-request.pxtp"), second));
    QStringList waiting;
    for (const char* name : {"third.pxtp", "fourth.pxtp", "fifth.pxtp"}) {
        waiting.append(m_dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_SAMPLE_DIR "/leave-request.pxtp"), waiting.back()));
    }
    // The number of open packages at every pass of the window's event loop:
    // a timer of no interval is due at every pass, and a pass activates no
    // timer started within it, so it runs in each pass before an opening
    // that waited for a timer of its own (however late a loaded machine
    // lets the passes come).
    std::vector<qsizetype> counts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &m_dialogWatch, [&] {
        const qsizetype open = m_app->GetDocTemplate() ? qsizetype(m_app->GetDocTemplate()->GetDocuments().size()) : 0;
        if (counts.empty() || counts.back() != open) {
            counts.push_back(open);
        }
    });
    watch.start(0);

    auto server = std::make_unique<CInstanceServer>();
    CInstanceServer* const handOver = server.get();
    const QString socketPath = m_dir.filePath(QStringLiteral("hand-over"));
    ASSERT_TRUE(server->Listen(socketPath));
    bool takenWhileReading = false;
    QObject::connect(server.get(), &CInstanceServer::raiseRequested, &m_dialogWatch,
        [&] { takenWhileReading = Frame().IsMakingOutput(); });
    // In the reading's first turn a second start hands the other package
    // over; the reading's later turns take the message.
    bool turnWhileReading = false;
    std::atomic<int> answer {-1};
    std::thread start;
    const auto joined = qScopeGuard([&start] {
        if (start.joinable()) {
            start.join();
        }
    });
    QTimer::singleShot(0, &m_dialogWatch, [&] {
        turnWhileReading = Frame().IsMakingOutput();
        for (const QString& path : waiting) {
            emit handOver->openRequested(path, QString());
        }
        std::atomic<bool> written {false};
        start = std::thread([&answer, &written, socketPath, second] {
            QLocalSocket socket;
            socket.connectToServer(socketPath);
            bool answered = socket.waitForConnected(kWaitMs);
            socket.write(handover::EncodeMessage(second));
            answered = answered && socket.waitForBytesWritten(kWaitMs);
            written = true;
            answered = answered && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(kWaitMs));
            answer = answered && socket.read(1) == "1" ? 1 : 0;
        });
        // The message is on its way before the reading goes on, so that a
        // fast machine's reading cannot end before the next turn takes it.
        QDeadlineTimer deadline(kWaitMs);
        while (!written && !deadline.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    m_app->InitInstance(large, std::move(server));
    ASSERT_TRUE(turnWhileReading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_app->GetDocTemplate()->GetDocuments().size() == 5; }, kWaitMs));
    start.join();
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(takenWhileReading);
    QTest::qWait(20);
    watch.stop();
    // Each opening after the reading was seen on its own.
    ASSERT_FALSE(counts.empty());
    for (size_t i = 1; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i], counts[i - 1] + 1) << i;
    }
    EXPECT_EQ(counts.back(), 5);
    int records = 0;
    for (CDocument* open : m_app->GetDocTemplate()->GetDocuments()) {
        auto* package = dynamic_cast<CPXTDocument*>(open);
        ASSERT_NE(package, nullptr);
        ASSERT_NE(package->GetFormData(), nullptr);
        records += package->GetFormData()->GetInstanceCount();
    }
    EXPECT_EQ(records, kLargeRecords + 4);
}

// A number typed into the instance box and ended with Return goes to that
// instance after one question about the changed instance: the box losing the
// focus to the question is not a second end of its editing (which stacked a
// second question on the first and switched to another window).
TEST_F(ApplicationRoundTrip, TheInstanceBoxAsksOnceBeforeGoingToTheTypedInstance)
{
    const QString path = m_dir.filePath(QStringLiteral("vehicle-registration.pxtp"));
    StartOnVehicleRegistration(path);
    QLineEdit* edit = RecordBox();
    ASSERT_NE(edit, nullptr);
    Type(QStringLiteral("make"), QStringLiteral("Kestrel Umbau"));

    QStringList asked;
    Answer(asked);
    EnterRecordNumber(*edit, QStringLiteral("2"));
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return Value(QStringLiteral("plate")) == QStringLiteral("OC-XY 77"); }, kWaitMs));
    QTest::qWait(300);
    m_answerBox = nullptr;
    EXPECT_EQ(asked, QStringList {LoadString(IDS_SAVE_CURRENT_INSTANCE)});
    ASSERT_NE(Document(), nullptr);
    EXPECT_EQ(Document()->GetPathName(), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(Document()->GetFormData()->GetCurrentInstanceIndex(), 2);

    Trigger(ID_RECORD_FIRST);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return Value(QStringLiteral("make")) == QStringLiteral("Kestrel Umbau"); }, kWaitMs));
    CloseDocumentDiscardingChanges();
}

// What is typed into a field and not yet left belongs to its record when
// another window of the program moves to another record (the search window,
// the record box): the question whether to keep the record's changes keeps
// it with Yes, as a record command does.
TEST_F(ApplicationRoundTrip, AMoveFromAnotherWindowKeepsWhatWasTypedInTheRecordLeft)
{
    const QString path = m_dir.filePath(QStringLiteral("vehicle-registration.pxtp"));
    StartOnVehicleRegistration(path);
    QLineEdit* edit = RecordBox();
    ASSERT_NE(edit, nullptr);
    CSearchDlg* search = Frame().GetSearchDialog();
    ASSERT_NE(search, nullptr);
    Trigger(ID_TOGGLE_SEARCH);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->isVisible(); }, kWaitMs));
    const struct {
        const char* way;
        std::function<void()> move;
    } ways[] = {
        {"the search window",
            [&] {
                search->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(search));
                search->Edit()->setText(QStringLiteral("OC-XY"));
                QTest::mouseClick(search->SearchButton(), Qt::LeftButton);
            }},
        {"the record box", [&] { EnterRecordNumber(*edit, QStringLiteral("2")); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        const QString typed = QStringLiteral("Kestrel ") + QString::fromUtf8(way.way);
        Type(QStringLiteral("make"), typed, false);
        QStringList asked;
        Answer(asked);
        way.move();
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return Document()->GetFormData()->GetCurrentInstanceIndex() == 2; }, kWaitMs));
        QTest::qWait(100);
        m_answerBox = nullptr;
        EXPECT_EQ(asked, QStringList {LoadString(IDS_SAVE_CURRENT_INSTANCE)});
        Trigger(ID_RECORD_FIRST);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Value(QStringLiteral("make")) == typed; }, kWaitMs))
            << Value(QStringLiteral("make")).toStdString();
    }
    CloseDocumentDiscardingChanges();
}

// A field with part of its text selected stays the active field when
// Ctrl+Right shows the next record; it shows that record's value as a field
// freshly entered does (the whole text selected), not the old selection
// over the new text, and what is typed replaces that value.
TEST_F(ApplicationRoundTrip, TheActiveFieldShowsTheNextRecordWithoutTheOldSelection)
{
    const QString path = m_dir.filePath(QStringLiteral("vehicle-registration.pxtp"));
    StartOnSampleCopy(path, QStringLiteral("vehicle-registration.pxtp"));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return Document() && View() && View()->GetPage() && Field(QStringLiteral("plate")); }, kWaitMs));
    Type(QStringLiteral("plate"), QString(), false); // entered, nothing typed
    CTextControl* plate = Field(QStringLiteral("plate"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_EQ(plate->Text().GetEditor().SelectionLength(), 2);
    Frame().UpdateCommandUI();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Document()->GetFormData()->GetCurrentInstanceIndex() == 2; }, kWaitMs));
    plate = Field(QStringLiteral("plate"));
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->GetEditText(), QStringLiteral("OC-XY 77"));
    EXPECT_EQ(View()->GetActiveControl(), static_cast<CControl*>(plate));
    const CTextEditor& editor = plate->Text().GetEditor();
    EXPECT_EQ(editor.SelectionStart(), 0);
    EXPECT_EQ(editor.SelectionLength(), 8);
    EXPECT_TRUE(editor.IsCaretShown());
    EXPECT_EQ(QApplication::focusWidget(), View())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("OC-Z 1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Value(QStringLiteral("plate")) == QStringLiteral("OC-Z 1"); }, kWaitMs))
        << Value(QStringLiteral("plate")).toStdString();

    // A move that asks first whether to keep the record's changes (typed,
    // not yet left; they are dropped here): once answered, the field on the
    // record shown takes the keys as well (the question had the keyboard
    // while the record was shown).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return View()->GetActiveControl() == Field(QStringLiteral("plate")); }, kWaitMs));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("OC-Q 9"));
    QStringList asked;
    Answer(asked, QMessageBox::No);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Document()->GetFormData()->GetCurrentInstanceIndex() == 1; }, kWaitMs))
        << asked.join(u'|').toStdString();
    m_answerBox = nullptr;
    EXPECT_EQ(asked, QStringList {LoadString(IDS_SAVE_CURRENT_INSTANCE)});
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == View(); }, kWaitMs));
    plate = Field(QStringLiteral("plate"));
    EXPECT_EQ(View()->GetActiveControl(), static_cast<CControl*>(plate));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("OC-R 3"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Value(QStringLiteral("plate")) == QStringLiteral("OC-R 3"); }, kWaitMs))
        << Value(QStringLiteral("plate")).toStdString();
    CloseDocumentDiscardingChanges();
}

// A record move whose question is cancelled (Escape) leaves the record shown
// and gives the keyboard back to the field it left: what is typed next goes
// there and is kept.
TEST_F(ApplicationRoundTrip, ACancelledRecordQuestionGivesTheKeyboardBackToTheField)
{
    StartOnVehicleRegistration(m_dir.filePath(QStringLiteral("vehicle-registration.pxtp")));
    Type(QStringLiteral("plate"), QStringLiteral("OC-Q 9"), false);
    const int shown = Document()->GetFormData()->GetCurrentInstanceIndex();
    QStringList asked;
    m_answerBox = [&asked](QMessageBox& box) {
        // Escape answers with the box's escape button, Cancel.
        asked.append(box.text());
        if (QAbstractButton* escape = box.escapeButton()) {
            escape->click();
        }
        return true;
    };
    Trigger(ID_RECORD_NEXT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty() && !QApplication::activeModalWidget(); }, kWaitMs));
    m_answerBox = nullptr;
    EXPECT_EQ(asked, QStringList {LoadString(IDS_SAVE_CURRENT_INSTANCE)});
    EXPECT_EQ(Document()->GetFormData()->GetCurrentInstanceIndex(), shown);
    CTextControl* plate = Field(QStringLiteral("plate"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == View() && View()->GetActiveControl() == plate; }, kWaitMs))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("OC-S 5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Value(QStringLiteral("plate")) == QStringLiteral("OC-S 5"); }, kWaitMs))
        << Value(QStringLiteral("plate")).toStdString();
    CloseDocumentDiscardingChanges();
}

namespace {

// What a reader is told has the focus, by name, in order and joined by
// "|" (an unnamed view as an empty name); forgets all that was recorded.
std::string FocusHeard(CAccessibilityRecorder& recorder)
{
    QStringList heard;
    for (const auto& event : recorder.TakeAll()) {
        if (event.type == QAccessible::Focus) {
            heard.append(event.name);
        }
    }
    return heard.join(u'|').toStdString();
}

// What a reader hears of the focus until `expected` has been heard (or the
// wait ends), and what the events already queued then add: the focus one
// expects and nothing else, whenever the machine lets it come.
std::string FocusHeardUntil(CAccessibilityRecorder& recorder, const QString& expected)
{
    const std::string wanted = expected.toStdString();
    std::string heard;
    const auto take = [&] {
        const std::string more = FocusHeard(recorder);
        if (!more.empty()) {
            heard += (heard.empty() ? "" : "|") + more;
        }
    };
    // Whether it came or not, what was heard tells.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            take();
            return heard == wanted || heard.ends_with("|" + wanted);
        },
        kWaitMs));
    QCoreApplication::processEvents();
    take();
    return heard;
}

} // namespace

// A move cancelled at the record question with Escape gives the keyboard
// back to the field being typed in, and a reader hears that field alone:
// nothing of the view that has the keyboard without a field as the box
// goes, before the field is entered again.
TEST_F(ApplicationRoundTrip, EscapeAtTheRecordQuestionIsHeardAsTheFieldAlone)
{
    StartOnVehicleRegistration(m_dir.filePath(QStringLiteral("vehicle-registration.pxtp")));
    Frame().activateWindow();
    if (!QTest::qWaitForWindowActive(&Frame())) {
        GTEST_SKIP() << "the platform activates no window";
    }
    Type(QStringLiteral("plate"), QStringLiteral("OC-Q 9"), false);
    CTextControl* plate = Field(QStringLiteral("plate"));
    ASSERT_NE(plate, nullptr);
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    bool asked = false;
    m_answerBox = [&](QMessageBox& box) {
        EXPECT_EQ(box.text(), LoadString(IDS_SAVE_CURRENT_INSTANCE));
        asked = true;
        recorder.Clear();
        QTest::keyClick(&box, Qt::Key_Escape);
        return true;
    };
    Trigger(ID_RECORD_NEXT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked && !QApplication::activeModalWidget(); }, kWaitMs));
    m_answerBox = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == View() && View()->GetActiveControl() == plate; }, kWaitMs));
    EXPECT_EQ(FocusHeardUntil(recorder, plate->Accessibility().name), plate->Accessibility().name.toStdString());
    CloseDocumentDiscardingChanges();
}

// A record shown while a field keeps the keyboard (its changes discarded,
// or a move whose changes are not kept) puts the record's value in the
// field, entered afresh: wholly selected, so that what is typed next
// replaces it. Nothing of the caret and selection the field had over the
// text before stays to cut the record's value apart.
TEST_F(ApplicationRoundTrip, AFieldThatKeepsTheKeyboardAsAnotherRecordIsShownIsEnteredAfresh)
{
    StartOnVehicleRegistration(m_dir.filePath(QStringLiteral("vehicle-registration.pxtp")));
    Frame().activateWindow();
    if (!QTest::qWaitForWindowActive(&Frame())) {
        GTEST_SKIP() << "the platform activates no window";
    }
    const struct {
        const char* what;
        int command;
        QMessageBox::StandardButton answer;
    } cases[] = {
        {"changes discarded", ID_RECORD_DISCARD_CHANGES, QMessageBox::Yes},
        {"the next record, the changes not kept", ID_RECORD_NEXT, QMessageBox::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Type(QStringLiteral("plate"), QStringLiteral("TYPED 123"), false);
        CTextControl* plate = Field(QStringLiteral("plate"));
        ASSERT_NE(plate, nullptr);
        // The first two letters selected, as a person does with the keys.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ShiftModifier);
        QStringList asked;
        Answer(asked, c.answer);
        Trigger(c.command);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty() && !QApplication::activeModalWidget(); }, kWaitMs));
        m_answerBox = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::focusWidget() == View() && View()->GetActiveControl() == plate; }, kWaitMs));
        const QString shown = Value(QStringLiteral("plate"));
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(plate->GetEditText(), shown) << plate->GetEditText().toStdString() << " / " << shown.toStdString();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("NEW 1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(Value(QStringLiteral("plate")), QStringLiteral("NEW 1"));
    }
    CloseDocumentDiscardingChanges();
}

// A protected package opened beside another: the other document's window
// is active again as the password question closes, while the package is
// still being read (the reading gives the window its turns). A reader
// hears the first field of the package opened alone, nothing of the field
// left in the other document.
TEST_F(ApplicationRoundTrip, APackageOpenedAfterItsPasswordIsHeardAloneNotTheDocumentLeft)
{
    StartOnSampleCopy(m_dir.filePath(QStringLiteral("leave-request.pxtp")));
    ASSERT_TRUE(WaitOpen());
    Frame().activateWindow();
    if (!QTest::qWaitForWindowActive(&Frame())) {
        GTEST_SKIP() << "the platform activates no window";
    }
    CPXTView* leaveView = View();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == leaveView && leaveView->GetActiveControl(); }, kWaitMs));
    const QString left = static_cast<CControl*>(leaveView->GetActiveControl())->Accessibility().name;
    const QString protectedPath = m_dir.filePath(QStringLiteral("membership.pxtp"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_SAMPLE_DIR "/membership-protected.pxtp"), protectedPath));

    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    bool backInTheWindow = false;
    m_answerDialog = [&](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>();
        if (!edit || edit->echoMode() != QLineEdit::Password) {
            return false;
        }
        EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, kWaitMs));
        edit->setText(QStringLiteral("sample-pass"));
        recorder.Clear();
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // The opening goes on: the main window is active again and its
        // events get turns before the package's document is made.
        Frame().activateWindow();
        backInTheWindow = QTest::qWaitFor([&] { return QApplication::focusWidget() == leaveView; }, kWaitMs);
        QTest::qWait(50);
        return true;
    };
    ASSERT_NE(Frame().OpenDocumentFile(protectedPath), nullptr);
    m_answerDialog = nullptr;
    EXPECT_TRUE(backInTheWindow);
    CPXTView* opened = View();
    ASSERT_NE(opened, leaveView);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == opened && opened->GetActiveControl(); }, kWaitMs));
    const QString first = static_cast<CControl*>(opened->GetActiveControl())->Accessibility().name;
    ASSERT_NE(first, left);
    // A reading slow enough to show its progress window is heard as that
    // window's Cancel before the field; nothing of the field left is heard.
    const QStringList heard = QString::fromStdString(FocusHeardUntil(recorder, first)).split(u'|');
    EXPECT_EQ(heard.last(), first) << heard.join(u'|').toStdString();
    EXPECT_FALSE(heard.contains(left)) << heard.join(u'|').toStdString();

    // An opening that fails (the question cancelled) leaves the keyboard
    // in the field left, which is heard once.
    Trigger(ID_FILE_CLOSE);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return View() == leaveView && QApplication::focusWidget() == leaveView; }, kWaitMs));
    QTest::qWait(100);
    m_answerDialog = [&](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>();
        if (!edit) {
            return false;
        }
        EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, kWaitMs));
        recorder.Clear();
        dialog.reject();
        Frame().activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == leaveView; }, kWaitMs));
        QTest::qWait(50);
        return true;
    };
    EXPECT_EQ(Frame().OpenDocumentFile(protectedPath), nullptr);
    m_answerDialog = nullptr;
    EXPECT_EQ(FocusHeardUntil(recorder, left), left.toStdString());
    EXPECT_EQ(View(), leaveView);
}

// Save as Image from a field: once the file dialog closes the keyboard and
// a reader come back to the field together, nothing heard before it: no
// window of the output's progress comes and goes at once. Should the output
// run longer than the window waits (a loaded machine), the window it shows
// is heard, and the field after it.
TEST_F(ApplicationRoundTrip, AfterSaveAsImageTheFieldIsHeardAlone)
{
    StartOnSampleCopy(m_dir.filePath(QStringLiteral("leave-request.pxtp")));
    ASSERT_TRUE(WaitOpen());
    Frame().activateWindow();
    if (!QTest::qWaitForWindowActive(&Frame())) {
        GTEST_SKIP() << "the platform activates no window";
    }
    Type(QStringLiteral("department"), QStringLiteral("Einkauf"), false);
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    Trigger(ID_SAVE_AS_IMAGE);
    QFileDialog* dialog = View()->Output().GetImagePathDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [dialog] { return QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()); },
        kWaitMs));
    recorder.Clear();
    // When a progress window shows, counted from the dialog's end.
    class CShownAfter final : public QObject {
    public:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched)) {
                shown.push_back(since.elapsed());
            }
            return false;
        }
        QElapsedTimer since;
        std::vector<qint64> shown;
    } progress;
    qApp->installEventFilter(&progress);
    progress.since.start();
    // The name offered (the package's, beside it) is taken.
    static_cast<QDialog*>(dialog)->accept();
    // The window system makes the main window active again.
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return View()->Output().GetImageExporter() && !View()->Output().GetImageExporter()->IsRunning(); },
        kWaitMs));
    // The page's controls are made anew after the output.
    CTextControl* department = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            department = Field(QStringLiteral("department"));
            return QApplication::focusWidget() == View() && department && View()->GetActiveControl() == department;
        },
        kWaitMs));
    QTest::qWait(100);
    qApp->removeEventFilter(&progress);
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("leave-request_1.png"))))
        << QDir(m_dir.path()).entryList(QDir::Files).join(u' ').toStdString();
    const std::string field = department->Accessibility().name.toStdString();
    const std::string heard = FocusHeard(recorder);
    for (const qint64 at : progress.shown) {
        EXPECT_GE(at, COutputProgressDialog::kShowAfter.count()) << "a progress window before its time";
    }
    if (progress.shown.empty()) {
        EXPECT_EQ(heard, field);
    } else {
        EXPECT_TRUE(heard.ends_with("|" + field)) << heard;
    }
    CloseDocumentDiscardingChanges();
}

// The opening of a package (its scripts) and the first draw of its page
// are two pieces of work: the window gets its turn between them (the window
// manager's ping answered, a close heard), and the page is drawn after it.
// They followed each other without one: what was posted meanwhile drew the
// page at once.
TEST_F(ApplicationRoundTrip, AnOpeningGivesTheWindowATurnBeforeItsPageIsDrawn)
{
    const QString leave = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(leave);
    ASSERT_TRUE(WaitOpen());
    const QString vehicle = m_dir.filePath(QStringLiteral("vehicle-registration.pxtp"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_SAMPLE_DIR "/vehicle-registration.pxtp"), vehicle));
    ASSERT_NE(Frame().OpenDocumentFile(vehicle), nullptr);
    CPXTView* view = View();
    ASSERT_NE(view, nullptr);
    // A draw asked for at once (as a paint that was waiting would be) draws
    // nothing before the turn, and the page after it.
    view->viewport()->grab();
    EXPECT_EQ(view->Canvas().GetRebuildCount(), 0);
    QTest::qWait(20);
    view->viewport()->grab();
    EXPECT_GT(view->Canvas().GetRebuildCount(), 0);
}

// Every road that shows a document's page (a package opened beside another,
// the Window menu's switch, the next window as Ctrl+Tab brings it) leaves
// the keyboard in that document's field last left, or its first field, and
// no check box of a page takes it on the way (Qt hides and shows the
// windows as they change their state).
TEST_F(ApplicationRoundTrip, ADocumentShownHasTheKeyboardInTheFieldLastLeftThere)
{
    const QString leave = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(leave);
    ASSERT_TRUE(WaitOpen());
    Type(QStringLiteral("department"), QStringLiteral("Einkauf"), false);
    CPXTView* leaveView = View();
    QStringList checkBoxes;
    const QMetaObject::Connection watch
        = QObject::connect(qApp, &QApplication::focusChanged, [&checkBoxes](QWidget*, QWidget* now) {
              if (qobject_cast<CControlWindow*>(now)) {
                  checkBoxes.append(now->accessibleName());
              }
          });
    const auto expectField = [&](CPXTView* view, const QString& name, const char* road) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return View() == view && QApplication::focusWidget() == view
                    && view->GetActiveControl() == static_cast<CControl*>(Field(name));
            },
            kWaitMs))
            << road << ": "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus")
            << " " << (View() && View()->GetActiveControl() ? View()->GetActiveControl()->GetName().toStdString() : "");
        EXPECT_TRUE(checkBoxes.isEmpty()) << road << ": " << checkBoxes.join(u',').toStdString();
        checkBoxes.clear();
    };

    const QString vehicle = m_dir.filePath(QStringLiteral("vehicle-registration.pxtp"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_SAMPLE_DIR "/vehicle-registration.pxtp"), vehicle));
    ASSERT_NE(Frame().OpenDocumentFile(vehicle), nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return View() && View()->GetPage() && Field(QStringLiteral("make")); }, kWaitMs));
    CPXTView* vehicleView = View();
    ASSERT_NE(vehicleView, leaveView);
    const auto* first = dynamic_cast<CControl*>(vehicleView->GetPage()->EndControlInTabOrder(false));
    ASSERT_NE(first, nullptr);
    expectField(vehicleView, first->GetName(), "opened beside");
    Type(QStringLiteral("make"), QStringLiteral("Kestrel"), false);

    QMdiArea& area = *Frame().GetMdiArea();
    area.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(leaveView->parentWidget()));
    expectField(leaveView, QStringLiteral("department"), "Window menu");
    area.activateNextSubWindow();
    expectField(vehicleView, QStringLiteral("make"), "next window");
    area.activateNextSubWindow();
    expectField(leaveView, QStringLiteral("department"), "next window again");
    QObject::disconnect(watch);
    m_answerBox = [](QMessageBox& box) {
        QAbstractButton* no = box.button(QMessageBox::No);
        if (no) {
            no->click();
        }
        return no != nullptr;
    };
    Trigger(ID_FILE_CLOSE_ALL);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_app->GetDocTemplate()->GetDocuments().empty(); }, kWaitMs));
    m_answerBox = nullptr;
}

// The save dialog's password choice reaches the saved package, as the
// package tool reads it back: ticked on a plain package the program asks for
// a new password twice and the file opens only with it; a protected package
// comes with the box ticked and keeps its password; unticked, the file opens
// without one.
TEST_F(ApplicationRoundTrip, SaveAsWritesThePasswordChosenInTheFileDialog)
{
    struct Case {
        const char* sample;
        const char* openWith; // the sample's password, if it has one
        bool startsTicked;
        bool tick;
        const char* savedWith; // the password the saved file needs
    } const cases[] = {
        {"leave-request.pxtp", nullptr, false, true, "n3w-Secret"},
        {"leave-request.pxtp", nullptr, false, false, nullptr},
        {"membership-protected.pxtp", "sample-pass", true, true, "sample-pass"},
        {"membership-protected.pxtp", "sample-pass", true, false, nullptr},
    };
    const std::string pxtp = TESS_PXTP_PROGRAM;
    bool started = false;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + (c.tick ? " ticked" : " unticked"));
        ++round;
        const QString source = m_dir.filePath(QStringLiteral("source-%1.pxtp").arg(round));
        const QString target = m_dir.filePath(QStringLiteral("saved-%1.pxtp").arg(round));
        int fileDialogs = 0;
        QStringList passwordsAsked;
        std::optional<bool> shownTicked;
        m_answerDialog = [&](QDialog& dialog) {
            if (auto* files = qobject_cast<CFileDialogX*>(&dialog)) {
                ++fileDialogs;
                shownTicked = files->PasswordBox()->isVisible() ? std::optional<bool>(files->m_password) : std::nullopt;
                if (files->PasswordBox()->isChecked() != c.tick) {
                    QTest::mouseClick(
                        files->PasswordBox(), Qt::LeftButton, {}, QPoint(4, files->PasswordBox()->height() / 2));
                }
                // The name the dialog came with is selected in its list once
                // the folder has been read, and a selection there wins over
                // the typed name: selectFile clears it, and the name is typed
                // into the name box even where selectFile leaves that box
                // alone (while it has the keyboard focus).
                files->selectFile(target);
                auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!name) {
                    return false;
                }
                name->setText(QFileInfo(target).fileName());
                static_cast<QDialog*>(files)->accept(); // as its Save button does
                return true;
            }
            auto* edit = dialog.findChild<QLineEdit*>();
            if (edit && edit->echoMode() == QLineEdit::Password) {
                const QString prompt = dialog.findChild<QLabel*>() ? dialog.findChild<QLabel*>()->text() : QString();
                passwordsAsked.append(prompt);
                edit->setText(QString::fromUtf8(c.openWith && passwordsAsked.size() == 1 ? c.openWith : c.savedWith));
                dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                return true;
            }
            return false;
        };
        ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_SAMPLE_DIR "/") + QString::fromUtf8(c.sample), source));
        ASSERT_TRUE(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        if (!started) {
            m_app->InitInstance(source, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
            started = true;
        } else {
            Frame().OpenDocumentFile(source);
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return Document() && View() && View()->GetPage(); }, kWaitMs));
        EXPECT_EQ(passwordsAsked.size(), c.openWith ? 1 : 0);
        passwordsAsked.clear();
        if (c.openWith) {
            // The membership form saves only without errors: its name is
            // mandatory.
            Type(QStringLiteral("memberName"), QStringLiteral("Ada Lovelace"));
        }

        Trigger(ID_FILE_SAVE_AS);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(target); }, kWaitMs));
        EXPECT_EQ(fileDialogs, 1);
        EXPECT_EQ(shownTicked, std::optional<bool>(c.startsTicked));
        // A new password is asked for twice; a kept one not at all.
        EXPECT_EQ(passwordsAsked.size(), c.tick && !c.openWith ? 2 : 0) << passwordsAsked.join(u'|').toStdString();

        const auto plain = tesstest::RunProgram({pxtp, "verify", QFile::encodeName(target).toStdString()});
        if (c.savedWith) {
            EXPECT_FALSE(plain.Ok()) << "opens without a password";
            const auto keyed = tesstest::RunProgram(
                {pxtp, "verify", QFile::encodeName(target).toStdString(), "--password", c.savedWith});
            EXPECT_TRUE(keyed.Ok()) << keyed.err;
            const auto wrong = tesstest::RunProgram(
                {pxtp, "verify", QFile::encodeName(target).toStdString(), "--password", "not-it"});
            EXPECT_FALSE(wrong.Ok());
        } else {
            EXPECT_TRUE(plain.Ok()) << plain.err;
        }
        CloseDocument();
    }
    m_answerDialog = nullptr;
}

// The status bar shows which instance of how many and which visible page of
// how many the active package shows, and nothing once no package is open.
TEST_F(ApplicationRoundTrip, StatusPanesShowInstanceAndPage)
{
    const QString sample = QStringLiteral("vehicle-registration.pxtp");
    StartOnSampleCopy(m_dir.filePath(sample), sample);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Document() && View() && View()->GetPage(); }, kWaitMs));
    QLabel* instance = Frame().GetStatusPane(ID_INDICATOR_INSTANCE);
    QLabel* page = Frame().GetStatusPane(ID_INDICATOR_PAGE);
    Frame().UpdateCommandUI();
    EXPECT_EQ(instance->text(), QStringLiteral("Instance 1 of 2    "));
    EXPECT_EQ(page->text(), QStringLiteral("Page 1 of 1     "));
    EXPECT_TRUE(instance->isEnabled());
    EXPECT_TRUE(page->isEnabled());

    Trigger(ID_RECORD_NEXT);
    Frame().UpdateCommandUI();
    EXPECT_EQ(instance->text(), QStringLiteral("Instance 2 of 2    "));

    // A language switch retitles them at once.
    const QString pinned = LanguageFolder();
    const auto restore = qScopeGuard([&pinned] { SetLanguageFolder(pinned); });
    SetLanguageFolder(DataFolder());
    Trigger(ID_LANGUAGE_ENGLISH);
    Trigger(ID_LANGUAGE_GERMAN);
    EXPECT_EQ(instance->text(), QStringLiteral("Instanz 2 von 2    "));
    EXPECT_EQ(page->text(), QStringLiteral("Seite 1 von 1     "));
    Trigger(ID_LANGUAGE_ENGLISH);
    EXPECT_EQ(instance->text(), QStringLiteral("Instance 2 of 2    "));

    CloseDocument();
    Frame().UpdateCommandUI();
    EXPECT_TRUE(instance->text().isEmpty());
    EXPECT_TRUE(page->text().isEmpty());
    EXPECT_FALSE(instance->isEnabled());
    EXPECT_FALSE(page->isEnabled());
}

// The Record bar follows the active document's records: Ctrl+Down goes to
// the last instance and the box shows it; a number typed into the box is
// taken as a value and moves there (one above the count: to the last).
// The Actions bar offers no attachments for a form that forbids them.
TEST_F(ApplicationRoundTrip, InstanceBoxFollowsTheRecordsAndMovesToATypedNumber)
{
    const QString sample = QStringLiteral("vehicle-registration.pxtp");
    StartOnSampleCopy(m_dir.filePath(sample), sample);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Document() && View() && View()->GetPage(); }, kWaitMs));
    // A first start: the bar shows for a form with records by itself.
    EXPECT_TRUE(Frame().Bars().GetRecordBar()->isVisible());
    CInstanceEdit* box = Frame().Bars().GetRecordBar()->GetInstanceEdit();
    const QLabel* count = Frame().Bars().GetRecordBar()->GetCountLabel();
    const auto shown = [&] { return box->text() + u' ' + count->text(); };
    const auto current = [this] { return Document()->GetFormData()->GetCurrentInstanceIndex(); };
    std::vector<int> actions;
    for (QAction* action : Frame().Bars().GetActionsBar()->actions()) {
        actions.push_back(CommandIdOf(action));
    }
    EXPECT_EQ(actions, std::vector<int>({ID_UPLOAD_PACKAGE, ID_SEND_MAIL, ID_ENCODE_PACKAGE}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, kWaitMs));
    EXPECT_EQ(shown(), QStringLiteral("1 /2"));
    EXPECT_FALSE(box->isReadOnly());

    View()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == View(); }, kWaitMs));
    Frame().UpdateCommandUI();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(shown(), QStringLiteral("2 /2"));

    const struct {
        const char* typed;
        int instance;
        const char* shown;
    } typed[] = {{"1", 1, "1 /2"}, {"7", 2, "2 /2"}, {"0", 1, "1 /2"}, {"", 1, "1 /2"}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.typed);
        box->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, kWaitMs));
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, QString::fromLatin1(t.typed));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(current(), t.instance);
        EXPECT_EQ(shown(), QString::fromLatin1(t.shown));
    }
}

// The Record bar of a form with records goes with the last document: the
// frame looks as it does without a document at the start, and the next form
// with records shows the bar again.
TEST_F(ApplicationRoundTrip, TheRecordBarGoesWithTheLastDocument)
{
    const QString path = m_dir.filePath(QStringLiteral("vehicle-registration.pxtp"));
    const auto shown = [this] { return Document() && View() && View()->GetPage(); };
    StartOnVehicleRegistration(path);
    const auto* bar = Frame().Bars().GetRecordBar();
    EXPECT_TRUE(bar->isVisible());
    CloseDocument();
    EXPECT_FALSE(bar->isVisible());
    Frame().UpdateCommandUI();
    EXPECT_TRUE(Frame().GetCommandAction(ID_VIEW_RECORD_BAR)->isEnabled());
    ASSERT_NE(Frame().OpenDocumentFile(path), nullptr);
    ASSERT_TRUE(QTest::qWaitFor(shown, kWaitMs));
    EXPECT_TRUE(bar->isVisible());
}

// The search window opens with Ctrl+F and from the Record menu, whose entry
// shows it open; a search makes the instance holding the text current and
// gives the keyboard to the field that edits the value, while the window
// stays open above the frame; the menu entry closes it, and so does the
// close of the last document.
TEST_F(ApplicationRoundTrip, SearchWindowOpensByKeyAndMenuAndFocusesTheField)
{
    CSearchDlg* search = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartAndShowSearch(Qt::CTRL | Qt::Key_F, search));
    QAction* toggle = Frame().GetCommandAction(ID_TOGGLE_SEARCH);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(std::any_of(toggle->associatedObjects().cbegin(), toggle->associatedObjects().cend(),
        [](QObject* object) { return qobject_cast<QMenu*>(object) != nullptr; }));
    Frame().UpdateCommandUI();
    EXPECT_TRUE(toggle->isChecked());

    const QString plate = QStringLiteral("plate");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Another field had the keyboard before the search window took it.
        Type(QStringLiteral("make"), QString(), false);
        search->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(search));
        search->Edit()->setText(QStringLiteral("OC-XY"));
        QTest::mouseClick(search->SearchButton(), Qt::LeftButton);
        EXPECT_EQ(Document()->GetFormData()->GetCurrentInstanceIndex(), 2);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return View() && View()->GetActiveControl() == static_cast<CControl*>(View()->FindControlByName(plate));
            },
            kWaitMs));
        // The keyboard: the frame's window is the active one again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &Frame(); }, kWaitMs))
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
        EXPECT_EQ(QApplication::focusWidget(), View());
        EXPECT_TRUE(search->isVisible());
        // Only the field found shows a caret.
        EXPECT_FALSE(Field(QStringLiteral("make"))->Text().GetEditor().IsCaretShown());
    }

    Trigger(ID_TOGGLE_SEARCH);
    EXPECT_FALSE(search->isVisible());
    Frame().UpdateCommandUI();
    EXPECT_FALSE(toggle->isChecked());

    // The window goes with the last document: it would search nothing, and
    // its command needs a document.
    Trigger(ID_TOGGLE_SEARCH);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->isVisible(); }, kWaitMs));
    CloseDocument();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !search->isVisible(); }, kWaitMs));
}

// Ctrl+F with the search window open brings it to the front with its text
// selected, from the frame as in the window itself: what is typed next
// replaces the search text, and the record's field keeps its value.
TEST_F(ApplicationRoundTrip, CtrlFBringsTheOpenSearchWindowForwardWithItsTextSelected)
{
    CSearchDlg* search = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartAndShowSearch(Qt::CTRL | Qt::Key_F, search));
    ASSERT_TRUE(QTest::qWaitForWindowActive(search));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == search->Edit(); }, kWaitMs));
    QTest::keyClicks(search->Edit(), QStringLiteral("OC-XY"));
    ASSERT_EQ(search->Edit()->text(), QStringLiteral("OC-XY"));
    const QString make = Value(QStringLiteral("make"));

    for (const bool fromFrame : {true, false}) {
        SCOPED_TRACE(fromFrame ? "from the frame" : "in the window");
        if (fromFrame) {
            // The keyboard in a field of the record.
            Frame().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
            Type(QStringLiteral("make"), make, false);
            Frame().UpdateCommandUI();
        } else {
            search->Edit()->deselect();
            search->Edit()->end(false);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitForWindowActive(search));
        EXPECT_TRUE(search->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == search->Edit(); }, kWaitMs));
        EXPECT_EQ(search->Edit()->selectedText(), QStringLiteral("OC-XY"));
    }
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("P100"));
    EXPECT_EQ(search->Edit()->text(), QStringLiteral("P100"));
    EXPECT_EQ(Field(QStringLiteral("make"))->Text().GetText(), make);
    EXPECT_EQ(Value(QStringLiteral("make")), make);

    // The menu entry still closes the window.
    Trigger(ID_TOGGLE_SEARCH);
    EXPECT_FALSE(search->isVisible());
    CloseDocumentDiscardingChanges();
}

// F3 searches on with the search window's text from the record shown,
// wherever the keyboard is (after a hit, in the field found), round to the
// first record; Return in the window closed and opened again goes on as
// well. Without a text F3 brings the window up.
TEST_F(ApplicationRoundTrip, F3SearchesOnFromTheRecordShown)
{
    CSearchDlg* search = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartAndShowSearch(QKeyCombination(Qt::Key_F3), search));
    EXPECT_EQ(Document()->GetFormData()->GetCurrentInstanceIndex(), 1);

    // "OC-" is in both records' plates.
    search->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(search));
    search->Edit()->setText(QStringLiteral("OC-"));
    QTest::keyClick(search->Edit(), Qt::Key_Return);
    std::vector<int> reached {Document()->GetFormData()->GetCurrentInstanceIndex()};
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &Frame(); }, kWaitMs));
        ASSERT_EQ(QApplication::focusWidget(), View());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
        reached.push_back(Document()->GetFormData()->GetCurrentInstanceIndex());
    }
    Trigger(ID_TOGGLE_SEARCH);
    ASSERT_FALSE(search->isVisible());
    Trigger(ID_TOGGLE_SEARCH);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->isVisible(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowActive(search));
    QTest::keyClick(search->Edit(), Qt::Key_Return);
    reached.push_back(Document()->GetFormData()->GetCurrentInstanceIndex());
    EXPECT_EQ(reached, (std::vector<int> {1, 2, 1, 2}));
    EXPECT_FALSE(Document()->IsModified());
    CloseDocument();
}

// Each F3 hit and Datensatz > Neu are heard as the field that has the
// keyboard in the record shown, once.
TEST_F(ApplicationRoundTrip, AFieldReachedByF3OrANewRecordIsHeardOnce)
{
    StartOnVehicleRegistration(m_dir.filePath(QStringLiteral("vehicle-registration.pxtp")));
    CSearchDlg* search = Frame().GetSearchDialog();
    ASSERT_NE(search, nullptr);
    Frame().activateWindow();
    if (!QTest::qWaitForWindowActive(&Frame())) {
        GTEST_SKIP() << "the platform activates no window";
    }
    View()->setFocus();
    search->Edit()->setText(QStringLiteral("OC-"));
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &Frame(); }, kWaitMs));
        recorder.Clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
        const QString plate = Field(QStringLiteral("plate"))->Accessibility().name;
        EXPECT_EQ(FocusHeardUntil(recorder, plate), plate.toStdString());
    }
    recorder.Clear();
    Trigger(ID_RECORD_NEW);
    QTest::qWait(300);
    CTextControl* active = dynamic_cast<CTextControl*>(View()->GetActiveControl());
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(FocusHeard(recorder), active->Accessibility().name.toStdString());
    CloseDocumentDiscardingChanges();
}

// The last document closed leaves the keyboard with the main window, which
// a reader hears under its own title, not under the closed file's name.
TEST_F(ApplicationRoundTrip, TheLastDocumentClosedIsHeardAsTheMainWindowWithoutItsName)
{
    const QString sample = QStringLiteral("vehicle-registration.pxtp");
    StartOnVehicleRegistration(m_dir.filePath(sample));
    Frame().activateWindow();
    if (!QTest::qWaitForWindowActive(&Frame())) {
        GTEST_SKIP() << "the platform activates no window";
    }
    View()->setFocus();
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return m_app->GetDocTemplate()->GetDocuments().empty() && Frame().GetMdiArea()->subWindowList().isEmpty();
        },
        kWaitMs));
    QTest::qWait(100);
    // A reader names the window as it last heard it named: its new title
    // is told before its focus.
    QStringList told;
    const QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(&Frame());
    for (const auto& event : recorder.TakeAll()) {
        if (event.target == frame && event.type == QAccessible::NameChanged) {
            told.append(QStringLiteral("name ") + event.name);
        } else if (event.type == QAccessible::Focus) {
            told.append(QStringLiteral("focus ") + event.name);
        }
    }
    EXPECT_EQ(
        told.join(u'|').toStdString(), QStringLiteral("name %1|focus %1").arg(Frame().windowTitle()).toStdString());
    EXPECT_FALSE(Frame().windowTitle().contains(sample));
}

// The enable and check rules of the commands, through the program's own
// frame and documents, over the states a person meets: a package as opened,
// the same package modified, no package at all, and a multi-instance
// package. The leave request forbids uploading and the vehicle registration
// importing and exporting data: those commands are greyed there.
TEST_F(ApplicationRoundTrip, CommandStatesFollowTheDocument)
{
    enum State { kOpened, kModified, kNone, kMultiInstance };
    constexpr int kAny = -1;
    const struct {
        int id;
        State state;
        bool enabled;
        int checked; // 0 or 1, or kAny
    } rows[] = {
        // Always there: opening, settings, help, the web site, the bars.
        {ID_OPEN_PACKAGE, kNone, true, kAny},
        {ID_SETTINGS, kNone, true, kAny},
        {ID_HELP_FINDER, kNone, true, kAny},
        {ID_WEB_SITE, kNone, true, kAny},
        {ID_APP_ABOUT, kNone, true, kAny},
        {ID_FILE_PRINT_SETUP, kNone, true, kAny},
        {ID_VIEW_FILE_BAR, kNone, true, 1},
        {ID_VIEW_RECORD_BAR, kNone, true, 0},
        // The Record bar: hidden, its toggle off, for a form that is not
        // multi-instance.
        {ID_VIEW_RECORD_BAR, kOpened, false, 0},
        {ID_VIEW_RECORD_BAR, kMultiInstance, true, kAny},
        {ID_VIEW_STATUS_BAR, kNone, true, 1},
        {ID_VIEW_HIGHLIGHT_BAR, kNone, true, 1},
        // The user-interface languages: German chosen at a first start,
        // French never offered, Dutch only with its file (the tests have
        // none).
        {ID_LANGUAGE_ENGLISH, kNone, true, 0},
        {ID_LANGUAGE_GERMAN, kNone, true, 1},
        {ID_LANGUAGE_FRENCH, kNone, false, 0},
        {ID_LANGUAGE_DUTCH, kNone, false, 0},
        // Without a package nothing of a package or a view.
        {ID_FILE_CLOSE, kNone, false, kAny},
        {ID_FILE_CLOSE_ALL, kNone, false, kAny},
        {ID_FILE_SAVE, kNone, false, kAny},
        {ID_FILE_SAVE_AS, kNone, false, kAny},
        {ID_FILE_PRINT, kNone, false, kAny},
        {ID_WINDOW_CASCADE, kNone, false, kAny},
        {ID_WINDOW_TILE, kNone, false, kAny},
        {ID_FORM_PROPERTIES, kNone, false, kAny},
        {ID_HIGHLIGHT_FIELDS, kNone, false, kAny},
        {ID_HIGHLIGHT_MANDATORY, kNone, false, kAny},
        {ID_SHOW_ERRORS_IN_WINDOW, kNone, false, kAny},
        {ID_RECORD_NEW, kNone, false, kAny},
        {ID_IMPORT_DATA, kNone, false, kAny},
        {ID_UPLOAD_PACKAGE, kNone, false, kAny},
        // A package as opened: saved as it is, nothing to discard.
        {ID_FILE_CLOSE, kOpened, true, kAny},
        {ID_FILE_CLOSE_ALL, kOpened, true, kAny},
        {ID_FILE_SAVE, kOpened, true, kAny},
        {ID_FILE_SAVE_AS, kOpened, true, kAny},
        {ID_WINDOW_CASCADE, kOpened, true, kAny},
        {ID_FORM_PROPERTIES, kOpened, true, kAny},
        {ID_HIGHLIGHT_FIELDS, kOpened, true, 1},
        {ID_SHOW_ERRORS_IN_WINDOW, kOpened, true, kAny},
        {ID_IMPORT_DATA, kOpened, true, kAny},
        {ID_EXPORT_DATA, kOpened, true, kAny},
        {ID_RECORD_SAVE, kOpened, false, kAny},
        {ID_RECORD_DISCARD_CHANGES, kOpened, false, kAny},
        {ID_RECORD_NEW, kOpened, false, kAny}, // one instance only
        {ID_RECORD_NEXT, kOpened, false, kAny},
        {ID_REMOVE_PASSWORD, kOpened, false, kAny}, // no password
        {ID_UPLOAD_PACKAGE, kOpened, false, kAny}, // forbidden
        {ID_SAVE_AND_UPLOAD, kOpened, false, kAny}, // forbidden
        {ID_LANGUAGE_GERMAN, kOpened, true, 1},
        {ID_FILE_PRINT_SETUP, kOpened, true, kAny}, // printing permitted
        {ID_FILE_PRINT, kOpened, true, kAny}, // and the form names its print event
        {ID_FILE_PRINT, kMultiInstance, true, kAny},
        // Modified: the record can be saved and its changes discarded.
        {ID_RECORD_SAVE, kModified, true, kAny},
        {ID_RECORD_DISCARD_CHANGES, kModified, true, kAny},
        {ID_FILE_SAVE, kModified, true, kAny},
        {ID_UPLOAD_PACKAGE, kModified, false, kAny},
        // A multi-instance package at its first of two instances.
        {ID_RECORD_NEW, kMultiInstance, true, kAny},
        {ID_RECORD_NEXT, kMultiInstance, true, kAny},
        {ID_RECORD_LAST, kMultiInstance, true, kAny},
        {ID_RECORD_PREVIOUS, kMultiInstance, false, kAny},
        {ID_RECORD_FIRST, kMultiInstance, false, kAny},
        {ID_RECORD_DELETE, kMultiInstance, true, kAny},
        {ID_UPLOAD_PACKAGE, kMultiInstance, true, kAny},
        {ID_SAVE_AND_UPLOAD, kMultiInstance, true, kAny},
        {ID_IMPORT_DATA, kMultiInstance, false, kAny}, // forbidden
        {ID_EXPORT_DATA, kMultiInstance, false, kAny}, // forbidden
        {ID_FILE_SAVE, kMultiInstance, true, kAny},
    };
    const auto expectRows = [&](State state) {
        Frame().UpdateCommandUI();
        for (const auto& row : rows) {
            if (row.state != state) {
                continue;
            }
            const QAction* action = Frame().GetCommandAction(row.id);
            ASSERT_NE(action, nullptr) << row.id;
            EXPECT_EQ(action->isEnabled(), row.enabled) << "command " << row.id << " in state " << state;
            if (row.checked != kAny) {
                EXPECT_EQ(action->isChecked(), row.checked == 1) << "command " << row.id << " in state " << state;
            }
        }
    };

    const QString leave = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(leave);
    ASSERT_TRUE(WaitOpen());
    expectRows(kOpened);
    Type(QStringLiteral("days"), QStringLiteral("4"));
    ASSERT_TRUE(Document()->IsModified());
    expectRows(kModified);
    Trigger(ID_FILE_SAVE);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Document()->IsModified(); }, kWaitMs));
    CloseDocument();
    expectRows(kNone);

    const QString vehicle = m_dir.filePath(QStringLiteral("vehicle-registration.pxtp"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_SAMPLE_DIR "/vehicle-registration.pxtp"), vehicle));
    ASSERT_TRUE(QFile::setPermissions(vehicle, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_NE(Frame().OpenDocumentFile(vehicle), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Document() && View() && View()->GetPage(); }, kWaitMs));
    expectRows(kMultiInstance);
}

// File > Setup Printer runs the printer dialog on the application's
// printer, the one File > Print and the print jobs print on, owned by the
// main window.
TEST_F(ApplicationRoundTrip, SetupPrinterChoosesTheApplicationsPrinter)
{
    m_app->InitInstance(QString(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    CShellPrintUi& ui = m_app->GetPrintUi();
    const QString pdf = m_dir.filePath(QStringLiteral("chosen.pdf"));
    int shown = 0;
    bool confirm = false;
    ui.SetPrinterDialogRunner([&](QPrinter& printer, QWidget* owner) {
        ++shown;
        EXPECT_EQ(owner, &Frame());
        EXPECT_EQ(&printer, &ui.Printer());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return confirm;
    });
    Trigger(ID_FILE_PRINT_SETUP);
    EXPECT_EQ(shown, 1);
    confirm = true;
    Trigger(ID_FILE_PRINT_SETUP);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(ui.Printer().outputFileName(), pdf);
}

// Setup Printer chooses the printer of a package that may print: it is
// greyed for a package that permits neither "print" nor "printLocal". Its
// dialog's confirming button does not say "Print": it prints nothing.
TEST_F(ApplicationRoundTrip, SetupPrinterNeedsPrintingPermittedAndPrintsNothing)
{
    m_app->InitInstance(QString(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    const struct {
        QStringList permissions;
        bool enabled;
    } cases[] = {
        {{QStringLiteral("save")}, false},
        {{QStringLiteral("save"), QStringLiteral("printLocal")}, true},
        {{QStringLiteral("print")}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.permissions.join(u',').toStdString());
        const QString folder = m_dir.filePath(QStringLiteral("permissions %1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString package = PackLeaveRequest(folder, folder + QStringLiteral("/setup.pxtp"), 1, c.permissions);
        ASSERT_FALSE(package.isEmpty());
        ASSERT_NE(Frame().OpenDocumentFile(package), nullptr);
        ASSERT_TRUE(WaitOpen());
        Frame().UpdateCommandUI();
        EXPECT_EQ(Frame().GetCommandAction(ID_FILE_PRINT_SETUP)->isEnabled(), c.enabled);
        CloseDocument();
    }

    // The dialog itself, on the application's printer.
    QPrinter& printer = m_app->GetPrintUi().Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath(QStringLiteral("setup.pdf")));
    QStringList confirming;
    m_answerDialog = [&confirming](QDialog& dialog) {
        if (!qobject_cast<QPrintDialog*>(&dialog)) {
            return false;
        }
        for (QDialogButtonBox* buttons : dialog.findChildren<QDialogButtonBox*>()) {
            for (QAbstractButton* button : buttons->buttons()) {
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isVisible()) {
                    confirming.append(button->text());
                }
            }
        }
        dialog.reject();
        return true;
    };
    Trigger(ID_FILE_PRINT_SETUP);
    m_answerDialog = nullptr;
    ASSERT_EQ(confirming.size(), 1);
    EXPECT_EQ(confirming[0], QCoreApplication::translate("CShellPrintUi", "OK"));
    EXPECT_FALSE(confirming[0].remove(u'&').contains(QStringLiteral("Print"), Qt::CaseInsensitive));
}

// A date field whose mask is not day first shows the stored date by its
// mask. Showing the dates, the focus passing through their fields and a
// save keep them as the package holds them (without a time); a date typed
// is stored day first with its time.
TEST_F(ApplicationRoundTrip, AYearFirstDateSurvivesOpenShowAndSave)
{
    const QString path = m_dir.filePath(QStringLiteral("leave-request.pxtp"));
    StartOnSampleCopy(path);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(WaitOpen());
        const CTextControl* lastDay = Field(QStringLiteral("lastDay"));
        ASSERT_NE(lastDay, nullptr);
        EXPECT_EQ(lastDay->GetDisplayText(), QStringLiteral("2026-08-14"));
        // Stored day first as the package holds them, whatever the mask.
        EXPECT_EQ(Value(QStringLiteral("lastDay")), QStringLiteral("14.08.2026"));
        EXPECT_EQ(Value(QStringLiteral("firstDay")), QStringLiteral("03.08.2026"));
        EXPECT_FALSE(Document()->IsModified());
        // The focus passing through both fields changes nothing.
        Type(QStringLiteral("firstDay"), QString());
        Type(QStringLiteral("lastDay"), QString());
        EXPECT_EQ(Value(QStringLiteral("firstDay")), QStringLiteral("03.08.2026"));
        EXPECT_EQ(Value(QStringLiteral("lastDay")), QStringLiteral("14.08.2026"));
        EXPECT_FALSE(Document()->IsModified());
        // A change elsewhere, so that the save writes the data again.
        Type(QStringLiteral("days"), round == 0 ? QStringLiteral("9") : QStringLiteral("10"));
        Trigger(ID_FILE_SAVE);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Document()->IsModified(); }, kWaitMs));
        CloseDocument();
        ASSERT_NE(Frame().OpenDocumentFile(path), nullptr);
    }
    ASSERT_TRUE(WaitOpen());
    EXPECT_EQ(Value(QStringLiteral("lastDay")), QStringLiteral("14.08.2026"));
    EXPECT_EQ(Field(QStringLiteral("lastDay"))->GetDisplayText(), QStringLiteral("2026-08-14"));
    // A date typed is stored day first with its time.
    Type(QStringLiteral("lastDay"), QStringLiteral("2026-08-21"));
    EXPECT_EQ(Value(QStringLiteral("lastDay")), QStringLiteral("21.08.2026 00:00:00"));
    EXPECT_TRUE(Document()->IsModified());
    CloseDocumentDiscardingChanges();
}

} // namespace

namespace {

// Whether each bar of the main window is shown: its tool bars, menu bar and
// status bar.
std::vector<std::pair<QString, bool>> BarsShown(CPXTMainFrame& frame)
{
    std::vector<std::pair<QString, bool>> shown;
    for (QToolBar* bar : frame.findChildren<QToolBar*>()) {
        shown.emplace_back(bar->objectName() + bar->windowTitle(), bar->isVisible());
    }
    shown.emplace_back(QStringLiteral("menu"), frame.menuBar()->isVisible());
    shown.emplace_back(QStringLiteral("status"), frame.statusBar()->isVisible());
    return shown;
}

// Writes a small file of the test (a print-job description).
bool WriteWhole(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Waits in a running event loop (so that it goes idle between events, which
// is when print jobs start) until the condition holds or the time is up.
bool WaitInEventLoop(const std::function<bool()>& condition, int ms)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            loop.quit();
        }
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start(20);
    loop.exec();
    return condition();
}

} // namespace

// A print job given from outside for a package that permits it, in a
// folder and under a name with blanks ("%20" included, which once made the
// job's key miss its document): the bars go while the job waits and prints,
// the pages are printed unattended on the application's printer (a PDF file
// here), the bars come back as they were and the form closes as the job
// says. The printer the job's page names is not installed: told once for
// the whole job.
TEST_F(ApplicationRoundTrip, AnOutsidePrintJobPrintsUnattendedAndClosesTheForm)
{
    const QString folder = m_dir.filePath(QStringLiteral("print jobs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray job = "CloseForm=true\r\nOpenMinimized=false\r\nPageBegin\r\nPageNumber=1\r\n"
                           "Printer=No Such Printer\r\nPageEnd\r\nPageBegin\r\nPageNumber=2\r\n"
                           "Printer=No Such Printer\r\nPageEnd\r\n";
    const QString description = folder + QStringLiteral("/two pages.pjd");
    ASSERT_TRUE(WriteWhole(description, job));
    const QString package = PackLeaveRequest(folder, folder + QStringLiteral("/leave%20request copy.pxtp"), 2,
        {QStringLiteral("print"), QStringLiteral("allowExternPJD")});
    ASSERT_FALSE(package.isEmpty());
    QPrinter& printer = m_app->GetPrintUi().Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = folder + QStringLiteral("/printed copy.pdf");
    printer.setOutputFileName(pdf);
    int printerMessages = 0;
    m_answerBox = [&printerMessages](QMessageBox& box) {
        if (box.text() != LoadString(IDS_PRINT_PRINTER_NOT_CHOSEN)) {
            return false;
        }
        ++printerMessages;
        box.accept();
        return true;
    };

    m_app->InitInstance(QString(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    // One bar hidden by hand stays hidden afterwards.
    const QList<QToolBar*> toolBars = Frame().findChildren<QToolBar*>();
    ASSERT_GE(toolBars.size(), 2);
    toolBars.front()->hide();
    const auto before = BarsShown(Frame());
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const auto& bar) { return bar.second; }));

    ASSERT_TRUE(m_app->OpenPackage(package, description));
    // Registered: the bars are gone until the job has run.
    for (const auto& [name, shown] : BarsShown(Frame())) {
        EXPECT_FALSE(shown) << name.toStdString();
    }
    EXPECT_EQ(m_app->GetPrintJobs().GetCount(), 1);
    ASSERT_TRUE(WaitInEventLoop([this] { return m_app->GetDocTemplate()->GetDocuments().empty(); }, kWaitMs));
    EXPECT_FALSE(m_app->GetPrintJobs().IsRunning());
    EXPECT_EQ(m_app->GetPrintJobs().GetCount(), 0);
    EXPECT_EQ(BarsShown(Frame()), before);
    EXPECT_EQ(printerMessages, 1);
    // Each page is a print run of its own; the last one is in the file.
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_EQ(PdfPages(pdf), 1);
}

// A package that brings its own print job ("default.pjd") does not open,
// prints nothing and closes nothing, whatever the job asks: a package never
// prints itself. A job given from outside for it is not run either, and
// the user is told.
TEST_F(ApplicationRoundTrip, APackageThatBringsItsOwnPrintJobDoesNotOpen)
{
    const QString folder = m_dir.filePath(QStringLiteral("own job"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray job = "CloseApp=true\r\nOpenMinimized=false\r\nPageBegin\r\nPageNumber=1\r\n"
                           "Copies=999\r\nPageEnd\r\n";
    const QString package = PackLeaveRequest(folder, folder + QStringLiteral("/prints itself.pxtp"), 1,
        {QStringLiteral("print"), QStringLiteral("allowExternPJD")}, {{QStringLiteral("default.pjd"), job}});
    ASSERT_FALSE(package.isEmpty());
    const QString description = folder + QStringLiteral("/outside.pjd");
    ASSERT_TRUE(WriteWhole(description, "CloseForm=true\n"));
    QPrinter& printer = m_app->GetPrintUi().Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = folder + QStringLiteral("/printed.pdf");
    printer.setOutputFileName(pdf);
    QStringList told;
    m_answerBox = [&told](QMessageBox& box) {
        told.append(box.text());
        box.accept();
        return true;
    };
    m_app->InitInstance(QString(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));

    EXPECT_EQ(Frame().OpenDocumentFile(package), nullptr);
    const QString ownJob = FormatString(IDS_PACKAGE_OWN_PRINT_JOB, {package, QStringLiteral("default.pjd")});
    EXPECT_EQ(told, QStringList {ownJob});
    told.clear();
    EXPECT_FALSE(m_app->OpenPackage(package, description));
    EXPECT_EQ(told, QStringList({ownJob, FormatString(IDS_PRINT_JOB_NOT_TAKEN, {description, package})}));
    EXPECT_EQ(m_app->GetHost().TakeExternalPrintJobPath(), QString());
    EXPECT_EQ(m_app->GetPrintJobs().GetCount(), 0);
    WaitInEventLoop([] { return false; }, 1000);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(Frame().isVisible());
}

// A print job given at the start for a package that does not permit it, or
// for a package that is open already, is not dropped without a word: the
// user is told, and the start knows that its job was not taken (so that a
// job that was to close the program ends it with status 1).
TEST_F(ApplicationRoundTrip, AStartsPrintJobThatIsNotTakenIsTold)
{
    const QString folder = m_dir.filePath(QStringLiteral("start job"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString description = folder + QStringLiteral("/close.pjd");
    ASSERT_TRUE(WriteWhole(description, "CloseApp=true\n"));
    const QString package
        = PackLeaveRequest(folder, folder + QStringLiteral("/not permitted.pxtp"), 1, {QStringLiteral("print")});
    ASSERT_FALSE(package.isEmpty());
    QStringList told;
    m_answerBox = [&told](QMessageBox& box) {
        told.append(box.text());
        box.accept();
        return true;
    };
    m_app->InitInstance(package, nullptr, description);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    EXPECT_FALSE(m_app->StartPrintJobTaken());
    EXPECT_EQ(told, QStringList {FormatString(IDS_PRINT_JOB_NOT_PERMITTED, {description, package})});
    EXPECT_EQ(m_app->GetPrintJobs().GetCount(), 0);
    ASSERT_NE(Frame().GetActiveDocument(), nullptr);

    // Open already: the job finds no opening to take it.
    told.clear();
    EXPECT_FALSE(m_app->OpenPackage(package, description));
    EXPECT_EQ(told, QStringList {FormatString(IDS_PRINT_JOB_NOT_TAKEN, {description, package})});
    EXPECT_EQ(m_app->GetHost().TakeExternalPrintJobPath(), QString());
    CloseDocument();
}

// The reason a package cannot be opened reaches the person in the program's
// language, whatever the process locale: under the C locale (where the
// system's own texts are English) the German box holds no English.
TEST_F(ApplicationRoundTrip, TheReasonAPackageCannotBeOpenedIsInTheProgramsLanguage)
{
    m_app->InitInstance(QString(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    const QString pinned = LanguageFolder();
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    const auto restore = qScopeGuard([&] {
        Trigger(ID_LANGUAGE_ENGLISH);
        SetLanguageFolder(pinned);
        std::setlocale(LC_ALL, locale.c_str());
    });
    SetLanguageFolder(DataFolder());
    Trigger(ID_LANGUAGE_ENGLISH);
    Trigger(ID_LANGUAGE_GERMAN);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    ASSERT_EQ(QString::fromLocal8Bit(std::strerror(ENOENT)), QStringLiteral("No such file or directory"));

    const QString missing = m_dir.filePath(QStringLiteral("nicht da.pxtp"));
    QStringList told;
    m_answerBox = [&told](QMessageBox& box) {
        told.append(box.text());
        box.accept();
        return true;
    };
    Frame().OpenDocumentFile(missing);
    m_answerBox = nullptr;
    ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
    EXPECT_EQ(told[0], FormatString(IDS_FILE_CANNOT_BE_OPENED, {missing, LoadString(IDS_SYSTEM_NO_SUCH_FILE)}));
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Die Datei"))) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("No such file"))) << told[0].toStdString();
    EXPECT_NE(LoadString(IDS_SYSTEM_NO_SUCH_FILE), StringSource(IDS_SYSTEM_NO_SUCH_FILE));
}

// A print job is read only from a regular file: a named pipe that nobody
// writes (it held the program for ever, SIGTERM unanswered) is refused at
// once with the reason, and the package opens without a job.
TEST_F(ApplicationRoundTrip, APrintJobThatIsAPipeIsRefused)
{
    const QString folder = m_dir.filePath(QStringLiteral("pipe job"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = folder + QStringLiteral("/job.pjd");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Should the pipe be opened after all, a writer that gives up after a
    // while keeps the test from waiting for ever.
    std::atomic<bool> done = false;
    std::thread unblock([&] {
        for (int i = 0; i < 200 && !done; ++i) {
            QThread::msleep(100);
        }
        if (!done) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
    const auto joined = qScopeGuard([&] {
        done = true;
        unblock.join();
    });
    QStringList told;
    m_answerBox = [&told](QMessageBox& box) {
        told.append(box.text());
        box.accept();
        return true;
    };
    m_app->InitInstance(QString(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    const QString package = PackLeaveRequest(folder + QStringLiteral("/src"), folder + QStringLiteral("/p.pxtp"), 1,
        {QStringLiteral("print"), QStringLiteral("allowExternPJD")});
    ASSERT_FALSE(package.isEmpty());
    m_app->GetHost().SetExternalPrintJobPath(fifo);
    ASSERT_NE(Frame().OpenDocumentFile(package), nullptr);
    m_answerBox = nullptr;
    EXPECT_EQ(
        told, QStringList {FormatString(IDS_FILE_CANNOT_BE_OPENED, {fifo, LoadString(IDS_SYSTEM_NOT_A_REGULAR_FILE)})});
    EXPECT_EQ(m_app->GetPrintJobs().GetCount(), 0);
    EXPECT_EQ(m_app->GetDocTemplate()->GetDocuments().size(), 1u);
    CloseDocument();
}

// A print-job description given from outside (--print-job) is taken by the
// next package opened, and used only where the package permits
// "allowExternPJD"; both paths have blanks.
TEST_F(ApplicationRoundTrip, AnExternalPrintJobNeedsThePackagesPermission)
{
    const QString folder = m_dir.filePath(QStringLiteral("outside jobs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString description = folder + QStringLiteral("/close after.pjd");
    ASSERT_TRUE(WriteWhole(description, "CloseForm=true\nOpenMinimized=false\n"));
    QPrinter& printer = m_app->GetPrintUi().Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder + QStringLiteral("/printed.pdf"));
    QStringList told;
    m_answerBox = [&told](QMessageBox& box) {
        told.append(box.text());
        box.accept(); // the printer message of a job without a printer
        return true;
    };
    m_app->InitInstance(QString(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));

    const struct {
        const char* name;
        QStringList permissions;
        bool printed;
    } cases[] = {
        {"permitted one.pxtp", {QStringLiteral("print"), QStringLiteral("allowExternPJD")}, true},
        {"not permitted.pxtp", {QStringLiteral("print")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).remove(QStringLiteral("printed.pdf"));
        const QString src = folder + QStringLiteral("/") + QString::fromUtf8(c.name) + QStringLiteral(".src");
        const QString package = PackLeaveRequest(src, folder + u'/' + QString::fromUtf8(c.name), 1, c.permissions);
        ASSERT_FALSE(package.isEmpty());
        m_app->GetHost().SetExternalPrintJobPath(description);
        told.clear();
        ASSERT_NE(Frame().OpenDocumentFile(package), nullptr);
        EXPECT_EQ(m_app->GetPrintJobs().GetCount(), c.printed ? 1 : 0);
        // A job the package does not permit is not dropped without a word.
        const QString refused
            = FormatString(IDS_PRINT_JOB_NOT_PERMITTED, {description, folder + u'/' + QString::fromUtf8(c.name)});
        EXPECT_EQ(told.contains(refused), !c.printed) << told.join(u'\n').toStdString();
        if (c.printed) {
            ASSERT_TRUE(WaitInEventLoop([this] { return m_app->GetDocTemplate()->GetDocuments().empty(); }, kWaitMs));
            EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/printed.pdf")));
        } else {
            WaitInEventLoop([] { return false; }, 1000);
            EXPECT_EQ(m_app->GetDocTemplate()->GetDocuments().size(), 1u);
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/printed.pdf")));
            CloseDocument();
        }
        // Taken once: the next package opens without it.
        EXPECT_EQ(m_app->GetHost().TakeExternalPrintJobPath(), QString());
    }
}

// One notion of a visible page on every road, through the program's own
// window. A condition element without a kind is a fixed value, enabled or
// not, so the second page under `<visible invert="true"/>` is hidden, as a
// control under it is: the page box leaves it out, the status pane does not
// count it, Last Page goes past it, and neither Ctrl+P, Save as Image nor a
// print job with or without its settings dialog print it. Not inverted, it
// is shown on every road.
TEST_F(ApplicationRoundTrip, EveryRoadTakesThePagesTheScreenShows)
{
    const struct {
        const char* attributes; // of the second page's <visible/>
        int pages; // shown of three
    } cases[] = {
        {"invert=\"true\"", 2},
        {"invert=\"true\" enabled=\"true\"", 2},
        {"enabled=\"true\"", 3},
    };
    QPrinter& printer = m_app->GetPrintUi().Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    m_app->InitInstance(QString(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    auto* pageBar = Frame().findChild<CDocumentToolBar*>();
    ASSERT_NE(pageBar, nullptr);
    QLabel* status = Frame().GetStatusPane(ID_INDICATOR_PAGE);
    const auto statusText = [](int page, int pages) {
        return LoadString(IDS_INDICATOR_PAGE).arg(QString::number(page), QString::number(pages));
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const QString folder = m_dir.filePath(QStringLiteral("roads %1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray visible = "<visible " + QByteArray(c.attributes) + "/>";
        const QString package = PackLeaveRequest(folder, folder + QStringLiteral("/pages.pxtp"), 3,
            {QStringLiteral("print"), QStringLiteral("allowExternPJD")}, {},
            [&visible](const QString& name, QByteArray& bytes) {
                if (name == u"form.pxt") {
                    bytes.replace("<segment id=\"p2s\"", visible + "<segment id=\"p2s\"");
                }
            });
        ASSERT_FALSE(package.isEmpty());

        ASSERT_NE(Frame().OpenDocumentFile(package), nullptr);
        ASSERT_TRUE(WaitOpen());
        Frame().UpdateCommandUI();
        EXPECT_EQ(pageBar->GetPageCombo()->count(), c.pages);
        EXPECT_EQ(status->text(), statusText(1, c.pages));
        Trigger(ID_LAST_PAGE);
        Frame().UpdateCommandUI();
        EXPECT_EQ(View()->GetPage()->GetId(), QStringLiteral("p3"));
        EXPECT_EQ(status->text(), statusText(c.pages, c.pages));

        // Ctrl+P, all pages into a PDF file.
        const QString pdf = folder + QStringLiteral("/ctrl-p.pdf");
        printer.setOutputFileName(pdf);
        m_answerDialog = [](QDialog& dialog) {
            if (!qobject_cast<CPrintDialogX*>(&dialog)) {
                return false;
            }
            dialog.accept();
            return true;
        };
        // The view, not the active one: the output's progress window, once
        // a slow machine shows it, is the active window meanwhile.
        CPXTView* const view = View();
        ASSERT_NE(view, nullptr);
        Trigger(ID_FILE_PRINT);
        m_answerDialog = nullptr;
        // The sheets are printed from the event loop.
        EXPECT_TRUE(QTest::qWaitFor([view] { return !view->Output().GetPrinter()->IsPrinting(); }, kWaitMs));
        ASSERT_TRUE(WaitForTheDocumentWindow());
        EXPECT_EQ(PdfPages(pdf), c.pages);

        // Save as Image: one image a page.
        view->Output().SetImagePathChooser(
            [&folder](const QString&, const QString&) { return folder + QStringLiteral("/page.png"); });
        Trigger(ID_SAVE_AS_IMAGE);
        ASSERT_NE(view->Output().GetImageExporter(), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([view] { return !view->Output().GetImageExporter()->IsRunning(); }, kWaitMs));
        ASSERT_TRUE(WaitForTheDocumentWindow());
        int images = 0;
        while (QFileInfo::exists(folder + QStringLiteral("/page_%1.png").arg(images + 1))) {
            ++images;
        }
        EXPECT_EQ(images, c.pages);
        CloseDocumentDiscardingChanges();

        // Print jobs from outside that confirm each page before they print
        // it, without and with their settings dialog.
        for (const bool settings : {false, true}) {
            SCOPED_TRACE(settings ? "job with its dialog" : "job");
            QByteArray job = "CloseForm=true\r\nOpenMinimized=false\r\nShowPrintDialog="
                + QByteArray(settings ? "true" : "false") + "\r\n";
            for (int page = 1; page <= 3; ++page) {
                job += "PageBegin\r\nPageNumber=" + QByteArray::number(page)
                    + "\r\nPrinter=No Such Printer\r\nPrintConfirmation=true\r\nPageEnd\r\n";
            }
            const QString description = folder + QStringLiteral("/pages.pjd");
            ASSERT_TRUE(WriteWhole(description, job));
            printer.setOutputFileName(folder + QStringLiteral("/job.pdf"));
            int confirmed = 0;
            int tabs = -1;
            m_answerBox = [&confirmed](QMessageBox& box) {
                bool known = box.text() == LoadString(IDS_PRINT_PRINTER_NOT_CHOSEN);
                // "About to print page n" (the settings dialog empties the
                // printer that is not installed).
                for (int page = 1; page <= 3; ++page) {
                    const QString first
                        = FormatString(IDS_PRINT_JOB_CONFIRM_PAGE, {QString::number(page), QString(), QString()});
                    if (box.text().section(u'\n', 0, 0) == first.section(u'\n', 0, 0)) {
                        ++confirmed;
                        known = true;
                    }
                }
                if (known) {
                    box.accept();
                }
                return known;
            };
            m_answerDialog = [&tabs](QDialog& dialog) {
                auto* jobSettings = qobject_cast<CPrintJobDlg*>(&dialog);
                if (!jobSettings) {
                    return false;
                }
                tabs = jobSettings->TabWidget()->count();
                dialog.accept();
                return true;
            };
            ASSERT_TRUE(m_app->OpenPackage(package, description));
            ASSERT_TRUE(WaitInEventLoop([this] { return m_app->GetDocTemplate()->GetDocuments().empty(); }, kWaitMs));
            m_answerBox = nullptr;
            m_answerDialog = nullptr;
            EXPECT_EQ(confirmed, c.pages);
            EXPECT_EQ(tabs, settings ? c.pages : -1);
        }
    }
}
