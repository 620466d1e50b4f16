// Time a piece of work spends outside its thread (work_clock.h).
#pragma once

#include <chrono>

namespace pclock {

// Adds CPU time spent for the current piece of work elsewhere (the script
// process, while this thread waited for its answer) to its clock (nothing
// when no work is timed), and to the spacing of the turns of the untimed
// work around it (UntimedTurns): the window has its turns as often as if
// the time had been spent on this thread.
void ChargeWork(std::chrono::nanoseconds spent);

} // namespace pclock
