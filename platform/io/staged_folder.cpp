#include "platform/io/staged_folder.h"

#include <algorithm>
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
// line, records each ended by a zero byte: for every file or folder, before
// it is made, 'f' or 'd', a blank and its relative name; once it is made,
// 'F' or 'D', the number of its inode in decimal, a blank and its relative
// name; 'x', a blank and the name when it could not be made after all. A
// last record 'C' says that the folder is about to become the
// target: a journal found in a target, ending so, is a leftover of a commit.
constexpr char kJournalName[] = ".pxtp-staging";
constexpr char kJournalMagic[] = "pxtp staging folder 1\n";
// More than any package's names take.
constexpr off_t kMaxJournalBytes = off_t(64) << 20;
// The length of mkdtemp's random part.
constexpr size_t kRandomLength = 6;
// How often a staging folder is made anew when another run's cleaner took
// the one just made (it looked abandoned in the moment it was made).
constexpr int kStageAttempts = 3;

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

// Whether the folder holds nothing but the name `only` (nullptr: nothing at
// all).
bool HoldsOnly(int folder, const char* only)
{
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) {
            ::close(listed);
        }
        return false;
    }
    bool alone = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && (only == nullptr || name != only)) {
            alone = false;
            break;
        }
    }
    ::closedir(dir);
    return alone;
}

// One name a journal records: whether it is a folder, and its inode once it
// was made.
struct JournalName {
    std::string relative;
    bool folder = false;
    bool made = false;
    ino_t inode = 0;
};

// The names a journal's records give, in the order they were first
// recorded; committed tells whether the last record is 'C'.
std::vector<JournalName> ReadJournal(const std::string& bytes, size_t from, bool& committed)
{
    std::vector<JournalName> names;
    committed = false;
    for (size_t at = from, end = bytes.find('\0', at); end != std::string::npos;
         at = end + 1, end = bytes.find('\0', at)) {
        const std::string record = bytes.substr(at, end - at);
        committed = record == "C";
        const size_t blank = record.find(' ');
        if (record.size() >= 3 && record[0] == 'x' && blank == 1) {
            std::erase_if(names, [&](const JournalName& name) { return name.relative == record.substr(2); });
            continue;
        }
        if (record.size() < 3 || blank == std::string::npos
            || std::string("FDfd").find(record[0]) == std::string::npos) {
            continue;
        }
        const bool made = record[0] == 'F' || record[0] == 'D';
        char* stop = nullptr;
        const std::uintmax_t inode = made ? std::strtoumax(record.c_str() + 1, &stop, 10) : 0;
        if (made ? stop != record.c_str() + blank : blank != 1) {
            continue;
        }
        const std::string relative = record.substr(blank + 1);
        auto known = std::find_if(
            names.begin(), names.end(), [&](const JournalName& name) { return name.relative == relative; });
        if (known == names.end()) {
            known = names.insert(names.end(), JournalName {relative, false, false, 0});
        }
        known->folder = record[0] == 'D' || record[0] == 'd';
        if (made) {
            known->made = true;
            known->inode = ino_t(inode);
        }
    }
    return names;
}

// Removes the file or (empty) folder at a recorded name below stage when it
// is still what the journal says: the one of its inode, or, recorded before
// it was made and never confirmed, a file of this user with one link or an
// empty folder. Each folder on the way is opened without following a link,
// so nothing outside the staging folder is reached.
void RemoveRecorded(int stage, const JournalName& recorded)
{
    const std::string& relative = recorded.relative;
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
    if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) == recorded.folder) {
        const bool same = recorded.made
            ? st.st_ino == recorded.inode
            : recorded.folder || (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1);
        if (same) {
            ::unlinkat(parent, leaf.c_str(), recorded.folder ? AT_REMOVEDIR : 0);
        }
    }
    ::close(parent);
}

