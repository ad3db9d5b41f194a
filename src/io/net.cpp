// The network backend: a port's byte stream over one TCP connection.
//
// The connection heals itself: every write probes it first and reconnects
// when the printer has gone, a reset or a zero-byte send during a write
// costs one more reconnect, and a read that finds the connection closed
// reconnects for the next call. Each connect attempt uses a fresh socket;
// one that has been connected before cannot be trusted to connect again.
#include "io/net.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "io/backend.h"
#include "io/backends.h"
#include "io/deadline.h"
#include "io/io_module.h"
#include "io/net_address.h"
#include "mozelabel/moze_constants.h"
#include "mozelabel/moze_io_uri.h"
#include "os/os.h"

namespace moze {

namespace {

// The kill flag is the one thing another thread touches.
bool is_killed(const moze_io_net *net) { return read_locked(net->killed); }

moze_io_net *net_of(void *state) { return static_cast<moze_io_net *>(state); }

// The socket changes under the shared lock, so that a kill from another
// thread reads it whole. A new socket has had no transfer yet.
void set_socket(moze_io_net *net, os::Socket s) {
    io_lock();
    net->socket = s;
    io_unlock();
    net->used_recently = false;
}


void note_use(moze_io_net *net) {
    net->used_recently = true;
    net->last_use = os::tick_ms();
}

bool quiet_for_a_while(const moze_io_net *net) {
    return !net->used_recently || os::tick_ms() - net->last_use >= kProbeAfterQuietMs;
}

void close_socket(moze_io_net *net, int how) {
    const os::Socket s = net->socket;
    if (s == os::kNoSocket) return;
    set_socket(net, os::kNoSocket);
    os::socket_shutdown(s, how);
    os::socket_close(s);
}

// Marks a write or read as running for as long as it lives: a kill during
// it is never lost, whatever state the connection is in.
class Busy {
public:
    explicit Busy(moze_io_net *net) : net_(net) { set(true); }
    ~Busy() { set(false); }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    void set(bool on) {
        io_lock();
        net_->busy = on;
        io_unlock();
    }
    moze_io_net *net_;
};

int socket_set_timeout(os::Socket s, const moze_io_timeout &t) {
    if (s == os::kNoSocket) return MOZE_ERR_IO_HANDLE;
    int result = 0;
    if (int rc = os::socket_set_recv_timeout(s, t.read_constant)) result = rc;
    if (int rc = os::socket_set_send_timeout(s, t.write_constant)) result = rc;
    return result;
}

// A new socket with the connection's options. Failing options do not stop
// it: the connection still works, only less well.
int init_socket(moze_io_net *net) {
    os::Socket s = os::kNoSocket;
    if (int rc = os::socket_open_tcp(&s)) return rc;
    os::socket_set_nodelay(s);
    os::socket_set_no_linger(s);
    os::socket_set_send_buffer(s, net->send_chunk);
    socket_set_timeout(s, net->timeouts);
    set_socket(net, s);
    return 0;
}

// A connect bounded by timeout_ms. It is complete only when the socket is
// writable with no pending error; a refusal reported in the abnormal set
// (Winsock) or with the writable one (POSIX) ends it at once.
int connect_tm(os::Socket s, std::uint32_t address, std::uint16_t port, int timeout_ms, const os::StopFlag *stop) {
    os::socket_set_nonblocking(s, true);
    int result = os::socket_connect(s, address, port);
    if (result != 0 && os::is_connect_pending(result)) {
        const Deadline connecting(timeout_ms < 0 ? 0 : static_cast<std::uint32_t>(timeout_ms), os::tick_ms());
        for (;;) {
            const int left = connecting.wait_ms(os::tick_ms());
            int ready = 0;
            result = os::socket_wait(s, os::kWaitWrite | os::kWaitAbnormal, left, &ready, stop);
            if (result != 0) break;
            if (ready == 0) {
                result = MOZE_ERR_OPEN_FAILED;
                break;
            }
            int pending = 0;
            result = os::socket_pending_error(s, &pending);
            if (result != 0) break;
            result = pending;
            if (result != 0 || (ready & os::kWaitWrite)) break;
            // Urgent data or a stray wake-up without an error: not done yet.
            if (left == 0) {
                result = MOZE_ERR_OPEN_FAILED;
                break;
            }
        }
    }
    os::socket_set_nonblocking(s, false);
    return result;
}

// The connect procedure: at most two attempts, each on a fresh socket. A
// transfer's connect ends early when the port is killed.
int socket_connect(moze_io_net *net, const os::StopFlag *stop = nullptr) {
    if (!net->address) return MOZE_ERR_IO_SETTING;
    if (!net->net_started) {
        if (int rc = os::net_startup()) return rc;
        net->net_started = true;
    }
    // A name is looked up at every connect: a printer that got a new address
    // is found again, and one that cannot be found is never given a made-up one.
    if (int rc = net_resolve(net->address, &net->remote_address)) return rc;
    const std::uint16_t port = static_cast<std::uint16_t>(net->port & 0xFFFF);
    int result = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        close_socket(net, os::kShutBoth);
        if (int rc = init_socket(net)) return rc;
        result = os::socket_bind_any(net->socket);
        if (result == 0) result = connect_tm(net->socket, net->remote_address, port, net->timeouts.open, stop);
        if (result == 0) return 0;
        if (os::stopped(stop)) break;
    }
    close_socket(net, os::kShutBoth);
    return result;
}

int net_set_uri(void *state, const char *uri_text) {
    moze_io_net *net = net_of(state);
    moze_io_uri uri;
    std::memset(&uri, 0, sizeof uri);
    if (int rc = moze_io_uri_from_str(&uri, uri_text)) return rc;
    const char *ip = moze_io_uri_get_option(&uri, "ip");
    if (!ip) return MOZE_ERR_IO_SETTING;
    // Checked before anything changes, so a refused URI leaves the last good one.
    const char *port_text = moze_io_uri_get_option(&uri, "port");
    if (int rc = net_check_options(ip, port_text, nullptr)) return rc;
    const std::size_t size = std::strlen(ip) + 1;
    char *copy = static_cast<char *>(std::malloc(size));
    if (!copy) return MOZE_ERR_NO_MEMORY;
    std::memcpy(copy, ip, size);
    std::free(net->address);
    net->address = copy;
    net->port = port_text ? net_port_value(port_text) : kNetDefaultPort;
    net->remote_address = os::kNoAddress;
    return keep_uri(uri, net->uri, &net->uri_set);
}

int net_get_uri(void *state, char *buffer, int size, int *length) {
    const moze_io_net *net = net_of(state);
    return copy_kept_uri(net->uri_set, net->uri, buffer, size, length);
}

int NetPortOpen(void *state) {
    moze_io_net *net = net_of(state);
    if (net->opened) return MOZE_ERR_ALREADY_OPEN;
    if (!net->address) return MOZE_ERR_IO_SETTING;
    const int rc = socket_connect(net);
    net->opened = rc == 0;
    return rc;
}

int net_port_close(void *state) {
    moze_io_net *net = net_of(state);
    close_socket(net, os::kShutReceive);
    net->opened = false;
    return 0;
}

int net_kill(void *state) {
    moze_io_net *net = net_of(state);
    io_lock();
    // An idle port without a connection has nothing to stop.
    if (net->socket != os::kNoSocket || net->busy) {
        net->killed = true;
        net->stop.raise();
    }
    io_unlock();
    return 0;
}

int net_flush(void *) { return 0; }

int net_set_timeout(void *state, moze_io_timeout timeouts) {
    moze_io_net *net = net_of(state);
    net->timeouts = timeouts;
    socket_set_timeout(net->socket, net->timeouts);
    return 0;
}

int net_get_timeout(void *state, moze_io_timeout *timeouts) {
    if (!timeouts) return MOZE_ERR_PARAMETER;
    *timeouts = net_of(state)->timeouts;
    return 0;
}


int net_write(void *state, const unsigned char *buffer, int offset, int count, int *written) noexcept {
    moze_io_net *net = net_of(state);
    if (!written) return MOZE_ERR_PARAMETER;
    if (bad_transfer(buffer, offset, count)) return MOZE_ERR_PARAMETER;
    const Busy busy(net);
    const os::StopFlag *stop = &net->stop;
    const unsigned char *position = count > 0 ? buffer + offset : buffer;
    int remaining = count;
    int sent = 0;
    const std::uint32_t start = os::tick_ms();
    bool may_reconnect = true;

    // The send is tried first, and waits only when it would block; only a
    // connection that has been quiet is probed first.
    bool writable = true;
    if (quiet_for_a_while(net) && net_isconnected(net->socket, &writable) != 0) {
        const int rc = socket_connect(net, stop);
        // A kill that cut the connect short ends the write as a kill does.
        if (rc != 0 && is_killed(net)) {
            *written = 0;
            return 0;
        }
        if (rc != 0) return rc;
        writable = false;
    }
    const Deadline budget = signed_deadline(count, net->timeouts.write_multiplier, net->timeouts.write_constant, start);
    int result = 0;
    while (remaining > 0 && !is_killed(net)) {
        const std::uint32_t now = budget.limited() ? os::tick_ms() : start;
        if (budget.remaining_ms(now) == 0) {
            // Out of time between two chunks: what went out is partial.
            result = MOZE_ERR_WRITE_TIMEOUT;
            break;
        }
        int ready = os::kWaitWrite;
        if (!writable) result = os::socket_wait(net->socket, os::kWaitWrite, budget.wait_ms(now), &ready, stop);
        writable = false;
        if (is_killed(net)) {
            result = 0;
            break;
        }
        if (result != 0) break;
        if (ready == 0) {
            result = MOZE_ERR_WRITE_TIMEOUT;
            break;
        }
        const int piece = remaining < net->send_chunk ? remaining : net->send_chunk;
        int moved = 0;
        bool would_block = false;
        // The send takes what fits and never waits itself: every wait of
        // the write is one that a kill ends.
        result = os::socket_send_now(net->socket, position, piece, &moved, &would_block);
        if (result == 0 && would_block) continue;
        if (result == 0 && moved > 0) {
            position += moved;
            remaining -= moved;
            sent += moved;
            // A whole piece went out: the next one is tried at once too; a
            // part of one means the socket is full, so the next waits.
            writable = moved == piece;
            continue;
        }
        const bool reset = result == 0 || os::is_connection_reset(result);
        if (!(may_reconnect && reset)) {
            if (result == 0) result = MOZE_ERR_WRITE_FAILED;  // a second zero-byte send
            break;
        }
        may_reconnect = false;
        result = socket_connect(net, stop);
        if (result != 0) {
            if (is_killed(net)) result = 0;
            break;
        }
    }
    if (result == 0 && sent > 0) note_use(net);
    *written = sent;
    return result;
}

int net_read(void *state, unsigned char *buffer, int offset, int count, int *read) {
    moze_io_net *net = net_of(state);
    if (!read) return MOZE_ERR_PARAMETER;
    if (bad_transfer(buffer, offset, count)) return MOZE_ERR_PARAMETER;
    const Busy busy(net);
    const os::StopFlag *stop = &net->stop;
    unsigned char *position = count > 0 ? buffer + offset : buffer;
    int remaining = count;
    int received = 0;
    const int total = signed_transfer_budget(count, net->timeouts.read_multiplier, net->timeouts.read_constant);
    const int interval = net->timeouts.read_interval;
    int result = 0;
    while (remaining > 0 && !is_killed(net)) {
        const bool after_data = received > 0;
        const std::uint32_t waited_from = os::tick_ms();
        int moved = 0;
        bool would_block = false;
        // What has arrived is taken at once; the read waits only when
        // nothing has.
        result = os::socket_recv_now(net->socket, position, remaining, &moved, &would_block);
        if (result == 0 && would_block) {
            int wait_ms = -1;  // a total limit of 0 waits without limit
            if (total != 0) {
                wait_ms = received == 0 ? total : interval;
                if (wait_ms < 0) wait_ms = 0;
            }
            int ready = 0;
            result = os::socket_wait(net->socket, os::kWaitRead, wait_ms, &ready, stop);
            if (is_killed(net)) {
                result = 0;
                break;
            }
            if (result != 0) break;
            if (ready == 0) {
                result = MOZE_ERR_READ_TIMEOUT;
                break;
            }
            result = os::socket_recv(net->socket, position, remaining, &moved);
        }
        if (result != 0) break;
        if (moved == 0) {
            // The printer closed the connection: have a new one ready.
            result = socket_connect(net, stop);
            if (result != 0 && is_killed(net)) result = 0;
            break;
        }
        position += moved;
        remaining -= moved;
        received += moved;
        // An interval longer than the total limit must not stretch the read
        // past that limit.
        if (remaining > 0 && after_data && total > 0 &&
            Deadline(static_cast<std::uint32_t>(total), waited_from).expired(os::tick_ms())) {
            result = MOZE_ERR_READ_TIMEOUT;
            break;
        }
    }
    if (received > 0) note_use(net);
    *read = received;
    return result;
}

int net_read_exist(void *state, unsigned char *buffer, int offset, int length, int *read) {
    moze_io_net *net = net_of(state);
    if (!read) return MOZE_ERR_PARAMETER;
    if (bad_room(buffer, offset, length)) return MOZE_ERR_PARAMETER;
    *read = 0;
    if (length == offset) {
        int ready = 0;
        return os::socket_wait(net->socket, os::kWaitRead, 0, &ready);
    }
    // One call: what has arrived, or nothing.
    int moved = 0;
    bool would_block = false;
    if (int rc = os::socket_recv_now(net->socket, buffer + offset, length - offset, &moved, &would_block)) return rc;
    if (moved > 0) note_use(net);
    *read = moved;
    return 0;
}

void net_release(moze_io_net *net) {
    close_socket(net, os::kShutReceive);
    if (net->net_started) os::net_cleanup();
    std::free(net->address);
}

}  // namespace

