/*
 * Runs one session over a zip archive: it opens a path or a memory file, loads or stores the
 * central directory, and reads or extracts entries through a compressor and an optional
 * cryptograph chosen per entry. m_openState records whether no entry is open, one is being read or
 * one is being written, and most calls refuse to run unless the archive is open and no entry is.
 * Reading goes OpenEntry, then ReadEntry until it returns 0, then CloseEntry, which checks the CRC
 * and drops the cryptograph; ExtractEntry and ExtractEntryToMemory drive that sequence and let a
 * progress callback abort it. Close ends any open entry and stores the directory when the close
 * mode allows, then resets the session's settings. The path helpers turn entry names into target
 * paths and throw on names that could leave the target folder.
 */
#include "filler/zip/zip_archive.h"

#include "platform/io/atomic_file.h"
#include "platform/text/codepage.h"
#include "platform/text/unicode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <libdeflate.h>

namespace {

// The callback types an archive knows; a registration covers every type
// that shares a bit with the given bits.
constexpr int kCallbackTypes[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 114688};

} // namespace

// Case sensitivity and the host system come from the running system. The name code page starts at
// that system's standard page.
CZipArchive::CZipArchive()
    : m_caseSensitive(CZipOs::CaseSensitiveNames())
    , m_hostSystem(CZipOs::HostSystem())
{
    // SetHostSystem later moves the code page only while it still equals the standard page for the
    // current host system.
    m_stringSettings.m_nameCodePage = CZipStringSettings::StandardNameCodePage(m_hostSystem);
}

CZipArchive::~CZipArchive() = default;

// An existing cryptograph is kept when it handles the method, so entries with the same method
// share one object. OpenEntry treats an empty result here as a bad password.
void CZipArchive::MakeCryptograph(int encryptionMethod)
{
    if (m_cryptograph && m_cryptograph->HandlesMethod(encryptionMethod))
        return;
    m_cryptograph = CZipCryptograph::Create(encryptionMethod);
}

// Reuses the current compressor when it handles the method; otherwise it creates one bound to
// m_storage.
void CZipArchive::MakeCompressor(std::uint16_t method)
{
    if (m_compressor && m_compressor->HandlesMethod(method))
        return;
    m_compressor = CZipCompressor::Create(method, &m_storage);
}

// ---------------------------------------------------------------------------
// Opening and closing

bool CZipArchive::Open(std::u16string_view path, int mode, int volumeSize)
{
    // Refuses when a session is already open, when the mode lies outside kOpen..kCreateAppend, or
    // when the path is empty.
    if (!IsClosed() || mode < kOpen || mode > kCreateAppend || path.empty())
        return false;
    // A segmented archive takes either -1 or a positive volume size; for example 0 or -5 returns
    // false.
    if (mode == kCreateSegmented && volumeSize != -1 && volumeSize <= 0)
        return false;
    // The storage must be open before StartSession, because the opening modes read the directory
    // from it.
    m_storage.OpenPath(path, mode, volumeSize);
    StartSession(mode);
    return true;
}

// Resets all per-session state and rewires the directory to this archive's storage, callbacks and
// string settings. Those members must outlive the directory's use of them.
void CZipArchive::StartSession(int mode)
{
    m_password.Release();
    m_openState = kNoEntry;
    m_layoutUncertain = false;
    m_rootPath.clear();
    m_cryptograph.reset();
    m_centralDir.Reset(&m_storage, &m_callbacks, &m_stringSettings);
    m_hostSystem = CZipOs::HostSystem();
    // Only the opening modes load a directory, bounded by m_archiveSizeLimit. The host system then
    // follows the first entry's system when that system is supported, and otherwise stays the
    // running system.
    if (mode == kOpen || mode == kOpenReadOnly) {
        m_centralDir.Load(m_archiveSizeLimit);
        if (GetCount() > 0) {
            const int system = m_centralDir.At(0)->GetSystemCompatibility();
            if (CZipFileHeader::IsSupportedSystem(system))
                m_hostSystem = system;
        }
    }
}

