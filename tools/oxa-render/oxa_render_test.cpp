// The render tool, run as a program: a sample's XML and KvDF forms list the
// same pages; the PNG has the page's size at the resolution asked for and
// pdfinfo reads the page size of the PDF; bad input and unwritable output
// fail with one line and leave what was there.
#include "testing/run_program_qt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
