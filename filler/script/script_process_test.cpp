#include "filler/script/script_process.h"

#include "filler/script/engine_library_code.h"
#include "filler/script/self_hosted_cache.h"
#include "platform/text/number.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Status = CScriptProcess::Outcome::Status;

namespace {

// A request of no steps: answered by an empty answer.
scriptwire::Request Empty()
{
    scriptwire::Request request;
    request.document = 1;
    return request;
}

// A field of /proc/PID/status ("Seccomp"), its value as written.
std::string StatusField(int pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name + ":")) {
            const size_t value = line.find_first_not_of(" \t", name.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return {};
}

// The state letter of /proc/PID/stat (after the name in parentheses).
char State(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Names another program as the script process while it lives.
class ProgramOverride {
public:
    explicit ProgramOverride(const std::string& path)
    {
        if (const char* before = std::getenv("TESSILO_SCRIPT_PROCESS")) {
            m_before = before;
            m_had = true;
        }
        ::setenv("TESSILO_SCRIPT_PROCESS", path.c_str(), 1);
    }
    ~ProgramOverride()
    {
        if (m_had) {
            ::setenv("TESSILO_SCRIPT_PROCESS", m_before.c_str(), 1);
        } else {
            ::unsetenv("TESSILO_SCRIPT_PROCESS");
        }
    }

private:
    std::string m_before;
    bool m_had = false;
};

void EndAndReap(int pid)
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
    }
}

// The script process's program, beside the test's.
std::string ScriptProgram()
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return {};
    }
    const std::string program(self, size_t(length));
    return program.substr(0, program.rfind('/') + 1) + CScriptProcess::ProgramFileName().toStdString();
}

// Far inside the backstop of a process that neither works nor answers
// (two minutes), far past what the bound of the requests below gives
// (a second at most) on any machine.
constexpr auto kWellWithin = 30s;

} // namespace

// Once its engine is ready, the script process runs under its filter of
// system calls (system_call_filter.h): its status says a filter holds.
TEST(ScriptProcess, RunsUnderItsSystemCallFilter)
{
    CScriptProcess process;
    const CScriptProcess::Outcome outcome = process.Exchange(Empty(), 60s);
    ASSERT_EQ(outcome.status, Status::Answered);
    ASSERT_GT(process.Pid(), 0);
    EXPECT_EQ(StatusField(process.Pid(), "Seccomp"), "2");
    EXPECT_EQ(StatusField(process.Pid(), "NoNewPrivs"), "1");
}

