/*
 * Wraps a borrowed pstream::IStream so the rendering library can read from it and write to it. The
 * reader splits long reads into 32-bit chunks and builds byte-at-a-time access (Get, Peek, Unget)
 * from Read and relative Seek. The writer either passes data straight to the IStream or collects
 * it in an OxaMemoryStream until Flush. Both adapters record a failed IStream call by clearing
 * m_good, and nothing here sets it back. Neither adapter owns the stream, and the writer's
 * destructor flushes, so held bytes reach the IStream and are committed when it goes out of scope.
 */
#include "render/api/oxa_istream.h"

#include <algorithm>
#include <limits>

OxaIStreamInStream::OxaIStreamInStream(pstream::IStream* stream)
    : m_stream(stream)
{
}

int64_t OxaIStreamInStream::Read(void* buffer, int64_t n)
{
    if (!m_stream || !buffer || n <= 0) {
        return 0;
    }
    auto* out = static_cast<char*>(buffer);
    int64_t total = 0;
    while (total < n) {
        // IStream::Read takes a uint32_t count, so a larger request is split; e.g. n =
        // 5,000,000,000 asks for 4,294,967,295 bytes and then 705,032,705.
        const auto ask = static_cast<uint32_t>(std::min<int64_t>(n - total, std::numeric_limits<uint32_t>::max()));
        uint32_t got = 0;
        const pstream::Result r = m_stream->Read(out + total, ask, &got);
        if (pstream::Failed(r)) {
            m_good = false;
            return total;
        }
        total += got;
        // A short read means the stream ran out, and IsEnd turns true only here. A Read that ends
        // exactly on the last byte leaves it false until the next read comes up short.
        if (got < ask) {
            m_end = true;
            break;
        }
    }
    return total;
}

int64_t OxaIStreamInStream::Seek(int64_t offset, int origin)
{
    if (!m_stream) {
        return -1;
    }
    const pstream::SeekOrigin o = origin == kOxaSeekCurrent ? pstream::SeekOrigin::Current
        : origin == kOxaSeekEnd                             ? pstream::SeekOrigin::End
                                                            : pstream::SeekOrigin::Set;
    uint64_t position = 0;
    if (pstream::Failed(m_stream->Seek(offset, o, &position))) {
        m_good = false;
        return -1;
    }
    return static_cast<int64_t>(position);
}

void OxaIStreamInStream::Rewind()
{
    Seek(0, kOxaSeekSet);
}

int64_t OxaIStreamInStream::Tell()
{
    uint64_t position = 0;
    if (!m_stream || pstream::Failed(m_stream->Seek(0, pstream::SeekOrigin::Current, &position))) {
        return -1;
    }
    return static_cast<int64_t>(position);
}

int OxaIStreamInStream::Get()
{
    unsigned char byte = 0;
    if (Read(&byte, 1) != 1) {
        m_last = -1;
        return -1;
    }
    m_last = byte;
    return byte;
}

int OxaIStreamInStream::Peek()
{
    // Peek is Get followed by a one-byte backward Seek, so it needs a seekable stream. When Get
    // fails at the end, nothing is stepped back.
    const int c = Get();
    if (c >= 0) {
        Unget();
    }
    return c;
}

void OxaIStreamInStream::Unget()
{
    Seek(-1, kOxaSeekCurrent);
}

int64_t OxaIStreamInStream::GetSize()
{
    pstream::StreamStat stat;
    if (!m_stream || pstream::Failed(m_stream->Stat(&stat))) {
        return -1;
    }
    // StreamStat's size is unsigned, so a value past INT64_MAX is clamped rather than cast to a
    // negative that would read as the -1 failure code.
    return static_cast<int64_t>(std::min<uint64_t>(stat.size, std::numeric_limits<int64_t>::max()));
}

OxaIStreamOutStream::OxaIStreamOutStream(pstream::IStream* stream)
    : m_stream(stream)
{
}

OxaIStreamOutStream::~OxaIStreamOutStream()
{
    Flush();
}

int64_t OxaIStreamOutStream::WriteThrough(const void* data, int64_t n)
{
    if (!m_stream || !data || n <= 0) {
        return 0;
    }
    const auto* in = static_cast<const char*>(data);
    int64_t total = 0;
    while (total < n) {
        const auto ask = static_cast<uint32_t>(std::min<int64_t>(n - total, std::numeric_limits<uint32_t>::max()));
        uint32_t written = 0;
        if (pstream::Failed(m_stream->Write(in + total, ask, &written))) {
            m_good = false;
            return total;
        }
        total += written;
        // A short write without a failing result stops the loop and returns the partial count
        // while m_good stays set; Flush compares that count with what it asked to write.
        if (written < ask) {
            break;
        }
    }
    return total;
}

int64_t OxaIStreamOutStream::Write(const void* data, int64_t n)
{
    // In buffered mode nothing reaches the IStream until Flush; SetBuffered(false) does not flush
    // what the buffer already holds.
    if (m_buffered) {
        return m_buffer.Write(data, n);
    }
    return WriteThrough(data, n);
}

OxaOutStream& OxaIStreamOutStream::Flush()
{
    if (!m_stream) {
        return *this;
    }
    if (m_buffer.GetLength() > 0) {
        // The buffer is cleared whatever WriteThrough managed, so no bytes carry over into the
        // next Flush, and Commit runs either way.
        if (WriteThrough(m_buffer.GetData(), m_buffer.GetLength()) < m_buffer.GetLength()) {
            m_good = false;
        }
        m_buffer.Clear();
    }
    if (pstream::Failed(m_stream->Commit())) {
        m_good = false;
    }
    return *this;
}
