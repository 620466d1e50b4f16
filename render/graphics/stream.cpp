/*
 * Byte streams behind IStream: a read-only file stream over stdio that accepts only regular files,
 * a memory stream stored in fixed-size zeroed blocks, and a memory buffer that either views caller
 * bytes read-only or owns a growable vector. StreamBase finds the size by seeking to the end and
 * back, and copies between any two streams in chunks. Failures show as 0 bytes or a position of -1
 * rather than exceptions, and memory growth stops at m_maxSize.
 */
#include "render/graphics/stream.h"

#include "platform/text/unicode.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace KelvGraphics {

namespace {

// Chunk of a stream copy: the size of a small source, else 4096 bytes.
int64_t CopyChunk(int64_t size)
{
    // Examples: a size of 100 gives 100, a size of 5000 gives 4096, and an unknown size of -1 or a
    // size of 0 gives 4096.
    return (size < 1 || size > 4095) ? 4096 : size;
}

int64_t CopyStream(IStream& from, IStream& to, int64_t chunk)
{
    // The copy stops on a short write, counting only the bytes written and treating a negative
    // result as 0, or when a read returns less than a full chunk, which is taken as the end of the
    // source.
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    int64_t total = 0;
    for (;;) {
        const int64_t n = from.Read(buffer.data(), chunk);
        if (n > 0) {
            const int64_t written = to.Write(buffer.data(), n);
            total += std::max<int64_t>(written, 0);
            if (written != n) {
                break;
            }
        }
        if (n != chunk) {
            break;
        }
    }
    return total;
}

// The target of a seek from a base, or -1 when it overflows.
int64_t SeekTarget(int64_t base, int64_t offset)
{
    // Checks for overflow before adding, so the sum is never computed when it would overflow. A
    // negative result is clamped to 0: base 10 with offset -20 gives 0.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)
        || (offset < 0 && base < std::numeric_limits<int64_t>::min() - offset)) {
        return -1;
    }
    return std::max<int64_t>(base + offset, 0);
}

} // namespace

// --- StreamBase -------------------------------------------------------------

int64_t StreamBase::GetSize()
{
    // An unseekable stream (Tell gives -1) reports -1; otherwise the original position is restored
    // after the end is measured.
    const int64_t position = Tell();
    if (position == -1) {
        return -1;
    }
    Seek(0, kStreamEnd);
    const int64_t size = Tell();
    Seek(position, kStreamBegin);
    return size;
}

int64_t StreamBase::CopyFrom(IStream& source)
{
    // GetSize is asked before copying and restores the source's position, so the copy starts where
    // the source stood.
    return CopyStream(source, *this, CopyChunk(source.GetSize()));
}

int64_t StreamBase::CopyTo(IStream& target)
{
    return CopyStream(*this, target, CopyChunk(GetSize()));
}

// --- Files ------------------------------------------------------------------

FileStream::~FileStream()
{
    Close();
}

void FileStream::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool FileStream::OpenFile(std::string_view utf8Path, const char* mode)
{
    // Closing first means a second open never leaves the previous file open.
    Close();
    if (utf8Path.empty()) {
        return false;
    }
    // "e": the descriptor is not inherited by child processes.
    std::string fullMode = std::string(mode) + "e";
    m_file = std::fopen(std::string(utf8Path).c_str(), fullMode.c_str());
    if (!m_file) {
        return false;
    }
    // Only regular files: a device or a pipe could block or never end.
    struct stat info { };
    // fstat on the opened descriptor checks the very file that was opened, not whatever the path
    // names later.
    if (::fstat(::fileno(m_file), &info) != 0 || !S_ISREG(info.st_mode)) {
        Close();
        return false;
    }
    return true;
}

bool FileStreamIn::Open(std::u16string_view path)
{
    // The name is kept in UTF-16, and the file is opened through its UTF-8 form.
    m_name.assign(path);
    return OpenFile(ptext::Utf16ToUtf8(path), "rb");
}

bool FileStreamIn::OpenNarrow(std::string_view path)
{
    m_name = ptext::Utf8ToUtf16(path);
    return OpenFile(path, "rb");
}

