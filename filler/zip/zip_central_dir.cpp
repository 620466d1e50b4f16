/*
 * Reads, validates and writes the central directory and end record of one open zip archive. Load
 * scans backwards from the end of the file for the end record, checks its counts and sizes, and
 * reads every central header. It then sorts the headers by disk and local-header offset and
 * refuses any two that share a position. Writing runs AddEntryHeader then FinishEntryHeader for
 * each new entry, and Store at the end. TakeOffDisk truncates the old directory before new data is
 * appended, and Store writes the headers and a new end record. m_info carries the end-record
 * fields between loading and storing, and m_current points at the entry being read or written.
 */
#include "filler/zip/zip_central_dir.h"

#include "filler/zip/zip_bytes.h"
#include "filler/zip/zip_callback.h"
#include "filler/zip/zip_exception.h"
#include "filler/zip/zip_storage.h"
#include "platform/io/byte_reader.h"

#include <algorithm>
#include <sys/mman.h>

using zipbytes::kEndSignature;
using zipbytes::kZip64LocatorSignature;

namespace {
// The end record is 22 fixed bytes followed by a comment of at most 65535 bytes, so its signature
// can lie no further back than this from the end of the file.
constexpr std::uint64_t kEndRecordSearchDepth = 22 + 65535;
// The largest value a 32-bit size or offset field holds; larger sums are either clamped
// (MeasureSize) or refused with kLimitExceeded.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFull;
} // namespace

void CZipCentralDir::ThrowDamaged() const
{
    // The path is empty when no storage is attached yet.
    CZipException::Throw(CZipException::kDamaged, m_storage ? m_storage->CurrentPath() : std::u16string());
}

// Returns null when no map is set, when no callback is registered for the type, or when the one
// registered is null. A callback that is found is stamped with the type and its batching counters
// are cleared, so each operation starts counting from zero.
CZipProgressCallback* CZipCentralDir::Callback(int type) const
{
    if (!m_callbacks)
        return nullptr;
    auto it = m_callbacks->find(type);
    if (it == m_callbacks->end() || !it->second)
        return nullptr;
    it->second->m_callbackType = type;
    it->second->ResetPending();
    return it->second;
}

// The storage, callback and settings pointers are only stored here, never deleted. A fresh info
// object means no end-record field from a previous archive survives into the next one.
void CZipCentralDir::Reset(CZipStorage* storage, Callbacks* callbacks, CZipStringSettings* settings)
{
    Release();
    m_storage = storage;
    m_callbacks = callbacks;
    m_settings = settings;
    m_info = std::make_unique<CZipCentralDirInfo>();
    m_ignoredChecks = 0x100;
    m_current = nullptr;
}

void CZipCentralDir::Release()
{
    // m_current is cleared before the headers are destroyed so it never points into freed memory.
    // After Release m_info is null, so HasIndex, IsOnDisk and Info report no archive.
    m_current = nullptr;
    m_headers.clear();
    m_info.reset();
}

