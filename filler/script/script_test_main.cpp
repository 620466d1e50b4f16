// Main of the script tests: the engine is initialised once for the whole
// process, before any test, and shut down after the last.
#include "filler/script/script_engine.h"
#include "testing/test_setup.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!tesstest::PrepareProcess()) {
        return 2;
    }
    CScriptRuntime runtime;
    if (!runtime.IsInitialized()) {
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
