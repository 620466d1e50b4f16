/*
 * Tests for the formatted-text control's layout and drawing, run on the FormattedTextFixture's
 * fake owner and text. Most cases put "$F{u=10px}" in front of the text, and the expectations then
 * treat every character as 10 px wide, so line breaks, justification and hit positions can be
 * worked out by hand. The drawing tests read the call log of a recording context. The last test
 * draws one justified paragraph on a 96 dpi image and into a 600 dpi PDF, then checks that both
 * agree on line breaks and on where the ink falls.
 */
#include "filler/view/formatted_text_test_support.h"

#include "platform/gdi-qt/qt_dc.h"
#include "testing/run_program.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

namespace {

using texttest::FakeOwner;

class TextLayoutTest : public texttest::FormattedTextFixture { };

TEST_F(TextLayoutTest, LineBreaking)
{
    // Lines() joins the laid-out lines with "|", so "aaa |bbb" means the break came after the
    // blank; multi 0 lays out a single line.
    struct Case {
        const char* text;
        double width;
        int multi;
        const char* lines;
    };
    const Case cases[] = {
        {"aaa bbb", 55, 1, "aaa |bbb"},
        {"abcdefg", 55, 1, "abcde|fg"},
        {"ab<br>cd", 200, 1, "ab|cd"},
        {"aaa bbb", 200, 1, "aaa bbb"},
        // One line: up to and including the first character that does not
        // fit.
        {"abcdefg", 55, 0, "abcdef"},
    };
    // The same text object is reused, so every case sets its font family, multiline mode and width
    // before laying out again.
    for (const Case& c : cases) {
        m_owner.m_style[QStringLiteral("font-family")] = QStringLiteral("Arial");
        m_text.SetMultiline(c.multi);
        m_owner.m_rect = QRectF(0, 0, c.width, 100);
        m_text.SetText(QStringLiteral("$F{u=10px}") + QString::fromUtf8(c.text));
        m_text.Layout();
        EXPECT_EQ(Lines(), QString::fromUtf8(c.lines)) << c.text;
    }
}

// Width 75 at 10 px per character: "aa bb " fills 60 and adding "cc" would need 80, so the break
// falls after the blank at index 5.
TEST_F(TextLayoutTest, JustifyStretchesAllButTheLastLine)
{
    m_text.SetMultiline(true);
    m_owner.m_rect = QRectF(0, 0, 75, 100);
    m_text.SetText(QStringLiteral("$P{a=justify}$F{u=10px}aa bb cc dd"));
    m_text.Layout();
    ASSERT_EQ(Lines(), QStringLiteral("aa bb |cc dd"));
    const auto& chars = m_text.GetModel().Chars();
    // First line: "aa bb" ends at the right edge; its one inner blank grew.
    EXPECT_FLOAT_EQ(chars[4].x + chars[4].width, 75.f);
    // The line's text "aa bb" is 50 px wide, so the missing 25 px all go to its one blank at index
    // 2.
    EXPECT_FLOAT_EQ(chars[2].width, 10.f + 25.f);
    // The last line keeps its widths.
    EXPECT_FLOAT_EQ(chars[8].width, 10.f);
    // The second line starts at index 6 ("cc dd"), so index 10 sits at 4 × 10 = 40.
    EXPECT_FLOAT_EQ(chars[10].x, 40.f);
}

TEST_F(TextLayoutTest, MeasuresWithFixedWidthMetric)
{
    // 10pt: 13.33 px, em 12.96 px; at six times the size the fake metric
    // gives half the rounded em per character.
    m_owner.m_style[QStringLiteral("font-size")] = QStringLiteral("10pt");
    m_text.SetText(QStringLiteral("ab"));
    m_text.Layout();
    // 10pt is 13.33 px and 13.33 × 100 / 137.2 × 96 / 72 ≈ 12.96; at six times the size the
    // rounded em is em6, and the expected width per character is em6 / 2 / 6.
    const double em6 = std::lround(6 * 10 * 96.0 / 72 * 100 / 137.2 * 96 / 72);
    ASSERT_EQ(m_text.GetModel().Chars().size(), 2u);
    EXPECT_NEAR(m_text.GetModel().Chars()[0].width, em6 / 2 / 6, 1e-4);
    // Right alignment moves the line to the right edge.
    m_text.SetText(QStringLiteral("$P{a=right}ab"));
    m_text.Layout();
    // The right edge of 200 px is the width of the field the fixture sets up.
    EXPECT_NEAR(m_text.GetModel().Chars()[1].x + m_text.GetModel().Chars()[1].width, 200, 1e-3);
}

TEST_F(TextLayoutTest, HitTest)
{
    Show(QStringLiteral("$F{u=10px}abcd"));
    struct Case {
        double x;
        int index;
    };
    // Before a character while the whole pixels left of the point are not
    // beyond its middle less 2 pixels.
    const Case cases[] = {{0, 0}, {3.9, 0}, {4, 1}, {13, 1}, {14, 2}, {34, 4}, {100, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_text.GetLayout().CharIndexAt(c.x, 5), c.index) << c.x;
    }
}

TEST_F(TextLayoutTest, EmptyFieldCaret)
{
    m_text.ShowCaret(true);
    pgdi::RecordingDC dc;
    dc.ClearLog();
    m_text.SetText(QString());
    // With empty text the caret is the only thing drawn, and it shows up in the log as a filled
    // path.
    m_text.Draw(dc, 0, 0, 100, 30, true);
    // One caret line from 3 to 21.6 pixels below the top.
    const std::string log = dc.Text();
    EXPECT_NE(log.find("FillPathD"), std::string::npos) << log;
}

// Neighbours of one font go to the context as one run, each at its measured
// place; text wholly outside the clip is not drawn at all.
TEST_F(TextLayoutTest, DrawsRunsAndSkipsClippedText)
{
    // Collects the quoted text that follows each "ExtTextOutD" entry in the log, one entry per
    // text call.
    const auto runs = [](const std::string& log) {
        std::vector<std::string> texts;
        for (size_t at = log.find("ExtTextOutD"); at != std::string::npos; at = log.find("ExtTextOutD", at + 1)) {
            const size_t open = log.find('"', at);
            texts.push_back(log.substr(open + 1, log.find('"', open + 1) - open - 1));
        }
        return texts;
    };
    pgdi::RecordingDC dc;
    m_text.SetText(QStringLiteral("$F{u=10px}abc$F{w=bold}de"));
    m_text.Draw(dc, 0, 0, 200, 30, true);
    // The bold markup changes the font after "abc", so the text goes out as two calls.
    EXPECT_EQ(runs(dc.Text()), (std::vector<std::string> {"abc", "de"}));
    EXPECT_NE(dc.Text().find("dx 640,640,640"), std::string::npos) << dc.Text();

    m_text.SetMultiline(true);
    m_owner.m_rect = QRectF(0, 0, 55, 30);
    dc.ClearLog();
    m_text.SetText(QStringLiteral("$F{u=10px}aaa bbb ccc ddd eee fff ggg hhh"));
    m_text.Draw(dc, 0, 0, 55, 30, true);
    const std::vector<std::string> drawn = runs(dc.Text());
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front().rfind("aaa", 0), 0u) << dc.Text();
    // Eight words in 55 × 30 px need more lines than fit, so drawing fewer than eight runs shows
    // that lines outside the clip were skipped.
    EXPECT_LT(drawn.size(), 8u) << dc.Text();
}

