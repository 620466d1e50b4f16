#include "render/backend/oxa_magick_delegate.h"

#include "platform/io/atomic_file.h"
#include "render/backend/oxa_background_conversion.h"
#include "render/base/oxa_application.h"
#include "render/base/oxa_budget.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_path.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// An absolute native path of a folder from the application, ending in '/';
// empty when it is not absolute.
std::string AbsoluteFolder(const OxaWString& folder)
{
    std::string native = OxaToNativePath(folder);
    if (native.empty() || native[0] != '/') {
        return {};
    }
    if (native.back() != '/') {
        native.push_back('/');
    }
    return native;
}

// Checks the BMP header of a conversion's answer: its size fields agree
// with the bytes and stay within the pixel cap.
bool IsPlausibleBmp(OxaMemoryStream& output, int64_t start)
{
    const int64_t size = output.GetSize() - start;
    uint8_t header[26] = {};
    if (size < 26 || output.Seek(start, 0) != start || output.Read(header, sizeof header) != int64_t(sizeof header)) {
        return false;
    }
    if (header[0] != 'B' || header[1] != 'M') {
        return false;
    }
    auto i32 = [&](int at) {
        return int32_t(uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 | uint32_t(header[at + 2]) << 16
            | uint32_t(header[at + 3]) << 24);
    };
    const int64_t width = i32(18);
    const int64_t height = i32(22);
    const int64_t rows = height < 0 ? -height : height;
    return width > 0 && rows > 0 && width * rows <= OxaMagickDelegate::kMaxPixels;
}

// The file's absolute path: the converter runs in a folder of its own.
std::string AbsoluteFile(const OxaWString& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(OxaToNativePath(path), error);
    return error ? std::string() : absolute.string();
}

// The limits of a run for the document being read or drawn: the CPU time
// its budget allows one conversion (for output or for a window), with a
// wall clock ten times longer and a minute more as the backstop for a
// program that waits without working. Without a document, the delegate's
// own limits.
OxaConsoleLimits BoundByBudget(OxaConsoleLimits limits)
{
    if (OxaDocumentBudget* budget = OxaCurrentBudget()) {
        const int64_t cpu = std::clamp<int64_t>(budget->ConversionLimitMs(OxaConversionsForOutput()), 1, 86400000);
        limits.cpuTimeoutMs = int32_t(cpu);
        limits.timeoutMs = int32_t(std::min<int64_t>(cpu * 10 + 60000, std::numeric_limits<int32_t>::max()));
        // The kernel's own bound stays beyond the runner's.
        limits.maxCpuSeconds = uint32_t(cpu / 1000 + 2);
    }
    return limits;
}

// A run stopped at its time: the document's picture is left out.
void NoteStopped(bool timedOut)
{
    if (OxaDocumentBudget* budget = OxaCurrentBudget(); budget && timedOut) {
        budget->NoteLeftOut(OxaBudgetKind::Conversion);
    }
}

// Runs the converter within the limits of the document being read or
// drawn; the count of bytes it wrote, or -1 when the run failed. The thread
// waits for it as a step of its piece of work (OxaWorkWaits), whose end
// stops the program at once and sets `stopped`.
int64_t RunWithinBudget(const std::string& program, std::vector<std::string> arguments, const std::string& folder,
    const OxaConsoleLimits& limits, std::span<const uint8_t> input, OxaOutStream& output, std::string* errorSink,
    bool& stopped)
{
    OxaConsoleFilter filter(program, std::move(arguments), folder, BoundByBudget(limits));
    filter.SetWhileWaiting(&OxaWorkWaits);
    const bool ran = filter.Run(input, output, errorSink);
    NoteStopped(filter.TimedOut());
    stopped = filter.Stopped();
    return ran ? filter.GetOutputCount() : -1;
}

// Runs `attempt` (a query or conversion named by `key`) unless the document
// being read or drawn remembers it as failed, and remembers a failure (a
// picture that waits for a background run has not failed, nor one whose
// run the caller's work stopped). Output and a window's draw remember
// apart: output allows a run far more time.
template <typename Attempt> bool RunUnlessFailedBefore(const std::string& key, Attempt&& attempt)
{
    OxaDocumentBudget* budget = OxaCurrentBudget();
    const std::string named = (OxaConversionsForOutput() ? "output\n" : "window\n") + key;
    if (budget && budget->ConversionFailed(named)) {
        return false;
    }
    const int64_t pendingBefore = OxaPendingConversionNotes();
    const bool done = attempt();
    if (!done && budget && OxaPendingConversionNotes() == pendingBefore) {
        budget->NoteConversionFailed(named);
    }
    return done;
}

// What names one run of the converter: a query or a conversion, the
// programs that would run and the file, or the length and a digest of the
// bytes.
std::string ConversionKey(
    bool query, const std::array<std::string, 2>& programs, const std::string* path, std::span<const uint8_t> input)
{
    std::string key = (query ? "query\n" : "convert\n") + programs[0] + '\n' + programs[1] + '\n';
    if (path) {
        return key + "file\n" + *path;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());
    return key + "bytes\n" + std::to_string(input.size()) + '\n'
        + std::to_string(std::hash<std::string_view> {}(bytes));
}

