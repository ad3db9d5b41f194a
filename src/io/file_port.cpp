// The file backend: "FILE,out.prn" writes the label stream into a file,
// created or truncated at open, so that a program can capture exactly what
// a printer would receive. Nothing can be read back (reads give 0 bytes)
// and there are no control requests (-7).
#include <cstring>
#include <new>

#include "io/backend.h"
#include "io/backends.h"
#include "io/device.h"
#include "mozelabel/moze_io_uri.h"
#include "os/os.h"

namespace moze {
namespace {

struct FileState {
    moze_io_device device;
};

moze_io_device *dev(void *state) { return static_cast<moze_io_device *>(state); }

// The file's name is the "filename" option; the device part is not used.
int file_set_uri(void *state, const char *uri) {
    if (!uri) return -301;
    moze_io_uri parsed;
    const int result = moze_io_uri_from_str(&parsed, uri);
    if (result != 0) return result;
    const char *name = moze_io_uri_get_option(&parsed, "filename");
    if (!name || !*name) return -301;
    char path[256] = {};
    std::strncpy(path, name, sizeof path - 1);
    const int set = device_set_uri(dev(state), uri);
    if (set != 0) return set;
    std::memcpy(dev(state)->device_path, path, sizeof path);
    return 0;
}

int file_get_uri(void *state, char *buffer, int size, int *length) {
    return device_get_uri(dev(state), buffer, size, length);
}

int file_open(void *state) {
    moze_io_device *d = dev(state);
    if (!d || !d->uri_set) return -301;
    if (d->opened) return -310;
    os::FileHandle handle = os::kNoFile;
    const int error = os::file_create(d->device_path, &handle);
    if (error != 0) return error;
    d->handle = handle;
    d->opened = true;
    return 0;
}

int file_close(void *state) { return DEV_CLOSE(dev(state)); }
int file_kill(void *state) { return DevKill(dev(state)); }
int file_flush(void *state) { return DevFlush(dev(state)); }
int file_set_timeout(void *state, moze_io_timeout timeouts) { return DevSetTimeout(dev(state), timeouts); }
int file_get_timeout(void *state, moze_io_timeout *timeouts) { return DevGetTimeout(dev(state), timeouts); }
int file_write(void *state, const unsigned char *buffer, int offset, int count, int *written) {
    return DevWrite(dev(state), buffer, offset, count, written);
}

int file_read(void *state, unsigned char *buffer, int offset, int count, int *read) {
    const int check = dev_check(dev(state));
    if (check != 0) return check;
    if (offset < 0 || count < 0 || (!buffer && count > 0)) return -1;
    if (read) *read = 0;
    return 0;
}

int file_readexist(void *state, unsigned char *buffer, int offset, int length, int *read) {
    const int check = dev_check(dev(state));
    if (check != 0) return check;
    if (offset < 0 || length < 0 || offset > length || (!buffer && length > 0)) return -1;
    if (read) *read = 0;
    return 0;
}

int file_control(void *, int, int, const unsigned char *, int, unsigned char *, int, int *) { return -7; }

}  // namespace

int file_port_create(moze_io_backend **out) {
    moze_io_backend *backend = new (std::nothrow) moze_io_backend{};
    if (!backend) return -2;
    FileState *state = new (std::nothrow) FileState{};
    if (!state) {
        delete backend;
        return -2;
    }
    DevInit(&state->device, kDevicePath);
    *backend = moze_io_backend{state,          file_set_uri, file_get_uri,     file_open,        file_close,
                               file_kill,      file_flush,   file_set_timeout, file_get_timeout, file_write,
                               file_read,      file_readexist, file_control};
    *out = backend;
    return 0;
}

int file_port_destroy(moze_io_backend *backend) {
    if (!backend) return 0;
    delete static_cast<FileState *>(backend->state);
    delete backend;
    return 0;
}

}  // namespace moze
