// The serial backend from the inside: its rate table and write-constant
// arithmetic, its record, and its operations on a real line (a pty pair
// natively, two Wine COM ports joined by a socat pty pair under Wine).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/backend.h"
#include "io/serial.h"
#include "support/serial_pair.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using moze::test::SerialPair;
using Clock = std::chrono::steady_clock;

// Reads the steady clock, so a change of the system time during a test cannot distort the result.
// The cast drops fractions: 90.9 ms counts as 90.
long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A rate of 0 marks a text that must be refused, since 0 is what serial_rate_from_text returns for
// one.
struct RateCase {
    const char *text;
    int rate;
};

// The refused rows show that the text itself is matched, not its numeric value: "09600", "+9600"
// and "0x2580" all mean 9600 as numbers and still give 0. "960" and "96000" rule out a match on a
// prefix in either direction.
TEST(SerialRates, OnlyTheListedTextsAreAccepted) {
    const RateCase cases[] = {
        {"1200", 1200},   {"2400", 2400},   {"4800", 4800},     {"9600", 9600}, {"19200", 19200},
        {"38400", 38400}, {"57600", 57600}, {"115200", 115200}, {"09600", 0},   {"230400", 0},
        {"9600 ", 0},     {" 9600", 0},     {"+9600", 0},       {"-1200", 0},   {"", 0},
        {"96000", 0},     {"960", 0},       {"300", 0},         {"115200x", 0}, {"0x2580", 0},
    };
    for (const RateCase &c : cases) EXPECT_EQ(moze::serial_rate_from_text(c.text), c.rate) << '"' << c.text << '"';
    EXPECT_EQ(moze::serial_rate_from_text(nullptr), 0);
}

struct WriteConstantCase {
    int send_chunk;
    int rate;
    int write_constant;
};

// The rows follow 600 for each whole second that the chunk's bits take at the rate, with 2000 as
// the floor. The division truncates before the multiplication: 1000 bytes at 1200 are 8000 / 1200
// = 6 seconds, so 3600 and not 4000.
TEST(SerialWriteConstant, FromChunkAndRate) {
    const WriteConstantCase cases[] = {
        {4096, 1200, 16200},  // 32768 / 1200 = 27 -> 16200
        {4096, 2400, 7800},   // 13 -> 7800
        {4096, 4800, 3600},   // 6 -> 3600
        {4096, 9600, 2000},   // 3 -> 1800, raised to the floor
        {4096, 19200, 2000},
        {4096, 115200, 2000},
        {100, 1200, 2000},              // 0 whole seconds
        {1000, 1200, 3600},             // 8000 / 1200 = 6
        {268435456, 1200, 1073741400},  // 2^31 bits: only unsigned arithmetic gets here
        {536870912, 1200, 2000},        // 2^32 bits wrap to 0
    };
    for (const WriteConstantCase &c : cases) {
        EXPECT_EQ(moze::serial_write_constant(c.send_chunk, c.rate), c.write_constant)
            << c.send_chunk << " at " << c.rate;
    }
}

// Gives each test its own serial backend. A test may leave the line open or stop at a failed
// ASSERT, because TearDown closes before it destroys; it also closes lines that were never opened,
// so close has to accept that.
class SerialBackend : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(moze::SerialCreator(&backend_), 0); }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and then the pointer may still be null.
        if (backend_) {
            backend_->close(backend_->state);
            EXPECT_EQ(moze::SerialDestroy(backend_), 0);
        }
    }
    // Looks the state up again at each call, so it follows backend_ when a test replaces the
    // backend. The cast holds only because SerialCreator made the record.
    moze_io_serial *serial() { return static_cast<moze_io_serial *>(backend_->state); }
    moze_io_backend *backend_ = nullptr;
};

