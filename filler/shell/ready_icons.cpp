/*
 * Writes and reads icon sets: a fixed mark, a theme name, a style name, a count, then for each
 * picture its key, side, byte length and readyimage bytes. Numbers are four bytes in the machine's
 * byte order, and texts are length-prefixed UTF-8. A set read back maps each key to pictures by
 * side, and decoding is all or nothing. The program's own set is read once, lazily, from the data
 * folder or from a path set beforehand. It is offered only while the application's base style
 * matches the set's style and the icon theme is compatible. MakeIcon wraps a set in an icon engine
 * that draws held pictures where it can and defers to a fallback icon elsewhere.
 */
#include "filler/shell/ready_icons.h"
#include "filler/shell/main_frame.h"
#include "filler/shell/ready_image.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace readyicons {

namespace {

// Eight bytes that Decode requires at the very start of a set.
constexpr char kMark[8] = {'T', 'S', 'I', 'C', 'O', 'N', 'S', '1'};
// The biggest file a set may have: every picture at the biggest side, with
// its key and header.
constexpr qint64 kMaxFileBytes = qint64(16) << 20;

void AppendNumber(QByteArray& bytes, std::uint32_t number)
{
    // The number's raw bytes are copied as they lie in memory; CReader::Number reads them back the
    // same way.
    bytes.append(reinterpret_cast<const char*>(&number), sizeof(number));
}

bool AppendText(QByteArray& bytes, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The limit counts UTF-8 bytes, not characters; a longer text makes the whole encoding fail.
    if (utf8.size() > kMaxNameBytes) {
        return false;
    }
    AppendNumber(bytes, std::uint32_t(utf8.size()));
    bytes.append(utf8);
    return true;
}

// Reads numbers and texts from a set's bytes, refusing to read past them.
class CReader {
public:
    explicit CReader(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }

    bool Number(std::uint32_t& number)
    {
        // Remaining bytes are compared before any read, so a cut-off set fails instead of reading
        // past its end. memcpy avoids an unaligned read.
        if (m_bytes.size() - m_at < qsizetype(sizeof(number))) {
            return false;
        }
        std::memcpy(&number, m_bytes.data() + m_at, sizeof(number));
        m_at += sizeof(number);
        return true;
    }
    bool Bytes(std::uint32_t count, QByteArrayView& out)
    {
        if (m_bytes.size() - m_at < qsizetype(count)) {
            return false;
        }
        // The result is a view into the reader's bytes, not a copy; it is valid only while those
        // bytes live.
        out = m_bytes.sliced(m_at, count);
        m_at += count;
        return true;
    }
    bool Text(QString& text)
    {
        std::uint32_t length = 0;
        QByteArrayView utf8;
        // The length is checked against the limit before any bytes are taken.
        if (!Number(length) || length > std::uint32_t(kMaxNameBytes) || !Bytes(length, utf8)) {
            return false;
        }
        text = QString::fromUtf8(utf8);
        return true;
    }
    // Decode requires this, so a set with trailing bytes is refused.
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// The icon for sides the set holds; the fallback's, made once and shared
// by the copies of the icon, for the rest.
class CReadyIconEngine final : public QIconEngine {
public:
    // Copies of the engine share one Fallback, so the fallback icon is made at most once. The set
    // is held by reference and must outlive the icon and all its copies.
    CReadyIconEngine(const CIconSet& set, QString key, std::function<QIcon()> fallback)
        : m_set(set)
        , m_key(std::move(key))
        , m_fallback(std::make_shared<Fallback>(Fallback {std::move(fallback), {}}))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // On a screen with device pixel ratio 2, Picture returns null and the fallback draws.
        const QPixmap ready = Ready(rect.size(), mode, painter->device()->devicePixelRatio());
        if (ready.isNull()) {
            FallbackIcon().paint(painter, rect, Qt::AlignCenter, mode, state);
            return;
        }
        // A held picture is drawn at its own size, centred in rect; it is not scaled.
        painter->drawPixmap(
            QStyle::alignedRect(painter->layoutDirection(), Qt::AlignCenter, ready.size(), rect), ready);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The size is looked up at scale 1; a side the set lacks takes the fallback's answer.
        const QImage picture = Picture(size, 1.0);
        return picture.isNull() ? FallbackIcon().actualSize(size, mode, state) : picture.size();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QPixmap ready = Ready(size, mode, scale);
        return ready.isNull() ? FallbackIcon().pixmap(size, scale, mode, state) : ready;
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        // Only the fallback's sizes are reported, not the sides the set holds.
        return FallbackIcon().availableSizes(mode, state);
    }
    QString iconName() override { return FallbackIcon().name(); }
    // Always false, so the icon never counts as null, even when the set lacks its key.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("ReadyIconEngine"); }
    QIconEngine* clone() const override { return new CReadyIconEngine(*this); }

private:
    struct Fallback {
        std::function<QIcon()> make;
        std::optional<QIcon> icon;
    };

