// Printer handles and raw data transfer.
#include "api/printer_record.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "api/models.h"
#include "api/printer_call.h"
#include "mozelabel/moze_constants.h"
#include "mozelabel/printer.h"
#include "os/os.h"

namespace moze {

// Each allocation failure frees what was already made and leaves *out untouched.
int CreateLabelContext(LabelContext **out, std::uint32_t model_id) {
    // Zeroed memory keeps the rule that bytes past length are zero from the start.
    auto *data = static_cast<unsigned char *>(std::calloc(1, static_cast<std::size_t>(kCommandBufferStart)));
    if (data == nullptr) return MOZE_ERR_NO_MEMORY;
    auto *context = static_cast<LabelContext *>(std::calloc(1, sizeof(LabelContext)));
    if (context == nullptr) {
        std::free(data);
        return MOZE_ERR_NO_MEMORY;
    }
    context->buffer.data = data;
    context->buffer.capacity = kCommandBufferStart;
    context->buffer.length = 0;
    ApplyModel(context, model_id);
    *out = context;
    return 0;
}

// Both blocks come from calloc, so a buffer that replaces the first one must also suit free.
void DestroyLabelContext(LabelContext *context) {
    if (context == nullptr) return;
    std::free(context->buffer.data);
    std::free(context);
}

int CreatePrinter(std::uint32_t model_id, Printer **out) {
    *out = nullptr;
    // The record holds a lock whose constructor must run, so it is made with new, unlike the
    // context.
    auto *printer = new (std::nothrow) Printer{};
    if (printer == nullptr) return MOZE_ERR_NO_MEMORY;
    const int rc = CreateLabelContext(&printer->context, model_id);
    if (rc != 0) {
        delete printer;
        return rc;
    }
    printer->signature = kPrinterSignature;
    printer->port = nullptr;
    printer->port_open = false;
    // Publishing comes last because from here PrinterCall accepts the handle, so the context,
    // signature and port fields must already be set. If it fails, no call can have got in and the
    // record is freed without retire_printer.
    if (!publish_printer(printer)) {
        DestroyLabelContext(printer->context);
        delete printer;
        return MOZE_ERR_NO_MEMORY;
    }
    *out = printer;
    return 0;
}

int ReadUntilTerminator(Printer *printer, unsigned char *buffer, int offset, int size, unsigned char start,
                        unsigned char end, int *read) {
    if (buffer == nullptr || offset < 0 || size < 0 || offset > size) return MOZE_ERR_PARAMETER;
    const int room = size - offset;
    // One spare byte so that an empty room still gets a real area.
    auto *scratch = static_cast<unsigned char *>(std::malloc(static_cast<std::size_t>(room) + 1));
    if (scratch == nullptr) return MOZE_ERR_NO_MEMORY;
    moze_io_port *port = printer->port;
    // This state lasts across polls, so a reply may arrive in pieces. With start 2 and end 3, the
    // bytes 9 2 65 3 7 store 65 3; the 9 is skipped and the 7 is dropped with the scratch area.
    bool started = start == 0;
    bool found = false;
    int failure = 0;
    int stored = 0;
    // Each poll without the end byte is followed by a pause, so a silent printer costs 11 x 20 =
    // 220 ms plus the time spent in readexist.
    for (int poll = 0; poll < kReplyPolls && !found; ++poll) {
        int received = 0;
        const int rc = port->operations.readexist(port, scratch, 0, room, &received);
        if (rc != 0) {
            failure = rc;
            break;
        }
        if (received > room) received = room;
        for (int i = 0; i < received; ++i) {
            const unsigned char byte = scratch[i];
            if (!started) {
                started = byte == start;
                continue;
            }
            // A full buffer ends this pass but not the polling: later bytes are read and dropped,
            // even an end byte, so an overlong reply does not return 0.
            if (stored >= room) break;
            buffer[offset + stored++] = byte;
            if (byte == end) {
                found = true;
                break;
            }
        }
        if (!found) os::sleep_ms(kReplyPollPauseMs);
    }
    // Bytes stored before a timeout or a failed read still count; the earlier -1 and -9 returns
    // leave *read alone.
    if (read != nullptr) *read = stored;
    std::free(scratch);
    if (found) return 0;
    return failure != 0 ? failure : MOZE_ERR_READ_TIMEOUT;
}

}  // namespace moze

