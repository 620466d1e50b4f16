/*
 * Writes and reads the ready-picture format. Encode converts a picture to RGB32 or premultiplied
 * ARGB32, then lays out the mark, a three-number header and the rows with nothing between them.
 * Read (from a file) and Decode (from bytes) make the same checks: the mark, non-zero sides up to
 * kMaxSide, one of the two formats, and a total size of exactly header plus pixels. Only then do
 * they copy the rows straight into a new image's buffer. Any failed check gives a null image.
 */
#include "filler/shell/ready_image.h"

#include <QFile>

#include <cstdint>
#include <cstring>

namespace readyimage {

namespace {

constexpr char kMark[8] = {'T', 'S', 'P', 'I', 'X', 'E', 'L', '1'};
// 8 mark bytes plus width, height and format: 20 bytes.
constexpr qint64 kHeaderSize = sizeof(kMark) + 3 * sizeof(std::uint32_t);

// Only the two formats Encode writes are accepted, so the stored number always maps to four bytes
// a pixel.
bool KnownFormat(std::uint32_t format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

QByteArray Encode(const QImage& picture)
{
    if (picture.isNull() || picture.width() > kMaxSide || picture.height() > kMaxSide) {
        return {};
    }
    const QImage pixels = picture.convertToFormat(
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const std::uint32_t header[3]
        = {std::uint32_t(pixels.width()), std::uint32_t(pixels.height()), std::uint32_t(pixels.format())};
    QByteArray bytes;
    // For a 4×4 picture: 20 + 4·4·4 = 84 bytes.
    bytes.reserve(kHeaderSize + qint64(pixels.width()) * pixels.height() * 4);
    bytes.append(kMark, sizeof(kMark));
    bytes.append(reinterpret_cast<const char*>(header), sizeof(header));
    for (int y = 0; y < pixels.height(); ++y) {
        // Only width·4 bytes a row are taken, so the file holds no row padding.
        bytes.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), qsizetype(pixels.width()) * 4);
    }
    return bytes;
}

QImage Read(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    char mark[sizeof(kMark)];
    std::uint32_t header[3];
    if (file.read(mark, sizeof(mark)) != qint64(sizeof(mark)) || std::memcmp(mark, kMark, sizeof(kMark)) != 0
        || file.read(reinterpret_cast<char*>(header), sizeof(header)) != qint64(sizeof(header))) {
        return {};
    }
    const std::uint32_t width = header[0], height = header[1], format = header[2];
    // Sides are checked first, so the 64-bit product stays small (at most 8192·8192·4) and any
    // extra or missing byte fails.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || !KnownFormat(format)
        || file.size() != kHeaderSize + qint64(width) * height * 4) {
        return {};
    }
    QImage picture(static_cast<int>(width), static_cast<int>(height), static_cast<QImage::Format>(format));
    if (picture.isNull()) {
        return {};
    }
    // Rows of 32-bit pixels have no padding: one read fills the picture.
    const qint64 size = qint64(width) * height * 4;
    // Requiring the image's buffer to be exactly width·height·4 bytes is what lets one read fill
    // every row.
    if (picture.sizeInBytes() != size || file.read(reinterpret_cast<char*>(picture.bits()), size) != size) {
        return {};
    }
    return picture;
}

QImage Decode(QByteArrayView bytes)
{
    std::uint32_t header[3];
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMark, sizeof(kMark)) != 0) {
        return {};
    }
    // Copying the header out avoids reading unaligned numbers from the bytes.
    std::memcpy(header, bytes.data() + sizeof(kMark), sizeof(header));
    const std::uint32_t width = header[0], height = header[1], format = header[2];
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || !KnownFormat(format)
        || bytes.size() != kHeaderSize + qint64(width) * height * 4) {
        return {};
    }
    QImage picture(static_cast<int>(width), static_cast<int>(height), static_cast<QImage::Format>(format));
    const qint64 size = qint64(width) * height * 4;
    if (picture.isNull() || picture.sizeInBytes() != size) {
        return {};
    }
    std::memcpy(picture.bits(), bytes.data() + kHeaderSize, size_t(size));
    return picture;
}

} // namespace readyimage
