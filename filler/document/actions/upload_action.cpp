/*
 * Sends the document's package to the host's uploader. Both commands leave the active control,
 * save the changes and write the package before UploadPackage runs. UploadPackage puts a copy in a
 * new folder from the host and passes the copy's path to the host. A package encrypted with the
 * user's key is rebuilt from the members held in memory; any other package is copied byte for byte
 * with an atomic write.
 */
#include "filler/document/actions/upload_action.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/package_writer.h"
#include "filler/document/pxt_document.h"
#include "filler/model/string_table.h"
#include "platform/io/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <span>

CUploadAction::CUploadAction(CPXTDocument& document, IPackageDocumentHost& host)
    : m_document(document)
    , m_host(host)
{
}

void CUploadAction::OnSaveAndUpload()
{
    // The active control is left before the save, so that what it holds is part of what is saved.
    m_document.LeaveActiveControl();
    // Because of the short-circuit, the package is written only after a save that was not
    // cancelled, and the upload starts only if that write succeeds.
    if (m_document.Actions().Saver().SaveModifiedData(CPXTDocument::kSaveWithoutAsking) != MessageAnswer::Cancel
        && m_document.Actions().Saver().WritePackage()) {
        UploadPackage();
    }
}

void CUploadAction::OnUpload()
{
    m_document.LeaveActiveControl();
    // This is the same sequence as OnSaveAndUpload, except that the save runs in the
    // kSaveForUpload mode.
    if (m_document.Actions().Saver().SaveModifiedData(CPXTDocument::kSaveForUpload) != MessageAnswer::Cancel
        && m_document.Actions().Saver().WritePackage()) {
        UploadPackage();
    }
}

bool CUploadAction::UploadPackage()
{
    const QString& packagePath = m_document.GetPackagePath();
    // With no package path there is nothing to copy, so this returns false without a message.
    if (packagePath.isEmpty()) {
        return false;
    }
    IMessageSink& messages = m_host.Messages();
    const QString folder = m_host.NewUploadFolder();
    if (folder.isEmpty()) {
        messages.Show(IDS_UPLOAD_COPY_FAILED, {QStringLiteral("no private folder")}, MessageIcon::Error);
        return false;
    }
    // The copy keeps the package's file name: a package at "/a/form.pxt" with the folder "/tmp/u1"
    // gives "/tmp/u1/form.pxt".
    const QString copy = QDir(folder).filePath(QFileInfo(packagePath).fileName());
    if (m_document.Actions().Saver().GetEncryptionState() == CPXTDocument::kEncryptionUserKey) {
        // Written anew from the members in memory with the built-in key
        // only: the server never gets the user's password.
        std::vector<PackageMemberData> members;
        // The empty QString is the password, so the copy carries no user key. A failure here
        // returns false without a message from this method.
        if (!m_document.CollectPackageMembers(members) || !::WritePackage(copy, members, QString(), m_host)) {
            return false;
        }
    } else {
        QFile package(packagePath);
        if (!package.open(QIODevice::ReadOnly)) {
            messages.Show(IDS_UPLOAD_COPY_FAILED, {package.errorString()}, MessageIcon::Error);
            return false;
        }
        const QByteArray bytes = package.readAll();
        std::string error;
        const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        // readAll has no error result of its own, so the file's error state is checked after it. A
        // failed read and a failed atomic write share one message, which uses the write's error
        // text if there is one and the file's otherwise.
        if (package.error() != QFileDevice::NoError
            || !pio::WriteFileAtomically(QFile::encodeName(copy).toStdString(), span, error)) {
            messages.Show(IDS_UPLOAD_COPY_FAILED,
                {error.empty() ? package.errorString() : QString::fromStdString(error)}, MessageIcon::Error);
            return false;
        }
    }
    // The host receives the copy's path, never the original package's path.
    m_host.UploadPackage(copy);
    return true;
}

void CUploadAction::ReadNumberFromUrl(const QString& url, std::function<void(int)> answer)
{
    m_host.ReadNumberFromUrl(url, std::move(answer));
}
