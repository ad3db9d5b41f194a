// From a printer queue's port (a spooler port name or a CUPS device URI) and
// the USB listing to the setting string that opens the printer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/spooler_port.h"

namespace {

// Stands in for the system's port configuration. It matches upper case names without a colon, so
// the row "com3:" reaches 19200 only if the mapper normalises the name before it asks. A result
// other than 0 means that the rate could not be read.
int scripted_rate(const char *port, int *rate) {
    if (std::strcmp(port, "COM3") == 0) {
        *rate = 19200;
        return 0;
    }
    if (std::strcmp(port, "COM4") == 0) {
        *rate = 0;  // a configuration without a rate
        return 0;
    }
    if (std::strcmp(port, "COM5") == 0) {
        *rate = 12345;  // no rate the serial backend offers
        return 0;
    }
    return 2;
}

// Stands in for name resolution. "bad.lan" resolves successfully but to text that is no address,
// so the mapper has to check the answer as well as the result code. Names not listed fail, as
// "unknown.lan" does in the table.
int scripted_resolve(const char *host, char *address, int size) {
    const char *found = nullptr;
    if (std::strcmp(host, "printer.lan") == 0) found = "10.1.2.3";
    if (std::strcmp(host, "bad.lan") == 0) found = "not-an-address";
    if (!found) return 11001;
    std::snprintf(address, static_cast<std::size_t>(size), "%s", found);
    return 0;
}

// The members are filled by position, the rate lookup first and the resolver second. With these
// the table gives the same results on any machine.
const moze::PortLookups kLookups = {scripted_rate, scripted_resolve};

// The setting is compared in refused rows too: there it must be the empty string.
struct MapCase {
    const char *port;
    const char *usb_list;
    int result;
    const char *setting;
};

// A COM port falls back to 9600 whenever no usable rate is found, whereas a malformed port name is
// refused. Only the first port of a pooled queue counts. An "IP_" port must hold a complete IPv4
// address, and a suffix such as "_1" is dropped. A socket URI may hold a host name, which is
// resolved, and gets port 9100 if it names none.
TEST(PortToSetting, Table) {
    // The listing has one line per printer, and an empty line is a printer without a location. The
    // first line that has a location is used, whatever the number in the port name: USB001 gets
    // PORT_#0002 here, and USB004 skips the empty line before its entry.
    const char *two = "PORT_#0002.HUB_#0001\nPORT_#0001.HUB_#0003\n";
    const MapCase cases[] = {
        // Windows spooler port names
        {"COM3:", "", 0, "COM3,19200"},
        {"com3:", "", 0, "COM3,19200"},
        {"COM3", "", 0, "COM3,19200"},
        {"COM1:", "", 0, "COM1,9600"},  // rate unreadable
        {"COM4:", "", 0, "COM4,9600"},  // rate 0
        {"COM12:", "", 0, "COM12,9600"},
        {"COM5:", "", 0, "COM5,9600"},  // configured rate not offered
        {"COM1234:", "", -301, ""},
        {"COM:", "", -301, ""},
        {"COMx:", "", -301, ""},
        {"LPT1:", "", 0, "LPT1"},
        {"lpt2", "", 0, "LPT2"},
        {"USB001", two, 0, "USB,PORT_#0002.HUB_#0001"},
        {"USB002", "", 0, "USB"},
        {"USB003", "\n", 0, "USB"},  // a listed printer without location
        {"USB004", "\nPORT_#0004.HUB_#0001\n", 0, "USB,PORT_#0004.HUB_#0001"},
        {"USB005", "0000.0014.0000.001\n", 0, "moze:/dev/bus/USB/DEVICE?location=0000.0014.0000.001"},
        {"IP_192.168.1.100", "", 0, "NET,192.168.1.100"},
        {"ip_10.0.0.5_1", "", 0, "NET,10.0.0.5"},
        {"IP_10.0.0.256", "", -301, ""},
        {"IP_10.0.0", "", -301, ""},
        {"IP_printer.lan", "", -301, ""},
        {"COM3:,COM1:", "", 0, "COM3,19200"},  // pooled queue
        {"LPT1:, LPT2:", "", 0, "LPT1"},
        // ports that are settings or URIs already
        {"NET,10.0.0.7,6101", "", 0, "NET,10.0.0.7,6101"},
        {"COM1,115200", "", 0, "COM1,115200"},
        {"FILE,label.prn", "", 0, "FILE,label.prn"},
        // Texts that read as a setting or URI but make no port.
        {"COM1,12345", "", -301, ""},
        {"BSP\x7f,,,,", "", -301, ""},
        {"moze:/dev/bus/TTY/DEVICE", "", -301, ""},
        {"moze:/dev/bus/NET/DEVICE?ip=10.0.0.8+port=9100", "", 0, "moze:/dev/bus/NET/DEVICE?ip=10.0.0.8+port=9100"},
        {"  LPT3:  ", "", 0, "LPT3"},
        // Windows ports the library cannot open
        {"FILE:", "", -301, ""},
        {"nul:", "", -301, ""},
        {"PORTPROMPT:", "", -301, ""},
        {"XPSPort:", "", -301, ""},
        {"", "", -301, ""},
        // CUPS device URIs
        {"socket://10.0.0.9", "", 0, "NET,10.0.0.9,9100"},
        {"socket://10.0.0.9:6101", "", 0, "NET,10.0.0.9,6101"},
        {"socket://10.0.0.9:9100/?waiteof=false", "", 0, "NET,10.0.0.9,9100"},
        {"socket://printer.lan:9101", "", 0, "NET,10.1.2.3,9101"},
        {"socket://unknown.lan", "", -301, ""},
        {"socket://bad.lan", "", -301, ""},
        {"socket://[::1]:9100", "", -301, ""},
        {"socket://10.0.0.9:0", "", -301, ""},
        {"socket://10.0.0.9:65536", "", -301, ""},
        {"socket://10.0.0.9:91x0", "", -301, ""},
        {"socket://", "", -301, ""},
        {"usb://Maker/Model?serial=123", two, 0, "USB,PORT_#0002.HUB_#0001"},
        {"usb://Maker/Model", "", 0, "USB"},
        {"serial:/dev/ttyS0?baud=115200", "", 0, "moze:/dev/bus/COM//dev/ttyS0?baudrate=115200"},
        {"serial:/dev/ttyUSB0?baud=19200+bits=8+parity=none", "", 0, "moze:/dev/bus/COM//dev/ttyUSB0?baudrate=19200"},
        {"serial:/dev/ttyUSB1?bits=8&baud=4800", "", 0, "moze:/dev/bus/COM//dev/ttyUSB1?baudrate=4800"},
        {"serial:/dev/ttyS1", "", 0, "moze:/dev/bus/COM//dev/ttyS1?baudrate=9600"},
        {"serial:/dev/ttyS1?baud=fast", "", -301, ""},
        {"serial:ttyS1", "", -301, ""},
        {"parallel:/dev/lp0", "", 0, "moze:/dev/bus/LPT//dev/lp0"},
        {"file:/tmp/label.prn", "", 0, "moze:/dev/bus/LPT//tmp/label.prn"},
        {"file:///tmp/label.prn", "", 0, "moze:/dev/bus/LPT//tmp/label.prn"},
        {"file://localhost/tmp/label.prn", "", 0, "moze:/dev/bus/LPT//tmp/label.prn"},
        {"file://otherhost/tmp/label.prn", "", -301, ""},
        {"parallel:/dev/lp0?x=1", "", -301, ""},
        {"ipp://10.0.0.9/ipp/print", "", -301, ""},
        {"lpd://10.0.0.9/queue", "", -301, ""},
        {"dnssd://Printer._pdl-datastream._tcp.local/", "", -301, ""},
    };
    for (const MapCase &c : cases) {
        char setting[300];
        // Filled with 'x' so that the empty string expected after a refusal must be written by the
        // call.
        std::memset(setting, 'x', sizeof setting);
        EXPECT_EQ(moze::port_to_setting(c.port, c.usb_list, kLookups, setting, sizeof setting), c.result) << c.port;
        EXPECT_STREQ(setting, c.setting) << c.port;
    }
}

TEST(PortToSetting, RoomForTheSetting) {
    struct RoomCase {
        const char *port;
        int size;
        int result;
    };
    const RoomCase cases[] = {
        {"COM3:", 11, 0},  // "COM3,19200" and its NUL
        {"COM3:", 10, -2}, {"LPT1:", 5, 0}, {"LPT1:", 4, -2}, {"NET,10.0.0.7", 13, 0}, {"NET,10.0.0.7", 12, -2},
    };
    for (const RoomCase &c : cases) {
        // Larger than each size passed below, so the limit under test is the one the call is told,
        // not the real end of the array.
        char setting[32];
        EXPECT_EQ(moze::port_to_setting(c.port, "", kLookups, setting, c.size), c.result) << c.port << " " << c.size;
    }
    // A missing buffer is reported like one that is too small, although the size says 32.
    EXPECT_EQ(moze::port_to_setting("COM3:", "", kLookups, nullptr, 32), -2);
    char setting[32];
    // A missing port name is refused with the same code as one that cannot be mapped.
    EXPECT_EQ(moze::port_to_setting(nullptr, "", kLookups, setting, sizeof setting), -301);
    // A missing listing counts as an empty one: the setting is plain "USB", without a location.
    EXPECT_EQ(moze::port_to_setting("USB001", nullptr, kLookups, setting, sizeof setting), 0);
    EXPECT_STREQ(setting, "USB");
}

// The mapped settings are ones the port object takes.
TEST(PortToSetting, SystemLookups) {
    char setting[300];
    // Uses the system's real resolver. The result has to be the IPv4 address even where localhost
    // also has an IPv6 one, since the setting is compared as text.
    ASSERT_EQ(
        moze::port_to_setting("socket://localhost:9105", "", moze::system_port_lookups(), setting, sizeof setting), 0);
    EXPECT_STREQ(setting, "NET,127.0.0.1,9105");
    // The top-level name "invalid" is reserved and never resolves, so this lookup fails on a
    // correctly configured network.
    EXPECT_EQ(moze::port_to_setting("socket://no-such-host.invalid", "", moze::system_port_lookups(), setting,
                                    sizeof setting),
              -301);
    // A serial port without a configuration falls back to the default rate.
    ASSERT_EQ(moze::port_to_setting("COM199:", "", moze::system_port_lookups(), setting, sizeof setting), 0);
    EXPECT_STREQ(setting, "COM199,9600");
}

}  // namespace