// An owner that measures with the real fonts of a screen context.
class ScreenOwner : public FakeOwner {
public:
    // Measures on a 96 dpi memory context, so the line breaks come from real font metrics and not
    // from the fixture's fixed-width metric.
    pgdi::DeviceContext& MeasuringDC() override { return *m_screen; }
    std::unique_ptr<pgdi::DeviceContext> m_screen = pgdi::CreateMemoryDC(96);
};

// The dark pixels' columns of each band of rows that holds ink, left and
// right: one entry per text line.
std::vector<std::pair<int, int>> InkLines(const QImage& image, const QRect& area)
{
    // Example: ink in rows 10–14 and again in rows 30–35 gives two entries; a row with no dark
    // pixel closes the current band.
    std::vector<std::pair<int, int>> lines;
    bool inLine = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (left < 0) {
                    left = x;
                }
                right = x;
            }
        }
        if (left >= 0) {
            if (!inLine) {
                lines.emplace_back(left, right);
                inLine = true;
            } else {
                // Further rows of the same band only widen its left and right bounds.
                lines.back().first = std::min(lines.back().first, left);
                lines.back().second = std::max(lines.back().second, right);
            }
        } else {
            inLine = false;
        }
    }
    return lines;
}

TEST(TextLayoutPrint, ScreenAndPrintAgree)
{
    ScreenOwner owner;
    owner.m_kind = kControlLabel;
    owner.m_style[QStringLiteral("font-size")] = QStringLiteral("10pt");
    owner.m_rect = QRectF(0, 0, 300, 200);
    CFormattedText text(owner);
    text.SetMultiline(true);
    const QString paragraph = QStringLiteral("$P{a=justify}Every form is read from its package, shown page by page "
                                             "over its layout and filled in with the keyboard and the mouse; the "
                                             "values reach the data row when a field is left.");
    text.SetText(paragraph);

    QImage screen(400, 300, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        auto dc = pgdi::CreateImageDC(screen, 96);
        text.Draw(*dc, 20, 20, 300, 200, true);
    }
    std::vector<qsizetype> screenBreaks;
    for (const CTextLine& line : text.GetLayout().Lines()) {
        screenBreaks.push_back(line.first);
    }
    // The test only means something if the paragraph wraps onto at least three lines.
    ASSERT_GE(screenBreaks.size(), 3u);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("text.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(600);
        printer.setPageLayout(QPageLayout(
            QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        auto dc = pgdi::CreatePrinterDC(printer);
        ASSERT_TRUE(dc->StartDoc(u"text"));
        ASSERT_TRUE(dc->StartPage());
        // Page pixels at 96 dpi onto the printer's 600.
        dc->SetMapMode(pgdi::MM_ANISOTROPIC);
        dc->SetWindowExtEx(96, 96);
        dc->SetViewportExtEx(600, 600);
        text.SetText(paragraph);
        text.Draw(*dc, 20, 20, 300, 200, true);
        ASSERT_TRUE(dc->EndPage());
        ASSERT_TRUE(dc->EndDoc());
    }
    std::vector<qsizetype> printBreaks;
    for (const CTextLine& line : text.GetLayout().Lines()) {
        printBreaks.push_back(line.first);
    }
    // The print layout must break at exactly the same characters as the screen layout did.
    EXPECT_EQ(printBreaks, screenBreaks);

    tesstest::RunOptions options;
    options.timeout = std::chrono::seconds(30);
    // The PDF is rasterised by the external pdftoppm program at 96 dpi, so it can be compared
    // pixel for pixel with the screen image.
    const tesstest::RunResult poppler = tesstest::RunProgram(
        {"pdftoppm", "-r", "96", "-png", pdf.toStdString(), dir.filePath(QStringLiteral("page")).toStdString()},
        options);
    ASSERT_TRUE(poppler.Ok()) << poppler.err;
    const QImage printed = QImage(dir.filePath(QStringLiteral("page-1.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(printed.isNull());

    const QRect area(0, 0, 400, 300);
    const auto screenInk = InkLines(screen, area);
    const auto printInk = InkLines(printed, area);
    // One ink band per laid-out line; otherwise lines touched or a line was lost, and the bounds
    // below could not be paired.
    ASSERT_EQ(screenInk.size(), screenBreaks.size());
    ASSERT_EQ(printInk.size(), screenInk.size());
    for (size_t i = 0; i < screenInk.size(); ++i) {
        // Each printed line's left and right ink edges may differ from the screen's by at most 1
        // px.
        EXPECT_NEAR(printInk[i].first, screenInk[i].first, 1) << "line " << i;
        EXPECT_NEAR(printInk[i].second, screenInk[i].second, 1) << "line " << i;
    }
}

} // namespace
