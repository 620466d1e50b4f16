#include "platform/gdi-qt/picture_decoder.h"

#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "testing/png_chunks.h"
#include "testing/progressive_jpeg.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace {

QByteArray GreyJpeg(int width, int height, int scans)
{
    return QByteArray::fromStdString(jpegtest::ProgressiveGreyJpeg(width, height, scans));
}

std::span<const std::uint8_t> Bytes(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size())};
}

QByteArray Saved(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return bytes;
}

// A progressive JPEG from Qt's writer (libjpeg's own progression: an
// interleaved DC scan and spectral and refinement scans of colour).
QByteArray SavedProgressive(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

QImage Filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// An 8-bit BMP of `size` stored in runs (RLE8): each row runs of up to
// 250 pixels, the colour of a run changing along the row and down the
// picture, a 256-colour grey-to-blue palette.
QByteArray RunLengthBmp(QSize size)
{
    QByteArray runs;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); x += 250) {
            runs += char(std::min(250, size.width() - x));
            runs += char((x / 250 + y / 7) % 256);
        }
        runs += QByteArray("\0\0", 2);
    }
    runs += QByteArray("\0\1", 2);
    QByteArray bmp;
    const auto put16 = [&bmp](int value) {
        bmp += char(value & 0xFF);
        bmp += char((value >> 8) & 0xFF);
    };
    const auto put32 = [&put16](std::int64_t value) {
        put16(int(value & 0xFFFF));
        put16(int((value >> 16) & 0xFFFF));
    };
    const int offset = 14 + 40 + 256 * 4;
    bmp += "BM";
    put32(offset + runs.size());
    put32(0);
    put32(offset);
    put32(40);
    put32(size.width());
    put32(size.height());
    put16(1);
    put16(8);
    put32(1); // RLE8
    put32(runs.size());
    put32(2835);
    put32(2835);
    put32(256);
    put32(0);
    for (int i = 0; i < 256; ++i) {
        bmp += char(255 - i / 2);
        bmp += char(i);
        bmp += char(i);
        bmp += char(0);
    }
    return bmp + runs;
}

bool Near(QRgb a, QRgb b, int by)
{
    return std::abs(qRed(a) - qRed(b)) <= by && std::abs(qGreen(a) - qGreen(b)) <= by
        && std::abs(qBlue(a) - qBlue(b)) <= by;
}

} // namespace

// The header tells the size, the scans counted from the markers and the
// memory the coefficients of a progressive file take (a block of 64
// coefficients of two bytes each), before anything is decoded; a file Qt's
// writer made in one scan is no progressive one.
TEST(PictureDecoder, TheHeaderTellsSizeScansAndWorkingMemory)
{
    struct Case {
        QByteArray bytes;
        QSize size;
        bool jpeg;
        bool progressive;
        int scans;
        std::int64_t workingBytes; // at least
    };
    const Case cases[] = {
        {GreyJpeg(64, 48, 10), QSize(64, 48), true, true, 10, 8 * 6 * 128},
        {GreyJpeg(17, 9, 1), QSize(17, 9), true, true, 1, 3 * 2 * 128},
        {GreyJpeg(20000, 20000, 20), QSize(20000, 20000), true, true, 20, std::int64_t(2500) * 2500 * 128},
        {GreyJpeg(9984, 9984, 500), QSize(9984, 9984), true, true, 500, std::int64_t(1248) * 1248 * 128},
        {Saved(Filled(QSize(300, 200), Qt::red), "JPG", 90), QSize(300, 200), true, false, 1, 0},
        {Saved(Filled(QSize(30, 20), Qt::red), "PNG"), QSize(30, 20), false, false, 0, 0},
    };
    for (const Case& c : cases) {
        pgdi::PictureHeader header;
        ASSERT_TRUE(pgdi::ReadPictureHeader(Bytes(c.bytes), header)) << c.size.width();
        EXPECT_EQ(header.size, c.size);
        EXPECT_EQ(header.jpeg, c.jpeg) << c.size.width();
        EXPECT_EQ(header.progressive, c.progressive) << c.size.width();
        EXPECT_EQ(header.scans, c.scans) << c.size.width();
        EXPECT_GE(header.workingBytes, c.workingBytes) << c.size.width();
        if (c.progressive) {
            EXPECT_LE(header.workingBytes, c.workingBytes * 2) << c.size.width();
        }
        EXPECT_EQ(header.workPixels, std::int64_t(c.size.width()) * c.size.height() * std::max(1, header.scans));
    }
    pgdi::PictureHeader none;
    EXPECT_FALSE(pgdi::ReadPictureHeader(Bytes(QByteArray("no picture at all")), none));
    EXPECT_FALSE(pgdi::ReadPictureHeader(Bytes(QByteArray("\xFF\xD8\xFF\xE0", 4)), none));
}

