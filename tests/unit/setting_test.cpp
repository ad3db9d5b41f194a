// Setting strings and their conversion to URI text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/setting_string.h"

namespace {

// A null uri marks a refused setting; for those rows only the result is compared, not the buffer.
struct SettingCase {
    const char *setting;
    int result;
    const char *uri;
};

// The kind is matched without regard to case. COM, BSP and LPT names keep their spelling in the
// URI, while USB fields are put in upper case. A NET setting without a port field gets 9100, but
// COM without a rate is refused. Among USB fields of the same sort the later one wins, and a fifth
// field has no effect, so "USB,a,b,c,usb009" ends as device C.
TEST(SettingToUri, Table) {
    const SettingCase cases[] = {
        {"COM1,9600", 0, "moze:/dev/bus/COM/COM1?baudrate=9600"},
        {"com1,BAUDRATE_9600", 0, "moze:/dev/bus/COM/com1?baudrate=9600"},
        {"com1,baudrate_115200", 0, "moze:/dev/bus/COM/com1?baudrate=115200"},
        {"COM3,x_BAUDRATE_4800", 0, "moze:/dev/bus/COM/COM3?baudrate=4800"},
        {" com1 , 9600 ", 0, "moze:/dev/bus/COM/com1?baudrate=9600"},
        {"BSP1,19200", 0, "moze:/dev/bus/BSP/BSP1?baudrate=19200"},
        {"bsp1,19200", 0, "moze:/dev/bus/BSP/bsp1?baudrate=19200"},
        {"COM1", -301, nullptr},
        {"NET,192.168.1.100", 0, "moze:/dev/bus/NET/DEVICE?ip=192.168.1.100+port=9100"},
        {"NET,10.0.0.5,6101", 0, "moze:/dev/bus/NET/DEVICE?ip=10.0.0.5+port=6101"},
        {"NET,,9100", 0, "moze:/dev/bus/NET/DEVICE?ip=+port=9100"},
        {"net, 10.0.0.5 , 1 ", 0, "moze:/dev/bus/NET/DEVICE?ip=10.0.0.5+port=1"},
        {"NET,10.0.0.5,65535", 0, "moze:/dev/bus/NET/DEVICE?ip=10.0.0.5+port=65535"},
        {"NET,printer.local", 0, "moze:/dev/bus/NET/DEVICE?ip=printer.local+port=9100"},
        {"net", -301, nullptr},
        {"USB", 0, "moze:/dev/bus/USB/DEVICE"},
        {"USB,USB001", 0, "moze:/dev/bus/USB/DEVICE?portnum=USB001"},
        {"usb,port_#0001.hub_#0002,usb001", 0, "moze:/dev/bus/USB/DEVICE?location=PORT_#0001.HUB_#0002+portnum=USB001"},
        {"USB,usb001,usb002", 0, "moze:/dev/bus/USB/DEVICE?portnum=USB002"},
        {"USB,thing,usb001", 0, "moze:/dev/bus/USB/THING?portnum=USB001"},
        {"USB,a,b,c,usb009", 0, "moze:/dev/bus/USB/C"},
        {"LPT1", 0, "moze:/dev/bus/LPT/LPT1"},
        {",LPT1", 0, "moze:/dev/bus/LPT/LPT1"},
        {"lpt2", 0, "moze:/dev/bus/LPT/lpt2"},
        {"FILE,out.prn", 0, "moze:/dev/bus/FILE/DEVICE?filename=out.prn"},
        {"File,a.prn", 0, "moze:/dev/bus/FILE/DEVICE?filename=a.prn"},
        {"FILENAME,a.prn", 0, "moze:/dev/bus/FILE/DEVICE?filename=a.prn"},
        {"FILE", -301, nullptr},
        {"CO", -301, nullptr},
        {"", -301, nullptr},
        {",", -301, nullptr},
        {"XYZ,1", -4, nullptr},
    };
    for (const SettingCase &c : cases) {
        // The function takes a writable string, so each literal is copied; the + 1 includes its
        // NUL.
        std::vector<char> setting(c.setting, c.setting + std::strlen(c.setting) + 1);
        char buffer[256] = {};
        ASSERT_EQ(moze::setting_to_uri(buffer, 255, setting.data()), c.result) << c.setting;
        if (c.uri) {
            EXPECT_STREQ(buffer, c.uri) << c.setting;
        }
    }
}

// A network port field that is there must be a port; the field is named.
TEST(SettingToUri, NetworkPortFieldMustBeAPort) {
    for (const char *setting :
         {"NET,10.0.0.5,0", "NET,10.0.0.5,65536", "NET,10.0.0.5,99999", "NET,10.0.0.5,-5", "NET,10.0.0.5,abc",
          "NET,10.0.0.5,", "NET,10.0.0.5, ", "NET,10.0.0.5 , ", "NET,10.0.0.5,,7", "NET,10.0.0.5,0x238C",
          "NET,10.0.0.5,010", "NET,10.0.0.5,9100xyz", "NET,10.0.0.5,+9100"}) {
        std::vector<char> copy(setting, setting + std::strlen(setting) + 1);
        char buffer[256] = {};
        // Starts at -1, a value no case expects, so both the 3 and the 0 further down must have
        // been written by the call.
        int field = -1;
        EXPECT_EQ(moze::setting_to_uri(buffer, 255, copy.data(), &field), -301) << setting;
        EXPECT_EQ(field, 3) << setting;
    }
    char good[] = "NET,10.0.0.5,6101";
    char buffer[256] = {};
    int field = -1;
    EXPECT_EQ(moze::setting_to_uri(buffer, 255, good, &field), 0);
    EXPECT_EQ(field, 0);
    char other[] = "COM1";
    // Same result code as a bad port but field 0: the caller can tell a fault in a named field
    // from one in the setting as a whole.
    EXPECT_EQ(moze::setting_to_uri(buffer, 255, other, &field), -301);
    EXPECT_EQ(field, 0);
}

TEST(SettingToUri, BufferTooSmall) {
    char setting[] = "NET,192.168.1.100";
    // Too short for even the fixed start of the URI, since "moze:/dev/bus/NET/DEVICE" alone has 24
    // characters.
    char buffer[16];
    EXPECT_EQ(moze::setting_to_uri(buffer, sizeof buffer, setting), -2);
    // The search is limited to the 16 bytes; strlen could run past the end if the text were not
    // terminated.
    EXPECT_NE(std::memchr(buffer, '\0', sizeof buffer), nullptr);
}

// In flags, 1 strips blanks before a field and 2 those after it: "  a  " becomes "a  " with 1 and
// "  a" with 2. The consumed count is the number of characters used up, separators included.
struct SplitCase {
    const char *text;
    int flags;
    int max;
    int result;
    std::vector<std::string> fields;
    int consumed;
};

// One leading separator is skipped, so ",a,b" has two fields but ",,a" starts with an empty one. A
// trailing separator adds no field. When the fields run out the result is -2, yet those found are
// still delivered: "a,b,c" with room for two consumes 4 characters and stops before the "c".
TEST(SplitFields, Table) {
    const SplitCase cases[] = {
        {"a,b,c", 3, 10, 0, {"a", "b", "c"}, 5},
        {",a,b", 3, 10, 0, {"a", "b"}, 4},
        {",,a", 3, 10, 0, {"", "a"}, 3},
        {"a,,b", 3, 10, 0, {"a", "", "b"}, 4},
        {"a,b,", 3, 10, 0, {"a", "b"}, 4},
        {"  a  ,  b  ", 3, 10, 0, {"a", "b"}, 11},
        {"  a  ,b", 1, 10, 0, {"a  ", "b"}, 7},
        {"  a  ,b", 2, 10, 0, {"  a", "b"}, 7},
        {"a,b,c", 3, 2, -2, {"a", "b"}, 4},
        {"a,b", 3, 2, 0, {"a", "b"}, 3},
        {"a,b", 3, 0, -1, {}, -1},
        {"", 3, 10, 0, {}, 0},
    };
    for (const SplitCase &c : cases) {
        // A writable copy that stays alive until the fields have been compared.
        std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
        char *fields[10] = {};
        int count = -1, consumed = -1;
        ASSERT_EQ(moze::split_fields(text.data(), ',', c.flags, fields, c.max, &count, &consumed), c.result) << c.text;
        // With no room for any field the call is refused outright, and its outputs are not
        // compared.
        if (c.result == -1) continue;
        ASSERT_EQ(count, static_cast<int>(c.fields.size())) << c.text;
        for (int i = 0; i < count; ++i) EXPECT_EQ(fields[i], c.fields[static_cast<std::size_t>(i)]) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
}

// A NUL separator separates nothing: the text is one field, and the
// splitter stops at its end (the vector holds the text and its NUL only).
TEST(SplitFields, NulSeparatorEndsAtTheText) {
    // With room for one field the array is exactly full, which must not count as an overflow; with
    // room for ten the splitter has space to go on and must still stop.
    for (const int max : {1, 10}) {
        std::vector<char> text{'a', ' ', 'b', '\0'};
        char *fields[10] = {};
        int count = -1, consumed = -1;
        EXPECT_EQ(moze::split_fields(text.data(), '\0', 3, fields, max, &count, &consumed), 0);
        ASSERT_EQ(count, 1);
        EXPECT_STREQ(fields[0], "a b");
        // The three characters of the text; the closing NUL is not counted.
        EXPECT_EQ(consumed, 3);
    }
}

}  // namespace
