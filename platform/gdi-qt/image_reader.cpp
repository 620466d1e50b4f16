#include "platform/gdi-qt/image_reader.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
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
    static int argc = 1;
    static char name[] = "quarvel";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

namespace {

QByteArray View(std::span<const uint8_t> bytes)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace

bool ReadImageInfo(std::span<const uint8_t> bytes, int& width, int& height, double& dpiX, double& dpiY)
{
    QByteArray data = View(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty()) {
        return false;
    }
    width = size.width();
    height = size.height();
    dpiX = dpiY = 0.0;
    return true;
}

bool DecodeImage(std::span<const uint8_t> bytes, int64_t maxBytes, DecodedImage& out)
{
    QByteArray data = View(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(static_cast<int>(std::max<int64_t>(1, maxBytes >> 20)));
    const QSize size = reader.size();
    if (size.isValid() && int64_t(size.width()) * size.height() * 4 > maxBytes) {
        return false;
    }
    QImage image = reader.read();
    if (image.isNull() || int64_t(image.width()) * image.height() > Bitmap::kMaxPixels) {
        return false;
    }
    QImage flat(image.size(), QImage::Format_RGB32);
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
    out.dpiX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 0.0;
    out.dpiY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : 0.0;
    return true;
}

} // namespace pgdi
