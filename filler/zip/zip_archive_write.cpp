// The writing side of CZipArchive: adding entries, copying them between
// archives and removing them.
#include "filler/zip/zip_archive.h"

#include <algorithm>
#include <cstdio>

namespace {

// Sets the archive's password aside for the lifetime of the guard.
class PasswordAside {
public:
    // Binds the guard to the archive's password buffer; nothing changes until SetAside is called,
    // and the guard must not outlive that buffer.
    explicit PasswordAside(CZipAutoBuffer& password)
        : m_password(password)
    {
    }
    // Restoring in the destructor puts the password back on every return and exception path out of
    // AddEntry.
    ~PasswordAside() { Restore(); }
    void SetAside()
    {
        // The flag makes a second SetAside a no-op, so the saved password is never overwritten by
        // the empty buffer left behind.
        if (!m_active) {
            m_saved = std::move(m_password);
            // The defaulted move leaves the source's length unchanged while its data pointer
            // becomes null, so assigning a fresh buffer gives a consistent empty password of size
            // 0.
            m_password = CZipAutoBuffer();
            m_active = true;
        }
    }
    void Restore()
    {
        // Acting only while set aside lets AddEntry call Restore explicitly before retrying and
        // the destructor run afterwards without wiping the password.
        if (m_active) {
            m_password = std::move(m_saved);
            m_active = false;
        }
    }

private:
    CZipAutoBuffer& m_password;
    CZipAutoBuffer m_saved;
    bool m_active = false;
};

} // namespace

// Returns false without side effects when the archive is closed, read-only or full, or when an
// entry is already being written; otherwise it fills in the template, adds its header and leaves
// the archive in kEntryWriting until FinishNewEntry.
bool CZipArchive::StartNewEntry(CZipFileHeader& templ, int level, std::u16string_view diskPath, ZipIndex replaceIndex)
{
    if (IsClosed() || m_openState != kNoEntry || IsReadOnly())
        return false;
    if (m_centralDir.IsFull())
        return false;
    // With a disk path, attributes and modification time come from that file; a missing time falls
    // back to the current time, but unreadable attributes refuse the entry.
    if (!diskPath.empty()) {
        std::uint32_t attributes;
        if (!CZipOs::ReadAttributes(diskPath, attributes))
            return false;
        std::time_t time;
        if (!CZipOs::ReadModTime(diskPath, time))
            time = std::time(nullptr);
        templ.SetModTime(time);
        templ.SetSystemCompatibility(m_hostSystem);
        templ.SetAttributes(attributes);
    } else {
        templ.SetSystemCompatibility(m_hostSystem);
        // Without a disk path the template's own date is kept unless both date and time are still
        // zero.
        if (templ.m_date == 0 && templ.m_time == 0)
            templ.SetModTime(std::time(nullptr));
    }
    std::u16string name = templ.GetEntryName();
    const bool folder = templ.IsFolderEntry();
    // Folder names always end in a separator, so "docs" becomes "docs/".
    if (folder && !zippath::EndsWithSeparator(name))
        name += u'/';
    if (name.empty()) {
        char text[32];
        // An empty name is numbered after the current entry count, so with two entries already
        // present it becomes "file2".
        std::snprintf(text, sizeof text, "file%u", static_cast<unsigned>(m_centralDir.Count()));
        name = zippath::FromNative(text);
    }
    templ.SetName(name);
    // Any level outside -1..9 falls back to -1.
    if (level < -1 || level > 9)
        level = -1;
    if (WillEncrypt()) {
        templ.m_encryption = static_cast<std::uint8_t>(m_encryptionMethod);
        MakeCryptograph(m_encryptionMethod);
    } else {
        templ.m_encryption = CZipFileHeader::kEncryptionNone;
        m_cryptograph.reset();
    }
    // Level 0 and folders are stored with method 0, whatever the archive's compression method is.
    templ.m_method = (level == 0 || folder) ? 0 : m_compressionMethod;
    MakeCompressor(templ.m_method);

    CZipFileHeader* header = m_centralDir.AddEntryHeader(templ, replaceIndex, level, false);
    try {
        MarkEntryStart(*header);
        header->WriteLocalRecord(m_storage);
        // The check runs after the local record is written, so an entry whose local record ends
        // past 0xFFFFFFFF is refused with kLimitExceeded.
        if (m_storage.GetLogicalPosition() > 0xFFFFFFFFull)
            CZipException::Throw(CZipException::kLimitExceeded, CurrentPath());
        if (m_cryptograph)
            m_cryptograph->StartEncoding(m_password, *header, m_storage);
        m_compressor->StartCompression(level, header, m_cryptograph.get());
    } catch (...) {
        m_cryptograph.reset();
        DropUnfinishedEntry(header);
        throw;
    }
    m_openState = kEntryWriting;
    return true;
}

