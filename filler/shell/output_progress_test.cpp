#include "filler/shell/output_progress.h"

#include "filler/widgets/input_hold.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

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

// A window of the program that asks nothing (a search left open, active)
// keeps the progress window from nobody: it shows when due.
TEST(OutputProgress, ShowsWhenDueOverAnotherWindowThatAsksNothing)
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    QWidget search(&owner, Qt::Tool);
    search.resize(200, 80);
    search.show();
    search.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&search));
    COutputProgressDialog progress(QStringLiteral("Wird gedruckt"), &owner, std::chrono::milliseconds(20));
    EXPECT_TRUE(QTest::qWaitFor([&progress] { return progress.Dialog().isVisible(); }, 5000));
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
                // The search is taken back from at once (see below).
                ASSERT_EQ(QApplication::activeWindow(), active == Active::Search ? &progress.Dialog() : nullptr);
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&owner] { return owner.isActiveWindow(); }, 5000));
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
}

namespace {

// Counts the focus a widget takes and the activations of its window.
class CFocusCount final : public QObject {
public:
    explicit CFocusCount(QWidget& field)
    {
        field.installEventFilter(this);
        field.window()->installEventFilter(this);
    }
    int focus = 0;
    int activations = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && !qobject_cast<QWidget*>(watched)->isWindow()) {
            ++focus;
        } else if (event->type() == QEvent::WindowActivate) {
            ++activations;
        }
        return false;
    }
};

} // namespace

// A window of the program that asks nothing (a search left open), which
// the desktop makes active while the progress window shows (it chose it as
// the file dialog and its question before went), is never the program's
// active window: its field takes no focus, so that a reader hears neither,
// and the progress window has the keyboard again at once.
TEST(OutputProgress, AWindowTheDesktopActivatesMeanwhileIsNeverHeard)
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    for (const Qt::WindowType type : {Qt::Dialog, Qt::Tool}) {
        SCOPED_TRACE(int(type));
        QWidget search(&owner, type);
        auto* text = new QLineEdit(&search);
        text->setFocus();
        search.resize(200, 80);
        search.show();
        ASSERT_TRUE(QTest::qWaitFor([&search] { return QApplication::activeWindow() == &search; }, 5000));
        owner.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&owner] { return QApplication::activeWindow() == &owner; }, 5000));
        COutputProgressDialog progress(
            QStringLiteral("Daten werden exportiert"), &owner, std::chrono::milliseconds::zero());
        ASSERT_TRUE(QTest::qWaitFor([&progress] { return progress.Dialog().isActiveWindow(); }, 5000));
        const CFocusCount heard(*text);
        QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
            search.windowHandle(), Qt::ActiveWindowFocusReason);
        EXPECT_EQ(QApplication::activeWindow(), &progress.Dialog());
        QTest::qWait(50);
        EXPECT_EQ(heard.focus, 0);
        EXPECT_EQ(heard.activations, 0);
        EXPECT_EQ(QApplication::activeWindow(), &progress.Dialog());
        EXPECT_TRUE(QGuiApplication::focusWindow() == progress.Dialog().windowHandle());
    }
}

