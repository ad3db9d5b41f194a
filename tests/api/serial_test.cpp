// Serial ports through the public port API, against a real line: a pty pair
// natively, two Wine COM ports joined by a socat pty pair under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "support/serial_pair.h"

namespace {

using moze::test::SerialPair;
using Clock = std::chrono::steady_clock;

// Exercises serial ports in two groups: the first tests create port objects and compare codes and
// URI text without a working line, while the fixture tests open one end of a pair and play the
// device at the other through far_read and far_write. A port goes through creation, optional URI
// or timeout changes, open, transfers and close, and is destroyed at the end. The fixture owns one
// port handle, so its tests call make before using port_. Elapsed times come from a steady clock,
// which changes to the system time cannot disturb.
long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The expected URI is null in refused rows; the loop moves on before it would be read.
struct CreateCase {
    const char *setting;
    int result;
    const char *uri;
};

// Refusals come from the setting alone: no line exists behind these names.
TEST(SerialPortApi, CreationChecksTheSetting) {
    const CreateCase cases[] = {
        {"COM1,9600", 0, "moze:/dev/bus/COM/COM1?baudrate=9600"},
        {"com1,BAUDRATE_9600", 0, "moze:/dev/bus/COM/com1?baudrate=9600"},
        {" COM3 , 115200 ", 0, "moze:/dev/bus/COM/COM3?baudrate=115200"},
        {"BSP2,1200", 0, "moze:/dev/bus/BSP/BSP2?baudrate=1200"},
        {"moze:/dev/bus/COM//dev/ttyUSB0?baudrate=9600", 0, "moze:/dev/bus/COM//dev/ttyUSB0?baudrate=9600"},
        {"COM1,09600", -351, nullptr},
        {"COM1,230400", -351, nullptr},
        {"moze:/dev/bus/COM/COM1?baudrate=9600 ", -351, nullptr},
        {"COM1,", -301, nullptr},
        {"COM1", -301, nullptr},
        {"moze:/dev/bus/COM/COM1", -301, nullptr},
        {"moze:/dev/bus/COM/COM1?speed=9600", -301, nullptr},
    };
    for (const CreateCase &c : cases) {
        // The handle starts as a non-null marker that is never dereferenced, so a refused creation
        // that wrote null would be noticed too.
        moze_io_port *port = reinterpret_cast<moze_io_port *>(0x1);
        const int rc = moze_io_port_creator(&port, c.setting);
        EXPECT_EQ(rc, c.result) << c.setting;
        if (rc != 0) {
            EXPECT_EQ(port, reinterpret_cast<moze_io_port *>(0x1)) << c.setting;
            continue;
        }
        // BSP names are expected to give type 0 just like COM names; the two differ in the bus
        // part of the URI.
        EXPECT_EQ(port->type, 0) << c.setting;
        char uri[256];
        int length = 0;
        EXPECT_EQ(moze_io_get_uri(port, uri, sizeof uri, &length), 0);
        // The URI shows what was normalised: " COM3 , 115200 " loses its blanks and
        // "BAUDRATE_9600" becomes 9600, but "com1" keeps its lower case.
        EXPECT_STREQ(uri, c.uri);
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.uri)));
        EXPECT_EQ(moze_io_control(port, 1, 0, nullptr, 0, nullptr, 0, &length), -7);
        unsigned char byte = 0;
        // Starting at 5 makes the expected 0 meaningful: a write refused because the port is not
        // open must still reset the count.
        int moved = 5;
        EXPECT_EQ(moze_io_write(port, &byte, 0, 1, &moved), -309);
        EXPECT_EQ(moved, 0);
        EXPECT_EQ(moze_io_port_destroy(port), 0);
    }
}

struct UriCase {
    const char *uri;
    int result;
};

