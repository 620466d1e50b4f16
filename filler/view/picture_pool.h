// The program's own threads for picture decodes: never Qt's global pool,
// which Qt's painting borrows to split a large fill or a scaled image and
// then waits on (a window's paint behind a full pool of decodes waits for a
// decode to end).
//
// The window's work comes first: the pool has a few threads (one less than
// the cores, at least one, at most kMostThreads), each runs at a lower
// scheduling priority (a nice value of kNice), so that on a single core a
// decode gives way as soon as the window's thread has work, and a job whose
// picture was dropped before it started ends at once (its cancel flag).
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace picturepool {

inline constexpr int kMostThreads = 4;
inline constexpr int kNice = 10;

// Runs `job` on one of the pool's threads, unless `cancel` is set by the
// time a thread takes it.
void Start(std::function<void()> job, std::shared_ptr<const std::atomic<bool>> cancel = nullptr);

// The most threads the pool runs at once.
int MaxThreads();

// Whether the calling thread is one of the pool's.
bool OnPoolThread();

// Waits until every job started has ended (tests).
void WaitForDone();

} // namespace picturepool
