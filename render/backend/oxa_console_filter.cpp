#include "render/backend/oxa_console_filter.h"

#include "render/base/oxa_log.h"
#include "render/base/oxa_path.h"
#include "render/base/oxa_settings.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr size_t kChunk = 4096;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    void Close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

bool MakePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
    return true;
}

void SetNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

// Whether this library runs under the address sanitizer, whose shadow
// memory does not fit an address-space limit (the converter is built the
// same way).
constexpr bool kUnderAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

} // namespace

OxaConsoleFilter::OxaConsoleFilter(
    std::string program, std::vector<std::string> arguments, std::string folder, const OxaConsoleLimits& limits)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_folder(std::move(folder))
    , m_limits(limits)
{
}

bool OxaConsoleFilter::Run(std::span<const uint8_t> input, KelvGraphics::IStream& output, std::string* errorSink)
{
    m_outputCount = 0;
    m_timedOut = false;
    m_outputCapped = false;
    if (m_program.empty() || m_program[0] != '/' || m_folder.empty()) {
        return false;
    }
    Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!MakePipe(inRead, inWrite) || !MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite)) {
        OxaLogMessage("OxaConsoleFilter:: failed to create pipe");
        return false;
    }
    // Everything the child needs is built before it is forked: between fork
    // and exec only async-signal-safe calls are made.
    std::vector<char*> argv;
    argv.push_back(m_program.data());
    for (std::string& argument : m_arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) {
            environment.emplace_back(*e);
        }
    }
    environment.push_back("TMPDIR=" + m_folder);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const rlimit memory {m_limits.maxMemory, m_limits.maxMemory};
    const rlimit cpu {m_limits.maxCpuSeconds, m_limits.maxCpuSeconds + 1};
    const bool limitMemory = m_limits.maxMemory != 0 && !kUnderAddressSanitizer;
    const bool limitCpu = m_limits.maxCpuSeconds != 0;

    const pid_t pid = ::fork();
    if (pid < 0) {
        OxaLogMessage("System Error: ", OxaWString::FromNarrow(std::strerror(errno)));
        return false;
    }
    if (pid == 0) {
        if (::dup2(inRead.Get(), 0) < 0 || ::dup2(outWrite.Get(), 1) < 0 || ::dup2(errWrite.Get(), 2) < 0) {
            ::_exit(127);
        }
        ::close_range(3, ~0U, 0);
        if (::chdir(m_folder.c_str()) != 0) {
            ::_exit(127);
        }
        if (limitMemory) {
            ::setrlimit(RLIMIT_AS, &memory);
        }
        if (limitCpu) {
            ::setrlimit(RLIMIT_CPU, &cpu);
        }
        ::execve(m_program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    inRead.Close();
    outWrite.Close();
    errWrite.Close();
    SetNonBlocking(inWrite.Get());
    SetNonBlocking(outRead.Get());
    SetNonBlocking(errRead.Get());
    // A child that stops reading must not end this process by SIGPIPE.
    struct sigaction ignore { };
    struct sigaction previous { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previous);

    size_t written = 0;
    if (input.empty()) {
        inWrite.Close();
    }
    std::string errorText;
    bool ok = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_limits.timeoutMs);
    uint8_t buffer[kChunk];
    while (outRead.Get() >= 0 || errRead.Get() >= 0) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        if (left <= 0) {
            m_timedOut = true;
            ok = false;
            break;
        }
        pollfd fds[3];
        nfds_t count = 0;
        int inIndex = -1, outIndex = -1, errIndex = -1;
        if (inWrite.Get() >= 0) {
            inIndex = static_cast<int>(count);
            fds[count++] = pollfd {inWrite.Get(), POLLOUT, 0};
        }
        if (outRead.Get() >= 0) {
            outIndex = static_cast<int>(count);
            fds[count++] = pollfd {outRead.Get(), POLLIN, 0};
        }
        if (errRead.Get() >= 0) {
            errIndex = static_cast<int>(count);
            fds[count++] = pollfd {errRead.Get(), POLLIN, 0};
        }
        const int ready = ::poll(fds, count, static_cast<int>(std::min<int64_t>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            ok = false;
            break;
        }
        if (ready <= 0) {
            continue;
        }
        if (inIndex >= 0 && fds[inIndex].revents) {
            if (fds[inIndex].revents & (POLLERR | POLLHUP)) {
                inWrite.Close();
            } else {
                const size_t n = std::min(kChunk, input.size() - written);
                const ssize_t w = ::write(inWrite.Get(), input.data() + written, n);
                if (w > 0) {
                    written += static_cast<size_t>(w);
                } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    inWrite.Close();
                }
                if (written >= input.size()) {
                    inWrite.Close();
                }
            }
        }
        if (outIndex >= 0 && fds[outIndex].revents) {
            const ssize_t r = ::read(outRead.Get(), buffer, sizeof buffer);
            if (r > 0) {
                if (m_outputCount + r > m_limits.maxOutput) {
                    m_outputCapped = true;
                    ok = false;
                    break;
                }
                m_outputCount += r;
                if (output.Write(buffer, r) != r) {
                    OxaLogMessage("OxaConsoleFilter:: write to stream failed");
                    ok = false;
                    break;
                }
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                outRead.Close();
            }
        }
        if (errIndex >= 0 && fds[errIndex].revents) {
            const ssize_t r = ::read(errRead.Get(), buffer, sizeof buffer);
            if (r > 0) {
                const int64_t room = m_limits.maxError - static_cast<int64_t>(errorText.size());
                if (room > 0) {
                    errorText.append(
                        reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::min<int64_t>(r, room)));
                }
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                errRead.Close();
            }
        }
    }
    inWrite.Close();
    outRead.Close();
    errRead.Close();
    int status = 0;
    if (!ok) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    } else {
        // Both output pipes are closed: the child has ended or is ending;
        // it still gets the rest of the time-out to do so.
        for (;;) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR)) {
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                m_timedOut = true;
                ok = false;
                ::kill(pid, SIGKILL);
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
                break;
            }
            ::usleep(2000);
        }
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && m_outputCount == 0 && errorText.empty()) {
        OxaLogMessage("System Error: cannot start ", OxaWString::FromNarrow(m_program.c_str()));
    }
    PassOnErrors(errorText, errorSink);
    return ok;
}

void OxaConsoleFilter::PassOnErrors(const std::string& text, std::string* errorSink) const
{
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (errorSink) {
            if (!first) {
                errorSink->push_back('\n');
            }
            errorSink->append(line);
        } else {
            OxaWString wide;
            wide.FromUtf8(std::string_view(line));
            OxaLogMessage("", wide);
        }
        first = false;
        start = end + 1;
    }
}

OxaPrivateFolder::OxaPrivateFolder()
{
    std::string base = OxaToNativePath(OxaGetTempFolder());
    if (base.empty()) {
        const char* system = std::getenv("TMPDIR");
        base = system && *system ? system : "/tmp";
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    std::string pattern = base + "/quarvel-convert-XXXXXX";
    if (::mkdtemp(pattern.data())) {
        m_path = pattern;
    }
}

OxaPrivateFolder::~OxaPrivateFolder()
{
    if (!m_path.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
}