void CZipArchive::MarkEntryStart(CZipFileHeader& header)
{
    // Where the local record will go, in case writing it fails.
    const std::uint64_t position = m_storage.GetLogicalPosition();
    // Positions beyond 32 bits are clamped to 0xFFFFFFFF instead of wrapping to a small offset.
    header.m_localHeaderOffset = static_cast<std::uint32_t>(std::min<std::uint64_t>(position, 0xFFFFFFFFull));
}

void CZipArchive::DropUnfinishedEntry(CZipFileHeader* header)
{
    // The current-entry pointer is cleared in every case, even when the header itself has to stay.
    m_centralDir.m_current = nullptr;
    // A segmented archive cannot take back what it wrote.
    if (!header || m_storage.IsSegmented() || m_centralDir.Count() == 0
        || m_centralDir.At(static_cast<ZipIndex>(m_centralDir.Count() - 1)) != header)
        return;
    try {
        // Bytes of the dropped entry still waiting in the write buffer are discarded before the
        // header is removed; if that removal throws a CZipException, the header is at least taken
        // out of the directory.
        m_storage.m_bytesInWriteBuffer = 0;
        m_centralDir.RemoveLastHeader();
    } catch (const CZipException&) {
        m_centralDir.RemoveHeader(header, kNoIndex);
    }
}

bool CZipArchive::WriteNewEntry(const void* buffer, std::uint32_t count)
{
    if (m_openState != kEntryWriting)
        return false;
    // Data goes through the compressor, which was given the cryptograph at StartNewEntry, so
    // encryption happens on its output.
    m_compressor->PushData(buffer, count);
    return true;
}

bool CZipArchive::FinishNewEntry(bool afterException)
{
    if (m_openState != kEntryWriting)
        return false;
    if (afterException) {
        m_compressor->EndCompression(true);
        // The unfinished entry goes, so that a directory written after the
        // exception lists only whole entries.
        DropUnfinishedEntry(m_centralDir.m_current);
    } else {
        // The compressor is ended first so that its last output is written before the cryptograph
        // ends, and FinishEntryHeader runs only after all of the entry's bytes are out.
        m_compressor->EndCompression(false);
        if (m_cryptograph)
            m_cryptograph->EndEncoding(*m_centralDir.m_current, m_storage);
        m_centralDir.FinishEntryHeader();
    }
    // Both paths return to kNoEntry and drop the cryptograph, so a new entry can be started even
    // after a failed one.
    m_openState = kNoEntry;
    m_cryptograph.reset();
    return true;
}

bool CZipArchive::AddEntryFromFile(
    std::u16string_view path, std::u16string_view nameInArchive, int level, int smartLevel, std::uint32_t bufferSize)
{
    CZipAddRequest request;
    request.m_path = path;
    request.m_nameInArchive = nameInArchive;
    request.m_level = level;
    request.m_smartLevel = smartLevel;
    request.m_bufferSize = bufferSize;
    return AddEntry(std::move(request));
}

bool CZipArchive::AddEntryFromMemory(CZipMemFile& file, std::u16string_view nameInArchive, int level, int smartLevel,
    std::uint32_t bufferSize, std::time_t time)
{
    CZipAddRequest request;
    request.m_sourceFile = &file;
    request.m_nameInArchive = nameInArchive;
    request.m_level = level;
    request.m_smartLevel = smartLevel;
    request.m_bufferSize = bufferSize;
    // A time of -1 means the current time; see AddEntry.
    request.m_time = time;
    return AddEntry(std::move(request));
}

