// A printer on a device path for tests (POSIX): the far end of a pty pair
// in raw mode, run by its own thread. It records every byte the library
// writes and answers the status request (ESC ! ?) and the serial-number
// request ("ZZZGETSN") with what the test chose, like TestPrinter does on
// the network.
#pragma once

#ifndef _WIN32

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace moze::test {

class PtyPrinter {
public:
    PtyPrinter();
    ~PtyPrinter();
    PtyPrinter(const PtyPrinter &) = delete;
    PtyPrinter &operator=(const PtyPrinter &) = delete;

    bool ok() const { return ok_; }
    // The device-path URI of the pty, for PortOpen.
    std::string setting() const;
    std::string received();
    bool wait_received(std::size_t count, int timeout_ms);

    void set_status(unsigned char status);
    // An empty reply leaves the request unanswered.
    void set_serial_reply(const std::string &reply);
    bool send(const std::string &bytes);

private:
    void run();

    std::string path_;
    bool ok_ = false;
    int master_ = -1;
    int slave_ = -1;  // kept open and raw for the library's opens
    std::mutex lock_;
    std::string received_;
    std::string pending_;
    unsigned char status_ = 0;
    std::string serial_ = std::string("SN0001") + '\0';
    std::atomic<bool> run_{true};
    std::thread thread_;
};

}  // namespace moze::test

#endif
