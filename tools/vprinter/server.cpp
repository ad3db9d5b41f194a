/*
 * Accepts TCP senders one at a time and passes their bytes to the VirtualPrinter, sending back the
 * answers it gives. A call to listen has to succeed before the serving loop runs, either on the
 * caller's thread or on one of its own. The loop brackets a connection with begin_connection and
 * end_connection, so the printer can report and reset what was cut off. A shared stop flag ends
 * the waits for input, and a waiting sender gets its turn when the current one stays idle too
 * long.
 */
#include "vprinter/server.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/system_text.h"

namespace moze_vp {

namespace {

constexpr int kSendTimeoutMs = 2000;
constexpr int kIdleTickMs = 250;

using moze::os::Socket;

// A send may take only part of the data, so the loop goes on from done. The timeout applies to
// each wait, not to the whole reply; a sender that stops reading makes this return false.
bool send_all(Socket s, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        int ready = 0;
        if (moze::os::socket_wait(s, moze::os::kWaitWrite, kSendTimeoutMs, &ready) != 0 || !ready) return false;
        int n = 0;
        const auto *bytes = reinterpret_cast<const unsigned char *>(data.data()) + done;
        if (moze::os::socket_send(s, bytes, static_cast<int>(data.size() - done), &n) != 0 || n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads the bytes in memory order, so an address in network order comes out right whatever the
// byte order of the machine.
std::string dotted(std::uint32_t address) {
    const auto *b = reinterpret_cast<const unsigned char *>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// Four decimal numbers 0 to 255 without leading zeros, as inet_pton takes
// them (the system's inet_addr would take "127.1" and octal too).
bool dotted_quad(const std::string &text) {
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && (at >= text.size() || text[at++] != '.')) return false;
        const size_t start = at;
        while (at < text.size() && at - start < 4 && text[at] >= '0' && text[at] <= '9') ++at;
        const size_t digits = at - start;
        // The scan above takes up to four digits so that 1234 is refused here as too long. A lone
        // 0 passes, 01 does not.
        if (digits == 0 || digits > 3 || (digits > 1 && text[start] == '0')) return false;
        if (std::atoi(text.substr(start, digits).c_str()) > 255) return false;
    }
    return at == text.size();
}

// Whether a listening socket has a sender waiting, without waiting.
bool someone_waits(Socket listener) {
    int ready = 0;
    return moze::os::socket_wait(listener, moze::os::kWaitRead, 0, &ready) == 0 && ready;
}

}  // namespace

// Remembers whether the start succeeded, so that the destructor cleans up only what was started.
Server::Server(VirtualPrinter &printer) : printer_(printer) { net_started_ = moze::os::net_startup() == 0; }

// The thread must have ended before the socket is closed, since run waits on that socket.
Server::~Server() {
    stop();
    join();
    if (listen_socket_ != moze::os::kNoSocket) moze::os::socket_close(listen_socket_);
    if (net_started_) moze::os::net_cleanup();
}

std::string Server::listen(const std::string &host, int port) {
    const std::uint32_t address = moze::os::ipv4_address(host.c_str());
    if (port < 0 || port > 65535 || !dotted_quad(host))
        return "not an IPv4 address and port: " + host + ":" + std::to_string(port);
    Socket s = moze::os::kNoSocket;
    if (const int code = moze::os::socket_open_tcp(&s)) return "socket: " + moze_platform::system_text(code);
    moze::os::socket_set_rebind(s);
    int code = moze::os::socket_bind(s, address, static_cast<std::uint16_t>(port));
    if (code == 0) code = moze::os::socket_listen(s, 8);
    std::uint16_t bound = 0;
    // Asks for the port actually bound, which differs from the argument when that is 0.
    if (code == 0) code = moze::os::socket_local_port(s, &bound);
    if (code != 0) {
        moze::os::socket_close(s);
        return "cannot listen on " + host + ":" + std::to_string(port) + ": " + moze_platform::system_text(code);
    }
    // The members are set only after every step has succeeded; on a failure the socket is closed
    // and they keep their values.
    port_ = bound;
    listen_socket_ = s;
    return "";
}

void Server::run() {
    for (;;) {
        int ready = 0;
        const int code = moze::os::socket_wait(listen_socket_, moze::os::kWaitRead, -1, &ready, &stop_);
        if (stop_.raised() || code != 0) return;
        if (!ready) continue;
        Socket s = moze::os::kNoSocket;
        std::uint32_t peer = 0;
        std::uint16_t peer_port = 0;
        // A failed accept, such as a sender that has already gone, does not end the server.
        if (moze::os::socket_accept(listen_socket_, &s, &peer, &peer_port) != 0) continue;
        printer_.begin_connection(dotted(peer) + ":" + std::to_string(peer_port));
        const bool stopped = serve_connection(s);
        moze::os::socket_close(s);
        // Comes after the socket is closed, so whoever wakes from wait_closed finds the connection
        // really gone.
        printer_.end_connection();
        if (stopped) return;
    }
}

// Returns true when the server is to stop and false when just this connection is over, which is
// how run tells whether to accept another.
bool Server::serve_connection(Socket s) {
    using Clock = std::chrono::steady_clock;
    std::vector<unsigned char> buffer(65536);
    std::string reply;
    Clock::time_point last = Clock::now();
    for (;;) {
        // The listening socket is watched too: a sender that keeps an idle
        // connection open must not shut out the next one for ever.
        const int idle =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last).count());
        const bool waiting = someone_waits(listen_socket_);
        if (waiting && idle >= handover_ms_) {
            printer_.note("idle for " + std::to_string(idle) + " ms while another sender waits: closed");
            return false;
        }
        // With a handover of 10000 ms and 9900 ms idle, the wait is 100 ms. With nobody waiting it
        // wakes every 250 ms to look at the listening socket again.
        const int timeout = waiting ? handover_ms_ - idle : kIdleTickMs;
        int ready = 0;
        const int code = moze::os::socket_wait(s, moze::os::kWaitRead, std::max(timeout, 1), &ready, &stop_);
        if (stop_.raised()) return true;
        if (code != 0) return false;
        if (!ready) continue;
        int n = 0;
        if (moze::os::socket_recv(s, buffer.data(), static_cast<int>(buffer.size()), &n) != 0 || n <= 0) return false;
        last = Clock::now();
        // feed appends to reply, so an answer already sent would go out again without this.
        reply.clear();
        printer_.feed(buffer.data(), static_cast<size_t>(n), reply);
        if (!reply.empty() && !send_all(s, reply)) return false;
    }
}

// Needs a join before a second call, as assigning to a running std::thread ends the program.
void Server::start() {
    thread_ = std::thread([this] { run(); });
}

void Server::stop() { stop_.raise(); }

void Server::join() {
    if (thread_.joinable()) thread_.join();
}

bool parse_listen(const std::string &text, std::string &host, int &port) {
    const size_t colon = text.rfind(':');
    host = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
    if (host.empty() || host == "localhost") host = "127.0.0.1";
    const std::string p = colon == std::string::npos ? text : text.substr(colon + 1);
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::atoi(p.c_str());
    return port <= 65535 && dotted_quad(host);
}

}  // namespace moze_vp