int64_t FileStreamIn::Seek(int64_t offset, int origin)
{
    if (!m_file || origin < kStreamBegin || origin > kStreamEnd) {
        return -1;
    }
    const int whence = origin == kStreamBegin ? SEEK_SET : (origin == kStreamCurrent ? SEEK_CUR : SEEK_END);
    if (::fseeko(m_file, static_cast<off_t>(offset), whence) != 0) {
        return -1;
    }
    // On success the new position comes from Tell, so it is absolute whichever origin was used.
    return Tell();
}

int64_t FileStreamIn::Tell()
{
    return m_file ? static_cast<int64_t>(::ftello(m_file)) : -1;
}

bool FileStreamIn::Flush()
{
    return m_file && std::fflush(m_file) == 0;
}

int64_t FileStreamIn::Read(void* buffer, int64_t count)
{
    // Once the end-of-file or error flag is set, nothing more is read, and 0 tells CopyStream the
    // source is done.
    if (!m_file || !buffer || count <= 0 || std::feof(m_file) || std::ferror(m_file)) {
        return 0;
    }
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), m_file));
}

int64_t FileStreamIn::Write(const void* /*buffer*/, int64_t /*count*/)
{
    // The stream is read-only, so every write reports 0 bytes.
    return 0;
}

// --- MemoryStream -----------------------------------------------------------

int64_t MemoryStream::Seek(int64_t offset, int origin)
{
    // Unlike the file stream, this may seek past the end up to m_maxSize. A later Write there
    // fills the gap with the zeroed bytes of newly allocated blocks.
    int64_t target = -1;
    switch (origin) {
    case kStreamBegin:
        target = std::max<int64_t>(offset, 0);
        break;
    case kStreamCurrent:
        target = SeekTarget(m_position, offset);
        break;
    case kStreamEnd:
        target = SeekTarget(m_size, offset);
        break;
    default:
        return -1;
    }
    if (target < 0 || target > m_maxSize) {
        return -1;
    }
    m_position = target;
    return m_position;
}

bool MemoryStream::EnsureCapacity(int64_t end)
{
    if (end > m_maxSize) {
        return false;
    }
    // Rounds up to whole blocks: an end of kBlockSize + 1 needs 2 blocks.
    const auto needed = static_cast<size_t>((end + kBlockSize - 1) / kBlockSize);
    if (needed <= m_blocks.size()) {
        return true;
    }
    try {
        if (needed > m_blocks.capacity()) {
            // The table of block pointers grows with slack; the blocks
            // themselves never move.
            m_blocks.reserve(needed * 5 / 3 + 24);
        }
        while (m_blocks.size() < needed) {
            // The value-initialising new zero-fills each block; nothrow returns null instead of
            // throwing, and reserve may still throw, hence the try.
            std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlockSize]());
            if (!block) {
                return false;
            }
            m_blocks.push_back(std::move(block));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int64_t MemoryStream::Read(void* buffer, int64_t count)
{
    if (!buffer || count <= 0 || m_position >= m_size) {
        return 0;
    }
    // A read may span several blocks; each pass copies up to the end of the current block.
    const int64_t total = std::min(count, m_size - m_position);
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < total) {
        const int64_t at = m_position + done;
        const auto block = static_cast<size_t>(at / kBlockSize);
        const int64_t offset = at % kBlockSize;
        const int64_t n = std::min(total - done, kBlockSize - offset);
        std::memcpy(out + done, m_blocks[block].get() + offset, static_cast<size_t>(n));
        done += n;
    }
    m_position += total;
    return total;
}

int64_t MemoryStream::Write(const void* buffer, int64_t count)
{
    // The subtraction avoids overflow, and capacity is secured before any byte is copied, so a
    // write is either whole or nothing.
    if (!buffer || count <= 0 || count > m_maxSize - m_position || !EnsureCapacity(m_position + count)) {
        return 0;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t at = m_position + done;
        const auto block = static_cast<size_t>(at / kBlockSize);
        const int64_t offset = at % kBlockSize;
        const int64_t n = std::min(count - done, kBlockSize - offset);
        std::memcpy(m_blocks[block].get() + offset, in + done, static_cast<size_t>(n));
        done += n;
    }
    m_position += count;
    // Overwriting inside the data keeps the size; only writing past the end grows it.
    m_size = std::max(m_size, m_position);
    return count;
}

