#include "filler/document/package_writer.h"

#include "filler/document/blowfish.h"
#include "filler/document/encryptor.h"
#include "filler/document/file_helpers.h"
#include "filler/document/package_crypt.h"
#include "filler/model/text_helpers.h"
#include "filler/zip/zip_archive.h"
#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "platform/io/atomic_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr std::uint32_t kBufferSize = 65536;

// Why a save that was abandoned wrote nothing (nobody sees it: the program
// ends).
constexpr char kSaveAbandoned[] = "the save was abandoned";

// A piece of a member deflated is a step of the work, weighed by its bytes
// (about a microsecond's worth in a step): a save gives the window its turns
// from its steps.
void StepBytes(std::uint64_t count)
{
    pclock::WorkStep(std::uint32_t(1 + std::min<std::uint64_t>(count, kBufferSize) / 64));
}

// An entry copied as it is stored, whose pieces are steps of the work as
// they go across: a save gives the window its turns from them too. An
// abandoned save copies no more (the copy is aborted, and the file is never
// committed).
class CSteppedCopy final : public CZipProgressCallback {
public:
    bool Callback(std::uint64_t amount) override
    {
        StepBytes(amount);
        return !pclock::UntimedWorkAbandoned();
    }
};

// A member's bytes in memory, read by the zip library where they are, in
// pieces that are steps of the work.
class CSteppedMemberBytes final : public CZipMemFile {
public:
    explicit CSteppedMemberBytes(const QByteArray& bytes)
        : CZipMemFile(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::uint32_t(bytes.size()))
    {
    }
    std::uint32_t Read(void* buffer, std::uint32_t count) override
    {
        // An abandoned save reads no more: the member ends here, and the
        // file is never committed.
        StepBytes(count);
        if (pclock::UntimedWorkAbandoned()) {
            return 0;
        }
        return CZipMemFile::Read(buffer, count);
    }
};

// The archive as it is written, encrypted on its way into the package's
// temporary file behind the header: whole blocks go out as soon as they are
// complete (the passes are ECB, block by block, so the bytes are those of a
// pass over the whole archive), and the padding follows in Finish. The zip
// library goes back only to put sizes and CRC into an entry's local header:
// the blocks under such a change are read back, decrypted, changed and
// encrypted again. Reading the archive back is not possible. Without a
// built-in key the archive goes out as it is, a plain zip file from the
// file's start.
class CEncryptingPackageFile : public CZipAbstractFile {
public:
    CEncryptingPackageFile(pio::AtomicFile& file, const QByteArray& builtInKey, const QByteArray& userKey)
        : m_file(file)
        , m_headerLength(builtInKey.isEmpty() ? 0 : pxtcrypt::kHeaderLength)
    {
        if (!builtInKey.isEmpty()) {
            m_builtIn.emplace(Cipher(builtInKey));
        }
        if (!userKey.isEmpty()) {
            m_user.emplace(Cipher(userKey));
        }
    }

    void Close() override { }
    void Flush() override { }
    std::uint64_t GetPosition() const override { return m_position; }
    std::uint64_t Seek(std::int64_t offset, int origin) override
    {
        const std::int64_t base = origin == kBegin ? 0 : origin == kCurrent ? std::int64_t(m_position) : Length();
        if (base + offset < 0 || base + offset > Length()) {
            CZipException::Throw(CZipException::kZlibMemory);
        }
        m_position = std::uint64_t(base + offset);
        return m_position;
    }
    std::uint64_t GetLength() const override { return std::uint64_t(Length()); }
    void SetLength(std::uint64_t length) override
    {
        // What went out stays: only the bytes still at hand can go.
        if (length < m_flushed) {
            CZipException::Throw(CZipException::kZlibMemory);
        }
        m_pending.resize(std::size_t(length - m_flushed));
        m_position = std::min(m_position, length);
    }
    std::u16string GetFilePath() const override { return {}; }
    std::uint32_t Read(void*, std::uint32_t) override { CZipException::Throw(CZipException::kDamaged); }
    void Write(const void* buffer, std::uint32_t count) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (m_position < m_flushed) {
            const std::uint32_t onDisk = std::uint32_t(std::min<std::uint64_t>(count, m_flushed - m_position));
            ChangeWritten(m_position, bytes, onDisk);
            m_position += onDisk;
            bytes += onDisk;
            count -= onDisk;
        }
        if (count == 0) {
            return;
        }
        const std::size_t at = std::size_t(m_position - m_flushed);
        if (at + count > m_pending.size()) {
            m_pending.resize(at + count);
        }
        std::memcpy(m_pending.data() + at, bytes, count);
        m_position += count;
        if (m_pending.size() >= kOutPiece && m_position == std::uint64_t(Length())) {
            WriteOut(m_pending.size() / 8 * 8);
        }
    }
    bool IsClosed() const override { return false; }

    // The rest of the archive, padded to whole blocks, encrypted and written.
    void Finish()
    {
        if (m_builtIn) {
            const std::size_t count = 8 - m_pending.size() % 8;
            m_pending.insert(m_pending.end(), count, std::uint8_t(count));
        }
        WriteOut(m_pending.size());
    }

    // The reason a change of written bytes failed, empty when none did.
    const QString& Error() const { return m_error; }

