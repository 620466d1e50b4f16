#include "platform/clock/work_clock.h"
#include "platform/clock/work_yield.h"

#include <gtest/gtest.h>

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

// Work that gives turns: a turn comes after each `every` of the work's CPU
// time, its own CPU time is not the work's, nothing is timed during it (its
// own work starts afresh), and a turn answering false ends the work.
TEST(WorkClock, AYielderGivesTurnsThatAreNotChargedToTheWork)
{
    int turns = 0;
    bool timedInTurn = true;
    std::uint64_t serialInTurn = 0;
    std::uint64_t serial = 0;
    {
        pclock::WorkScope work(200ms);
        serial = pclock::WorkSerial();
        pclock::WorkYielder yielder(20ms, [&] {
            ++turns;
            timedInTurn = pclock::WorkTimed();
            {
                // Work of the turn's own has a clock of its own.
                pclock::WorkScope own(10s);
                serialInTurn = pclock::WorkSerial();
                EXPECT_TRUE(pclock::WorkStep(1u << 20));
            }
            // The turn takes as much CPU time as the work between turns.
            Spin(20ms);
            return true;
        });
        const auto start = pclock::ThreadCpuTime();
        while (pclock::WorkStep()) { }
        const auto spent = pclock::ThreadCpuTime() - start;
        EXPECT_EQ(yielder.Turns(), turns);
        // The work had its whole limit besides the turns (less what it ran
        // before this was read).
        EXPECT_GE(spent, 190ms + turns * 20ms);
        EXPECT_EQ(pclock::WorkSerial(), serial);
    }
    EXPECT_GE(turns, 5);
    EXPECT_FALSE(timedInTurn);
    EXPECT_NE(serialInTurn, serial);

    // A turn that answers false ends the work at once.
    pclock::WorkScope work(10s);
    int stopTurns = 0;
    pclock::WorkYielder yielder(1ms, [&] { return ++stopTurns < 2; });
    const auto start = pclock::ThreadCpuTime();
    while (pclock::WorkStep()) { }
    EXPECT_EQ(stopTurns, 2);
    EXPECT_LT(pclock::ThreadCpuTime() - start, 5s);
    EXPECT_TRUE(pclock::WorkPastLimit());
}

} // namespace
