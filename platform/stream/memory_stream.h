// An IStream over a growable memory buffer: the stand-in for a stream on
// global memory.
#pragma once

#include "platform/stream/stream.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace pstream {

class MemoryStream final : public IStream {
public:
    // The stream never grows beyond `maxSize` bytes (writes past it fail
    // with kErrorOutOfMemory).
    static constexpr uint64_t kDefaultMaxSize = uint64_t(1) << 31;

    MemoryStream() = default;
    explicit MemoryStream(std::span<const std::byte> initial, uint64_t maxSize = kDefaultMaxSize);
    explicit MemoryStream(std::vector<std::byte> initial, uint64_t maxSize = kDefaultMaxSize);

    Result Read(void* buffer, uint32_t count, uint32_t* read) override;
    Result Write(const void* data, uint32_t count, uint32_t* written) override;
    Result Seek(int64_t offset, SeekOrigin origin, uint64_t* newPosition) override;
    Result Stat(StreamStat* stat) override;
    Result SetSize(uint64_t size) override;
    Result Commit() override { return kOk; }

    const std::vector<std::byte>& Data() const { return m_data; }
    uint64_t Position() const { return m_position; }

private:
    std::vector<std::byte> m_data;
    uint64_t m_position = 0;
    uint64_t m_maxSize = kDefaultMaxSize;
};

// A new memory stream holding a copy of the bytes, positioned at the start.
std::unique_ptr<IStream> CreateStreamOnMemory(std::span<const std::byte> bytes);
std::unique_ptr<IStream> CreateStreamOnMemory(const void* bytes, size_t count);

} // namespace pstream
