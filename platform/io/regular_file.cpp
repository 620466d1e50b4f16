/*
 * Opens the path read-only without blocking, checks with fstat that the descriptor names a regular
 * file, then clears O_NONBLOCK so later reads block. On each failure the descriptor is closed,
 * error gets the system's text or kNotARegularFile, and errno is put back after strerror and
 * close.
 */
#include "platform/io/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pio {

int OpenRegularFile(const std::string& path, std::string& error, struct stat* status)
{
    // Without waiting: a named pipe opens at once and is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int saved = errno;
        error = std::strerror(saved);
        errno = saved;
        return -1;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        const int saved = errno;
        error = std::strerror(saved);
        ::close(fd);
        errno = saved;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // A folder gets the system's EISDIR text; a pipe, device or socket gets kNotARegularFile
        // with EINVAL.
        error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : kNotARegularFile;
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int saved = errno;
        error = std::strerror(saved);
        ::close(fd);
        errno = saved;
        return -1;
    }
    if (status) {
        *status = st;
    }
    return fd;
}

} // namespace pio
