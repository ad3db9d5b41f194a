#include "platform/queue_port.h"

#include "mozelabel/spooler.h"
#include "platform/win32/wide.h"

namespace moze_platform {

int open_queue_port(Printer *printer, const std::string &name) {
    return DriverPortOpenW(printer, to_wide(name).c_str());
}

}  // namespace moze_platform
