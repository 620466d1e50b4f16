// Compression (deflate through zlib, or a plain copy for stored entries)
// and the traditional zip encryption of entry data.
#pragma once

#include "filler/zip/zip_autobuffer.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <zlib.h>

// Declares the streaming interfaces that turn entry data into compressed and possibly encrypted
// bytes, and back. A CZipCompressor is made per method by Create. It is started with
// StartCompression or StartDecompression, given the entry header and a cryptograph. It is then fed
// with PushData or drained with PullData, and closed with the matching End call.
// CDeflateCompressor, built on CBaseLibCompressor, serves methods 0 and 8 through a zlib z_stream,
// and its base keeps a set of allocation addresses that the destructor hands to FreeAll. Options
// objects carry the buffer size and flags, are read through CurrentOptions and are copied through
// Clone.
class CZipFileHeader;
class CZipStorage;

// Each Start call receives the password, header and storage before any DecryptBytes or
// EncryptBytes call, and those two transform the given bytes in place; the End calls do nothing
// and HandlesMethod answers false unless a subclass overrides them.
class CZipCryptograph {
public:
    virtual bool StartDecoding(const CZipAutoBuffer& password, CZipFileHeader& header, CZipStorage& storage) = 0;
    virtual void StartEncoding(const CZipAutoBuffer& password, CZipFileHeader& header, CZipStorage& storage) = 0;
    virtual void DecryptBytes(std::uint8_t* bytes, std::uint32_t count) = 0;
    virtual void EncryptBytes(std::uint8_t* bytes, std::uint32_t count) = 0;
    virtual void EndDecoding(CZipFileHeader&, CZipStorage&) { }
    virtual void EndEncoding(CZipFileHeader&, CZipStorage&) { }
    virtual bool HandlesMethod(int) const { return false; }
    virtual ~CZipCryptograph() = default;

    // The cryptograph for an encryption code; null for 255 (none).
    static std::unique_ptr<CZipCryptograph> Create(int encryptionCode);
};

// Traditional PKWARE encryption with its three 32-bit keys.
class CZipCrc32Cryptograph : public CZipCryptograph {
public:
    bool StartDecoding(const CZipAutoBuffer& password, CZipFileHeader& header, CZipStorage& storage) override;
    void StartEncoding(const CZipAutoBuffer& password, CZipFileHeader& header, CZipStorage& storage) override;
    void DecryptBytes(std::uint8_t* bytes, std::uint32_t count) override;
    void EncryptBytes(std::uint8_t* bytes, std::uint32_t count) override;
    // Answers true only for encryption code 0, the one code this cryptograph accepts.
    bool HandlesMethod(int code) const override { return code == 0; }

private:
    void InitKeys(const CZipAutoBuffer& password);
    void UpdateKeys(std::uint8_t c);
    std::uint8_t StreamByte() const;

    // InitKeys sets these keys from the password and UpdateKeys advances them by one byte;
    // StreamByte is const, so reading the next keystream byte never changes them.
    std::uint32_t m_keys[3] = {0, 0, 0};
};

class CZipCompressor {
public:
    class COptions {
    public:
        virtual int GetType() const = 0;
        virtual COptions* Clone() const = 0;
        virtual ~COptions() = default;
        // Defaults to 131072 bytes, that is 128 KiB.
        std::uint32_t m_bufferSize = 131072;
    };

    explicit CZipCompressor(CZipStorage* storage)
        : m_storage(storage)
    {
    }
    // Copying is disabled because an instance holds per-entry state and raw pointers to the
    // storage, header and cryptograph, which two copies would share.
    CZipCompressor(const CZipCompressor&) = delete;
    CZipCompressor& operator=(const CZipCompressor&) = delete;

    virtual bool HandlesMethod(std::uint16_t method) const = 0;
    virtual void StartCompression(int level, CZipFileHeader* header, CZipCryptograph* cryptograph);
    virtual void StartDecompression(CZipFileHeader* header, CZipCryptograph* cryptograph);
    virtual void PushData(const void* bytes, std::uint32_t count) = 0;
    virtual std::uint32_t PullData(void* buffer, std::uint32_t count) = 0;
    virtual void EndCompression(bool) { }
    virtual void EndDecompression(bool) { }
    virtual const COptions* CurrentOptions() const { return nullptr; }
    virtual void ApplyOptions(const COptions*) { }
    virtual ~CZipCompressor() = default;
    // The base returns the result unchanged; CDeflateCompressor overrides it to turn zlib results
    // into library codes.
    virtual int MapLibraryError(int result) const { return result; }

