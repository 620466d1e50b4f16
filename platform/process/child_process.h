// The one way the system starts an outside program (the image converter,
// Ghostscript under it, the tests' oracles): an argument list and never a
// shell; a time-out after which the program and everything it started are
// killed; standard output and error read together (so neither side blocks
// the other) and kept up to a bound each; optional bytes on standard input
// (otherwise it reads /dev/null).
//
// A run may also be bounded by the CPU time the program spends, with every
// program it started (read from /proc while they run, and from the program's
// own count of those it waited for): a busy machine stretches the wall clock
// of honest work, never its CPU time. The wall-clock time-out then stays as a
// generous backstop for a program that waits without working.
//
// A started program leads a process group of its own, so that what it
// starts in turn (Ghostscript under the converter) is killed with it, and it
// is killed when the thread that started it ends: a caller that dies leaves
// no program behind. It inherits no descriptor but its three standard ones.
//
// Writing to a program that stopped reading must not end the caller: the
// programs ignore SIGPIPE once at start (IgnoreSigpipe); the runner also
// holds the signal back on its own thread while it writes, so that a caller
// that does not ignore it is safe too.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pproc {

struct ChildOptions {
    // The folder the program starts in; empty: the caller's.
    std::string workDir;
    // Exactly these NAME=value entries; none given: the caller's environment.
    std::optional<std::vector<std::string>> environment;
    std::chrono::milliseconds timeout {60000};
    // The CPU time the program and what it started may spend before the run
    // is ended as timed out; zero sets none.
    std::chrono::milliseconds cpuTimeout {0};
    // Bytes kept of standard output and of standard error. Output beyond the
    // bound is read and dropped (and outputCut set), unless stopAtOutputCap
    // ends the run there.
    size_t maxOutput = size_t(16) << 20;
    size_t maxError = size_t(16) << 20;
    bool stopAtOutputCap = false;
    // When set, standard output goes to the sink in chunks instead of into
    // ChildResult::out; a sink that answers false ends the run.
    std::function<bool(std::span<const uint8_t>)> outputSink;
    // Address space (bytes) and CPU time (seconds) of the program; 0 sets
    // none.
    uint64_t maxMemory = 0;
    uint32_t maxCpuSeconds = 0;
    // When set, called on the caller's thread about every waitTurn of wall
    // time while the program runs, so that a caller waiting on its thread
    // can see to its other duties; its false ends the run at once (the
    // program is killed with what it started, and `stopped` set).
    std::function<bool()> whileWaiting;
    std::chrono::milliseconds waitTurn {50};
};

struct ChildResult {
    // The program was started (it may still have failed at once).
    bool started = false;
    // The exit code; -1 when the program did not start, was killed by a
    // signal or was ended by the runner.
    int exitCode = -1;
    bool timedOut = false;
    // The time-out that ended it was cpuTimeout.
    bool cpuTimedOut = false;
    // The CPU time the program spent, with what it started and waited for
    // (as last read when the runner ended it).
    std::chrono::milliseconds cpuTime {0};
    // More output came than maxOutput allowed.
    bool outputCut = false;
    // More standard error came than maxError allowed (the rest was dropped).
    bool errorCut = false;
    // The output sink refused a chunk.
    bool sinkFailed = false;
    // The caller's whileWaiting ended the run.
    bool stopped = false;
    std::string out;
    // Standard error; why the program did not start, when it did not.
    std::string err;

    bool Ok() const { return exitCode == 0; }
};

// Runs args[0] (an absolute or relative path, or a name looked up on PATH)
// with the arguments that follow it, each passed whole. `input` (when given)
// is written to its standard input, which is then closed.
ChildResult RunChild(const std::vector<std::string>& args, const std::optional<std::string_view>& input = std::nullopt,
    const ChildOptions& options = {});

// A program that runs on beside the caller for as long as the person keeps
// it (a mail composer): started with an argument list and no shell, its
// standard streams on /dev/null, in a session of its own; the runner never
// waits for it, never times it and never kills it, not even when the
// caller's thread or the caller ends. Of the options only workDir and
// environment apply.
struct StartedChild {
    // The program's process; -1 when it did not start.
    int pid = -1;
    // Why it did not start: the error number of the start (ENOENT when it
    // is not found, E2BIG when the arguments are longer than a command line
    // carries), and a text.
    int error = 0;
    std::string err;

    bool Started() const { return pid > 0; }
};
StartedChild StartChild(const std::vector<std::string>& args, const ChildOptions& options = {});

// How a program that StartChild started has ended: its exit code, -1 when a
// signal ended it; nothing while it runs. Once it has answered, the process
// is gone and its number is not asked about again.
std::optional<int> ChildEnded(int pid);

// Stops watching a program that StartChild started: it runs on, and is
// reaped when it ends.
void ReleaseChild(int pid);

// The CPU time (user and system) that the running process `pid` and its
// descendants have spent, with the children each of them waited for; zero
// when it cannot be read.
std::chrono::milliseconds TreeCpuTime(int pid);

// Whether the process `pid` runs: it exists and has not ended (an ended
// process waits as a zombie until its parent collects it). One whose state
// cannot be read is taken as running.
bool ProcessRuns(int pid);

// Sets SIGPIPE to ignored for the whole process. Programs call it once at
// start, before any thread is made.
void IgnoreSigpipe();

// The path of a program on the caller's PATH (a name with a "/" stands as
// it is); empty when none is executable.
std::string FindOnPath(const std::string& name);

} // namespace pproc
