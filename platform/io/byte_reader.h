// Reading binary records from a byte span, bounds-checked.
//
// Every read past the end yields zero and marks the reader failed; the
// failure sticks, so a record can be read field by field and checked once
// with Ok() at the end. Nothing here allocates or throws. Multi-byte values
// are read in the byte order named by the method, never by casting the
// buffer, so alignment and the host's order do not matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pio {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    ByteReader(const void* data, size_t size)
        : m_bytes(static_cast<const uint8_t*>(data), size)
    {
    }

    bool Ok() const { return m_ok; }
    size_t Position() const { return m_pos; }
    size_t Size() const { return m_bytes.size(); }
    size_t Remaining() const { return m_bytes.size() - m_pos; }
    // True when count more bytes can be read (does not mark a failure).
    bool Has(size_t count) const { return count <= Remaining(); }

    // Moves to an absolute position; past the end fails.
    bool Seek(size_t position);
    bool Skip(size_t count);

    uint8_t U8();
    uint16_t U16LE();
    uint32_t U32LE();
    uint64_t U64LE();
    uint16_t U16BE();
    uint32_t U32BE();
    uint64_t U64BE();
    int16_t I16LE() { return static_cast<int16_t>(U16LE()); }
    int32_t I32LE() { return static_cast<int32_t>(U32LE()); }
    int16_t I16BE() { return static_cast<int16_t>(U16BE()); }
    int32_t I32BE() { return static_cast<int32_t>(U32BE()); }

    // The next count bytes, borrowed from the span; empty and failed when
    // fewer remain.
    std::span<const uint8_t> Bytes(size_t count);
    // Copies count bytes into out; out is zeroed and the reader failed when
    // fewer remain.
    bool Copy(void* out, size_t count);

private:
    const uint8_t* Take(size_t count);

    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
    bool m_ok = true;
};

// The same reads on a fixed place, for code that checks the length itself,
// and the matching stores.
inline uint16_t LoadU16LE(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32LE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t LoadU16BE(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t LoadU32BE(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
        | (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint64_t LoadU64LE(const uint8_t* p)
{
    return static_cast<uint64_t>(LoadU32LE(p)) | (static_cast<uint64_t>(LoadU32LE(p + 4)) << 32);
}
inline uint64_t LoadU64BE(const uint8_t* p)
{
    return (static_cast<uint64_t>(LoadU32BE(p)) << 32) | LoadU32BE(p + 4);
}
inline void StoreU16LE(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32LE(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

inline void StoreU16BE(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void StoreU32BE(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

} // namespace pio