bool CZipArchive::AddEntry(CZipAddRequest request)
{
    // A zero work buffer size or a zero read buffer size is refused before anything is touched.
    if (m_workBufferSize == 0 || request.m_bufferSize == 0)
        return false;
    if (IsClosed() || m_openState != kNoEntry || IsReadOnly())
        return false;
    std::u16string path;
    if (request.m_sourceFile) {
        path = request.m_sourceFile->GetFilePath();
    } else {
        path = request.m_path;
        // Trailing separators are stripped, so "dir/" becomes "dir", and a path made only of
        // separators ends up empty and is refused.
        zippath::RemoveTrailingSeparators(path);
        if (path.empty())
            return false;
    }
    std::uint32_t attributes;
    std::time_t time;
    if (request.m_sourceFile) {
        attributes = CZipOs::DefaultAttributes();
        time = request.m_time != -1 ? request.m_time : std::time(nullptr);
    } else {
        if (!CZipOs::ReadAttributes(path, attributes))
            return false;
        if (!CZipOs::ReadModTime(path, time))
            time = std::time(nullptr);
    }
    // Folder or file is decided by the directory bit of the attributes, not by the name.
    const bool folder = CZipOs::HasDirectoryBit(attributes);
    CZipFileHeader templ;
    templ.SetSystemCompatibility(m_hostSystem);
    templ.SetAttributes(attributes);
    templ.SetName(!request.m_nameInArchive.empty()
            ? request.m_nameInArchive
            : MakeEntryName(path, request.m_fullPath, folder ? kNameDirectory : kNameFile));
    templ.SetModTime(time);

    // The guard is created before any branch, so a password set aside below is restored on every
    // exit, including exceptions.
    PasswordAside passwordAside(m_password);
    const std::u16string name = templ.GetEntryName();
    if (folder) {
        CZipProgressCallback* callback = GetProgressHandler(CZipProgressCallback::kAdd);
        if (callback) {
            callback->Init(name, path);
            callback->SetTotal(0);
        }
        // With kSmartPlainFolder the folder entry is written without a password.
        if (request.m_smartLevel & kSmartPlainFolder)
            passwordAside.SetAside();
        const bool started = StartNewEntry(templ, 0);
        if (started)
            FinishNewEntry(false);
        if (callback)
            callback->End();
        return started;
    }

    const int smart = request.m_smartLevel;
    int level = request.m_level;
    const bool compress = level != 0;
    // The efficiency check and store-small only matter when compressing; plain-empty only matters
    // when the entry would be encrypted.
    bool check = (smart & kSmartCheckEfficiency) && compress;
    const bool storeSmall = (smart & kSmartStoreSmall) && compress;
    const bool plainEmpty = (smart & kSmartPlainEmpty) && WillEncrypt();
    // A segmented archive cannot take back an entry, so a compression trial there is made in a
    // temporary archive instead.
    bool detour = check && m_storage.IsSegmented();
    std::uint64_t size = 0;
    bool sizeKnown = false;
    // The size is read only when one of these options needs it; if it cannot be read, the check
    // and the detour are both dropped.
    if (storeSmall || plainEmpty || detour) {
        if (request.m_sourceFile) {
            size = request.m_sourceFile->GetLength();
            sizeKnown = true;
        } else if (CZipOs::QueryFileSize(path, size)) {
            sizeKnown = true;
        } else {
            check = false;
            detour = false;
        }
        if (sizeKnown) {
            if (plainEmpty && size == 0)
                passwordAside.SetAside();
            // Files under 5 bytes are stored, so a 4-byte file gets level 0.
            if (storeSmall && size < 5)
                level = 0;
        }
    }
    if (detour)
        return AddThroughTemporary(request, size, check);

    CZipFile diskFile;
    CZipAbstractFile* source = request.m_sourceFile;
    if (source) {
        // A memory source is rewound, so a retry of the same request reads it from the start
        // again.
        source->SeekToBegin();
    } else {
        if (!diskFile.Open(path, CZipAbstractFile::kRead | CZipAbstractFile::kDenyNone, false))
            return false;
        source = &diskFile;
    }
    if (!StartNewEntry(templ, level))
        return false;
    // kSmartStoredAgain marks the stored retry, which is reported to the kAddStore handler.
    const int callbackType = smart == kSmartStoredAgain ? CZipProgressCallback::kAddStore : CZipProgressCallback::kAdd;
    CZipProgressCallback* callback = GetProgressHandler(callbackType);
    if (callback) {
        callback->Init(name, path);
        callback->SetTotal(sizeKnown ? size : source->GetLength());
    }
    CZipAutoBuffer buffer(request.m_bufferSize);
    for (;;) {
        const std::uint32_t n = source->Read(buffer.GetBuffer(), request.m_bufferSize);
        WriteNewEntry(buffer.GetBuffer(), n);
        // A short read marks the end; a file that is an exact multiple of the buffer ends with a
        // zero-byte read, so an 8192-byte file with a 4096-byte buffer reads 4096, 4096 and 0.
        const bool exhausted = n < request.m_bufferSize;
        if (callback && !callback->Request(n)) {
            callback->End();
            // When data remain unread, the entry is closed as after an exception; a segmented
            // archive then reports kAborted, other archives kAbortedSafely.
            if (!exhausted) {
                FinishNewEntry(true);
                if (m_storage.IsSegmented())
                    CZipException::Throw(CZipException::kAborted, CurrentPath());
                RemoveLastEntry(true);
                CZipException::Throw(CZipException::kAbortedSafely, CurrentPath());
            }
            // If everything was already read, the entry is completed and kept; failure while
            // finishing it turns the cancel into kAborted.
            try {
                FinishNewEntry(false);
            } catch (const CZipException&) {
                CZipException::Throw(CZipException::kAborted, CurrentPath());
            }
            CZipException::Throw(CZipException::kAbortedSafely, CurrentPath());
        }
        if (exhausted)
            break;
    }
    FinishNewEntry(false);
    if (callback) {
        // The entry is already complete here, so a cancel from RequestLast keeps it and reports
        // kAbortedSafely.
        const bool go = callback->RequestLast();
        callback->End();
        if (!go)
            CZipException::Throw(CZipException::kAbortedSafely, CurrentPath());
    }
    if (check) {
        diskFile.Close();
        buffer.Release();
        // The source file and buffer are released first. RemoveLastEntry(false) removes the entry
        // only when compression did not pay off; the request is then re-added stored.
        // kSmartStoredAgain clears the other smart flags, so the retry cannot recurse again.
        if (RemoveLastEntry(false)) {
            request.m_level = 0;
            request.m_smartLevel = kSmartStoredAgain;
            // The password is restored before the retry so that the retry's own guard sees the
            // real password.
            passwordAside.Restore();
            return AddEntry(std::move(request));
        }
    }
    return true;
}

