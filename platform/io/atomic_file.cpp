#include "platform/io/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pio {
namespace {

std::string ErrnoText(const char* what, const std::string& path, int err)
{
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// The file a save replaces: the target itself, or what a link points at.
std::string ResolveTarget(const std::string& target)
{
    struct stat st { };
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return target;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

} // namespace

AtomicFile::~AtomicFile()
{
    Discard();
}

void AtomicFile::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_temp.c_str());
    }
    m_writeErrno = 0;
}

bool AtomicFile::Open(const std::string& target, std::string& error, Links links)
{
    Discard();
    m_errorCode = 0;
    m_target = links == Links::SaveThrough ? ResolveTarget(target) : target;
    std::string pattern = m_target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_errorCode = errno;
        error = ErrnoText("cannot create a file beside", m_target, m_errorCode);
        return false;
    }
    m_temp = name.data();
    struct stat st { };
    mode_t mode;
    // A link that is replaced lends no mode: its own is always 0777.
    if (::lstat(m_target.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(m_fd, mode) != 0) {
        int err = errno;
        Discard();
        m_errorCode = err;
        error = ErrnoText("cannot set the mode of", m_temp, err);
        return false;
    }
    return true;
}

bool AtomicFile::Write(const void* data, size_t size)
{
    if (m_fd < 0 || m_writeErrno != 0) {
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t put = ::write(m_fd, p, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            m_writeErrno = put < 0 ? errno : EIO;
            m_errorCode = m_writeErrno;
            return false;
        }
        p += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool AtomicFile::Commit(std::string& error)
{
    auto fail = [&](const char* what, const std::string& path, int err) {
        m_errorCode = err;
        error = ErrnoText(what, path, err);
        return false;
    };
    if (m_fd < 0) {
        m_errorCode = EBADF;
        error = "the file " + m_target + " is not open for saving";
        return false;
    }
    if (m_writeErrno != 0) {
        const int err = m_writeErrno;
        Discard();
        return fail("cannot write", m_temp, err);
    }
    if (::fsync(m_fd) != 0) {
        const int err = errno;
        Discard();
        return fail("cannot write", m_temp, err);
    }
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(m_temp.c_str());
        return fail("cannot write", m_temp, err);
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        const int err = errno;
        ::unlink(m_temp.c_str());
        return fail("cannot replace", m_target, err);
    }
    // The rename is durable only once the folder is on the disk too. The new
    // file is in place either way, so a folder that refuses fsync (some
    // network file systems) does not fail the save.
    int dir = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool WriteFileAtomically(const std::string& target, std::span<const uint8_t> bytes, std::string& error)
{
    AtomicFile file;
    if (!file.Open(target, error)) {
        return false;
    }
    file.Write(bytes);
    return file.Commit(error);
}

} // namespace pio