// Memory storage accepts only the four plain modes; segmented modes need a path and a volume size.
bool CZipArchive::OpenMemory(CZipAbstractFile& file, int mode)
{
    if (!IsClosed() || (mode != kOpen && mode != kOpenReadOnly && mode != kCreate && mode != kCreateAppend))
        return false;
    m_storage.AttachMemory(file, mode);
    StartSession(mode);
    return true;
}

// Any mode other than kCloseNormal counts as a close after an exception. In those modes, errors
// from ending an entry or storing the directory are swallowed, so the storage is still released.
void CZipArchive::Close(int closeMode, bool updateTimeStamp)
{
    const bool afterException = closeMode != kCloseNormal;
    const bool halfOpen = IsClosed();
    if (halfOpen) {
        // Only what a failed open left behind is released here.
        if (closeMode == kCloseNormal || !m_storage.m_file)
            return;
        if (!m_storage.m_inMemory && m_storage.m_file->IsClosed())
            return;
    }
    if (afterException) {
        try {
            if (m_openState == kEntryReading)
                CloseEntry({}, true);
            else if (m_openState == kEntryWriting)
                FinishNewEntry(true);
        } catch (const CZipException&) {
        }
        m_openState = kNoEntry;
    } else {
        // A normal close lets failures from ending the open entry reach the caller before anything
        // is stored or released.
        if (m_openState == kEntryReading)
            CloseEntry({}, false);
        else if (m_openState == kEntryWriting)
            FinishNewEntry(false);
    }

    bool written = false;
    // A memory file counts as present even though it is never closed like a disk file.
    const bool hasFile = m_storage.m_file && (m_storage.m_inMemory || !m_storage.m_file->IsClosed());
    // Even the close that writes nothing more gives an existing archive its
    // directory back, as long as the entries' data stand where the headers
    // say: otherwise a failed update would lose every entry it had.
    const bool restore = closeMode == kCloseAfterException && !m_layoutUncertain && !m_storage.IsSegmented()
        && m_centralDir.IsTakenOffExisting();
    // Any mode other than kCloseAfterException stores the directory when a file is present.
    // kCloseAfterException stores it only when restore holds.
    if (!halfOpen && (closeMode != kCloseAfterException || restore) && hasFile) {
        if (closeMode != kCloseNormal) {
            try {
                m_centralDir.Store();
                written = true;
            } catch (const CZipException&) {
            }
        } else {
            m_centralDir.Store();
            written = true;
        }
    }

    // The newest modification time over all entries becomes the archive file's time. It stays 0
    // when there are no entries, and then no time is written.
    std::time_t newest = 0;
    if (updateTimeStamp)
        for (ZipIndex i = 0; i < m_centralDir.Count(); ++i)
            newest = std::max(newest, m_centralDir.At(i)->GetModTime());

    // After this point nothing refers to the old directory, and the name code page goes back to
    // the running system's standard page.
    m_centralDir.Release();
    m_stringSettings.Reset();
    m_stringSettings.m_nameCodePage = CZipStringSettings::StandardNameCodePage(CZipOs::HostSystem());
    m_cryptograph.reset();
    m_openState = kNoEntry;
    m_layoutUncertain = false;
    std::u16string path;
    // The flag passed to CloseStorage is true exactly when the directory was not written. The path
    // it returns is the one whose time gets set.
    if (written) {
        path = m_storage.CloseStorage(false);
    } else {
        path = m_storage.CloseStorage(true);
    }
    if (updateTimeStamp && !path.empty() && newest > 0)
        CZipOs::WriteModTime(path, newest);
}

// Writes the directory and flushes the storage while keeping the archive open. It does nothing for
// an existing segmented archive or while an entry is open.
void CZipArchive::Flush()
{
    if (IsClosed() || m_storage.IsExistingSegmented() || m_openState != kNoEntry)
        return;
    m_centralDir.Store();
    m_storage.WriteOutBuffer();
    m_storage.CommitToDisk();
    if (m_storage.IsCreatingSegmented())
        m_storage.FinishSegmented();
}

// Memory archives and closed ones have no path, so an empty string is returned.
std::u16string CZipArchive::GetStoragePath() const
{
    if (IsClosed() || m_storage.m_inMemory || !m_storage.m_file)
        return {};
    return m_storage.m_file->GetFilePath();
}

