// A zip archive on disk or in memory: listing, reading, extracting, adding
// and removing entries. Failures inside the library are thrown as
// CZipException; operations that cannot run in the archive's current state
// return false. After an exception, close the archive with
// Close(CZipArchive::kCloseAfterException).
#pragma once

#include "filler/zip/zip_autobuffer.h"
#include "filler/zip/zip_callback.h"
#include "filler/zip/zip_central_dir.h"
#include "filler/zip/zip_compressor.h"
#include "filler/zip/zip_exception.h"
#include "filler/zip/zip_file.h"
#include "filler/zip/zip_header.h"
#include "filler/zip/zip_platform.h"
#include "filler/zip/zip_storage.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

using ZipIndex = std::uint16_t;

// One addition: a disk file or a memory file to become an entry.
struct CZipAddRequest {
    CZipAbstractFile* m_sourceFile = nullptr;
    std::u16string m_path;
    std::u16string m_nameInArchive;
    bool m_fullPath = false;
    int m_level = -1;
    int m_smartLevel = 7;
    ZipIndex m_replaceIndex = 0xFFFF;
    std::uint32_t m_bufferSize = 65536;
    // The entry's time for a memory source; -1: the time of the addition.
    std::time_t m_time = -1;
};

class CZipArchive {
public:
    enum : int { kOpen = 0, kOpenReadOnly = 1, kCreate = 2, kCreateSegmented = 3, kCreateAppend = 4 };
    enum : int { kCloseNormal = 0, kCloseAfterException = 1, kCloseAfterExceptionWrite = 2 };
    enum : int { kEncryptionStandard = 0, kEncryptionNone = 255 };
    // Smart level bits of an addition.
    enum : int {
        kSmartPlainFolder = 0x01,
        kSmartPlainEmpty = 0x02,
        kSmartStoreSmall = 0x04,
        kSmartCheckEfficiency = 0x08,
        kSmartTempInMemory = 0x10,
        kSmartStoredAgain = 0xF000,
        kSmartDefault = 7,
    };
    enum : int { kNameDirectory = 0, kNameFile = 1, kNameByPath = 2 };
    static constexpr ZipIndex kNoIndex = 0xFFFF;
    // Declared sizes from an archive are not trusted: an entry larger than
    // this is not read, and neither is an archive whose entries together
    // declare more than the archive limit.
    static constexpr std::uint64_t kDefaultEntrySizeLimit = 256ull << 20;
    static constexpr std::uint64_t kDefaultArchiveSizeLimit = 1ull << 30;

    CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;
    // Does not close the archive: close it first.
    virtual ~CZipArchive();
    virtual void MakeCryptograph(int encryptionMethod);
    virtual void MakeCompressor(std::uint16_t method);

    // Opening and closing.
    bool Open(std::u16string_view path, int mode = kOpen, int volumeSize = 0);
    // An archive in a file the caller keeps: a memory file, or a file of
    // its own that takes the bytes as they are written (kCreate).
    bool OpenMemory(CZipAbstractFile& file, int mode = kOpen);
    void Close(int closeMode = kCloseNormal, bool updateTimeStamp = false);
    void Flush();
    std::u16string GetStoragePath() const;
    bool IsClosed() const { return m_storage.IsClosed(); }
    bool IsReadOnly() const { return m_storage.IsReadOnly() || m_storage.IsExistingSegmented(); }

    // Entries.
    ZipIndex GetCount() const;
    bool GetEntryInfo(CZipFileHeader& header, ZipIndex index) const;
    CZipFileHeader* GetEntryHeader(ZipIndex index);
    // -1 when no entry has this name (compared exactly, "\" read as "/").
    int FindEntry(std::u16string_view name) const;
    bool OpenEntry(ZipIndex index);
    std::uint32_t ReadEntry(void* buffer, std::uint32_t count);
    int CloseEntry(std::u16string_view externalPath = {}, bool afterException = false);
    // Opens, reads and closes the entry in one call, its bytes into `out`,
    // which holds `size` (its uncompressed size) bytes. An entry that lies
    // in memory unencrypted is inflated in one pass straight from where it
    // lies, its CRC computed at once; any other goes through ReadEntry.
    // 0 when the entry cannot be opened (OpenEntry), 1 when every byte came
    // and the CRC matched, -1 when fewer came (`got` tells how many) without
    // an error of the data. Damaged data (also data that end before `size`),
    // a CRC that does not match and data that inflate beyond `size` raise
    // CZipException, the entry closed again.
    int ReadEntryWhole(ZipIndex index, void* out, std::uint32_t size, std::uint32_t& got);
    bool ExtractEntry(ZipIndex index, std::u16string_view folder, bool fullPath = true,
        std::u16string_view newName = {}, std::uint32_t bufferSize = 65536);
    bool ExtractEntryToMemory(ZipIndex index, CZipMemFile& file, bool rewind = false, std::uint32_t bufferSize = 65536);
    CZipFileHeader* GetOpenEntryHeader() const;

