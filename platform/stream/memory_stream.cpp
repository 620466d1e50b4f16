/*
 * Implements MemoryStream, an IStream over a byte vector it owns, with a position that may lie
 * past the end and a cap on the size. Read copies from the position up to the end of the data.
 * Write grows the vector up to the cap, and resizing value-initializes any gap left by an earlier
 * seek past the end to zero bytes. Seek only refuses positions below zero or beyond the int64_t
 * range, and SetSize cuts or zero-extends without moving the position.
 */
#include "platform/stream/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace pstream {

MemoryStream::MemoryStream(std::span<const std::byte> initial, uint64_t maxSize)
    : m_data(initial.begin(), initial.end())
    , m_maxSize(maxSize)
{
}

MemoryStream::MemoryStream(std::vector<std::byte> initial, uint64_t maxSize)
    : m_data(std::move(initial))
    , m_maxSize(maxSize)
{
}

Result MemoryStream::Read(void* buffer, uint32_t count, uint32_t* read)
{
    if (read) {
        *read = 0;
    }
    if (!buffer && count > 0) {
        return kErrorInvalidArg;
    }
    const uint64_t size = m_data.size();
    // A position past the end leaves nothing to read instead of underflowing; with size 6,
    // position 4 and count 4, n is 2 and the result is kFalse.
    const uint64_t available = m_position < size ? size - m_position : 0;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(available, count));
    if (n > 0) {
        std::memcpy(buffer, m_data.data() + m_position, n);
        m_position += n;
    }
    if (read) {
        *read = n;
    }
    // Every short read gives kFalse, including a read of zero bytes at or past the end; a count of
    // zero gives kOk.
    return n == count ? kOk : kFalse;
}

Result MemoryStream::Write(const void* data, uint32_t count, uint32_t* written)
{
    if (written) {
        *written = 0;
    }
    // An empty write succeeds even with null data and leaves the position where it is.
    if (count == 0) {
        return kOk;
    }
    if (!data) {
        return kErrorInvalidArg;
    }
    const uint64_t end = m_position + count;
    // The cap is checked before allocating; on refusal the data, the position and *written
    // (already 0) stay as they are.
    if (end > m_maxSize) {
        return kErrorOutOfMemory;
    }
    try {
        if (end > m_data.size()) {
            m_data.resize(end);
        }
    } catch (const std::bad_alloc&) {
        return kErrorOutOfMemory;
    } catch (const std::length_error&) {
        return kErrorOutOfMemory;
    }
    std::memcpy(m_data.data() + m_position, data, count);
    m_position = end;
    if (written) {
        *written = count;
    }
    return kOk;
}

Result MemoryStream::Seek(int64_t offset, SeekOrigin origin, uint64_t* newPosition)
{
    int64_t base = 0;
    switch (origin) {
    case SeekOrigin::Set:
        base = 0;
        break;
    case SeekOrigin::Current:
        base = static_cast<int64_t>(m_position);
        break;
    case SeekOrigin::End:
        base = static_cast<int64_t>(m_data.size());
        break;
    default:
        return kErrorInvalidArg;
    }
    // The first test guards base plus offset against int64_t overflow, and the second refuses a
    // result before the start, e.g. position 3 with offset -9 gives -6 and kErrorSeek with the
    // position unchanged.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0) {
        return kErrorSeek;
    }
    m_position = static_cast<uint64_t>(base + offset);
    if (newPosition) {
        *newPosition = m_position;
    }
    return kOk;
}

Result MemoryStream::Stat(StreamStat* stat)
{
    if (!stat) {
        return kErrorInvalidArg;
    }
    stat->size = m_data.size();
    return kOk;
}

Result MemoryStream::SetSize(uint64_t size)
{
    if (size > m_maxSize) {
        return kErrorOutOfMemory;
    }
    try {
        // Shrinking leaves the position alone, so it may end up past the end.
        m_data.resize(size);
    } catch (const std::bad_alloc&) {
        return kErrorOutOfMemory;
    }
    return kOk;
}

std::unique_ptr<IStream> CreateStreamOnMemory(std::span<const std::byte> bytes)
{
    return std::make_unique<MemoryStream>(bytes);
}

std::unique_ptr<IStream> CreateStreamOnMemory(const void* bytes, size_t count)
{
    return std::make_unique<MemoryStream>(std::span<const std::byte>(static_cast<const std::byte*>(bytes), count));
}

} // namespace pstream
