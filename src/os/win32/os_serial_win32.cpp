/*
 * Drives a COM port through its Win32 handle: line state, timeouts, queues and transfers.
 * SerialState holds a DCB as raw bytes: serial_get_state fills it, serial_state_put_format changes
 * the format fields, and serial_set_state sends it back to the line. serial_read and serial_write
 * share serial_transfer, which blocks plainly without a stop flag and otherwise runs an overlapped
 * request it can cancel. Failures come back as the system's code, or as a fallback where the
 * system gave none.
 */
#include "os/os_serial.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace moze::os {
namespace {

static_assert(sizeof(DCB) <= sizeof(SerialState::raw), "line state room");

HANDLE handle_of(SerialHandle line) { return reinterpret_cast<HANDLE>(line); }
DCB *as_dcb(SerialState *state) { return reinterpret_cast<DCB *>(state->raw); }
const DCB *as_dcb(const SerialState &state) { return reinterpret_cast<const DCB *>(state.raw); }

// Keeps a failed call from being reported as 0, which means success to callers, when the system
// left no error code.
int error_or(int fallback) {
    const DWORD e = GetLastError();
    return e ? static_cast<int>(e) : fallback;
}

}  // namespace

// Share mode 0 at open already keeps every other program out.
int serial_claim(SerialHandle) { return 0; }

int serial_get_state(SerialHandle line, SerialState *state) {
    std::memset(state->raw, 0, sizeof state->raw);
    DCB *dcb = as_dcb(state);
    // GetCommState needs the structure's size filled in beforehand.
    dcb->DCBlength = sizeof(DCB);
    return GetCommState(handle_of(line), dcb) ? 0 : error_or(ERROR_INVALID_FUNCTION);
}

int serial_set_state(SerialHandle line, const SerialState &state) {
    // The length is set in a copy, so the caller's state stays untouched.
    DCB dcb = *as_dcb(state);
    dcb.DCBlength = sizeof(DCB);
    return SetCommState(handle_of(line), &dcb) ? 0 : error_or(ERROR_INVALID_PARAMETER);
}

// Overwrites just the format and flow-control fields. The others keep what serial_get_state read,
// so fill the state from the line first.
void serial_state_put_format(SerialState *state, const SerialFormat &f) {
    DCB *d = as_dcb(state);
    d->BaudRate = f.baud_rate;
    d->ByteSize = f.byte_size;
    d->Parity = f.parity;
    d->StopBits = f.stop_bits;
    // One-bit fields, so a flag is stored as 1 or 0; fDtrControl and fRtsControl are two bits wide
    // and take their mode value as it is.
    d->fOutxCtsFlow = f.outx_cts_flow ? 1 : 0;
    d->fOutxDsrFlow = f.outx_dsr_flow ? 1 : 0;
    d->fDtrControl = f.dtr_control;
    d->fOutX = f.out_x ? 1 : 0;
    d->fInX = f.in_x ? 1 : 0;
    d->fRtsControl = f.rts_control;
}

SerialFormat serial_state_format(const SerialState &state) {
    const DCB *d = as_dcb(state);
    SerialFormat f;
    f.baud_rate = d->BaudRate;
    f.byte_size = d->ByteSize;
    f.parity = d->Parity;
    f.stop_bits = d->StopBits;
    f.outx_cts_flow = d->fOutxCtsFlow != 0;
    f.outx_dsr_flow = d->fOutxDsrFlow != 0;
    f.dtr_control = static_cast<std::uint8_t>(d->fDtrControl);
    f.out_x = d->fOutX != 0;
    f.in_x = d->fInX != 0;
    f.rts_control = static_cast<std::uint8_t>(d->fRtsControl);
    return f;
}

int serial_get_timeouts(SerialHandle line, const SerialKeep &, CommTimeouts *timeouts) {
    COMMTIMEOUTS ct{};
    if (!GetCommTimeouts(handle_of(line), &ct)) return error_or(ERROR_INVALID_FUNCTION);
    timeouts->read_interval = ct.ReadIntervalTimeout;
    timeouts->read_multiplier = ct.ReadTotalTimeoutMultiplier;
    timeouts->read_constant = ct.ReadTotalTimeoutConstant;
    timeouts->write_multiplier = ct.WriteTotalTimeoutMultiplier;
    timeouts->write_constant = ct.WriteTotalTimeoutConstant;
    return 0;
}

