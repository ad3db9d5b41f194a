// The listing of attached USB printers and the device search, over
// scripted device records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/usb_select.h"
#include "mozelabel/moze_io_usb.h"
#include "support/usb_script.h"

namespace {

using moze::test::ScriptedUsb;
using moze::test::ScriptedUsbDevice;

// Devices of each role, as a system might spell them.
const ScriptedUsbDevice kListedA{"USB\\VID_1209&PID_0001&REV_0100", "Port_#0001.Hub_#0002", nullptr};
const ScriptedUsbDevice kListedB{"USB\\VID_1209&PID_0007&REV_0200", "Port_#0003.Hub_#0002", nullptr};
// Lower case in both fields, to show that the id is matched without regard to case and that the
// location is reported in upper case.
const ScriptedUsbDevice kListedLower{"usb\\vid_1209&pid_0004&rev_0001", "port_#0004.hub_#0001", nullptr};
// The product number is arbitrary: with vendor 0000 the id counts as listed whatever product is
// tried here.
const ScriptedUsbDevice kVendorWide{"USB\\VID_0000&PID_BEEF&REV_0001", "PORT_#0009.HUB_#0001", nullptr};
const ScriptedUsbDevice kNoLocation{"USB\\VID_1209&PID_0002", nullptr, nullptr};
// The service alone would qualify this device, so the cases using it show that an unreadable id
// rules a device out first.
const ScriptedUsbDevice kNoId{nullptr, "PORT_#0005.HUB_#0001", "usbprint"};
const ScriptedUsbDevice kSpecial{"USB\\VID_1209&PID_0008&REV_0100", "PORT_#0006.HUB_#0001", "usbccgp"};
// Its id is not listed. The listing leaves it out, yet the search accepts it for its service name.
const ScriptedUsbDevice kUsbPrint{"USB\\VID_04B8&PID_0E28&REV_0100", "PORT_#0007.HUB_#0001", "usbprint"};
const ScriptedUsbDevice kHub{"USB\\VID_8087&PID_0024&REV_0000", "PORT_#0001.HUB_#0001", "usbhub"};
const ScriptedUsbDevice kMouse{"USB\\VID_046D&PID_C077&REV_7200", "PORT_#0002.HUB_#0001", "HidUsb"};

struct ListCase {
    const char *name;
    std::vector<ScriptedUsbDevice> devices;
    int size;  // buffer size; -1: exactly the bytes of all entries plus the NUL
    int result;
    const char *text;
};

// Each entry is 20 characters and a line feed, so two entries need 42 bytes and the NUL, 43 in
// all. The listing wants one byte more: 43 yields only the first entry with -2, and 44 yields
// both. For one entry the limit lies likewise between 22 and 23.
int needed_bytes(const char *text) { return static_cast<int>(std::strlen(text)) + 1; }

TEST(ListUsb, Table) {
    const ListCase cases[] = {
        {"no device", {}, 64, 0, ""},
        {"no printer", {kHub, kMouse, kSpecial, kUsbPrint}, 64, 0, ""},
        {"two printers among others",
         {kHub, kListedA, kMouse, kListedB},
         64,
         0,
         "PORT_#0001.HUB_#0002\nPORT_#0003.HUB_#0002\n"},
        {"lower-case id matches, location upper-cased", {kListedLower}, 64, 0, "PORT_#0004.HUB_#0001\n"},
        {"vendor-wide entry", {kVendorWide}, 64, 0, "PORT_#0009.HUB_#0001\n"},
        {"unreadable location gives a bare line feed", {kNoLocation, kListedA}, 64, 0, "\nPORT_#0001.HUB_#0002\n"},
        {"unreadable id is skipped", {kNoId, kListedB}, 64, 0, "PORT_#0003.HUB_#0002\n"},
        {"exactly fitting buffer: one entry fewer", {kListedA, kListedB}, -1, -2, "PORT_#0001.HUB_#0002\n"},
        {"one byte more fits", {kListedA, kListedB}, -2, 0, "PORT_#0001.HUB_#0002\nPORT_#0003.HUB_#0002\n"},
        {"no room for the first", {kListedA}, 22, -2, ""},
        {"room for the first", {kListedA}, 23, 0, "PORT_#0001.HUB_#0002\n"},
        {"zero size with a printer", {kListedA}, 0, -2, ""},
        {"zero size without a printer", {kMouse}, 0, 0, ""},
    };
    const std::string all = "PORT_#0001.HUB_#0002\nPORT_#0003.HUB_#0002\n";
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUsb usb(c.devices);
        int size = c.size;
        if (size == -1) size = needed_bytes(all.c_str());
        // A size of -2 in the table stands for one byte more than the exact fit.
        if (size == -2) size = needed_bytes(all.c_str()) + 1;
        // Eight guard bytes follow the usable part, so a write past the given size shows up. They
        // also keep the vector non-empty when the size is 0.
        std::vector<char> buffer(static_cast<std::size_t>(size) + 8, '\x55');
        int length = 12345;
        EXPECT_EQ(moze_io_list_usb(size ? buffer.data() : nullptr, size, &length, 77), c.result);
        // Compared by length and not as a C string, because with size 0 the call gets a null
        // buffer and no NUL is written.
        EXPECT_EQ(std::string(buffer.data(), std::strlen(c.text)), c.text);
        // The length leaves out the NUL and, when the buffer was too small, counts just the
        // entries that fitted.
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.text)));
        // Everything after the text is zero, and nothing past the buffer is touched.
        for (int i = static_cast<int>(std::strlen(c.text)); i < size; ++i) {
            ASSERT_EQ(buffer[static_cast<std::size_t>(i)], '\0') << "byte " << i;
        }
        for (std::size_t i = static_cast<std::size_t>(size); i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], '\x55') << "byte " << i << " past the buffer";
        }
    }
}

