// The device-file layer: open, close, kill, timeouts, and chunked writes
// and reads under time budgets, synchronous or with cancelable requests.
#include "io/device.h"

#include <algorithm>
#include <cstring>

#include "io/deadline.h"
#include "io/io_module.h"
#include "os/os.h"

namespace {

constexpr int kDefaultSendChunk = 4096;
// A synchronous request on a POSIX file waits at most this long, so that the
// write loop looks at the kill flag and its budgets between requests even
// when the far end has stopped reading. Windows blocks as the handle's own
// timeouts allow.
constexpr std::uint32_t kSyncWriteSliceMs = 50;
// The call's own read buffers: a small read on a USB port asks for a whole
// packet, so that the device does not overrun the request.
constexpr int kSmallReadBuffer = 255;
constexpr int kSmallReadExistBuffer = 64;
constexpr int kReadAttempts = 5;
constexpr int kReadExistWaitMs = 100;

moze::DeviceCalls g_calls = {moze::os::file_write, moze::os::file_read, moze::os::file_request_write,
                             moze::os::file_request_read};

bool is_serial(const moze_io_device *state) { return state->kind == kDeviceSerial; }

// Makes req the request a kill may cancel. False when the port is already
// killed: the request must not be issued then.
bool register_request(moze_io_device *state, moze::os::FileRequest *req) {
    moze::io_lock();
    const bool go = !state->killed;
    if (go) state->active_request = req;
    moze::io_unlock();
    return go;
}

void unregister_request(moze_io_device *state) {
    moze::io_lock();
    state->active_request = nullptr;
    moze::io_unlock();
}

// Synchronous transfers. A serial line's own timeouts bound them.
int sync_write(moze_io_device *state, const unsigned char *data, int count, std::uint32_t *moved,
               std::uint32_t wait_ms) {
    const auto n = static_cast<std::uint32_t>(count);
    if (is_serial(state)) return moze::os::serial_write(state->handle, data, n, moved);
    return g_calls.file_write(state->handle, data, n, moved, std::min(wait_ms, kSyncWriteSliceMs));
}

int sync_read(moze_io_device *state, unsigned char *data, int count, std::uint32_t *moved) {
    const auto n = static_cast<std::uint32_t>(count);
    if (is_serial(state)) return moze::os::serial_read(state->handle, data, n, moved);
    return g_calls.file_read(state->handle, data, n, moved);
}

// Copies what came into the call's own buffer to the caller's room: all of
// it when it fits, else the newest room bytes. Returns the bytes stored.
int deliver(const unsigned char *own, int received, unsigned char *position, int room) {
    if (received <= room) {
        std::memcpy(position, own, static_cast<size_t>(received));
        return received;
    }
    std::memcpy(position, own + (received - room), static_cast<size_t>(room));
    return room;
}

}  // namespace

moze::DeviceCalls &moze::device_calls() { return g_calls; }

// Negative values reach the handle as the unsigned values they stand for
// (-1 is MAXDWORD).
moze::os::CommTimeouts moze::comm_timeouts(const moze_io_timeout &t) {
    moze::os::CommTimeouts c;
    c.read_interval = static_cast<std::uint32_t>(t.read_interval);
    c.read_multiplier = static_cast<std::uint32_t>(t.read_multiplier);
    c.read_constant = static_cast<std::uint32_t>(t.read_constant);
    c.write_multiplier = static_cast<std::uint32_t>(t.write_multiplier);
    c.write_constant = static_cast<std::uint32_t>(t.write_constant);
    return c;
}

void DevInit(moze_io_device *state, unsigned char kind) {
    if (!state) return;
    *state = moze_io_device{};
    state->uri_set = false;
    state->opened = false;
    state->killed = false;
    state->timeouts = moze_io_timeout{10, 5, 2000, 10, 2000, 2000};
    state->send_chunk = kDefaultSendChunk;
    state->handle = moze::os::kNoFile;
    state->kind = kind;
    state->overlapped = false;
    state->create = false;
    state->active_request = nullptr;
}

int moze::device_check(const moze_io_device *state) {
    if (!state) return -308;
    if (!state->uri_set) return -301;
    if (!state->opened) return -309;
    return 0;
}