// The size a PNG's or a JPEG's first bytes state is the size Qt's own
// readers find, however many chunks or segments follow the PNG's first chunk
// or stand before the JPEG's frame header; cut before it, the bytes need
// more (a JPEG's telling how far its segments go); other bytes state none.
TEST(PictureDecoder, TheFirstBytesStateTheSize)
{
    const std::string ancillary = pngtest::PngWithChunks(33, 17, 40, 1 << 16, "prVt");
    QByteArray segments = Saved(Filled(QSize(41, 23), Qt::blue), "JPG", 90);
    const QByteArray segment = QByteArray("\xFF\xE3\x40\x00", 4) + QByteArray(0x4000 - 2, 'a');
    for (int i = 0; i < 40; ++i) {
        segments.insert(2, segment);
    }
    const QByteArray pictures[] = {Saved(Filled(QSize(30, 20), Qt::red), "PNG"),
        Saved(Filled(QSize(300, 200), Qt::red), "JPG", 90), SavedProgressive(Filled(QSize(70, 90), Qt::green)),
        GreyJpeg(20000, 20000, 20), QByteArray(ancillary.data(), qsizetype(ancillary.size())), segments};
    for (const QByteArray& bytes : pictures) {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        const QSize oracle = QImageReader(&buffer).size();
        ASSERT_TRUE(oracle.isValid());
        SCOPED_TRACE(oracle.width());
        const pgdi::StatedPictureSize whole = pgdi::ReadStatedPictureSize(Bytes(bytes));
        EXPECT_EQ(whole.answer, pgdi::StatedPictureSize::Stated);
        EXPECT_EQ(whole.size, oracle);
        // The PNG states its size in its first 24 bytes; the JPEG after
        // its segments.
        qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
        if (frame < 0) {
            frame = bytes.indexOf(QByteArray("\xFF\xC2", 2));
        }
        const qsizetype first = bytes.startsWith("\x89PNG") ? 24 : frame + 9;
        EXPECT_EQ(pgdi::ReadStatedPictureSize(Bytes(bytes.left(first))).size, oracle);
        const pgdi::StatedPictureSize cut = pgdi::ReadStatedPictureSize(Bytes(bytes.left(first - 1)));
        EXPECT_EQ(cut.answer, pgdi::StatedPictureSize::NeedMore);
    }
    // The segments before the frame header are told as far as they go,
    // unread.
    const pgdi::StatedPictureSize begun = pgdi::ReadStatedPictureSize(Bytes(segments.left(100)));
    EXPECT_EQ(begun.answer, pgdi::StatedPictureSize::NeedMore);
    EXPECT_EQ(begun.before, 2 + segment.size());
    const pgdi::StatedPictureSize later = pgdi::ReadStatedPictureSize(Bytes(segments.left(30 * segment.size())));
    EXPECT_EQ(later.before, 2 + 30 * segment.size());
    for (const QByteArray& other : {QByteArray("GIF89a\x10\x00\x10\x00"), QByteArray("no picture at all"),
             QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDX\0\0\0\x01\0\0\0\x01", 24)}) {
        EXPECT_EQ(pgdi::ReadStatedPictureSize(Bytes(other)).answer, pgdi::StatedPictureSize::NotStated);
    }
}

// Pictures are decoded at the size asked: a JPEG reduced while it is decoded
// and then scaled, other formats by their reader; a picture smaller than
// asked keeps its size. Colours come through (grey, colour, and a
// progressive file whose coefficients are all zero is mid-grey).
TEST(PictureDecoder, DecodesAtTheSizeAsked)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize asked;
        QSize expected;
        QRgb colour;
    };
    const Case cases[] = {
        {"jpeg whole", Saved(Filled(QSize(320, 240), QColor(200, 40, 40)), "JPG", 95), QSize(), QSize(320, 240),
            qRgb(200, 40, 40)},
        {"jpeg reduced", Saved(Filled(QSize(1600, 1200), QColor(40, 200, 40)), "JPG", 95), QSize(150, 100),
            QSize(150, 100), qRgb(40, 200, 40)},
        {"jpeg smaller than asked", Saved(Filled(QSize(40, 30), QColor(40, 40, 200)), "JPG", 95), QSize(400, 300),
            QSize(40, 30), qRgb(40, 40, 200)},
        {"grey jpeg",
            Saved(Filled(QSize(64, 64), QColor(90, 90, 90)).convertToFormat(QImage::Format_Grayscale8), "JPG", 95),
            QSize(), QSize(64, 64), qRgb(90, 90, 90)},
        {"progressive", GreyJpeg(640, 480, 40), QSize(100, 100), QSize(100, 100), qRgb(128, 128, 128)},
        {"progressive colour", SavedProgressive(Filled(QSize(1600, 1200), QColor(230, 120, 30))), QSize(200, 150),
            QSize(200, 150), qRgb(230, 120, 30)},
        {"png reduced", Saved(Filled(QSize(500, 400), QColor(10, 120, 250)), "PNG"), QSize(50, 40), QSize(50, 40),
            qRgb(10, 120, 250)},
    };
    for (const Case& c : cases) {
        const pgdi::DecodedPicture decoded = pgdi::DecodePicture(Bytes(c.bytes), c.asked, pgdi::PictureCaps());
        ASSERT_EQ(decoded.failure, pgdi::PictureFailure::None) << c.name;
        EXPECT_EQ(decoded.image.size(), c.expected) << c.name;
        const QRgb middle = decoded.image.pixel(decoded.image.width() / 2, decoded.image.height() / 2);
        EXPECT_TRUE(Near(middle, c.colour, 6)) << c.name << " " << std::hex << middle;
        EXPECT_EQ(qAlpha(middle), 255) << c.name;
    }
}

