// The wait and write loop the POSIX file, serial and socket primitives share.
#pragma once

#include <cstdint>

#include "os/os_base.h"

namespace moze::os {

// Waits until fd is ready for events, at most timeout_ms (negative: no
// limit), looking at stop every slice. Returns 1 when ready, 0 when the
// time ran out or stop was raised, -1 with errno on failure. *revents (if
// given) gets what poll found.
int poll_unless_stopped(int fd, short events, std::int64_t timeout_ms, const StopFlag *stop, short *revents = nullptr);

// Writes count bytes to a non-blocking descriptor, waiting for room for at
// most timeout_ms in all (a negative timeout waits as long as it takes).
// When the time runs out first, or stop is raised, *moved falls short of
// count and the result is 0; a failed write or wait returns its errno with
// what went out so far.
int write_within(int fd, const void *data, std::uint32_t count, std::uint32_t *moved, std::int64_t timeout_ms,
                 const StopFlag *stop = nullptr);

}  // namespace moze::os
