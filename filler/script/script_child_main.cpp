// tessilo-scripts: the script process (script_process.h). Started by the
// program with its socket at descriptor 3 and the page it reads the run
// under way from at 4; answers one request after another until the program
// closes its end, and ends with the program.
#include "filler/script/engine_library_code.h"
#include "filler/script/script_engine.h"
#include "filler/script/script_process.h"
#include "filler/script/script_processor.h"
#include "filler/script/script_session.h"
#include "filler/script/script_wire.h"
#include "filler/script/system_call_filter.h"
#include "platform/clock/work_clock.h"

#include <QHash>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kSocket = 3;
constexpr int kPage = 4;
// The pipe the long texts of the program's requests come through.
constexpr int kTexts = 5;

scriptwire::RunUnderWay* g_run = nullptr;

// Writes the outermost run under way where the program reads it once it
// ended the process.
void WatchRun(ScriptProblem::Source source, const QString& name, quint64 keyHash, std::chrono::milliseconds limit)
{
    if (!g_run) {
        return;
    }
    if (limit.count() == 0) {
        g_run->running = 0;
        return;
    }
    g_run->running = 0;
    g_run->source = qint32(source);
    g_run->limitMs = qint32(std::min<int64_t>(limit.count(), INT32_MAX));
    const qsizetype length = std::min<qsizetype>(name.size(), scriptwire::RunUnderWay::kNameChars);
    std::memcpy(g_run->name, name.utf16(), size_t(length) * sizeof(char16_t));
    g_run->nameLength = qint32(length);
    g_run->keyHash = keyHash;
    g_run->running = 1;
}

class CAnswerHost final : public IScriptHost {
public:
    void ReportScriptProblem(const ScriptProblem& problem) override { problems.append(problem); }
    QList<ScriptProblem> problems;
};

// Nothing of the program's: no other descriptor, no folder, no privileges
// to gain, and a memory ceiling of its own.
bool Confine(pid_t parent)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
        return false;
    }
    ::close_range(kTexts + 1, ~0U, 0);
    if (::chdir("/") != 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return false;
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers' shadow memory would pass any ceiling of the data the
    // process maps.
    const rlimit ceiling {rlim_t(CScriptProcess::kMemoryCeilingBytes), rlim_t(CScriptProcess::kMemoryCeilingBytes)};
    if (::setrlimit(RLIMIT_DATA, &ceiling) != 0) {
        return false;
    }
#endif
    return true;
}

// Has the engine settle its time zone (from TZ, which the program passed
// on) and read the files it needs (the zone's rules). This must happen
// before the process is confined and reports ready: once confined it can
// read no file, and no script's dates may be the first to ask. The date is
// made in a global of its own that names only Date (CScriptEngine::
// SettleTimeZone): a document's whole global, with its guards, would cost
// every start as much again as the document's own. Its locale needs no
// run: the locale variables are read from the environment and the engine's
// locale data are in its libraries, so that the first number or date a
// script formats for the person reads no file (and a process whose scripts
// format none does not pay for the engine's formats).
void SettleZoneAndLocale()
{
    // The engine's default locale is that of the messages, as the program's
    // (which set its locale from the environment): LC_ALL, LC_MESSAGES,
    // LANG, an empty one passed over. Only this category: nothing of the
    // process reads or writes numbers through the C library.
    std::setlocale(LC_MESSAGES, "");
    CScriptEngine::SettleTimeZone();
}

} // namespace

