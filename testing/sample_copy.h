#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tesstest {

// The folder of the built sample packages, copied once per test process into
// a private folder. Closing a changed document saves it (the test hosts
// answer the save question with Yes), and tests run side by side: a test
// that saved into the shared samples changed what the others read.
inline const QString& PrivateSampleFolder(const QString& samples)
{
    static QTemporaryDir folder;
    static const QString path = [&samples] {
        const QDir source(samples);
        for (const QString& name : source.entryList({QStringLiteral("*.pxtp")}, QDir::Files)) {
            const QString copy = folder.filePath(name);
            if (QFile::copy(source.filePath(name), copy)) {
                QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            }
        }
        return folder.path() + u'/';
    }();
    return path;
}

} // namespace tesstest
