/*
 * Drives a serial line through termios behind an interface shaped like the Windows one. A caller
 * claims the descriptor, reads the line state into a raw blob, edits it with
 * serial_state_put_format and applies it with serial_set_state; the edit alone does not touch the
 * device. Timeouts live in the caller's SerialKeep, not in the kernel, and the transfer functions
 * turn them into time limits for one call. Functions that use the line return 0 or an errno value,
 * and a read that runs out of time still returns 0 with the bytes it got.
 */
#include "os/os_serial.h"
#include "os/posix/posix_write.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace moze::os {
namespace {

// What the line state blob holds on POSIX: the termios record plus the
// members termios cannot express.
struct PosixState {
    termios tio;
    // Kept as a plain number, because termios takes just the rates that have a B constant;
    // serial_set_state does the conversion.
    std::uint32_t baud_rate;
    std::uint8_t dtr_control;
    // 0 lowers RTS, 2 leaves it to the RTS/CTS handshake, other values raise it.
    std::uint8_t rts_control;
    bool outx_dsr_flow;
};
// The raw bytes are used in place as a PosixState, so a larger record would run past their end;
// the build stops instead.
static_assert(sizeof(PosixState) <= sizeof(SerialState::raw), "line state room");

PosixState *as_posix(SerialState *state) { return reinterpret_cast<PosixState *>(state->raw); }
const PosixState *as_posix(const SerialState &state) { return reinterpret_cast<const PosixState *>(state.raw); }

int fd_of(SerialHandle line) { return static_cast<int>(line); }

struct Speed {
    std::uint32_t rate;
    speed_t constant;
};
constexpr Speed kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Takes exact matches only: 9600 gives B9600, while 10000 gives false and leaves out unset.
bool speed_constant(std::uint32_t rate, speed_t *out) {
    for (const Speed &s : kSpeeds) {
        if (s.rate == rate) {
            *out = s.constant;
            return true;
        }
    }
    return false;
}

// The reverse lookup; 0 marks a speed outside the table. serial_set_state refuses that 0 with
// EINVAL unless a listed rate has been put in first.
std::uint32_t speed_rate(speed_t constant) {
    for (const Speed &s : kSpeeds) {
        if (s.constant == constant) return s.rate;
    }
    return 0;
}


using Clock = std::chrono::steady_clock;

// Milliseconds from now until deadline, at least 0, for poll().
int ms_until(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    // poll takes an int, so a longer wait is cut to about 24.8 days; the read loop then works out
    // the rest anew.
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Keeps the descriptor non-blocking for the length of one transfer, so that
// a read or write after poll never waits beyond its deadline.
class NonBlocking {
public:
    explicit NonBlocking(int fd) : fd_(fd), flags_(fcntl(fd, F_GETFL)) {
        // O_NONBLOCK belongs to the open file description, so duplicates of the descriptor see the
        // change too. flags_ keeps the old value, and the destructor clears the flag only where it
        // was clear before.
        if (flags_ != -1 && !(flags_ & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
    }
    ~NonBlocking() {
        if (flags_ != -1 && !(flags_ & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags_);
    }
    bool ok() const { return flags_ != -1; }
    // A copy would put the old flags back when it dies, perhaps while the transfer still runs.
    NonBlocking(const NonBlocking &) = delete;
    NonBlocking &operator=(const NonBlocking &) = delete;

private:
    int fd_;
    int flags_;
};

constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

}  // namespace

// TIOCEXCL makes later opens of the terminal fail for unprivileged processes. flock is advisory
// and also catches a process that opened the device earlier and took the same lock; LOCK_NB makes
// that fail at once instead of waiting.
int serial_claim(SerialHandle line) {
    const int fd = fd_of(line);
    // A file that is no terminal takes no TIOCEXCL; the line state calls
    // that follow report it.
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) return errno;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno;
    return 0;
}

int serial_get_state(SerialHandle line, SerialState *state) {
    std::memset(state->raw, 0, sizeof state->raw);
    PosixState *s = as_posix(state);
    const int fd = fd_of(line);
    if (tcgetattr(fd, &s->tio) != 0) return errno;
    s->baud_rate = speed_rate(cfgetospeed(&s->tio));
    int lines = 0;
    // A pseudo terminal has no modem lines; report them raised.
    const bool have_lines = ioctl(fd, TIOCMGET, &lines) == 0;
    s->dtr_control = (!have_lines || (lines & TIOCM_DTR)) ? 1 : 0;
    // The handshake outranks the present level: with CRTSCTS set the answer is 2 even while RTS is
    // low.
    s->rts_control = (s->tio.c_cflag & CRTSCTS) ? 2 : ((!have_lines || (lines & TIOCM_RTS)) ? 1 : 0);
    s->outx_dsr_flow = false;
    return 0;
}

// Changes just what SerialFormat covers and keeps the other termios settings, so the state should
// come from serial_get_state. It reports no errors; a rate without a constant is found in
// serial_set_state.
void serial_state_put_format(SerialState *state, const SerialFormat &format) {
    PosixState *s = as_posix(state);
    termios &t = s->tio;
    s->baud_rate = format.baud_rate;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    switch (format.byte_size) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        default: t.c_cflag |= CS8; break;
    }
    // Both bits go first, so that a change from odd to even leaves no PARODD behind. 1 is odd, 2
    // is even, and other values mean no parity.
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
    if (format.parity == 1) t.c_cflag |= PARENB | PARODD;
    if (format.parity == 2) t.c_cflag |= PARENB;
    // A value other than 2 becomes one stop bit and reads back as 0.
    if (format.stop_bits == 2) {
        t.c_cflag |= CSTOPB;
    } else {
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    }
    // Linux has one flag for both halves of the RTS/CTS handshake.
    if (format.outx_cts_flow || format.rts_control == 2) {
        t.c_cflag |= CRTSCTS;
    } else {
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    }
    if (format.out_x) {
        t.c_iflag |= IXON;
    } else {
        t.c_iflag &= ~static_cast<tcflag_t>(IXON);
    }
    if (format.in_x) {
        t.c_iflag |= IXOFF;
    } else {
        t.c_iflag &= ~static_cast<tcflag_t>(IXOFF);
    }
    s->dtr_control = format.dtr_control;
    s->rts_control = format.rts_control;
    s->outx_dsr_flow = format.outx_dsr_flow;
}

SerialFormat serial_state_format(const SerialState &state) {
    const PosixState *s = as_posix(state);
    const termios &t = s->tio;
    SerialFormat f;
    f.baud_rate = s->baud_rate;
    switch (t.c_cflag & CSIZE) {
        case CS5: f.byte_size = 5; break;
        case CS6: f.byte_size = 6; break;
        case CS7: f.byte_size = 7; break;
        default: f.byte_size = 8; break;
    }
    f.parity = !(t.c_cflag & PARENB) ? 0 : ((t.c_cflag & PARODD) ? 1 : 2);
    f.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 0;
    // One flag serves both directions, so a state put with just rts_control 2 reads back with
    // outx_cts_flow true as well.
    f.outx_cts_flow = (t.c_cflag & CRTSCTS) != 0;
    f.outx_dsr_flow = s->outx_dsr_flow;
    f.dtr_control = s->dtr_control;
    f.out_x = (t.c_iflag & IXON) != 0;
    f.in_x = (t.c_iflag & IXOFF) != 0;
    f.rts_control = s->rts_control;
    return f;
}

int serial_set_state(SerialHandle line, const SerialState &state) {
    const PosixState *s = as_posix(state);
    const int fd = fd_of(line);
    termios t = s->tio;
    // Binary line: no echo, no line editing, no signals, no translation of
    // CR/LF, no stripping; every byte passes as it is.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CREAD enables the receiver; CLOCAL ignores the carrier line, so a cable without it works.
    t.c_cflag |= CREAD | CLOCAL;
    // With VMIN 1 an empty non-blocking read fails with EAGAIN. With VMIN 0 it could return 0,
    // which serial_read takes for end of file.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    speed_t speed;
    // Checked before the first change to the device, so EINVAL leaves the line as it was.
    if (!speed_constant(s->baud_rate, &speed)) return EINVAL;
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return errno;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return errno;
    // Modem lines: a pseudo terminal has none, which is no failure.
    const int dtr = TIOCM_DTR;
    if (ioctl(fd, s->dtr_control ? TIOCMBIS : TIOCMBIC, &dtr) != 0 && errno != ENOTTY && errno != EINVAL) {
        return errno;
    }
    // With 2 the driver moves RTS itself, and setting it by hand would interfere with the
    // handshake.
    if (s->rts_control != 2) {
        const int rts = TIOCM_RTS;
        if (ioctl(fd, s->rts_control ? TIOCMBIS : TIOCMBIC, &rts) != 0 && errno != ENOTTY && errno != EINVAL) {
            return errno;
        }
    }
    return 0;
}

// The timeouts come from keep alone; the probe is there so that a closed descriptor or one that is
// no terminal gives an error.
int serial_get_timeouts(SerialHandle line, const SerialKeep &keep, CommTimeouts *timeouts) {
    termios probe;
    if (tcgetattr(fd_of(line), &probe) != 0) return errno;
    *timeouts = keep.timeouts;
    return 0;
}

int serial_set_timeouts(SerialHandle line, SerialKeep *keep, const CommTimeouts &timeouts) {
    termios probe;
    if (tcgetattr(fd_of(line), &probe) != 0) return errno;
    keep->timeouts = timeouts;
    return 0;
}

int serial_setup_queues(SerialHandle line, std::uint32_t input_size, std::uint32_t output_size) {
    termios probe;
    if (tcgetattr(fd_of(line), &probe) != 0) return errno;
    if (input_size == 0 || output_size == 0) return EINVAL;
    return 0;
}

// Drops both bytes received but not yet read and bytes written but not yet sent.
int serial_purge(SerialHandle line) { return tcflush(fd_of(line), TCIOFLUSH) == 0 ? 0 : errno; }

// Reads first and waits afterwards, so bytes already there are taken even when no waiting is
// allowed. A full buffer, a passed deadline, a raised stop and end of file all return 0 with the
// bytes so far; moved is also set when an error cuts the read short.
int serial_read(SerialHandle line, const SerialKeep &keep, void *data, std::uint32_t count, std::uint32_t *moved,
                const StopFlag *stop) {
    *moved = 0;
    const int fd = fd_of(line);
    const CommTimeouts &to = keep.timeouts;
    if (count == 0) return 0;
    NonBlocking nb(fd);
    if (!nb.ok()) return errno;

    // The special settings of the Windows driver: return what has arrived
    // at once, or wait only for the first byte.
    const bool immediate = to.read_interval == kMaxDword && to.read_multiplier == 0 && to.read_constant == 0;
    // Here read_constant is the time to wait for something to arrive; the first read that brings
    // data ends the call, even with fewer than count bytes.
    const bool first_byte_only = to.read_interval == kMaxDword && to.read_multiplier == kMaxDword &&
                                 to.read_constant != 0 && to.read_constant != kMaxDword;
    const bool use_total = !immediate && (first_byte_only || to.read_multiplier != 0 || to.read_constant != 0);
    // Widened to 64 bits, since multiplier times count can exceed 32. Multiplier 2, constant 50
    // and count 100 allow 250 ms in total.
    const std::uint64_t total_ms =
        first_byte_only ? to.read_constant : static_cast<std::uint64_t>(to.read_multiplier) * count + to.read_constant;
    const bool use_interval = !immediate && !first_byte_only && to.read_interval != 0;
    const Clock::time_point start = Clock::now();
    const Clock::time_point total_deadline = start + std::chrono::milliseconds(total_ms);
    // The gap limit starts with the first data, so a silent line is bounded by the total time
    // alone, or not at all if that is unused.
    Clock::time_point interval_deadline = Clock::time_point::max();

    unsigned char *out = static_cast<unsigned char *>(data);
    std::uint32_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, out + got, count - got);
        if (n > 0) {
            got += static_cast<std::uint32_t>(n);
            if (got >= count || immediate || first_byte_only) break;
            // Each chunk restarts the gap: with 20 ms, data at 100 ms sets the end to 120, and
            // data at 115 moves it to 135.
            if (use_interval) interval_deadline = Clock::now() + std::chrono::milliseconds(to.read_interval);
            continue;
        }
        if (n == 0) break;  // end of file: the far end is gone
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            const int error = errno;
            *moved = got;
            return error;
        }
        if (immediate) break;
        // -1 waits without limit. The nearer deadline replaces it: 80 ms of total time and 20 ms
        // of gap left give 20.
        int wait = -1;
        if (use_total) wait = ms_until(total_deadline);
        if (got > 0 && use_interval) {
            const int w = ms_until(interval_deadline);
            wait = wait < 0 ? w : (w < wait ? w : wait);
        }
        if (wait == 0 || stopped(stop)) break;
        // A time-out here does not end the call by itself: the loop reads once more, and then a
        // wait of 0 ends it.
        const int ready = poll_unless_stopped(fd, POLLIN, wait, stop);
        if (ready < 0) {
            const int error = errno;
            *moved = got;
            return error;
        }
    }
    *moved = got;
    return 0;
}

