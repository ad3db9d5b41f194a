// The network backend (port type 3): one TCP connection to a printer that
// heals itself. Its state, moze_io_net, is in io/port_state.h.
#pragma once

#include "io/port_state.h"
#include "mozelabel/moze_io_port.h"
#include "os/os_socket.h"

struct moze_io_backend;

namespace moze {

// A connection that moved bytes this recently is not probed before the
// next write: a printer drops a connection that has been idle, not one in
// the middle of a job, so a burst of commands costs one send each.
constexpr std::uint32_t kProbeAfterQuietMs = 20;
constexpr int kNetDefaultPort = 9100;

// Zero when the connection looks alive to a zero-time probe; then
// *writable (if given) tells whether a send would find room.
int net_isconnected(os::Socket s, bool *writable = nullptr);

}  // namespace moze
