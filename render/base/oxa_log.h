// The rendering library's process-wide log: a chain of logs, each writing a
// message to its own sink when the message's level reaches its threshold and
// handing it on to the next log. Nothing attaches a sink by default, so
// messages are formatted and dropped unless a host installs a log.
//
// Write a message with OxaLogEntry, which holds the logging lock for the
// whole line:
//
//     OxaLogEntry entry;                 // lock, level 1, severity 3, stamp
//     entry.Log().WriteText("Failed to open ");
//     entry.Log().WriteWideText(path);
//                                        // line end and flush on destruction
#pragma once

#include "render/base/oxa_string.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

class OxaOutStream;

namespace OxaGlobal {

class OxaLog {
public:
    OxaLog() = default;
    OxaLog(const OxaLog&) = delete;
    OxaLog& operator=(const OxaLog&) = delete;
    virtual ~OxaLog() = default;

    virtual bool IsActive() const { return false; }
    virtual bool CanWrite() const { return false; }
    virtual void Write(const char* text, size_t length) = 0;
    virtual void Flush() = 0;
    virtual void EndLine() = 0;
    virtual void WriteTimestamp();

    // Set on every later log of the chain first, then on this one.
    void SetLevel(int32_t level);
    void SetSeverity(int32_t severity);
    int32_t GetLevel() const { return m_level; }
    int32_t GetSeverity() const { return m_severity; }
    void SetThreshold(int32_t threshold) { m_threshold = threshold; }
    int32_t GetThreshold() const { return m_threshold; }
    // The next log of the chain (not owned; may be null).
    void SetNext(OxaLog* next) { m_next = next; }
    OxaLog* GetNext() const { return m_next; }

    void WriteText(const char* text);
    void WriteWideText(const char16_t* text);
    void WriteWideText(const OxaWString& text) { WriteWideText(text.Get()); }
    void WriteNumber(int64_t value);

protected:
    OxaLog* m_next = nullptr;
    int32_t m_level = 1;
    int32_t m_threshold = 1;
    int32_t m_severity = 0;
};

// A log that writes to an output stream.
class OxaLogStream : public OxaLog {
public:
    explicit OxaLogStream(OxaOutStream* sink = nullptr)
        : m_sink(sink)
    {
    }

    bool IsActive() const override { return true; }
    bool CanWrite() const override;
    void Write(const char* text, size_t length) override;
    void Flush() override;
    void EndLine() override;
    void WriteTimestamp() override;

    // The sink (not owned; may be null).
    void SetSink(OxaOutStream* sink) { m_sink = sink; }
    OxaOutStream* GetSink() const { return m_sink; }

private:
    bool ShouldWrite() const;

    OxaOutStream* m_sink = nullptr;
};

} // namespace OxaGlobal

// Severities kept with a message.
inline constexpr int32_t kOxaSeverityWarning = 2;
inline constexpr int32_t kOxaSeverityError = 3;

// The installed log, else the default log (which has no sink).
OxaGlobal::OxaLog& OxaGetLog();
// Installs a log (not owned) or, with null, goes back to the default log.
// Returns the log that was installed before.
OxaGlobal::OxaLog* OxaInstallLog(OxaGlobal::OxaLog* log);
// The process-wide logging lock; always the last lock taken.
std::recursive_mutex& OxaLogMutex();

// True when errno holds an error other than EEXIST.
bool OxaHasSystemError();
// Writes "System Error: " and strerror's text for errno when it holds an
// error other than EEXIST, then resets errno. Writes no line end.
void OxaLogSystemError(OxaGlobal::OxaLog& log);

// One log line: takes the lock, sets level 1 and the severity on the chain
// and writes the stamp; the destructor ends the line, flushes and unlocks.
class OxaLogEntry {
public:
    explicit OxaLogEntry(int32_t severity = kOxaSeverityError);
    OxaLogEntry(const OxaLogEntry&) = delete;
    OxaLogEntry& operator=(const OxaLogEntry&) = delete;
    ~OxaLogEntry();

    OxaGlobal::OxaLog& Log() { return m_log; }

private:
    std::lock_guard<std::recursive_mutex> m_lock;
    OxaGlobal::OxaLog& m_log;
};

// Shorthands for one-piece messages.
void OxaLogMessage(const char* text, int32_t severity = kOxaSeverityError);
void OxaLogMessage(const char* text, const OxaWString& wide, int32_t severity = kOxaSeverityError);
