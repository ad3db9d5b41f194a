// Network ports as an application sees them: moze_io_* and the printer API
// against the loopback test printer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "mozelabel/mozelabel.h"
#include "support/test_printer.h"

namespace {

using moze::test::TestPrinter;

const unsigned char *bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// A port from a setting, destroyed at the end.
struct Port {
    moze_io_port *p = nullptr;
    int rc;
    explicit Port(const std::string &setting) : rc(moze_io_port_creator(&p, setting.c_str())) {}
    ~Port() {
        if (p) moze_io_port_destroy(p);
    }
};

TEST(NetPort, SettingFormsReachThePrinter) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    const std::string port = std::to_string(printer.port());
    const std::string settings[] = {
        "NET,127.0.0.1," + port,
        "net, 127.0.0.1 ," + port,
        "moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=" + port,
        "NET,localhost," + port,  // a name of the hosts file, looked up at connect
        "moze:/dev/bus/NET/DEVICE?ip=localhost+port=" + port,
    };
    std::size_t expected = 0;
    for (const std::string &setting : settings) {
        SCOPED_TRACE(setting);
        Port p(setting);
        ASSERT_EQ(0, p.rc);
        EXPECT_EQ(3, p.p->type);
        ASSERT_EQ(0, moze_io_open(p.p));
        const std::string line = setting + "\r\n";
        int written = -1;
        EXPECT_EQ(0, moze_io_write(p.p, bytes(line), 0, static_cast<int>(line.size()), &written));
        EXPECT_EQ(static_cast<int>(line.size()), written);
        expected += line.size();
        ASSERT_TRUE(printer.wait_received(expected, 3000));
        EXPECT_EQ(line, printer.received().substr(expected - line.size()));
        EXPECT_EQ(0, moze_io_close(p.p));
    }
}

// A port that is not 1 to 65535 in decimal, or an address that is neither
// an IPv4 literal nor a host name, is refused before anything connects:
// once wrapped into 16 bits, read as octal or cut at a letter, each of these
// would have reached some other port.
TEST(NetPort, BadPortsAndAddressesAreRefusedByTheCreatorAndPortOpen) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    char hex[16], oct[16];
    std::snprintf(hex, sizeof hex, "0x%x", printer.port());
    std::snprintf(oct, sizeof oct, "0%o", printer.port());
    struct Case {
        std::string setting;
        int code;
    };
    const Case cases[] = {
        {"NET,127.0.0.1,0", -301},
        {"NET,127.0.0.1,65536", -301},
        {"NET,127.0.0.1,99999", -301},
        {"NET,127.0.0.1," + std::to_string(printer.port() + 65536), -301},
        {"NET,127.0.0.1,-5", -301},
        {"NET,127.0.0.1,abc", -301},
        {"NET,127.0.0.1,", -301},
        {"NET,127.0.0.1, ", -301},
        {std::string("NET,127.0.0.1,") + hex, -301},
        {std::string("NET,127.0.0.1,") + oct, -301},
        {"NET,127.0.0.1," + std::to_string(printer.port()) + "xyz", -301},
        {"moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=99999", -301},
        {"moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=", -301},
        {"NET,999.1.1.1," + std::to_string(printer.port()), -353},
        {"NET,127.0.0," + std::to_string(printer.port()), -353},
        {"NET,127.0.0.01," + std::to_string(printer.port()), -353},
        {"NET,,9100", -353},
        {"NET,printer..local", -353},
        {"moze:/dev/bus/NET/DEVICE?ip=a b+port=9100", -353},
    };
    Printer *handle = nullptr;
    ASSERT_EQ(0, PrinterCreator(&handle, "ML-310"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        moze_io_port *port = nullptr;
        EXPECT_EQ(c.code, moze_io_port_creator(&port, c.setting.c_str()));
        EXPECT_EQ(nullptr, port);
        EXPECT_EQ(c.code, PortOpen(handle, c.setting.c_str()));
        EXPECT_EQ(-309, KVAD_Home(handle));
        char message[256] = {};
        ASSERT_EQ(0, FormatError(c.code, 9, message, 0, sizeof message));
        EXPECT_NE(nullptr, std::strstr(message, c.code == -301 ? "invalid setting" : "Invalid network address"));
    }
    PrinterDestroy(handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, printer.connections());
}

