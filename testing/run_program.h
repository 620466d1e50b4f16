// The one way tests run an outside program (Python as an oracle, Info-ZIP,
// poppler, a JavaScript shell), over the system's child-process runner
// (platform/process): an argument list, never a shell; a time-out after
// which the program is killed; standard output and error captured up to a
// bound each; optional text on standard input (otherwise it reads an empty
// /dev/null).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tesstest {

struct RunOptions {
    // Written to the program's standard input, which is then closed.
    std::optional<std::string> input;
    // The folder the program starts in; empty: the test's own.
    std::string workDir;
    std::chrono::milliseconds timeout {60000};
    // Bytes kept of each of standard output and error; the rest is read and
    // dropped, so that a chatty program never blocks.
    size_t maxOutput = size_t(16) << 20;
};

struct RunResult {
    // The program's exit code; -1 when it could not start, was killed by a
    // signal or ran out of time.
    int exitCode = -1;
    bool timedOut = false;
    // More output came than maxOutput allowed.
    bool outputCut = false;
    std::string out;
    // Standard error; why the program did not start, when it did not.
    std::string err;

    bool Ok() const { return exitCode == 0; }
};

// Runs args[0] (looked up on PATH when it holds no "/") with the arguments
// that follow it.
RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options = {});

// The path of an interpreter or tool, preferring Debian's /usr/bin to
// whatever else stands on PATH; empty when neither has it.
std::string FindProgram(const std::string& name);

} // namespace tesstest
