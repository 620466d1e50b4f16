/*
 * Carries each log call down a chain of logs. A base OxaLog call only forwards to m_next. An
 * OxaLogStream also writes to its own sink when it has one, the sink is good and the level reaches
 * the threshold. WriteText, WriteWideText and WriteNumber turn their input into bytes and pass
 * them to the virtual Write, which walks the chain itself. OxaLogEntry ties one line together: it
 * takes the recursive lock, then looks up the installed log, sets level and severity on the whole
 * chain and stamps; on destruction it ends the line and flushes while still holding the lock.
 */
#include "render/base/oxa_log.h"

#include "platform/text/codepage.h"
#include "platform/text/number.h"
#include "platform/text/unicode.h"
#include "render/base/oxa_settings.h"
#include "render/base/oxa_stream.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

namespace OxaGlobal {

// The base log has no stream of its own, so a stamp only reaches later logs of the chain.
void OxaLog::WriteTimestamp()
{
    if (m_next) {
        m_next->WriteTimestamp();
    }
}

void OxaLog::SetLevel(int32_t level)
{
    if (m_next) {
        m_next->SetLevel(level);
    }
    m_level = level;
}

void OxaLog::SetSeverity(int32_t severity)
{
    if (m_next) {
        m_next->SetSeverity(severity);
    }
    m_severity = severity;
}

void OxaLog::WriteText(const char* text)
{
    if (text) {
        Write(text, std::strlen(text));
    }
}

void OxaLog::WriteWideText(const char16_t* text)
{
    if (text) {
        // Wide text is narrowed to code page 1252, the encoding the log holds.
        const std::string narrow = ptext::ToCp1252(text);
        Write(narrow.data(), narrow.size());
    }
}

void OxaLog::WriteNumber(int64_t value)
{
    const std::string text = ptext::FormatInt(value);
    Write(text.data(), text.size());
}

bool OxaLogStream::CanWrite() const
{
    return m_sink && m_sink->IsGood();
}

bool OxaLogStream::ShouldWrite() const
{
    return CanWrite() && m_level >= m_threshold;
}

void OxaLogStream::Write(const char* text, size_t length)
{
    // A null or empty piece skips this sink but still goes down the chain, and a threshold that
    // filters here never stops later logs.
    if (text && length > 0 && ShouldWrite()) {
        m_sink->Write(text, static_cast<int64_t>(length));
    }
    if (m_next) {
        m_next->Write(text, length);
    }
}

void OxaLogStream::Flush()
{
    if (m_sink) {
        m_sink->Flush();
    }
    if (m_next) {
        m_next->Flush();
    }
}

void OxaLogStream::EndLine()
{
    if (ShouldWrite()) {
        m_sink->Write("\r\n", 2);
    }
    if (m_next) {
        m_next->EndLine();
    }
}

void OxaLogStream::WriteTimestamp()
{
    // Fixed output leaves the stamp out so that written lines do not depend on the clock; the
    // format gives 9 characters for the date and 9 for the time, trailing space included, 18 in
    // all.
    if (!OxaIsFixedOutput() && ShouldWrite()) {
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        char stamp[32];
        const size_t n = std::strftime(stamp, sizeof stamp, "%m/%d/%y %H:%M:%S ", &local);
        m_sink->Write(stamp, static_cast<int64_t>(n));
    }
    if (m_next) {
        m_next->WriteTimestamp();
    }
}

} // namespace OxaGlobal

namespace {

OxaGlobal::OxaLogStream& DefaultLog()
{
    static OxaGlobal::OxaLogStream log;
    return log;
}

OxaGlobal::OxaLog*& InstalledLog()
{
    static OxaGlobal::OxaLog* log = nullptr;
    return log;
}

} // namespace

std::recursive_mutex& OxaLogMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

OxaGlobal::OxaLog& OxaGetLog()
{
    OxaGlobal::OxaLog* installed = InstalledLog();
    return installed ? *installed : DefaultLog();
}

OxaGlobal::OxaLog* OxaInstallLog(OxaGlobal::OxaLog* log)
{
    std::lock_guard lock(OxaLogMutex());
    OxaGlobal::OxaLog* previous = InstalledLog();
    InstalledLog() = log;
    return previous;
}

bool OxaHasSystemError()
{
    return errno != 0 && errno != EEXIST;
}

void OxaLogSystemError(OxaGlobal::OxaLog& log)
{
    // errno is read once, before any of the writes below could change it.
    const int code = errno;
    if (code == 0 || code == EEXIST) {
        return;
    }
    char buffer[256];
    // The GNU strerror_r returns the text, which may not be in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    // The text is in the user's language and the locale's encoding (UTF-8);
    // the log holds code page 1252.
    log.WriteText("System Error: ");
    log.WriteWideText(ptext::Utf8ToUtf16(text).c_str());
    // Cleared so that OxaHasSystemError reads false afterwards; the EEXIST case returns early and
    // leaves errno as it was.
    errno = 0;
}

// m_lock is declared before m_log, so the lock is held before the installed log is looked up.
OxaLogEntry::OxaLogEntry(int32_t severity)
    : m_lock(OxaLogMutex())
    , m_log(OxaGetLog())
{
    m_log.SetLevel(1);
    m_log.SetSeverity(severity);
    m_log.WriteTimestamp();
}

// The lock member is destroyed only after this body, so the line end and the flush still run under
// the lock.
OxaLogEntry::~OxaLogEntry()
{
    m_log.EndLine();
    m_log.Flush();
}

void OxaLogMessage(const char* text, int32_t severity)
{
    OxaLogEntry entry(severity);
    entry.Log().WriteText(text);
}

void OxaLogMessage(const char* text, const OxaWString& wide, int32_t severity)
{
    OxaLogEntry entry(severity);
    entry.Log().WriteText(text);
    entry.Log().WriteWideText(wide);
}
