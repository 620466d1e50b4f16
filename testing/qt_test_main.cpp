// Shared main of the test binaries that use Qt widgets: one QApplication on
// the offscreen platform lives for the whole run and ends before main
// returns (Qt must not be torn down by exit handlers). QApplication's
// constructor resets the locale, so it is set again afterwards.
#include "testing/test_setup.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!tesstest::PrepareProcess()) {
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    if (!tesstest::PrepareProcess()) {
        return 2;
    }
    return RUN_ALL_TESTS();
}
