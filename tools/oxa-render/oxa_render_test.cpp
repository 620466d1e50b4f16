// The render tool, run as a program: a sample's XML and KvDF forms list the
// same pages; the PNG has the page's size at the resolution asked for and
// pdfinfo reads the page size of the PDF; bad input and unwritable output
// fail with one line and leave what was there.
#include "testing/run_program_qt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

#include <cmath>

namespace {

using tesstest::RunTool;
using tesstest::ToolRun;

ToolRun Render(const QStringList& args)
{
    return RunTool(QStringLiteral(OXA_RENDER_PROGRAM), args, {{}, std::nullopt, 120000});
}

// One line on standard error, naming the tool.
bool OneLine(const QString& err)
{
    return err.startsWith(QLatin1String("oxa-render: ")) && err.count(QLatin1Char('\n')) == 1;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kSample = QStringLiteral(SAMPLE_XML);
// The sample's page: 8.27 x 4 inches.
constexpr double kSampleWidth = 8.27 * 72;
constexpr double kSampleHeight = 4 * 72;

TEST(OxaRender, XmlAndKvdfFormsListTheSamePages)
{
    const ToolRun xml = Render({kSample});
    ASSERT_EQ(xml.exitCode, 0) << qPrintable(xml.err);
    EXPECT_EQ(xml.out, QStringLiteral("1 page\npage 1: 595.44 x 288 pt, 210.06 x 101.6 mm\n"));
    const ToolRun kvdf = Render({QStringLiteral(SAMPLE_KVDF)});
    ASSERT_EQ(kvdf.exitCode, 0) << qPrintable(kvdf.err);
    EXPECT_EQ(kvdf.out, xml.out);
}

TEST(OxaRender, PngHasThePageSizeAtTheResolution)
{
    QTemporaryDir dir;
    for (int dpi : {96, 150}) {
        const QString png = dir.filePath(QStringLiteral("p%1.png").arg(dpi));
        const ToolRun run
            = Render({kSample, QStringLiteral("--dpi"), QString::number(dpi), QStringLiteral("--png"), png});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        QImage image(png);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), std::lround(kSampleWidth * dpi / 72));
        EXPECT_EQ(image.height(), std::lround(kSampleHeight * dpi / 72));
        // The file states its resolution (dots per metre).
        EXPECT_EQ(image.dotsPerMeterX(), std::lround(dpi / 0.0254));
        EXPECT_EQ(image.dotsPerMeterY(), std::lround(dpi / 0.0254));
    }
}

TEST(OxaRender, PdfinfoReadsThePageSize)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("p1.pdf"));
    const ToolRun run = Render({kSample, QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const ToolRun info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_EQ(info.exitCode, 0) << qPrintable(info.err);
    const QRegularExpressionMatch size
        = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info.out);
    ASSERT_TRUE(size.hasMatch()) << qPrintable(info.out);
    EXPECT_NEAR(size.captured(1).toDouble(), kSampleWidth, 0.5);
    EXPECT_NEAR(size.captured(2).toDouble(), kSampleHeight, 0.5);
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
}

