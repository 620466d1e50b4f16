// OxaConsoleFilter: runs one converter program as a child process through
// the system's runner (platform/process), feeds it bytes on its standard
// input and collects its standard output and standard error.
//
// The program is started by its absolute path with an argument list (no
// shell, no search of the program path), with no descriptors but its three
// standard ones, under memory and CPU limits, in a private working folder
// that is also its home and temporary folder, with a cleaned environment.
// It leads its own process group (so that Ghostscript under it goes with
// it) and dies with its caller. A run is bounded by the CPU time the program
// spends with what it started (a busy machine stretches the wall clock, not
// the work), and by a wall-clock time-out as a backstop for a program that
// waits without working. A run that outlasts either is killed,
// group and all, and reaped; output beyond the cap ends the run as a
// failure; standard error is kept up to its own cap and reaches the log (or
// the caller's sink) line by line. A caller that waits for the run on a
// thread with other duties hands over what it does meanwhile
// (SetWhileWaiting): called every few tens of milliseconds of the run, its
// false stops the program at once.
#pragma once

#include "render/base/oxa_stream.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct OxaConsoleLimits {
    // The CPU time of the program with what it started (0 sets none), and
    // the wall-clock backstop.
    int32_t cpuTimeoutMs = 30000;
    int32_t timeoutMs = 300000;
    int64_t maxOutput = int64_t(256) << 20;
    int64_t maxError = 64 * 1024;
    // Address space and CPU time of the child; 0 sets none.
    uint64_t maxMemory = uint64_t(4) << 30;
    uint32_t maxCpuSeconds = 60;
};

class OxaConsoleFilter {
public:
    // `program` must be an absolute path; `arguments` are passed as they
    // stand, each one whole. `folder` is the child's working folder and
    // temporary folder (TMPDIR).
    OxaConsoleFilter(std::string program, std::vector<std::string> arguments, std::string folder,
        const OxaConsoleLimits& limits = OxaConsoleLimits());

    // Runs the program once: `input` (may be empty: the child's standard
    // input is then closed at once) goes to its standard input, its output
    // into `output`. Error lines go to `errorSink` (joined by line feeds)
    // or, without one, one log entry each. False when the program cannot be
    // started, outlasts the time-out, writes more than the cap or a write
    // to `output` fails; the exit status is not looked at.
    bool Run(std::span<const uint8_t> input, OxaOutStream& output, std::string* errorSink = nullptr);

    // Called about every 50 ms of wall time while the program runs; its
    // false ends the run at once (Stopped()).
    void SetWhileWaiting(std::function<bool()> whileWaiting) { m_whileWaiting = std::move(whileWaiting); }

    int64_t GetOutputCount() const { return m_outputCount; }
    bool TimedOut() const { return m_timedOut; }
    // The caller's SetWhileWaiting ended the run.
    bool Stopped() const { return m_stopped; }
    // The CPU time the program spent, with what it started.
    int64_t GetCpuTimeMs() const { return m_cpuTimeMs; }
    bool OutputCapped() const { return m_outputCapped; }

private:
    void PassOnErrors(const std::string& text, std::string* errorSink) const;

    std::string m_program;
    std::vector<std::string> m_arguments;
    std::string m_folder;
    OxaConsoleLimits m_limits;
    std::function<bool()> m_whileWaiting;
    int64_t m_outputCount = 0;
    int64_t m_cpuTimeMs = 0;
    bool m_timedOut = false;
    bool m_stopped = false;
    bool m_outputCapped = false;
};

// A private temporary folder (mode 0700) made under the application's
// temporary folder, removed with everything in it when the object goes. Its
// name holds the process id ("quarvel-convert-PID-XXXXXX"): a folder left
// by a process that was killed is removed when the next one is made.
class OxaPrivateFolder {
public:
    static constexpr const char* kPrivateFolderPrefix = "quarvel-convert-";

    OxaPrivateFolder();
    ~OxaPrivateFolder();
    OxaPrivateFolder(const OxaPrivateFolder&) = delete;
    OxaPrivateFolder& operator=(const OxaPrivateFolder&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    // The folder, ending without a separator.
    const std::string& GetPath() const { return m_path; }

private:
    // Removes the private folders under `base` whose process no longer
    // runs (this user's alone).
    static void RemoveStaleFolders(const std::string& base);

    std::string m_path;
};
