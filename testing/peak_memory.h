// The process's peak resident memory, for tests that bound what a piece of
// work takes at its height.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace tesstest {

// Sets the peak back to what is resident now; false when the system cannot.
inline bool RestartPeakMemory()
{
    FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (!file) {
        return false;
    }
    const bool written = std::fputs("5", file) >= 0;
    return std::fclose(file) == 0 && written;
}

// A size field of the process's status ("VmHWM", "VmRSS"), in bytes; -1
// when it cannot be read.
inline std::int64_t StatusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = field + ':';
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0) {
            const char* at = line.data() + prefix.size();
            const char* const end = line.data() + line.size();
            while (at != end && (*at == ' ' || *at == '\t')) {
                ++at;
            }
            std::int64_t kib = 0;
            const auto [stop, error] = std::from_chars(at, end, kib);
            return error == std::errc() && stop != at ? kib << 10 : -1;
        }
    }
    return -1;
}

// The peak since the last restart (or the process's start), in bytes; -1
// when it cannot be read.
inline std::int64_t PeakMemoryBytes()
{
    return StatusBytes("VmHWM");
}

// What the process holds resident now, in bytes; -1 when it cannot be read.
inline std::int64_t ResidentMemoryBytes()
{
    return StatusBytes("VmRSS");
}

} // namespace tesstest
