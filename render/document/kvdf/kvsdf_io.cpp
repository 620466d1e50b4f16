#include "render/document/kvdf/kvsdf_io.h"

#include "render/base/oxa_stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KelvSdf::detail {

namespace {

std::string ErrnoText(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

} // namespace

bool KvMemorySource::ReadAt(uint32_t offset, void* out, size_t n)
{
    if (offset > m_bytes.size() || n > m_bytes.size() - offset) {
        return false;
    }
    if (n > 0) {
        std::memcpy(out, m_bytes.data() + offset, n);
    }
    return true;
}

KvFileSource::~KvFileSource()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool KvFileSource::Open(const std::string& path, std::string& message)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        message = ErrnoText("cannot open", path);
        return false;
    }
    struct stat st { };
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        message = "not a regular file: " + path;
        return false;
    }
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > 0x7FFFFFFFu) {
        message = "file too large: " + path;
        return false;
    }
    m_size = static_cast<uint32_t>(st.st_size);
    return true;
}

bool KvFileSource::ReadAt(uint32_t offset, void* out, size_t n)
{
    if (m_fd < 0 || offset > m_size || n > m_size - offset) {
        return false;
    }
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        ssize_t got = ::pread(m_fd, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        p += got;
        offset += static_cast<uint32_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool ReadWholeStream(OxaInStream& stream, uint32_t limit, std::vector<uint8_t>& bytes, std::string& message)
{
    bytes.clear();
    if (stream.Seek(0, kOxaSeekSet) < 0) {
        message = "the stream cannot seek to its start";
        return false;
    }
    uint8_t chunk[65536];
    for (;;) {
        int64_t got = stream.Read(chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        if (bytes.size() + static_cast<uint64_t>(got) > limit) {
            message = "the stream is larger than a KvDF file can be";
            bytes.clear();
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    stream.Seek(0, kOxaSeekSet);
    return true;
}

} // namespace KelvSdf::detail
