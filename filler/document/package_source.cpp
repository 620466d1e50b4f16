/*
 * Serves an encrypted zip payload to the zip library as a memory file, decrypting 8-byte blocks
 * only when a read or view reaches them. A bitmap marks which blocks of the file's own buffer are
 * decrypted. Decrypt fills unmarked runs and marks them, first reading those runs from the package
 * file when reading on demand. On demand, reads and views of kPassThrough bytes or more bypass
 * that buffer: PassThrough reads and decrypts them into a reused scratch buffer on every call.
 * CPackageSource opens a read-only archive over the file and inflates members, counting inflated
 * bytes against the package budget. SetKeys must come after the payload's length is set and before
 * any read.
 */
#include "filler/document/package_source.h"

#include "filler/document/package_archive.h"
#include "filler/zip/zip_archive.h"
#include "filler/zip/zip_exception.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The cipher's block size. The bitmap, the run lengths and every range rounding below count in
// these units.
constexpr std::uint64_t kBlock = 8;
// Blocks are decrypted in runs of this many bytes, so that both passes of a
// run work in the cache.
constexpr std::uint64_t kRun = 64 * 1024;
// A small read on demand reads this much ahead (the next entry headers of
// the directory), stopping at blocks already read.
constexpr std::uint64_t kReadAhead = 4 * 1024;

std::unique_ptr<CBlowfish> MakeCipher(const QByteArray& key)
{
    return std::make_unique<CBlowfish>(reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
}

} // namespace

CPackagePayloadFile::CPackagePayloadFile()
    : CZipMemFile(1024)
{
}

CPackagePayloadFile::~CPackagePayloadFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void CPackagePayloadFile::SetKeys(const QByteArray& builtInKey, const QByteArray& userKey)
{
    m_builtIn = MakeCipher(builtInKey);
    m_user = userKey.isEmpty() ? nullptr : MakeCipher(userKey);
    // The length is floored to whole blocks, and the bitmap is rounded up to 64-bit words: 130
    // blocks take 3 words.
    m_blocks = GetLength() / kBlock;
    m_done.assign(size_t((m_blocks + 63) / 64), 0);
    // New keys mean a new payload, so the counters behind DecryptedBytes start again.
    m_decryptedBlocks = 0;
    m_passedBytes = 0;
}

void CPackagePayloadFile::ReadOnDemand(int fd, std::uint64_t offset, std::int64_t size, const timespec& modified)
{
    // This object owns the descriptor, so one handed over earlier is closed before it is replaced.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
    m_fileOffset = offset;
    m_fileSize = size;
    m_modified = modified;
}

