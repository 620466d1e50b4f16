#include "platform/clock/work_clock.h"
#include "platform/clock/work_yield.h"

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
};

thread_local ThreadWork t_work;
// The yielder whose turns the thread's work gives, and whether a turn runs.
thread_local WorkYielder* t_yielder = nullptr;
thread_local bool t_inTurn = false;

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
    }
}

bool WorkScope::PastLimit() const
{
    return t_work.past;
}

bool WorkStep(std::uint32_t weight)
{
    if (t_work.depth == 0)
        return true;
    if (t_work.past)
        return false;
    if (weight < t_work.untilReading) {
        t_work.untilReading -= weight;
        return true;
    }
    t_work.untilReading = kStepsPerReading;
    std::chrono::nanoseconds now = ThreadCpuTime();
    if (t_yielder && t_yielder->m_active && !t_inTurn && now - t_yielder->m_last >= t_yielder->m_every) {
        now = t_yielder->Turn(now);
        if (t_work.past)
            return false;
    }
    if (now - t_work.start > t_work.limit)
        t_work.past = true;
    return !t_work.past;
}

WorkYielder::WorkYielder(std::chrono::milliseconds every, std::function<bool()> yield)
    : m_every(every)
    , m_yield(std::move(yield))
    , m_last(ThreadCpuTime())
    , m_outer(t_yielder)
    , m_active(!t_inTurn && !t_yielder)
{
    if (m_active)
        t_yielder = this;
}

WorkYielder::~WorkYielder()
{
    if (m_active)
        t_yielder = m_outer;
}

std::chrono::nanoseconds WorkYielder::Turn(std::chrono::nanoseconds now)
{
    // The work's clock stops, and nothing is timed during the turn.
    const ThreadWork saved = t_work;
    t_work = ThreadWork {};
    t_work.lastSerial = saved.lastSerial;
    t_inTurn = true;
    ++m_turns;
    const bool go = m_yield ? m_yield() : true;
    t_inTurn = false;
    const std::chrono::nanoseconds after = ThreadCpuTime();
    const std::uint64_t lastSerial = t_work.lastSerial;
    t_work = saved;
    t_work.lastSerial = lastSerial;
    t_work.start += after - now;
    m_last = after;
    if (!go)
        t_work.past = true;
    return after;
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

void StopWork()
{
    if (t_work.depth > 0)
        t_work.past = true;
}

} // namespace pclock
