/*
 * Implements the library's byte streams. The OxaInStream and OxaOutStream bases give default size,
 * copy, byte and line operations built on virtual Read, Write, Seek and Get. File input wraps
 * stdio on regular files only. File output collects up to 64 KiB before passing bytes to a
 * pio::AtomicFile, which Close commits. OxaMemoryStream keeps one growable vector and can deflate,
 * inflate and Base64-transform its whole content in place. OxaBlockMemoryStream grows in fixed
 * blocks, and OxaViewInStream reads a borrowed byte span. The memory streams share the seek and
 * read helpers, and the Base64 helpers at the end write CRLF-broken lines.
 */
#include "render/base/oxa_stream.h"

#include "platform/io/atomic_file.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace {

// The size of the stack buffer that CopyTo and ReadAllFrom move data through on each step.
constexpr int64_t kCopyBufferSize = 4096;
// Bytes a file stream collects before it writes them out.
constexpr size_t kFileBufferSize = 65536;

// The position a seek of a memory stream asks for: -1 before the start or
// beyond the range of positions, nothing for an unknown origin.
std::optional<int64_t> SeekTarget(int64_t offset, int origin, int64_t position, int64_t length)
{
    int64_t base = 0;
    switch (origin) {
    case kOxaSeekSet:
        base = 0;
        break;
    case kOxaSeekCurrent:
        base = position;
        break;
    case kOxaSeekEnd:
        base = length;
        break;
    default:
        return std::nullopt;
    }
    // The overflow test comes before the addition, so a huge positive offset yields -1 instead of
    // wrapping; for example, base 10 with offset -11 also gives -1.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0) {
        return -1;
    }
    return base + offset;
}

// Moves the position of a memory stream: a target before the start fails
// the stream (`good` false until the next seek), a target beyond `limit`
// fails, or stops at the limit when `clamp`; an unknown origin fails. The
// new position, or -1.
int64_t MoveMemoryPosition(
    int64_t offset, int origin, int64_t length, int64_t limit, bool clamp, int64_t& position, bool& good)
{
    // The flag is set to true first, so an unknown origin or a target past the limit returns -1
    // but leaves the stream good. For example, with limit 100 and target 120, the call fails and
    // keeps the position, or sets it to 100 when clamp is set.
    good = true;
    const std::optional<int64_t> sought = SeekTarget(offset, origin, position, length);
    if (!sought) {
        return -1;
    }
    if (*sought < 0) {
        good = false;
        return -1;
    }
    if (*sought > limit && !clamp) {
        return -1;
    }
    position = std::min(*sought, limit);
    return position;
}

// Copies up to n of the `length` bytes at `data` from the position on and
// moves the position; answers the count.
int64_t ReadContiguous(const uint8_t* data, int64_t length, int64_t& position, void* buffer, int64_t n)
{
    // Null, non-positive or at-end requests read nothing. For example, length 10, position 7 and n
    // 5 copy 3 bytes and leave the position at 10.
    if (!buffer || n <= 0 || position >= length) {
        return 0;
    }
    const int64_t count = std::min(n, length - position);
    std::memcpy(buffer, data + position, static_cast<size_t>(count));
    position += count;
    return count;
}

// False, logged, for a missing file name.
bool HasFileName(const OxaWString& path)
{
    if (path.IsEmpty()) {
        OxaLogMessage("open::Filename parameter missing!");
        return false;
    }
    return true;
}

void LogOpenFailure(const OxaWString& path)
{
    OxaLogEntry entry;
    entry.Log().WriteText("Failed to open ");
    entry.Log().WriteWideText(path);
}

// Opens a regular file for reading (a folder, a device or a pipe is
// refused: a read from it could fail late or never end), logging a missing
// name or a failure when asked to.
std::FILE* OpenFileForReading(const OxaWString& path, bool log)
{
    // Without logging, an empty name fails silently.
    if (log ? !HasFileName(path) : path.IsEmpty()) {
        return nullptr;
    }
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before the type check can
    // refuse it. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(OxaToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st { };
    std::FILE* file = nullptr;
    // A successful fdopen takes over the descriptor, so it is closed by hand only when no FILE was
    // made.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        file = ::fdopen(fd, "rb");
    }
    if (!file) {
        if (fd >= 0) {
            ::close(fd);
        }
        if (log) {
            LogOpenFailure(path);
        }
    }
    return file;
}

} // namespace

