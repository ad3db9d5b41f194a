// Opening a printer's port from the value of a verb's --port option, so that
// every verb takes the same values.
#pragma once

#include <string>

#include "mozelabel/mozelabel.h"

namespace moze_cli {

// "queue:NAME" opens the port of the printer queue NAME (DriverPortOpen);
// any other value is a setting string or a port URI (PortOpen).
int open_port(Printer *printer, const char *value);

// Prints why open_port failed to stderr ("what: CODE: message"); for a queue
// the system does not know, says that no queue of that name exists.
void print_port_failure(const char *what, const char *value, int code);

// The canonical URI of a setting the port creator takes; false if refused.
bool canonical_uri(const char *setting, char *text, int size);

// On Linux, what a device-path URI with a relative path opens (the file
// "LPT1" in the current folder), as "; ..." to append; "" otherwise.
std::string lpt_note(const char *uri);

// What a queue call's code says about the system's print service ("no CUPS
// scheduler is running (connection refused)"), or null.
const char *spooler_state(int code);

// Lines for a verb's --help that describe the values --port takes.
extern const char kPortHelp[];

}  // namespace moze_cli
