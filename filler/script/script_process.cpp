#include "filler/script/script_process.h"

#include "filler/script/engine_library_code.h"
#include "filler/script/script_engine.h"
#include "filler/script/self_hosted_cache.h"
#include "platform/clock/work_charge.h"
#include "platform/clock/work_clock.h"
#include "platform/text/number.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

extern char** environ;

namespace {

// The program of the script process, beside the running program's.
constexpr char kProgramName[] = "tessilo-scripts";

std::string ProgramPath()
{
    if (const char* path = std::getenv("TESSILO_SCRIPT_PROCESS"); path && *path) {
        return path;
    }
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return {};
    }
    self[length] = '\0';
    std::string folder(self);
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return folder.substr(0, slash + 1) + kProgramName;
}

// How often the wait looks at the process's CPU time.
constexpr int kWaitTurnMs = 10;
// How many of those turns a process let go on the instrumenting core has to
// end by itself (its profile written): a minute.
constexpr int kInstrumentedEndTurns = 6000;
// What the engine may take to start, of the process's CPU time, and the wall
// clock past which a process that neither works nor answers (stuck, never
// busy) is given up.
constexpr std::chrono::seconds kStartCpu {20 * pclock::kBuildSlowdown};
constexpr std::chrono::seconds kWallBackstop {120 * pclock::kBuildSlowdown};
// The window waits for a piece's answer no longer than this many times its
// allowance by the wall clock either: a process with an eighth of a
// processor or more (which pclock::RunTime counts at least a quarter of the
// wall clock) meets its allowance first; one that has less, or does not run
// at all (stopped, or stalled in the middle of its answer), is ended there.
constexpr int kWallAllowances = 2 * pclock::kLeastShare;

// Whether the process is stopped by a signal (its state in /proc).
bool Stopped(int pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[512];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) {
        return false;
    }
    // The state follows the name, which is in parentheses and may hold any
    // letter: it comes after the last ')'.
    const std::string_view stat(text, size_t(got));
    const size_t close = stat.rfind(')');
    return close != std::string_view::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

int Above(int fd)
{
    // The descriptors the process gets at 3 and 4 come from above them, so
    // that dup2 always makes a new one (without close-on-exec).
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

// The process started with the program, for its first document.
std::unique_ptr<CScriptProcess>& Spare()
{
    static std::unique_ptr<CScriptProcess> spare;
    return spare;
}

// The processes of the program, and what those ended spent.
std::vector<const CScriptProcess*> g_processes;
std::chrono::nanoseconds g_endedSpent {};

} // namespace

bool CScriptProcess::StartSpare()
{
    std::unique_ptr<CScriptProcess>& spare = Spare();
    if (!spare) {
        spare = std::make_unique<CScriptProcess>();
    }
    return spare->Start();
}

std::unique_ptr<CScriptProcess> CScriptProcess::Take()
{
    if (std::unique_ptr<CScriptProcess> spare = std::move(Spare())) {
        return spare;
    }
    return std::make_unique<CScriptProcess>();
}

std::chrono::nanoseconds CScriptProcess::AllSpentCpu()
{
    std::chrono::nanoseconds spent = g_endedSpent;
    for (const CScriptProcess* process : g_processes) {
        spent += process->SpentCpu();
    }
    return spent;
}

bool CScriptProcess::OnInstrumentingCore()
{
#if defined(RUNNING_ON_VALGRIND)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

CScriptProcess::CScriptProcess()
{
    g_processes.push_back(this);
}

uint64_t CScriptProcess::EventLoopTurns()
{
    static uint64_t turns = 0;
    static QAbstractEventDispatcher* from = nullptr;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && from != dispatcher) {
        from = dispatcher;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { ++turns; });
    }
    return turns;
}

CScriptProcess::~CScriptProcess()
{
    // The process holds only what its document's next request builds
    // again: it is ended at once, and waited for, so that no zombie stays.
    // On the instrumenting core its end of the socket closes first and it
    // has a while to end by itself.
    if (m_pid > 0 && m_socket >= 0 && OnInstrumentingCore()) {
        ::shutdown(m_socket, SHUT_RDWR);
        int status = 0;
        for (int turn = 0; turn < kInstrumentedEndTurns; ++turn) {
            const pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
            if (ended == m_pid || (ended < 0 && errno != EINTR)) {
                m_pid = -1;
                break;
            }
            ::usleep(kWaitTurnMs * 1000);
        }
    }
    Kill();
    if (m_page) {
        ::munmap(m_page, sizeof(scriptwire::RunUnderWay));
    }
    g_endedSpent += m_spent;
    std::erase(g_processes, this);
}