// ---------------------------------------------------------------------------
// OxaInStream, OxaOutStream

int64_t OxaInStream::GetSize()
{
    // The default works by seeking to the end and back. If the way back fails, it answers -1 even
    // though the position may have moved.
    if (!IsSeekable()) {
        return -1;
    }
    const int64_t position = Tell();
    if (position < 0) {
        return -1;
    }
    const int64_t end = Seek(0, kOxaSeekEnd);
    if (Seek(position, kOxaSeekSet) != position) {
        return -1;
    }
    return end;
}

int64_t OxaInStream::CopyTo(OxaOutStream& out)
{
    // The reserve is only a hint, given when both the size and the position are known. For
    // example, size 10000 at position 2000 reserves 8000.
    const int64_t size = GetSize();
    const int64_t position = size > 0 ? Tell() : -1;
    if (position >= 0 && size > position) {
        out.Reserve(size - position);
    }
    char buffer[kCopyBufferSize];
    // The loop stops at the end, on a read error, or when the output takes fewer bytes than
    // offered. The total counts bytes written, not bytes read.
    int64_t total = 0;
    for (;;) {
        const int64_t got = Read(buffer, kCopyBufferSize);
        if (got <= 0) {
            break;
        }
        const int64_t written = out.Write(buffer, got);
        total += written;
        if (written < got) {
            break;
        }
    }
    return total;
}

bool OxaInStream::ReadByte(uint8_t& byte)
{
    const int c = Get();
    if (c < 0) {
        return false;
    }
    byte = static_cast<uint8_t>(c);
    return true;
}

// The base stream cannot seek, so every origin answers -1, and GetSize relies on that.
int64_t OxaInStream::Seek(int64_t /*offset*/, int /*origin*/)
{
    return -1;
}

int64_t OxaInStream::ReadLine(char* buffer, int64_t size)
{
    // The newline is consumed but not stored. The terminating zero is written only when room is
    // left: with size 4, "abcdef\n" fills the buffer with 4 characters, leaves no zero, and leaves
    // "ef\n" unread.
    if (!buffer || size <= 0 || !IsGood()) {
        return 0;
    }
    int64_t count = 0;
    while (count < size && !IsEnd()) {
        const int c = Get();
        if (c < 0 || c == '\n') {
            break;
        }
        buffer[count++] = static_cast<char>(c);
    }
    if (count < size) {
        buffer[count] = 0;
    }
    return count;
}

OxaOutStream& OxaOutStream::WriteString(const char* text)
{
    // Write's count is ignored here, so a short write shows only through IsGood.
    if (text && *text) {
        Write(text, static_cast<int64_t>(std::strlen(text)));
    }
    return *this;
}

OxaOutStream& OxaOutStream::WriteString(std::string_view text)
{
    if (!text.empty()) {
        Write(text.data(), static_cast<int64_t>(text.size()));
    }
    return *this;
}

OxaOutStream& OxaOutStream::Put(char c)
{
    Write(&c, 1);
    return *this;
}

// ---------------------------------------------------------------------------
// File streams

OxaFileInStream::~OxaFileInStream()
{
    Close();
}

bool OxaFileInStream::Open(const OxaWString& path)
{
    Close();
    // This differs from OpenQuietly only in logging a missing name or a failed open.
    m_file = OpenFileForReading(path, true);
    return m_file != nullptr;
}

bool OxaFileInStream::OpenQuietly(const OxaWString& path)
{
    Close();
    m_file = OpenFileForReading(path, false);
    return m_file != nullptr;
}

void OxaFileInStream::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    // m_last is reset even when no file was open.
    m_last = -1;
}

int64_t OxaFileInStream::Read(void* buffer, int64_t n)
{
    if (!m_file || !buffer || n <= 0) {
        return 0;
    }
    // fread returns a short count both at the end and on error; IsGood and IsEnd tell the two
    // apart.
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(n), m_file));
}

