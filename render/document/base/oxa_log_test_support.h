// For tests: a log that keeps its lines in memory while it lives, written
// without timestamps.
#pragma once

#include "base/oxa_log.h"
#include "base/oxa_settings.h"
#include "base/oxa_stream.h"

#include <string>

class CapturedLog {
public:
    CapturedLog()
        : m_log(&m_sink)
    {
        OxaSetFixedOutput(true);
        m_previous = OxaInstallLog(&m_log);
    }
    ~CapturedLog()
    {
        OxaInstallLog(m_previous);
        OxaSetFixedOutput(false);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string Text() const { return std::string(m_sink.GetText()); }
    const OxaGlobal::OxaLog& Log() const { return m_log; }

private:
    OxaMemoryStream m_sink;
    OxaGlobal::OxaLogStream m_log;
    OxaGlobal::OxaLog* m_previous = nullptr;
};
