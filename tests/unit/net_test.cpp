// The network backend through its own record, against the loopback test
// printer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "io/backend.h"
#include "io/backends.h"
#include "io/io_module.h"
#include "io/net.h"
#include "io/net_address.h"
#include "mozelabel/label.h"
#include "mozelabel/moze_error.h"
#include "mozelabel/printer.h"
#include "mozex/mozex.h"
#include "support/saved_calls.h"
#include "support/test_printer.h"

namespace moze {
namespace {

using test::TestPrinter;

std::string uri_for(const std::string &ip, const std::string &port) {
    std::string uri = "moze:/dev/bus/NET/DEVICE?ip=" + ip;
    if (!port.empty()) uri += "+port=" + port;
    return uri;
}
std::string loopback_uri(int port) { return uri_for("127.0.0.1", std::to_string(port)); }

int elapsed_since(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Steps of 7 run through all 26 letters and then repeat; i / 4096 moves the letters on by one at
// each block, so that distant parts of the data do not simply continue the same cycle. Index 0 is
// A, index 1 is H and index 4096 is V.
std::string pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('A' + (i * 7 + i / 4096) % 26);
    return data;
}

// One backend record, closed and destroyed at the end.
class NetPort {
public:
    // Holds the shared lock as a port object does.
    NetPort() {
        // EXPECT and not ASSERT, because a constructor cannot hold the return that a fatal
        // assertion makes.
        EXPECT_EQ(0, io_module_init());
        EXPECT_EQ(0, net_backend_create(&b_));
    }
    // The order matters: the state is closed while its record exists, the record is destroyed
    // next, and the shared lock goes last. Tests may have closed the port already, so close must
    // bear a second call.
    ~NetPort() {
        if (b_) {
            b_->close(b_->state);
            net_backend_destroy(b_);
        }
        io_module_exit();
    }
    // The cast holds because the record comes from net_backend_create; it lets the tests look at
    // fields that the function table does not expose.
    moze_io_net *net() { return static_cast<moze_io_net *>(b_->state); }
    int set_uri(const std::string &uri) { return b_->set_uri(b_->state, uri.c_str()); }
    int open() { return b_->open(b_->state); }
    int close() { return b_->close(b_->state); }
    int kill() { return b_->kill(b_->state); }
    int set_timeout(moze_io_timeout t) { return b_->set_timeout(b_->state, t); }
    // The count is zeroed before the call, so 0 afterwards means that no bytes were reported,
    // whether or not the backend stored anything.
    int write(const std::string &data, int *written) {
        *written = 0;
        return b_->write(b_->state, reinterpret_cast<const unsigned char *>(data.data()), 0,
                         static_cast<int>(data.size()), written);
    }
    int read(unsigned char *buffer, int offset, int count, int *got) {
        *got = 0;
        return b_->read(b_->state, buffer, offset, count, got);
    }
    // Here length is measured from the start of the buffer, unlike count in read, which is
    // measured from the offset.
    int readexist(unsigned char *buffer, int offset, int length, int *got) {
        *got = 0;
        return b_->readexist(b_->state, buffer, offset, length, got);
    }
    // For calls that the wrappers cannot make, such as a write that starts at an offset.
    moze_io_backend *record() { return b_; }

private:
    moze_io_backend *b_ = nullptr;
};

// Short timeouts so that failing paths end quickly.
constexpr moze_io_timeout kQuick = {50, 0, 500, 0, 500, 500};

// What set_uri takes or refuses, get_uri, the defaults, control and flush
// are seen through the exports (tests/api/net_port_test.cpp); inside, the
// record holds the address as text and the port as a number, 9100 when the
// URI names none.
TEST(NetSetUri, TheRecordTakesTheAddressAndThePortNumber) {
    const struct {
        const char *ip;
        const char *option;  // empty: no "port" option
        int port;
    } cases[] = {
        {"10.0.0.5", "9100", 9100}, {"10.0.0.5", "1", 1},        {"10.0.0.5", "65535", 65535},
        {"10.0.0.5", "", 9100},     {"localhost", "6101", 6101}, {"printer-3.example.org", "", 9100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.ip) + " " + c.option);
        NetPort port;
        ASSERT_EQ(0, port.set_uri(uri_for(c.ip, c.option)));
        EXPECT_TRUE(port.net()->uri_set);
        EXPECT_STREQ(c.ip, port.net()->address);
        EXPECT_EQ(c.port, port.net()->port);
        // A refusal leaves both as they were.
        EXPECT_EQ(-301, port.set_uri(uri_for("10.0.0.9", "0")));
        // The port is valid this time and the address is not, so the code changes to -353 and the
        // valid port must not be stored either.
        EXPECT_EQ(-353, port.set_uri(uri_for("10.0.0", "6101")));
        EXPECT_STREQ(c.ip, port.net()->address);
        EXPECT_EQ(c.port, port.net()->port);
    }
    NetPort fresh;
    // A missing address gives -301, the code of a bad option, and not the -353 of a malformed
    // address.
    EXPECT_EQ(-301, fresh.set_uri("moze:/dev/bus/NET/DEVICE?port=9100"));
    EXPECT_FALSE(fresh.net()->uri_set);
}

TEST(NetOpen, WithoutAddressRefusedBeforeTheSocketLayer) {
    NetPort port;
    EXPECT_EQ(-301, port.open());
    // The check for an address comes first, so a port that was never set up does not even start
    // the socket layer.
    EXPECT_FALSE(port.net()->net_started);
    EXPECT_EQ(os::kNoSocket, port.net()->socket);
    int written = -1;
    // A write may connect by itself, but without an address it has nothing to connect to and gives
    // the same code as open.
    EXPECT_EQ(-301, port.write("x", &written));
    EXPECT_EQ(0, written);
}

TEST(NetOpen, ConnectsOnceAndRefusesASecondOpen) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    NetPort port;
    ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
    ASSERT_EQ(0, port.open());
    EXPECT_TRUE(port.net()->opened);
    // The connect can return here before the printer has accepted, so its count is waited for
    // rather than read at once.
    ASSERT_TRUE(printer.wait_connections(1, 2000));
    // Kept to show that the refused second open neither replaces nor closes the working socket;
    // the write below then proves that it still carries data.
    const os::Socket first = port.net()->socket;
    EXPECT_EQ(-310, port.open());
    EXPECT_EQ(first, port.net()->socket);
    int written = 0;
    ASSERT_EQ(0, port.write("ping", &written));
    ASSERT_TRUE(printer.wait_received(4, 2000));
    EXPECT_EQ(1, printer.connections());
    EXPECT_EQ(0, port.close());
    EXPECT_FALSE(port.net()->opened);
    EXPECT_EQ(os::kNoSocket, port.net()->socket);
}