int main(int argc, char** argv)
{
    if ((argc != 3 && argc != 4) || std::strcmp(argv[1], "--script-process") != 0) {
        std::fprintf(stderr, "tessilo-scripts: started by the program only\n");
        return 2;
    }
    char* end = nullptr;
    const long parent = std::strtol(argv[2], &end, 10);
    if (!end || *end != '\0' || parent <= 0 || !Confine(pid_t(parent))) {
        return 2;
    }
    void* page = ::mmap(nullptr, sizeof(scriptwire::RunUnderWay), PROT_READ | PROT_WRITE, MAP_SHARED, kPage, 0);
    ::close(kPage);
    if (page != MAP_FAILED) {
        g_run = static_cast<scriptwire::RunUnderWay*>(page);
    }
    CScriptProcessor::SetRunWatcher(&WatchRun);
    // The engine's library code comes from the program's cache file (only
    // read); a compile the file lacked goes to the program with the first
    // frame, and the program saves it.
    QByteArray compiled;
    if (argc == 4) {
        CScriptEngine::SetLibraryCacheFile(argv[3]);
        jscache::SetLibraryCodeSink([&compiled](std::span<const uint8_t> code) {
            compiled = QByteArray(reinterpret_cast<const char*>(code.data()), qsizetype(code.size()));
        });
    }
    int status = 0;
    {
        CScriptRuntime runtime;
        // The engine is ready once its context is made (the library code
        // compiled or read), before any request's time is counted.
        if (!runtime.IsInitialized() || !CScriptEngine::AcquireContext()) {
            return 3;
        }
        SettleZoneAndLocale();
        if (!scriptwire::WriteFrame(kSocket, compiled)) {
            return 0;
        }
        compiled = QByteArray();
        // From here on the process runs packages' code: it keeps the
        // descriptors it holds and opens nothing more (system_call_filter.h).
        if (!CScriptProcess::OnInstrumentingCore() && !syscallfilter::Install()) {
            return 5;
        }
        QHash<quint64, std::shared_ptr<CScriptSession>> sessions;
        CAnswerHost host;
        // The program's piece of work the last request belonged to, and this
        // process's clock of it.
        std::pair<quint64, quint64> work {};
        bool working = false;
        std::optional<pclock::WorkScope> scope;
        // While requests follow the answers quickly (an export's records),
        // the next is waited for awake a moment.
        bool quick = false;
        auto answered = std::chrono::steady_clock::now();
        scriptwire::FrameReader reader(kSocket, kTexts);
        for (;;) {
            if (quick && !reader.HasFrame()) {
                scriptwire::AwaitFrameAwake(kSocket, scriptwire::kAwakeWait);
            }
            const std::optional<scriptwire::Frame> frame = reader.Read();
            quick = std::chrono::steady_clock::now() - answered < scriptwire::kQuickFrame;
            if (!frame) {
                break;
            }
            std::optional<scriptwire::Request> request = scriptwire::DecodeRequest(*frame);
            if (!request) {
                status = 4;
                break;
            }
            for (const quint64 document : request->forget) {
                sessions.remove(document);
            }
            // A new piece of work: its clock has what the program's had left.
            const auto newWork = [&scope, &request] {
                scope.reset();
                const auto left = request->workLeftNs >= 0
                    ? std::max(std::chrono::milliseconds(1),
                        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::nanoseconds(request->workLeftNs)))
                    : std::chrono::milliseconds(std::chrono::hours(24));
                scope.emplace(left);
            };
            const std::pair<quint64, quint64> key {request->workSerial, request->workTurn};
            const bool pieces = !request->pieces.isEmpty();
            if (pieces || !working || work != key) {
                newWork();
            }
            // A request of several pieces shares its clock with no other.
            working = !pieces;
            work = key;
            std::shared_ptr<CScriptSession>& session = sessions[request->document];
            if (!session) {
                session = std::make_shared<CScriptSession>(host);
            }
            session->Configure(*request);
            const QList<qint32> each = pieces ? request->pieces : QList<qint32> {qint32(request->ops.size())};
            qsizetype next = 0;
            bool written = true;
            for (qsizetype piece = 0; piece < each.size() && written; ++piece) {
                if (piece > 0) {
                    newWork();
                }
                scriptwire::Answer answer;
                for (const qsizetype end = next + each.at(piece); next < end; ++next) {
                    answer.results.append(session->Run(request->ops.at(next)));
                }
                answer.running = session->IsRunning();
                answer.compiled = session->CompiledCount();
                answer.problems = std::exchange(host.problems, {});
                answer.blocked = session->TakeBlocked();
                written = scriptwire::WriteFrame(kSocket, scriptwire::Encode(answer));
            }
            if (!written) {
                break;
            }
            answered = std::chrono::steady_clock::now();
        }
        // The program let the process go (or sent what does not read): it
        // holds nothing that is kept (the engine's code went with its first
        // frame, and the program saved it), so it ends here without tearing
        // the documents' globals and the engine down, which would only cost
        // the time of every end. Its profile on valgrind's core is written
        // as it exits; the sanitizers' leak check would stop the threads
        // through ptrace and read /proc, which the filter refuses.
        ::_exit(status);
    }
}
