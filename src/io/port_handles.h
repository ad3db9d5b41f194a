// What a port's owner (a printer) needs beyond the public calls.
#pragma once

#include "mozelabel/moze_io_port.h"

namespace moze {

// The port's kill, for a caller that already holds library_lock() and knows
// the port is live.
int kill_port_locked(moze_io_port *port);

// The port of the printer whose call runs on this thread: live for as long
// as that call, so its operations skip the look-up. Returns the one it
// replaces, for the caller to put back.
const moze_io_port *set_port_in_call(const moze_io_port *port);

}  // namespace moze
