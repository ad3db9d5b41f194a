// Connection churn: many create/open/close cycles of a network port against
// a loopback listener, and the same number of plain connect() and close()
// calls, each timed over its last cycles. After some thousands of
// connections the system holds as many closed ones in TIME_WAIT, and how a
// socket gets its local port then decides the speed.
//
//   connect_churn_bench [--cycles N] [--last M]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <thread>

#include "mozelabel/mozelabel.h"

namespace {

using Clock = std::chrono::steady_clock;

// Accepts every connection and closes it some connections later, so that
// the connecting side always closes first and keeps the TIME_WAIT, as a
// program that closes its printer port does.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd_, SOMAXCONN) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~Listener() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }

private:
    void run() {
        std::deque<int> open;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int conn = accept(fd_, nullptr, nullptr);
            if (conn < 0) continue;
            open.push_back(conn);
            if (open.size() > 64) {
                close(open.front());
                open.pop_front();
            }
        }
        for (int conn : open) close(conn);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs cycles calls of cycle and returns the rate of the last `last` of
// them per second; -1 when one failed.
double rate_of_last(int cycles, int last, const std::function<bool()> &cycle) {
    Clock::time_point from = Clock::now();
    for (int i = 0; i < cycles; ++i) {
        if (i == cycles - last) from = Clock::now();
        if (!cycle()) {
            std::fprintf(stderr, "cycle %d failed\n", i + 1);
            return -1;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    return last / seconds;
}

}  // namespace

int main(int argc, char **argv) {
    int cycles = 40000;
    int last = 10000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--cycles")) cycles = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--last")) last = std::atoi(argv[i + 1]);
    }
    if (cycles < 1 || last < 1) {
        std::fprintf(stderr, "usage: connect_churn_bench [--cycles N] [--last M]\n");
        return 2;
    }
    if (last > cycles) last = cycles;
    Listener listener;
    if (listener.port() == 0) {
        std::fprintf(stderr, "no loopback listener\n");
        return 1;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(static_cast<std::uint16_t>(listener.port()));
    const double plain = rate_of_last(cycles, last, [&] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const bool ok = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) == 0;
        if (fd >= 0) close(fd);
        return ok;
    });
    std::printf("plain connect(): last %d of %d cycles: %.0f/s\n", last, cycles, plain);

    const std::string setting = "NET,127.0.0.1," + std::to_string(listener.port());
    const double library = rate_of_last(cycles, last, [&] {
        moze_io_port *port = nullptr;
        if (moze_io_port_creator(&port, setting.c_str()) != 0) return false;
        const bool ok = moze_io_open(port) == 0 && moze_io_close(port) == 0;
        return moze_io_port_destroy(port) == 0 && ok;
    });
    std::printf("port create/open/close/destroy: last %d of %d cycles: %.0f/s\n", last, cycles, library);
    if (plain <= 0 || library <= 0) return 1;
    std::printf("ratio to plain connect(): %.2f (goal: at least 0.5)\n", library / plain);
    return 0;
}