// The journal named in folder when it is one of ours that nobody holds:
// a regular file of this user, not too large, now locked by us (the lock is
// held until the descriptor is closed, so that two cleaners never meet).
// -1 otherwise; its bytes and identity are given.
int TakeJournal(int folder, std::string& bytes, struct stat& own)
{
    const int journal = ::openat(folder, kJournalName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (journal < 0) {
        return -1;
    }
    if (::fstat(journal, &own) != 0 || !S_ISREG(own.st_mode) || own.st_uid != ::geteuid()
        || own.st_size > kMaxJournalBytes || ::flock(journal, LOCK_EX | LOCK_NB) != 0) {
        ::close(journal);
        return -1;
    }
    bytes.assign(size_t(own.st_size), '\0');
    if (::pread(journal, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) {
        ::close(journal);
        return -1;
    }
    return journal;
}

// Unlinks the journal in folder when it is still the file of that identity.
void UnlinkJournal(int folder, const struct stat& own)
{
    struct stat named { };
    if (::fstatat(folder, kJournalName, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == own.st_ino
        && named.st_dev == own.st_dev) {
        ::unlinkat(folder, kJournalName, 0);
    }
}

// Removes the staging folder `name` in the folder `parent` when it is
// provably one of ours that its writer left behind (killed before it could
// clean up): it is a folder of this user holding our journal, and nobody
// holds the journal's lock. Only what the journal records is removed (see
// RemoveRecorded); the journal and the staging folder go only when nothing
// else is left in it, so that what cannot be removed now stays ours for a
// later run. A folder of this user that is empty, or holds nothing but a
// journal without its first line, is one whose run was killed as it began.
void RemoveAbandoned(int parent, const std::string& name)
{
    const int stage = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (stage < 0) {
        return;
    }
    struct stat st { };
    if (::fstat(stage, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(stage);
        return;
    }
    struct stat named { };
    if (::fstatat(stage, kJournalName, &named, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        if (HoldsOnly(stage, nullptr)) {
            ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        }
        ::close(stage);
        return;
    }
    std::string bytes;
    struct stat own { };
    const int journal = TakeJournal(stage, bytes, own);
    if (journal < 0) {
        ::close(stage);
        return;
    }
    const std::string magic = kJournalMagic;
    const bool begun = bytes.size() < magic.size() && magic.compare(0, bytes.size(), bytes) == 0;
    if (begun || bytes.compare(0, magic.size(), magic) == 0) {
        bool committed = false;
        const std::vector<JournalName> names
            = begun ? std::vector<JournalName>() : ReadJournal(bytes, magic.size(), committed);
        // Newest first: a folder's names go before the folder.
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            RemoveRecorded(stage, *it);
        }
        if (HoldsOnly(stage, kJournalName)) {
            UnlinkJournal(stage, own);
            ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        }
    }
    ::close(journal);
    ::close(stage);
}

// Removes the journal a commit left in the target it had just put in place
// (killed between putting it there and removing its journal).
void RemoveCommittedJournal(int target)
{
    std::string bytes;
    struct stat own { };
    const int journal = TakeJournal(target, bytes, own);
    if (journal < 0) {
        return;
    }
    const std::string magic = kJournalMagic;
    bool committed = false;
    if (bytes.compare(0, magic.size(), magic) == 0) {
        ReadJournal(bytes, magic.size(), committed);
    }
    if (committed) {
        UnlinkJournal(target, own);
    }
    ::close(journal);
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

StagedFolder::StagedFolder(std::function<void()> onStep)
    : m_onStep(std::move(onStep))
{
}

StagedFolder::~StagedFolder()
{
    if (!m_done) {
        Discard();
    }
    CloseFd(m_stageFd);
    CloseFd(m_targetFd);
    CloseFd(m_journalFd);
}

void StagedFolder::Step() const
{
    if (m_onStep) {
        m_onStep();
    }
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
                Step();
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
    if (m_merge) {
        RemoveCommittedJournal(m_targetFd);
    }
    for (int attempt = 1;; ++attempt) {
        if (MakeStage(stagePattern, error)) {
            return true;
        }
        if (attempt == kStageAttempts) {
            Discard();
            return false;
        }
    }
}

bool StagedFolder::MakeStage(const std::string& stagePattern, std::string& error)
{
    std::vector<char> pattern(stagePattern.begin(), stagePattern.end());
    pattern.push_back('\0');
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = Reason("cannot create a folder beside " + m_target, errno);
        return false;
    }
    Step();
    m_stageName = NameOf(pattern.data());
    const auto giveUp = [&](const std::string& why) {
        error = Reason(why + " " + std::string(pattern.data()), errno);
        if (m_journalFd >= 0) {
            ::unlinkat(m_stageFd, kJournalName, 0);
            CloseFd(m_journalFd);
        }
        // The folder made here, not one that took its name since.
        struct stat made { };
        struct stat named { };
        if (m_stageFd < 0
            || (::fstat(m_stageFd, &made) == 0
                && ::fstatat(m_targetFd, m_stageName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
                && made.st_ino == named.st_ino)) {
            ::unlinkat(m_targetFd, m_stageName.c_str(), AT_REMOVEDIR);
        }
        CloseFd(m_stageFd);
        m_stageName.clear();
        return false;
    };
    m_stageFd = ::openat(m_targetFd, m_stageName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_stageFd < 0) {
        return giveUp("cannot open");
    }
    // The journal, locked before it says whose folder this is. A cleaner
    // may take the folder in the moment before: it is then made anew.
    m_journalFd = ::openat(m_stageFd, kJournalName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_journalFd < 0) {
        return giveUp("cannot write in");
    }
    Step();
    struct stat journal { };
    struct stat named { };
    struct stat stage { };
    struct stat stageNamed { };
    if (::flock(m_journalFd, LOCK_EX | LOCK_NB) != 0 || !WriteAllTo(m_journalFd, kJournalMagic)
        || ::fsync(m_journalFd) != 0 || ::fstat(m_journalFd, &journal) != 0
        || ::fstatat(m_stageFd, kJournalName, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != journal.st_ino
        || ::fstat(m_stageFd, &stage) != 0
        || ::fstatat(m_targetFd, m_stageName.c_str(), &stageNamed, AT_SYMLINK_NOFOLLOW) != 0
        || stageNamed.st_ino != stage.st_ino) {
        return giveUp("cannot write in");
    }
    Step();
    // The journal's name lasts before anything it will record is made.
    ::fsync(m_stageFd);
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
        struct stat st { };
        if (::fstatat(m_stageFd, folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                error = folder + " is a file and a folder";
                return false;
            }
            continue;
        }
        if (!Intend(folder, true, error)) {
            return false;
        }
        if (::mkdirat(m_stageFd, folder.c_str(), 0777) != 0) {
            error = errno == EEXIST ? folder + " is made twice" : Reason("cannot create " + folder, errno);
            Withdraw(folder);
            return false;
        }
        Step();
        m_made.push_back({folder, true});
        Record(folder, true);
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
    struct stat st { };
    if (::fstatat(m_stageFd, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        error = relative + " is written twice";
        return -1;
    }
    if (!Intend(relative, false, error)) {
        return -1;
    }
    const int fd = ::openat(m_stageFd, relative.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == EEXIST ? relative + " is written twice" : Reason("cannot create " + relative, errno);
        Withdraw(relative);
        return -1;
    }
    Step();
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
    if (!m_merge) {
        // The journal goes once the folder is in place; should the run end
        // in between, its last record tells the next run that it may go.
        if (!WriteAllTo(m_journalFd, std::string("C") + '\0') || ::fdatasync(m_journalFd) != 0) {
            error = Reason("cannot write in " + m_target, errno);
            Discard();
            return false;
        }
        Step();
        // It becomes the target: a new folder's mode, not the private one.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_stageFd, 0777 & ~mask);
        const std::string name = NameOf(m_target);
        if (::renameat2(m_targetFd, m_stageName.c_str(), m_targetFd, name.c_str(), RENAME_NOREPLACE) != 0) {
            error = Reason("cannot put " + m_target + " in place", errno);
            ::fchmod(m_stageFd, 0700);
            Discard();
            return false;
        }
        Step();
        RemoveJournal();
        ::fsync(m_stageFd);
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
    // The folders that were filled name by name stay behind, empty; the
    // journal goes last, with the staging folder.
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
        if (it->folder && ::unlinkat(m_stageFd, it->relative.c_str(), AT_REMOVEDIR) == 0) {
            Step();
        }
    }
    m_made.clear();
    RemoveJournal();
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

bool StagedFolder::Announce(
    const std::vector<std::string>& files, const std::vector<std::string>& folders, std::string& error)
{
    std::string records;
    std::vector<std::string> noted;
    const auto note = [&](const std::string& relative, bool folder) {
        if (!relative.empty() && !m_noted.contains(relative)
            && std::find(noted.begin(), noted.end(), relative) == noted.end()) {
            records += std::string(folder ? "d " : "f ") + relative + '\0';
            noted.push_back(relative);
        }
    };
    const auto noteFolders = [&](const std::string& relative) {
        for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
            note(relative.substr(0, slash), true);
        }
    };
    for (const std::string& folder : folders) {
        noteFolders(folder);
        note(folder, true);
    }
    for (const std::string& file : files) {
        noteFolders(file);
        note(file, false);
    }
    if (m_journalFd < 0 || !WriteAllTo(m_journalFd, records) || ::fdatasync(m_journalFd) != 0) {
        error = Reason("cannot note the names to be made in the staging folder's journal", errno);
        return false;
    }
    Step();
    m_noted.insert(noted.begin(), noted.end());
    return true;
}

bool StagedFolder::Intend(const std::string& relative, bool folder, std::string& error)
{
    if (m_noted.erase(relative) != 0) {
        return true;
    }
    // Written and flushed before the name is made: whenever the run ends,
    // the journal names everything the staging folder holds.
    if (m_journalFd < 0 || !WriteAllTo(m_journalFd, std::string(folder ? "d " : "f ") + relative + '\0')
        || ::fdatasync(m_journalFd) != 0) {
        error = Reason("cannot note " + relative + " in the staging folder's journal", errno);
        return false;
    }
    Step();
    return true;
}

void StagedFolder::Withdraw(const std::string& relative)
{
    if (m_journalFd >= 0 && WriteAllTo(m_journalFd, "x " + relative + '\0')) {
        Step();
    }
}

void StagedFolder::Record(const std::string& relative, bool folder)
{
    struct stat st { };
    if (m_journalFd < 0 || ::fstatat(m_stageFd, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    // With its inode, the name is removed after a kill only while it is
    // the same file or folder.
    if (WriteAllTo(m_journalFd,
            std::string(folder ? "D" : "F") + std::to_string(std::uintmax_t(st.st_ino)) + " " + relative + '\0')) {
        Step();
    }
}

void StagedFolder::RemoveJournal()
{
    if (m_journalFd >= 0) {
        ::unlinkat(m_stageFd, kJournalName, 0);
        Step();
        CloseFd(m_journalFd);
    }
}

void StagedFolder::Discard()
{
    if (m_stageFd >= 0) {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
            if (::unlinkat(m_stageFd, it->relative.c_str(), it->folder ? AT_REMOVEDIR : 0) == 0) {
                Step();
            }
        }
        // What cannot be removed keeps its journal: a later run may.
        if (HoldsOnly(m_stageFd, kJournalName)) {
            RemoveJournal();
        }
        CloseFd(m_journalFd);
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
    m_noted.clear();
    m_parents.clear();
    m_stageName.clear();
}

} // namespace pio
