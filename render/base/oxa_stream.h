// The rendering library's one family of byte streams: OxaInStream for
// reading and OxaOutStream for writing, over files, growable memory,
// block-wise memory and a read-only view of bytes the caller keeps. The
// layout model, KvDF and the raster library's image formats all read and
// write through them; the program's IStream is adapted to them only at the
// exports' stream entry (render/api/oxa_istream.h).
//
// Positions, lengths and counts are 64-bit. A read past the end is a short
// read (fewer bytes, 0 at the end), never an error of its own. Memory
// streams never grow beyond their size limit, a seek allocates nothing, and
// decompression stops at an absolute limit. Whoever creates a stream owns
// it; code handed a stream only borrows it.
#pragma once

#include "render/base/oxa_string.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class OxaOutStream;

namespace pio {
class AtomicFile;
}

enum OxaSeekOrigin : int { kOxaSeekSet = 0, kOxaSeekCurrent = 1, kOxaSeekEnd = 2 };

// Largest size a memory stream grows to unless told otherwise.
inline constexpr int64_t kOxaMaxMemoryStreamSize = int64_t(1) << 31;
// Largest size decompression produces unless told otherwise.
inline constexpr int64_t kOxaMaxInflatedSize = int64_t(256) << 20;

class OxaInStream {
public:
    OxaInStream() = default;
    OxaInStream(const OxaInStream&) = delete;
    OxaInStream& operator=(const OxaInStream&) = delete;
    virtual ~OxaInStream() = default;

    // Copies the rest of this stream into `out`; returns the bytes written.
    virtual int64_t CopyTo(OxaOutStream& out);
    // Reads up to n bytes; returns the count.
    virtual int64_t Read(void* buffer, int64_t n) = 0;
    // Reads one byte as it is (no white space is skipped); false at the end.
    virtual bool ReadByte(uint8_t& byte);
    virtual bool IsSeekable() const { return false; }
    // Moves the position; returns the new position, or -1 when the stream
    // cannot seek there (a target before the start fails the stream).
    virtual int64_t Seek(int64_t offset, int origin);
    virtual void Rewind() { }
    // The position, or -1 when it cannot be told.
    virtual int64_t Tell() { return -1; }
    // The bytes in the whole stream, or -1 when it cannot be told; the
    // position stays.
    virtual int64_t GetSize();
    // The next byte (0 to 255), or -1 at the end.
    virtual int Get() = 0;
    virtual int Peek() = 0;
    // Steps back one byte.
    virtual void Unget() = 0;
    virtual bool IsEnd() = 0;
    virtual bool IsGood() = 0;
    // Reads a line (the line feed is not stored) of at most `size` bytes;
    // the buffer is terminated when fewer than `size` bytes were stored.
    virtual int64_t ReadLine(char* buffer, int64_t size);
};

class OxaOutStream {
public:
    OxaOutStream() = default;
    OxaOutStream(const OxaOutStream&) = delete;
    OxaOutStream& operator=(const OxaOutStream&) = delete;
    virtual ~OxaOutStream() = default;

    // Prepares room for n bytes in all; false when it cannot.
    virtual bool Reserve(int64_t /*n*/) { return true; }
    // Writes n bytes; returns the count written (fewer means failure).
    virtual int64_t Write(const void* data, int64_t n) = 0;
    virtual OxaOutStream& WriteString(const char* text);
    OxaOutStream& WriteString(std::string_view text);
    virtual OxaOutStream& Put(char c);
    virtual OxaOutStream& Flush() { return *this; }
    virtual bool IsGood() = 0;
    // Whether Seek and Tell work, so that a writer can go back and fill in
    // what it learns later (sizes, offset tables).
    virtual bool IsSeekable() const { return false; }
    // Moves the position as OxaInStream::Seek does; a target past the end
    // is allowed, and the gap reads as zeros once something is written
    // after it. -1 when the stream cannot seek there.
    virtual int64_t Seek(int64_t /*offset*/, int /*origin*/) { return -1; }
    virtual int64_t Tell() { return -1; }
};

