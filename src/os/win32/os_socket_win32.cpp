/*
 * Wraps Winsock for IPv4 TCP sockets. net_startup must succeed before the socket calls here work;
 * functions returning int give 0 or the Winsock error code and hand their results back through
 * pointers. Addresses stay in network byte order, while ports are in host order and are converted
 * at the socket calls. socket_wait watches a socket in slices so a stop flag can end it, and
 * right_now lends a blocking socket non-blocking behaviour for one send or receive.
 */
#include "os/os_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace moze::os {

namespace {

SOCKET sock_of(Socket s) { return static_cast<SOCKET>(s); }

int set_int_option(Socket s, int level, int name, int value) {
    return setsockopt(sock_of(s), level, name, reinterpret_cast<const char *>(&value), sizeof value) == 0
               ? 0
               : WSAGetLastError();
}

timeval to_timeval(int ms) {
    timeval tv{};
    // 1500 ms gives 1 s and 500000 us.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

// An IPv4 socket address; address in network order, port in host order.
sockaddr_in ipv4_endpoint(std::uint32_t address, std::uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr.s_addr = address;
    endpoint.sin_port = htons(port);
    return endpoint;
}

}  // namespace

int net_startup() {
    WSADATA data;
    const int rc = WSAStartup(MAKEWORD(2, 2), &data);
    return rc == 0 ? 0 : rc;
}

void net_cleanup() { WSACleanup(); }

int socket_open_tcp(Socket *out) {
    const SOCKET s = WSASocketA(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (s == INVALID_SOCKET) return WSAGetLastError();
    *out = static_cast<Socket>(s);
    return 0;
}

int socket_set_nodelay(Socket s) { return set_int_option(s, IPPROTO_TCP, TCP_NODELAY, 1); }
// With SO_DONTLINGER a close returns at once, while the system goes on sending what is queued.
int socket_set_no_linger(Socket s) { return set_int_option(s, SOL_SOCKET, SO_DONTLINGER, 1); }

int socket_set_send_buffer(Socket s, int bytes) { return set_int_option(s, SOL_SOCKET, SO_SNDBUF, bytes); }
// Winsock takes these two timeouts as a whole number of milliseconds, so no timeval is built.
int socket_set_recv_timeout(Socket s, int ms) { return set_int_option(s, SOL_SOCKET, SO_RCVTIMEO, ms); }
int socket_set_send_timeout(Socket s, int ms) { return set_int_option(s, SOL_SOCKET, SO_SNDTIMEO, ms); }

int socket_set_nonblocking(Socket s, bool on) {
    u_long value = on ? 1 : 0;
    return ioctlsocket(sock_of(s), FIONBIO, &value) == 0 ? 0 : WSAGetLastError();
}

std::uint32_t ipv4_address(const char *text) {
    if (!text) return kNoAddress;
    return static_cast<std::uint32_t>(inet_addr(text));
}

int resolve_ipv4(const char *name, std::uint32_t *address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0) return rc;
    // Stands when the lookup succeeds but lists no IPv4 entry; otherwise the first such entry
    // wins.
    int result = WSAHOST_NOT_FOUND;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            *address = reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr.s_addr;
            result = 0;
            break;
        }
    }
    freeaddrinfo(found);
    return result;
}

int socket_bind_any(Socket) {
    // A connect binds an unbound socket to the wildcard address by itself,
    // and such an implicit bind shares local ports among remote ends
    // (SO_REUSE_UNICASTPORT is its default); an explicit bind to port 0
    // would take a port of its own first.
    return 0;
}

