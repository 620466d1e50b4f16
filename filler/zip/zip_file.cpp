/*
 * Implements the file abstraction that the zip code reads and writes through, in two forms.
 * CZipMemFile holds its data in one malloc'ed block of at most 0xFFFFFFFF bytes, either owned and
 * grown in steps or borrowed read-only from the caller. Writes to a borrowed block, failed growth
 * and seeks out of range all throw kZlibMemory. CZipFile wraps a POSIX descriptor, retries reads
 * and writes interrupted by signals, and turns errno into a CZipException carrying the file's
 * path. CZipAbstractFile supplies the defaults: Open fails, View returns null, and SeekSigned maps
 * an offset and a direction onto Seek.
 */
#include "filler/zip/zip_file.h"

#include "filler/zip/zip_exception.h"
#include "filler/zip/zip_platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// The largest length, position or capacity a memory file accepts, since those are kept in 32-bit
// fields.
constexpr std::uint64_t kMaxMemSize = 0xFFFFFFFFull;
}

// The base ignores its arguments and reports failure, so only subclasses that override it can be
// opened by path.
bool CZipAbstractFile::Open(std::u16string_view, unsigned, bool)
{
    return false;
}

const std::uint8_t* CZipAbstractFile::View(std::uint64_t, std::uint32_t)
{
    return nullptr;
}

std::uint64_t CZipAbstractFile::SeekSigned(std::uint64_t offset, bool forward)
{
    if (offset & (1ull << 63)) {
        offset = GetLength() - offset; // the magnitude, counted from the other end
        forward = !forward;
    }
    // A forward offset counts from the start and a backward one from the end: offset 10 backward
    // on a 100-byte file seeks to 90.
    if (forward)
        return Seek(static_cast<std::int64_t>(offset), kBegin);
    return Seek(-static_cast<std::int64_t>(offset), kEnd);
}

// ---------------------------------------------------------------------------
// CZipMemFile

CZipMemFile::CZipMemFile(std::uint32_t growStep)
    : m_growStep(growStep)
{
}

// A grow step of 0 makes any growth throw, and m_ownsBuffer false keeps Close from freeing the
// block and makes RefuseIfBorrowed block writes and length changes, while Read and View still
// work.
CZipMemFile::CZipMemFile(const std::uint8_t* bytes, std::uint32_t length)
    : m_growStep(0)
    , m_capacity(length)
    , m_length(length)
    , m_buffer(const_cast<std::uint8_t*>(bytes)) // never written: see RefuseIfBorrowed
    , m_ownsBuffer(false)
{
}

void CZipMemFile::RefuseIfBorrowed() const
{
    if (!m_ownsBuffer)
        CZipException::Throw(CZipException::kZlibMemory);
}

CZipMemFile::~CZipMemFile()
{
    Close();
}

// Only an owned block is freed; the grow step is reset to 0 too, so after Close any write that
// needs room throws instead of allocating.
void CZipMemFile::Close()
{
    if (m_ownsBuffer)
        std::free(m_buffer);
    m_buffer = nullptr;
    m_position = m_capacity = m_length = 0;
    m_growStep = 0;
}

// Ownership moves with the block, so whichever object ends up holding an owned block is the one
// that frees it.
void CZipMemFile::Swap(CZipMemFile& other) noexcept
{
    std::swap(m_growStep, other.m_growStep);
    std::swap(m_position, other.m_position);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_length, other.m_length);
    std::swap(m_buffer, other.m_buffer);
    std::swap(m_ownsBuffer, other.m_ownsBuffer);
}

// Example: step 4096, capacity 65536, request 70000 gives half 32768, so the step becomes 32768,
// one step is needed and the new capacity is 98304; new bytes from the old capacity, or from
// zeroFrom if that is later, up to the new capacity are zeroed.
void CZipMemFile::Grow(std::uint64_t requested, std::uint64_t zeroFrom)
{
    if (m_capacity >= requested)
        return;
    if (m_growStep == 0 || requested > kMaxMemSize)
        CZipException::Throw(CZipException::kZlibMemory);
    // Grow by whole steps; large files grow by at least half their size so
    // that a file written piece by piece is not copied over and over.
    std::uint64_t step = m_growStep;
    const std::uint64_t half = (m_capacity / 2) / m_growStep * m_growStep;
    if (half > step)
        step = half;
    std::uint64_t steps = (requested - m_capacity + step - 1) / step;
    std::uint64_t capacity = m_capacity + steps * step;
    // The request was already checked against kMaxMemSize, so the clamped capacity still covers
    // it.
    if (capacity > kMaxMemSize)
        capacity = kMaxMemSize;
    // realloc of a null block acts as malloc on the first growth, and on failure the old block and
    // capacity stay as they were.
    auto* grown = static_cast<std::uint8_t*>(std::realloc(m_buffer, static_cast<size_t>(capacity)));
    if (!grown)
        CZipException::Throw(CZipException::kZlibMemory);
    const std::uint64_t zeroStart = std::max<std::uint64_t>(m_capacity, std::min(zeroFrom, capacity));
    std::memset(grown + zeroStart, 0, static_cast<size_t>(capacity - zeroStart));
    m_buffer = grown;
    m_capacity = static_cast<std::uint32_t>(capacity);
}

