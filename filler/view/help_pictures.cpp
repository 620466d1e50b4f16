/*
 * Admits help texts against the document's account and serves help pictures within a pixel budget.
 * CHelpTextAccount takes a character charge and a tag charge once per owner and keeps them in
 * m_held until that owner is forgotten. CHelpPictures goes through Find, which reserves the
 * header's size before decoding and then charges the decoded pixels. Bitmap and Icon each charge
 * their own images the first time they make them. Both classes call the left-out observer when a
 * charge does not fit, and Install routes the drawer's loaders here.
 */
#include "filler/view/help_pictures.h"

#include "filler/widgets/html_drawer.h"
#include "platform/gdi-qt/picture_decoder.h"
#include "platform/gdi-qt/qt_dc.h"

CHelpTextAccount::CHelpTextAccount(CDocumentAccount& account)
    : m_account(account)
{
}

// Worked example: "<<<x><y>\n\t" skips the escaped pair, then counts "<x", "<y", the line feed and
// the tab, giving 4.
std::int64_t CHelpTextAccount::CountTags(const QString& text)
{
    std::int64_t tags = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == u'<') {
            // "<<" is an escaped "<", no tag.
            if (i + 1 < size && text.at(i + 1) == u'<') {
                ++i;
                continue;
            }
            ++tags;
        } else if (c == u'\n' || c == u'\t') {
            ++tags;
        }
    }
    return tags;
}

QString CHelpTextAccount::Admit(const void* owner, const QString& text)
{
    // An owner already held gets its text back without a second charge, so asking again costs
    // nothing; an empty text is never charged.
    if (text.isEmpty() || m_held.contains(owner)) {
        return text;
    }
    // Both charges are taken before either is checked.
    Held held {m_account.Take(CDocumentAccount::Line::HelpCharacters, std::uint64_t(text.size())),
        m_account.Take(CDocumentAccount::Line::HelpTags, std::uint64_t(CountTags(text)))};
    if (!held.characters || !held.tags) {
        if (m_leftOut) {
            m_leftOut();
        }
        return QString();
    }
    m_held.emplace(owner, std::move(held));
    return text;
}

CHelpPictures::CHelpPictures(MemberLookup lookup, Decoder decode, std::int64_t pixelBudget)
    : m_lookup(std::move(lookup))
    , m_decode(std::move(decode))
    , m_budget(pixelBudget)
{
}

void CHelpPictures::Install(CPPHtmlDrawer& drawer)
{
    // Resource numbers name nothing here: pictures come from the package
    // alone.
    drawer.SetBitmapLoader([this](const std::u16string& file, int) { return Bitmap(QString::fromStdU16String(file)); });
    drawer.SetIconLoader([this](const std::u16string& file, int, int width, int height) {
        return Icon(QString::fromStdU16String(file), width, height);
    });
    drawer.SetPictureBudget(m_budget);
}

bool CHelpPictures::Take(std::int64_t pixels)
{
    // Compares against what is left. For example, with a budget of 19000 and 15000 held, an icon
    // needing 5000 fails.
    if (pixels > m_budget - m_held) {
        if (m_leftOut) {
            m_leftOut();
        }
        return false;
    }
    m_held += pixels;
    return true;
}

CHelpPictures::Picture* CHelpPictures::Find(const QString& name)
{
    const auto known = m_pictures.find(name);
    if (known != m_pictures.end()) {
        return known->second.image.isNull() ? nullptr : &known->second;
    }
    // The entry is made before the lookup. A name that gives nothing, will not decode or does not
    // fit keeps a null image, so later calls return null at the check above without reading it
    // again.
    Picture& picture = m_pictures[name];
    const std::optional<QByteArray> member = m_lookup ? m_lookup(name) : std::nullopt;
    if (!member || !m_decode) {
        return nullptr;
    }
    // The header tells the size: a picture that would not fit is not
    // decoded.
    pgdi::PictureHeader header;
    const QSize told = pgdi::ReadPictureHeader(
                           {reinterpret_cast<const std::uint8_t*>(member->constData()), size_t(member->size())}, header)
        ? header.size
        : QSize();
    // The header's size is reserved before decoding, so a 1000x1000 picture (a million pixels)
    // against 19000 is never decoded.
    if (told.isValid() && !Take(std::int64_t(told.width()) * told.height())) {
        return nullptr;
    }
    QImage decoded = m_decode(*member);
    const std::int64_t pixels = std::int64_t(decoded.width()) * decoded.height();
    // The reservation is given back once decoding ends and the real decoded size is charged below,
    // so m_held counts the picture as it is.
    if (told.isValid()) {
        m_held -= std::int64_t(told.width()) * told.height();
    }
    if (decoded.isNull() || decoded.width() > CPPHtmlDrawer::kMaxObjectSize
        || decoded.height() > CPPHtmlDrawer::kMaxObjectSize) {
        qWarning("help picture %s is no picture or too large to show", qUtf8Printable(name));
        return nullptr;
    }
    if (!Take(pixels)) {
        return nullptr;
    }
    picture.image = std::move(decoded);
    return &picture;
}

HBITMAPIMAGE CHelpPictures::Bitmap(const QString& name)
{
    Picture* picture = Find(name);
    if (!picture) {
        return nullptr;
    }
    if (!picture->bitmap) {
        // The bitmap costs as much as the picture, so a 50x50 picture shown as a bitmap holds 2500
        // + 2500 = 5000.
        if (!Take(std::int64_t(picture->image.width()) * picture->image.height())) {
            return nullptr;
        }
        picture->bitmap = pgdi::FromQImage(picture->image);
    }
    return picture->bitmap;
}

HICONIMAGE CHelpPictures::Icon(const QString& name, int width, int height)
{
    Picture* picture = Find(name);
    if (!picture) {
        return nullptr;
    }
    const QImage& image = picture->image;
    if (!picture->icon) {
        // Colour and mask: twice the picture.
        if (!Take(2 * std::int64_t(image.width()) * image.height())) {
            return nullptr;
        }
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        QImage colour(argb.size(), QImage::Format_RGB32);
        QImage mask(argb.size(), QImage::Format_RGB32);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            auto* c = reinterpret_cast<QRgb*>(colour.scanLine(y));
            auto* m = reinterpret_cast<QRgb*>(mask.scanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                // Pixels at least half opaque show, in their colour made fully opaque, with black
                // in the mask. Other pixels are black in the colour image and white in the mask.
                const bool shows = qAlpha(from[x]) >= 128;
                c[x] = shows ? (from[x] | 0xFF000000u) : 0xFF000000u;
                m[x] = shows ? 0xFF000000u : 0xFFFFFFFFu;
            }
        }
        auto icon = std::make_shared<CIconImage>();
        icon->colour = pgdi::FromQImage(colour);
        icon->mask = pgdi::FromQImage(mask);
        if (!icon->colour || !icon->mask) {
            return nullptr;
        }
        picture->icon = std::move(icon);
    }
    // The drawer has taken the size asked from the budget of its text.
    const bool resize = (width > 0 && width != image.width()) || (height > 0 && height != image.height());
    // A zero side keeps the picture's own. A 50x50 icon asked at 20x10 is resized to 20x10, while
    // the cached icon stays at its own size.
    return resize ? CPPDrawManager::ResizeIcon(
               picture->icon, width > 0 ? width : image.width(), height > 0 ? height : image.height())
                  : picture->icon;
}
