// Print jobs run on the form view into PDF files, counted with pdfinfo.
#include "filler/view/print_job_run.h"

#include "filler/document/print_job.h"
#include "filler/document/pxt_document.h"
#include "filler/document/test_host.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/view/form_controls.h"
#include "filler/view/picture_gate_test_support.h"
#include "filler/view/print_test_support.h"
#include "filler/view/pxt_view.h"
#include "filler/view/pxt_view_print.h"
#include "filler/view/view_fakes.h"
#include "filler/view/view_test_support.h"

#include "testing/run_program.h"
#include "testing/sample_copy.h"

#include <QDir>
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kSamples = QStringLiteral(TESS_SAMPLE_DIR "/");
const QString kSchemas = QStringLiteral(TESS_BINARY_DIR "/bin/schemas");

// The application's printer, writing one PDF file per print document.
class CPdfUi final : public IPrintUi {
public:
    explicit CPdfUi(const QString& folder)
        : m_folder(folder)
        , printer(QPrinter::ScreenResolution)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
    }
    QPrinter& Printer() override { return printer; }
    bool ChoosePrinter(PrintChoices&, int, int) override
    {
        ++dialogs; // a job never shows the print dialog
        return false;
    }
    void BeginDocument(int) override
    {
        files.append(QDir(m_folder).filePath(QStringLiteral("doc-%1.pdf").arg(files.size())));
        printer.setOutputFileName(files.back());
        duplexOfDocuments.push_back(duplex);
    }

    QString m_folder;
    QPrinter printer;
    QStringList files;
    int dialogs = 0;
    int duplex = 1;
    std::vector<int> duplexOfDocuments;
};

class CFakePrinters final : public IJobPrinters {
public:
    explicit CFakePrinters(CPdfUi& ui)
        : m_ui(ui)
    {
    }
    QStringList EnumeratePrinters() override { return {QStringLiteral("Office"), QStringLiteral("office 2")}; }
    bool SelectPrinter(const QString& name) override
    {
        selected.append(name);
        return true;
    }
    QList<std::pair<QString, QString>> GetTrays(const QString&) override
    {
        return {{QStringLiteral("auto"), QStringLiteral("Automatic")},
            {QStringLiteral("tray-1"), QStringLiteral("Tray 1")},
            {QStringLiteral("manual"), QStringLiteral("Manual Feed")}};
    }
    void SetPrinterTray(const QString& keyword) override { trays.append(keyword); }
    void SetPrinterDuplex(int mode) override { m_ui.duplex = mode; }

    CPdfUi& m_ui;
    QStringList selected;
    QStringList trays;
};

class PrintJobRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFormControls(); }
    PrintJobRun()
        : ui(folder.path())
        , printers(ui)
    {
        host.schemaFolder = kSchemas;
        document = std::make_unique<CPXTDocument>(host);
        service = std::make_unique<CPrintPackageDocument>(*document);
        view = std::make_unique<CPXTView>(*service, frame, host.Messages());
        view->SetDocument(document.get());
        printDocument = std::make_unique<CPackagePrintDocument>(*document);
        view->resize(860, 1000);
    }
    ~PrintJobRun() override
    {
        view.reset();
        document.reset();
        service.reset();
    }
    void Open(const char* sample)
    {
        // A copy of its own: printing writes the edit instance into the
        // data, and the close at the end saves it into the package.
        const QString copy = tesstest::CopySample(kSamples, QString::fromUtf8(sample), folder.path());
        ASSERT_FALSE(copy.isEmpty());
        ASSERT_TRUE(document->OnOpenDocument(copy));
        host.messages.clear();
        host.printJobs.clear();
        view->show();
    }
    int Instances() { return std::max(1, document->GetFormData()->GetInstanceCount()); }
    int Pages() { return document->GetForm()->GetPageCount(); }
    int Count(int stringId)
    {
        return int(std::count_if(host.messages.begin(), host.messages.end(),
            [stringId](const UserMessage& m) { return m.stringId == stringId; }));
    }
    void Run(CPrintJob& job)
    {
        PreparePrintJobEntries(job, *document->GetForm());
        CPrintJobRun run(*view, *printDocument, ui, printers, job);
        run.RunToEnd();
    }

    QTemporaryDir folder;
    CPdfUi ui;
    CFakePrinters printers;
    CTestHost host;
    std::unique_ptr<CPXTDocument> document;
    std::unique_ptr<CPrintPackageDocument> service;
    std::unique_ptr<CPackagePrintDocument> printDocument;
    CFakeViewFrame frame;
    std::unique_ptr<CPXTView> view;
};

} // namespace

