// The child-process runner: what it passes, what it keeps, and that nothing
// it started outlives a time-out or a caller that dies.
#include "platform/process/child_process.h"

#include "testing/processes.h"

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
using tesstest::ProcessesNaming;

bool GoneWithin(const std::string& marker, std::chrono::milliseconds limit)
{
    return tesstest::WaitFor([&] { return tesstest::ProcessesNaming(marker).empty(); }, limit);
}

// A marker no other process names.
std::string Marker(const char* what)
{
    return std::string("pproc-test-") + what + "-" + std::to_string(::getpid());
}

TEST(RunChild, ArgumentsWholeInputAndBothStreams)
{
    const pproc::ChildResult r = pproc::RunChild(
        {"sh", "-c", "printf '%s|' \"$@\"; cat; echo oops >&2; exit 3", "sh", "two words", "$HOME", "*"}, "in");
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
TEST(RunChild, OutputBeyondTheCapOrRefused)
{
    struct Case {
        const char* what;
        size_t cap;
        bool stop;
        bool refuse;
        int exitCode;
        size_t kept;
        bool cut;
    };
    const Case cases[] = {
        {"dropped", 1000, false, false, 0, 1000, true},
        {"stopped", 1000, true, false, -1, 0, true},
        {"refused by the sink", size_t(1) << 30, false, true, -1, 0, false},
    };
    for (const Case& c : cases) {
        pproc::ChildOptions options;
        options.maxOutput = c.cap;
        options.stopAtOutputCap = c.stop;
        int calls = 0;
        if (c.refuse) {
            options.outputSink = [&](std::span<const uint8_t>) {
                ++calls;
                return false;
            };
        }
        const pproc::ChildResult r = pproc::RunChild({"head", "-c", "10000000", "/dev/zero"}, std::nullopt, options);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.out.size(), c.kept) << c.what;
        EXPECT_EQ(r.sinkFailed, c.refuse) << c.what;
        EXPECT_EQ(r.outputCut, c.cut) << c.what;
        EXPECT_EQ(calls, c.refuse ? 1 : 0) << c.what;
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

// A caller that waits on its thread gets its turns while the program runs
// (a program that ends soon runs to its end between them); a turn that
// answers false ends the run at once, with what the program started.
TEST(RunChild, TheCallerGetsItsTurnsAndMayStopTheRun)
{
    const std::string marker = Marker("turns");
    int turns = 0;
    pproc::ChildOptions options;
    options.timeout = 60s;
    options.waitTurn = 20ms;
    options.whileWaiting = [&] { return ++turns < 5; };
    const auto start = std::chrono::steady_clock::now();
    const pproc::ChildResult r
        = pproc::RunChild({"sh", "-c", "sh -c 'sleep 300; : " + marker + "' & wait"}, std::nullopt, options);
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(turns, 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_TRUE(GoneWithin(marker, 5s));

    turns = 0;
    options.whileWaiting = [&] { return ++turns > 0; };
    const pproc::ChildResult done = pproc::RunChild({"sh", "-c", "sleep 0.3; echo done"}, std::nullopt, options);
    EXPECT_FALSE(done.stopped);
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_EQ(done.out, "done\n");
    EXPECT_GE(turns, 3);
}

// A CPU time-out counts the work of the program and of what it started,
// not the time it waits: a busy grandchild is stopped at the CPU time (long
// before the wall clock's time-out), a sleeping program runs to its end.
TEST(RunChild, TheCpuTimeOutCountsWorkNotWaiting)
{
    const struct {
        const char* what;
        std::string script;
        bool cpuTimedOut;
    } cases[] = {
        {"a busy program", "while :; do :; done", true},
        {"a busy program it started", "sh -c 'while :; do :; done'; :", true},
        {"a program that waits", "sleep 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pproc::ChildOptions options;
        options.timeout = 60s;
        options.cpuTimeout = 300ms;
        const pproc::ChildResult r = pproc::RunChild({"sh", "-c", c.script}, std::nullopt, options);
        EXPECT_EQ(r.cpuTimedOut, c.cpuTimedOut);
        EXPECT_EQ(r.timedOut, c.cpuTimedOut);
        if (c.cpuTimedOut) {
            EXPECT_GE(r.cpuTime, 300ms);
            EXPECT_EQ(r.exitCode, -1);
        } else {
            EXPECT_LT(r.cpuTime, 300ms);
            EXPECT_EQ(r.exitCode, 0);
        }
    }
}

// The CPU time of a tree whose processes come and go while it is read: a
// process that ends between the opening of its /proc files and their
// reading is no failure, and the reading goes on.
TEST(RunChild, TheCpuTimeOfATreeWhoseProcessesEndMeanwhile)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", "while :; do /bin/true; done", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 20000; ++i) {
        ASSERT_NO_THROW((void)pproc::TreeCpuTime(pid)) << "reading " << i;
    }
    EXPECT_TRUE(pproc::ProcessRuns(pid));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, WNOHANG);
    EXPECT_TRUE(tesstest::WaitFor([&] { return !pproc::ProcessRuns(pid); }, 10s)) << "a zombie does not run";
    ::waitpid(pid, &status, 0);
    EXPECT_FALSE(pproc::ProcessRuns(pid));
}

// What a program spent is told when it ends, with what it waited for.
TEST(RunChild, TellsTheCpuTimeSpent)
{
    const pproc::ChildResult r
        = pproc::RunChild({"sh", "-c", "sh -c 'i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done'"}, std::nullopt, {});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_GT(r.cpuTime, 20ms);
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
    // The program leads a process group of its own, which holds what it
    // starts in turn.
    const std::vector<pid_t> started = ProcessesNaming(marker);
    ::kill(caller, SIGKILL);
    int status = 0;
    ::waitpid(caller, &status, 0);
    const bool gone = GoneWithin(marker, 5s);
    // The program's own child (its sleep) outlives it: the test ends it,
    // and whatever else is left of the group.
    for (pid_t group : started) {
        ::kill(-group, SIGKILL);
    }
    ASSERT_FALSE(started.empty());
    EXPECT_TRUE(gone);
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

// A program started to run on beside the caller: the start returns at once
// while it runs, its end and exit code are read later, and what made it not
// start is told as such.
TEST(StartChild, ReturnsAtOnceAndTellsTheEndLater)
{
    const std::string dir = ::testing::TempDir() + "pproc-start-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string gate = dir + "/gate";
    const auto start = std::chrono::steady_clock::now();
    // It waits until the test lets it end, then ends with the code it was given.
    const pproc::StartedChild child
        = pproc::StartChild({"sh", "-c", "while [ ! -e \"$1\" ]; do sleep 0.05; done; exit 5", "sh", gate});
    ASSERT_TRUE(child.Started()) << child.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(pproc::ChildEnded(child.pid), std::nullopt);
    std::ofstream(gate).put('x');
    std::optional<int> end;
    EXPECT_TRUE(tesstest::WaitFor([&] { return (end = pproc::ChildEnded(child.pid)).has_value(); }, 10s));
    EXPECT_EQ(end, 5);

    const pproc::StartedChild missing = pproc::StartChild({"no-such-program-here"});
    EXPECT_FALSE(missing.Started());
    EXPECT_EQ(missing.error, ENOENT);
    // An argument longer than a command line carries: the start fails with
    // that reason, not as a missing program.
    const pproc::StartedChild tooLong = pproc::StartChild({"true", std::string(200000, 'a')});
    EXPECT_FALSE(tooLong.Started());
    EXPECT_EQ(tooLong.error, E2BIG);
    const std::string script = dir + "/not-executable";
    std::ofstream(script) << "#!/bin/sh\n";
    const pproc::StartedChild refused = pproc::StartChild({script});
    EXPECT_FALSE(refused.Started());
    EXPECT_EQ(refused.error, EACCES);
    std::filesystem::remove_all(dir);
}

// The started program reads nothing of the caller's (standard streams on
// /dev/null, no other descriptor), in a session of its own; it outlives a
// caller that ends, and a released one is reaped when it ends.
TEST(StartChild, RunsOnItsOwnAndOutlivesItsCaller)
{
    const std::string dir = ::testing::TempDir() + "pproc-own-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const int fd = ::open("/dev/null", O_RDONLY); // inheritable on purpose
    const pproc::StartedChild listed = pproc::StartChild({"sh", "-c",
        "ls /proc/self/fd > \"$1/fd\"; cut -d' ' -f6 /proc/$$/stat > \"$1/sid\"; echo $$ > \"$1/pid\"", "sh", dir});
    ::close(fd);
    ASSERT_TRUE(listed.Started());
    ASSERT_TRUE(tesstest::WaitFor([&] { return pproc::ChildEnded(listed.pid).has_value(); }, 10s));
    const auto read = [&dir](const char* name) {
        std::ifstream in(dir + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read("fd"), "0\n1\n2\n3\n"); // 3 is ls's own listing of the folder
    // It leads a session of its own.
    EXPECT_EQ(read("sid"), read("pid"));

    // A caller that starts the program and dies leaves it running.
    const std::string marker = Marker("outlives");
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        pproc::StartChild({"sh", "-c", "sleep 300; : " + marker});
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(caller, &status, 0);
    std::this_thread::sleep_for(300ms);
    const std::vector<pid_t> left = ProcessesNaming(marker);
    for (pid_t pid : left) {
        ::kill(pid, SIGKILL);
    }
    EXPECT_EQ(left.size(), 1u);

    // A released program is reaped once it ends: no zombie is left.
    const pproc::StartedChild released = pproc::StartChild({"sh", "-c", "sleep 0.2"});
    ASSERT_TRUE(released.Started());
    pproc::ReleaseChild(released.pid);
    EXPECT_TRUE(tesstest::WaitFor([&] { return ::kill(released.pid, 0) != 0; }, 10s));
    std::filesystem::remove_all(dir);
}

} // namespace
