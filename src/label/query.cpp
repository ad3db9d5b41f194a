// Status and serial-number queries, and the library's version number.
#include <cstring>

#include "io/deadline.h"
#include "label/buffer.h"
#include "mozelabel/label.h"
#include "mozelabel/moze_constants.h"
#include "os/os.h"

namespace moze {
namespace {

constexpr unsigned char kStatusRequest[] = {0x1B, 0x21, 0x3F, 0x0D, 0x0A};
constexpr char kSerialRequest[] = "ZZZGETSN\r\n";
constexpr int kStatusPauseMs = 100;
constexpr int kSerialPauseMs = 20;
constexpr int kSerialReplySize = 32;
constexpr int kDllVersion = 1210;
// The pause between two status requests while waiting for a label.
constexpr std::uint32_t kWaitPauseMs = 50;

// Sends a fixed request once the frame's checks pass; out must be non-null.
int send_request(Printer *printer, const void *request, std::size_t size, const void *out) {
    int rc = begin_fixed_command(printer, kFixedLineThreshold);
    if (rc == 0 && out == nullptr) rc = MOZE_ERR_PARAMETER;
    if (rc == 0) rc = append_bytes(printer->context, request, size);
    return finish_command(printer, rc);
}

}  // namespace

int ReadStatusByte(Printer *printer, unsigned char *byte, int *count) {
    *count = 0;
    moze_io_port *port = printer->port;
    return port->operations.read(port, byte, 0, 1, count);
}

namespace {

// The status request and its answer, behind KVAD_GetPrinterStatus and
// KVAD_WaitPrinted.
int ask_status(Printer *printer, int *status) {
    int rc = send_request(printer, kStatusRequest, sizeof kStatusRequest, status);
    if (rc != 0) return rc;
    os::sleep_ms(kStatusPauseMs);
    unsigned char byte = 0xFF;
    int count = 0;
    rc = ReadStatusByte(printer, &byte, &count);
    *status = byte;
    // A read that succeeds without a byte has no status to report.
    if (rc == 0 && count <= 0) {
        *status = 0xFF;
        return MOZE_ERR_READ_TIMEOUT;
    }
    return rc;
}

}  // namespace

}  // namespace moze

using namespace moze;

MOZE_API(int) KVAD_GetPrinterStatus(Printer *handle, int *status) {
    const PrinterCall call(handle);
    return ask_status(handle, status);
}

MOZE_API(int) KVAD_WaitPrinted(Printer *handle, int timeout_ms, int *status) {
    const PrinterCall call(handle);
    int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    if (timeout_ms < 0) return MOZE_ERR_PARAMETER;
    const Deadline deadline(static_cast<std::uint32_t>(timeout_ms), os::tick_ms());
    for (;;) {
        int byte = 0xFF;
        rc = ask_status(handle, &byte);
        if (status) *status = byte;
        if (rc != 0) return rc;
        // An error stops the job whether or not the printer still says it prints.
        if (byte & MOZE_STATUS_ERRORS) return MOZE_ERR_PRINTER_FAULT;
        if (!(byte & (MOZE_STATUS_PRINTING | MOZE_STATUS_PAUSED))) return 0;
        const std::uint32_t left = deadline.remaining_ms(os::tick_ms());
        if (left == 0) return MOZE_ERR_WAIT_TIMEOUT;
        os::sleep_ms(left < kWaitPauseMs ? left : kWaitPauseMs);
    }
}

MOZE_API(int) KVAD_GetSN(Printer *handle, char *serial) {
    const PrinterCall call(handle);
    int rc = send_request(handle, kSerialRequest, sizeof kSerialRequest - 1, serial);
    if (rc != 0) return rc;
    os::sleep_ms(kSerialPauseMs);
    unsigned char reply[kSerialReplySize] = {};
    int stored = 0;
    rc = ReadUntilTerminator(handle, reply, 0, kSerialReplySize, 0, 0, &stored);
    // The reply's first byte is not part of the number.
    int n = 0;
    while (n < kSerialReplySize - 1 && reply[1 + n] != 0) {
        serial[n] = static_cast<char>(reply[1 + n]);
        ++n;
    }
    serial[n] = '\0';
    return rc;
}

MOZE_API(int) KVAD_GetDllVersion(void) { return kDllVersion; }
