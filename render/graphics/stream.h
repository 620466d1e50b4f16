// The raster library's byte streams: the formats read and write image files
// through IStream only, never through the C runtime or the layout model's
// streams directly.
//
// - FileStreamIn: a read-only file, opened by a UTF-16 or a UTF-8 path.
// - MemoryStream: a growable stream of 4096-byte blocks that never moves
//   written bytes; Detach hands them out as one buffer.
// - MemoryStreamBuffer: a growable contiguous buffer (the formats' scratch
//   stream), or a read-only view of bytes the caller keeps.
// - OxaStreamIn and OxaStreamOut (oxa_stream_adapter.h) over the layout
//   model's streams.
//
// Positions, sizes and counts are 64-bit. Failures show only in the
// results: 0 bytes read or written, false, or -1 from Tell, Seek and
// GetSize. Memory streams never grow past their size cap: a position or a
// write beyond it is refused, never wrapped. A Seek past the end allocates
// nothing; a later Write fills the gap with zeros.
//
// Whoever creates a stream owns it; formats only borrow the streams handed to
// them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KelvGraphics {

enum StreamOrigin : int { kStreamBegin = 0, kStreamCurrent = 1, kStreamEnd = 2 };

// The largest a memory stream grows unless told otherwise.
inline constexpr int64_t kMaxMemoryStreamSize = int64_t(1) << 31;

class IStream {
public:
    IStream() = default;
    IStream(const IStream&) = delete;
    IStream& operator=(const IStream&) = delete;
    virtual ~IStream() = default;

    // Whether Tell and Seek work.
    virtual bool IsSeekable() = 0;
    // Moves the position (see each class for the rule); answers the new
    // position, or -1 when it did not move.
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    // The position, -1 when it cannot be told.
    virtual int64_t Tell() = 0;
    virtual bool Flush() = 0;
    // The bytes in the stream, -1 when it cannot be told.
    virtual int64_t GetSize() = 0;
    // Bytes copied into the buffer; 0 at the end and on any error.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Bytes taken from the buffer; fewer than count means failure.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Makes room for count bytes in advance.
    virtual bool Reserve(int64_t count) = 0;
};

class StreamBase : public IStream {
public:
    // By Tell and Seek: the end's position, the position restored.
    int64_t GetSize() override;
    bool Reserve(int64_t /*count*/) override { return true; }
    // Copies the rest of `source` into this stream in chunks (the source's
    // size when it is 1 to 4095 bytes, else 4096); answers the bytes written.
    // Stops at a short read or a short write.
    virtual int64_t CopyFrom(IStream& source);
    // The same from this stream into `target`.
    virtual int64_t CopyTo(IStream& target);
};

// --- Files ------------------------------------------------------------------

class FileStream : public StreamBase {
public:
    ~FileStream() override;

    // Opens a file by its UTF-16 path; an open file is closed first. False
    // for an empty path or a file that does not open as a regular file (the
    // name stays stored).
    virtual bool Open(std::u16string_view path) = 0;
    // The same by a UTF-8 path.
    virtual bool OpenNarrow(std::string_view path) = 0;

    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    const std::u16string& GetFileName() const { return m_name; }

protected:
    bool OpenFile(std::string_view utf8Path, const char* mode);

    std::u16string m_name;
    std::FILE* m_file = nullptr;
};

class FileStreamIn final : public FileStream {
public:
    FileStreamIn() = default;

    bool Open(std::u16string_view path) override;
    bool OpenNarrow(std::string_view path) override;

    bool IsSeekable() override { return m_file != nullptr; }
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    bool Flush() override;
    int64_t Read(void* buffer, int64_t count) override;
    // A file opened for reading takes no bytes.
    int64_t Write(const void* buffer, int64_t count) override;
};

// --- Memory -----------------------------------------------------------------

class MemoryStream final : public StreamBase {
public:
    static constexpr int64_t kBlockSize = 4096;

    MemoryStream() = default;

    bool IsSeekable() override { return true; }
    // The target is offset (origin 0), position + offset (1) or size +
    // offset (2); below 0 it becomes 0; beyond the cap (or another origin)
    // the position stays and -1 is answered.
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Tell() override { return m_position; }
    bool Flush() override { return true; }
    int64_t GetSize() override { return m_size; }
    int64_t Read(void* buffer, int64_t count) override;
    // Writes all or nothing: a write past the cap or without memory answers
    // 0.
    int64_t Write(const void* buffer, int64_t count) override;
    // Allocates blocks up to count bytes; false beyond the cap.
    bool Reserve(int64_t count) override;

    // Frees everything; the stream is empty at position 0.
    void Clear();
    // Hands the bytes out as one buffer and empties the stream; false (and
    // an empty buffer) when the stream holds no bytes.
    bool Detach(std::vector<uint8_t>& data);

    int64_t GetCapacity() const { return static_cast<int64_t>(m_blocks.size()) * kBlockSize; }
    void SetMaxSize(int64_t maxSize) { m_maxSize = maxSize; }
    int64_t GetMaxSize() const { return m_maxSize; }

private:
    bool EnsureCapacity(int64_t end);

    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    int64_t m_position = 0;
    int64_t m_size = 0;
    int64_t m_maxSize = kMaxMemoryStreamSize;
};

class MemoryStreamBuffer final : public StreamBase {
public:
    // An empty buffer of its own that grows as it is written.
    MemoryStreamBuffer() = default;
    // A read-only view of bytes the caller keeps alive.
    explicit MemoryStreamBuffer(std::span<const uint8_t> bytes);

    bool IsSeekable() override { return true; }
    // Ignored while the buffer holds no bytes. The target is offset (origin
    // 0), position + offset (1) or size - offset (2: the offset counts back
    // from the end); below 0 it becomes 0. A view clamps it to the size; a
    // buffer of its own moves there (up to the cap) and grows on the next
    // write.
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Tell() override { return m_position; }
    bool Flush() override { return true; }
    int64_t GetSize() override { return m_size; }
    int64_t Read(void* buffer, int64_t count) override;
    // All or nothing; a view takes no bytes.
    int64_t Write(const void* buffer, int64_t count) override;
    bool Reserve(int64_t count) override;

    // The bytes written (or viewed).
    std::span<const uint8_t> GetBytes() const { return {Data(), static_cast<size_t>(m_size)}; }
    int64_t GetCapacity() const { return m_owns ? static_cast<int64_t>(m_data.size()) : m_size; }
    void SetMaxSize(int64_t maxSize) { m_maxSize = maxSize; }

private:
    const uint8_t* Data() const { return m_owns ? m_data.data() : m_view.data(); }
    // Grows the capacity to at least `needed` (by half at least).
    bool Grow(int64_t needed);

    std::vector<uint8_t> m_data;
    std::span<const uint8_t> m_view;
    int64_t m_position = 0;
    int64_t m_size = 0;
    int64_t m_maxSize = kMaxMemoryStreamSize;
    bool m_owns = true;
};

} // namespace KelvGraphics