bool CZipArchive::AddThroughTemporary(const CZipAddRequest& request, std::uint64_t size, bool check)
{
    // The trial runs in memory only for efficiency checks with kSmartTempInMemory; otherwise a
    // temporary file is used, named with the expected size.
    const bool inMemory = check && (request.m_smartLevel & kSmartTempInMemory);
    std::u16string tempPath;
    if (!inMemory) {
        tempPath = CZipOs::MakeTempFileName(m_tempFolder, size);
        if (tempPath.empty()) {
            // No room for the detour: add directly, without the check.
            CZipAddRequest direct = request;
            // Clearing the check also disables the detour, so this direct add cannot come back
            // here.
            direct.m_smartLevel &= ~kSmartCheckEfficiency;
            return AddEntry(std::move(direct));
        }
    }
    CZipMemFile memory;
    CZipArchive temporary;
    // Cleanup closes the temporary archive, deletes its file and frees the work buffer on both the
    // success and the failure path.
    auto cleanup = [&](bool failed) {
        temporary.Close(failed ? kCloseAfterException : kCloseNormal);
        if (!tempPath.empty())
            CZipOs::DeletePath(tempPath, false);
        m_workBuffer.Release();
    };
    try {
        if (inMemory)
            temporary.OpenMemory(memory, kCreate);
        else
            temporary.Open(tempPath, kCreate);
        // The temporary archive takes this archive's root path, password, encryption method and
        // host system, so its entry matches what a direct add would produce.
        temporary.m_rootPath = m_rootPath;
        temporary.m_password = m_password;
        temporary.m_encryptionMethod = m_encryptionMethod;
        temporary.m_hostSystem = m_hostSystem;
        if (CZipProgressCallback* callback = GetProgressHandler(CZipProgressCallback::kAdd))
            temporary.SetProgressHandler(callback, CZipProgressCallback::kAdd);
        CZipAddRequest inner = request;
        // The inner add runs with no smart options and no replace index, so it neither recurses
        // nor touches entries that exist only here.
        inner.m_smartLevel = 0;
        inner.m_replaceIndex = kNoIndex;
        bool result = temporary.AddEntry(inner);
        if (result) {
            // Index 0 is the only entry in the temporary archive; if compressing it did not pay
            // off, the source is added again stored.
            if (check && !temporary.m_centralDir.At(0)->IsWorthCompressing()) {
                CZipAddRequest stored = request;
                stored.m_level = 0;
                stored.m_smartLevel = kSmartStoredAgain;
                result = AddEntry(stored);
            } else {
                // Flushing first lets CopyEntryFrom read every byte of the compressed entry from
                // the temporary storage; the system compatibility is kept as written.
                temporary.m_storage.WriteOutBuffer();
                m_workBuffer.Allocate(m_workBufferSize);
                result = CopyEntryFrom(
                    temporary, 0, {}, kNoIndex, true, GetProgressHandler(CZipProgressCallback::kAddTemp));
            }
        }
        cleanup(!result);
        return result;
    } catch (...) {
        cleanup(true);
        throw;
    }
}