int net_isconnected(os::Socket s, bool *writable) {
    constexpr int kLost = 1;
    if (writable) *writable = false;
    // One zero-time wait answers every question: an abnormal condition (a
    // pending error) decides first, then a readable socket is looked at.
    // Whether there is room to send comes for free and spares the write
    // its first wait.
    int ready = 0;
    const int what = os::kWaitAbnormal | os::kWaitRead | (writable ? os::kWaitWrite : 0);
    if (os::socket_wait(s, what, 0, &ready) != 0) return kLost;
    if (ready & os::kWaitAbnormal) {
        int pending = 0;
        if (os::socket_pending_error(s, &pending) != 0) return kLost;
        return pending != 0 ? pending : kLost;
    }
    if (ready & os::kWaitRead) {
        int count = 0;
        if (os::socket_peek(s, &count) != 0 || count == 0) return kLost;
    }
    if (writable) *writable = (ready & os::kWaitWrite) != 0;
    return 0;
}

int net_backend_create(moze_io_backend **out) {
    const moze_io_backend slots = {nullptr,  net_set_uri,    net_get_uri,     NetPortOpen,     net_port_close,
                                   net_kill, net_flush,      net_set_timeout, net_get_timeout, net_write,
                                   net_read, net_read_exist, no_control};
    return create_backend<moze_io_net>(out, slots, nullptr);
}

int net_backend_destroy(moze_io_backend *backend) { return destroy_backend<moze_io_net>(backend, net_release); }

}  // namespace moze
