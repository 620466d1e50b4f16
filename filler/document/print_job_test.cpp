/*
 * Tests the parsing of CPrintJob and CPrintPage, and CheckScaleText, through their public members
 * only. The table-driven cases build a fresh job or page from each text and compare every field
 * with its expected value, and SCOPED_TRACE names the failing text. The other tests build a single
 * job and check its page map. A null document pointer serves throughout, since the shown parsing
 * never uses it.
 */
#include "filler/document/print_job.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PrintJobTest, DefaultsWithoutText)
{
    // An empty text holds no block and no line, so every field keeps its initializer. No page
    // exists, so the current page 1 gives null.
    const CPrintJob job(QString(), nullptr);
    EXPECT_EQ(job.m_closeApp, 0);
    EXPECT_EQ(job.m_closeForm, 1);
    EXPECT_EQ(job.m_openMinimized, 1);
    EXPECT_EQ(job.m_showPrintDialog, 0);
    EXPECT_EQ(job.m_waitForAction, 0);
    EXPECT_EQ(job.m_currentPage, 1);
    EXPECT_EQ(job.GetPages().GetCount(), 0);
    EXPECT_EQ(job.GetCurrentPage(), nullptr);
}

// Job lines: one key at a time over the defaults.
struct JobLineCase {
    const char* text;
    int closeApp, closeForm, openMinimized, showDialog, wait, printTime, timeSpan;
};

TEST(PrintJobTest, JobLines)
{
    // Value path in the second case: "\"true\"  \r" loses its spaces and "\r", then its quotes,
    // leaving true. In the last case "=true" has an empty key and "CloseApp" has no "=", so
    // neither sets anything. "TimeSpan=-5" is raised to 0.
    const JobLineCase cases[] = {
        {"closeapp = TRUE", 1, 1, 1, 0, 0, 0, 0},
        {"  CLOSEAPP=\"true\"  \r\n", 1, 1, 1, 0, 0, 0, 0},
        {"CloseApp=yes", 0, 1, 1, 0, 0, 0, 0},
        {"CloseApp=1", 0, 1, 1, 0, 0, 0, 0},
        {"CloseApp=true\nCloseApp=false", 0, 1, 1, 0, 0, 0, 0}, // a later line wins
        {"CloseForm=false\nOpenMinimized=False", 0, 0, 0, 0, 0, 0, 0},
        {"ShowPrintDialog=True\r\nWaitForAction=tRuE", 0, 1, 1, 1, 1, 0, 0},
        {"PrintTime=1234abc\nTimeSpan = \"60\"", 0, 1, 1, 0, 0, 1234, 60},
        {"PrintTime=x\nTimeSpan=-5", 0, 1, 1, 0, 0, 0, 0}, // no digits, negative
        {"PrintTime=99999999999999999999", 0, 1, 1, 0, 0, 2147483647, 0}, // saturates, never wraps
        {"Unknown=true\nno equals sign\n=true\nCloseApp", 0, 1, 1, 0, 0, 0, 0},
    };
    for (const JobLineCase& c : cases) {
        SCOPED_TRACE(c.text);
        const CPrintJob job(QString::fromUtf8(c.text), nullptr);
        EXPECT_EQ(job.m_closeApp, c.closeApp);
        EXPECT_EQ(job.m_closeForm, c.closeForm);
        EXPECT_EQ(job.m_openMinimized, c.openMinimized);
        EXPECT_EQ(job.m_showPrintDialog, c.showDialog);
        EXPECT_EQ(job.m_waitForAction, c.wait);
        EXPECT_EQ(job.m_printTime, c.printTime);
        EXPECT_EQ(job.m_timeSpan, c.timeSpan);
    }
}

