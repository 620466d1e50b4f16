/*
 * Each test runs CMemDC against a memory context holding a bitmap, or against a PDF printer. They
 * cover the default clip box, the background fill, and the fact that destroying a buffer copies
 * nothing. They also check that drawing lands at the same logical point under several mappings and
 * ratios, and that an oversized rectangle yields no bitmap. For printing, the test renders the PDF
 * with pdftoppm and reads its pixels back.
 */
#include "filler/widgets/mem_dc.h"

#include "platform/gdi-qt/qt_dc.h"
#include "testing/run_program.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace pgdi;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A memory context with a white bitmap of the size: the target.
std::unique_ptr<DeviceContext> Target(int width, int height)
{
    auto dc = CreateMemoryDC(96);
    dc->SelectBitmap(dc->CreateCompatibleBitmap(width, height));
    return dc;
}

COLORREF Pixel(const DeviceContext& dc, int x, int y)
{
    return dc.GetSelectedBitmap()->GetPixel(x, y);
}

} // namespace

TEST(MemDC, ANullRectangleBuffersTheClipBox)
{
    auto target = Target(200, 100);
    // At ratio 1 with the default mapping, the 100 × 50 clip box gives a 100 × 50 bitmap.
    target->IntersectClipRect(10, 20, 110, 70);
    CMemDC buffer(*target, nullptr);
    EXPECT_EQ(buffer.m_rect, (RECT {10, 20, 110, 70}));
    ASSERT_TRUE(buffer.HasBitmap());
    EXPECT_EQ(buffer.GetBitmap()->Width(), 100);
    EXPECT_EQ(buffer.GetBitmap()->Height(), 50);
}

TEST(MemDC, AFreshBufferShowsTheTargetsBackgroundAndDestroyingItChangesNothing)
{
    auto target = Target(60, 40);
    // This colour differs from the target's white, so the fill can only come from the background
    // colour.
    target->SetBkColor(RGB(10, 20, 30));
    {
        const RECT rect {0, 0, 60, 40};
        CMemDC buffer(*target, &rect);
        for (const auto& [x, y] : {std::pair {0, 0}, {59, 39}, {30, 20}}) {
            EXPECT_EQ(buffer.GetBitmap()->GetPixel(x, y), RGB(10, 20, 30));
        }
        // The red reaches only the buffer, because CopyToTarget is never called.
        buffer->FillSolidRect({0, 0, 60, 40}, kRed);
    }
    // Nothing was copied.
    EXPECT_EQ(Pixel(*target, 30, 20), kWhite);
}

