// The device-file layer: open, close, kill, timeouts and the requests on
// the file; the transfers over them are in transfer.cpp.
#include "io/device.h"

#include <algorithm>
#include <cstring>

#include "io/backend.h"
#include "io/deadline.h"
#include "io/io_module.h"
#include "mozelabel/moze_constants.h"
#include "os/os.h"

namespace {

// A kill waits this long, at most, for a synchronous request to be in
// flight so that it can be cancelled.
constexpr int kCancelTries = 1000;

moze::DeviceCalls g_calls = {moze::os::file_write, moze::os::file_read, moze::os::file_request_write,
                             moze::os::file_request_read};

}  // namespace

moze::DeviceCalls &moze::device_calls() { return g_calls; }

int moze::file_sync_write(moze_io_device *state, const unsigned char *data, std::uint32_t length, std::uint32_t *moved,
                          std::uint32_t wait_ms) {
    return g_calls.file_write(state->handle, data, length, moved, wait_ms, &state->stop);
}

int moze::file_sync_read(moze_io_device *state, unsigned char *data, std::uint32_t length, std::uint32_t *moved) {
    return g_calls.file_read(state->handle, data, length, moved);
}

void moze::file_apply_timeouts(moze_io_device *state, const os::CommTimeouts &timeouts) {
    os::file_set_timeouts(state->handle, timeouts);
}

const moze::DeviceMethod moze::kDeviceFileMethod = {
    false,
    false,
    moze::file_sync_write,
    moze::os::file_write_tries_first,
    moze::file_sync_read,
    moze::file_apply_timeouts,
    moze::kReadByPolling,
    0,
    0,
};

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

void DevInit(moze_io_device *state, const moze::DeviceMethod *method) {
    if (!state) return;
    *state = moze_io_device{};
    state->uri_set = false;
    state->opened = false;
    state->killed = false;
    state->timeouts = kDeviceTimeouts;
    state->send_chunk = kDeviceSendChunk;
    state->handle = moze::os::kNoFile;
    state->method = method ? method : &moze::kDeviceFileMethod;
    state->create = false;
    state->active_request = nullptr;
    state->active_thread = moze::os::kNoThread;
    state->own_step = nullptr;
}

int DEV_OPEN(moze_io_device *state) {
    if (!state || !state->uri_set) return MOZE_ERR_IO_SETTING;
    // A second open would lose the first handle.
    if (state->opened) return MOZE_ERR_ALREADY_OPEN;
    moze::os::FileHandle handle = moze::os::kNoFile;
    const moze::DeviceMethod &method = *state->method;
    const int error =
        state->create ? moze::os::file_create(state->device_path, &handle)
                      : moze::os::file_open(state->device_path, method.cancelable || method.open_cancelable, &handle);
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
        state->method->apply_timeouts(state, moze::comm_timeouts(timeouts));
    }
    return 0;
}

int DevGetTimeout(moze_io_device *state, moze_io_timeout *timeouts) {
    if (state && timeouts) *timeouts = state->timeouts;
    return 0;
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
            return g_calls.request_write(handle, request, data, static_cast<std::uint32_t>(length), at_once, pending);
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
            return g_calls.request_read(handle, request, data, static_cast<std::uint32_t>(length), at_once, pending);
        });
    if (cancelled) *cancelled = was_cancelled;
    // A cancelled read reports no bytes.
    if (read && !was_cancelled) *read = static_cast<int>(moved);
    return result;
}
