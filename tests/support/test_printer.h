// A network printer for tests: a TCP server on 127.0.0.1 and an ephemeral
// port, run by its own thread. It records every byte it receives, answers
// the status request (ESC ! ?) and the serial-number request ("ZZZGETSN")
// with what the test chose, and can misbehave on demand: close while idle,
// reset after some bytes, stop reading, answer slowly. One connection at a
// time; a new one replaces the old, as a real printer's single port does.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace moze::test {

class TestPrinter {
public:
    TestPrinter();
    ~TestPrinter();
    TestPrinter(const TestPrinter &) = delete;
    TestPrinter &operator=(const TestPrinter &) = delete;

    bool ok() const { return port_ != 0; }
    int port() const { return port_; }
    // "NET,127.0.0.1,<port>"
    std::string setting() const;

    // Everything received so far, over all connections.
    std::string received() const;
    int connections() const;
    // Waits up to timeout_ms until received() holds at least count bytes.
    bool wait_received(std::size_t count, int timeout_ms) const;
    // Waits up to timeout_ms until at least count connections were accepted.
    bool wait_connections(int count, int timeout_ms) const;
    void clear_received();

    // Replies.
    void set_status(unsigned char status);
    void set_serial_reply(const std::string &reply);
    void set_reply_delay(int ms);
    // Sends bytes on the current connection now (false without one).
    bool send(const std::string &bytes);

    // Misbehaviour.
    // Closes the current connection in order (FIN) and waits until done.
    void close_connection();
    // The next `times` connections are reset (SO_LINGER 0) once each has
    // received `after` bytes.
    void reset_after(int after, int times = 1);
    // While stopped, the printer takes no bytes, so the sender's window fills.
    void set_reading(bool on);
    // A status or serial request first waits this long before the answer
    // starts, and the answer goes out one byte per `byte_gap_ms`.
    void set_answer_pacing(int delay_ms, int byte_gap_ms);

private:
    void run();
    void serve(std::intptr_t conn);
    void answer(std::intptr_t conn);
    void drop_current(bool abortive);

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::string received_;
    std::string pending_;  // bytes of the current connection not yet matched against requests
    int connections_ = 0;
    unsigned char status_ = 0;
    std::string serial_ = std::string("SN0001") + '\0';
    int reply_delay_ms_ = 0;
    int byte_gap_ms_ = 0;
    int reset_after_ = -1;
    int reset_times_ = 0;
    int conn_bytes_ = 0;
    bool reading_ = true;
    bool close_requested_ = false;

    std::intptr_t listener_ = -1;
    std::intptr_t current_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A port on 127.0.0.1 where connects are neither accepted nor refused: a
// listener whose backlog is full drops the SYNs of further connects, so
// they stay pending until the connector gives up.
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;
    bool ok() const { return ok_; }
    int port() const { return port_; }

private:
    std::intptr_t listener_ = -1;
    std::intptr_t fillers_[4] = {-1, -1, -1, -1};
    int port_ = 0;
    bool ok_ = false;
};

// A loopback port with nobody listening (connects are refused), held for
// the rest of the program so that no other listener takes it.
int closed_loopback_port();

// Options read back from a socket of the library.
struct SocketOptions {
    bool nodelay = false;
    bool linger = true;   // an abortive or timed close
    int send_buffer = 0;  // as the system reports it
    int recv_timeout_ms = -1;
    int send_timeout_ms = -1;
};
bool read_socket_options(std::intptr_t socket, SocketOptions *out);
// What the system reports for a send buffer that was set to bytes (Linux
// doubles it for its bookkeeping).
int reported_send_buffer(int bytes);

// Whether code is the platform's "connection reset" error.
bool is_reset_code(int code);
// The platform's "connection refused" error.
int refused_code();

}  // namespace moze::test
