/*
 * Plays network printers on the loopback interface for tests. TestPrinter's thread, run(), holds
 * one connection at a time, records what it reads and has answer() reply to status and
 * serial-number requests. Test calls change settings, send or wait, with lock_ guarding the shared
 * state and changed_ announcing news. While the thread lives, connections are closed on it through
 * drop_current(). SilentPort offers a port where connects hang, closed_loopback_port() one where
 * they are refused, and the remaining helpers read socket options and give error codes per
 * platform.
 */
#include "test_printer.h"

#include <chrono>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using sock_t = SOCKET;
using socklen_t_ = int;
#define BAD_SOCK INVALID_SOCKET
#define CLOSE_SOCK closesocket
#define SHUT_SEND SD_SEND
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using sock_t = int;
using socklen_t_ = socklen_t;
#define BAD_SOCK (-1)
#define CLOSE_SOCK close
#define SHUT_SEND SHUT_WR
#endif

namespace moze::test {

namespace {

#ifdef _WIN32
struct WinsockUser {
    WinsockUser() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
};
#else
struct WinsockUser {};
#endif

sock_t as_sock(std::intptr_t s) { return static_cast<sock_t>(s); }
std::intptr_t as_int(sock_t s) { return s == BAD_SOCK ? -1 : static_cast<std::intptr_t>(s); }

#ifndef _WIN32
// Keeps a send to a closed connection from raising SIGPIPE, which would end the test program; send
// fails with EPIPE instead.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

void set_nonblocking(sock_t s, bool on) {
#ifdef _WIN32
    u_long value = on ? 1 : 0;
    ioctlsocket(s, FIONBIO, &value);
#else
    const int flags = fcntl(s, F_GETFL);
    fcntl(s, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
#endif
}

// Waits up to ms for s to be readable (or writable).
bool wait_ready(sock_t s, bool write, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // 1500 ms becomes 1 s and 500000 us. A timeout and a select error both give false.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    const int rc = select(static_cast<int>(s) + 1, write ? nullptr : &set, write ? &set : nullptr, nullptr, &tv);
    return rc > 0;
}

sock_t listen_loopback(int backlog, int *port) {
    sock_t s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == BAD_SOCK) return BAD_SOCK;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname then tells which, in network byte order.
    addr.sin_port = 0;
    socklen_t_ size = sizeof addr;
    if (bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(s, backlog) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&addr), &size) != 0) {
        CLOSE_SOCK(s);
        return BAD_SOCK;
    }
    *port = ntohs(addr.sin_port);
    return s;
}

void send_all(sock_t s, const char *data, std::size_t size) {
    while (size > 0) {
        const int n = ::send(s, data, static_cast<int>(size), kSendFlags);
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

WinsockUser &winsock() {
    // Built on the first call and destroyed at program exit, so one Winsock start serves all
    // callers.
    static WinsockUser user;
    return user;
}

}  // namespace

TestPrinter::TestPrinter() {
    winsock();
    sock_t s = listen_loopback(8, &port_);
    if (s == BAD_SOCK) {
        port_ = 0;
        return;
    }
    // Set before the thread starts, because run() reads it without the lock.
    listener_ = as_int(s);
    thread_ = std::thread([this] { run(); });
}

TestPrinter::~TestPrinter() {
    stop_ = true;
    // run() may be using either socket until it has ended, so both are closed after the join.
    if (thread_.joinable()) thread_.join();
    if (current_ != -1) CLOSE_SOCK(as_sock(current_));
    if (listener_ != -1) CLOSE_SOCK(as_sock(listener_));
}

std::string TestPrinter::setting() const { return "NET,127.0.0.1," + std::to_string(port_); }

std::string TestPrinter::received() const {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

int TestPrinter::connections() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connections_;
}

bool TestPrinter::wait_received(std::size_t count, int timeout_ms) const {
    std::unique_lock<std::mutex> guard(lock_);
    // The wait gives up lock_ while it sleeps, so run() can append and notify. The size is checked
    // first, so bytes already there make it return at once.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&] { return received_.size() >= count; });
}

bool TestPrinter::wait_connections(int count, int timeout_ms) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&] { return connections_ >= count; });
}

void TestPrinter::clear_received() {
    std::lock_guard<std::mutex> guard(lock_);
    received_.clear();
}

void TestPrinter::set_status(unsigned char status) {
    std::lock_guard<std::mutex> guard(lock_);
    status_ = status;
}

void TestPrinter::set_serial_reply(const std::string &reply) {
    std::lock_guard<std::mutex> guard(lock_);
    serial_ = reply;
}

void TestPrinter::set_reply_delay(int ms) { set_answer_pacing(ms, 0); }

void TestPrinter::set_answer_pacing(int delay_ms, int byte_gap_ms) {
    std::lock_guard<std::mutex> guard(lock_);
    reply_delay_ms_ = delay_ms;
    byte_gap_ms_ = byte_gap_ms;
}

