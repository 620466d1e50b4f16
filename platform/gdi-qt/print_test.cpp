#include "platform/gdi-qt/qt_dc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include "testing/run_program.h"
#include "testing/scoped_permission_checks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace pgdi;

namespace {

bool Dark(const QImage& img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 100;
}

} // namespace

TEST(Printing, PagesReachThePdfWhereThePrinterPutsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(300);
    printer.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    auto dc = CreatePrinterDC(printer);
    ASSERT_TRUE(dc->IsPrinting());
    EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSX), 300);
    EXPECT_NEAR(dc->GetDeviceCaps(PHYSICALOFFSETX), 118, 1); // 10 mm at 300 dpi
    EXPECT_NEAR(dc->GetDeviceCaps(PHYSICALWIDTH), 2480, 1);
    EXPECT_NEAR(dc->GetDeviceCaps(HORZRES), 2480 - 2 * 118, 3);

    ASSERT_TRUE(dc->StartDoc(u"test"));
    ASSERT_TRUE(dc->StartPage());
    // Page 1: a one-inch black square at the printable corner, and text.
    dc->FillRect({0, 0, 300, 300}, CreateSolidBrush(0));
    LOGFONT font;
    font.lfHeight = -100;
    font.lfFaceName = u"Arial";
    dc->SelectObject(font);
    dc->SetBkMode(TRANSPARENT);
    dc->TextOut(0, 600, u"HHHH");
    ASSERT_TRUE(dc->EndPage());
    // Page 2, landscape: the sheet's corner through the physical offsets,
    // as the view prints without fitting.
    PageSetup landscape;
    landscape.landscape = true;
    ASSERT_TRUE(dc->ResetPage(landscape));
    EXPECT_GT(dc->GetDeviceCaps(PHYSICALWIDTH), dc->GetDeviceCaps(PHYSICALHEIGHT));
    ASSERT_TRUE(dc->StartPage());
    dc->SetViewportOrgEx(-dc->GetDeviceCaps(PHYSICALOFFSETX), -dc->GetDeviceCaps(PHYSICALOFFSETY));
    dc->SelectObject(CreateHatchBrush(HS_CROSS, 0));
    dc->SelectObject(CreatePen(PS_SOLID, 5, 0));
    dc->Rectangle(600, 600, 1200, 1200);
    ASSERT_TRUE(dc->EndPage());
    ASSERT_TRUE(dc->EndDoc());

    // Rasterise with poppler at 50 dpi: a device pixel is 1/6 of an image pixel.
    tesstest::RunOptions options;
    options.timeout = std::chrono::seconds(30);
    const tesstest::RunResult poppler = tesstest::RunProgram(
        {"pdftoppm", "-r", "50", "-png", pdf.toStdString(), dir.filePath("page").toStdString()}, options);
    ASSERT_TRUE(poppler.Ok()) << poppler.err;
    QImage one(dir.filePath("page-1.png"));
    QImage two(dir.filePath("page-2.png"));
    ASSERT_FALSE(one.isNull());
    ASSERT_FALSE(two.isNull());
    EXPECT_FALSE(QFile::exists(dir.filePath("page-3.png")));
    EXPECT_NEAR(one.width(), 413, 1); // A4 at 50 dpi
    EXPECT_GT(two.width(), two.height());

    // The square spans 10 mm to 10 mm + 1 inch: pixels 19.7 to 69.7.
    EXPECT_FALSE(Dark(one, 17, 40));
    EXPECT_TRUE(Dark(one, 22, 40));
    EXPECT_TRUE(Dark(one, 67, 67));
    EXPECT_FALSE(Dark(one, 72, 40));
    EXPECT_FALSE(Dark(one, 40, 72));
    // The text sits above its top at y 600 + 1/3 inch of cap height.
    bool ink = false;
    for (int y = 120; y < 140; ++y) {
        for (int x = 20; x < 100; ++x) {
            ink = ink || Dark(one, x, y);
        }
    }
    EXPECT_TRUE(ink);
    // Page 2's rectangle starts 2 inches from the sheet's corner.
    EXPECT_TRUE(Dark(two, 100, 150));
    EXPECT_FALSE(Dark(two, 97, 150));
    EXPECT_TRUE(Dark(two, 150, 100));
    EXPECT_FALSE(Dark(two, 150, 96));
}

