// The run of a test binary whose tests use Qt widgets: one QApplication on
// the offscreen platform lives for the whole run and ends before main
// returns (Qt must not be torn down by exit handlers). QApplication's
// constructor resets the locale, so it is set again afterwards. A main that
// sets up more for its tests (the script engine) calls it in between.
#pragma once

#include "testing/test_setup.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tesstest {

inline int RunQtTests(int argc, char** argv)
{
    if (!PrepareProcess()) {
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    if (!PrepareProcess()) {
        return 2;
    }
    return RUN_ALL_TESTS();
}

} // namespace tesstest
