// moze_io_setting_reason: the creator's verdict on a setting with the field
// it refused, the same as PortOpen's, or what an accepted setting opens.
#include <gtest/gtest.h>

#include <string>

#include "mozelabel/mozelabel.h"
#include "support/temp_dir.h"

namespace {

// Checks that the explanation given for a port setting agrees with what creating and opening a
// port does with the same setting. Two tables feed each setting to the creator and to reason_for,
// which returns the text and passes the code out through a pointer, since accepted settings get a
// text too. One printer serves all rows of a table, so a row that opens its port has to close it
// before the next. The last test calls the function directly to pin down offsets, short buffers
// and null arguments.
std::string reason_for(const char *setting, int *verdict) {
    char text[512];
    *verdict = moze_io_setting_reason(setting, text, 0, sizeof text);
    return text;
}

// A single verdict column serves three calls, so a row cannot describe a case where they disagree.
struct Case {
    const char *setting;
    int verdict;       // the creator's, PortOpen's and the reason's
    const char *says;  // the start of the reason
};

// Settings the creator refuses: PortOpen refuses them with the same code
// before anything is opened, and the reason names the field.
const Case kRefused[] = {
    {"COM1,9601", MOZE_ERR_BAUD_RATE, "baud rate (field 2) '9601' refused, a baud rate is one of 1200, 2400"},
    {"COM1", MOZE_ERR_IO_SETTING, "baud rate (field 2) missing, a serial setting is COMn,RATE"},
    {"FOO,1", MOZE_ERR_IO_SETTING, "kind (field 1) 'FOO' refused, a setting begins with its kind"},
    {"CO", MOZE_ERR_IO_SETTING, "kind (field 1) 'CO' refused"},
    {"NET,127.0.0.1,99999", MOZE_ERR_IO_SETTING,
     "port (field 3) '99999' refused, a port is a decimal number from 1 to 65535"},
    {"NET,127.0.0.1,", MOZE_ERR_IO_SETTING, "port (field 3) '' refused"},
    {"NET,999.1.1.1", MOZE_ERR_NET_ADDRESS, "ip (field 2) '999.1.1.1' refused, an address is an IPv4 address"},
    {"NET", MOZE_ERR_IO_SETTING, "ip (field 2) missing, a network setting is NET,ADDRESS[,PORT]"},
    {"FILE", MOZE_ERR_IO_SETTING, "file name (field 2) missing, a file setting is FILE,NAME"},
    {"moze:/dev/bus/XX/d", MOZE_ERR_UNSUPPORTED,
     "bus 'XX' refused, a port URI's bus is COM, BSP, NET, USB, LPT or FILE"},
    {"moze:/dev/bus/COM/COM1?baudrate=96", MOZE_ERR_BAUD_RATE, "baudrate '96' refused"},
    {"moze:/dev/bus/COM/COM1", MOZE_ERR_IO_SETTING, "no baudrate option, a serial port needs a baud rate"},
    {"moze:/dev/bus/NET/DEVICE?port=9100", MOZE_ERR_IO_SETTING, "no ip option, a network port needs an address"},
    {"moze:/dev/bus/NET/DEVICE?ip=10.0.0.5+port=0x238C", MOZE_ERR_IO_SETTING, "port '0x238C' refused"},
    {"moze:/dev/bus/FILE/DEVICE?x=1", MOZE_ERR_IO_SETTING, "no filename option, a file port needs a file name"},
};

TEST(SettingReason, RefusalsNameTheFieldAndAgreeWithTheCreatorAndPortOpen) {
    Printer *printer = nullptr;
    ASSERT_EQ(PrinterCreator(&printer, "ML-310"), 0);
    for (const Case &c : kRefused) {
        SCOPED_TRACE(c.setting);
        moze_io_port *port = nullptr;
        EXPECT_EQ(moze_io_port_creator(&port, c.setting), c.verdict);
        // A refused creation leaves the handle as it was, here null, so there is nothing to
        // destroy.
        EXPECT_EQ(port, nullptr);
        EXPECT_EQ(PortOpen(printer, c.setting), c.verdict);
        int verdict = 0;
        const std::string reason = reason_for(c.setting, &verdict);
        EXPECT_EQ(verdict, c.verdict);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The row for "COM1,9601" thus stops at 2400 and leaves the rest of the rate
        // list unchecked.
        EXPECT_EQ(reason.rfind(c.says, 0), 0u) << reason;
    }
    PrinterDestroy(printer);
}

// Settings the creator takes: the reason says what the port opens and which
// field is not read; the ones that can open here do, through PortOpen.
TEST(SettingReason, AcceptedSettingsSayWhatTheyOpen) {
    moze::test::TempDir dir;
    const std::string file = dir.path("out.prn");
    const std::string file_setting = "FILE," + file;
    // The path is appended whole, so an absolute path such as /tmp/out.prn gives
    // "LPT//tmp/out.prn" and the device keeps its leading slash.
    const std::string device_uri = "moze:/dev/bus/LPT/" + file;
    struct Accepted {
        std::string setting;
        const char *says;
        // False where opening would need a network printer or a device; those rows are checked
        // through creation and the reason only.
        bool opens_here;
    } cases[] = {
        {"NET,10.0.0.5,6101", "address 10.0.0.5, port 6101", false},
        {"NET,10.0.0.5,9100,extra",
         "address 10.0.0.5, port 9100; field 4 'extra' is not used, a network setting "
         "reads fields 1 to 3",
         false},
        {"LPT,/dev/usb/lp0", "device path LPT; field 2 '/dev/usb/lp0' is not used, an LPT setting reads field 1 only",
         false},
        {"USB", "the USB printer the device search finds", false},
        {file_setting, nullptr, true},
        {device_uri, nullptr, true},
    };
    const std::string file_says = "file " + file, device_says = "device path " + file;
    // The file rows are filled in by position, so inserting a row before them means changing these
    // indexes. The pointers refer to the two local strings, which must stay unchanged while the
    // loop runs.
    cases[4].says = file_says.c_str();
    cases[5].says = device_says.c_str();
    Printer *printer = nullptr;
    ASSERT_EQ(PrinterCreator(&printer, "ML-310"), 0);
    for (const Accepted &c : cases) {
        SCOPED_TRACE(c.setting);
        int verdict = -1;
        const std::string reason = reason_for(c.setting.c_str(), &verdict);
        EXPECT_EQ(verdict, 0);
        EXPECT_EQ(reason.rfind(c.says, 0), 0u) << reason;
        moze_io_port *port = nullptr;
        // Creation opens nothing, so it is tried for every row, including those that cannot open
        // here.
        ASSERT_EQ(moze_io_port_creator(&port, c.setting.c_str()), 0);
        moze_io_port_destroy(port);
        if (c.opens_here) {
            EXPECT_EQ(PortOpen(printer, c.setting.c_str()), 0);
        }
        // The result is ignored because rows that were not opened have no port to close.
        PortClose(printer);
    }
    PrinterDestroy(printer);
}

TEST(SettingReason, SerialSettingsNameTheSystemsDevice) {
    int verdict = -1;
    const std::string reason = reason_for("COM9,9600", &verdict);
    EXPECT_EQ(verdict, 0);
#ifdef _WIN32
    EXPECT_NE(reason.find("COM9"), std::string::npos) << reason;
#else
    // COM numbers start at 1 and ttyS numbers at 0, so COM9 becomes ttyS8. Only the text is asked
    // for, so the device need not exist.
    EXPECT_EQ(reason, "device /dev/ttyS8 at 9600 baud");
#endif
}

TEST(SettingReason, BufferRules) {
    char text[8] = "unset";
    EXPECT_EQ(moze_io_setting_reason("COM1", nullptr, 0, 8), MOZE_ERR_PARAMETER);
    // The size is that of the whole buffer, counted from its start: offset 8 of 8 leaves no room
    // even for a terminator.
    EXPECT_EQ(moze_io_setting_reason("COM1", text, 8, 8), MOZE_ERR_PARAMETER);
    EXPECT_EQ(moze_io_setting_reason("COM1", text, -1, 8), MOZE_ERR_PARAMETER);
    // Refused arguments must leave the buffer untouched.
    EXPECT_STREQ(text, "unset");
    // Cut to the room, after the offset, and still terminated.
    EXPECT_EQ(moze_io_setting_reason("COM1", text, 2, 8), MOZE_ERR_IO_SETTING);
    // From offset 2 six bytes remain: five characters and the terminator. Cutting the text is not
    // an error, so the call still returns the verdict on the setting.
    EXPECT_STREQ(text + 2, "baud ");
    // A null setting counts as a bad setting, not as a bad parameter, so it gets a reason of its
    // own, cut here to seven characters.
    EXPECT_EQ(moze_io_setting_reason(nullptr, text, 0, 8), MOZE_ERR_IO_SETTING);
    EXPECT_STREQ(text, "no sett");
}

}  // namespace
