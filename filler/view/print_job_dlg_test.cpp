#include "filler/view/print_job_dlg.h"

#include "filler/document/print_job.h"
#include "filler/document/pxt_document.h"
#include "filler/document/test_host.h"
#include "filler/model/form.h"
#include "filler/model/string_table.h"
#include "filler/view/form_controls.h"
#include "filler/view/print_test_support.h"
#include "filler/view/pxt_view.h"
#include "filler/view/view_fakes.h"
#include "filler/view/view_test_support.h"
#include "testing/sample_copy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString& kSamples = tesstest::PrivateSampleFolder(QStringLiteral(TESS_SAMPLE_DIR));
const QString kSchemas = QStringLiteral(TESS_BINARY_DIR "/bin/schemas");

class CFakePrinters final : public IJobPrinters {
public:
    QStringList EnumeratePrinters() override { return {QStringLiteral("Office"), QStringLiteral("Lab")}; }
    bool SelectPrinter(const QString&) override { return true; }
    QList<std::pair<QString, QString>> GetTrays(const QString& printer) override
    {
        if (printer == u"Lab") {
            return {{QStringLiteral("auto"), QStringLiteral("Automatic")}};
        }
        return {{QStringLiteral("auto"), QStringLiteral("Automatic")},
            {QStringLiteral("manual"), QStringLiteral("Manual")}};
    }
    void SetPrinterTray(const QString&) override { }
    void SetPrinterDuplex(int) override { }
};

class PrintJobDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFormControls(); }
    PrintJobDialog()
    {
        host.schemaFolder = kSchemas;
        document = std::make_unique<CPXTDocument>(host);
        service = std::make_unique<CPackageViewDocument>(*document);
        view = std::make_unique<CPXTView>(*service, frame, host.Messages());
        view->SetDocument(document.get());
    }
    ~PrintJobDialog() override
    {
        view.reset();
        document.reset();
        service.reset();
    }
    CTestHost host;
    std::unique_ptr<CPXTDocument> document;
    std::unique_ptr<CPackageViewDocument> service;
    CFakeViewFrame frame;
    std::unique_ptr<CPXTView> view;
    CFakePrinters printers;
};

} // namespace

TEST_F(PrintJobDialog, ScaleIsCheckedOnOk)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("vehicle-registration.pxtp")));
    host.messages.clear();
    CPrintJob job(
        QStringLiteral("PageBegin\nPageNumber=1\nPrinter=office\nTray=Manual\nScale=12.9\nPageEnd\n"), document.get());
    CPrintJobDlg dialog(job, *document->GetForm(), printers, host.Messages());
    ASSERT_FALSE(dialog.Tabs().empty());
    CPrintJobTab& tab = *dialog.Tabs().front();
    // The printer is found without regard to case, the tray by its name.
    EXPECT_EQ(tab.PrinterList()->currentText(), QStringLiteral("Office"));
    EXPECT_EQ(tab.TrayList()->currentText(), QStringLiteral("Manual"));
    EXPECT_EQ(tab.ScaleEdit()->text(), QStringLiteral("12.900"));

    const struct {
        const char* text;
        std::vector<int> messages;
    } cases[] = {
        {"007", {IDS_PRINT_JOB_SCALE_CHARACTERS}},
        {"400.5", {IDS_PRINT_JOB_SCALE_RANGE}},
        {"5e3", {IDS_PRINT_JOB_SCALE_CHARACTERS, IDS_PRINT_JOB_SCALE_RANGE}},
        {"-75", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host.messages.clear();
        tab.ScaleEdit()->setText(QString::fromUtf8(c.text));
        dialog.accept();
        std::vector<int> ids;
        for (const UserMessage& m : host.messages) {
            ids.push_back(m.stringId);
        }
        EXPECT_EQ(ids, c.messages);
        EXPECT_EQ(dialog.result(), c.messages.empty() ? QDialog::Accepted : QDialog::Rejected);
    }
    EXPECT_DOUBLE_EQ(job.GetPage(1)->m_scale, -75.0);
    EXPECT_EQ(job.GetPage(1)->m_printer, QStringLiteral("Office"));
}

