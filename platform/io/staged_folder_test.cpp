#include "platform/io/staged_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace pio {
namespace {

class StagedFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/staged-folder-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Every name under a folder, links not followed, with the contents of
    // each file ("/" for a folder, "->" and its target for a link).
    static std::map<std::string, std::string> Tree(const fs::path& folder)
    {
        std::map<std::string, std::string> tree;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().lexically_relative(folder).string();
            if (entry.is_symlink()) {
                tree[name] = "->" + fs::read_symlink(entry.path()).string();
            } else if (entry.is_directory()) {
                tree[name] = "/";
            } else {
                std::ifstream in(entry.path(), std::ios::binary);
                tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
            }
        }
        return tree;
    }

    static void Put(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Writes the files into the staged folder; false at the first failure.
    static bool Write(StagedFolder& staged, const std::map<std::string, std::string>& files)
    {
        for (const auto& [name, bytes] : files) {
            std::string error;
            const int fd = staged.CreateFile(name, error);
            if (fd < 0) {
                return false;
            }
            const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
            ::close(fd);
            if (!written) {
                return false;
            }
        }
        return true;
    }

    fs::path m_dir;
};

const std::map<std::string, std::string> kFiles = {
    {"form.pxt", "<form/>"},
    {"layouts/a.oxa", "layout"},
    {"Attachments_001/scan.bin", std::string("\0\1\2", 3)},
};

TEST_F(StagedFolderTest, ANewFolderAppearsWholeAtCommit)
{
    const fs::path target = m_dir / "made" / "below" / "out";
    StagedFolder staged;
    std::string error;
    ASSERT_TRUE(staged.Open(target.string(), error)) << error;
    ASSERT_TRUE(Write(staged, kFiles));
    EXPECT_TRUE(staged.MakeFolder("empty/inner", error)) << error;
    // Nothing is at the target before the commit.
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(staged.Commit(error)) << error;
    auto expected = std::map<std::string, std::string>(kFiles.begin(), kFiles.end());
    expected["layouts"] = expected["Attachments_001"] = expected["empty"] = expected["empty/inner"] = "/";
    EXPECT_EQ(Tree(target), expected);
    // Beside it, nothing but the target.
    EXPECT_EQ(Tree(target.parent_path()).size(), expected.size() + 1);
}

// A failure half-way, or a staged folder given up, leaves nothing: not the
// files written, not the folders made for them, not the staging folder.
TEST_F(StagedFolderTest, DiscardLeavesNothing)
{
    Put(m_dir / "existing" / "own.txt", "the user's");
    for (const fs::path& target : {m_dir / "new" / "out", m_dir / "existing"}) {
        const auto before = Tree(m_dir);
        {
            StagedFolder staged;
            std::string error;
            ASSERT_TRUE(staged.Open(target.string(), error)) << error;
            ASSERT_TRUE(Write(staged, kFiles));
            // The same name twice fails, as a member written twice would.
            EXPECT_LT(staged.CreateFile("form.pxt", error), 0);
            if (target.filename() == "out") {
                staged.Discard();
            }
        }
        EXPECT_EQ(Tree(m_dir), before) << target;
    }
}

// Into a folder that exists: its own files stay, a folder it has already is
// filled, and the staging folder goes away.
TEST_F(StagedFolderTest, AnExistingFolderIsFilledAndKeepsItsFiles)
{
    const fs::path target = m_dir / "out";
    Put(target / "own.txt", "the user's");
    Put(target / "layouts" / "mine.oxa", "mine");
    StagedFolder staged;
    std::string error;
    ASSERT_TRUE(staged.Open(target.string(), error)) << error;
    ASSERT_TRUE(Write(staged, kFiles));
    ASSERT_TRUE(staged.Commit(error)) << error;
    auto expected = std::map<std::string, std::string>(kFiles.begin(), kFiles.end());
    expected["own.txt"] = "the user's";
    expected["layouts/mine.oxa"] = "mine";
    expected["layouts"] = expected["Attachments_001"] = "/";
    EXPECT_EQ(Tree(target), expected);
}

