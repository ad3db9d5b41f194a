// The printer API as an application uses it: labels captured through the
// FILE port, and queries answered by a far end on a device path.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "mozelabel/mozelabel.h"
#include "support/pty_printer.h"
#include "support/test_printer.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Call this after the port is closed or its printer destroyed, so that buffered output has reached
// the file. A missing file reads as empty and fails the comparison.
std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The steady clock is not moved by changes to the system time. Fractions of a millisecond are cut
// off, so the result can be slightly less than the real time but not more.
long elapsed_ms(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Owns one printer for a scope and destroys it at the end, which also closes a port still open. Do
// not copy a Handle, because both copies would destroy the same printer. After a failed creation
// printer is null and the destructor does nothing.
struct Handle {
    explicit Handle(const char *model) { code = PrinterCreator(&printer, model); }
    ~Handle() {
        if (printer != nullptr) {
            EXPECT_EQ(PrinterDestroy(printer), 0);
        }
    }
    Printer *printer = nullptr;
    int code;
};

// The length is not carried along, so callers pass it separately and raw data may contain zero
// bytes.
const unsigned char *bytes(const char *text) { return reinterpret_cast<const unsigned char *>(text); }

// Model names are matched whole and with their case; "unknown" is a model
// of its own. A refused name leaves no printer, through either creator.
TEST(PrinterApi, CreatorResults) {
    struct Case {
        const char *model;
        int code;
    };
    const Case cases[] = {{"ML-310", 0},  {"unknown", 0}, {"MR-58", 0}, {"ML-200E", 0},
                          {"ml-310", -8}, {"", -8},       {"nope", -8}, {nullptr, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model ? c.model : "(null)");
        // The handle starts as its own address, which is not null. Finding null after a refusal
        // therefore proves that PrinterCreator cleared it.
        Printer *handle = reinterpret_cast<Printer *>(&handle);
        EXPECT_EQ(PrinterCreator(&handle, c.model), c.code);
        if (c.code == 0) {
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(PrinterDestroy(handle), 0);
        } else {
            EXPECT_EQ(handle, nullptr);
        }
        // This creator returns the printer itself, so a failure is just null and the difference
        // between -8 and -1 is lost.
        Printer *s = PrinterCreatorS(c.model);
        EXPECT_EQ(s != nullptr, c.code == 0);
        if (s != nullptr) {
            EXPECT_EQ(PrinterDestroy(s), 0);
        }
    }
    EXPECT_EQ(PrinterCreator(nullptr, "ML-310"), -1);
    EXPECT_EQ(PrinterDestroy(nullptr), -6);
}

TEST(PrinterApi, AWholeLabelReachesTheFileExactly) {
    moze::test::TempDir dir;
    const std::string path = dir.path("label.prn");
    {
        Handle h("ML-310");
        ASSERT_EQ(h.code, 0);
        ASSERT_EQ(PortOpen(h.printer, ("FILE," + path).c_str()), 0);
        EXPECT_EQ(KVAD_Setup(h.printer, 60, 40, 4, 8, 1, 3, 0), 0);
        EXPECT_EQ(KVAD_SetCodePage(h.printer, 936), 0);
        EXPECT_EQ(KVAD_Direction(h.printer, 1), 0);
        EXPECT_EQ(KVAD_ClearBuffer(h.printer), 0);
        // The arguments are translated on their way out: font 3 is sent as a quoted "3", and
        // rotation 1 becomes 90 degrees.
        EXPECT_EQ(KVAD_Text(h.printer, 100, 50, 3, 1, 1, 1, "ABC"), 0);
        EXPECT_EQ(KVAD_Block(h.printer, 10, 100, 400, 80, 2, 0, 1, 1, 4, 1, "wrapped text"), 0);
        // Code type 0 is sent as "128", and the 5 after the height of 50 goes out as 1.
        EXPECT_EQ(KVAD_BarCode(h.printer, 10, 20, 0, 50, 5, 0, 2, 2, "12345"), 0);
        // Level 2 becomes Q, the 1 becomes M2 and the 9 becomes S7. The content already has its
        // quotes, and the line must not gain a second pair.
        EXPECT_EQ(KVAD_QrCode(h.printer, 10, 10, 2, 4, 0, 0, 1, 9, "\"ABC\""), 0);
        // The option text E3 goes out without quotes, unlike the content after it.
        EXPECT_EQ(KVAD_PDF417(h.printer, 10, 10, 400, 200, 0, "E3", "ABC"), 0);
        EXPECT_EQ(KVAD_Print(h.printer, 1, 3), 0);
        EXPECT_EQ(KVAD_FormFeed(h.printer), 0);
        // Raw data gets no line end, so the file stops right after these two bytes.
        EXPECT_EQ(WriteData(h.printer, bytes("\x1b@"), 2), 0);
        EXPECT_EQ(PortClose(h.printer), 0);
    }
    EXPECT_EQ(file_bytes(path),
              "SIZE 60mm,40mm\r\nSPEED 4\r\nDENSITY 8\r\nGAP 3mm,0mm\r\n"
              "CODEPAGE 936\r\n"
              "DIRECTION 1\r\n"
              "CLS\r\n"
              "TEXT 100,50,\"3\",90,1,1,\"ABC\"\r\n"
              "BLOCK 10,100,400,80,\"2\",0,1,1,4,1,\"wrapped text\"\r\n"
              "BARCODE 10,20,\"128\",50,1,0,2,2,\"12345\"\r\n"
              "QRCODE 10,10,Q,4,A,0,M2,S7,\"ABC\"\r\n"
              "PDF417 10,10,400,200,0,E3,\"ABC\"\r\n"
              "PRINT 1,3\r\n"
              "FORMFEED\r\n"
              "\x1b@");
}

TEST(PrinterApi, LongTextsGoOutWhole) {
    moze::test::TempDir dir;
    const std::string path = dir.path("long.prn");
    const std::string text(3000, 'T');
    {
        Handle h("ML-2100");
        ASSERT_EQ(PortOpen(h.printer, ("FILE," + path).c_str()), 0);
        EXPECT_EQ(KVAD_Text(h.printer, 1, 2, 3, 0, 1, 1, text.c_str()), 0);
        // The long text is passed as the option this time, so both the quoted and the unquoted
        // route are shown to carry 3000 characters without cutting.
        EXPECT_EQ(KVAD_PDF417(h.printer, 1, 2, 3, 4, 0, text.c_str(), "x"), 0);
    }
    EXPECT_EQ(file_bytes(path), "TEXT 1,2,\"3\",0,1,1,\"" + text + "\"\r\nPDF417 1,2,3,4,0," + text + ",\"x\"\r\n");
}

TEST(PrinterApi, ReceiptModelOpensButRefusesLabelCommands) {
    moze::test::TempDir dir;
    const std::string path = dir.path("receipt.prn");
    {
        Handle h("MR-58");
        ASSERT_EQ(h.code, 0);
        ASSERT_EQ(PortOpen(h.printer, ("FILE," + path).c_str()), 0);
        // Refused commands must also write nothing. The file is compared with "raw" alone, which
        // WriteData may still send because it does not depend on the model's label commands.
        EXPECT_EQ(KVAD_Feed(h.printer, 65536), -3);
        EXPECT_EQ(KVAD_Text(h.printer, 0, 0, 0, 0, 1, 1, "x"), -3);
        EXPECT_EQ(KVAD_Print(h.printer, 1, 1), -3);
        EXPECT_EQ(WriteData(h.printer, bytes("raw"), 3), 0);
    }
    EXPECT_EQ(file_bytes(path), "raw");
}

TEST(PrinterApi, PortLifecycle) {
    moze::test::TempDir dir;
    const std::string first = dir.path("first.prn");
    // The handle is declared after dir and so is destroyed first, which closes any open file
    // before the directory object goes away.
    Handle h("ML-310");
    EXPECT_EQ(PortClose(h.printer), -309);
    EXPECT_EQ(PortOpen(nullptr, "LPT1"), -6);
    // A kind of port that does not exist: no port afterwards.
    EXPECT_EQ(PortOpen(h.printer, "XYZ,1"), -301);
    EXPECT_EQ(PortClose(h.printer), -309);
    EXPECT_EQ(KVAD_Home(h.printer), -309);

    ASSERT_EQ(PortOpen(h.printer, ("FILE," + first).c_str()), 0);
    EXPECT_EQ(KVAD_Home(h.printer), 0);
    // Opening again drops the open port first, even for a refused setting.
    EXPECT_EQ(PortOpen(h.printer, "XYZ,1"), -301);
    EXPECT_EQ(KVAD_Home(h.printer), -309);
    // The file can be read without a PortClose because the refused PortOpen had already closed the
    // old port.
    EXPECT_EQ(file_bytes(first), "HOME\r\n");

    // A port that cannot be opened stays with the printer, not open.
    const int failed = PortOpen(h.printer, ("FILE," + dir.path("no-such-dir/x.prn")).c_str());
    EXPECT_GT(failed, 0);
    EXPECT_EQ(PortClose(h.printer), -309);
    EXPECT_EQ(WriteData(h.printer, bytes("x"), 1), -309);
    // ... and the printer still takes a new port.
    ASSERT_EQ(PortOpen(h.printer, ("FILE," + first).c_str()), 0);
    EXPECT_EQ(KVAD_Learn(h.printer), 0);
    EXPECT_EQ(PortClose(h.printer), 0);
    EXPECT_EQ(PortClose(h.printer), -309);
    // HOME is gone because the new open truncated the file, leaving just the one command sent
    // since.
    EXPECT_EQ(file_bytes(first), "ZZZLEARN\r\n");
}

TEST(PrinterApi, QueriesOnAPortThatNeverAnswers) {
    // The file port reads nothing back: no status byte is a timeout, not a
    // status of 255 reported as success; the polls' count and timing are
    // the unit tests' affair.
    moze::test::TempDir dir;
    Handle h("ML-310");
    ASSERT_EQ(PortOpen(h.printer, ("FILE," + dir.path("q.prn")).c_str()), 0);
    // The start value 0 would look like a real status. After the timeout it is 255, which a
    // printer can also send, so callers have to go by the return code.
    int status = 0;
    EXPECT_EQ(KVAD_GetPrinterStatus(h.printer, &status), -332);
    EXPECT_EQ(status, 255);
    char serial[32] = "old";
    EXPECT_EQ(KVAD_GetSN(h.printer, serial), -332);
    EXPECT_STREQ(serial, "");
    unsigned char reply[8];
    int got = -1;
    EXPECT_EQ(ReadDataEOF(h.printer, reply, 0, 8, 0x02, 0x03, &got), -332);
    EXPECT_EQ(got, 0);
    PortClose(h.printer);
}

// The same exchanges with two kinds of far end: a printer on the network,
// and (POSIX) a printer on a device path.
void wait_ready(moze::test::TestPrinter &far) { ASSERT_TRUE(far.wait_connections(1, 3000)); }
#ifndef _WIN32
// A device path has no connection to wait for. Both overloads must stand before FarEndPrinter: the
// far ends' types belong to another namespace, so the template would not find an overload declared
// after it.
void wait_ready(moze::test::PtyPrinter &) {}
#endif

template <typename Far>
class FarEndPrinter : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. The wait matters for tests in which
    // the far end sends first, as it needs an accepted connection to send on.
    void SetUp() override {
        ASSERT_TRUE(far.ok());
        ASSERT_EQ(h.code, 0);
        ASSERT_EQ(PortOpen(h.printer, far.setting().c_str()), 0);
        wait_ready(far);
    }
    // far comes before h so that it is destroyed after it, and the printer closes its port while
    // the other end still exists.
    Far far;
    Handle h{"ML-470"};
};

