// Reaching an installed queue named in the tool's text, per OS: Windows
// passes the name on in UTF-16 (DriverPortOpenW, the wide queue read), so
// that any queue name reaches the spooler.
#pragma once

#include <string>

struct Printer;

namespace moze_platform {

// DriverPortOpen's codes.
int open_queue_port(Printer *printer, const std::string &name);

// moze::read_queue for the queue of that name: its port text into port and
// the USB listing into usb_list (moze::kSpoolerTextSize bytes each).
int read_queue_port(const std::string &name, char *port, char *usb_list);

}  // namespace moze_platform
