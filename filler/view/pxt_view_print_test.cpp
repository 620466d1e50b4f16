// Printing from the form view into PDF files (the printer's code path),
// read back with poppler (pdfinfo, pdftoppm) and the barcode decoders.
#include "filler/view/pxt_view_print.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/permitted_actions.h"
#include "filler/document/print_job.h"
#include "filler/document/pxt_document.h"
#include "filler/document/test_host.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/command_target.h"
#include "filler/model/condition.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/script/document_scripts.h"
#include "filler/view/accessibility_test_support.h"
#include "filler/view/form_controls.h"
#include "filler/view/image_control.h"
#include "filler/view/page_images.h"
#include "filler/view/picture_gate_test_support.h"
#include "filler/view/picture_pool.h"
#include "filler/view/print_job_dlg.h"
#include "filler/view/print_job_run.h"
#include "filler/view/print_test_support.h"
#include "filler/view/pxt_view.h"
#include "filler/view/view_conditions.h"
#include "filler/view/view_fakes.h"
#include "filler/view/view_test_support.h"
#include "filler/view/window_controls.h"
#include "filler/widgets/mem_dc.h"
#include "platform/clock/work_clock.h"
#include "platform/gdi-qt/qt_dc.h"

#include "testing/processes.h"
#include "testing/run_program.h"
#include "testing/sample_copy.h"
#include "testing/scoped_permission_checks.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString& kSamples = tesstest::PrivateSampleFolder(QStringLiteral(TESS_SAMPLE_DIR));
const QString kArtifacts = QStringLiteral(TESS_ARTIFACT_DIR "/");
const QString kSchemas = QStringLiteral(TESS_BINARY_DIR "/bin/schemas");

// The print dialog's answer and a printer writing one PDF file per print
// document into a folder.
class CPdfPrintUi final : public IPrintUi {
public:
    explicit CPdfPrintUi(const QString& folder, int dpi = 300)
        : m_folder(folder)
        , printer(QPrinter::HighResolution)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(dpi);
        SetMargins(0);
    }
    void SetMargins(double millimetres)
    {
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
            QMarginsF(millimetres, millimetres, millimetres, millimetres), QPageLayout::Millimeter));
    }

    QPrinter& Printer() override { return printer; }
    bool ChoosePrinter(PrintChoices& choices, int pageCount, int instanceCount) override
    {
        offeredPages = pageCount;
        offeredInstances = instanceCount;
        offeredFit = choices.fit;
        if (answer) {
            answer(choices);
        }
        return !cancel;
    }
    void BeginDocument(int number) override
    {
        files.append(QDir(m_folder).filePath(QStringLiteral("doc-%1.pdf").arg(number)));
        printer.setOutputFileName(files.back());
    }
    bool DocumentTaken() override { return taken; }
    void BeginProgress(const QString&, const QString&) override { ++progressRuns; }
    bool ShowPage(int page) override
    {
        pages.push_back(page);
        if (onPage) {
            onPage(page);
        }
        return !cancelled && (cancelAfter == 0 || int(pages.size()) < cancelAfter);
    }
    bool Cancelled() override { return cancelled; }
    void EndProgress() override { ++progressEnds; }

    QString m_folder;
    QPrinter printer;
    std::function<void(PrintChoices&)> answer;
    std::function<void(int)> onPage;
    bool cancel = false;
    bool taken = true; // whether the print system takes each document
    int cancelAfter = 0; // cancelled when the page count reaches it
    bool cancelled = false; // the progress window's Cancel was pressed
    int offeredPages = 0;
    int offeredInstances = 0;
    bool offeredFit = false;
    QStringList files;
    std::vector<int> pages;
    int progressRuns = 0;
    int progressEnds = 0;
};

// Checkboxes, links and buttons paint their own windows on the screen; the
// back buffer does not hold them.
bool PaintsOwnWindow(const CControl& control)
{
    const int kind = control.GetKind();
    return kind == kControlCheckbox || kind == kControlLink || kind == kControlButton;
}

// The gallery's hatched box: a back buffer at a pixel ratio draws hatch
// cells in its device pixels (denser than the screen at 96 dpi shows them),
// paper at the screen's spacing.
bool LeftOutOfComparison(const CControl& control)
{
    return PaintsOwnWindow(control) || (control.GetKind() == kControlBox && control.GetName() == u"box");
}

bool Dark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// Whitens the rectangles of the controls left out of a comparison (page
// pixels times k, with 3 pixels around) in every image.
void BlankLeftOutControls(const CPXTView& view, double k, std::initializer_list<QImage*> images)
{
    for (const auto& control : view.Controls().GetControls()) {
        if (!LeftOutOfComparison(*control)) {
            continue;
        }
        const QRectF r = control->GetProps()->GetRectF();
        const QRect hole(QPoint(int(r.left() * k) - 3, int(r.top() * k) - 3),
            QPoint(int(r.right() * k) + 3, int(r.bottom() * k) + 3));
        for (QImage* image : images) {
            const QRect area = hole.intersected(image->rect());
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    image->setPixel(x, y, qRgb(255, 255, 255));
                }
            }
        }
    }
}

// The dark pixels of an image within an area (grey below `level`), one
// byte per pixel.
std::vector<std::uint8_t> DarkMask(const QImage& image, const QRect& area, int level = 128)
{
    std::vector<std::uint8_t> mask(size_t(area.width()) * size_t(area.height()), 0);
    for (int y = 0; y < area.height(); ++y) {
        const int v = area.top() + y;
        if (v < 0 || v >= image.height()) {
            continue;
        }
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(v));
        for (int x = 0; x < area.width(); ++x) {
            const int u = area.left() + x;
            if (u >= 0 && u < image.width()) {
                mask[size_t(y) * size_t(area.width()) + size_t(x)] = qGray(row[u]) < level ? 1 : 0;
            }
        }
    }
    return mask;
}

// Dark pixels of a whose neighbourhood of radius r in b holds no dark pixel
// (within the area), and the dark pixels of a counted. Both images are RGB32.
// A level near 255 counts every pixel that is not white as ink.
std::pair<int, int> MissedInk(const QImage& a, const QImage& b, const QRect& area, int r, int level = 128)
{
    const int w = area.width();
    const int h = area.height();
    const std::vector<std::uint8_t> ink = DarkMask(a, area, level);
    std::vector<std::uint8_t> near = DarkMask(b, area.adjusted(-r, -r, r, r), level);
    // b's dark pixels grown by r: rows, then columns.
    const int bw = w + 2 * r;
    const int bh = h + 2 * r;
    std::vector<std::uint8_t> rows(near.size(), 0);
    for (int y = 0; y < bh; ++y) {
        for (int x = 0; x < bw; ++x) {
            std::uint8_t any = 0;
            for (int d = -r; d <= r && !any; ++d) {
                const int u = x + d;
                any = u >= 0 && u < bw ? near[size_t(y) * size_t(bw) + size_t(u)] : 0;
            }
            rows[size_t(y) * size_t(bw) + size_t(x)] = any;
        }
    }
    int missed = 0;
    int count = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!ink[size_t(y) * size_t(w) + size_t(x)]) {
                continue;
            }
            ++count;
            bool found = false;
            for (int d = 0; d <= 2 * r && !found; ++d) {
                found = rows[size_t(y + d) * size_t(bw) + size_t(x + r)] != 0;
            }
            missed += found ? 0 : 1;
        }
    }
    return {missed, count};
}

QStringList DecodeBarcodes(const QString& png)
{
    const tesstest::RunResult zbar = tesstest::RunProgram({"zbarimg", "--raw", "-q", png.toStdString()});
    return QString::fromStdString(zbar.out).split(u'\n', Qt::SkipEmptyParts);
}

// A sample package in the view, printing into PDF files.
class PrintPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFormControls(); }
    PrintPackage()
        : ui(folder.path())
    {
        host.schemaFolder = kSchemas;
        MakeView(ui);
    }
    // A new document and view, printing through `printUi`.
    void MakeView(IPrintUi& printUi)
    {
        view.reset();
        document = std::make_unique<CPXTDocument>(host);
        service = std::make_unique<CPrintPackageDocument>(*document);
        view = std::make_unique<CPXTView>(*service, frame, host.Messages());
        view->SetDocument(document.get());
        view->Output().SetPrintServices(std::make_unique<CPackagePrintDocument>(*document), &printUi);
        view->resize(860, 1200);
    }
    ~PrintPackage() override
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
        view->show();
    }
    // The leave request with three pages.
    void OpenThreePages()
    {
        const QString package = PackLeaveRequest(folder.path(), folder.filePath(QStringLiteral("three.pxtp")), 3);
        ASSERT_FALSE(package.isEmpty());
        ASSERT_TRUE(document->OnOpenDocument(package));
        host.messages.clear();
        view->show();
    }
    QString Plate() { return document->GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("plate")); }
    // The vehicle register grown to `records` records, the first shown:
    // its plate field.
    CControl* OnFirstOfRecords(int records)
    {
        CFormData* data = document->GetFormData();
        while (data && data->GetInstanceCount() < records) {
            auto more = std::make_unique<CInstance>(document->GetForm());
            more->SetValue(QStringLiteral("plate"), QStringLiteral("OC-R %1").arg(data->GetInstanceCount() + 1));
            data->AddInstance(std::move(more));
        }
        EXPECT_TRUE(document->SelectInstance(1, false));
        auto* plate = static_cast<CControl*>(view->FindControlByName(QStringLiteral("plate")));
        EXPECT_NE(plate, nullptr);
        return plate;
    }

    QTemporaryDir folder;
    CPdfPrintUi ui;
    CTestHost host;
    std::unique_ptr<CPXTDocument> document;
    std::unique_ptr<CPrintPackageDocument> service;
    CFakeViewFrame frame;
    std::unique_ptr<CPXTView> view;
};

} // namespace

TEST(PrintFit, FactorIsTheSmallerRatioOfAPageThatDoesNotFit)
{
    struct Case {
        int horzRes, vertRes, width, height;
        double factor;
    };
    const Case cases[] = {
        {2000, 3000, 2000, 3000, 1.0}, // exactly the printable area
        {2400, 3300, 2000, 3000, 1.0}, // smaller: printed at 1.0
        {1000, 3000, 2000, 3000, 0.5}, // too wide
        {2000, 1500, 2000, 3000, 0.5}, // too high
        {1500, 2000, 2000, 3000, 2000.0 / 3000}, // both: the smaller ratio
        {2000, 3000, 0, 3000, 1.0}, // an empty page is not scaled
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PrintFitFactor(c.horzRes, c.vertRes, c.width, c.height), c.factor)
            << c.horzRes << "x" << c.vertRes << " for " << c.width << "x" << c.height;
    }
}

