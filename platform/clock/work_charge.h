// Time a piece of work spends outside its thread (work_clock.h).
#pragma once

#include <algorithm>
#include <chrono>

namespace pclock {

// How a run of the form's scripts, which the window waits for, is timed
// against its limit: by the wall clock while it has a share of a processor
// of at least one in kLeastShare (half of one: what a program busy beside it
// leaves), so that such a program does not make the window wait twice the
// limit; a run starved of more than that by a
// machine far busier counts only kLeastShare times its CPU time, so that a
// load never ends honest work early; and never less than its CPU time (a
// run's helper threads).
inline constexpr int kLeastShare = 2;

inline std::chrono::nanoseconds RunTime(std::chrono::nanoseconds cpu, std::chrono::nanoseconds wall)
{
    return std::max(cpu, std::min(wall, cpu * kLeastShare));
}

// Adds the time spent for the current piece of work elsewhere (the script
// process, while this thread waited for its answer, as RunTime counts it)
// to its clock (nothing when no work is timed), and to the spacing of the
// turns of the untimed work around it (UntimedTurns): the window has its
// turns as often as if the time had been spent on this thread.
void ChargeWork(std::chrono::nanoseconds spent);

} // namespace pclock