TEST(Printing, DrawingOutsideADocumentIsIgnored)
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("none.pdf"));
    auto dc = CreatePrinterDC(printer);
    EXPECT_FALSE(dc->StartPage());
    dc->FillRect({0, 0, 10, 10}, CreateSolidBrush(0));
    EXPECT_FALSE(dc->EndDoc());
}

TEST(Printing, HatchesKeepTheScreensSpacingOnPaper)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("hatch.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    auto dc = CreatePrinterDC(printer);
    ASSERT_TRUE(dc->StartDoc(u"hatch"));
    ASSERT_TRUE(dc->StartPage());
    // Two inches of horizontal hatch lines.
    dc->FillRect({600, 600, 1800, 1800}, CreateHatchBrush(HS_HORIZONTAL, 0));
    ASSERT_TRUE(dc->EndPage());
    ASSERT_TRUE(dc->EndDoc());

    tesstest::RunOptions options;
    options.timeout = std::chrono::seconds(30);
    const tesstest::RunResult poppler = tesstest::RunProgram(
        {"pdftoppm", "-r", "96", "-png", pdf.toStdString(), dir.filePath("hatch").toStdString()}, options);
    ASSERT_TRUE(poppler.Ok()) << poppler.err;
    const QImage page(dir.filePath("hatch-1.png"));
    ASSERT_FALSE(page.isNull());
    // At 96 dpi the lines stand 8 pixels apart, as on the screen: most rows
    // between them are white, a few are dark.
    int white = 0;
    int dark = 0;
    for (int y = 110; y < 180; ++y) {
        const int g = qGray(page.pixel(150, y));
        white += g > 220 ? 1 : 0;
        dark += g < 128 ? 1 : 0;
    }
    EXPECT_GT(white, 70 * 6 / 10) << white;
    EXPECT_GE(dark, 70 / 8 - 2) << dark;
}

namespace {

// The pages of a PDF file as poppler reads it, -1 when it cannot.
int PdfPages(const QString& pdf)
{
    tesstest::RunOptions options;
    options.timeout = std::chrono::seconds(30);
    const tesstest::RunResult info = tesstest::RunProgram({"pdfinfo", pdf.toStdString()}, options);
    if (!info.Ok()) {
        return -1;
    }
    const std::string key = "Pages:";
    const size_t at = info.out.find(key);
    return at == std::string::npos ? -1 : std::atoi(info.out.c_str() + at + key.size());
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Prints `pages` pages to the printer's file; the document ends whole, or
// is aborted after its pages.
void PrintPages(QPrinter& printer, int pages, bool abort)
{
    auto dc = CreatePrinterDC(printer);
    ASSERT_TRUE(dc->StartDoc(u"pages"));
    for (int page = 0; page < pages; ++page) {
        ASSERT_TRUE(dc->StartPage());
        dc->FillRect({0, 0, 300, 300}, CreateSolidBrush(0));
        ASSERT_TRUE(dc->EndPage());
    }
    if (abort) {
        EXPECT_TRUE(dc->AbortDoc());
    } else {
        EXPECT_TRUE(dc->EndDoc());
    }
}

} // namespace

// A print to a PDF file that is there already leaves that file whole while
// the document is drawn, and as it was when the print is aborted (a
// Cancel, a close): only a document that ended whole takes its place.
// Nothing else is left beside it.
TEST(Printing, AnAbortedPrintLeavesThePdfThatWasThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(300);
    PrintPages(printer, 1, false);
    ASSERT_EQ(PdfPages(pdf), 1);
    const QByteArray before = Bytes(pdf);

    {
        auto dc = CreatePrinterDC(printer);
        ASSERT_TRUE(dc->StartDoc(u"aborted"));
        for (int page = 0; page < 3; ++page) {
            ASSERT_TRUE(dc->StartPage());
            dc->FillRect({0, 0, 300, 300}, CreateSolidBrush(0));
            ASSERT_TRUE(dc->EndPage());
            EXPECT_EQ(Bytes(pdf), before) << "page " << page;
        }
        EXPECT_TRUE(dc->AbortDoc());
    }
    EXPECT_EQ(Bytes(pdf), before);
    EXPECT_EQ(PdfPages(pdf), 1);
    EXPECT_EQ(printer.outputFileName(), pdf);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("out.pdf")});

    // A context let go in the middle of its document is an abort too.
    {
        auto dc = CreatePrinterDC(printer);
        ASSERT_TRUE(dc->StartDoc(u"dropped"));
        ASSERT_TRUE(dc->StartPage());
        dc->FillRect({0, 0, 300, 300}, CreateSolidBrush(0));
    }
    EXPECT_EQ(Bytes(pdf), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("out.pdf")});

    // Ended whole, the new document replaces it.
    PrintPages(printer, 3, false);
    EXPECT_EQ(PdfPages(pdf), 3);
    EXPECT_EQ(printer.outputFileName(), pdf);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("out.pdf")});

    // An aborted print where no file was leaves none.
    const QString fresh = dir.filePath("fresh.pdf");
    printer.setOutputFileName(fresh);
    PrintPages(printer, 2, true);
    EXPECT_FALSE(QFile::exists(fresh));
}

