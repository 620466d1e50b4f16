// The clock of one piece of work on a thread: opening a package, a draw, a
// commit with its calculations and validations, a tip. Budgets that count
// items bound what one item may cost; this clock bounds the piece of work as
// a whole, by the thread's own CPU time, so that a busy machine never ends
// honest work early and a thousand cheap-looking steps cannot add up to a
// frozen window.
//
// A WorkScope starts the clock of this thread; scopes made while one is
// running join it (a commit that triggers a draw is one piece of work). Loops
// and parsers call WorkStep() at each budget step: it answers false once the
// work has passed its limit, and keeps answering false until the outermost
// scope ends. The clock is read at most once every few steps, so a step costs
// a counter increment; a step known to be costly (a barcode symbol, a long
// label) says so with its weight, which brings the next reading nearer.
//
// Plain C++ and POSIX, no Qt.
#pragma once

#include <chrono>
#include <cstdint>

namespace pclock {

// This thread's CPU time since it started.
std::chrono::nanoseconds ThreadCpuTime();

// How many times slower honest work runs in this build: a build
// instrumented by a sanitizer runs it several times slower, so its limits
// are longer in proportion (the tests of such a build must meet a limit only
// where a package would meet it in the program). Limits a person sets are
// given for the program as shipped and scaled by this.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kBuildSlowdown = 5;
#else
inline constexpr int kBuildSlowdown = 1;
#endif

// The default limit of one piece of work on the window's thread.
inline constexpr std::chrono::milliseconds kDefaultWorkLimit {1000 * kBuildSlowdown};

class WorkScope {
public:
    explicit WorkScope(std::chrono::milliseconds limit = kDefaultWorkLimit);
    ~WorkScope();
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

    // Whether this scope started the clock (it is the outermost one).
    bool Outermost() const { return m_outermost; }
    // Whether the work passed its limit while this scope lived.
    bool PastLimit() const;

private:
    bool m_outermost = false;
};

// One budget step of the current piece of work, of the weight given (1 for
// an ordinary step; a step worth a thousand ordinary ones says 1000). True
// while the work is within its limit or no work is timed on this thread.
bool WorkStep(std::uint32_t weight = 1);

// Whether the current piece of work has passed its limit (no clock read).
bool WorkPastLimit();

// Whether a piece of work is timed on this thread.
bool WorkTimed();

// Which piece of work runs on this thread: a number that differs for each
// outermost scope the thread opens (0 when no work is timed), so that a part
// can keep what holds for one piece of work only (an account, an answer
// found once) and start over with the next.
std::uint64_t WorkSerial();

// The limit of the current piece of work (zero when none is timed).
std::chrono::nanoseconds WorkLimit();

// The CPU time the current piece of work has taken so far (zero when none).
std::chrono::nanoseconds WorkElapsed();

// Ends the current piece of work at once, as if it had passed its limit
// (a part that found it must stop tells the rest of the work).
void StopWork();

} // namespace pclock