TEST(PrintJobTrays, ByNameThenByNumber)
{
    const TrayList trays = {{QStringLiteral("auto"), QStringLiteral("Automatic")},
        {QStringLiteral("tray-1"), QStringLiteral("Tray 1")}, {QStringLiteral("tray-10"), QStringLiteral("Tray 10")},
        {QStringLiteral("manual"), QStringLiteral("Manual")}};
    const struct {
        const char* tray;
        int byName;
        const char* keyword;
    } cases[] = {
        {"Automatic", 1, "auto"},
        {"manual feed", 4, "manual"}, // the name starts the text, in any case
        {"Tray 10", 3, "tray-10"}, // the last that matches
        {"Tray 1", 2, "tray-1"},
        {"2", -1, "tray-1"}, // a number
        {"9", -1, ""},
        {"0", -1, ""},
        {"Drawer", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tray);
        EXPECT_EQ(FindPaperBinByName(QString::fromUtf8(c.tray), trays), c.byName);
        EXPECT_EQ(ChooseTray(QString::fromUtf8(c.tray), trays), QString::fromUtf8(c.keyword));
    }
    EXPECT_EQ(GetPaperBinName(2, trays), QStringLiteral("Tray 1"));
    EXPECT_EQ(GetPaperBinName(5, trays), QString());
}

TEST_F(PrintJobRun, CopiesPrintOneDocumentEachPerInstance)
{
    Open("vehicle-registration.pxtp");
    CPrintJob job(QStringLiteral("PageBegin\nPageNumber=1\nCopies=2\nPrinter=Office\nTray=Manual Feed\nPageEnd\n"),
        document.get());
    const auto plates = [&] {
        QStringList all {document->GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("plate"))};
        for (int i = 0; i < document->GetFormData()->GetInstanceCount(); ++i) {
            all.append(document->GetFormData()->GetInstanceAt(i)->GetDataRow().GetValue(QStringLiteral("plate")));
        }
        return all;
    };
    const QStringList before = plates();
    ASSERT_GE(before.size(), 3); // the edit instance and two in the data
    Run(job);
    // Every instance printed from its own values; none was overwritten.
    EXPECT_EQ(plates(), before);
    EXPECT_EQ(ui.dialogs, 0);
    // Two copies of page 1, one of every other page, for each instance.
    ASSERT_EQ(ui.files.size(), (2 + Pages() - 1) * Instances());
    for (const QString& file : ui.files) {
        EXPECT_EQ(PdfPages(file), 1) << file.toStdString();
    }
    EXPECT_TRUE(printers.selected.contains(QStringLiteral("Office")));
    EXPECT_TRUE(printers.trays.contains(QStringLiteral("manual")));
    EXPECT_EQ(Count(IDS_PRINT_PRINTER_NOT_CHOSEN), 0);
}

TEST_F(PrintJobRun, DuplexOnTheLastPagePrintsItAloneAndResetsToSimplex)
{
    Open("vehicle-registration.pxtp");
    const QString text = QStringLiteral("PageBegin\nPageNumber=%1\nPrinter=Office\nDuplexMode=horizontal\nPageEnd\n");
    CPrintJob job(text.arg(Pages()), document.get());
    Run(job);
    ASSERT_FALSE(ui.files.isEmpty());
    EXPECT_EQ(PdfPages(ui.files.back()), 1);
    EXPECT_EQ(ui.duplexOfDocuments.back(), 3);
    EXPECT_EQ(ui.duplex, 1);
}

