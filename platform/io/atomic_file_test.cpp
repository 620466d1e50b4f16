#include "platform/io/atomic_file.h"

#include "testing/scoped_file_size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pio {
namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/atomic-file-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static std::span<const uint8_t> Bytes(const std::string& s)
    {
        return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
    }
    // Files in the folder besides the ones named.
    size_t FileCount() const { return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), {})); }

    fs::path m_dir;
};

TEST_F(AtomicFileTest, ReplacesTheTargetKeepingItsMode)
{
    fs::path target = m_dir / "form.pxtp";
    Put(target, "old");
    ::chmod(target.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, Bytes("new contents"), error)) << error;
    EXPECT_EQ(Read(target), "new contents");
    struct stat st { };
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FileCount(), 1u); // no temporary left behind

    // A new file is made too.
    ASSERT_TRUE(WriteFileAtomically(m_dir / "new.xml", Bytes("x"), error)) << error;
    EXPECT_EQ(Read(m_dir / "new.xml"), "x");
}

TEST_F(AtomicFileTest, SavesThroughALinkAndKeepsTheLink)
{
    fs::create_directory(m_dir / "real");
    fs::path real = m_dir / "real" / "data.xml";
    Put(real, "old");
    fs::path link = m_dir / "data.xml";
    fs::create_symlink(real, link);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(link, Bytes("new"), error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), "new");

    // Asked to, the new file replaces the link and the file it pointed at
    // stays as it was.
    ::chmod(real.c_str(), 0600);
    AtomicFile file;
    ASSERT_TRUE(file.Open(link, error, AtomicFile::Links::Replace)) << error;
    file.Write(Bytes("replaced"));
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(Read(link), "replaced");
    EXPECT_EQ(Read(real), "new");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st { };
    ASSERT_EQ(::stat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// Only a regular file is ever replaced: a pipe, a socket or a folder at the
// target (or where a link points) is refused with a clear error, left as
// it was, and no temporary stays behind; a link itself is replaced only
// when the caller asks for it. All of them are made in the test's folder.
TEST_F(AtomicFileTest, RefusesToReplaceWhatIsNotARegularFile)
{
    const fs::path pipe = m_dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path socketPath = m_dir / "socket";
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(socketPath.native().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, socketPath.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    const fs::path folder = m_dir / "folder";
    fs::create_directory(folder);
    fs::create_symlink(pipe, m_dir / "link-to-pipe");
    fs::create_symlink(socketPath, m_dir / "link-to-socket");

    const struct {
        const char* name;
        AtomicFile::Links links;
        fs::file_type type; // of the name afterwards
    } cases[] = {
        {"pipe", AtomicFile::Links::SaveThrough, fs::file_type::fifo},
        {"pipe", AtomicFile::Links::Replace, fs::file_type::fifo},
        {"socket", AtomicFile::Links::SaveThrough, fs::file_type::socket},
        {"folder", AtomicFile::Links::SaveThrough, fs::file_type::directory},
        {"folder", AtomicFile::Links::Replace, fs::file_type::directory},
        {"link-to-pipe", AtomicFile::Links::SaveThrough, fs::file_type::symlink},
        {"link-to-socket", AtomicFile::Links::SaveThrough, fs::file_type::symlink},
    };
    const size_t files = FileCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = m_dir / c.name;
        AtomicFile file;
        std::string error;
        EXPECT_FALSE(file.Open(target, error, c.links));
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
        EXPECT_EQ(file.ErrorCode(), c.type == fs::file_type::directory ? EISDIR : EINVAL);
        EXPECT_EQ(fs::symlink_status(target).type(), c.type);
        EXPECT_FALSE(WriteFileAtomically(target, Bytes("x"), error));
        EXPECT_EQ(fs::symlink_status(target).type(), c.type);
        EXPECT_EQ(FileCount(), files);
    }
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);

    // A pipe put in the place of the file while it was being written: the
    // save is refused at the rename and the pipe stays.
    const fs::path target = m_dir / "late.xml";
    Put(target, "old");
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(file.Open(target, error)) << error;
    file.Write(Bytes("new"));
    fs::remove(target);
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    EXPECT_FALSE(file.Commit(error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::fifo);
    EXPECT_EQ(FileCount(), files + 1);
}

// A disk that fills half way: the old file stays whole and the temporary
// file goes.
TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFile)
{
    fs::path target = m_dir / "form.pxtp";
    Put(target, "old and whole");
    std::string big(64 * 1024, 'n');
    std::string error;
    {
        tesstest::ScopedFileSizeLimit limit(4096);
        AtomicFile file;
        ASSERT_TRUE(file.Open(target, error)) << error;
        EXPECT_FALSE(file.Write(Bytes(big)));
        EXPECT_EQ(file.ErrorCode(), EFBIG);
        EXPECT_FALSE(file.Commit(error));
        EXPECT_EQ(file.ErrorCode(), EFBIG);
    }
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(Read(target), "old and whole");
    EXPECT_EQ(FileCount(), 1u);

    // Dropped without Commit: nothing changes either.
    {
        AtomicFile file;
        ASSERT_TRUE(file.Open(target, error));
        file.Write(Bytes("half"));
    }
    EXPECT_EQ(Read(target), "old and whole");
    EXPECT_EQ(FileCount(), 1u);

    // A folder that does not exist.
    EXPECT_FALSE(WriteFileAtomically(m_dir / "missing" / "x", Bytes("x"), error));
    EXPECT_NE(error.find("cannot create a file beside"), std::string::npos) << error;
    AtomicFile missing;
    EXPECT_FALSE(missing.Open(m_dir / "missing" / "x", error));
    EXPECT_EQ(missing.ErrorCode(), ENOENT);

    // A folder in the target's place: refused before anything is written,
    // and nothing is left.
    fs::create_directory(m_dir / "folder");
    AtomicFile onFolder;
    EXPECT_FALSE(onFolder.Open(m_dir / "folder", error));
    EXPECT_FALSE(onFolder.Commit(error));
    EXPECT_EQ(onFolder.ErrorCode(), EBADF);
    EXPECT_FALSE(onFolder.Open(m_dir / "folder", error));
    EXPECT_EQ(onFolder.ErrorCode(), EISDIR);
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(m_dir / "folder"));
    EXPECT_EQ(FileCount(), 2u);
}

