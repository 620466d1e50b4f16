// One archive entry: its central and local header fields, name, comment,
// extra fields and the conversions the library needs.
#pragma once

#include "filler/zip/zip_autobuffer.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CZipStorage;

// The archive's settings for names and comments, shared with its headers.
struct CZipStringSettings {
    bool m_storeNameInExtra = false;
    std::uint32_t m_nameCodePage = 1; // the OEM code page, standard for host system 0
    std::uint32_t m_commentCodePage = 0;

    static std::uint32_t StandardNameCodePage(int hostSystem) { return hostSystem == 0 ? 1 : 0; }
    void Reset() { *this = CZipStringSettings(); }
};

class CZipExtraRecord {
public:
    CZipExtraRecord() = default;
    explicit CZipExtraRecord(std::uint16_t id)
        : m_headerId(id)
    {
    }
    CZipAutoBuffer m_data;
    std::uint16_t m_headerId = 0;
};

class CZipExtraList {
public:
    CZipExtraList() = default;
    CZipExtraList(const CZipExtraList& other) { *this = other; }
    CZipExtraList& operator=(const CZipExtraList& other);

    // Parses `size` bytes from the storage; false when a record does not fit.
    bool Read(CZipStorage& storage, std::uint16_t size);
    bool Parse(const std::uint8_t* bytes, std::uint32_t size);
    void Write(std::uint8_t* out) const;
    std::uint32_t GetTotalSize() const;
    CZipExtraRecord* Find(std::uint16_t id, int* index = nullptr);
    const CZipExtraRecord* Find(std::uint16_t id) const;
    CZipExtraRecord& Append(std::uint16_t id);
    void RemoveLibraryRecords();
    void Clear() { m_records.clear(); }
    size_t Count() const { return m_records.size(); }
    const CZipExtraRecord& At(size_t i) const { return *m_records[i]; }

private:
    std::vector<std::unique_ptr<CZipExtraRecord>> m_records;
};

class CZipFileHeader {
public:
    enum : std::uint16_t { kLibraryRecordId = 0x5A4C, kUnicodePathId = 0x7075 };
    enum : std::uint16_t {
        kFlagEncrypted = 0x0001,
        kFlagDescriptor = 0x0008,
        kFlagUtf8 = 0x0800,
    };
    enum : int { kSystemDos = 0, kSystemUnix = 3, kSystemOs2 = 6, kSystemMac = 7, kSystemNtfs = 10 };
    enum : std::uint8_t { kEncryptionStandard = 0, kEncryptionNone = 255 };

    CZipFileHeader() = default;
    CZipFileHeader(const CZipFileHeader& other) { *this = other; }
    CZipFileHeader& operator=(const CZipFileHeader& other);
    virtual ~CZipFileHeader() = default;

    // Name as this platform sees it ("/" separates folders); decoded once.
    std::u16string GetEntryName(bool releaseRaw = false);
    std::u16string GetEntryName() const;
    void SetName(std::u16string_view name);
    // The directory attribute, or a name ending with a separator (as other
    // tools mark folders whose attributes say nothing).
    bool IsFolderEntry() const;

    std::uint32_t GetAttributes() const;
    void SetAttributes(std::uint32_t attributes);
    std::time_t GetModTime() const;
    void SetModTime(std::time_t time);

    int GetSystemCompatibility() const { return m_versionMadeBy >> 8; }
    void SetSystemCompatibility(int system)
    {
        m_versionMadeBy = static_cast<std::uint16_t>((m_versionMadeBy & 0xFF) | (system << 8));
    }
    bool IsEncrypted() const { return m_encryption != kEncryptionNone; }
    std::uint32_t GetEncryptionHeaderSize() const { return m_encryption == kEncryptionStandard ? 12 : 0; }
    std::uint32_t GetCrc() const { return m_crc; }
    std::uint32_t GetUncompressedSize() const { return m_uncompressedSize; }
    std::uint32_t GetCompressedSize() const { return m_compressedSize; }
    std::uint16_t GetMethod() const { return m_method; }
    std::string GetComment() const { return std::string(m_comment.View()); }

    void PrepareForWriting(int level, bool segmented);
    int LevelFromFlags() const;
    bool IsWorthCompressing() const;

    bool ReadCentralRecord(CZipStorage& storage, const CZipStringSettings& settings, bool withSignature);
    bool ReadAndCheckLocal(CZipStorage& storage);
    void WriteLocalRecord(CZipStorage& storage);
    void PatchLocalSizes(CZipStorage& storage);
    void WriteDescriptor(CZipStorage& storage);
    std::uint32_t WriteCentralRecord(CZipStorage& storage);

    std::uint32_t GetCentralSize() const;
    std::uint32_t GetLocalHeaderSize(bool asWritten) const;
    std::uint32_t GetDescriptorSize(bool withSignature) const;
    bool NeedsDescriptorSignature(bool segmented) const { return segmented || IsEncrypted(); }

    // Attribute words between host systems (0, 3, 6, 7, 10); raises 117 for
    // an unsupported pair.
    static std::uint32_t ConvertAttributes(std::uint32_t value, int from, int to);
    static bool IsSupportedSystem(int system)
    {
        return system == 0 || system == 3 || system == 6 || system == 7 || system == 10;
    }
    static void TimeToDos(std::time_t time, std::uint16_t& date, std::uint16_t& dosTime);
    static std::time_t DosToTime(std::uint16_t date, std::uint16_t dosTime);

    // Fields of the central and local headers.
    std::uint16_t m_versionMadeBy = 0;
    std::uint16_t m_versionNeeded = 0;
    std::uint16_t m_flags = 0;
    std::uint16_t m_method = 8;
    std::uint16_t m_time = 0;
    std::uint16_t m_date = 0;
    std::uint32_t m_crc = 0;
    std::uint32_t m_compressedSize = 0; // includes a 12-byte encryption header
    std::uint32_t m_uncompressedSize = 0;
    std::uint16_t m_diskStart = 0;
    std::uint16_t m_internalAttributes = 0;
    std::uint32_t m_localCompressedSize = 0;
    std::uint32_t m_localUncompressedSize = 0;
    std::uint32_t m_localHeaderOffset = 0;
    CZipExtraList m_localExtra;
    CZipExtraList m_centralExtra;
    std::uint32_t m_externalAttributes = 0;
    std::uint16_t m_localNameLength = 0;
    std::uint8_t m_encryption = kEncryptionNone;
    CZipAutoBuffer m_rawName;
    std::optional<std::u16string> m_decodedName;
    bool m_nameInExtra = false;
    std::uint32_t m_nameCodePage = 1;
    std::uint32_t m_commentCodePage = 0;
    CZipAutoBuffer m_comment;

    // Makes the stored name from the decoded one when only that exists.
    void MakeRawName();

private:
    std::u16string DecodeName() const;
    void AppendLibraryRecord();
    void DropNameAfterWrite();
    bool ReadLibraryRecord(const CZipExtraRecord& record);
    std::uint32_t StandardCodePage() const
    {
        return CZipStringSettings::StandardNameCodePage(GetSystemCompatibility());
    }
};