TEST_F(SerialBackend, RecordAndFreshState) {
    // The serial operations in their slots; every other slot is the
    // device-file layer's.
    const moze_io_backend device = moze::device_slots();
    // Comparing addresses pins down which layer serves each slot. An operation moved from one
    // layer to the other must be changed here as well.
    EXPECT_EQ(backend_->set_uri, &moze::SerialSetUri);
    EXPECT_EQ(backend_->get_uri, device.get_uri);
    EXPECT_EQ(backend_->open, &moze::SerialOpen);
    EXPECT_EQ(backend_->close, device.close);
    EXPECT_EQ(backend_->kill, device.kill);
    EXPECT_EQ(backend_->flush, device.flush);
    EXPECT_EQ(backend_->set_timeout, &moze::SerialSetTimeout);
    EXPECT_EQ(backend_->get_timeout, device.get_timeout);
    EXPECT_EQ(backend_->write, device.write);
    EXPECT_EQ(backend_->read, device.read);
    EXPECT_EQ(backend_->readexist, &moze::SerialReadExist);
    EXPECT_EQ(backend_->control, device.control);
    moze_io_serial *s = serial();
    EXPECT_EQ(s->device.method, &moze::kSerialLineMethod);
    EXPECT_FALSE(s->device.uri_set);
    EXPECT_EQ(s->auto_write_timeout, 1);
    EXPECT_EQ(s->device.send_chunk, 4096);
    // With no URI set there is nothing to open, and open reports -301 without touching a line.
    EXPECT_EQ(backend_->open(s), -301);
    EXPECT_EQ(backend_->control(s, 1, 0, nullptr, 0, nullptr, 0, nullptr), -7);
    char uri[256];
    // The length starts at 7 and the text is filled with 'x', so the zero length and the empty
    // string below can only come from get_uri itself.
    int length = 7;
    std::memset(uri, 'x', sizeof uri);
    EXPECT_EQ(backend_->get_uri(s, uri, sizeof uri, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(uri[0], '\0');
}

// What a refused URI leaves in force, and the canonical text, are seen
// through the exports (tests/api/serial_test.cpp); inside, the record holds
// the system's name of the line and the rate as numbers.
TEST_F(SerialBackend, SetUriKeepsTheSystemsDeviceAndTheRate) {
    // COM numbers start at 1 and ttyS numbers at 0, so COM12 becomes ttyS11 natively. Under
    // Windows the name keeps its number and gets the device prefix.
    ASSERT_EQ(backend_->set_uri(serial(), "moze:/dev/bus/COM/COM12?baudrate=4800"), 0);
#ifdef _WIN32
    EXPECT_STREQ(serial()->device.device_path, "\\\\.\\COM12");
#else
    EXPECT_STREQ(serial()->device.device_path, "/dev/ttyS11");
#endif
    EXPECT_EQ(serial()->baud_rate, 4800);
    // 230400 is not in the rate table, so the whole URI is refused and the 4800 set before stays
    // in force.
    EXPECT_EQ(backend_->set_uri(serial(), "moze:/dev/bus/COM/COM1?baudrate=230400"), -351);
    EXPECT_EQ(serial()->baud_rate, 4800);
    // The rate ends at the '+', so "115200+junk" is read as 115200 and the unknown rest does not
    // cause a refusal.
    ASSERT_EQ(backend_->set_uri(serial(), "moze:/dev/bus/BSP/BSP2?baudrate=115200+junk"), 0);
    EXPECT_EQ(serial()->baud_rate, 115200);
}

// A path that opens but is no serial line: the line state cannot be read.
TEST_F(SerialBackend, FailedSetupClosesTheLine) {
    moze::test::TempDir dir;
    const std::string file = dir.path("serial_not_a_line.bin");
    // The file only has to exist, so that opening the path succeeds and the failure comes from the
    // serial setup that follows.
    std::FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::string uri = "moze:/dev/bus/COM/" + file + "?baudrate=9600";
    ASSERT_EQ(backend_->set_uri(serial(), uri.c_str()), 0);
#ifdef _WIN32
    // "\\.\" + an absolute drive path still names the file.
    EXPECT_EQ(std::string(serial()->device.device_path), "\\\\.\\" + file);
#endif
    // The second attempt shows that the first failure left nothing behind: it must fail in the
    // same way, with the same code, and the port must again count as closed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(backend_->open(serial()), -312) << attempt;
        EXPECT_FALSE(serial()->device.opened) << attempt;
    }
    std::remove(file.c_str());
}

// Adds a real line to the backend fixture. Where no pair can be made the test is skipped, not
// failed, and the inherited TearDown still releases the backend.
class SerialOnLine : public SerialBackend {
protected:
    void SetUp() override {
        // This override replaces the base SetUp, so it has to be called here; without it backend_
        // would stay null.
        SerialBackend::SetUp();
        if (!pair_.make()) {
            GTEST_SKIP() << pair_.why();
        }
    }
    // A failed ASSERT returns only from this helper. The test is marked as failed, but the caller
    // goes on to its next statement.
    void use(int rate) { ASSERT_EQ(backend_->set_uri(serial(), pair_.uri(rate).c_str()), 0); }
    // Reads the port's record, not the line. EXPECT is used because ASSERT cannot return from a
    // function with a value; t starts zeroed.
    int write_constant() {
        moze_io_timeout t{};
        EXPECT_EQ(backend_->get_timeout(serial(), &t), 0);
        return t.write_constant;
    }
    // As a member, the pair is destroyed after TearDown, so the far end still exists while the
    // backend closes its line.
    SerialPair pair_;
};

// Until the caller sets timeouts, each open derives the write constant
// from the rate; the caller's value then holds on the line itself, through
// reopens and a new URI at another rate.
TEST_F(SerialOnLine, AutomaticWriteConstantUntilTimeoutsAreSet) {
    const struct {
        int rate, write_constant;
    } automatic[] = {{1200, 16200}, {2400, 7800}, {4800, 3600}, {9600, 2000}, {115200, 2000}};
    for (const auto &c : automatic) {
        // A fresh port for each rate.
        EXPECT_EQ(moze::SerialDestroy(backend_), 0);
        ASSERT_EQ(moze::SerialCreator(&backend_), 0);
        use(c.rate);
        // Setting the URI alone changes nothing yet: even at 1200 the value is the default 2000
        // until open derives 16200.
        EXPECT_EQ(write_constant(), 2000) << "before open at " << c.rate;
        ASSERT_EQ(backend_->open(serial()), 0) << c.rate;
        EXPECT_EQ(write_constant(), c.write_constant) << c.rate;
        backend_->close(serial());
    }

    // Reading the current timeouts first and changing one member keeps the others as they were.
    // This is the last port of the loop, already closed.
    moze_io_timeout t{};
    ASSERT_EQ(backend_->get_timeout(serial(), &t), 0);
    t.write_constant = 500;
    EXPECT_EQ(backend_->set_timeout(serial(), t), 0);
    EXPECT_EQ(serial()->auto_write_timeout, 0);
    // The repeated 1200 covers a plain reopen. Automatic values would be 16200 at 1200 and 7800 at
    // 2400, so a port that still derived them could not show 500.
    for (int rate : {1200, 1200, 9600, 2400}) {
        use(rate);
        ASSERT_EQ(backend_->open(serial()), 0);
        EXPECT_EQ(write_constant(), 500) << rate;
        // Asks the system for the timeouts in force on the open line, since the record could hold
        // 500 without open having applied it.
        moze::os::CommTimeouts line{};
        ASSERT_EQ(moze::os::serial_get_timeouts(serial()->device.handle, serial()->device.serial_keep, &line), 0);
        EXPECT_EQ(line.write_constant, 500u) << rate;
        backend_->close(serial());
    }
}

#ifndef _WIN32
TEST_F(SerialOnLine, LineFormatOnTheSlave) {
    const struct {
        int rate;
        speed_t constant;
    } cases[] = {{1200, B1200}, {9600, B9600}, {57600, B57600}, {115200, B115200}};
    for (const auto &c : cases) {
        use(c.rate);
        ASSERT_EQ(backend_->open(serial()), 0);
        termios t{};
        ASSERT_EQ(tcgetattr(static_cast<int>(serial()->device.handle), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.constant);
        // The character size is a field of several bits, so it is masked with CSIZE and compared
        // as a whole.
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
        EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
        // With software flow control on, the bytes 0x11 and 0x13 would act as start and stop
        // signals and be lost from binary data.
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        backend_->close(serial());
    }
}
// A rate the terminal has no speed constant for cannot be applied.
TEST_F(SerialOnLine, StateTheLineRefusesGives313) {
    use(9600);
    ASSERT_EQ(backend_->open(serial()), 0);
    // Calls SetupSerial directly because set_uri would already refuse 12345. The line is opened at
    // a valid rate first, to have a usable handle.
    EXPECT_EQ(moze::SetupSerial(serial()->device.handle, &serial()->device.serial_keep, 12345,
                                serial()->device.timeouts, 4096),
              -313);
    // The same handle then takes 9600, so a refused setup leaves the line usable.
    EXPECT_EQ(moze::SetupSerial(serial()->device.handle, &serial()->device.serial_keep, 9600, serial()->device.timeouts,
                                4096),
              0);
}
#endif

#ifdef _WIN32
// Only the members of the line format change; the driver's others stay.
TEST_F(SerialOnLine, SetupKeepsTheOtherStateMembers) {
    use(9600);
    ASSERT_EQ(backend_->open(serial()), 0);
    const moze::os::FileHandle line = serial()->device.handle;
    moze::os::SerialState before;
    ASSERT_EQ(moze::os::serial_get_state(line, &before), 0);
    // Puts a rate and a flow control setting on the line that differ from what SetupSerial must
    // produce, so that both have to change visibly.
    moze::os::SerialFormat other = moze::os::serial_state_format(before);
    other.baud_rate = 2400;
    other.outx_cts_flow = false;
    moze::os::serial_state_put_format(&before, other);
    ASSERT_EQ(moze::os::serial_set_state(line, before), 0);
    // Reads the state back, so that the later comparison starts from what the driver holds and not
    // from what was handed to it.
    ASSERT_EQ(moze::os::serial_get_state(line, &before), 0);

    ASSERT_EQ(moze::SetupSerial(line, &serial()->device.serial_keep, 19200, serial()->device.timeouts, 4096), 0);
    moze::os::SerialState after;
    ASSERT_EQ(moze::os::serial_get_state(line, &after), 0);
    const moze::os::SerialFormat set = moze::os::serial_state_format(after);
    EXPECT_EQ(set.baud_rate, 19200u);
    EXPECT_TRUE(set.outx_cts_flow);
    // Copies the old format into the new state. Any byte that still differs then belongs to a
    // member outside the line format.
    moze::os::serial_state_put_format(&after, moze::os::serial_state_format(before));
    EXPECT_EQ(std::memcmp(after.raw, before.raw, sizeof after.raw), 0);
}
#endif

TEST_F(SerialOnLine, ReadExistWithNothingIncoming) {
    use(9600);
    ASSERT_EQ(backend_->open(serial()), 0);
    unsigned char room[100];
    for (int round = 0; round < 2; ++round) {
        // Starts at 7 so that the 0 expected below must have been written by the call.
        int got = 7;
        const auto start = Clock::now();
        EXPECT_EQ(backend_->readexist(serial(), room, 0, sizeof room, &got), 0);
        const long long took = ms_since(start);
        EXPECT_EQ(got, 0) << round;
        // The call waits briefly for data, yet ends well before the port's own read constant of
        // 2000 ms. The second round shows that the first did not disturb this.
        EXPECT_GE(took, 90) << round;
        EXPECT_LT(took, 1000) << round;
    }
    // A read still works under the port's own timeouts, which are back on
    // the line.
    moze_io_timeout own{};
    ASSERT_EQ(backend_->get_timeout(serial(), &own), 0);
    EXPECT_EQ(own.read_constant, 2000);
    ASSERT_TRUE(pair_.far_write("Z", 1));
    unsigned char one = 0;
    int got = 0;
    EXPECT_EQ(backend_->read(serial(), &one, 0, 1, &got), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(one, 'Z');
    moze::os::CommTimeouts line{};
    ASSERT_EQ(moze::os::serial_get_timeouts(serial()->device.handle, serial()->device.serial_keep, &line), 0);
    EXPECT_EQ(line.read_interval, 10u);
    EXPECT_EQ(line.read_multiplier, 5u);
    EXPECT_EQ(line.read_constant, 2000u);
    EXPECT_EQ(line.write_multiplier, 10u);
    EXPECT_EQ(line.write_constant, 2000u);
}

TEST_F(SerialOnLine, ReadExistTakesWhatArrivedAtTheOffset) {
    use(9600);
    ASSERT_EQ(backend_->open(serial()), 0);
    // Contains a NUL, the two flow control characters, CR and LF: the bytes a line in text mode
    // would swallow or translate.
    const unsigned char reply[] = {0x00, 0x11, 0x13, '\r', '\n'};
    ASSERT_TRUE(pair_.far_write(reply, sizeof reply));
    unsigned char room[16];
    std::memset(room, 0xEE, sizeof room);
    int got = 0;
    int total = 0;
    const auto start = Clock::now();
    // The bytes may arrive in several pieces, so each call stores behind the previous ones: after
    // 2 bytes the next go to room[6]. The deadline ends the loop if some never come.
    while (total < 5 && ms_since(start) < 2000) {
        ASSERT_EQ(backend_->readexist(serial(), room, 4 + total, 10, &got), 0);
        total += got;
    }
    EXPECT_EQ(total, 5);
    // room[3] and room[9] frame the five bytes stored at 4 to 8 and must keep their fill value.
    EXPECT_EQ(room[3], 0xEE);
    EXPECT_EQ(std::memcmp(room + 4, reply, 5), 0);
    EXPECT_EQ(room[9], 0xEE);
}

}  // namespace
