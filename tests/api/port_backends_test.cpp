// Where the backends behave differently from one another at the edges, one
// row per difference, on ports that have a URI but were never opened. Every
// other behaviour is the same for all of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mozelabel/mozelabel.h"
#include "support/test_printer.h"

namespace {

// The enumerators also index kNames, kBuses and the expected column of every Difference row, so
// their order is fixed by those tables. kBackends stays last because it serves as the array size
// and the loop bound.
enum Backend { kSerial, kDevicePath, kUsb, kNetwork, kFile, kBackends };
const char *const kNames[kBackends] = {"serial", "device path", "USB", "network", "file"};
const char *const kBuses[kBackends] = {"COM", "LPT", "USB", "NET", "FILE"};

// Each URI carries the option its backend insists on, so creation succeeds and a row can test one
// edge alone. The network URI names a loopback port with no listener, which makes a connection
// attempt fail with a refusal.
std::string uri_for(int backend) {
    switch (backend) {
        case kSerial: return "moze:/dev/bus/COM/COM1?baudrate=9600";
        case kDevicePath: return "moze:/dev/bus/LPT/LPT1";
        case kUsb: return "moze:/dev/bus/USB/DEVICE";
        case kNetwork:
            return "moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=" + std::to_string(moze::test::closed_loopback_port());
        default: return "moze:/dev/bus/FILE/DEVICE?filename=never-opened.prn";
    }
}

// Bytes of a 300-byte buffer filled with 'x' that get_uri leaves as they were.
int untouched_by_get_uri(moze_io_port *port, int) {
    // The buffer is larger than the 255 bytes that most backends clear, so 300 - 255 = 45 bytes
    // keep their 'x'. A backend that clears the full size leaves 0.
    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    int length = 0;
    if (moze_io_get_uri(port, buffer, sizeof buffer, &length) != 0) return -1;
    int untouched = 0;
    // The count is right only while no URI from uri_for contains an 'x', since a copied one would
    // be taken for an untouched byte.
    for (char c : buffer) untouched += c == 'x';
    return untouched;
}

// A result of 510 reads as multiplier 5 for reading and 10 for writing. A failed call gives -1,
// which no row expects.
int timeout_defaults(moze_io_port *port, int) {
    moze_io_timeout t{};
    if (moze_io_get_timeout(port, &t) != 0) return -1;
    // Both multipliers in one figure: read x 100 + write.
    return t.read_multiplier * 100 + t.write_multiplier;
}

// The lambdas in the table capture nothing, so they convert to this plain function pointer. What
// they need from outside comes in through the two parameters.
struct Difference {
    const char *what;
    int (*run)(moze_io_port *port, int backend);
    int expected[kBackends];  // serial, device path, USB, network, file
};

const Difference kDifferences[] = {
    {"set_uri with no option: serial needs baudrate, network ip, file filename",
     [](moze_io_port *port, int backend) {
         return moze_io_set_uri(port, (std::string("moze:/dev/bus/") + kBuses[backend] + "/DEVICE").c_str());
     },
     {-301, 0, 0, -301, -301}},
    {"kill on a port that is not open: the network sets nothing and gives 0",
     [](moze_io_port *port, int) { return moze_io_kill(port); },
     {-309, -309, -309, 0, -309}},
    {"flush on a port that is not open: the network checks nothing",
     [](moze_io_port *port, int) { return moze_io_flush(port); },
     {-309, -309, -309, 0, -309}},
    {"write on a port that is not open: the network connects first (refused: a system code)",
     [](moze_io_port *port, int) {
         const unsigned char data[4] = {'A', 'B', 'C', 'D'};
         int written = -1;
         const int result = moze_io_write(port, data, 0, 4, &written);
         // The system code for a refused connection differs between platforms, so a positive
         // result with nothing written is folded into 1. Other results pass through unchanged and
         // show up in the failure message.
         return result > 0 && written == 0 ? 1 : result;
     },
     {-309, -309, -309, 1, -309}},
    {"control id 1 with a byte: the device path's reading-allowed flag",
     [](moze_io_port *port, int) {
         const unsigned char on = 1;
         return moze_io_control(port, 1, 0, &on, 1, nullptr, 0, nullptr);
     },
     {-7, 0, -7, -7, -7}},
    {"control id 6 with a byte: USB's read-enabled flag",
     [](moze_io_port *port, int) {
         const unsigned char on = 1;
         return moze_io_control(port, 6, 0, &on, 1, nullptr, 0, nullptr);
     },
     {-7, -7, 0, -7, -7}},
    {"get_uri: USB clears the whole buffer, the others 255 bytes", untouched_by_get_uri, {45, 45, 0, 45, 45}},
    {"timeout defaults: the network's multipliers are 0", timeout_defaults, {510, 510, 510, 0, 510}},
};

TEST(PortBackends, DifferAtTheEdgesOnlyWhereTheyShould) {
    for (const Difference &d : kDifferences) {
        for (int backend = 0; backend < kBackends; ++backend) {
            SCOPED_TRACE(std::string(d.what) + " / " + kNames[backend]);
            moze_io_port *port = nullptr;
            // Each row and backend gets a new port, because rows such as set_uri and the control
            // flags change the port they run on.
            ASSERT_EQ(moze_io_port_creator(&port, uri_for(backend).c_str()), 0);
            EXPECT_EQ(d.run(port, backend), d.expected[backend]);
            EXPECT_EQ(moze_io_port_destroy(port), 0);
        }
    }
}

}  // namespace
