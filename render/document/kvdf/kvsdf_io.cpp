/*
 * Implements the two byte sources the container reads through, and a helper that loads a whole
 * stream into memory. KvMemorySource answers reads from a vector it owns. KvStreamSource measures
 * a seekable stream once in Attach, then seeks and reads on every ReadAt. Both refuse any request
 * that does not lie wholly inside their size, so a read either yields exactly n bytes or answers
 * false.
 */
#include "render/document/kvdf/kvsdf_io.h"

#include "render/base/oxa_stream.h"

#include <cstring>

namespace KelvSdf::detail {

bool KvMemorySource::ReadAt(uint32_t offset, void* out, size_t n)
{
    // Offset is checked first, so size - offset cannot underflow, and n is compared with it rather
    // than offset + n with the size, so a huge n cannot wrap the sum.
    if (offset > m_bytes.size() || n > m_bytes.size() - offset) {
        return false;
    }
    // A zero-length read at offset == size succeeds without passing the data pointer of a possibly
    // empty vector to memcpy.
    if (n > 0) {
        std::memcpy(out, m_bytes.data() + offset, n);
    }
    return true;
}

bool KvStreamSource::Attach(std::unique_ptr<OxaInStream> stream, std::string& message)
{
    // The old stream is dropped first, so a failed Attach leaves a source whose every ReadAt
    // fails.
    m_stream.reset();
    m_size = 0;
    if (!stream || !stream->IsSeekable()) {
        message = "the stream cannot seek";
        return false;
    }
    // Seeking to the end answers the size; the stream must then seek back to exactly 0 before it
    // is accepted.
    const int64_t size = stream->Seek(0, kOxaSeekEnd);
    if (size < 0 || stream->Seek(0, kOxaSeekSet) != 0) {
        message = "the stream cannot seek";
        return false;
    }
    if (size > 0x7FFFFFFF) {
        message = "the file is larger than a KvDF file can be";
        return false;
    }
    m_stream = std::move(stream);
    m_size = static_cast<uint32_t>(size);
    return true;
}

bool KvStreamSource::ReadAt(uint32_t offset, void* out, size_t n)
{
    if (!m_stream || offset > m_size || n > m_size - offset) {
        return false;
    }
    if (m_stream->Seek(offset, kOxaSeekSet) != static_cast<int64_t>(offset)) {
        return false;
    }
    auto* p = static_cast<uint8_t*>(out);
    // A stream may deliver fewer bytes than asked, so reading repeats until n are in; a read of
    // zero or less (end or error) fails the whole request.
    while (n > 0) {
        const int64_t got = m_stream->Read(p, static_cast<int64_t>(n));
        if (got <= 0) {
            return false;
        }
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool ReadWholeStream(OxaInStream& stream, uint32_t limit, std::vector<uint8_t>& bytes, std::string& message)
{
    bytes.clear();
    if (stream.Seek(0, kOxaSeekSet) < 0) {
        message = "the stream cannot seek to its start";
        return false;
    }
    uint8_t chunk[65536];
    // A read of zero or less ends the loop, whether at the end or on an error, and the bytes
    // gathered so far are returned as the stream.
    for (;;) {
        int64_t got = stream.Read(chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        // The limit is checked before each chunk is appended, so the vector never grows past it.
        if (bytes.size() + static_cast<uint64_t>(got) > limit) {
            message = "the stream is larger than a KvDF file can be";
            bytes.clear();
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    stream.Seek(0, kOxaSeekSet);
    return true;
}

} // namespace KelvSdf::detail
