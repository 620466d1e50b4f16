#include "filler/shell/search_dlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Only the button searches: Enter in the text presses nothing and Tab moves
// no focus.
TEST(SearchDlg, OnlyTheButtonSearches)
{
    CSearchDlg dialog;
    int searches = 0;
    dialog.activeDocument = [&]() -> CPXTDocument* {
        ++searches;
        return nullptr; // no form open: nothing happens
    };
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    dialog.Edit()->setFocus();
    QTest::keyClicks(dialog.Edit(), QStringLiteral("Ana"));
    QTest::keyClick(dialog.Edit(), Qt::Key_Return);
    QTest::keyClick(dialog.Edit(), Qt::Key_Enter);
    EXPECT_EQ(searches, 0);
    QTest::keyClick(dialog.Edit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.Edit());
    EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("Ana"));
    QTest::mouseClick(dialog.SearchButton(), Qt::LeftButton);
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(dialog.isVisible());
}