void CZipCentralDir::Load(std::uint64_t maxTotalSize)
{
    // Needs Reset first: m_storage and m_info are dereferenced without a check.
    CZipStorage& storage = *m_storage;
    CZipAbstractFile& file = *storage.m_file;
    file.SeekToEnd();
    const std::uint64_t endOffset = storage.FindSignatureBackwards(kEndSignature, kEndRecordSearchDepth);
    if (endOffset == CZipStorage::kNotFound)
        CZipException::Throw(CZipException::kNoEndRecord, storage.CurrentPath());
    CZipCentralDirInfo& info = *m_info;
    // The 64-bit position is truncated to 32 bits here.
    info.m_endRecordOffset = static_cast<std::uint32_t>(endOffset);
    // Skip the 4-byte signature; the 18 bytes read next are the rest of the fixed 22-byte record.
    file.Seek(static_cast<std::int64_t>(endOffset + 4), CZipAbstractFile::kBegin);
    std::uint8_t buf[18];
    if (file.Read(buf, 18) != 18)
        ThrowDamaged();
    pio::ByteReader record(buf, sizeof buf);
    info.m_thisDisk = record.U16LE();
    info.m_startDisk = record.U16LE();
    info.m_entriesOnDisk = record.U16LE();
    info.m_totalEntries = record.U16LE();
    info.m_size = record.U32LE();
    info.m_offset = record.U32LE();
    const std::uint16_t commentLength = record.U16LE();
    // The comment buffer is allocated even for a zero length, and read only when there is
    // something to read.
    info.m_comment.Allocate(commentLength);
    if (commentLength && file.Read(info.m_comment.GetBuffer(), commentLength) != commentLength)
        ThrowDamaged();

    // A field at its largest value marks a Zip64 archive. It is refused only when a locator
    // signature is actually found in front of the end record; otherwise the values are taken as
    // they stand.
    if (info.m_thisDisk == 0xFFFF || info.m_startDisk == 0xFFFF || info.m_entriesOnDisk == 0xFFFF
        || info.m_totalEntries == 0xFFFF || info.m_size == 0xFFFFFFFF || info.m_offset == 0xFFFFFFFF) {
        file.Seek(static_cast<std::int64_t>(endOffset), CZipAbstractFile::kBegin);
        if (storage.FindSignatureBackwards(kZip64LocatorSignature, endOffset) != CZipStorage::kNotFound)
            CZipException::Throw(CZipException::kZip64, storage.CurrentPath());
    }

    // Storage learns the disk number before IsSegmented is asked below.
    storage.LearnSegmentation(info.m_thisDisk);
    const std::uint64_t directoryEnd = static_cast<std::uint64_t>(info.m_offset) + info.m_size;
    // In a single-file archive the directory must end at or before the end record. An offset of
    // 0x7FFFFFF0 fails here.
    if (!storage.IsSegmented() && endOffset < directoryEnd)
        ThrowDamaged();
    // The gap between where the end record really is and where the directory says it ends is data
    // in front of the archive. With a 1000-byte stub, endOffset is 1000 more than offset plus
    // size, so m_bytesBeforeZip becomes 1000 while the local offsets stay relative to the
    // archive's start.
    if (info.m_thisDisk == 0)
        storage.m_bytesBeforeZip = static_cast<std::uint32_t>(endOffset - directoryEnd);
    // A size of zero must go with a count of zero and the reverse. The 46-byte minimum below
    // refuses a count of 400 in a two-entry directory, because 400 * 46 = 18400 bytes is more than
    // its size.
    if ((info.m_size == 0) != (info.m_totalEntries == 0))
        ThrowDamaged();
    // Each central header takes at least 46 bytes.
    if (static_cast<std::uint64_t>(info.m_totalEntries) * 46 > info.m_size)
        ThrowDamaged();
    info.m_onDisk = true;
    info.m_loaded = true;

    // The directory offset is relative to its start volume, so the volume is switched before
    // seeking.
    storage.SwitchToVolume(info.m_startDisk);
    if (info.m_size != 0) {
        storage.SeekTo(info.m_offset, CZipStorage::kSeekFromStart);
        m_headers.reserve(info.m_totalEntries);
        std::uint64_t total = 0;
        // Exactly m_totalEntries records are read, and any record that fails to read is damage.
        // The declared uncompressed sizes are summed in 64 bits, so even 65535 sizes near 4 GiB
        // cannot overflow.
        for (std::uint32_t i = 0; i < info.m_totalEntries; ++i) {
            auto header = std::make_unique<CZipFileHeader>();
            if (!header->ReadCentralRecord(storage, *m_settings, true))
                ThrowDamaged();
            total += header->m_uncompressedSize;
            m_headers.push_back(std::move(header));
        }
        // The count is 16 bits: an archive of more members than it holds
        // (written with the count wrapped past 65535) would otherwise be
        // read as its first few. More central headers where the count ends
        // refuse the archive, never read it silently smaller.
        if (!storage.IsSegmented() && storage.GetLogicalPosition() + 46 <= directoryEnd) {
            // With both counts set to 1 in a two-entry archive, the second central header starts
            // here and the archive is refused.
            std::uint8_t next[4];
            storage.Read(next, sizeof next, true);
            if (pio::ByteReader(next, sizeof next).U32LE() == zipbytes::kCentralSignature)
                CZipException::Throw(CZipException::kTooManyEntries, storage.CurrentPath());
        }
        // Entries are indexed in the order of their local headers, whatever order the directory
        // lists them in. The sort is stable and keyed on disk and offset, so any two entries at
        // the same position end up next to each other for the check below.
        std::stable_sort(m_headers.begin(), m_headers.end(), [](const auto& a, const auto& b) {
            if (a->m_diskStart != b->m_diskStart)
                return a->m_diskStart < b->m_diskStart;
            return a->m_localHeaderOffset < b->m_localHeaderOffset;
        });
        // Two headers pointing at the same local header on the same disk are refused as damage.
        for (size_t i = 1; i < m_headers.size(); ++i)
            if (m_headers[i]->m_diskStart == m_headers[i - 1]->m_diskStart
                && m_headers[i]->m_localHeaderOffset == m_headers[i - 1]->m_localHeaderOffset)
                ThrowDamaged();
        // The limit is checked against the sum of all declared uncompressed sizes, not against any
        // single entry.
        if (total > maxTotalSize)
            CZipException::Throw(CZipException::kLimitExceeded, storage.CurrentPath());
    }
}