// A COM handle is a device file: the file layer applies the timeouts.
int serial_set_timeouts(SerialHandle line, SerialKeep *, const CommTimeouts &t) {
    return file_set_timeouts(line, t) == 0 ? 0 : error_or(ERROR_INVALID_PARAMETER);
}

int serial_setup_queues(SerialHandle line, std::uint32_t input_size, std::uint32_t output_size) {
    return SetupComm(handle_of(line), input_size, output_size) ? 0 : error_or(ERROR_INVALID_PARAMETER);
}

int serial_purge(SerialHandle line) {
    // Empties both queues. Without the abort flags, transfers already in flight are not ended.
    return PurgeComm(handle_of(line), PURGE_TXCLEAR | PURGE_RXCLEAR) ? 0 : error_or(ERROR_INVALID_FUNCTION);
}

namespace {

// One transfer. With a stop, as an overlapped request on a line opened
// cancelable, so that a raised stop can cancel it (CancelIoEx) while the
// line's own timeouts still bound it; without one, a plain blocking one.
int serial_transfer(SerialHandle line, bool writing, void *data, std::uint32_t count, std::uint32_t *moved,
                    const StopFlag *stop, int fallback) {
    *moved = 0;
    if (!stop) {
        DWORD n = 0;
        const BOOL ok = writing ? WriteFile(handle_of(line), data, count, &n, nullptr)
                                : ReadFile(handle_of(line), data, count, &n, nullptr);
        *moved = n;
        return ok ? 0 : error_or(fallback);
    }
    OVERLAPPED o{};
    // Manual reset, so the event is still signalled for GetOverlappedResult after the wait loop
    // has seen it.
    o.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!o.hEvent) return error_or(fallback);
    const HANDLE h = handle_of(line);
    const BOOL issued = writing ? WriteFile(h, data, count, nullptr, &o) : ReadFile(h, data, count, nullptr, &o);
    int result = 0;
    if (!issued) {
        result = static_cast<int>(GetLastError());
        if (result == ERROR_IO_PENDING) {
            result = 0;
            for (;;) {
                // Waits in slices, so a raised stop is seen after about one slice at most. A
                // finished request ends the loop at once.
                const DWORD waited = WaitForSingleObject(o.hEvent, kStopSliceMs);
                if (waited == WAIT_OBJECT_0) break;
                if (waited != WAIT_TIMEOUT) {
                    result = error_or(fallback);
                    break;
                }
                if (stopped(stop)) {
                    CancelIoEx(h, &o);
                    break;
                }
            }
        } else if (result == 0) {
            result = fallback;
        }
    }
    DWORD n = 0;
    // Waits for the request's end; after a cancel the buffer is ours again
    // only then.
    if (issued || result == 0) {
        // TRUE makes the call wait for the end: the OVERLAPPED is a local, and the system may
        // write to it until then.
        if (!GetOverlappedResult(h, &o, &n, TRUE)) {
            const DWORD e = GetLastError();
            // A cancel (the stop), or Wine's way of ending a request at the
            // line's time-out: both end the transfer with what moved.
            if (e != ERROR_OPERATION_ABORTED && e != ERROR_TIMEOUT) result = e ? static_cast<int>(e) : fallback;
        }
    }
    CloseHandle(o.hEvent);
    *moved = n;
    return result;
}

}  // namespace

int serial_read(SerialHandle line, const SerialKeep &, void *data, std::uint32_t count, std::uint32_t *moved,
                const StopFlag *stop) {
    return serial_transfer(line, false, data, count, moved, stop, ERROR_READ_FAULT);
}

// WriteFile only reads from the buffer, so casting const away does not let the data change.
int serial_write(SerialHandle line, const SerialKeep &, const void *data, std::uint32_t count, std::uint32_t *moved,
                 const StopFlag *stop) {
    return serial_transfer(line, true, const_cast<void *>(data), count, moved, stop, ERROR_WRITE_FAULT);
}

bool serial_device_path(const char *device, char *room, int room_size) {
    if (!device || !room || room_size <= 0) return false;
    const int written = std::snprintf(room, static_cast<size_t>(room_size), "\\\\.\\%s", device);
    return written >= 0 && written < room_size;
}

}  // namespace moze::os
