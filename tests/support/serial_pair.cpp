/*
 * Gives tests both ends of one serial line: the library opens the near end by name, the test works
 * the far end. make() has to succeed first, because it fills device_, from which setting(), uri()
 * and open_near() work, and far_, which the far-end calls use. Windows builds take two mapped COM
 * ports, other builds a fresh pseudo terminal. The destructor closes the far end; a handle from
 * open_near() is the caller's to hand to close_near().
 */
#include "support/serial_pair.h"

#include <chrono>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace moze::test {

std::string SerialPair::setting(int rate) const { return device_ + "," + std::to_string(rate); }

std::string SerialPair::uri(int rate) const {
    return "moze:/dev/bus/COM/" + device_ + "?baudrate=" + std::to_string(rate);
}

#ifdef _WIN32

namespace {
// The device prefix is what COM10 and above need to be found by name. Share mode 0 makes the open
// exclusive, so it fails while another handle to the port is open.
HANDLE open_com(const std::string &name) {
    const std::string path = "\\\\.\\" + name;
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}
}  // namespace

SerialPair::~SerialPair() {
    if (far_ != -1) CloseHandle(reinterpret_cast<HANDLE>(far_));
}

bool SerialPair::make() {
    const char *near_name = std::getenv("MOZE_TEST_COM");
    const char *far_name = std::getenv("MOZE_TEST_COM_FAR");
    if (!near_name || !far_name || !*near_name || !*far_name) {
        why_ = "no COM port pair mapped (MOZE_TEST_COM, MOZE_TEST_COM_FAR)";
        return false;
    }
    HANDLE far_line = open_com(far_name);
    if (far_line == INVALID_HANDLE_VALUE) {
        why_ = std::string("cannot open ") + far_name + ": " + std::to_string(GetLastError());
        return false;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(far_line, &dcb);
    // Eight data bits and no XON/XOFF, so that bytes 0x11 and 0x13 pass as data; the rate stays as
    // the port had it.
    dcb.fBinary = TRUE;
    dcb.fOutX = dcb.fInX = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetCommState(far_line, &dcb);
    far_ = reinterpret_cast<std::intptr_t>(far_line);
    device_ = near_name;
    far_drain();
    return true;
}

std::intptr_t SerialPair::open_near() const {
    HANDLE h = open_com(device_);
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(h);
}

void SerialPair::close_near(std::intptr_t handle) {
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool SerialPair::far_write(const void *data, std::size_t count) {
    COMMTIMEOUTS ct{};
    ct.WriteTotalTimeoutConstant = 5000;
    SetCommTimeouts(reinterpret_cast<HANDLE>(far_), &ct);
    DWORD n = 0;
    return WriteFile(reinterpret_cast<HANDLE>(far_), data, static_cast<DWORD>(count), &n, nullptr) && n == count;
}

std::vector<unsigned char> SerialPair::far_read(std::size_t count, int timeout_ms) {
    std::vector<unsigned char> got(count);
    COMMTIMEOUTS ct{};
    ct.ReadTotalTimeoutConstant = static_cast<DWORD>(timeout_ms);
    SetCommTimeouts(reinterpret_cast<HANDLE>(far_), &ct);
    DWORD total = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // ReadFile comes back short when its own timeout ends, so total carries the progress and the
    // vector is cut to what came.
    while (total < count && std::chrono::steady_clock::now() < deadline) {
        DWORD n = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(far_), got.data() + total, static_cast<DWORD>(count - total), &n,
                      nullptr)) {
            break;
        }
        total += n;
    }
    got.resize(total);
    return got;
}

// The pair outlives a test under Wine: bytes an earlier test left in
// flight (in socat or either pty) are read away until the line is quiet.
void SerialPair::far_drain() {
    HANDLE far_line = reinterpret_cast<HANDLE>(far_);
    PurgeComm(far_line, PURGE_RXCLEAR | PURGE_TXCLEAR);
    COMMTIMEOUTS ct{};
    ct.ReadTotalTimeoutConstant = 100;
    SetCommTimeouts(far_line, &ct);
    unsigned char chunk[65536];
    // A read that gets nothing for 100 ms means the line is quiet. The round limit ends the loop
    // even if the sender never stops.
    for (int round = 0; round < 1000; ++round) {
        DWORD n = 0;
        if (!ReadFile(far_line, chunk, sizeof chunk, &n, nullptr) || n == 0) break;
    }
}

#else

SerialPair::~SerialPair() {
    if (far_ != -1) ::close(static_cast<int>(far_));
    if (slave_keep_ != -1) ::close(static_cast<int>(slave_keep_));
}

bool SerialPair::make() {
    int master = -1, slave = -1;
    char name[256] = {0};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        why_ = "openpty failed";
        return false;
    }
    // The far end sees the bytes as they are: no echo, no translation.
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    // On Linux both ends of a pty share one set of terminal settings, so this makes the near end
    // raw as well.
    tcsetattr(master, TCSANOW, &t);
    far_ = master;
    // With no slave open, reads on the master would fail once the library had closed its end.
    slave_keep_ = slave;
    device_ = name;
    return true;
}

std::intptr_t SerialPair::open_near() const { return ::open(device_.c_str(), O_RDWR | O_NOCTTY); }

void SerialPair::close_near(std::intptr_t handle) {
    if (handle != -1) ::close(static_cast<int>(handle));
}

bool SerialPair::far_write(const void *data, std::size_t count) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(static_cast<int>(far_), p + done, count - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<unsigned char> SerialPair::far_read(std::size_t count, int timeout_ms) {
    std::vector<unsigned char> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    unsigned char chunk[4096];
    while (got.size() < count) {
        // Each poll gets only the time still left: with 200 ms allowed and 150 spent, it waits 50
        // at most.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{static_cast<int>(far_), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        // Never reads past count: for 5000 bytes the first read asks for 4096, and after a full
        // one the next asks for 904. Later bytes stay queued for the next call.
        const std::size_t want = count - got.size() < sizeof chunk ? count - got.size() : sizeof chunk;
        const ssize_t n = ::read(static_cast<int>(far_), chunk, want);
        if (n <= 0) break;
        got.insert(got.end(), chunk, chunk + n);
    }
    return got;
}

void SerialPair::far_drain() { tcflush(static_cast<int>(far_), TCIOFLUSH); }

#endif

}  // namespace moze::test