int serial_write(SerialHandle line, const SerialKeep &keep, const void *data, std::uint32_t count, std::uint32_t *moved,
                 const StopFlag *stop) {
    *moved = 0;
    const int fd = fd_of(line);
    const CommTimeouts &to = keep.timeouts;
    if (count == 0) return 0;
    NonBlocking nb(fd);
    if (!nb.ok()) return errno;
    // With both settings zero the write has no total limit, and -1 is passed instead of a time.
    const bool use_total = to.write_multiplier != 0 || to.write_constant != 0;
    const std::uint64_t total_ms = static_cast<std::uint64_t>(to.write_multiplier) * count + to.write_constant;
    return write_within(fd, data, count, moved, use_total ? static_cast<std::int64_t>(total_ms) : -1, stop);
}

bool serial_device_path(const char *device, char *room, int room_size) {
    if (!device || !room || room_size <= 0) return false;
    int written;
    // The tests run left to right and stop at the first mismatch, so a short name is not read past
    // its terminator. The digit after COM must be 1 to 9, which keeps number - 1 from wrapping.
    const bool com = (device[0] == 'C' || device[0] == 'c') && (device[1] == 'O' || device[1] == 'o') &&
                     (device[2] == 'M' || device[2] == 'm') && device[3] >= '1' && device[3] <= '9';
    bool digits = com;
    unsigned long number = 0;
    if (com) {
        for (const char *p = device + 3; *p; ++p) {
            // The bound is tested before the multiplication, so number stays far below overflow. A
            // name such as COM1x ends here and becomes /dev/COM1x.
            if (*p < '0' || *p > '9' || number > 100000) {
                digits = false;
                break;
            }
            number = number * 10 + static_cast<unsigned long>(*p - '0');
        }
    }
    if (digits) {
        // COM ports count from 1 and ttyS devices from 0: COM1 gives /dev/ttyS0, COM10 gives
        // /dev/ttyS9.
        written = std::snprintf(room, static_cast<size_t>(room_size), "/dev/ttyS%lu", number - 1);
    } else if (device[0] == '/') {
        written = std::snprintf(room, static_cast<size_t>(room_size), "%s", device);
    } else {
        written = std::snprintf(room, static_cast<size_t>(room_size), "/dev/%s", device);
    }
    // snprintf returns the full length without the terminator, so a result equal to room_size
    // means the path was cut: /dev/ttyS0 has 10 characters and needs room for 11.
    return written >= 0 && written < room_size;
}

}  // namespace moze::os