// A name that turns up in the target before the commit, or a link where a
// folder is to be filled: the commit fails, what it moved goes back, nothing
// is replaced, nothing is written through the link, and nothing is left.
TEST_F(StagedFolderTest, ACommitThatMeetsANameOrALinkPutsNothingInPlace)
{
    const fs::path outside = m_dir / "outside";
    fs::create_directories(outside);
    for (const char* kind : {"file", "link"}) {
        const fs::path target = m_dir / kind;
        Put(target / "own.txt", "the user's");
        StagedFolder staged;
        std::string error;
        ASSERT_TRUE(staged.Open(target.string(), error)) << error;
        ASSERT_TRUE(Write(staged, kFiles));
        if (std::string(kind) == "file") {
            Put(target / "layouts" / "a.oxa", "arrived meanwhile");
        } else {
            fs::create_directory_symlink(outside, target / "layouts");
        }
        auto before = Tree(target);
        std::erase_if(before, [](const auto& entry) { return entry.first.starts_with(".pxtp-unpack-"); });
        EXPECT_FALSE(staged.Commit(error)) << kind;
        EXPECT_NE(error.find("layouts"), std::string::npos) << error;
        EXPECT_EQ(Tree(target), before) << kind;
        EXPECT_TRUE(fs::is_empty(outside)) << kind;
    }
    // A new target that appears meanwhile is not replaced either.
    const fs::path fresh = m_dir / "fresh";
    StagedFolder staged;
    std::string error;
    ASSERT_TRUE(staged.Open(fresh.string(), error)) << error;
    ASSERT_TRUE(Write(staged, kFiles));
    Put(fresh / "own.txt", "someone else's");
    EXPECT_FALSE(staged.Commit(error));
    EXPECT_EQ(Tree(fresh), (std::map<std::string, std::string> {{"own.txt", "someone else's"}}));
    EXPECT_EQ(Tree(m_dir).count("fresh"), 1u);
}

// A run killed half-way (SIGKILL: no clean-up of its own) leaves its
// staging folder; the next staging folder in the same place removes it,
// but only what the killed run made there: a name someone else put into it
// stays (and with it the folder), a look-alike folder that is not ours
// stays, and the staging folder of a run still going on stays.
TEST_F(StagedFolderTest, TheNextRunRemovesWhatAKilledRunLeft)
{
    const struct {
        const char* name;
        const char* target; // below the test's folder
        const char* place; // where the staging folders are
        const char* prefix;
        bool strangerInside; // someone put a file into the abandoned folder
    } cases[] = {
        {"new target", "new/out", "new", ".out.pxtp-", false},
        {"existing target", "existing", "existing", ".pxtp-unpack-", true},
    };
    Put(m_dir / "existing" / "own.txt", "the user's");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = m_dir / c.target;
        const fs::path place = m_dir / c.place;
        const auto staging = [&] {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(place)) {
                if (entry.path().filename().string().starts_with(c.prefix)) {
                    names.push_back(entry.path().filename().string());
                }
            }
            std::sort(names.begin(), names.end());
            return names;
        };
        // Going on all the while.
        StagedFolder running;
        std::string error;
        ASSERT_TRUE(running.Open(target.string(), error)) << error;
        ASSERT_TRUE(Write(running, {{"form.pxt", "<running/>"}}));
        const std::vector<std::string> before = staging();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            StagedFolder staged;
            std::string error;
            if (staged.Open(target.string(), error) && Write(staged, kFiles)
                && staged.MakeFolder("empty/inner", error)) {
                ::raise(SIGKILL);
            }
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        std::vector<std::string> left = staging();
        std::erase_if(left, [&](const std::string& name) { return name == before[0]; });
        ASSERT_EQ(left.size(), 1u);
        if (c.strangerInside) {
            Put(place / left[0] / "layouts" / "stranger.oxa", "someone else's");
        }
        // Not ours: no journal.
        const std::string lookAlike = std::string(c.prefix) + "zzzzzz";
        Put(place / lookAlike / "form.pxt", "someone else's");
        const std::vector<std::string> beforeNext = staging();
        ASSERT_EQ(beforeNext.size(), 3u);

        StagedFolder next;
        ASSERT_TRUE(next.Open(target.string(), error)) << error;
        std::vector<std::string> expected = beforeNext;
        if (!c.strangerInside) {
            std::erase(expected, left[0]);
        }
        auto now = staging();
        // The next run's own staging folder is there too.
        ASSERT_EQ(now.size(), expected.size() + 1);
        std::erase_if(now, [&](const std::string& name) {
            return std::find(beforeNext.begin(), beforeNext.end(), name) == beforeNext.end();
        });
        EXPECT_EQ(now, expected);
        EXPECT_EQ(Tree(place / lookAlike), (std::map<std::string, std::string> {{"form.pxt", "someone else's"}}));
        if (c.strangerInside) {
            // What could not be removed keeps its journal, so that the
            // folder stays known as ours once the stranger's file is gone.
            auto tree = Tree(place / left[0]);
            EXPECT_EQ(tree.erase(".pxtp-staging"), 1u);
            EXPECT_EQ(tree,
                (std::map<std::string, std::string> {{"layouts", "/"}, {"layouts/stranger.oxa", "someone else's"}}));
            fs::remove(place / left[0] / "layouts" / "stranger.oxa");
            StagedFolder after;
            ASSERT_TRUE(after.Open(target.string(), error)) << error;
            after.Discard();
            EXPECT_FALSE(fs::exists(place / left[0]));
        }
        running.Discard();
        next.Discard();
        fs::remove_all(place / lookAlike);
        fs::remove_all(place / left[0]);
    }
}

