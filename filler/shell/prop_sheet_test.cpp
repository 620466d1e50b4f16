/*
 * Checks that a sheet built with selectedPage 1 shows its second page once two pages are added.
 * Each of the four standard buttons must give the same text through HelpText, What's This and the
 * tooltip, and a widget that is not a button must give none. A second test checks that Apply's
 * text carries the & that makes Alt+A its shortcut.
 */
#include "filler/shell/prop_sheet.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

TEST(PropSheet, TheStandardButtonsExplainThemselves)
{
    CPropSheetEx sheet(QStringLiteral("Settings"), nullptr, 1);
    sheet.AddPage(new QLabel(QStringLiteral("one")), QStringLiteral("One"));
    sheet.AddPage(new QLabel(QStringLiteral("two")), QStringLiteral("Two"));
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
    const std::pair<QDialogButtonBox::StandardButton, const char*> cases[] = {
        {QDialogButtonBox::Ok, "Closes the dialog box and saves the changed you have made"},
        {QDialogButtonBox::Cancel, "Closes the dialog box and does not save the changed you have made"},
        {QDialogButtonBox::Help, "Provides help for the page"},
        {QDialogButtonBox::Apply, "Saves the changes and does not close the dialogbox"},
    };
    // Texts are compared untranslated; no translator is installed in this test.
    for (const auto& [id, text] : cases) {
        QPushButton* button = sheet.Buttons()->button(id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(CPropSheetEx::HelpText(sheet.Buttons(), button), QString::fromUtf8(text));
        EXPECT_EQ(button->whatsThis(), QString::fromUtf8(text));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(text));
    }
    // Any other control has no help text.
    EXPECT_TRUE(CPropSheetEx::HelpText(sheet.Buttons(), sheet.Tabs()).isEmpty());
}

// Apply has a shortcut letter of its own (Qt's standard text has none).
TEST(PropSheet, ApplyHasAShortcutLetter)
{
    CPropSheetEx sheet(QStringLiteral("Sheet"));
    ASSERT_NE(sheet.ApplyButton(), nullptr);
    EXPECT_EQ(sheet.ApplyButton()->text(), QStringLiteral("&Apply"));
    // QKeySequence::mnemonic reads the letter after & and turns it into its Alt shortcut.
    EXPECT_EQ(QKeySequence::mnemonic(sheet.ApplyButton()->text()), QKeySequence(Qt::ALT | Qt::Key_A));
}