void CPackagePayloadFile::ReadFromFile(std::uint64_t from, std::uint8_t* into, std::uint64_t count)
{
    // The file must be the one that was opened: bytes of another version
    // would pass as this package's.
    struct stat st { };
    if (::fstat(m_fd, &st) != 0) {
        CZipException::Throw(errno);
    }
    // Size and modification time, down to nanoseconds, must match what was recorded when the file
    // was opened.
    if (st.st_size != m_fileSize || st.st_mtim.tv_sec != m_modified.tv_sec
        || st.st_mtim.tv_nsec != m_modified.tv_nsec) {
        CZipException::Throw(CZipException::kSourceChanged);
    }
    std::uint64_t got = 0;
    while (got < count) {
        // pread reads at an absolute offset and leaves the descriptor's position alone. The loop
        // covers short reads and retries calls interrupted by a signal.
        const ssize_t n = ::pread(m_fd, into + got, size_t(count - got), off_t(m_fileOffset + from + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            CZipException::Throw(errno);
        }
        // End of file before count bytes means the file is shorter than the recorded payload.
        if (n == 0) {
            CZipException::Throw(CZipException::kSourceChanged);
        }
        got += std::uint64_t(n);
    }
}

void CPackagePayloadFile::DecryptRun(std::uint8_t* run, size_t length)
{
    // The user pass was applied over the built-in pass, so it is undone first.
    if (m_user) {
        m_user->Decrypt(run, run, length);
    }
    m_builtIn->Decrypt(run, run, length);
}

void CPackagePayloadFile::Decrypt(std::uint64_t from, std::uint64_t to)
{
    // Without SetKeys there is no cipher and the bitmap is never consulted, so bytes are left as
    // they are.
    if (!m_builtIn) {
        return;
    }
    std::uint64_t block = from / kBlock;
    // Bytes [10, 20) give block 1 and end 3, that is blocks 1 and 2, covering bytes 8 to 23. The
    // end is clamped to m_blocks.
    const std::uint64_t end = std::min(m_blocks, (to + kBlock - 1) / kBlock);
    // Read on demand, a small read takes what follows with it.
    const std::uint64_t ahead = m_fd >= 0 ? std::min(m_blocks, std::max(end, block + kReadAhead / kBlock)) : end;
    std::uint8_t* const data = GetData();
    const auto done = [this](std::uint64_t b) { return (m_done[size_t(b / 64)] >> (b % 64)) & 1; };
    while (block < end) {
        // Skip what is decrypted already, a word of blocks at a time.
        if (block % 64 == 0 && m_done[size_t(block / 64)] == ~std::uint64_t(0)) {
            // The skip may jump past end; the loop condition stops it.
            block += 64;
            continue;
        }
        if (done(block)) {
            ++block;
            continue;
        }
        std::uint64_t last = block + 1;
        // A run stops at the first decrypted block, at ahead, or at 8192 blocks (64 KiB). A block
        // decrypted twice would be garbled, so the run never spans one.
        while (last < ahead && last - block < kRun / kBlock && !done(last)) {
            ++last;
        }
        std::uint8_t* const run = data + block * kBlock;
        const size_t length = size_t((last - block) * kBlock);
        // On demand the buffer holds nothing of the run yet, so the run is filled from the file
        // before decrypting.
        if (m_fd >= 0) {
            ReadFromFile(block * kBlock, run, length);
        }
        DecryptRun(run, length);
        for (std::uint64_t b = block; b < last; ++b) {
            m_done[size_t(b / 64)] |= std::uint64_t(1) << (b % 64);
        }
        m_decryptedBlocks += last - block;
        block = last;
    }
}

void CPackagePayloadFile::DecryptAll()
{
    Decrypt(0, m_blocks * kBlock);
}

const std::uint8_t* CPackagePayloadFile::PassThrough(std::uint64_t position, std::uint32_t count)
{
    // Whole blocks are read. Position 13 with count 20 gives from 8 and to 40, so 32 bytes are
    // read, and the result is scratch plus 5.
    const std::uint64_t from = position / kBlock * kBlock;
    const std::uint64_t to = std::min(m_blocks * kBlock, (position + count + kBlock - 1) / kBlock * kBlock);
    const std::uint64_t length = to - from;
    // The scratch buffer only grows. The largest pass-through fixes its size, and later calls
    // reuse it.
    if (length > m_scratchSize) {
        m_scratch.reset();
        m_scratch = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(length));
        m_scratchSize = length;
        CZipOs::PrefaultForWrite(m_scratch.get(), length);
    }
    // Blocks read before are read again: the file holds them encrypted, so
    // the scratch buffer gets the same bytes as the payload's buffer has.
    ReadFromFile(from, m_scratch.get(), length);
    for (std::uint64_t at = 0; at < length; at += kRun) {
        DecryptRun(m_scratch.get() + at, size_t(std::min(kRun, length - at)));
    }
    // Each pass-through counts again, even for bytes passed before.
    m_passedBytes += length;
    return m_scratch.get() + (position - from);
}

std::uint32_t CPackagePayloadFile::Read(void* buffer, std::uint32_t count)
{
    const std::uint64_t position = GetPosition();
    if (position >= GetLength() || count == 0) {
        return 0;
    }
    // The count is clamped to what remains of the payload.
    const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(count, GetLength() - position));
    // The bitmap and the file's buffer are bypassed here, so the position has to be advanced by
    // hand.
    if (m_fd >= 0 && m_builtIn && n >= kPassThrough) {
        std::memcpy(buffer, PassThrough(position, n), n);
        Seek(std::int64_t(n), kCurrent);
        return n;
    }
    // The covered blocks are decrypted in place before the base Read copies them out.
    Decrypt(position, position + n);
    return CZipMemFile::Read(buffer, count);
}

const std::uint8_t* CPackagePayloadFile::View(std::uint64_t position, std::uint32_t count)
{
    const std::uint8_t* const bytes = CZipMemFile::View(position, count);
    // A null from the base view, or an empty count, is returned without decrypting anything.
    if (bytes == nullptr || count == 0) {
        return bytes;
    }
    // The base view is still taken first, so a range it rejects returns null and never reaches the
    // file.
    if (m_fd >= 0 && m_builtIn && count >= kPassThrough) {
        return PassThrough(position, count);
    }
    Decrypt(position, position + count);
    return bytes;
}

