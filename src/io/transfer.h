// The step a backend puts in place of the device file's requests while its
// device is open through it (a USB interface reached through a USB
// library). The device-file layer's transfers (DevWrite, DevRead,
// DevReadExist in transfer.cpp) run their chunks, time budgets and the kill
// over it as over the file's own requests.
#pragma once

#include <cstdint>

struct moze_io_device;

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

}  // namespace moze
