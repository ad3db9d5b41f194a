// Two ends of one serial line for tests. Natively a pseudo terminal pair:
// the near end is the slave, which the library opens by its path, the far
// end is the master, which the test reads and writes. Under Wine two COM
// ports whose dosdevices links point at the two ends of a socat pty pair
// (MOZE_TEST_COM names the near port, MOZE_TEST_COM_FAR the far one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace moze::test {

class SerialPair {
public:
    SerialPair() = default;
    ~SerialPair();
    SerialPair(const SerialPair &) = delete;
    SerialPair &operator=(const SerialPair &) = delete;

    // Makes the pair. False, with the reason in why(), when none can exist
    // here (a Windows test run without the COM ports mapped).
    bool make();
    const std::string &why() const { return why_; }

    // The name a port setting or URI gives for the near end: the slave's
    // path natively, "COMn" under Wine.
    const std::string &device() const { return device_; }

    // The setting ("<device>,<rate>") and URI of the near end.
    std::string setting(int rate) const;
    std::string uri(int rate) const;

    // Opens the near end as the library's device layer would, as a raw
    // handle value (file descriptor / HANDLE), or -1.
    std::intptr_t open_near() const;
    static void close_near(std::intptr_t handle);

    // Far end: sends all bytes; reads until count bytes came or timeout_ms
    // passed without the count complete.
    bool far_write(const void *data, std::size_t count);
    std::vector<unsigned char> far_read(std::size_t count, int timeout_ms);
    // Throws away what the far end has received so far.
    void far_drain();

private:
    std::string device_;
    std::string why_;
    std::intptr_t far_ = -1;
    std::intptr_t slave_keep_ = -1;  // natively, keeps the pty alive between opens
};

}  // namespace moze::test
