/*
 * Forwards both queue calls to the library with the name as a C string and returns its codes
 * unchanged.
 */
#include "platform/queue_port.h"

#include "mozelabel/spooler.h"
#include "mozex/mozex.h"

namespace moze_platform {

int open_queue_port(Printer *printer, const std::string &name) { return DriverPortOpen(printer, name.c_str()); }

int read_queue_port(const std::string &name, char *port, char *usb_list) {
    return moze::read_queue(name.c_str(), port, usb_list);
}

}  // namespace moze_platform