TEST(NetOpen, SocketCarriesTheConnectionOptionsAndTimeouts) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    NetPort port;
    // With both multipliers at 0, the third number is the read limit and the fifth the write
    // limit: 1500 and 2500 ms are looked for on the socket below.
    ASSERT_EQ(0, port.set_timeout({10, 0, 1500, 0, 2500, 2000}));
    ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
    ASSERT_EQ(0, port.open());
    test::SocketOptions o;
    ASSERT_TRUE(test::read_socket_options(port.net()->socket, &o));
    EXPECT_TRUE(o.nodelay);
    EXPECT_FALSE(o.linger);
    // The size read back need not be the size that was set: Linux reports double. The helper turns
    // the chunk size into the value to expect.
    EXPECT_EQ(test::reported_send_buffer(kNetSendChunk), o.send_buffer);
    // A system may round socket timeouts to its own clock ticks, hence the 10 ms of play.
    EXPECT_NEAR(1500, o.recv_timeout_ms, 10);
    EXPECT_NEAR(2500, o.send_timeout_ms, 10);
    // New timeouts reach the open socket at once.
    ASSERT_EQ(0, port.set_timeout({10, 0, 700, 0, 900, 2000}));
    ASSERT_TRUE(test::read_socket_options(port.net()->socket, &o));
    EXPECT_NEAR(700, o.recv_timeout_ms, 10);
    EXPECT_NEAR(900, o.send_timeout_ms, 10);
}