TEST_F(PrintJobRun, MissingPrinterIsToldOncePerJob)
{
    Open("vehicle-registration.pxtp");
    CPrintJob job(QStringLiteral("PageBegin\nPageNumber=1\nPrinter=office\nCopies=3\nPageEnd\n"), document.get());
    Run(job);
    // "office" is not "Office": names match exactly. Two instances, three
    // copies: one message.
    EXPECT_EQ(Count(IDS_PRINT_PRINTER_NOT_CHOSEN), 1);
    EXPECT_TRUE(printers.selected.isEmpty());
    EXPECT_EQ(ui.files.size(), (3 + Pages() - 1) * Instances());

    // Unattended and closing the program afterwards: logged, never shown.
    host.messages.clear();
    CPrintJob quiet(QStringLiteral("CloseApp=true\nOpenMinimized=true\n"), document.get());
    Run(quiet);
    EXPECT_EQ(Count(IDS_PRINT_PRINTER_NOT_CHOSEN), 0);
}

TEST_F(PrintJobRun, ConfirmationAndSkippedPages)
{
    Open("vehicle-registration.pxtp");
    CPrintJob job(QStringLiteral("PageBegin\nPageNumber=1\nPrinter=Office\nTray=2\nPrintConfirmation=true\nPageEnd\n"),
        document.get());
    Run(job);
    ASSERT_EQ(Count(IDS_PRINT_JOB_CONFIRM_PAGE), Instances());
    const UserMessage& confirm = host.messages.front();
    EXPECT_EQ(confirm.arguments, QStringList({QStringLiteral("1"), QStringLiteral("Office"), QStringLiteral("2")}));
    EXPECT_TRUE(printers.trays.contains(QStringLiteral("tray-1")));

    ui.files.clear();
    CPrintJob none(QStringLiteral(""), document.get());
    PreparePrintJobEntries(none, *document->GetForm());
    for (int n = 1; n <= Pages(); ++n) {
        none.GetPage(n)->m_print = 0;
    }
    CPrintJobRun run(*view, *printDocument, ui, printers, none);
    run.RunToEnd();
    EXPECT_TRUE(ui.files.isEmpty());
}

TEST_F(PrintJobRun, TimerDrivenRunKeepsTheEventLoopGoing)
{
    Open("vehicle-registration.pxtp");
    CPrintJob job(
        QStringLiteral("PageBegin\nPageNumber=1\nPrinter=Office\nCopies=1\nDelay=200\nPageEnd\n"), document.get());
    PreparePrintJobEntries(job, *document->GetForm());
    CPrintJobRun run(*view, *printDocument, ui, printers, job);
    QSignalSpy finished(&run, &CPrintJobRun::Finished);
    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    run.Start();
    EXPECT_TRUE(run.IsRunning());
    EXPECT_TRUE(finished.wait(10000));
    EXPECT_TRUE(ticked); // other events ran while the job paused
    EXPECT_EQ(ui.files.size(), Pages() * Instances());
    EXPECT_FALSE(run.IsRunning());
}

TEST_F(PrintJobRun, CancelStopsBetweenPages)
{
    Open("vehicle-registration.pxtp");
    CPrintJob job(QStringLiteral("PageBegin\nPageNumber=1\nPrinter=Office\nDelay=60000\nPageEnd\n"), document.get());
    PreparePrintJobEntries(job, *document->GetForm());
    CPrintJobRun run(*view, *printDocument, ui, printers, job);
    QSignalSpy finished(&run, &CPrintJobRun::Finished);
    run.Start();
    QTRY_COMPARE_WITH_TIMEOUT(ui.files.size(), 1, 10000);
    run.Cancel();
    EXPECT_EQ(finished.size(), 1);
    QTest::qWait(50);
    EXPECT_EQ(ui.files.size(), 1);
}

