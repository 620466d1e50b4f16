// The program's icons kept ready to draw: the pictures its commands and its
// window's buttons show, taken when the program is built from the icon theme
// and the style the program runs with, so that the window starts without
// reading an icon theme, decoding a picture or loading an image-format
// plug-in.
//
// A set holds, for each icon (a key), its picture at the sides it is drawn
// at (16 pixels in menus, 32 on the bars) in the normal mode; the disabled,
// active and selected pictures are made from it by the style, as for any
// icon. A set stands for the theme and the style it was made with: where the
// program runs with another theme (a desktop that names its own) or another
// style, it looks its icons up as before.
//
// The file: the eight bytes "TSICONS1", the theme's and the style's names,
// the number of pictures, then each picture's key, the side asked for and
// the picture as a ready image (ready_image.h); a name or key is its length
// in bytes (32 bits) and its UTF-8 bytes, and every number is 32 bits in the
// byte order of the machine that built the program.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStyle>

#include <functional>
#include <vector>

namespace readyicons {

// The most pictures a set holds, and the longest name or key.
constexpr int kMaxPictures = 2048;
constexpr int kMaxNameBytes = 256;

// One picture of an icon: the side it was asked for and what the icon gave.
struct Picture {
    QString key;
    int side = 0;
    QImage image;
};

// The file's bytes; empty when a picture is null, a name too long or the
// pictures too many.
QByteArray Encode(const QString& theme, const QString& style, const std::vector<Picture>& pictures);

class CIconSet {
public:
    // Reads a set's file; false (and the set empty) when it cannot be read
    // or is not a whole set.
    bool Read(const QString& path);
    // Reads a set from the file's bytes.
    bool Decode(QByteArrayView bytes);

    bool IsEmpty() const { return m_pictures.isEmpty(); }
    const QString& Theme() const { return m_theme; }
    const QString& Style() const { return m_style; }
    bool Holds(const QString& key) const { return m_pictures.contains(key); }
    // The picture of key asked for at side; a null image when not held.
    QImage Find(const QString& key, int side) const;

private:
    QString m_theme;
    QString m_style;
    QHash<QString, QHash<int, QImage>> m_pictures;
};

// The key of a command's icon (a theme's icon name, with the style's icon
// that stands in where the theme has none) and of a style's standard icon.
QString CommandKey(const char* themeName, QStyle::StandardPixmap fallback);
QString StandardKey(QStyle::StandardPixmap standardPixmap);

// The standard icons the window's own buttons show (the child window's
// buttons in the menu bar, the bars' extension buttons), held in the
// program's set.
const std::vector<QStyle::StandardPixmap>& WindowStandardIcons();
// The sides a set holds its pictures at.
const std::vector<int>& Sides();

// The icon theme the program uses: the desktop's, else the one installed
// with the program's dependencies (Adwaita) when one of the theme folders
// holds it.
void ChooseIconTheme();
// The style the application draws with below the program's own proxy
// style, and its name.
QStyle* BaseStyle();
QString BaseStyleName();

// The program's set (the ready file in its data folder), read once; null
// when there is none or it does not stand for the theme and style the
// program runs with now.
const CIconSet* ProgramIcons();
// Reads the program's set from path instead (tests); an empty path forgets
// it, so that the next ProgramIcons() reads the data folder's again.
void SetProgramIconsPath(const QString& path);

// An icon that draws the set's picture for sides the set holds (a disabled,
// active or selected one made by the style) and asks the icon fallback makes
// (once, when first needed) for everything else.
QIcon MakeIcon(const CIconSet& set, const QString& key, std::function<QIcon()> fallback);

// The name of the ready file in the data folder.
inline constexpr char kFileName[] = "icons.pixels";

} // namespace readyicons
