// The device-path backend: the URI's device part is a path opened as it
// stands ("LPT1", "\\.\LPT2" or any file on Windows; /dev/usb/lp0, /dev/lp0,
// a FIFO or a file on Linux), moved over synchronously by the device-file
// layer, with a flag that lets reads reach the device or not.
#include <cstring>
#include <new>

#include "io/backend.h"
#include "io/backends.h"
#include "io/device.h"
#include "mozelabel/moze_io_uri.h"

namespace moze {
namespace {

struct LptState {
    moze_io_device device;
    unsigned char reading_allowed;
};

moze_io_device *dev(void *state) { return static_cast<moze_io_device *>(state); }
LptState *lpt(void *state) { return static_cast<LptState *>(state); }

int lpt_set_uri(void *state, const char *uri) { return device_set_uri(dev(state), uri); }
int lpt_get_uri(void *state, char *buffer, int size, int *length) {
    return device_get_uri(dev(state), buffer, size, length);
}
int lpt_open(void *state) { return DEV_OPEN(dev(state)); }
int lpt_close(void *state) { return DEV_CLOSE(dev(state)); }
int lpt_kill(void *state) { return DevKill(dev(state)); }
int lpt_flush(void *state) { return DevFlush(dev(state)); }
int lpt_set_timeout(void *state, moze_io_timeout timeouts) { return DevSetTimeout(dev(state), timeouts); }
int lpt_get_timeout(void *state, moze_io_timeout *timeouts) { return DevGetTimeout(dev(state), timeouts); }
int lpt_write(void *state, const unsigned char *buffer, int offset, int count, int *written) {
    return DevWrite(dev(state), buffer, offset, count, written);
}

int lpt_read(void *state, unsigned char *buffer, int offset, int count, int *read) {
    if (!lpt(state)->reading_allowed) return -7;
    return DevRead(dev(state), buffer, offset, count, read);
}

int lpt_readexist(void *state, unsigned char *buffer, int offset, int length, int *read) {
    if (!lpt(state)->reading_allowed) return -7;
    return DevReadExist(dev(state), buffer, offset, length, read);
}

constexpr int kControlSetReading = 1;
constexpr int kControlGetReading = 2;

int lpt_control(void *state, int id, int /*value*/, const unsigned char *in, int in_length, unsigned char *out,
                int out_size, int *out_length) {
    switch (id) {
        case kControlSetReading:
            if (!in || in_length <= 0) return -1;
            lpt(state)->reading_allowed = in[0];
            return 0;
        case kControlGetReading:
            if (!out || out_size <= 0) return -2;
            out[0] = lpt(state)->reading_allowed;
            if (out_length) *out_length = 1;
            return 0;
        default:
            return -7;
    }
}

}  // namespace

int device_set_uri(moze_io_device *state, const char *uri) {
    if (!state) return -308;
    if (!uri) return -301;
    moze_io_uri parsed;
    const int result = moze_io_uri_from_str(&parsed, uri);
    if (result != 0) return result;
    std::strncpy(state->device_path, parsed.device ? parsed.device : "", sizeof state->device_path - 1);
    state->device_path[sizeof state->device_path - 1] = '\0';
    // The whole field: a URI of the longest length (255 characters) needs
    // its NUL as well.
    char canonical[sizeof state->uri] = {};
    const int written = moze_io_uri_to_str(&parsed, canonical, sizeof canonical);
    if (written != 0) return written;
    std::memcpy(state->uri, canonical, sizeof state->uri);
    state->uri_set = true;
    return 0;
}

int device_get_uri(const moze_io_device *state, char *buffer, int size, int *length) {
    if (!state) return -308;
    const char *text = state->uri_set ? state->uri : "";
    const int n = static_cast<int>(std::strlen(text));
    if (!buffer || size < n + 1) return -2;
    std::memcpy(buffer, text, static_cast<size_t>(n) + 1);
    if (length) *length = n;
    return 0;
}

int lpt_create(moze_io_backend **out) {
    moze_io_backend *backend = new (std::nothrow) moze_io_backend{};
    if (!backend) return -2;
    LptState *state = new (std::nothrow) LptState{};
    if (!state) {
        delete backend;
        return -2;
    }
    DevInit(&state->device, kDevicePath);
    state->device.overlapped = false;
    state->reading_allowed = 1;
    *backend = moze_io_backend{state,         lpt_set_uri, lpt_get_uri,   lpt_open,     lpt_close,
                               lpt_kill,      lpt_flush,   lpt_set_timeout, lpt_get_timeout, lpt_write,
                               lpt_read,      lpt_readexist, lpt_control};
    *out = backend;
    return 0;
}

int lpt_destroy(moze_io_backend *backend) {
    if (!backend) return 0;
    delete static_cast<LptState *>(backend->state);
    delete backend;
    return 0;
}

}  // namespace moze