TEST_F(PrintPackage, InstancePassesPrintTheChosenInstances)
{
    Open("vehicle-registration.pxtp");
    // At least three instances: the package's, and one more when it has
    // fewer.
    CFormData* data = document->GetFormData();
    ASSERT_NE(data, nullptr);
    if (data->GetInstanceCount() < 3) {
        auto third = std::make_unique<CInstance>(document->GetForm());
        third->SetValue(QStringLiteral("plate"), QStringLiteral("OC-ZZ 3"));
        data->AddInstance(std::move(third));
    }
    ASSERT_GE(data->GetInstanceCount(), 3);
    // Adding to the data document selects the new instance behind the
    // document's back; show the first again the way a user would.
    ASSERT_TRUE(document->SelectInstance(1, false));
    const QString shown = Plate();
    // The plates of the data document's instances, in order.
    auto plates = [&] {
        QStringList all;
        for (int i = 0; i < data->GetInstanceCount(); ++i) {
            all.append(data->GetInstanceAt(i + 1)->GetDataRow().GetValue(QStringLiteral("plate")));
        }
        return all;
    };

    for (int mode : {PrintChoices::kAllInstances, PrintChoices::kCurrentInstance, PrintChoices::kOneInstance}) {
        const QStringList all = plates();
        // One print job, one document, under one progress window: every
        // instance printed is in it, in order.
        const QStringList expected = mode == PrintChoices::kAllInstances ? all
            : mode == PrintChoices::kOneInstance                         ? QStringList {all[1]}
                                                                         : QStringList {shown};
        ui.files.clear();
        ui.pages.clear();
        ui.progressRuns = 0;
        ui.progressEnds = 0;
        QStringList printed;
        ui.answer = [&](PrintChoices& choices) {
            choices.instanceMode = mode;
            choices.instanceNumber = 2;
        };
        ui.onPage = [&](int) { printed.append(Plate()); };
        EXPECT_TRUE(view->Output().OnFilePrint()) << mode;
        EXPECT_EQ(ui.offeredInstances, all.size());
        EXPECT_EQ(printed, expected) << mode << ": " << printed.join(u'|').toStdString();
        ASSERT_EQ(ui.files.size(), 1) << mode;
        EXPECT_EQ(PdfPages(ui.files[0]), expected.size()) << mode;
        EXPECT_EQ(ui.progressRuns, 1) << mode;
        EXPECT_EQ(ui.progressEnds, 1) << mode;
        // The instance shown before is shown again.
        EXPECT_EQ(Plate(), shown);
        EXPECT_FALSE(document->IsPrinting());
    }
    for (const UserMessage& m : host.messages) {
        ADD_FAILURE() << m.text.toStdString();
    }
}

// Every page of a print draws its layout documents, each read when its
// page is printed (a page left lets its documents go), and the page shown
// before is shown again with its own.
TEST_F(PrintPackage, EveryPrintedPageDrawsItsLayouts)
{
    ASSERT_NO_FATAL_FAILURE(OpenThreePages());
    CPage* shown = view->GetPage();
    ASSERT_TRUE(view->Output().OnFilePrint());
    ASSERT_EQ(ui.files.size(), 1);
    const std::vector<QImage> paper = Rasterise(ui.files[0], 72);
    ASSERT_EQ(paper.size(), 3u);
    for (size_t i = 0; i < paper.size(); ++i) {
        int ink = 0;
        for (int y = 0; y < paper[i].height(); ++y) {
            for (int x = 0; x < paper[i].width(); ++x) {
                ink += qGray(paper[i].pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        // The added pages have no controls: their ink is their layout's.
        EXPECT_GT(ink, 1000) << "page " << i + 1;
    }
    ASSERT_EQ(view->GetPage(), shown);
    for (const auto& segment : shown->GetSegments()) {
        EXPECT_NE(segment->GetOverlayData(), nullptr) << segment->GetOverlayName().toStdString();
    }
    EXPECT_TRUE(host.messages.empty());
}

// Each output page, printed or saved as an image, is one piece of work:
// past its time the page keeps what was drawn, and each output command says
// once that something was left out, however many of its pages were cut.
TEST_F(PrintPackage, EachOutputPageIsOnePieceOfWorkAndACutIsSaidOnce)
{
    ASSERT_NO_FATAL_FAILURE(OpenThreePages());
    const QString notice = LoadString(IDS_OUTPUT_PAGES_LEFT_OUT);
    const auto told = [&] { return int(frame.leftOut.count(notice)); };
    const struct {
        const char* what;
        std::function<bool()> output;
    } roads[] = {
        {"print", [&] { return view->Output().OnFilePrint(); }},
        {"page images", [&] { return CPageImageExporter(*view).RenderPageImages().size() == 3; }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        // Within the ordinary limit the pages fit: nothing is said.
        view->Output().SetPageLimit(pclock::kDefaultWorkLimit);
        frame.leftOut.clear();
        ASSERT_TRUE(road.output());
        EXPECT_EQ(told(), 0);
        // No time at all: every page is cut, the command says so once.
        view->Output().SetPageLimit(std::chrono::milliseconds(0));
        ASSERT_TRUE(road.output());
        EXPECT_EQ(told(), 1) << frame.leftOut.join(u'|').toStdString();
        // The next command says so again, once.
        ASSERT_TRUE(road.output());
        EXPECT_EQ(told(), 2);
    }
}

TEST_F(PrintPackage, StateIsRestoredAfterPrinting)
{
    Open("vehicle-registration.pxtp");
    view->GetNavigator().SetZoom(1.5);
    view->SetScaleFactors(1.5);
    CPage* page = view->GetPage();
    document->SetModifiedFlag(false);
    ui.answer = [](PrintChoices& choices) {
        choices.instanceMode = PrintChoices::kOneInstance;
        choices.instanceNumber = 2;
        choices.fit = true;
    };
    ASSERT_TRUE(view->Output().OnFilePrint());
    EXPECT_EQ(view->GetPage(), page);
    EXPECT_EQ(view->GetZoom(), 1.5);
    EXPECT_EQ(view->GetScale(), 1.5);
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(Plate(), QStringLiteral("OC-AB 1234"));
    // The controls show the instance again, with their tooltips.
    auto* plate = static_cast<CControl*>(view->FindControlByName(QStringLiteral("plate")));
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->GetValue(), QStringLiteral("OC-AB 1234"));
}

// Printing every record shows each on the way; the record shown again
// keeps the marks of its own fields. (The loan register with its fee on a
// page of its own: the first loan's fee typed with more digits than it
// takes, the page left; the loans as kept hold valid fees.)
TEST_F(PrintPackage, ARecordShownAgainAfterPrintingKeepsItsMarks)
{
    const QString package = PackTwoPageLoans(folder.path());
    ASSERT_FALSE(package.isEmpty());
    ASSERT_TRUE(document->OnOpenDocument(package));
    view->show();
    CForm& form = *document->GetForm();
    const auto refused = form.Walks().MakeRefusedElementsList();
    view->GetNavigator().GoToNextPage();
    ASSERT_EQ(view->GetPage(), form.GetPage(1));
    auto* fee = static_cast<CControl*>(view->FindControlByName(QStringLiteral("fee")));
    ASSERT_NE(fee, nullptr);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
        view->Canvas().ControlRectToView(fee->GetRect()).center() - view->Canvas().ScrollPosition());
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Delete);
    QTest::keyClicks(view.get(), QStringLiteral("123456,789")); // more digits than the fee takes
    view->LeaveActiveControl();
    view->GetNavigator().GoToPreviousPage();
    ASSERT_EQ(refused(), QSet<QString> {QStringLiteral("fee")});

    ui.answer = [](PrintChoices& choices) { choices.instanceMode = PrintChoices::kAllInstances; };
    host.messages.clear();
    ASSERT_TRUE(view->Output().OnFilePrint());
    // The loan shown was not kept on the way: its fee is refused.
    for (const UserMessage& m : host.messages) {
        EXPECT_EQ(m.stringId, IDS_SAVE_ERRORS) << m.text.toStdString();
    }
    EXPECT_EQ(view->GetPage(), form.GetPage(0));
    EXPECT_EQ(refused(), QSet<QString> {QStringLiteral("fee")});
    QString lines;
    EXPECT_FALSE(form.CheckFieldFormats(document->GetCurrentInstance(), lines));
    EXPECT_TRUE(lines.contains(QStringLiteral("Fee"))) << lines.toStdString();
}

// The loan register whose "Fees" page and fee hint are shown by a box
// ("charged"), ticked in every loan but the first, with `loans` loans in
// all: after a print of every loan, whole or cancelled on the last loan's
// pages, the first loan, shown again, has the pages and controls its own
// conditions give it, not those of the last loan printed: one page in the
// page list and in Save as Image, the hint hidden. Each loan printed keeps
// the due date its calculation gives it, and the loans are asked of the
// script process ahead, several in one request. The page bar names the
// page shown again, also where the last loan printed has the pages of the
// loan shown and a loan printed before it did not (the last loan shown on
// its fees page).
TEST_F(PrintPackage, TheRecordShownAgainHasItsOwnPagesAfterPrinting)
{
    constexpr int kLoans = 4;
    const QString package = PackTwoPageLoans(folder.path(), [](std::map<QString, QByteArray>& members) {
        QByteArray& form = members[QStringLiteral("form.pxt")];
        form.replace(
            "<element id=\"lent\"", "<element id=\"charged\" xsi:type=\"boolean-element\"/><element id=\"lent\"");
        const QByteArray ticked
            = "<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"equals\">"
              "<source dataset=\"loan\" element=\"charged\"/><fixed-value>true</fixed-value></visible>";
        form.replace("<segment id=\"p2body\"", ticked + "<segment id=\"p2body\"");
        form.replace("<overlay>layouts/loans_p1.oxa</overlay>\n",
            "<overlay>layouts/loans_p1.oxa</overlay>\n<control xsi:type=\"checkbox-control\" id=\"charged\" "
            "title=\"Charged\"><location x=\"150\" y=\"18\" width=\"6\" height=\"6\" z-order=\"40\"/>"
            "<binding dataset=\"loan\" element=\"charged\"/></control>"
            "<control xsi:type=\"label-control\" id=\"feeHint\" title=\"A fee is charged.\">"
            "<location x=\"150\" y=\"30\" width=\"40\" height=\"6\" z-order=\"41\"/>"
                + ticked + "</control>\n");
        QByteArray& data = members[QStringLiteral("defaultData.xml")];
        data.replace("<element id=\"lent\">02.11.2026",
            "<element id=\"charged\">false</element><element id=\"lent\">02.11.2026");
        data.replace(
            "<element id=\"lent\">16.11.2026", "<element id=\"charged\">true</element><element id=\"lent\">16.11.2026");
        QByteArray more;
        for (int n = 3; n <= kLoans; ++n) {
            more += "<instance><datarow><key>L-000" + QByteArray::number(n) + "</key><element id=\"loanId\">L-000"
                + QByteArray::number(n) + "</element><element id=\"charged\">true</element>" + "<element id=\"lent\">0"
                + QByteArray::number(n) + ".12.2026</element></datarow></instance>";
        }
        data.replace("</xml-data>", more + "</xml-data>");
    });
    ASSERT_FALSE(package.isEmpty());
    const QStringList due = {QStringLiteral("30.11.2026"), QStringLiteral("14.12.2026"), QStringLiteral("31.12.2026"),
        QStringLiteral("01.01.2027")};
    const struct {
        const char* road;
        int cancelAfter; // the sheet whose progress cancels (0: none)
        int shownLoan; // 1-based
        int shownPage; // 0-based
    } cases[] = {
        {"whole", 0, 1, 0},
        {"cancelled on the last loan's pages", 2 * kLoans - 2, 1, 0},
        {"whole, the last loan shown on its fees page", 0, kLoans, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        MakeView(ui);
        ASSERT_TRUE(document->OnOpenDocument(package));
        view->show();
        CForm& form = *document->GetForm();
        CFormData& data = *document->GetFormData();
        ASSERT_EQ(data.GetInstanceCount(), kLoans);
        const auto shownPages = [&form] {
            std::vector<int> pages;
            const CVisiblePages visible = form.GetVisiblePages();
            for (int i = visible.Next(-1); i >= 0; i = visible.Next(i)) {
                pages.push_back(i + 1);
            }
            return pages;
        };
        const auto hintShown = [this] {
            const CControlLink* hint = view->FindControlByName(QStringLiteral("feeHint"));
            return hint && static_cast<const CControl*>(hint)->GetProps()->IsVisible();
        };
        ASSERT_EQ(shownPages(), std::vector<int> {1});
        ASSERT_FALSE(hintShown());
        const bool charged = c.shownLoan != 1;
        if (charged) {
            ASSERT_TRUE(document->SelectInstance(c.shownLoan, false));
            ASSERT_EQ(shownPages(), (std::vector<int> {1, 2}));
            view->GetNavigator().ChoosePage(form.GetPage(c.shownPage));
            ASSERT_EQ(view->GetNavigator().GetShownPage(), form.GetPage(c.shownPage));
        }
        ASSERT_EQ(view->GetPage(), form.GetPage(c.shownPage));

        ui.answer = [](PrintChoices& choices) { choices.instanceMode = PrintChoices::kAllInstances; };
        ui.cancelAfter = c.cancelAfter;
        ui.pages.clear();
        const uint64_t asked = document->GetScriptProcessor().RequestsSent();
        EXPECT_EQ(view->Output().OnFilePrint(), c.cancelAfter == 0);
        if (c.cancelAfter == 0) {
            EXPECT_EQ(ui.pages, (std::vector<int> {1, 1, 2, 1, 2, 1, 2}));
            EXPECT_LT(document->GetScriptProcessor().RequestsSent() - asked, uint64_t(kLoans));
            for (int n = 1; n <= kLoans; ++n) {
                EXPECT_EQ(data.GetInstanceAt(n)->GetDataRow().GetValue(QStringLiteral("due")), due[n - 1]) << n;
            }
        }
        EXPECT_EQ(document->GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("charged")),
            charged ? u"true" : u"false");
        EXPECT_EQ(view->GetPage(), form.GetPage(c.shownPage));
        // The page bar, and a print of the page shown, take the page shown.
        EXPECT_EQ(view->GetNavigator().GetShownPage(), view->GetPage());
        EXPECT_EQ(shownPages(), charged ? (std::vector<int> {1, 2}) : std::vector<int> {1});
        EXPECT_FALSE(hintShown());
        EXPECT_EQ(CPageImageExporter(*view).RenderPageImages().size(), charged ? 2u : 1u);
    }
}

// Printing stores the shown instance into the data first: for a form
// without edits that changes nothing, and the package is not modified (its
// close asks nothing); an edit still marks it.
TEST_F(PrintPackage, PrintingAnUnchangedFormLeavesThePackageUnmodified)
{
    Open("vehicle-registration.pxtp");
    ASSERT_FALSE(document->IsModified());
    ASSERT_FALSE(document->IsPackageModified());
    ASSERT_TRUE(view->Output().OnFilePrint());
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(document->IsPackageModified());

    view->Controls().SetValueByName(QStringLiteral("plate"), QStringLiteral("OC-XY 99"));
    document->SetModifiedFlag(true);
    ASSERT_TRUE(view->Output().OnFilePrint());
    EXPECT_TRUE(document->IsPackageModified());
    EXPECT_EQ(Plate(), QStringLiteral("OC-XY 99"));
}

TEST_F(PrintPackage, CopiesAndCollation)
{
    Open("vehicle-registration.pxtp");
    struct Case {
        int copies;
        bool collate;
        int documents;
        int sheetsEach;
    };
    const Case cases[] = {{3, true, 3, 1}, {3, false, 1, 3}, {1, true, 1, 1}};
    for (const Case& c : cases) {
        ui.files.clear();
        ui.answer = [&](PrintChoices& choices) {
            choices.copies = c.copies;
            choices.collate = c.collate;
        };
        ASSERT_TRUE(view->Output().OnFilePrint());
        ASSERT_EQ(ui.files.size(), c.documents) << c.copies << c.collate;
        for (const QString& file : ui.files) {
            EXPECT_EQ(PdfPages(file), c.sheetsEach);
        }
    }
}

TEST_F(PrintPackage, CopiesOutsideTheRangeAreRefused)
{
    Open("vehicle-registration.pxtp");
    for (int copies : {0, -1, 1000}) {
        host.messages.clear();
        ui.files.clear();
        ui.answer = [&](PrintChoices& choices) { choices.copies = copies; };
        EXPECT_FALSE(view->Output().OnFilePrint()) << copies;
        EXPECT_TRUE(ui.files.empty());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, IDS_PRINT_COPIES_RANGE);
    }
}

