// The device-file layer shared by the serial, device-path, file and USB
// backends: one state record (moze_io_device, io/port_state.h) that each of
// them puts at the head of its own state, and the operations that open, close, time and transfer over the
// file.
//
// How a device moves bytes is one DeviceMethod that the backend chooses
// when it makes its state; the layer never asks which backend it serves:
// - synchronous requests (device paths, files, serial lines), or
// - cancelable requests, each waited for with a deadline and cancelled when
//   it passes (USB device files);
// and one way of reading (ReadWay).
//
// Every operation returns 0, a negative library code, or the system's
// positive code. Checks at the head of most operations, in this order: null
// state -308, no URI -301, not opened -309; then a buffer, count, offset or
// length that would reach outside the caller's buffer -1. Out counts are
// written only after the checks pass, and may be null.
#pragma once

#include <cstdint>

#include "io/port_state.h"
#include "mozelabel/moze_constants.h"
#include "mozelabel/moze_io_port.h"
#include "os/os_file.h"
#include "os/os_serial.h"

namespace moze {

// How reads take what the device sends: one loop (transfer.cpp) runs
// every way by these values.
struct ReadWay {
    // One byte per request, for devices that cannot say what waits (a "no
    // data" answer is nothing); else requests for what is missing.
    bool one_byte;
    // Requests wait: a read's first for its total limit (count x read
    // multiplier + read constant), later ones the read interval once data
    // has come, with short pauses while nothing comes; a readexist's one
    // request a short wait. Else no request waits.
    bool waits;
    // The layer's limits bound a read: the total limit (and, for waiting
    // requests, the interval) end it with -332. Else the device's own
    // timeouts bound its one request.
    bool timed;
    // The most requests of a read; 0: as many as the total limit allows.
    int most_requests;
};
// Up to five waiting requests (USB).
constexpr ReadWay kReadInRequests = {false, true, true, 5};
// One byte at a time, polled with short pauses until the total limit
// passes (device paths, files).
constexpr ReadWay kReadByPolling = {true, false, true, 0};
// One request, bounded by the device's own timeouts (serial lines).
constexpr ReadWay kReadOnce = {false, false, false, 1};

// What a backend's device is, for the layer: chosen once, when the backend
// makes its state.
struct DeviceMethod {
    // Cancelable requests waited for with a deadline; else synchronous ones.
    bool cancelable;
    // The file opens cancelable although its requests are synchronous, so
    // that a kill can cut them short (serial lines, where the system has both).
    bool open_cancelable;
    // One synchronous request on the open file (the file's own write waits
    // at most wait_ms; a serial line's timeouts bound its own).
    int (*sync_write)(moze_io_device *state, const unsigned char *data, std::uint32_t length, std::uint32_t *moved,
                      std::uint32_t wait_ms);
    // Whether sync_write tries before it waits and waits at most wait_ms,
    // so that a write of wait 0 is a try; null for never. A write's budget
    // then starts after such a try that did not take everything, and a
    // command the device takes at once reads no clock.
    bool (*write_tries_first)();
    int (*sync_read)(moze_io_device *state, unsigned char *data, std::uint32_t length, std::uint32_t *moved);
    // Puts the first five timeouts on the open file, where it takes them.
    void (*apply_timeouts)(moze_io_device *state, const os::CommTimeouts &timeouts);
    ReadWay read;
    // A read (a readexist) of fewer bytes asks for this many into the call's
    // own buffer and keeps the newest, so that the device cannot overrun the
    // request; 0 asks for what the caller asked. At most kLargestSmallRequest.
    int smallest_read;
    int smallest_read_exist;
};
constexpr int kLargestSmallRequest = 256;

// The device files of device paths and files: synchronous, polled reads.
extern const DeviceMethod kDeviceFileMethod;
// The synchronous requests on a device file, for methods built on them.
int file_sync_write(moze_io_device *state, const unsigned char *data, std::uint32_t length, std::uint32_t *moved,
                    std::uint32_t wait_ms);
int file_sync_read(moze_io_device *state, unsigned char *data, std::uint32_t length, std::uint32_t *moved);
void file_apply_timeouts(moze_io_device *state, const os::CommTimeouts &timeouts);

}  // namespace moze

// The timeouts a device starts with: read interval 10, read 5 per byte +
// 2000, write 10 per byte + 2000, open 2000 ms.
constexpr moze_io_timeout kDeviceTimeouts = {10, 5, 2000, 10, 2000, 2000};
// The largest chunk of a write unless a backend sets another.
constexpr int kDeviceSendChunk = 4096;

