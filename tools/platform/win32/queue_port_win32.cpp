/*
 * Passes queue names to the SDK's wide-character calls and returns their codes unchanged; the
 * UTF-16 copy of a name lasts only for the call.
 */
#include "platform/queue_port.h"

#include "mozelabel/spooler.h"
#include "mozex/mozex.h"
#include "platform/win32/wide.h"

namespace moze_platform {

int open_queue_port(Printer *printer, const std::string &name) {
    return DriverPortOpenW(printer, to_wide(name).c_str());
}

int read_queue_port(const std::string &name, char *port, char *usb_list) {
    return moze::read_queue(to_wide(name).c_str(), port, usb_list);
}

}  // namespace moze_platform
