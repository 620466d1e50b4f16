// A folder filled whole or not at all: files and folders are written into a
// hidden staging folder, and only Commit puts them where they belong. Used to
// unpack an archive, so that one that fails half-way leaves nothing behind.
//
// When the target folder does not exist, the staging folder is made beside
// it and Commit renames it into place in one step. When the target exists,
// the staging folder is made inside it and Commit moves each of its names in
// (a folder the target has already is filled name by name); a name the
// target holds already, as anything but a folder on both sides, fails the
// commit and what was moved goes back. Nothing is ever replaced.
//
// Links are never followed below the target: every folder is opened
// relative to its parent without following a link, and a file is created
// only where nothing is. Durability costs one flush of the file system at
// Commit (not one per file), then one of each folder that received a name.
// Discard, and destroying an uncommitted folder, removes exactly what it
// created, newest first, and a folder only when it is empty: nothing that
// someone else put there is ever removed.
//
// A run that is killed (SIGKILL, a power cut) cannot clean up: the staging
// folder holds a journal of every name made in it, locked while its writer
// lives. A name is recorded, and the record flushed, before it is made, and
// again with its inode once it is there; the staging folder stays private to
// its user until Commit, so that a name it holds that its journal records is
// ours. The next staging folder opened in the same place removes any staging
// folder there that is provably ours and abandoned (a folder of this user
// with a journal nobody holds locked): only the names its journal records,
// while each is still the same file or folder (or, recorded but not yet
// confirmed, a file of this user with one link or an empty folder), and the
// journal and the folder only when nothing else is left in it. An empty
// staging folder, or one holding only a journal that never got its first
// line, is what a run killed as it began left, and goes as well. A journal
// left in a target that a killed commit had just put in place goes too.
//
// Plain POSIX; paths are UTF-8 byte strings, names below the target are
// relative with "/" between folders and were checked by the caller (no
// "..", no leading "/").
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pio {

class StagedFolder {
public:
    StagedFolder() = default;
    // onStep is called after each change this object makes on disk, so that
    // a test can end the process at any of them.
    explicit StagedFolder(std::function<void()> onStep);
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // Prepares the staging folder for target (made with its missing parent
    // folders when it does not exist). False, with the reason, when target
    // is no folder or nothing can be made.
    bool Open(const std::string& target, std::string& error);

    // Notes in the journal, with one flush, the files and folders (and the
    // folders above them) about to be made, so that making each of them
    // needs no flush of its own. A name not announced is noted, and
    // flushed, as it is made.
    bool Announce(const std::vector<std::string>& files, const std::vector<std::string>& folders, std::string& error);
    // The folder at the relative path, with its parents, in the staging
    // folder.
    bool MakeFolder(const std::string& relative, std::string& error);
    // A new file at the relative path, its folders made as needed; the
    // descriptor is open for writing and the caller's to close. -1, with the
    // reason, when it cannot be made (a name given twice, among others).
    int CreateFile(const std::string& relative, std::string& error);

    // Flushes what was written and puts it in place. False, with the reason
    // and nothing of it left anywhere, when that fails.
    bool Commit(std::string& error);
    // Removes what was made; the target is as it was.
    void Discard();

private:
    struct Made {
        std::string relative;
        bool folder = false;
    };
    int OpenFolder(const std::string& relative, std::string& error);
    bool MoveInto(const std::string& relative, std::vector<std::pair<std::string, std::string>>& moved,
        std::vector<std::string>& filled, std::string& error);
    void UndoMoves(const std::vector<std::pair<std::string, std::string>>& moved);
    // Prepares the staging folder at the pattern with its locked journal;
    // false, with nothing of it left, when that fails.
    bool MakeStage(const std::string& pattern, std::string& error);
    // Notes, and flushes, in the journal a name about to be made in the
    // staging folder; false when it cannot be written (the name is then not
    // made).
    bool Intend(const std::string& relative, bool folder, std::string& error);
    // Notes that a name intended could not be made after all.
    void Withdraw(const std::string& relative);
    // Notes a name made in the staging folder, with its inode.
    void Record(const std::string& relative, bool folder);
    void Step() const;
    void RemoveJournal();

    std::string m_target;
    int m_targetFd = -1; // the target when it existed, else its parent
    int m_stageFd = -1;
    int m_journalFd = -1; // locked while open
    std::string m_stageName; // in the target, or beside it
    bool m_merge = false; // the target existed
    bool m_done = false;
    std::vector<Made> m_made; // in the staging folder, in the order made
    std::set<std::string> m_noted; // names noted in the journal before they are made
    std::vector<std::string> m_parents; // folders made above the target, outermost first
    std::function<void()> m_onStep;
};

} // namespace pio