private:
    static constexpr std::size_t kOutPiece = 65536;

    static CBlowfish Cipher(const QByteArray& key)
    {
        return CBlowfish(reinterpret_cast<const unsigned char*>(key.constData()), std::size_t(key.size()));
    }
    std::int64_t Length() const { return std::int64_t(m_flushed + m_pending.size()); }

    void Encrypt(std::uint8_t* bytes, std::size_t length) const
    {
        if (!m_builtIn) {
            return;
        }
        m_builtIn->Encrypt(bytes, bytes, length);
        if (m_user) {
            m_user->Encrypt(bytes, bytes, length);
        }
    }

    // The first `length` bytes at hand (whole blocks) encrypted and written.
    void WriteOut(std::size_t length)
    {
        if (length == 0) {
            return;
        }
        Encrypt(m_pending.data(), length);
        // A failed write sticks in the atomic file, which then commits nothing.
        m_file.Write(m_pending.data(), length);
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(length));
        m_flushed += length;
    }

    // Bytes already written, changed: their blocks read back, decrypted,
    // changed and written again.
    void ChangeWritten(std::uint64_t position, const std::uint8_t* bytes, std::uint32_t count)
    {
        const std::uint64_t first = position / 8 * 8;
        const std::uint64_t end = (position + count + 7) / 8 * 8;
        std::vector<std::uint8_t> blocks(std::size_t(end - first));
        const off_t offset = off_t(m_headerLength + first);
        if (::pread(m_file.Descriptor(), blocks.data(), blocks.size(), offset) != ssize_t(blocks.size())) {
            Fail(errno != 0 ? errno : EIO);
        }
        if (m_user) {
            m_user->Decrypt(blocks.data(), blocks.data(), blocks.size());
        }
        if (m_builtIn) {
            m_builtIn->Decrypt(blocks.data(), blocks.data(), blocks.size());
        }
        std::memcpy(blocks.data() + (position - first), bytes, count);
        Encrypt(blocks.data(), blocks.size());
        if (::pwrite(m_file.Descriptor(), blocks.data(), blocks.size(), offset) != ssize_t(blocks.size())) {
            Fail(errno != 0 ? errno : EIO);
        }
    }

    [[noreturn]] void Fail(int code)
    {
        m_error = GetSystemErrorText(code);
        CZipException::Throw(CZipException::kGeneric);
    }

    pio::AtomicFile& m_file;
    std::uint64_t m_headerLength;
    std::optional<CBlowfish> m_builtIn;
    std::optional<CBlowfish> m_user;
    // The archive's bytes [0, m_flushed) are in the file; those after, in
    // m_pending (fewer than kOutPiece + one write of the library).
    std::uint64_t m_flushed = 0;
    std::vector<std::uint8_t> m_pending;
    std::uint64_t m_position = 0;
    QString m_error;
};

// The one road by which a package file is written: the header (none without
// a built-in key: a plain zip file), then what `fill` writes into the
// archive file, encrypted as it goes, into the atomic writer's temporary
// file; the file at path changes only when all of it went in. False, with
// the reason in `error` (fill's own, or the file's, which goes first).
bool WritePackageFile(const QString& path, const QByteArray& builtInKey, const QByteArray& userKey,
    const std::function<bool(CEncryptingPackageFile&, QString&)>& fill, QString& error)
{
    const std::string target = QFile::encodeName(path).toStdString();
    // What an earlier save of this package left when it was killed goes first.
    pio::RemoveStaleTemporaries(target);
    pio::AtomicFile file;
    std::string reason;
    if (!file.Open(target, reason)) {
        error = QString::fromLocal8Bit(reason.c_str());
        return false;
    }
    if (!builtInKey.isEmpty()) {
        const QByteArray header
            = pxtcrypt::MakeHeader(userKey.isEmpty() ? pxtcrypt::kStateBuiltIn : pxtcrypt::kStateUserKey);
        file.Write(header.constData(), size_t(header.size()));
    }
    CEncryptingPackageFile out(file, builtInKey, userKey);
    if (!fill(out, error)) {
        // Nothing is committed: the file at path stays as it was.
        if (!out.Error().isEmpty()) {
            error = out.Error();
        }
        return false;
    }
    out.Finish();
    // A save abandoned on the way (the program ends) leaves the file as it
    // was, whatever went into the temporary file.
    if (pclock::UntimedWorkAbandoned()) {
        error = QString::fromLatin1(kSaveAbandoned);
        return false;
    }
    if (!file.Commit(reason)) {
        error = QString::fromLocal8Bit(reason.c_str());
        return false;
    }
    return true;
}

