/*
 * Provides TCP over IPv4 on the system's socket calls, handing results back through pointers and
 * returning 0 or an errno value; resolve_ipv4 differs and returns getaddrinfo's codes. Addresses
 * stay in network order throughout, while ports are in host order and are swapped next to the
 * system call. A non-blocking connect spans several calls: socket_connect returns a code that
 * is_connect_pending accepts, socket_wait waits for writability, and socket_pending_error tells
 * how the attempt ended.
 */
#include "os/os_socket.h"
#include "os/posix/posix_write.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // platforms without it get SO_NOSIGPIPE on the socket
#endif

namespace moze::os {

namespace {

int fd_of(Socket s) { return static_cast<int>(s); }

int set_int_option(Socket s, int level, int name, int value) {
    return setsockopt(fd_of(s), level, name, &value, sizeof value) == 0 ? 0 : errno;
}

// Splits milliseconds into seconds and microseconds: 2500 gives 2 and 500000. 0 turns the time-out
// off, as the system defines it, and negative values are refused.
int set_time_option(Socket s, int name, int ms) {
    if (ms < 0) return EINVAL;
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return setsockopt(fd_of(s), SOL_SOCKET, name, &tv, sizeof tv) == 0 ? 0 : errno;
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

// POSIX sockets need no process-wide setup, so this pair does nothing.
int net_startup() { return 0; }
void net_cleanup() {}

int socket_open_tcp(Socket *out) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return errno;
#ifdef SO_NOSIGPIPE
    // Stops a write to a closed connection from raising SIGPIPE, which would end the process by
    // default. Where MSG_NOSIGNAL exists, the send calls ask for the same.
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    *out = fd;
    return 0;
}

int socket_set_nodelay(Socket s) { return set_int_option(s, IPPROTO_TCP, TCP_NODELAY, 1); }

int socket_set_no_linger(Socket s) {
    linger l{};
    // With lingering off, close returns at once and the system goes on sending queued data in the
    // background.
    l.l_onoff = 0;
    return setsockopt(fd_of(s), SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : errno;
}

int socket_set_send_buffer(Socket s, int bytes) { return set_int_option(s, SOL_SOCKET, SO_SNDBUF, bytes); }
int socket_set_recv_timeout(Socket s, int ms) { return set_time_option(s, SO_RCVTIMEO, ms); }
int socket_set_send_timeout(Socket s, int ms) { return set_time_option(s, SO_SNDTIMEO, ms); }

int socket_set_nonblocking(Socket s, bool on) {
    const int flags = fcntl(fd_of(s), F_GETFL);
    if (flags < 0) return errno;
    // Starts from the present flags so that the other status flags survive the change.
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd_of(s), F_SETFL, wanted) == 0 ? 0 : errno;
}

// inet_addr already gives network order, as ipv4_endpoint expects. It does no name lookup; that is
// resolve_ipv4's work.
std::uint32_t ipv4_address(const char *text) {
    if (!text) return kNoAddress;
    return static_cast<std::uint32_t>(inet_addr(text));
}

int resolve_ipv4(const char *name, std::uint32_t *address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the list could hold the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0) return rc;
    // Stays in place if the list holds no IPv4 entry, so the caller gets a getaddrinfo code in
    // that case too.
    int result = EAI_NONAME;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            *address = reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr.s_addr;
            result = 0;
            break;
        }
    }
    // The list belongs to this function and is freed whether or not an address was found; the
    // address has been copied out by then.
    freeaddrinfo(found);
    return result;
}

