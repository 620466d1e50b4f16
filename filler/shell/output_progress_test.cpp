#include "filler/shell/output_progress.h"

#include "filler/widgets/input_hold.h"

#include <QCheckBox>
#include <QLineEdit>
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

namespace {

// A key as the window system gives it to the window that has the keyboard:
// queued until the window's thread takes its events.
void QueueKey(QWidget& window, Qt::Key key, const QString& text)
{
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window.windowHandle(), QEvent::KeyPress, key, Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window.windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier, text);
}

} // namespace

// Only Escape and the Cancel button cancel the work: a Return (meant for a
// search window left open) answers nothing, wherever the keyboard is in the
// window, and the work goes on.
TEST(OutputProgress, OnlyEscapeAndTheCancelButtonCancel)
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    const struct {
        const char* what;
        Qt::Key key;
        const char* text;
        bool cancels;
    } cases[] = {
        {"Return", Qt::Key_Return, "\r", false},
        {"Enter", Qt::Key_Enter, "\r", false},
        {"Escape", Qt::Key_Escape, "\x1b", true},
        {"Space on Cancel", Qt::Key_Space, " ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COutputProgressDialog progress(
            QStringLiteral("Daten werden exportiert"), &owner, std::chrono::milliseconds::zero());
        QDialog& window = progress.Dialog();
        ASSERT_TRUE(window.isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWidget* cancel = window.focusWidget();
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(cancel->inherits("QPushButton"));
        QueueKey(window, c.key, QString::fromLatin1(c.text));
        QCoreApplication::processEvents();
        EXPECT_EQ(progress.WasCancelled(), c.cancels);
    }
}

// Keys given while the work shows its progress reach no field of the window
// it stands over, also those the window's thread takes only as the work
// ends (typed as its last step ran): the check box the keyboard comes back
// to keeps its state, and the keyboard is back on it once the window goes.
TEST(OutputProgress, KeysGivenDuringTheWorkNeverReachTheFieldBehind)
{
    QWidget owner;
    owner.resize(400, 300);
    auto* box = new QCheckBox(QStringLiteral("Electric vehicle"), &owner);
    owner.show();
    owner.activateWindow();
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    {
        COutputProgressDialog progress(
            QStringLiteral("Daten werden exportiert"), &owner, std::chrono::milliseconds::zero());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&progress.Dialog()));
        // Given to the window behind, as a desktop may while the window
        // comes up, and queued: the work's thread is busy.
        QueueKey(owner, Qt::Key_Space, QStringLiteral(" "));
        progress.TakeInputGivenMeanwhile();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(QTest::qWaitFor([&owner] { return owner.isActiveWindow(); }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), box);
}

// When the window goes, the keyboard goes back to the field it left in the
// window the work stood over, whichever window the desktop made active
// meanwhile: the window itself, another window of the program (a search
// left open), or none.
TEST(OutputProgress, TheKeyboardGoesBackToTheFieldItLeft)
{
    QWidget owner;
    owner.resize(400, 300);
    auto* field = new QLineEdit(&owner);
    owner.show();
    owner.activateWindow();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    QWidget search;
    search.resize(200, 100);
    search.show();
    enum class Active { Progress, Search, None };
    for (const Active active : {Active::Progress, Active::Search, Active::None}) {
        SCOPED_TRACE(int(active));
        {
            COutputProgressDialog progress(
                QStringLiteral("Daten werden exportiert"), &owner, std::chrono::milliseconds::zero());
            ASSERT_TRUE(QTest::qWaitForWindowActive(&progress.Dialog()));
            if (active != Active::Progress) {
                QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
                    active == Active::Search ? search.windowHandle() : nullptr);
                ASSERT_EQ(QApplication::activeWindow(), active == Active::Search ? &search : nullptr);
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&owner] { return owner.isActiveWindow(); }, 5000));
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
}