// The converter's error lines, for the caller's sink or the log.
void PassOnErrors(const std::string& errors, std::string* errorSink)
{
    if (errorSink) {
        *errorSink = errors;
        return;
    }
    size_t start = 0;
    while (start < errors.size()) {
        const size_t end = std::min(errors.find('\n', start), errors.size());
        OxaWString wide;
        wide.FromUtf8(std::string_view(errors).substr(start, end - start));
        OxaLogMessage("", wide);
        start = end + 1;
    }
}

} // namespace

OxaMagickDelegate::OxaMagickDelegate()
{
    OxaGlobal::OxaApplication& application = OxaGetApplication();
    OxaWString bin;
    std::string folder;
    if (application.GetBinPath(bin)) {
        folder = AbsoluteFolder(bin);
    }
    if (folder.empty() && application.GetInstallPath(bin)) {
        folder = AbsoluteFolder(bin);
    }
    OxaWString program = OxaFromNativePath(folder);
    if (!folder.empty() && OxaGetMagickExePath(program)) {
        m_programs[0] = OxaToNativePath(program);
    }
    OxaWString common;
    if (application.GetCommonPath(common)) {
        const std::string root = AbsoluteFolder(common);
        if (!root.empty()) {
            m_programs[1] = root + "bin/gear.exe";
        }
    }
}

bool OxaMagickDelegate::ReadAll(OxaInStream& input, std::vector<uint8_t>& bytes)
{
    const int64_t size = input.GetSize();
    if (size <= 0 || size > kMaxInputBytes || input.Seek(0, 0) != 0) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    return input.Read(bytes.data(), size) == size;
}

bool OxaMagickDelegate::QueryNative(const std::string& path, const OxaPrivateFolder& folder)
{
    bool stopped = false;
    for (const std::string& program : m_programs) {
        m_answer.Clear();
        if (program.empty()) {
            continue;
        }
        OxaMemoryStream output;
        OxaConsoleLimits limits = m_limits;
        limits.maxOutput = 4096;
        if (RunWithinBudget(program, {"-in", path, "-query"}, folder.GetPath(), limits, {}, output, nullptr, stopped)
                >= 0
            && output.GetSize() > 0) {
            const auto bytes = output.GetBytes();
            std::copy_n(bytes.begin(), std::min(bytes.size(), OxaConverterAnswer::kSize), m_answer.bytes.begin());
            return true;
        }
        if (stopped) {
            // Not a failure: the picture is asked for again next time, as
            // one that waits for its background run.
            OxaNoteConversionPending();
            break;
        }
    }
    m_answer.Clear();
    return false;
}

bool OxaMagickDelegate::QueryFile(const OxaWString& path)
{
    m_answer.Clear();
    const std::string native = path.IsEmpty() ? std::string() : AbsoluteFile(path);
    if (native.empty()) {
        return false;
    }
    return RunUnlessFailedBefore(ConversionKey(true, m_programs, &native, {}), [&] {
        if (OxaConversionsRunInBackground()) {
            return QueryInBackground(&native, {});
        }
        OxaPrivateFolder folder;
        return folder.IsValid() && QueryNative(native, folder);
    });
}

bool OxaMagickDelegate::QueryStream(OxaInStream& input)
{
    m_answer.Clear();
    std::vector<uint8_t> bytes;
    if (!ReadAll(input, bytes)) {
        return false;
    }
    return RunUnlessFailedBefore(ConversionKey(true, m_programs, nullptr, bytes), [&] {
        if (OxaConversionsRunInBackground()) {
            return QueryInBackground(nullptr, bytes);
        }
        OxaPrivateFolder folder;
        if (!folder.IsValid()) {
            return false;
        }
        // The content keeps whatever format it has; the converter
        // recognises it by its bytes.
        const std::string copy = folder.GetPath() + "/query.bin";
        std::string error;
        if (!pio::WriteFileAtomically(copy, bytes, error)) {
            return false;
        }
        return QueryNative(copy, folder);
    });
}

bool OxaMagickDelegate::ConvertNative(
    const std::string* path, std::span<const uint8_t> input, OxaMemoryStream& output, std::string* errorSink)
{
    if (OxaConversionsRunInBackground()) {
        return RunInBackground(false, path, input, output, errorSink);
    }
    OxaPrivateFolder folder;
    if (!folder.IsValid()) {
        return false;
    }
    const int64_t start = output.Tell() < 0 ? 0 : output.Tell();
    bool stopped = false;
    for (const std::string& program : m_programs) {
        if (program.empty()) {
            continue;
        }
        std::vector<std::string> arguments {"-format", "BMP"};
        if (path) {
            arguments.insert(arguments.end(), {"-in", *path});
        }
        OxaConsoleLimits limits = m_limits;
        limits.maxOutput = kMaxBmpBytes;
        output.Seek(start, 0);
        if (RunWithinBudget(program, std::move(arguments), folder.GetPath(), limits, input, output, errorSink, stopped)
                > 0
            && IsPlausibleBmp(output, start)) {
            output.Seek(start, 0);
            return true;
        }
        if (stopped) {
            // Not a failure: the picture is asked for again next time, as
            // one that waits for its background run.
            OxaNoteConversionPending();
            break;
        }
    }
    return false;
}