// A process saving again and again is killed at random moments; after each
// kill the file holds one of the versions whole, never a mix or a cut.
TEST_F(AtomicFileTest, KilledAtAnyMomentTheFileIsOldOrNew)
{
    fs::path target = m_dir / "package.pxtp";
    auto version = [](int n) {
        std::string s(256 * 1024 + n * 4099, static_cast<char>('a' + n % 26));
        s += "#end" + std::to_string(n);
        return s;
    };
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, Bytes(version(0)), error));
    std::mt19937 random(12345);
    for (int round = 0; round < 25; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int n = 1;; ++n) {
                std::string e;
                if (!WriteFileAtomically(target, Bytes(version(n % 40)), e)) {
                    ::_exit(3);
                }
            }
        }
        ::usleep(std::uniform_int_distribution<int>(200, 30000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process failed on its own";
        std::string now = Read(target);
        size_t mark = now.rfind("#end");
        ASSERT_NE(mark, std::string::npos) << "round " << round << ": cut-off file";
        int n = std::atoi(now.c_str() + mark + 4);
        EXPECT_EQ(now, version(n)) << "round " << round;
        // Temporaries of killed saves may stay (nothing can remove them), but
        // they never take the target's name.
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            if (entry.path() != target) {
                fs::remove(entry.path());
            }
        }
    }
}

