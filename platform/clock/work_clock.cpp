#include "platform/clock/work_clock.h"
#include "platform/clock/work_charge.h"
#include "platform/clock/work_pause.h"

#include <functional>
#include <time.h>

namespace pclock {

namespace {

// How many weighted steps pass between two readings of the clock. Reading
// the thread's CPU clock is a system call of about a microsecond; an
// ordinary step (a node parsed, an element made) costs about as much, so
// reading every 256 steps keeps the clock's cost below half a percent and
// its answer late by well under a millisecond.
constexpr std::uint32_t kStepsPerReading = 256;

struct ThreadWork {
    int depth = 0;
    bool past = false;
    std::chrono::nanoseconds start {};
    std::chrono::nanoseconds limit {};
    std::uint32_t untilReading = 0;
    std::uint64_t serial = 0;
    std::uint64_t lastSerial = 0;
    // The pause of a long piece of work (WorkPause).
    std::function<bool()> pause;
    std::chrono::nanoseconds pauseEvery {};
    std::chrono::nanoseconds lastPause {};
    // When the last pause ended (or the pause was set), by the wall clock.
    std::chrono::steady_clock::time_point lastPauseWall {};
};

thread_local ThreadWork t_work;

// The turns of untimed work (UntimedTurns).
struct ThreadTurns {
    std::function<bool()> turn;
    std::chrono::nanoseconds every {};
    std::chrono::nanoseconds last {};
    std::uint32_t untilReading = 0;
    bool inTurn = false;
    bool abandoned = false;
    // TurnsHeld scopes that live (they outlast the work's own turns).
    int held = 0;
    int given = 0;
};

thread_local ThreadTurns t_turns;

// A step of untimed work: the turn once its time of the thread's CPU has
// come.
void UntimedStep(std::uint32_t weight)
{
    if (t_turns.inTurn || t_turns.held > 0) {
        return;
    }
    if (weight < t_turns.untilReading) {
        t_turns.untilReading -= weight;
        return;
    }
    t_turns.untilReading = kStepsPerReading;
    if (ThreadCpuTime() - t_turns.last < t_turns.every) {
        return;
    }
    t_turns.inTurn = true;
    bool goOn = true;
    try {
        goOn = t_turns.turn();
    } catch (...) {
    }
    t_turns.inTurn = false;
    if (!goOn) {
        t_turns.abandoned = true;
    }
    ++t_turns.given;
    t_turns.last = ThreadCpuTime();
}

// Runs the work's pause (WorkPause) outside the work; `now` is the thread's
// CPU time.
void RunPause(std::chrono::nanoseconds now)
{
    const std::chrono::nanoseconds elapsed = now - t_work.start;
    ThreadWork work = std::move(t_work);
    t_work = ThreadWork {};
    t_work.lastSerial = work.lastSerial;
    bool goOn = false;
    try {
        goOn = work.pause();
    } catch (...) {
        goOn = false;
    }
    const std::chrono::nanoseconds after = ThreadCpuTime();
    work.lastSerial = t_work.lastSerial;
    t_work = std::move(work);
    // The pause's own time is the thread's, not the work's.
    t_work.start += after - now;
    t_work.lastPause = elapsed;
    t_work.lastPauseWall = std::chrono::steady_clock::now();
    if (!goOn) {
        t_work.past = true;
    }
}

// Runs the work's pause when its time of the work's CPU has come.
void MaybePause(std::chrono::nanoseconds now)
{
    if (t_work.pause && now - t_work.start - t_work.lastPause >= t_work.pauseEvery) {
        RunPause(now);
    }
}

} // namespace

std::chrono::nanoseconds ThreadCpuTime()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

WorkScope::WorkScope(std::chrono::milliseconds limit)
{
    if (t_work.depth++ == 0) {
        m_outermost = true;
        t_work.serial = ++t_work.lastSerial;
        t_work.past = false;
        t_work.start = ThreadCpuTime();
        t_work.limit = limit;
        t_work.untilReading = kStepsPerReading;
    }
}

WorkScope::~WorkScope()
{
    if (--t_work.depth == 0) {
        t_work.past = false;
        t_work.serial = 0;
        t_work.pause = nullptr;
    }
}

WorkPause::WorkPause(std::chrono::milliseconds every, std::function<bool()> pause)
{
    if (t_work.depth > 0) {
        t_work.pause = std::move(pause);
        t_work.pauseEvery = every;
        t_work.lastPause = ThreadCpuTime() - t_work.start;
        t_work.lastPauseWall = std::chrono::steady_clock::now();
    }
}

WorkPause::~WorkPause()
{
    t_work.pause = nullptr;
}

UntimedTurns::UntimedTurns(std::chrono::milliseconds every, std::function<bool()> turn)
{
    if (t_turns.turn) {
        return;
    }
    m_outermost = true;
    const int held = t_turns.held;
    t_turns = ThreadTurns {};
    t_turns.held = held;
    t_turns.turn = std::move(turn);
    t_turns.every = every;
    t_turns.last = ThreadCpuTime();
    t_turns.untilReading = kStepsPerReading;
}

UntimedTurns::~UntimedTurns()
{
    if (m_outermost) {
        t_turns.turn = nullptr;
    }
}

TurnsHeld::TurnsHeld()
{
    ++t_turns.held;
}

TurnsHeld::~TurnsHeld()
{
    --t_turns.held;
}

int UntimedTurns::Given() const
{
    return t_turns.given;
}

bool UntimedWorkAbandoned()
{
    return t_turns.turn && t_turns.abandoned;
}

bool WorkScope::PastLimit() const
{
    return t_work.past;
}

bool WorkStep(std::uint32_t weight)
{
    if (t_work.depth == 0) {
        if (!t_turns.turn) {
            return true;
        }
        if (!t_turns.abandoned) {
            UntimedStep(weight);
        }
        return !t_turns.abandoned;
    }
    if (t_work.past)
        return false;
    if (weight < t_work.untilReading) {
        t_work.untilReading -= weight;
        return true;
    }
    t_work.untilReading = kStepsPerReading;
    const std::chrono::nanoseconds now = ThreadCpuTime();
    if (now - t_work.start > t_work.limit) {
        t_work.past = true;
    } else {
        MaybePause(now);
    }
    return !t_work.past;
}

bool WorkWaits()
{
    if (t_work.depth == 0) {
        return true;
    }
    if (t_work.past) {
        return false;
    }
    const std::chrono::nanoseconds now = ThreadCpuTime();
    if (now - t_work.start > t_work.limit) {
        t_work.past = true;
    } else if (t_work.pause && std::chrono::steady_clock::now() - t_work.lastPauseWall >= t_work.pauseEvery) {
        RunPause(now);
    }
    return !t_work.past;
}

bool WorkPastLimit()
{
    return t_work.depth > 0 && t_work.past;
}

bool WorkTimed()
{
    return t_work.depth > 0;
}

std::chrono::nanoseconds WorkLimit()
{
    return t_work.depth > 0 ? t_work.limit : std::chrono::nanoseconds {};
}

std::chrono::nanoseconds WorkElapsed()
{
    if (t_work.depth == 0)
        return {};
    return ThreadCpuTime() - t_work.start;
}

std::uint64_t WorkSerial()
{
    return t_work.serial;
}

void ExtendWork(std::chrono::nanoseconds more)
{
    if (t_work.depth > 0 && more > std::chrono::nanoseconds::zero())
        t_work.limit += more;
}

void ChargeWork(std::chrono::nanoseconds spent)
{
    if (spent.count() <= 0) {
        return;
    }
    // The untimed work around it gives its next turn as soon as if this
    // thread had spent the time.
    if (t_turns.turn) {
        t_turns.last -= spent;
    }
    if (t_work.depth == 0) {
        return;
    }
    t_work.start -= spent;
    if (ThreadCpuTime() - t_work.start > t_work.limit) {
        t_work.past = true;
    }
}

void StopWork()
{
    if (t_work.depth > 0)
        t_work.past = true;
}

} // namespace pclock
