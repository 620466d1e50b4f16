// The program's own threads for picture decodes: never Qt's global pool,
// which Qt's painting borrows to split a large fill or a scaled image and
// then waits on (a window's paint behind a full pool of decodes waits for a
// decode to end).
//
// The window's work comes first: the pool has a few threads (one less than
// the cores, at least one, at most kMostThreads), each runs at a lower
// scheduling priority (a nice value of kNice), so that on a single core a
// decode gives way as soon as the window's thread has work, and a job whose
// picture was dropped before it started ends at once (it looks at its
// cancel flag first).
//
// The program's end does not wait for a decode to finish: CancelAll sets the
// cancel flag of every job, each stops at its next step, and the threads are
// joined within kEndLimit. No job is stopped from outside.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace picturepool {

inline constexpr int kMostThreads = 4;
inline constexpr int kNice = 10;
// How long the program's end waits for the jobs told to stop.
inline constexpr std::chrono::milliseconds kEndLimit {500};

// Runs `job` on one of the pool's threads. The job looks at `cancel` as it
// works and ends soon once it is set, by its owner or by CancelAll.
void Start(std::function<void()> job, std::shared_ptr<std::atomic<bool>> cancel = nullptr);

// The most threads the pool runs at once.
int MaxThreads();

// Whether the calling thread is one of the pool's.
bool OnPoolThread();

// Waits until every job started has ended (tests).
void WaitForDone();

// Sets the cancel flag of every job started that has not ended, and waits
// at most `limit` for them to end. True when no job is left running (the
// pool's threads are then joined at the process's end without waiting).
bool CancelAll(std::chrono::milliseconds limit = kEndLimit);

} // namespace picturepool