// A file on disk written into the archive as a new entry, in pieces as it is
// read: the entry the same as AddEntryFromMemory makes of its bytes.
bool AddFileMember(CZipArchive& archive, const PackageMemberData& member, QString& error)
{
    QString reason;
    struct stat status { };
    const int fd = OpenFileToRead(member.file, reason, &status);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
            reason = file.errorString();
        }
        error = reason;
        return false;
    }
    if (status.st_size > off_t(kMaxMemberBytes)) {
        error = GetSystemErrorText(EFBIG);
        return false;
    }
    CZipFileHeader templ;
    templ.SetSystemCompatibility(archive.GetHostSystem());
    templ.SetAttributes(CZipOs::DefaultAttributes());
    templ.SetName(member.name.toStdU16String());
    templ.SetModTime(member.modified != -1 ? std::time_t(member.modified) : std::time(nullptr));
    // As AddEntryFromMemory's default: the smallest files are stored.
    if (!archive.StartNewEntry(templ, status.st_size < 5 ? 0 : -1)) {
        error = QStringLiteral("the member cannot be added");
        return false;
    }
    std::vector<char> piece(kBufferSize);
    std::uint64_t total = 0;
    bool done = false;
    try {
        for (;;) {
            const qint64 n = file.read(piece.data(), qint64(piece.size()));
            if (n < 0) {
                error = file.errorString();
                break;
            }
            total += std::uint64_t(n);
            StepBytes(std::uint64_t(n));
            if (total > kMaxMemberBytes) {
                error = GetSystemErrorText(EFBIG);
                break;
            }
            archive.WriteNewEntry(piece.data(), std::uint32_t(n));
            if (n < qint64(piece.size())) {
                done = true;
                break;
            }
        }
    } catch (...) {
        archive.FinishNewEntry(true);
        throw;
    }
    if (done) {
        archive.FinishNewEntry(false);
        return true;
    }
    try {
        archive.FinishNewEntry(true);
    } catch (const CZipException&) {
        // The save fails for the reason above; the archive is closed after it.
    }
    return false;
}