void CZipCentralDir::OpenEntry(std::uint16_t index)
{
    // The index is not range-checked here; HasIndex is the check callers have.
    CZipFileHeader* header = m_headers[index].get();
    m_storage->SwitchToVolume(header->m_diskStart);
    m_storage->SeekTo(header->m_localHeaderOffset, CZipStorage::kSeekFromStart);
    if (!header->ReadAndCheckLocal(*m_storage))
        ThrowDamaged();
    // m_current is set only after the local header has been read and matched, so a throw leaves it
    // unchanged.
    m_current = header;
}

// m_current is cleared whatever the argument is.
void CZipCentralDir::EndEntry(bool)
{
    // Data descriptors are not verified (the ignored checks say so).
    m_current = nullptr;
}

CZipFileHeader* CZipCentralDir::AddEntryHeader(
    const CZipFileHeader& templ, std::uint16_t, int level, bool withCrcAndSizes)
{
    // Copies only selected fields of the template. The flags keep just the UTF-8 bit,
    // versionMadeBy keeps its high byte, and the library's own records are removed from the
    // central extra field.
    auto header = std::make_unique<CZipFileHeader>();
    header->m_method = templ.m_method;
    header->m_date = templ.m_date;
    header->m_time = templ.m_time;
    header->m_externalAttributes = templ.m_externalAttributes;
    header->m_localCompressedSize = templ.m_localCompressedSize;
    header->m_localUncompressedSize = templ.m_localUncompressedSize;
    header->m_decodedName = templ.m_decodedName;
    header->m_rawName = templ.m_rawName;
    header->m_flags = templ.m_flags & CZipFileHeader::kFlagUtf8;
    header->m_comment = templ.m_comment;
    header->m_localExtra = templ.m_localExtra;
    header->m_centralExtra = templ.m_centralExtra;
    header->m_centralExtra.RemoveLibraryRecords();
    header->m_versionMadeBy = static_cast<std::uint16_t>(templ.m_versionMadeBy & 0xFF00);
    header->m_encryption = templ.m_encryption;
    header->m_nameInExtra = m_settings->m_storeNameInExtra;
    header->m_nameCodePage = m_settings->m_nameCodePage;
    header->m_commentCodePage = m_settings->m_commentCodePage;
    // An entry with neither a raw nor a decoded name gets an empty decoded name, so MakeRawName
    // has something to encode.
    if (!header->m_rawName.IsAllocated() && !header->m_decodedName)
        header->m_decodedName = std::u16string();

    // The old directory is cut off first, so the new local header is written where the directory
    // began.
    TakeOffDisk();

    header->PrepareForWriting(level, m_storage->IsSegmented());
    // Used when data are copied as they are. The local compressed size leaves out the encryption
    // header: with a 12-byte header, 1012 becomes 1000.
    if (withCrcAndSizes) {
        header->m_crc = templ.m_crc;
        header->m_compressedSize = templ.m_compressedSize;
        header->m_uncompressedSize = templ.m_uncompressedSize;
        header->m_localCompressedSize = templ.m_compressedSize - templ.GetEncryptionHeaderSize();
        header->m_localUncompressedSize = templ.m_uncompressedSize;
    }
    header->MakeRawName();
    // Each of these lengths is stored in a 16-bit field. The check comes after MakeRawName because
    // the encoded name's length is known only then.
    if (header->m_comment.GetSize() > 0xFFFF || header->m_centralExtra.GetTotalSize() > 0xFFFF
        || header->m_rawName.GetSize() > 0xFFFF)
        CZipException::Throw(CZipException::kFieldTooLong, m_storage->CurrentPath());
    m_headers.push_back(std::move(header));
    // In a single file the new entry is appended at the current end.
    if (!m_storage->IsSegmented()) {
        m_storage->WriteOutBuffer();
        m_storage->m_file->SeekToEnd();
    }
    m_current = m_headers.back().get();
    return m_current;
}