// A label's words reach the PDF as text in an embedded font: pdftotext
// reads them back (in all three faces), pdffonts lists the subset fonts,
// and the file stays small.
TEST(OxaRender, PdfKeepsLabelTextAsText)
{
    QTemporaryDir dir;
    const QString layout = dir.filePath(QStringLiteral("label.oxa"));
    Write(layout,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s-oxa version=\"1.06.002\">\n<fonttable>\n"
        "<font id=\"1\" name=\"Arial\" size=\"12\"/>\n<font id=\"2\" name=\"Times New Roman\" size=\"14\" "
        "style=\"bold\"/>\n<font id=\"3\" name=\"Courier New\" size=\"10\"/>\n</fonttable>\n<page size=\"400,200\">\n"
        "<label position=\"20,20\" size=\"360,20\" fontid=\"1\">Invoice number 4711</label>\n"
        "<label position=\"20,60\" size=\"360,20\" fontid=\"2\">Grand total \xc3\xa9t\xc3\xa9</label>\n"
        "<label position=\"20,100\" size=\"360,20\" fontid=\"3\">Reference ABC-99</label>\n"
        "</page>\n</s-oxa>\n");
    const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
    const ToolRun run = Render({layout, QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const ToolRun text = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0) << qPrintable(text.err);
    for (const char* words : {"Invoice number 4711", "Grand total \xc3\xa9t\xc3\xa9", "Reference ABC-99"}) {
        EXPECT_TRUE(text.out.contains(QString::fromUtf8(words))) << words << "\n" << qPrintable(text.out);
    }
    const ToolRun fonts = RunTool(QStringLiteral("pdffonts"), {pdf});
    ASSERT_EQ(fonts.exitCode, 0) << qPrintable(fonts.err);
    for (const char* family : {"LiberationSans", "LiberationSerif-Bold", "LiberationMono"}) {
        EXPECT_TRUE(fonts.out.contains(QLatin1String(family))) << family << "\n" << qPrintable(fonts.out);
    }
    EXPECT_LT(QFileInfo(pdf).size(), 64 * 1024);
}

// The page with every kind of element, drawn into a QImage at three
// resolutions: pixels inside, on and outside each shape, predicted from the
// page's geometry with the device mapping trunc(v x dpi / 72 + 0.5) and the
// device context's edge rules (a Rectangle drawn to right + 1 with the
// null pen fills columns left to right - 1; a clip rectangle holds left to
// right - 1).
class AllElements : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString png = m_dir.filePath(QStringLiteral("all.png"));
        const ToolRun run = Render({QStringLiteral(ALL_ELEMENTS), QStringLiteral("--dpi"), QString::number(GetParam()),
            QStringLiteral("--png"), png});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        m_image = QImage(png).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(m_image.isNull());
        m_factor = GetParam() / 72.0;
    }
    // Device coordinate of a page coordinate in points.
    int D(double v) const { return static_cast<int>(v * m_factor + 0.5); }
    QRgb At(int x, int y) const { return m_image.pixel(x, y) & 0xFFFFFF; }
    // The smallest rectangle (device pixels) holding every pixel that is
    // not white within the area given in points; empty when none is.
    QRect Ink(double x0, double y0, double x1, double y1) const
    {
        QRect box;
        for (int y = D(y0); y < D(y1); ++y) {
            for (int x = D(x0); x < D(x1); ++x) {
                if (At(x, y) != kWhite) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    }

    static constexpr QRgb kWhite = 0xFFFFFF;
    static constexpr QRgb kBlack = 0x000000;
    static constexpr QRgb kRed = 0xFF0000;
    static constexpr QRgb kGreen = 0x009900;
    static constexpr QRgb kBlue = 0x0000FF;
    static constexpr QRgb kYellow = 0xFFCC00;

    QTemporaryDir m_dir;
    QImage m_image;
    double m_factor = 1.0;
};

// Compares one pixel, naming it.
#define EXPECT_PIXEL(x, y, color, what)                                                                                \
    EXPECT_EQ(At(x, y), color) << what << " at " << (x) << "," << (y) << " dpi " << GetParam()

TEST_P(AllElements, PageSizeAndBoxes)
{
    EXPECT_EQ(m_image.width(), D(400));
    EXPECT_EQ(m_image.height(), D(300));
    // A filled box without outline, (20, 20) to (80, 50).
    EXPECT_PIXEL(D(20), D(20), kRed, "fill top left");
    EXPECT_PIXEL(D(80) - 1, D(50) - 1, kRed, "fill bottom right");
    EXPECT_PIXEL(D(80), D(35), kWhite, "right of the fill");
    EXPECT_PIXEL(D(20) - 1, D(35), kWhite, "left of the fill");
    EXPECT_PIXEL(D(50), D(50), kWhite, "below the fill");
    EXPECT_PIXEL(D(50), D(20) - 1, kWhite, "above the fill");
    // Borders 4, 2, 4, 2 centred on (100, 20) to (160, 50): the outer
    // rectangle (99, 18) to (161, 52); strips of trunc(4 f + 0.5) and
    // trunc(2 f + 0.5) pixels inside it, nothing filled.
    const int top = D(4);
    const int side = D(2);
    EXPECT_PIXEL(D(130), D(18), kBlack, "top strip, first row");
    EXPECT_PIXEL(D(130), D(18) + top - 1, kBlack, "top strip, last row");
    EXPECT_PIXEL(D(130), D(18) + top, kWhite, "below the top strip");
    EXPECT_PIXEL(D(130), D(18) - 1, kWhite, "above the top strip");
    EXPECT_PIXEL(D(130), D(52) - 1, kBlack, "bottom strip, last row");
    EXPECT_PIXEL(D(130), D(52) - top, kBlack, "bottom strip, first row");
    EXPECT_PIXEL(D(130), D(52) - top - 1, kWhite, "above the bottom strip");
    EXPECT_PIXEL(D(130), D(52), kWhite, "below the bottom strip");
    EXPECT_PIXEL(D(99), D(35), kBlack, "left strip, first column");
    EXPECT_PIXEL(D(99) + side - 1, D(35), kBlack, "left strip, last column");
    EXPECT_PIXEL(D(99) + side, D(35), kWhite, "right of the left strip");
    EXPECT_PIXEL(D(99) - 1, D(35), kWhite, "left of the left strip");
    EXPECT_PIXEL(D(161) - 1, D(35), kBlack, "right strip, last column");
    EXPECT_PIXEL(D(161) - side, D(35), kBlack, "right strip, first column");
    EXPECT_PIXEL(D(161) - side - 1, D(35), kWhite, "left of the right strip");
    EXPECT_PIXEL(D(161), D(35), kWhite, "right of the right strip");
    // Rounded corners of 10: the corner of the bounding box stays white.
    EXPECT_PIXEL(D(210), D(35), kYellow, "rounded box inside");
    EXPECT_PIXEL(D(210), D(20), kBlack, "rounded box top edge");
    EXPECT_PIXEL(D(180), D(20), kWhite, "rounded box corner");
    EXPECT_PIXEL(D(210), D(16), kWhite, "above the rounded box");
    // The oval in (261, 21) to (321, 51).
    EXPECT_PIXEL(D(291), D(36), kBlue, "oval centre");
    EXPECT_PIXEL(D(291), D(21), kBlack, "oval top");
    EXPECT_PIXEL(D(261), D(36), kBlack, "oval left");
    EXPECT_PIXEL(D(263), D(23), kWhite, "oval bounding corner");
    EXPECT_PIXEL(D(291), D(17), kWhite, "above the oval");
}

TEST_P(AllElements, Lines)
{
    // Dash first, dash 6 gap 4 on 100: dashes at 10 k to 10 k + 6.
    for (int k = 0; k < 10; ++k) {
        EXPECT_PIXEL(D(23 + 10 * k), D(70), kBlack, "dash first, dash " << k);
        EXPECT_PIXEL(D(28 + 10 * k), D(70), kWhite, "dash first, gap " << k);
    }
    // Gap first on 98: dashes at 4 + 10 k to 10 + 10 k for k up to 8; the
    // tenth (94 to 100) would pass the end and is left out.
    for (int k = 0; k < 9; ++k) {
        EXPECT_PIXEL(D(27 + 10 * k), D(80), kBlack, "gap first, dash " << k);
        EXPECT_PIXEL(D(22 + 10 * k), D(80), kWhite, "gap first, gap " << k);
    }
    EXPECT_PIXEL(D(117), D(80), kWhite, "past a line of 98");
    // The arrow: a head 3 x 2 x 2 = 12 long and 12 tan 15 = 3.2 wide each
    // side at its base at 108.
    EXPECT_PIXEL(D(60), D(95), kBlack, "arrowed line");
    EXPECT_PIXEL(D(110), D(96.5), kBlack, "inside the head");
    EXPECT_PIXEL(D(110), D(99.5), kWhite, "beside the head");
    EXPECT_PIXEL(D(123), D(95), kWhite, "past the tip");
    EXPECT_PIXEL(D(21.5), D(110), kBlack, "first dash of the dash list");
    // The clipped flat line of width 4 keeps a clip box from 108 to 112. A
    // rectangle in a path ends at right - 1 and bottom - 1, and the clip
    // holds the pixels whose centres lie inside: rows D(108) to D(112) - 2.
    EXPECT_PIXEL(D(190), D(110), kBlack, "clipped flat line");
    EXPECT_PIXEL(D(190), D(108), kBlack, "clipped flat line, first row");
    EXPECT_PIXEL(D(190), D(112) - 2, kBlack, "clipped flat line, last row");
    EXPECT_PIXEL(D(190), D(108) - 1, kWhite, "above the clipped line");
    EXPECT_PIXEL(D(190), D(112) - 1, kWhite, "below the clipped line");
}

TEST_P(AllElements, PolygonsAndPath)
{
    EXPECT_PIXEL(D(170), D(65), kGreen, "triangle inside");
    EXPECT_PIXEL(D(145), D(90), kWhite, "beside the triangle");
    // The open outline (0,0), (40,0), (40,40) at (220, 55), filled.
    EXPECT_PIXEL(D(250), D(62), kRed, "open polygon's fill");
    EXPECT_PIXEL(D(228), D(85), kWhite, "outside the open polygon");
    // The path's curve reaches 62.5 to the right of (280, 55).
    EXPECT_PIXEL(D(300), D(75), kBlue, "path inside");
    EXPECT_PIXEL(D(338), D(75), kBlue, "path inside the curve");
    EXPECT_PIXEL(D(346), D(75), kWhite, "path outside the curve");
}

TEST_P(AllElements, ClipTypes)
{
    struct Probe {
        double x;
        int dx;
        QRgb color;
        const char* what;
    };
    const Probe probes[] = {
        // Copy: (20, 200) to (60, 230) of a box from 10 to 70.
        {40, 0, kRed, "copy inside"},
        {20, 0, kRed, "copy, first column"},
        {20, -1, kWhite, "copy, left of the clip"},
        {60, -1, kRed, "copy, last column"},
        {60, 0, kWhite, "copy, right of the clip"},
        // And: 90 to 130 with 110 to 150.
        {120, 0, kGreen, "and inside"},
        {110, 0, kGreen, "and, first column"},
        {110, -1, kWhite, "and, left"},
        {130, -1, kGreen, "and, last column"},
        {130, 0, kWhite, "and, right"},
        // Diff: 170 to 220 less 185 to 205.
        {175, 0, kBlue, "diff, left part"},
        {195, 0, kWhite, "diff, the hole"},
        {215, 0, kBlue, "diff, right part"},
        // Or: 240 to 255 and 265 to 280.
        {247, 0, kRed, "or, first part"},
        {260, 0, kWhite, "or, between"},
        {272, 0, kRed, "or, second part"},
        // Xor through a path: 300 to 340 with 320 to 360.
        {310, 0, kGreen, "xor, first part"},
        {330, 0, kWhite, "xor, the overlap"},
        {350, 0, kGreen, "xor, second part"},
        // Zero: nothing clips any more, nothing drew there.
        {385, 0, kWhite, "right of every clip"},
    };
    for (const Probe& probe : probes) {
        EXPECT_PIXEL(D(probe.x) + probe.dx, D(215), probe.color, probe.what);
    }
    EXPECT_PIXEL(D(40), D(197), kWhite, "copy, above the clip");
    EXPECT_PIXEL(D(40), D(200), kRed, "copy, first row");
    EXPECT_PIXEL(D(40), D(230) - 1, kRed, "copy, last row");
    EXPECT_PIXEL(D(40), D(230), kWhite, "copy, below the clip");
}

TEST_P(AllElements, TextInkStaysInItsLabels)
{
    // The two-run label (20, 130) to (240, 160): its ink starts at the
    // label's left edge and stays inside; nothing else drew around it.
    const QRect label = Ink(0, 115, 400, 195);
    ASSERT_FALSE(label.isEmpty());
    EXPECT_GE(label.left(), D(20));
    EXPECT_LE(label.left(), D(22));
    EXPECT_GE(label.top(), D(130));
    EXPECT_LE(label.right(), D(240));
    EXPECT_LE(label.bottom(), D(160));
    // Ink on both sides of the face change.
    EXPECT_FALSE(Ink(20, 130, 70, 160).isEmpty());
    EXPECT_FALSE(Ink(120, 130, 200, 160).isEmpty());
    // Turned by 90 degrees about (380, 30): the label's 150 x 20 lies in
    // (360, 30) to (380, 180), running down the page.
    const QRect turned = Ink(345, 0, 400, 195);
    ASSERT_FALSE(turned.isEmpty());
    EXPECT_GE(turned.left(), D(360));
    EXPECT_LE(turned.right(), D(380));
    EXPECT_GE(turned.top(), D(30));
    EXPECT_LE(turned.top(), D(32));
    EXPECT_LE(turned.bottom(), D(180));
    EXPECT_GT(turned.height(), turned.width() * 3);
}

// The centred paragraph in (20, 250) to (380, 290): its ink stays inside
// and is centred about x = 200, within the glyphs' side bearings.
TEST_P(AllElements, CentredParagraph)
{
    const QRect ink = Ink(0, 240, 400, 300);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), D(20));
    EXPECT_LE(ink.right(), D(380));
    EXPECT_GE(ink.top(), D(250));
    EXPECT_LE(ink.bottom(), D(290));
    EXPECT_NEAR(ink.left() + ink.right(), 2 * D(200), D(3));
    // Two lines: ink above and below the middle.
    EXPECT_FALSE(Ink(20, 250, 380, 264).isEmpty());
    EXPECT_FALSE(Ink(20, 266, 380, 290).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Dpi, AllElements, testing::Values(72, 150, 300));

