// Makes the program's ready icons (ready_icons.h) when the program is built:
//   ready_icons_tool OUTPUT
// It looks the icons up as the program does on a desktop session, in the
// icon theme folders of the XDG data folders, with the style Qt chooses,
// and keeps each at the sides the window draws it at. Exits with 1, saying
// why, when the output cannot be written, and with 2 for a wrong command
// line (an option it does not know is not taken for a file name).
#include "filler/shell/main_frame.h"
#include "filler/shell/ready_icons.h"

#include "platform/cli/standard_options.h"
#include "platform/io/atomic_file.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStyle>

#include <cstdio>
#include <span>
#include <string>

namespace {

// The icon theme folders a desktop session searches (the offscreen
// platform names none of its own).
QStringList DesktopThemeFolders()
{
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) {
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    QStringList folders;
    for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        if (const QString icons = QDir(dir).filePath(QStringLiteral("icons")); QDir(icons).exists()) {
            folders << icons;
        }
    }
    return folders + QIcon::themeSearchPaths();
}

void AddPictures(std::vector<readyicons::Picture>& pictures, const QString& key, const QIcon& icon)
{
    if (icon.isNull()) {
        return;
    }
    for (const int side : readyicons::Sides()) {
        const QPixmap pixmap = icon.pixmap(QSize(side, side), 1.0, QIcon::Normal, QIcon::Off);
        if (!pixmap.isNull()) {
            pictures.push_back({key, side, pixmap.toImage()});
        }
    }
}

constexpr char kUsage[] = "usage: ready_icons_tool OUTPUT (run by the build)\n"
                          "       ready_icons_tool --help | --version\n";

} // namespace

int main(int argc, char** argv)
{
    if (int status = 0; pcli::AnswerStandardOption(argc, argv, "ready_icons_tool", kUsage, status)) {
        return status;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QIcon::setThemeSearchPaths(DesktopThemeFolders());
    readyicons::ChooseIconTheme();

    std::vector<readyicons::Picture> pictures;
    for (const auto& [key, icon] : LookUpCommandIcons()) {
        AddPictures(pictures, key, icon);
    }
    for (const QStyle::StandardPixmap standard : readyicons::WindowStandardIcons()) {
        AddPictures(pictures, readyicons::StandardKey(standard), QApplication::style()->standardIcon(standard));
    }
    const QByteArray bytes = readyicons::Encode(QIcon::themeName(), readyicons::BaseStyleName(), pictures);
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "ready_icons_tool: the icons cannot be made ready\n");
        return 1;
    }
    std::string error;
    if (!pio::WriteFileAtomically(
            argv[1], std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), error)) {
        std::fprintf(stderr, "ready_icons_tool: cannot write %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
