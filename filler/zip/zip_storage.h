// The byte layer under an archive: its disk file or a caller's memory file,
// the write buffer, signature search and split volumes.
#pragma once

#include "filler/zip/zip_autobuffer.h"
#include "filler/zip/zip_file.h"

#include <cstdint>
#include <string>

class CZipStorage {
public:
    enum : std::uint16_t { kClosedVolume = 0xFFFF };
    enum : int { kNotSegmented = 0, kSpanned = 1, kSplit = 2, kDecideByDrive = 3, kSplitIfSegmented = 4 };
    enum : int { kSeekFromStart = 0, kSeekFromEnd = 1 };
    static constexpr std::uint64_t kNotFound = ~0ull;

    CZipStorage() = default;
    CZipStorage(const CZipStorage&) = delete;
    CZipStorage& operator=(const CZipStorage&) = delete;
    virtual ~CZipStorage() = default;

    // `mode` is one of CZipArchive's open modes (kOpen, kOpenReadOnly, ...).
    void OpenPath(std::u16string_view path, int mode, int volumeSize);
    void AttachMemory(CZipAbstractFile& file, int mode);
    std::u16string CloseStorage(bool afterException);

    // 0 not segmented, 1 segmented archive being created, -1 existing one.
    int GetSegmentMode() const;
    bool IsSegmented() const { return GetSegmentMode() != 0; }
    bool IsExistingSegmented() const { return GetSegmentMode() < 0; }
    bool IsCreatingSegmented() const { return GetSegmentMode() > 0; }
    bool IsClosed() const { return m_currentVolume == kClosedVolume; }
    bool IsReadOnly() const { return m_readOnly; }
    bool IsInMemory() const { return m_inMemory; }

    void WriteBytes(const void* bytes, std::uint32_t count, bool atOnce);
    void WriteOutBuffer();
    void CommitToDisk();
    std::uint32_t Read(void* buffer, std::uint32_t count, bool atOnce);
    // Origin 0: from the start of the archive (data in front of it skipped on
    // the first volume); origin 1: back from the end of the file. A target
    // beyond the end of the file is a damaged archive (101).
    void SeekTo(std::uint64_t offset, int origin);
    std::uint64_t FindSignatureBackwards(std::uint32_t signature, std::uint64_t maxDepth);
    void LearnSegmentation(std::uint16_t diskNumber);
    void SwitchToVolume(std::uint16_t volume);
    std::uint32_t MakeRoom(std::uint32_t bytes);
    std::uint32_t FreeInVolume() const;
    void FinishSegmented();

    // Position in the archive: file position plus buffered bytes, less the
    // data in front of the archive on the first volume.
    std::uint64_t GetLogicalPosition() const;
    std::u16string CurrentPath() const { return m_file ? m_file->GetFilePath() : std::u16string(); }
    std::u16string VolumeName(std::uint16_t volume, bool last) const;
    std::uint32_t WriteBufferFree() const { return m_writeBuffer.GetSize() - m_bytesInWriteBuffer; }

    CZipAbstractFile* m_file = nullptr;
    std::uint32_t m_volumeSize = 0;
    std::u16string m_extension = u"zip";
    std::uint32_t m_bytesInWriteBuffer = 0;
    std::uint32_t m_volumeFree = 0;
    CZipAutoBuffer m_writeBuffer;
    std::uint32_t m_bytesWritten = 0;
    bool m_creatingSegmented = false;
    std::uint16_t m_currentVolume = kClosedVolume;
    bool m_inMemory = false;
    bool m_readOnly = false;
    std::uint32_t m_bytesBeforeZip = 0;
    std::uint32_t m_writeBufferSize = 65536;
    int m_searchBufferSize = 32768;
    int m_segmentMode = kNotSegmented;
    std::u16string m_path;
    CZipFile m_internalFile;

private:
    void NextVolume(std::uint32_t needed);
    std::u16string RenameLastVolume();
    void ThrowDamaged() const;
};