// A progressive JPEG of more scans than the cap is refused from its markers;
// one whose coefficients would take more than the memory cap is refused from
// its header, before its decoder allocates them; bytes that are no picture
// say so.
TEST(PictureDecoder, ScansAndMemoryAreCapped)
{
    pgdi::PictureCaps caps;
    const int most = pgdi::PictureCaps::kMaxScans;
    EXPECT_EQ(pgdi::DecodePicture(Bytes(GreyJpeg(16, 16, most)), QSize(), caps).failure, pgdi::PictureFailure::None);
    EXPECT_EQ(pgdi::DecodePicture(Bytes(GreyJpeg(16, 16, most + 1)), QSize(), caps).failure,
        pgdi::PictureFailure::TooManyScans);

    const QByteArray huge = GreyJpeg(20000, 20000, 20);
    const auto before = pclock::ThreadCpuTime();
    EXPECT_EQ(pgdi::DecodePicture(Bytes(huge), QSize(200, 200), caps).failure, pgdi::PictureFailure::TooLarge);
    // Refused from the header: far less than one pass over its 6.25
    // million blocks.
    EXPECT_LT(pclock::ThreadCpuTime() - before, std::chrono::seconds(2));
    // A cap below what a small one needs refuses it too.
    caps.maxBytes = 1000;
    EXPECT_EQ(pgdi::DecodePicture(Bytes(GreyJpeg(64, 64, 3)), QSize(), caps).failure, pgdi::PictureFailure::TooLarge);
    EXPECT_EQ(pgdi::DecodePicture(Bytes(QByteArray("GIF89a nothing")), QSize(), pgdi::PictureCaps()).failure,
        pgdi::PictureFailure::NotAPicture);
}

