// The container's access to the bytes being read: a bounded random-access
// source over memory or over one of the rendering library's streams (files
// are read through OxaFileInStream and written through OxaFileOutStream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OxaInStream;

namespace KelvSdf::detail {

class KvSource {
public:
    virtual ~KvSource() = default;
    virtual uint32_t Size() const = 0;
    // Exactly n bytes at the offset; false when the source cannot give them.
    virtual bool ReadAt(uint32_t offset, void* out, size_t n) = 0;
};

class KvMemorySource final : public KvSource {
public:
    explicit KvMemorySource(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    uint32_t Size() const override { return static_cast<uint32_t>(m_bytes.size()); }
    bool ReadAt(uint32_t offset, void* out, size_t n) override;

private:
    std::vector<uint8_t> m_bytes;
};

// The bytes of a seekable stream (a file the container reads), read where
// they are asked for.
class KvStreamSource final : public KvSource {
public:
    // Takes the stream and measures it; false, with the message, when it
    // cannot seek or is larger than a container can be.
    bool Attach(std::unique_ptr<OxaInStream> stream, std::string& message);
    uint32_t Size() const override { return m_size; }
    bool ReadAt(uint32_t offset, void* out, size_t n) override;

private:
    std::unique_ptr<OxaInStream> m_stream;
    uint32_t m_size = 0;
};

// Reads a whole seekable stream from its start into memory (at most `limit`
// bytes) and seeks it back to the start.
bool ReadWholeStream(OxaInStream& stream, uint32_t limit, std::vector<uint8_t>& bytes, std::string& message);

} // namespace KelvSdf::detail