// The local port is the connect's to choose, by rules that share a port
// among remote ends: the bind before it takes none.
TEST(NetOpen, TheConnectChoosesTheLocalPort) {
    moze::test::TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    // This test works on bare sockets without a NetPort, so it starts and ends the socket layer
    // itself and closes the socket before the end.
    ASSERT_EQ(moze::os::net_startup(), 0);
    moze::os::Socket s = moze::os::kNoSocket;
    ASSERT_EQ(moze::os::socket_open_tcp(&s), 0);
    ASSERT_EQ(moze::os::socket_bind_any(s), 0);
    // Not 0, so that the 0 expected after the bind has to be stored by the call.
    std::uint16_t port = 1;
    EXPECT_EQ(moze::os::socket_local_port(s, &port), 0);
    EXPECT_EQ(port, 0);
    const auto target = static_cast<std::uint16_t>(printer.port());
    EXPECT_EQ(moze::os::socket_connect(s, moze::os::ipv4_address("127.0.0.1"), target), 0);
    EXPECT_EQ(moze::os::socket_local_port(s, &port), 0);
    EXPECT_NE(port, 0);
    moze::os::socket_close(s);
    moze::os::net_cleanup();
}

// A failed open keeps no socket; its codes and how long it takes are seen
// through the exports (NetPort.RefusedAndSilentAddresses in tests/api/).
TEST(NetOpen, AFailedOpenKeepsNoSocket) {
    const int closed = test::closed_loopback_port();
    ASSERT_NE(0, closed);
    test::SilentPort silent;
    ASSERT_TRUE(silent.ok());
    // One far end refuses and the other stays silent, so the cleanup is checked for a connect that
    // fails and for one that gets no answer.
    for (const int far : {closed, silent.port()}) {
        SCOPED_TRACE(far == closed ? "refused" : "silent");
        NetPort port;
        ASSERT_EQ(0, port.set_timeout({10, 0, 2000, 0, 2000, 300}));
        ASSERT_EQ(0, port.set_uri(loopback_uri(far)));
        EXPECT_NE(0, port.open());
        EXPECT_FALSE(port.net()->opened);
        EXPECT_EQ(os::kNoSocket, port.net()->socket);
    }
}

// Names come from a replaced resolver: one that knows "printer.test" as the
// loopback address, and nothing else.
int g_lookups = 0;
// Counts each question, known name or not, so the tests can tell a new lookup from a remembered
// address.
int loopback_resolver(const char *name, std::uint32_t *address) {
    ++g_lookups;
    if (std::strcmp(name, "printer.test") != 0) return 1;
    *address = os::ipv4_address("127.0.0.1");
    return 0;
}

TEST(NetOpen, NameLookedUpAtEveryConnectAndAnUnknownOneNeverConnects) {
    // Taken before the resolver is replaced, and declared outside the block below so that it
    // outlives the ports and the printer handle there.
    test::SavedCalls<NetCalls> saved(net_calls());
    net_calls().resolve_ipv4 = loopback_resolver;
    g_lookups = 0;
    {
        TestPrinter printer;
        ASSERT_TRUE(printer.ok());
        NetPort port;
        ASSERT_EQ(0, port.set_timeout(kQuick));
        ASSERT_EQ(0, port.set_uri(uri_for("printer.test", std::to_string(printer.port()))));
        EXPECT_EQ(0, g_lookups);  // not when the URI is set
        ASSERT_EQ(0, port.open());
        EXPECT_EQ(1, g_lookups);
        // The printer goes away while idle: the write's reconnect looks the
        // name up again.
        ASSERT_TRUE(printer.wait_connections(1, 2000));
        printer.close_connection();
        // Gives the close time to arrive, so that the write finds the connection lost before it
        // sends.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int written = 0;
        ASSERT_EQ(0, port.write("ping", &written));
        EXPECT_EQ(2, g_lookups);
        ASSERT_TRUE(printer.wait_received(4, 2000));
        EXPECT_EQ(2, printer.connections());

        NetPort unknown;
        ASSERT_EQ(0, unknown.set_uri(uri_for("nowhere.test", std::to_string(printer.port()))));
        EXPECT_EQ(-354, unknown.open());
        EXPECT_EQ(3, g_lookups);
        EXPECT_EQ(os::kNoSocket, unknown.net()->socket);
        EXPECT_FALSE(unknown.net()->opened);
        written = -1;
        // The port was never opened, so the write tries to connect by itself and hands back the
        // code of the failed lookup.
        EXPECT_EQ(-354, unknown.write("x", &written));
        EXPECT_EQ(0, written);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Still the two connections of the first port: neither call on the unknown name reached
        // the printer.
        EXPECT_EQ(2, printer.connections());

        // The same through the printer API, with a message that says so.
        Printer *handle = nullptr;
        ASSERT_EQ(0, PrinterCreator(&handle, "ML-310"));
        EXPECT_EQ(-354, PortOpen(handle, ("NET,nowhere.test," + std::to_string(printer.port())).c_str()));
        // The failed PortOpen leaves the handle without a port, which gives -309, but the handle
        // stays usable and the next PortOpen succeeds.
        EXPECT_EQ(-309, KVAD_Home(handle));
        ASSERT_EQ(0, PortOpen(handle, ("NET,printer.test," + std::to_string(printer.port())).c_str()));
        EXPECT_EQ(0, KVAD_Home(handle));
        PrinterDestroy(handle);
        char message[256] = {};
        ASSERT_EQ(0, FormatError(-354, 9, message, 0, sizeof message));
        EXPECT_NE(nullptr, std::strstr(message, "name not found"));
    }
}