TEST_F(PrintPackage, CancelInTheMiddleEndsCleanly)
{
    Open("vehicle-registration.pxtp");
    const QString shown = Plate();
    CPage* page = view->GetPage();
    ui.answer = [](PrintChoices& choices) {
        choices.instanceMode = PrintChoices::kAllInstances;
        choices.copies = 3;
        choices.collate = false;
    };
    ui.cancelAfter = 2;
    EXPECT_FALSE(view->Output().OnFilePrint());
    EXPECT_TRUE(view->Output().GetPrinter()->WasCancelled());
    // One document started, aborted: no later instance was printed.
    EXPECT_EQ(ui.pages.size(), 2u);
    EXPECT_EQ(view->Output().GetPrinter()->GetDocumentCount(), 1);
    EXPECT_EQ(ui.progressRuns, ui.progressEnds);
    EXPECT_EQ(Plate(), shown);
    EXPECT_EQ(view->GetPage(), page);
    EXPECT_FALSE(document->IsPrinting());
    // The program goes on: the next print command prints.
    ui.cancelAfter = 0;
    ui.files.clear();
    ui.answer = nullptr;
    EXPECT_TRUE(view->Output().OnFilePrint());
    ASSERT_EQ(ui.files.size(), 1);
    EXPECT_EQ(PdfPages(ui.files[0]), 1);
}

// The print command from the menu prints a sheet at each turn of the event
// loop: what was posted while a sheet printed is handled before the next
// one. The progress's Cancel stops the command after the sheet at hand,
// and the view is as it was.
TEST_F(PrintPackage, TheMenusPrintGoesASheetATurnAndItsCancelStops)
{
    ASSERT_NO_FATAL_FAILURE(OpenThreePages());
    CPage* shown = view->GetPage();
    // Each sheet posts an event; the count it finds tells how many of the
    // events posted before it were handled.
    int handled = 0;
    std::vector<int> handledAtSheet;
    ui.onPage = [&](int) {
        handledAtSheet.push_back(handled);
        QTimer::singleShot(0, [&handled] { ++handled; });
    };
    const struct {
        int cancelAfter;
        std::vector<int> handledAtSheet;
        bool printed;
        int pdfPages;
    } cases[] = {
        {0, {0, 1, 2}, true, 3}, {2, {0, 1}, false, -1}, // the second sheet's Cancel: the document is aborted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancelAfter);
        handled = 0;
        handledAtSheet.clear();
        ui.pages.clear();
        ui.files.clear();
        ui.cancelAfter = c.cancelAfter;
        std::optional<bool> done;
        ASSERT_TRUE(view->Output().GetPrinter()->StartFilePrint([&done](bool printed) { done = printed; }));
        // Nothing is printed before the event loop turns.
        EXPECT_TRUE(ui.pages.empty());
        EXPECT_TRUE(view->Output().GetPrinter()->IsPrinting());
        // A second command waits for the first.
        EXPECT_FALSE(view->Output().OnFilePrint());
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 20000));
        EXPECT_EQ(*done, c.printed);
        EXPECT_EQ(handledAtSheet, c.handledAtSheet);
        EXPECT_EQ(view->Output().GetPrinter()->WasCancelled(), c.cancelAfter != 0);
        EXPECT_FALSE(view->Output().GetPrinter()->IsPrinting());
        EXPECT_EQ(ui.progressRuns, ui.progressEnds);
        ASSERT_EQ(ui.files.size(), 1);
        if (c.pdfPages > 0) {
            EXPECT_EQ(PdfPages(ui.files[0]), c.pdfPages);
        }
        EXPECT_EQ(view->GetPage(), shown);
        EXPECT_FALSE(document->IsPrinting());
    }
}

// Save as Image from the menu writes a page at each turn of the event loop
// under a progress window; its Cancel stops at once (the page at hand, here
// cancelled as it starts, is not written), the pages written stay, and the
// view is as it was.
TEST_F(PrintPackage, SaveAsImageGoesAPageATurnAndItsCancelStops)
{
    ASSERT_NO_FATAL_FAILURE(OpenThreePages());
    CPage* shown = view->GetPage();
    const double zoom = view->GetZoom();
    int handled = 0;
    std::vector<int> handledAtPage;
    frame.progress.onText = [&] {
        handledAtPage.push_back(handled);
        QTimer::singleShot(0, [&handled] { ++handled; });
    };
    const struct {
        const char* name;
        int cancelAfter;
        int written;
        std::vector<int> handledAtPage;
    } cases[] = {
        {"all", 0, 3, {0, 1, 2}},
        {"cancelled", 2, 1, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handled = 0;
        handledAtPage.clear();
        frame.progress.texts.clear();
        frame.progress.cancelAfter = c.cancelAfter;
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        CPageImageExporter exporter(*view);
        std::optional<int> written;
        ASSERT_TRUE(exporter.StartSaveAsImages(path, [&written](int n) { written = n; }));
        EXPECT_FALSE(QFile::exists(CPageImageExporter::ImagePath(path, 1)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 20000));
        EXPECT_EQ(*written, c.written);
        EXPECT_EQ(handledAtPage, c.handledAtPage);
        EXPECT_EQ(exporter.WasCancelled(), c.cancelAfter != 0);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(QFile::exists(CPageImageExporter::ImagePath(path, n)), n <= c.written) << n;
        }
        EXPECT_EQ(frame.progress.shown, frame.progress.ended);
        EXPECT_EQ(view->GetPage(), shown);
        EXPECT_EQ(view->GetZoom(), zoom);
    }
    EXPECT_TRUE(host.messages.empty());
}

// Save as Image's file dialog is part of the command and does not block the
// window: a close from the window system (which Qt drops while a modal
// dialog blocks the window) reaches the window while the dialog asks, and
// the stop it asks for ends the command there, with no image written.
TEST_F(PrintPackage, ACloseWhileTheImagesFileIsChosenReachesTheWindowAndEndsTheCommand)
{
    ASSERT_NO_FATAL_FAILURE(OpenThreePages());
    // What the main window does on a close: the output under way stops.
    class CCloseWatch final : public QObject {
    public:
        explicit CCloseWatch(CPXTView& view)
            : m_view(view)
        {
        }
        int closes = 0;

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::Close) {
                return false;
            }
            ++closes;
            m_view.Output().Cancel();
            event->ignore();
            return true;
        }

    private:
        CPXTView& m_view;
    } watch(*view);
    view->installEventFilter(&watch);
    bool asked = false;
    bool makingWhileAsked = false;
    QTimer dialogs;
    dialogs.setInterval(10);
    QObject::connect(&dialogs, &QTimer::timeout, [&] {
        auto* dialog = view->findChild<QFileDialog*>();
        if (asked || !dialog || !dialog->isVisible()) {
            return;
        }
        asked = true;
        makingWhileAsked = view->Output().IsMakingOutput();
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
            view->window()->windowHandle());
        if (dialog->isVisible()) {
            dialog->reject(); // a dialog the close did not reach
        }
    });
    dialogs.start();
    view->Output().OnSaveAsImage();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto* dialog = view->findChild<QFileDialog*>();
            return asked && !(dialog && dialog->isVisible()) && !view->Output().IsMakingOutput();
        },
        20000));
    dialogs.stop();
    view->removeEventFilter(&watch);
    EXPECT_TRUE(makingWhileAsked);
    EXPECT_EQ(watch.closes, 1);
    EXPECT_FALSE(view->Output().CancelRequested());
    EXPECT_EQ(view->Output().GetImagePathDialog(), nullptr);
    EXPECT_TRUE(view->Output().GetImageExporter() == nullptr || !view->Output().GetImageExporter()->IsRunning());
    EXPECT_EQ(frame.progress.shown, 0);
}