// ---------------------------------------------------------------------------

class OxaFileInStream final : public OxaInStream {
public:
    OxaFileInStream() = default;
    ~OxaFileInStream() override;

    // Opens a regular file for reading; logs and returns false when it does
    // not open or is no regular file.
    bool Open(const OxaWString& path);
    // The same without logging, for callers that report their own failure.
    bool OpenQuietly(const OxaWString& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    int64_t Read(void* buffer, int64_t n) override;
    bool ReadByte(uint8_t& byte) override;
    bool IsSeekable() const override { return m_file != nullptr; }
    int64_t Seek(int64_t offset, int origin) override;
    void Rewind() override;
    int64_t Tell() override;
    // The file's size as the system tells it.
    int64_t GetSize() override;
    int Get() override;
    int Peek() override;
    void Unget() override;
    bool IsEnd() override;
    bool IsGood() override;

private:
    std::FILE* m_file = nullptr;
    int m_last = -1;
};

// A file written through pio::AtomicFile: the bytes go to a new file beside
// the target, which takes the target's place when Close() finds every write
// good. A failed write leaves the old file as it was.
class OxaFileOutStream final : public OxaOutStream {
public:
    OxaFileOutStream();
    // Finishes the file as Close() does.
    ~OxaFileOutStream() override;

    // Starts a new file in place of the path; logs and returns false when
    // it cannot be made.
    bool Open(const OxaWString& path);
    // Puts the new file in place; false, with the old file whole, when a
    // write or the replacing failed.
    bool Close();
    // Drops the new file; the old one stays as it was.
    void Discard();
    bool IsOpen() const;

    int64_t Write(const void* data, int64_t n) override;
    // Hands the buffered bytes to the file (they reach their place with
    // Close()).
    OxaOutStream& Flush() override;
    bool IsGood() override;

private:
    std::unique_ptr<pio::AtomicFile> m_file;
    std::vector<uint8_t> m_buffer;
};

// ---------------------------------------------------------------------------

// A growable memory buffer that can be read and written: the output that
// can seek back and be read again (a writer that fills in sizes, a format
// library that reads what it wrote).
class OxaMemoryStream final : public OxaInStream, public OxaOutStream {
public:
    // The capacity grows by half, and by growStep bytes at least.
    explicit OxaMemoryStream(int64_t growStep = 1024);
    OxaMemoryStream(const void* data, int64_t n);

    // Reading.
    int64_t Read(void* buffer, int64_t n) override;
    bool IsSeekable() const override { return true; }
    // A target past the length (up to the size limit) moves the position
    // and allocates nothing; the length stays until a write, and the gap
    // reads as zeros. -1 for an unknown origin or a target beyond the limit.
    int64_t Seek(int64_t offset, int origin) override;
    void Rewind() override;
    int64_t Tell() override { return m_position; }
    int64_t GetSize() override { return m_length; }
    int Get() override;
    int Peek() override;
    void Unget() override;
    bool IsEnd() override { return m_position >= m_length; }
    bool IsGood() override { return m_good; }

    // Writing.
    bool Reserve(int64_t n) override;
    int64_t Write(const void* data, int64_t n) override;

    void Clear();
    void Assign(const OxaMemoryStream& other);
    // Takes the bytes as the contents, position 0.
    void Adopt(std::vector<uint8_t> bytes);
    // Hands the contents over (trimmed to the length) and is left empty.
    std::vector<uint8_t> Release();
    // Appends the rest of `in` at the position; returns the count read.
    int64_t ReadAllFrom(OxaInStream& in);
    // Appends up to n bytes of `in` at the position; returns the count read.
    int64_t ReadFrom(OxaInStream& in, int64_t n);

    // Whole-contents transforms. On success the result replaces the
    // contents at position 0; on failure the stream is cleared. All false
    // for an empty stream.
    bool Compress();
    // Inflates zlib data up to `limit` bytes; more than that fails.
    bool Uncompress(int64_t limit = kOxaMaxInflatedSize);
    bool EncodeBase64();
    bool DecodeBase64();