TEST(OxaRender, SaveWritesLayoutXmlThatLoadsAgain)
{
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("copy.oxa"));
    const ToolRun run = Render({QStringLiteral(SAMPLE_KVDF), QStringLiteral("--save"), saved});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(Read(saved).contains("<s-oxa "));
    const ToolRun again = Render({saved});
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, run.out);
}

TEST(OxaRender, BadInputFailsWithOneLine)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("note.txt"));
    Write(text, "no layout here\n");
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const struct {
        const char* what;
        QStringList args;
    } cases[] = {
        {"a missing file", {dir.filePath(QStringLiteral("missing.oxa"))}},
        {"a file that is no layout", {text}},
        {"page 0", {kSample, QStringLiteral("--page"), QStringLiteral("0"), QStringLiteral("--png"), png}},
        {"a page past the end", {kSample, QStringLiteral("--page"), QStringLiteral("2"), QStringLiteral("--png"), png}},
        {"dpi 0", {kSample, QStringLiteral("--dpi"), QStringLiteral("0"), QStringLiteral("--png"), png}},
        {"dpi not a number", {kSample, QStringLiteral("--dpi"), QStringLiteral("9x"), QStringLiteral("--png"), png}},
    };
    for (const auto& c : cases) {
        const ToolRun run = Render(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_TRUE(OneLine(run.err)) << c.what << ": " << qPrintable(run.err);
    }
    EXPECT_FALSE(QFile::exists(png));
}

