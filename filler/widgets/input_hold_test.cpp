#include "filler/widgets/input_hold.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Whether a key typed into the field reaches it.
bool Types(QLineEdit& field)
{
    field.clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&field, &press);
    return field.text() == QStringLiteral("a");
}

} // namespace

// Holds nest as modal dialogs do: while a question holds input over a
// progress window that holds it too, the question has the input, and the
// progress window has it again once the question goes.
TEST(InputHold, TheNewestHoldDecidesWhereInputGoes)
{
    QLineEdit elsewhere;
    QLineEdit progress;
    QLineEdit question;
    for (QLineEdit* field : {&elsewhere, &progress, &question}) {
        field->show();
    }
    auto outer = std::make_unique<CInputHold>(&progress);
    EXPECT_TRUE(Types(progress));
    EXPECT_FALSE(Types(elsewhere));
    {
        const CInputHold inner(&question);
        EXPECT_TRUE(Types(question));
        EXPECT_FALSE(Types(progress));
        EXPECT_FALSE(Types(elsewhere));
    }
    EXPECT_TRUE(Types(progress));
    EXPECT_FALSE(Types(question));
    outer.reset();
    EXPECT_TRUE(Types(elsewhere));
}

// A dialog shown held keeps the keyboard: the main window made active just
// after it came up (as a closing menu or the desktop does within the same
// moment) gives it back to the dialog, where typing goes; once the dialog
// is finished, the main window keeps its activation.
TEST(InputHold, AHeldDialogKeepsTheKeyboardWhileItShows)
{
    QWidget main;
    main.resize(300, 200);
    QLineEdit field(&main);
    main.show();
    main.activateWindow();
    if (!QTest::qWaitForWindowActive(&main)) {
        GTEST_SKIP() << "the platform activates no window";
    }
    QDialog dialog(&main);
    QLineEdit name(&dialog);
    OpenHeld(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The dialog's own activation is through.
    QTest::qWait(100);
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
        main.windowHandle(), Qt::ActiveWindowFocusReason);
    ASSERT_EQ(QApplication::activeWindow(), &main);
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return QApplication::activeWindow() == &dialog; }, 2000));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a"));
    EXPECT_EQ(name.text(), QStringLiteral("a"));
    EXPECT_EQ(field.text(), QString());

    dialog.reject();
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
        main.windowHandle(), Qt::ActiveWindowFocusReason);
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), &main);
}

// The window's turn within long work handles what came meanwhile (a
// timer's tick, a posted event) and asks the program's watch once, where a
// termination signal is heard whether or not the event dispatcher reads the
// signal's socket there.
TEST(InputHold, TheWindowsTurnHandlesEventsAndAsksTheWatch)
{
    int ticks = 0;
    QTimer::singleShot(0, [&] { ++ticks; });
    int watched = 0;
    SetTurnWatch([&] { ++watched; });
    const auto noWatch = qScopeGuard([] { SetTurnWatch(nullptr); });
    GiveWindowTurn();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(watched, 1);
    SetTurnWatch(nullptr);
    GiveWindowTurn();
    EXPECT_EQ(watched, 1);
}
