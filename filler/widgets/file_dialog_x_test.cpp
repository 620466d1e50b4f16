/*
 * Tests the password flag, a confirmed run with a typed name, F1 help, and the filter conversion.
 * The modal test queues its actions with a zero-delay timer, so they run inside the event loop
 * that exec starts from DoModal. The accept click ends that loop. The F1 test shows the dialog and
 * processes events so that focus changes take effect. It then looks among the visible top-level
 * widgets for the help pop-up.
 */
#include "filler/widgets/file_dialog_x.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWhatsThis>

#include <gtest/gtest.h>

// The flag is the box's state at its last change, whatever happened before.
TEST(FileDialogX, PasswordFlagFollowsTheBox)
{
    // Each case is a sequence of setChecked calls and the flag expected after the last one. The
    // empty sequence checks that a new dialog starts false.
    struct Case {
        std::vector<bool> clicks; // ticks (true) and unticks in order
        bool expected;
    };
    const Case cases[] = {{{}, false}, {{true}, true}, {{true, false}, false}, {{true, false, true}, true}};
    for (const Case& c : cases) {
        CFileDialogX dialog(true, QStringLiteral("pxtp"), QString(), {QStringLiteral("Packages (*.pxtp)")});
        ASSERT_NE(dialog.PasswordBox(), nullptr);
        EXPECT_EQ(dialog.PasswordBox()->text(), QStringLiteral("Enable &password"));
        EXPECT_FALSE(dialog.PasswordBox()->whatsThis().isEmpty());
        for (bool tick : c.clicks) {
            dialog.PasswordBox()->setChecked(tick);
        }
        EXPECT_EQ(dialog.m_password, c.expected);
    }
    // SetPassword on a fresh dialog must update both the flag and the box.
    CFileDialogX preset(true, QStringLiteral("pxtp"), QString(), {});
    preset.SetPassword(true);
    EXPECT_TRUE(preset.m_password);
    EXPECT_TRUE(preset.PasswordBox()->isChecked());
}

// Confirmed with a typed name: the chosen path carries the default extension
// and the flag is read after the dialog closed.
TEST(FileDialogX, ConfirmedDialogGivesThePathAndTheFlag)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    CFileDialogX dialog(true, QStringLiteral("pxtp"), QString(), {QStringLiteral("Packages (*.pxtp)")});
    dialog.setDirectory(folder.path());
    // Runs once exec has started its event loop. The accept click ends exec, so DoModal returns.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.PasswordBox()->click();
        // The object names are those of the child widgets of Qt's widget-based file dialog.
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("copy"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        for (QAbstractButton* button : buttons->buttons()) {
            // Clicking the accepting button confirms "copy". The default suffix pxtp is then
            // appended, giving copy.pxtp in the temporary folder.
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                button->click();
            }
        }
    });
    ASSERT_TRUE(dialog.DoModal());
    EXPECT_TRUE(dialog.m_password);
    EXPECT_EQ(dialog.selectedFiles().value(0), folder.filePath(QStringLiteral("copy.pxtp")));
}

namespace {

// Whether a "What's this" pop-up shows.
bool HelpShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The pop-up is recognised by its class name among the visible top-level widgets.
        if (widget->isVisible() && QByteArray(widget->metaObject()->className()) == "QWhatsThat") {
            return true;
        }
    }
    return false;
}

void PressF1(QWidget* target)
{
    // A full key stroke is sent; the dialog acts on the press only.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

} // namespace

// F1 on the password box shows its help as a pop-up; on the name box, which
// has no help of its own, it shows nothing.
TEST(FileDialogX, F1ShowsTheHelpOfTheFocusedControl)
{
    CFileDialogX dialog(true, QStringLiteral("pxtp"), QString(), {QStringLiteral("Packages (*.pxtp)")});
    dialog.show();
    QApplication::processEvents();

    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    // Checks that F1 goes to the intended control before judging the result.
    ASSERT_EQ(dialog.focusWidget(), name);
    PressF1(name);
    QApplication::processEvents();
    EXPECT_FALSE(HelpShown());

    dialog.PasswordBox()->setFocus();
    ASSERT_EQ(dialog.focusWidget(), dialog.PasswordBox());
    PressF1(dialog.PasswordBox());
    QApplication::processEvents();
    EXPECT_TRUE(HelpShown());
    // Hides the pop-up so it does not stay visible into later tests.
    QWhatsThis::hideText();
    QApplication::processEvents();
}

TEST(FileFilter, DialogFilterInQtForm)
{
    EXPECT_EQ(QtFileFilter(QStringLiteral("PXT Rerori Files (*.pxtp)|*.pxtp|All Files (*.*)|*.*||")),
        QStringLiteral("PXT Rerori Files (*.pxtp);;All Files (*.*)"));
    // Semicolon-separated patterns become space-separated and are put in brackets after the text.
    EXPECT_EQ(QtFileFilter(QStringLiteral("Images|*.png;*.jpg||")), QStringLiteral("Images (*.png *.jpg)"));
    EXPECT_EQ(QtFileFilter(QString()), QString());
}