// An unknown origin returns the current position without moving. A position past the length only
// grows the capacity, not m_length, so m_position may exceed m_length; on a borrowed file, whose
// capacity equals its length, such a seek throws.
std::uint64_t CZipMemFile::Seek(std::int64_t offset, int origin)
{
    std::int64_t base;
    switch (origin) {
    case kBegin:
        base = 0;
        break;
    case kCurrent:
        base = m_position;
        break;
    case kEnd:
        base = m_length;
        break;
    default:
        return m_position;
    }
    // INT64_MIN is tested first because negating it would overflow.
    if (offset < 0 && (offset == INT64_MIN || -offset > base))
        CZipException::Throw(CZipException::kZlibMemory);
    if (offset > 0 && static_cast<std::uint64_t>(offset) > kMaxMemSize)
        CZipException::Throw(CZipException::kZlibMemory);
    const std::uint64_t position = static_cast<std::uint64_t>(base + offset);
    if (position > kMaxMemSize)
        CZipException::Throw(CZipException::kZlibMemory);
    if (position > m_length)
        Grow(position);
    m_position = static_cast<std::uint32_t>(position);
    return m_position;
}

void CZipMemFile::SetLength(std::uint64_t length)
{
    RefuseIfBorrowed();
    // A length beyond 32 bits would silently become a small one.
    if (length > kMaxMemSize)
        CZipException::Throw(CZipException::kZlibMemory);
    const std::uint32_t n = static_cast<std::uint32_t>(length);
    // Bytes between the old length and a new length within capacity need no clearing, because
    // every byte past the length is kept zero; the position moves only in this branch.
    if (n > m_capacity) {
        Grow(n);
    } else {
        m_position = n;
        // Keep every byte past the end zero, so that a later growth of the
        // length exposes no stale data.
        if (n < m_length)
            std::memset(m_buffer + n, 0, m_length - n);
    }
    m_length = n;
}

// Unlike SetLength, a longer length leaves the position alone. Grow(length, length) zeroes only
// the room beyond the new length: from 0 to 1000 with a new capacity of 4096, bytes 1000 to 4095
// are cleared.
void CZipMemFile::SetLengthForOverwrite(std::uint64_t length)
{
    RefuseIfBorrowed();
    if (length > kMaxMemSize)
        CZipException::Throw(CZipException::kZlibMemory);
    if (length <= m_length) {
        SetLength(length);
        return;
    }
    // Only the bytes past the new length are zeroed; those up to it are the
    // caller's to write.
    if (length > m_capacity)
        Grow(length, length);
    m_length = static_cast<std::uint32_t>(length);
}

const std::uint8_t* CZipMemFile::View(std::uint64_t position, std::uint32_t count)
{
    // position is compared with m_length first, so m_length - position cannot wrap; the returned
    // pointer becomes invalid once a growth reallocates the block.
    if (m_buffer == nullptr || position > m_length || count > m_length - position)
        return nullptr;
    return m_buffer + position;
}

std::uint32_t CZipMemFile::Read(void* buffer, std::uint32_t count)
{
    // After a seek past the end the position exceeds the length and nothing is read.
    if (m_position >= m_length || count == 0)
        return 0;
    const std::uint32_t n = std::min(count, m_length - m_position);
    std::memcpy(buffer, m_buffer + m_position, n);
    m_position += n;
    return n;
}

