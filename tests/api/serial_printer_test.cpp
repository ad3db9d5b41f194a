// A printer on a serial line through the printer API: PortOpen with a
// setting ("COM1,9600" under Wine, the pty's URI natively), label commands,
// raw bytes and the status query against a real far end.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "support/serial_pair.h"

namespace {

using moze::test::SerialPair;

std::vector<unsigned char> bytes(const std::string &text) { return {text.begin(), text.end()}; }

class SerialPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pair_.make()) {
            GTEST_SKIP() << pair_.why();
        }
        ASSERT_EQ(PrinterCreator(&printer_, "ML-200"), 0);
    }
    void TearDown() override {
        if (printer_) {
            EXPECT_EQ(PrinterDestroy(printer_), 0);
        }
    }
    // Under Wine the near port is a real COM port name, so the plain
    // setting is used; natively the pty is named by its path in a URI.
    std::string setting(int rate) const {
#ifdef _WIN32
        return pair_.setting(rate);
#else
        return pair_.uri(rate);
#endif
    }
    SerialPair pair_;
    Printer *printer_ = nullptr;
};

TEST_F(SerialPrinter, LabelCommandsReachTheLine) {
#ifdef _WIN32
    ASSERT_EQ(setting(9600), "COM1,9600");
#endif
    ASSERT_EQ(PortOpen(printer_, setting(9600).c_str()), 0);
    ASSERT_EQ(KVAD_ClearBuffer(printer_), 0);
    EXPECT_EQ(pair_.far_read(5, 2000), bytes("CLS\r\n"));
    ASSERT_EQ(KVAD_Print(printer_, 1, 2), 0);
    EXPECT_EQ(pair_.far_read(11, 2000), bytes("PRINT 1,2\r\n"));

    const unsigned char raw[] = {0x1B, 0x00, 0x11, 0x13, '\r', '\n', 0xFF};
    ASSERT_EQ(WriteData(printer_, raw, sizeof raw), 0);
    EXPECT_EQ(pair_.far_read(sizeof raw, 2000), std::vector<unsigned char>(raw, raw + sizeof raw));
    EXPECT_EQ(PortClose(printer_), 0);
    EXPECT_EQ(WriteData(printer_, raw, sizeof raw), -309);
}

TEST_F(SerialPrinter, StatusByteComesBack) {
    ASSERT_EQ(PortOpen(printer_, setting(115200).c_str()), 0);
    std::vector<unsigned char> request;
    std::thread far_end([&] {
        request = pair_.far_read(5, 3000);
        const unsigned char reply = 0x04;
        pair_.far_write(&reply, 1);
    });
    int status = -1;
    const int rc = KVAD_GetPrinterStatus(printer_, &status);
    far_end.join();
    EXPECT_EQ(request, (std::vector<unsigned char>{0x1B, 0x21, 0x3F, 0x0D, 0x0A}));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(status, 4);
}

TEST_F(SerialPrinter, RefusedSettingsLeaveNoPort) {
    EXPECT_EQ(PortOpen(printer_, "COM1,09600"), -351);
    EXPECT_EQ(PortClose(printer_), -309);
    EXPECT_EQ(PortOpen(printer_, "COM1"), -301);
    EXPECT_EQ(PortClose(printer_), -309);
    // The port of a failed open can be opened again by a second PortOpen.
    ASSERT_EQ(PortOpen(printer_, setting(9600).c_str()), 0);
    EXPECT_EQ(PortOpen(printer_, setting(9600).c_str()), 0);
}

}  // namespace
