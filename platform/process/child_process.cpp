#include "platform/process/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pproc {
namespace {

// Both ends of a pipe, closed when it goes.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        Close(0);
        Close(1);
    }
    bool Open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void Close(int end)
    {
        if (fd[end] >= 0) {
            ::close(fd[end]);
            fd[end] = -1;
        }
    }
};

// SIGPIPE held back on this thread while the runner writes to the program;
// one raised by our writes is taken off again. The mask is the thread's
// own, so other threads are not touched.
class SigpipeHeld {
public:
    SigpipeHeld()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHeld()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now {};
            sigtimedwait(&m_set, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t m_set;
    sigset_t m_old;
    bool m_wasPending = false;
};

// A null-terminated array of pointers into strings that outlive it.
std::vector<char*> PointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The arguments and environment of a program, as execve takes them, built
// before the fork (the started process may not allocate).
struct ExecTexts {
    ExecTexts(const std::vector<std::string>& args, const ChildOptions& options)
        : arguments(args)
    {
        if (options.environment) {
            environment = *options.environment;
        } else {
            for (char** entry = environ; entry && *entry; ++entry) {
                environment.emplace_back(*entry);
            }
        }
        argv = PointersTo(arguments);
        envp = PointersTo(environment);
    }
    ExecTexts(const ExecTexts&) = delete;
    ExecTexts& operator=(const ExecTexts&) = delete;

    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

void Keep(std::string& text, std::span<const uint8_t> bytes, size_t bound, bool& cut)
{
    size_t count = bytes.size();
    const size_t room = bound > text.size() ? bound - text.size() : 0;
    if (count > room) {
        cut = true;
        count = room;
    }
    text.append(reinterpret_cast<const char*>(bytes.data()), count);
}

// How often the CPU time of a program with a CPU time-out is read.
constexpr std::chrono::milliseconds kCpuReadingInterval {25};
// A tree of more processes than this is read no further.
constexpr size_t kMaxTreeProcesses = 4096;

// The whole text of a small /proc file; empty when it cannot be read. A
// process may end between the open and the read, which then fails (ESRCH):
// that is an answer like any other, so plain system calls read it, never a
// stream that would throw.
std::string ReadProcFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            text.clear();
        }
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// The fields of a process's stat from the state on (field 3), each as it
// stands; empty when it cannot be read. The name in parentheses before them
// may hold anything, so they follow the last parenthesis.
std::vector<std::string_view> StatFields(const std::string& stat)
{
    std::vector<std::string_view> fields;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return fields;
    }
    size_t at = close + 1;
    while (at < stat.size()) {
        while (at < stat.size() && (stat[at] == ' ' || stat[at] == '\n')) {
            ++at;
        }
        const size_t end = std::min(stat.find_first_of(" \n", at), stat.size());
        if (end > at) {
            fields.push_back(std::string_view(stat).substr(at, end - at));
        }
        at = end;
    }
    return fields;
}

// The fields point into the text, which must outlive them.
std::vector<std::string_view> StatFields(const std::string&& stat) = delete;

int64_t StatNumber(const std::vector<std::string_view>& fields, int field)
{
    const size_t index = static_cast<size_t>(field - 3);
    if (index >= fields.size()) {
        return 0;
    }
    int64_t value = 0;
    for (const char c : fields[index]) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The user and system time of the process with those of the children it
// waited for (the fields utime, stime, cutime and cstime of its stat), in
// clock ticks; -1 when it cannot be read, or when `parent` is given and is
// not the process's parent (the process listed as its child has ended, and
// its number may already name an unrelated process).
int64_t ProcessTicks(pid_t pid, pid_t parent)
{
    const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    const std::vector<std::string_view> fields = StatFields(stat);
    if (fields.size() < 15 || (parent > 0 && StatNumber(fields, 4) != parent)) {
        return -1;
    }
    int64_t ticks = 0;
    for (int field = 14; field <= 17; ++field) {
        ticks += StatNumber(fields, field);
    }
    return ticks;
}

// The children of every thread of the process.
void AddChildren(pid_t pid, std::vector<pid_t>& into)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (!folder) {
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string children = ReadProcFile(tasks + "/" + entry->d_name + "/children");
        size_t at = 0;
        while (at < children.size() && into.size() < kMaxTreeProcesses) {
            const size_t end = std::min(children.find(' ', at), children.size());
            pid_t child = 0;
            for (size_t i = at; i < end && children[i] >= '0' && children[i] <= '9'; ++i) {
                child = child * 10 + (children[i] - '0');
            }
            if (child > 0) {
                into.push_back(child);
            }
            at = end + 1;
        }
    }
    ::closedir(folder);
}

