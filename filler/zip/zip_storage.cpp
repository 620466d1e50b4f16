/*
 * Moves an archive's bytes between CZipArchive and either its own disk file or a caller's memory
 * file. Writes collect in a buffer of m_writeBufferSize bytes and go out when it fills, before a
 * seek and on close; reads come straight from the file. OpenPath or AttachMemory must come first
 * and CloseStorage last, and every method between shares m_file, the buffer counters and
 * m_currentVolume. A split archive is written as numbered volumes (.z01, .z02, ...) whose last one
 * is renamed to the archive's own name. It is read back by switching to the next volume whenever
 * one runs out.
 */
#include "filler/zip/zip_storage.h"

#include "filler/zip/zip_archive.h"
#include "filler/zip/zip_bytes.h"
#include "filler/zip/zip_exception.h"
#include "filler/zip/zip_platform.h"
#include "platform/io/byte_reader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Uses the current file's path, so for a split archive the error names the volume being read.
void CZipStorage::ThrowDamaged() const
{
    CZipException::Throw(CZipException::kDamaged, CurrentPath());
}

void CZipStorage::OpenPath(std::u16string_view path, int mode, int volumeSize)
{
    // Every field is reset because the same storage can be opened again after CloseStorage. In the
    // open modes the volume stays closed until LearnSegmentation sets it.
    m_currentVolume = kClosedVolume;
    m_writeBuffer.Allocate(m_writeBufferSize);
    m_file = &m_internalFile;
    m_bytesInWriteBuffer = 0;
    m_bytesWritten = 0;
    m_creatingSegmented = false;
    m_inMemory = false;
    m_readOnly = false;
    m_bytesBeforeZip = 0;
    m_segmentMode = kNotSegmented;
    m_extension = u"zip";
    m_path = path;
    constexpr unsigned kReadWrite = CZipAbstractFile::kRead | CZipAbstractFile::kWrite | CZipAbstractFile::kDenyWrite;
    switch (mode) {
    case CZipArchive::kCreate:
        m_currentVolume = 0;
        m_internalFile.Open(path, kReadWrite | CZipAbstractFile::kCreate, true);
        break;
    case CZipArchive::kCreateAppend:
        m_currentVolume = 0;
        m_internalFile.Open(path, kReadWrite | CZipAbstractFile::kNoTruncate, true);
        break;
    case CZipArchive::kCreateSegmented: {
        m_currentVolume = 0;
        m_creatingSegmented = true;
        // A size of -1 is refused with kSpanned; only split volumes of a fixed size are written.
        if (volumeSize == -1)
            CZipException::Throw(CZipException::kSpanned, path);
        m_segmentMode = kSplit;
        m_volumeSize = static_cast<std::uint32_t>(volumeSize);
        CZipPathComponent parts(path);
        // The extension is kept for the last volume, which RenameLastVolume gives the archive's
        // own name; a path without one keeps "zip".
        if (!parts.Extension().empty())
            m_extension = parts.Extension();
        // Opens the first volume, named .z01 by VolumeName(0, false). m_bytesWritten is still 0,
        // so the index stays 0. The four-byte signature then goes first into it as one piece.
        NextVolume(4);
        std::uint8_t signature[4];
        pio::StoreU32LE(signature, zipbytes::kDescriptorSignature);
        WriteBytes(signature, 4, true);
        break;
    }
    default:
        m_readOnly = mode == CZipArchive::kOpenReadOnly;
        m_internalFile.Open(path,
            (m_readOnly ? CZipAbstractFile::kRead | CZipAbstractFile::kDenyWrite : kReadWrite)
                | CZipAbstractFile::kNoTruncate,
            true);
        // Whether an opened archive is segmented is only known once LearnSegmentation has the disk
        // number. A non-zero volumeSize forces split; 0 lets a removable drive mean spanned.
        m_segmentMode = volumeSize != 0 ? kSplitIfSegmented : kDecideByDrive;
        break;
    }
}

void CZipStorage::AttachMemory(CZipAbstractFile& file, int mode)
{
    m_writeBuffer.Allocate(m_writeBufferSize);
    m_bytesInWriteBuffer = 0;
    m_bytesWritten = 0;
    m_creatingSegmented = false;
    m_file = &file;
    m_inMemory = true;
    m_readOnly = mode == CZipArchive::kOpenReadOnly;
    m_bytesBeforeZip = 0;
    m_extension = u"zip";
    m_path.clear();
    // In the open modes m_currentVolume is left as it was; LearnSegmentation sets it later.
    // kCreate empties the memory file, and kCreateAppend writes after what it holds.
    if (mode == CZipArchive::kCreate || mode == CZipArchive::kCreateAppend) {
        m_currentVolume = 0;
        m_segmentMode = kNotSegmented;
        if (mode == CZipArchive::kCreate)
            file.SetLength(0);
        else
            file.SeekToEnd();
    } else {
        file.SeekToBegin();
        m_segmentMode = kDecideByDrive;
    }
}

