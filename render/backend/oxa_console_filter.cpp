/*
 * Runs an external converter program once per call as a child process, and manages the private
 * temporary folders such runs use. Run checks the program path and folder, then builds the child's
 * options: a fixed environment, time, CPU, output and memory limits, and a sink that counts output
 * bytes and writes them into the caller's stream. It hands these to pproc::RunChild, copies the
 * result flags into members for the getters, and passes standard error on line by line.
 * OxaPrivateFolder removes folders left by dead processes of this user, makes its own with mkdtemp
 * and deletes it on destruction.
 */
#include "render/backend/oxa_console_filter.h"

#include "render/base/oxa_log.h"
#include "render/base/oxa_path.h"
#include "render/base/oxa_settings.h"

#include "platform/process/child_process.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// What a converter gets of the caller's environment: its own folder as
// home and temporary folder, the system's programs, the C locale, and the
// sanitizers' settings of a test build. Nothing else of the caller (no
// display, no session, no library path, no secrets) reaches it.
std::vector<std::string> ConverterEnvironment(const std::string& folder)
{
    // The environment is built from nothing, so no variable of the caller reaches the child unless
    // it is listed here; the offscreen Qt platform lets a Qt converter run without a display.
    std::vector<std::string> environment {
        "PATH=/usr/bin:/bin", "HOME=" + folder, "TMPDIR=" + folder, "LC_ALL=C", "QT_QPA_PLATFORM=offscreen"};
    // Sanitizer settings are copied only when the caller has them set.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    return environment;
}

} // namespace

OxaConsoleFilter::OxaConsoleFilter(
    std::string program, std::vector<std::string> arguments, std::string folder, const OxaConsoleLimits& limits)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_folder(std::move(folder))
    , m_limits(limits)
{
}

bool OxaConsoleFilter::Run(std::span<const uint8_t> input, OxaOutStream& output, std::string* errorSink)
{
    // The results are cleared first so the getters never report an earlier run, even when the
    // checks below return false.
    m_outputCount = 0;
    m_cpuTimeMs = 0;
    m_timedOut = false;
    m_stopped = false;
    m_outputCapped = false;
    // A relative program path or an empty folder fails without starting anything and without a log
    // entry.
    if (m_program.empty() || m_program[0] != '/' || m_folder.empty()) {
        return false;
    }
    pproc::ChildOptions options;
    options.workDir = m_folder;
    options.environment = ConverterEnvironment(m_folder);
    // Negative limits from the caller become 0 before they reach the runner.
    options.timeout = std::chrono::milliseconds(std::max<int32_t>(m_limits.timeoutMs, 0));
    options.cpuTimeout = std::chrono::milliseconds(std::max<int32_t>(m_limits.cpuTimeoutMs, 0));
    options.maxOutput = static_cast<size_t>(std::max<int64_t>(m_limits.maxOutput, 0));
    options.maxError = static_cast<size_t>(std::max<int64_t>(m_limits.maxError, 0));
    options.stopAtOutputCap = true;
    // Bytes are counted before the write, so the count includes a chunk whose write came up short;
    // that short write makes the sink return false.
    options.outputSink = [&](std::span<const uint8_t> chunk) {
        m_outputCount += static_cast<int64_t>(chunk.size());
        const auto n = static_cast<int64_t>(chunk.size());
        return output.Write(chunk.data(), n) == n;
    };
    // The address-space limit is dropped under the address sanitizer.
    options.maxMemory = kUnderAddressSanitizer ? 0 : m_limits.maxMemory;
    options.maxCpuSeconds = m_limits.maxCpuSeconds;
    options.whileWaiting = m_whileWaiting;

    std::vector<std::string> args;
    args.reserve(m_arguments.size() + 1);
    // The program's own path is the first argument.
    args.push_back(m_program);
    args.insert(args.end(), m_arguments.begin(), m_arguments.end());
    const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());
    const pproc::ChildResult result = pproc::RunChild(args, bytes, options);
    if (!result.started) {
        OxaLogMessage("System Error: ", OxaWString::FromNarrow(result.err.c_str()));
        return false;
    }
    m_timedOut = result.timedOut;
    m_stopped = result.stopped;
    m_cpuTimeMs = result.cpuTime.count();
    m_outputCapped = result.outputCut;
    if (result.sinkFailed) {
        OxaLogMessage("OxaConsoleFilter:: write to stream failed");
    }
    // Exit status 127 with no output and no error text is logged as a program that could not be
    // started; the run's result does not change.
    if (result.exitCode == 127 && m_outputCount == 0 && result.err.empty()) {
        OxaLogMessage("System Error: cannot start ", OxaWString::FromNarrow(m_program.c_str()));
    }
    PassOnErrors(result.err, errorSink);
    // The exit code is not checked, so a program that exits with status 1 after writing its output
    // still returns true.
    return !result.timedOut && !result.stopped && !result.outputCut && !result.sinkFailed;
}

void OxaConsoleFilter::PassOnErrors(const std::string& text, std::string* errorSink) const
{
    // Splitting "a\r\nb\n" gives the lines "a" and "b", so the sink gets "a\nb"; a final line feed
    // adds no empty line, but an empty line in the middle is passed on.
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
    // Trailing separators go but a lone "/" stays, so "/tmp/" becomes "/tmp".
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    // Stale folders are removed before this process makes its own.
    RemoveStaleFolders(base);
    std::string pattern = base + "/" + kPrivateFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
    // On failure m_path stays empty, so IsValid is false and the destructor removes nothing.
    if (::mkdtemp(pattern.data())) {
        m_path = pattern;
    }
}

void OxaPrivateFolder::RemoveStaleFolders(const std::string& base)
{
    std::error_code error;
    // Other processes make and remove their folders here meanwhile: the
    // walk steps with an error code, never by throwing.
    std::filesystem::directory_iterator next(base, error);
    for (; !error && next != std::filesystem::directory_iterator(); next.increment(error)) {
        const std::filesystem::directory_entry& entry = *next;
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kPrivateFolderPrefix)) {
            continue;
        }
        // "quarvel-convert-PID-XXXXXX": a folder of a process that no longer
        // runs, made by this user, and a real folder (not a link).
        const std::string rest = name.substr(std::char_traits<char>::length(kPrivateFolderPrefix));
        const size_t dash = rest.find('-');
        // For "4242-a1B2c3" the dash is at 4, six characters follow it and the digits end at the
        // dash, so it passes; a name without a dash is skipped.
        if (dash == 0 || dash == std::string::npos || rest.size() - dash - 1 != 6
            || rest.find_first_not_of("0123456789") != dash) {
            continue;
        }
        pid_t owner = 0;
        const auto parsed = std::from_chars(rest.data(), rest.data() + dash, owner);
        struct stat st { };
        // lstat does not follow a link, so a link named like a folder, or a folder of another
        // user, is left alone.
        if (parsed.ec != std::errc() || owner <= 0 || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)
            || st.st_uid != ::getuid()) {
            continue;
        }
        if (pproc::ProcessRuns(owner)) {
            continue;
        }
        std::error_code removal;
        // Removal errors are ignored; another process may have removed the folder meanwhile.
        std::filesystem::remove_all(entry.path(), removal);
    }
}

OxaPrivateFolder::~OxaPrivateFolder()
{
    if (!m_path.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
}
