// The write loop the POSIX file and serial primitives share.
#pragma once

#include <cstdint>

namespace moze::os {

// Writes count bytes to a non-blocking descriptor, waiting for room for at
// most timeout_ms in all (a negative timeout waits as long as it takes).
// When the time runs out first, *moved falls short of count and the result
// is 0; a failed write or wait returns its errno with what went out so far.
int write_within(int fd, const void *data, std::uint32_t count, std::uint32_t *moved, std::int64_t timeout_ms);

}  // namespace moze::os