TEST_F(PrintJobDialog, FitNeedsOverlayAndDuplexNeedsTheCheckbox)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("vehicle-registration.pxtp")));
    CPrintJob job(
        QStringLiteral("PageBegin\nPageNumber=1\nPrintOverlay=false\nFitToPage=true\nPageEnd\n"), document.get());
    CPrintJobDlg dialog(job, *document->GetForm(), printers, host.Messages());
    CPrintJobTab& tab = *dialog.Tabs().front();
    EXPECT_FALSE(tab.FitCheck()->isChecked());
    EXPECT_FALSE(tab.FitCheck()->isEnabled());
    EXPECT_TRUE(tab.ScaleEdit()->isEnabled());
    tab.OverlayCheck()->setChecked(true);
    tab.UpdateControlStates();
    EXPECT_TRUE(tab.FitCheck()->isEnabled());
    tab.FitCheck()->setChecked(true);
    tab.UpdateControlStates();
    EXPECT_FALSE(tab.ScaleEdit()->isEnabled());
    // The only (and so last) tab never offers duplex.
    if (dialog.Tabs().size() == 1) {
        EXPECT_FALSE(tab.DuplexCheck()->isEnabled());
        EXPECT_FALSE(tab.VerticalRadio()->isEnabled());
    }
}

// A ticked "Append next page duplex" puts the next page on the back of the
// sheet: that tab takes this tab's printer and tray, locked, and cannot
// start a pair of its own; unticked, the next tab gets back what it had,
// its own pairing included, which in turn locks the tab after it.
TEST_F(PrintJobDialog, DuplexPairsLockTheNextTabAndReleaseIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(document->OnOpenDocument(
        PackLeaveRequest(folder.path(), folder.filePath(QStringLiteral("three pages.pxtp")), 3)));
    CPrintJob job(QStringLiteral("PageBegin\nPageNumber=1\nPrinter=Lab\nDuplexMode=vertical\nPageEnd\n"
                                 "PageBegin\nPageNumber=2\nPrinter=Office\nTray=Manual\nDuplexMode=horizontal\n"
                                 "PageEnd\nPageBegin\nPageNumber=3\nPrinter=Office\nPageEnd\n"),
        document.get());
    CPrintJobDlg dialog(job, *document->GetForm(), printers, host.Messages());
    ASSERT_EQ(dialog.Tabs().size(), 3u);
    CPrintJobTab& first = *dialog.Tabs()[0];
    CPrintJobTab& second = *dialog.Tabs()[1];
    CPrintJobTab& third = *dialog.Tabs()[2];
    // What a tab shows: printer, tray, whether both are locked, and its
    // duplex choice ("-" when it cannot pair).
    const auto shown = [](CPrintJobTab& tab) {
        const QString duplex = !tab.DuplexCheck()->isEnabled() ? QStringLiteral("-")
            : !tab.DuplexCheck()->isChecked()                  ? QStringLiteral("simplex")
            : tab.VerticalRadio()->isChecked()                 ? QStringLiteral("vertical")
                                                               : QStringLiteral("horizontal");
        return QStringList {tab.PrinterList()->currentText(), tab.TrayList()->currentText(),
            tab.PrinterList()->isEnabled() && tab.TrayList()->isEnabled() ? QStringLiteral("free")
                                                                          : QStringLiteral("locked"),
            duplex};
    };
    const auto row = [](const char* printer, const char* tray, const char* state, const char* duplex) {
        return QStringList {
            QString::fromUtf8(printer), QString::fromUtf8(tray), QString::fromUtf8(state), QString::fromUtf8(duplex)};
    };

    // Page 1 pairs with page 2, whose own horizontal pair is held back; the
    // last tab never offers duplex.
    EXPECT_EQ(shown(first), row("Lab", "Automatic", "free", "vertical"));
    EXPECT_EQ(shown(second), row("Lab", "Automatic", "locked", "-"));
    EXPECT_EQ(shown(third), row("Office", "Automatic", "free", "-"));

    // Unticked: page 2 is its own again and pairs with page 3.
    first.DuplexCheck()->click();
    EXPECT_EQ(shown(first), row("Lab", "Automatic", "free", "simplex"));
    EXPECT_EQ(shown(second), row("Office", "Manual", "free", "horizontal"));
    EXPECT_EQ(shown(third), row("Office", "Manual", "locked", "-"));

    // Ticked again: page 2 locked to page 1, page 3 free with its own
    // printer.
    first.DuplexCheck()->click();
    EXPECT_EQ(shown(second), row("Lab", "Automatic", "locked", "-"));
    EXPECT_EQ(shown(third)[0], QStringLiteral("Office"));
    EXPECT_EQ(shown(third)[2], QStringLiteral("free"));

    // OK writes what the tabs show: the back page prints on the front's
    // printer and starts no pair.
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(job.GetPage(1)->m_duplexMode, QStringLiteral("vertical"));
    EXPECT_EQ(job.GetPage(2)->m_printer, QStringLiteral("Lab"));
    EXPECT_EQ(job.GetPage(2)->m_duplexMode, QStringLiteral("simplex"));
    EXPECT_EQ(job.GetPage(3)->m_printer, QStringLiteral("Office"));
}