// A print to a PDF file that cannot be written ends at its first page with
// the reason, and leaves everything as it was: a folder that lets no new
// file be made in it (the document is drawn into a new file beside the
// one named, even where that file itself may be written), a link to a file
// that does not exist (never followed), a name too long for the new file.
TEST(Printing, APdfFileThatCannotBeWrittenSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString kept = locked + QStringLiteral("/out.pdf");
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the PDF that was there");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const QString nowhere = dir.filePath("nowhere.pdf");
    const QString linkTarget = dir.filePath("not-yet.pdf");
    ASSERT_EQ(::symlink(QFile::encodeName(linkTarget).constData(), QFile::encodeName(nowhere).constData()), 0);
    const QString longName = dir.filePath(QString(250, u'n') + QStringLiteral(".pdf"));

    const struct {
        const char* what;
        QString file;
        PrintFileProblem::Kind kind;
    } cases[] = {
        {"a folder that makes no new file", kept, PrintFileProblem::kFolderRefusesNewFile},
        {"a link to a file not there", nowhere, PrintFileProblem::kLinkToNothing},
        {"a name too long for the new file", longName, PrintFileProblem::kOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // As any user meets the folder's mode, root too.
        const tesstest::ScopedPermissionChecks checks;
        ASSERT_TRUE(tesstest::ScopedPermissionChecks::RefusesNewFile(QFile::encodeName(locked).toStdString()));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(c.file);
        printer.setResolution(300);
        auto dc = CreatePrinterDC(printer);
        EXPECT_EQ(PrintFileProblemOf(*dc).kind, PrintFileProblem::kNone);
        ASSERT_TRUE(dc->StartDoc(u"refused"));
        EXPECT_FALSE(dc->StartPage());
        const PrintFileProblem problem = PrintFileProblemOf(*dc);
        EXPECT_EQ(problem.kind, c.kind);
        EXPECT_FALSE(problem.detail.empty());
        EXPECT_TRUE(dc->AbortDoc());
        dc.reset();
        EXPECT_EQ(printer.outputFileName(), c.file);
    }
    EXPECT_EQ(Bytes(kept), QByteArray("the PDF that was there"));
    EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("out.pdf")});
    EXPECT_FALSE(QFileInfo::exists(linkTarget));
    EXPECT_TRUE(QFileInfo(nowhere).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(longName));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0755), 0);
}