// ---------------------------------------------------------------------------
// Entries

ZipIndex CZipArchive::GetCount() const
{
    if (IsClosed())
        return 0;
    return m_centralDir.Count();
}

bool CZipArchive::GetEntryInfo(CZipFileHeader& header, ZipIndex index) const
{
    if (IsClosed() || !m_centralDir.HasIndex(index))
        return false;
    // The caller gets a copy. GetEntryHeader below instead hands out the directory's own header,
    // which the directory keeps owning.
    header = *m_centralDir.At(index);
    return true;
}

CZipFileHeader* CZipArchive::GetEntryHeader(ZipIndex index)
{
    if (IsClosed() || !m_centralDir.HasIndex(index))
        return nullptr;
    return m_centralDir.At(index);
}

// Separators are normalised on both sides, but case must match exactly. The search is linear and
// returns the first match, or -1 when closed or when nothing matches.
int CZipArchive::FindEntry(std::u16string_view name) const
{
    if (IsClosed())
        return -1;
    std::u16string wanted(name);
    zippath::NormaliseSeparators(wanted);
    for (ZipIndex i = 0; i < m_centralDir.Count(); ++i) {
        std::u16string entry = m_centralDir.At(i)->GetEntryName();
        zippath::NormaliseSeparators(entry);
        if (entry == wanted)
            return i;
    }
    return -1;
}

CZipFileHeader* CZipArchive::GetOpenEntryHeader() const
{
    // The directory's current header is reported only while an entry is open for reading or
    // writing.
    return m_openState != kNoEntry ? m_centralDir.m_current : nullptr;
}

// Every failure after the directory opens the entry calls EndEntry before returning or throwing,
// so the directory is never left on a half-opened entry. Creating a segmented archive forbids
// reading.
bool CZipArchive::OpenEntry(ZipIndex index)
{
    if (IsClosed() || m_openState != kNoEntry || !m_centralDir.HasIndex(index) || m_storage.IsCreatingSegmented())
        return false;
    m_centralDir.OpenEntry(index);
    CZipFileHeader* header = m_centralDir.m_current;
    // Only method 0 (stored) and method 8 (deflate) can be read; any other method returns false
    // instead of throwing.
    if (header->m_method != 0 && header->m_method != 8) {
        m_centralDir.EndEntry();
        return false;
    }
    // A declared size above m_entrySizeLimit throws kLimitExceeded before any data is read.
    if (header->m_uncompressedSize > m_entrySizeLimit) {
        m_centralDir.EndEntry();
        CZipException::Throw(CZipException::kLimitExceeded, CurrentPath());
    }
    if (!header->IsEncrypted()) {
        m_cryptograph.reset();
    } else {
        // An encrypted entry with no password set throws kBadPassword rather than returning false.
        if (m_password.GetSize() == 0) {
            m_centralDir.EndEntry();
            CZipException::Throw(CZipException::kBadPassword, CurrentPath());
        }
        MakeCryptograph(header->m_encryption);
        // A missing cryptograph or a failed StartDecoding both count as a wrong password.
        if (!m_cryptograph || !m_cryptograph->StartDecoding(m_password, *header, m_storage)) {
            m_cryptograph.reset();
            m_centralDir.EndEntry();
            CZipException::Throw(CZipException::kBadPassword, CurrentPath());
        }
    }
    MakeCompressor(header->m_method);
    // The cryptograph pointer is null for plain entries, so the compressor reads the raw bytes.
    m_compressor->StartDecompression(header, m_cryptograph.get());
    m_openState = kEntryReading;
    return true;
}

// Returns 0 when no entry is being read, when the buffer is null or when count is 0. Otherwise it
// returns what the compressor delivers, which is 0 at the end of the data.
std::uint32_t CZipArchive::ReadEntry(void* buffer, std::uint32_t count)
{
    if (m_openState != kEntryReading || !buffer || count == 0)
        return 0;
    return m_compressor->PullData(buffer, count);
}

