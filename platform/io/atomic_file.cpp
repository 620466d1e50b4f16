#include "platform/io/atomic_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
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

// What a save may put its file in place of: nothing, a regular file, or
// (when links are replaced) a link. A device, a pipe, a socket or a folder
// is never replaced: renaming over it would take it away from whoever uses
// it, and writing through it is no save.
// Answers 0, or the error number of the refusal (EISDIR for a folder).
int CheckReplaceable(const std::string& path, AtomicFile::Links links)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (S_ISREG(st.st_mode) || (links == AtomicFile::Links::Replace && S_ISLNK(st.st_mode))) {
        return 0;
    }
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

std::string NotAFileText(const std::string& path)
{
    return "cannot replace " + path + ": it is not a regular file (a folder, a device, a pipe or a socket)";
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
    m_links = links;
    if (const int refused = CheckReplaceable(m_target, links); refused != 0) {
        m_errorCode = refused;
        error = refused == EISDIR || refused == EINVAL ? NotAFileText(m_target)
                                                       : ErrnoText("cannot look at", m_target, refused);
        return false;
    }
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
    // Looked at again: something else may have taken the name meanwhile.
    if (const int refused = CheckReplaceable(m_target, m_links); refused != 0) {
        ::unlink(m_temp.c_str());
        m_errorCode = refused;
        error = refused == EISDIR || refused == EINVAL ? NotAFileText(m_target)
                                                       : ErrnoText("cannot look at", m_target, refused);
        return false;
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

namespace {

// The names in a folder; empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    return names;
}

bool IsTemplateCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_DP) {
        ::rmdir(path);
    } else {
        ::unlink(path);
    }
    return 0;
}

} // namespace

int RemoveStaleTemporaries(const std::string& target, int minAgeSeconds)
{
    const std::string resolved = ResolveTarget(target);
    const std::string folder = FolderOf(resolved);
    const size_t slash = resolved.rfind('/');
    const std::string base = (slash == std::string::npos ? resolved : resolved.substr(slash + 1)) + ".";
    const time_t now = ::time(nullptr);
    int removed = 0;
    for (const std::string& name : FolderNames(folder)) {
        if (name.size() != base.size() + 6 || name.compare(0, base.size(), base) != 0) {
            continue;
        }
        // Six letters or digits; six lower-case letters look like a name
        // someone gave ("form.pxtp.backup") and are left alone.
        bool pattern = true;
        bool lower = true;
        for (size_t i = base.size(); i < name.size(); ++i) {
            pattern = pattern && IsTemplateCharacter(name[i]);
            lower = lower && name[i] >= 'a' && name[i] <= 'z';
        }
        pattern = pattern && !lower;
        const std::string path = folder + "/" + name;
        struct stat st { };
        if (!pattern || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || now - st.st_mtime < minAgeSeconds) {
            continue;
        }
        if (::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

std::string PrivateFolderPrefix(const std::string& prefix)
{
    return prefix + "-" + std::to_string(::getpid()) + "-";
}

int RemoveStalePrivateFolders(const std::string& parent, const std::string& prefix)
{
    const std::string start = prefix + "-";
    int removed = 0;
    for (const std::string& name : FolderNames(parent)) {
        if (name.compare(0, start.size(), start) != 0) {
            continue;
        }
        // The process id, then "-".
        size_t at = start.size();
        long long pid = 0;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < INT_MAX) {
            pid = pid * 10 + (name[at] - '0');
            ++at;
        }
        if (at == start.size() || at >= name.size() || name[at] != '-' || pid <= 0 || pid >= INT_MAX) {
            continue;
        }
        // A process that runs (or that this user may not signal) keeps it.
        if (pid_t(pid) == ::getpid() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) {
            continue;
        }
        const std::string path = parent + "/" + name;
        struct stat st { };
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
        if (::lstat(path.c_str(), &st) != 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace pio