std::chrono::milliseconds TicksToTime(int64_t ticks)
{
    static const long perSecond = std::max(1L, ::sysconf(_SC_CLK_TCK));
    return std::chrono::milliseconds(ticks * 1000 / perSecond);
}

std::chrono::milliseconds UsageTime(const rusage& usage)
{
    const auto of
        = [](const timeval& t) { return std::chrono::milliseconds(int64_t(t.tv_sec) * 1000 + t.tv_usec / 1000); };
    return of(usage.ru_utime) + of(usage.ru_stime);
}

// Kills the program and, when it leads its group, everything it started;
// then reaps it, adding what it spent to `cpuTime` when that is more than
// was read.
void KillAndReap(pid_t pid, int& status, std::chrono::milliseconds& cpuTime)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    cpuTime = std::max(cpuTime, UsageTime(usage));
}

void ResetSignals();

// In the started process, between fork and exec: only async-signal-safe
// calls. Any failure ends it with 127.
[[noreturn]] void StartInChild(pid_t caller, int in, int out, int err, const char* folder, const rlimit* memory,
    const rlimit* cpu, const char* program, char* const* argv, char* const* envp)
{
    // Its own process group, and killed when the caller's thread ends. A
    // caller that ended before the request took is seen by the parent
    // having changed.
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != caller) {
        ::_exit(127);
    }
    if (in < 0) {
        in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        ::_exit(127);
    }
    ::close_range(3, ~0U, 0);
    if (folder && ::chdir(folder) != 0) {
        ::_exit(127);
    }
    if (memory) {
        ::setrlimit(RLIMIT_AS, memory);
    }
    if (cpu) {
        ::setrlimit(RLIMIT_CPU, cpu);
    }
    ResetSignals();
    ::execve(program, argv, envp);
    ::_exit(127);
}

// In a started process: default handling and an empty mask, since the
// caller may ignore or hold signals that the program must see.
void ResetSignals()
{
    struct sigaction defaults { };
    defaults.sa_handler = SIG_DFL;
    for (int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGCHLD}) {
        ::sigaction(signal, &defaults, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Writes why the start failed (errno) to the report and ends the process.
[[noreturn]] void FailStart(int report)
{
    const int error = errno;
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) { }
    ::_exit(127);
}

// In a program StartChild starts, between fork and exec: only
// async-signal-safe calls. A failure writes its error number to `report`
// (closed by a successful exec) and ends the process with 127.
[[noreturn]] void StartOnItsOwn(
    int report, const char* folder, const char* program, char* const* argv, char* const* envp)
{
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) {
        FailStart(report);
    }
    // Nothing of the caller's but the report, which the exec closes.
    ::close_range(3, static_cast<unsigned>(report) - 1, 0);
    ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
    if (folder && ::chdir(folder) != 0) {
        FailStart(report);
    }
    ResetSignals();
    ::execve(program, argv, envp);
    FailStart(report);
}

} // namespace

std::chrono::milliseconds TreeCpuTime(int pid)
{
    if (pid <= 0) {
        return {};
    }
    // Each process with the one it was listed under.
    std::vector<pid_t> tree {pid};
    std::vector<pid_t> parents {0};
    int64_t ticks = 0;
    for (size_t i = 0; i < tree.size(); ++i) {
        const int64_t own = ProcessTicks(tree[i], parents[i]);
        if (own < 0) {
            // Ended, or no longer ours: what it lists is not ours either.
            continue;
        }
        ticks += own;
        AddChildren(tree[i], tree);
        parents.resize(tree.size(), tree[i]);
    }
    return TicksToTime(ticks);
}

bool ProcessRuns(int pid)
{
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) {
        return false;
    }
    const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    const std::vector<std::string_view> fields = StatFields(stat);
    return fields.empty() || fields[0] != "Z";
}