TEST(NetWrite, ReconnectsAfterIdleCloseAndSendsEverythingOnce) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    NetPort port;
    ASSERT_EQ(0, port.set_timeout(kQuick));
    ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
    ASSERT_EQ(0, port.open());
    int written = 0;
    ASSERT_EQ(0, port.write("first\r\n", &written));
    // All seven bytes must be in before the connection is closed, or some could be lost with it
    // and the comparison below would fail.
    ASSERT_TRUE(printer.wait_received(7, 2000));
    printer.close_connection();
    // Let the close reach this side before the probe looks.
    os::sleep_ms(50);
    // The bytes from the offset on go out over the new connection.
    const std::string label = pattern(10000);
    // The two leading bytes lie before the offset and must not be sent; if the offset were
    // ignored, xx would show up in what the printer received.
    const std::string framed = "xx" + label;
    EXPECT_EQ(0, port.record()->write(port.record()->state, reinterpret_cast<const unsigned char *>(framed.data()), 2,
                                      static_cast<int>(label.size()), &written));
    EXPECT_EQ(static_cast<int>(label.size()), written);
    ASSERT_TRUE(printer.wait_received(7 + label.size(), 3000));
    // The printer's record runs on across connections: 7 bytes from the first and 10000 from the
    // second.
    EXPECT_EQ("first\r\n" + label, printer.received());
    EXPECT_EQ(2, printer.connections());
}

TEST(NetWrite, OneResetCostsOneReconnect) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    NetPort port;
    ASSERT_EQ(0, port.set_timeout({10, 0, 2000, 0, 5000, 2000}));
    ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
    ASSERT_EQ(0, port.open());
    ASSERT_TRUE(printer.wait_connections(1, 2000));
    // The first connection is reset after 8192 bytes and the second is left alone, so one
    // reconnect is enough for the write to end well.
    printer.reset_after(8192, 1);
    const std::string data = pattern(1 << 20);
    int written = 0;
    EXPECT_EQ(0, port.write(data, &written));
    // The count covers all the data although some was lost: it tells what the system accepted, not
    // what the printer got.
    EXPECT_EQ(static_cast<int>(data.size()), written);
    ASSERT_TRUE(printer.wait_connections(2, 2000));
    // What the first connection took, then a tail of the data; what was in
    // flight at the reset is lost, nothing is sent twice.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // How much was lost is not known, so there is no length to wait for; the pause above lets the
    // rest arrive.
    const std::string got = printer.received();
    ASSERT_GE(got.size(), 8192u);
    EXPECT_EQ(data.substr(0, 8192), got.substr(0, 8192));
    const std::string tail = got.substr(8192);
    // A longer tail would mean that bytes taken by the first connection were sent again.
    ASSERT_LE(tail.size(), data.size() - 8192);
    EXPECT_FALSE(tail.empty());
    EXPECT_EQ(data.substr(data.size() - tail.size()), tail);
}