TEST(OxaRender, UnwritableOutputFailsAndLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/out.png"));
    for (const char* option : {"--png", "--pdf", "--save"}) {
        const ToolRun run = Render({kSample, QLatin1String(option), missing});
        EXPECT_EQ(run.exitCode, 1) << option;
        EXPECT_TRUE(OneLine(run.err)) << option << ": " << qPrintable(run.err);
    }
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString old = locked + QStringLiteral("/out.png");
    Write(old, "old");
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    if (::access(QFile::encodeName(locked).constData(), W_OK) != 0) { // root writes anyway
        const ToolRun run = Render({kSample, QStringLiteral("--png"), old});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(OneLine(run.err)) << qPrintable(run.err);
        EXPECT_EQ(Read(old), QByteArray("old"));
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The layout and image tools answer --help and --version on standard output
// with status 0, as the package tool and the program do; a bad option stays
// a usage error on standard error.
TEST(QuarvelTools, AnswerHelpAndVersion)
{
    const struct {
        const char* name;
        const char* program;
    } tools[] = {
        {"oxa-render", OXA_RENDER_PROGRAM},
        {"rasterconv", RASTERCONV_PROGRAM},
        {"oxa-kvdf", OXA_KVDF_PROGRAM},
        {"quarvel-convert", QUARVEL_CONVERT_PROGRAM},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.name);
        const QString program = QString::fromUtf8(tool.program);
        const QString usage = QStringLiteral("usage: ") + QLatin1String(tool.name);
        for (const char* option : {"--help", "-h"}) {
            const ToolRun help = RunTool(program, {QLatin1String(option)});
            EXPECT_EQ(help.exitCode, 0) << option;
            EXPECT_TRUE(help.out.startsWith(usage)) << option << ": " << qPrintable(help.out);
            EXPECT_TRUE(help.err.isEmpty()) << option << ": " << qPrintable(help.err);
        }
        const ToolRun version = RunTool(program, {QStringLiteral("--version")});
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1 [0-9]+\\.[0-9]+\\.[0-9]+\n$").arg(QLatin1String(tool.name)))
                        .match(version.out)
                        .hasMatch())
            << qPrintable(version.out);
        EXPECT_TRUE(version.err.isEmpty()) << qPrintable(version.err);
        const ToolRun bogus = RunTool(program, {QStringLiteral("--bogus"), QStringLiteral("x")});
        EXPECT_NE(bogus.exitCode, 0);
        EXPECT_TRUE(bogus.out.isEmpty()) << qPrintable(bogus.out);
        EXPECT_TRUE(bogus.err.contains(usage)) << qPrintable(bogus.err);
    }
}