// A decode is a step of the piece of work on its thread: a picture of 500
// scans over 65,000 blocks gives the thread's other duties their turns all
// through its decode; one whose cancel flag is set at its tenth turn stops
// there, one whose tenth turn abandons it stops past its time, and so does
// one decoded in work that may take no time; the same decode without a
// clock ends.
TEST(PictureDecoder, ADecodeIsSteppedAndStopsPastItsTime)
{
    using namespace std::chrono_literals;
    const QByteArray bomb = GreyJpeg(2040, 2040, 500);
    const auto decode
        = [&bomb](const pgdi::PictureCaps& caps) { return pgdi::DecodePicture(Bytes(bomb), QSize(255, 255), caps); };
    int wholeTurns = 0;
    {
        const pclock::UntimedTurns turns(0ms, [] { return true; });
        const pgdi::DecodedPicture whole = decode(pgdi::PictureCaps());
        ASSERT_EQ(whole.failure, pgdi::PictureFailure::None);
        EXPECT_EQ(whole.image.size(), QSize(255, 255));
        wholeTurns = turns.Given();
    }
    // A turn about every two of its 127,500 rows of blocks.
    EXPECT_GT(wholeTurns, 10'000);

    std::atomic<bool> cancel {false};
    pgdi::PictureCaps caps;
    caps.cancel = &cancel;
    {
        int given = 0;
        const pclock::UntimedTurns turns(0ms, [&] {
            cancel = ++given == 10;
            return true;
        });
        EXPECT_EQ(decode(caps).failure, pgdi::PictureFailure::Cancelled);
        EXPECT_EQ(turns.Given(), 10);
    }
    cancel = false;
    {
        int given = 0;
        const pclock::UntimedTurns turns(0ms, [&] { return ++given < 10; });
        const pgdi::DecodedPicture stopped = decode(caps);
        EXPECT_EQ(stopped.failure, pgdi::PictureFailure::PastTime);
        EXPECT_TRUE(stopped.image.isNull());
        EXPECT_EQ(turns.Given(), 10);
    }
    {
        const pclock::WorkScope work(0ms);
        const pgdi::DecodedPicture stopped = decode(pgdi::PictureCaps());
        EXPECT_EQ(stopped.failure, pgdi::PictureFailure::PastTime);
        EXPECT_TRUE(stopped.image.isNull());
        EXPECT_TRUE(pclock::WorkPastLimit());
    }
    cancel = true;
    EXPECT_EQ(decode(caps).failure, pgdi::PictureFailure::Cancelled);
    // A format read in one call is charged its pixels before it is read.
    {
        const pclock::WorkScope work(0ms);
        const QByteArray png = Saved(Filled(QSize(2000, 2000), Qt::red), "PNG");
        pclock::StopWork();
        EXPECT_EQ(
            pgdi::DecodePicture(Bytes(png), QSize(), pgdi::PictureCaps()).failure, pgdi::PictureFailure::PastTime);
    }
}

// A PNG's ancillary chunks that nothing here uses are passed over unread: a
// 64 x 64 picture after 990 compressed text chunks that would each inflate
// to 7.9 MB (7.8 GB in all) tells its header and decodes for a few
// milliseconds of CPU, where inflating them takes seconds.
TEST(PictureDecoder, APngsTextChunksAreNotInflated)
{
    const QByteArray png = QByteArray::fromStdString(pngtest::PngWithChunks(64, 64, 990, 7'900'000));
    const auto start = pclock::ThreadCpuTime();
    pgdi::PictureHeader header;
    ASSERT_TRUE(pgdi::ReadPictureHeader(Bytes(png), header));
    EXPECT_EQ(header.size, QSize(64, 64));
    const pgdi::DecodedPicture decoded = pgdi::DecodePicture(Bytes(png), QSize(), pgdi::PictureCaps());
    const auto cpu = pclock::ThreadCpuTime() - start;
    ASSERT_EQ(decoded.failure, pgdi::PictureFailure::None);
    EXPECT_EQ(decoded.image.size(), QSize(64, 64));
    EXPECT_EQ(decoded.image.pixel(10, 10), qRgb(0x80, 0x80, 0x80));
    EXPECT_LT(cpu, std::chrono::seconds(1));
}

// Reading a PNG is stepped by the bytes it reads and the rows it inflates:
// a file of 300,000 chunks nothing reads stops past its work's time in the
// chunks, before its pixels, and a decode whose cancel flag is set stops
// at its first step.
TEST(PictureDecoder, APngsReadStopsPastItsTime)
{
    const QByteArray chunks = QByteArray::fromStdString(pngtest::PngWithChunks(64, 64, 300'000, 1, "prVt"));
    {
        const pclock::WorkScope work(std::chrono::milliseconds(1));
        EXPECT_EQ(
            pgdi::DecodePicture(Bytes(chunks), QSize(), pgdi::PictureCaps()).failure, pgdi::PictureFailure::PastTime);
    }
    const pgdi::DecodedPicture whole = pgdi::DecodePicture(Bytes(chunks), QSize(), pgdi::PictureCaps());
    EXPECT_EQ(whole.failure, pgdi::PictureFailure::None);
    EXPECT_EQ(whole.image.size(), QSize(64, 64));

    std::atomic<bool> cancel {true};
    pgdi::PictureCaps caps;
    caps.cancel = &cancel;
    const QByteArray plain = Saved(Filled(QSize(300, 200), Qt::red), "PNG");
    EXPECT_EQ(pgdi::DecodePicture(Bytes(plain), QSize(), caps).failure, pgdi::PictureFailure::Cancelled);
}

// PNGs of every kind come through libpng as 32-bit pixels: grey, palette,
// 16-bit colour, transparency (an alpha channel), and one reduced while it is read (transparent pixels do
// not colour the averages); the resolution comes along. (Interlaced files
// are read by the same rows, pass after pass.)
TEST(PictureDecoder, PngKindsDecode)
{
    QImage colour(40, 30, QImage::Format_ARGB32);
    colour.fill(QColor(200, 50, 20));
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 30; ++y) {
            colour.setPixel(x, y, qRgba(0, 0, 255, 0));
        }
    }
    colour.setDotsPerMeterX(3937);
    colour.setDotsPerMeterY(3937);
    QImage palette = Filled(QSize(40, 30), QColor(10, 200, 30)).convertToFormat(QImage::Format_Indexed8);
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize asked;
        QSize expected;
        QPoint at;
        QRgb colour;
    };
    const Case cases[] = {
        {"grey", Saved(Filled(QSize(40, 30), QColor(70, 70, 70)).convertToFormat(QImage::Format_Grayscale8), "PNG"),
            QSize(), QSize(40, 30), QPoint(5, 5), qRgb(70, 70, 70)},
        {"grey 16", Saved(Filled(QSize(40, 30), QColor(70, 70, 70)).convertToFormat(QImage::Format_Grayscale16), "PNG"),
            QSize(), QSize(40, 30), QPoint(5, 5), qRgb(70, 70, 70)},
        {"palette", Saved(palette, "PNG"), QSize(), QSize(40, 30), QPoint(5, 5), qRgb(10, 200, 30)},
        {"colour 16", Saved(Filled(QSize(40, 30), QColor(10, 120, 250)).convertToFormat(QImage::Format_RGBX64), "PNG"),
            QSize(), QSize(40, 30), QPoint(5, 5), qRgb(10, 120, 250)},
        {"alpha opaque half", Saved(colour, "PNG"), QSize(), QSize(40, 30), QPoint(30, 5), qRgb(200, 50, 20)},
        {"alpha clear half", Saved(colour, "PNG"), QSize(), QSize(40, 30), QPoint(5, 5), qRgba(0, 0, 255, 0)},
        {"reduced", Saved(colour, "PNG"), QSize(10, 10), QSize(10, 10), QPoint(9, 5), qRgb(200, 50, 20)},
    };
    for (const Case& c : cases) {
        const pgdi::DecodedPicture decoded = pgdi::DecodePicture(Bytes(c.bytes), c.asked, pgdi::PictureCaps());
        ASSERT_EQ(decoded.failure, pgdi::PictureFailure::None) << c.name;
        EXPECT_EQ(decoded.image.size(), c.expected) << c.name;
        const QRgb pixel = decoded.image.pixel(c.at);
        EXPECT_TRUE(Near(pixel, c.colour, 2)) << c.name << " " << std::hex << pixel;
        EXPECT_EQ(qAlpha(pixel), qAlpha(c.colour)) << c.name;
    }
    const pgdi::DecodedPicture withResolution = pgdi::DecodePicture(Bytes(Saved(colour, "PNG")), QSize(), {});
    EXPECT_EQ(withResolution.image.dotsPerMeterX(), 3937);
}