// The names under a folder that begin with a dot, at any depth: what a
// staging folder or its journal would leave.
std::vector<std::string> HiddenNames(const fs::path& folder)
{
    std::vector<std::string> hidden;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".")) {
            hidden.push_back(entry.path().lexically_relative(folder).string());
        }
    }
    return hidden;
}

// A run killed at any moment leaves nothing that the next run does not
// remove: the run below (a new target and an existing one, files in
// folders, a commit) is killed after each of its changes on disk in turn,
// the next run opens and gives up a staging folder in the same place, and
// then no hidden name is left, the target holds either nothing of the run
// or all of it, and the person's own file is untouched.
TEST_F(StagedFolderTest, AKillAtAnyStepLeavesNothingAfterTheNextRun)
{
    const std::map<std::string, std::string> files = {
        {"form.pxt", "<form/>"},
        {"layouts/a.oxa", "layout"},
        {"layouts/b.oxa", "second"},
        {"Attachments_001/deep/scan.bin", std::string("\0\1\2", 3)},
    };
    const struct {
        const char* name;
        bool existing; // the target is there, with a file of the person's
        bool announced; // the names are announced before they are made
    } cases[] = {
        {"new target", false, false},
        {"existing target", true, false},
        {"new target, names announced", false, true},
        {"existing target, names announced", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path place = m_dir / c.name;
        const fs::path target = place / "out";
        int steps = 0;
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE("killed after step " + std::to_string(killAt));
            fs::remove_all(place);
            fs::create_directories(place);
            if (c.existing) {
                Put(target / "own.txt", "the person's");
            }
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int step = 0;
                StagedFolder staged([&] {
                    if (++step == killAt) {
                        ::raise(SIGKILL);
                    }
                });
                std::string error;
                std::vector<std::string> names;
                for (const auto& file : files) {
                    names.push_back(file.first);
                }
                const bool done = staged.Open(target.string(), error)
                    && (!c.announced || staged.Announce(names, {"empty/inner"}, error)) && Write(staged, files)
                    && staged.MakeFolder("empty/inner", error) && staged.Commit(error);
                ::_exit(done ? 0 : 3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            const bool finished = WIFEXITED(status);
            if (finished) {
                ASSERT_EQ(WEXITSTATUS(status), 0);
            } else {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            }

            StagedFolder next;
            std::string error;
            ASSERT_TRUE(next.Open(target.string(), error)) << error;
            next.Discard();
            EXPECT_EQ(HiddenNames(place), std::vector<std::string>());
            if (c.existing) {
                std::ifstream own(target / "own.txt");
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(own), {}), "the person's");
            }
            if (fs::exists(target / "form.pxt") && !fs::exists(target / "empty" / "inner")) {
                // A commit into an existing folder moves name by name: a
                // kill there leaves part of it, and only what is complete.
                EXPECT_TRUE(c.existing);
                for (const auto& [name, bytes] : Tree(target)) {
                    const auto file = files.find(name);
                    EXPECT_TRUE(file == files.end() || file->second == bytes) << name;
                }
            } else if (fs::exists(target / "form.pxt")) {
                auto tree = Tree(target);
                tree.erase("own.txt");
                for (const auto& [name, bytes] : files) {
                    EXPECT_EQ(tree[name], bytes) << name;
                }
            } else if (fs::exists(target)) {
                EXPECT_EQ(Tree(target).size(), c.existing ? 1u : 0u);
            }
            if (finished) {
                steps = killAt - 1;
                break;
            }
        }
        // Every file and folder is noted before (alone, or all at once) and
        // after it is made.
        EXPECT_GT(steps, (c.announced ? 1 : 2) * 9);
    }
}

