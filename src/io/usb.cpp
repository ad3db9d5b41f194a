// The USB backend: finds the printer among the present USB interfaces (by
// the hardware-ID list, the special ID or the system's printing service),
// then moves data over it. An interface path that is a device file (every
// one on Windows) goes through the device-file layer in its cancelable
// mode; one that the platform reaches through a USB library (libusb on
// Linux) goes through the same layer with a step of its own: bulk
// transfers on a claimed interface, under the same chunk, budget,
// read-limit and kill rules.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "io/backend.h"
#include "io/backends.h"
#include "io/device.h"
#include "io/port_state.h"
#include "io/io_module.h"
#include "io/transfer.h"
#include "io/usb_devices.h"
#include "io/usb_select.h"
#include "mozelabel/moze_io_uri.h"
#include "os/os.h"

namespace moze {

// Cancelable requests on the device file, or the link's own step while
// open through the USB library. A small read asks for a whole packet, so
// that the device does not overrun the request.
const DeviceMethod kUsbMethod = {
    true, false, file_sync_write, nullptr, file_sync_read, file_apply_timeouts, kReadInRequests, 255, 64};

namespace {

constexpr int kMaxPathLength = 254;

UsbState *usb(void *state) { return static_cast<UsbState *>(state); }
moze_io_device *dev(void *state) { return &usb(state)->device; }

int usb_set_uri(void *state, const char *uri) {
    UsbState *s = usb(state);
    if (!s) return MOZE_ERR_IO_HANDLE;
    if (!uri) return MOZE_ERR_IO_SETTING;
    moze_io_uri parsed;
    const int result = moze_io_uri_from_str(&parsed, uri);
    if (result != 0) return result;
    s->any_device = true;
    s->location[0] = '\0';
    s->portnum[0] = '\0';
    const char *location = moze_io_uri_get_option(&parsed, "location");
    const char *portnum = moze_io_uri_get_option(&parsed, "portnum");
    if (location || portnum) {
        s->any_device = false;
        const char *value = location ? location : portnum;
        if (std::strlen(value) > MOZE_URI_SIZE - 1) return MOZE_ERR_IO_SETTING;
        std::strcpy(location ? s->location : s->portnum, value);
    }
    return keep_uri(parsed, s->device.uri, &s->device.uri_set);
}

// Unlike the other backends, the whole buffer is cleared first.
int usb_get_uri(void *state, char *buffer, int size, int *length) {
    if (buffer && size > 0) std::memset(buffer, 0, static_cast<std::size_t>(size));
    return device_get_uri(dev(state), buffer, size, length);
}

// One bulk transfer on the claimed interface. A kill cancels it through the
// link (usb_kill); a transfer cut off by its wait is late.
int link_step(moze_io_device *device, void *context, bool writing, unsigned char *data, int length,
              std::uint32_t wait_ms, int *moved, bool *late) {
    bool cancelled = false;
    const int result = os::usb_link_transfer(static_cast<os::UsbLink *>(context), writing, data, length,
                                             std::min<std::uint32_t>(wait_ms, 0x7FFFFFFF), moved, &cancelled);
    *late = cancelled && !DevIsKilled(device);
    return result;
}

// Chooses the device and stores its path. A failed search leaves the path.
int search(UsbState *s) {
    os::set_last_error(0);
    s->special = false;
    os::UsbEnumeration found;
    const int result = usb_enumerate_devices(&found);
    if (result != 0) return result;
    const UsbChoice choice = usb_search(found.devices, s->any_device, s->location);
    if (choice.index < 0) return MOZE_ERR_USB_NOT_FOUND;
    const os::UsbDeviceRecord &device = found.devices[static_cast<std::size_t>(choice.index)];
    // The device path holds at most 254 characters.
    const std::size_t length = std::min<std::size_t>(std::strlen(device.path), kMaxPathLength);
    std::memset(s->device.device_path, 0, sizeof s->device.device_path);
    std::memcpy(s->device.device_path, device.path, length);
    s->special = choice.special;
    return 0;
}

int usb_open(void *state) {
    UsbState *s = usb(state);
    if (!s || !s->device.uri_set) return MOZE_ERR_IO_SETTING;
    // As for device files: a second open keeps the open device.
    if (s->device.opened) return MOZE_ERR_ALREADY_OPEN;
    const int found = search(s);
    if (found != 0) return found;
    if (!os::usb_path_is_link(s->device.device_path)) return DEV_OPEN(&s->device);
    os::UsbLink *link = nullptr;
    const int result = os::usb_link_open(s->device.device_path, &link);
    if (result != 0) return result;
    io_lock();
    s->link = link;
    // The device-file layer's transfers go through the link from now on.
    s->link_step = TransferStep{link_step, link, false};
    s->device.own_step = &s->link_step;
    // A port killed before this open stays killed for the new link too.
    if (s->device.killed) os::usb_link_cancel(link);
    io_unlock();
    s->device.opened = true;
    return 0;
}

int usb_close(void *state) {
    UsbState *s = usb(state);
    if (s && s->link) {
        io_lock();
        os::UsbLink *link = s->link;
        s->link = nullptr;
        s->device.own_step = nullptr;
        io_unlock();
        os::usb_link_close(link);
        s->device.opened = false;
        return 0;
    }
    return DEV_CLOSE(dev(state));
}

int usb_kill(void *state) {
    const int result = DevKill(dev(state));
    if (result != 0) return result;
    // The link is set and cleared under the same lock.
    io_lock();
    if (usb(state)->link) os::usb_link_cancel(usb(state)->link);
    io_unlock();
    return 0;
}

// Reads from the special device can be switched off (control id 6).
bool gated(const UsbState *s) { return s && s->special && s->read_enabled == 0; }

int usb_read(void *state, unsigned char *buffer, int offset, int count, int *read) {
    if (gated(usb(state))) return MOZE_ERR_NOT_IMPLEMENTED;
    return DevRead(dev(state), buffer, offset, count, read);
}

int usb_readexist(void *state, unsigned char *buffer, int offset, int length, int *read) {
    if (gated(usb(state))) return MOZE_ERR_NOT_IMPLEMENTED;
    return DevReadExist(dev(state), buffer, offset, length, read);
}

int usb_control(void *state, int id, int /*value*/, const unsigned char *in, int in_length, unsigned char *out,
                int out_size, int *out_length) {
    UsbState *s = usb(state);
    if (!s) return MOZE_ERR_IO_HANDLE;
    switch (id) {
        case MOZE_USB_GET_SPECIAL:
            return control_get_flag(static_cast<unsigned char>(s->special), out, out_size, out_length);
        case MOZE_USB_GET_READ: return control_get_flag(s->read_enabled, out, out_size, out_length);
        case MOZE_USB_SET_READ: return control_set_flag(&s->read_enabled, in, in_length);
        default: return MOZE_ERR_NOT_IMPLEMENTED;
    }
}

void usb_init(UsbState *state) {
    DevInit(&state->device, &kUsbMethod);
    state->special = false;
    state->any_device = true;
    state->read_enabled = 1;
    state->link = nullptr;
}

void usb_release(UsbState *state) {
    if (state->link) os::usb_link_close(state->link);
}

}  // namespace

int usb_create(moze_io_backend **out) {
    moze_io_backend slots = device_slots();
    slots.set_uri = usb_set_uri;
    slots.get_uri = usb_get_uri;
    slots.open = usb_open;
    slots.close = usb_close;
    slots.kill = usb_kill;
    slots.read = usb_read;
    slots.readexist = usb_readexist;
    slots.control = usb_control;
    return create_backend(out, slots, usb_init);
}

int usb_destroy(moze_io_backend *backend) { return destroy_backend<UsbState>(backend, usb_release); }

}  // namespace moze
