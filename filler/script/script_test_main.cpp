// Main of the script tests and of every test binary that runs scripts
// without widgets (script_test_run.h).
#include "filler/script/script_test_run.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    return tesstest::RunWithScriptEngine([&] {
        testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    });
}
