// Helpers of the zip library's tests: a private temporary folder, whole-file
// reads and writes, and running the independent tools (Info-ZIP zip and
// unzip, Python's zipfile) with argument lists, never through a shell.
#pragma once

#include "filler/zip/zip_archive.h"
#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ziptest {

namespace fs = std::filesystem;

inline std::u16string U(const std::string& utf8)
{
    return zippath::FromNative(utf8);
}
inline std::u16string U(const fs::path& path)
{
    return zippath::FromNative(path.string());
}

// What ZipErrorOf answers when the action throws no CZipException.
inline constexpr int kNoZipError = INT_MIN;

// The code of the CZipException that `action` throws, or kNoZipError.
template <class Action> int ZipErrorOf(Action&& action)
{
    try {
        action();
    } catch (const CZipException& e) {
        return e.GetCode();
    }
    return kNoZipError;
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "ziptest-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        // Extracted files may be read-only; make them removable first.
        for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Text that deflates well, and bytes that do not deflate at all.
inline std::string TextData(size_t size, unsigned seed = 1)
{
    static const char* words[] = {"form ", "field ", "value ", "page ", "segment ", "layout ", "data\n", "12345 "};
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size)
        out += words[random() % 8];
    out.resize(size);
    return out;
}

inline std::string RandomData(size_t size, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random());
    return out;
}

struct ToolResult {
    int exitCode = -1;
    std::string output;
};

// Runs a program found on PATH with the given arguments in `workDir`;
// standard output and error are collected (in that order), standard input
// is empty.
inline ToolResult RunTool(const std::vector<std::string>& args, const fs::path& workDir = {})
{
    tesstest::RunOptions options;
    options.workDir = workDir.string();
    const tesstest::RunResult run = tesstest::RunProgram(args, options);
    return {run.exitCode, run.out + run.err};
}

inline bool ToolAvailable(const std::string& name)
{
    return !tesstest::FindProgram(name).empty();
}

// Python's zipfile as an oracle: runs a small script with arguments.
inline ToolResult RunPython(const std::string& script, const std::vector<std::string>& args = {})
{
    std::vector<std::string> all = {tesstest::FindProgram("python3"), "-c", script};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(all);
}

// Reads a whole entry through the archive.
inline std::string ReadEntry(CZipArchive& zip, ZipIndex index)
{
    CZipMemFile file;
    EXPECT_TRUE(zip.ExtractEntryToMemory(index, file));
    if (file.GetLength() == 0)
        return {};
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetLength());
}

inline std::string Name(CZipArchive& zip, ZipIndex index)
{
    return zippath::ToNative(zip.GetEntryHeader(index)->GetEntryName());
}

inline void AddMemory(CZipArchive& zip, const std::string& name, const std::string& bytes, int level = -1,
    int smart = CZipArchive::kSmartDefault)
{
    CZipMemFile file;
    file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_TRUE(zip.AddEntryFromMemory(file, U(name), level, smart));
}

} // namespace ziptest
