#include "platform/io/staged_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pio {
namespace {

std::string Reason(const std::string& what, int err)
{
    return what + ": " + std::strerror(err);
}

// The part before the last "/" ("" for a name at the top).
std::string ParentOf(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CloseFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Flushes the folder at relative (relative to base; "" for base itself).
void SyncFolder(int base, const std::string& relative)
{
    const int fd
        = ::openat(base, relative.empty() ? "." : relative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

StagedFolder::~StagedFolder()
{
    if (!m_done) {
        Discard();
    }
    CloseFd(m_stageFd);
    CloseFd(m_targetFd);
}

bool StagedFolder::Open(const std::string& target, std::string& error)
{
    Discard();
    m_done = false;
    m_target = target;
    while (m_target.size() > 1 && m_target.back() == '/') {
        m_target.pop_back();
    }
    // The target the caller names is taken as it is, through a link if it
    // is one; below it, nothing is followed.
    struct stat st { };
    std::string stagePattern;
    if (::stat(m_target.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            error = m_target + " is not a folder";
            return false;
        }
        m_targetFd = ::open(m_target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_merge = true;
        stagePattern = m_target + "/.pxtp-unpack-XXXXXX";
    } else if (errno == ENOENT && ::lstat(m_target.c_str(), &st) != 0) {
        // The missing folders above the target are made, and noted, so that
        // a failure takes them away again.
        const std::string parent = ParentOf(m_target).empty() && m_target.front() == '/' ? "/" : ParentOf(m_target);
        for (size_t at = 1; at <= parent.size(); ++at) {
            if (at != parent.size() && parent[at] != '/') {
                continue;
            }
            const std::string folder = parent.substr(0, at);
            if (::mkdir(folder.c_str(), 0777) == 0) {
                m_parents.push_back(folder);
            } else if (errno != EEXIST) {
                error = Reason("cannot create the folder " + folder, errno);
                Discard();
                return false;
            }
        }
        m_targetFd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_merge = false;
        stagePattern = (parent.empty() ? std::string() : parent + "/") + "." + NameOf(m_target) + ".pxtp-XXXXXX";
    } else {
        error = errno == ENOENT ? m_target + " is a link that leads nowhere" : Reason("cannot use " + m_target, errno);
        return false;
    }
    if (m_targetFd < 0) {
        error = Reason("cannot open the folder of " + m_target, errno);
        Discard();
        return false;
    }
    std::vector<char> pattern(stagePattern.begin(), stagePattern.end());
    pattern.push_back('\0');
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = Reason("cannot create a folder beside " + m_target, errno);
        Discard();
        return false;
    }
    m_stageName = NameOf(pattern.data());
    m_stageFd = ::openat(m_targetFd, m_stageName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_stageFd < 0) {
        error = Reason("cannot open " + std::string(pattern.data()), errno);
        ::unlinkat(m_targetFd, m_stageName.c_str(), AT_REMOVEDIR);
        m_stageName.clear();
        Discard();
        return false;
    }
    if (!m_merge) {
        // It becomes the target: a new folder's mode, not the private one.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_stageFd, 0777 & ~mask);
    }
    return true;
}

bool StagedFolder::MakeFolder(const std::string& relative, std::string& error)
{
    for (size_t at = 1; at <= relative.size(); ++at) {
        if (at != relative.size() && relative[at] != '/') {
            continue;
        }
        const std::string folder = relative.substr(0, at);
        if (folder.empty() || folder.back() == '/') {
            continue;
        }
        if (::mkdirat(m_stageFd, folder.c_str(), 0777) == 0) {
            m_made.push_back({folder, true});
            continue;
        }
        struct stat st { };
        if (errno != EEXIST || ::fstatat(m_stageFd, folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(st.st_mode)) {
            error = errno == EEXIST ? folder + " is a file and a folder" : Reason("cannot create " + folder, errno);
            return false;
        }
    }
    return true;
}

int StagedFolder::CreateFile(const std::string& relative, std::string& error)
{
    if (m_stageFd < 0) {
        error = "no folder to write into";
        return -1;
    }
    const std::string folder = ParentOf(relative);
    if (!folder.empty() && !MakeFolder(folder, error)) {
        return -1;
    }
    const int fd = ::openat(m_stageFd, relative.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == EEXIST ? relative + " is written twice" : Reason("cannot create " + relative, errno);
        return -1;
    }
    m_made.push_back({relative, false});
    return fd;
}

bool StagedFolder::MoveInto(const std::string& relative, std::vector<std::pair<std::string, std::string>>& moved,
    std::vector<std::string>& filled, std::string& error)
{
    bool folder = false;
    for (const Made& made : m_made) {
        if (made.relative == relative) {
            folder = made.folder;
        }
    }
    struct stat st { };
    if (::fstatat(m_targetFd, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!folder || !S_ISDIR(st.st_mode)) {
            error = m_target + "/" + relative + " already exists";
            return false;
        }
        // A folder on both sides: its names go in one by one.
        for (const Made& made : m_made) {
            if (ParentOf(made.relative) == relative && !MoveInto(made.relative, moved, filled, error)) {
                return false;
            }
        }
        return true;
    }
    if (errno != ENOENT) {
        error = Reason("cannot use " + m_target + "/" + relative, errno);
        return false;
    }
    const std::string from = m_merge ? m_stageName + "/" + relative : relative;
    if (::renameat2(m_targetFd, from.c_str(), m_targetFd, relative.c_str(), RENAME_NOREPLACE) != 0) {
        error = Reason("cannot move " + relative + " into " + m_target, errno);
        return false;
    }
    moved.emplace_back(from, relative);
    filled.push_back(ParentOf(relative));
    return true;
}

void StagedFolder::UndoMoves(const std::vector<std::pair<std::string, std::string>>& moved)
{
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        ::renameat2(m_targetFd, it->second.c_str(), m_targetFd, it->first.c_str(), RENAME_NOREPLACE);
    }
}

bool StagedFolder::Commit(std::string& error)
{
    if (m_stageFd < 0 || m_done) {
        error = "nothing to commit";
        return false;
    }
    // One flush for every file and folder written, instead of one each.
    if (::syncfs(m_stageFd) != 0) {
        error = Reason("cannot flush " + m_target, errno);
        Discard();
        return false;
    }
    if (!m_merge) {
        const std::string name = NameOf(m_target);
        if (::renameat2(m_targetFd, m_stageName.c_str(), m_targetFd, name.c_str(), RENAME_NOREPLACE) != 0) {
            error = Reason("cannot put " + m_target + " in place", errno);
            Discard();
            return false;
        }
        ::fsync(m_targetFd);
        for (const std::string& parent : m_parents) {
            const std::string above = ParentOf(parent);
            SyncFolder(AT_FDCWD, above.empty() ? (parent.front() == '/' ? "/" : ".") : above);
        }
        m_made.clear();
        m_parents.clear();
        m_done = true;
        return true;
    }
    std::vector<std::pair<std::string, std::string>> moved;
    std::vector<std::string> filled;
    for (const Made& made : m_made) {
        if (made.relative.find('/') == std::string::npos && !MoveInto(made.relative, moved, filled, error)) {
            UndoMoves(moved);
            Discard();
            return false;
        }
    }
    // The folders that were filled name by name stay behind, empty.
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
        if (it->folder) {
            ::unlinkat(m_stageFd, it->relative.c_str(), AT_REMOVEDIR);
        }
    }
    m_made.clear();
    CloseFd(m_stageFd);
    ::unlinkat(m_targetFd, m_stageName.c_str(), AT_REMOVEDIR);
    m_stageName.clear();
    filled.push_back({});
    for (size_t i = 0; i < filled.size(); ++i) {
        bool seen = false;
        for (size_t j = 0; j < i; ++j) {
            seen = seen || filled[j] == filled[i];
        }
        if (!seen) {
            SyncFolder(m_targetFd, filled[i]);
        }
    }
    m_done = true;
    return true;
}

void StagedFolder::Discard()
{
    if (m_stageFd >= 0) {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
            ::unlinkat(m_stageFd, it->relative.c_str(), it->folder ? AT_REMOVEDIR : 0);
        }
        CloseFd(m_stageFd);
    }
    if (m_targetFd >= 0 && !m_stageName.empty()) {
        ::unlinkat(m_targetFd, m_stageName.c_str(), AT_REMOVEDIR);
    }
    CloseFd(m_targetFd);
    for (auto it = m_parents.rbegin(); it != m_parents.rend(); ++it) {
        ::rmdir(it->c_str());
    }
    m_made.clear();
    m_parents.clear();
    m_stageName.clear();
}

} // namespace pio