    const uint8_t* GetData() const { return m_data.data(); }
    int64_t GetLength() const { return m_length; }
    int64_t GetCapacity() const { return static_cast<int64_t>(m_data.size()); }
    std::span<const uint8_t> GetBytes() const { return {m_data.data(), static_cast<size_t>(m_length)}; }
    std::string_view GetText() const
    {
        return {reinterpret_cast<const char*>(m_data.data()), static_cast<size_t>(m_length)};
    }

    void SetMaxSize(int64_t maxSize) { m_maxSize = maxSize; }
    int64_t GetMaxSize() const { return m_maxSize; }

private:
    void Replace(std::vector<uint8_t> bytes);

    std::vector<uint8_t> m_data; // capacity bytes, zeroed past the length
    int64_t m_position = 0;
    int64_t m_length = 0;
    int64_t m_growStep = 1024;
    int64_t m_maxSize = kOxaMaxMemoryStreamSize;
    bool m_good = true;
};

// A memory stream in blocks of 1024 bytes that never moves written bytes.
class OxaBlockMemoryStream final : public OxaInStream, public OxaOutStream {
public:
    static constexpr int64_t kBlockSize = 1024;

    OxaBlockMemoryStream() = default;

    int64_t CopyTo(OxaOutStream& out) override;
    int64_t Read(void* buffer, int64_t n) override;
    bool IsSeekable() const override { return true; }
    int64_t Seek(int64_t offset, int origin) override;
    void Rewind() override;
    int64_t Tell() override { return m_position; }
    int64_t GetSize() override { return m_length; }
    int Get() override;
    int Peek() override;
    void Unget() override;
    bool IsEnd() override { return m_position >= m_length; }
    bool IsGood() override { return m_good; }

    bool Reserve(int64_t n) override;
    int64_t Write(const void* data, int64_t n) override;

    void Clear();
    int64_t GetLength() const { return m_length; }
    void SetMaxSize(int64_t maxSize) { m_maxSize = maxSize; }

private:
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    int64_t m_position = 0;
    int64_t m_length = 0;
    int64_t m_maxSize = kOxaMaxMemoryStreamSize;
    bool m_good = true;
};

// A read-only stream over bytes the caller keeps alive while it reads.
// A seek past the end stops at the end.
class OxaViewInStream final : public OxaInStream {
public:
    explicit OxaViewInStream(std::span<const uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    int64_t Read(void* buffer, int64_t n) override;
    bool IsSeekable() const override { return true; }
    int64_t Seek(int64_t offset, int origin) override;
    void Rewind() override
    {
        m_position = 0;
        m_good = true;
    }
    int64_t Tell() override { return m_position; }
    int64_t GetSize() override { return static_cast<int64_t>(m_bytes.size()); }
    int Get() override;
    int Peek() override;
    void Unget() override;
    bool IsEnd() override { return m_position >= GetSize(); }
    // False after a seek before the start, until the next seek or rewind.
    bool IsGood() override { return m_good; }

    std::span<const uint8_t> GetBytes() const { return m_bytes; }

private:
    std::span<const uint8_t> m_bytes;
    int64_t m_position = 0;
    bool m_good = true;
};

// ---------------------------------------------------------------------------
// Base64 with the standard alphabet and '=' padding, as the layout format
// stores embedded data: CR LF before the first group and every 76
// characters, no line break at the end.

// Writes into `out` of capacity `outLength`; on success `outLength` becomes
// the count written. False for missing data or output, n of 0, or an output
// too small.
bool OxaBase64Encode(const void* data, size_t n, char* out, size_t& outLength);
// Characters outside the alphabet are skipped. Same conventions.
bool OxaBase64Decode(const char* text, size_t n, uint8_t* out, size_t& outLength);
std::string OxaBase64Encode(std::span<const uint8_t> data);
std::vector<uint8_t> OxaBase64Decode(std::string_view text);
// Exact room the encoder needs for n bytes.
size_t OxaBase64EncodedSize(size_t n);
