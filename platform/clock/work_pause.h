// What a long piece of work on a thread (work_clock.h) may do beyond its
// steps: give the thread's other duties their turn while it runs, and be
// given more time once it learns how much it honestly has to do, and keep
// the thread's other duties going while it waits on a program it started.
//
// Plain C++ and POSIX, no Qt.
#pragma once

#include <chrono>
#include <functional>

namespace pclock {

// A piece of work that may run long for good reason (a large package read
// whole, whose limit grows with its size) gives the thread's other duties
// their turn while this lives: `pause` is called from a step about every
// `every` of the work's CPU time. The pause runs outside the work (a scope
// it opens is a piece of work of its own) and its time is not charged to
// the work; its false stops the work, as StopWork does. While the work
// waits without spending CPU (WorkWaits), the pause comes about every
// `every` of wall time instead. Made inside an outermost scope; one at a
// time.
class WorkPause {
public:
    WorkPause(std::chrono::milliseconds every, std::function<bool()> pause);
    ~WorkPause();
    WorkPause(const WorkPause&) = delete;
    WorkPause& operator=(const WorkPause&) = delete;
};

// Work that no clock may cut short (a save, whose file must be whole) gives
// the thread's other duties their turn while this lives: `turn` is called
// from the steps it takes outside any timed piece of work (WorkStep while no
// WorkScope is open) about every `every` of the thread's CPU time. A timed
// piece of work run meanwhile (a calculation) keeps its own clock and gives
// no turn; a step taken within a turn gives none. Where these nest, the
// outermost gives the turns. A turn's false abandons the work (the program
// ends): every untimed step after it answers false, and the work, which
// checks UntimedWorkAbandoned before it makes anything lasting, leaves
// everything as it was.
class UntimedTurns {
public:
    UntimedTurns(std::chrono::milliseconds every, std::function<bool()> turn);
    ~UntimedTurns();
    UntimedTurns(const UntimedTurns&) = delete;
    UntimedTurns& operator=(const UntimedTurns&) = delete;

    // How many turns it has given so far.
    int Given() const;
    // Whether this gives the turns (it is the outermost).
    bool Outermost() const { return m_outermost; }

private:
    bool m_outermost = false;
};

// While this lives, the steps taken on this thread give no turn of untimed
// work (UntimedTurns): what runs now cannot be entered again by the events a
// turn would handle (a paint under way, whose painter a nested paint of the
// same window would end). Nests.
class TurnsHeld {
public:
    TurnsHeld();
    ~TurnsHeld();
    TurnsHeld(const TurnsHeld&) = delete;
    TurnsHeld& operator=(const TurnsHeld&) = delete;
};

// Whether a turn of the untimed work under way on this thread abandoned it
// (false when none runs).
bool UntimedWorkAbandoned();

// The current piece of work waits on something outside the thread (a
// program it started) and spends no CPU meanwhile; called about every few
// tens of milliseconds of the wait. Runs the work's pause (WorkPause) once
// its spacing of wall time has passed since the last pause, outside the
// work and without charging it. False once the work has passed its limit or
// a pause said stop (the wait then ends); true where no work is timed.
bool WorkWaits();

// Gives the current piece of work `more` time (nothing when none is timed):
// work that learns on the way how much it honestly has to do (a package
// whose documents turn out large) is given time for it.
void ExtendWork(std::chrono::nanoseconds more);

} // namespace pclock
