// TCP sockets over IPv4: make, configure, connect, wait, send, receive and
// close, in the library's own terms. Every call that can fail returns 0 or
// the platform's positive error code (WSAGetLastError / errno), read right
// where the call failed.
#pragma once

#include <cstdint>

#include "os/os_base.h"

namespace moze::os {

// A socket handle: a SOCKET on Windows, a file descriptor on POSIX.
using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;

// Starts and stops the system's socket layer (Winsock); each successful
// net_startup needs one net_cleanup. Nothing to do on POSIX.
int net_startup();
void net_cleanup();

// A new blocking TCP socket.
int socket_open_tcp(Socket *out);

int socket_set_nodelay(Socket s);
// Close returns at once and lets the system send what is queued.
int socket_set_no_linger(Socket s);
int socket_set_send_buffer(Socket s, int bytes);
// 0 means no limit.
int socket_set_recv_timeout(Socket s, int ms);
int socket_set_send_timeout(Socket s, int ms);
int socket_set_nonblocking(Socket s, bool on);

// The IPv4 address of a dotted literal in network byte order (as stored in
// memory), or 0xFFFFFFFF when the text is no such literal. Names are not
// looked up.
std::uint32_t ipv4_address(const char *text);
constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;

// The first IPv4 address of a host name (network byte order), as the
// system's resolver finds it (hosts file, DNS, ...): 0 or the resolver's
// own non-zero code. Needs net_startup on Windows.
int resolve_ipv4(const char *name, std::uint32_t *address);

// Keeps the socket on the wildcard local address and leaves the choice of
// its local port to the connect, whose rules share a port among different
// remote ends: a port taken at bind is one port fewer for every connection,
// and a busy client runs out of them after some thousands of connections.
int socket_bind_any(Socket s);
// Binds to an address (network byte order) and port; port 0 lets the
// system choose (a listener's bind: a connecting socket uses socket_bind_any).
int socket_bind(Socket s, std::uint32_t address, std::uint16_t port);
// A listener that binds again at once to the port its last run used
// (POSIX: SO_REUSEADDR). Nothing on Windows, where the same option would let
// a second program take a port that is in use.
int socket_set_rebind(Socket s);
int socket_listen(Socket s, int backlog);
// Takes one waiting connection: a blocking socket, with the peer's address
// (network byte order) and port.
int socket_accept(Socket s, Socket *out, std::uint32_t *address, std::uint16_t *port);
// The socket's local port, 0 while it has none.
int socket_local_port(Socket s, std::uint16_t *port);
// Starts (non-blocking socket) or makes (blocking socket) a connection.
int socket_connect(Socket s, std::uint32_t address, std::uint16_t port);
// Whether a socket_connect error only says the connection is under way.
bool is_connect_pending(int code);
// Whether an error says the far end reset the connection.
bool is_connection_reset(int code);
// The socket's pending error (SO_ERROR), which reading clears.
int socket_pending_error(Socket s, int *error);

// What socket_wait waits for, and what it found.
constexpr int kWaitRead = 1;      // data, end of stream or an error to read
constexpr int kWaitWrite = 2;     // room to send, or a connect that ended
constexpr int kWaitAbnormal = 4;  // a failed connect, an error or urgent data
// Waits until one of what is ready, at most timeout_ms (negative: no limit),
// and no longer once stop (if given) is raised. *ready gets what was found,
// 0 when the time ran out or stop was raised.
int socket_wait(Socket s, int what, int timeout_ms, int *ready, const StopFlag *stop = nullptr);

// One send / receive call on a blocking socket; never raises SIGPIPE.
// *count gets the bytes moved (0 from recv: the far end closed).
int socket_send(Socket s, const unsigned char *data, int length, int *count);
// One send that takes only what fits now and never waits: 0 with *count
// 0 and *would_block set when nothing fits, so that the caller waits
// where a kill can reach it.
int socket_send_now(Socket s, const unsigned char *data, int length, int *count, bool *would_block);
int socket_recv(Socket s, unsigned char *data, int length, int *count);
// One receive that takes only what has arrived and never waits: 0 with
// *count 0 and *would_block set when nothing has (*count 0 without
// would_block: the far end closed). The same code as socket_wait for a
// socket that is not there.
int socket_recv_now(Socket s, unsigned char *data, int length, int *count, bool *would_block);
// Looks at one byte without taking it: *count 1 with data, 0 when closed.
int socket_peek(Socket s, int *count);

constexpr int kShutReceive = 0;
constexpr int kShutSend = 1;
constexpr int kShutBoth = 2;
int socket_shutdown(Socket s, int how);
int socket_close(Socket s);

}  // namespace moze::os
