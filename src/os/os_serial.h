// Serial lines: the line state (rate, format, handshake), the five
// COMMTIMEOUTS-style timeouts, queue sizes, purge, and the transfers that
// honour those timeouts. Windows: the communications functions on a COM
// handle. POSIX: termios on a tty file descriptor, with poll deadlines
// standing in for the driver's timeouts.
#pragma once

#include <cstdint>

#include "os/os_base.h"
#include "os/os_file.h"

namespace moze::os {

// An open serial line as the system knows it: the HANDLE value on Windows,
// the file descriptor on POSIX.
using SerialHandle = std::intptr_t;

// The members of the line state that the library sets, with the values and
// meanings of the Win32 DCB members of the same names.
struct SerialFormat {
    std::uint32_t baud_rate = 0;
    std::uint8_t byte_size = 8;    // 5 to 8
    std::uint8_t parity = 0;       // 0 none, 1 odd, 2 even
    std::uint8_t stop_bits = 0;    // 0 one, 2 two
    bool outx_cts_flow = false;    // output waits for CTS
    bool outx_dsr_flow = false;    // output waits for DSR
    std::uint8_t dtr_control = 1;  // 0 off, 1 on, 2 handshake
    bool out_x = false;            // XON/XOFF on output
    bool in_x = false;             // XON/XOFF on input
    std::uint8_t rts_control = 1;  // 0 off, 1 on, 2 handshake
};

// Values of the format members above, as the DCB names them.
constexpr std::uint8_t kEightDataBits = 8;
constexpr std::uint8_t kNoParity = 0;       // NOPARITY
constexpr std::uint8_t kOneStopBit = 0;     // ONESTOPBIT
constexpr std::uint8_t kLineHandshake = 2;  // DTR_CONTROL_HANDSHAKE, RTS_CONTROL_HANDSHAKE

// Whole line state as the driver reports it. It is kept whole, so that
// members the library does not set reach the driver again unchanged.
struct SerialState {
    alignas(8) unsigned char raw[128];
};

// Makes the line the caller's alone until it is closed, so that two
// programs cannot interleave their bytes on it. Windows: the open's share
// mode 0 already does. POSIX: TIOCEXCL and an exclusive flock.
int serial_claim(SerialHandle line);

// Line state (GetCommState / tcgetattr and the modem lines).
int serial_get_state(SerialHandle line, SerialState *state);
// Applies state (SetCommState / tcsetattr). A POSIX line is always raw
// (binary), as a Windows COM port is.
int serial_set_state(SerialHandle line, const SerialState &state);
// Changes the members of format in state and no others.
void serial_state_put_format(SerialState *state, const SerialFormat &format);
// The members of format as state holds them.
SerialFormat serial_state_format(const SerialState &state);

// What the system does not keep for an open line, kept by the line's owner
// (the port) and handed to the calls below: POSIX has no place for the five
// timeouts. Windows keeps them in the driver and leaves this unused.
struct SerialKeep {
    CommTimeouts timeouts;
};

// The line's timeouts (os_file.h's CommTimeouts, GetCommTimeouts /
// SetCommTimeouts; POSIX: those in keep, which the transfers below follow).
int serial_get_timeouts(SerialHandle line, const SerialKeep &keep, CommTimeouts *timeouts);
int serial_set_timeouts(SerialHandle line, SerialKeep *keep, const CommTimeouts &timeouts);

// Input and output queue sizes (SetupComm). POSIX keeps the kernel's queues
// and only checks that the line is a serial line.
int serial_setup_queues(SerialHandle line, std::uint32_t input_size, std::uint32_t output_size);

// Discards what waits in both queues (PurgeComm with both clear flags /
// tcflush(TCIOFLUSH)).
int serial_purge(SerialHandle line);

// Transfers bounded by the line's timeouts, and ended early (0, with what
// moved so far) when stop is raised. *moved is always set. Windows: with a
// stop the line must have been opened cancelable (file_open), without one
// it must not.
int serial_read(SerialHandle line, const SerialKeep &keep, void *data, std::uint32_t count, std::uint32_t *moved,
                const StopFlag *stop = nullptr);
int serial_write(SerialHandle line, const SerialKeep &keep, const void *data, std::uint32_t count, std::uint32_t *moved,
                 const StopFlag *stop = nullptr);

// The path to open for a port's device name, NUL-terminated into room.
// Windows: "\\.\" + device, so COM10 and above are reached too. POSIX:
// "COMn" (any case) is /dev/ttyS(n-1), a device that begins with "/" is
// that path, any other name is looked up under /dev. Returns false if the
// path does not fit.
bool serial_device_path(const char *device, char *room, int room_size);

}  // namespace moze::os