// Adds one member to the archive being written; false with the reason.
bool AddMember(CZipArchive& archive, const PackageMemberData& member, QString& error)
{
    if (member.source) {
        // Not read, or not readable: copied from its package as it is stored.
        CSteppedCopy steps;
        return member.source->CopyStoredMember(member.index, archive, error, &steps);
    }
    if (!member.file.isEmpty()) {
        return AddFileMember(archive, member, error);
    }
    if (member.role != PackageRole::Folder && member.read) {
        // Read where the bytes are: a large data document is not copied.
        CSteppedMemberBytes source(member.bytes);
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
    CSteppedCopy steps;
    bool copied = false;
    try {
        copied = source.OpenMemory(stored, CZipArchive::kOpenReadOnly) && source.GetCount() == 1
            && archive.CopyEntryFrom(source, 0, {}, CZipArchive::kNoIndex, true, &steps);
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

// What a package cannot hold: more members than the archive's directory
// counts, or more bytes than its 32-bit offsets reach (no Zip64).
constexpr std::size_t kMaxPackageMembers = CZipCentralDir::kMaxEntries;
constexpr std::uint64_t kMaxPackageBytes = 0xFFFFFFFFu;
// A member's local and central headers and its data descriptor; the
// directory's end record.
constexpr std::uint64_t kEntryHeaderBytes = 30 + 46 + 16;
constexpr std::uint64_t kEndRecordBytes = 22;

struct PackageSizeRefusal {
    QString member; // the first member that does not fit
    bool tooMany = false; // past the count of members, else past the bytes
};

// Whether the members fit into one package, told from their sizes before
// anything is deflated: the first member that does not fit.
std::optional<PackageSizeRefusal> CheckPackageSize(const std::vector<PackageMemberData>& members)
{
    if (members.size() > kMaxPackageMembers) {
        return PackageSizeRefusal {members[kMaxPackageMembers].name, true};
    }
    // Each member takes its two headers and its bytes: those written anew
    // at the size they have (what deflating saves is not known before it is
    // done), those copied as they are stored at their stored size.
    std::uint64_t total = kEndRecordBytes;
    for (const PackageMemberData& member : members) {
        const std::uint64_t name = std::uint64_t(member.name.toUtf8().size());
        std::uint64_t bytes = 0;
        if (member.source) {
            bytes = member.compressedSize;
        } else if (!member.file.isEmpty()) {
            bytes = member.size;
        } else if (member.read && member.role != PackageRole::Folder) {
            bytes = std::uint64_t(member.bytes.size());
        } else {
            bytes = std::uint64_t(member.storedEntry.size());
        }
        total += kEntryHeaderBytes + 2 * name + bytes;
        if (total > kMaxPackageBytes) {
            return PackageSizeRefusal {member.name, false};
        }
    }
    return std::nullopt;
}

} // namespace

bool SaveZipAsPackage(const QString& path, std::span<const std::uint8_t> zip, const QByteArray& builtInKey,
    const QByteArray& userKey, QString& error)
{
    return WritePackageFile(
        path, builtInKey, userKey,
        [zip](CEncryptingPackageFile& out, QString&) {
            for (std::size_t at = 0; at < zip.size();) {
                const auto count = std::uint32_t(std::min<std::size_t>(zip.size() - at, kBufferSize));
                out.Write(zip.data() + at, count);
                at += count;
            }
            return true;
        },
        error);
}

bool WriteZipArchive(
    const std::vector<PackageMemberData>& members, CZipAbstractFile& zip, QString& failedMember, QString& error)
{
    CZipArchive archive;
    failedMember.clear();
    try {
        if (!archive.OpenMemory(zip, CZipArchive::kCreate)) {
            error = QStringLiteral("the archive cannot be created");
        }
        for (const PackageMemberData& member : members) {
            if (error.isEmpty() && pclock::UntimedWorkAbandoned()) {
                error = QString::fromLatin1(kSaveAbandoned);
            }
            if (!error.isEmpty()) {
                break;
            }
            failedMember = member.name;
            AddMember(archive, member, error);
        }
        if (error.isEmpty()) {
            // What fails from here is the archive's, no member's.
            failedMember.clear();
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

namespace {

// The members written as a package file: `failedMember` names the member
// that failed, and is empty when the file itself failed.
bool WriteMembersAsPackage(const QString& path, const QByteArray& builtInKey, const QByteArray& userKey,
    const std::vector<PackageMemberData>& members, QString& failedMember, QString& error)
{
    return WritePackageFile(
        path, builtInKey, userKey,
        [&](CEncryptingPackageFile& zip, QString& why) {
            if (WriteZipArchive(members, zip, failedMember, why)) {
                return true;
            }
            if (!zip.Error().isEmpty()) {
                failedMember.clear();
            }
            return false;
        },
        error);
}

} // namespace

bool WriteZipFile(
    const QString& path, const std::vector<PackageMemberData>& members, QString& failedMember, QString& error)
{
    failedMember.clear();
    const bool written = WriteMembersAsPackage(path, {}, {}, members, failedMember, error);
    if (!written && failedMember.isEmpty()) {
        failedMember = path;
    }
    return written;
}

bool DescribeMemberFile(const QString& path, const QString& name, PackageMemberData& member, QString& error)
{
    member = PackageMemberData();
    member.name = name;
    member.role = PackageRoleOfName(name);
    member.document = FindPackageMember(name);
    QString reason;
    struct stat status { };
    const int fd = OpenFileToRead(path, reason, &status);
    if (fd < 0) {
        error = reason;
        return false;
    }
    ::close(fd);
    if (status.st_size > off_t(kMaxMemberBytes)) {
        error = GetSystemErrorText(EFBIG);
        return false;
    }
    member.file = path;
    member.size = std::uint32_t(status.st_size);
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
        const bool hasBytes = (member.read && member.role != PackageRole::Folder) || !member.file.isEmpty();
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
    // Nor one past what the format holds, which would be found only after
    // every member before it was deflated and encrypted.
    if (const auto refusal = CheckPackageSize(members)) {
        if (refusal->tooMany) {
            host.Messages().Show(IDS_PACKAGE_TOO_MANY_MEMBERS,
                {PrintableName(path), QLocale().toString(qulonglong(kMaxPackageMembers)),
                    PrintableMemberName(refusal->member)});
        } else {
            host.Messages().Show(
                IDS_PACKAGE_PAST_SIZE_LIMIT, {PrintableName(path), PrintableMemberName(refusal->member)});
        }
        return false;
    }
    // The archive goes into the temporary file as it is made, encrypted on
    // its way: no copy of the package is held.
    const CEncryptor encryptor(host);
    QString failedMember;
    QString error;
    if (!WriteMembersAsPackage(path, pxtcrypt::KeyBytes(encryptor.GetBuiltInKey()), pxtcrypt::KeyBytes(userKey),
            members, failedMember, error)) {
        if (failedMember.isEmpty()) {
            host.Messages().Show(IDS_FILE_COULD_NOT_BE_SAVED, {PrintableName(path), error});
        } else {
            host.Messages().Show(
                IDS_PACKAGE_MEMBER_NOT_WRITTEN, {PrintableMemberName(failedMember), PrintableName(path), error});
        }
        return false;
    }
    return true;
}
