// The real program, started offscreen: start-up, the hand-over to a running
// copy, and ending cleanly. Each test gives the program its own runtime,
// settings and data folders, so tests that run at the same time never meet.
#include "filler/shell/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>
#include <sys/stat.h>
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
    }

    QString Folder(const char* name) const { return m_root.filePath(QLatin1String(name)); }
    QString SocketPath() const { return Folder("runtime") + u'/' + QLatin1String(handover::kServerName); }

    QProcess& Start(const QStringList& arguments)
    {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder("runtime"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Folder("data"));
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
            QThread::msleep(20);
        }
        return false;
    }

    static void Terminate(QProcess& program)
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }

    QTemporaryDir m_root;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

// The program opens its window and ends cleanly (exit code 0) when asked to
// terminate.
TEST_F(ProgramTest, StartsOffscreenAndQuitsCleanly)
{
    QProcess& program = Start({});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(WaitRunning(program, SocketPath())) << program.readAllStandardError().toStdString();
    // Still running after a moment: it did not crash or quit on its own.
    EXPECT_FALSE(program.waitForFinished(1000));
    ASSERT_EQ(program.state(), QProcess::Running);
    Terminate(program);
    // Its settings were written on the way out; the socket is gone.
    EXPECT_TRUE(QFileInfo::exists(Folder("config") + QStringLiteral("/Orvane/PXT Rerori.ini")));
    EXPECT_FALSE(QFileInfo::exists(SocketPath()));
    // A plain start registers nothing with the desktop.
    EXPECT_TRUE(QDir(Folder("data")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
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
        QElapsedTimer timer;
        timer.start();
        QProcess& second = Start(arguments);
        ASSERT_TRUE(second.waitForFinished(10000));
        const qint64 took = timer.elapsed();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        // About 0.4 s under the sanitizers; the bound stays below the
        // hand-over's time-out, so a second start that waited for it fails,
        // while a loaded machine does not.
        EXPECT_LT(took, handover::kTimeoutMs - 500) << "a second start took " << took << " ms";
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    Terminate(first);
    // The first copy was asked to open the file: an empty file is no
    // package, and the log says which file could not be opened.
    const QString errors = QString::fromLocal8Bit(first.readAllStandardError());
    EXPECT_TRUE(errors.contains(Folder("work") + QStringLiteral("/a.pxtp"))) << errors.toStdString();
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

} // namespace