TEST(OxaRender, WrongCommandLinesAreUsageErrors)
{
    for (const QStringList& args : {QStringList {}, QStringList {QStringLiteral("--png")},
             QStringList {kSample, QStringLiteral("--colour"), QStringLiteral("red")}, QStringList {kSample, kSample},
             QStringList {kSample, QStringLiteral("--dpi")}}) {
        const ToolRun run = Render(args);
        EXPECT_EQ(run.exitCode, 2) << qPrintable(args.join(QLatin1Char(' ')));
        EXPECT_TRUE(run.err.startsWith(QLatin1String("usage: oxa-render")));
    }
}

} // namespace

namespace {

// The images sample drawn at 72 dots per inch: every kind in its frame, the
// missing one grey. Points are pixels here.
TEST(OxaRender, ImagesSampleDrawsEveryKindInPlace)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("images.png"));
    const ToolRun run = Render(
        {QStringLiteral(IMAGES_SAMPLE), QStringLiteral("--dpi"), QStringLiteral("72"), QStringLiteral("--png"), png});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(595, 842));
    struct Probe {
        const char* what;
        int x, y;
        QRgb color;
        int tolerance;
    };
    const Probe probes[] = {
        {"PNG red quarter", 45, 55, qRgb(220, 30, 30), 12},
        {"JPEG yellow quarter", 270, 105, qRgb(240, 210, 20), 24},
        {"TIFF blue quarter", 325, 105, qRgb(40, 60, 220), 12},
        {"GIF green quarter", 555, 55, qRgb(30, 170, 60), 24},
        {"EMF blue ground", 36, 270, qRgb(40, 60, 220), 12},
        {"WMF yellow ground", 180, 270, qRgb(240, 208, 32), 12},
        {"EPS preview purple", 318, 206, qRgb(140, 50, 150), 12},
        {"EPS drawn by Ghostscript", 458, 206, qRgb(140, 51, 153), 16},
        {"PNG at its own size", 315, 385, qRgb(220, 30, 30), 12},
        {"missing file grey", 500, 420, qRgb(192, 192, 192), 0},
        {"paper between", 160, 160, qRgb(255, 255, 255), 0},
    };
    for (const Probe& p : probes) {
        const QRgb got = image.pixel(p.x, p.y);
        EXPECT_LE(std::abs(qRed(got) - qRed(p.color)), p.tolerance) << p.what;
        EXPECT_LE(std::abs(qGreen(got) - qGreen(p.color)), p.tolerance) << p.what;
        EXPECT_LE(std::abs(qBlue(got) - qBlue(p.color)), p.tolerance) << p.what;
    }
}

} // namespace