int socket_bind(Socket s, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in local = ipv4_endpoint(address, port);
    return bind(sock_of(s), reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0 ? 0 : WSAGetLastError();
}

int socket_set_rebind(Socket) { return 0; }

int socket_listen(Socket s, int backlog) { return listen(sock_of(s), backlog) == 0 ? 0 : WSAGetLastError(); }

int socket_accept(Socket s, Socket *out, std::uint32_t *address, std::uint16_t *port) {
    sockaddr_in peer{};
    int length = sizeof peer;
    const SOCKET accepted = accept(sock_of(s), reinterpret_cast<sockaddr *>(&peer), &length);
    if (accepted == INVALID_SOCKET) return WSAGetLastError();
    *out = static_cast<Socket>(accepted);
    *address = peer.sin_addr.s_addr;
    *port = ntohs(peer.sin_port);
    return 0;
}

int socket_local_port(Socket s, std::uint16_t *port) {
    sockaddr_in local{};
    int size = sizeof local;
    // Winsock answers WSAEINVAL for a socket with no local address yet; that is reported as port 0
    // and success.
    if (getsockname(sock_of(s), reinterpret_cast<sockaddr *>(&local), &size) != 0) {
        const int error = WSAGetLastError();
        if (error != WSAEINVAL) return error;
        *port = 0;  // not bound yet
        return 0;
    }
    *port = ntohs(local.sin_port);
    return 0;
}

int socket_connect(Socket s, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in remote = ipv4_endpoint(address, port);
    return connect(sock_of(s), reinterpret_cast<const sockaddr *>(&remote), sizeof remote) == 0 ? 0 : WSAGetLastError();
}

// Winsock reports a non-blocking connect under way as WSAEWOULDBLOCK, so that code counts as
// pending, not failed.
bool is_connect_pending(int code) { return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS; }

bool is_connection_reset(int code) { return code == WSAECONNRESET; }

// Two results: the return value tells whether the query worked, *error what the socket had
// pending, 0 for none. Reading SO_ERROR also clears it, so a second query does not repeat the
// error.
int socket_pending_error(Socket s, int *error) {
    int value = 0;
    int size = sizeof value;
    if (getsockopt(sock_of(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&value), &size) != 0)
        return WSAGetLastError();
    *error = value;
    return 0;
}

int socket_wait(Socket s, int what, int timeout_ms, int *ready, const StopFlag *stop) {
    *ready = 0;
    if (s == kNoSocket) return WSAENOTSOCK;
    const std::uint32_t start = tick_ms();
    for (;;) {
        // A raised stop and a time-out look alike to the caller: 0 with *ready at 0.
        if (stopped(stop)) return 0;
        fd_set reads, writes, abnormal;
        // select overwrites the sets with what it found, so each round builds them anew.
        FD_ZERO(&reads);
        FD_ZERO(&writes);
        FD_ZERO(&abnormal);
        if (what & kWaitRead) FD_SET(sock_of(s), &reads);
        if (what & kWaitWrite) FD_SET(sock_of(s), &writes);
        if (what & kWaitAbnormal) FD_SET(sock_of(s), &abnormal);
        // A wait that a kill may cut short is made in slices.
        int wait = timeout_ms;
        if (timeout_ms >= 0) {
            // Elapsed time by unsigned subtraction, right across a wrap of the tick count. A 1000
            // ms limit with 300 ms used leaves 700; with 1000 or more used it leaves 0, which
            // makes select a mere look.
            const std::uint32_t used = tick_ms() - start;
            wait = used >= static_cast<std::uint32_t>(timeout_ms) ? 0 : timeout_ms - static_cast<int>(used);
        }
        const bool sliced = stop && (wait < 0 || wait > static_cast<int>(kStopSliceMs));
        if (sliced) wait = static_cast<int>(kStopSliceMs);
        timeval tv = to_timeval(wait < 0 ? 0 : wait);
        // A null timeval waits without limit; that happens for a negative timeout without a stop
        // flag. Winsock ignores the first argument.
        const int rc = select(0, (what & kWaitRead) ? &reads : nullptr, (what & kWaitWrite) ? &writes : nullptr,
                              (what & kWaitAbnormal) ? &abnormal : nullptr, wait < 0 ? nullptr : &tv);
        if (rc == SOCKET_ERROR) return WSAGetLastError();
        if (rc == 0) {
            if (sliced) continue;
            return 0;
        }
        if ((what & kWaitRead) && FD_ISSET(sock_of(s), &reads)) *ready |= kWaitRead;
        if ((what & kWaitWrite) && FD_ISSET(sock_of(s), &writes)) *ready |= kWaitWrite;
        if ((what & kWaitAbnormal) && FD_ISSET(sock_of(s), &abnormal)) *ready |= kWaitAbnormal;
        return 0;
    }
}

int socket_send(Socket s, const unsigned char *data, int length, int *count) {
    const int n = send(sock_of(s), reinterpret_cast<const char *>(data), length, 0);
    if (n == SOCKET_ERROR) return WSAGetLastError();
    *count = n;
    return 0;
}

namespace {

// Winsock has no per-call "don't wait": the socket is non-blocking for one
// call, which moves what it can now or reports that it would block.
template <typename Call>
int right_now(Socket s, int *count, bool *would_block, Call call) {
    *count = 0;
    *would_block = false;
    if (s == kNoSocket) return WSAENOTSOCK;
    if (int rc = socket_set_nonblocking(s, true)) return rc;
    const int n = call();
    // Taken before the mode is set back, since that call can overwrite the last error.
    const int error = n == SOCKET_ERROR ? WSAGetLastError() : 0;
    // Leaves the socket blocking whatever its mode was before, so a socket the caller keeps
    // non-blocking would come back changed.
    socket_set_nonblocking(s, false);
    if (n == SOCKET_ERROR) {
        // Would block is no failure: 0 is returned with *count 0 and *would_block set. On a
        // receive that tells it from a peer's close, where *count is 0 and *would_block false.
        if (error != WSAEWOULDBLOCK) return error;
        *would_block = true;
        return 0;
    }
    *count = n;
    return 0;
}

}  // namespace

int socket_send_now(Socket s, const unsigned char *data, int length, int *count, bool *would_block) {
    return right_now(s, count, would_block,
                     [&] { return send(sock_of(s), reinterpret_cast<const char *>(data), length, 0); });
}

int socket_recv(Socket s, unsigned char *data, int length, int *count) {
    // 0 bytes for a nonzero length means the peer has closed its sending side in order.
    const int n = recv(sock_of(s), reinterpret_cast<char *>(data), length, 0);
    if (n == SOCKET_ERROR) return WSAGetLastError();
    *count = n;
    return 0;
}

int socket_recv_now(Socket s, unsigned char *data, int length, int *count, bool *would_block) {
    return right_now(s, count, would_block,
                     [&] { return recv(sock_of(s), reinterpret_cast<char *>(data), length, 0); });
}

int socket_peek(Socket s, int *count) {
    char byte = 0;
    // MSG_PEEK leaves the byte queued for the next receive. *count becomes 1 when data is waiting
    // and 0 when the peer has closed; on a blocking socket the call waits until one of them is
    // known.
    const int n = recv(sock_of(s), &byte, 1, MSG_PEEK);
    if (n == SOCKET_ERROR) return WSAGetLastError();
    *count = n;
    return 0;
}

int socket_shutdown(Socket s, int how) {
    // A how other than the two values tested shuts down both directions.
    const int mode = how == kShutReceive ? SD_RECEIVE : how == kShutSend ? SD_SEND : SD_BOTH;
    return shutdown(sock_of(s), mode) == 0 ? 0 : WSAGetLastError();
}

int socket_close(Socket s) { return closesocket(sock_of(s)) == 0 ? 0 : WSAGetLastError(); }

}  // namespace moze::os