TEST(NetWrite, SecondResetEndsTheWriteWithTheResetCode) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    NetPort port;
    ASSERT_EQ(0, port.set_timeout({10, 0, 2000, 0, 5000, 2000}));
    ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
    ASSERT_EQ(0, port.open());
    ASSERT_TRUE(printer.wait_connections(1, 2000));
    // Now the second connection is reset as well. A write replaces its connection once, so this
    // reset ends it.
    printer.reset_after(8192, 2);
    const std::string data = pattern(4 << 20);
    int written = 0;
    const int rc = port.write(data, &written);
    // The number differs between systems, so the code is tested by its class and not by its value.
    EXPECT_TRUE(os::is_connection_reset(rc)) << rc;
    EXPECT_TRUE(test::is_reset_code(rc)) << rc;
    // Each of the two connections took 8192 bytes before its reset, so at least 16384 had been
    // accepted.
    EXPECT_GE(written, 2 * 8192);
    EXPECT_LT(written, static_cast<int>(data.size()));
    EXPECT_TRUE(printer.wait_connections(2, 2000));
    EXPECT_EQ(2, printer.connections());
}

TEST(NetSocket, SendsOnAResetConnectionFailWithoutASignal) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    NetPort port;
    ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
    ASSERT_EQ(0, port.open());
    // A single byte sets off the reset, and the write below supplies it.
    printer.reset_after(1, 1);
    int written = 0;
    ASSERT_EQ(0, port.write("x", &written));
    ASSERT_TRUE(printer.wait_received(1, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The first failure names the reset; later sends on the dead socket
    // (EPIPE on Linux) must fail the same quiet way, never kill the process.
    const unsigned char byte = 'y';
    int first = 0, failures = 0;
    for (int i = 0; i < 5; ++i) {
        int moved = 0;
        // Goes straight to the socket, because the port's own write would notice the loss and
        // reconnect.
        const int rc = os::socket_send(port.net()->socket, &byte, 1, &moved);
        if (rc != 0 && first == 0) first = rc;
        failures += rc != 0;
    }
    EXPECT_TRUE(os::is_connection_reset(first)) << first;
    // One of the five sends may still be accepted before the reset is noticed; after that, each
    // must fail.
    EXPECT_GE(failures, 4);
}

// A kill that comes while a write replaces its reset connection, when the
// port has no socket at all for a moment, is never lost. The killer waits
// for exactly that moment (read under the shared lock, as kill reads it).
TEST(NetKill, DuringAReconnectIsNeverLost) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    const std::string data = pattern(4 << 20);
    int hit = 0;
    // The gap without a socket is short and the loop below can miss it, so many rounds are run and
    // those that hit are counted.
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        NetPort port;
        // A write limit of 0 means no limit, so a timeout cannot be what ends the write early.
        ASSERT_EQ(0, port.set_timeout({10, 0, 2000, 0, 0, 2000}));
        ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
        ASSERT_EQ(0, port.open());
        printer.reset_after(1, 1);
        std::atomic<bool> done{false};
        // Plain variables are enough: the writer sets them, and they are read only after the join.
        int rc = -1, written = 0;
        std::thread writer([&] {
            rc = port.write(data, &written);
            done = true;
        });
        bool killed_in_gap = false;
        while (!done.load()) {
            io_lock();
            // busy tells that the write is running; without it, a port that has no socket for
            // another reason could be mistaken for the gap.
            const bool gap = port.net()->busy && port.net()->socket == os::kNoSocket;
            io_unlock();
            if (gap) {
                // Called after io_unlock, so the new connection may already be up when the kill
                // arrives. It has to count in that case too.
                EXPECT_EQ(0, port.kill());
                killed_in_gap = true;
                break;
            }
        }
        writer.join();
        // The write ended before a gap was seen, so this round says nothing about the kill.
        if (!killed_in_gap) continue;
        ++hit;
        // Seen, the kill ends the write on the new connection at once; lost,
        // the write would send everything.
        EXPECT_EQ(0, rc);
        // A killed write still returns 0; only the short count and the killed flag show that it
        // was cut off.
        EXPECT_LT(written, static_cast<int>(data.size()));
        EXPECT_TRUE(port.net()->killed);
    }
    std::printf("[ kill race] %d of 100 kills came while the socket was being replaced\n", hit);
    // Without a single hit, the rounds would have checked nothing.
    EXPECT_GT(hit, 0);
}