bool TestPrinter::send(const std::string &bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    if (current_ == -1) return false;
    send_all(as_sock(current_), bytes.data(), bytes.size());
    return true;
}

void TestPrinter::close_connection() {
    std::unique_lock<std::mutex> guard(lock_);
    // The run() thread does the closing at the top of its next round, since it may be inside
    // select with this socket. It clears the flag when done; the wait ends after 5 s regardless.
    close_requested_ = true;
    changed_.wait_for(guard, std::chrono::seconds(5), [&] { return !close_requested_; });
}

void TestPrinter::reset_after(int after, int times) {
    // Each reset uses up one of times, and the byte count starts afresh with each connection:
    // reset_after(100, 2) cuts off two connections that reach 100 bytes and leaves later ones
    // alone.
    std::lock_guard<std::mutex> guard(lock_);
    reset_after_ = after;
    reset_times_ = times;
}

// While off, run() leaves the connection out of its select, so data piles up in the socket buffers
// until the sender can send no more. New connections are still accepted.
void TestPrinter::set_reading(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    reading_ = on;
}

// Called with lock_ held.
void TestPrinter::drop_current(bool abortive) {
    if (current_ == -1) return;
    sock_t s = as_sock(current_);
    if (abortive) {
        linger l{};
        l.l_onoff = 1;
        // Lingering for zero seconds makes the close discard queued data and send a reset in place
        // of an orderly end.
        l.l_linger = 0;
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&l), sizeof l);
    } else {
        // Take what is still queued first: closing with unread bytes would
        // reset the connection instead of closing it in order.
        char scratch[4096];
        // Timeout 0 takes only what is already there. These bytes count as received but are not
        // answered, since pending_ is cleared below.
        while (wait_ready(s, false, 0)) {
            const int n = recv(s, scratch, sizeof scratch, 0);
            if (n <= 0) break;
            received_.append(scratch, static_cast<std::size_t>(n));
        }
        shutdown(s, SHUT_SEND);
    }
    CLOSE_SOCK(s);
    current_ = -1;
    pending_.clear();
    changed_.notify_all();
}

void TestPrinter::run() {
    std::vector<char> chunk(65536);
    while (!stop_) {
        fd_set reads;
        FD_ZERO(&reads);
        sock_t listener = as_sock(listener_);
        FD_SET(listener, &reads);
        int top = static_cast<int>(listener);
        sock_t conn = BAD_SOCK;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (close_requested_) {
                drop_current(false);
                close_requested_ = false;
                changed_.notify_all();
            }
            if (current_ != -1 && reading_) {
                conn = as_sock(current_);
                FD_SET(conn, &reads);
                if (static_cast<int>(conn) > top) top = static_cast<int>(conn);
            }
        }
        // The 10 ms limit bounds how long an idle select delays noticing stop_, close_requested_
        // or a change of reading_.
        timeval tv{0, 10000};
        const int rc = select(top + 1, &reads, nullptr, nullptr, &tv);
        if (rc <= 0) continue;
        if (FD_ISSET(listener, &reads)) {
            sock_t accepted = accept(listener, nullptr, nullptr);
            if (accepted != BAD_SOCK) {
                std::lock_guard<std::mutex> guard(lock_);
                // A new connection replaces the old one, which is drained and closed in order
                // first.
                drop_current(false);
                current_ = as_int(accepted);
                conn_bytes_ = 0;
                ++connections_;
                changed_.notify_all();
            }
            continue;  // the old connection may be gone
        }
        if (conn == BAD_SOCK || !FD_ISSET(conn, &reads)) continue;
        int room = static_cast<int>(chunk.size());
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (current_ != as_int(conn)) continue;
            // Caps the read at the reset point, so that nothing beyond it is taken: with a limit
            // of 100 and 60 bytes received, room becomes 40.
            if (reset_times_ > 0 && reset_after_ - conn_bytes_ < room) room = reset_after_ - conn_bytes_;
        }
        // Done without lock_, so that test calls are not held up. With no room left, n is 0
        // without a read.
        int n = room > 0 ? recv(conn, chunk.data(), room, 0) : 0;
        std::lock_guard<std::mutex> guard(lock_);
        if (current_ != as_int(conn)) continue;
        if (n > 0) {
            received_.append(chunk.data(), static_cast<std::size_t>(n));
            pending_.append(chunk.data(), static_cast<std::size_t>(n));
            conn_bytes_ += n;
            changed_.notify_all();
        }
        // Tested before n <= 0, because at the reset point n can be 0 though the peer has not
        // closed, as with a limit of 0.
        if (reset_times_ > 0 && conn_bytes_ >= reset_after_) {
            --reset_times_;
            drop_current(true);
            continue;
        }
        if (n <= 0) {
            drop_current(false);
            continue;
        }
        answer(current_);
    }
}

