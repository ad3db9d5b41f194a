// The network backend (port type 3): one TCP connection to a printer that
// heals itself. Its state is visible here for the backend's own tests.
#pragma once

#include "mozelabel/moze_io_port.h"
#include "os/os_socket.h"

struct moze_io_backend;

namespace moze {

constexpr int kNetSendChunk = 4096;
// A connection that moved bytes this recently is not probed before the
// next write: a printer drops a connection that has been idle, not one in
// the middle of a job, so a burst of commands costs one send each.
constexpr std::uint32_t kProbeAfterQuietMs = 20;
constexpr int kNetDefaultPort = 9100;
// The timeouts a network port starts with: as a device's, but no time per
// byte.
constexpr moze_io_timeout kNetTimeouts = {10, 0, 2000, 0, 2000, 2000};

struct moze_io_net {
    bool uri_set = false;
    char uri[MOZE_URI_SIZE] = {};
    bool opened = false;
    bool killed = false;  // under the shared lock
    bool busy = false;    // a write or read runs; under the shared lock
    os::StopFlag stop;    // raised with killed; the transfers' waits end on it
    moze_io_timeout timeouts = kNetTimeouts;
    bool net_started = false;                       // this port holds one start of the socket layer
    os::Socket socket = os::kNoSocket;              // written under the shared lock
    std::uint32_t remote_address = os::kNoAddress;  // network byte order
    char *address = nullptr;                        // the "ip" option, owned
    int port = 0;                                   // 1 to 65535 once a URI is set
    int send_chunk = kNetSendChunk;
    // When the current connection last moved bytes (set_socket clears it):
    // a write within kProbeAfterQuietMs of that skips the probe.
    bool used_recently = false;
    std::uint32_t last_use = 0;
};

// Zero when the connection looks alive to a zero-time probe; then
// *writable (if given) tells whether a send would find room.
int net_isconnected(os::Socket s, bool *writable = nullptr);

}  // namespace moze