int DEV_OPEN(moze_io_device *state) {
    if (!state || !state->uri_set) return -301;
    // A second open would lose the first handle.
    if (state->opened) return -310;
    moze::os::FileHandle handle = moze::os::kNoFile;
    const int error = state->create ? moze::os::file_create(state->device_path, &handle)
                                    : moze::os::file_open(state->device_path, state->overlapped, &handle);
    if (error != 0) return error;
    state->handle = handle;
    state->opened = true;
    return 0;
}

int DEV_CLOSE(moze_io_device *state) {
    if (!state) return 0;
    if (state->handle != moze::os::kNoFile) {
        if (is_serial(state)) moze::os::serial_forget(state->handle);
        moze::os::file_close(state->handle);
        state->handle = moze::os::kNoFile;
    }
    state->opened = false;
    return 0;
}

int DevKill(moze_io_device *state) {
    const int check = moze::device_check(state);
    if (check != 0) return check;
    moze::io_lock();
    state->killed = true;
    if (state->active_request) moze::os::file_request_cancel(state->handle, state->active_request);
    moze::io_unlock();
    return 0;
}

int DevFlush(moze_io_device *state) { return moze::device_check(state); }

int DevSetTimeout(moze_io_device *state, moze_io_timeout timeouts) {
    if (!state) return 0;
    state->timeouts = timeouts;
    if (state->opened) {
        // Handles that take no timeouts refuse them, which is no failure
        // here.
        const moze::os::CommTimeouts t = moze::comm_timeouts(timeouts);
        if (is_serial(state)) {
            moze::os::serial_set_timeouts(state->handle, t);
        } else {
            moze::os::file_set_timeouts(state->handle, t);
        }
    }
    return 0;
}

int DevGetTimeout(moze_io_device *state, moze_io_timeout *timeouts) {
    if (state && timeouts) *timeouts = state->timeouts;
    return 0;
}

bool DevIsKilled(moze_io_device *state) {
    if (!state) return false;
    moze::io_lock();
    const bool killed = state->killed;
    moze::io_unlock();
    return killed;
}

namespace {

// The shared part of both cancelable transfers: issue, wait, cancel on
// time-out and wait for the cancel. *moved is what the request moved.
template <typename Issue>
int cancelable(moze::os::FileHandle handle, moze::os::FileRequest *request, int timeout_ms, bool *cancelled,
               std::uint32_t *moved, Issue issue) {
    *cancelled = false;
    *moved = 0;
    bool pending = false;
    const int error = issue(&pending, moved);
    if (error != 0) return error;
    if (!pending) return 0;
    bool timed_out = false;
    const std::uint32_t wait = timeout_ms > 0 ? static_cast<std::uint32_t>(timeout_ms) : 0;
    int result = moze::os::file_request_wait(request, wait, &timed_out);
    if (result != 0 || timed_out) {
        // The buffer stays the request's until the cancel has completed.
        moze::os::file_request_cancel(handle, request);
        if (timed_out) *cancelled = true;
        const int after = moze::os::file_request_wait(request, moze::os::kWaitForever, &timed_out);
        if (result == 0) result = after;
    }
    *moved = moze::os::file_request_moved(request);
    return result;
}

}  // namespace

int DoCancelableWrite(moze::os::FileHandle handle, const unsigned char *data, int length, int *written,
                      moze::os::FileRequest *request, int timeout_ms, bool *cancelled) {
    std::uint32_t moved = 0;
    bool was_cancelled = false;
    if (written) *written = 0;
    const int result =
        cancelable(handle, request, timeout_ms, &was_cancelled, &moved, [&](bool *pending, std::uint32_t *at_once) {
            return g_calls.request_write(handle, request, data, static_cast<std::uint32_t>(length), at_once,
                                         pending);
        });
    if (cancelled) *cancelled = was_cancelled;
    if (written) *written = static_cast<int>(moved);
    return result;
}

int DoCancelableRead(moze::os::FileHandle handle, unsigned char *data, int length, int *read,
                     moze::os::FileRequest *request, int timeout_ms, bool *cancelled) {
    std::uint32_t moved = 0;
    bool was_cancelled = false;
    const int result =
        cancelable(handle, request, timeout_ms, &was_cancelled, &moved, [&](bool *pending, std::uint32_t *at_once) {
            return g_calls.request_read(handle, request, data, static_cast<std::uint32_t>(length), at_once,
                                        pending);
        });
    if (cancelled) *cancelled = was_cancelled;
    // A cancelled read reports no bytes.
    if (read && !was_cancelled) *read = static_cast<int>(moved);
    return result;
}

