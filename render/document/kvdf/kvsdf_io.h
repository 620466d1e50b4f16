// The container's own file access: a bounded random-access source of the
// bytes being read. Files are written through pio::AtomicFile.
#pragma once

#include <cstddef>
#include <cstdint>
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

class KvFileSource final : public KvSource {
public:
    ~KvFileSource() override;
    // Opens a regular file for reading; the message says why it failed.
    bool Open(const std::string& path, std::string& message);
    uint32_t Size() const override { return m_size; }
    bool ReadAt(uint32_t offset, void* out, size_t n) override;

private:
    int m_fd = -1;
    uint32_t m_size = 0;
};

// Reads a whole seekable stream from its start into memory (at most `limit`
// bytes) and seeks it back to the start.
bool ReadWholeStream(OxaInStream& stream, uint32_t limit, std::vector<uint8_t>& bytes, std::string& message);

} // namespace KelvSdf::detail
