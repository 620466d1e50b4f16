/*
 * Decodes pictures through the picture decoder into opaque pgdi bitmaps and reads their size from
 * the header alone, so callers never touch Qt. EnsureGuiApplication supplies the Qt application
 * that drawing needs in programs that have none.
 */
#include "platform/gdi-qt/image_reader.h"

#include "platform/gdi-qt/picture_decoder.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace pgdi {

void EnsureGuiApplication()
{
    if (QGuiApplication::instance()) {
        return;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Static because QGuiApplication keeps references to argc and argv for its whole life; the
    // application itself is never deleted.
    static int argc = 1;
    static char name[] = "quarvel";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

bool ReadImageInfo(std::span<const uint8_t> bytes, int& width, int& height, double& dpiX, double& dpiY)
{
    PictureHeader header;
    if (!ReadPictureHeader(bytes, header)) {
        return false;
    }
    width = header.size.width();
    height = header.size.height();
    // The header gives no resolution here, so both read as 0, meaning not stored.
    dpiX = dpiY = 0.0;
    return true;
}

bool DecodeImage(std::span<const uint8_t> bytes, int64_t maxBytes, DecodedImage& out)
{
    PictureCaps caps;
    caps.maxBytes = maxBytes;
    const QImage image = DecodePicture(bytes, QSize(), caps).image;
    // The product is taken in 64 bits: 50000 × 50000 would overflow int.
    if (image.isNull() || int64_t(image.width()) * image.height() > Bitmap::kMaxPixels) {
        return false;
    }
    QImage flat(image.size(), QImage::Format_RGB32);
    // Painting onto white composites any alpha, so the copied rows are opaque.
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    auto bitmap = Bitmap::Create(flat.width(), flat.height());
    if (!bitmap) {
        return false;
    }
    for (int y = 0; y < flat.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(flat.constScanLine(y));
        std::copy(row, row + flat.width(), bitmap->Row(y));
    }
    out.bitmap = std::move(bitmap);
    // Dots per metre times 0.0254 gives dots per inch: 3780 becomes about 96.
    out.dpiX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 0.0;
    out.dpiY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : 0.0;
    return true;
}

} // namespace pgdi