// Sets every field to its default, with the given method; create false.
void DevInit(moze_io_device *state, const moze::DeviceMethod *method);

// Opens device_path read/write, exclusively, cancelable when the method
// says so; with create set, creates or truncates it for writing instead. -301
// for a null state or no URI, -310 when already open (the open file is
// kept), else 0 or the system's code.
int DEV_OPEN(moze_io_device *state);

// Closes the file if one is open. Always 0; the killed flag stays.
int DEV_CLOSE(moze_io_device *state);

// Sets the killed flag (for good) and ends the request in flight: a
// cancelable one is cancelled, a synchronous one cancelled or cut short at
// its next slice. May be called from another thread during a transfer,
// which then returns 0 with what moved so far.
int DevKill(moze_io_device *state);

// Checks only; nothing is flushed.
int DevFlush(moze_io_device *state);

// Stores the six values; on an open file applies the first five to it where
// the file takes them. Always 0 (a null state too).
int DevSetTimeout(moze_io_device *state, moze_io_timeout timeouts);
int DevGetTimeout(moze_io_device *state, moze_io_timeout *timeouts);

// Writes count bytes at buffer + offset through the one transfer loop
// (transfer.h): chunks of send_chunk under their budgets and the call's.
// 0 when all went out or a kill stopped it; -322 when a budget passed;
// else the system's code. *written holds the bytes that went out either way.
int DevWrite(moze_io_device *state, const unsigned char *buffer, int offset, int count, int *written);

// Reads count bytes into buffer + offset the method's way (ReadWay):
// under a total limit of count x read multiplier + read constant (and, for
// requests, the read interval once data comes). 0, -332 when the limits
// passed, or the system's code; *read holds what came, never more than count.
int DevRead(moze_io_device *state, unsigned char *buffer, int offset, int count, int *read);

// Takes what the device has ready, at most length - offset bytes into
// buffer + offset (length counts from the buffer's beginning). 0 or the
// system's code; *read never exceeds the room.
int DevReadExist(moze_io_device *state, unsigned char *buffer, int offset, int length, int *read);

// One cancelable transfer waited for at most timeout_ms (negative: 0). On
// time-out the request is cancelled, *cancelled set, and the cancel waited
// for. Returns 0 or the system's code. The write sets *written to the bytes
// that went out; the read leaves *read as it was unless the request
// finished within the time (a cancelled read reports no bytes).
int DoCancelableWrite(moze::os::FileHandle handle, const unsigned char *data, int length, int *written,
                      moze::os::FileRequest *request, int timeout_ms, bool *cancelled);
int DoCancelableRead(moze::os::FileHandle handle, unsigned char *data, int length, int *read,
                     moze::os::FileRequest *request, int timeout_ms, bool *cancelled);

// Whether the port was killed (its stop flag). False for a null state.
inline bool DevIsKilled(const moze_io_device *state) { return state && state->stop.raised(); }

namespace moze {

// The first five timeouts as the system's handles take them.
os::CommTimeouts comm_timeouts(const moze_io_timeout &timeouts);

// The checks at the head of the transfers: -308, -301, -309 or 0.
inline int device_check(const moze_io_device *state) {
    if (!state) return MOZE_ERR_IO_HANDLE;
    if (!state->uri_set) return MOZE_ERR_IO_SETTING;
    if (!state->opened) return MOZE_ERR_NOT_OPEN;
    return 0;
}

// set_uri and get_uri of a backend whose state begins with a
// moze_io_device. set_uri parses uri (-1 or -301 when it does not parse),
// takes its device part as the device path and keeps the canonical text;
// an open file stays open. get_uri gives the kept text back by
// copy_kept_uri's rule (io/backend.h).
int device_set_uri(moze_io_device *state, const char *uri);
int device_get_uri(const moze_io_device *state, char *buffer, int size, int *length);

// The transfers this layer asks of the system for device files. Tests
// replace entries to watch or fail single requests, and put the saved
// table back at the end.
struct DeviceCalls {
    int (*file_write)(os::FileHandle, const void *, std::uint32_t, std::uint32_t *, std::uint32_t,
                      const os::StopFlag *);
    int (*file_read)(os::FileHandle, void *, std::uint32_t, std::uint32_t *);
    int (*request_write)(os::FileHandle, os::FileRequest *, const void *, std::uint32_t, std::uint32_t *, bool *);
    int (*request_read)(os::FileHandle, os::FileRequest *, void *, std::uint32_t, std::uint32_t *, bool *);
};
DeviceCalls &device_calls();

}  // namespace moze
