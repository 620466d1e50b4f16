// The entry headers of one open archive and its end-of-central-directory
// record: reading, writing and removing them.
#pragma once

#include "filler/zip/zip_autobuffer.h"
#include "filler/zip/zip_header.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CZipStorage;
class CZipProgressCallback;

struct CZipCentralDirInfo {
    std::uint32_t m_endRecordOffset = 0;
    std::uint16_t m_thisDisk = 0;
    std::uint16_t m_startDisk = 0;
    std::uint16_t m_entriesOnDisk = 0;
    std::uint16_t m_totalEntries = 0;
    std::uint32_t m_size = 0;
    std::uint32_t m_offset = 0;
    bool m_onDisk = false;
    // The directory was read from an archive that existed before this session.
    bool m_loaded = false;
    CZipAutoBuffer m_comment;
};

class CZipCentralDir {
public:
    using Callbacks = std::map<int, CZipProgressCallback*>;

    CZipCentralDir() = default;
    CZipCentralDir(const CZipCentralDir&) = delete;
    CZipCentralDir& operator=(const CZipCentralDir&) = delete;
    virtual ~CZipCentralDir() = default;

    void Reset(CZipStorage* storage, Callbacks* callbacks, CZipStringSettings* settings);
    // Reads the directory; archives whose declared sizes add up to more than
    // `maxTotalSize` are refused.
    void Load(std::uint64_t maxTotalSize);
    void Release();
    bool HasIndex(std::uint32_t index) const { return m_info && index < m_headers.size() && index != 0xFFFF; }
    std::uint16_t Count() const { return static_cast<std::uint16_t>(m_headers.size()); }
    // The most entries an archive is written with: the end record counts
    // them in 16 bits, and 0xFFFF there marks a Zip64 archive.
    static constexpr std::size_t kMaxEntries = 0xFFFE;
    // No further entry fits into the directory.
    bool IsFull() const { return m_headers.size() >= kMaxEntries; }
    CZipFileHeader* At(std::uint16_t index) { return m_headers[index].get(); }
    const CZipFileHeader* At(std::uint16_t index) const { return m_headers[index].get(); }

    void OpenEntry(std::uint16_t index);
    void EndEntry(bool skipCheck = true);
    CZipFileHeader* AddEntryHeader(
        const CZipFileHeader& templ, std::uint16_t replaceIndex, int level, bool withCrcAndSizes);
    void FinishEntryHeader();
    void TakeOffDisk();
    void Store();
    std::uint32_t MeasureSize(bool whole) const;
    void RemoveHeader(CZipFileHeader* header, std::uint16_t index);
    void RemoveLastHeader();
    void RemoveAllHeaders() { m_headers.clear(); }
    bool IsOnDisk() const { return m_info && m_info->m_onDisk; }
    // An archive that existed before this session and whose directory was
    // taken off the disk to make room for changes: without a new directory
    // its old entries would be lost.
    bool IsTakenOffExisting() const { return m_info && m_info->m_loaded && !m_info->m_onDisk; }
    const CZipCentralDirInfo* Info() const { return m_info.get(); }

    CZipFileHeader* m_current = nullptr;
    CZipStorage* m_storage = nullptr;
    Callbacks* m_callbacks = nullptr;
    CZipStringSettings* m_settings = nullptr;
    std::uint32_t m_ignoredChecks = 0x100;
    std::vector<std::unique_ptr<CZipFileHeader>> m_headers;

private:
    void WriteHeaders(bool oneDisk);
    void WriteEndRecord();
    bool ConvertToSingleVolume(bool inBuffer);
    CZipProgressCallback* Callback(int type) const;
    [[noreturn]] void ThrowDamaged() const;

    std::unique_ptr<CZipCentralDirInfo> m_info;
    std::uint16_t m_volumeAfterHeaders = 0;
};
