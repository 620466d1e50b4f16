#include "filler/shell/output_progress.h"

#include "filler/widgets/input_hold.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

// The output's progress window, once due, waits while a question the work
// asks holds the input, whichever window the desktop made active: the
// question itself, or none at all (a kiosk desktop activates nothing),
// where the window once showed over the question and hid the middle of its
// text. The window's own timers (Qt's progress window shows itself once it
// has stood four seconds) are made to come due meanwhile: the window still
// waits. It shows once the question is answered.
TEST(OutputProgress, WaitsWhileAQuestionOfTheWorkHoldsTheInput)
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    for (const bool noneActive : {false, true}) {
        SCOPED_TRACE(noneActive ? "no window active" : "the question active");
        COutputProgressDialog progress(
            QStringLiteral("Seiten werden gespeichert"), &owner, std::chrono::milliseconds(20));
        QMessageBox question(QMessageBox::Question, QStringLiteral("Tessilo"), QStringLiteral("Ersetzen?"),
            QMessageBox::Yes | QMessageBox::No, &owner);
        OpenHeld(question);
        // The box shown, before the window is due.
        QTest::qWait(5);
        if (noneActive) {
            QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(nullptr);
            ASSERT_EQ(QApplication::activeWindow(), nullptr);
        }
        QTest::qWait(300);
        EXPECT_FALSE(progress.Dialog().isVisible());
        for (QTimer* timer : progress.Dialog().findChildren<QTimer*>()) {
            if (timer->isActive()) {
                QSignalSpy due(timer, &QTimer::timeout);
                timer->start(0);
                ASSERT_TRUE(due.wait(5000));
            }
        }
        EXPECT_FALSE(progress.Dialog().isVisible());
        question.done(QMessageBox::No);
        EXPECT_TRUE(QTest::qWaitFor([&progress] { return progress.Dialog().isVisible(); }, 5000));
    }
}
