/*
 * Reads in 64 KiB chunks and appends each one to out until read returns 0. EINTR is retried, and
 * any other error returns errno with the data read so far left in out.
 */
#include "platform/base/fdread.h"

#include <cerrno>

#include <unistd.h>

namespace platform {

int ReadToEnd(int fd, QByteArray& out) {
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        out.append(buffer, n);
    }
}

}  // namespace platform
