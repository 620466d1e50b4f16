// Looking at the processes of the machine from a test: which of them name
// a text in their command line (to find a program a test started, and to
// find it gone), and waiting for a condition with a bound.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tesstest {

// What a file of /proc holds; empty when its process ended while it was
// read (the stream then reports a read error by throwing).
inline std::string ReadProcFile(const std::filesystem::path& path)
{
    try {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    } catch (const std::exception&) {
        return {};
    }
}

// The processes (zombies left out) whose command line names `text`.
inline std::vector<pid_t> ProcessesNaming(const std::string& text)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string command = ReadProcFile(entry.path() / "cmdline");
        const std::string state = ReadProcFile(entry.path() / "stat");
        const size_t close = state.rfind(')');
        const bool zombie = close != std::string::npos && close + 2 < state.size() && state[close + 2] == 'Z';
        if (!zombie && command.find(text) != std::string::npos) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

// Waits up to `limit` for the condition; whether it came true.
template <typename Condition> bool WaitFor(Condition condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace tesstest
