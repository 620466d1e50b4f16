// The script process: the program's own small program (tessilo-scripts,
// script_child_main.cpp) that runs the forms' scripts, one JavaScript engine
// on its main thread, one global per document, so that nothing inside the
// engine (a step no interrupt reaches, a crash, an out-of-memory) holds the
// window or loses what the person typed. The window hands it a request and
// waits for the answer no longer than the piece of work's budget, counted as
// pclock::RunTime counts a run (the wall clock while the process has a fair
// share of a processor; a machine far busier is not let end honest work
// early), and no longer than a few times that budget by the wall clock (a
// process stopped, or stalled in the middle of its answer, spends no time);
// past it the process is killed, and the next request starts another one.
//
// It is started with an argument list (posix_spawn, no shell), beside the
// running program's executable (TESSILO_SCRIPT_PROCESS names another), and
// talks over a socket pair of its own. Of the program's environment it gets
// the time zone (TZ) and the locale variables (LANG, LANGUAGE, LC_*), so
// that a script's dates and numbers are the person's, and nothing else but
// what the sanitizers read. It closes every other descriptor, works in "/",
// gains no privileges, has a memory ceiling of its own (RLIMIT_DATA,
// kMemoryCeilingBytes; none under the sanitizers, whose shadow memory it
// would refuse) and ends with the program. Once its engine is ready it runs
// under a filter of its system calls (system_call_filter.h): it opens no
// file, socket or process. What it answers, and the engine code it hands
// back for the program's cache, are read as a stranger's.
//
// Each open document has a process of its own (CDocumentScripts owns it),
// so that one document's runaway or crash never touches another's scripts;
// a process ends with its document. All of it is used from the window's
// thread.
#pragma once

#include "filler/script/script_host.h"
#include "filler/script/script_wire.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

class CScriptProcess {
public:
    // The memory the script process may hold.
    static constexpr int64_t kMemoryCeilingBytes = int64_t(2) << 30;

    // Starts a process for the next document to take, while the program
    // starts; false when none can be started (its program missing).
    static bool StartSpare();
    // A process for a new document: the one StartSpare started, else one not
    // started yet.
    static std::unique_ptr<CScriptProcess> Take();

    CScriptProcess();
    // Ends the process (it holds nothing that is kept) and waits for it.
    ~CScriptProcess();
    CScriptProcess(const CScriptProcess&) = delete;
    CScriptProcess& operator=(const CScriptProcess&) = delete;

    // Starts the process unless it runs; false when it cannot be started
    // (its program missing). Returns at once: the engine starts meanwhile.
    bool Start();
    // The file name of the program Start starts (what to tell when it
    // cannot be started).
    static QString ProgramFileName();
    // Counts the processes started: a document whose objects were built in
    // an earlier one builds them again.
    uint64_t Generation() const { return m_generation; }
    // The running process's id (-1 when none).
    int Pid() const { return m_pid; }
    // When the process has ended since its last answer (killed from
    // outside, a crash after it answered), lets it go and starts the next
    // one; true then (Generation() has moved on). The next request goes to
    // the new process and is no failure of its own.
    bool StartAgainIfGone();

    // The turns of the window's event loop so far (counted from the first
    // call): where no piece of work is timed, the runs between two turns are
    // one.
    static uint64_t EventLoopTurns();

    // How many requests the program has sent so far.
    uint64_t Exchanges() const { return m_exchanges; }
    // The CPU time the script processes have spent on requests so far, and
    // the time the requests took as their limits count it.
    std::chrono::nanoseconds SpentCpu() const { return m_spent; }
    std::chrono::nanoseconds SpentTime() const { return m_spentTime; }
    // The CPU time every script process of the program has spent on
    // requests so far.
    static std::chrono::nanoseconds AllSpentCpu();

    // Whether this process runs on valgrind's core (callgrind counting the
    // program's instructions with those of its children). The core has no
    // system call that installs a filter and a filter would refuse the
    // core's own calls, so there the script process runs unfiltered rather
    // than not at all; and a process let go ends by itself (its profile is
    // written as it exits) before it is killed. Nothing a package holds can
    // make it so.
    static bool OnInstrumentingCore();

