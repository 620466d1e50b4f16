/*
 * Builds a temporary folder holding a three-byte file, a link to it, a named pipe, a folder and a
 * bound local socket, then opens each through OpenRegularFile. It checks which ones open, that an
 * opened descriptor blocks, is close-on-exec and reads three bytes, and what reason a refusal
 * gives.
 */
#include "platform/io/regular_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing X's in place, so afterwards pattern holds the name of the
        // folder it made.
        char pattern[] = "/tmp/regular-file-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // Errors are ignored, so a test that stopped early still removes whatever exists;
        // "missing" is never made.
        for (const char* name : {"file", "link", "fifo", "socket", "missing"}) {
            ::unlink((m_dir + "/" + name).c_str());
        }
        ::rmdir((m_dir + "/folder").c_str());
        ::rmdir(m_dir.c_str());
    }
    std::string m_dir;
};

// Only a regular file opens; a named pipe nobody writes, a socket and a
// folder are refused at once instead of holding the caller, and a link is
// as good as what it names.
TEST_F(RegularFileTest, OnlyRegularFilesOpenAndNothingWaits)
{
    const std::string file = m_dir + "/file";
    const int writer = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "abc", 3), 3);
    ::close(writer);
    ASSERT_EQ(::symlink("file", (m_dir + "/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((m_dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((m_dir + "/folder").c_str(), 0700), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = m_dir + "/socket";
    // The check leaves room for the terminating zero, which the zero-initialised address already
    // supplies.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    // A null reason accepts any non-empty error, since the socket's, folder's and missing name's
    // texts come from the system.
    const struct {
        const char* name;
        bool opens;
        const char* reason;
    } cases[] = {
        {"file", true, ""},
        {"link", true, ""},
        {"fifo", false, pio::kNotARegularFile},
        {"socket", false, nullptr}, // a socket does not open for reading at all
        {"folder", false, nullptr},
        {"missing", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        struct stat status { };
        const int fd = pio::OpenRegularFile(m_dir + "/" + c.name, error, &status);
        EXPECT_EQ(fd >= 0, c.opens) << error;
        if (fd >= 0) {
            char bytes[4] = {};
            // Asking for four bytes and getting three shows the whole file was read and the read
            // did not wait.
            EXPECT_EQ(::read(fd, bytes, sizeof bytes), 3);
            EXPECT_EQ(status.st_size, 3);
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            ::close(fd);
        } else {
            EXPECT_FALSE(error.empty());
            if (c.reason) {
                EXPECT_EQ(error, c.reason);
            }
        }
    }
    ::close(listener);
}

} // namespace