// A job's entry prints as the menu's print does from the event loop: while
// the pictures of its page are decoded the window's events get their turns
// (each decode is held at a gate that only the window's turns open), and
// the pictures are on the paper. A close of the window meanwhile (which
// cancels the output under way) ends the entry with the file that was
// there as it was, and ends the job, told as stopped.
TEST_F(PrintJobRun, AnEntryWaitsForItsPicturesWhileTheWindowAnswers)
{
    const QString package = PackWithFourRedPictures(folder.path());
    ASSERT_FALSE(package.isEmpty());
    ASSERT_TRUE(document->OnOpenDocument(package));
    host.messages.clear();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !DecodingPictures(*view); }, 60000));
    CPictureGate gate;
    // On paper the pictures take more pixels than on the screen: each is
    // decoded anew for its place.
    ui.printer.setResolution(1200);

    const QString target = QDir(folder.path()).filePath(QStringLiteral("doc-0.pdf"));
    const QByteArray old("what was there");
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed meanwhile" : "printed");
        gate.Open(false);
        ui.files.clear();
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        CPrintJob job(QStringLiteral("PageBegin\nPageNumber=1\nPrinter=Office\nPageEnd\n"), document.get());
        PreparePrintJobEntries(job, *document->GetForm());
        CPrintJobRun run(*view, *printDocument, ui, printers, job);
        QSignalSpy finished(&run, &CPrintJobRun::Finished);
        // The window's events: a tick every 5 ms. The third while a decode
        // waits opens the gate, after the close's cancel where the case
        // closes.
        int ticksWhileHeld = 0;
        std::optional<bool> cancelledByTheClose;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!cancelledByTheClose && gate.Waiting() > 0 && ++ticksWhileHeld == 3) {
                cancelledByTheClose = close && view->Output().Cancel();
                gate.Open(true);
            }
        });
        ticker.start();
        run.Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 120000));
        ticker.stop();
        ASSERT_TRUE(cancelledByTheClose.has_value()); // the window had its turns
        EXPECT_EQ(*cancelledByTheClose, close);
        EXPECT_EQ(run.WasCancelled(), close);
        EXPECT_FALSE(view->Output().IsMakingOutput());
        EXPECT_FALSE(view->Output().CancelRequested());
        ASSERT_EQ(ui.files.size(), 1);
        if (close) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), old);
            continue;
        }
        const std::vector<QImage> paper = Rasterise(target, 50);
        ASSERT_EQ(paper.size(), 1u);
        EXPECT_GT(RedPixels(paper[0]), FourFieldsPixels(50) * 8 / 10);
    }
}

