// The byte files of the zip library: an abstract interface, a growable file
// in memory and a disk file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CZipAbstractFile {
public:
    // Open flags.
    enum : unsigned {
        kRead = 0x01,
        kWrite = 0x02,
        kDenyWrite = 0x04,
        kDenyRead = 0x08,
        kDenyNone = 0x10,
        kCreate = 0x20,
        kNoTruncate = 0x40,
    };
    enum : int { kBegin = 0, kCurrent = 1, kEnd = 2 };

    virtual bool Open(std::u16string_view path, unsigned flags, bool throwOnError);
    virtual void Close() = 0;
    virtual void Flush() = 0;
    virtual std::uint64_t GetPosition() const = 0;
    virtual std::uint64_t Seek(std::int64_t offset, int origin) = 0;
    virtual std::uint64_t GetLength() const = 0;
    virtual void SetLength(std::uint64_t length) = 0;
    virtual void SeekToBegin() { Seek(0, kBegin); }
    virtual void SeekToEnd() { Seek(0, kEnd); }
    virtual std::u16string GetFilePath() const = 0;
    virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;
    virtual void Write(const void* buffer, std::uint32_t count) = 0;
    virtual bool IsClosed() const = 0;
    virtual ~CZipAbstractFile() = default;

    // The `count` bytes at `position` where they lie, for a file that holds
    // them in memory (the file position is left as it is); null when the
    // file cannot show them so (a disk file, or a range past its end).
    virtual const std::uint8_t* View(std::uint64_t position, std::uint32_t count);

    // An offset with its top bit set counts from the other end.
    std::uint64_t SeekSigned(std::uint64_t offset, bool forward);
};

// Growable file in memory. Positions and lengths are 32-bit; growth beyond
// 4 GiB - 1, a seek before the start and a failed allocation raise
// CZipException 505 with an empty file name. Bytes that growth exposes are
// always zero (SetLengthForOverwrite leaves the caller's own to it).
class CZipMemFile : public CZipAbstractFile {
public:
    explicit CZipMemFile(std::uint32_t growStep = 1024);
    // A file to read only, over bytes the caller keeps while it lives: they
    // are not copied. A write or a change of length raises CZipException.
    CZipMemFile(const std::uint8_t* bytes, std::uint32_t length);
    CZipMemFile(const CZipMemFile&) = delete;
    CZipMemFile& operator=(const CZipMemFile&) = delete;
    ~CZipMemFile() override;

    bool Open(std::u16string_view, unsigned, bool) override { return false; }
    void Close() override;
    void Flush() override { }
    std::uint64_t GetPosition() const override { return m_position; }
    std::uint64_t Seek(std::int64_t offset, int origin) override;
    std::uint64_t GetLength() const override { return m_length; }
    void SetLength(std::uint64_t length) override;
    // SetLength for a caller that writes every byte between the old length
    // and the new one itself (reading a file straight into the buffer): those
    // bytes are not zeroed first. Every byte past the new length still is.
    void SetLengthForOverwrite(std::uint64_t length);
    const std::uint8_t* View(std::uint64_t position, std::uint32_t count) override;
    std::u16string GetFilePath() const override { return {}; }
    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    void Write(const void* buffer, std::uint32_t count) override;
    bool IsClosed() const override { return m_buffer == nullptr; }

    // The valid bytes (GetLength() of them); null while nothing was written.
    const std::uint8_t* GetData() const { return m_buffer; }
    std::uint8_t* GetData() { return m_buffer; }
    std::uint32_t GetCapacity() const { return m_capacity; }
    std::uint32_t GetGrowStep() const { return m_growStep; }
    // Makes room for `capacity` bytes without changing length or position.
    void Reserve(std::uint32_t capacity) { Grow(capacity); }
    // Exchanges buffers, lengths and positions with another memory file.
    void Swap(CZipMemFile& other) noexcept;

private:
    // Room for `capacity` bytes; the new bytes from `zeroFrom` on are zeroed
    // (those before it the caller overwrites).
    void Grow(std::uint64_t capacity, std::uint64_t zeroFrom = 0);
    // Raises CZipException for a file over borrowed bytes.
    void RefuseIfBorrowed() const;

    std::uint32_t m_growStep;
    std::uint32_t m_position = 0;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_length = 0;
    std::uint8_t* m_buffer = nullptr;
    bool m_ownsBuffer = true;
};

// Disk file on POSIX descriptors. Every failing call raises CZipException
// with the errno value and the file's path.
class CZipFile : public CZipAbstractFile {
public:
    CZipFile() = default;
    CZipFile(std::u16string_view path, unsigned flags);
    CZipFile(const CZipFile&) = delete;
    CZipFile& operator=(const CZipFile&) = delete;
    ~CZipFile() override;

    bool Open(std::u16string_view path, unsigned flags, bool throwOnError) override;
    void Close() override;
    void Flush() override;
    std::uint64_t GetPosition() const override;
    std::uint64_t Seek(std::int64_t offset, int origin) override;
    std::uint64_t GetLength() const override;
    void SetLength(std::uint64_t length) override;
    std::u16string GetFilePath() const override { return m_path; }
    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    void Write(const void* buffer, std::uint32_t count) override;
    bool IsClosed() const override { return m_descriptor == -1; }

    int GetOSHandle() const { return m_descriptor; }

private:
    [[noreturn]] void Raise(int error) const;

    int m_descriptor = -1;
    std::u16string m_path;
};