// The read of a PNG stops at its last row: what the image data holds after
// the rows (4 GiB of zeros its stream would inflate to, 100,000 chunks of no
// bytes, or nothing, the file ending there) is not read, and the picture
// comes whole, at its size or reduced, within its work's time.
TEST(PictureDecoder, APngIsReadUpToItsLastRow)
{
    for (const pngtest::TailCase& c : pngtest::PngsWithTails()) {
        const QByteArray bytes = QByteArray::fromStdString(c.png);
        for (const int side : {64, 16}) {
            const pclock::WorkScope work;
            const pgdi::DecodedPicture decoded
                = pgdi::DecodePicture(Bytes(bytes), QSize(side, side), pgdi::PictureCaps());
            EXPECT_EQ(decoded.failure, pgdi::PictureFailure::None) << c.what << " / " << side;
            ASSERT_EQ(decoded.image.size(), QSize(side, side)) << c.what;
            EXPECT_EQ(qGray(decoded.image.pixel(side - 1, side - 1)), 0x80) << c.what;
            EXPECT_FALSE(pclock::WorkPastLimit()) << c.what;
        }
    }
}

// A picture wider or higher than a picture may be is told as too large,
// with its size, never as damaged, whether its header is read or the
// picture decoded.
TEST(PictureDecoder, APictureOfTooLongASideIsTooLarge)
{
    for (const QSize size : {QSize(pgdi::PictureCaps::kMaxSide + 1, 1), QSize(2, pgdi::PictureCaps::kMaxSide + 1)}) {
        const QByteArray png = QByteArray::fromStdString(pngtest::PngWithChunks(size.width(), size.height(), 0, 0));
        pgdi::PictureHeader header;
        EXPECT_FALSE(pgdi::ReadPictureHeader(Bytes(png), header));
        EXPECT_EQ(header.failure, pgdi::PictureFailure::TooLarge) << size.width();
        EXPECT_EQ(header.size, size);
        EXPECT_EQ(
            pgdi::DecodePicture(Bytes(png), QSize(), pgdi::PictureCaps()).failure, pgdi::PictureFailure::TooLarge);
    }
}

