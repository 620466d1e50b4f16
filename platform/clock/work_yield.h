// Turns a long piece of work gives the rest of its thread (the window's
// events while a page of output is drawn). Plain C++, no Qt.
#pragma once

#include "platform/clock/work_clock.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace pclock {

// A long piece of work that gives the thread's other work its turns (the
// window's events while a page of output is drawn). While one lives on a
// thread, WorkStep calls `yield` each time the work has run `every` of CPU
// time since the last turn. During a turn no work is timed on the thread
// (what the turn runs times itself), and the CPU time the turn takes is not
// charged to the work. A turn that answers false ends the work as StopWork
// does. Turns do not nest: a yielder made during a turn, or while another
// lives, gives none.
class WorkYielder {
public:
    WorkYielder(std::chrono::milliseconds every, std::function<bool()> yield);
    ~WorkYielder();
    WorkYielder(const WorkYielder&) = delete;
    WorkYielder& operator=(const WorkYielder&) = delete;

    // How many turns were given.
    int Turns() const { return m_turns; }

private:
    friend bool WorkStep(std::uint32_t weight);
    std::chrono::nanoseconds Turn(std::chrono::nanoseconds now);

    std::chrono::nanoseconds m_every;
    std::function<bool()> m_yield;
    std::chrono::nanoseconds m_last;
    WorkYielder* m_outer = nullptr;
    bool m_active = false;
    int m_turns = 0;
};

} // namespace pclock
