#include "platform/queue_port.h"

#include "mozelabel/spooler.h"

namespace moze_platform {

int open_queue_port(Printer *printer, const std::string &name) { return DriverPortOpen(printer, name.c_str()); }

}  // namespace moze_platform
