// The serial line primitives against a real line: a pty pair natively, two
// COM ports over a socat pty pair under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os/os_serial.h"
#include "support/serial_pair.h"

#ifndef _WIN32
#include <termios.h>
#endif

namespace {

using moze::os::CommTimeouts;
using moze::os::SerialFormat;
using moze::os::SerialHandle;
using moze::os::SerialState;
using moze::test::SerialPair;

using Clock = std::chrono::steady_clock;
// Uses the steady clock, so a change of the system time cannot skew it. The cast drops the
// fraction: 199.9 ms comes back as 199.
long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

struct PathCase {
    const char *device;
    const char *path;
};

TEST(SerialDevicePath, Table) {
#ifdef _WIN32
    const PathCase cases[] = {
        {"COM1", "\\\\.\\COM1"},
        {"COM12", "\\\\.\\COM12"},
        {"com3", "\\\\.\\com3"},
        {"BSP1", "\\\\.\\BSP1"},
    };
#else
    // COM numbers count from 1 and ttyS from 0, so COM12 becomes ttyS11, in either letter case. A
    // name that is already a path stays as it is, and other names get /dev/ in front. COM0, COM1x
    // and COM do not count as port names and take that last way.
    const PathCase cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"com3", "/dev/ttyS2"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/rfcomm0", "/dev/rfcomm0"},
        {"ttyACM0", "/dev/ttyACM0"},
        {"COM0", "/dev/COM0"},
        {"COM1x", "/dev/COM1x"},
        {"COM", "/dev/COM"},
    };
#endif
    for (const PathCase &c : cases) {
        char room[256];
        // Without a terminator written by the call, the comparison would run on into the x's and
        // fail.
        std::memset(room, 'x', sizeof room);
        ASSERT_TRUE(moze::os::serial_device_path(c.device, room, sizeof room)) << c.device;
        EXPECT_STREQ(room, c.path) << c.device;
    }
    // Six bytes hold neither platform's result (/dev/ttyS12344 needs 15 with its terminator), so
    // the call has to report failure.
    char tiny[6];
    EXPECT_FALSE(moze::os::serial_device_path("COM12345", tiny, sizeof tiny));
}

// The library's line: 8N1, RTS/CTS and DTR handshake, no XON/XOFF.
SerialFormat printer_format(std::uint32_t rate) {
    SerialFormat f;
    f.baud_rate = rate;
    f.byte_size = 8;
    f.parity = 0;
    // Zero means one stop bit; TermiosFlagsOnTheSlave finds CSTOPB clear with this format.
    f.stop_bits = 0;
    f.outx_cts_flow = true;
    f.outx_dsr_flow = true;
    f.dtr_control = 2;
    f.out_x = false;
    f.in_x = false;
    f.rts_control = 2;
    return f;
}

// Gives a test a fresh pair with the near end open and claimed. A failed ASSERT inside configure
// or set_timeouts leaves just that helper: the test is marked failed but its body runs on.
class SerialLine : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal failure here keeps the test body from running, but TearDown still
        // runs, which is why it checks line_ before closing.
        if (!pair_.make()) {
            GTEST_SKIP() << pair_.why();
        }
        line_ = pair_.open_near();
        ASSERT_NE(line_, -1);
        ASSERT_EQ(moze::os::serial_claim(line_), 0);
    }
    void TearDown() override {
        if (line_ != -1) {
            SerialPair::close_near(line_);
        }
    }
    // Reads the present state, changes the format members and writes it back, so settings outside
    // SerialFormat survive.
    void configure(std::uint32_t rate) {
        SerialState state;
        ASSERT_EQ(moze::os::serial_get_state(line_, &state), 0);
        moze::os::serial_state_put_format(&state, printer_format(rate));
        ASSERT_EQ(moze::os::serial_set_state(line_, state), 0);
    }
    // Arguments are read interval, read multiplier, read constant, write multiplier and write
    // constant, in milliseconds. The total for a transfer is multiplier times requested bytes plus
    // constant.
    void set_timeouts(std::uint32_t ri, std::uint32_t rm, std::uint32_t rc, std::uint32_t wm, std::uint32_t wc) {
        CommTimeouts t;
        t.read_interval = ri;
        t.read_multiplier = rm;
        t.read_constant = rc;
        t.write_multiplier = wm;
        t.write_constant = wc;
        ASSERT_EQ(moze::os::serial_set_timeouts(line_, &keep_, t), 0);
    }
    SerialPair pair_;
    SerialHandle line_ = -1;
    // Passed to serial_set_timeouts by pointer and then to the reads and writes, so a test calls
    // set_timeouts before it transfers anything.
    moze::os::SerialKeep keep_;
};