TEST(NetWrite, PrinterThatStopsReadingGivesTimeoutWithCountSoFar) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    NetPort port;
    ASSERT_EQ(0, port.set_timeout({10, 0, 2000, 0, 300, 2000}));
    ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
    ASSERT_EQ(0, port.open());
    printer.set_reading(false);
    // 64 MiB is meant to be far more than the buffers on both sides hold, so the write has to
    // stall once the printer stops reading.
    const std::string data = pattern(64 << 20);
    int written = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-322, port.write(data, &written));
    const int took = elapsed_since(start);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int>(data.size()));
    // The write limit is 300 ms; 250 leaves room for coarse timers.
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 3000);
    printer.set_reading(true);
    // Bytes counted as written sit in the system's buffers and still arrive once the printer reads
    // again, so the count must match a true beginning of the data.
    ASSERT_TRUE(printer.wait_received(static_cast<std::size_t>(written), 5000));
    EXPECT_EQ(data.substr(0, static_cast<std::size_t>(written)), printer.received().substr(0, written));
}

TEST(NetWrite, ZeroBudgetWaitsWithoutLimit) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    NetPort port;
    ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
    ASSERT_EQ(0, port.open());
    ASSERT_EQ(0, port.set_timeout({10, 0, 2000, 0, 0, 2000}));
    printer.set_reading(false);
    const std::string data = pattern(32 << 20);
    std::atomic<bool> done{false};
    int rc = -1, written = 0;
    std::thread writer([&] {
        rc = port.write(data, &written);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // Not a fatal assertion: leaving here would destroy a thread that has not been joined, which
    // ends the process.
    EXPECT_FALSE(done.load());
    // Only this lets the write finish; after it, the whole 32 MiB must go out with result 0.
    printer.set_reading(true);
    writer.join();
    EXPECT_EQ(0, rc);
    EXPECT_EQ(static_cast<int>(data.size()), written);
}

struct ReadCase {
    const char *name;
    // For a read, the first number is the interval allowed between bytes, the second is a time for
    // each byte asked for, and the third is added to that product.
    moze_io_timeout timeouts;
    std::string answer;  // sent at once
    std::string later;   // sent after later_ms
    int later_ms;
    int count;
    int expected_rc;
    int expected_count;
    int min_ms, max_ms;
};

TEST(NetRead, TotalAndIntervalLimits) {
    // Asking for 100 bytes at 3 ms each gives a limit of 300 ms, so 280 is the least accepted. In
    // the last case 56789 comes at 250 ms, past the total limit of 100, and is still read; the
    // call then ends before 700 ms, without waiting out the 800 ms interval.
    const ReadCase cases[] = {
        {"nothing within the total limit", {50, 0, 200, 0, 500, 500}, "", "", 0, 100, -332, 0, 180, 1500},
        {"partial answer ends after the interval",
         {50, 0, 2000, 0, 500, 500},
         "0123456789",
         "",
         0,
         100,
         -332,
         10,
         0,
         1000},
        {"complete answer", {50, 0, 2000, 0, 500, 500}, "0123456789", "", 0, 10, 0, 10, 0, 1000},
        {"multiplier adds to the total limit", {50, 3, 0, 0, 500, 500}, "", "", 0, 100, -332, 0, 280, 1500},
        {"interval longer than the total limit",
         {800, 0, 100, 0, 500, 500},
         "01234",
         "56789",
         250,
         100,
         -332,
         10,
         200,
         700},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestPrinter printer;
        ASSERT_TRUE(printer.ok());
        NetPort port;
        ASSERT_EQ(0, port.set_timeout(c.timeouts));
        ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
        ASSERT_EQ(0, port.open());
        ASSERT_TRUE(printer.wait_connections(1, 2000));
        std::thread later;
        // Sent before the read starts, so these bytes are there or on their way when the clock
        // begins.
        if (!c.answer.empty()) {
            ASSERT_TRUE(printer.send(c.answer));
        }
        if (!c.later.empty()) {
            later = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.later_ms));
                printer.send(c.later);
            });
        }
        unsigned char buffer[128];
        std::memset(buffer, 0, sizeof buffer);
        int got = -1;
        const auto start = std::chrono::steady_clock::now();
        // Reads to offset 4, and the text is compared from there, so bytes stored at the start of
        // the buffer would fail the check. The array of 128 has room for 4 + 100.
        EXPECT_EQ(c.expected_rc, port.read(buffer, 4, c.count, &got));
        const int took = elapsed_since(start);
        // Joined before the round ends, because the thread uses the printer and the case by
        // reference.
        if (later.joinable()) later.join();
        EXPECT_EQ(c.expected_count, got);
        EXPECT_EQ(c.answer + c.later, std::string(reinterpret_cast<char *>(buffer) + 4, got > 0 ? got : 0));
        EXPECT_GE(took, c.min_ms);
        EXPECT_LT(took, c.max_ms);
    }
}