std::string FindOnPath(const std::string& name)
{
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    const std::string folders = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

void IgnoreSigpipe()
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

StartedChild StartChild(const std::vector<std::string>& args, const ChildOptions& options)
{
    StartedChild started;
    const std::string program = args.empty() ? std::string() : FindOnPath(args[0]);
    if (program.empty()) {
        started.error = ENOENT;
        started.err = args.empty() || args[0].empty() ? "no program to run" : "cannot start " + args[0] + ": not found";
        return started;
    }
    // The started process reports a failed start through the pipe; a
    // successful exec closes it empty.
    Pipe report;
    if (!report.Open()) {
        started.error = errno;
        started.err = std::string("cannot make a pipe: ") + std::strerror(errno);
        return started;
    }
    ExecTexts texts(args, options);
    const char* folder = options.workDir.empty() ? nullptr : options.workDir.c_str();
    const pid_t pid = ::fork();
    if (pid < 0) {
        started.error = errno;
        started.err = "cannot start " + args[0] + ": " + std::strerror(errno);
        return started;
    }
    if (pid == 0) {
        StartOnItsOwn(report.fd[1], folder, program.c_str(), texts.argv.data(), texts.envp.data());
    }
    report.Close(1);
    int error = 0;
    ssize_t n = 0;
    while ((n = ::read(report.fd[0], &error, sizeof error)) < 0 && errno == EINTR) { }
    if (n > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        started.error = error;
        started.err = "cannot start " + args[0] + ": " + std::strerror(error);
        return started;
    }
    started.pid = pid;
    return started;
}

std::optional<int> ChildEnded(int pid)
{
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) { }
    if (done == 0) {
        return std::nullopt;
    }
    if (done < 0) {
        // Not ours (any more): nothing runs that could be waited for.
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ReleaseChild(int pid)
{
    if (pid <= 0) {
        return;
    }
    // A thread of its own waits for it, touching nothing else.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
}

ChildResult RunChild(
    const std::vector<std::string>& args, const std::optional<std::string_view>& input, const ChildOptions& options)
{
    ChildResult result;
    if (args.empty() || args[0].empty()) {
        result.err = "no program to run";
        return result;
    }
    const std::string program = FindOnPath(args[0]);
    if (program.empty()) {
        result.err = "cannot start " + args[0] + ": not found";
        return result;
    }
    Pipe in, out, err;
    if ((input && !in.Open()) || !out.Open() || !err.Open()) {
        result.err = std::string("cannot make pipes: ") + std::strerror(errno);
        return result;
    }
    // Everything the program needs is built before the fork.
    ExecTexts texts(args, options);
    const rlimit memory {options.maxMemory, options.maxMemory};
    const rlimit cpu {options.maxCpuSeconds, options.maxCpuSeconds + 1};
    const char* folder = options.workDir.empty() ? nullptr : options.workDir.c_str();

    SigpipeHeld held;
    const pid_t caller = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.err = std::string("cannot start ") + args[0] + ": " + std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        StartInChild(caller, in.fd[0], out.fd[1], err.fd[1], folder, options.maxMemory ? &memory : nullptr,
            options.maxCpuSeconds ? &cpu : nullptr, program.c_str(), texts.argv.data(), texts.envp.data());
    }
    // The group is set from both sides, so that a kill of the group never
    // misses a program that has not yet run its own setpgid.
    ::setpgid(pid, pid);
    // Whatever ends this run early (a sink that throws, memory that runs
    // out) leaves no program behind and no process unreaped.
    struct Reaper {
        pid_t pid;
        bool reaped = false;
        ~Reaper()
        {
            if (!reaped) {
                int status = 0;
                std::chrono::milliseconds spent {0};
                KillAndReap(pid, status, spent);
            }
        }
    } reaper {pid};
    result.started = true;
    in.Close(0);
    out.Close(1);
    err.Close(1);

    const std::string_view bytes = input.value_or(std::string_view());
    size_t written = 0;
    if (input && bytes.empty()) {
        in.Close(1);
    } else if (input) {
        ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
    }
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    auto remainingMs = [&] {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::clamp<long long>(left.count(), 0, 1000));
    };
    // The CPU time is read every few milliseconds, whatever the program
    // does meanwhile.
    const bool cpuBound = options.cpuTimeout.count() > 0;
    auto nextReading = std::chrono::steady_clock::now() + kCpuReadingInterval;
    auto pastCpuTime = [&] {
        if (!cpuBound || std::chrono::steady_clock::now() < nextReading) {
            return false;
        }
        nextReading = std::chrono::steady_clock::now() + kCpuReadingInterval;
        result.cpuTime = std::max(result.cpuTime, TreeCpuTime(pid));
        if (result.cpuTime < options.cpuTimeout) {
            return false;
        }
        result.timedOut = true;
        result.cpuTimedOut = true;
        return true;
    };
    // The caller's turns while it waits.
    const auto turn = std::max(options.waitTurn, std::chrono::milliseconds(1));
    auto nextTurn = std::chrono::steady_clock::now() + turn;
    auto callerStops = [&] {
        if (!options.whileWaiting || std::chrono::steady_clock::now() < nextTurn) {
            return false;
        }
        const bool goOn = options.whileWaiting();
        nextTurn = std::chrono::steady_clock::now() + turn;
        result.stopped = !goOn;
        return result.stopped;
    };
    auto pollMs = [&] {
        int ms = cpuBound ? std::min<int>(remainingMs(), int(kCpuReadingInterval.count())) : remainingMs();
        if (options.whileWaiting) {
            const auto untilTurn
                = std::chrono::duration_cast<std::chrono::milliseconds>(nextTurn - std::chrono::steady_clock::now());
            ms = std::min<int>(ms, int(std::clamp<long long>(untilTurn.count(), 0, 1000)));
        }
        return ms;
    };
    bool stop = false;
    uint8_t buffer[65536];
    size_t outputCount = 0;
    while (!stop && (out.fd[0] >= 0 || err.fd[0] >= 0)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            break;
        }
        if (pastCpuTime()) {
            break;
        }
        if (callerStops()) {
            stop = true;
            break;
        }
        pollfd fds[3];
        nfds_t count = 0;
        for (int fd : {out.fd[0], err.fd[0], in.fd[1]}) {
            if (fd >= 0) {
                fds[count++] = {fd, static_cast<short>(fd == in.fd[1] ? POLLOUT : POLLIN), 0};
            }
        }
        if (::poll(fds, count, pollMs()) < 0 && errno != EINTR) {
            break;
        }
        for (nfds_t i = 0; i < count && !stop; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == in.fd[1]) {
                const ssize_t n = ::write(in.fd[1], bytes.data() + written, bytes.size() - written);
                if (n > 0) {
                    written += static_cast<size_t>(n);
                }
                // Everything given, or the program will read no more.
                if (written == bytes.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    in.Close(1);
                }
                continue;
            }
            const bool isOut = fds[i].fd == out.fd[0];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (n <= 0) {
                (isOut ? out : err).Close(0);
                continue;
            }
            const std::span<const uint8_t> chunk(buffer, static_cast<size_t>(n));
            if (!isOut) {
                Keep(result.err, chunk, options.maxError, result.errorCut);
                continue;
            }
            if (outputCount + chunk.size() > options.maxOutput) {
                result.outputCut = true;
                if (options.stopAtOutputCap) {
                    stop = true;
                    break;
                }
            }
            outputCount += chunk.size();
            if (options.outputSink) {
                if (!result.outputCut && !options.outputSink(chunk)) {
                    result.sinkFailed = true;
                    stop = true;
                }
            } else {
                bool cut = false;
                Keep(result.out, chunk, options.maxOutput, cut);
            }
        }
    }
    in.Close(1);
    out.Close(0);
    err.Close(0);
    int status = 0;
    if (stop || result.timedOut) {
        reaper.reaped = true;
        KillAndReap(pid, status, result.cpuTime);
        return result;
    }
    // Both streams ended: the program is ending too, unless it closed them
    // and went on; it gets the rest of its time.
    for (;;) {
        rusage usage {};
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            reaper.reaped = true;
            result.cpuTime = std::max(result.cpuTime, UsageTime(usage));
            break;
        }
        if (done < 0 && errno != EINTR) {
            // Not ours to wait for (any more): nothing to kill either.
            reaper.reaped = true;
            result.err += std::string("cannot wait for ") + args[0] + ": " + std::strerror(errno);
            return result;
        }
        if (std::chrono::steady_clock::now() >= deadline || pastCpuTime()) {
            result.timedOut = true;
            reaper.reaped = true;
            KillAndReap(pid, status, result.cpuTime);
            return result;
        }
        if (callerStops()) {
            reaper.reaped = true;
            KillAndReap(pid, status, result.cpuTime);
            return result;
        }
        ::usleep(2000);
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace pproc