using moze::check_open_printer;
using moze::PrinterCall;

MOZE_API(int) PrinterCreator(Printer **handle, const char *model) {
    if (handle == nullptr) return MOZE_ERR_PARAMETER;
    *handle = nullptr;
    // A null name is refused like a null out handle; it is never read.
    if (model == nullptr) return MOZE_ERR_PARAMETER;
    const ModelEntry *row = moze::FindModelByName(model);
    if (row == nullptr) return MOZE_ERR_UNKNOWN_MODEL;
    // Passing the id and not the row gives the family's first row: "MR-80L" has id 0x2203, so
    // ApplyModel picks the "MLR-80" row and its mask, which includes the label commands.
    return moze::CreatePrinter(row->model_id, handle);
}

MOZE_API(Printer *) PrinterCreatorS(const char *model) {
    const ModelEntry *row = moze::FindModelByName(model);
    Printer *printer = nullptr;
    // CreatePrinter leaves printer null on failure, so the caller cannot tell an unknown name from
    // lack of memory.
    if (row != nullptr) moze::CreatePrinter(row->model_id, &printer);
    return printer;
}

MOZE_API(int) PortClose(Printer *handle) {
    const PrinterCall call(handle);
    if (!moze::valid_printer(handle)) return MOZE_ERR_INVALID_HANDLE;
    if (!handle->port_open || handle->port == nullptr) return MOZE_ERR_NOT_OPEN;
    // Cleared before the close, so that GetPrinterPort on another thread stops handing out a port
    // that is being closed.
    moze::set_port_open(handle, false);
    handle->port->operations.close(handle->port);
    return 0;
}

MOZE_API(int) WriteData(Printer *handle, const unsigned char *data, int length) {
    // Taken before the check and held until return, so no other call on the handle can replace the
    // port between the check and the write.
    const PrinterCall call(handle);
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    int written = 0;
    return handle->port->operations.write(handle->port, data, 0, length, &written);
}

MOZE_API(int) WriteDataCounted(Printer *handle, const unsigned char *data, int length, int *written) {
    const PrinterCall call(handle);
    int ignored = 0;
    if (written == nullptr) written = &ignored;
    *written = 0;
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    return handle->port->operations.write(handle->port, data, 0, length, written);
}

MOZE_API(int) ReadData(Printer *handle, unsigned char *buffer, int size, int *read) {
    const PrinterCall call(handle);
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    int got = 0;
    if (read != nullptr) *read = 0;
    const int result = handle->port->operations.read(handle->port, buffer, 0, size, read != nullptr ? read : &got);
    return result;
}

MOZE_API(int) DirectIO(Printer *handle, const unsigned char *write_data, int write_length, unsigned char *read_buffer,
                       int read_size, int *read) {
    if (write_length == 0 && read_size == 0) return 0;
    const PrinterCall call(handle);
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    if (write_length != 0) {
        // WriteData makes its own PrinterCall on this handle, so the call lock must allow the same
        // thread to take it again. Holding the outer call keeps other threads from slipping in
        // between the write and the read.
        const int written = WriteData(handle, write_data, write_length);
        if (written != 0) return written;
    }
    if (read_size != 0) return ReadData(handle, read_buffer, read_size, read);
    return 0;
}

MOZE_API(int) ReadDataEOF(Printer *handle, unsigned char *buffer, int offset, int size, unsigned char start,
                          unsigned char end, int *read) {
    const PrinterCall call(handle);
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    return moze::ReadUntilTerminator(handle, buffer, offset, size, start, end, read);
}