    // A number for a new document.
    uint64_t NewDocument() { return ++m_documents; }
    // The document is let go: its global goes with the next request.
    void Forget(uint64_t document);

    struct Outcome {
        enum class Status {
            Answered,
            // Past its time: killed.
            TimedOut,
            // Ended on its own (a crash, its memory), or answered nothing
            // that reads.
            Failed,
            // No process could be started.
            Unavailable,
        };
        Status status = Status::Unavailable;
        scriptwire::Answer answer;
        // For TimedOut and Failed: the run under way when it ended (running
        // false when none was), as the process last wrote it.
        bool running = false;
        ScriptProblem::Source source = ScriptProblem::Source::Internal;
        QString name;
        int limitMs = 0;
        uint64_t keyHash = 0;
        // The CPU time the process spent on the request, and the time it
        // took as its limit counts it (pclock::RunTime).
        std::chrono::nanoseconds cpu {};
        std::chrono::nanoseconds took {};
    };
    // Sends the request and waits for its answer no longer than `allowed`
    // (as pclock::RunTime counts the process's time); past that (or on an
    // end of the process) the process is killed and the outcome says why.
    Outcome Exchange(scriptwire::Request request, std::chrono::nanoseconds allowed);
    // Sends a request of several pieces (Request::pieces) and takes their
    // answers in turn, each within `allowed` counted from the answer before
    // it: an outcome for each piece answered, and last the one that was not
    // (the process killed), if any. Between two answers `between` (when
    // given) is called with the one just taken, while the process works on
    // the next: the window may take its turn there. Its false takes no more
    // answers (those still to come are taken and dropped). A request sent
    // from within it (a turn's) finds the answers still to come of the
    // request under way taken first and kept for it; when they end the
    // process, that request is not sent and fails.
    std::vector<Outcome> ExchangeEach(scriptwire::Request request, std::chrono::nanoseconds allowed,
        const std::function<bool(const Outcome&)>& between = {});

private:
    void Kill();
    // Kills the process (gone already or past its time), reads what ran,
    // and starts the next one.
    Outcome Ended(Outcome& outcome);
    std::chrono::nanoseconds ProcessCpu() const;
    // Waits for the process's first frame (its engine ready).
    bool WaitReady();
    void ReadRunUnderWay(Outcome& outcome) const;
    // Waits for the answer of the next piece, of `steps` steps, within
    // `allowed` counted from the answer before it.
    Outcome TakePiece(qint32 steps, std::chrono::nanoseconds allowed);
    // The answer of the next piece of the request under way: one taken
    // already for it by a request sent meanwhile, or the one that comes.
    Outcome NextPiece();

    int m_pid = -1;
    // The clock of the process's CPU time (looked up once a process).
    clockid_t m_cpuClock {};
    int m_socket = -1;
    // The pipe the long texts of a request go through (its end to write).
    int m_textsPipe = -1;
    scriptwire::FrameReader m_reader;
    bool m_ready = false;
    // The engine's cache file the running process was given.
    std::string m_cacheFile;
    void* m_page = nullptr;
    uint64_t m_generation = 0;
    uint64_t m_documents = 0;
    uint64_t m_exchanges = 0;
    QList<quint64> m_forgotten;
    std::chrono::nanoseconds m_spent {};
    std::chrono::nanoseconds m_spentTime {};
    std::chrono::nanoseconds m_requestStart {};
    std::chrono::steady_clock::time_point m_requestWall;
    // Whether the last answer came within scriptwire::kQuickFrame of its
    // request: the next one is waited for awake a moment.
    bool m_answersQuickly = true;
    // The pieces of the request under way still to be answered (their
    // steps), each within m_pieceAllowed, and the answers a request sent
    // meanwhile took for it.
    QList<qint32> m_piecesLeft;
    std::chrono::nanoseconds m_pieceAllowed {};
    std::deque<Outcome> m_takenEarly;
};