    // The held picture for a square side at scale 1; null otherwise (the
    // set holds pictures for screens of one pixel a point).
    QImage Picture(const QSize& size, qreal scale) const
    {
        // For example, 16×16 at scale 1 looks up side 16; 16×24, or any size at scale 2, gives
        // null.
        if (scale != 1.0 || size.width() != size.height()) {
            return {};
        }
        return m_set.Find(m_key, size.width());
    }

    // The picture in mode: the normal one as held, the others made by the
    // application's style from it, as Qt makes them for any icon.
    QPixmap Ready(const QSize& size, QIcon::Mode mode, qreal scale)
    {
        const QImage picture = Picture(size, scale);
        if (picture.isNull()) {
            return {};
        }
        const QPalette palette = QGuiApplication::palette();
        // Pixmaps are cached by side and mode. A cached one is reused only if it was made with the
        // current palette's cacheKey; otherwise it is made again from the palette now in use.
        const auto at = std::make_pair(size.width(), int(mode));
        if (const auto found = m_pixmaps.find(at);
            found != m_pixmaps.end() && found->second.first == palette.cacheKey()) {
            return found->second.second;
        }
        QPixmap pixmap = QPixmap::fromImage(picture);
        if (mode != QIcon::Normal) {
            QStyleOption option(0);
            option.palette = palette;
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
            // A style that makes nothing for this mode leaves the normal picture in use.
            if (!generated.isNull()) {
                pixmap = generated;
            }
        }
        m_pixmaps[at] = {palette.cacheKey(), pixmap};
        return pixmap;
    }

    const QIcon& FallbackIcon()
    {
        if (!m_fallback->icon) {
            // A fallback without a maker becomes a null QIcon, stored like any other, so the maker
            // is never asked twice.
            m_fallback->icon = m_fallback->make ? m_fallback->make() : QIcon();
        }
        return *m_fallback->icon;
    }

    const CIconSet& m_set;
    QString m_key;
    std::shared_ptr<Fallback> m_fallback;
    // (side, mode) -> (the palette it was made with, the picture).
    std::map<std::pair<int, int>, std::pair<qint64, QPixmap>> m_pixmaps;
};

// read is set before the file is read, so a missing or bad file is not tried again at each call.
struct ProgramSet {
    bool read = false;
    QString path;
    CIconSet set;
};

ProgramSet& Program()
{
    static ProgramSet program;
    return program;
}

} // namespace

// Returns an empty array if anything is refused: too many pictures, a text over the limit, an
// image readyimage cannot encode, a side outside 1..kMaxSide, or a result over kMaxFileBytes. The
// size is checked after each picture is appended.
QByteArray Encode(const QString& theme, const QString& style, const std::vector<Picture>& pictures)
{
    if (pictures.size() > size_t(kMaxPictures)) {
        return {};
    }
    QByteArray bytes(kMark, sizeof(kMark));
    if (!AppendText(bytes, theme) || !AppendText(bytes, style)) {
        return {};
    }
    AppendNumber(bytes, std::uint32_t(pictures.size()));
    for (const Picture& picture : pictures) {
        const QByteArray ready = readyimage::Encode(picture.image);
        if (ready.isEmpty() || picture.side <= 0 || picture.side > readyimage::kMaxSide
            || !AppendText(bytes, picture.key)) {
            return {};
        }
        AppendNumber(bytes, std::uint32_t(picture.side));
        AppendNumber(bytes, std::uint32_t(ready.size()));
        bytes.append(ready);
        if (bytes.size() > kMaxFileBytes) {
            return {};
        }
    }
    return bytes;
}

bool CIconSet::Read(const QString& path)
{
    *this = CIconSet();
    QFile file(path);
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        return false;
    }
    return Decode(file.readAll());
}

