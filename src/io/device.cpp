// The device-file layer: open, close, kill, timeouts, and chunked writes
// and reads under time budgets, synchronous or with cancelable requests.
#include "io/device.h"

#include <algorithm>
#include <cstring>

#include "io/backend.h"
#include "io/deadline.h"
#include "io/io_module.h"
#include "io/transfer.h"
#include "mozelabel/moze_constants.h"
#include "os/os.h"

namespace {

constexpr std::uint32_t kReadExistWaitMs = 100;
constexpr int kReadPauses = 5;
constexpr std::uint32_t kQuickReturn = 100;
constexpr std::uint32_t kShortestPause = 10;
constexpr std::uint32_t kLongestPause = 100;
// A kill waits this long, at most, for a synchronous request to be in
// flight so that it can be cancelled.
constexpr int kCancelTries = 1000;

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

// The same for the thread of a synchronous request.
bool register_thread(moze_io_device *state, moze::os::ThreadRef thread) {
    moze::io_lock();
    const bool go = !state->killed;
    if (go) state->active_thread = thread;
    moze::io_unlock();
    return go;
}

void unregister_thread(moze_io_device *state) {
    moze::io_lock();
    state->active_thread = moze::os::kNoThread;
    moze::io_unlock();
}

// What a synchronous transfer call keeps for its requests.
struct SyncContext {
    moze::os::ThreadRef thread = moze::os::thread_ref_open();
    SyncContext() = default;
    ~SyncContext() { moze::os::thread_ref_close(thread); }
    SyncContext(const SyncContext &) = delete;
    SyncContext &operator=(const SyncContext &) = delete;
};

// One synchronous request. A serial line's own timeouts bound it; a POSIX
// file waits at most wait_ms. The stop flag or a cancel from the killing
// thread ends it early.
int sync_step(moze_io_device *state, void *context, bool writing, unsigned char *data, int length,
              std::uint32_t wait_ms, int *moved, bool *late) {
    *moved = 0;
    *late = false;
    auto *sync = static_cast<SyncContext *>(context);
    if (!register_thread(state, sync->thread)) return 0;
    const auto n = static_cast<std::uint32_t>(length);
    std::uint32_t got = 0;
    int result;
    if (is_serial(state)) {
        const moze::os::SerialKeep &keep = state->serial_keep;
        result = writing ? moze::os::serial_write(state->handle, keep, data, n, &got, &state->stop)
                         : moze::os::serial_read(state->handle, keep, data, n, &got, &state->stop);
    } else {
        result = writing ? g_calls.file_write(state->handle, data, n, &got, wait_ms, &state->stop)
                         : g_calls.file_read(state->handle, data, n, &got);
    }
    unregister_thread(state);
    *moved = static_cast<int>(got);
    return result;
}

// One cancelable request on the call's request record; late when it was
// cancelled because wait_ms passed.
int cancelable_step(moze_io_device *state, void *context, bool writing, unsigned char *data, int length,
                    std::uint32_t wait_ms, int *moved, bool *late) {
    *moved = 0;
    *late = false;
    auto *request = static_cast<moze::os::FileRequest *>(context);
    moze::os::file_request_reset(request);
    if (!register_request(state, request)) return 0;
    const int timeout = static_cast<int>(std::min<std::uint32_t>(wait_ms, 0x7FFFFFFF));
    const int result = writing ? DoCancelableWrite(state->handle, data, length, moved, request, timeout, late)
                               : DoCancelableRead(state->handle, data, length, moved, request, timeout, late);
    unregister_request(state);
    return result;
}

// The cancelable requests of one call share one record.
class RequestRecord {
public:
    RequestRecord() : error_(moze::os::file_request_create(&request_)) {
        if (moze::os::is_out_of_memory(error_)) error_ = MOZE_ERR_NO_MEMORY;
    }
    ~RequestRecord() {
        if (error_ == 0) moze::os::file_request_destroy(request_);
    }
    RequestRecord(const RequestRecord &) = delete;
    RequestRecord &operator=(const RequestRecord &) = delete;
    int error() const { return error_; }
    moze::os::FileRequest *get() const { return request_; }

private:
    moze::os::FileRequest *request_ = nullptr;
    int error_;
};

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
    state->timeouts = kDeviceTimeouts;
    state->send_chunk = kDeviceSendChunk;
    state->handle = moze::os::kNoFile;
    state->kind = kind;
    state->overlapped = false;
    state->create = false;
    state->active_request = nullptr;
    state->active_thread = moze::os::kNoThread;
    state->own_step = nullptr;
}

int moze::device_check(const moze_io_device *state) {
    if (!state) return MOZE_ERR_IO_HANDLE;
    if (!state->uri_set) return MOZE_ERR_IO_SETTING;
    if (!state->opened) return MOZE_ERR_NOT_OPEN;
    return 0;
}

int DEV_OPEN(moze_io_device *state) {
    if (!state || !state->uri_set) return MOZE_ERR_IO_SETTING;
    // A second open would lose the first handle.
    if (state->opened) return MOZE_ERR_ALREADY_OPEN;
    moze::os::FileHandle handle = moze::os::kNoFile;
    // A serial line is opened cancelable too, where the system knows the
    // difference: its requests stay synchronous to the layer above, but a
    // kill can cut them short.
    const int error = state->create ? moze::os::file_create(state->device_path, &handle)
                                    : moze::os::file_open(state->device_path, state->overlapped || is_serial(state),
                                                          &handle);
    if (error != 0) return error;
    state->handle = handle;
    state->opened = true;
    return 0;
}

