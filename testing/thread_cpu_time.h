// The CPU time the calling thread has used so far. Tests that bound how
// much work something takes measure this rather than the wall clock, which
// a loaded machine stretches at will.
#pragma once

#include <chrono>
#include <ctime>

namespace tesstest {

inline std::chrono::milliseconds ThreadCpuTime()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

} // namespace tesstest