void CZipMemFile::Write(const void* buffer, std::uint32_t count)
{
    // An empty write returns before the borrow check, so it succeeds even on a borrowed block.
    if (count == 0)
        return;
    RefuseIfBorrowed();
    const std::uint64_t end = static_cast<std::uint64_t>(m_position) + count;
    if (end > kMaxMemSize)
        CZipException::Throw(CZipException::kZlibMemory);
    // A gap left by seeking past the end needs no filling, since bytes beyond the old length are
    // already zero.
    if (end > m_capacity)
        Grow(end);
    std::memcpy(m_buffer + m_position, buffer, count);
    m_position = static_cast<std::uint32_t>(end);
    if (m_position > m_length)
        m_length = m_position;
}

// ---------------------------------------------------------------------------
// CZipFile

CZipFile::CZipFile(std::u16string_view path, unsigned flags)
{
    // The constructor opens with throwing enabled, so a failed open leaves no half-made object.
    Open(path, flags, true);
}

CZipFile::~CZipFile()
{
    if (m_descriptor != -1)
        ::close(m_descriptor);
}

void CZipFile::Raise(int error) const
{
    // An errno of 0 becomes EIO, so the thrown code is never 0.
    CZipException::Throw(error ? error : EIO, m_path);
}

bool CZipFile::Open(std::u16string_view path, unsigned flags, bool throwOnError)
{
    // Closing an already open descriptor first may itself throw, before anything new is opened.
    if (m_descriptor != -1)
        Close();
    int oflags = O_CLOEXEC;
    const bool read = flags & kRead, write = flags & kWrite;
    if (read && write)
        oflags |= O_RDWR;
    else if (write)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & kCreate)
        oflags |= O_CREAT;
    // Example: kWrite alone gives O_WRONLY, O_TRUNC and O_CLOEXEC, and kCreate would add O_CREAT.
    if (write && !(flags & kNoTruncate))
        oflags |= O_TRUNC;
    const int fd = CZipOs::OpenDescriptor(path, oflags);
    if (fd == -1) {
        if (throwOnError)
            CZipException::Throw(errno ? errno : EIO, path);
        return false;
    }
    m_descriptor = fd;
    m_path = path;
    return true;
}

void CZipFile::Close()
{
    if (m_descriptor == -1)
        return;
    const int fd = m_descriptor;
    // The descriptor and path are cleared before close, so a failing close still leaves the object
    // closed and the destructor never closes the descriptor again; the path moves to a local for
    // the exception, and the clear gives the moved-from string a known empty state.
    m_descriptor = -1;
    std::u16string path = std::move(m_path);
    m_path.clear();
    if (::close(fd) != 0)
        CZipException::Throw(errno ? errno : EIO, path);
}

void CZipFile::Flush()
{
    // EINVAL and EROFS, which fsync reports for files that cannot be synced, are not treated as
    // errors.
    if (m_descriptor != -1 && ::fsync(m_descriptor) != 0 && errno != EINVAL && errno != EROFS)
        Raise(errno);
}

std::uint64_t CZipFile::GetPosition() const
{
    const off_t pos = ::lseek(m_descriptor, 0, SEEK_CUR);
    if (pos < 0)
        Raise(errno);
    return static_cast<std::uint64_t>(pos);
}

std::uint64_t CZipFile::Seek(std::int64_t offset, int origin)
{
    const int whence = origin == kBegin ? SEEK_SET : origin == kCurrent ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(m_descriptor, static_cast<off_t>(offset), whence);
    if (pos < 0)
        Raise(errno);
    return static_cast<std::uint64_t>(pos);
}

std::uint64_t CZipFile::GetLength() const
{
    struct stat st;
    if (::fstat(m_descriptor, &st) != 0)
        Raise(errno);
    return static_cast<std::uint64_t>(st.st_size);
}

void CZipFile::SetLength(std::uint64_t length)
{
    // A failure of the size change is ignored, as the callers expect.
    (void)CZipOs::CutFile(m_descriptor, length);
}

std::uint32_t CZipFile::Read(void* buffer, std::uint32_t count)
{
    std::uint32_t done = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // The loop ends only when count bytes are read or read returns 0, so a short result means the
    // end of the file was reached.
    while (done < count) {
        const ssize_t n = ::read(m_descriptor, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Raise(errno);
        }
        if (n == 0)
            break;
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

void CZipFile::Write(const void* buffer, std::uint32_t count)
{
    std::uint32_t done = 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(m_descriptor, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Raise(errno);
        }
        // A write that stores nothing is reported as a full device instead of looping forever.
        if (n == 0)
            Raise(ENOSPC);
        done += static_cast<std::uint32_t>(n);
    }
}
