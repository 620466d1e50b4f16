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
// talks over a socket pair of its own. It closes every other descriptor,
// works in "/", gains no privileges, has a memory ceiling of its own
// (RLIMIT_DATA, kMemoryCeilingBytes; none under the sanitizers, whose shadow
// memory it would refuse) and ends with the program. Once its engine is
// ready it runs under a filter of its system calls (system_call_filter.h):
// it opens no file, socket or process. What it answers, and the engine code
// it hands back for the program's cache, are read as a stranger's.
//
// One process serves the whole program; all of it is used from the window's
// thread.
#pragma once

#include "filler/script/script_host.h"
#include "filler/script/script_wire.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <time.h>

class CScriptProcess {
public:
    // The memory the script process may hold.
    static constexpr int64_t kMemoryCeilingBytes = int64_t(2) << 30;

    // The program's one script process (started by Start or the first
    // request).
    static CScriptProcess& Shared();

    CScriptProcess();
    // Closes the pipe: the process ends.
    ~CScriptProcess();
    CScriptProcess(const CScriptProcess&) = delete;
    CScriptProcess& operator=(const CScriptProcess&) = delete;

    // Starts the process unless it runs; false when it cannot be started
    // (its program missing). Returns at once: the engine starts meanwhile.
    bool Start();
    // Counts the processes started: a document whose objects were built in
    // an earlier one builds them again.
    uint64_t Generation() const { return m_generation; }
    // The running process's id (-1 when none).
    int Pid() const { return m_pid; }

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
    // (the process killed), if any.
    std::vector<Outcome> ExchangeEach(scriptwire::Request request, std::chrono::nanoseconds allowed);

private:
    void Kill();
    // Kills the process (gone already or past its time), reads what ran,
    // and starts the next one.
    Outcome Ended(Outcome& outcome);
    std::chrono::nanoseconds ProcessCpu() const;
    // Waits for the process's first frame (its engine ready).
    bool WaitReady();
    void ReadRunUnderWay(Outcome& outcome) const;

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
};