// Pages whose draws take their whole time (a box drawn 100,000 times in
// place on each page's layout): while Save as Image or a print from the
// menu draws one, the window's events get their turns every fraction of a
// second of its work, and a stop asked meanwhile (the window's close, the
// progress window's Cancel) ends the page where it is and the output with
// it.
TEST_F(PrintPackage, SlowPagesOfOutputGiveTheWindowItsTurnsAndAStopEndsThem)
{
    QFile sample(QStringLiteral(TESS_SOURCE_DIR "/../../samples/leave-request/layouts/leave_p1_body.oxa"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray layout = sample.readAll();
    layout.replace("  </page>",
        "    <box position=\"5,5,mm\" size=\"50,20,mm\" linewidth=\"0.3,mm\" "
        "repetition=\"100000,1,0,0,mm\"/>\n  </page>");
    const QString package = PackLeaveRequest(folder.path(), folder.filePath(QStringLiteral("slow.pxtp")), 3, {},
        {{QStringLiteral("layouts/leave_p1_body.oxa"), layout}});
    ASSERT_FALSE(package.isEmpty());
    // Every box is drawn (the layout library's count of elements would cut
    // them, and a printed sheet would take no time).
    qputenv("QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_MAXLAYOUTELEMENTS", "1000000");
    const auto elements = qScopeGuard([] { qunsetenv("QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_MAXLAYOUTELEMENTS"); });
    ASSERT_TRUE(document->OnOpenDocument(package));
    host.messages.clear();
    view->show();
    constexpr auto kLimit = std::chrono::milliseconds(800);
    view->Output().SetPageLimit(kLimit);

    enum class Stop { None, Close, ProgressCancel };
    for (const bool print : {false, true}) {
        for (const Stop how : {Stop::None, Stop::Close, Stop::ProgressCancel}) {
            const bool stop = how != Stop::None;
            SCOPED_TRACE(std::string(print ? "print" : "images")
                + (how == Stop::Close                 ? ", closed"
                        : how == Stop::ProgressCancel ? ", cancelled"
                                                      : ""));
            frame.progress.cancelled = false;
            ui.cancelled = false;
            // The window's own draw of the page shown goes first.
            QTest::qWait(100);
            bool pageStarted = false;
            int pagesStarted = 0;
            int startedAtStop = 0;
            // Nothing of the pages being made shows on the screen: neither
            // the page nor its controls' windows are painted meanwhile.
            int shownWindows = 0;
            const auto onPage = [&] {
                pageStarted = true;
                ++pagesStarted;
                for (const QWidget* child : view->viewport()->findChildren<QWidget*>()) {
                    shownWindows += child->isVisible() && child->updatesEnabled() ? 1 : 0;
                }
                shownWindows += view->viewport()->updatesEnabled() ? 1 : 0;
            };
            frame.progress.onText = onPage;
            ui.onPage = [&onPage](int) { onPage(); };
            // The window's events: a tick every 5 ms, and the longest CPU
            // time of this thread between two ticks while output runs.
            std::chrono::nanoseconds last = pclock::ThreadCpuTime();
            std::chrono::nanoseconds longest {};
            std::optional<std::chrono::nanoseconds> stoppedAt;
            std::chrono::nanoseconds endedAt {};
            int ticks = 0;
            QTimer ticker;
            ticker.setInterval(5);
            bool ended = false;
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                const std::chrono::nanoseconds now = pclock::ThreadCpuTime();
                if (view->Output().IsMakingOutput()) {
                    longest = std::max(longest, now - last);
                }
                last = now;
                if (stoppedAt && !view->Output().IsMakingOutput() && endedAt == std::chrono::nanoseconds {}) {
                    endedAt = now;
                }
                // Well into the first page's draw, the window is closed or
                // the progress window's Cancel pressed.
                if (stop && !stoppedAt && pageStarted && ++ticks == 3) {
                    if (how == Stop::Close) {
                        EXPECT_TRUE(view->Output().Cancel());
                    } else {
                        frame.progress.cancelled = ui.cancelled = true;
                    }
                    stoppedAt = now;
                    startedAtStop = pagesStarted;
                }
            });
            ticker.start();
            int written = -1;
            ui.files.clear();
            // The documents printed before, as their files hold them.
            QMap<QString, QByteArray> printedBefore;
            for (const QFileInfo& file : QDir(ui.m_folder).entryInfoList({QStringLiteral("doc-*.pdf")}, QDir::Files)) {
                QFile pdf(file.filePath());
                printedBefore.insert(file.filePath(), pdf.open(QIODevice::ReadOnly) ? pdf.readAll() : QByteArray());
            }
            if (print) {
                ASSERT_TRUE(view->Output().GetPrinter()->StartFilePrint([&](bool printed) {
                    ended = true;
                    endedAt = pclock::ThreadCpuTime();
                    written = printed ? 1 : 0;
                }));
            } else {
                // File > Save as Image.
                const QString path = folder.filePath(QStringLiteral("slow-%1.png").arg(int(how)));
                view->Output().SetImagePathChooser([path](const QString&, const QString&) { return path; });
                view->Output().OnSaveAsImage();
                ASSERT_TRUE(view->Output().IsMakingOutput());
                ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Output().IsMakingOutput(); }, 120000));
                ended = true;
                written = 0;
                while (QFile::exists(CPageImageExporter::ImagePath(path, written + 1))) {
                    ++written;
                }
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 120000));
            ticker.stop();
            frame.progress.onText = nullptr;
            ui.onPage = nullptr;
            // Each page took its time, in turns: no stretch of this thread's
            // work without one as long as a page's time. (The turns come
            // every tenth of a second or so of its work; a machine whose
            // other programs share this one's cores and caches can make a
            // stretch, and the sheet handed to the writer at a page's end,
            // take twice or more the CPU time it takes alone.)
            EXPECT_LT(longest, kLimit);
            EXPECT_FALSE(view->Output().IsMakingOutput());
            EXPECT_FALSE(view->Output().CancelRequested());
            EXPECT_EQ(shownWindows, 0);
            EXPECT_TRUE(view->viewport()->updatesEnabled());
            if (stop) {
                ASSERT_TRUE(stoppedAt.has_value());
                // The aborted document left its file as it was: the whole
                // document printed there before, or none.
                if (print) {
                    ASSERT_EQ(ui.files.size(), 1);
                    QFile pdf(ui.files[0]);
                    EXPECT_EQ(pdf.exists(), printedBefore.contains(ui.files[0]));
                    if (pdf.open(QIODevice::ReadOnly)) {
                        EXPECT_EQ(pdf.readAll(), printedBefore.value(ui.files[0]));
                    }
                    EXPECT_EQ(QDir(ui.m_folder).entryList({QStringLiteral("doc-*.pdf.*")}, QDir::Files | QDir::Hidden),
                        QStringList());
                }
                // The page at hand ended at the stop, and nothing more was
                // made of it: well before the page's own limit would have
                // ended it (the draw's next look at the stop comes later on
                // a loaded machine and under the sanitizers).
                EXPECT_LT(endedAt - *stoppedAt, kLimit * 5 / 8);
                EXPECT_EQ(written, print ? 0 : startedAtStop - 1);
                EXPECT_EQ(pagesStarted, startedAtStop);
            } else {
                EXPECT_EQ(written, print ? 1 : 3);
            }
        }
    }
}

// A page whose picture waits on a slow conversion (a converter program that
// waits a minute): while Save as Image from the menu waits for it, the
// window's events get their turns, and a stop asked meanwhile (the window's
// close) ends the converter at once and the output with it.
TEST_F(PrintPackage, OutputWaitingForAConversionGivesTheWindowItsTurnsAndAStopEndsIt)
{
    // The library's converter is quarvel-convert in the Bin folder of its
    // common installation folder, here this test's.
    const QString common = folder.filePath(QStringLiteral("common"));
    ASSERT_TRUE(QDir().mkpath(common + QStringLiteral("/Bin")));
    const QString program = common + QStringLiteral("/Bin/quarvel-convert");
    const QString runs = common + QStringLiteral("/runs");
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\ncat >/dev/null\necho run >> '" + runs + "'\nsleep 60\n").toUtf8());
    }
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct CommonFolder {
        explicit CommonFolder(const QString& path)
        {
            qputenv("QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_PATH", (path + u'/').toUtf8());
        }
        ~CommonFolder() { qunsetenv("QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_PATH"); }
    } commonFolder(common);

    QFile sample(QStringLiteral(TESS_SOURCE_DIR "/../../samples/leave-request/layouts/leave_p1_body.oxa"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray layout = sample.readAll();
    const QByteArray eps("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n0 0 moveto\n");
    layout.replace("  <page ",
        "  <imagetable><imagedata id=\"1\" type=\"embedded\" source=\"slow.eps\">" + eps.toBase64()
            + "</imagedata></imagetable>\n  <page ");
    layout.replace("  </page>", "    <image position=\"10,10,mm\" size=\"40,30,mm\" id=\"1\"/>\n  </page>");
    const QString package = PackLeaveRequest(folder.path(), folder.filePath(QStringLiteral("eps.pxtp")), 3, {},
        {{QStringLiteral("layouts/leave_p1_body.oxa"), layout}});
    ASSERT_FALSE(package.isEmpty());
    ASSERT_TRUE(document->OnOpenDocument(package));
    host.messages.clear();
    // The view is not shown: its own draw would convert the picture in the
    // background meanwhile.

    // The window's events while the output waits for the converter: a tick
    // every 5 ms; the third one closes the window.
    int ticksWhileConverting = 0;
    bool stopped = false;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (view->Output().IsMakingOutput() && QFile::exists(runs) && ++ticksWhileConverting == 3) {
            stopped = view->Output().Cancel();
        }
    });
    ticker.start();
    const QString path = folder.filePath(QStringLiteral("eps.png"));
    view->Output().SetImagePathChooser([path](const QString&, const QString&) { return path; });
    view->Output().OnSaveAsImage();
    ASSERT_TRUE(view->Output().IsMakingOutput());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Output().IsMakingOutput(); }, 180000));
    ticker.stop();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(view->Output().CancelRequested());
    // The page at hand was not written, and no other page was begun.
    EXPECT_FALSE(QFile::exists(CPageImageExporter::ImagePath(path, 1)));
    EXPECT_EQ(frame.progress.texts.size(), 1);
    QFile ran(runs);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll().count('\n'), 1);
    // The converter went with the stop.
    EXPECT_TRUE(tesstest::WaitFor(
        [&] { return tesstest::ProcessesNaming(program.toStdString()).empty(); }, std::chrono::seconds(10)));
}