bool OxaMagickDelegate::QueryInBackground(const std::string* path, std::span<const uint8_t> input)
{
    OxaMemoryStream answer;
    if (!RunInBackground(true, path, input, answer, nullptr)) {
        return false;
    }
    const auto bytes = answer.GetBytes();
    std::copy_n(bytes.begin(), std::min(bytes.size(), OxaConverterAnswer::kSize), m_answer.bytes.begin());
    return true;
}

bool OxaMagickDelegate::RunInBackground(bool query, const std::string* path, std::span<const uint8_t> input,
    OxaMemoryStream& output, std::string* errorSink)
{
    if (std::all_of(m_programs.begin(), m_programs.end(), [](const std::string& p) { return p.empty(); })) {
        return false;
    }
    const std::string key = ConversionKey(query, m_programs, path, input);
    if (std::optional<OxaConversionOutcome> outcome = OxaBackgroundConversions::Take(key)) {
        NoteStopped(outcome->timedOut);
        PassOnErrors(outcome->errors, errorSink);
        if (!outcome->converted) {
            return false;
        }
        const int64_t start = output.Tell() < 0 ? 0 : output.Tell();
        const auto size = static_cast<int64_t>(outcome->bytes.size());
        if (output.Write(outcome->bytes.data(), size) != size) {
            return false;
        }
        output.Seek(start, 0);
        return true;
    }
    // Under way, or waiting for another conversion to end: the picture
    // waits.
    if (OxaBackgroundConversions::IsUnderWay(key) || !OxaBackgroundConversions::CanStart()) {
        OxaNoteConversionPending();
        return false;
    }
    OxaConsoleLimits limits = BoundByBudget(m_limits);
    limits.maxOutput = query ? 4096 : kMaxBmpBytes;
    // The folder (and a queried stream's copy in it) is made here; the
    // worker only runs the programs, each within the limits of the
    // document's budget.
    auto folder = std::make_shared<OxaPrivateFolder>();
    if (!folder->IsValid()) {
        return false;
    }
    std::optional<std::string> file;
    std::vector<uint8_t> bytes(input.begin(), input.end());
    if (path) {
        file = *path;
    } else if (query) {
        // The content keeps whatever format it has; the converter
        // recognises it by its bytes.
        file = folder->GetPath() + "/query.bin";
        std::string error;
        if (!pio::WriteFileAtomically(*file, bytes, error)) {
            return false;
        }
        bytes.clear();
    }
    std::vector<std::string> arguments;
    if (query) {
        arguments = {"-in", *file, "-query"};
    } else {
        arguments = {"-format", "BMP"};
        if (file) {
            arguments.insert(arguments.end(), {"-in", *file});
        }
    }
    auto work = [programs = m_programs, arguments, bytes = std::move(bytes), limits, folder, query] {
        OxaConversionOutcome outcome;
        for (const std::string& program : programs) {
            if (program.empty()) {
                continue;
            }
            OxaConsoleFilter filter(program, arguments, folder->GetPath(), limits);
            OxaMemoryStream answered;
            std::string errors;
            const bool ran = filter.Run(bytes, answered, &errors);
            if (!errors.empty()) {
                outcome.errors += (outcome.errors.empty() ? "" : "\n") + errors;
            }
            outcome.timedOut = outcome.timedOut || filter.TimedOut();
            if (ran && filter.GetOutputCount() > 0 && (query || IsPlausibleBmp(answered, 0))) {
                const auto answer = answered.GetBytes();
                outcome.bytes.assign(answer.begin(), answer.end());
                outcome.converted = true;
                break;
            }
        }
        return outcome;
    };
    OxaBackgroundConversions::Start(key, std::move(work));
    OxaNoteConversionPending();
    return false;
}

bool OxaMagickDelegate::ConvertFile(const OxaWString& path, OxaMemoryStream& output, std::string* errorSink)
{
    if (path.IsEmpty()) {
        return false;
    }
    const std::string native = AbsoluteFile(path);
    return !native.empty() && RunUnlessFailedBefore(ConversionKey(false, m_programs, &native, {}), [&] {
        return ConvertNative(&native, {}, output, errorSink);
    });
}

bool OxaMagickDelegate::ConvertStream(OxaInStream& input, OxaMemoryStream& output, std::string* errorSink)
{
    std::vector<uint8_t> bytes;
    if (!ReadAll(input, bytes)) {
        return false;
    }
    return RunUnlessFailedBefore(ConversionKey(false, m_programs, nullptr, bytes),
        [&] { return ConvertNative(nullptr, bytes, output, errorSink); });
}
