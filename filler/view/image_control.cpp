#include "filler/view/image_control.h"

#include "filler/model/control_kinds.h"
#include "filler/view/control_factory.h"
#include "filler/view/control_site.h"
#include "filler/view/view_host.h"
#include "platform/gdi-qt/qt_dc.h"

#include <QBuffer>
#include <QImageReader>

bool IsSafeMemberName(const QString& name)
{
    QString n = name;
    n.replace(u'\\', u'/');
    if (n.startsWith(u'/') || (n.size() >= 2 && n[1] == u':')) {
        return false;
    }
    for (const QString& part : n.split(u'/')) {
        if (part == u"..") {
            return false;
        }
    }
    return true;
}

bool CImageControl::Init(CControlProps* props)
{
    if (!CPaintedControl::Init(props)) {
        return false;
    }
    CreatePassThroughWindow();
    LoadFromSource();
    return true;
}

void CImageControl::LoadFromSource()
{
    const auto* props = dynamic_cast<const CImageControlProps*>(GetProps());
    const IControlSite* site = GetSite();
    if (!props || !site) {
        return;
    }
    QString source = props->GetTitle();
    if (!source.isEmpty()) {
        for (const auto& control : site->GetControls()) {
            if (control->GetKind() == kControlText || control->GetKind() == kControlCombobox) {
                source.replace(QStringLiteral("${value:%1}").arg(control->GetName()), control->GetValue());
            }
        }
    }
    SetValue(source);
}

const QByteArray* FindPictureMember(IControlDocument& document, const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty() || !IsSafeMemberName(name)) {
        return nullptr;
    }
    const QString folder = document.GetWorkFolder();
    QString backslashed = name;
    backslashed.replace(u'/', u'\\');
    QString slashed = name;
    slashed.replace(u'\\', u'/');
    const QByteArray* member = document.FindPackageFile(folder + backslashed);
    return member ? member : document.FindPackageFile(folder + slashed);
}

QImage DecodePicture(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(CImageControl::kAllocationLimitMiB);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return QImage();
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void DrawPictureStretched(pgdi::DeviceContext& dc, const QImage& picture, const QRectF& rect)
{
    if (picture.isNull() || !(rect.width() > 0) || !(rect.height() > 0)) {
        return;
    }
    const auto bitmap = pgdi::FromQImage(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    if (!bitmap) {
        return;
    }
    pgdi::BlitOptions options;
    options.kind = pgdi::BlitKind::Alpha;
    options.blend.AlphaFormat = pgdi::AC_SRC_ALPHA;
    options.stretchMode = pgdi::HALFTONE;
    const QRect target = rect.toRect();
    dc.DrawBitmap(*bitmap, {0, 0, bitmap->Width(), bitmap->Height()}, target.x(), target.y(), target.width(),
        target.height(), options);
}

void CImageControl::SetValue(const QString& value)
{
    IControlSite* site = GetSite();
    const QByteArray* member = site ? FindPictureMember(site->Document(), value) : nullptr;
    if (!member) {
        return;
    }
    LoadImageFromMemory(*member);
    site->RequestRedraw(4);
}

bool CImageControl::LoadImageFromMemory(const QByteArray& bytes)
{
    ReleaseImage();
    m_picture = DecodePicture(bytes);
    m_loaded = !m_picture.isNull();
    return m_loaded;
}

void CImageControl::ReleaseImage()
{
    m_picture = QImage();
    m_loaded = false;
}

void CImageControl::DrawPicture(pgdi::DeviceContext& dc, const QRectF& rect) const
{
    if (m_loaded) {
        DrawPictureStretched(dc, m_picture, rect);
    }
}

void RegisterImageControl()
{
    RegisterControlCreator(kControlImage, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::unique_ptr<CControl>(std::make_unique<CImageControl>());
    });
}