// A page of large pictures, each decoded in the background: while a print
// or Save as Image from the menu waits for them, the window's events get
// their turns (each decode is held at a gate that only the window's turns
// open), and the progress window's Cancel pressed meanwhile ends the output
// with the file that was there as it was. Once the pictures are there, they
// are on the paper and in the images.
TEST_F(PrintPackage, OutputWaitsForItsPicturesWhileTheWindowAnswers)
{
    const QString package = PackWithFourRedPictures(folder.path());
    ASSERT_FALSE(package.isEmpty());
    ASSERT_TRUE(document->OnOpenDocument(package));
    host.messages.clear();
    view->show();
    // The pictures of the page shown are decoded first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !DecodingPictures(*view); }, 60000));
    CPictureGate gate;

    const QByteArray old("what was there");
    for (const bool print : {true, false}) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(std::string(print ? "print" : "images") + (cancel ? ", cancelled" : ""));
            gate.Open(false);
            ui.cancelled = frame.progress.cancelled = false;
            ui.files.clear();
            const QString target = print
                ? QDir(folder.path()).filePath(QStringLiteral("doc-0.pdf"))
                : CPageImageExporter::ImagePath(folder.filePath(QStringLiteral("photos.png")), 1);
            {
                QFile file(target);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(old);
            }
            // The window's events: a tick every 5 ms. The third while a
            // decode waits opens the gate, the Cancel pressed first where
            // the case cancels.
            int ticksWhileHeld = 0;
            bool openedByTheWindow = false;
            QTimer ticker;
            ticker.setInterval(5);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                if (!openedByTheWindow && gate.Waiting() > 0 && ++ticksWhileHeld == 3) {
                    if (cancel) {
                        ui.cancelled = frame.progress.cancelled = true;
                    }
                    openedByTheWindow = true;
                    gate.Open(true);
                }
            });
            ticker.start();
            std::optional<bool> printed;
            if (print) {
                ASSERT_TRUE(view->Output().GetPrinter()->StartFilePrint([&](bool whole) { printed = whole; }));
                ASSERT_TRUE(QTest::qWaitFor([&] { return printed.has_value(); }, 120000));
            } else {
                view->Output().SetImagePathChooser(
                    [this](const QString&, const QString&) { return folder.filePath(QStringLiteral("photos.png")); });
                view->Output().OnSaveAsImage();
                ASSERT_TRUE(view->Output().IsMakingOutput());
                ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Output().IsMakingOutput(); }, 120000));
            }
            ticker.stop();
            EXPECT_TRUE(openedByTheWindow);
            if (cancel) {
                EXPECT_FALSE(printed.value_or(false));
                QFile file(target);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_EQ(file.readAll(), old);
                continue;
            }
            if (print) {
                EXPECT_TRUE(printed.value_or(false));
                const std::vector<QImage> paper = Rasterise(target, 50);
                ASSERT_EQ(paper.size(), 1u);
                EXPECT_GT(RedPixels(paper[0]), FourFieldsPixels(50) * 8 / 10);
            } else {
                const QImage image(target);
                ASSERT_FALSE(image.isNull());
                EXPECT_GT(RedPixels(image), FourFieldsPixels(96) * 8 / 10);
            }
        }
    }
}

// A package that does not permit printing ("print" or "printLocal") offers
// neither Print (menu, button, Ctrl+P) nor Setup Printer: both are shown
// disabled, as its other refused actions are. A form's own print button,
// which cannot be disabled so, tells why it prints nothing.
TEST_F(PrintPackage, APackageThatDoesNotPermitPrintingOffersNoPrint)
{
    const struct {
        QStringList permissions;
        bool offered;
    } cases[] = {
        {{QStringLiteral("save")}, false},
        {{QStringLiteral("save"), QStringLiteral("print")}, true},
        {{QStringLiteral("printLocal")}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.permissions.join(u',').toStdString());
        MakeView(ui);
        const QString package = PackLeaveRequest(
            folder.path(), folder.filePath(QStringLiteral("permitted-%1.pxtp").arg(++n)), 1, c.permissions);
        ASSERT_FALSE(package.isEmpty());
        ASSERT_TRUE(document->OnOpenDocument(package));
        view->show();
        const CCommandRoute route {view.get(), document.get()};
        EXPECT_EQ(route.State(ID_FILE_PRINT).IsEnabled(), c.offered);
        EXPECT_EQ(route.State(ID_FILE_PRINT_SETUP).IsEnabled(), c.offered);
        if (!c.offered) {
            host.messages.clear();
            EXPECT_FALSE(document->Actions().Permitted().OnPrintCommand());
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].stringId, IDS_ACTION_NOT_PERMITTED);
            EXPECT_EQ(ui.offeredPages, 0);
            EXPECT_TRUE(ui.files.isEmpty());
        }
    }
}

TEST_F(PrintPackage, DialogCancelPrintsNothing)
{
    Open("vehicle-registration.pxtp");
    ui.cancel = true;
    EXPECT_FALSE(view->Output().OnFilePrint());
    EXPECT_TRUE(ui.files.empty());
    EXPECT_TRUE(host.messages.empty());
}

// The form view's page and the printed page, compared ink for ink: every
// dark pixel of one has a dark pixel within two pixels in the other.
TEST_F(PrintPackage, PaperEqualsScreen)
{
    for (const char* sample : {"vehicle-registration.pxtp", "control-gallery.pxtp"}) {
        SCOPED_TRACE(sample);
        MakeView(ui);
        Open(sample);
        constexpr int kDpi = 300;
        ui.files.clear();
        ASSERT_TRUE(view->Output().OnFilePrint());
        ASSERT_EQ(ui.files.size(), 1);
        const std::vector<QImage> paper = Rasterise(ui.files[0], kDpi);
        ASSERT_EQ(paper.size(), 1u);

        // The screen's page at the same scale.
        view->Canvas().SetPixelRatioOverride(kDpi / 96.0);
        view->viewport()->grab();
        const CMemDC* buffer = view->Canvas().GetBackBuffer();
        ASSERT_TRUE(buffer && buffer->GetBitmap());
        const QImage whole = pgdi::ToQImage(*buffer->GetBitmap());
        const int margin = int(std::lround(CPXTView::kMargin * kDpi / 96.0));
        const QRect pageSize = view->GetPage()->GetPixelSize();
        const QRect area(0, 0, int(pageSize.width() * kDpi / 96.0) - 4, int(pageSize.height() * kDpi / 96.0) - 4);
        const QImage screen = whole.copy(margin, margin, area.width(), area.height());
        QDir().mkpath(kArtifacts);
        const QString name = QString::fromUtf8(sample).section(u'.', 0, 0);
        screen.save(kArtifacts + name + QStringLiteral("-screen.png"));
        paper[0].save(kArtifacts + name + QStringLiteral("-paper.png"));

        // Windows on the screen (checkboxes, buttons, links) are not in the
        // buffer: their rectangles are left out of the comparison.
        QImage paperMasked = paper[0].copy(area);
        QImage screenMasked = screen;
        BlankLeftOutControls(*view, kDpi / 96.0, {&paperMasked, &screenMasked});
        const QRect inner = screenMasked.rect().adjusted(2, 2, -2, -2);
        const auto [paperMissed, paperInk] = MissedInk(paperMasked, screenMasked, inner, 2);
        const auto [screenMissed, screenInk] = MissedInk(screenMasked, paperMasked, inner, 2);
        EXPECT_GT(paperInk, 1000);
        EXPECT_LT(paperMissed, paperInk / 200) << paperMissed << " of " << paperInk;
        EXPECT_LT(screenMissed, screenInk / 200) << screenMissed << " of " << screenInk;
    }
}

// A page saved as an image is the page printed at the screen's resolution:
// each pixel painted in one (ink, a tick, a fill) is painted near it in the
// other. Check boxes show their ticks, and the form's print options leave
// the fields' backgrounds off both.
TEST_F(PrintPackage, PageImageEqualsPaper)
{
    for (const char* sample : {"control-gallery.pxtp", "leave-request.pxtp"}) {
        SCOPED_TRACE(sample);
        const QString name = QString::fromUtf8(sample).section(u'.', 0, 0);
        CPdfPrintUi paperUi(folder.filePath(name + QStringLiteral("-paper")), 96);
        QDir().mkpath(paperUi.m_folder);
        MakeView(paperUi);
        Open(sample);
        // A box ticked and one not, wherever the form starts them.
        std::vector<CCheckBoxControl*> boxes;
        for (const auto& control : view->Controls().GetControls()) {
            if (auto* box = dynamic_cast<CCheckBoxControl*>(control.get())) {
                boxes.push_back(box);
            }
        }
        ASSERT_FALSE(boxes.empty());
        if (!boxes.front()->GetCheck()) {
            boxes.front()->OnClicked();
        }
        ASSERT_TRUE(boxes.front()->GetCheck());
        // Output makes the page's controls anew: the box's place is kept.
        const QRect tick = boxes.front()->GetProps()->GetRectF().toAlignedRect();
        boxes.clear();

        const std::vector<QImage> images = CPageImageExporter(*view).RenderPageImages();
        ASSERT_EQ(images.size(), 1u);
        ASSERT_TRUE(view->Output().OnFilePrint());
        ASSERT_EQ(paperUi.files.size(), 1);
        const std::vector<QImage> paper = Rasterise(paperUi.files[0], 96);
        ASSERT_EQ(paper.size(), 1u);
        QDir().mkpath(kArtifacts);
        images[0].save(kArtifacts + name + QStringLiteral("-image.png"));
        paper[0].save(kArtifacts + name + QStringLiteral("-paper96.png"));

        const QImage image = images[0].convertToFormat(QImage::Format_RGB32);
        const QRect page = view->GetPage()->GetPixelSize();
        const QRect inner
            = QRect(0, 0, page.width(), page.height()).intersected(paper[0].rect()).adjusted(2, 2, -2, -2);
        for (const int level : {128, 250}) {
            SCOPED_TRACE(level);
            const auto [paperMissed, paperInk] = MissedInk(paper[0], image, inner, 2, level);
            const auto [imageMissed, imageInk] = MissedInk(image, paper[0], inner, 2, level);
            EXPECT_GT(paperInk, 1000);
            EXPECT_LT(paperMissed, paperInk / 200) << paperMissed << " of " << paperInk;
            EXPECT_LT(imageMissed, imageInk / 200) << imageMissed << " of " << imageInk;
        }
        // The ticked box's mark is in the image.
        EXPECT_GT(MissedInk(image, image, tick, 0).second, 0);
        view->Output().SetPrintServices(std::make_unique<CPackagePrintDocument>(*document), &ui);
    }
}

TEST_F(PrintPackage, BarcodesAndCheckboxesOnPaper)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        GTEST_SKIP() << "zbarimg is not installed";
    }
    Open("control-gallery.pxtp");
    ui.SetMargins(10);
    ui.answer = [](PrintChoices& choices) { choices.fit = true; };
    ASSERT_TRUE(view->Output().OnFilePrint());
    ASSERT_EQ(ui.files.size(), 1);
    const std::vector<QImage> paper = Rasterise(ui.files[0], 200);
    ASSERT_EQ(paper.size(), 1u);
    const QString png = folder.filePath(QStringLiteral("gallery-paper.png"));
    ASSERT_TRUE(paper[0].save(png));
    const QStringList read = DecodeBarcodes(png);
    EXPECT_TRUE(read.contains(QStringLiteral("TESS-2024-0042"))) << read.join(u'|').toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("Maria Schulz, Graz"))) << read.join(u'|').toStdString();

    // Each checkbox carries its mark on paper exactly when it is checked.
    for (const auto& control : view->Controls().GetControls()) {
        auto* box = dynamic_cast<CCheckBoxControl*>(control.get());
        if (!box) {
            continue;
        }
        // 10 mm margin, fit factor from the printable area.
        const double pagePx = view->GetPage()->GetPixelSize().width();
        const double printable = (210.0 - 20.0) / 25.4 * 96.0;
        const double f = std::min(1.0, printable / pagePx) * 200.0 / 96.0;
        const double offset = 10.0 / 25.4 * 200.0;
        const QRectF r = box->GetProps()->GetRectF();
        const QRect inside(int(offset + (r.x() + r.width() * 0.3) * f), int(offset + (r.y() + r.height() * 0.3) * f),
            int(r.width() * 0.4 * f), int(r.height() * 0.4 * f));
        int ink = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                ink += Dark(paper[0], x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(ink > 0, box->GetCheck() == 1) << box->GetName().toStdString() << " ink " << ink;
    }
}