int socket_bind_any(Socket s) {
#if defined(IP_BIND_ADDRESS_NO_PORT)
    // The bind fixes the address; the port waits for the connect. A kernel
    // without the option takes a port at bind, as before.
    const int on = 1;
    setsockopt(fd_of(s), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    const sockaddr_in local = ipv4_endpoint(htonl(INADDR_ANY), 0);
    return bind(fd_of(s), reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0 ? 0 : errno;
#else
    // A connect binds an unbound socket to the wildcard address by itself.
    (void)s;
    return 0;
#endif
}

int socket_bind(Socket s, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in local = ipv4_endpoint(address, port);
    return bind(fd_of(s), reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0 ? 0 : errno;
}

// Lets a server bind its port again while old connections on it are still in TIME_WAIT. It has to
// be set before socket_bind to have an effect.
int socket_set_rebind(Socket s) { return set_int_option(s, SOL_SOCKET, SO_REUSEADDR, 1); }

int socket_listen(Socket s, int backlog) { return listen(fd_of(s), backlog) == 0 ? 0 : errno; }

int socket_accept(Socket s, Socket *out, std::uint32_t *address, std::uint16_t *port) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd;
    do {
        // SOCK_CLOEXEC sets the flag together with the accept, so a fork and exec in another
        // thread cannot inherit the new descriptor in between.
        fd = accept4(fd_of(s), reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    *out = fd;
    *address = peer.sin_addr.s_addr;
    *port = ntohs(peer.sin_port);
    return 0;
}

// Tells which port the system chose after a bind to port 0.
int socket_local_port(Socket s, std::uint16_t *port) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(fd_of(s), reinterpret_cast<sockaddr *>(&local), &size) != 0) return errno;
    *port = ntohs(local.sin_port);
    return 0;
}

int socket_connect(Socket s, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in remote = ipv4_endpoint(address, port);
    int rc;
    do {
        rc = connect(fd_of(s), reinterpret_cast<const sockaddr *>(&remote), sizeof remote);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

bool is_connect_pending(int code) { return code == EINPROGRESS || code == EWOULDBLOCK || code == EAGAIN; }

// EPIPE comes from sending on a connection that is already closed; it arrives as a code because
// SIGPIPE is held back.
bool is_connection_reset(int code) { return code == ECONNRESET || code == EPIPE; }

// Two separate outcomes: the return value says whether the query worked, and error receives the
// socket's own state, 0 if there is none. Reading SO_ERROR also clears it, so the value should be
// kept.
int socket_pending_error(Socket s, int *error) {
    int value = 0;
    socklen_t size = sizeof value;
    if (getsockopt(fd_of(s), SOL_SOCKET, SO_ERROR, &value, &size) != 0) return errno;
    *error = value;
    return 0;
}

// Returns 0 with ready at 0 when the time runs out, so a caller has to look at ready and not just
// at the return value. A negative timeout_ms waits without limit.
int socket_wait(Socket s, int what, int timeout_ms, int *ready, const StopFlag *stop) {
    *ready = 0;
    if (s == kNoSocket) return EBADF;
    pollfd p{};
    p.fd = fd_of(s);
    if (what & kWaitRead) p.events |= POLLIN;
    if (what & kWaitWrite) p.events |= POLLOUT;
    if (what & kWaitAbnormal) p.events |= POLLPRI;
    // A signal shortens the wait at most.
    const int rc = poll_unless_stopped(p.fd, p.events, timeout_ms < 0 ? -1 : timeout_ms, stop, &p.revents);
    if (rc < 0) return errno;
    if (rc == 0) return 0;
    // poll reports a descriptor that is not open in revents and not as a failure, so it is turned
    // into an error here.
    if (p.revents & POLLNVAL) return EBADF;
    // As select() sees it: an error or hang-up makes a read or write return
    // at once, so the socket counts as readable and writable then.
    const bool broken = (p.revents & (POLLERR | POLLHUP)) != 0;
    if ((what & kWaitRead) && ((p.revents & POLLIN) || broken)) *ready |= kWaitRead;
    if ((what & kWaitWrite) && ((p.revents & POLLOUT) || broken)) *ready |= kWaitWrite;
    // A bare hang-up does not count as abnormal, but POLLERR does, which is how a failed connect
    // shows up for a caller that waits for kWaitAbnormal.
    if ((what & kWaitAbnormal) && ((p.revents & POLLPRI) || (p.revents & POLLERR))) *ready |= kWaitAbnormal;
    return 0;
}

// May take fewer than length bytes; the caller sends the rest from data + count. On an error count
// is left as it was.
int socket_send(Socket s, const unsigned char *data, int length, int *count) {
    ssize_t n;
    do {
        n = send(fd_of(s), data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    *count = static_cast<int>(n);
    return 0;
}

int socket_send_now(Socket s, const unsigned char *data, int length, int *count, bool *would_block) {
    *count = 0;
    *would_block = false;
    ssize_t n;
    do {
        // MSG_DONTWAIT applies to this one call, so the socket's own blocking mode stays
        // untouched.
        n = send(fd_of(s), data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        *would_block = true;
        return 0;
    }
    *count = static_cast<int>(n);
    return 0;
}

// With a length above 0, a count of 0 means the peer has closed its sending side.
int socket_recv(Socket s, unsigned char *data, int length, int *count) {
    ssize_t n;
    do {
        n = recv(fd_of(s), data, static_cast<size_t>(length), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    *count = static_cast<int>(n);
    return 0;
}

// would_block tells "nothing yet" apart from end of stream: both leave count at 0 and return 0.
int socket_recv_now(Socket s, unsigned char *data, int length, int *count, bool *would_block) {
    *count = 0;
    *would_block = false;
    if (s == kNoSocket) return EBADF;
    ssize_t n;
    do {
        n = recv(fd_of(s), data, static_cast<size_t>(length), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        *would_block = true;
        return 0;
    }
    *count = static_cast<int>(n);
    return 0;
}

int socket_peek(Socket s, int *count) {
    unsigned char byte = 0;
    ssize_t n;
    do {
        // MSG_PEEK leaves the byte queued for the next receive. Count 1 means data waits and 0
        // that the peer has closed; an idle connection returns EAGAIN as its code.
        n = recv(fd_of(s), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    *count = static_cast<int>(n);
    return 0;
}

int socket_shutdown(Socket s, int how) {
    // A value other than kShutReceive and kShutSend closes both directions.
    const int mode = how == kShutReceive ? SHUT_RD : how == kShutSend ? SHUT_WR : SHUT_RDWR;
    return shutdown(fd_of(s), mode) == 0 ? 0 : errno;
}

// Not repeated on EINTR, unlike the transfers: Linux has released the descriptor by then, and a
// second close could hit a number that another thread has just been given.
int socket_close(Socket s) { return close(fd_of(s)) == 0 ? 0 : errno; }

}  // namespace moze::os
