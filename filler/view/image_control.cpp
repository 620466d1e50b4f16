#include "filler/view/image_control.h"

#include "filler/model/control_kinds.h"
#include "filler/view/control_factory.h"
#include "filler/view/control_site.h"
#include "filler/view/view_host.h"
#include "platform/gdi-qt/qt_dc.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cmath>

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

namespace {

constexpr qint64 kDefaultPictureBudget = qint64(512) << 20;
// Below this much left, a picture is not worth a reduced copy.
constexpr qint64 kSmallestReducedPicture = qint64(1) << 20;

constexpr qint64 kDefaultDocumentPixels = CPicturePixelBudget::kDefaultMegapixels * 1000 * 1000;

std::atomic<qint64> g_pictureBudget {kDefaultPictureBudget};
std::atomic<qint64> g_picturesHeld {0};
std::atomic<qint64> g_picturesReduced {0};
std::atomic<qint64> g_picturesRefused {0};
std::atomic<qint64> g_documentPixels {kDefaultDocumentPixels};

} // namespace

struct CPicturePixelBudget::State {
    qint64 limit = 0;
    std::atomic<qint64> held {0};
    std::atomic<qint64> refused {0};
};

CPicturePixelBudget::CPicturePixelBudget(qint64 pixels)
    : m_state(std::make_shared<State>())
{
    m_state->limit = pixels > 0 ? pixels : kDefaultDocumentPixels;
}

bool CPicturePixelBudget::Take(qint64 pixels)
{
    qint64 held = m_state->held.load();
    do {
        if (pixels < 0 || pixels > m_state->limit - held) {
            m_state->refused.fetch_add(1);
            if (m_onRefused) {
                m_onRefused();
            }
            return false;
        }
    } while (!m_state->held.compare_exchange_weak(held, held + pixels));
    return true;
}

void CPicturePixelBudget::Give(qint64 pixels)
{
    m_state->held.fetch_sub(pixels);
}

qint64 CPicturePixelBudget::Held() const
{
    return m_state->held.load();
}

qint64 CPicturePixelBudget::Limit() const
{
    return m_state->limit;
}

qint64 CPicturePixelBudget::Refused() const
{
    return m_state->refused.load();
}

namespace {

// A decoded picture's pixels with what they are counted in: the process's
// held bytes and, where there is one, a document's pixel budget.
struct CountedPicture {
    QImage pixels;
    std::shared_ptr<CPicturePixelBudget::State> budget;
    qint64 budgetPixels = 0;
};

// Ends the counts of a picture when the last copy of it goes.
void ReleaseCountedPicture(void* info)
{
    auto* counted = static_cast<CountedPicture*>(info);
    g_picturesHeld.fetch_sub(counted->pixels.sizeInBytes());
    if (counted->budget) {
        counted->budget->held.fetch_sub(counted->budgetPixels);
    }
    delete counted;
}

} // namespace

void SetPictureMemoryBudget(qint64 bytes)
{
    g_pictureBudget.store(bytes > 0 ? bytes : kDefaultPictureBudget);
}

void SetDocumentPictureBudget(qint64 pixels)
{
    g_documentPixels.store(pixels > 0 ? pixels : kDefaultDocumentPixels);
}

qint64 DocumentPictureBudget()
{
    return g_documentPixels.load();
}

PictureMemory GetPictureMemory()
{
    return {g_pictureBudget.load(), g_picturesHeld.load(), g_picturesReduced.load(), g_picturesRefused.load()};
}