class PrintSample : public PrintPackage, public ::testing::WithParamInterface<const char*> { };

INSTANTIATE_TEST_SUITE_P(Samples, PrintSample, ::testing::Values("vehicle-registration.pxtp", "control-gallery.pxtp"));

TEST_P(PrintSample, FitShrinksControlsAndLayoutsAlike)
{
    // A page shrunk to the printable area: the printed page is the screen's
    // page at the fit factor, its controls on their layouts, lines and
    // frames as thick as the screen draws them at that factor.
    Open(GetParam());
    ui.SetMargins(25);
    ui.answer = [](PrintChoices& choices) { choices.fit = true; };
    ASSERT_TRUE(view->Output().OnFilePrint());
    ASSERT_EQ(ui.files.size(), 1);
    constexpr int kDpi = 150;
    const std::vector<QImage> paper = Rasterise(ui.files[0], kDpi);
    ASSERT_EQ(paper.size(), 1u);

    const QRect pageSize = view->GetPage()->GetPixelSize();
    const double printableW = (210.0 - 50.0) / 25.4 * 96.0;
    const double printableH = (297.0 - 50.0) / 25.4 * 96.0;
    const double fit = std::min(printableW / pageSize.width(), printableH / pageSize.height());
    ASSERT_LT(fit, 0.9);
    // The screen at the same factor.
    view->GetNavigator().SetZoom(fit);
    view->SetScaleFactors(fit);
    view->ResetPaintState();
    view->SetPage(view->GetPage());
    view->Controls().LoadInstanceValues();
    view->Canvas().SetPixelRatioOverride(kDpi / 96.0);
    view->viewport()->grab();
    const QImage whole = pgdi::ToQImage(*view->Canvas().GetBackBuffer()->GetBitmap());
    const int margin = int(std::lround(CPXTView::kMargin * kDpi / 96.0));
    const QRect area(
        0, 0, int(pageSize.width() * fit * kDpi / 96.0) - 4, int(pageSize.height() * fit * kDpi / 96.0) - 4);
    const QImage screen = whole.copy(margin, margin, area.width(), area.height());
    const int offset = int(std::lround(25.0 / 25.4 * kDpi));
    const QImage printed = paper[0].copy(offset, offset, area.width(), area.height());
    QDir().mkpath(kArtifacts);
    const QString name = QString::fromUtf8(GetParam()).section(u'.', 0, 0);
    screen.save(kArtifacts + name + QStringLiteral("-fit-screen.png"));
    printed.save(kArtifacts + name + QStringLiteral("-fit-paper.png"));
    QImage screenMasked = screen;
    QImage printedMasked = printed;
    BlankLeftOutControls(*view, fit * kDpi / 96.0, {&screenMasked, &printedMasked});
    const QRect inner = screen.rect().adjusted(2, 2, -2, -2);
    const auto [missed, ink] = MissedInk(printedMasked, screenMasked, inner, 2);
    const auto [missedBack, inkBack] = MissedInk(screenMasked, printedMasked, inner, 2);
    EXPECT_GT(ink, 500);
    EXPECT_LT(missed, ink / 100) << missed << " of " << ink;
    EXPECT_LT(missedBack, inkBack / 100) << missedBack << " of " << inkBack;
}

namespace {

// The package document's part of printing for the small test form.
class CFakePrintDocument final : public IPrintDocument {
public:
    explicit CFakePrintDocument(CFakeViewDocument& document)
        : m_document(document)
    {
    }
    bool MayPrint() override { return mayPrint; }
    bool IsPrintPermitted() override { return mayPrint; }
    QString GetTitle() override { return QStringLiteral("View test"); }
    int GetInstanceCount() override { return 1; }
    void SaveData() override { ++saves; }
    void SaveInstanceCopy() override { }
    void RestoreInstanceCopy() override { }
    void CopyInstanceIntoCurrent(int) override { }
    QString GetErrorText() override { return errorText; }
    void SetPrinting(bool printing) override { m_document.printing = printing; }

