#include "filler/script/script_engine.h"

#include "filler/script/script_processor.h"
#include "filler/script/script_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A process that ends through exit() while the engine lives (as Qt ends the
// program when its display connection breaks) never reaches the end of main,
// where the runtime would shut the engine down: the engine is shut down on
// the way out all the same, and the process ends with its own exit code
// instead of a crash in the engine's static destructors or what the engine
// never freed. The child is a new run of this test binary (its main
// initialised the engine), with two documents' globals alive after a run.
TEST(ScriptEngineExit, ExitWhileDocumentsAreOpenEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto exitWhileRunning = [] {
        CRecordingScriptHost host;
        CScriptProcessor first;
        CScriptProcessor second;
        if (!first.InitEngine(&host) || !second.InitEngine(&host)) {
            std::exit(2);
        }
        if (first.Run(nullptr, QStringLiteral("var x = []; for (var i = 0; i < 1000; ++i) x.push({i: i});"),
                ScriptProblem::Source::Calculation, QStringLiteral("fill"), CScriptProcessor::kExecute)
            != CScriptProcessor::kRunOk) {
            std::exit(3);
        }
        std::exit(7);
    };
    EXPECT_EXIT(exitWhileRunning(), ::testing::ExitedWithCode(7), "");
}

} // namespace