QImage DecodePicture(const QByteArray& bytes, CPicturePixelBudget* budget)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(CImageControl::kAllocationLimitMiB);
    // What the picture takes decoded (4 bytes a pixel), told by its header
    // before anything is decoded.
    const QSize size = reader.size();
    // The document's pixels are counted from the header, whatever copy is
    // decoded: decoding reads them all. A picture whose header tells no
    // size is counted as one that fills what the document has left.
    const qint64 pixels = size.isValid() && !size.isEmpty()
        ? qint64(size.width()) * size.height()
        : (budget ? std::max<qint64>(budget->Limit() - budget->Held(), 0) : 0);
    if (budget && !budget->Take(pixels)) {
        qWarning("picture of %d x %d pixels is past the %lld million pixels left of its document's budget of %lld "
                 "million (setting Pictures/MaxDocumentMegapixels): shown as its placeholder",
            size.width(), size.height(), static_cast<long long>((budget->Limit() - budget->Held()) / 1000000),
            static_cast<long long>(budget->Limit() / 1000000));
        return QImage();
    }
    // Whatever fails from here gives the pixels back.
    auto giveBack = [&] {
        if (budget) {
            budget->Give(pixels);
        }
        return QImage();
    };
    if (size.isValid() && !size.isEmpty()) {
        const qint64 needed = qint64(size.width()) * size.height() * 4;
        const qint64 left = g_pictureBudget.load() - g_picturesHeld.load();
        const qint64 oneMost = qint64(CImageControl::kAllocationLimitMiB) << 20;
        if (needed > std::min(left, oneMost)) {
            // The largest copy with the same proportions that fits in a
            // quarter of what is left (so that later pictures still fit),
            // and of what one picture may take.
            const qint64 target = std::min(left, oneMost) / 4;
            if (target < kSmallestReducedPicture) {
                g_picturesRefused.fetch_add(1);
                qWarning("picture of %d x %d pixels needs %lld MB, more than the %lld MB left of the budget of "
                         "%lld MB for the pictures held at once: shown as its placeholder",
                    size.width(), size.height(), static_cast<long long>(needed >> 20),
                    static_cast<long long>(std::max<qint64>(left, 0) >> 20),
                    static_cast<long long>(g_pictureBudget.load() >> 20));
                return giveBack();
            }
            const double scale = std::sqrt(double(target) / double(needed));
            const QSize reduced(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale)));
            g_picturesReduced.fetch_add(1);
            qWarning("picture of %d x %d pixels needs %lld MB, more than the %lld MB left of the budget of %lld MB "
                     "for the pictures held at once or the %d MB one picture may take: shown from a copy of %d x %d "
                     "pixels",
                size.width(), size.height(), static_cast<long long>(needed >> 20),
                static_cast<long long>(std::max<qint64>(left, 0) >> 20),
                static_cast<long long>(g_pictureBudget.load() >> 20), CImageControl::kAllocationLimitMiB,
                reduced.width(), reduced.height());
            reader.setScaledSize(reduced);
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return giveBack();
    }
    auto* owner = new CountedPicture {image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
        budget ? budget->SharedState() : nullptr, budget ? pixels : 0};
    image = QImage();
    g_picturesHeld.fetch_add(owner->pixels.sizeInBytes());
    // The picture shares the owner's pixels; the owner goes, and the counts
    // with it, when the last copy of the picture does.
    const QImage& held = owner->pixels;
    return QImage(held.constBits(), held.width(), held.height(), held.bytesPerLine(), held.format(),
        &ReleaseCountedPicture, owner);
}

CStretchedPicture::CStretchedPicture() = default;
CStretchedPicture::~CStretchedPicture() = default;

void CStretchedPicture::Clear()
{
    m_key = 0;
    m_size = QSize();
    m_bitmap.reset();
}

void CStretchedPicture::Draw(pgdi::DeviceContext& dc, const QImage& picture, const QRectF& rect)
{
    if (picture.isNull() || !(rect.width() > 0) || !(rect.height() > 0)) {
        return;
    }
    const QRect target = rect.toRect();
    // The place's size in device pixels (a zoom, a print or a screen of
    // more pixels maps the context's units).
    pgdi::POINT corners[2]
        = {{target.left(), target.top()}, {target.left() + target.width(), target.top() + target.height()}};
    dc.LPtoDP(corners, 2);
    const QSize place(
        std::max(1, std::abs(corners[1].x - corners[0].x)), std::max(1, std::abs(corners[1].y - corners[0].y)));
    // Scaled only when it is larger than its place; a smaller picture is
    // stretched by the draw.
    const QSize size = picture.width() > place.width() || picture.height() > place.height()
        ? place.boundedTo(picture.size())
        : picture.size();
    if (!m_bitmap || m_key != picture.cacheKey() || m_size != size) {
        const QImage source
            = size == picture.size() ? picture : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_bitmap = pgdi::FromQImage(source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        m_key = picture.cacheKey();
        m_size = size;
    }
    if (!m_bitmap) {
        return;
    }
    pgdi::BlitOptions options;
    options.kind = pgdi::BlitKind::Alpha;
    options.blend.AlphaFormat = pgdi::AC_SRC_ALPHA;
    options.stretchMode = pgdi::HALFTONE;
    dc.DrawBitmap(*m_bitmap, {0, 0, m_bitmap->Width(), m_bitmap->Height()}, target.x(), target.y(), target.width(),
        target.height(), options);
}

void CImageControl::SetValue(const QString& value)
{
    IControlSite* site = GetSite();
    const QByteArray* member = site ? FindPictureMember(site->Document(), value) : nullptr;
    if (!member) {
        return;
    }
    // The member shown already is not decoded again (the control is given
    // its value again as the page is filled).
    if (m_loaded && member == m_member && member->isSharedWith(m_memberBytes)) {
        return;
    }
    ReleaseImage();
    m_picture = DecodePicture(*member, site->PictureBudget());
    m_loaded = !m_picture.isNull();
    m_member = m_loaded ? member : nullptr;
    m_memberBytes = m_loaded ? *member : QByteArray();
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
    m_member = nullptr;
    m_memberBytes = QByteArray();
    m_drawn.Clear();
}

void CImageControl::DrawPicture(pgdi::DeviceContext& dc, const QRectF& rect) const
{
    if (m_loaded) {
        m_drawn.Draw(dc, m_picture, rect);
    }
}

void RegisterImageControl()
{
    RegisterControlCreator(kControlImage, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::unique_ptr<CControl>(std::make_unique<CImageControl>());
    });
}