std::string uri_for(const std::string &ip, const char *port) {
    std::string uri = "moze:/dev/bus/NET/DEVICE?ip=" + ip;
    if (port) uri += std::string("+port=") + port;
    return uri;
}

std::string uri_of(moze_io_port *port) {
    char buffer[256] = {};
    int length = -1;
    EXPECT_EQ(0, moze_io_get_uri(port, buffer, sizeof buffer, &length));
    EXPECT_EQ(static_cast<int>(std::strlen(buffer)), length);
    return buffer;
}

// The port option is a decimal number from 1 to 65535, or absent; the
// address an IPv4 literal or a host name. Anything else is refused and
// leaves the last good URI in force.
TEST(NetPort, SetUriTakesADecimalPortAndAnAddressOrKeepsTheLastGoodUri) {
    struct Case {
        std::string uri;
        int result;
    };
    const Case cases[] = {
        {uri_for("10.0.0.5", "9100"), 0},
        {uri_for("10.0.0.5", "1"), 0},
        {uri_for("10.0.0.5", "65535"), 0},
        {uri_for("10.0.0.5", nullptr), 0},
        {uri_for("10.0.0.5", "0"), -301},
        {uri_for("10.0.0.5", "65536"), -301},
        {uri_for("10.0.0.5", "99999"), -301},
        {uri_for("10.0.0.5", "-5"), -301},
        {uri_for("10.0.0.5", "abc"), -301},
        {uri_for("10.0.0.5", "0x238C"), -301},
        {uri_for("10.0.0.5", "010"), -301},
        {uri_for("10.0.0.5", "12ab"), -301},
        {uri_for("10.0.0.5", " 42"), -301},
        {uri_for("10.0.0.5", "70000"), -301},
        {uri_for("192.168.1.100", "9100"), 0},
        {uri_for("localhost", "9100"), 0},
        {uri_for("printer-3.example.org", "9100"), 0},
        {uri_for("999.1.1.1", "9100"), -353},
        {uri_for("10.0.0", "9100"), -353},
        {uri_for("010.0.0.1", "9100"), -353},
        {uri_for("", "9100"), -353},
        {uri_for("a b", "9100"), -353},
        {uri_for("a..b", "9100"), -353},
        {"moze:/dev/bus/NET/DEVICE?port=9100", -301},
        {"moze:/dev/bus/NET/DEVICE", -301},
    };
    const std::string good = uri_for("10.0.0.9", "6101");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        Port p(good);
        ASSERT_EQ(0, p.rc);
        EXPECT_EQ(c.result, moze_io_set_uri(p.p, c.uri.c_str()));
        EXPECT_EQ(c.result == 0 ? c.uri : good, uri_of(p.p));
    }
    // A port made by its kind has no URI until one is taken.
    moze_io_port *port = nullptr;
    ASSERT_EQ(0, moze_io_port_creator2(&port, MOZE_PORT_NET));
    EXPECT_EQ(-301, moze_io_set_uri(port, "moze:/dev/bus/NET/DEVICE?port=9100"));
    EXPECT_EQ("", uri_of(port));
    EXPECT_NE(0, moze_io_set_uri(port, "not a uri"));
    EXPECT_EQ("", uri_of(port));
    EXPECT_EQ(0, moze_io_port_destroy(port));
}