// After an exception nothing buffered is written and a failing Close is swallowed, so cleanup
// cannot throw again. Otherwise the buffer goes out, a split archive still being created gets its
// last volume renamed, and the disk file is flushed, then closed. Returns the final path for a
// disk file and an empty string for a memory one.
std::u16string CZipStorage::CloseStorage(bool afterException)
{
    std::u16string path;
    if (!afterException) {
        WriteOutBuffer();
        if (IsCreatingSegmented() && m_segmentMode == kSplit)
            path = RenameLastVolume();
    }
    if (m_file && !m_inMemory) {
        if (path.empty())
            path = m_file->GetFilePath();
        if (!m_file->IsClosed()) {
            if (afterException) {
                try {
                    m_file->Close();
                } catch (const CZipException&) {
                }
            } else {
                CommitToDisk();
                m_file->Close();
            }
        }
    }
    m_writeBuffer.Release();
    m_bytesInWriteBuffer = 0;
    m_bytesWritten = 0;
    m_creatingSegmented = false;
    m_currentVolume = kClosedVolume;
    m_segmentMode = kNotSegmented;
    m_file = nullptr;
    m_bytesBeforeZip = 0;
    m_inMemory = false;
    m_readOnly = false;
    return path;
}

int CZipStorage::GetSegmentMode() const
{
    // Only kSpanned and kSplit count as segmented; kDecideByDrive and kSplitIfSegmented are still
    // undecided and give 0.
    if (m_segmentMode != kSpanned && m_segmentMode != kSplit)
        return 0;
    return m_creatingSegmented ? 1 : -1;
}

void CZipStorage::WriteBytes(const void* bytes, std::uint32_t count, bool atOnce)
{
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    // Copies into the write buffer in pieces and writes it out each time it fills. The buffer is
    // allocated again if LearnSegmentation or FinishSegmented released it.
    auto buffer = [this](const std::uint8_t* data, std::uint32_t n) {
        while (n > 0) {
            if (m_writeBuffer.GetSize() == 0)
                m_writeBuffer.Allocate(m_writeBufferSize);
            const std::uint32_t room = m_writeBuffer.GetSize() - m_bytesInWriteBuffer;
            const std::uint32_t piece = std::min(room, n);
            std::memcpy(m_writeBuffer.GetBuffer() + m_bytesInWriteBuffer, data, piece);
            m_bytesInWriteBuffer += piece;
            data += piece;
            n -= piece;
            if (m_bytesInWriteBuffer == m_writeBuffer.GetSize())
                WriteOutBuffer();
        }
    };
    if (!IsSegmented()) {
        buffer(in, count);
        return;
    }
    // MakeRoom guarantees at least the asked bytes in the current volume, starting a new one if
    // needed. With atOnce it asks for the whole count, so the loop runs once and the record never
    // straddles volumes; otherwise it asks for 1 and fills each volume to its end. With 65536-byte
    // volumes and 65000 used, 1000 bytes written atOnce go whole into the next volume; without
    // atOnce, 536 go here and 464 into the next.
    while (count > 0) {
        const std::uint32_t free = MakeRoom(atOnce ? count : 1);
        const std::uint32_t piece = std::min(free, count);
        buffer(in, piece);
        in += piece;
        count -= piece;
        if (atOnce)
            break;
    }
}

void CZipStorage::WriteOutBuffer()
{
    if (m_bytesInWriteBuffer == 0)
        return;
    const std::uint32_t n = m_bytesInWriteBuffer;
    m_file->Write(m_writeBuffer.GetBuffer(), n);
    // m_bytesWritten counts only what is already in the current volume; FreeInVolume subtracts it.
    if (IsSegmented())
        m_bytesWritten += n;
    m_bytesInWriteBuffer = 0;
}

void CZipStorage::CommitToDisk()
{
    // Only a writable disk file is flushed; an existing split archive is opened read-only.
    if (m_inMemory || m_readOnly || IsExistingSegmented() || !m_file || m_file->IsClosed())
        return;
    m_file->Flush();
}

