/*
 * Wraps pread in a loop that either fills the whole buffer or reports failure.
 */
#include "platform/readat.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool readExactlyAt(int fd, char *buf, std::size_t n, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, buf + done, n - done, off_t(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        // A return of 0 means the file ended before n bytes were read, and that counts as a
        // failure, like an error.
        if (r <= 0)
            return false;
        done += std::size_t(r);
    }
    return true;
}

} // namespace platform
