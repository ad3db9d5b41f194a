// The one transfer loop of the device-file layer and of the backends built
// on it (device path, serial, USB): chunks, time budgets and the kill, over
// a small step that each way of moving bytes provides.
#pragma once

#include <cstdint>

#include "io/device.h"

namespace moze {

// One request: moves at most length bytes, waits for it at most wait_ms,
// and ends early, with what moved so far, when the port is killed.
// *moved gets the bytes moved; *late is set when the request was cut off
// because wait_ms passed (a late write fails its chunk with -322). Returns
// 0, a library code or the system's code.
struct TransferStep {
    int (*run)(moze_io_device *state, void *context, bool writing, unsigned char *data, int length,
               std::uint32_t wait_ms, int *moved, bool *late);
    void *context;
    // Whether a write request waits no longer than what is left of the
    // call's budget as well as of its chunk's (synchronous requests), or
    // of its chunk's only (cancelable requests).
    bool bounded_by_call;
};

// Writes count bytes at data in chunks of the port's send chunk, each under
// its own budget (chunk x write multiplier + write constant) and the whole
// call under count x write multiplier + write constant. 0 when all went out
// or a kill stopped it; -322 when a budget passed or a request was late;
// else the step's code. *written holds the bytes that went out either way.
int transfer_write(moze_io_device *state, const TransferStep &step, const unsigned char *data, int count, int *written);

// Reads count bytes the device's way (DeviceMethod::read):
// - requests: at most five; the first waits for the total limit (count x
//   read multiplier + read constant), later ones the read interval once
//   data has come, with short pauses while nothing comes;
// - polling: one byte per request, a few short pauses, until the total
//   limit passes;
// - once: one request, bounded by the device's own timeouts.
// A read below the method's smallest request asks for that many into a
// buffer of the call's own and keeps the newest count. 0, -332 when the
// limits passed, 0 with what came when killed, or the step's code.
// *received is what was stored.
int transfer_read(moze_io_device *state, const TransferStep &step, unsigned char *data, int count, int *received);

// One read of what has arrived, at most room bytes: one request waited for
// at most wait_ms (the method's smallest request applies as for
// transfer_read); byte by byte until none comes for polling devices; one
// request for devices read once. A killed port reads nothing.
int transfer_read_exist(moze_io_device *state, const TransferStep &step, unsigned char *data, int room,
                        std::uint32_t wait_ms, int *received);

// Pauses ms, or less when the port is killed meanwhile.
void transfer_pause(moze_io_device *state, std::uint32_t ms);

}  // namespace moze