// A refused URI leaves the port's setting as it was; an accepted one is
// kept in its canonical text, and get_uri never overruns a short buffer.
TEST(SerialPortApi, SetUriRefusalsKeepThePreviousSetting) {
    // Neither COM12 nor 4800 occurs in the refused rows, so even a half-applied URI would show up
    // in the comparison.
    const char *const kept = "moze:/dev/bus/COM/COM12?baudrate=4800";
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, kept), 0);
    const UriCase cases[] = {
        {"moze:/dev/bus/COM/COM1?baudrate=09600", -351},
        {"moze:/dev/bus/COM/COM1?baudrate=230400", -351},
        {"moze:/dev/bus/COM/COM1?baudrate=9600 ", -351},
        {"moze:/dev/bus/COM/COM1?Baudrate=9600", -301},
        {"moze:/dev/bus/COM/COM1", -301},
        {"moze:/dev/bus/COM/COM1?baudrate=", -1},
        {"MOZE:/dev/bus/COM/COM1?baudrate=9600", -1},
    };
    char uri[256];
    int length = 0;
    for (const UriCase &c : cases) {
        // The codes separate three causes: -351 for a rate that is not accepted, -301 when no
        // option is spelled exactly "baudrate", and -1 when the text does not parse as a URI, as
        // with an empty last value.
        EXPECT_EQ(moze_io_set_uri(port, c.uri), c.result) << c.uri;
        ASSERT_EQ(moze_io_get_uri(port, uri, sizeof uri, &length), 0) << c.uri;
        EXPECT_STREQ(uri, kept) << c.uri;
    }
    ASSERT_EQ(moze_io_set_uri(port, "moze:/dev/bus/BSP/BSP2?baudrate=115200+junk"), 0);
    ASSERT_EQ(moze_io_get_uri(port, uri, sizeof uri, &length), 0);
    EXPECT_STREQ(uri, "moze:/dev/bus/BSP/BSP2?baudrate=115200");
    EXPECT_EQ(length, static_cast<int>(std::strlen(uri)));
    char small[10];
    // The stored URI has 38 characters and needs 39 bytes, so ten are too few; the result is an
    // empty string, not a cut one.
    EXPECT_EQ(moze_io_get_uri(port, small, sizeof small, &length), -2);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

TEST(SerialPortApi, MissingLineGivesTheSystemCode) {
#ifdef _WIN32
    const char *setting = "COM200,9600";
#else
    const char *setting = "moze:/dev/bus/COM//dev/no-such-serial-line?baudrate=9600";
#endif
    moze_io_port *port = nullptr;
    // Creation succeeds because it judges only the text; the absent device is first noticed by the
    // open.
    ASSERT_EQ(moze_io_port_creator(&port, setting), 0);
    const int rc = moze_io_open(port);
    // The library's own refusals are negative in these tests, while a system code is positive. Its
    // value depends on the platform, so only the sign is checked.
    EXPECT_GT(rc, 0);
    EXPECT_EQ(moze_io_open(port), rc);  // still closed, so the same answer, not "already open"
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

// Supplies a connected pair for each test and skips the test when none can be made. The port is
// left to make, because each test picks its own rate.
class SerialPortOnLine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pair_.make()) {
            GTEST_SKIP() << pair_.why();
        }
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when no port was created and the handle is
        // still null.
        if (port_) {
            EXPECT_EQ(moze_io_port_destroy(port_), 0);
        }
    }
    void make(int rate) {
        if (port_) moze_io_port_destroy(port_);
        // Cleared before the new creation, so that if it fails TearDown does not destroy the old
        // handle a second time.
        port_ = nullptr;
        ASSERT_EQ(moze_io_port_creator(&port_, pair_.uri(rate).c_str()), 0);
    }
    // Hands back the port's current values, so a test can change the fields it cares about and
    // leave the others as they were.
    moze_io_timeout timeouts() {
        moze_io_timeout t{};
        EXPECT_EQ(moze_io_get_timeout(port_, &t), 0);
        return t;
    }
    SerialPair pair_;
    moze_io_port *port_ = nullptr;
};

TEST_F(SerialPortOnLine, LabelBytesArriveUnchangedAndRepliesComeBack) {
    make(9600);
    ASSERT_EQ(moze_io_open(port_), 0);
    // The refused second open must not disturb the first, since the transfers below rely on it.
    EXPECT_EQ(moze_io_open(port_), -310);
    std::string bytes = "SIZE 60 mm,40 mm\r\nCLS\r\nBITMAP 0,0,2,2,0,";
    // The explicit length is needed because the first byte is zero and would end a C string. The
    // bytes 0x11 and 0x13 are XON and XOFF, which software flow control would swallow, and CR and
    // LF are what a terminal layer might translate.
    bytes += std::string("\x00\x11\x13\x0D\x0A\xFF\x00\x13", 8);
    bytes += "\r\nPRINT 1,1\r\n";
    const std::vector<unsigned char> label(bytes.begin(), bytes.end());
    // Four filler bytes precede the label and the write starts at offset 4, so an ignored offset
    // would send 0xAA to the far end.
    std::vector<unsigned char> sent(4 + label.size(), 0xAA);
    std::memcpy(sent.data() + 4, label.data(), label.size());
    int written = 0;
    ASSERT_EQ(moze_io_write(port_, sent.data(), 4, static_cast<int>(label.size()), &written), 0);
    EXPECT_EQ(written, static_cast<int>(label.size()));
    EXPECT_EQ(pair_.far_read(label.size(), 3000), label);

    const unsigned char reply[] = {'S', 'N', 0x11, 0x13, '\r', 0x00};
    ASSERT_TRUE(pair_.far_write(reply, sizeof reply));
    unsigned char room[8] = {0};
    int got = 0;
    // Offset 2 plus six reply bytes fills the eight-byte room exactly.
    ASSERT_EQ(moze_io_read(port_, room, 2, sizeof reply, &got), 0);
    EXPECT_EQ(got, static_cast<int>(sizeof reply));
    EXPECT_EQ(std::memcmp(room + 2, reply, sizeof reply), 0);

    EXPECT_EQ(moze_io_close(port_), 0);
    EXPECT_EQ(moze_io_write(port_, sent.data(), 0, 1, &written), -309);
    // Closing ends only the connection; the same object can be opened again without a new
    // creation.
    ASSERT_EQ(moze_io_open(port_), 0);
}