void CPackagePayloadFile::Close()
{
    // Keys, bitmap, scratch and descriptor are all released, so ReadsOnDemand is false afterwards
    // and a later SetKeys starts fresh.
    CZipMemFile::Close();
    m_builtIn.reset();
    m_user.reset();
    m_done.clear();
    m_blocks = 0;
    m_scratch.reset();
    m_scratchSize = 0;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

CPackageSource::CPackageSource(std::unique_ptr<CPackagePayloadFile> payload, const PackageMemoryBudget& budget)
    : m_payload(std::move(payload))
    , m_archive(std::make_unique<CZipArchive>())
    , m_budget(budget)
{
}

CPackageSource::~CPackageSource()
{
    m_archive->Close(CZipArchive::kCloseAfterException);
}

bool CPackageSource::OpenArchive(QString& error)
{
    // The directory's stated sizes may not exceed the package's cap; an
    // entry larger than the member cap is refused when it is read.
    m_archive->SetArchiveSizeLimit(m_budget.packageBytes);
    m_archive->SetEntrySizeLimit(m_budget.memberBytes);
    try {
        // The archive is opened from the start of the payload, wherever earlier reads left the
        // position.
        m_payload->SeekToBegin();
        if (m_archive->OpenMemory(*m_payload, CZipArchive::kOpenReadOnly)) {
            return true;
        }
        error = QStringLiteral("the decrypted package is not a zip archive");
    } catch (const CZipException& zipError) {
        m_archive->Close(CZipArchive::kCloseAfterException);
        // OverBudget is set from the code of the exception caught here.
        m_overBudget = zipError.GetCode() == CZipException::kLimitExceeded;
        if (m_overBudget) {
            error
                = QStringLiteral("its members would take more than %1 MiB of memory").arg(m_budget.packageBytes >> 20);
        } else {
            error = QString::fromUtf8(zipError.what());
        }
    }
    return false;
}

namespace {

QString MemberCapText(const PackageMemoryBudget& budget)
{
    return QStringLiteral("larger than %1 bytes").arg(budget.memberBytes);
}

} // namespace

bool CPackageSource::ReadMember(const CPackageEntry& entry, QByteArray& bytes, QString& error)
{
    bytes.clear();
    // The member cap is checked against the entry's stated size before anything is inflated.
    if (entry.size > m_budget.memberBytes) {
        error = MemberCapText(m_budget);
        return false;
    }
    // With a 1 GiB package cap and 900 MiB already counted, a 200 MiB member is refused.
    if (m_inflated + entry.size > m_budget.packageBytes) {
        error = QStringLiteral("the package's members would take more than %1 MiB of memory")
                    .arg(m_budget.packageBytes >> 20);
        return false;
    }
    if (!ReadEntryBytes(*m_archive, entry, bytes, error)) {
        return false;
    }
    // The actual inflated size is counted, not the stated one.
    m_inflated += std::uint64_t(bytes.size());
    return true;
}

bool CPackageSource::ReadMemberForCheck(const CPackageEntry& entry, QByteArray& bytes, QString& error)
{
    bytes.clear();
    if (entry.size > m_budget.memberBytes) {
        error = MemberCapText(m_budget);
        return false;
    }
    // Only the peak is raised; these bytes are never added to m_inflated.
    m_checkPeak = std::max<std::uint64_t>(m_checkPeak, entry.size);
    return ReadEntryBytes(*m_archive, entry, bytes, error);
}

bool CPackageSource::CheckMember(const CPackageEntry& entry, QString& error)
{
    if (entry.size <= kCheckWhole) {
        // Small enough to inflate in one pass, which is the fast way.
        QByteArray bytes;
        return ReadMemberForCheck(entry, bytes, error);
    }
    // Larger members are streamed with an empty take, so their pieces are inflated and checked but
    // handed to no one.
    return StreamMember(entry, {}, error);
}

bool CPackageSource::StreamMember(
    const CPackageEntry& entry, const std::function<bool(const char*, std::uint32_t, QString&)>& take, QString& error)
{
    if (entry.size > m_budget.memberBytes) {
        error = MemberCapText(m_budget);
        return false;
    }
    // Only one piece is held at a time: a 10 MiB member raises the peak to 1 MiB, and a 300 KiB
    // member to 300 KiB.
    m_checkPeak = std::max<std::uint64_t>(m_checkPeak, std::min<std::uint64_t>(entry.size, kCheckPiece));
    return ReadEntryPieces(*m_archive, entry, kCheckPiece, take, error);
}

bool CPackageSource::CopyStoredMember(
    std::uint16_t index, CZipArchive& target, QString& error, CZipProgressCallback* progress)
{
    try {
        if (target.CopyEntryFrom(*m_archive, index, {}, CZipArchive::kNoIndex, true, progress)) {
            return true;
        }
        // A false result carries no reason of its own, so a general one is given.
        error = QStringLiteral("its stored entry cannot be copied");
    } catch (const CZipException& zipError) {
        error = QString::fromUtf8(zipError.what());
    }
    return false;
}

std::uint64_t CPackageSource::PayloadBytes() const
{
    return m_payload->GetCapacity();
}