TEST(NetRead, ClosedByPrinterReconnectsForTheNextCall) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    NetPort port;
    ASSERT_EQ(0, port.set_timeout(kQuick));
    ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
    ASSERT_EQ(0, port.open());
    ASSERT_TRUE(printer.wait_connections(1, 2000));
    ASSERT_TRUE(printer.send("ab"));
    // Lets the two bytes arrive ahead of the close, so that the read meets data first and the end
    // of the stream after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    printer.close_connection();
    unsigned char buffer[16];
    int got = 0;
    // "ab", then the end of the stream: the read reconnects and reports
    // what it had.
    EXPECT_EQ(0, port.read(buffer, 0, 16, &got));
    // Fewer bytes than the 16 asked for, yet the result is 0: the lost connection ends the read,
    // not a time limit, which would give -332.
    EXPECT_EQ(2, got);
    EXPECT_EQ("ab", std::string(reinterpret_cast<char *>(buffer), 2));
    EXPECT_TRUE(printer.wait_connections(2, 2000));
    // The new connection is live and quiet.
    EXPECT_EQ(-332, port.read(buffer, 0, 16, &got));
    EXPECT_EQ(0, got);
    EXPECT_EQ(2, printer.connections());
    EXPECT_NE(os::kNoSocket, port.net()->socket);
}

TEST(NetReadExist, TakesOnlyWhatHasArrived) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    NetPort port;
    unsigned char buffer[16];
    int got = -1;
    // No socket: the wait itself fails.
    EXPECT_GT(port.readexist(buffer, 0, 16, &got), 0);
    ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
    ASSERT_EQ(0, port.open());
    ASSERT_TRUE(printer.wait_connections(1, 2000));
    const auto start = std::chrono::steady_clock::now();
    // Nothing waiting is a success with a count of 0, not a timeout, and it must come back
    // quickly.
    EXPECT_EQ(0, port.readexist(buffer, 0, 16, &got));
    EXPECT_EQ(0, got);
    EXPECT_LT(elapsed_since(start), 200);

    ASSERT_TRUE(printer.send("0123456789"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::memset(buffer, '.', sizeof buffer);
    // Room is length - offset: 6 - 2 = 4 bytes at buffer + 2.
    EXPECT_EQ(0, port.readexist(buffer, 2, 6, &got));
    EXPECT_EQ(4, got);
    // Four bytes land at positions 2 to 5, and the dots around them show that nothing else was
    // touched.
    EXPECT_EQ("..0123..", std::string(reinterpret_cast<char *>(buffer), 8));
    EXPECT_EQ(0, port.readexist(buffer, 0, 16, &got));
    // The six bytes that did not fit stayed in the socket for this call.
    EXPECT_EQ(6, got);
    // An offset of 7 lies beyond the length of 6 and would leave a negative room, so the call is
    // refused.
    EXPECT_EQ(-1, port.readexist(buffer, 7, 6, &got));
}

TEST(NetIsConnected, ProbeTellsLiveFromLost) {
    // Zero means alive, so a missing socket has to give something else.
    EXPECT_NE(0, net_isconnected(os::kNoSocket));
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    NetPort port;
    ASSERT_EQ(0, port.set_uri(loopback_uri(printer.port())));
    ASSERT_EQ(0, port.open());
    ASSERT_TRUE(printer.wait_connections(1, 2000));
    EXPECT_EQ(0, net_isconnected(port.net()->socket));
    ASSERT_TRUE(printer.send("x"));  // data waiting is alive
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, net_isconnected(port.net()->socket));
    unsigned char byte;
    int got = 0;
    // Takes the waiting byte away before the close; while data is waiting the probe reports a live
    // connection and could not see the end of the stream behind it.
    ASSERT_EQ(0, port.readexist(&byte, 0, 1, &got));
    printer.close_connection();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(0, net_isconnected(port.net()->socket));
}

}  // namespace
}  // namespace moze