TEST(PrintJobTest, PageBlockKeepsDefaultsForKeysItLacks)
{
    // The block is removed from the text, which leaves "CloseApp=true\n\nCloseForm=false\n" for
    // the job pass, so the lines on both sides of it are read.
    const CPrintJob job(
        QStringLiteral("CloseApp=true\nPageBegin\nPageNumber=3\nCopies=2\nPageEnd\nCloseForm=false\n"), nullptr);
    ASSERT_EQ(job.GetPages().GetCount(), 1);
    const CPrintPage* page = job.GetPage(3);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_pageNumber, 3);
    EXPECT_EQ(page->m_copies, 2);
    const CPrintPage defaults;
    EXPECT_EQ(page->m_delay, defaults.m_delay);
    EXPECT_EQ(page->m_printer, defaults.m_printer);
    EXPECT_EQ(page->m_tray, defaults.m_tray);
    EXPECT_EQ(page->m_overlay, 1);
    EXPECT_EQ(page->m_duplexMode, QStringLiteral("simplex"));
    EXPECT_EQ(page->m_print, 1);
    // The job lines around the block are still read.
    EXPECT_EQ(job.m_closeApp, 1);
    EXPECT_EQ(job.m_closeForm, 0);
}

TEST(PrintJobTest, PageBlockValues)
{
    // Keys in any case and with leading blanks, a quoted printer name and CRLF ends: each "\r" is
    // trimmed along with its value, and "Vertical" matches without regard to case.
    const CPrintJob job(QStringLiteral("PageBegin\r\n"
                                       "  pagenumber = 2\r\n"
                                       "PRINTER = \"Office Laser\"\r\n"
                                       "Tray=Manual feed\r\n"
                                       "Delay=1500\r\n"
                                       "MarginLeft=50\r\nMarginTop=70\r\n"
                                       "Scale=12.9\r\n"
                                       "PrintOverlay=false\r\nFitToPage=TRUE\r\nPrintConfirmation=true\r\n"
                                       "DuplexMode=Vertical\r\n"
                                       "PageEnd\r\n"),
        nullptr);
    const CPrintPage* page = job.GetPage(2);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_printer, QStringLiteral("Office Laser"));
    EXPECT_EQ(page->m_tray, QStringLiteral("Manual feed"));
    EXPECT_EQ(page->m_delay, 1500);
    EXPECT_EQ(page->m_marginLeft, 50);
    EXPECT_EQ(page->m_marginTop, 70);
    // The fraction is kept, as when the value is typed into the dialog.
    EXPECT_DOUBLE_EQ(page->m_scale, 12.9);
    EXPECT_EQ(page->m_overlay, 0);
    EXPECT_EQ(page->m_fitToPage, 1);
    EXPECT_EQ(page->m_confirmation, 1);
    EXPECT_TRUE(page->IsDuplex());
}

TEST(PrintJobTest, DuplicateBlockKeepsTheFirst)
{
    // AddPage refuses the second page-3 block, so Copies stays 2. Page 1 comes from the third
    // block and is the current page, since m_currentPage starts at 1.
    const CPrintJob job(QStringLiteral("PageBegin\nPageNumber=3\nCopies=2\nPageEnd\n"
                                       "PageBegin\nPageNumber=3\nCopies=7\nPageEnd\n"
                                       "PageBegin\nPageNumber=1\nPageEnd\n"),
        nullptr);
    ASSERT_EQ(job.GetPages().GetCount(), 2);
    EXPECT_EQ(job.GetPage(3)->m_copies, 2);
    EXPECT_NE(job.GetPage(1), nullptr);
    EXPECT_EQ(job.GetCurrentPage(), job.GetPage(1));
}

TEST(PrintJobTest, PageBeginWithoutEndGivesOneDefaultPage)
{
    // The block has no PageEnd, so a default page numbered 1 is added. Its PageNumber=4 and
    // Copies=3 lines are never read as page settings, while CloseApp before it still is.
    const CPrintJob job(QStringLiteral("CloseApp=true\nPageBegin\nPageNumber=4\nCopies=3\n"), nullptr);
    ASSERT_EQ(job.GetPages().GetCount(), 1);
    const CPrintPage* page = job.GetPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_copies, 1);
    EXPECT_EQ(job.GetPage(4), nullptr);
    EXPECT_EQ(job.m_closeApp, 1);
}

// Numbers a job may not ask for are clamped, never taken as they stand.
struct BoundCase {
    const char* line;
    int pageNumber, copies, delay, marginLeft, marginTop;
    double scale;
};

