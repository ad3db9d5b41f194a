// The printer's port: made from a setting string, opened, handed out to
// the application for its timeouts and kill, and released with the printer.
#include "api/printer_record.h"
#include "api/printer_call.h"
#include "mozelabel/moze_constants.h"
#include "mozelabel/moze_io_port.h"
#include "mozelabel/printer.h"

namespace moze {
namespace {

void drop_port(Printer *printer) {
    if (moze_io_port *port = detach_port(printer)) moze_io_port_destroy(port);
}

}  // namespace
}  // namespace moze

using moze::PrinterCall;

MOZE_API(int) PrinterDestroy(Printer *handle) {
    // The handle leaves the live set first, so that any call still waiting
    // for it gives -6; the one under way has been stopped and has returned.
    if (!moze::retire_printer(handle)) return MOZE_ERR_INVALID_HANDLE;
    moze::DestroyLabelContext(handle->context);
    handle->context = nullptr;
    moze::drop_port(handle);
    handle->signature = 0;
    delete handle;
    return 0;
}

MOZE_API(int) PortOpen(Printer *handle, const char *setting) {
    const PrinterCall call(handle);
    if (!moze::valid_printer(handle)) return MOZE_ERR_INVALID_HANDLE;
    // The old port goes first, even when the new setting is then refused.
    moze::drop_port(handle);
    moze_io_port *port = nullptr;
    const int rc = moze_io_port_creator(&port, setting);
    if (rc != 0) return rc;
    moze::attach_port(handle, port);
    const int opened = port->operations.open(port);
    if (opened == 0) moze::set_port_open(handle, true);
    return opened;
}

MOZE_API(int) GetPrinterPort(Printer *handle, moze_io_port **port) { return moze::open_port_of(handle, port); }
