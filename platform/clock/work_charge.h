// Time a piece of work spends outside its thread (work_clock.h).
#pragma once

#include <chrono>

namespace pclock {

// Adds CPU time spent for the current piece of work elsewhere (the script
// process, while this thread waited for its answer) to its clock; nothing
// when no work is timed.
void ChargeWork(std::chrono::nanoseconds spent);

} // namespace pclock
