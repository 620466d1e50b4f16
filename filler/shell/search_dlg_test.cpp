#include "filler/shell/search_dlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// The window is used by keyboard: Return in the text searches, Tab reaches
// the button, Return and Space on it search; the button has a key (Alt+S).
TEST(SearchDlg, TheKeyboardSearches)
{
    CSearchDlg dialog;
    int searches = 0;
    dialog.activeDocument = [&]() -> CPXTDocument* {
        ++searches;
        return nullptr; // no form open: nothing more happens
    };
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    if (!QTest::qWaitForWindowActive(&dialog)) {
        GTEST_SKIP() << "the platform activates no window";
    }
    dialog.Edit()->setFocus();
    QTest::keyClicks(dialog.Edit(), QStringLiteral("Ana"));
    QTest::keyClick(dialog.Edit(), Qt::Key_Return);
    EXPECT_EQ(searches, 1);
    QTest::keyClick(dialog.Edit(), Qt::Key_Enter);
    EXPECT_EQ(searches, 2);
    // The button's key (the platform's mnemonics reach it as Alt+S).
    EXPECT_EQ(dialog.SearchButton()->text(), QStringLiteral("&Search"));
    QTest::keyClick(dialog.Edit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.SearchButton());
    QTest::keyClick(dialog.SearchButton(), Qt::Key_Return);
    EXPECT_EQ(searches, 3);
    QTest::keyClick(dialog.SearchButton(), Qt::Key_Space);
    EXPECT_EQ(searches, 4);
    QTest::keyClick(dialog.SearchButton(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog.Edit());
    EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("Ana"));
    EXPECT_TRUE(dialog.isVisible());
}