std::uint32_t CZipStorage::Read(void* buffer, std::uint32_t count, bool atOnce)
{
    if (count == 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t got = m_file->Read(out, count);
    int changes = 0;
    // An empty read means this volume is exhausted, so reading moves on to the next one, up to the
    // last (m_volumeSize), with at most 9999 switches. A file that is not segmented has nothing
    // further, so the archive is damaged.
    while (got == 0) {
        if (!IsSegmented() || ++changes > 9999 || m_currentVolume >= m_volumeSize)
            ThrowDamaged();
        SwitchToVolume(static_cast<std::uint16_t>(m_currentVolume + 1));
        got = m_file->Read(out, count);
    }
    if (got == count)
        return got;
    // With atOnce a short read is an error. Otherwise the rest is taken from the following
    // volumes: 100 bytes with 30 left here read 30 from this volume and 70 from the next.
    if (!atOnce && IsSegmented()) {
        while (got < count && m_currentVolume < m_volumeSize) {
            SwitchToVolume(static_cast<std::uint16_t>(m_currentVolume + 1));
            const std::uint32_t more = m_file->Read(out + got, count - got);
            if (more == 0)
                break;
            got += more;
        }
    }
    if (got < count)
        ThrowDamaged();
    return got;
}

void CZipStorage::SeekTo(std::uint64_t offset, int origin)
{
    // Buffered bytes go out first so that the length checked below and the file position include
    // them.
    WriteOutBuffer();
    const std::uint64_t length = m_file->GetLength();
    if (origin == kSeekFromStart) {
        // Offsets from the start are archive offsets; on the first volume the bytes in front of
        // the archive are skipped.
        if (m_currentVolume == 0)
            offset += m_bytesBeforeZip;
        if (offset > length)
            ThrowDamaged();
        m_file->SeekSigned(offset, true);
    } else {
        if (offset > length)
            ThrowDamaged();
        m_file->SeekSigned(offset, false);
    }
}

std::uint64_t CZipStorage::FindSignatureBackwards(std::uint32_t signature, std::uint64_t maxDepth)
{
    // Searches only [position - maxDepth, position) and returns the offset of the last match that
    // ends at or before the current position, or kNotFound. Reading the blocks moves the file
    // position.
    const std::uint64_t start = m_file->GetPosition();
    const std::uint64_t depth = std::min(maxDepth, start);
    const std::uint64_t floor = start - depth;
    std::uint8_t sig[4];
    pio::StoreU32LE(sig, signature);
    const std::uint32_t blockSize = static_cast<std::uint32_t>(std::max(m_searchBufferSize, 4));
    // Each block carries the first three bytes of the block after it, so that
    // a signature across a block boundary is found.
    std::vector<std::uint8_t> block(blockSize + 3);
    std::uint32_t carry = 0;
    std::uint64_t end = start;
    while (end > floor) {
        const std::uint32_t size = static_cast<std::uint32_t>(std::min<std::uint64_t>(blockSize, end - floor));
        const std::uint64_t begin = end - size;
        // The first bytes of the block read last follow the new block in the file, so they go just
        // behind where it will be read.
        if (carry)
            std::memmove(block.data() + size, block.data(), carry);
        m_file->Seek(static_cast<std::int64_t>(begin), CZipAbstractFile::kBegin);
        if (m_file->Read(block.data(), size) != size)
            ThrowDamaged();
        const std::uint32_t total = size + carry;
        // Scans from the end backwards so the match nearest the start position wins; a candidate
        // begins at i - 4.
        for (std::uint32_t i = total; i >= 4; --i) {
            const std::uint8_t* p = block.data() + i - 4;
            if (p[0] == sig[0] && p[1] == sig[1] && p[2] == sig[2] && p[3] == sig[3])
                return begin + i - 4;
        }
        carry = std::min<std::uint32_t>(3, size);
        end = begin;
    }
    return kNotFound;
}

void CZipStorage::LearnSegmentation(std::uint16_t diskNumber)
{
    // diskNumber becomes both the current volume and, for a split archive, m_volumeSize, the index
    // of the last volume. That volume carries the archive's own extension (see VolumeName).
    m_currentVolume = diskNumber;
    if (diskNumber == 0) {
        m_segmentMode = kNotSegmented;
        return;
    }
    if (m_inMemory)
        ThrowDamaged(); // a memory archive cannot have further volumes
    // Only kDecideByDrive asks whether the drive is removable; any other mode means split. Spanned
    // archives are then refused.
    if (m_segmentMode == kDecideByDrive)
        m_segmentMode = CZipOs::IsRemovableDrive(m_path) ? kSpanned : kSplit;
    else
        m_segmentMode = kSplit;
    if (m_segmentMode == kSpanned)
        CZipException::Throw(CZipException::kSpanned, CurrentPath());
    m_volumeSize = diskNumber;
    CZipPathComponent parts(CurrentPath());
    m_extension = parts.Extension();
    // Reading a split archive writes nothing, so the buffer is given back.
    m_writeBuffer.Release();
}

std::u16string CZipStorage::VolumeName(std::uint16_t volume, bool last) const
{
    CZipPathComponent parts(m_path);
    if (last) {
        parts.ReplaceExtension(m_extension);
    } else {
        char ext[16];
        const unsigned number = static_cast<unsigned>(volume) + 1;
        // Indices are 0-based and names 1-based: index 0 gives "z01", 98 gives "z99", and 99 gives
        // "z100", because %.2u pads only to two digits.
        if (volume < 99)
            std::snprintf(ext, sizeof ext, "z%.2u", number);
        else
            std::snprintf(ext, sizeof ext, "z%u", number);
        parts.ReplaceExtension(zippath::FromNative(ext));
    }
    return parts.FullPath();
}

void CZipStorage::SwitchToVolume(std::uint16_t volume)
{
    // Asking for the current volume does nothing, so callers need not check first.
    if (volume == m_currentVolume || !IsSegmented())
        return;
    if (IsExistingSegmented() && volume > m_volumeSize)
        ThrowDamaged();
    m_currentVolume = volume;
    const std::u16string name = VolumeName(volume, volume == m_volumeSize);
    m_file->Close();
    m_internalFile.Open(name, 0x41 | CZipAbstractFile::kDenyWrite, true);
}

std::uint32_t CZipStorage::FreeInVolume() const
{
    // Computed signed and clamped, so a volume with no room left gives 0 rather than a wrapped
    // value.
    const std::int64_t free = static_cast<std::int64_t>(m_volumeFree) - m_bytesWritten - m_bytesInWriteBuffer;
    return free > 0 ? static_cast<std::uint32_t>(free) : 0;
}

std::uint32_t CZipStorage::MakeRoom(std::uint32_t bytes)
{
    // This loops because NextVolume resets the room only to m_volumeSize, which may still be too
    // small. The next pass then finds the new volume empty and enlarges its room: a 100000-byte
    // record with 65536-byte volumes gets a volume of 100000 bytes.
    while (FreeInVolume() < bytes) {
        if (m_bytesWritten == 0 && m_bytesInWriteBuffer == 0)
            m_volumeFree = bytes; // a record larger than a volume goes whole into an empty one
        else
            NextVolume(bytes);
    }
    return FreeInVolume();
}

void CZipStorage::NextVolume(std::uint32_t)
{
    WriteOutBuffer();
    // A volume that got no bytes is reused under the same index, so the first call from OpenPath
    // opens volume 0. The limit keeps indices below kClosedVolume.
    if (m_bytesWritten > 0) {
        if (m_currentVolume + 1 >= 65535)
            CZipException::Throw(CZipException::kTooManyVolumes, CurrentPath());
        ++m_currentVolume;
        m_bytesWritten = 0;
    }
    const std::u16string name = VolumeName(m_currentVolume, false);
    if (!m_file->IsClosed()) {
        m_file->Flush();
        m_file->Close();
    }
    m_volumeFree = m_volumeSize;
    m_internalFile.Open(name, 0x23 | CZipAbstractFile::kDenyWrite, true);
}

std::u16string CZipStorage::RenameLastVolume()
{
    // The last volume was written under a .zNN name like the others, because a volume's number is
    // fixed before anyone knows it will be the last.
    const std::u16string finalName = VolumeName(m_currentVolume, true);
    const std::u16string current = m_file->GetFilePath();
    if (!m_file->IsClosed()) {
        m_file->Flush();
        m_file->Close();
    }
    // rename() replaces an existing file of the final name in one step.
    CZipOs::MovePath(current, finalName, true);
    return finalName;
}

void CZipStorage::FinishSegmented()
{
    std::u16string path;
    // With more than one volume, the archive just written becomes an existing split archive whose
    // last index is m_currentVolume, and only then is m_readOnly set. With only volume 0 it
    // becomes an ordinary archive.
    if (m_segmentMode == kSplit) {
        path = RenameLastVolume();
    } else {
        path = m_file->GetFilePath();
        m_file->Close();
    }
    m_creatingSegmented = false;
    if (m_currentVolume != 0)
        m_volumeSize = m_currentVolume;
    else
        m_segmentMode = kNotSegmented;
    m_bytesWritten = 0;
    const unsigned flags = (IsSegmented() ? 0x41u : 0x43u) | CZipAbstractFile::kDenyWrite;
    m_internalFile.Open(path, flags, true);
    if (IsSegmented()) {
        m_readOnly = true;
        m_writeBuffer.Release();
    }
}

std::uint64_t CZipStorage::GetLogicalPosition() const
{
    std::uint64_t position = m_file->GetPosition() + m_bytesInWriteBuffer;
    // m_bytesBeforeZip applies only on volume 0, the same as in SeekTo.
    if (m_currentVolume == 0)
        position -= m_bytesBeforeZip;
    return position;
}