void CZipCentralDir::FinishEntryHeader()
{
    // Without an entry in progress there is nothing to patch.
    if (!m_current)
        return;
    // The local sizes are patched before the descriptor is written, and everything is flushed
    // before the entry is released.
    m_current->PatchLocalSizes(*m_storage);
    m_current->WriteDescriptor(*m_storage);
    m_storage->WriteOutBuffer();
    m_current = nullptr;
}

void CZipCentralDir::TakeOffDisk()
{
    // When the directory is on disk, the file is truncated to where it begins (the stub plus the
    // directory offset), so new entries overwrite it. m_onDisk is then cleared so that Store
    // writes a new directory. Otherwise the call only flushes.
    if (m_info && m_info->m_onDisk) {
        m_storage->WriteOutBuffer();
        m_storage->m_file->SetLength(static_cast<std::uint64_t>(m_storage->m_bytesBeforeZip) + m_info->m_offset);
        m_info->m_onDisk = false;
    } else {
        m_storage->WriteOutBuffer();
    }
}

std::uint32_t CZipCentralDir::MeasureSize(bool whole) const
{
    // The 22-byte end record plus its comment, plus every central record when whole is set. For
    // example, a 10-byte comment and two 60-byte records give 152.
    std::uint64_t size = 22 + (m_info ? m_info->m_comment.GetSize() : 0);
    if (whole)
        for (const auto& header : m_headers)
            size += header->GetCentralSize();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kMax32));
}

