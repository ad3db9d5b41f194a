// The file backend: "FILE,out.prn" writes the label stream into a file,
// created or truncated at open, so that a program can capture exactly what
// a printer would receive. Nothing can be read back (reads give 0 bytes)
// and there are no control requests (-7).
#include <cstring>

#include "io/backend.h"
#include "io/backends.h"
#include "io/device.h"
#include "mozelabel/moze_io_uri.h"

namespace moze {
namespace {

moze_io_device *dev(void *state) { return static_cast<moze_io_device *>(state); }

// The file's name is the "filename" option; the device part is not used.
int file_set_uri(void *state, const char *uri) {
    if (!uri) return MOZE_ERR_IO_SETTING;
    moze_io_uri parsed;
    const int result = moze_io_uri_from_str(&parsed, uri);
    if (result != 0) return result;
    const char *name = moze_io_uri_get_option(&parsed, "filename");
    if (!name || !*name) return MOZE_ERR_IO_SETTING;
    char path[sizeof dev(state)->device_path] = {};
    std::strncpy(path, name, sizeof path - 1);
    const int set = device_set_uri(dev(state), uri);
    if (set != 0) return set;
    std::memcpy(dev(state)->device_path, path, sizeof path);
    return 0;
}

int file_read(void *state, unsigned char *buffer, int offset, int count, int *read) {
    const int check = device_check(dev(state));
    if (check != 0) return check;
    if (bad_transfer(buffer, offset, count)) return MOZE_ERR_PARAMETER;
    if (read) *read = 0;
    return 0;
}

int file_readexist(void *state, unsigned char *buffer, int offset, int length, int *read) {
    const int check = device_check(dev(state));
    if (check != 0) return check;
    if (bad_room(buffer, offset, length)) return MOZE_ERR_PARAMETER;
    if (read) *read = 0;
    return 0;
}

void file_init(moze_io_device *state) {
    DevInit(state, &kDeviceFileMethod);
    state->create = true;
}

}  // namespace

int file_port_create(moze_io_backend **out) {
    moze_io_backend slots = device_slots();
    slots.set_uri = file_set_uri;
    slots.read = file_read;
    slots.readexist = file_readexist;
    return create_backend(out, slots, file_init);
}

int file_port_destroy(moze_io_backend *backend) { return destroy_backend<moze_io_device>(backend); }

}  // namespace moze