    QString errorText;
    bool mayPrint = true;
    int saves = 0;

private:
    CFakeViewDocument& m_document;
};

// The small test form, changed by text replacements before it is read.
class PrintViewForm : public ::testing::Test {
protected:
    PrintViewForm()
        : ui(folder.path())
    {
    }
    ~PrintViewForm() override { view.reset(); }
    void Load(const std::vector<std::pair<QString, QString>>& changes = {})
    {
        QFile file(QStringLiteral(TESS_SOURCE_DIR "/testdata/view-form.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        for (const auto& [from, to] : changes) {
            ASSERT_TRUE(text.contains(from)) << from.toStdString();
            text.replace(from, to);
        }
        const QByteArray bytes = text.toUtf8();
        view.reset();
        instance.reset();
        form = std::make_unique<CForm>(&modelHost);
        form->Load(CSchemaObject::kLoadAll,
            pxml::Document::LoadXml(std::string_view(bytes.constData(), size_t(bytes.size()))).DocumentElement(),
            CSchemaObject::kLoadModeForm);
        form->GetStyleClassMgr().ResolveAll();
        instance = std::make_unique<CInstance>(form.get(), form->GetFormData());
        document.form = form.get();
        document.instance = instance.get();
        view = std::make_unique<CPXTView>(document, frame, sink);
        auto print = std::make_unique<CFakePrintDocument>(document);
        printDocument = print.get();
        view->Output().SetPrintServices(std::move(print), &ui);
        view->resize(900, 700);
        view->SetPage(form->GetPage(0));
        view->EvaluatePageVisibility();
        view->Controls().LoadInstanceValues();
    }
    void SetValues(const QString& name, const QString& code)
    {
        instance->SetValue(QStringLiteral("name"), name);
        instance->SetValue(QStringLiteral("code"), code);
        view->EvaluatePageVisibility();
    }

    QTemporaryDir folder;
    CPdfPrintUi ui;
    CRecordingMessageSink sink;
    CFakeModelHost modelHost {sink};
    std::unique_ptr<CForm> form;
    std::unique_ptr<CInstance> instance;
    CFakeViewDocument document;
    CFakeViewFrame frame;
    std::unique_ptr<CPXTView> view;
    CFakePrintDocument* printDocument = nullptr;
};

} // namespace

TEST_F(PrintViewForm, PagesThatAreNotPrintableOrNotVisibleAreSkipped)
{
    Load();
    ASSERT_EQ(form->GetLayoutMode(), 1);
    struct Case {
        const char* name;
        const char* code;
        std::vector<int> pages;
    };
    const Case cases[] = {
        {"x", "", {1}}, // pages 2 and 3 hidden
        {"", "c", {1, 2}}, // page 3 shown but not printable
        {"x", "c", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SetValues(QString::fromUtf8(c.name), QString::fromUtf8(c.code));
        ui.pages.clear();
        ui.files.clear();
        ASSERT_TRUE(view->Output().OnFilePrint());
        EXPECT_EQ(ui.pages, c.pages) << c.name << "/" << c.code;
        ASSERT_EQ(ui.files.size(), 1);
        EXPECT_EQ(PdfPages(ui.files[0]), int(c.pages.size()));
    }
}

namespace {

// Printers for a job that prints on the test's own printer.
class CNoJobPrinters final : public IJobPrinters {
public:
    QStringList EnumeratePrinters() override { return {QStringLiteral("Office")}; }
    bool SelectPrinter(const QString&) override { return true; }
    QList<std::pair<QString, QString>> GetTrays(const QString&) override { return {}; }
    void SetPrinterTray(const QString&) override { }
    void SetPrinterDuplex(int) override { }
};

} // namespace

// One notion of a visible page on every road. A condition without a kind is
// a fixed value, which "enabled" does not switch off: the second page under
// `<visible invert="true"/>` is hidden, enabled or not, as a control under
// it is, and so it is not counted, not printed by Ctrl+P nor by a print job
// with or without its dialog (which offers no tab for it), not saved as an
// image, and stays hidden when another record is shown. Not inverted, the
// page is shown on every road alike. (The third page is hidden throughout:
// its condition asks for a code.)
TEST_F(PrintViewForm, EveryRoadShowsAndPrintsThePagesTheScreenShows)
{
    const QString plain
        = QStringLiteral("<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"filled\">\n"
                         "      <source dataset=\"d\" element=\"code\"/>\n"
                         "    </visible>\n"
                         "  </page>\n"
                         "  <page id=\"p3\"");
    const struct {
        const char* attributes; // of the second page's <visible/>
        std::vector<int> pages; // shown, 1-based
    } cases[] = {
        {"invert=\"true\"", {1}},
        {"invert=\"true\" enabled=\"true\"", {1}},
        {"invert=\"true\" enabled=\"false\"", {1}},
        {"enabled=\"true\"", {1, 2}},
        {"", {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        Load({{plain,
            QStringLiteral("<visible %1/>\n  </page>\n  <page id=\"p3\"").arg(QString::fromUtf8(c.attributes))}});
        ASSERT_EQ(form->GetPageCount(), 3);
        SetValues(QStringLiteral("x"), QString());
        const int count = int(c.pages.size());

        // The screen: the pages the page box lists and the status pane
        // counts, and where Last Page goes.
        std::vector<int> shown;
        const CVisiblePages visible = form->GetVisiblePages();
        for (int i = visible.Next(-1); i >= 0; i = visible.Next(i)) {
            shown.push_back(i + 1);
        }
        EXPECT_EQ(shown, c.pages);
        EXPECT_EQ(visible.Count(), count);
        view->GetNavigator().GoToLastPage();
        EXPECT_EQ(view->GetPage(), form->GetPage(c.pages.back() - 1));
        EXPECT_EQ(form->GetVisiblePageNumber(view->GetPage()), count);
        // Another record shown: the page stays, being visible.
        view->OnRecordShown();
        EXPECT_EQ(view->GetPage(), form->GetPage(c.pages.back() - 1));

        // Ctrl+P.
        ui.pages.clear();
        ui.files.clear();
        ASSERT_TRUE(view->Output().OnFilePrint());
        EXPECT_EQ(ui.pages, c.pages);
        ASSERT_EQ(ui.files.size(), 1);
        EXPECT_EQ(PdfPages(ui.files[0]), count);

        // A print job without its dialog, and one with it.
        CNoJobPrinters printers;
        for (const bool dialog : {false, true}) {
            SCOPED_TRACE(dialog ? "job with its dialog" : "job");
            CPrintJob job(QString(), nullptr);
            if (dialog) {
                CPrintJobDlg settings(job, *form, printers, sink);
                std::vector<int> tabs;
                for (int t = 0; t < settings.TabWidget()->count(); ++t) {
                    tabs.push_back(settings.TabWidget()->tabText(t).section(u' ', -1).toInt());
                }
                EXPECT_EQ(tabs, c.pages);
            } else {
                PreparePrintJobEntries(job, *form);
            }
            ui.pages.clear();
            CPrintJobRun run(*view, *printDocument, ui, printers, job);
            run.RunToEnd();
            EXPECT_EQ(ui.pages, c.pages);
        }

        // Save as Image.
        EXPECT_EQ(int(CPageImageExporter(*view).RenderPageImages().size()), count);
    }
}

// A segment's fixed conditions hold on every road: `<visible invert="true"/>`
// (enabled or not) leaves the segment's band empty on the screen, on paper
// and in Save as Image, with every control inside it, fields included, which
// are then neither shown nor printed; `<printable invert="true"/>` keeps it
// off paper and images alone. A 2.x form prints only what is visible as
// well, and a condition of a kind on a segment counts as met. (The head
// draws its colour without its layout document.)
TEST_F(PrintViewForm, ASegmentHiddenByItsFixedConditionIsLeftOutOnEveryRoad)
{
    RegisterFormControls();
    const QString head
        = QStringLiteral("<segment id=\"head\" height=\"40\" type=\"header\" background-color=\"#eef3fa\">");
    const QString body = QStringLiteral("<segment id=\"body\" height=\"200\" type=\"body\">");
    const struct {
        const char* segment;
        const char* conditions;
        bool screen;
        bool paper;
    } cases[] = {
        {"head", "", true, true},
        {"head", "<visible invert=\"true\"/>", false, false},
        {"head", "<visible invert=\"true\" enabled=\"true\"/>", false, false},
        {"head", "<printable invert=\"true\"/>", true, false},
        {"head", "<visible invert=\"true\"/><printable/>", false, false},
        {"head",
            "<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"filled\">"
            "<source dataset=\"d\" element=\"code\"/></visible>",
            true, true},
        {"body", "", true, true},
        {"body", "<visible invert=\"true\"/>", false, false},
        {"body", "<printable invert=\"true\"/>", true, false},
    };
    // Pixels that are not white in a rectangle of an image.
    const auto ink = [](const QImage& image, const QRect& area) {
        int count = 0;
        const QRect inside = area.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                count += qRed(pixel) < 245 || qGreen(pixel) < 245 || qBlue(pixel) < 245;
            }
        }
        return count;
    };
    for (const auto& c : cases) {
        const bool isHead = std::strcmp(c.segment, "head") == 0;
        SCOPED_TRACE(std::string(c.segment) + " " + c.conditions);
        const QString opening = isHead ? head : body;
        Load({{opening, opening + QString::fromUtf8(c.conditions)},
            {QStringLiteral("<overlay>layouts/head.oxa</overlay>"), QString()}});
        SetValues(QStringLiteral("x"), QString());
        view->Controls().LoadInstanceValues();
        CSegment* segment = form->GetPage(0)->GetSegments().Lookup(QString::fromUtf8(c.segment));
        ASSERT_NE(segment, nullptr);
        const auto evaluate = [this](CCondition* condition) { return EvaluateViewCondition(condition, document); };
        for (CControlProps* props : segment->GetControlList().GetDocumentOrder()) {
            // Controls that compare data of their own are left to it.
            if (props->GetVisibleCondition()->GetKind() != CCondition::kNone) {
                continue;
            }
            EXPECT_EQ(props->IsVisible(), c.screen) << props->GetId().toStdString();
            EXPECT_EQ(props->IsPrintable(evaluate), c.paper) << props->GetId().toStdString();
        }
        const QRect band = segment->GetPixelRect(96).adjusted(3, 3, -3, -3);

        // The screen: the head's fill and its label are in the buffer; the
        // body's fields are windows of their own.
        view->viewport()->grab();
        const CMemDC* buffer = view->Canvas().GetBackBuffer();
        ASSERT_TRUE(buffer && buffer->GetBitmap());
        const QImage screen = pgdi::ToQImage(*buffer->GetBitmap()).convertToFormat(QImage::Format_RGB32);
        if (isHead) {
            const QRect shown = view->Canvas()
                                    .PageRectToView(segment->GetPixelRect())
                                    .translated(CPXTView::kMargin, CPXTView::kMargin)
                                    .adjusted(3, 3, -3, -3);
            EXPECT_EQ(ink(screen, shown) > 0, c.screen) << ink(screen, shown);
        } else {
            const auto* name = dynamic_cast<const CControl*>(view->FindControlByName(QStringLiteral("name")));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(!name->Accessibility().state.invisible, c.screen);
        }

        // Paper, and Save as Image.
        ui.files.clear();
        ASSERT_TRUE(view->Output().OnFilePrint());
        ASSERT_EQ(ui.files.size(), 1);
        const std::vector<QImage> paper = Rasterise(ui.files[0], 96);
        ASSERT_FALSE(paper.empty());
        EXPECT_EQ(ink(paper[0], band) > 0, c.paper) << ink(paper[0], band);
        const std::vector<QImage> images = CPageImageExporter(*view).RenderPageImages();
        ASSERT_FALSE(images.empty());
        const QImage image = images[0].convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(ink(image, band) > 0, c.paper) << ink(image, band);
    }
}

TEST_F(PrintViewForm, EachSheetTakesItsPagesOrientation)
{
    Load({{QStringLiteral("width=\"8.271\" height=\"11.698\""), QStringLiteral("width=\"11.698\" height=\"8.271\"")}});
    SetValues(QStringLiteral("x"), QStringLiteral("c"));
    EXPECT_FALSE(IsLandscapePage(*form->GetPage(0)));
    EXPECT_TRUE(IsLandscapePage(*form->GetPage(1)));
    ASSERT_TRUE(view->Output().OnFilePrint());
    ASSERT_EQ(ui.files.size(), 1);
    const std::vector<QImage> sheets = Rasterise(ui.files[0], 20);
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_LT(sheets[0].width(), sheets[0].height());
    EXPECT_GT(sheets[1].width(), sheets[1].height());
    EXPECT_LT(sheets[2].width(), sheets[2].height());
}

TEST_F(PrintViewForm, CurrentPageOnlyPrintsOneSheet)
{
    Load();
    SetValues(QStringLiteral("x"), QStringLiteral("c"));
    view->GetNavigator().SetShownPage(form->GetPage(1));
    ui.answer = [](PrintChoices& choices) {
        choices.currentPageOnly = true;
        choices.copies = 3;
        choices.collate = true;
    };
    ASSERT_TRUE(view->Output().OnFilePrint());
    EXPECT_EQ(ui.pages, std::vector<int> {2});
    ASSERT_EQ(ui.files.size(), 1);
    EXPECT_EQ(PdfPages(ui.files[0]), 1);
    // The page shown before is shown again.
    EXPECT_EQ(view->GetPage(), form->GetPage(0));
}

TEST_F(PrintViewForm, ErrorsRefusePrintingWithAMessage)
{
    // Told whether or not the form also refuses to save with errors.
    for (const char* saveRule : {"", "<param name=\"denySaveOnError\">true</param>"}) {
        Load({{QStringLiteral("</info>"),
            QStringLiteral("<param name=\"denyPrintOnError\">true</param>") + QString::fromUtf8(saveRule)
                + QStringLiteral("</info>")}});
        ASSERT_TRUE(form->IsDenyPrintOnError());
        printDocument->errorText = QStringLiteral("The script failed.");
        sink.m_messages.clear();
        ui.files.clear();
        ui.offeredPages = 0;
        EXPECT_FALSE(view->Output().OnFilePrint());
        EXPECT_TRUE(ui.files.empty());
        EXPECT_EQ(ui.offeredPages, 0);
        ASSERT_EQ(sink.m_messages.size(), 1u) << saveRule;
        EXPECT_EQ(sink.m_messages[0].stringId, IDS_SAVE_ERRORS);
        EXPECT_TRUE(sink.m_messages[0].text.contains(QStringLiteral("The script failed."))) << saveRule;
    }
}

TEST_F(PrintViewForm, APackageThatForbidsPrintingPrintsNothing)
{
    Load();
    printDocument->mayPrint = false;
    EXPECT_FALSE(view->Output().OnFilePrint());
    EXPECT_EQ(ui.offeredPages, 0);
    EXPECT_TRUE(ui.files.empty());
    EXPECT_EQ(printDocument->saves, 0);
    // The command stays routed to the view.
    EXPECT_TRUE(view->HandlesCommand(ID_FILE_PRINT));
}

// Print is offered for a form meant to be printed (a print event or a
// print layout) in a package that permits printing; the print command
// itself, the road of a "print.do" button and of print jobs, asks only the
// permission.
TEST_F(PrintViewForm, PrintIsOfferedForAFormMeantToBePrinted)
{
    const struct {
        const char* event;
        const char* layout;
        bool permitted;
        bool offered;
    } cases[] = {
        {"", "", true, false},
        {"printed", "", true, true},
        {"", "onPaper", true, true},
        {"printed", "onPaper", true, true},
        {"printed", "", false, false},
        {"", "onPaper", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.event) + "/" + c.layout + (c.permitted ? " permitted" : " refused"));
        Load();
        form->GetInfo().m_kelvEvent = QString::fromLatin1(c.event);
        form->GetInfo().m_printLayout = QString::fromLatin1(c.layout);
        printDocument->mayPrint = c.permitted;
        CCmdUI state(ID_FILE_PRINT);
        ASSERT_TRUE(view->OnUpdateCommandUI(state));
        EXPECT_EQ(state.IsEnabled(), c.offered);
    }
    Load();
    ASSERT_TRUE(form->GetKelvEvent().isEmpty() && form->GetPrintLayout().isEmpty());
    EXPECT_TRUE(view->Output().OnFilePrint());
    EXPECT_EQ(ui.files.size(), 1u);
}

TEST_F(PrintPackage, ControlBackgroundsFollowTheFormOnPaper)
{
    // The gallery's package leaves control backgrounds off paper: the
    // fields are tinted on the screen and white on the printed page.
    Open("control-gallery.pxtp");
    ASSERT_FALSE(document->GetForm()->IsShowControlBackgroundColor());
    ASSERT_TRUE(view->Output().OnFilePrint());
    ASSERT_EQ(ui.files.size(), 1);
    constexpr int kDpi = 96;
    const std::vector<QImage> paper = Rasterise(ui.files[0], kDpi);
    ASSERT_EQ(paper.size(), 1u);
    view->viewport()->grab();
    const QImage screen = pgdi::ToQImage(*view->Canvas().GetBackBuffer()->GetBitmap());
    auto* name = static_cast<CControl*>(view->FindControlByName(QStringLiteral("name")));
    ASSERT_NE(name, nullptr);
    // A point near the field's right end, clear of its text.
    const QRectF r = name->GetProps()->GetRectF();
    const QPoint at(int(r.right()) - 4, int(r.center().y()));
    const QRgb onScreen = screen.pixel(at + QPoint(CPXTView::kMargin, CPXTView::kMargin));
    const QRgb onPaper = paper[0].pixel(at);
    EXPECT_NE(onScreen, qRgb(255, 255, 255)) << std::hex << onScreen;
    EXPECT_GT(qRed(onPaper), 250);
    EXPECT_GT(qGreen(onPaper), 250);
    EXPECT_GT(qBlue(onPaper), 250);
}

// After a print the field the person left is being edited again, however
// the print ended; only a print that went to the printer whole is told as
// printed, one the person cancelled on its way is told as cancelled (as a
// cancelled export is), and one the print system did not take is told as a
// failure.
TEST_F(PrintPackage, TheFieldLeftIsActiveAgainAndAWholePrintIsTold)
{
    const struct {
        const char* what;
        bool cancelDialog;
        int cancelAfter;
        bool taken;
        bool told;
        bool toldCancelled;
    } cases[] = {
        {"printed", false, 0, true, true, false},
        {"the dialog cancelled", true, 0, true, false, false},
        {"cancelled on the way", false, 1, true, false, true},
        {"not taken by the print system", false, 0, false, false, false},
    };
    Open("vehicle-registration.pxtp");
    auto* plate = static_cast<CControl*>(view->FindControlByName(QStringLiteral("plate")));
    ASSERT_NE(plate, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->ActivateControl(*plate);
        ASSERT_EQ(view->GetActiveControl(), plate);
        // At once, and from the menu's command a sheet a turn.
        for (const bool command : {false, true}) {
            SCOPED_TRACE(command ? "the command" : "at once");
            view->ActivateControl(*plate);
            frame.printed.clear();
            frame.printCancelled.clear();
            host.messages.clear();
            ui.cancel = c.cancelDialog;
            ui.cancelAfter = c.cancelAfter;
            ui.taken = c.taken;
            if (command) {
                ASSERT_TRUE(view->OnCommand(ID_FILE_PRINT));
                ASSERT_TRUE(QTest::qWaitFor([this] { return !view->Output().GetPrinter()->IsPrinting(); }, 20000));
            } else {
                EXPECT_EQ(view->Output().OnFilePrint(), c.told);
            }
            plate = static_cast<CControl*>(view->FindControlByName(QStringLiteral("plate")));
            ASSERT_NE(plate, nullptr);
            EXPECT_EQ(view->GetActiveControl(), plate);
            EXPECT_EQ(
                frame.printed, c.told ? QStringList {QStringLiteral("vehicle-registration.pxtp")} : QStringList {});
            EXPECT_EQ(frame.printCancelled,
                c.toldCancelled ? QStringList {QStringLiteral("vehicle-registration.pxtp")} : QStringList {});
            // A print that failed says so in a box; one cancelled asks for
            // none.
            std::vector<int> said;
            for (const UserMessage& m : host.messages) {
                said.push_back(m.stringId);
            }
            EXPECT_EQ(said, c.taken ? std::vector<int> {} : std::vector<int> {IDS_PRINT_FAILED});
        }
    }
}

// A print to a PDF file that cannot be written says which file and why,
// and leaves the file that was there: a folder that lets no new file be
// made in it (root meets the folder's mode here as any user does), a link
// to a file that does not exist.
TEST_F(PrintPackage, APdfFileThatCannotBeWrittenIsToldWithItsReason)
{
    Open("vehicle-registration.pxtp");
    const QString locked = folder.filePath(QStringLiteral("locked"));
    const QString linked = folder.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QDir().mkpath(linked));
    const QString kept = locked + QStringLiteral("/doc-0.pdf");
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the PDF that was there");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const QString nowhere = linked + QStringLiteral("/doc-0.pdf");
    ASSERT_EQ(::symlink("not-yet.pdf", QFile::encodeName(nowhere).constData()), 0);
    const struct {
        const char* what;
        QString folder;
        int stringId;
        QStringList arguments;
    } cases[] = {
        {"a folder that makes no new file", locked, IDS_PRINT_FILE_FOLDER_REFUSES,
            {PrintableName(kept), PrintableName(locked)}},
        {"a link to a file not there", linked, IDS_PRINT_FILE_LINK_TO_NOTHING, {PrintableName(nowhere)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const tesstest::ScopedPermissionChecks checks;
        ASSERT_TRUE(tesstest::ScopedPermissionChecks::RefusesNewFile(QFile::encodeName(locked).toStdString()));
        ui.m_folder = c.folder;
        ui.files.clear();
        host.messages.clear();
        EXPECT_FALSE(view->Output().OnFilePrint());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, c.stringId);
        EXPECT_EQ(host.messages[0].arguments, c.arguments);
    }
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the PDF that was there"));
    EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("doc-0.pdf")});
    EXPECT_FALSE(QFileInfo::exists(linked + QStringLiteral("/not-yet.pdf")));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0755), 0);
}