void CZipCentralDir::Store()
{
    // Nothing to write when the directory already on disk is unchanged.
    if (!m_info || m_info->m_onDisk)
        return;
    CZipStorage& storage = *m_storage;
    // The end record counts entries in 16 bits and this archive writes no
    // Zip64 records: more entries would be written with a wrapped count.
    if (m_headers.size() > kMaxEntries)
        CZipException::Throw(CZipException::kTooManyEntries, storage.CurrentPath());
    // The count fits in 16 bits because of the check above.
    m_info->m_totalEntries = static_cast<std::uint16_t>(m_headers.size());
    if (!storage.IsSegmented()) {
        storage.WriteOutBuffer();
        storage.m_file->SeekToEnd();
    }
    // WriteHeaders adds each record's size to this.
    m_info->m_size = 0;
    bool converted = false;
    if (storage.IsSegmented()) {
        const std::uint32_t whole = MeasureSize(true);
        // Past the first volume, room for the whole directory is reserved in the current volume.
        if (storage.m_currentVolume != 0) {
            storage.MakeRoom(whole);
        } else {
            // Conversion to a single volume frees 4 bytes of segment signature, plus 16 bytes for
            // each descriptor it would drop. For example, a 500-byte directory with three such
            // entries needs 500 - 52 = 448 bytes of free space.
            std::uint64_t dropped = 4;
            for (const auto& header : m_headers)
                if (header->m_encryption != CZipFileHeader::kEncryptionStandard
                    && (header->m_flags & CZipFileHeader::kFlagDescriptor))
                    dropped += 16;
            const std::uint64_t needed = whole > dropped ? whole - dropped : 0;
            // If everything fits into the first volume, the archive is made single-volume. When
            // data have already reached the file, or the write buffer cannot take the directory,
            // the file itself is converted, and on failure the code falls back to MakeRoom.
            // Otherwise the conversion is done inside the write buffer.
            if (storage.FreeInVolume() >= needed) {
                if (storage.m_bytesWritten > 0 || storage.WriteBufferFree() < needed) {
                    storage.WriteOutBuffer();
                    converted = ConvertToSingleVolume(false);
                    if (!converted)
                        storage.MakeRoom(whole);
                } else {
                    converted = ConvertToSingleVolume(true);
                }
            } else {
                storage.MakeRoom(whole);
            }
        }
    }
    // After a conversion has happened, a failure closes the segmented archive as far as it can and
    // resets the disk number before rethrowing.
    try {
        WriteHeaders(converted || !storage.IsSegmented());
        WriteEndRecord();
        // A converted archive must stay on volume 0; a switch to another volume means the
        // single-volume layout no longer holds.
        if (converted && storage.m_currentVolume != 0)
            ThrowDamaged();
    } catch (...) {
        if (converted) {
            try {
                storage.FinishSegmented();
            } catch (...) {
            }
            m_info->m_thisDisk = 0;
        }
        throw;
    }
    // Set only on success, so after a throw the directory still counts as not written.
    m_info->m_onDisk = true;
}

void CZipCentralDir::WriteHeaders(bool oneDisk)
{
    CZipStorage& storage = *m_storage;
    // oneDisk says the whole archive is one file, so an abort can cut the file back.
    CZipProgressCallback* callback = Callback(CZipProgressCallback::kSave);
    if (callback) {
        callback->Init({}, {});
        callback->SetTotal(m_headers.size());
    }
    m_info->m_entriesOnDisk = 0;
    // The start disk and offset are taken before any record is written. The offset must fit the
    // 32-bit field.
    m_info->m_startDisk = storage.m_currentVolume;
    const std::uint64_t offset = storage.GetLogicalPosition();
    if (offset > kMax32)
        CZipException::Throw(CZipException::kLimitExceeded, storage.CurrentPath());
    m_info->m_offset = static_cast<std::uint32_t>(offset);
    m_volumeAfterHeaders = storage.m_currentVolume;
    if (m_headers.empty()) {
        if (callback)
            callback->End();
        return;
    }
    std::uint16_t volume = storage.m_currentVolume;
    // Each record's size is added in. When a record lands on a new volume, the per-disk count
    // restarts at 1, and if that is the first record, the directory is recorded as starting at
    // offset 0 of that volume.
    for (size_t i = 0; i < m_headers.size(); ++i) {
        const std::uint32_t bytes = m_headers[i]->WriteCentralRecord(storage);
        if (static_cast<std::uint64_t>(m_info->m_size) + bytes > kMax32)
            CZipException::Throw(CZipException::kLimitExceeded, storage.CurrentPath());
        m_info->m_size += bytes;
        if (storage.m_currentVolume == volume) {
            ++m_info->m_entriesOnDisk;
        } else {
            volume = storage.m_currentVolume;
            m_info->m_entriesOnDisk = 1;
            if (i == 0) {
                m_info->m_offset = 0;
                m_info->m_startDisk = volume;
            }
        }
        if (callback) {
            const bool last = i + 1 == m_headers.size();
            const bool go = last ? callback->Request(callback->m_pending + 1) : callback->Request(1);
            if (!go) {
                callback->End();
                // In a single file the buffered bytes are dropped and the file is truncated back
                // to where the directory begins, ending in kAbortedSafely; a split archive ends in
                // kAborted.
                if (oneDisk) {
                    storage.m_bytesInWriteBuffer = 0;
                    storage.m_file->SetLength(static_cast<std::uint64_t>(m_info->m_offset) + storage.m_bytesBeforeZip);
                    CZipException::Throw(CZipException::kAbortedSafely, storage.CurrentPath());
                }
                CZipException::Throw(CZipException::kAborted, storage.CurrentPath());
            }
        }
    }
    // WriteEndRecord compares its own volume with this one.
    m_volumeAfterHeaders = storage.m_currentVolume;
    if (callback)
        callback->End();
}

