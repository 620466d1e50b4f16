/*
 * Loads a package file whole into memory, checks its header, and decrypts it with the host's
 * built-in key plus an optional user password. It opens the result as an in-memory zip archive.
 * Each entry's directory fields are copied into a PackageMemberInfo, and every file entry within
 * the size limit is extracted into that record. A failure confined to one entry is recorded on
 * that entry and the scan goes on. A failure to read, decrypt or open the archive ends the call
 * with a message in error. PackageContents::Find then looks members up by name.
 */
#include "tools/pxtp/package_reader.h"

#include "filler/document/encryptor.h"
#include "filler/document/file_helpers.h"
#include "filler/document/memfile_bytes.h"
#include "filler/document/package_archive.h"
#include "filler/document/package_crypt.h"
#include "filler/model/string_table.h"
#include "filler/zip/zip_archive.h"
#include "filler/zip/zip_exception.h"

// Linear scan in directory order. Folder entries never match, and the comparison ignores case.
// When two members share a name, the first one listed wins. Returns null when nothing matches.
const PackageMemberInfo* PackageContents::Find(const QString& name) const
{
    for (const PackageMemberInfo& member : members) {
        if (!member.folder && member.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &member;
        }
    }
    return nullptr;
}

bool ReadPackage(
    IDocumentHost& host, const QString& path, const QString& password, PackageContents& contents, QString& error)
{
    QByteArray bytes;
    QString readError;
    // The whole file is read under the package byte limit, so a larger file fails here before any
    // decryption, with readError giving the reason.
    if (!ReadWholeFile(path, bytes, pxtcrypt::kMaxPackageBytes, &readError)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, readError);
        return false;
    }
    contents.fileSize = bytes.size();
    // The header state is stored even though it is checked only here. kStateNone gets its own
    // message naming the path, apart from the decryption outcomes below.
    contents.state = pxtcrypt::ReadHeaderState(bytes);
    if (contents.state == pxtcrypt::kStateNone) {
        error = QStringLiteral("Unable to decrypt the file. %1 has no valid package header.").arg(path);
        return false;
    }
    CEncryptor encryptor(host);
    QByteArray zip;
    // Both keys go to DecryptPackage on every call. Each outcome other than Ok maps to one message
    // and a false return; only Ok falls through to the archive step.
    switch (pxtcrypt::DecryptPackage(
        bytes, pxtcrypt::KeyBytes(encryptor.GetBuiltInKey()), pxtcrypt::KeyBytes(password), zip)) {
    case pxtcrypt::PackageResult::Ok:
        break;
    case pxtcrypt::PackageResult::NotAPackage:
        error = QStringLiteral("Unable to decrypt the file.");
        return false;
    case pxtcrypt::PackageResult::NeedsUserKey:
        error = QStringLiteral("The package is protected by a password: give it with --password.");
        return false;
    case pxtcrypt::PackageResult::BadSize:
        error = FormatString(IDS_UNSUPPORTED_INPUT_FILE_SIZE);
        return false;
    case pxtcrypt::PackageResult::BadPadding:
        error = QStringLiteral("Either decompression failed or decryption failed because of the wrong password.");
        return false;
    }

    // The memory file must stay alive for every OpenMemory below, including the reopening after a
    // member's exception, which reads these same bytes again.
    auto file = NewMemFile();
    AppendToMemFile(*file, zip);
    file->SeekToBegin();
    CZipArchive archive;
    // An exception while opening is turned into the wrong-password message with the library's text
    // appended, after closing the archive in its after-exception mode.
    try {
        if (!archive.OpenMemory(*file, CZipArchive::kOpenReadOnly)) {
            error = QStringLiteral("The decrypted package is not a zip archive.");
            return false;
        }
    } catch (const CZipException& e) {
        archive.Close(CZipArchive::kCloseAfterException);
        error = QStringLiteral("Either decompression failed or decryption failed because of the wrong password. (%1)")
                    .arg(QString::fromUtf8(e.what()));
        return false;
    }

    // The count is taken once. After a reopen the loop goes on at the next index of the fresh
    // archive, so the members after the failing one are still read.
    const int count = archive.GetCount();
    for (int index = 0; index < count; ++index) {
        PackageMemberInfo member;
        CZipFileHeader* header = archive.GetEntryHeader(index);
        // An index without a header is skipped and gets no record, so members can hold fewer
        // entries than count.
        if (header == nullptr) {
            continue;
        }
        member.name = QString::fromStdU16String(header->GetEntryName());
        member.folder = IsFolderEntry(*header);
        member.size = header->GetUncompressedSize();
        member.compressedSize = header->GetCompressedSize();
        member.method = header->GetMethod();
        member.crc = header->GetCrc();
        if (!member.folder) {
            // A member past kMaxMemberBytes by its directory size is not extracted. It keeps read
            // false with the reason in error, and the package as a whole still succeeds.
            if (member.size > kMaxMemberBytes) {
                member.error = QStringLiteral("larger than %1 bytes").arg(kMaxMemberBytes);
            } else {
                try {
                    // Each member is extracted into its own memory file and copied out by
                    // MemFileBytes; read turns true only when the extraction reports success.
                    CZipMemFile data(1024);
                    if (archive.ExtractEntryToMemory(index, data, true, 65536)) {
                        member.data = MemFileBytes(data);
                        member.read = true;
                    } else {
                        member.error = QStringLiteral("cannot be read");
                    }
                } catch (const CZipException& e) {
                    member.error = QString::fromUtf8(e.what());
                    // The entry was left open: start afresh on the same bytes.
                    archive.Close(CZipArchive::kCloseAfterException);
                    try {
                        if (!archive.OpenMemory(*file, CZipArchive::kOpenReadOnly)) {
                            error
                                = QStringLiteral("The archive cannot be read after the error in %1.").arg(member.name);
                            return false;
                        }
                    } catch (const CZipException& again) {
                        archive.Close(CZipArchive::kCloseAfterException);
                        error = QString::fromUtf8(again.what());
                        return false;
                    }
                }
            }
        } else {
            // A folder entry has no bytes to read and counts as read.
            member.read = true;
        }
        contents.members.push_back(std::move(member));
    }
    // A failure while closing is absorbed by a second close in after-exception mode. The members
    // already collected are still returned with true.
    try {
        archive.Close(CZipArchive::kCloseNormal);
    } catch (const CZipException&) {
        archive.Close(CZipArchive::kCloseAfterException);
    }
    return true;
}