TEST_F(SerialPortOnLine, ReadStopsAtItsTotalWhenNothingComes) {
    make(9600);
    ASSERT_EQ(moze_io_open(port_), 0);
    moze_io_timeout t = timeouts();
    t.read_interval = 10;
    // With a zero multiplier the total is the constant alone, 150 ms however many bytes are
    // requested. The 10 ms interval must not end the read while no first byte has come.
    t.read_multiplier = 0;
    t.read_constant = 150;
    ASSERT_EQ(moze_io_set_timeout(port_, t), 0);
    unsigned char room[10];
    int got = 3;
    const auto start = Clock::now();
    // A read that times out is a success with a count of 0, so callers have to look at the count
    // as well as the code.
    EXPECT_EQ(moze_io_read(port_, room, 0, sizeof room, &got), 0);
    const long long took = ms_since(start);
    EXPECT_EQ(got, 0);
    EXPECT_GE(took, 130);
    EXPECT_LT(took, 1500);
}

// Nobody reads the far end: the line's queues fill and the write ends at
// its budget with what went out.
TEST_F(SerialPortOnLine, WriteEndsAtItsBudgetWhenNobodyReads) {
    make(9600);
    ASSERT_EQ(moze_io_open(port_), 0);
    moze_io_timeout t = timeouts();
    t.write_multiplier = 0;
    t.write_constant = 300;
    ASSERT_EQ(moze_io_set_timeout(port_, t), 0);
    // Four mebibytes, 4194304 bytes, must exceed what the line's queues absorb; otherwise the
    // write would complete and return 0.
    std::vector<unsigned char> big(4 << 20, 'A');
    int written = -1;
    const auto start = Clock::now();
    // Unlike a read, a write that runs out of time is an error, yet the count still reports the
    // part that went out, possibly none.
    EXPECT_EQ(moze_io_write(port_, big.data(), 0, static_cast<int>(big.size()), &written), -322);
    const long long took = ms_since(start);
    EXPECT_GE(written, 0);
    EXPECT_LT(written, static_cast<int>(big.size()));
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 5000);
}

#ifndef _WIN32
// Two programs (here: two port objects) cannot share one line. Wine lets a
// second open of a COM port through, so this holds natively only.
TEST_F(SerialPortOnLine, LineBelongsToOnePortAtATime) {
    make(9600);
    ASSERT_EQ(moze_io_open(port_), 0);
    moze_io_port *other = nullptr;
    ASSERT_EQ(moze_io_port_creator(&other, pair_.uri(9600).c_str()), 0);
    EXPECT_GT(moze_io_open(other), 0);
    // Closing is enough to release the line; the object itself stays alive and is the one refused
    // below, once the other port holds the line.
    ASSERT_EQ(moze_io_close(port_), 0);
    EXPECT_EQ(moze_io_open(other), 0);
    EXPECT_GT(moze_io_open(port_), 0);
    EXPECT_EQ(moze_io_port_destroy(other), 0);
}
#endif

TEST_F(SerialPortOnLine, RefusedRateKeepsTheLineWorking) {
    make(9600);
    EXPECT_EQ(moze_io_set_uri(port_, "moze:/dev/bus/COM/COM1?baudrate=09600"), -351);
    EXPECT_EQ(moze_io_set_uri(port_, "moze:/dev/bus/COM/COM1"), -301);
    char uri[256];
    int length = 0;
    ASSERT_EQ(moze_io_get_uri(port_, uri, sizeof uri, &length), 0);
    EXPECT_EQ(std::string(uri), pair_.uri(9600));
    // Opening after both refusals shows that the port still leads to the pair and not to the COM1
    // named in the refused URIs.
    ASSERT_EQ(moze_io_open(port_), 0);
    int written = 0;
    ASSERT_EQ(moze_io_write(port_, reinterpret_cast<const unsigned char *>("OK\r\n"), 0, 4, &written), 0);
    EXPECT_EQ(pair_.far_read(4, 2000), (std::vector<unsigned char>{'O', 'K', '\r', '\n'}));
}

}  // namespace