// Called with lock_ held: answers every complete request in pending_.
void TestPrinter::answer(std::intptr_t conn) {
    static const std::string kStatus("\x1b!?");
    static const std::string kSerial("ZZZGETSN");
    for (;;) {
        const std::size_t status_at = pending_.find(kStatus);
        const std::size_t serial_at = pending_.find(kSerial);
        if (status_at == std::string::npos && serial_at == std::string::npos) break;
        std::string reply;
        // npos compares as the largest value, so an absent request never wins and the earlier one
        // is answered first. Bytes in front of it are erased with it.
        if (status_at < serial_at) {
            reply.assign(1, static_cast<char>(status_));
            pending_.erase(0, status_at + kStatus.size());
        } else {
            reply = serial_;
            pending_.erase(0, serial_at + kSerial.size());
        }
        const int delay = reply_delay_ms_;
        const int gap = byte_gap_ms_;
        // Released for the sleeps and sends, so that test calls go on meanwhile. It must be locked
        // again below, because the guard in run() unlocks it at the end.
        lock_.unlock();
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (gap <= 0) {
            send_all(as_sock(conn), reply.data(), reply.size());
        } else {
            for (char c : reply) {
                send_all(as_sock(conn), &c, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(gap));
            }
        }
        lock_.lock();
        if (current_ != conn) return;
    }
    // Keep only a tail that could still begin a request.
    if (pending_.size() > 16) pending_.erase(0, pending_.size() - 16);
}

// Fills the listener's queue with connects that are never accepted. ok_ is set only when one of
// them was seen to hang.
SilentPort::SilentPort() {
    winsock();
    sock_t listener = listen_loopback(0, &port_);
    if (listener == BAD_SOCK) return;
    listener_ = as_int(listener);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<unsigned short>(port_));
    // Fill the backlog until a connect stays pending: from then on the
    // listener drops new SYNs.
    for (std::intptr_t &filler : fillers_) {
        sock_t s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == BAD_SOCK) return;
        filler = as_int(s);
        // Non-blocking, so connect returns at once and wait_ready() can tell a finished connect,
        // which makes the socket writable, from one still pending after 300 ms.
        set_nonblocking(s, true);
        connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        if (!wait_ready(s, true, 300)) {
            ok_ = true;
            return;
        }
    }
}

SilentPort::~SilentPort() {
    for (std::intptr_t filler : fillers_) {
        if (filler != -1) CLOSE_SOCK(as_sock(filler));
    }
    if (listener_ != -1) CLOSE_SOCK(as_sock(listener_));
}

int closed_loopback_port() {
    winsock();
    // Bound and never listening, the socket keeps the port for the rest of
    // the program: connects to it are refused, and no listener of another
    // test can take it between this choice and the connect.
    sock_t s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == BAD_SOCK) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t_ size = sizeof addr;
    if (bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&addr), &size) != 0) {
        CLOSE_SOCK(s);
        return 0;
    }
    return ntohs(addr.sin_port);
}

// Returns false as soon as one query fails; fields filled before that keep their new values. size
// is set before each call because getsockopt writes to it.
bool read_socket_options(std::intptr_t socket, SocketOptions *out) {
    sock_t s = as_sock(socket);
    int value = 0;
    socklen_t_ size = sizeof value;
    if (getsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char *>(&value), &size) != 0) return false;
    out->nodelay = value != 0;
    linger l{};
    size = sizeof l;
    if (getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char *>(&l), &size) != 0) return false;
    out->linger = l.l_onoff != 0;
    size = sizeof value;
    if (getsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char *>(&value), &size) != 0) return false;
    out->send_buffer = value;
#ifdef _WIN32
    DWORD ms = 0;
    size = sizeof ms;
    if (getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char *>(&ms), &size) != 0) return false;
    out->recv_timeout_ms = static_cast<int>(ms);
    size = sizeof ms;
    if (getsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char *>(&ms), &size) != 0) return false;
    out->send_timeout_ms = static_cast<int>(ms);
#else
    timeval tv{};
    size = sizeof tv;
    if (getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, &size) != 0) return false;
    // 2 s and 500000 us give 2500; Windows hands out milliseconds directly.
    out->recv_timeout_ms = static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
    size = sizeof tv;
    if (getsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, &size) != 0) return false;
    out->send_timeout_ms = static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
#endif
    return true;
}

int reported_send_buffer(int bytes) {
#ifdef _WIN32
    return bytes;
#else
    // Linux doubles the requested SO_SNDBUF to allow for its own bookkeeping and reports the
    // doubled size: 4096 set reads back as 8192.
    return 2 * bytes;
#endif
}

bool is_reset_code(int code) {
#ifdef _WIN32
    return code == WSAECONNRESET;
#else
    // Once a reset has been reported as ECONNRESET, a further send gives EPIPE, so either one can
    // show it.
    return code == ECONNRESET || code == EPIPE;
#endif
}

int refused_code() {
#ifdef _WIN32
    return WSAECONNREFUSED;
#else
    return ECONNREFUSED;
#endif
}

}  // namespace moze::test
