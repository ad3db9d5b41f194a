// The USB backend through the port API, with scripted device records whose
// interface paths are real files: the device search decides which file the
// bytes reach, and the special device's read gate is seen on real reads.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "support/temp_dir.h"
#include "support/usb_script.h"

namespace {

using moze::test::ScriptedUsb;
using moze::test::ScriptedUsbDevice;

// Binary mode keeps CR LF as written. A file that cannot be opened reads as "", the same as an
// empty one.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the file or replaces its contents; the stream closes on return, so the text is on file
// before a port opens it.
void put(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Devices of each role; each gets a file of its own as its interface path.
enum Role { kListedA, kListedB, kListedLower, kSpecial, kUsbPrint, kMouse, kRoles };
// Indexed by Role, so the order must follow the enum.
const char *const kNames[kRoles] = {"listed-a", "listed-b", "listed-lower", "special", "usbprint", "mouse"};

ScriptedUsbDevice device(Role role, const std::string &path) {
    static std::vector<std::string> keep;
    keep.push_back(path);
    const char *p = keep.back().c_str();
    switch (role) {
        case kListedA: return {"USB\\VID_1209&PID_0001&REV_0100", "Port_#0001.Hub_#0002", nullptr, p};
        case kListedB: return {"USB\\VID_1209&PID_0006&REV_0100", "Port_#0003.Hub_#0002", nullptr, p};
        // Lower case throughout, yet the search must find it, even by an upper-case location.
        case kListedLower: return {"usb\\vid_1209&pid_0003&rev_0001", "port_#0004.hub_#0001", nullptr, p};
        case kSpecial: return {"USB\\VID_1209&PID_0008&REV_0100", "PORT_#0006.HUB_#0001", "usbccgp", p};
        case kUsbPrint: return {"USB\\VID_04B8&PID_0E28&REV_0100", "PORT_#0007.HUB_#0001", "usbprint", p};
        default: return {"USB\\VID_046D&PID_C077&REV_7200", "PORT_#0002.HUB_#0001", "HidUsb", p};
    }
}

// Whether another port can open path now (a device-path port).
bool opens_elsewhere(const std::string &path) {
    // False also when the port cannot be created or the file is missing, so a refusal proves a
    // lock only together with a later success on the same path. The probe is destroyed before
    // returning, or it would itself hold the file against the next opener.
    moze_io_port *other = nullptr;
    const std::string uri = "moze:/dev/bus/LPT/" + path;
    if (moze_io_port_creator(&other, uri.c_str()) != 0) return false;
    const bool opened = moze_io_open(other) == 0;
    moze_io_port_destroy(other);
    return opened;
}

// Each test gets a new folder, but the rows of one table share it, and with it the files of roles
// they have in common.
class UsbBackend : public ::testing::Test {
protected:
    moze::test::TempDir dir;
    std::string file(Role role) const { return dir.path(kNames[role]); }
    // Records come out in the order of roles, which is the order the search meets them. Each file
    // is emptied first, so bytes from an earlier row cannot pass for this row's; contents a test
    // wants to read must be put after this call.
    std::vector<ScriptedUsbDevice> devices(const std::vector<Role> &roles) {
        std::vector<ScriptedUsbDevice> out;
        for (Role role : roles) {
            put(file(role), "");
            out.push_back(device(role, file(role)));
        }
        return out;
    }
};

// In rows that fail, opened is only a filler and is not looked at; special is the flag control id
// 5 must report once the device is open.
struct OpenCase {
    const char *name;
    std::vector<Role> attached;
    const char *setting;
    int result;
    Role opened;  // whose file receives the bytes (when result is 0)
    unsigned char special;
};

TEST_F(UsbBackend, DeviceSearchDecidesWhereBytesGo) {
    // Plain "USB" takes the first device that qualifies, in list order, and skips the mouse. With
    // a port number alone, listed printers no longer qualify, but the special and usbprint devices
    // do. A location in the short form is put in upper case before matching; one in a full URI is
    // kept as given, so "port_#0003.hub_#0002" finds nothing and open gives -372.
    const OpenCase cases[] = {
        {"nothing attached", {}, "USB", -372, kMouse, 0},
        {"no printer", {kMouse}, "USB", -372, kMouse, 0},
        {"first listed printer", {kMouse, kListedA, kListedB}, "USB", 0, kListedA, 0},
        {"lower-case hardware id", {kMouse, kListedLower}, "USB", 0, kListedLower, 0},
        {"location picks a later printer", {kListedA, kMouse, kListedB}, "USB,Port_#0003.Hub_#0002", 0, kListedB, 0},
        {"location of a lower-case device", {kListedA, kListedLower}, "USB,PORT_#0004.HUB_#0001", 0, kListedLower, 0},
        {"unknown location", {kListedA, kListedB}, "USB,PORT_#0009.HUB_#0002", -372, kMouse, 0},
        {"lower-case location in a URI never matches",
         {kListedA, kListedB},
         "moze:/dev/bus/USB/DEVICE?location=port_#0003.hub_#0002",
         -372,
         kMouse,
         0},
        {"port number alone passes printers over", {kListedA, kListedB}, "USB,USB001", -372, kMouse, 0},
        {"port number alone takes the special device", {kListedA, kSpecial}, "USB,USB001", 0, kSpecial, 1},
        {"port number alone takes a usbprint device", {kListedA, kUsbPrint}, "USB,USB001", 0, kUsbPrint, 0},
        {"usbprint first ends the search", {kUsbPrint, kListedA}, "USB", 0, kUsbPrint, 0},
        {"special device first", {kSpecial, kListedB}, "USB", 0, kSpecial, 1},
    };
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUsb usb(devices(c.attached));
        moze_io_port *port = nullptr;
        ASSERT_EQ(moze_io_port_creator(&port, c.setting), 0);
        ASSERT_EQ(port->type, 2);
        ASSERT_EQ(moze_io_open(port), c.result);
        // Neither 0 nor 1, so the check below shows that id 5 wrote the byte. It answers after a
        // failed open too, with 0.
        unsigned char flag = 0xEE;
        int length = -1;
        ASSERT_EQ(moze_io_control(port, 5, 0, nullptr, 0, &flag, 1, &length), 0);
        EXPECT_EQ(flag, c.result == 0 ? c.special : 0);
        EXPECT_EQ(length, 1);
        // The chosen file is held open exclusively: only it refuses a second opener.
        for (Role role : c.attached) {
            EXPECT_EQ(opens_elsewhere(file(role)), !(c.result == 0 && role == c.opened)) << kNames[role];
        }
        if (c.result == 0) {
            // Fourteen characters and CR LF make the 16 bytes sent; the terminator is not among
            // them.
            int written = -1;
            EXPECT_EQ(
                moze_io_write(port, reinterpret_cast<const unsigned char *>("SIZE 60mm,40mm\r\n"), 0, 16, &written), 0);
            EXPECT_EQ(written, 16);
        }
        // Closing returns 0 even when the open before it failed.
        EXPECT_EQ(moze_io_close(port), 0);
        // The files are read back only now, since the open port held its own exclusively. Every
        // file but the chosen one must still be empty.
        for (Role role : c.attached) {
            EXPECT_TRUE(opens_elsewhere(file(role))) << kNames[role];
            EXPECT_EQ(slurp(file(role)), c.result == 0 && role == c.opened ? "SIZE 60mm,40mm\r\n" : "") << kNames[role];
        }
        EXPECT_EQ(moze_io_port_destroy(port), 0);
    }
}

TEST_F(UsbBackend, EnumerationFailureReachesOpen) {
    // The 5 is the scripted enumeration error. Open must pass it on unchanged, not turn it into
    // the -372 of a search that found nothing.
    ScriptedUsb usb(devices({kListedA}), 5);
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, "USB"), 0);
    EXPECT_EQ(moze_io_open(port), 5);
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