// Returns 0 when OpenEntry refuses and 1 when every declared byte arrived intact. The streamed
// path returns -1 when it comes up short; the in-memory path throws on data faults.
int CZipArchive::ReadEntryWhole(ZipIndex index, void* out, std::uint32_t size, std::uint32_t& got)
{
    got = 0;
    if (!OpenEntry(index))
        return 0;
    CZipFileHeader* header = m_centralDir.m_current;
    auto* bytes = static_cast<std::uint8_t*>(out);
    CZipAbstractFile* file = m_storage.m_file;
    const std::uint32_t stored = header->m_compressedSize;
    const std::uint8_t* data = nullptr;
    // The one-step path needs an unencrypted, unsegmented entry and a caller size equal to the
    // declared size. View may also yield null, and then the streamed path is used.
    if (!m_cryptograph && !m_storage.IsSegmented() && file != nullptr && size == header->m_uncompressedSize)
        data = file->View(file->GetPosition(), stored);
    if (data == nullptr) {
        // Through the compressor, piece by piece.
        try {
            while (got < size) {
                const std::uint32_t n = ReadEntry(bytes + got, size - got);
                if (n == 0)
                    break;
                got += n;
            }
        } catch (...) {
            CloseEntry({}, true);
            throw;
        }
        // CloseEntry may itself throw kCrcMismatch. Otherwise the read succeeds only when
        // CloseEntry returns 1 and all size bytes arrived.
        return CloseEntry() == 1 && got == size ? 1 : -1;
    }
    // The entry's data lie in memory whole: one inflate, one CRC.
    int failure = 0;
    if (header->m_method == 0) {
        // For a stored entry at most size bytes are copied. With 90 stored bytes and a size of
        // 100, got is 90 and the result is kDamaged.
        got = std::min(stored, size);
        std::memcpy(bytes, data, got);
    } else {
        libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
        if (inflater == nullptr) {
            CloseEntry({}, true);
            CZipException::Throw(CZipException::kZlibMemory, CurrentPath());
        }
        size_t produced = 0;
        const libdeflate_result result
            = libdeflate_deflate_decompress_ex(inflater, data, stored, bytes, size, nullptr, &produced);
        libdeflate_free_decompressor(inflater);
        got = static_cast<std::uint32_t>(produced);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
            failure = CZipException::kLimitExceeded; // more than the stated size
        else if (result != LIBDEFLATE_SUCCESS)
            failure = CZipException::kZlibData;
    }
    if (failure == 0 && got != size)
        failure = CZipException::kDamaged; // the data end before the stated size
    // The CRC is checked only when exactly size bytes arrived, so it always covers the whole
    // entry.
    if (failure == 0 && libdeflate_crc32(0, bytes, size) != header->m_crc)
        failure = CZipException::kCrcMismatch;
    // Past the entry's data, as the compressor would have left the file.
    file->Seek(static_cast<std::int64_t>(stored), CZipAbstractFile::kCurrent);
    // The entry is closed as after an exception, because the compressor consumed none of the data
    // and its leftover count and CRC would not match. The checks above replace them.
    CloseEntry({}, true);
    if (failure != 0)
        CZipException::Throw(failure, CurrentPath());
    return 1;
}

// Returns 0 when no entry is being read, 1 on a whole and verified entry, -1 when uncompressed
// data remain unread, and -2 when the time or attributes could not be set on externalPath. A CRC
// mismatch throws after the entry is fully closed.
int CZipArchive::CloseEntry(std::u16string_view externalPath, bool afterException)
{
    if (m_openState != kEntryReading)
        return 0;
    CZipFileHeader* header = m_centralDir.m_current;
    int result = 1;
    if (afterException) {
        m_compressor->EndDecompression(true);
    } else {
        // The CRC is compared only once every byte has been read; a partly read entry just returns
        // -1.
        if (m_compressor->UncompressedLeft() > 0) {
            result = -1;
        } else if (m_compressor->GetCrc() != header->m_crc) {
            // The entry ends here, so that the archive stays usable.
            m_compressor->EndDecompression(true);
            m_centralDir.EndEntry();
            m_openState = kNoEntry;
            m_cryptograph.reset();
            CZipException::Throw(CZipException::kCrcMismatch, CurrentPath());
        }
        m_compressor->EndDecompression(false);
        if (!externalPath.empty()) {
            if (!CZipOs::WriteModTime(externalPath, header->GetModTime()))
                result = -2;
            if (!CZipOs::WriteAttributes(externalPath, header->GetAttributes()))
                result = -2;
        }
        // Only a normal end tells the cryptograph that decoding finished. A close after an
        // exception skips this and just drops the cryptograph.
        if (m_cryptograph)
            m_cryptograph->EndDecoding(*header, m_storage);
    }
    m_centralDir.EndEntry();
    m_openState = kNoEntry;
    m_cryptograph.reset();
    return result;
}

