// The print dialog's own tab: the instance number's refusal and the choices
// it hands to the print path.
#include "filler/view/print_dialog.h"

#include "filler/model/message_sink_test_support.h"
#include "filler/model/string_table.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Controls on the option tab are looked up by object name, which is the control id written in
// decimal (kFit is found under QString::number(kFit)); findChild yields null when no child of type
// T has that name.
template <typename T> T* Find(const CPrintDialogX& dialog, int id)
{
    return dialog.OptionTab()->findChild<T*>(QString::number(id));
}

} // namespace

TEST(PrintDialog, AnInstanceNumberOutOfRangeKeepsTheDialogOpen)
{
    // The PDF output goes into this temporary folder, which is removed when the test ends.
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("x.pdf")));
    CRecordingMessageSink sink;
    CPrintDialogX dialog(&printer, sink);
    // Three instances make 1 to 3 the valid numbers and 3 the bound named in the refusal; two
    // pages give the page range 1 to 2 that the accepted choices report.
    dialog.SetInstanceCount(3);
    dialog.SetPageCount(2);
    dialog.show();
    // The folder is created first, because saving an image into a missing folder fails.
    QDir().mkpath(QStringLiteral(TESS_ARTIFACT_DIR));
    dialog.grab().save(QStringLiteral(TESS_ARTIFACT_DIR "/print-dialog.png"));
    dialog.OptionTab()->grab().save(QStringLiteral(TESS_ARTIFACT_DIR "/print-dialog-options.png"));
    // The number field is only checked after this radio is chosen, and it must then be enabled.
    Find<QAbstractButton>(dialog, CPrintDialogX::kPrintInstance)->click();
    auto* number = Find<QLineEdit>(dialog, CPrintDialogX::kInstanceNumber);
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->isEnabled());
    // "4" lies above the count of 3, "0" lies below 1, and "" holds no number; each must keep the
    // dialog open and give exactly one range message whose only argument is the count. Streaming
    // text into each check names the failing case.
    for (const char* text : {"4", "0", ""}) {
        // Cleared on each pass so the size check counts only this pass's message.
        sink.m_messages.clear();
        number->setText(QString::fromUtf8(text));
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << text;
        ASSERT_EQ(sink.m_messages.size(), 1u) << text;
        EXPECT_EQ(sink.m_messages[0].stringId, IDS_PRINT_INSTANCE_RANGE);
        EXPECT_EQ(sink.m_messages[0].arguments, QStringList {QStringLiteral("3")});
    }
    sink.m_messages.clear();
    // "2" lies within 1 to 3, so accept closes the dialog silently and the choices report that one
    // instance.
    number->setText(QStringLiteral("2"));
    dialog.accept();
    EXPECT_TRUE(sink.m_messages.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const PrintChoices choices = dialog.Choices();
    EXPECT_EQ(choices.instanceMode, PrintChoices::kOneInstance);
    EXPECT_EQ(choices.instanceNumber, 2);
    // The copy count on the printer was never changed in this test, so one copy comes back.
    EXPECT_EQ(choices.copies, 1);
    EXPECT_EQ(choices.fromPage, 1);
    EXPECT_EQ(choices.toPage, 2);
}

TEST(PrintDialog, CancelWithABadNumberSaysNothing)
{
    QPrinter printer(QPrinter::HighResolution);
    CRecordingMessageSink sink;
    CPrintDialogX dialog(&printer, sink);
    dialog.SetInstanceCount(3);
    dialog.show();
    Find<QAbstractButton>(dialog, CPrintDialogX::kPrintInstance)->click();
    Find<QLineEdit>(dialog, CPrintDialogX::kInstanceNumber)->setText(QStringLiteral("9"));
    // Cancel skips the range check entirely: "9" is out of range for 3 instances, yet no message
    // is shown.
    dialog.reject();
    EXPECT_TRUE(sink.m_messages.empty());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(PrintDialog, FitAndCopiesComeBackAsChoices)
{
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("x.pdf")));
    CRecordingMessageSink sink;
    CPrintDialogX dialog(&printer, sink);
    // Set before show; the box must already be checked at that point.
    dialog.SetFitToPage(true);
    EXPECT_TRUE(Find<QCheckBox>(dialog, CPrintDialogX::kFit)->isChecked());
    dialog.show();
    Find<QAbstractButton>(dialog, CPrintDialogX::kPrintAll)->click();
    Find<QCheckBox>(dialog, CPrintDialogX::kFit)->setChecked(false);
    // Three copies are put on the printer the way the system's own tab would put them.
    printer.setCopyCount(3);
    dialog.accept();
    const PrintChoices choices = dialog.Choices();
    EXPECT_EQ(choices.instanceMode, PrintChoices::kAllInstances);
    EXPECT_FALSE(choices.fit);
    // The copies are printed by the print path, not a second time by the
    // printer.
    EXPECT_EQ(printer.copyCount(), 1);
}

// A reader checks a range of instances with the radio button's own action
// (a toggle, no click): the dialog prints what the checked button says.
TEST(PrintDialog, AReadersToggleChoosesTheInstances)
{
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("x.pdf")));
    CRecordingMessageSink sink;
    // Each pair holds a radio button's id and the instance mode that Choices must report after a
    // toggle; every pass builds a fresh dialog, while the printer and sink are shared.
    for (const auto& [id, mode] : {std::pair {CPrintDialogX::kPrintAll, int(PrintChoices::kAllInstances)},
             std::pair {CPrintDialogX::kPrintCurrent, int(PrintChoices::kCurrentInstance)}}) {
        CPrintDialogX dialog(&printer, sink);
        dialog.SetInstanceCount(3);
        dialog.show();
        // Away from the range first, then the reader's toggle.
        Find<QAbstractButton>(dialog, CPrintDialogX::kPrintInstance)->click();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(Find<QAbstractButton>(dialog, id));
        ASSERT_NE(node, nullptr);
        // These assertions stop the pass before doAction when the button offers no action
        // interface or no toggle.
        ASSERT_NE(node->actionInterface(), nullptr);
        ASSERT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // Without this check, the mode check below could pass or fail only on the one-instance
        // choice made by the click.
        ASSERT_TRUE(Find<QAbstractButton>(dialog, id)->isChecked());
        dialog.accept();
        EXPECT_EQ(dialog.Choices().instanceMode, mode) << id;
    }
}

// Each tab of the dialog has a name of its own: a reader that meets two
// tabs of one name cannot tell the system's options from the form's.
TEST(PrintDialog, EveryTabHasANameOfItsOwn)
{
    QTemporaryDir folder;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("x.pdf")));
    CRecordingMessageSink sink;
    CPrintDialogX dialog(&printer, sink);
    dialog.show();
    QStringList names;
    // Every QTabWidget in the dialog is searched, including the system's own tabs; '&' is stripped
    // because it only marks a mnemonic.
    for (const QTabWidget* tabs : dialog.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            names.append(tabs->tabText(i).remove(u'&'));
        }
    }
    // At least the system's tab and the form's own "Form Options" tab are expected.
    EXPECT_GE(names.size(), 2) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Form Options"))) << names.join(u'|').toStdString();
    const qsizetype all = names.size();
    // Removing duplicates shrinks the list when any name repeats, e.g. General|Form
    // Options|General becomes two names against three, so equal sizes mean every name is unique.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), all) << names.join(u'|').toStdString();
    dialog.reject();
}