bool CZipArchive::CopyEntryFrom(CZipArchive& source, ZipIndex index, std::u16string_view newName, ZipIndex replaceIndex,
    bool keepSystem, CZipProgressCallback* callback)
{
    // Copying from the archive itself is refused, as is copying while either archive has an entry
    // open, to a read-only or full archive, or from an invalid index.
    if (&source == this || IsClosed() || source.IsClosed() || m_openState != kNoEntry || source.m_openState != kNoEntry)
        return false;
    if (IsReadOnly() || !source.m_centralDir.HasIndex(index) || m_centralDir.IsFull())
        return false;
    // The source header is copied by opening and closing the entry, and the data are reopened
    // later in CopyEntryData.
    source.m_centralDir.OpenEntry(index);
    CZipFileHeader templ(*source.m_centralDir.m_current);
    source.m_centralDir.EndEntry();
    if (!keepSystem && templ.GetSystemCompatibility() != m_hostSystem) {
        // Attributes are read before the system is changed and then set again, so they are
        // reinterpreted under this archive's system.
        const std::uint32_t attributes = templ.GetAttributes();
        templ.SetSystemCompatibility(m_hostSystem);
        templ.SetAttributes(attributes);
    }
    if (!newName.empty())
        templ.SetName(newName);
    // Only plain source entries are encrypted on the way; entries that are already encrypted are
    // copied byte for byte.
    const bool encryptOnTheWay = !templ.IsEncrypted() && WillEncrypt();
    if (encryptOnTheWay) {
        templ.m_encryption = static_cast<std::uint8_t>(m_encryptionMethod);
        MakeCryptograph(m_encryptionMethod);
    } else {
        m_cryptograph.reset();
    }
    CZipFileHeader* header = m_centralDir.AddEntryHeader(templ, replaceIndex, templ.LevelFromFlags(), true);
    try {
        MarkEntryStart(*header);
        CopyEntryData(source, index, templ, header, encryptOnTheWay, callback);
    } catch (...) {
        // CopyEntryData may throw while the source entry is still open, so it is closed here
        // before the header is dropped.
        if (source.m_centralDir.m_current)
            source.m_centralDir.EndEntry();
        m_cryptograph.reset();
        DropUnfinishedEntry(header);
        throw;
    }
    // The compressed bytes were copied as they are, without a compressor, so the entry is finished
    // by clearing the current pointer rather than by FinishNewEntry.
    m_centralDir.m_current = nullptr;
    m_cryptograph.reset();
    return true;
}