namespace {

// A GIF of one frame of `frame` pixels of colour 0 on a screen of `screen`:
// its codes a clear code before every two pixels (9 bits for two), so that
// its data grow with its pixels.
QByteArray PlainGif(QSize screen, QSize frame)
{
    const auto little = [](int value) {
        QByteArray two;
        two.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
        return two;
    };
    QByteArray codes;
    std::uint32_t bits = 0;
    int held = 0;
    const auto put = [&](std::uint32_t code) {
        bits |= code << held;
        held += 3;
        while (held >= 8) {
            codes.append(char(bits & 0xFF));
            bits >>= 8;
            held -= 8;
        }
    };
    const qint64 pixels = qint64(frame.width()) * frame.height();
    for (qint64 done = 0; done < pixels; done += 2) {
        put(4);
        put(0);
        if (done + 1 < pixels) {
            put(0);
        }
    }
    put(5);
    if (held > 0) {
        codes.append(char(bits & 0xFF));
    }
    QByteArray gif = "GIF89a" + little(screen.width()) + little(screen.height())
        + QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9) + '\x2c' + little(0) + little(0) + little(frame.width())
        + little(frame.height()) + QByteArray(1, '\0') + QByteArray(1, '\x02');
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif += char(block.size()) + block;
    }
    return gif + QByteArray(1, '\0') + ';';
}

} // namespace

// Only the kinds a package may hold are read, told by their first bytes:
// an SVG (plain or compressed) and an icon, which Qt's readers chosen by
// the bytes take, are no picture here, their header tells nothing and
// nothing decodes them. A GIF's size is the largest of its screen and its
// frames; a BMP stored top down has as many rows as its height says.
TEST(PictureDecoder, OnlyTheKindsAPackageMayHoldAreRead)
{
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"><rect width=\"30\" "
                           "height=\"20\" fill=\"#00ff00\"/></svg>";
    QByteArray icon;
    {
        QBuffer buffer(&icon);
        buffer.open(QIODevice::WriteOnly);
        QImage(16, 16, QImage::Format_ARGB32).save(&buffer, "ICO");
    }
    for (const QByteArray& other : {svg, qCompress(svg), icon}) {
        // The oracle: Qt's readers chosen by the bytes take what the
        // machine's plugins read.
        QBuffer buffer;
        buffer.setData(other);
        EXPECT_EQ(pgdi::PictureKindOf(Bytes(other)), pgdi::PictureKind::None);
        pgdi::PictureHeader header;
        EXPECT_FALSE(pgdi::ReadPictureHeader(Bytes(other), header));
        const pgdi::DecodedPicture decoded = pgdi::DecodePicture(Bytes(other), QSize(), pgdi::PictureCaps());
        EXPECT_TRUE(decoded.image.isNull());
        EXPECT_EQ(decoded.failure, pgdi::PictureFailure::NotAPicture);
    }
    EXPECT_FALSE(QImage::fromData(svg).isNull());
    EXPECT_FALSE(QImage::fromData(icon).isNull());

    const QByteArray gif = PlainGif(QSize(1, 1), QSize(300, 200));
    pgdi::PictureHeader header;
    ASSERT_TRUE(pgdi::ReadPictureHeader(Bytes(gif), header));
    EXPECT_EQ(header.size, QSize(300, 200));
    // Qt's own reader tells the screen.
    QBuffer buffer;
    buffer.setData(gif);
    EXPECT_EQ(QImageReader(&buffer).size(), QSize(1, 1));
    const QByteArray honest = PlainGif(QSize(30, 20), QSize(30, 20));
    const pgdi::DecodedPicture decoded = pgdi::DecodePicture(Bytes(honest), QSize(), pgdi::PictureCaps());
    ASSERT_FALSE(decoded.image.isNull());
    EXPECT_EQ(decoded.image.size(), QSize(30, 20));
    EXPECT_EQ(QColor(decoded.image.pixel(29, 19)), QColor(Qt::black));
}

