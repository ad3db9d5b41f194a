#include "os/posix/posix_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace moze::os {

int write_within(int fd, const void *data, std::uint32_t count, std::uint32_t *moved, std::int64_t timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    const auto *in = static_cast<const unsigned char *>(data);
    std::uint32_t put = 0;
    int result = 0;
    while (put < count) {
        const ssize_t n = ::write(fd, in + put, count - put);
        if (n > 0) {
            put += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result = errno;
            break;
        }
        int wait = -1;
        if (timeout_ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            wait = left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, wait) < 0 && errno != EINTR) {
            result = errno;
            break;
        }
    }
    *moved = put;
    return result;
}

}  // namespace moze::os