bool MemoryStream::Reserve(int64_t count)
{
    return count <= 0 || EnsureCapacity(count);
}

void MemoryStream::Clear()
{
    // Swapping with an empty vector frees the pointer table's memory too, which clear() would
    // keep.
    std::vector<std::unique_ptr<uint8_t[]>>().swap(m_blocks);
    m_position = 0;
    m_size = 0;
}

// Copies every byte from offset 0 whatever the current position is, then empties the stream; an
// empty stream returns false with data left empty.
bool MemoryStream::Detach(std::vector<uint8_t>& data)
{
    data.clear();
    if (m_size == 0) {
        return false;
    }
    try {
        data.resize(static_cast<size_t>(m_size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int64_t position = m_position;
    m_position = 0;
    Read(data.data(), m_size);
    m_position = position;
    Clear();
    return true;
}

// --- MemoryStreamBuffer -----------------------------------------------------

MemoryStreamBuffer::MemoryStreamBuffer(std::span<const uint8_t> bytes)
    : m_view(bytes)
    , m_size(static_cast<int64_t>(bytes.size()))
    , m_owns(false)
{
}

int64_t MemoryStreamBuffer::Seek(int64_t offset, int origin)
{
    // A stream with no bytes cannot seek at all, whether it views or owns them.
    if (m_size == 0) {
        return -1;
    }
    int64_t target = -1;
    switch (origin) {
    case kStreamBegin:
        target = std::max<int64_t>(offset, 0);
        break;
    case kStreamCurrent:
        target = SeekTarget(m_position, offset);
        break;
    case kStreamEnd:
        // From the end, a positive offset moves backwards: a size of 100 with offset 10 gives 90.
        // The minimum is refused because negating it overflows.
        target = offset == std::numeric_limits<int64_t>::min() ? -1 : SeekTarget(m_size, -offset);
        break;
    default:
        return -1;
    }
    if (target < 0) {
        return -1;
    }
    // A view is clamped to its end; an owned buffer may sit past the end, up to m_maxSize.
    if (target > m_size) {
        if (!m_owns) {
            target = m_size;
        } else if (target > m_maxSize) {
            return -1;
        }
    }
    m_position = target;
    return m_position;
}

bool MemoryStreamBuffer::Grow(int64_t needed)
{
    if (!m_owns || needed > m_maxSize) {
        return false;
    }
    const auto capacity = static_cast<int64_t>(m_data.size());
    if (needed <= capacity) {
        return true;
    }
    // Grows by at least half the current capacity, capped at m_maxSize. Capacity 1000 needing 1100
    // becomes 1500; capacity 0 needing 10 becomes 10.
    const int64_t grown = std::min(m_maxSize, capacity + std::max(capacity / 2, needed - capacity));
    try {
        m_data.resize(static_cast<size_t>(grown));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int64_t MemoryStreamBuffer::Read(void* buffer, int64_t count)
{
    if (!buffer || count <= 0 || m_position >= m_size) {
        return 0;
    }
    const int64_t n = std::min(count, m_size - m_position);
    // Data() supplies the bytes being read, and the copy is limited to the bytes before m_size.
    std::memcpy(buffer, Data() + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int64_t MemoryStreamBuffer::Write(const void* buffer, int64_t count)
{
    // A view is never written.
    if (!buffer || count <= 0 || !m_owns || count > m_maxSize - m_position || !Grow(m_position + count)) {
        return 0;
    }
    std::memcpy(m_data.data() + m_position, buffer, static_cast<size_t>(count));
    m_position += count;
    m_size = std::max(m_size, m_position);
    return count;
}

bool MemoryStreamBuffer::Reserve(int64_t count)
{
    // Reserve on a view always fails, because Grow refuses when the buffer does not own its bytes.
    return Grow(count);
}

} // namespace KelvGraphics