TEST(PrintJobTest, HostileNumbersAreClamped)
{
    // One page from each line: zero or negative copies rise to 1 and huge ones fall to 999.
    // "Scale=nan" becomes 0 before clamping, "Scale=inf" clamps to 400, and "PageNumber=abc" reads
    // as 0 and rises to 1.
    const BoundCase cases[] = {
        {"Copies=0", 1, 1, 0, 0, 0, 0.0},
        {"Copies=-3", 1, 1, 0, 0, 0, 0.0},
        {"Copies=2147483647", 1, 999, 0, 0, 0, 0.0},
        {"Copies=99999999999999999999", 1, 999, 0, 0, 0, 0.0},
        {"Copies=999", 1, 999, 0, 0, 0, 0.0},
        {"Delay=-1", 1, 1, 0, 0, 0, 0.0},
        {"Delay=86400000", 1, 1, 60000, 0, 0, 0.0},
        {"MarginLeft=-20\nMarginTop=5000", 1, 1, 0, 0, 1000, 0.0},
        {"Scale=-100", 1, 1, 0, 0, 0, -75.0},
        {"Scale=1e9", 1, 1, 0, 0, 0, 400.0},
        {"Scale=nan", 1, 1, 0, 0, 0, 0.0},
        {"Scale=inf", 1, 1, 0, 0, 0, 400.0},
        {"PageNumber=0", 1, 1, 0, 0, 0, 0.0},
        {"PageNumber=-7", 1, 1, 0, 0, 0, 0.0},
        {"PageNumber=abc", 1, 1, 0, 0, 0, 0.0},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.line);
        const CPrintPage page(QString::fromUtf8(c.line));
        EXPECT_EQ(page.m_pageNumber, c.pageNumber);
        EXPECT_EQ(page.m_copies, c.copies);
        EXPECT_EQ(page.m_delay, c.delay);
        EXPECT_EQ(page.m_marginLeft, c.marginLeft);
        EXPECT_EQ(page.m_marginTop, c.marginTop);
        EXPECT_DOUBLE_EQ(page.m_scale, c.scale);
    }
}

TEST(PrintJobTest, ManyBlocksAreBounded)
{
    QString text;
    // 1,050 blocks: the 1001st stops the loop, so pages 1 to 1000 exist and page 1001 does not.
    // The text from that block onward, the CloseApp line included, is cut off.
    for (int i = 1; i <= CPrintJob::kMaxPageBlocks + 50; ++i) {
        text += QStringLiteral("PageBegin\nPageNumber=%1\nPageEnd\n").arg(i);
    }
    text += QStringLiteral("CloseApp=true\n");
    const CPrintJob job(text, nullptr);
    EXPECT_EQ(job.GetPages().GetCount(), CPrintJob::kMaxPageBlocks);
    EXPECT_EQ(job.GetPage(CPrintJob::kMaxPageBlocks + 1), nullptr);
}

struct ScaleCase {
    const char* text;
    ScaleCheck result;
};

TEST(PrintJobTest, ScaleText)
{
    // Traces: "" becomes "0"; "12." loses its point; "400.0" loses its zero, then its point. "007"
    // does not print as itself. "0500" keeps its zeros, having no point, and reads above 400.
    // "12,5" holds a comma.
    const ScaleCase cases[] = {
        {"", ScaleCheck::Valid},
        {"0", ScaleCheck::Valid},
        {"-75", ScaleCheck::Valid},
        {"400", ScaleCheck::Valid},
        {"+5", ScaleCheck::Valid},
        {"  +5  ", ScaleCheck::Valid},
        {"12.900", ScaleCheck::Valid},
        {"12.", ScaleCheck::Valid},
        {"-12.125", ScaleCheck::Valid},
        {"400.0", ScaleCheck::Valid},
        {"400.5", ScaleCheck::OutOfRange},
        {"-75.5", ScaleCheck::OutOfRange},
        {"-1000", ScaleCheck::OutOfRange},
        {"007", ScaleCheck::BadCharacters},
        {"1e2", ScaleCheck::BadCharacters},
        {"12,5", ScaleCheck::BadCharacters},
        {"abc", ScaleCheck::BadCharacters},
        {"5e3", ScaleCheck::BadCharactersAndAbove},
        {"0500", ScaleCheck::BadCharactersAndAbove},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckScaleText(QString::fromUtf8(c.text)), c.result);
    }
    // The number read comes back through the pointer as well as the verdict.
    double value = 0;
    EXPECT_EQ(CheckScaleText(QStringLiteral("12.9"), &value), ScaleCheck::Valid);
    EXPECT_DOUBLE_EQ(value, 12.9);
}

} // namespace