TEST_F(SerialLine, FormatIsAppliedAndReadBack) {
    for (std::uint32_t rate : {1200u, 9600u, 115200u}) {
        configure(rate);
        // A fresh record, so the values compared come from the line and not from the record
        // configure filled.
        SerialState state;
        ASSERT_EQ(moze::os::serial_get_state(line_, &state), 0);
        const SerialFormat f = moze::os::serial_state_format(state);
        EXPECT_EQ(f.baud_rate, rate);
        EXPECT_EQ(f.byte_size, 8);
        EXPECT_EQ(f.parity, 0);
        EXPECT_EQ(f.stop_bits, 0);
        EXPECT_TRUE(f.outx_cts_flow);
        EXPECT_FALSE(f.out_x);
        EXPECT_FALSE(f.in_x);
    }
}

// Works on copies of the record and never sets the line. The raw bytes are compared whole, so a
// change outside the members of SerialFormat fails too.
TEST_F(SerialLine, OtherMembersAreKept) {
    SerialState before;
    ASSERT_EQ(moze::os::serial_get_state(line_, &before), 0);
    SerialState changed = before;
    moze::os::serial_state_put_format(&changed, printer_format(9600));
    // Setting the same members twice changes nothing further.
    SerialState again = changed;
    moze::os::serial_state_put_format(&again, printer_format(9600));
    EXPECT_EQ(std::memcmp(changed.raw, again.raw, sizeof changed.raw), 0);
    // Putting the old members back restores the record byte for byte.
    moze::os::serial_state_put_format(&changed, moze::os::serial_state_format(before));
    EXPECT_EQ(std::memcmp(changed.raw, before.raw, sizeof before.raw), 0);
}

#ifndef _WIN32
// Pairs a rate with its termios constant, since POSIX does not promise that B9600 equals 9600.
struct SpeedCase {
    std::uint32_t rate;
    speed_t constant;
};