bool CIconSet::Decode(QByteArrayView bytes)
{
    *this = CIconSet();
    CReader reader(bytes);
    QByteArrayView mark;
    std::uint32_t count = 0;
    CIconSet set;
    if (!reader.Bytes(sizeof(kMark), mark) || mark != QByteArrayView(kMark, sizeof(kMark)) || !reader.Text(set.m_theme)
        || !reader.Text(set.m_style) || !reader.Number(count) || count > std::uint32_t(kMaxPictures)) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        QString key;
        std::uint32_t side = 0;
        std::uint32_t length = 0;
        QByteArrayView ready;
        // A side of 0 or above kMaxSide is refused like a cut-off field.
        if (!reader.Text(key) || !reader.Number(side) || side == 0 || side > std::uint32_t(readyimage::kMaxSide)
            || !reader.Number(length) || !reader.Bytes(length, ready)) {
            return false;
        }
        QImage image = readyimage::Decode(ready);
        if (image.isNull()) {
            return false;
        }
        set.m_pictures[key].insert(int(side), std::move(image));
    }
    if (!reader.AtEnd()) {
        return false;
    }
    *this = std::move(set);
    return true;
}

QImage CIconSet::Find(const QString& key, int side) const
{
    const auto icon = m_pictures.constFind(key);
    // An unknown key gives a null image.
    return icon == m_pictures.constEnd() ? QImage() : icon->value(side);
}

QString CommandKey(const char* themeName, QStyle::StandardPixmap fallback)
{
    // For example, a null theme name and fallback value 5 give "command//5".
    return QStringLiteral("command/%1/%2").arg(QLatin1String(themeName ? themeName : "")).arg(int(fallback));
}

QString StandardKey(QStyle::StandardPixmap standardPixmap)
{
    return QStringLiteral("standard/%1").arg(int(standardPixmap));
}

const std::vector<QStyle::StandardPixmap>& WindowStandardIcons()
{
    static const std::vector<QStyle::StandardPixmap> icons
        = {QStyle::SP_TitleBarMenuButton, QStyle::SP_TitleBarMinButton, QStyle::SP_TitleBarMaxButton,
            QStyle::SP_TitleBarCloseButton, QStyle::SP_TitleBarNormalButton, QStyle::SP_TitleBarShadeButton,
            QStyle::SP_TitleBarUnshadeButton, QStyle::SP_TitleBarContextHelpButton,
            QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton};
    return icons;
}

const std::vector<int>& Sides()
{
    static const std::vector<int> sides = {16, 32};
    return sides;
}

void ChooseIconTheme()
{
    // Only an unset or "hicolor" theme is replaced, and only when some search folder holds
    // Adwaita/index.theme; the first such folder ends the search.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        for (const QString& folder : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(folder + QStringLiteral("/Adwaita/index.theme"))) {
                QIcon::setThemeName(QStringLiteral("Adwaita"));
                break;
            }
        }
    }
}

QStyle* BaseStyle()
{
    QStyle* style = QApplication::style();
    // Proxy styles are unwrapped one by one, so the set's style is compared with the style
    // underneath them.
    while (auto* proxy = qobject_cast<QProxyStyle*>(style)) {
        style = proxy->baseStyle();
    }
    return style;
}

QString BaseStyleName()
{
    const QStyle* style = BaseStyle();
    // With no style the name is empty.
    return style ? style->name() : QString();
}

const CIconSet* ProgramIcons()
{
    ProgramSet& program = Program();
    if (!program.read) {
        program.read = true;
        // An empty path means the default file in the data folder.
        program.set.Read(program.path.isEmpty() ? DataFolder() + u'/' + QLatin1String(kFileName) : program.path);
    }
    // The style is compared at every call, because the application's style may change after the
    // set was read.
    if (program.set.IsEmpty() || program.set.Style() != BaseStyleName()) {
        return nullptr;
    }
    // A desktop that names an icon theme of its own keeps it; the offscreen
    // platform, which names none, shows what a desktop without one shows.
    const QString theme = QIcon::themeName();
    // An empty or "hicolor" theme accepts the set, as does a theme equal to the set's own.
    if (!theme.isEmpty() && theme != QLatin1String("hicolor") && theme != program.set.Theme()) {
        return nullptr;
    }
    return &program.set;
}

void SetProgramIconsPath(const QString& path)
{
    ProgramSet& program = Program();
    // Clearing read and the set makes the next ProgramIcons call read from the new path.
    program.path = path;
    program.read = false;
    program.set = CIconSet();
}

QIcon MakeIcon(const CIconSet& set, const QString& key, std::function<QIcon()> fallback)
{
    // The QIcon takes ownership of the engine it is given.
    return QIcon(new CReadyIconEngine(set, key, std::move(fallback)));
}

} // namespace readyicons
