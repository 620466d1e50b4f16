// The package document's side of the upload: the copy that is sent.
#include "filler/document/package_writer.h"
#include "filler/document/pxt_document.h"
#include "filler/model/string_table.h"
#include "platform/io/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void CPXTDocument::OnSaveAndUpload()
{
    // Commits what is being typed first, so the save and the package written include it.
    LeaveActiveControl();
    // The upload goes on only when the save is not cancelled and WritePackage succeeds; the two
    // commands differ only in the save mode they pass.
    if (SaveModifiedData(kSaveWithoutAsking) != MessageAnswer::Cancel && WritePackage()) {
        UploadPackage();
    }
}

void CPXTDocument::OnUpload()
{
    LeaveActiveControl();
    if (SaveModifiedData(kSaveForUpload) != MessageAnswer::Cancel && WritePackage()) {
        UploadPackage();
    }
}

bool CPXTDocument::UploadPackage()
{
    // Without a package path there is nothing to copy: false, with no message.
    if (m_packagePath.isEmpty()) {
        return false;
    }
    // Each upload gets a new folder from the host; an empty name means none could be made.
    const QString folder = m_host.NewUploadFolder();
    if (folder.isEmpty()) {
        Messages().Show(IDS_UPLOAD_COPY_FAILED, {QStringLiteral("no private folder")}, MessageIcon::Error);
        return false;
    }
    // The copy keeps the package's file name inside that folder.
    const QString copy = QDir(folder).filePath(QFileInfo(m_packagePath).fileName());
    if (m_encryptionState == kEncryptionUserKey) {
        // Written anew from the members in memory with the built-in key
        // only: the server never gets the user's password.
        std::vector<PackageMemberData> members;
        if (!CollectPackageMembers(members) || !::WritePackage(copy, members, QString(), m_host)) {
            return false;
        }
    } else {
        // Any other encryption state: the package file on disk is copied byte for byte.
        QFile package(m_packagePath);
        if (!package.open(QIODevice::ReadOnly)) {
            Messages().Show(IDS_UPLOAD_COPY_FAILED, {package.errorString()}, MessageIcon::Error);
            return false;
        }
        const QByteArray bytes = package.readAll();
        std::string error;
        const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        // readAll gives no failure of its own, so the read error is checked afterwards; the copy
        // is written atomically, so no part-written copy is left under its name.
        if (package.error() != QFileDevice::NoError
            || !pio::WriteFileAtomically(QFile::encodeName(copy).toStdString(), span, error)) {
            // The message shows the write error when there is one, else the package file's error.
            Messages().Show(IDS_UPLOAD_COPY_FAILED,
                {error.empty() ? package.errorString() : QString::fromStdString(error)}, MessageIcon::Error);
            return false;
        }
    }
    // The host is given the copy's path, never the package's own.
    m_host.UploadPackage(copy);
    return true;
}

int CPXTDocument::ReadNumberFromUrl(const QString& url)
{
    return m_host.ReadNumberFromUrl(url);
}