void CZipArchive::CopyEntryData(CZipArchive& source, ZipIndex index, const CZipFileHeader& templ,
    CZipFileHeader* headerPointer, bool encryptOnTheWay, CZipProgressCallback* callback)
{
    CZipFileHeader* header = headerPointer;
    header->WriteLocalRecord(m_storage);
    if (encryptOnTheWay)
        m_cryptograph->StartEncoding(m_password, *header, m_storage);

    // The source's data follow its local header.
    source.m_centralDir.OpenEntry(index);
    // The copy moves exactly the compressed size; for example, 150000 bytes with a 65536-byte
    // buffer are read as 65536, 65536 and 18928.
    std::uint32_t left = templ.m_compressedSize;
    // The work buffer is allocated lazily, with 65536 bytes when no size was configured.
    if (m_workBuffer.GetSize() == 0)
        m_workBuffer.Allocate(m_workBufferSize ? m_workBufferSize : 65536);
    if (callback) {
        callback->Init(templ.GetEntryName(), {});
        callback->SetTotal(left);
    }
    while (left > 0) {
        const std::uint32_t piece = std::min(left, m_workBuffer.GetSize());
        const std::uint32_t n = source.m_storage.Read(m_workBuffer.GetBuffer(), piece, false);
        // A source that ends early stops the loop; the bytes still missing raise kDamaged once the
        // source entry and callbacks are closed.
        if (n == 0)
            break;
        if (encryptOnTheWay)
            m_cryptograph->EncryptBytes(m_workBuffer.GetBuffer(), n);
        m_storage.WriteBytes(m_workBuffer.GetBuffer(), n, false);
        left -= n;
        if (callback && !callback->Request(n)) {
            callback->End();
            source.m_centralDir.EndEntry();
            // A cancel here is only kAborted, since partial data have already been written to this
            // archive.
            CZipException::Throw(CZipException::kAborted, CurrentPath());
        }
    }
    source.m_centralDir.EndEntry();
    if (callback) {
        callback->RequestLast();
        callback->End();
    }
    if (left > 0)
        CZipException::Throw(CZipException::kDamaged, CurrentPath());
    // The descriptor is written after the data and the buffer is flushed, so the copied entry is
    // complete on storage.
    header->WriteDescriptor(m_storage);
    m_storage.WriteOutBuffer();
}

bool CZipArchive::RemoveLastEntry(bool removeAnyway)
{
    if (IsClosed() || m_openState != kNoEntry || m_centralDir.Count() == 0)
        return false;
    const CZipFileHeader* last = m_centralDir.At(static_cast<ZipIndex>(m_centralDir.Count() - 1));
    // Without removeAnyway, only an entry that was not worth compressing is removed; the return
    // value tells whether anything was removed.
    if (!removeAnyway && last->IsWorthCompressing())
        return false;
    m_centralDir.RemoveLastHeader();
    return true;
}

bool CZipArchive::RemoveEntryAt(ZipIndex index)
{
    return RemoveEntries({index});
}

bool CZipArchive::RemoveEntries(std::vector<ZipIndex> indexes)
{
    if (IsClosed() || m_storage.IsSegmented() || m_openState != kNoEntry || IsReadOnly() || m_centralDir.Count() == 0)
        return false;
    if (indexes.empty())
        return true;
    // Indexes are sorted and deduplicated, so {5, 2, 5} becomes {2, 5}.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    const ZipIndex count = m_centralDir.Count();
    // A single invalid index refuses the whole call before anything changes.
    for (ZipIndex index : indexes)
        if (!m_centralDir.HasIndex(index))
            return false;
    CZipAbstractFile& file = *m_storage.m_file;
    const std::uint64_t before = m_storage.m_bytesBeforeZip;

    // After deduplication, a count equal to the number of entries means every entry goes, and the
    // file is cut back to the bytes that precede the archive.
    if (indexes.size() == count) {
        CZipProgressCallback* callback = GetProgressHandler(CZipProgressCallback::kDeleteMove);
        if (callback) {
            callback->Init({}, {});
            callback->SetTotal(count);
        }
        m_centralDir.TakeOffDisk();
        file.SetLength(before);
        m_centralDir.RemoveAllHeaders();
        if (callback)
            callback->End();
        return true;
    }

    struct Item {
        CZipFileHeader* header;
        std::uint32_t offset;
        bool remove;
    };
    std::vector<Item> items;
    CZipProgressCallback* collect = GetProgressHandler(CZipProgressCallback::kDeleteCollect);
    if (collect) {
        collect->Init({}, {});
        collect->SetTotal(count);
    }
    size_t next = 0;
    // Collection starts at the first removed index; entries before it keep their offsets and are
    // never moved.
    for (ZipIndex i = indexes.front(); i < count; ++i) {
        const bool remove = next < indexes.size() && indexes[next] == i;
        if (remove)
            ++next;
        CZipFileHeader* header = m_centralDir.At(i);
        items.push_back({header, header->m_localHeaderOffset, remove});
        if (collect && !collect->Request(1)) {
            collect->End();
            CZipException::Throw(CZipException::kAbortedSafely, CurrentPath());
        }
    }
    if (collect)
        collect->End();

    m_centralDir.TakeOffDisk();
    // Each collected entry spans from its offset to the next collected offset, and the last one
    // spans to endOfData.
    const std::uint64_t endOfData = file.GetLength() - before;
    CZipProgressCallback* callback = GetProgressHandler(CZipProgressCallback::kDeleteMove);
    if (callback) {
        std::uint64_t total = 0;
        for (size_t i = 0; i < items.size(); ++i)
            if (!items[i].remove) {
                // Only spans of entries that stay are counted, because only they are moved.
                const std::uint64_t end = i + 1 < items.size() ? items[i + 1].offset : endOfData;
                total += end - items[i].offset;
            }
        callback->Init({}, {});
        callback->SetTotal(total);
    }
    m_workBuffer.Allocate(m_workBufferSize ? m_workBufferSize : 65536);

    // The flag stays set if an exception leaves the data half-moved.
    m_layoutUncertain = true;
    std::uint64_t distance = 0;
    bool runOpen = false;
    std::uint64_t runStart = 0;
    // Example: entries at 0, 100, 250 and 400 with endOfData 500, removing index 1. The distance
    // becomes 150, the offsets 250 and 400 become 100 and 250, and the bytes 250..500 move to
    // 100..350.
    for (size_t i = 0; i < items.size(); ++i) {
        const std::uint64_t offset = items[i].offset;
        const std::uint64_t end = i + 1 < items.size() ? items[i + 1].offset : endOfData;
        if (!items[i].remove) {
            if (!runOpen) {
                runOpen = true;
                runStart = offset;
            }
            items[i].header->m_localHeaderOffset = static_cast<std::uint32_t>(offset - distance);
        } else {
            m_centralDir.RemoveHeader(items[i].header, kNoIndex);
            // An open run is moved as soon as a removed entry ends it, using the distance
            // accumulated before that entry, and only then does the distance grow.
            if (runOpen) {
                MoveEntryData(runStart, offset, distance, callback, false, false);
                runOpen = false;
            }
            distance += end - offset;
        }
    }
    if (runOpen) {
        MoveEntryData(runStart, endOfData, distance, callback, false, true);
    } else if (callback && !callback->RequestLast()) {
        callback->End();
        CZipException::Throw(CZipException::kAborted, CurrentPath());
    }
    m_workBuffer.Release();
    // The file is shortened by the total removed distance.
    file.SetLength(before + endOfData - distance);
    m_layoutUncertain = false;
    if (callback)
        callback->End();
    return true;
}

