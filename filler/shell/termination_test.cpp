#include "filler/shell/termination.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

namespace {

// The child of a death test: the handlers installed, the note given, the
// signal raised (and taken by the event loop when asked), then a window's
// thread that never comes back.
[[noreturn]] void StuckAfterTheSignal(bool taken, const std::string& note)
{
    // A bound of its own, far below the test run's: SIGALRM is not the
    // status expected.
    alarm(60);
    if (!termination::Install()) {
        _exit(1);
    }
    termination::SetDiscardNote(note);
    raise(SIGTERM);
    if (taken && termination::Take() != SIGTERM) {
        _exit(1);
    }
    volatile unsigned spin = 0;
    for (;;) {
        spin = spin + 1;
    }
}

// A window's thread that never comes back to its event loop, or comes back
// and never finishes: the process ends all the same, with the status of a
// terminated program.
TEST(TerminationDeathTest, ABusyProgramEndsSoonAfterTheSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "taken by the event loop" : "never taken");
        EXPECT_EXIT(StuckAfterTheSignal(taken, {}), ::testing::ExitedWithCode(128 + SIGTERM), "");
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
        EXPECT_EXIT(StuckAfterTheSignal(taken,
                        "tessilo: ending on a termination signal: the unsaved changes of /tmp/a.pxtp are discarded\n"),
            ::testing::ExitedWithCode(128 + SIGTERM), "the unsaved changes of /tmp/a.pxtp are discarded");
    }
}

} // namespace