// Run on valgrind's core (callgrind counting a program with the processes
// it starts), the script process cannot install its filter of system calls
// (the core has no such call): there it runs unfiltered and answers, rather
// than end at its start (the benches' instruction counts need it).
TEST(ScriptProcess, OnValgrindsCoreItRunsUnfilteredAndAnswers)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "valgrind does not run a sanitized program";
#else
    const std::string valgrind = "/usr/bin/valgrind";
    if (::access(valgrind.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "valgrind is not installed";
    }
    const std::string program = ScriptProgram();
    ASSERT_FALSE(program.empty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The program starts the process with its own arguments.
    const std::string wrapper = folder.filePath(QStringLiteral("scripts-on-valgrind")).toStdString();
    {
        std::ofstream script(wrapper);
        script << "#!/bin/sh\nexec " << valgrind << " -q --tool=none " << program << " \"$@\"\n";
    }
    ASSERT_EQ(::chmod(wrapper.c_str(), 0700), 0);
    const ProgramOverride onValgrind(wrapper);
    CScriptProcess process;
    ASSERT_EQ(process.Exchange(Empty(), 600s).status, Status::Answered);
    ASSERT_GT(process.Pid(), 0);
    EXPECT_EQ(StatusField(process.Pid(), "Seccomp"), "0");
    // It answers again: it did not end after its first answer.
    EXPECT_EQ(process.Exchange(Empty(), 600s).status, Status::Answered);
#endif
}

// A process the program lets go (its end of the socket closed) ends by
// itself, under its filter, with nothing to report, and is reaped; the
// engine code it compiled came with its first frame, whole, for the
// program to keep. The process is started here as the program starts it,
// so that it is not killed first.
TEST(ScriptProcess, LetGoItEndsByItselfAndItsCompiledCodeCameFirst)
{
    const std::string program = ScriptProgram();
    ASSERT_FALSE(program.empty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // No cache yet: the process compiles the engine's code and hands it back.
    std::string cache = folder.filePath(QStringLiteral("engine.bin")).toStdString();
    int pair[2];
    int texts[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(::pipe2(texts, O_CLOEXEC), 0);
    const int page = ::memfd_create("run", MFD_CLOEXEC);
    ASSERT_GE(page, 0);
    ASSERT_EQ(::ftruncate(page, sizeof(scriptwire::RunUnderWay)), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawn_file_actions_adddup2(&actions, page, 4);
    posix_spawn_file_actions_adddup2(&actions, texts[0], 5);
    std::string flag = "--script-process";
    std::string parent = ptext::FormatInt(::getpid());
    std::string programArg = program;
    char* argv[] = {programArg.data(), flag.data(), parent.data(), cache.data(), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    for (const int fd : {pair[1], page, texts[0]}) {
        ::close(fd);
    }

    scriptwire::FrameReader reader(pair[0]);
    const std::optional<scriptwire::Frame> ready = reader.Read();
    ASSERT_TRUE(ready.has_value());
    const std::span<const uint8_t> code(
        reinterpret_cast<const uint8_t*>(ready->bytes.constData()), size_t(ready->bytes.size()));
    if (!jscache::EngineBuildId().empty() && !jscache::EngineCodeStamp().empty()) {
        EXPECT_TRUE(jscache::MayKeepCode(code, jscache::EngineBuildId(), jscache::EngineCodeStamp()));
    }
    // A request answered: the filter holds and a document's global was made.
    ASSERT_TRUE(scriptwire::WriteFrame(pair[0], scriptwire::Encode(Empty()), texts[1]));
    const std::optional<scriptwire::Frame> answer = reader.Read();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(scriptwire::DecodeAnswer(*answer).has_value());
    EXPECT_EQ(StatusField(pid, "Seccomp"), "2");

    ::close(pair[0]);
    ::close(texts[1]);
    int status = 0;
    pid_t ended = 0;
    for (const auto until = std::chrono::steady_clock::now() + kWellWithin;
         ended == 0 && std::chrono::steady_clock::now() < until;) {
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0) {
            std::this_thread::sleep_for(10ms);
        }
    }
    if (ended != pid) {
        EndAndReap(pid);
        FAIL() << "the process did not end by itself";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(::kill(pid, 0), 0); // reaped
}

// A process stopped (SIGSTOP) spends no time, so its allowance counted
// from its CPU time never runs out. Found stopped while the window waits
// for its answer it is ended at once, as failed, whatever its allowance;
// one that stopped before taking a long text the pipe cannot hold whole is
// ended within the wall-clock bound of the window's wait, as past its time.
// The next request is answered by a new process.
TEST(ScriptProcess, AStoppedProcessIsEndedWithinAWallClockBound)
{
    scriptwire::Request longText = Empty();
    scriptwire::Op run;
    run.type = scriptwire::Op::Type::RunText;
    run.text = QString(4 << 20, u'x'); // past what the pipe holds
    longText.ops = {run};
    struct Case {
        const char* what;
        scriptwire::Request request;
        std::chrono::nanoseconds allowed;
        Status ended;
    };
    const Case cases[] = {
        {"a small request", Empty(), 60s, Status::Failed},
        {"a request with a long text", longText, 200ms, Status::TimedOut},
    };
    CScriptProcess process;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_EQ(process.Exchange(Empty(), 60s).status, Status::Answered);
        const int stopped = process.Pid();
        ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
        while (State(stopped) != 'T') {
            std::this_thread::sleep_for(1ms);
        }
        const auto start = std::chrono::steady_clock::now();
        const CScriptProcess::Outcome outcome = process.Exchange(test.request, test.allowed);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(outcome.status, test.ended);
        EXPECT_LT(waited, kWellWithin);
        EXPECT_NE(process.Pid(), stopped);
        EXPECT_NE(::kill(stopped, 0), 0); // ended and reaped
        EXPECT_EQ(process.Exchange(Empty(), 60s).status, Status::Answered);
    }
}

// A process whose answer stops in the middle (its length and a part
// written, then nothing) is ended within the same bound, as past its time;
// the next one is started.
TEST(ScriptProcess, AnAnswerThatStallsInTheMiddleIsEndedWithinAWallClockBound)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("stalling"));
    QFile program(path);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // Ready (an empty frame), then a request read and the first 14 bytes of
    // a frame of 64.
    program.write("#!/bin/sh\n"
                  "printf '\\004\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000' >&3\n"
                  "/usr/bin/head -c 1 <&3 >/dev/null\n"
                  "printf '\\100\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000ab' >&3\n"
                  "exec /bin/sleep 60\n");
    program.close();
    ASSERT_TRUE(program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const ProgramOverride stalling(path.toStdString());
    CScriptProcess process;
    ASSERT_TRUE(process.Start());
    const int first = process.Pid();
    const auto start = std::chrono::steady_clock::now();
    const CScriptProcess::Outcome outcome = process.Exchange(Empty(), 200ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.status, Status::TimedOut);
    EXPECT_LT(waited, kWellWithin);
    EXPECT_NE(process.Pid(), first);
    EXPECT_GT(process.Pid(), 0);
    EXPECT_NE(::kill(first, 0), 0);
    EndAndReap(process.Pid());
}
