// The records behind a printer handle: the Printer, its LabelContext and
// the CommandBuffer every label command fills and sends.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "io/live_handles.h"
#include "mozelabel/moze_constants.h"
#include "mozelabel/moze_io_port.h"

struct ModelEntry;

namespace moze {

// A printer's record carries this signature while it lives. Handles are
// told apart by the set of live handles, not by it.
constexpr std::int32_t kPrinterSignature = 1184;

// The starting size of a printer's command buffer, and the step of the
// fixed-size room reservation.
constexpr std::int32_t kCommandBufferStart = 256;
constexpr std::int32_t kCommandBufferStep = 128;

}  // namespace moze

// The bytes waiting to go to one printer. 0 <= length <= capacity; the
// area past length is always zero.
struct CommandBuffer {
    unsigned char *data;
    std::int32_t capacity;
    std::int32_t length;
};

// Per-printer command state: the model, the command buffer and how
// pictures are converted.
struct LabelContext {
    std::uint32_t model_word;  // (model id << 16) | command-set mask; 0 without a row
    CommandBuffer buffer;      // owned
    const ModelEntry *model;   // the family's first row of the model table; null for an id without one
    int dither;                // MOZE_DITHER_*; zero-filled at creation: diffusion
};

// The record a printer handle points to. The public header declares it
// opaque under the same name.
struct Printer {
    std::int32_t signature;
    LabelContext *context;
    moze_io_port *port;  // owned; null until a port was made; changed under library_lock()
    bool port_open;
    // One call at a time on the handle: a command's lines reach the port
    // whole and in order. Recursive, since a call may make another (DirectIO).
    std::recursive_mutex call_lock;
    // Calls inside or waiting for call_lock, and whether PrinterDestroy is
    // waiting for them to leave. A call is counted under library_lock()
    // (with the look-up that lets it in); leaving takes no lock unless a
    // destroy waits.
    std::atomic<int> calls;
    std::atomic<bool> retiring;
};

namespace moze {

// The printer whose call this thread is inside (a PrinterCall let it in and
// no destroy has begun), or null.
const Printer *printer_in_call();

// True when the handle is a printer that was made and not destroyed. The
// handle's memory is not read.
inline bool valid_printer(const Printer *printer) {
    return (printer != nullptr && printer == printer_in_call()) || handle_is_live(printer, HandleKind::printer);
}

// 0 for a signed printer whose port is open; -6 for a null or unsigned
// handle, -309 when the port is not open.
inline int check_open_printer(const Printer *printer) {
    if (!valid_printer(printer)) return MOZE_ERR_INVALID_HANDLE;
    if (!printer->port_open) return MOZE_ERR_NOT_OPEN;
    return 0;
}

// Makes a signed, live printer with a 256-byte command buffer and the
// model's fields, without a port, into *out: 0, or -9 without memory (*out null).
int CreatePrinter(std::uint32_t model_id, Printer **out);

// A context for the model: 0, or -9.
int CreateLabelContext(LabelContext **out, std::uint32_t model_id);
void DestroyLabelContext(LabelContext *context);

// Collects one reply from the printer's port: bytes after an optional start
// byte (0: from the first byte) up to and including the end byte, stored at
// buffer + offset, at most size - offset of them, over 11 polls 20 ms apart.
// 0 when the end byte came, the readexist's code when a read failed, else
// -332; *read is the stored count either way. -1 for a null buffer, a
// negative offset or size, or offset > size; -9 when no scratch area can be had.
int ReadUntilTerminator(Printer *printer, unsigned char *buffer, int offset, int size, unsigned char start,
                        unsigned char end, int *read);

// The number of polls and the pause between them in ReadUntilTerminator.
constexpr int kReplyPolls = 11;
constexpr int kReplyPollPauseMs = 20;

}  // namespace moze