    // Uncompressed bytes the entry still has to deliver.
    std::uint32_t UncompressedLeft() const { return m_uncompressedLeft; }
    std::uint32_t GetCrc() const { return m_crc; }

    static std::unique_ptr<CZipCompressor> Create(std::uint16_t method, CZipStorage* storage);

protected:
    std::uint32_t BufferSize() const;
    [[noreturn]] void ThrowError(int code, bool map = true) const;
    // Encrypts and writes the buffered output.
    void FlushBuffer();

    CZipStorage* m_storage;
    CZipAutoBuffer m_buffer;
    CZipCryptograph* m_cryptograph = nullptr;
    CZipFileHeader* m_header = nullptr;
    std::uint32_t m_uncompressedLeft = 0;
    std::uint32_t m_bufferedOrCompressedLeft = 0;
    std::uint32_t m_crc = 0;
};

namespace ZipArchiveLib {

class CBaseLibCompressor : public CZipCompressor {
public:
    class COptions : public CZipCompressor::COptions {
    public:
        // Both this option and the compressor's own flag default to true.
        bool m_customAllocation = true;
    };
    using CZipCompressor::CZipCompressor;
    // Any addresses still held in m_allocations are passed to FreeAll when the compressor is
    // destroyed, even if no End call ran.
    ~CBaseLibCompressor() override { FreeAll(); }

    void StartDecompression(CZipFileHeader* header, CZipCryptograph* cryptograph) override;
    virtual bool IsLibraryResultOk(int result) const = 0;

protected:
    // The signatures match zlib's alloc_func and free_func, so these can be installed as the
    // stream's zalloc and zfree with the opaque pointer.
    static void* Alloc(void* opaque, unsigned items, unsigned size);
    static void Free(void* opaque, void* address);
    void FreeAll();

    bool m_finished = false;
    bool m_customAllocation = true;
    std::unordered_set<void*> m_allocations;
};

class CDeflateCompressor : public CBaseLibCompressor {
public:
    class COptions : public CBaseLibCompressor::COptions {
    public:
        // Type 1 marks deflate options; Clone returns a heap copy made with new, which the caller
        // must delete.
        int GetType() const override { return 1; }
        COptions* Clone() const override { return new COptions(*this); }
        bool m_checkLastBlock = true;
    };

    explicit CDeflateCompressor(CZipStorage* storage);
    ~CDeflateCompressor() override;

    // Stored entries (0) are handled here as well as deflate (8); m_method records which one the
    // current entry uses.
    bool HandlesMethod(std::uint16_t method) const override { return method == 0 || method == 8; }
    void StartCompression(int level, CZipFileHeader* header, CZipCryptograph* cryptograph) override;
    void StartDecompression(CZipFileHeader* header, CZipCryptograph* cryptograph) override;
    void PushData(const void* bytes, std::uint32_t count) override;
    std::uint32_t PullData(void* buffer, std::uint32_t count) override;
    void EndCompression(bool afterException) override;
    void EndDecompression(bool afterException) override;
    const CZipCompressor::COptions* CurrentOptions() const override { return &m_options; }
    void ApplyOptions(const CZipCompressor::COptions* options) override;
    int MapLibraryError(int result) const override;
    // Z_NEED_DICT counts as success here next to Z_OK.
    bool IsLibraryResultOk(int result) const override { return result == Z_OK || result == Z_NEED_DICT; }

private:
    void FillInput();
    void CheckStreamEnd();
    void ResetStream();

    COptions m_options;
    // Value-initialised, so zalloc, zfree, opaque and all buffer pointers are null until a Start
    // call sets them.
    z_stream m_stream {};
    bool m_streamActive = false;
    std::uint16_t m_method = 8;
    std::uint64_t m_consumed = 0;
    std::uint64_t m_produced = 0;
};

} // namespace ZipArchiveLib
