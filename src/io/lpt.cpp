// The device-path backend: the URI's device part is a path opened as it
// stands ("LPT1", "\\.\LPT2" or any file on Windows; /dev/usb/lp0, /dev/lp0,
// a FIFO or a file on Linux), moved over synchronously by the device-file
// layer, with a flag that lets reads reach the device or not.
#include "io/backend.h"
#include "io/backends.h"
#include "io/device.h"
#include "io/port_state.h"

namespace moze {
namespace {

LptState *lpt(void *state) { return static_cast<LptState *>(state); }

int lpt_read(void *state, unsigned char *buffer, int offset, int count, int *read) {
    if (!lpt(state)->reading_allowed) return MOZE_ERR_NOT_IMPLEMENTED;
    return DevRead(&lpt(state)->device, buffer, offset, count, read);
}

int lpt_readexist(void *state, unsigned char *buffer, int offset, int length, int *read) {
    if (!lpt(state)->reading_allowed) return MOZE_ERR_NOT_IMPLEMENTED;
    return DevReadExist(&lpt(state)->device, buffer, offset, length, read);
}

int lpt_control(void *state, int id, int /*value*/, const unsigned char *in, int in_length, unsigned char *out,
                int out_size, int *out_length) {
    switch (id) {
        case MOZE_LPT_SET_READ: return control_set_flag(&lpt(state)->reading_allowed, in, in_length);
        case MOZE_LPT_GET_READ: return control_get_flag(lpt(state)->reading_allowed, out, out_size, out_length);
        default: return MOZE_ERR_NOT_IMPLEMENTED;
    }
}

void lpt_init(LptState *state) {
    DevInit(&state->device, &kDeviceFileMethod);
    state->reading_allowed = 1;
}

}  // namespace

int lpt_create(moze_io_backend **out) {
    moze_io_backend slots = device_slots();
    slots.read = lpt_read;
    slots.readexist = lpt_readexist;
    slots.control = lpt_control;
    return create_backend(out, slots, lpt_init);
}

int lpt_destroy(moze_io_backend *backend) { return destroy_backend<LptState>(backend); }

}  // namespace moze
