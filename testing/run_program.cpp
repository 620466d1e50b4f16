#include "testing/run_program.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tesstest {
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

// Writing to a program that stopped reading raises SIGPIPE, which would end
// the test binary: the signal is held back while the program runs, and one
// raised by our writes is taken off again.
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

// What a started program gets: its three standard streams on our pipes,
// its folder, default signal handling and an empty signal mask.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    void Streams(int in, int out, int err)
    {
        if (in >= 0) {
            posix_spawn_file_actions_adddup2(&m_actions, in, 0);
        } else {
            posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_adddup2(&m_actions, out, 1);
        posix_spawn_file_actions_adddup2(&m_actions, err, 2);
    }
    void Folder(const std::string& folder)
    {
        if (!folder.empty()) {
            posix_spawn_file_actions_addchdir_np(&m_actions, folder.c_str());
        }
    }
    void Signals()
    {
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        // Ignored signals stay ignored across exec (a test may ignore
        // SIGXFSZ while it lowers the file size limit).
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    int Spawn(pid_t& pid, const std::vector<std::string>& args)
    {
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        return posix_spawnp(&pid, argv[0], &m_actions, &m_attributes, argv.data(), environ);
    }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

// Appends what a read gave, up to the bound.
void Keep(std::string& text, const char* bytes, size_t count, size_t bound, bool& cut)
{
    const size_t room = bound > text.size() ? bound - text.size() : 0;
    if (count > room) {
        cut = true;
        count = room;
    }
    text.append(bytes, count);
}

int ExitCodeOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options)
{
    RunResult result;
    if (args.empty() || args[0].empty()) {
        result.err = "no program to run";
        return result;
    }
    Pipe in, out, err;
    if ((options.input && !in.Open()) || !out.Open() || !err.Open()) {
        result.err = std::string("cannot make pipes: ") + std::strerror(errno);
        return result;
    }
    SigpipeHeld held;
    SpawnSetup setup;
    setup.Streams(in.fd[0], out.fd[1], err.fd[1]);
    setup.Folder(options.workDir);
    setup.Signals();
    pid_t pid = -1;
    if (const int error = setup.Spawn(pid, args)) {
        result.err = "cannot start " + args[0] + ": " + std::strerror(error);
        return result;
    }
    in.Close(0);
    out.Close(1);
    err.Close(1);

    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    auto remainingMs = [&] {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::clamp<long long>(left.count(), 0, 1000));
    };
    const std::string input = options.input.value_or(std::string());
    size_t written = 0;
    if (options.input && input.empty()) {
        in.Close(1);
    } else if (options.input) {
        ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
    }
    char buffer[65536];
    bool exited = false;
    int status = 0;
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            break;
        }
        pollfd fds[3];
        nfds_t count = 0;
        for (int fd : {out.fd[0], err.fd[0]}) {
            if (fd >= 0) {
                fds[count++] = {fd, POLLIN, 0};
            }
        }
        if (in.fd[1] >= 0) {
            fds[count++] = {in.fd[1], POLLOUT, 0};
        }
        if (::poll(fds, count, remainingMs()) < 0 && errno != EINTR) {
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == in.fd[1]) {
                const ssize_t n = ::write(in.fd[1], input.data() + written, input.size() - written);
                if (n > 0) {
                    written += static_cast<size_t>(n);
                }
                // Everything given, or the program will read no more.
                if (written == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    in.Close(1);
                }
                continue;
            }
            const bool isOut = fds[i].fd == out.fd[0];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                Keep(isOut ? result.out : result.err, buffer, static_cast<size_t>(n), options.maxOutput,
                    result.outputCut);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                (isOut ? out : err).Close(0);
            }
        }
    }
    in.Close(1);
    // Both streams ended: the program is ending too, unless it closed them
    // and went on.
    while (!result.timedOut) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            exited = true;
            break;
        }
        if (done < 0 && errno != EINTR) {
            result.err += std::string("cannot wait for ") + args[0] + ": " + std::strerror(errno);
            return result;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            break;
        }
        ::usleep(2000);
    }
    if (!exited) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        return result;
    }
    result.exitCode = ExitCodeOf(status);
    return result;
}

std::string FindProgram(const std::string& name)
{
    const std::string debian = "/usr/bin/" + name;
    if (::access(debian.c_str(), X_OK) == 0) {
        return debian;
    }
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
    size_t start = 0;
    while (start < folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

} // namespace tesstest