// kAbortedSafely tells the caller that the entry ended whole before the abort; kAborted means its
// data were cut short.
void CZipArchive::ThrowAbort(bool complete, std::u16string_view path) const
{
    CZipException::Throw(complete ? CZipException::kAbortedSafely : CZipException::kAborted, path);
}

// Returns false on refusal, on an unreadable method or on an incomplete entry. It throws for
// unsafe names, password and limit failures, write errors and aborts.
bool CZipArchive::ExtractEntry(
    ZipIndex index, std::u16string_view folder, bool fullPath, std::u16string_view newName, std::uint32_t bufferSize)
{
    if (bufferSize == 0 || IsClosed() || m_openState != kNoEntry || !m_centralDir.HasIndex(index))
        return false;
    CZipFileHeader* header = m_centralDir.At(index);
    const std::u16string name = header->GetEntryName();
    // This call already throws kUnsafeName for names that climb out of the folder. The check that
    // follows rejects an empty name for a file: with entry name empty and folder "out", the target
    // would be "out" itself.
    const std::u16string target = MakeExtractPath(name, folder, fullPath, newName);
    // A file needs a name of its own inside the folder; the folder itself
    // is no place for it.
    if (!header->IsFolderEntry() && MakeExtractPath(name, {}, fullPath, newName).empty())
        CZipException::Throw(CZipException::kUnsafeName, name);
    CZipProgressCallback* callback = GetProgressHandler(CZipProgressCallback::kExtract);
    if (callback)
        callback->Init(name, target);

    if (header->IsFolderEntry()) {
        if (callback)
            callback->SetTotal(0);
        // The folder's attributes are written whether or not the folder was created. The result
        // reflects only the creation.
        const bool made = CZipOs::MakeFolderTree(target);
        CZipOs::WriteAttributes(target, header->GetAttributes());
        if (callback)
            callback->End();
        return made;
    }
    // OpenEntry can throw for limits and passwords; it returns false only for refusals and unknown
    // methods.
    if (!OpenEntry(index))
        return false;
    if (callback)
        callback->SetTotal(header->m_uncompressedSize);

    // The data go to a new file beside the target, which takes the target's
    // place only when the entry's data proved whole.
    try {
        CZipPathComponent parts(target);
        CZipOs::MakeFolderTree(parts.FolderPath());
        pio::AtomicFile out;
        std::string error;
        // Throws the atomic file's own error code, or EIO when it reported none.
        auto fail = [&] { CZipException::Throw(out.ErrorCode() ? out.ErrorCode() : EIO, target); };
        // A link standing where the file goes is replaced, never followed
        // out of the folder.
        if (!out.Open(zippath::ToNative(target), error, pio::AtomicFile::Links::Replace))
            fail();
        // The temporary path lets CloseEntry set the entry's time and attributes on the new file
        // before it is committed.
        const std::u16string temporary = zippath::FromNative(out.TemporaryPath());
        auto commit = [&] {
            if (!out.Commit(error))
                fail();
        };
        CZipAutoBuffer buffer(bufferSize);
        for (;;) {
            const std::uint32_t n = ReadEntry(buffer.GetBuffer(), bufferSize);
            if (n == 0)
                break;
            if (!out.Write(buffer.GetBuffer(), n))
                fail();
            // An abort with data still unread abandons the entry and the new file. An abort after
            // the last byte closes normally, commits when the entry verified, and reports a safe
            // abort.
            if (callback && !callback->Request(n)) {
                callback->End();
                if (m_compressor->UncompressedLeft() > 0) {
                    CloseEntry({}, true);
                    ThrowAbort(false, target);
                }
                const bool ended = CloseEntry(temporary, false) == 1;
                if (ended)
                    commit();
                ThrowAbort(ended, target);
            }
        }
        // RequestLast gives the callback one final chance to abort after all data are written.
        if (callback && !callback->RequestLast()) {
            callback->End();
            const bool ended = CloseEntry(temporary, false) == 1;
            if (ended)
                commit();
            ThrowAbort(ended, target);
        }
        // The entry's time and attributes go onto the new file before it
        // takes the target's place.
        const int closed = CloseEntry(temporary, false);
        if (callback)
            callback->End();
        // A result of -2 still commits, because the data are whole and only setting the time or
        // attributes failed; the call then returns false.
        if (closed == 1 || closed == -2)
            commit();
        return closed == 1;
    } catch (...) {
        // An unfinished new file is removed as `out` goes.
        if (m_openState == kEntryReading)
            CloseEntry({}, true);
        // Rethrows after the entry is closed, so the archive can open another entry.
        throw;
    }
}