TEST_F(UsbBackend, SecondOpenKeepsTheOpenDevice) {
    ScriptedUsb usb(devices({kListedA, kListedB}));
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, "USB"), 0);
    ASSERT_EQ(moze_io_open(port), 0);
    // The refused call must neither drop the first device nor move on to the second.
    EXPECT_EQ(moze_io_open(port), -310);
    EXPECT_FALSE(opens_elsewhere(file(kListedA)));
    // There is no close before this: destroying the port has to release the file.
    EXPECT_EQ(moze_io_port_destroy(port), 0);
    EXPECT_TRUE(opens_elsewhere(file(kListedA)));
}

TEST_F(UsbBackend, ReadGateOfTheSpecialDevice) {
    struct Case {
        Role device;
        unsigned char enabled;
        bool refused;
    };
    // Only the special device looks at the flag, and only 0 shuts its reads; 2 opens them as 1
    // does. The other devices read even with 0.
    const Case cases[] = {
        {kSpecial, 0, true}, {kSpecial, 1, false}, {kSpecial, 2, false}, {kListedA, 0, false}, {kUsbPrint, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(kNames[c.device]) + " enabled " + std::to_string(c.enabled));
        ScriptedUsb usb(devices({c.device}));
        // Must follow devices(), which empties the file, and come before the open, which locks it.
        put(file(c.device), "OK");
        moze_io_port *port = nullptr;
        ASSERT_EQ(moze_io_port_creator(&port, "USB"), 0);
        ASSERT_EQ(moze_io_open(port), 0);
        ASSERT_EQ(moze_io_control(port, 6, 0, &c.enabled, 1, nullptr, 0, nullptr), 0);
        unsigned char flag = 0xEE;
        int length = -1;
        // The output has room for four bytes, but one is reported. The value comes back as stored:
        // 2 stays 2.
        ASSERT_EQ(moze_io_control(port, 7, 0, nullptr, 0, &flag, 4, &length), 0);
        EXPECT_EQ(flag, c.enabled);
        EXPECT_EQ(length, 1);
        unsigned char buffer[8] = {};
        int got = -1;
        if (c.refused) {
            // A refused read sets the count to 0 and leaves the waiting "OK" untouched by this
            // port.
            EXPECT_EQ(moze_io_read(port, buffer, 0, 2, &got), -7);
            EXPECT_EQ(got, 0);
            EXPECT_EQ(moze_io_readexist(port, buffer, 0, 8, &got), -7);
            EXPECT_EQ(got, 0);
        } else {
            // The read reaches the device.
            EXPECT_EQ(moze_io_read(port, buffer, 0, 2, &got), 0);
            EXPECT_EQ(got, 2);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 2), "OK");
        }
        // The flag outlives close and open.
        ASSERT_EQ(moze_io_close(port), 0);
        ASSERT_EQ(moze_io_open(port), 0);
        // The length pointer may be null when the caller does not need it.
        ASSERT_EQ(moze_io_control(port, 7, 0, nullptr, 0, &flag, 1, nullptr), 0);
        EXPECT_EQ(flag, c.enabled);
        EXPECT_EQ(moze_io_port_destroy(port), 0);
    }
}