void CZipCentralDir::WriteEndRecord()
{
    CZipStorage& storage = *m_storage;
    const std::uint32_t commentLength = m_info->m_comment.GetSize();
    const std::uint32_t size = 22 + commentLength;
    // MakeRoom may move the end record to a new volume. In that case no central record shares its
    // disk, so the per-disk count is written as 0.
    if (storage.IsSegmented()) {
        storage.MakeRoom(size);
        m_info->m_thisDisk = storage.m_currentVolume;
        if (storage.m_currentVolume != m_volumeAfterHeaders)
            m_info->m_entriesOnDisk = 0;
    } else {
        m_info->m_thisDisk = 0;
    }
    // The layout matches what Load reads: signature at 0, disk numbers at 4 and 6, counts at 8 and
    // 10, size at 12, offset at 16 and comment length at 20.
    std::vector<std::uint8_t> rec(size);
    std::uint8_t* p = rec.data();
    pio::StoreU32LE(p, kEndSignature);
    pio::StoreU16LE(p + 4, m_info->m_thisDisk);
    pio::StoreU16LE(p + 6, m_info->m_startDisk);
    pio::StoreU16LE(p + 8, m_info->m_entriesOnDisk);
    pio::StoreU16LE(p + 10, m_info->m_totalEntries);
    pio::StoreU32LE(p + 12, m_info->m_size);
    pio::StoreU32LE(p + 16, m_info->m_offset);
    pio::StoreU16LE(p + 20, static_cast<std::uint16_t>(commentLength));
    if (commentLength)
        std::memcpy(p + 22, m_info->m_comment.GetBuffer(), commentLength);
    storage.WriteBytes(rec.data(), size, true);
}

