#include "filler/view/page_images.h"

#include "filler/document/file_helpers.h"
#include "filler/model/form.h"
#include "filler/model/message_sink.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/view/pxt_view.h"
#include "filler/view/pxt_view_print.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/gdi/device_context.h"
#include "platform/io/atomic_file.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImageWriter>

#include <cstdint>
#include <span>

namespace {

// The extra band right of and below the page in an image.
constexpr int kImageBand = 40;

} // namespace

CPageImageExporter::CPageImageExporter(CPXTView& view)
    : m_view(view)
{
}

QString CPageImageExporter::ImagePath(const QString& path, int n)
{
    return GetFileFolder(path)
        + QStringLiteral("%1_%2%3").arg(GetFileBaseName(path)).arg(n).arg(GetFileExtension(path));
}

QByteArray CPageImageExporter::FormatForPath(const QString& path)
{
    const QString extension = GetFileExtension(path).toLower();
    if (extension == QStringLiteral(".tif") || extension == QStringLiteral(".tiff")) {
        return QByteArrayLiteral("tiff");
    }
    return QByteArrayLiteral("png");
}

std::vector<QImage> CPageImageExporter::RenderPageImages()
{
    std::vector<QImage> images;
    RenderPageImages([&images](int, const QImage& image) { images.push_back(image); });
    return images;
}

void CPageImageExporter::RenderPageImages(const std::function<void(int n, const QImage& image)>& take)
{
    CForm* form = m_view.Document().GetForm();
    if (!form) {
        return;
    }
    CPage* shown = m_view.GetPage();
    const double zoom = m_view.GetNavigator().GetZoom();
    const double scale = m_view.GetScale();
    const bool modified = m_view.Document().IsModified();

    m_view.Canvas().SuppressPaint(true);
    if (scale != 1.0) {
        m_view.SetScaleFactors(1.0);
        m_view.GetNavigator().SetZoom(1.0);
    }
    // The visible pages as the screen shows them, first to last.
    const CVisiblePages visible = form->GetVisiblePages();
    int n = 0;
    for (int i = visible.Next(-1); i >= 0; i = visible.Next(i)) {
        CPage* page = form->GetPage(i);
        m_view.Controls().SetPrintMode(true);
        m_view.SetPage(page);
        m_view.Controls().SetPrintMode(false);
        m_view.Controls().LoadInstanceValues();

        const QRect size = page->GetPixelSize();
        QImage image(
            std::max(1, size.width()) + kImageBand, std::max(1, size.height()) + kImageBand, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            std::unique_ptr<pgdi::DeviceContext> dc = pgdi::CreateImageDC(image, 96);
            if (dc) {
                CViewPrinter::DrawSegmentBackgrounds(m_view, *dc, 1.0);
                m_view.Canvas().SetExportingImages(true);
                try {
                    m_view.Canvas().DrawControls(dc.get());
                } catch (...) {
                    // The image keeps what was drawn.
                }
                m_view.Canvas().SetExportingImages(false);
            }
        }
        take(++n, image);
    }

    if (scale != 1.0) {
        m_view.SetScaleFactors(scale);
    }
    m_view.GetNavigator().SetZoom(zoom);
    m_view.SetPage(shown);
    m_view.Controls().LoadInstanceValues();
    if (!modified) {
        m_view.Document().SetModifiedFlag(false);
    }
    m_view.Canvas().SuppressPaint(false);
    m_view.Canvas().RequestRedraw(4);
}

int CPageImageExporter::SaveAsImages(const QString& path)
{
    const QByteArray format = FormatForPath(path);
    int written = 0;
    RenderPageImages([&](int n, const QImage& image) {
        const QString target = ImagePath(path, n);
        if (FileExists(target)
            && m_view.Messages().Show(IDS_IMAGE_OVERWRITE, {target}, MessageIcon::Question, MessageButtons::YesNo)
                != MessageAnswer::Yes) {
            return;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        std::string error;
        if (!writer.write(image)) {
            error = writer.errorString().toStdString();
        } else if (pio::WriteFileAtomically(target.toStdString(),
                       std::span<const uint8_t>(
                           reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
                       error)) {
            ++written;
            return;
        }
        m_view.Messages().Show(
            IDS_FILE_COULD_NOT_BE_SAVED, {target, QString::fromStdString(error)}, MessageIcon::Error);
    });
    return written;
}

void CPXTView::OnSaveAsImage()
{
    if (!m_document.GetForm()) {
        return;
    }
    // The filter as the string table holds it: "name|pattern|name|pattern||".
    const QStringList parts = LoadString(IDS_IMAGE_FILTER).split(u'|', Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    }
    const QString initialName = GetDocument() ? GetFileBaseName(GetDocument()->GetPathName()) : QString();
    QString path;
    if (m_imagePathChooser) {
        path = m_imagePathChooser(filters.join(QStringLiteral(";;")), initialName);
    } else {
        QString selected = filters.value(0);
        path
            = QFileDialog::getSaveFileName(this, QString(), initialName, filters.join(QStringLiteral(";;")), &selected);
        if (!path.isEmpty() && GetFileExtension(path).isEmpty()) {
            path += selected.contains(QStringLiteral("tif")) ? QStringLiteral(".tiff") : QStringLiteral(".png");
        }
    }
    if (path.isEmpty()) {
        return;
    }
    CPageImageExporter(*this).SaveAsImages(path);
}
