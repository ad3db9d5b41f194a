// The USB backend: finds the printer among the present USB interfaces (by
// the hardware-ID list, the special ID or the system's printing service),
// then moves data over it. An interface path that is a device file (every
// one on Windows) goes through the device-file layer in its cancelable
// mode; one that the platform reaches through a USB library (libusb on
// Linux) goes through a claimed interface's bulk endpoints, under the same
// chunk, budget, read-limit and kill rules.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "io/backend.h"
#include "io/backends.h"
#include "io/device.h"
#include "io/usb_devices.h"
#include "io/usb_select.h"
#include "mozelabel/moze_io_uri.h"
#include "os/os.h"

namespace moze {
namespace {

constexpr int kFieldSize = 256;
constexpr int kMaxPathLength = 254;
constexpr int kSmallRead = 255;
constexpr int kSmallReadExist = 64;
constexpr int kReadAttempts = 5;
constexpr int kReadExistWaitMs = 100;

struct UsbState {
    moze_io_device device;
    bool special;                  // the last open chose the special device
    bool any_device;               // neither "location" nor "portnum" given
    char location[kFieldSize];
    char portnum[kFieldSize];      // kept; it selects nothing
    unsigned char read_enabled;    // gate for reads from the special device
    os::UsbLink *link;             // while open through the USB library
};

UsbState *usb(void *state) { return static_cast<UsbState *>(state); }
moze_io_device *dev(void *state) { return &usb(state)->device; }

// A buffer, count or offset that would reach outside the caller's buffer.
bool bad_range(const unsigned char *buffer, int offset, int count) {
    return offset < 0 || count < 0 || (!buffer && (count > 0 || offset > 0));
}

int usb_set_uri(void *state, const char *uri) {
    UsbState *s = usb(state);
    if (!s) return -308;
    if (!uri) return -301;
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
        if (std::strlen(value) > kFieldSize - 1) return -301;
        std::strcpy(location ? s->location : s->portnum, value);
    }
    return keep_uri(parsed, s->device.uri, &s->device.uri_set);
}

// Unlike the other backends, the whole buffer is cleared first.
int usb_get_uri(void *state, char *buffer, int size, int *length) {
    if (buffer && size > 0) std::memset(buffer, 0, static_cast<std::size_t>(size));
    return device_get_uri(dev(state), buffer, size, length);
}

// Chooses the device and stores its path. A failed search leaves the path.
int search(UsbState *s) {
    os::set_last_error(0);
    s->special = false;
    os::UsbEnumeration found;
    const int result = usb_enumerate_devices(&found);
    if (result != 0) return result;
    const UsbChoice choice = usb_search(found.devices, s->any_device, s->location);
    if (choice.index < 0) return -372;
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
    if (!s || !s->device.uri_set) return -301;
    // As for device files: a second open keeps the open device.
    if (s->device.opened) return -310;
    const int found = search(s);
    if (found != 0) return found;
    if (!os::usb_path_is_link(s->device.device_path)) return DEV_OPEN(&s->device);
    const int result = os::usb_link_open(s->device.device_path, &s->link);
    if (result != 0) return result;
    s->device.opened = true;
    return 0;
}

int usb_close(void *state) {
    UsbState *s = usb(state);
    if (s && s->link) {
        os::usb_link_close(s->link);
        s->link = nullptr;
        s->device.opened = false;
        return 0;
    }
    return DEV_CLOSE(dev(state));
}

int usb_kill(void *state) {
    const int result = DevKill(dev(state));
    if (result == 0 && usb(state)->link) os::usb_link_cancel(usb(state)->link);
    return result;
}

std::int64_t budget(int count, int multiplier, int constant) {
    return static_cast<std::int64_t>(count) * multiplier + constant;
}

std::uint32_t wait_ms(std::int64_t ms) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 0, 0x7FFFFFFF));
}

