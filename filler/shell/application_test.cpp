#include "shell/main_frame.h"

#include <QApplication>
#include <QMdiArea>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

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
    // Still running after a moment: it did not crash or quit on its own.
    EXPECT_FALSE(program.waitForFinished(1500));
    ASSERT_EQ(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

}  // namespace