namespace {

const char kColours[] = "<colortable><color id=\"5\" type=\"rgb\" values=\"1,0,0\"/>"
                        "<color id=\"6\" type=\"rgb\" values=\"0,0.6,0\"/>"
                        "<color id=\"9\" type=\"transparent\"/></colortable>";

QByteArray FilledBox(const char* position, const char* size, int colour)
{
    return QByteArray("<box position=\"") + position + "\" size=\"" + size
        + "\" borders=\"0,0,0,0\" strokecolorid=\"9\" fillcolorid=\"" + QByteArray::number(colour)
        + "\" adjustment=\"0,0,0,0\"/>";
}

QImage RenderPng(const QString& document, const QString& png, const QString& workDir = {})
{
    const ToolRun run = RunTool(QStringLiteral(OXA_RENDER_PROGRAM),
        {document, QStringLiteral("--dpi"), QStringLiteral("72"), QStringLiteral("--png"), png}, {workDir, {}, 120000});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// A clip path that is not a rectangle clips the same whether or not a clip
// was removed before it (a clipzero, a clipped line).
TEST(OxaRender, AClipPathAfterARemovedClipClipsAsWithout)
{
    QTemporaryDir dir;
    const QByteArray triangle = "<clippath type=\"clipcopy\" position=\"10,10\" nodes=\"m,0,0,l,120,0,l,0,80,c\"/>";
    const QByteArray removed
        = "<clippath type=\"clipcopy\" position=\"150,60\" nodes=\"m,0,0,l,10,0,l,10,10,l,0,10,c\"/>"
          "<clippath type=\"clipzero\"/>"
          "<line position=\"150,90\" size=\"30,0\" linewidth=\"2\" clip=\"yes\"/>";
    QImage images[2];
    for (int i = 0; i < 2; ++i) {
        const QString path = dir.filePath(QStringLiteral("clip%1.oxa").arg(i));
        Write(path,
            QByteArray("<s-oxa>") + kColours + "<page size=\"200,100\">" + (i == 1 ? removed : QByteArray()) + triangle
                + FilledBox("0,0", "200,100", 5) + "</page></s-oxa>");
        images[i] = RenderPng(path, dir.filePath(QStringLiteral("clip%1.png").arg(i)));
        ASSERT_EQ(images[i].size(), QSize(200, 100));
        EXPECT_EQ(images[i].pixel(20, 15) & 0xFFFFFF, 0xFF0000u) << i << ": inside the triangle";
        EXPECT_EQ(images[i].pixel(120, 80) & 0xFFFFFF, 0xFFFFFFu) << i << ": outside it";
        EXPECT_EQ(images[i].pixel(195, 5) & 0xFFFFFF, 0xFFFFFFu) << i << ": far outside it";
    }
    // The clipped line itself draws black at 150..180, 90 in the second; the
    // rest is the same.
    for (int y = 0; y < 85; ++y) {
        for (int x = 0; x < 200; ++x) {
            ASSERT_EQ(images[0].pixel(x, y), images[1].pixel(x, y)) << x << "," << y;
        }
    }
}

// Linked pictures (beside the document and in a folder below it) and a
// linked overlay are drawn whether the document is named by a bare name, a
// relative or an absolute path.
TEST(OxaRender, LinkedFilesAreFoundWhateverTheDocumentWasNamedBy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    QImage blue(20, 20, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(blue.save(dir.filePath(QStringLiteral("sub/blue.png"))));
    QImage green(20, 20, QImage::Format_RGB32);
    green.fill(qRgb(0, 153, 0));
    ASSERT_TRUE(green.save(dir.filePath(QStringLiteral("green.png"))));
    Write(dir.filePath(QStringLiteral("over.oxa")),
        QByteArray("<s-oxa>") + kColours + "<page size=\"40,40\">" + FilledBox("0,0", "40,40", 5) + "</page></s-oxa>");
    Write(dir.filePath(QStringLiteral("doc.oxa")),
        QByteArray("<s-oxa>") + kColours
            + "<imagetable><imagedata id=\"1\" type=\"link\" source=\"sub/blue.png\"/>"
              "<imagedata id=\"2\" type=\"link\" source=\"green.png\"/></imagetable>"
              "<overlaytable><overlay id=\"3\" type=\"link\" source=\"over.oxa\"/></overlaytable>"
              "<page size=\"200,60\"><image position=\"10,10\" size=\"40,40\" id=\"1\"/>"
              "<image position=\"60,10\" size=\"40,40\" id=\"2\"/>"
              "<overlayref id=\"3\" position=\"110,10\"/></page></s-oxa>");
    const QString absolute = QDir(dir.path()).absoluteFilePath(QStringLiteral("doc.oxa"));
    int n = 0;
    for (const QString& name : {QStringLiteral("doc.oxa"), QStringLiteral("./doc.oxa"), absolute}) {
        const QImage image = RenderPng(name, dir.filePath(QStringLiteral("links%1.png").arg(n++)), dir.path());
        ASSERT_EQ(image.size(), QSize(200, 60)) << qPrintable(name);
        EXPECT_EQ(image.pixel(30, 30) & 0xFFFFFF, 0x0000FFu) << qPrintable(name) << ": the picture in sub/";
        EXPECT_EQ(image.pixel(80, 30) & 0xFFFFFF, 0x009900u) << qPrintable(name) << ": the picture beside it";
        EXPECT_EQ(image.pixel(130, 30) & 0xFFFFFF, 0xFF0000u) << qPrintable(name) << ": the overlay";
    }
}

} // namespace