// Chunked bulk OUT under the device-file layer's budgets: each chunk has
// chunk x multiplier + constant, the call count x multiplier + constant; a
// request that outlives its chunk's budget is cancelled (-322). A kill ends
// the write with 0 and the bytes written so far.
int link_write(UsbState *s, const unsigned char *buffer, int offset, int count, int *written) {
    moze_io_device *d = &s->device;
    const unsigned char *position = buffer + offset;
    int remaining = count;
    int total = 0;
    int result = 0;
    const std::int64_t total_budget = budget(count, d->timeouts.write_multiplier, d->timeouts.write_constant);
    std::int64_t total_elapsed = 0;
    while (!DevIsKilled(d) && remaining > 0) {
        const int chunk = std::min(d->send_chunk > 0 ? d->send_chunk : remaining, remaining);
        const std::int64_t chunk_budget = budget(chunk, d->timeouts.write_multiplier, d->timeouts.write_constant);
        std::int64_t chunk_elapsed = 0;
        int left = chunk;
        for (;;) {
            if (DevIsKilled(d)) break;
            const std::uint32_t tick = os::tick_ms();
            int moved = 0;
            bool cancelled = false;
            result = os::usb_link_transfer(s->link, true, const_cast<unsigned char *>(position), left,
                                           wait_ms(chunk_budget - chunk_elapsed), &moved, &cancelled);
            if (result == 0 && cancelled) result = DevIsKilled(d) ? 0 : -322;
            total += moved;
            position += moved;
            remaining -= moved;
            left -= moved;
            if (left == 0 || result != 0 || DevIsKilled(d)) break;
            const std::uint32_t delta = os::tick_ms() - tick;
            chunk_elapsed += delta;
            total_elapsed += delta;
            if (chunk_elapsed > chunk_budget || total_elapsed > total_budget) {
                result = -322;
                break;
            }
        }
        if (total >= count) {
            result = 0;
            break;
        }
        if (result != 0) break;
    }
    *written = total;
    return result;
}

// Stores what came into a call's own buffer for the caller: all of it when
// it fits, else the newest room bytes. Returns the bytes stored.
int store(unsigned char *to, int room, const unsigned char *from, int received) {
    const int n = std::min(received, room);
    if (n > 0) std::memcpy(to, from + (received - n), static_cast<std::size_t>(n));
    return n;
}

// Bulk IN under the read limits: a total of count x multiplier + constant,
// then the read interval once data has come, at most five requests, short
// pauses while nothing comes. A small read asks for a whole 255 bytes.
int link_read(UsbState *s, unsigned char *buffer, int offset, int count, int *read) {
    moze_io_device *d = &s->device;
    unsigned char *position = buffer + offset;
    unsigned char own[kSmallRead] = {};
    const bool small = count < kSmallRead;
    unsigned char *target = small ? own : position;
    int request = small ? kSmallRead : count;
    const std::int64_t limit = budget(count, d->timeouts.read_multiplier, d->timeouts.read_constant);
    const std::int64_t interval = d->timeouts.read_interval;
    std::int64_t wait = limit;
    std::int64_t elapsed = 0;
    bool first = true;
    int attempts = 0;
    int received = 0;
    int result = 0;
    std::uint32_t tick = os::tick_ms();
    while (!DevIsKilled(d) && attempts < kReadAttempts) {
        ++attempts;
        int n = 0;
        bool cancelled = false;
        result = os::usb_link_transfer(s->link, false, target + received, request, wait_ms(wait), &n, &cancelled);
        if (result != 0) break;
        if (n > 0) {
            received += n;
            request -= n;
        }
        if (received >= count || request <= 0) {
            result = 0;
            break;
        }
        const std::uint32_t now = os::tick_ms();
        const std::int64_t delta = static_cast<std::uint32_t>(now - tick);
        tick = now;
        wait = delta + 10 > wait ? 0 : wait - delta;
        elapsed += delta;
        if ((n == 0 && wait == 0) || elapsed > limit || (!first && delta > interval)) {
            result = -332;
            break;
        }
        if (delta < 100 && n == 0 && first && attempts < kReadAttempts) {
            os::sleep_ms(static_cast<std::uint32_t>(std::min<std::int64_t>(wait / (kReadAttempts - attempts), 100)));
        }
        if (n > 0 && first) {
            first = false;
            wait = interval;
        }
    }
    if (result == 0 && attempts >= kReadAttempts && received < count) result = -332;
    *read = small ? store(position, count, own, received) : received;
    return result;
}

