// The machine's own USB enumerator, through the real system calls: SetupAPI
// under Wine (which enumerates nothing), libusb natively.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "mozex/mozex.h"
#include "os/os_usb.h"

namespace {

#ifndef _WIN32
// Matches text against a pattern where 'H' stands for an upper-case hex
// digit, 'D' for a decimal digit, '*' for one or more digits and dots.
bool matches(const char *text, const char *pattern) {
    for (; *pattern; ++pattern) {
        const char p = *pattern;
        // The star stops before a dot that is followed by B, so the literal ".BUS" in the pattern
        // still finds its dot. In "PORT_#1.4.BUS_#003" it takes "1.4" and leaves ".BUS_#003".
        if (p == '*') {
            if (!((*text >= '0' && *text <= '9') || *text == '.')) return false;
            while ((*text >= '0' && *text <= '9') || (*text == '.' && text[1] != 'B')) ++text;
            continue;
        }
        const char c = *text++;
        if (p == 'H' && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) continue;
        if (p == 'D' && c >= '0' && c <= '9') continue;
        // A D that meets no digit falls through to this literal comparison, which is how the D of
        // VID_ and PID_ matches itself. Text that ends early fails here.
        if (p != c || c == '\0') return false;
    }
    return *text == '\0';
}

// The error_code overloads do not throw; a path that cannot be examined counts as absent.
bool machine_has_usb_bus() {
    std::error_code error;
    return std::filesystem::exists("/sys/bus/usb/devices", error) || std::filesystem::exists("/dev/bus/usb", error);
}
#endif

TEST(UsbEnumerate, RecordsHaveTheCommonForm) {
    moze::os::UsbEnumeration found;
    ASSERT_EQ(moze::os::usb_enumerate(&found), 0);
    EXPECT_EQ(found.release_error, 0);
#ifdef _WIN32
    // Wine has no USB devices to show.
    EXPECT_TRUE(found.devices.empty());
#else
    if (!machine_has_usb_bus()) {
        EXPECT_TRUE(found.devices.empty());
        GTEST_SKIP() << "this machine has no USB bus (no /sys/bus/usb/devices, no /dev/bus/usb): "
                        "only the empty enumeration was checked";
    }
    // A bus with nothing attached gives no records, and the test then passes without checking a
    // form.
    for (const moze::os::UsbDeviceRecord &device : found.devices) {
        EXPECT_TRUE(device.path_ok);
        // Fatal, because the text is only worth comparing once it has been read.
        ASSERT_TRUE(device.hardware_id_ok);
        EXPECT_TRUE(matches(device.hardware_id, "USB\\VID_HHHH&PID_HHHH&REV_HHHH")) << device.hardware_id;
        ASSERT_TRUE(device.location_ok);
        EXPECT_TRUE(matches(device.location, "PORT_#*.BUS_#DDD")) << device.location;
        if (device.service_ok) {
            EXPECT_STREQ(device.service, "usbprint");
        }
    }
#endif
}

TEST(UsbEnumerate, ListingMatchesTheRecords) {
    moze::os::UsbEnumeration found;
    ASSERT_EQ(moze::os::usb_enumerate(&found), 0);
    std::string expected;
    for (const moze::os::UsbDeviceRecord &device : found.devices) {
        // The expected text is rebuilt from a separate enumeration, so a device plugged in or
        // removed between the two calls would make them differ.
        if (moze::usb_role(device) == moze::UsbRole::kListed) expected += std::string(device.location) + "\n";
    }
    // The filler shows that the zeros checked at the end were written by the call.
    std::vector<char> buffer(4096, 'x');
    int length = -1;
    ASSERT_EQ(moze_io_list_usb(buffer.data(), static_cast<int>(buffer.size()), &length, 0), 0);
    EXPECT_EQ(std::string(buffer.data()), expected);
    EXPECT_EQ(length, static_cast<int>(expected.size()));
    for (std::size_t i = expected.size(); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '\0');
}

TEST(UsbEnumerate, OpenWithoutAPrinterFindsNothing) {
    moze::os::UsbEnumeration found;
    ASSERT_EQ(moze::os::usb_enumerate(&found), 0);
    // The same search with any device allowed and no location tells beforehand whether a printer
    // could be picked. Skipping here keeps the test from touching real hardware.
    if (moze::usb_search(found.devices, true, "").index >= 0) {
        GTEST_SKIP() << "a USB printer is attached here; it is not opened by this test";
    }
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, "USB"), 0);
    EXPECT_EQ(moze_io_open(port), -372);
    // A non-zero start value proves that the control call stores the 0, even though the open
    // before it failed.
    unsigned char special = 0xEE;
    ASSERT_EQ(moze_io_control(port, 5, 0, nullptr, 0, &special, 1, nullptr), 0);
    EXPECT_EQ(special, 0);
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

#ifndef _WIN32
TEST(UsbLibraryCode, LibusbCodesMapToTheTable) {
    struct Case {
        int libusb, library;
    };
    // libusb: IO -1, INVALID_PARAM -2, ACCESS -3, NO_DEVICE -4, NOT_FOUND -5,
    // BUSY -6, TIMEOUT -7, OVERFLOW -8, PIPE -9, INTERRUPTED -10, NO_MEM -11,
    // NOT_SUPPORTED -12, OTHER -99.
    const Case cases[] = {{0, 0},       {-1, -1101},  {-3, -1103},  {-4, -1104}, {-7, -1107},
                          {-12, -1112}, {-13, -1199}, {-99, -1199}, {1, -1199},  {-1000, -1199}};
    // Known codes map to -1100 plus the code, so -7 gives -1107. Zero stays zero, and codes
    // outside the table, such as -13, 1 and -1000, share -1199 with -99.
    for (const Case &c : cases) EXPECT_EQ(moze::os::usb_library_code(c.libusb), c.library) << c.libusb;
}
#endif

}  // namespace
