#include "filler/shell/main_frame.h"

#include <QApplication>
#include <QMdiArea>
#include <QProcess>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>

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

TEST(MainFrame, HasTitleAndDocumentArea)
{
    CPXTMainFrame frame;
    frame.show();
    QApplication::processEvents();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Tessilo"));
    ASSERT_NE(frame.GetMdiArea(), nullptr);
    EXPECT_TRUE(frame.GetMdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(frame.close());
}

// The real program, started offscreen, opens its window and ends cleanly
// (exit code 0) when asked to terminate.
TEST(Program, StartsOffscreenAndQuitsCleanly)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TESSILO_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (!CatchesSigterm(program.processId()) && waited.elapsed() < 30000) {
        QThread::msleep(20);
    }
    ASSERT_TRUE(CatchesSigterm(program.processId()));
    // Still running after a moment: it did not crash or quit on its own.
    EXPECT_FALSE(program.waitForFinished(1000));
    ASSERT_EQ(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

}  // namespace