// Turns the first volume of a split archive that holds everything into a
// plain archive: the segment signature goes, and unencrypted entries lose
// their data descriptors (sizes and CRC move into the local headers).
bool CZipCentralDir::ConvertToSingleVolume(bool inBuffer)
{
    CZipStorage& storage = *m_storage;
    std::uint8_t* bytes;
    std::uint64_t length;
    void* mapping = nullptr;
    CZipFile* file = nullptr;
    // The bytes come from the write buffer when nothing has reached the file yet; otherwise the
    // whole file is mapped shared and read-write. The method returns false, so that the caller
    // falls back, when the file is not a CZipFile, is closed, is shorter than 4 bytes, or cannot
    // be mapped.
    if (inBuffer) {
        bytes = storage.m_writeBuffer.GetBuffer();
        length = storage.m_bytesInWriteBuffer;
    } else {
        file = dynamic_cast<CZipFile*>(storage.m_file);
        if (!file || file->IsClosed())
            return false;
        length = file->GetLength();
        if (length < 4)
            return false;
        mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, file->GetOSHandle(), 0);
        if (mapping == MAP_FAILED)
            return false;
        bytes = static_cast<std::uint8_t*>(mapping);
    }
    // write is the compaction cursor. Each entry's span, from its local header to the next one's
    // (or to the end of the data), moves down to the cursor. Bytes in front of the first local
    // header, such as the segment signature, are not copied, so a first entry at offset 4 moves to
    // 0.
    std::uint64_t write = 0;
    for (size_t i = 0; i < m_headers.size(); ++i) {
        CZipFileHeader& header = *m_headers[i];
        const std::uint64_t start = header.m_localHeaderOffset;
        const std::uint64_t end = i + 1 < m_headers.size() ? m_headers[i + 1]->m_localHeaderOffset : length;
        std::uint64_t span = end - start;
        const bool drop = header.m_encryption != CZipFileHeader::kEncryptionStandard
            && (header.m_flags & CZipFileHeader::kFlagDescriptor);
        // The flags, CRC and both sizes are patched into the local header at offsets 6, 14, 18 and
        // 22. The 16 descriptor bytes at the end of the span are dropped: a 1000-byte span then
        // moves as 984 bytes.
        if (drop) {
            header.m_flags &= ~CZipFileHeader::kFlagDescriptor;
            header.m_localCompressedSize = header.m_compressedSize;
            header.m_localUncompressedSize = header.m_uncompressedSize;
            std::uint8_t* local = bytes + start;
            pio::StoreU16LE(local + 6, header.m_flags);
            pio::StoreU32LE(local + 14, header.m_crc);
            pio::StoreU32LE(local + 18, header.m_compressedSize);
            pio::StoreU32LE(local + 22, header.m_uncompressedSize);
            span -= 16;
        }
        // The ranges can overlap because write never passes start, so memmove is needed.
        std::memmove(bytes + write, bytes + start, span);
        header.m_localHeaderOffset = static_cast<std::uint32_t>(write);
        write += span;
    }
    if (m_headers.empty())
        write = 0;
    // The buffer case only shrinks the byte count. The file is unmapped before it is truncated to
    // the compacted length, and the storage's written count is set to match.
    if (inBuffer) {
        storage.m_bytesInWriteBuffer = static_cast<std::uint32_t>(write);
    } else {
        ::munmap(mapping, length);
        file->SetLength(write);
        file->SeekToEnd();
        storage.m_bytesWritten = static_cast<std::uint32_t>(write);
    }
    return true;
}

void CZipCentralDir::RemoveHeader(CZipFileHeader* header, std::uint16_t index)
{
    // A given header takes precedence; the index is used only when the header is null and in
    // range. A header not in the list leaves everything unchanged. The archive file is not
    // touched.
    if (!header && index < m_headers.size())
        header = m_headers[index].get();
    auto it = std::find_if(m_headers.begin(), m_headers.end(), [header](const auto& h) { return h.get() == header; });
    if (it == m_headers.end())
        return;
    if (m_current == header)
        m_current = nullptr;
    m_headers.erase(it);
}

void CZipCentralDir::RemoveLastHeader()
{
    if (m_headers.empty())
        return;
    // The last entry's data run from its local header to the end of the file, so cutting the file
    // there, plus any stub, removes them. The directory is then marked off disk so that Store
    // writes it again.
    const std::uint32_t offset = m_headers.back()->m_localHeaderOffset;
    if (m_current == m_headers.back().get())
        m_current = nullptr;
    m_headers.pop_back();
    m_storage->WriteOutBuffer();
    const std::uint64_t cut = static_cast<std::uint64_t>(offset) + m_storage->m_bytesBeforeZip;
    if (m_storage->m_file->GetLength() > cut)
        m_storage->m_file->SetLength(cut);
    m_storage->m_file->SeekToEnd();
    if (m_info)
        m_info->m_onDisk = false;
}