// Without fitting, a page entry's scale changes the printed size of the
// whole page (layouts and controls) and its margins move it on the sheet;
// without "PrintOverlay" the layouts stay off the paper.
TEST_F(PrintJobRun, ScaleAndMarginsMoveAndScaleTheInk)
{
    Open("leave-request.pxtp");
    // A sheet printable to its edges: nothing of the page is cut off.
    ui.printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    constexpr int kDpi = 96;
    const auto print = [&](const QString& settings) -> std::pair<QRect, int> {
        ui.files.clear();
        CPrintJob job(
            QStringLiteral("PageBegin\nPageNumber=1\nPrinter=Office\n%1PageEnd\n").arg(settings), document.get());
        Run(job);
        if (ui.files.isEmpty()) {
            ADD_FAILURE() << "nothing printed";
            return {};
        }
        const std::vector<QImage> sheets = Rasterise(ui.files[0], kDpi);
        if (sheets.size() != 1) {
            ADD_FAILURE() << sheets.size() << " sheets";
            return {};
        }
        QDir().mkpath(QStringLiteral(TESS_ARTIFACT_DIR));
        sheets[0].save(QStringLiteral(TESS_ARTIFACT_DIR "/job-%1.png").arg(settings.size()));
        return Ink(sheets[0]);
    };
    const auto [plain, plainInk] = print({});
    const auto [half, halfInk] = print(QStringLiteral("Scale=-50\n"));
    const auto [moved, movedInk] = print(QStringLiteral("Scale=-50\nMarginLeft=100\nMarginTop=200\n"));
    const auto [bare, bareInk] = print(QStringLiteral("PrintOverlay=false\n"));
    ASSERT_GT(plainInk, 1000);

    // Half the size about the sheet's corner: every edge of the ink is half
    // as far from it.
    EXPECT_NEAR(half.left(), plain.left() / 2.0, 2.0);
    EXPECT_NEAR(half.top(), plain.top() / 2.0, 2.0);
    EXPECT_NEAR(half.right() + 1, (plain.right() + 1) / 2.0, 2.0);
    EXPECT_NEAR(half.bottom() + 1, (plain.bottom() + 1) / 2.0, 2.0);
    // 10 mm right and 20 mm down, the size kept.
    EXPECT_NEAR(moved.left() - half.left(), 100.0 * kDpi / 254.0, 1.5);
    EXPECT_NEAR(moved.top() - half.top(), 200.0 * kDpi / 254.0, 1.5);
    EXPECT_NEAR(moved.width(), half.width(), 1.0);
    EXPECT_NEAR(moved.height(), half.height(), 1.0);
    EXPECT_NEAR(movedInk, halfInk, halfInk / 50);
    // The layouts' rules and captions are most of the ink.
    EXPECT_LT(bareInk, plainInk / 2);
    // The view is back at its own scale afterwards.
    EXPECT_DOUBLE_EQ(view->GetScale(), 1.0);
}

// A duplex entry prints its page and the next one as one two-sided
// document and the run goes on after the pair: the page on the back
// needs no entry, and its own entry is not printed a second time.
TEST_F(PrintJobRun, DuplexPairPrintsTwoPagesOnOneSheetAndSkipsTheSecond)
{
    ASSERT_TRUE(document->OnOpenDocument(
        PackLeaveRequest(folder.path(), folder.filePath(QStringLiteral("three pages.pxtp")), 3)));
    host.messages.clear();
    view->show();
    ASSERT_EQ(Pages(), 3);
    const struct {
        const char* job;
        std::vector<int> sheets; // pages of each document of one instance
        std::vector<int> duplex; // the printer's duplex mode per document
    } cases[] = {
        {"PageBegin\nPageNumber=1\nDuplexMode=vertical\nPageEnd\n"
         "PageBegin\nPageNumber=2\nCopies=5\nPageEnd\n",
            {2, 1}, {2, 1}},
        {"PageBegin\nPageNumber=2\nDuplexMode=Horizontal\nPageEnd\n", {1, 2}, {1, 3}},
        {"PageBegin\nPageNumber=3\nDuplexMode=vertical\nPageEnd\n", {1, 1, 1}, {1, 1, 2}},
        {"PageBegin\nPageNumber=1\nDuplexMode=sideways\nPageEnd\n", {1, 1, 1}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        ui.files.clear();
        ui.duplexOfDocuments.clear();
        ui.duplex = 1;
        CPrintJob job(QString::fromUtf8(c.job), document.get());
        Run(job);
        ASSERT_EQ(ui.files.size(), qsizetype(c.sheets.size()) * Instances());
        for (size_t i = 0; i < c.sheets.size(); ++i) {
            EXPECT_EQ(PdfPages(ui.files[qsizetype(i)]), c.sheets[i]) << i;
            EXPECT_EQ(ui.duplexOfDocuments[i], c.duplex[i]) << i;
        }
        // Back to one side after every pair.
        EXPECT_EQ(ui.duplex, 1);
    }
}
