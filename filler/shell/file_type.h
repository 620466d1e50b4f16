// Registration of the package file type with the desktop: a shared-mime-info
// entry that names "*.pxtp" files "Paxtile® Rerori Package", and a desktop
// entry that starts the program with the file ("Exec=<program> %f").
//
// Registration happens only when asked (`tessilo --register-file-type`) or
// by the installation, never at a start of the program. The two files go
// below the data folder (XDG_DATA_HOME, else ~/.local/share), each written
// atomically; then the desktop's update tools run when they are installed.
#pragma once

#include <QString>
#include <QStringList>

inline constexpr char kPackageMimeType[] = "application/x-pxtp-package";
inline constexpr char kPackageDescription[] = "Paxtile® Rerori Package";

// The shared-mime-info entry.
QString PackageMimeInfo();
// The desktop entry that starts programPath with a file.
QString DesktopEntry(const QString& programPath);
// One argument of a desktop entry's Exec key: quoted when it holds a
// reserved character, with the escapes the key's value needs.
QString QuoteExecArgument(const QString& argument);

// The folder registrations go below: $XDG_DATA_HOME, else ~/.local/share.
QString UserDataHome();

struct FileTypeRegistration {
    bool ok = false;
    QString error; // why it failed
    QStringList written; // the files written
    QStringList toolsRun; // the update tools that ran
};

// Writes "<dataHome>/mime/packages/tessilo-pxtp.xml" and
// "<dataHome>/applications/tessilo.desktop", then runs update-mime-database
// and update-desktop-database on their folders when they are installed.
FileTypeRegistration RegisterFileType(const QString& dataHome, const QString& programPath);
