// What every test binary does before its tests run.
//
// The program runs under the user's locale (Qt calls setlocale(LC_ALL, "")
// at start-up), so the tests run under a German one, where the decimal
// separator is a comma: any number parsed or printed through the C locale
// shows up as a failure instead of a bug report from a German desktop.
#pragma once

#include "platform/process/child_process.h"
#include "testing/private_world.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace tesstest {

// Returns false (after saying why) when the test environment is incomplete.
inline bool PrepareProcess()
{
    // First of all: no printer of the machine, none of the person's
    // settings (private_world.h).
    if (!CPrivateWorld::Enter()) {
        return false;
    }
    // Widgets are tested without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // As every program of the system: a program that stops reading what
    // we write to it must not end us.
    pproc::IgnoreSigpipe();
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        std::fprintf(stderr, "test main: the locale de_DE.UTF-8 is not installed; run scripts/install-deps\n");
        return false;
    }
    return true;
}

} // namespace tesstest
