#include "filler/shell/termination.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// A window's thread that never comes back to its event loop, or comes back
// and never finishes: the process ends all the same, with the status of a
// terminated program.
TEST(TerminationDeathTest, ABusyProgramEndsSoonAfterTheSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "taken by the event loop" : "never taken");
        EXPECT_EXIT(
            {
                // A bound of its own, far below the test run's: SIGALRM is
                // not the status expected.
                alarm(60);
                ASSERT_TRUE(termination::Install());
                raise(SIGTERM);
                if (taken) {
                    EXPECT_EQ(termination::Take(), SIGTERM);
                }
                volatile unsigned spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            },
            ::testing::ExitedWithCode(128 + SIGTERM), "");
    }
}

// The watcher's road names the packages whose changes are lost, as the
// ordinary road does: the note the window's thread kept reaches the log
// before the process ends, whether or not the event loop took the signal.
TEST(TerminationDeathTest, TheWatchersRoadLogsTheDiscardedChanges)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "taken by the event loop" : "never taken");
        EXPECT_EXIT(
            {
                alarm(60);
                ASSERT_TRUE(termination::Install());
                termination::SetDiscardNote("tessilo: ending on a termination signal: the unsaved changes of "
                                            "/tmp/a.pxtp are discarded\n");
                raise(SIGTERM);
                if (taken) {
                    EXPECT_EQ(termination::Take(), SIGTERM);
                }
                volatile unsigned spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            },
            ::testing::ExitedWithCode(128 + SIGTERM), "the unsaved changes of /tmp/a.pxtp are discarded");
    }
}

} // namespace