TEST(ListUsb, EnumerationAndReleaseFailures) {
    struct Case {
        int enumerate_error, release_error, size, result;
        const char *text;
    };
    const Case cases[] = {
        {5, 0, 64, 5, ""},                          // the device set cannot be had
        {-300, 0, 64, -300, ""},                    // ... and the system says nothing why
        {0, 87, 64, 87, "PORT_#0001.HUB_#0002\n"},  // the release itself failed
        {0, 87, 10, -2, ""},                        // the listing's own error comes first
    };
    for (const Case &c : cases) {
        // One listed printer is attached in each case, so an empty text comes from the scripted
        // error or the small buffer. A failed release still leaves the complete listing behind.
        ScriptedUsb usb({kListedA}, c.enumerate_error, c.release_error);
        std::vector<char> buffer(static_cast<std::size_t>(c.size), 'x');
        int length = -1;
        EXPECT_EQ(moze_io_list_usb(buffer.data(), c.size, &length, 0), c.result);
        EXPECT_STREQ(buffer.data() + (c.size - 1) * 0, c.text);
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.text)));
        // The buffer was filled with x, so a zero in the last byte shows the tail is cleared even
        // when the enumeration failed.
        EXPECT_EQ(buffer.back(), '\0');
    }
}

TEST(ListUsb, NullOutLengthStillLists) {
    ScriptedUsb usb({kListedB});
    char buffer[64];
    EXPECT_EQ(moze_io_list_usb(buffer, sizeof buffer, nullptr, 0), 0);
    EXPECT_STREQ(buffer, "PORT_#0003.HUB_#0002\n");
}

struct SearchCase {
    const char *name;
    std::vector<ScriptedUsbDevice> devices;
    // When true, the first listed printer is taken wherever it is plugged in; when false, its
    // location must equal the one given. Special and usbprint devices are taken either way.
    bool any_device;
    const char *location;
    int index;  // -1: nothing qualifies
    bool special;
};

