// The printer's port: made from a setting string, opened, and released with
// the printer.
#include <cstdlib>

#include "api/printer.h"
#include "mozelabel/moze_constants.h"
#include "mozelabel/moze_io_port.h"
#include "mozelabel/printer.h"

namespace moze {
namespace {

void drop_port(Printer *printer) {
    if (printer->port != nullptr) moze_io_port_destroy(printer->port);
    printer->port = nullptr;
    printer->port_open = false;
}

}  // namespace
}  // namespace moze

MOZE_API(int) PrinterDestroy(Printer *handle) {
    if (!moze::valid_printer(handle)) return MOZE_ERR_INVALID_HANDLE;
    moze::DestroyLabelContext(handle->context);
    handle->context = nullptr;
    moze::drop_port(handle);
    handle->signature = 0;
    std::free(handle);
    return 0;
}

MOZE_API(int) PortOpen(Printer *handle, const char *setting) {
    if (!moze::valid_printer(handle)) return MOZE_ERR_INVALID_HANDLE;
    // The old port goes first, even when the new setting is then refused.
    moze::drop_port(handle);
    moze_io_port *port = nullptr;
    const int rc = moze_io_port_creator(&port, setting);
    if (rc != 0) return rc;
    handle->port = port;
    const int opened = port->operations.open(port);
    if (opened == 0) handle->port_open = true;
    return opened;
}