void CZipArchive::MoveEntryData(std::uint64_t start, std::uint64_t end, std::uint64_t distance,
    CZipProgressCallback* callback, bool towardsEnd, bool lastCall)
{
    CZipAbstractFile& file = *m_storage.m_file;
    const std::uint64_t before = m_storage.m_bytesBeforeZip;
    if (m_workBuffer.GetSize() == 0)
        m_workBuffer.Allocate(m_workBufferSize ? m_workBufferSize : 65536);
    const std::uint32_t bufferSize = m_workBuffer.GetSize();
    std::uint64_t moved = 0;
    // Offsets are relative to the bytes before the archive; an empty or reversed range moves
    // nothing.
    const std::uint64_t total = end > start ? end - start : 0;
    while (moved < total) {
        const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(bufferSize, total - moved));
        // Moving toward the end copies from the back and moving toward the start copies from the
        // front, so overlapping source bytes are read before they are overwritten.
        const std::uint64_t from = towardsEnd ? end - moved - piece : start + moved;
        const std::uint64_t to = towardsEnd ? from + distance : from - distance;
        file.Seek(static_cast<std::int64_t>(from + before), CZipAbstractFile::kBegin);
        const std::uint32_t n = file.Read(m_workBuffer.GetBuffer(), piece);
        if (n == 0)
            break;
        file.Seek(static_cast<std::int64_t>(to + before), CZipAbstractFile::kBegin);
        file.Write(m_workBuffer.GetBuffer(), n);
        moved += n;
        if (callback && !callback->Request(n)) {
            callback->End();
            CZipException::Throw(CZipException::kAborted, CurrentPath());
        }
        // A short read stops the loop; any shortfall against the total raises kDataNotMoved.
        if (n < piece)
            break;
    }
    if (lastCall && callback && !callback->RequestLast()) {
        callback->End();
        CZipException::Throw(CZipException::kAborted, CurrentPath());
    }
    if (moved != total)
        CZipException::Throw(CZipException::kDataNotMoved, CurrentPath());
}