#ifdef _WIN32
using FarEnds = ::testing::Types<moze::test::TestPrinter>;
#else
using FarEnds = ::testing::Types<moze::test::TestPrinter, moze::test::PtyPrinter>;
#endif
TYPED_TEST_SUITE(FarEndPrinter, FarEnds);

TYPED_TEST(FarEndPrinter, StatusByte) {
    // 0x80 has to arrive as 128 and not as a negative number. 0xFF has to succeed with 255, the
    // value that otherwise goes with a timeout.
    for (int answer : {0x04, 0x00, 0x80, 0xFF}) {
        this->far.set_status(static_cast<unsigned char>(answer));
        int status = -1;
        EXPECT_EQ(KVAD_GetPrinterStatus(this->h.printer, &status), 0);
        EXPECT_EQ(status, answer);
    }
    // The four requests pile up because nothing clears the record. Exactly one per query shows
    // that an answered request is not sent again.
    EXPECT_EQ(this->far.received(), std::string("\x1b!?\r\n\x1b!?\r\n\x1b!?\r\n\x1b!?\r\n"));
}

TYPED_TEST(FarEndPrinter, SerialNumber) {
    struct Case {
        const char *name;
        std::string reply;
        int code;
        const char *text;
    };
    // The first byte of a reply is dropped, whether it is 0x01 or '#', and a zero byte ends the
    // number. Without that zero the call times out but still hands over what came, so "#ABCDEF"
    // gives -332 and "ABCDEF". The explicit length 10 is 1 + 8 + 1 and keeps the embedded zero in
    // the string.
    const Case cases[] = {
        {"eight_chars",
         std::string("\x01"
                     "MZ123456\0",
                     10),
         0, "MZ123456"},
        {"only_zero", std::string(1, '\0'), 0, ""},
        {"no_zero", "#ABCDEF", -332, "ABCDEF"},
        {"silent", "", -332, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        this->far.set_serial_reply(c.reply);
        char serial[32];
        // The buffer starts without any terminating zero, so the text comparison passes only if
        // the call writes one, even when nothing was received.
        std::memset(serial, 'x', sizeof serial);
        const auto start = Clock::now();
        EXPECT_EQ(KVAD_GetSN(this->h.printer, serial), c.code);
        if (c.code == -332) {
            // The lower bound shows that the call really waits for a late answer before it gives
            // up, and the upper bound that it does not hang.
            EXPECT_GE(elapsed_ms(start), 220);
            EXPECT_LT(elapsed_ms(start), 3000);
        }
        EXPECT_STREQ(serial, c.text);
    }
}

TYPED_TEST(FarEndPrinter, FramedReplyThroughReadDataEOF) {
    unsigned char buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    int got = -1;
    ASSERT_TRUE(this->far.send("\x41\x02\x31\x32\x03\x34"));
    // The 0x41 before the start byte is skipped and the start byte is not stored, but the end byte
    // is. That makes three bytes: 0x31, 0x32 and 0x03.
    EXPECT_EQ(ReadDataEOF(this->h.printer, buffer, 0, 16, 0x02, 0x03, &got), 0);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(std::memcmp(buffer, "\x31\x32\x03", 3), 0);
    EXPECT_EQ(buffer[3], 0xEE);
    // The 0x34 after the end byte was dropped; a reply longer than the room
    // leaves 6 bytes from the fifth byte of the buffer on.
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_TRUE(this->far.send("0123456789\x03"));
    // The 10 is the size of the buffer from its beginning, not the number of bytes to read, so
    // offset 4 leaves room for 10 - 4 = 6. A start byte of 0 means that storing begins with the
    // first byte received.
    EXPECT_EQ(ReadDataEOF(this->h.printer, buffer, 4, 10, 0, 0x03, &got), -332);
    EXPECT_EQ(got, 6);
    EXPECT_EQ(std::memcmp(buffer + 4, "012345", 6), 0);
    EXPECT_EQ(buffer[3], 0xEE);
    EXPECT_EQ(buffer[10], 0xEE);
}

TYPED_TEST(FarEndPrinter, CommandsAndRawBytes) {
    int written_back = -1;
    // With no room for a reply nothing is read, and the count keeps its -1.
    EXPECT_EQ(DirectIO(this->h.printer, bytes("RAW"), 3, nullptr, 0, &written_back), 0);
    EXPECT_EQ(written_back, -1);
    // The 0 before the last two numbers selects BLINE, where the 1 in the whole-label test
    // selected GAP. SIZE follows RAW directly because DirectIO adds no line end.
    EXPECT_EQ(KVAD_Setup(this->h.printer, 100, 150, 2, 10, 0, 2, 1), 0);
    EXPECT_EQ(KVAD_Print(this->h.printer, 1, 1), 0);
    const std::string expected = "RAWSIZE 100mm,150mm\r\nSPEED 2\r\nDENSITY 10\r\nBLINE 2mm,1mm\r\nPRINT 1,1\r\n";
    // Bytes reach the far end some time after the calls return, so the test waits for the full
    // length before it compares.
    ASSERT_TRUE(this->far.wait_received(expected.size(), 3000));
    EXPECT_EQ(this->far.received(), expected);
    ASSERT_TRUE(this->far.send("PONG"));
    unsigned char in[4] = {};
    int got = 0;
    EXPECT_EQ(ReadData(this->h.printer, in, 4, &got), 0);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::memcmp(in, "PONG", 4), 0);
}

}  // namespace
