/*
 * Translates the test's RunOptions into the child-process runner's options and its result back
 * into a RunResult, and finds tools on disk: FindProgram tries /usr/bin first, then each PATH
 * folder in order.
 */
#include "testing/run_program.h"

#include "platform/process/child_process.h"

#include <cstdlib>
#include <unistd.h>

namespace tesstest {

RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options)
{
    pproc::ChildOptions child;
    child.workDir = options.workDir;
    child.timeout = options.timeout;
    child.maxOutput = options.maxOutput;
    // One bound serves both streams: standard error is capped at maxOutput too.
    child.maxError = options.maxOutput;
    std::optional<std::string_view> input;
    if (options.input) {
        // The view points into options.input, which outlives the RunChild call.
        input = *options.input;
    }
    const pproc::ChildResult run = pproc::RunChild(args, input, child);
    RunResult result;
    result.exitCode = run.exitCode;
    result.timedOut = run.timedOut;
    // One flag for both streams: set when either was cut.
    result.outputCut = run.outputCut || run.errorCut;
    result.out = run.out;
    result.err = run.err;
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
        // Empty PATH entries (as in "a::b" or a leading colon) are skipped rather than tried as
        // "/name".
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

} // namespace tesstest
