/*
 * Plays a printer at the far end of a pseudo terminal, so that tests can print to a device path.
 * The constructor makes the pty pair raw and starts a thread; run() there records what arrives on
 * the master and writes answers back through send(). The received bytes and the chosen answers are
 * shared between the threads under lock_. The destructor stops and joins the thread before it
 * closes the descriptors.
 */
#ifndef _WIN32

#include "support/pty_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace moze::test {

PtyPrinter::PtyPrinter() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return;
    char name[128];
    // The slave can be opened only after grantpt and unlockpt. A failure in this constructor
    // returns with ok_ still false and no thread started; the destructor closes whatever was
    // opened.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) return;
    path_ = name;
    // Raw: no echo, no line editing, no CR/LF translation.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return;
    termios raw{};
    if (tcgetattr(slave_, &raw) != 0) return;
    cfmakeraw(&raw);
    if (tcsetattr(slave_, TCSANOW, &raw) != 0) return;
    ok_ = true;
    thread_ = std::thread([this] { run(); });
}

PtyPrinter::~PtyPrinter() {
    run_ = false;
    if (thread_.joinable()) thread_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

std::string PtyPrinter::setting() const { return "moze:/dev/bus/LPT/" + path_; }

std::string PtyPrinter::received() {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

bool PtyPrinter::wait_received(std::size_t count, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (received().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void PtyPrinter::set_status(unsigned char status) {
    std::lock_guard<std::mutex> guard(lock_);
    status_ = status;
}

void PtyPrinter::set_serial_reply(const std::string &reply) {
    std::lock_guard<std::mutex> guard(lock_);
    serial_ = reply;
}

bool PtyPrinter::send(const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void PtyPrinter::run() {
    static const std::string kStatus("\x1b!?");
    static const std::string kSerial("ZZZGETSN");
    char room[4096];
    while (run_) {
        pollfd p{master_, POLLIN, 0};
        // The 10 ms limit lets the loop notice run_ turning false while no data comes.
        if (poll(&p, 1, 10) <= 0 || (p.revents & POLLIN) == 0) continue;
        const ssize_t n = ::read(master_, room, sizeof room);
        if (n <= 0) continue;
        std::string replies;
        {
            std::lock_guard<std::mutex> guard(lock_);
            received_.append(room, static_cast<std::size_t>(n));
            pending_.append(room, static_cast<std::size_t>(n));
            for (;;) {
                const std::size_t status_at = pending_.find(kStatus);
                const std::size_t serial_at = pending_.find(kSerial);
                if (status_at == std::string::npos && serial_at == std::string::npos) break;
                // npos is the largest size_t, so a request that is absent loses the comparison and
                // the earlier one is answered first: ESC ! ? followed by ZZZGETSN gives the status
                // byte, then the serial reply.
                if (status_at < serial_at) {
                    replies += static_cast<char>(status_);
                    pending_.erase(0, status_at + kStatus.size());
                } else {
                    replies += serial_;
                    pending_.erase(0, serial_at + kSerial.size());
                }
            }
        }
        // Sent after the lock is released, so that a blocked write does not hold up received().
        if (!replies.empty()) send(replies);
    }
}

}  // namespace moze::test

#endif
