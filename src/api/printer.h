// The records behind a printer handle: the Printer, its LabelContext and
// the CommandBuffer every label command fills and sends.
#pragma once

#include <cstdint>

#include "mozelabel/moze_io_port.h"

struct ModelCapabilities;

namespace moze {

// A valid printer handle carries this signature; anything else is refused with -6.
constexpr std::int32_t kPrinterSignature = 1184;

// The starting size of a printer's command buffer, and the step of the
// fixed-size room reservation.
constexpr std::int32_t kCommandBufferStart = 256;
constexpr std::int32_t kCommandBufferStep = 128;

// Longest model name a context keeps (plus its NUL).
constexpr int kModelNameSize = 256;

}  // namespace moze

// The bytes waiting to go to one printer. 0 <= length <= capacity; the
// area past length is always zero.
struct CommandBuffer {
    unsigned char *data;
    std::int32_t capacity;
    std::int32_t length;
};

// Per-printer command state: the model fields and the command buffer.
struct LabelContext {
    std::uint32_t model_id;
    char model_name[moze::kModelNameSize];
    std::uint32_t model_word;  // (model id << 16) | command-set mask
    CommandBuffer buffer;
    bool owns_buffer;
    ModelCapabilities *capabilities;  // owned; null when the model has none
};

// The record a printer handle points to. The public header declares it
// opaque under the same name.
struct Printer {
    std::int32_t signature;
    LabelContext *context;
    moze_io_port *port;  // owned; null until a port was made
    bool port_open;
};

namespace moze {

// True when the handle is non-null and signed as a printer.
inline bool valid_printer(const Printer *printer) {
    return printer != nullptr && printer->signature == kPrinterSignature;
}

// The code PrinterCreator gives when it has no handle (-9 after a failed
// allocation); 0 until then, never reset.
extern int g_last_creation_error;

// A signed printer with a 256-byte command buffer and the model's fields,
// without a port; null (and the last creation error -9) without memory.
Printer *CreatePrinter(std::uint32_t model_id);

// A context for the model: 0, or -9.
int CreateLabelContext(LabelContext **out, std::uint32_t model_id);
void DestroyLabelContext(LabelContext *context);

// Releases the record and its context; the port is the caller's affair.
void release_printer_record(Printer *printer);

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
