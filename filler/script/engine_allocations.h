// The script engine's large allocations, checked before they are made.
//
// One call into the engine can ask the C library for a gigabyte at once: a
// string of a thousand million characters made whole to be searched, an
// array's storage grown to hold as many elements, a buffer of bytes. The
// watchdog measures the heap between a script's steps, which is after such
// an allocation was made and its pages written. The engine library takes
// malloc, calloc and realloc from the C library through its table of
// imported functions; Install points those entries of that one library (no
// other, and no other function) at functions that ask a check first for
// every request of kCheckedBytes or more, and answer null for what the
// check refuses. The engine reports a null answer as running out of memory
// and ends the script, as it does when the C library has nothing to give.
//
// The check is called on whatever thread the engine allocates on (its
// helper threads too) and must not allocate.
#pragma once

#include <cstddef>

namespace engine_allocations {

// Requests smaller than this are made unchecked (the watchdog's regular
// measures see them soon enough).
inline constexpr size_t kCheckedBytes = size_t(1) << 20;

// Answers whether the engine may take `bytes` more now.
using Check = bool (*)(size_t bytes);

// Routes the allocations of the loaded library that holds
// `addressInLibrary` through `check` (once a process: a later call only
// answers how the first went). False when the library, its table of
// imports or its allocation functions among them are not found, or this
// processor's relocations are not known here: then nothing was changed.
bool Install(const void* addressInLibrary, Check check);

} // namespace engine_allocations
