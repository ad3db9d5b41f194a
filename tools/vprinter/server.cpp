#include "vprinter/server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace moze_vp {

namespace {

constexpr int kSendTimeoutMs = 2000;
constexpr int kIdleTickMs = 250;

bool send_all(int fd, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, kSendTimeoutMs) <= 0) return false;
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Server::Server(VirtualPrinter &printer) : printer_(printer) {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

Server::~Server() {
    stop();
    join();
    if (listen_fd_ >= 0) close(listen_fd_);
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

std::string Server::listen(const std::string &host, int port) {
    if (wake_[0] < 0) return "cannot make a wake-up pipe";
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (port < 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        return "not an IPv4 address and port: " + host + ":" + std::to_string(port);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("socket: ") + std::strerror(errno);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        const std::string error = std::strerror(errno);
        close(fd);
        return "cannot listen on " + host + ":" + std::to_string(port) + ": " + error;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen_fd_ = fd;
    return "";
}

void Server::run() {
    for (;;) {
        pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = accept4(listen_fd_, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) continue;
        char name[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, name, sizeof name);
        printer_.begin_connection(std::string(name) + ":" + std::to_string(ntohs(peer.sin_port)));
        const bool stopped = serve_connection(fd);
        close(fd);
        printer_.end_connection();
        if (stopped) return;
    }
}

bool Server::serve_connection(int fd) {
    using Clock = std::chrono::steady_clock;
    unsigned char buffer[65536];
    std::string reply;
    Clock::time_point last = Clock::now();
    for (;;) {
        // The listening socket is watched too: a sender that keeps an idle
        // connection open must not shut out the next one for ever.
        const int idle = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last).count());
        pollfd waiting{listen_fd_, POLLIN, 0};
        const bool someone_waits = poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN);
        if (someone_waits && idle >= handover_ms_) {
            printer_.note("idle for " + std::to_string(idle) + " ms while another sender waits: closed");
            return false;
        }
        const int timeout = someone_waits ? handover_ms_ - idle : kIdleTickMs;
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int ready = poll(p, 2, std::max(timeout, 1));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (p[1].revents) return true;
        if (ready == 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        last = Clock::now();
        reply.clear();
        printer_.feed(buffer, static_cast<size_t>(n), reply);
        if (!reply.empty() && !send_all(fd, reply)) return false;
    }
}

void Server::start() { thread_ = std::thread([this] { run(); }); }

void Server::stop() {
    if (wake_[1] >= 0) {
        const char c = 1;
        if (write(wake_[1], &c, 1) < 0) {
            // The pipe is full: a stop is already pending.
        }
    }
}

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
    in_addr a{};
    return port <= 65535 && inet_pton(AF_INET, host.c_str(), &a) == 1;
}

}  // namespace moze_vp