// Writes the entry at the file's current position. It returns false on refusal, on a folder entry
// or on an incomplete entry, and restores the file's length and position when the write fails.
bool CZipArchive::ExtractEntryToMemory(ZipIndex index, CZipMemFile& file, bool rewind, std::uint32_t bufferSize)
{
    if (bufferSize == 0 || IsClosed() || m_openState != kNoEntry || !m_centralDir.HasIndex(index))
        return false;
    CZipFileHeader* header = m_centralDir.At(index);
    CZipProgressCallback* callback = GetProgressHandler(CZipProgressCallback::kExtract);
    if (callback)
        callback->Init(header->GetEntryName(), {});
    if (header->IsFolderEntry() || !OpenEntry(index))
        return false;
    if (callback)
        callback->SetTotal(header->m_uncompressedSize);

    // The target receives the bytes only as they prove whole: appended bytes
    // are cut off again on failure, and bytes that would overwrite existing
    // content are collected apart first.
    const std::uint32_t startPosition = static_cast<std::uint32_t>(file.GetPosition());
    const std::uint32_t startLength = static_cast<std::uint32_t>(file.GetLength());
    // With length 50 and position 50 the bytes are appended directly; with position 10 they would
    // overwrite existing bytes, so they are collected in separate first.
    const bool appending = startPosition >= startLength;
    CZipMemFile separate;
    CZipMemFile& sink = appending ? file : separate;
    bool ok = false;
    try {
        // Room for the declared size at once, but never more than the
        // compressed data can inflate to (deflate expands at most 1032-fold).
        const std::uint64_t expected = std::min<std::uint64_t>(
            header->m_uncompressedSize, static_cast<std::uint64_t>(header->m_compressedSize) * 1032 + 1024);
        // The reserve covers startPosition plus the expected size, capped at 0xFFFFFFFF; for
        // example position 100 and 1000 expected bytes reserve 1100.
        if (appending)
            file.Reserve(static_cast<std::uint32_t>(
                std::min<std::uint64_t>(0xFFFFFFFFull, static_cast<std::uint64_t>(startPosition) + expected)));
        else
            separate.Reserve(static_cast<std::uint32_t>(expected));
        CZipAutoBuffer buffer(bufferSize);
        bool aborted = false;
        for (;;) {
            const std::uint32_t n = ReadEntry(buffer.GetBuffer(), bufferSize);
            if (n == 0)
                break;
            sink.Write(buffer.GetBuffer(), n);
            if (callback && !callback->Request(n)) {
                aborted = true;
                break;
            }
        }
        if (!aborted && callback && !callback->RequestLast())
            aborted = true;
        // An abort with data unread, or with an entry that failed to end whole, throws kAborted.
        // Otherwise the collected bytes are written and the position is rewound if asked, then
        // kAbortedSafely is thrown.
        if (aborted) {
            callback->End();
            if (m_compressor->UncompressedLeft() > 0) {
                CloseEntry({}, true);
                ThrowAbort(false, {});
            }
            const bool ended = CloseEntry({}, false) == 1;
            if (!ended)
                ThrowAbort(false, {});
            ok = true;
            if (!appending) {
                file.Write(separate.GetData(), static_cast<std::uint32_t>(separate.GetLength()));
            }
            if (rewind)
                file.Seek(startPosition, CZipAbstractFile::kBegin);
            ThrowAbort(true, {});
        }
        ok = CloseEntry({}, false) == 1;
        if (callback)
            callback->End();
    } catch (...) {
        if (m_openState == kEntryReading)
            CloseEntry({}, true);
        // ok is true only when a safe abort was thrown, and then the written bytes stay; any other
        // failure trims appended bytes back to the old length.
        if (!ok && appending) {
            file.SetLength(startLength);
            file.Seek(startPosition, CZipAbstractFile::kBegin);
        }
        if (rewind)
            file.Seek(startPosition, CZipAbstractFile::kBegin);
        throw;
    }
    // Here CloseEntry returned -1 because data were left unread, so the file returns to its old
    // length and position.
    if (!ok) {
        if (appending)
            file.SetLength(startLength);
        file.Seek(startPosition, CZipAbstractFile::kBegin);
        return false;
    }
    // Collected bytes overwrite the file from the original position only after the entry verified.
    if (!appending && separate.GetLength())
        file.Write(separate.GetData(), static_cast<std::uint32_t>(separate.GetLength()));
    if (rewind)
        file.Seek(startPosition, CZipAbstractFile::kBegin);
    return true;
}