// A progress window that stood a moment is named by a reader after it went,
// Cancel last: the Space, Return or Escape the person gives it then, and a
// click where its Cancel stood, change nothing in the window behind it (the
// record's check box stays as it was), while a window that came up after it
// takes its keys, typing goes on undisturbed, a click where its text stood
// or elsewhere reaches the form, and once the while is over the same key
// reaches the box.
TEST(OutputProgress, WhatIsMeantForTheWindowThatWentNeverReachesTheFormBehind)
{
    enum class Then {
        Space,
        Return,
        Escape,
        ClickWhereCancelStood,
        ClickWhereTextStood,
        TypeFirst,
        BoxAfter,
        ClickElsewhere
    };
    const struct {
        const char* what;
        Then then;
        bool reachesBox; // the check box behind was ticked
    } cases[] = {
        {"Space", Then::Space, false},
        {"Return", Then::Return, false},
        {"Escape", Then::Escape, false},
        {"a click where its Cancel stood", Then::ClickWhereCancelStood, false},
        {"a click where its text stood", Then::ClickWhereTextStood, true},
        {"typing first", Then::TypeFirst, true},
        {"a box that came after", Then::BoxAfter, true},
        {"a click elsewhere", Then::ClickElsewhere, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget owner;
        owner.resize(600, 400);
        // A check box that ticks on Space, and on Return and Escape too,
        // as a form's field might answer them.
        struct CAnsweringBox final : public QCheckBox {
            using QCheckBox::QCheckBox;
            void keyPressEvent(QKeyEvent* event) override
            {
                if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Escape) {
                    toggle();
                    return;
                }
                QCheckBox::keyPressEvent(event);
            }
        };
        auto* box = new CAnsweringBox(QStringLiteral("Returned"), &owner);
        auto* field = new QLineEdit(&owner);
        field->move(0, 40);
        owner.show();
        owner.activateWindow();
        box->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
        QRect stood;
        QRect cancelStood;
        {
            COutputProgressDialog progress(
                QStringLiteral("Daten werden exportiert"), &owner, std::chrono::milliseconds::zero());
            ASSERT_TRUE(QTest::qWaitForWindowActive(&progress.Dialog()));
            stood = progress.Dialog().frameGeometry();
            const QAbstractButton* cancel = progress.Dialog().findChild<QAbstractButton*>();
            ASSERT_NE(cancel, nullptr);
            cancelStood = QRect(cancel->mapToGlobal(QPoint(0, 0)), cancel->size());
        }
        ASSERT_TRUE(QTest::qWaitFor([&owner] { return owner.isActiveWindow(); }, 5000));
        std::unique_ptr<QWidget> after;
        QCheckBox* afterBox = nullptr;
        switch (c.then) {
        case Then::Space:
            QueueKey(owner, Qt::Key_Space, QStringLiteral(" "));
            break;
        case Then::Return:
            QueueKey(owner, Qt::Key_Return, QStringLiteral("\r"));
            break;
        case Then::Escape:
            QueueKey(owner, Qt::Key_Escape, QStringLiteral("\x1b"));
            break;
        case Then::ClickWhereCancelStood:
        case Then::ClickWhereTextStood:
        case Then::ClickElsewhere: {
            // The box lies where the window's Cancel stood, where its text
            // stood, or away from it.
            const QPoint at = owner.mapFromGlobal(c.then == Then::ClickWhereCancelStood ? cancelStood.center()
                    : c.then == Then::ClickWhereTextStood ? stood.topLeft() + QPoint(20, 20)
                                                          : stood.bottomRight() + QPoint(20, 20));
            box->move(at - box->rect().center());
            const QPoint clicked = box->mapToGlobal(box->rect().center());
            ASSERT_EQ(stood.contains(clicked), c.then != Then::ClickElsewhere);
            ASSERT_EQ(cancelStood.contains(clicked), c.then == Then::ClickWhereCancelStood);
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
            break;
        }
        case Then::TypeFirst:
            // A letter in the field, then a Space: typing goes on.
            field->setFocus();
            QueueKey(owner, Qt::Key_X, QStringLiteral("x"));
            QueueKey(owner, Qt::Key_Space, QStringLiteral(" "));
            QCoreApplication::processEvents();
            EXPECT_EQ(field->text(), QStringLiteral("x "));
            box->setFocus();
            QueueKey(owner, Qt::Key_Space, QStringLiteral(" "));
            break;
        case Then::BoxAfter:
            after = std::make_unique<QWidget>();
            afterBox = new QCheckBox(QStringLiteral("Overwrite"), after.get());
            after->show();
            after->activateWindow();
            afterBox->setFocus();
            ASSERT_TRUE(QTest::qWaitForWindowActive(after.get()));
            QueueKey(*after, Qt::Key_Space, QStringLiteral(" "));
            break;
        }
        QCoreApplication::processEvents();
        if (afterBox) {
            EXPECT_TRUE(afterBox->isChecked());
            EXPECT_FALSE(box->isChecked());
            continue;
        }
        EXPECT_EQ(box->isChecked(), c.reachesBox);
        if (!c.reachesBox && c.then == Then::Space) {
            // Once the while is over, the key reaches the box.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    QueueKey(owner, Qt::Key_Space, QStringLiteral(" "));
                    QCoreApplication::processEvents();
                    return box->isChecked();
                },
                int(std::chrono::milliseconds(CAfterWindowHold::kHeldFor * 4).count())));
        }
    }
}
