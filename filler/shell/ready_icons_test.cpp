#include "filler/shell/main_frame.h"
#include "filler/shell/ready_icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>

#include <cstdint>
#include <cstring>

namespace {

QImage Picture(int side, QColor colour)
{
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    for (int i = 0; i < side; ++i) {
        picture.setPixelColor(i, i, colour);
        picture.setPixelColor(side - 1 - i, i, colour);
    }
    return picture;
}

// What Encode writes, Decode gives back, keyed by icon and side.
TEST(ReadyIcons, DecodeGivesBackWhatEncodeWrote)
{
    const std::vector<readyicons::Picture> pictures = {
        {QStringLiteral("command/document-open/13"), 16, Picture(16, Qt::red)},
        {QStringLiteral("command/document-open/13"), 32, Picture(32, Qt::blue)},
        {QStringLiteral("standard/1"), 16, Picture(12, Qt::green)},
    };
    readyicons::CIconSet set;
    ASSERT_TRUE(set.Decode(readyicons::Encode(QStringLiteral("Adwaita"), QStringLiteral("fusion"), pictures)));
    EXPECT_EQ(set.Theme(), QStringLiteral("Adwaita"));
    EXPECT_EQ(set.Style(), QStringLiteral("fusion"));
    for (const readyicons::Picture& picture : pictures) {
        EXPECT_EQ(set.Find(picture.key, picture.side), picture.image) << qPrintable(picture.key) << picture.side;
    }
    EXPECT_TRUE(set.Find(QStringLiteral("standard/1"), 32).isNull());
    EXPECT_FALSE(set.Holds(QStringLiteral("standard/2")));
    EXPECT_TRUE(readyicons::Encode({}, {}, {{QStringLiteral("null"), 16, QImage()}}).isEmpty());
}

// A file that is not a whole set gives an empty set, whatever is wrong.
TEST(ReadyIcons, DamagedSetsAreEmpty)
{
    const QByteArray good = readyicons::Encode(QStringLiteral("Adwaita"), QStringLiteral("fusion"),
        {{QStringLiteral("standard/1"), 16, Picture(16, Qt::red)}});
    ASSERT_FALSE(good.isEmpty());
    // Mark 8, theme 4 + 7, style 4 + 6: the count at 29.
    auto withNumber = [&good](int at, std::uint32_t value) {
        QByteArray bytes = good;
        std::memcpy(bytes.data() + at, &value, sizeof(value));
        return bytes;
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"another mark", QByteArray("TSICONS2") + good.mid(8)},
        {"one byte short", good.left(good.size() - 1)},
        {"one byte more", good + QByteArray(1, '\0')},
        {"huge theme name", withNumber(8, 0xFFFFFFF0u)},
        {"one picture more", withNumber(29, 2)},
        {"too many pictures", withNumber(29, readyicons::kMaxPictures + 1)},
        {"picture cut short", withNumber(good.size() - 16 * 16 * 4 - 20 - 4, 16 * 16 * 4 + 19)},
    };
    for (const auto& c : cases) {
        readyicons::CIconSet set;
        EXPECT_FALSE(set.Decode(c.bytes)) << c.what;
        EXPECT_TRUE(set.IsEmpty()) << c.what;
    }
    readyicons::CIconSet set;
    EXPECT_TRUE(set.Decode(good));
    EXPECT_FALSE(set.Read(QDir::temp().filePath(QStringLiteral("no-such-ready-icons.pixels"))));
    EXPECT_TRUE(set.IsEmpty());
}

// An icon of the set draws its picture in every mode as Qt draws an icon
// made of that picture (the disabled one greyed by the style), and asks its
// fallback, once, only for sides the set does not hold.
TEST(ReadyIcons, IconsDrawTheirPicturesAsQtDrawsThem)
{
    const QImage picture = Picture(16, QColor(200, 40, 40));
    readyicons::CIconSet set;
    ASSERT_TRUE(set.Decode(readyicons::Encode(
        QStringLiteral("Adwaita"), QStringLiteral("fusion"), {{QStringLiteral("standard/1"), 16, picture}})));
    int fallbacks = 0;
    const QIcon icon = readyicons::MakeIcon(set, QStringLiteral("standard/1"), [&fallbacks] {
        ++fallbacks;
        return QIcon(QPixmap::fromImage(Picture(48, Qt::blue)));
    });
    QIcon oracle;
    oracle.addPixmap(QPixmap::fromImage(picture));
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        EXPECT_EQ(icon.pixmap(QSize(16, 16), mode).toImage(), oracle.pixmap(QSize(16, 16), mode).toImage())
            << "mode " << int(mode);
    }
    EXPECT_EQ(icon.actualSize(QSize(16, 16)), QSize(16, 16));
    EXPECT_EQ(fallbacks, 0);
    EXPECT_EQ(icon.pixmap(QSize(48, 48)).toImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(icon.pixmap(QSize(24, 24)).size(), QSize(24, 24));
    EXPECT_EQ(fallbacks, 1);
}

// The program's set, made when it was built, holds for every command the
// picture the theme and style lookup gives, as a desktop session finds
// them; the program's icons for those sides come from it.
TEST(ReadyIcons, TheProgramsSetHoldsWhatTheLookupGives)
{
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths(
        QStringList {QStringLiteral("/usr/local/share/icons"), QStringLiteral("/usr/share/icons")} + paths);
    readyicons::ChooseIconTheme();
    readyicons::SetProgramIconsPath({});
    const readyicons::CIconSet* set = readyicons::ProgramIcons();
    ASSERT_NE(set, nullptr) << "the data folder has no ready " << readyicons::kFileName << " for this theme";
    int held = 0;
    for (const auto& [key, icon] : LookUpCommandIcons()) {
        if (icon.isNull()) {
            EXPECT_FALSE(set->Holds(key)) << qPrintable(key);
            continue;
        }
        for (const int side : readyicons::Sides()) {
            const QImage expected = icon.pixmap(QSize(side, side)).toImage();
            EXPECT_EQ(set->Find(key, side), expected) << qPrintable(key) << " at " << side;
            ++held;
        }
    }
    EXPECT_GT(held, 20);
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
}

} // namespace