TEST_F(UsbBackend, ControlArguments) {
    struct Case {
        int id;
        bool with_in, with_out;
        int out_size;
        int result;
    };
    // Ids 5 and 7 need an output pointer and room for at least one byte, or give -2. Id 6 needs an
    // input pointer and a length above 0, or gives -1. The other ids tried give -7 whatever the
    // buffers.
    const Case cases[] = {
        {5, false, false, 1, -2}, {5, false, true, 0, -2}, {5, false, true, 1, 0}, {6, false, false, 0, -1},
        {6, true, false, 0, -1},  // in length 0
        {7, false, false, 1, -2}, {7, false, true, 0, -2}, {7, false, true, 1, 0}, {1, true, true, 1, -7},
        {2, true, true, 1, -7},   {8, true, true, 1, -7},  {0, true, true, 1, -7},
    };
    // With no devices and no open, this also shows that control works on a port that was never
    // opened.
    ScriptedUsb usb({});
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, "USB"), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        const unsigned char in = 0;
        unsigned char out = 0xEE;
        int length = -1;
        // The input length is 0 in every row, so id 6 fails even with a pointer. The 99 has no
        // bearing on the results.
        EXPECT_EQ(moze_io_control(port, c.id, 99, c.with_in ? &in : nullptr, 0, c.with_out ? &out : nullptr, c.out_size,
                                  &length),
                  c.result);
        EXPECT_EQ(length, c.result == 0 ? 1 : 0);
        // A refused id 6 leaves the flag as it was.
        unsigned char flag = 0;
        ASSERT_EQ(moze_io_control(port, 7, 0, nullptr, 0, &flag, 1, nullptr), 0);
        // A new port starts with the flag at 1. The input byte is 0, so an id 6 call wrongly
        // accepted would show here.
        EXPECT_EQ(flag, 1);
    }
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

TEST_F(UsbBackend, UriAndClosedPort) {
    ScriptedUsb usb({});
    moze_io_port *port = nullptr;
    // The short form is accepted in lower case and comes back as a URI with its values in upper
    // case, location and port number joined by a plus sign.
    ASSERT_EQ(moze_io_port_creator(&port, "usb,port_#0001.hub_#0002,usb001"), 0);
    char text[256];
    int length = -1;
    ASSERT_EQ(moze_io_get_uri(port, text, sizeof text, &length), 0);
    EXPECT_STREQ(text, "moze:/dev/bus/USB/DEVICE?location=PORT_#0001.HUB_#0002+portnum=USB001");
    EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
    char small[20];
    EXPECT_EQ(moze_io_get_uri(port, small, sizeof small, &length), -2);
    // The new URI replaces the old one whole: the earlier location and port number are gone.
    ASSERT_EQ(moze_io_set_uri(port, "moze:/dev/bus/USB/DEVICE"), 0);
    ASSERT_EQ(moze_io_get_uri(port, text, sizeof text, &length), 0);
    EXPECT_STREQ(text, "moze:/dev/bus/USB/DEVICE");
    // A URI that stops before DEVICE is refused.
    EXPECT_EQ(moze_io_set_uri(port, "moze:/dev/bus/USB/"), -1);
    unsigned char buffer[4];
    int n = -1;
    // The port was never opened, so write, both reads and kill all give the same code.
    EXPECT_EQ(moze_io_write(port, buffer, 0, 4, &n), -309);
    EXPECT_EQ(moze_io_read(port, buffer, 0, 4, &n), -309);
    EXPECT_EQ(moze_io_readexist(port, buffer, 0, 4, &n), -309);
    EXPECT_EQ(moze_io_kill(port), -309);
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

}  // namespace