// A BMP is told by its header, not by its first two letters: bitmaps of
// each depth that Qt writes (the oracle reads them back) are BMPs with their
// size, also with a file size of 0 (none stated, as many writers leave it);
// "BM" before an SVG, and bitmaps whose header states what no bitmap has
// (its sizes, its planes, its bits a pixel, a file size that does not reach
// its pixels), are no picture this program reads: no size is stated, and
// nothing decodes them.
TEST(PictureDecoder, ABmpIsToldByASaneHeader)
{
    const QImage colour = Filled(QSize(7, 5), Qt::red);
    const auto withoutFileSize = [](QByteArray bmp) {
        bmp.replace(2, 4, QByteArray(4, '\0'));
        return bmp;
    };
    const QByteArray honest[] = {Saved(colour, "BMP"), Saved(colour.convertToFormat(QImage::Format_Mono), "BMP"),
        Saved(colour.convertToFormat(QImage::Format_Indexed8), "BMP"),
        Saved(colour.convertToFormat(QImage::Format_ARGB32), "BMP"), withoutFileSize(Saved(colour, "BMP")),
        withoutFileSize(Saved(colour.convertToFormat(QImage::Format_Indexed8), "BMP"))};
    for (const QByteArray& bmp : honest) {
        SCOPED_TRACE(testing::Message() << "bits " << int(bmp[28]) << ", file size " << int(bmp[2]));
        ASSERT_FALSE(QImage::fromData(bmp, "BMP").isNull());
        EXPECT_EQ(pgdi::PictureKindOf(Bytes(bmp)), pgdi::PictureKind::Bmp);
        EXPECT_EQ(pgdi::PictureKindOf(Bytes(bmp.left(qsizetype(pgdi::kPictureKindBytes)))), pgdi::PictureKind::Bmp);
        const pgdi::StatedPictureSize stated = pgdi::ReadStatedPictureSize(Bytes(bmp));
        EXPECT_EQ(stated.answer, pgdi::StatedPictureSize::Stated);
        EXPECT_EQ(stated.size, QSize(7, 5));
        const pgdi::DecodedPicture decoded = pgdi::DecodePicture(Bytes(bmp), QSize(), pgdi::PictureCaps());
        ASSERT_EQ(decoded.image.size(), QSize(7, 5));
        EXPECT_EQ(decoded.image.pixel(3, 2), QImage::fromData(bmp, "BMP").pixel(3, 2));
    }
    const QByteArray bmp = honest[0];
    const auto patched = [&bmp](int at, std::initializer_list<std::uint8_t> values) {
        QByteArray copy = bmp;
        for (const std::uint8_t value : values) {
            copy[at++] = char(value);
        }
        return copy;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"an SVG behind BM",
            "BM<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"><rect width=\"30\" "
            "height=\"20\"/></svg>"},
        {"a text behind BM", "BMW, the letters of a text file, and a long line after them"},
        {"an info header of 20 bytes", patched(14, {20, 0, 0, 0})},
        {"an info header of 200 bytes", patched(14, {200, 0, 0, 0})},
        {"no planes", patched(26, {0, 0})},
        {"two planes", patched(26, {2, 0})},
        {"7 bits a pixel", patched(28, {7, 0})},
        {"no bits a pixel", patched(28, {0, 0})},
        {"a file smaller than its pixel data's offset", patched(2, {20, 0, 0, 0})},
        {"pixel data inside the headers", patched(10, {30, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pgdi::PictureKindOf(Bytes(c.bytes)), pgdi::PictureKind::None);
        EXPECT_EQ(pgdi::ReadStatedPictureSize(Bytes(c.bytes)).answer, pgdi::StatedPictureSize::NotStated);
        pgdi::PictureHeader header;
        EXPECT_FALSE(pgdi::ReadPictureHeader(Bytes(c.bytes), header));
        EXPECT_EQ(header.failure, pgdi::PictureFailure::NotAPicture);
        EXPECT_EQ(pgdi::DecodePicture(Bytes(c.bytes), QSize(), pgdi::PictureCaps()).failure,
            pgdi::PictureFailure::NotAPicture);
    }
}

// A decode of a BMP, GIF or TIFF that is stopped while its rows are read
// (its work passed its limit; a cancel stops it at the same reads) is no
// picture, not the rows read so far: a BMP of runs, whose reader keeps what
// it had when a read fails, read within a millisecond of work, whole or
// at the size an image field asks for.
TEST(PictureDecoder, ADecodeStoppedWhileItsRowsAreReadIsNoPicture)
{
    const QByteArray bmp = RunLengthBmp(QSize(4000, 4000));
    const QImage oracle = QImage::fromData(bmp, "BMP");
    ASSERT_EQ(oracle.size(), QSize(4000, 4000));
    for (const QSize asked : {QSize(), QSize(300, 200)}) {
        SCOPED_TRACE(asked.width());
        {
            const pclock::WorkScope work(std::chrono::milliseconds(1));
            const pgdi::DecodedPicture stopped = pgdi::DecodePicture(Bytes(bmp), asked, pgdi::PictureCaps());
            EXPECT_EQ(stopped.failure, pgdi::PictureFailure::PastTime);
            EXPECT_TRUE(stopped.image.isNull());
        }
        const pgdi::DecodedPicture whole = pgdi::DecodePicture(Bytes(bmp), asked, pgdi::PictureCaps());
        ASSERT_EQ(whole.failure, pgdi::PictureFailure::None);
        EXPECT_EQ(whole.image.size(), asked.isValid() ? asked : oracle.size());
    }
}

// A picture is reduced in bands of its rows, and comes out as Qt's smooth
// reduction of the whole picture does (the oracle): for every kind of
// pixels a decoder answers, at sizes that divide it and sizes that do not.
// A reduction whose cancel flag is set, or whose work has passed its
// limit, stops and answers no picture.
TEST(PictureDecoder, APictureIsReducedInStepsAsAWholeReductionWouldBe)
{
    // Colours that change across and down the picture, so that a band put
    // in the wrong rows shows.
    QImage colour(QSize(1500, 2600), QImage::Format_RGB32);
    for (int y = 0; y < colour.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(colour.scanLine(y));
        for (int x = 0; x < colour.width(); ++x) {
            line[x] = qRgb(x * 255 / colour.width(), y * 255 / colour.height(), (x / 50 + y / 50) % 2 ? 200 : 30);
        }
    }
    QImage alpha = colour.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < alpha.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(alpha.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x) {
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255 - y * 255 / alpha.height());
        }
    }
    const QImage pictures[] = {colour, alpha, QImage::fromData(RunLengthBmp(QSize(1500, 2600)), "BMP"),
        colour.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither),
        colour.convertToFormat(QImage::Format_Grayscale8)};
    const QSize sizes[] = {QSize(300, 200), QSize(150, 260), QSize(1499, 7), QSize(17, 2599), QSize(1500, 1300)};
    for (const QImage& picture : pictures) {
        ASSERT_FALSE(picture.isNull());
        for (const QSize size : sizes) {
            SCOPED_TRACE(testing::Message()
                << "format " << int(picture.format()) << ", " << size.width() << " x " << size.height());
            const pgdi::DecodedPicture reduced = pgdi::ReducePicture(picture, size, pgdi::PictureCaps());
            ASSERT_EQ(reduced.failure, pgdi::PictureFailure::None);
            ASSERT_EQ(reduced.image.size(), size);
            // Compared premultiplied: colours of pixels all but transparent
            // say nothing.
            const QImage expected = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage got = reduced.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // Rows next to where two bands meet may mix their source rows
            // a little otherwise: all but a few pixels are the same.
            std::int64_t off = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb a = reinterpret_cast<const QRgb*>(got.constScanLine(y))[x];
                    const QRgb b = reinterpret_cast<const QRgb*>(expected.constScanLine(y))[x];
                    const int by = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                    off += by > 8 ? 1 : 0;
                }
            }
            EXPECT_LE(off * 100, std::int64_t(size.width()) * size.height());
        }
    }
    std::atomic<bool> cancel {true};
    pgdi::PictureCaps caps;
    caps.cancel = &cancel;
    const pgdi::DecodedPicture cancelled = pgdi::ReducePicture(colour, QSize(300, 200), caps);
    EXPECT_EQ(cancelled.failure, pgdi::PictureFailure::Cancelled);
    EXPECT_TRUE(cancelled.image.isNull());
    {
        const pclock::WorkScope work(std::chrono::milliseconds(0));
        pclock::StopWork();
        const pgdi::DecodedPicture late = pgdi::ReducePicture(colour, QSize(300, 200), pgdi::PictureCaps());
        EXPECT_EQ(late.failure, pgdi::PictureFailure::PastTime);
        EXPECT_TRUE(late.image.isNull());
    }
}

// A GIF's decode reads its bytes in steps, each a look at the work's stop
// (its clock, its cancel): a decode told to stop is cut at its next read.
TEST(PictureDecoder, AGifsDecodeIsCutAtItsNextRead)
{
    const QByteArray gif = PlainGif(QSize(400, 400), QSize(400, 400));
    ASSERT_GT(gif.size(), 64 * 1024);
    pgdi::PictureCaps caps;
    std::atomic<bool> cancel {false};
    caps.cancel = &cancel;
    EXPECT_EQ(pgdi::DecodePicture(Bytes(gif), QSize(), caps).failure, pgdi::PictureFailure::None);
    cancel = true;
    const pgdi::DecodedPicture cut = pgdi::DecodePicture(Bytes(gif), QSize(), caps);
    EXPECT_TRUE(cut.image.isNull());
    EXPECT_EQ(cut.failure, pgdi::PictureFailure::Cancelled);
}
