#include "platform/io/staged_folder.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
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

// The record of what a staging folder holds, inside it: the proof that the
// folder is ours and, while its writer lives, locked by it. After a magic
// line, one record for every file or folder made: 'F' or 'D', the number of
// its inode in decimal, a blank, its relative name and a zero byte.
constexpr char kJournalName[] = ".pxtp-staging";
constexpr char kJournalMagic[] = "pxtp staging folder 1\n";
// More than any package's names take.
constexpr off_t kMaxJournalBytes = off_t(64) << 20;
// The length of mkdtemp's random part.
constexpr size_t kRandomLength = 6;

bool WriteAllTo(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// A name below a staging folder as the journal may give it: relative, no
// empty, "." or ".." parts.
bool IsPlainRelative(const std::string& relative)
{
    if (relative.empty() || relative.front() == '/' || relative.back() == '/') {
        return false;
    }
    size_t start = 0;
    for (;;) {
        const size_t slash = relative.find('/', start);
        const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// Removes the file or (empty) folder at relative below stage when it is
// still the one of that inode: each folder on the way is opened without
// following a link, so nothing outside the staging folder is reached.
void RemoveRecorded(int stage, const std::string& relative, bool folder, ino_t inode)
{
    if (!IsPlainRelative(relative)) {
        return;
    }
    int parent = ::dup(stage);
    size_t start = 0;
    for (size_t slash = relative.find('/'); parent >= 0 && slash != std::string::npos;
         slash = relative.find('/', start)) {
        const int next = ::openat(
            parent, relative.substr(start, slash - start).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(parent);
        parent = next;
        start = slash + 1;
    }
    if (parent < 0) {
        return;
    }
    const std::string leaf = relative.substr(start);
    struct stat st { };
    if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == inode
        && S_ISDIR(st.st_mode) == folder) {
        ::unlinkat(parent, leaf.c_str(), folder ? AT_REMOVEDIR : 0);
    }
    ::close(parent);
}

// Removes the staging folder `name` in the folder `parent` when it is
// provably one of ours that its writer left behind (killed before it could
// clean up): it is a folder of this user holding our journal, and nobody
// holds the journal's lock. Only what the journal records is removed, and
// only while it is the same file or folder; the staging folder goes only
// when nothing else is left in it.
void RemoveAbandoned(int parent, const std::string& name)
{
    const int stage = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (stage < 0) {
        return;
    }
    struct stat st { };
    const int journal = ::openat(stage, kJournalName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (journal < 0) {
        ::close(stage);
        return;
    }
    struct stat own { };
    const bool ours = ::fstat(stage, &st) == 0 && st.st_uid == ::geteuid() && ::fstat(journal, &own) == 0
        && S_ISREG(own.st_mode) && own.st_uid == ::geteuid() && own.st_size <= kMaxJournalBytes;
    // A journal whose writer lives is locked; a lock taken is held until
    // the journal is closed, so that two cleaners never meet.
    if (!ours || ::flock(journal, LOCK_EX | LOCK_NB) != 0) {
        ::close(journal);
        ::close(stage);
        return;
    }
    std::string bytes(size_t(own.st_size), '\0');
    const bool read = ::pread(journal, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size());
    const std::string magic = kJournalMagic;
    if (read && bytes.compare(0, magic.size(), magic) == 0) {
        struct Record {
            std::string relative;
            bool folder;
            ino_t inode;
        };
        std::vector<Record> records;
        size_t at = magic.size();
        for (size_t end = bytes.find('\0', at); end != std::string::npos; at = end + 1, end = bytes.find('\0', at)) {
            const std::string record = bytes.substr(at, end - at);
            const size_t blank = record.find(' ');
            if (record.size() < 3 || (record[0] != 'F' && record[0] != 'D') || blank == std::string::npos) {
                continue;
            }
            char* stop = nullptr;
            const std::uintmax_t inode = std::strtoumax(record.c_str() + 1, &stop, 10);
            if (stop != record.c_str() + blank) {
                continue;
            }
            records.push_back({record.substr(blank + 1), record[0] == 'D', ino_t(inode)});
        }
        // Newest first: a folder's names go before the folder.
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            RemoveRecorded(stage, it->relative, it->folder, it->inode);
        }
        struct stat named { };
        if (::fstatat(stage, kJournalName, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == own.st_ino) {
            ::unlinkat(stage, kJournalName, 0);
        }
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
    ::close(journal);
    ::close(stage);
}

// Removes the abandoned staging folders in parent whose names begin with
// prefix and end in mkdtemp's random part.
void RemoveAbandonedBeside(int parent, const std::string& prefix)
{
    const int listed = ::dup(parent);
    DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!folder) {
        if (listed >= 0) {
            ::close(listed);
        }
        return;
    }
    // Listed first, removed after: the listing is not changed under it.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + kRandomLength && name.compare(0, prefix.size(), prefix) == 0) {
            names.push_back(name);
        }
    }
    ::closedir(folder);
    for (const std::string& name : names) {
        RemoveAbandoned(parent, name);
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
    CloseFd(m_journalFd);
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
    std::string stagePrefix;
    std::string stagePattern;
    if (::stat(m_target.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            error = m_target + " is not a folder";
            return false;
        }
        m_targetFd = ::open(m_target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_merge = true;
        stagePrefix = ".pxtp-unpack-";
        stagePattern = m_target + "/" + stagePrefix + "XXXXXX";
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
        stagePrefix = "." + NameOf(m_target) + ".pxtp-";
        stagePattern = (parent.empty() ? std::string() : parent + "/") + stagePrefix + "XXXXXX";
    } else {
        error = errno == ENOENT ? m_target + " is a link that leads nowhere" : Reason("cannot use " + m_target, errno);
        return false;
    }
    if (m_targetFd < 0) {
        error = Reason("cannot open the folder of " + m_target, errno);
        Discard();
        return false;
    }
    // What an earlier run that was killed left in this place.
    RemoveAbandonedBeside(m_targetFd, stagePrefix);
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
    // The journal, locked before it says whose folder this is: a cleaner
    // that finds it without its first line leaves the folder alone.
    m_journalFd = ::openat(m_stageFd, kJournalName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_journalFd < 0 || ::flock(m_journalFd, LOCK_EX | LOCK_NB) != 0 || !WriteAllTo(m_journalFd, kJournalMagic)) {
        error = Reason("cannot write in " + std::string(pattern.data()), errno);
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
            Record(folder, true);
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
    Record(relative, false);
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
    // The journal is not part of what is put in place.
    RemoveJournal();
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

void StagedFolder::Record(const std::string& relative, bool folder)
{
    struct stat st { };
    if (m_journalFd < 0 || ::fstatat(m_stageFd, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    // Written after the name was made: a name made by someone else is
    // never recorded as ours. A record that cannot be written leaves its
    // name (and the staging folder) to the person, should this run be
    // killed.
    WriteAllTo(m_journalFd,
        std::string(folder ? "D" : "F") + std::to_string(std::uintmax_t(st.st_ino)) + " " + relative
            + std::string(1, '\0'));
}

void StagedFolder::RemoveJournal()
{
    if (m_journalFd >= 0) {
        ::unlinkat(m_stageFd, kJournalName, 0);
        CloseFd(m_journalFd);
    }
}

void StagedFolder::Discard()
{
    if (m_stageFd >= 0) {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
            ::unlinkat(m_stageFd, it->relative.c_str(), it->folder ? AT_REMOVEDIR : 0);
        }
        RemoveJournal();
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
