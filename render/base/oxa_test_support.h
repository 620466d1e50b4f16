// Helpers of the layout library's tests: a log kept in memory and a
// private temporary folder.
#pragma once

#include "render/base/oxa_log.h"
#include "render/base/oxa_settings.h"
#include "render/base/oxa_stream.h"
#include "render/base/oxa_string.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

// A log that keeps its lines in memory while it lives, written without
// timestamps.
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

// A new folder below the system's temporary folder, removed with everything
// in it at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "oxa_test_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        m_path = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    // The path of a name in the folder as the library takes it (the
    // temporary folder's path is ASCII).
    OxaWString Wide(const std::string& name) const
    {
        const std::string full = (m_path / name).string();
        return OxaWString(std::u16string(full.begin(), full.end()));
    }
    // Creates a one-byte file of that name, with the folders it needs.
    void Touch(const std::string& name) const
    {
        std::filesystem::create_directories((m_path / name).parent_path());
        std::ofstream(m_path / name) << "x";
    }

private:
    std::filesystem::path m_path;
};
