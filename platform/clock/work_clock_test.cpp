#include "platform/clock/work_charge.h"
#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;

// Spins on this thread until it has used `cpu` of its own CPU time.
void Spin(std::chrono::nanoseconds cpu)
{
    const auto start = pclock::ThreadCpuTime();
    volatile std::uint64_t sink = 0;
    while (pclock::ThreadCpuTime() - start < cpu)
        sink = sink + 1;
}

TEST(WorkClock, StepsAreFreeWhenNoWorkIsTimed)
{
    EXPECT_FALSE(pclock::WorkTimed());
    Spin(5ms);
    EXPECT_TRUE(pclock::WorkStep(1000000));
    EXPECT_FALSE(pclock::WorkPastLimit());
}

TEST(WorkClock, WorkPastItsLimitIsEndedUntilTheOutermostScopeEnds)
{
    {
        pclock::WorkScope work(20ms);
        ASSERT_TRUE(work.Outermost());
        EXPECT_TRUE(pclock::WorkStep());
        Spin(30ms);
        // Ordinary steps read the clock only now and then; a heavy one reads it.
        bool ended = false;
        for (int i = 0; i < 1000 && !ended; ++i)
            ended = !pclock::WorkStep();
        EXPECT_TRUE(ended);
        {
            // A part of the same work joins its clock and sees it ended.
            pclock::WorkScope part(10s);
            EXPECT_FALSE(part.Outermost());
            EXPECT_FALSE(pclock::WorkStep());
        }
        EXPECT_TRUE(work.PastLimit());
    }
    // The next piece of work starts afresh.
    pclock::WorkScope next(10s);
    EXPECT_TRUE(pclock::WorkStep(1000));
    EXPECT_FALSE(pclock::WorkPastLimit());
}

// The limit of the work that runs is the outermost scope's: a part joins it
// whatever limit the part would have had alone.
TEST(WorkClock, TheLimitIsTheOutermostScopes)
{
    EXPECT_EQ(pclock::WorkLimit(), 0ns);
    {
        pclock::WorkScope work(1234ms);
        EXPECT_EQ(pclock::WorkLimit(), 1234ms);
        {
            pclock::WorkScope part(10s);
            EXPECT_EQ(pclock::WorkLimit(), 1234ms);
        }
    }
    EXPECT_EQ(pclock::WorkLimit(), 0ns);
    pclock::WorkScope plain;
    EXPECT_EQ(pclock::WorkLimit(), pclock::kDefaultWorkLimit);
}

