// The child-process runner: what it passes, what it keeps, and that nothing
// it started outlives a time-out or a caller that dies.
#include "platform/process/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The processes (zombies left out) whose command line names `text`.
std::vector<pid_t> ProcessesNaming(const std::string& text)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        const std::string command {std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
        std::ifstream stat(entry.path() / "stat");
        const std::string state {std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
        const size_t close = state.rfind(')');
        const bool zombie = close != std::string::npos && close + 2 < state.size() && state[close + 2] == 'Z';
        if (!zombie && command.find(text) != std::string::npos) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

bool GoneWithin(const std::string& marker, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ProcessesNaming(marker).empty()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A marker no other process names.
std::string Marker(const char* what)
{
    return std::string("pproc-test-") + what + "-" + std::to_string(::getpid());
}

TEST(RunChild, ArgumentsWholeInputAndBothStreams)
{
    const pproc::ChildResult r = pproc::RunChild({"sh", "-c", "printf '%s|' \"$@\"; cat; echo oops >&2; exit 3", "sh",
                                                     "two words", "$HOME", "*"},
        std::optional<std::string>("in"));
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "two words|$HOME|*|in");
    EXPECT_EQ(r.err, "oops\n");
}

TEST(RunChild, TheEnvironmentIsExactlyWhatIsGiven)
{
    ::setenv("PPROC_TEST_SECRET", "x", 1);
    pproc::ChildOptions options;
    options.environment = std::vector<std::string> {"ONLY=this"};
    const pproc::ChildResult given = pproc::RunChild({"/usr/bin/env"}, std::nullopt, options);
    const pproc::ChildResult inherited = pproc::RunChild({"/usr/bin/env"}, std::nullopt);
    ::unsetenv("PPROC_TEST_SECRET");
    EXPECT_EQ(given.out, "ONLY=this\n");
    EXPECT_NE(inherited.out.find("PPROC_TEST_SECRET=x"), std::string::npos);
}

// A cap either drops the rest (the program runs to its end) or ends the
// run; a sink that refuses ends it too.
TEST(RunChild, OutputBeyondTheCap)
{
    struct Case {
        const char* what;
        bool stop;
        bool refuse;
        int exitCode;
        size_t kept;
    };
    const Case cases[] = {
        {"dropped", false, false, 0, 1000},
        {"stopped", true, false, -1, 0},
        {"refused by the sink", false, true, -1, 0},
    };
    for (const Case& c : cases) {
        pproc::ChildOptions options;
        options.maxOutput = 1000;
        options.stopAtOutputCap = c.stop;
        size_t sunk = 0;
        if (c.refuse) {
            options.outputSink = [&](std::span<const uint8_t> chunk) {
                sunk += chunk.size();
                return false;
            };
        }
        const pproc::ChildResult r
            = pproc::RunChild({"head", "-c", "10000000", "/dev/zero"}, std::nullopt, options);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.out.size(), c.kept) << c.what;
        EXPECT_EQ(r.sinkFailed, c.refuse) << c.what;
        EXPECT_EQ(r.outputCut, !c.refuse) << c.what;
        EXPECT_LE(sunk, 1000u) << c.what;
    }
}

// At the time-out the program goes, and so does what it started.
TEST(RunChild, TheTimeOutEndsTheWholeGroup)
{
    const std::string marker = Marker("grandchild");
    pproc::ChildOptions options;
    options.timeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    const pproc::ChildResult r
        = pproc::RunChild({"sh", "-c", "sh -c 'sleep 300; : " + marker + "' & wait"}, std::nullopt, options);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(GoneWithin(marker, 5s));
}

// A caller killed while its program runs leaves nothing behind.
TEST(RunChild, ProgramsDieWithTheirCaller)
{
    const std::string marker = Marker("orphan");
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        pproc::RunChild({"sh", "-c", "sleep 300; : " + marker}, std::nullopt);
        ::_exit(0);
    }
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (ProcessesNaming(marker).empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
    }
    const bool ran = !ProcessesNaming(marker).empty();
    ::kill(caller, SIGKILL);
    int status = 0;
    ::waitpid(caller, &status, 0);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(GoneWithin(marker, 5s));
    for (pid_t left : ProcessesNaming(marker)) {
        ::kill(left, SIGKILL);
    }
}

TEST(RunChild, MissingProgramsAndNoDescriptorsLeak)
{
    const pproc::ChildResult missing = pproc::RunChild({"no-such-program-here"}, std::nullopt);
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.err.find("cannot start no-such-program-here"), std::string::npos);
    EXPECT_EQ(pproc::RunChild({"/no/such/program"}, std::nullopt).exitCode, 127);

    const int fd = ::open("/dev/null", O_RDONLY); // inheritable on purpose
    const pproc::ChildResult listed = pproc::RunChild({"ls", "/proc/self/fd"}, std::nullopt);
    ::close(fd);
    EXPECT_EQ(listed.out, "0\n1\n2\n3\n"); // 3 is ls's own listing of the folder
}

} // namespace