// Drawing at a logical point of the rectangle and copying lands at the
// same logical point of the target, whatever the mapping and the ratio.
TEST(MemDC, DrawingLandsAtTheSameLogicalPointOfTheTarget)
{
    const struct {
        const char* what;
        int windowExt;
        int viewportExt;
        double ratio;
        // This is 100 logical units times viewport/window times the ratio. For "both", 100 × 2 × 2
        // gives 400.
        int bitmapWidth;
    } cases[] = {
        {"plain", 1, 1, 1.0, 100},
        {"target scaled by two", 1, 2, 1.0, 200},
        {"pixel ratio two", 1, 1, 2.0, 200},
        {"pixel ratio 1.5", 1, 1, 1.5, 150},
        {"both", 1, 2, 2.0, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // At 400 pixels, the scaled sample points fit; the largest is 105 × 2 = 210.
        auto target = Target(400, 400);
        target->SetMapMode(MM_ANISOTROPIC);
        target->SetWindowExtEx(c.windowExt, c.windowExt);
        target->SetViewportExtEx(c.viewportExt, c.viewportExt);
        const RECT rect {50, 50, 150, 150};
        CMemDC buffer(*target, &rect, c.ratio);
        ASSERT_TRUE(buffer.HasBitmap());
        EXPECT_EQ(buffer.GetBitmap()->Width(), c.bitmapWidth);
        // The rectangle's corner is the bitmap's first pixel.
        buffer->FillSolidRect({50, 50, 60, 60}, kRed);
        EXPECT_EQ(buffer.GetBitmap()->GetPixel(0, 0), kRed);
        buffer->FillSolidRect({100, 100, 110, 110}, kRed);
        ASSERT_TRUE(buffer.CopyToTarget(*target));
        // s is the target's device pixels per logical unit. It is a whole number because every
        // case's viewport extent is a multiple of its window extent.
        const int s = c.viewportExt / c.windowExt;
        EXPECT_EQ(Pixel(*target, 105 * s, 105 * s), kRed);
        EXPECT_EQ(Pixel(*target, 51 * s, 51 * s), kRed);
        // The point at 70 lies between the two red squares, inside the rectangle, so it keeps the
        // buffer's background.
        EXPECT_NE(Pixel(*target, 70 * s, 70 * s), kRed);
        EXPECT_EQ(Pixel(*target, 45 * s, 45 * s), kWhite); // outside the rectangle
    }
}

TEST(MemDC, ASizeBeyondTheLimitsMakesNoBitmapAndCopiesNothing)
{
    auto target = Target(10, 10);
    // At ratio 2, this rectangle becomes a bitmap of 2^21 × 2^21 pixels, which the test expects to
    // exceed the limit.
    const RECT rect {0, 0, 1 << 20, 1 << 20};
    CMemDC buffer(*target, &rect, 2.0);
    EXPECT_TRUE(buffer.IsBuffering());
    EXPECT_FALSE(buffer.HasBitmap());
    // The fill goes into the bitmapless memory context and leaves the target white.
    buffer->FillSolidRect({0, 0, 5, 5}, kRed);
    EXPECT_FALSE(buffer.CopyToTarget(*target));
    EXPECT_EQ(Pixel(*target, 2, 2), kWhite);
}

// A printer is drawn into directly: the rectangle still gets the
// background colour, and the printer stays usable after the buffer goes.
TEST(MemDC, APrinterIsDrawnIntoDirectly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // At 300 dpi, the 600-unit rectangle is two inches wide.
    printer.setResolution(300);
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    auto dc = CreatePrinterDC(printer);
    ASSERT_TRUE(dc->IsPrinting());
    ASSERT_TRUE(dc->StartDoc(u"buffer"));
    ASSERT_TRUE(dc->StartPage());
    dc->SetBkColor(RGB(0, 255, 0));
    {
        const RECT rect {0, 0, 600, 600}; // two inches
        CMemDC buffer(*dc, &rect);
        EXPECT_FALSE(buffer.IsBuffering());
        EXPECT_EQ(&buffer.DC(), dc.get());
        // At 300 dpi, device units 300 to 600 become pixels 30 to 60 in the 30-dpi page image, so
        // (45, 45) is red.
        buffer->FillSolidRect({300, 300, 600, 600}, kRed);
        EXPECT_FALSE(buffer.CopyToTarget(*dc));
    }
    // This blue square is drawn after the buffer went, at image pixels 90 to 120 across and 0 to
    // 30 down. It shows that the printer context still works.
    dc->FillSolidRect({900, 0, 1200, 300}, RGB(0, 0, 255));
    ASSERT_TRUE(dc->EndPage());
    ASSERT_TRUE(dc->EndDoc());

    tesstest::RunOptions options;
    options.timeout = std::chrono::seconds(30);
    const tesstest::RunResult poppler = tesstest::RunProgram(
        {"pdftoppm", "-r", "30", "-png", pdf.toStdString(), dir.filePath("page").toStdString()}, options);
    ASSERT_TRUE(poppler.Ok()) << poppler.err;
    QImage page(dir.filePath("page-1.png"));
    ASSERT_FALSE(page.isNull());
    // 30 dpi: a device pixel is a tenth of an image pixel.
    EXPECT_EQ(page.pixel(10, 10), qRgb(0, 255, 0)); // background of the rectangle
    EXPECT_EQ(page.pixel(45, 45), qRgb(255, 0, 0)); // drawn through the buffer
    EXPECT_EQ(page.pixel(105, 15), qRgb(0, 0, 255)); // after it went
    // The point (75, 15) maps to device units (750, 150), which lie outside both the rectangle and
    // the blue square, so the page stays white.
    EXPECT_EQ(page.pixel(75, 15), qRgb(255, 255, 255)); // outside
}
