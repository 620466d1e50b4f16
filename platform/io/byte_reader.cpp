/*
 * Reads integers and byte runs from a span while moving a position forward, with every read going
 * through Take, which checks the length first. A failed read clears m_ok for good, so later reads
 * fail too and return zeros, and a caller can check once after a run of reads.
 */
#include "platform/io/byte_reader.h"

#include <cstring>

namespace pio {

const uint8_t* ByteReader::Take(size_t count)
{
    // Once m_ok is false, every later Take fails, even one that would fit.
    if (!m_ok || count > Remaining()) {
        m_ok = false;
        return nullptr;
    }
    const uint8_t* p = m_bytes.data() + m_pos;
    m_pos += count;
    return p;
}

bool ByteReader::Seek(size_t position)
{
    // Seeking to m_bytes.size() itself is allowed, leaving nothing to read.
    if (!m_ok || position > m_bytes.size()) {
        m_ok = false;
        return false;
    }
    m_pos = position;
    return true;
}

bool ByteReader::Skip(size_t count)
{
    Take(count);
    return m_ok;
}

uint8_t ByteReader::U8()
{
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
}

uint16_t ByteReader::U16LE()
{
    const uint8_t* p = Take(2);
    return p ? LoadU16LE(p) : 0;
}

uint32_t ByteReader::U32LE()
{
    const uint8_t* p = Take(4);
    return p ? LoadU32LE(p) : 0;
}

uint64_t ByteReader::U64LE()
{
    const uint8_t* p = Take(8);
    return p ? LoadU64LE(p) : 0;
}

uint16_t ByteReader::U16BE()
{
    const uint8_t* p = Take(2);
    return p ? LoadU16BE(p) : 0;
}

uint32_t ByteReader::U32BE()
{
    const uint8_t* p = Take(4);
    return p ? LoadU32BE(p) : 0;
}

uint64_t ByteReader::U64BE()
{
    const uint8_t* p = Take(8);
    return p ? LoadU64BE(p) : 0;
}

std::span<const uint8_t> ByteReader::Bytes(size_t count)
{
    const uint8_t* p = Take(count);
    return p ? std::span<const uint8_t>(p, count) : std::span<const uint8_t>();
}

bool ByteReader::Copy(void* out, size_t count)
{
    const uint8_t* p = Take(count);
    if (!p) {
        // On failure out holds zeros rather than whatever it held before.
        std::memset(out, 0, count);
        return false;
    }
    std::memcpy(out, p, count);
    return true;
}

} // namespace pio