// Saves killed again and again leave temporaries; clearing up removes every
// one that is old enough, and nothing else: not a younger one (a save that
// may still run), not a link or a folder of the pattern, not other names.
TEST_F(AtomicFileTest, StaleTemporariesOfKilledSavesAreRemoved)
{
    const fs::path target = m_dir / "package.pxtp";
    const std::string bytes(1 << 20, 'x');
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, Bytes(bytes), error));
    std::mt19937 random(4711);
    for (int round = 0; round < 20; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                std::string e;
                if (!WriteFileAtomically(target, Bytes(bytes), e)) {
                    ::_exit(3);
                }
            }
        }
        ::usleep(std::uniform_int_distribution<int>(200, 20000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    // The killed saves' leftovers, made a few minutes old. One whose random
    // part came out as six lower-case letters looks like a name someone gave
    // and stays.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    std::set<std::string> expected {"package.pxtp", "package.pxtp.Young1", "package.pxtp.notes", "package.pxtp.backup",
        "other.pxtp.Abc123", "outside", "package.pxtp.Link12", "package.pxtp.Fold12"};
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        if (entry.path() != target) {
            fs::last_write_time(entry.path(), old);
            const std::string name = entry.path().filename().string();
            if (std::all_of(name.end() - 6, name.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
                expected.insert(name);
            }
        }
    }
    Put(m_dir / "package.pxtp.Young1", "a save that may still run");
    Put(m_dir / "package.pxtp.notes", "another name");
    Put(m_dir / "package.pxtp.backup", "a name someone gave");
    Put(m_dir / "other.pxtp.Abc123", "another file's");
    Put(m_dir / "outside", "kept");
    fs::create_symlink(m_dir / "outside", m_dir / "package.pxtp.Link12");
    fs::create_directory(m_dir / "package.pxtp.Fold12");
    for (const char* name : {"package.pxtp.notes", "package.pxtp.backup", "other.pxtp.Abc123", "package.pxtp.Fold12"}) {
        fs::last_write_time(m_dir / name, old);
    }

    RemoveStaleTemporaries(target.string());
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, expected);
    EXPECT_EQ(Read(target), bytes);
    EXPECT_EQ(Read(m_dir / "outside"), "kept");
}

// The private folders of processes that no longer run are removed with what
// they hold, links inside removed but not followed; those of running
// processes and other names stay.
TEST_F(AtomicFileTest, StalePrivateFoldersOfDeadProcessesAreRemoved)
{
    pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        ::_exit(0);
    }
    ::waitpid(dead, nullptr, 0);
    const std::string deadFolder = "tessilo-" + std::to_string(dead) + "-Ab12Cd";
    const std::string liveFolder = "tessilo-" + std::to_string(::getppid()) + "-Ef34Gh";
    const std::string ownFolder = PrivateFolderPrefix("tessilo") + "Ij56Kl";
    for (const std::string& name : {deadFolder, liveFolder, ownFolder, std::string("tessilo-notapid-Mn78Op")}) {
        fs::create_directories(m_dir / name / "mail-XYZ123");
        Put(m_dir / name / "mail-XYZ123" / "attachment.pdf", "decrypted");
    }
    Put(m_dir / "outside", "kept");
    fs::create_symlink(m_dir / "outside", m_dir / deadFolder / "link");
    fs::create_directory_symlink(m_dir, m_dir / deadFolder / "mail-XYZ123" / "up");

    EXPECT_EQ(RemoveStalePrivateFolders(m_dir.string(), "tessilo"), 1);
    EXPECT_FALSE(fs::exists(m_dir / deadFolder));
    EXPECT_TRUE(fs::exists(m_dir / liveFolder / "mail-XYZ123" / "attachment.pdf"));
    EXPECT_TRUE(fs::exists(m_dir / ownFolder / "mail-XYZ123" / "attachment.pdf"));
    EXPECT_TRUE(fs::exists(m_dir / "tessilo-notapid-Mn78Op"));
    EXPECT_EQ(Read(m_dir / "outside"), "kept");
}

} // namespace
} // namespace pio