// ---------------------------------------------------------------------------
// Settings

bool CZipArchive::SetEntryPassword(std::u16string_view password)
{
    // The password cannot change while an entry is open, because the open entry's cryptograph is
    // still using it. An empty password clears it.
    if (m_openState != kNoEntry)
        return false;
    if (password.empty()) {
        m_password.Release();
        return true;
    }
    bool lossless = true;
    // Cp1252 is tried first. If any character cannot be encoded, such as a Cyrillic letter, the
    // whole password is stored as UTF-8 instead.
    std::string bytes = ptext::EncodeCodePage(password, ptext::CodePage::Cp1252, '?', &lossless);
    if (!lossless)
        bytes = ptext::Utf16ToUtf8(password);
    m_password.Assign(bytes);
    return true;
}

std::u16string CZipArchive::GetEntryPassword() const
{
    std::u16string text;
    // The stored bytes are decoded with the ANSI code page, whichever encoding SetEntryPassword
    // chose.
    CZipOs::DecodeText(m_password.View(), text, CZipOs::kCpAnsi);
    return text;
}

bool CZipArchive::SetCipherMethod(int method)
{
    // Only standard encryption or none are accepted, and the choice cannot change while an entry
    // is being written.
    if (m_openState == kEntryWriting || (method != kEncryptionStandard && method != kEncryptionNone))
        return false;
    m_encryptionMethod = method;
    return true;
}

// Trailing separators are dropped so that StripRootPath can test for a separator right after the
// root.
void CZipArchive::SetBaseFolder(std::u16string_view path)
{
    if (IsClosed() || m_openState != kNoEntry)
        return;
    m_rootPath = path;
    zippath::RemoveTrailingSeparators(m_rootPath);
}

// A code page that was changed from the standard page is kept; only the standard page follows the
// new system.
bool CZipArchive::SetHostSystem(int system)
{
    if (IsClosed() || m_openState == kEntryWriting || !CZipFileHeader::IsSupportedSystem(system))
        return false;
    if (m_stringSettings.m_nameCodePage == CZipStringSettings::StandardNameCodePage(m_hostSystem))
        m_stringSettings.m_nameCodePage = CZipStringSettings::StandardNameCodePage(system);
    m_hostSystem = system;
    return true;
}

// A null callback removes every matching type. try_emplace never replaces a type that already has
// a handler, so the old one must be removed first.
void CZipArchive::SetProgressHandler(CZipProgressCallback* callback, int types)
{
    for (int type : kCallbackTypes) {
        if (!(type & types))
            continue;
        if (callback)
            m_callbacks.try_emplace(type, callback);
        else
            m_callbacks.erase(type);
    }
}