TEST(WorkClock, WaitingIsNotWork)
{
    pclock::WorkScope work(50ms);
    const auto wallStart = std::chrono::steady_clock::now();
    // Sleeping takes wall time and no CPU time.
    while (std::chrono::steady_clock::now() - wallStart < 120ms) {
        timespec pause {0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    EXPECT_TRUE(pclock::WorkStep(1u << 20));
    EXPECT_LT(pclock::WorkElapsed(), 50ms);
}

TEST(WorkClock, StopWorkEndsTheCurrentWorkOnly)
{
    pclock::StopWork(); // no work: nothing to end
    EXPECT_TRUE(pclock::WorkStep());
    {
        pclock::WorkScope work(10s);
        pclock::StopWork();
        EXPECT_FALSE(pclock::WorkStep());
    }
    pclock::WorkScope next(10s);
    EXPECT_TRUE(pclock::WorkStep());
}

} // namespace

// Each outermost scope is a piece of work of its own; scopes within it join
// it.
TEST(WorkClock, EachPieceOfWorkHasItsOwnSerial)
{
    EXPECT_EQ(pclock::WorkSerial(), 0u);
    std::uint64_t first = 0;
    {
        pclock::WorkScope work(10s);
        first = pclock::WorkSerial();
        EXPECT_NE(first, 0u);
        pclock::WorkScope joined(10s);
        EXPECT_EQ(pclock::WorkSerial(), first);
    }
    EXPECT_EQ(pclock::WorkSerial(), 0u);
    pclock::WorkScope next(10s);
    EXPECT_NE(pclock::WorkSerial(), first);
    EXPECT_NE(pclock::WorkSerial(), 0u);
}

namespace {

// Steps through `cpu` of the work's own CPU time as a piece of work does.
bool StepThrough(std::chrono::nanoseconds cpu)
{
    const auto start = pclock::WorkElapsed();
    while (pclock::WorkElapsed() - start < cpu) {
        if (!pclock::WorkStep(256)) {
            return false;
        }
    }
    return true;
}

} // namespace

// A long piece of work gives the thread's other duties their turn: the
// pause comes about as often as asked, runs outside the work (what it opens
// is a piece of work of its own) and costs the work nothing of its limit.
TEST(WorkClock, APauseRunsOutsideTheWorkAndCostsItNothing)
{
    pclock::WorkScope work(100ms);
    const std::uint64_t serial = pclock::WorkSerial();
    int pauses = 0;
    bool apart = true;
    const pclock::WorkPause pause(10ms, [&] {
        ++pauses;
        pclock::WorkScope other(1s);
        apart = apart && other.Outermost() && pclock::WorkSerial() != serial;
        Spin(30ms);
        return true;
    });
    EXPECT_TRUE(StepThrough(80ms));
    EXPECT_GE(pauses, 4);
    EXPECT_TRUE(apart);
    EXPECT_FALSE(work.PastLimit());
    EXPECT_EQ(pclock::WorkSerial(), serial);
    EXPECT_LT(pclock::WorkElapsed(), 100ms);
}

// A pause that answers false (the person cancelled) ends the work.
TEST(WorkClock, APauseThatSaysStopEndsTheWork)
{
    pclock::WorkScope work(10s);
    const pclock::WorkPause pause(5ms, [] { return false; });
    EXPECT_FALSE(StepThrough(200ms));
    EXPECT_TRUE(work.PastLimit());
}

// A piece of work that waits on a program spends no CPU, yet the thread's
// other duties get their turn by the wall clock, outside the work; a pause
// that says stop ends the wait.
TEST(WorkClock, AWaitGivesThePauseItsTurnsByTheWallClock)
{
    EXPECT_TRUE(pclock::WorkWaits()); // no work: nothing to pause
    pclock::WorkScope work(10s);
    const std::uint64_t serial = pclock::WorkSerial();
    int pauses = 0;
    bool apart = true;
    const pclock::WorkPause pause(20ms, [&] {
        apart = apart && pclock::WorkSerial() != serial;
        return ++pauses < 3;
    });
    const auto start = std::chrono::steady_clock::now();
    bool waiting = true;
    while (waiting && std::chrono::steady_clock::now() - start < 20s) {
        timespec nap {0, 5'000'000};
        nanosleep(&nap, nullptr);
        waiting = pclock::WorkWaits();
    }
    EXPECT_FALSE(waiting);
    EXPECT_EQ(pauses, 3);
    EXPECT_TRUE(apart);
    EXPECT_TRUE(work.PastLimit());
    // The three turns came spaced by the wall clock, not at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
}

// Work that no clock may cut short (a save) gives the thread's other duties
// their turn from its steps, spaced by the thread's CPU time; a timed piece
// of work run within it (a calculation) keeps its own clock and gives none,
// a step within a turn gives none, and a nested one leaves the turns to the
// outermost.
TEST(WorkClock, UntimedWorkGivesTurnsFromItsSteps)
{
    const auto stepFor = [](std::chrono::nanoseconds cpu) {
        const auto start = pclock::ThreadCpuTime();
        while (pclock::ThreadCpuTime() - start < cpu) {
            EXPECT_TRUE(pclock::WorkStep(256));
        }
    };
    int turns = 0;
    int inner = 0;
    {
        const pclock::UntimedTurns outer(10ms, [&] {
            ++turns;
            pclock::WorkStep(1000000); // a step within the turn gives none
            return true;
        });
        EXPECT_TRUE(outer.Outermost());
        {
            const pclock::UntimedTurns nested(1ms, [&] {
                ++inner;
                return true;
            });
            EXPECT_FALSE(nested.Outermost());
            stepFor(55ms);
        }
        EXPECT_GE(turns, 4);
        EXPECT_LE(turns, 6);
        EXPECT_EQ(outer.Given(), turns);
        {
            const pclock::WorkScope calculation(10s);
            const int before = turns;
            stepFor(30ms);
            EXPECT_EQ(turns, before);
        }
        // Untimed again: the turns go on.
        const int before = turns;
        stepFor(25ms);
        EXPECT_GT(turns, before);
    }
    EXPECT_EQ(inner, 0);
    // Ended: steps give no turns.
    const int after = turns;
    stepFor(25ms);
    EXPECT_EQ(turns, after);
}

// Steps taken while turns are held (a paint under way within a save's turn
// or box) give no turn, however long they run, also when the work's turns
// begin meanwhile; once the hold ends the turns come again.
TEST(WorkClock, HeldTurnsAreNotGivenFromSteps)
{
    const auto stepFor = [](std::chrono::nanoseconds cpu) {
        const auto start = pclock::ThreadCpuTime();
        while (pclock::ThreadCpuTime() - start < cpu) {
            EXPECT_TRUE(pclock::WorkStep(256));
        }
    };
    int turns = 0;
    {
        const pclock::UntimedTurns save(5ms, [&] {
            ++turns;
            return true;
        });
        {
            const pclock::TurnsHeld paint;
            {
                const pclock::TurnsHeld nested;
                stepFor(20ms);
            }
            stepFor(20ms);
        }
        EXPECT_EQ(turns, 0);
        stepFor(20ms);
        EXPECT_GT(turns, 0);
    }
    turns = 0;
    {
        const pclock::TurnsHeld paint;
        const pclock::UntimedTurns save(5ms, [&] {
            ++turns;
            return true;
        });
        stepFor(20ms);
        EXPECT_EQ(turns, 0);
    }
}

// Time spent for the work in another process (the scripts' answer waited
// for) counts toward the untimed work's next turn as this thread's own: a
// step after a wait that took the spacing gives the turn at once, whether
// a piece of work was timed around the wait or not.
TEST(WorkClock, TimeSpentElsewhereBringsTheNextTurn)
{
    for (const bool timed : {false, true}) {
        SCOPED_TRACE(timed);
        int turns = 0;
        const pclock::UntimedTurns exporting(1h, [&] {
            ++turns;
            return true;
        });
        {
            std::optional<pclock::WorkScope> record;
            if (timed) {
                record.emplace(1h);
            }
            pclock::ChargeWork(30min);
            EXPECT_TRUE(pclock::WorkStep(256));
        }
        EXPECT_EQ(turns, 0);
        EXPECT_TRUE(pclock::WorkStep(256));
        EXPECT_EQ(turns, 0);
        {
            std::optional<pclock::WorkScope> record;
            if (timed) {
                record.emplace(1h);
            }
            pclock::ChargeWork(31min);
        }
        EXPECT_TRUE(pclock::WorkStep(256));
        EXPECT_EQ(turns, 1);
    }
}

// A turn that answers false abandons the untimed work: that turn is the
// last, every step after it answers false, and the work can tell; a timed
// piece of work within it keeps its own clock. The next untimed work starts
// afresh.
TEST(WorkClock, ATurnAbandonsUntimedWork)
{
    const auto stepFor = [](std::chrono::nanoseconds cpu) {
        int refused = 0;
        const auto start = pclock::ThreadCpuTime();
        while (pclock::ThreadCpuTime() - start < cpu) {
            refused += pclock::WorkStep(256) ? 0 : 1;
        }
        return refused;
    };
    int turns = 0;
    {
        const pclock::UntimedTurns save(5ms, [&] { return ++turns < 3; });
        EXPECT_FALSE(pclock::UntimedWorkAbandoned());
        EXPECT_GT(stepFor(60ms), 0);
        EXPECT_EQ(turns, 3);
        EXPECT_TRUE(pclock::UntimedWorkAbandoned());
        EXPECT_FALSE(pclock::WorkStep());
        {
            const pclock::WorkScope calculation(10s);
            EXPECT_TRUE(pclock::WorkStep());
        }
    }
    EXPECT_FALSE(pclock::UntimedWorkAbandoned());
    EXPECT_TRUE(pclock::WorkStep());
    const pclock::UntimedTurns next(5ms, [] { return true; });
    EXPECT_EQ(stepFor(20ms), 0);
    EXPECT_FALSE(pclock::UntimedWorkAbandoned());
}
