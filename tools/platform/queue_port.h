// Opening a printer's port through an installed queue named in the tool's
// text, per OS: Windows passes the name to DriverPortOpenW, so that any
// queue name reaches the spooler.
#pragma once

#include <string>

struct Printer;

namespace moze_platform {

// DriverPortOpen's codes.
int open_queue_port(Printer *printer, const std::string &name);

}  // namespace moze_platform
