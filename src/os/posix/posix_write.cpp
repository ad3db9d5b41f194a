/*
 * Waits on and writes to descriptors under one time limit and an optional stop flag. write_within
 * tries the write first and goes to poll_unless_stopped only when nothing could be moved, then
 * tries again. Both measure against a steady-clock deadline, so interrupted calls and repeated
 * rounds do not stretch the limit.
 */
#include "os/posix/posix_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace moze::os {

int poll_unless_stopped(int fd, short events, std::int64_t timeout_ms, const StopFlag *stop, short *revents) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    if (revents) *revents = 0;
    for (;;) {
        if (stopped(stop)) return 0;
        std::int64_t wait = -1;
        if (timeout_ms >= 0) {
            wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (wait < 0) wait = 0;
        }
        // A wait that a kill may cut short is made in slices.
        const bool sliced = stop && (wait < 0 || wait > kStopSliceMs);
        const int slice =
            sliced ? static_cast<int>(kStopSliceMs) : static_cast<int>(wait > 0x7FFFFFFF ? 0x7FFFFFFF : wait);
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, slice);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n > 0) {
            if (revents) *revents = p.revents;
            return 1;
        }
        // A slice that ran out goes round again to look at stop and the clock; an unsliced wait
        // ends here.
        if (!sliced) return 0;
    }
}

int write_within(int fd, const void *data, std::uint32_t count, std::uint32_t *moved, std::int64_t timeout_ms,
                 const StopFlag *stop) {
    using Clock = std::chrono::steady_clock;
    // The clock is read only once a write has to wait: most writes of a
    // label command go out at the first try.
    Clock::time_point deadline{};
    bool deadline_set = false;
    const auto *in = static_cast<const unsigned char *>(data);
    std::uint32_t put = 0;
    int result = 0;
    while (put < count) {
        if (stopped(stop)) break;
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
        std::int64_t wait = -1;
        if (timeout_ms >= 0) {
            const Clock::time_point now = Clock::now();
            if (!deadline_set) {
                deadline = now + std::chrono::milliseconds(timeout_ms);
                deadline_set = true;
            }
            wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            // With a timeout of 0 the deadline equals now, so the wait is 0 and the loop ends
            // after one try at writing.
            if (wait <= 0) break;
        }
        // A 0 from the wait is not told apart here: the loop's head notices a raised stop, and
        // after a time-out one more write is tried before the deadline check ends the loop.
        if (poll_unless_stopped(fd, POLLOUT, wait, stop) < 0) {
            result = errno;
            break;
        }
    }
    *moved = put;
    return result;
}

}  // namespace moze::os
