// The default slots of a backend whose state begins with a moze_io_device,
// and the set_uri and get_uri they use.
#include <cstring>

#include "io/backend.h"
#include "io/device.h"
#include "mozelabel/moze_io_uri.h"

namespace moze {
namespace {

// The cast shifts no address, so the pointer must be that of the moze_io_device itself, which is
// why a backend keeps this record at the very start of its state. Null stays null and is left to
// the checks of the function called.
moze_io_device *dev(void *state) { return static_cast<moze_io_device *>(state); }

int slot_set_uri(void *state, const char *uri) { return device_set_uri(dev(state), uri); }
int slot_get_uri(void *state, char *buffer, int size, int *length) {
    return device_get_uri(dev(state), buffer, size, length);
}
int slot_open(void *state) { return DEV_OPEN(dev(state)); }
int slot_close(void *state) { return DEV_CLOSE(dev(state)); }
int slot_kill(void *state) { return DevKill(dev(state)); }
int slot_flush(void *state) { return DevFlush(dev(state)); }
int slot_set_timeout(void *state, moze_io_timeout timeouts) { return DevSetTimeout(dev(state), timeouts); }
int slot_get_timeout(void *state, moze_io_timeout *timeouts) { return DevGetTimeout(dev(state), timeouts); }
int slot_write(void *state, const unsigned char *buffer, int offset, int count, int *written) noexcept {
    return DevWrite(dev(state), buffer, offset, count, written);
}
int slot_read(void *state, unsigned char *buffer, int offset, int count, int *read) {
    return DevRead(dev(state), buffer, offset, count, read);
}
int slot_readexist(void *state, unsigned char *buffer, int offset, int length, int *read) {
    return DevReadExist(dev(state), buffer, offset, length, read);
}

}  // namespace

// The initializers are positional, so their order must follow the fields of moze_io_backend. The
// table is returned by value, so a backend can replace single slots in its own copy, as
// file_port_create does with set_uri, read and readexist.
moze_io_backend device_slots() {
    return moze_io_backend{nullptr,   slot_set_uri,   slot_get_uri,     slot_open,        slot_close,
                           slot_kill, slot_flush,     slot_set_timeout, slot_get_timeout, slot_write,
                           slot_read, slot_readexist, no_control};
}

// The file backend calls this too, then overwrites device_path with its filename option.
int device_set_uri(moze_io_device *state, const char *uri) {
    if (!state) return MOZE_ERR_IO_HANDLE;
    if (!uri) return MOZE_ERR_IO_SETTING;
    moze_io_uri parsed;
    const int result = moze_io_uri_from_str(&parsed, uri);
    // Returning before the first write to state keeps the earlier path and URI when the new text
    // does not parse.
    if (result != 0) return result;
    // strncpy fills the remainder with zeros but adds no terminator when the source takes all the
    // room, hence the explicit one below. A URI without a device part leaves an empty path.
    std::strncpy(state->device_path, parsed.device ? parsed.device : "", sizeof state->device_path - 1);
    state->device_path[sizeof state->device_path - 1] = '\0';
    return keep_uri(parsed, state->uri, &state->uri_set);
}

int device_get_uri(const moze_io_device *state, char *buffer, int size, int *length) {
    if (!state) return MOZE_ERR_IO_HANDLE;
    // The flag goes along with the text, so the case of no URI set yet is decided in
    // copy_kept_uri.
    return copy_kept_uri(state->uri_set, state->uri, buffer, size, length);
}

}  // namespace moze
