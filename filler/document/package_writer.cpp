#include "filler/document/package_writer.h"

#include "filler/document/encryptor.h"
#include "filler/document/file_helpers.h"
#include "filler/document/package_crypt.h"
#include "filler/model/text_helpers.h"
#include "filler/zip/zip_archive.h"
#include "platform/io/atomic_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint32_t kBufferSize = 65536;

// The payload (zip bytes and room for the padding) encrypted where it lies
// and saved behind its header.
bool SavePayload(const QString& path, std::span<std::uint8_t> payload, std::size_t zipLength,
    const QByteArray& builtInKey, const QByteArray& userKey, QString& error)
{
    pxtcrypt::EncryptPayloadInPlace(payload, zipLength, builtInKey, userKey);
    const QByteArray header
        = pxtcrypt::MakeHeader(userKey.isEmpty() ? pxtcrypt::kStateBuiltIn : pxtcrypt::kStateUserKey);
    const std::string target = QFile::encodeName(path).toStdString();
    // What an earlier save of this package left when it was killed goes first.
    pio::RemoveStaleTemporaries(target);
    pio::AtomicFile file;
    std::string reason;
    if (file.Open(target, reason)) {
        file.Write(header.constData(), size_t(header.size()));
        file.Write(payload);
        if (file.Commit(reason)) {
            return true;
        }
    }
    error = QString::fromLocal8Bit(reason.c_str());
    return false;
}

// Adds one member to the archive being written; false with the reason.
bool AddMember(CZipArchive& archive, const PackageMemberData& member, QString& error)
{
    if (member.source) {
        // Not read, or not readable: copied from its package as it is stored.
        return member.source->CopyStoredMember(member.index, archive, error);
    }
    if (member.role != PackageRole::Folder && member.read) {
        CZipMemFile source(1024);
        if (!member.bytes.isEmpty()) {
            source.Write(member.bytes.constData(), std::uint32_t(member.bytes.size()));
        }
        source.SeekToBegin();
        if (!archive.AddEntryFromMemory(source, member.name.toStdU16String(), -1, CZipArchive::kSmartDefault,
                kBufferSize, std::time_t(member.modified))) {
            error = QStringLiteral("the member cannot be added");
            return false;
        }
        return true;
    }
    // As it was stored: still compressed, with its CRC, times and attributes.
    CZipMemFile stored(1024);
    stored.Write(member.storedEntry.constData(), std::uint32_t(member.storedEntry.size()));
    stored.SeekToBegin();
    CZipArchive source;
    bool copied = false;
    try {
        copied = source.OpenMemory(stored, CZipArchive::kOpenReadOnly) && source.GetCount() == 1
            && archive.CopyEntryFrom(source, 0, {}, CZipArchive::kNoIndex, true);
        source.Close();
    } catch (...) {
        source.Close(CZipArchive::kCloseAfterException);
        throw;
    }
    if (!copied) {
        error = QStringLiteral("its stored entry cannot be copied");
    }
    return copied;
}

} // namespace

bool SaveZipAsPackage(const QString& path, std::span<const std::uint8_t> zip, const QByteArray& builtInKey,
    const QByteArray& userKey, QString& error)
{
    std::vector<std::uint8_t> payload(pxtcrypt::PaddedLength(zip.size()));
    std::copy(zip.begin(), zip.end(), payload.begin());
    return SavePayload(path, payload, zip.size(), builtInKey, userKey, error);
}

bool WriteZipArchive(
    const std::vector<PackageMemberData>& members, CZipMemFile& zip, QString& failedMember, QString& error)
{
    CZipArchive archive;
    try {
        if (!archive.OpenMemory(zip, CZipArchive::kCreate)) {
            error = QStringLiteral("the archive cannot be created");
        }
        for (const PackageMemberData& member : members) {
            if (!error.isEmpty()) {
                break;
            }
            failedMember = member.name;
            AddMember(archive, member, error);
        }
        if (error.isEmpty()) {
            archive.Close();
        } else {
            archive.Close(CZipArchive::kCloseAfterException);
        }
    } catch (const CZipException& zipError) {
        archive.Close(CZipArchive::kCloseAfterException);
        error = QString::fromUtf8(zipError.what());
    } catch (const std::bad_alloc&) {
        archive.Close(CZipArchive::kCloseAfterException);
        error = QStringLiteral("out of memory");
    }
    return error.isEmpty();
}

bool ReadMemberFile(const QString& path, const QString& name, PackageMemberData& member, QString& error)
{
    member = PackageMemberData();
    member.name = name;
    member.role = PackageRoleOfName(name);
    member.document = FindPackageMember(name);
    if (!ReadWholeFile(path, member.bytes, kMaxMemberBytes, &error)) {
        return false;
    }
    member.read = true;
    if (const QDateTime modified = QFileInfo(path).lastModified(); modified.isValid()) {
        member.modified = modified.toSecsSinceEpoch();
    }
    return true;
}

bool WritePackage(
    const QString& path, const std::vector<PackageMemberData>& members, const QString& userKey, IDocumentHost& host)
{
    // Refused before anything is made: a member that is neither at hand nor
    // kept as stored would be lost.
    for (const PackageMemberData& member : members) {
        const bool hasBytes = member.read && member.role != PackageRole::Folder;
        if (!hasBytes && member.storedEntry.isEmpty() && !member.source) {
            host.Messages().Show(IDS_PACKAGE_MEMBER_LOST, {PrintableMemberName(member.name), PrintableName(path)});
            return false;
        }
    }
    // Nor is a package written that would not open again.
    if (const auto sameNamed = FindSameNamedMembers(members)) {
        host.Messages().Show(IDS_PACKAGE_SAME_NAMED_NOT_SAVED, SameNamedArguments(path, *sameNamed));
        return false;
    }
    CZipMemFile zip(kBufferSize);
    QString error;
    QString failedMember = path;
    if (!WriteZipArchive(members, zip, failedMember, error)) {
        host.Messages().Show(IDS_ZIP_ERROR, {failedMember, error});
        return false;
    }
    const CEncryptor encryptor(host);
    const std::size_t zipLength = std::size_t(zip.GetLength());
    try {
        zip.SetLength(pxtcrypt::PaddedLength(zipLength));
    } catch (const CZipException&) {
        host.Messages().Show(IDS_FILE_COULD_NOT_BE_SAVED, {PrintableName(path), QStringLiteral("out of memory")});
        return false;
    }
    if (!SavePayload(path, std::span(zip.GetData(), std::size_t(zip.GetLength())), zipLength,
            pxtcrypt::KeyBytes(encryptor.GetBuiltInKey()), pxtcrypt::KeyBytes(userKey), error)) {
        host.Messages().Show(IDS_FILE_COULD_NOT_BE_SAVED, {PrintableName(path), error});
        return false;
    }
    return true;
}