// A page made for the printer or for an image is no page a reader is shown:
// the controls that each record's page makes and drops are not heard, so
// what a reader hears of an output does not grow with its records or pages
// (a register of a thousand records would keep a reader busy long after the
// print), and the field being edited before has the keyboard again.
TEST_F(PrintPackage, WhatAReaderHearsOfOutputDoesNotGrowWithItsPages)
{
    // What was heard: each event's kind and the name of what it names.
    const auto Heard = [](const std::vector<CAccessibilityRecorder::Event>& events) {
        QStringList heard;
        for (const auto& event : events) {
            heard.append(QStringLiteral("%1 %2").arg(int(event.type)).arg(event.name));
        }
        return heard;
    };
    Open("vehicle-registration.pxtp");
    ASSERT_NE(document->GetFormData(), nullptr);
    const auto heardWhilePrinting = [&](int records) {
        CControl* plate = OnFirstOfRecords(records);
        if (plate) {
            view->ActivateControl(*plate);
        }
        ui.answer = [](PrintChoices& choices) { choices.instanceMode = PrintChoices::kAllInstances; };
        ui.pages.clear();
        CAccessibilityRecorder recorder;
        EXPECT_TRUE(recorder.Listening());
        EXPECT_TRUE(view->Output().OnFilePrint());
        EXPECT_EQ(int(ui.pages.size()), records);
        plate = static_cast<CControl*>(view->FindControlByName(QStringLiteral("plate")));
        EXPECT_TRUE(plate && view->GetActiveControl() == plate);
        return Heard(recorder.TakeAll());
    };
    const QStringList few = heardWhilePrinting(2);
    const QStringList many = heardWhilePrinting(30);
    EXPECT_EQ(many, few);
    EXPECT_LE(many.size(), 10) << many.join(u'|').toStdString();

    // Pages saved as images: one page or three.
    const auto heardWhileSavingImages = [&](const QString& name) {
        CPageImageExporter exporter(*view);
        CAccessibilityRecorder recorder;
        EXPECT_GT(exporter.SaveAsImages(folder.filePath(name)), 0);
        return Heard(recorder.TakeAll());
    };
    MakeView(ui);
    const QString onePackage = PackLeaveRequest(folder.path(), folder.filePath(QStringLiteral("one.pxtp")), 1);
    ASSERT_FALSE(onePackage.isEmpty());
    ASSERT_TRUE(document->OnOpenDocument(onePackage));
    view->show();
    const QStringList onePage = heardWhileSavingImages(QStringLiteral("one.png"));
    MakeView(ui);
    ASSERT_NO_FATAL_FAILURE(OpenThreePages());
    const QStringList threePages = heardWhileSavingImages(QStringLiteral("three.png"));
    EXPECT_EQ(threePages, onePage);
    EXPECT_LE(threePages.size(), 10) << threePages.join(u'|').toStdString();
}

// The output stays quiet whatever reaches the view's focus meanwhile: the
// print begins while the view's focus report is still held back (its
// window made active just before, as the print dialog's end does), and on
// the way the keyboard goes to another window and comes back. Print after
// print, what is sent to readers does not grow with the records (about
// forty events a record went out once the held report's end had put the
// readers' handler back in front of the output's), and the field left is
// heard again after the print.
TEST_F(PrintPackage, APrintStaysQuietWhateverReachesTheViewsFocus)
{
    Open("vehicle-registration.pxtp");
    ASSERT_NE(document->GetFormData(), nullptr);
    QWidget other;
    other.resize(120, 80);
    other.show();
    const auto activate = [](QWidget& window) {
        QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
            window.windowHandle(), Qt::ActiveWindowFocusReason);
    };
    view->activateWindow();
    if (!QTest::qWaitForWindowActive(view.get())) {
        GTEST_SKIP() << "the platform activates no window";
    }
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    ui.answer = [](PrintChoices& choices) { choices.instanceMode = PrintChoices::kAllInstances; };
    struct Sent {
        size_t events = 0;
        bool fieldHeard = false;
    };
    const auto sentWhilePrinting = [&](int records) {
        CControl* plate = OnFirstOfRecords(records);
        if (!plate) {
            return Sent {};
        }
        view->ActivateControl(*plate);
        activate(other);
        QTest::qWait(20);
        recorder.Clear();
        ui.pages.clear();
        // Away and back on the way, as a window of the desktop comes and goes.
        frame.onPrintProgress = [&](int number) {
            if (number == 2) {
                activate(other);
            } else if (number == 3) {
                activate(*view);
            }
        };
        activate(*view);
        EXPECT_TRUE(view->OnCommand(ID_FILE_PRINT));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !view->Output().GetPrinter()->IsPrinting(); }, 60000));
        frame.onPrintProgress = nullptr;
        QTest::qWait(50);
        EXPECT_EQ(int(ui.pages.size()), records);
        plate = static_cast<CControl*>(view->FindControlByName(QStringLiteral("plate")));
        EXPECT_TRUE(plate && view->GetActiveControl() == plate);
        Sent sent;
        const std::vector<CAccessibilityRecorder::Event> events = recorder.TakeAll();
        sent.events = events.size();
        const QString field = plate ? plate->Accessibility().name : QString();
        for (const auto& event : events) {
            sent.fieldHeard = sent.fieldHeard || (event.type == QAccessible::Focus && event.name == field);
        }
        return sent;
    };
    const Sent few = sentWhilePrinting(3);
    EXPECT_TRUE(few.fieldHeard);
    EXPECT_LE(few.events, 40u);
    for (int print = 1; print <= 3; ++print) {
        SCOPED_TRACE(print);
        const Sent many = sentWhilePrinting(40);
        EXPECT_LE(many.events, few.events + 4) << "a record's controls were heard: " << few.events << " with 3 records";
        EXPECT_TRUE(many.fieldHeard);
    }
}

// A print tells the person how far it has come as each sheet begins: the
// record among the records it prints when it prints several (a copy of a
// collated print counting them again), else the page among its pages; a
// sheet printed again as an uncollated copy is not told again.
TEST_F(PrintPackage, AReaderIsToldHowFarThePrintHasCome)
{
    using Told = CFakeViewFrame::PrintProgress;
    const struct {
        const char* what;
        bool threePages;
        int mode;
        int copies;
        bool collate;
        std::vector<Told> told;
    } cases[] = {
        {"all of two records", false, PrintChoices::kAllInstances, 1, true, {{1, 2, true}, {2, 2, true}}},
        {"two collated copies of two records", false, PrintChoices::kAllInstances, 2, true,
            {{1, 4, true}, {2, 4, true}, {3, 4, true}, {4, 4, true}}},
        {"three uncollated copies of two records", false, PrintChoices::kAllInstances, 3, false,
            {{1, 2, true}, {2, 2, true}}},
        {"one record of three pages", true, PrintChoices::kCurrentInstance, 1, true,
            {{1, 3, false}, {2, 3, false}, {3, 3, false}}},
        {"two collated copies of three pages", true, PrintChoices::kCurrentInstance, 2, true,
            {{1, 6, false}, {2, 6, false}, {3, 6, false}, {4, 6, false}, {5, 6, false}, {6, 6, false}}},
    };
    Open("vehicle-registration.pxtp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.threePages && document->GetForm()->GetPageCount() != 3) {
            MakeView(ui);
            OpenThreePages();
        }
        ui.answer = [&c](PrintChoices& choices) {
            choices.instanceMode = c.mode;
            choices.copies = c.copies;
            choices.collate = c.collate;
        };
        frame.printProgress.clear();
        ASSERT_TRUE(view->Output().OnFilePrint());
        EXPECT_EQ(frame.printProgress, c.told);
    }
}