TEST(UsbSearch, Table) {
    // The empty path is a marker that the loop below turns into an unreadable path.
    const ScriptedUsbDevice no_path{"USB\\VID_1209&PID_0003", "PORT_#0001.HUB_#0003", nullptr, ""};
    ScriptedUsbDevice pathless = no_path;
    // Devices are tried in order and the first that qualifies ends the search, so a usbprint
    // device ahead of a listed printer wins. The device's location is upper-cased before comparing
    // but the caller's is not, hence a lower-case argument finds nothing. A location that could
    // not be read does not match even an empty argument.
    const SearchCase cases[] = {
        {"nothing attached", {}, true, "", -1, false},
        {"no printer", {kHub, kMouse}, true, "", -1, false},
        {"first listed printer", {kHub, kListedA, kListedB}, true, "", 1, false},
        {"lower-case id", {kMouse, kListedLower}, true, "", 1, false},
        {"location picks a later printer", {kListedA, kMouse, kListedB}, false, "PORT_#0003.HUB_#0002", 3 - 1, false},
        {"device location is upper-cased", {kListedA, kListedLower}, false, "PORT_#0004.HUB_#0001", 1, false},
        {"a lower-case location never matches", {kListedA, kListedB}, false, "port_#0003.hub_#0002", -1, false},
        {"unknown location", {kListedA, kListedB}, false, "PORT_#0099.HUB_#0002", -1, false},
        {"port number alone passes printers over", {kListedA, kListedB}, false, "", -1, false},
        {"port number alone still takes the special device", {kListedA, kSpecial}, false, "", 1, true},
        {"port number alone still takes a usbprint device", {kListedA, kUsbPrint, kListedB}, false, "", 1, false},
        {"usbprint before a listed printer ends the search", {kMouse, kUsbPrint, kListedA}, true, "", 1, false},
        {"special device before a listed printer", {kSpecial, kListedA}, true, "", 0, true},
        {"listed printer before the special device", {kListedB, kSpecial}, true, "", 0, false},
        {"unreadable id is skipped", {kNoId, kListedB}, true, "", 1, false},
        {"device without an interface path is skipped", {pathless, kListedA}, true, "", 1, false},
        {"location read failure never matches", {kNoLocation}, false, "", -1, false},
    };
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<moze::os::UsbDeviceRecord> records;
        for (std::size_t i = 0; i < c.devices.size(); ++i) {
            // Records keep the order of the scripted devices, skipped ones included, so the
            // expected index counts positions in the case's own list.
            records.push_back(moze::test::make_usb_record(c.devices[i], static_cast<int>(i)));
            if (c.devices[i].path && !*c.devices[i].path) records.back().path_ok = false;
        }
        const moze::UsbChoice choice = moze::usb_search(records, c.any_device, c.location);
        EXPECT_EQ(choice.index, c.index);
        // Checked for failed searches too: with index -1 the special flag must stay false.
        EXPECT_EQ(choice.special, c.special);
    }
}

TEST(UsbSearch, ServiceNamesWithinUsbprint) {
    struct Case {
        const char *service;
        bool printing;
    };
    // The service name is searched for within "usbprint", not the other way round.
    const Case cases[] = {
        {"usbprint", true},    {"USBPRINT", true}, {"UsbPrint", true}, {"print", true},   {"usb", true},
        {"usbprinter", false}, {"usbhub", false},  {"usbccgp", false}, {"winusb", false},
    };
    // Case is ignored. "print" and "usb" pass because they are parts of "usbprint", while
    // "usbprinter" fails because it is longer than the text it is looked for in.
    for (const Case &c : cases) {
        EXPECT_EQ(moze::usb_service_is_printing(c.service), c.printing) << c.service;
    }
}

TEST(UsbIds, ListedAndSpecial) {
    struct Case {
        const char *id;
        bool listed, special;
    };
    const Case cases[] = {
        {"USB\\VID_1209&PID_0001&REV_0100", true, false},
        {"USB\\VID_1209&PID_0007", true, false},
        {"usb\\vid_1209&pid_0005&rev_0001", true, false},
        {"USB\\VID_0000&PID_1234&REV_0001", true, false},
        {"USB\\VID_1209&PID_0008&REV_0100", false, true},
        {"usb\\vid_1209&pid_0008", false, true},
        {"USB\\VID_1209&PID_0009&REV_0100", false, false},
        {"USB\\VID_1208&PID_0001&REV_0100", false, false},
        {"", false, false},
    };
    // Both questions are asked of each id, since the two groups must not overlap: product 0008 is
    // special and therefore not listed. The revision part may be absent, and a neighbouring
    // product or vendor number, such as 0009 or 1208, belongs to neither group.
    for (const Case &c : cases) {
        EXPECT_EQ(moze::usb_id_is_listed(c.id), c.listed) << c.id;
        EXPECT_EQ(moze::usb_id_is_special(c.id), c.special) << c.id;
    }
}

}  // namespace
