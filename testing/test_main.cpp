// Shared main of the test binaries that need no Qt application.
#include "testing/test_setup.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!tesstest::PrepareProcess()) {
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