// One callback object can serve several types, so each handout stamps the requested type and
// clears pending counts.
CZipProgressCallback* CZipArchive::GetProgressHandler(int type)
{
    auto it = m_callbacks.find(type);
    if (it == m_callbacks.end() || !it->second)
        return nullptr;
    it->second->m_callbackType = type;
    it->second->ResetPending();
    return it->second;
}

// ---------------------------------------------------------------------------
// Paths and names

bool CZipArchive::IsUnsafeName(std::u16string_view name)
{
    if (name.empty())
        return false;
    if (name.find(u'\0') != std::u16string_view::npos)
        return true;
    if (zippath::IsSeparator(name[0]))
        return true; // absolute, or a network or long-path prefix
    if (zippath::StartsWithDriveLetter(name))
        return true;
    size_t start = 0;
    // The bound start <= size lets the last component, which may be empty, be tested once before
    // the loop ends.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !zippath::IsSeparator(name[end]))
            ++end;
        if (name.substr(start, end - start) == u"..")
            return true;
        start = end + 1;
    }
    return false;
}

// Returns the path relative to the root folder, or only the file name when there is no root or the
// path lies outside it. Equal lengths give an empty name.
std::u16string CZipArchive::StripRootPath(const CZipPathComponent& parts) const
{
    if (m_rootPath.empty())
        return parts.FileName();
    const std::u16string full = parts.FullPath();
    std::u16string root = m_rootPath;
    zippath::RemoveTrailingSeparators(root);
    if (full.size() >= root.size()) {
        bool equal;
        if (m_caseSensitive) {
            equal = full.compare(0, root.size(), root) == 0;
        } else {
            // Only ASCII letters are folded. With root "C:/data", "c:/data/x/y.txt" gives
            // "x/y.txt", while "C:/database/a" fails the separator test and gives "a".
            equal = std::equal(root.begin(), root.end(), full.begin(), [](char16_t a, char16_t b) {
                auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
                return lower(a) == lower(b);
            });
        }
        if (equal) {
            if (full.size() == root.size())
                return {};
            if (zippath::IsSeparator(full[root.size()])) {
                std::u16string rest = full.substr(root.size());
                zippath::RemoveLeadingSeparators(rest);
                return rest;
            }
        }
    }
    return parts.FileName();
}

std::u16string CZipArchive::MakeExtractPath(
    std::u16string_view entryName, std::u16string_view folder, bool fullPath, std::u16string_view newName) const
{
    // newName replaces the stored entry name. An empty result yields the folder itself, which
    // ExtractEntry uses for folder entries.
    std::u16string base(newName.empty() ? entryName : newName);
    if (base.empty())
        return std::u16string(folder);
    if (IsUnsafeName(base))
        CZipException::Throw(CZipException::kUnsafeName, base);
    std::u16string result(folder);
    if (!result.empty())
        zippath::AppendSeparator(result);
    zippath::RemoveTrailingSeparators(base);
    const CZipPathComponent parts(base);
    // The name is checked again after reshaping, because stripping the drive or root can expose a
    // leading separator or a ".." component.
    std::u16string name = fullPath ? parts.PathWithoutDrive() : StripRootPath(parts);
    zippath::NormaliseSeparators(name);
    if (IsUnsafeName(name))
        CZipException::Throw(CZipException::kUnsafeName, base);
    return result + name;
}

// The trailing separator is noted before it is trimmed. With kNameByPath, "docs/" keeps its final
// '/', and kNameDirectory always adds one.
std::u16string CZipArchive::MakeEntryName(std::u16string_view path, bool fullPath, int kind) const
{
    if (path.empty())
        return {};
    std::u16string p(path);
    const bool trailing = zippath::EndsWithSeparator(p);
    zippath::RemoveTrailingSeparators(p);
    const CZipPathComponent parts(p);
    std::u16string name = fullPath ? parts.PathWithoutDrive() : StripRootPath(parts);
    zippath::NormaliseSeparators(name);
    if (kind == kNameDirectory || (kind == kNameByPath && trailing))
        name += u'/';
    return name;
}
