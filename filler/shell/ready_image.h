// Pictures the program shows while it starts, kept ready to draw: the
// pixels exactly as the screen's image takes them, made from the picture's
// PNG when the program is built, so that showing one reads a file and
// decodes nothing (no image reader, no image-format plug-in is loaded).
//
// The file: the eight bytes "TSPIXEL1", then width, height and the pixel
// format (QImage's RGB32 or premultiplied ARGB32) as 32-bit numbers, then
// the rows top to bottom, four bytes a pixel, nothing between rows. Numbers
// and pixels are in the byte order of the machine that built the program,
// which is the one that runs it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace readyimage {

// The biggest width or height a ready picture may have.
constexpr int kMaxSide = 8192;

// The file's bytes for a picture (converted to RGB32, or to premultiplied
// ARGB32 when it has an alpha channel); empty for a null picture or one
// bigger than kMaxSide.
QByteArray Encode(const QImage& picture);

// The picture of a ready file; a null image when the file cannot be read or
// is not a whole ready picture (wrong mark, size or format).
QImage Read(const QString& path);
// The picture of a ready file's bytes; a null image when they are not
// exactly one whole ready picture.
QImage Decode(QByteArrayView bytes);

} // namespace readyimage