TEST(NetPort, GetUriBeforeAnyUriAndIntoShortBuffers) {
    moze_io_port *port = nullptr;
    ASSERT_EQ(0, moze_io_port_creator2(&port, MOZE_PORT_NET));
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    int length = -1;
    ASSERT_EQ(0, moze_io_get_uri(port, buffer, sizeof buffer, &length));
    EXPECT_EQ(0, length);
    EXPECT_EQ('\0', buffer[0]);

    const std::string uri = uri_for("192.168.1.100", "9100");
    ASSERT_EQ(0, moze_io_set_uri(port, uri.c_str()));
    ASSERT_EQ(0, moze_io_get_uri(port, buffer, sizeof buffer, &length));
    EXPECT_EQ(uri, std::string(buffer));
    EXPECT_EQ(static_cast<int>(uri.size()), length);

    // A buffer that cannot hold the URI is refused, never overrun.
    char small[16];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(-2, moze_io_get_uri(port, small, 8, &length));
    EXPECT_EQ('\0', small[0]);
    EXPECT_EQ('x', small[8]);
    EXPECT_EQ(-2, moze_io_get_uri(port, nullptr, 256, &length));
    ASSERT_EQ(0, moze_io_get_uri(port, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(uri, std::string(buffer));
    EXPECT_EQ(0, moze_io_port_destroy(port));
}

// Before any connection: the defaults, timeouts kept without a socket,
// no control requests, and a flush with nothing to do.
TEST(NetPort, DefaultsControlFlushAndTimeouts) {
    moze_io_port *port = nullptr;
    ASSERT_EQ(0, moze_io_port_creator2(&port, MOZE_PORT_NET));
    moze_io_timeout t{};
    ASSERT_EQ(0, moze_io_get_timeout(port, &t));
    const moze_io_timeout defaults = {10, 0, 2000, 0, 2000, 2000};
    EXPECT_EQ(0, std::memcmp(&defaults, &t, sizeof t));
    const moze_io_timeout mine = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, moze_io_set_timeout(port, mine));
    ASSERT_EQ(0, moze_io_get_timeout(port, &t));
    EXPECT_EQ(0, std::memcmp(&mine, &t, sizeof t));
    EXPECT_EQ(-7, moze_io_control(port, 1, 0, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0, moze_io_flush(port));
    EXPECT_EQ(0, moze_io_port_destroy(port));
}

TEST(NetPort, CanonicalUriControlAndSecondOpen) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    Port p(printer.setting());
    ASSERT_EQ(0, p.rc);
    char uri[256];
    int length = 0;
    ASSERT_EQ(0, moze_io_get_uri(p.p, uri, sizeof uri, &length));
    const std::string expected = "moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=" + std::to_string(printer.port());
    EXPECT_EQ(expected, uri);
    EXPECT_EQ(static_cast<int>(expected.size()), length);
    int out_length = -1;
    unsigned char out[4];
    EXPECT_EQ(-7, moze_io_control(p.p, 1, 0, nullptr, 0, out, sizeof out, &out_length));
    EXPECT_EQ(0, out_length);
    ASSERT_EQ(0, moze_io_open(p.p));
    EXPECT_EQ(-310, moze_io_open(p.p));
    ASSERT_TRUE(printer.wait_connections(1, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1, printer.connections());
}

// A write on a port that is not open connects first, after a close too.
TEST(NetPort, AWriteWithoutOpenConnectsFirst) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    Port p(printer.setting());
    ASSERT_EQ(0, p.rc);
    int written = 0;
    EXPECT_EQ(0, moze_io_write(p.p, bytes("hello"), 0, 5, &written));
    EXPECT_EQ(5, written);
    ASSERT_TRUE(printer.wait_received(5, 2000));
    EXPECT_EQ("hello", printer.received());
    EXPECT_EQ(0, moze_io_close(p.p));
    EXPECT_EQ(0, moze_io_write(p.p, bytes("again"), 0, 5, &written));
    ASSERT_TRUE(printer.wait_received(10, 2000));
    EXPECT_EQ("helloagain", printer.received());
}

// A refused connection fails at once, whatever the open timeout; a far end
// that never answers costs two attempts, each bounded by it. Either way the
// port stays closed, so a second open tries again and gives the same code.
TEST(NetPort, RefusedAndSilentAddresses) {
    const int closed = moze::test::closed_loopback_port();
    ASSERT_NE(0, closed);
    moze::test::SilentPort silent;
    ASSERT_TRUE(silent.ok());
    const struct {
        const char *what;
        int far_port;
        int open_timeout;
        int code;
        long long at_least_ms, below_ms;
    } cases[] = {
        {"refused", closed, 3000, moze::test::refused_code(), 0, 500},
        {"silent", silent.port(), 250, -311, 230, 2 * 250 + 700},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Port p("NET,127.0.0.1," + std::to_string(c.far_port));
        ASSERT_EQ(0, p.rc);
        ASSERT_EQ(0, moze_io_set_timeout(p.p, {10, 0, 2000, 0, 2000, c.open_timeout}));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(c.code, moze_io_open(p.p)) << attempt;
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            EXPECT_GE(took, c.at_least_ms) << attempt;
            EXPECT_LT(took, c.below_ms) << attempt;
        }
    }
}

}  // namespace
