#include "filler/shell/termination.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace termination {
namespace {

// The event loop's end of the self-pipe, the watcher's, and the pipe on
// which the event loop tells the watcher that it took the request. Plain
// descriptors: the handler and the watcher use nothing else.
int g_loopPipe[2] = {-1, -1};
int g_watchPipe[2] = {-1, -1};
int g_takenPipe[2] = {-1, -1};

// The discard note. The window's thread holds the lock only to copy the
// text in, so the watcher never waits on a stuck window.
std::mutex g_noteLock;
std::string g_note;

void WriteNote()
{
    const std::lock_guard lock(g_noteLock);
    size_t written = 0;
    while (written < g_note.size()) {
        const ssize_t n = write(STDERR_FILENO, g_note.data() + written, g_note.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += size_t(n);
    }
}

void OnSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t written = write(g_loopPipe[1], &byte, 1);
    written = write(g_watchPipe[1], &byte, 1);
    errno = saved;
}

// True when fd became readable within limit.
bool WaitReadable(int fd, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd watched {fd, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

void Watch()
{
    char signal = 0;
    while (read(g_watchPipe[0], &signal, 1) < 0 && errno == EINTR) { }
    const int status = 128 + (signal > 0 ? signal : SIGTERM);
    if (!WaitReadable(g_takenPipe[0], kTakeLimit)) {
        WriteNote();
        _exit(status);
    }
    // Taken: the ordinary end has this long; the process normally ends
    // before, and this thread with it.
    std::this_thread::sleep_for(kEndLimit);
    WriteNote();
    _exit(status);
}

bool MakePipe(int (&fds)[2])
{
    return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
}

} // namespace

bool Install()
{
    if (g_loopPipe[0] >= 0) {
        return true;
    }
    if (!MakePipe(g_loopPipe) || !MakePipe(g_watchPipe) || !MakePipe(g_takenPipe)) {
        return false;
    }
    // The handler never blocks on a full pipe.
    fcntl(g_loopPipe[1], F_SETFL, O_NONBLOCK);
    fcntl(g_watchPipe[1], F_SETFL, O_NONBLOCK);
    // The watcher blocks every signal, so that they reach the program's
    // threads as before.
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread(Watch).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    return true;
}

int ReadDescriptor()
{
    return g_loopPipe[0];
}

bool Pending()
{
    if (g_loopPipe[0] < 0) {
        return false;
    }
    pollfd watched {g_loopPipe[0], POLLIN, 0};
    return poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) != 0;
}

int Take()
{
    char signal = 0;
    [[maybe_unused]] const ssize_t n = read(g_loopPipe[0], &signal, 1);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_takenPipe[1], &byte, 1);
    return signal;
}

void SetDiscardNote(const std::string& lines)
{
    const std::lock_guard lock(g_noteLock);
    g_note = lines;
}

std::string GetDiscardNote()
{
    const std::lock_guard lock(g_noteLock);
    return g_note;
}

} // namespace termination
