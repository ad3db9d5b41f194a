// The command buffer and the frame every label command runs in.
//
// An exported command holds a PrinterCall (api/printer_call.h) from its
// first line to its return, so that its lines reach the port whole. It runs
// these steps, and stops at the first non-zero result:
//   1. check_open_printer(printer)             -6 bad handle, -309 port not open
//   2. room: ReserveLineSpace(context, 32)     fixed-size lines (96 for SETUP), -9
//            reserve_for_content(context, n)   lines carrying a caller's text of n bytes
//   3. check_label_model(context)              -3 when the model lacks the label language
//   4. the command's own argument checks       -1
//   5. append_line(context, format, ...)       grows to fit; -2 only without memory
//   6. SendCommandBuffer(printer)              the write's code; unsent bytes stay
// finish_command(printer, result) does step 6 when result is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "api/models.h"
#include "api/printer_record.h"
#include "api/printer_call.h"
#include "mozelabel/moze_constants.h"

namespace moze {

// Free bytes wanted before a fixed-size line, and before SETUP's four lines.
constexpr int kFixedLineThreshold = 32;
constexpr int kSetupThreshold = 96;
// Bytes reserved beside a caller's text (or a raster) before its line.
constexpr std::size_t kContentReserve = 32;

inline bool takes_label_language(std::uint32_t model_word) { return (model_word & kLabelLanguageBit) != 0; }

// 0 when the context's model word admits the label language, else -3.
int check_label_model(const LabelContext *context);

// capacity - length.
inline std::int32_t free_space(const LabelContext *context) {
    return context->buffer.capacity - context->buffer.length;
}

// The room step of fixed-size commands: one step of 128 bytes when fewer than
// threshold bytes are free. 0, or -9 with the buffer unchanged.
int ReserveLineSpace(LabelContext *context, int threshold);

// Enlarges the buffer by needed rounded up to a multiple of 128 (even when it
// already has room); nothing for 0. The waiting bytes are kept and the new
// area is zero. 0, or -9 with the buffer unchanged.
int GrowCommandBuffer(LabelContext *context, std::size_t needed);

// The room step of commands that carry a caller's text (or a raster):
// grows by content_length + 32 when fewer bytes are free. Returns the
// growth's code (0 when none was needed); text commands ignore it, since
// append_line makes its own room.
int reserve_for_content(LabelContext *context, std::size_t content_length);

// The argument check of a caller's text that goes into a line: -1 for a
// null text or one holding CR or LF, which would end the line early and let
// the rest of the text run as commands of its own; else 0.
int check_line_text(const char *text);

// Steps 1 to 3 of a command that carries a caller's text, and the text's
// own check: the printer checks, the content's room step (a null content
// takes none), the model check, then check_line_text(content).
int begin_content_command(Printer *printer, const char *content);

// Steps 1 to 3 of a fixed-size command: the printer checks, the room step
// for threshold free bytes, the model check.
int begin_fixed_command(Printer *printer, int threshold);

// Makes sure n more bytes fit, growing the buffer by what is missing (rounded
// up to 128) when they do not. 0, or -2 when the buffer has no data area or
// cannot grow.
int ensure_room(LabelContext *context, std::size_t n);

// Appends n bytes behind the waiting ones (no NUL), growing as ensure_room
// does. 0 or -2; nothing is appended on failure.
int append_bytes(LabelContext *context, const void *bytes, std::size_t n);

// Formats one line printf-style at its full length and appends it without
// its NUL, growing as ensure_room does. 0 or -2; nothing is appended on failure.
int append_line(LabelContext *context, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// After a failed send: drops the bytes the write reports as sent (at most
// all of them), so that they do not go out again in front of the next
// command; the rest move to the front.
void drop_sent(CommandBuffer &buffer, int written);

// Writes all waiting bytes through the port's write slot. 0 empties the
// buffer. On failure the bytes the write reports as sent are dropped and the
// rest stay, to go out in front of the next command; the write's code is
// returned. Inline, since each call frame between a command and the system
// call costs the command a return that the processor mispredicts after it.
inline int SendCommandBuffer(Printer *printer) {
    CommandBuffer &buffer = printer->context->buffer;
    moze_io_port *port = printer->port;
    int written = 0;
    const int rc = port->operations.write(port, buffer.data, 0, buffer.length, &written);
    if (rc == 0) {
        std::memset(buffer.data, 0, static_cast<std::size_t>(buffer.length));
        buffer.length = 0;
        return 0;
    }
    drop_sent(buffer, written);
    return rc;
}

// Step 6 of the frame: result when it is not 0, else the send's code.
inline int finish_command(Printer *printer, int result) { return result != 0 ? result : SendCommandBuffer(printer); }

// The whole frame of a one-line fixed-size command whose arguments need no
// check of their own.
template <typename... Args>
int fixed_line(Printer *printer, const char *format, Args... args) {
    const PrinterCall call(printer);
    int rc = begin_fixed_command(printer, kFixedLineThreshold);
    if (rc == 0) rc = append_line(printer->context, format, args...);
    return finish_command(printer, rc);
}

// Rotation index to degrees: 1 -> 90, 2 -> 180, 3 -> 270, anything else -> 0.
inline int rotation_degrees(int rotation) {
    switch (rotation) {
        case MOZE_ROTATE_90: return 90;
        case MOZE_ROTATE_180: return 180;
        case MOZE_ROTATE_270: return 270;
        default: return 0;
    }
}

}  // namespace moze
