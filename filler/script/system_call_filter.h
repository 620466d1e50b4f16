// The system calls the script process (script_process.h) may make once its
// engine is ready: the engine runs a package's code, and a fault in it must
// reach nothing of the person's.
//
// What is let through is listed (an allow-list): reading and writing the
// descriptors the process holds (its socket, its pipe, its standard ones),
// waiting on them, memory (map, unmap, protect, advise, grow), the engine's
// helper threads (clone with CLONE_THREAD only), futexes, clocks and
// sleeps, its own signal handling and signals to itself alone, random
// bytes, and its end. Every other call fails with EPERM rather than ending
// the process, so that a rare call no one foresaw fails softly: nothing
// that opens a file or a folder, makes a socket or a pipe, starts a
// program or a process, traces another or changes the process's limits
// or identity gets through. clone3 answers ENOSYS, so that the C library
// starts a thread through clone, whose flags the filter can read.
//
// In the builds instrumented by the sanitizers it also lets a pipe be made
// (their runtime checks that memory can be read through one).
//
// The filter holds for every thread of the process, those running already
// and those started later, and for good: it can never be lifted.
#pragma once

namespace syscallfilter {

// Installs the filter on the calling process; false (nothing installed)
// when the system refuses it.
bool Install();

} // namespace syscallfilter