    // Settings.
    bool SetEntryPassword(std::u16string_view password);
    std::u16string GetEntryPassword() const;
    bool SetCipherMethod(int method);
    bool WillEncrypt() const { return m_password.GetSize() > 0 && m_encryptionMethod != kEncryptionNone; }
    void SetBaseFolder(std::u16string_view path);
    const std::u16string& GetBaseFolder() const { return m_rootPath; }
    bool SetHostSystem(int system);
    int GetHostSystem() const { return m_hostSystem; }
    void SetProgressHandler(CZipProgressCallback* callback, int types);
    CZipProgressCallback* GetProgressHandler(int type);
    void SetEntrySizeLimit(std::uint64_t bytes) { m_entrySizeLimit = bytes; }
    void SetArchiveSizeLimit(std::uint64_t bytes) { m_archiveSizeLimit = bytes; }
    std::uint64_t GetEntrySizeLimit() const { return m_entrySizeLimit; }
    std::uint64_t GetArchiveSizeLimit() const { return m_archiveSizeLimit; }
    CZipStringSettings& GetStringSettings() { return m_stringSettings; }

    // Paths and names. MakeExtractPath refuses (CZipException 121) a name
    // that is absolute, starts with a drive letter ("C:") or a network or
    // long-path prefix, contains ".." as a component or a NUL character.
    // Other colons are part of a name ("Besprechung 10:30.txt").
    std::u16string MakeExtractPath(std::u16string_view entryName, std::u16string_view folder, bool fullPath,
        std::u16string_view newName = {}) const;
    std::u16string StripRootPath(const CZipPathComponent& parts) const;
    std::u16string MakeEntryName(std::u16string_view path, bool fullPath, int kind) const;
    static bool IsUnsafeName(std::u16string_view name);

    // Adding and removing.
    bool AddEntryFromFile(std::u16string_view path, std::u16string_view nameInArchive = {}, int level = -1,
        int smartLevel = kSmartDefault, std::uint32_t bufferSize = 65536);
    // A memory file has no time of its own: the entry gets `time`, or the
    // time of the addition when it is -1.
    bool AddEntryFromMemory(CZipMemFile& file, std::u16string_view nameInArchive = {}, int level = -1,
        int smartLevel = kSmartDefault, std::uint32_t bufferSize = 65536, std::time_t time = -1);
    bool StartNewEntry(
        CZipFileHeader& templ, int level = -1, std::u16string_view diskPath = {}, ZipIndex replaceIndex = kNoIndex);
    bool WriteNewEntry(const void* buffer, std::uint32_t count);
    bool FinishNewEntry(bool afterException = false);
    bool RemoveLastEntry(bool removeAnyway = false);
    bool RemoveEntryAt(ZipIndex index);
    bool RemoveEntries(std::vector<ZipIndex> indexes);
    bool CopyEntryFrom(CZipArchive& source, ZipIndex index, std::u16string_view newName = {},
        ZipIndex replaceIndex = kNoIndex, bool keepSystem = false, CZipProgressCallback* callback = nullptr);
    void MoveEntryData(std::uint64_t start, std::uint64_t end, std::uint64_t distance, CZipProgressCallback* callback,
        bool towardsEnd, bool lastCall);

    CZipStorage* GetStorage() { return &m_storage; }

protected:
    // Fresh state for an archive the storage has just opened; an existing
    // archive's central directory is read.
    void StartSession(int mode);
    bool AddEntry(CZipAddRequest request);
    bool AddThroughTemporary(const CZipAddRequest& request, std::uint64_t size, bool check);
    void CopyEntryData(CZipArchive& source, ZipIndex index, const CZipFileHeader& templ, CZipFileHeader* header,
        bool encryptOnTheWay, CZipProgressCallback* callback);
    void MarkEntryStart(CZipFileHeader& header);
    // Takes an entry whose writing failed out of the archive again.
    void DropUnfinishedEntry(CZipFileHeader* header);
    [[noreturn]] void ThrowAbort(bool complete, std::u16string_view path) const;
    std::u16string CurrentPath() const { return m_storage.CurrentPath(); }

    // Whether an entry is open, and which way.
    enum : int { kNoEntry = 0, kEntryReading = -1, kEntryWriting = 1 };

    bool m_removeDriveLetter = true;
    std::map<int, CZipProgressCallback*> m_callbacks;
    bool m_caseSensitive;
    CZipStorage m_storage;
    CZipCentralDir m_centralDir;
    int m_openState = kNoEntry;
    // Entry data are being moved: the headers no longer tell where they are.
    bool m_layoutUncertain = false;
    std::u16string m_rootPath;
    std::u16string m_tempFolder;
    int m_hostSystem;
    CZipAutoBuffer m_password;
    std::unique_ptr<CZipCryptograph> m_cryptograph;
    std::unique_ptr<CZipCompressor> m_compressor;
    int m_encryptionMethod = kEncryptionStandard;
    std::uint16_t m_compressionMethod = 8;
    CZipAutoBuffer m_workBuffer;
    std::uint32_t m_workBufferSize = 65536;
    CZipStringSettings m_stringSettings;
    std::uint64_t m_entrySizeLimit = kDefaultEntrySizeLimit;
    std::uint64_t m_archiveSizeLimit = kDefaultArchiveSizeLimit;
};
