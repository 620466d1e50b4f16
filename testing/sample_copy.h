#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tesstest {

// Copies the package name of the folder samples into folder, writable by
// its owner; the copy's path, or empty when it could not be made.
inline QString CopySample(const QString& samples, const QString& name, const QString& folder)
{
    const QString copy = QDir(folder).filePath(name);
    if (!QFile::copy(QDir(samples).filePath(name), copy)) {
        return {};
    }
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
}

// The folder of the built sample packages, copied once per test process into
// a private folder. Closing a changed document saves it (the test hosts
// answer the save question with Yes), and tests run side by side: a test
// that saved into the shared samples changed what the others read.
inline const QString& PrivateSampleFolder(const QString& samples)
{
    static QTemporaryDir folder;
    static const QString path = [&samples] {
        for (const QString& name : QDir(samples).entryList({QStringLiteral("*.pxtp")}, QDir::Files)) {
            CopySample(samples, name, folder.path());
        }
        return folder.path() + u'/';
    }();
    return path;
}

} // namespace tesstest