bool OxaFileInStream::ReadByte(uint8_t& byte)
{
    const int c = Get();
    if (c < 0) {
        return false;
    }
    byte = static_cast<uint8_t>(c);
    return true;
}

int64_t OxaFileInStream::Seek(int64_t offset, int origin)
{
    if (!m_file) {
        return -1;
    }
    // Any origin other than current or end counts as the start, unlike the memory streams, which
    // fail an unknown origin.
    const int whence = origin == kOxaSeekCurrent ? SEEK_CUR : origin == kOxaSeekEnd ? SEEK_END : SEEK_SET;
    if (fseeko(m_file, offset, whence) != 0) {
        return -1;
    }
    return ftello(m_file);
}

void OxaFileInStream::Rewind()
{
    if (m_file) {
        std::rewind(m_file);
    }
}

int64_t OxaFileInStream::Tell()
{
    return m_file ? static_cast<int64_t>(ftello(m_file)) : -1;
}

int64_t OxaFileInStream::GetSize()
{
    struct stat st { };
    // fstat reads the file's size from the descriptor without moving the position, so reads in
    // progress are not disturbed.
    if (!m_file || ::fstat(::fileno(m_file), &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

int OxaFileInStream::Get()
{
    if (!m_file) {
        return -1;
    }
    const int c = std::getc(m_file);
    // m_last keeps the last byte returned, or -1 once the end was hit.
    m_last = c == EOF ? -1 : c;
    return m_last;
}

int OxaFileInStream::Peek()
{
    if (!m_file) {
        return -1;
    }
    // Peek reads one byte and pushes it back with ungetc, so the position is unchanged.
    const int c = std::getc(m_file);
    if (c == EOF) {
        return -1;
    }
    std::ungetc(c, m_file);
    return c;
}

void OxaFileInStream::Unget()
{
    if (m_file) {
        // Clearing the end-of-file flag first lets Unget step back after a read that hit the end.
        // The seek also drops any byte that ungetc pushed back.
        std::clearerr(m_file);
        fseeko(m_file, -1, SEEK_CUR);
    }
}

bool OxaFileInStream::IsEnd()
{
    // Peek catches the case where the last byte has been read but feof is not yet set.
    return !m_file || std::feof(m_file) || Peek() < 0;
}

bool OxaFileInStream::IsGood()
{
    // This turns false as soon as a read has reached the end, not only after an error.
    return m_file && !std::ferror(m_file) && !std::feof(m_file);
}

OxaFileOutStream::OxaFileOutStream() = default;

OxaFileOutStream::~OxaFileOutStream()
{
    Close();
}

bool OxaFileOutStream::Open(const OxaWString& path)
{
    Close();
    if (!HasFileName(path)) {
        return false;
    }
    // Output goes to a pio::AtomicFile, and Close commits it or Discard abandons it; open failures
    // are logged here.
    auto file = std::make_unique<pio::AtomicFile>();
    std::string error;
    if (!file->Open(OxaToNativePath(path), error)) {
        LogOpenFailure(path);
        return false;
    }
    m_file = std::move(file);
    // Reserving once lets appends up to kFileBufferSize run without reallocating.
    m_buffer.reserve(kFileBufferSize);
    return true;
}

void OxaFileOutStream::Discard()
{
    if (m_file) {
        // Bytes still in the buffer are dropped, not flushed.
        m_file->Discard();
        m_file.reset();
    }
    m_buffer.clear();
}

bool OxaFileOutStream::IsOpen() const
{
    return m_file != nullptr;
}

bool OxaFileOutStream::Close()
{
    if (!m_file) {
        return true;
    }
    // The buffer must be flushed before Commit, or its bytes would miss the file. The stream ends
    // closed whether or not Commit succeeds.
    Flush();
    std::string error;
    const bool committed = m_file->Commit(error);
    m_file.reset();
    m_buffer.clear();
    return committed;
}

int64_t OxaFileOutStream::Write(const void* data, int64_t n)
{
    if (!m_file || !data || n <= 0) {
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // For example, with 60000 bytes buffered, a 10000-byte write would exceed 65536, so the buffer
    // is flushed and the new bytes are buffered. A write of 65536 or more goes straight to the
    // file after the flush.
    if (m_buffer.size() + static_cast<uint64_t>(n) > kFileBufferSize) {
        Flush();
        if (static_cast<uint64_t>(n) >= kFileBufferSize) {
            return m_file->Write(bytes, static_cast<size_t>(n)) ? n : 0;
        }
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + n);
    return n;
}

OxaOutStream& OxaFileOutStream::Flush()
{
    if (m_file && !m_buffer.empty()) {
        // The result of this write is not checked; a failure shows through IsGood, which reads the
        // file's ErrorCode.
        m_file->Write(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }
    return *this;
}

bool OxaFileOutStream::IsGood()
{
    return m_file && m_file->ErrorCode() == 0;
}

// ---------------------------------------------------------------------------
// OxaMemoryStream

OxaMemoryStream::OxaMemoryStream(int64_t growStep)
    : m_growStep(growStep > 0 ? growStep : 1024)
{
}

// Write leaves the position after the copy, so it is reset to 0 to make the stream read from the
// start.
OxaMemoryStream::OxaMemoryStream(const void* data, int64_t n)
{
    Write(data, n);
    m_position = 0;
}

int64_t OxaMemoryStream::Read(void* buffer, int64_t n)
{
    return ReadContiguous(m_data.data(), m_length, m_position, buffer, n);
}

int64_t OxaMemoryStream::Seek(int64_t offset, int origin)
{
    // Targets past the length but not past m_maxSize are accepted; reads there return nothing
    // until something is written.
    return MoveMemoryPosition(offset, origin, m_length, m_maxSize, false, m_position, m_good);
}

void OxaMemoryStream::Rewind()
{
    m_position = 0;
    m_good = true;
}

int OxaMemoryStream::Get()
{
    if (m_position >= m_length) {
        return -1;
    }
    return m_data[static_cast<size_t>(m_position++)];
}

int OxaMemoryStream::Peek()
{
    if (m_position >= m_length) {
        return -1;
    }
    return m_data[static_cast<size_t>(m_position)];
}

void OxaMemoryStream::Unget()
{
    // Unget steps back one byte whatever the last call was, and stops at 0.
    if (m_position > 0) {
        --m_position;
    }
}

bool OxaMemoryStream::Reserve(int64_t n)
{
    // n is the total size wanted, not an increment. For example, capacity 4096, growStep 1024 and
    // n 4100 give 4096 + max(1024, 2048, 4) = 6144, capped at m_maxSize.
    const int64_t capacity = GetCapacity();
    if (n <= capacity) {
        return true;
    }
    if (n > m_maxSize) {
        m_good = false;
        return false;
    }
    // Growing by half keeps a long run of small writes linear.
    const int64_t wanted = std::min(m_maxSize, capacity + std::max({m_growStep, capacity / 2, n - capacity}));
    // Both allocation failures are caught, so a failed growth marks the stream bad instead of
    // throwing.
    try {
        m_data.resize(static_cast<size_t>(wanted)); // the new part is zeroed
    } catch (const std::bad_alloc&) {
        m_good = false;
        return false;
    } catch (const std::length_error&) {
        m_good = false;
        return false;
    }
    return true;
}

int64_t OxaMemoryStream::Write(const void* data, int64_t n)
{
    if (!data || n <= 0) {
        return 0;
    }
    // The overflow test runs before position plus n is formed. A write inside the content
    // overwrites bytes, and the length grows only past the old end.
    if (m_position > std::numeric_limits<int64_t>::max() - n || !Reserve(m_position + n)) {
        m_good = false;
        return 0;
    }
    std::memcpy(m_data.data() + m_position, data, static_cast<size_t>(n));
    m_position += n;
    m_length = std::max(m_length, m_position);
    return n;
}

void OxaMemoryStream::Clear()
{
    // Swapping with an empty vector frees the storage, where clear() alone would keep the
    // capacity.
    std::vector<uint8_t>().swap(m_data);
    m_position = 0;
    m_length = 0;
    m_good = true;
}

void OxaMemoryStream::Assign(const OxaMemoryStream& other)
{
    // Without this guard, Clear would empty the source before the copy. Afterwards the position is
    // at the end of the copied bytes.
    if (this == &other) {
        return;
    }
    Clear();
    Write(other.m_data.data(), other.m_length);
}

void OxaMemoryStream::Adopt(std::vector<uint8_t> bytes)
{
    Replace(std::move(bytes));
}

std::vector<uint8_t> OxaMemoryStream::Release()
{
    // The vector is moved out and cut to m_length, so spare capacity does not leak out; the stream
    // is left empty.
    std::vector<uint8_t> bytes = std::move(m_data);
    bytes.resize(static_cast<size_t>(m_length));
    Clear();
    return bytes;
}

void OxaMemoryStream::Replace(std::vector<uint8_t> bytes)
{
    m_data = std::move(bytes);
    // The vector becomes the content, with its size as the length and the position at 0.
    m_length = static_cast<int64_t>(m_data.size());
    m_position = 0;
    m_good = true;
}

int64_t OxaMemoryStream::ReadAllFrom(OxaInStream& in)
{
    // With a known size, only the bytes from the source's position to its end are read, through
    // one ReadFrom call. If they do not fit under m_maxSize, nothing is read and the stream turns
    // bad.
    const int64_t size = in.GetSize();
    if (size >= 0) {
        const int64_t position = in.Tell();
        if (position >= 0) {
            const int64_t remaining = size - position;
            if (remaining <= 0) {
                return 0;
            }
            if (remaining > m_maxSize - m_position) {
                m_good = false;
                return 0;
            }
            return ReadFrom(in, remaining);
        }
    }
    // An unknown size falls back to a chunked loop that ends at the source's end or at a short
    // write.
    if (in.IsEnd()) {
        return 0;
    }
    int64_t count = 0;
    char buffer[kCopyBufferSize];
    for (;;) {
        const int64_t got = in.Read(buffer, kCopyBufferSize);
        if (got <= 0) {
            break;
        }
        const int64_t written = Write(buffer, got);
        count += written;
        if (written < got) {
            break;
        }
    }
    return count;
}

int64_t OxaMemoryStream::ReadFrom(OxaInStream& in, int64_t n)
{
    if (n <= 0) {
        return 0;
    }
    // The room is reserved first so that in.Read can fill the storage directly. A short read grows
    // the length only by the bytes actually read.
    if (m_position > m_maxSize - n || !Reserve(m_position + n)) {
        m_good = false;
        return 0;
    }
    const int64_t got = in.Read(m_data.data() + m_position, n);
    if (got <= 0) {
        return 0;
    }
    m_position += got;
    m_length = std::max(m_length, m_position);
    return got;
}

bool OxaMemoryStream::Compress()
{
    // Compressing an empty stream, or any failure, leaves the stream empty. compressBound gives
    // zlib's worst-case size for the buffer.
    if (m_length <= 0) {
        Clear();
        return false;
    }
    try {
        uLongf size = compressBound(static_cast<uLong>(m_length));
        std::vector<uint8_t> out(size);
        if (compress(out.data(), &size, m_data.data(), static_cast<uLong>(m_length)) != Z_OK) {
            Clear();
            return false;
        }
        out.resize(size);
        Replace(std::move(out));
        return true;
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
}

// Empty input fails, and every failure clears the stream, so the compressed bytes are lost.
bool OxaMemoryStream::Uncompress(int64_t limit)
{
    if (m_length <= 0) {
        Clear();
        return false;
    }
    z_stream z {};
    if (inflateInit(&z) != Z_OK) {
        Clear();
        return false;
    }
    std::vector<uint8_t> out;
    bool ok = false;
    try {
        z.next_in = m_data.data();
        int64_t remainingIn = m_length;
        constexpr int64_t kChunk = 64 * 1024;
        for (;;) {
            if (z.avail_in == 0 && remainingIn > 0) {
                // avail_in is a uInt, so input longer than its range is fed in pieces as each is
                // used up.
                const auto take = static_cast<uInt>(std::min<int64_t>(remainingIn, std::numeric_limits<uInt>::max()));
                z.avail_in = take;
                remainingIn -= take;
            }
            const auto produced = static_cast<int64_t>(out.size());
            // A full buffer must be followed by the end of the data with no further byte. With
            // limit 100, data that inflates to exactly 100 bytes succeeds, and 101 bytes fail.
            if (produced >= limit) {
                // Full: only the end of the data may still come.
                uint8_t probe = 0;
                z.next_out = &probe;
                z.avail_out = 1;
                const int r = inflate(&z, Z_NO_FLUSH);
                ok = r == Z_STREAM_END && z.avail_out == 1;
                break;
            }
            // Output grows at most 64 KiB per step and never past the limit.
            const int64_t room = std::min(kChunk, limit - produced);
            out.resize(static_cast<size_t>(produced + room));
            z.next_out = out.data() + produced;
            z.avail_out = static_cast<uInt>(room);
            const int r = inflate(&z, Z_NO_FLUSH);
            // The buffer is cut back to the bytes inflate actually produced.
            out.resize(static_cast<size_t>(produced + room - z.avail_out));
            if (r == Z_STREAM_END) {
                ok = true;
                break;
            }
            // Z_BUF_ERROR is tolerated only while input remains; any other code except Z_OK ends
            // the loop with ok still false.
            if (r != Z_OK && !(r == Z_BUF_ERROR && z.avail_in > 0)) {
                break; // corrupt, or the input ended before the data did
            }
            // If all input is used and inflate leaves room unfilled without reaching the end, the
            // data stops short.
            if (r == Z_OK && z.avail_in == 0 && remainingIn == 0 && z.avail_out > 0) {
                break; // truncated data
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // inflateEnd runs on every path after a successful init, including after bad_alloc.
    inflateEnd(&z);
    if (!ok) {
        Clear();
        return false;
    }
    // This drops the spare room left by chunked growth.
    out.shrink_to_fit();
    Replace(std::move(out));
    return true;
}

bool OxaMemoryStream::EncodeBase64()
{
    // An empty stream fails and stays empty. On success the content becomes the Base64 text, line
    // breaks included, with the position at 0.
    if (m_length <= 0) {
        Clear();
        return false;
    }
    try {
        const std::string text = OxaBase64Encode(GetBytes());
        Replace(std::vector<uint8_t>(text.begin(), text.end()));
        return true;
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
}

bool OxaMemoryStream::DecodeBase64()
{
    if (m_length <= 0) {
        Clear();
        return false;
    }
    try {
        std::vector<uint8_t> bytes = OxaBase64Decode(GetText());
        // A decode that yields no bytes counts as failure, including text with no Base64
        // characters in it.
        if (bytes.empty()) {
            Clear();
            return false;
        }
        Replace(std::move(bytes));
        return true;
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
}

// ---------------------------------------------------------------------------
// OxaBlockMemoryStream

bool OxaBlockMemoryStream::Reserve(int64_t n)
{
    if (n > m_maxSize) {
        m_good = false;
        return false;
    }
    // Whole blocks are added until they cover n bytes, so n = kBlockSize + 1 needs 2 blocks.
    // Existing blocks never move, so growth copies no data.
    const int64_t needed = (n + kBlockSize - 1) / kBlockSize;
    try {
        while (static_cast<int64_t>(m_blocks.size()) < needed) {
            m_blocks.push_back(std::make_unique<uint8_t[]>(kBlockSize)); // zeroed
        }
    } catch (const std::bad_alloc&) {
        m_good = false;
        return false;
    }
    return true;
}

int64_t OxaBlockMemoryStream::Write(const void* data, int64_t n)
{
    if (!data || n <= 0) {
        return 0;
    }
    // The overflow test runs before position plus n is formed.
    if (m_position > m_maxSize - n || !Reserve(m_position + n)) {
        m_good = false;
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    int64_t done = 0;
    // Each piece ends at a block boundary or at the end of the data, so one write may span several
    // blocks.
    while (done < n) {
        const int64_t block = m_position / kBlockSize;
        const int64_t offset = m_position % kBlockSize;
        const int64_t count = std::min(n - done, kBlockSize - offset);
        std::memcpy(m_blocks[static_cast<size_t>(block)].get() + offset, bytes + done, static_cast<size_t>(count));
        done += count;
        m_position += count;
    }
    m_length = std::max(m_length, m_position);
    return n;
}

int64_t OxaBlockMemoryStream::Read(void* buffer, int64_t n)
{
    if (!buffer || n <= 0 || m_position >= m_length) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    const int64_t total = std::min(n, m_length - m_position);
    int64_t done = 0;
    while (done < total) {
        const int64_t block = m_position / kBlockSize;
        const int64_t offset = m_position % kBlockSize;
        const int64_t count = std::min(total - done, kBlockSize - offset);
        std::memcpy(out + done, m_blocks[static_cast<size_t>(block)].get() + offset, static_cast<size_t>(count));
        done += count;
        m_position += count;
    }
    return total;
}

int64_t OxaBlockMemoryStream::CopyTo(OxaOutStream& out)
{
    // This writes the whole content from the start, whatever the position, and leaves the position
    // unchanged.
    out.Reserve(m_length);
    int64_t written = 0;
    for (int64_t start = 0; start < m_length; start += kBlockSize) {
        const int64_t count = std::min(kBlockSize, m_length - start);
        const int64_t w = out.Write(m_blocks[static_cast<size_t>(start / kBlockSize)].get(), count);
        written += w;
        if (w < count) {
            break;
        }
    }
    return written;
}

int64_t OxaBlockMemoryStream::Seek(int64_t offset, int origin)
{
    // An unknown origin keeps the position and returns it, where OxaMemoryStream answers -1.
    if (origin != kOxaSeekSet && origin != kOxaSeekCurrent && origin != kOxaSeekEnd) {
        m_good = true;
        return m_position; // an unknown origin leaves the position
    }
    return MoveMemoryPosition(offset, origin, m_length, m_maxSize, false, m_position, m_good);
}

void OxaBlockMemoryStream::Rewind()
{
    m_position = 0;
    m_good = true;
}

int OxaBlockMemoryStream::Get()
{
    const int c = Peek();
    if (c >= 0) {
        ++m_position;
    }
    return c;
}

int OxaBlockMemoryStream::Peek()
{
    if (m_position >= m_length) {
        return -1;
    }
    // The position is split into a block index and an offset within that block.
    return m_blocks[static_cast<size_t>(m_position / kBlockSize)][static_cast<size_t>(m_position % kBlockSize)];
}

void OxaBlockMemoryStream::Unget()
{
    if (m_position > 0) {
        --m_position;
    }
}

void OxaBlockMemoryStream::Clear()
{
    // shrink_to_fit frees the vector of block pointers as well as the blocks.
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_position = 0;
    m_length = 0;
    m_good = true;
}

// ---------------------------------------------------------------------------
// OxaViewInStream

int64_t OxaViewInStream::Read(void* buffer, int64_t n)
{
    return ReadContiguous(m_bytes.data(), GetSize(), m_position, buffer, n);
}

int64_t OxaViewInStream::Seek(int64_t offset, int origin)
{
    // Clamping is on, with the view's size as both length and limit: with size 10, Seek(5,
    // kOxaSeekEnd) stops at 10 instead of failing.
    return MoveMemoryPosition(offset, origin, GetSize(), GetSize(), true, m_position, m_good);
}

int OxaViewInStream::Get()
{
    const int c = Peek();
    if (c >= 0) {
        ++m_position;
    }
    return c;
}

int OxaViewInStream::Peek()
{
    if (m_position >= GetSize()) {
        return -1;
    }
    return m_bytes[static_cast<size_t>(m_position)];
}

void OxaViewInStream::Unget()
{
    if (m_position > 0) {
        --m_position;
    }
}

// ---------------------------------------------------------------------------
// Base64

namespace {

// The index of each character is its 6-bit value; Base64Value is the inverse mapping.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    // '=', CR, LF and every other character answer -1, which the decoder skips.
    return -1;
}

} // namespace

size_t OxaBase64EncodedSize(size_t n)
{
    // Each 3-byte group takes 4 characters, and each line of up to 19 groups takes a CRLF. For
    // example, n = 100 gives 34 groups and 2 lines, so 136 + 4 = 140.
    const size_t groups = (n + 2) / 3;
    const size_t lines = (groups + 18) / 19; // 19 groups of 4 per 76-character line
    return groups * 4 + lines * 2;
}

bool OxaBase64Encode(const void* data, size_t n, char* out, size_t& outLength)
{
    // On success outLength becomes the count of characters written; no terminating zero is added.
    if (!data || !out || n == 0 || outLength == 0) {
        return false;
    }
    if (outLength < OxaBase64EncodedSize(n)) {
        return false;
    }
    const auto* in = static_cast<const uint8_t*>(data);
    size_t count = 0;
    for (size_t i = 0; i < n; i += 3) {
        // A line is 2 break characters plus 76 text characters, so 78 in all. The break is written
        // before each line, so the output starts with CRLF, and the next break comes when count
        // reaches 78.
        if (count % 78 == 0) {
            out[count++] = '\r';
            out[count++] = '\n';
        }
        const uint32_t b0 = in[i];
        const uint32_t b1 = i + 1 < n ? in[i + 1] : 0;
        const uint32_t b2 = i + 2 < n ? in[i + 2] : 0;
        const uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        out[count++] = kAlphabet[(triple >> 18) & 0x3F];
        out[count++] = kAlphabet[(triple >> 12) & 0x3F];
        // A final group holding one byte ends in two '=', and one holding two bytes ends in one.
        out[count++] = i + 1 < n ? kAlphabet[(triple >> 6) & 0x3F] : '=';
        out[count++] = i + 2 < n ? kAlphabet[triple & 0x3F] : '=';
    }
    outLength = count;
    return true;
}

bool OxaBase64Decode(const char* text, size_t n, uint8_t* out, size_t& outLength)
{
    if (!text || !out || n == 0) {
        return false;
    }
    size_t count = 0;
    uint32_t group = 0;
    int have = 0;
    // The characters gathered are shifted up to fill 24 bits, and chars-1 bytes are emitted, high
    // byte first. For example, two values v0 and v1 give the single byte (v0 << 2) | (v1 >> 4).
    auto flush = [&](int chars) -> bool {
        const int bytes = chars - 1; // 2 chars give 1 byte, 3 give 2, 4 give 3
        if (count + static_cast<size_t>(bytes) > outLength) {
            return false;
        }
        group <<= 6 * (4 - chars);
        for (int k = 0; k < bytes; ++k) {
            out[count++] = static_cast<uint8_t>(group >> (16 - 8 * k));
        }
        return true;
    };
    for (size_t i = 0; i < n; ++i) {
        const int v = Base64Value(static_cast<unsigned char>(text[i]));
        // Skipping non-alphabet characters lets line breaks pass and makes padding optional.
        if (v < 0) {
            continue;
        }
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++have == 4) {
            if (!flush(4)) {
                return false;
            }
            group = 0;
            have = 0;
        }
    }
    // A single leftover character carries fewer than 8 bits and is dropped.
    if (have >= 2 && !flush(have)) {
        return false;
    }
    // outLength comes in as the output's capacity and leaves as the count of bytes decoded.
    outLength = count;
    return true;
}

std::string OxaBase64Encode(std::span<const uint8_t> data)
{
    if (data.empty()) {
        return {};
    }
    // The string is sized to the exact bound, then cut to the count written.
    std::string out(OxaBase64EncodedSize(data.size()), '\0');
    size_t length = out.size();
    OxaBase64Encode(data.data(), data.size(), out.data(), length);
    out.resize(length);
    return out;
}

std::vector<uint8_t> OxaBase64Decode(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    // The room is three quarters of the text plus 3, so 8 characters allow 9 bytes.
    std::vector<uint8_t> out(text.size() * 3 / 4 + 3);
    size_t length = out.size();
    if (!OxaBase64Decode(text.data(), text.size(), out.data(), length)) {
        // A failure returns an empty vector, the same as empty input.
        return {};
    }
    out.resize(length);
    return out;
}
