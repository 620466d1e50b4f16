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

} // namespace
