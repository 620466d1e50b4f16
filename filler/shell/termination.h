// How the program ends on SIGTERM, SIGINT and SIGHUP, in every state.
//
// The handler only writes a byte. The event loop reads it (through the
// descriptor ReadDescriptor gives) and ends the program the ordinary way:
// dialogs are closed as by Cancel, questions are answered without being
// shown so that nothing is saved, and the main window closes, leaving every
// package as it is on disk (the log names each one whose changes are
// discarded). The exit status is 128 + the signal, as on the watcher's road.
//
// A thread of its own watches the same signals: when the event loop has not
// taken the request within kTakeLimit (the window's thread is busy or
// stuck), or has taken it and the program has not ended within kEndLimit,
// it ends the process at once with status 128 + the signal, after writing the
// discard note (SetDiscardNote) to the standard error: the window's thread
// keeps it naming the packages whose changes would be lost, so that the log
// names them on this road too. Every save goes
// through the atomic writer, so a package on disk is then the old one or the
// new one, whole; the documents' private folders left behind are removed at
// the next start.
#pragma once

#include <chrono>
#include <string>

namespace termination {

inline constexpr std::chrono::milliseconds kTakeLimit {1000};
inline constexpr std::chrono::milliseconds kEndLimit {10000};

// Installs the handlers and starts the watching thread; call once, first of
// all, so that a signal during start-up is not lost. False when it could not
// (the program then ends on the signals' default action).
bool Install();

// The descriptor that becomes readable when a signal came; -1 before Install.
int ReadDescriptor();

// Whether a signal came that Take has not read yet (asked where the event
// loop does not read the descriptor: the window's turns within long work).
bool Pending();

// Called by the event loop when the descriptor is readable: reads what is
// waiting and tells the watching thread that the request is being carried
// out (its second, longer limit starts). Answers the signal's number.
int Take();

// The lines the watching thread writes to the standard error before it ends
// the process ("" for none). The window's thread keeps them current while it
// runs and clears them once it has logged them itself.
void SetDiscardNote(const std::string& lines);
std::string GetDiscardNote();

} // namespace termination