// Asks the terminal directly through tcgetattr, so a mistake made alike in setting and reading
// back would still show.
TEST_F(SerialLine, TermiosFlagsOnTheSlave) {
    const SpeedCase cases[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
                               {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const SpeedCase &c : cases) {
        configure(c.rate);
        termios t{};
        ASSERT_EQ(tcgetattr(static_cast<int>(line_), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.constant) << c.rate;
        EXPECT_EQ(cfgetispeed(&t), c.constant) << c.rate;
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
        EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
        EXPECT_NE(t.c_cflag & CREAD, 0u);
        // Each of these flags would alter or swallow input: ICRNL turns CR into LF, ISTRIP clears
        // the top bit, IXON takes 0x11 and 0x13 as flow control.
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        // ICANON would hold input back until a line ends, and ISIG would turn bytes such as 0x03
        // into signals.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_cc[VMIN], 1);
    }
}

TEST_F(SerialLine, UnknownRateIsRefused) {
    SerialState state;
    ASSERT_EQ(moze::os::serial_get_state(line_, &state), 0);
    // Putting the format in the record reports nothing; the refusal comes when the state is set on
    // the line.
    moze::os::serial_state_put_format(&state, printer_format(12345));
    EXPECT_NE(moze::os::serial_set_state(line_, state), 0);
}

TEST_F(SerialLine, SecondClaimFails) {
    const SerialHandle other = pair_.open_near();
    // Both outcomes pass: the claim from SetUp may block the open itself, or the open works and
    // the second claim must fail. The extra handle is closed here because TearDown knows just
    // line_.
    if (other == -1) SUCCEED() << "the exclusive line refused a second open";
    else {
        EXPECT_NE(moze::os::serial_claim(other), 0);
        SerialPair::close_near(other);
    }
}

TEST_F(SerialLine, WriteEndsAtItsTimeoutWhenNobodyReads) {
    configure(9600);
    // The write total is 0 * 1048576 + 200 = 200 ms, whatever the length. The buffer must exceed
    // what the pair can hold unread, or the write would finish early.
    set_timeouts(0, 0, 0, 0, 200);
    std::vector<unsigned char> big(1 << 20, 'A');
    std::uint32_t moved = 0;
    const auto start = Clock::now();
    // Running out of time is no error: the result is 0 and moved tells how much went out.
    EXPECT_EQ(moze::os::serial_write(line_, keep_, big.data(), static_cast<std::uint32_t>(big.size()), &moved), 0);
    const long long took = ms_since(start);
    EXPECT_LT(moved, big.size());
    EXPECT_GE(took, 150);
    EXPECT_LT(took, 3000);
}
#endif

TEST_F(SerialLine, BytesPassUnchangedBothWays) {
    configure(9600);
    set_timeouts(50, 1, 2000, 1, 2000);
    // Starts with bytes a terminal could translate or act on, such as CR, LF, 0x11, 0x13 and 0x03,
    // then runs through the 256 values: 267 bytes in all.
    std::vector<unsigned char> bytes = {'\r', '\n', 0x00, 0x11, 0x13, '\r', 0x7F, 0x03, 0x1A, 0x04, 0xFF};
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<unsigned char>(b));
    std::uint32_t moved = 0;
    ASSERT_EQ(moze::os::serial_write(line_, keep_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &moved), 0);
    EXPECT_EQ(moved, bytes.size());
    EXPECT_EQ(pair_.far_read(bytes.size(), 3000), bytes);

    // Reversed, so an echo of the outgoing bytes cannot pass for the reply.
    std::vector<unsigned char> reply(bytes.rbegin(), bytes.rend());
    ASSERT_TRUE(pair_.far_write(reply.data(), reply.size()));
    std::vector<unsigned char> got(reply.size());
    ASSERT_EQ(moze::os::serial_read(line_, keep_, got.data(), static_cast<std::uint32_t>(got.size()), &moved), 0);
    got.resize(moved);
    EXPECT_EQ(got, reply);
}

TEST_F(SerialLine, ReadWithNothingIncomingEndsAtTheTotal) {
    configure(9600);
    // The total is 1 * 100 + 10 = 110 ms. The 5 ms interval does not end a read that has received
    // nothing, hence the lower bound of 90.
    set_timeouts(5, 1, 10, 0, 0);
    unsigned char room[100];
    // Starts at 99 to prove that an empty read writes 0 here.
    std::uint32_t moved = 99;
    const auto start = Clock::now();
    EXPECT_EQ(moze::os::serial_read(line_, keep_, room, sizeof room, &moved), 0);
    const long long took = ms_since(start);
    EXPECT_EQ(moved, 0u);
    EXPECT_GE(took, 90);
    EXPECT_LT(took, 1000);
}

TEST_F(SerialLine, ReadEndsAtTheIntervalAfterData) {
    configure(9600);
    // The total is 0 * 100 + 5000 ms, so ending below 2500 shows that the 30 ms of silence after
    // "abc" ended the read.
    set_timeouts(30, 0, 5000, 0, 0);
    ASSERT_TRUE(pair_.far_write("abc", 3));
    unsigned char room[100];
    std::uint32_t moved = 0;
    const auto start = Clock::now();
    EXPECT_EQ(moze::os::serial_read(line_, keep_, room, sizeof room, &moved), 0);
    const long long took = ms_since(start);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(room), moved), "abc");
    EXPECT_LT(took, 2500);
}

TEST_F(SerialLine, PurgeDropsWaitingInput) {
    configure(9600);
    ASSERT_TRUE(pair_.far_write("stale", 5));
    // Gives the bytes time to arrive; any that came after the purge would be read in place of
    // "new".
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(moze::os::serial_purge(line_), 0);
    EXPECT_EQ(moze::os::serial_setup_queues(line_, 4096, 4096), 0);
    set_timeouts(5, 1, 10, 0, 0);
    ASSERT_TRUE(pair_.far_write("new", 3));
    unsigned char room[16];
    std::uint32_t moved = 0;
    EXPECT_EQ(moze::os::serial_read(line_, keep_, room, 3, &moved), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(room), moved), "new");
}

TEST_F(SerialLine, TimeoutsReadBack) {
    // Five different values, so two swapped members would show.
    set_timeouts(1, 2, 3, 4, 5);
    CommTimeouts t;
    ASSERT_EQ(moze::os::serial_get_timeouts(line_, keep_, &t), 0);
    EXPECT_EQ(t.read_interval, 1u);
    EXPECT_EQ(t.read_multiplier, 2u);
    EXPECT_EQ(t.read_constant, 3u);
    EXPECT_EQ(t.write_multiplier, 4u);
    EXPECT_EQ(t.write_constant, 5u);
}

}  // namespace
