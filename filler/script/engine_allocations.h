// What the script engine holds of the C library's heap, counted as it goes.
//
// The engine library takes its memory from the C library through its table
// of imported functions. Install points the allocation entries of that one
// library (malloc, calloc, realloc, memalign, posix_memalign, strdup and
// free; no other library and no other function) at functions that count
// every block the engine takes and gives back, by its usable size, in one
// figure: reading it costs the same however large the process's heap has
// grown, and it sees only the engine's blocks. The engine's objects live in
// its own GC heap, which it counts itself (JSGC_BYTES); together they are
// what the scripts hold.
//
// One call into the engine can also ask for a gigabyte at once: a string of
// a thousand million characters made whole to be searched, an array's
// storage grown to hold as many elements, a buffer of bytes. Every request
// of kCheckedBytes or more asks a check first and is answered null when the
// check refuses it; the engine reports a null answer as running out of
// memory and ends the script, as it does when the C library has nothing to
// give.
//
// The functions run on whatever thread the engine allocates on (its helper
// threads too); the check must not allocate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine_allocations {

// Requests smaller than this are made unchecked (the watchdog's regular
// checks of the count see them soon enough).
inline constexpr size_t kCheckedBytes = size_t(1) << 20;

// Answers whether the engine may take `bytes` more now.
using Check = bool (*)(size_t bytes);

// Routes the allocations of the loaded library that holds
// `addressInLibrary` through the count and `check` (once a process: a later
// call only answers how the first went). False when the library, its table
// of imports or its allocation functions among them are not found, or this
// processor's relocations are not known here: then nothing was changed.
bool Install(const void* addressInLibrary, Check check);

// Whether Install routed the engine's allocations.
bool Installed();

// The bytes the engine has taken from the C library since Install and not
// given back. Blocks it took before, or that another library freed for it,
// make the figure wrong by their size; a difference between two readings is
// what the engine took in between.
int64_t BytesHeld();

} // namespace engine_allocations
