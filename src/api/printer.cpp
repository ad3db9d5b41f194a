// Printer handles and raw data transfer.
#include "api/printer.h"

#include <cstdlib>
#include <cstring>

#include "api/models.h"
#include "mozelabel/printer.h"
#include "os/os.h"

namespace moze {

int g_last_creation_error = 0;

namespace {

// 0 when the printer is signed and its port open; -6 or -309 otherwise.
int check_open_printer(const Printer *printer) {
    if (!valid_printer(printer)) return -6;
    if (!printer->port_open) return -309;
    return 0;
}

}  // namespace

int CreateLabelContext(LabelContext **out, std::uint32_t model_id) {
    auto *data = static_cast<unsigned char *>(std::calloc(1, static_cast<std::size_t>(kCommandBufferStart)));
    if (data == nullptr) return -9;
    auto *context = static_cast<LabelContext *>(std::calloc(1, sizeof(LabelContext)));
    if (context == nullptr) {
        std::free(data);
        return -9;
    }
    context->capabilities = nullptr;
    context->buffer.length = 0;
    context->owns_buffer = true;
    context->buffer.data = data;
    context->buffer.capacity = kCommandBufferStart;
    const int rc = ApplyModel(context, model_id);
    if (rc != 0) {
        DestroyModelCapabilities(context->capabilities);
        std::free(data);
        std::free(context);
        return rc;
    }
    *out = context;
    return 0;
}

void DestroyLabelContext(LabelContext *context) {
    if (context == nullptr) return;
    DestroyModelCapabilities(context->capabilities);
    if (context->owns_buffer) std::free(context->buffer.data);
    std::free(context);
}

Printer *CreatePrinter(std::uint32_t model_id) {
    auto *printer = static_cast<Printer *>(std::calloc(1, sizeof(Printer)));
    if (printer == nullptr) {
        g_last_creation_error = -9;
        return nullptr;
    }
    if (CreateLabelContext(&printer->context, model_id) != 0) {
        std::free(printer);
        g_last_creation_error = -9;
        return nullptr;
    }
    printer->signature = kPrinterSignature;
    printer->port = nullptr;
    printer->port_open = false;
    return printer;
}

void release_printer_record(Printer *printer) {
    DestroyLabelContext(printer->context);
    printer->context = nullptr;
    printer->signature = 0;
    std::free(printer);
}

int ReadUntilTerminator(Printer *printer, unsigned char *buffer, int offset, int size, unsigned char start,
                        unsigned char end, int *read) {
    if (buffer == nullptr || offset < 0 || size < 0 || offset > size) return -1;
    const int room = size - offset;
    // One spare byte so that an empty room still gets a real area.
    auto *scratch = static_cast<unsigned char *>(std::malloc(static_cast<std::size_t>(room) + 1));
    if (scratch == nullptr) return -9;
    moze_io_port *port = printer->port;
    bool started = start == 0;
    bool found = false;
    int failure = 0;
    int stored = 0;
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
            if (stored >= room) break;
            buffer[offset + stored++] = byte;
            if (byte == end) {
                found = true;
                break;
            }
        }
        if (!found) os::sleep_ms(kReplyPollPauseMs);
    }
    if (read != nullptr) *read = stored;
    std::free(scratch);
    if (found) return 0;
    return failure != 0 ? failure : -332;
}

}  // namespace moze

using moze::check_open_printer;

MOZE_API(int) PrinterCreator(Printer **handle, const char *model) {
    if (handle == nullptr) return -1;
    *handle = nullptr;
    // A null name is refused like a null out handle; it is never read.
    if (model == nullptr) return -1;
    const ModelEntry *row = moze::FindModelByName(model);
    if (row == nullptr) return -8;
    *handle = moze::CreatePrinter(row->model_id);
    return *handle != nullptr ? 0 : moze::g_last_creation_error;
}

MOZE_API(Printer *) PrinterCreatorS(const char *model) {
    const ModelEntry *row = moze::FindModelByName(model);
    if (row == nullptr) return nullptr;
    return moze::CreatePrinter(row->model_id);
}

MOZE_API(int) PortClose(Printer *handle) {
    if (!moze::valid_printer(handle)) return -6;
    if (!handle->port_open || handle->port == nullptr) return -309;
    handle->port_open = false;
    handle->port->operations.close(handle->port);
    return 0;
}

MOZE_API(int) WriteData(Printer *handle, const unsigned char *data, int length) {
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    int written = 0;
    return handle->port->operations.write(handle->port, data, 0, length, &written);
}

MOZE_API(int) ReadData(Printer *handle, unsigned char *buffer, int size, int *read) {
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
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    if (write_length != 0) {
        const int written = WriteData(handle, write_data, write_length);
        if (written != 0) return written;
    }
    if (read_size != 0) return ReadData(handle, read_buffer, read_size, read);
    return 0;
}

MOZE_API(int) ReadDataEOF(Printer *handle, unsigned char *buffer, int offset, int size, unsigned char start,
                          unsigned char end, int *read) {
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    return moze::ReadUntilTerminator(handle, buffer, offset, size, start, end, read);
}