int DevWrite(moze_io_device *state, const unsigned char *buffer, int offset, int count, int *written) {
    moze::os::set_last_error(0);
    const int check = moze::device_check(state);
    if (check != 0) return check;
    if (offset < 0 || count < 0 || (!buffer && count > 0)) return -1;

    const unsigned char *position = count > 0 ? buffer + offset : nullptr;
    const moze_io_timeout &t = state->timeouts;
    const int send_chunk = state->send_chunk > 0 ? state->send_chunk : kDefaultSendChunk;
    int remaining = count;
    int total = 0;
    int result = 0;
    const moze::Deadline whole(moze::transfer_budget(count, t.write_multiplier, t.write_constant));

    while (!DevIsKilled(state) && remaining > 0) {
        const int chunk = std::min(send_chunk, remaining);
        const moze::Deadline part(moze::transfer_budget(chunk, t.write_multiplier, t.write_constant));
        int left = chunk;
        for (;;) {
            if (DevIsKilled(state)) break;
            int moved = 0;
            if (!state->overlapped) {
                std::uint32_t n = 0;
                const std::uint32_t now = moze::os::tick_ms();
                result = sync_write(state, position, left, &n,
                                    std::min(part.remaining_ms(now), whole.remaining_ms(now)));
                moved = static_cast<int>(n);
            } else {
                moze::os::FileRequest *request = nullptr;
                const int made = moze::os::file_request_create(&request);
                if (made != 0) {
                    result = made;
                    break;
                }
                if (!register_request(state, request)) {
                    moze::os::file_request_destroy(request);
                    break;
                }
                bool cancelled = false;
                const int timeout = static_cast<int>(part.remaining_ms());
                result = DoCancelableWrite(state->handle, position, left, &moved, request, timeout, &cancelled);
                unregister_request(state);
                moze::os::file_request_destroy(request);
                if (result == 0 && cancelled) result = -322;
            }
            total += moved;
            position += moved;
            remaining -= moved;
            left -= moved;
            if (left == 0) break;
            if (result != 0) break;
            const std::uint32_t now = moze::os::tick_ms();
            if (part.expired(now) || whole.expired(now)) {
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
    if (written) *written = total;
    return result;
}

namespace {

// Overlapped reads: a few attempts, the first under the total limit, later
// ones under the read interval once data has come.
int read_overlapped(moze_io_device *state, unsigned char *position, int count, int *out) {
    const moze_io_timeout &t = state->timeouts;
    const std::uint32_t total_limit = moze::transfer_budget(count, t.read_multiplier, t.read_constant);
    const std::uint32_t interval = t.read_interval > 0 ? static_cast<std::uint32_t>(t.read_interval) : 0;

    const bool small = state->kind == kDeviceUsb && count < kSmallReadBuffer;
    unsigned char own[kSmallReadBuffer] = {};
    unsigned char *target = small ? own : position;
    int request_size = small ? kSmallReadBuffer : count;

    moze::os::FileRequest *request = nullptr;
    const int made = moze::os::file_request_create(&request);
    if (made != 0) return made;

    int received = 0;
    int result = 0;
    std::uint32_t wait = total_limit;
    bool first = true;
    std::uint32_t elapsed = 0;
    int attempts = 0;
    std::uint32_t tick = moze::os::tick_ms();
    while (!DevIsKilled(state) && attempts < kReadAttempts) {
        ++attempts;
        int n = 0;
        moze::os::file_request_reset(request);
        if (!register_request(state, request)) break;
        bool cancelled = false;
        const int error = DoCancelableRead(state->handle, target + received, request_size, &n, request,
                                           static_cast<int>(wait), &cancelled);
        unregister_request(state);
        if (error != 0) {
            result = error;
            break;
        }
        if (n > 0) {
            received += n;
            request_size -= n;
        }
        if (received >= count) {
            result = 0;
            break;
        }
        const std::uint32_t now = moze::os::tick_ms();
        const std::uint32_t delta = now - tick;
        tick = now;
        wait = (static_cast<std::uint64_t>(delta) + 10 > wait) ? 0 : wait - delta;
        elapsed += delta;
        if ((n == 0 && wait == 0) || elapsed > total_limit || (!first && delta > interval)) {
            result = -332;
            break;
        }
        if (delta < 100 && n == 0 && first && attempts < kReadAttempts) {
            const std::uint32_t pause = wait / static_cast<std::uint32_t>(kReadAttempts - attempts);
            moze::os::sleep_ms(std::min<std::uint32_t>(pause, 100));
        }
        if (n > 0 && first) {
            first = false;
            wait = interval;
        }
    }
    moze::os::file_request_destroy(request);
    if (attempts >= kReadAttempts && received < count && result == 0) result = -332;
    *out = small ? deliver(own, received, position, count) : received;
    return result;
}

// Device path: one byte at a time, polling with a few short pauses until the
// total limit passes.
int read_polling(moze_io_device *state, unsigned char *position, int count, int *out) {
    const moze_io_timeout &t = state->timeouts;
    const std::uint32_t total_limit = moze::transfer_budget(count, t.read_multiplier, t.read_constant);
    const std::uint32_t pause = std::min<std::uint32_t>(std::max<std::uint32_t>(total_limit, 10), 100);
    int received = 0;
    int result = 0;
    std::uint32_t elapsed = 0;
    int pauses = 0;
    std::uint32_t tick = moze::os::tick_ms();
    for (;;) {
        std::uint32_t got = 0;
        const int error = sync_read(state, position, 1, &got);
        received += static_cast<int>(got);
        if (received >= count) {
            result = 0;
            break;
        }
        // Only a byte that came moves the position: a late byte lands right
        // after the last one, inside the caller's buffer.
        position += got;
        if (error != 0 && !moze::os::file_error_is_no_data(error)) {
            result = error;
            break;
        }
        const std::uint32_t now = moze::os::tick_ms();
        const std::uint32_t delta = now - tick;
        tick = now;
        elapsed += delta;
        if (elapsed > total_limit) {
            result = -332;
            break;
        }
        if (delta < 100 && got == 0 && pauses < kReadAttempts) {
            moze::os::sleep_ms(pause);
            ++pauses;
        }
    }
    *out = received;
    return result;
}

}  // namespace

int DevRead(moze_io_device *state, unsigned char *buffer, int offset, int count, int *read) {
    const int check = moze::device_check(state);
    if (check != 0) return check;
    if (offset < 0 || count < 0 || (!buffer && count > 0)) return -1;
    moze::os::set_last_error(0);
    int received = 0;
    int result = 0;
    if (count > 0) {
        unsigned char *position = buffer + offset;
        if (state->overlapped) {
            result = read_overlapped(state, position, count, &received);
        } else if (state->kind == kDevicePath) {
            result = read_polling(state, position, count, &received);
        } else {
            std::uint32_t got = 0;
            result = sync_read(state, position, count, &got);
            received = static_cast<int>(got);
        }
    }
    if (read) *read = received;
    return result;
}

int DevReadExist(moze_io_device *state, unsigned char *buffer, int offset, int length, int *read) {
    moze::os::set_last_error(0);
    const int check = moze::device_check(state);
    if (check != 0) return check;
    if (offset < 0 || length < 0 || offset > length || (!buffer && length > 0)) return -1;
    const int room = length - offset;
    int received = 0;
    int result = 0;
    if (room > 0) {
        unsigned char *position = buffer + offset;
        if (state->overlapped) {
            const bool small = state->kind == kDeviceUsb && room < kSmallReadExistBuffer;
            unsigned char own[kSmallReadExistBuffer] = {};
            moze::os::FileRequest *request = nullptr;
            result = moze::os::file_request_create(&request);
            if (result == 0) {
                if (register_request(state, request)) {
                    int n = 0;
                    bool cancelled = false;
                    result = DoCancelableRead(state->handle, small ? own : position,
                                              small ? kSmallReadExistBuffer : room, &n, request, kReadExistWaitMs,
                                              &cancelled);
                    unregister_request(state);
                    received = small ? deliver(own, n, position, room) : n;
                }
                moze::os::file_request_destroy(request);
            }
        } else if (state->kind == kDevicePath) {
            for (int i = 0; i < room; ++i) {
                std::uint32_t got = 0;
                const int error = sync_read(state, position, 1, &got);
                if (error != 0) {
                    result = moze::os::file_error_is_no_data(error) ? 0 : error;
                    break;
                }
                if (got == 0 && received == 0) break;
                received += static_cast<int>(got);
                position += got;
            }
        } else {
            std::uint32_t got = 0;
            result = sync_read(state, position, room, &got);
            received = static_cast<int>(got);
        }
    }
    if (read) *read = received;
    return result;
}