bool CScriptProcess::StartAgainIfGone()
{
    if (m_pid <= 0) {
        return false;
    }
    int status = 0;
    const bool reaped = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
    bool gone = reaped;
    if (!gone && m_socket >= 0) {
        // Its end of the socket closes as it ends, before it can be waited
        // for.
        pollfd fd {m_socket, POLLRDHUP, 0};
        gone = ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
    if (!gone) {
        return false;
    }
    if (reaped) {
        // Waited for already: its id may be another process's now.
        m_pid = -1;
    }
    Kill();
    Start();
    return true;
}

void CScriptProcess::Forget(uint64_t document)
{
    if (m_pid > 0) {
        m_forgotten.append(document);
    }
}

QString CScriptProcess::ProgramFileName()
{
    const std::string path = ProgramPath();
    if (path.empty()) {
        return QString::fromLatin1(kProgramName);
    }
    const size_t slash = path.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

bool CScriptProcess::Start()
{
    if (m_pid > 0) {
        return true;
    }
    const std::string program = ProgramPath();
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        return false;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return false;
    }
    int texts[2] = {-1, -1};
    int page = ::memfd_create("tessilo-script-run", MFD_CLOEXEC);
    if (page < 0 || ::ftruncate(page, sizeof(scriptwire::RunUnderWay)) != 0 || ::pipe2(texts, O_CLOEXEC) != 0) {
        for (const int fd : {pair[0], pair[1], page, texts[0], texts[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return false;
    }
    // A long text goes in pieces of this much (what the system lets the
    // pipe hold; its default where it lets it have less).
    ::fcntl(texts[1], F_SETPIPE_SZ, 1 << 20);
    if (m_page) {
        ::munmap(m_page, sizeof(scriptwire::RunUnderWay));
        m_page = nullptr;
    }
    void* mapped = ::mmap(nullptr, sizeof(scriptwire::RunUnderWay), PROT_READ, MAP_SHARED, page, 0);
    const int theirs = Above(pair[1]);
    page = Above(page);
    const int theirTexts = Above(texts[0]);
    if (theirs < 0 || page < 0 || theirTexts < 0) {
        for (const int fd : {pair[0], theirs, page, theirTexts, texts[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        if (mapped != MAP_FAILED) {
            ::munmap(mapped, sizeof(scriptwire::RunUnderWay));
        }
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs, 3);
    posix_spawn_file_actions_adddup2(&actions, page, 4);
    posix_spawn_file_actions_adddup2(&actions, theirTexts, 5);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Of the program's environment, its time zone and its locale (the
    // scripts' dates and numbers are the person's), and what the sanitizers
    // read; nothing else.
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("TZ=") || text.starts_with("LANG=") || text.starts_with("LANGUAGE=")
            || text.starts_with("LC_") || text.starts_with("ASAN_OPTIONS=") || text.starts_with("UBSAN_OPTIONS=")
            || text.starts_with("LSAN_OPTIONS=")) {
            environment.emplace_back(text);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string self = ptext::FormatInt(::getpid());
    std::string programArg = program;
    std::string flag = "--script-process";
    std::string cache = jscache::LibraryCacheFile();
    char* argv[] = {programArg.data(), flag.data(), self.data(), cache.empty() ? nullptr : cache.data(), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(theirs);
    ::close(page);
    ::close(theirTexts);
    if (failed != 0 || mapped == MAP_FAILED) {
        ::close(pair[0]);
        ::close(texts[1]);
        if (mapped != MAP_FAILED) {
            ::munmap(mapped, sizeof(scriptwire::RunUnderWay));
        }
        return false;
    }
    m_page = mapped;
    m_pid = pid;
    m_requestStart = {};
    m_cacheFile = cache;
    m_socket = pair[0];
    m_textsPipe = texts[1];
    m_reader.Reset(m_socket);
    m_ready = false;
    m_forgotten.clear();
    ++m_generation;
    if (::clock_getcpuclockid(pid, &m_cpuClock) != 0) {
        Kill();
        return false;
    }
    return true;
}

void CScriptProcess::Kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    }
    for (const int fd : {m_socket, m_textsPipe}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    m_pid = -1;
    m_socket = -1;
    m_textsPipe = -1;
    m_reader.Reset(-1);
    m_ready = false;
    // The answers still to come of a request under way never come.
    m_piecesLeft.clear();
}

std::chrono::nanoseconds CScriptProcess::ProcessCpu() const
{
    timespec now {};
    if (m_pid <= 0 || ::clock_gettime(m_cpuClock, &now) != 0) {
        return {};
    }
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void CScriptProcess::ReadRunUnderWay(Outcome& outcome) const
{
    if (!m_page) {
        return;
    }
    // The process is gone: the page holds what it last wrote.
    const auto* run = static_cast<const scriptwire::RunUnderWay*>(m_page);
    outcome.running = run->running != 0;
    if (!outcome.running) {
        return;
    }
    outcome.source = ScriptProblem::Source(std::clamp<qint32>(run->source, 0, qint32(ScriptProblem::Source::Pattern)));
    outcome.limitMs = run->limitMs;
    outcome.keyHash = run->keyHash;
    outcome.name = QString::fromUtf16(run->name, std::clamp<qint32>(run->nameLength, 0, run->kNameChars));
}

CScriptProcess::Outcome CScriptProcess::Ended(Outcome& outcome)
{
    outcome.cpu = std::max(outcome.cpu, ProcessCpu() - m_requestStart);
    outcome.took
        = std::max(outcome.took, pclock::RunTime(outcome.cpu, std::chrono::steady_clock::now() - m_requestWall));
    m_spent += outcome.cpu;
    m_spentTime += outcome.took;
    Kill();
    ReadRunUnderWay(outcome);
    // The next request finds a new engine started meanwhile.
    Start();
    return outcome;
}

bool CScriptProcess::WaitReady()
{
    if (m_ready) {
        return true;
    }
    const auto wallStart = std::chrono::steady_clock::now();
    for (;;) {
        pollfd fd {m_socket, POLLIN, 0};
        const int ready = ::poll(&fd, 1, kWaitTurnMs);
        if (ready > 0) {
            const std::optional<scriptwire::Frame> hello = m_reader.Read(wallStart + kWallBackstop);
            m_ready = hello.has_value();
            if (hello && !hello->bytes.isEmpty() && !m_cacheFile.empty()) {
                // The engine compiled its library code: saved for the next
                // start. A save that fails costs only that start's compile.
                // Every later process loads it before its filter holds, so
                // it is taken only from this first frame (no package's code
                // has run in the process yet) and only as the engine's
                // own compile looks.
                const std::span<const uint8_t> code(
                    reinterpret_cast<const uint8_t*>(hello->bytes.constData()), size_t(hello->bytes.size()));
                std::string error;
                if (!jscache::MayKeepCode(code, jscache::EngineBuildId(), jscache::EngineCodeStamp())) {
                    std::fprintf(stderr, "script engine: the code its process compiled was refused\n");
                } else if (!jscache::WriteCache(m_cacheFile, jscache::EngineBuildId(), code, error)) {
                    std::fprintf(stderr, "script engine: its cache was not saved: %s\n", error.c_str());
                }
            }
            return m_ready;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ProcessCpu() > kStartCpu || std::chrono::steady_clock::now() - wallStart > kWallBackstop) {
            return false;
        }
    }
}

CScriptProcess::Outcome CScriptProcess::Exchange(scriptwire::Request request, std::chrono::nanoseconds allowed)
{
    request.pieces.clear();
    return std::move(ExchangeEach(std::move(request), allowed).front());
}

std::vector<CScriptProcess::Outcome> CScriptProcess::ExchangeEach(
    scriptwire::Request request, std::chrono::nanoseconds allowed, const std::function<bool(const Outcome&)>& between)
{
    std::vector<Outcome> outcomes;
    Outcome outcome;
    // Sent from a turn that a request under way gave between its answers:
    // the answers still to come of that one are taken first and kept for
    // it, and this one gives no turns of its own.
    const bool under = !m_piecesLeft.isEmpty() || !m_takenEarly.empty();
    while (!m_piecesLeft.isEmpty()) {
        m_takenEarly.push_back(TakePiece(m_piecesLeft.takeFirst(), m_pieceAllowed));
        if (m_takenEarly.back().status != Outcome::Status::Answered) {
            // The process ended on them: this request was made for it.
            m_piecesLeft.clear();
            outcome.status = Outcome::Status::Failed;
            outcomes.push_back(outcome);
            return outcomes;
        }
    }
    if (!Start()) {
        outcomes.push_back(outcome);
        return outcomes;
    }
    outcome.status = Outcome::Status::Failed;
    if (!WaitReady()) {
        outcomes.push_back(Ended(outcome));
        return outcomes;
    }
    request.forget = std::exchange(m_forgotten, {});
    ++m_exchanges;
    const QList<qint32> pieces = request.pieces.isEmpty() ? QList<qint32> {qint32(request.ops.size())} : request.pieces;
    m_requestStart = ProcessCpu();
    const auto wallStart = std::chrono::steady_clock::now();
    m_requestWall = wallStart;
    const std::chrono::steady_clock::duration wallAllowed
        = std::min<std::chrono::nanoseconds>(allowed, kWallBackstop) * kWallAllowances;
    // The frame's long texts are lent to the pipe until the process read
    // them: the frame is kept until it answered or was ended. A process that
    // does not take it within the first piece's time is past it.
    const scriptwire::Frame frame = scriptwire::Encode(request);
    if (!scriptwire::WriteFrame(m_socket, frame, m_textsPipe, wallStart + wallAllowed)) {
        if (std::chrono::steady_clock::now() - wallStart >= wallAllowed) {
            outcome.status = Outcome::Status::TimedOut;
        }
        outcomes.push_back(Ended(outcome));
        return outcomes;
    }
    // Each piece is answered within its own time, counted from the answer
    // before it.
    std::deque<Outcome> takenBefore = std::exchange(m_takenEarly, {});
    m_piecesLeft = pieces;
    m_pieceAllowed = allowed;
    while (!m_piecesLeft.isEmpty() || !m_takenEarly.empty()) {
        outcomes.push_back(NextPiece());
        if (outcomes.back().status != Outcome::Status::Answered) {
            break;
        }
        if (between && !under && (!m_piecesLeft.isEmpty() || !m_takenEarly.empty()) && !between(outcomes.back())) {
            // The rest is not wanted: its answers are taken and dropped.
            while (!m_piecesLeft.isEmpty() || !m_takenEarly.empty()) {
                if (NextPiece().status != Outcome::Status::Answered) {
                    break;
                }
            }
            break;
        }
    }
    m_takenEarly = std::move(takenBefore);
    return outcomes;
}

CScriptProcess::Outcome CScriptProcess::NextPiece()
{
    if (!m_takenEarly.empty()) {
        Outcome taken = std::move(m_takenEarly.front());
        m_takenEarly.pop_front();
        return taken;
    }
    return TakePiece(m_piecesLeft.takeFirst(), m_pieceAllowed);
}

CScriptProcess::Outcome CScriptProcess::TakePiece(qint32 steps, std::chrono::nanoseconds allowed)
{
    const std::chrono::nanoseconds start = m_requestStart;
    const auto wallStart = m_requestWall;
    const std::chrono::steady_clock::duration wallAllowed
        = std::min<std::chrono::nanoseconds>(allowed, kWallBackstop) * kWallAllowances;
    Outcome piece;
    piece.status = Outcome::Status::Failed;
    // While answers come quickly (an export's records) the next is waited
    // for awake a moment; after one that took longer (a commit's
    // calculations) the program sleeps until it comes.
    bool came
        = m_reader.HasFrame() || (m_answersQuickly && scriptwire::AwaitFrameAwake(m_socket, scriptwire::kAwakeWait));
    for (;;) {
        pollfd fd {m_socket, POLLIN, 0};
        const int ready = std::exchange(came, false) ? 1 : ::poll(&fd, 1, kWaitTurnMs);
        if (ready > 0) {
            const auto now = std::chrono::steady_clock::now();
            m_answersQuickly = now - wallStart < scriptwire::kQuickFrame;
            // An answer whose first bytes came is read whole within the same
            // bound.
            const std::optional<scriptwire::Frame> frame = m_reader.Read(wallStart + wallAllowed);
            const std::chrono::nanoseconds after = ProcessCpu();
            piece.cpu = after - start;
            piece.took = pclock::RunTime(piece.cpu, now - wallStart);
            std::optional<scriptwire::Answer> answer;
            if (frame) {
                answer = scriptwire::DecodeAnswer(*frame);
            }
            if (!answer || answer->results.size() != steps) {
                if (m_reader.Late()) {
                    piece.status = Outcome::Status::TimedOut;
                }
                return Ended(piece);
            }
            m_spent += piece.cpu;
            m_spentTime += piece.took;
            piece.status = Outcome::Status::Answered;
            piece.answer = std::move(*answer);
            m_requestStart = after;
            m_requestWall = now;
            return piece;
        }
        if (ready < 0 && errno != EINTR) {
            return Ended(piece);
        }
        const std::chrono::nanoseconds before = piece.cpu;
        piece.cpu = ProcessCpu() - start;
        const auto waited = std::chrono::steady_clock::now() - wallStart;
        piece.took = pclock::RunTime(piece.cpu, waited);
        if (piece.took > allowed || waited > std::min<std::chrono::nanoseconds>(wallAllowed, kWallBackstop)) {
            piece.status = Outcome::Status::TimedOut;
            return Ended(piece);
        }
        // A process that spent nothing for a turn may have been stopped
        // (SIGSTOP): it answers nothing until someone lets it go on, and is
        // ended as failed at once.
        if (piece.cpu == before && Stopped(m_pid)) {
            return Ended(piece);
        }
    }
}