// What has arrived within 100 ms, at most room bytes (a 64-byte request
// when the room is smaller).
int link_readexist(UsbState *s, unsigned char *buffer, int offset, int room, int *read) {
    unsigned char *position = buffer + offset;
    unsigned char own[kSmallReadExist] = {};
    const bool small = room < kSmallReadExist;
    int n = 0;
    bool cancelled = false;
    const int result = os::usb_link_transfer(s->link, false, small ? own : position, small ? kSmallReadExist : room,
                                             kReadExistWaitMs, &n, &cancelled);
    *read = small ? store(position, room, own, n) : n;
    return result;
}

int usb_write(void *state, const unsigned char *buffer, int offset, int count, int *written) {
    UsbState *s = usb(state);
    if (!s || !s->link) return DevWrite(dev(state), buffer, offset, count, written);
    const int checked = device_check(&s->device);
    if (checked != 0) return checked;
    if (bad_range(buffer, offset, count)) return -1;
    int total = 0;
    const int result = link_write(s, buffer, offset, count, &total);
    if (written) *written = total;
    return result;
}

bool gated(const UsbState *s) { return s && s->special && s->read_enabled == 0; }

int usb_read(void *state, unsigned char *buffer, int offset, int count, int *read) {
    UsbState *s = usb(state);
    if (gated(s)) return -7;
    if (!s || !s->link) return DevRead(dev(state), buffer, offset, count, read);
    const int checked = device_check(&s->device);
    if (checked != 0) return checked;
    if (bad_range(buffer, offset, count)) return -1;
    int total = 0;
    const int result = link_read(s, buffer, offset, count, &total);
    if (read) *read = total;
    return result;
}

int usb_readexist(void *state, unsigned char *buffer, int offset, int length, int *read) {
    UsbState *s = usb(state);
    if (gated(s)) return -7;
    if (!s || !s->link) return DevReadExist(dev(state), buffer, offset, length, read);
    const int checked = device_check(&s->device);
    if (checked != 0) return checked;
    if (bad_range(buffer, offset, length) || offset > length) return -1;
    int total = 0;
    const int result = link_readexist(s, buffer, offset, length - offset, &total);
    if (read) *read = total;
    return result;
}

constexpr int kControlGetSpecial = 5;
constexpr int kControlSetReadEnabled = 6;
constexpr int kControlGetReadEnabled = 7;

int usb_control(void *state, int id, int /*value*/, const unsigned char *in, int in_length, unsigned char *out,
                int out_size, int *out_length) {
    UsbState *s = usb(state);
    if (!s) return -308;
    switch (id) {
        case kControlGetSpecial:
        case kControlGetReadEnabled:
            if (!out || out_size <= 0) return -2;
            out[0] = id == kControlGetSpecial ? static_cast<unsigned char>(s->special) : s->read_enabled;
            if (out_length) *out_length = 1;
            return 0;
        case kControlSetReadEnabled:
            if (!in || in_length <= 0) return -1;
            s->read_enabled = in[0];
            return 0;
        default:
            return -7;
    }
}

void usb_init(UsbState *state) {
    DevInit(&state->device, kDeviceUsb);
    state->device.overlapped = true;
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
    slots.write = usb_write;
    slots.read = usb_read;
    slots.readexist = usb_readexist;
    slots.control = usb_control;
    return create_backend(out, slots, usb_init);
}

int usb_destroy(moze_io_backend *backend) { return destroy_backend<UsbState>(backend, usb_release); }

}  // namespace moze
