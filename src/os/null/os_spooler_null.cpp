// Printer queues where the build has no print service (no CUPS): no queue
// is installed, so every name is unknown and the list is empty.
#include <cerrno>

#include "os/os_spooler.h"

namespace moze::os {

int spooler_open(const char *name, void **queue) {
    if (!name || !queue || !*name) return EINVAL;
    return ENOENT;
}

bool spooler_is_unknown_queue(int code) { return code == ENOENT; }

int spooler_read_info(void *, void *, std::uint32_t, std::uint32_t *needed) {
    if (needed) *needed = 0;
    return EBADF;
}

const char *spooler_info_port(const void *info) { return static_cast<const char *>(info); }

void spooler_close(void *) {}

int spooler_list(bool (*)(const char *, void *), void *) { return 0; }

}  // namespace moze::os
