#include "filler/shell/main_frame.h"
#include "filler/shell/ready_image.h"
#include "filler/shell/splash.h"
#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The splash the program shows is the picture of its PNG, pixel for pixel
// (Qt's own PNG reader is the oracle).
TEST(ReadyImage, TheSplashShowsThePixelsOfItsPicture)
{
    const QImage expected = QImage(QStringLiteral(TESS_SHELL_DATA "/splash.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull());
    const QImage ready = readyimage::Read(DataFolder() + u'/' + QLatin1String(CSplash::kPictureName));
    ASSERT_FALSE(ready.isNull()) << "the data folder has no ready " << CSplash::kPictureName;
    EXPECT_EQ(ready.format(), QImage::Format_RGB32);
    ASSERT_EQ(ready.size(), expected.size());
    // The pixels; the PNG's colour-space note is not drawn with either.
    for (int y = 0; y < ready.height(); ++y) {
        ASSERT_EQ(std::memcmp(ready.constScanLine(y), expected.constScanLine(y), size_t(ready.width()) * 4), 0)
            << "row " << y;
    }
}

// What Encode writes, Read gives back: opaque pictures as RGB32, pictures
// with alpha as premultiplied ARGB32, of odd sizes too.
TEST(ReadyImage, ReadGivesBackWhatEncodeWrote)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage opaque(7, 3, QImage::Format_RGB888);
    opaque.fill(QColor(10, 200, 30));
    opaque.setPixelColor(6, 2, QColor(255, 0, 128));
    QImage clear(5, 9, QImage::Format_ARGB32);
    clear.fill(QColor(0, 0, 255, 128));
    clear.setPixelColor(0, 0, QColor(255, 255, 255, 0));
    const struct {
        QImage picture;
        QImage::Format format;
    } cases[] = {{opaque, QImage::Format_RGB32}, {clear, QImage::Format_ARGB32_Premultiplied}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("picture.pixels"));
        ASSERT_TRUE(WriteFile(path, readyimage::Encode(c.picture)));
        const QImage back = readyimage::Read(path);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.format(), c.format);
        EXPECT_EQ(back, c.picture.convertToFormat(c.format));
    }
    EXPECT_TRUE(readyimage::Encode(QImage()).isEmpty());
    EXPECT_TRUE(readyimage::Encode(QImage(readyimage::kMaxSide + 1, 1, QImage::Format_RGB32)).isEmpty());
}

// A file that is not a whole ready picture gives no picture (and so no
// splash), whatever is wrong with it.
TEST(ReadyImage, DamagedFilesGiveNoPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QByteArray good = readyimage::Encode(picture);
    ASSERT_EQ(good.size(), 20 + 4 * 4 * 4);
    auto withNumber = [&good](int at, std::uint32_t value) {
        QByteArray bytes = good;
        std::memcpy(bytes.data() + at, &value, sizeof(value));
        return bytes;
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only", good.left(20)},
        {"one byte short", good.left(good.size() - 1)},
        {"one byte more", good + QByteArray(1, '\0')},
        {"another mark", QByteArray("TSPIXEL2") + good.mid(8)},
        {"a PNG",
            [] {
                QFile png(QStringLiteral(TESS_SHELL_DATA "/splash.png"));
                return png.open(QIODevice::ReadOnly) ? png.readAll() : QByteArray();
            }()},
        {"zero width", withNumber(8, 0)},
        {"huge width", withNumber(8, 0x40000000u)},
        {"huge height", withNumber(12, 0xFFFFFFFFu)},
        {"indexed format", withNumber(16, QImage::Format_Indexed8)},
        {"unknown format", withNumber(16, 9999)},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("damaged.pixels"));
        ASSERT_TRUE(WriteFile(path, c.bytes)) << c.what;
        EXPECT_TRUE(readyimage::Read(path).isNull()) << c.what;
        EXPECT_EQ(CSplash::Create(path), nullptr) << c.what;
    }
    EXPECT_TRUE(readyimage::Read(dir.filePath(QStringLiteral("missing.pixels"))).isNull());
    EXPECT_TRUE(readyimage::Read(QString()).isNull());
}

// The build's helpers take what they are given for file names, but never an
// option: asked for help they say how they are run and write nothing; an
// option they do not know is refused before anything is written.
TEST(ReadyImage, BuildHelpersWriteNoFileNamedAfterAnOption)
{
    const struct {
        const char* helper;
        std::vector<std::string> arguments;
        int status;
        const char* said; // on standard output (status 0) or standard error
    } cases[] = {
        {READY_ICONS_TOOL, {"--help"}, 0, "usage: ready_icons_tool OUTPUT"},
        {READY_ICONS_TOOL, {"-h"}, 0, "usage: ready_icons_tool OUTPUT"},
        {READY_ICONS_TOOL, {"--version"}, 0, "ready_icons_tool"},
        {READY_ICONS_TOOL, {"--output"}, 2, "usage: ready_icons_tool OUTPUT"},
        {READY_ICONS_TOOL, {"-o"}, 2, "usage: ready_icons_tool OUTPUT"},
        {READY_ICONS_TOOL, {}, 2, "usage: ready_icons_tool OUTPUT"},
        {READY_IMAGE_TOOL, {"--help"}, 0, "usage: ready_image_tool INPUT.png OUTPUT"},
        {READY_IMAGE_TOOL, {TESS_SHELL_DATA "/splash.png", "--out"}, 2, "usage: ready_image_tool"},
        {READY_IMAGE_TOOL, {"--in", "out.pixels"}, 2, "usage: ready_image_tool"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        std::vector<std::string> command {c.helper};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        tesstest::RunOptions options;
        options.workDir = dir.path().toStdString();
        const tesstest::RunResult run = tesstest::RunProgram(command, options);
        const std::string what = std::string(c.helper) + " " + (c.arguments.empty() ? "" : c.arguments[0]);
        EXPECT_EQ(run.exitCode, c.status) << what << "\n" << run.err;
        EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.said), std::string::npos) << what << "\n"
                                                                                       << run.out << run.err;
        EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            << what << " wrote "
            << QDir(dir.path())
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                   .join(u' ')
                   .toStdString();
    }
}

// The helpers stand apart from the programs a person runs.
TEST(ReadyImage, BuildHelpersDoNotLieBesideThePrograms)
{
    for (const char* helper : {READY_ICONS_TOOL, READY_IMAGE_TOOL}) {
        EXPECT_NE(QFileInfo(QString::fromUtf8(helper)).absolutePath(),
            QFileInfo(QStringLiteral(TESSILO_PROGRAM)).absolutePath())
            << helper;
    }
}

} // namespace