int DEV_CLOSE(moze_io_device *state) {
    if (!state) return 0;
    if (state->handle != moze::os::kNoFile) {
        moze::os::file_close(state->handle);
        state->handle = moze::os::kNoFile;
        state->serial_keep = moze::os::SerialKeep{};
    }
    state->opened = false;
    return 0;
}

int DevKill(moze_io_device *state) {
    const int check = moze::device_check(state);
    if (check != 0) return check;
    moze::io_lock();
    state->killed = true;
    state->stop.raise();
    if (state->active_request) moze::os::file_request_cancel(state->handle, state->active_request);
    moze::io_unlock();
    // A synchronous request can be cancelled only once it is in flight: the
    // kill tries until it is, or until the thread has left it.
    for (int tries = 0; tries < kCancelTries; ++tries) {
        moze::io_lock();
        const moze::os::ThreadRef thread = state->active_thread;
        const bool done = thread == moze::os::kNoThread || moze::os::sync_transfer_cancel(thread);
        moze::io_unlock();
        if (done) break;
        moze::os::sleep_ms(1);
    }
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
            moze::os::serial_set_timeouts(state->handle, &state->serial_keep, t);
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

bool DevIsKilled(moze_io_device *state) { return state && moze::read_locked(state->killed); }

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
    if (moze::bad_transfer(buffer, offset, count)) return MOZE_ERR_PARAMETER;
    const unsigned char *position = count > 0 ? buffer + offset : nullptr;
    int total = 0;
    int result = 0;
    if (count > 0) {
        if (state->own_step) {
            result = moze::transfer_write(state, *state->own_step, position, count, &total);
        } else if (state->overlapped) {
            const RequestRecord request;
            result = request.error();
            if (result == 0) {
                result = moze::transfer_write(state, {cancelable_step, request.get(), false}, position, count, &total);
            }
        } else {
            SyncContext sync;
            result = moze::transfer_write(state, {sync_step, &sync, true}, position, count, &total);
        }
    }
    if (written) *written = total;
    return result;
}

namespace {

// Device path: one byte at a time, polling with a few short pauses until the
// total limit passes or the port is killed.
int read_polling(moze_io_device *state, unsigned char *position, int count, int *out) {
    const moze_io_timeout &t = state->timeouts;
    const std::uint32_t total_limit = moze::transfer_budget(count, t.read_multiplier, t.read_constant);
    const std::uint32_t pause = std::min(std::max(total_limit, kShortestPause), kLongestPause);
    SyncContext sync;
    int received = 0;
    int result = 0;
    std::uint32_t elapsed = 0;
    int pauses = 0;
    std::uint32_t tick = moze::os::tick_ms();
    for (;;) {
        int got = 0;
        bool late = false;
        const int error = sync_step(state, &sync, false, position, 1, 0, &got, &late);
        received += got;
        if (received >= count) {
            result = 0;
            break;
        }
        if (DevIsKilled(state)) break;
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
            result = MOZE_ERR_READ_TIMEOUT;
            break;
        }
        if (delta < kQuickReturn && got == 0 && pauses < kReadPauses) {
            moze::transfer_pause(state, pause);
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
    if (moze::bad_transfer(buffer, offset, count)) return MOZE_ERR_PARAMETER;
    moze::os::set_last_error(0);
    int received = 0;
    int result = 0;
    if (count > 0) {
        unsigned char *position = buffer + offset;
        if (state->own_step) {
            result = moze::transfer_read(state, *state->own_step, position, count, &received);
        } else if (state->overlapped) {
            const RequestRecord request;
            result = request.error();
            if (result == 0) {
                result = moze::transfer_read(state, {cancelable_step, request.get(), false}, position, count, &received);
            }
        } else if (state->kind == kDevicePath) {
            result = read_polling(state, position, count, &received);
        } else {
            SyncContext sync;
            bool late = false;
            result = sync_step(state, &sync, false, position, count, 0, &received, &late);
            if (DevIsKilled(state)) result = 0;
        }
    }
    if (read) *read = received;
    return result;
}

int DevReadExist(moze_io_device *state, unsigned char *buffer, int offset, int length, int *read) {
    moze::os::set_last_error(0);
    const int check = moze::device_check(state);
    if (check != 0) return check;
    if (moze::bad_room(buffer, offset, length)) return MOZE_ERR_PARAMETER;
    const int room = length - offset;
    int received = 0;
    int result = 0;
    if (room > 0) {
        unsigned char *position = buffer + offset;
        if (state->own_step) {
            result = moze::transfer_read_exist(state, *state->own_step, position, room, kReadExistWaitMs, &received);
        } else if (state->overlapped) {
            const RequestRecord request;
            result = request.error();
            if (result == 0) {
                result = moze::transfer_read_exist(state, {cancelable_step, request.get(), false}, position, room,
                                                   kReadExistWaitMs, &received);
            }
        } else {
            SyncContext sync;
            bool late = false;
            if (state->kind == kDevicePath) {
                for (int i = 0; i < room; ++i) {
                    int got = 0;
                    const int error = sync_step(state, &sync, false, position, 1, 0, &got, &late);
                    if (error != 0) {
                        result = moze::os::file_error_is_no_data(error) ? 0 : error;
                        break;
                    }
                    if (got == 0 && received == 0) break;
                    received += got;
                    position += got;
                }
            } else {
                result = sync_step(state, &sync, false, position, room, 0, &received, &late);
            }
            if (DevIsKilled(state)) result = 0;
        }
    }
    if (read) *read = received;
    return result;
}
