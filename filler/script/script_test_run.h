// The run of a test binary whose tests run scripts: the engine is
// initialised once for the process, before any test, and shut down after
// the last, as in the program's main. Every such binary's main calls it.
#pragma once

#include "filler/script/script_engine.h"
#include "testing/test_setup.h"

namespace tesstest {

// Runs `tests` (which answers the exit code) with the engine initialised;
// 2 when the test environment or the engine is missing.
template <class Tests> int RunWithScriptEngine(Tests tests)
{
    if (!PrepareProcess()) {
        return 2;
    }
    CScriptRuntime runtime;
    if (!runtime.IsInitialized()) {
        return 2;
    }
    return tests();
}

} // namespace tesstest
