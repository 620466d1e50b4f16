#include "filler/script/system_call_filter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' runtime makes pipes of its own (system_call_filter.h).
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// What one call gave in the filtered process: 0 when it succeeded, else its
// errno.
struct Tried {
    char what[32] = {};
    int error = 0;
};

int ErrorOf(bool succeeded)
{
    return succeeded ? 0 : errno;
}

// Installs the filter in a child process, tries each call there and reports
// what each gave; the child ends by _exit (nothing of the test's own).
std::map<std::string, int> TryInFilteredChild(const std::string& folder)
{
    int report[2];
    EXPECT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const std::string existing = folder + "/existing";
    const std::string created = folder + "/created";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (!syscallfilter::Install()) {
            ::_exit(3);
        }
        const auto tell = [&](const char* what, int error) {
            Tried tried;
            std::strncpy(tried.what, what, sizeof tried.what - 1);
            tried.error = error;
            if (::write(report[1], &tried, sizeof tried) != ssize_t(sizeof tried)) {
                ::_exit(4);
            }
        };
        const auto closing = [](int fd) {
            if (fd >= 0) {
                ::close(fd);
            }
            return fd >= 0;
        };
        // Refused: files, sockets, pipes, programs, processes, others.
        tell("open", ErrorOf(closing(::open(existing.c_str(), O_RDONLY))));
        tell("openat", ErrorOf(closing(::openat(AT_FDCWD, existing.c_str(), O_RDONLY))));
        tell("create", ErrorOf(closing(::open(created.c_str(), O_WRONLY | O_CREAT, 0600))));
        tell("socket unix", ErrorOf(closing(::socket(AF_UNIX, SOCK_STREAM, 0))));
        tell("socket inet", ErrorOf(closing(::socket(AF_INET, SOCK_STREAM, 0))));
        int pair[2];
        tell("socketpair", ErrorOf(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0));
        tell("pipe", ErrorOf(::pipe(pair) == 0));
        const pid_t forked = ::fork();
        if (forked == 0) {
            ::_exit(0);
        }
        tell("fork", ErrorOf(forked > 0));
        char program[] = "/bin/true";
        char* const arguments[] = {program, nullptr};
        char* const environment[] = {nullptr};
        ::execve(program, arguments, environment);
        tell("execve", errno);
        tell("kill another", ErrorOf(::kill(::getppid(), 0) == 0));
        tell("ptrace", ErrorOf(::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0));
        const rlimit more {RLIM_INFINITY, RLIM_INFINITY};
        tell("setrlimit", ErrorOf(::setrlimit(RLIMIT_DATA, &more) == 0));
        // Let through: memory, a thread, clocks, signals to itself.
        void* memory = ::mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        tell("mmap", ErrorOf(memory != MAP_FAILED));
        int threadRan = 0;
        std::thread([&threadRan] { threadRan = 1; }).join();
        tell("thread", threadRan == 1 ? 0 : EINVAL);
        timespec now {};
        tell("clock", ErrorOf(::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) == 0));
        tell("kill itself", ErrorOf(::kill(::getpid(), 0) == 0));
        rlimit data {};
        tell("getrlimit", ErrorOf(::getrlimit(RLIMIT_DATA, &data) == 0));
        ::_exit(0);
    }
    ::close(report[1]);
    std::map<std::string, int> got;
    Tried tried;
    while (::read(report[0], &tried, sizeof tried) == ssize_t(sizeof tried)) {
        got[tried.what] = tried.error;
    }
    ::close(report[0]);
    int status = -1;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's status " << status;
    return got;
}

} // namespace

// Once the filter is installed the process keeps what it holds and reaches
// nothing more: no file opened or made, no socket or pipe, no program or
// process started, no other process signalled or traced, no limit raised;
// each refused call fails with EPERM and the process goes on. Its memory,
// threads, clocks and signals to itself still work.
TEST(SystemCallFilter, RefusesWhatOpensAFileASocketOrAProcess)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.path().toStdString();
    {
        const int fd = ::open((path + "/existing").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const std::map<std::string, int> got = TryInFilteredChild(path);
    const std::map<std::string, int> expected {
        {"open", EPERM},
        {"openat", EPERM},
        {"create", EPERM},
        {"socket unix", EPERM},
        {"socket inet", EPERM},
        {"socketpair", EPERM},
        {"pipe", kSanitized ? 0 : EPERM},
        {"fork", EPERM},
        {"execve", EPERM},
        {"kill another", EPERM},
        {"ptrace", EPERM},
        {"setrlimit", EPERM},
        {"mmap", 0},
        {"thread", 0},
        {"clock", 0},
        {"kill itself", 0},
        {"getrlimit", 0},
    };
    for (const auto& [what, error] : expected) {
        const auto found = got.find(what);
        ASSERT_NE(found, got.end()) << what << " was never told";
        EXPECT_EQ(found->second, error) << what << ": " << std::strerror(found->second);
    }
    struct stat info { };
    EXPECT_NE(::stat((path + "/created").c_str(), &info), 0);
}