// A journal as a run killed between making a name and noting its inode
// leaves it (each name noted before it was made, none confirmed), and one
// of a run killed as it began (no first line yet, or no journal at all):
// the next run removes all of it, but nothing the journal does not name.
TEST_F(StagedFolderTest, NamesNotedBeforeTheyWereMadeAreRemovedByTheNextRun)
{
    const std::string magic = "pxtp staging folder 1\n";
    const struct {
        const char* name;
        std::string journal; // empty: no journal file
        bool withJournal;
        std::vector<std::string> files; // made in the staging folder
        std::vector<std::string> folders;
        std::vector<std::string> stays; // left, with the journal
    } cases[] = {
        {"names noted, not confirmed", magic + "d layouts\0f layouts/a.oxa\0f form.pxt\0"s, true,
            {"layouts/a.oxa", "form.pxt"}, {"layouts"}, {}},
        {"one confirmed, one not", magic + "f form.pxt\0F1 form.pxt\0f b.txt\0"s, true, {"form.pxt", "b.txt"}, {},
            {"form.pxt"}},
        {"a name withdrawn", magic + "f a.txt\0x a.txt\0"s, true, {"a.txt"}, {}, {"a.txt"}},
        {"no first line yet", "", true, {}, {}, {}},
        {"half a first line", magic.substr(0, 5), true, {}, {}, {}},
        {"no journal yet", "", false, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path place = m_dir / "place";
        fs::remove_all(place);
        const fs::path stage = place / ".out.pxtp-a1b2c3";
        fs::create_directories(stage);
        for (const std::string& folder : c.folders) {
            fs::create_directories(stage / folder);
        }
        for (const std::string& file : c.files) {
            Put(stage / file, "made");
        }
        if (c.withJournal) {
            Put(stage / ".pxtp-staging", c.journal);
        }
        StagedFolder next;
        std::string error;
        ASSERT_TRUE(next.Open((place / "out").string(), error)) << error;
        next.Discard();
        if (c.stays.empty()) {
            EXPECT_EQ(Tree(place), (std::map<std::string, std::string> {}));
        } else {
            std::map<std::string, std::string> expected {
                {".out.pxtp-a1b2c3", "/"}, {".out.pxtp-a1b2c3/.pxtp-staging", c.journal}};
            for (const std::string& name : c.stays) {
                expected[".out.pxtp-a1b2c3/" + name] = "made";
            }
            EXPECT_EQ(Tree(place), expected);
        }
    }
}

TEST_F(StagedFolderTest, ATargetThatIsNoFolderIsRefused)
{
    Put(m_dir / "file", "x");
    StagedFolder staged;
    std::string error;
    EXPECT_FALSE(staged.Open((m_dir / "file").string(), error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
    fs::create_symlink(m_dir / "nowhere", m_dir / "dangling");
    EXPECT_FALSE(staged.Open((m_dir / "dangling").string(), error));
    EXPECT_EQ(Tree(m_dir).size(), 2u);
}

} // namespace
} // namespace pio
