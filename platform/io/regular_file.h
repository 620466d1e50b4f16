// Opening a file named by a path for reading, the one way every reader of
// this system does it: only a regular file is read. A pipe, a device, a
// socket or a folder is refused at once with a clear reason, and opening
// never waits (a named pipe that nobody writes would otherwise hold the
// caller for ever). Links are followed: the file they name must be regular.
//
// Plain POSIX, no Qt. Paths are UTF-8 byte strings.
#pragma once

#include <string>
#include <sys/stat.h>

namespace pio {

// The reason given for anything that is not a regular file.
inline constexpr char kNotARegularFile[] = "not a regular file";

// A descriptor open for blocking reads (close-on-exec) of the regular file at
// path, with its status in *status when given; -1 with the reason in error
// (the system's text, or kNotARegularFile) and errno set otherwise.
int OpenRegularFile(const std::string& path, std::string& error, struct stat* status = nullptr);

} // namespace pio
