// Printing to a network printer through the printer API, against the
// loopback test printer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "mozelabel/mozelabel.h"
#include "support/temp_dir.h"
#include "support/test_printer.h"

namespace {

using moze::test::TestPrinter;

// The label commands through a network port send exactly what they send to
// a file port.
void print_label(Printer *printer) {
    KVAD_Setup(printer, 60, 40, 4, 8, 1, 3, 0);
    KVAD_ClearBuffer(printer);
    KVAD_Text(printer, 20, 20, 3, 0, 1, 1, "Net label");
    KVAD_BarCode(printer, 20, 80, 1, 60, 1, 0, 2, 4, "1234567890");
    KVAD_QrCode(printer, 300, 20, 1, 4, 0, 0, 2, 0, "https://example.invalid/q");
    KVAD_Print(printer, 1, 1);
}

TEST(NetPrinter, LabelMatchesFileCaptureAndSurvivesIdleClose) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    Printer *handle = nullptr;
    ASSERT_EQ(0, PrinterCreator(&handle, "ML-310"));
    ASSERT_EQ(0, PortOpen(handle, printer.setting().c_str()));
    print_label(handle);

    moze::test::TempDir dir;
    const std::string file = dir.path("net_label.prn");
    Printer *capture = nullptr;
    ASSERT_EQ(0, PrinterCreator(&capture, "ML-310"));
    ASSERT_EQ(0, PortOpen(capture, ("FILE," + file).c_str()));
    print_label(capture);
    PortClose(capture);
    PrinterDestroy(capture);
    std::string expected;
    if (FILE *f = std::fopen(file.c_str(), "rb")) {
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) expected.append(chunk, n);
        std::fclose(f);
    }
    std::remove(file.c_str());
    ASSERT_FALSE(expected.empty());
    ASSERT_TRUE(printer.wait_received(expected.size(), 3000));
    EXPECT_EQ(expected, printer.received());

    // The printer drops the idle connection; the next label still arrives whole.
    printer.close_connection();
    printer.clear_received();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    print_label(handle);
    ASSERT_TRUE(printer.wait_received(expected.size(), 3000));
    EXPECT_EQ(expected, printer.received());
    EXPECT_EQ(2, printer.connections());
    EXPECT_EQ(0, PortClose(handle));
    EXPECT_EQ(0, PrinterDestroy(handle));
}

std::size_t count_of(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A printer that stops reading: the command whose send runs out of time
// gives -322 and stays queued, and sending the queue finishes the job with
// every byte once. (Repeating the PRINT instead would print twice.)
TEST(NetPrinter, AStalledSendIsFinishedBySendingTheQueue) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    Printer *handle = nullptr;
    ASSERT_EQ(0, PrinterCreator(&handle, "ML-310"));
    ASSERT_EQ(0, PortOpen(handle, printer.setting().c_str()));
    ASSERT_EQ(0, KVAD_Setup(handle, 60, 40, 4, 8, 1, 3, 0));
    ASSERT_EQ(0, KVAD_ClearBuffer(handle));
    const std::string head = "SIZE 60mm,40mm\r\nSPEED 4\r\nDENSITY 8\r\nGAP 3mm,0mm\r\nCLS\r\n";
    ASSERT_TRUE(printer.wait_received(head.size(), 3000));

    // More than the socket buffers of both ends hold.
    printer.set_reading(false);
    const std::string text(8 << 20, 'x');
    const std::string text_line = "TEXT 20,20,\"3\",0,1,1,\"" + text + "\"\r\n";
    EXPECT_EQ(-322, KVAD_Text(handle, 20, 20, 3, 0, 1, 1, text.c_str()));
    int queued = 0;
    ASSERT_EQ(0, GetPendingBytes(handle, &queued));
    EXPECT_GT(queued, 0);
    EXPECT_LT(queued, static_cast<int>(text_line.size()));

    // The next command goes out behind the queue, and still cannot.
    EXPECT_EQ(-322, KVAD_Print(handle, 1, 1));
    int behind = 0;
    ASSERT_EQ(0, GetPendingBytes(handle, &behind));
    EXPECT_GE(behind, 11);  // at least the PRINT line
    EXPECT_LE(behind, queued + 11);

    // Each send of the queue has the port's write time; a slow machine may
    // need more than one, and each leaves less queued.
    printer.set_reading(true);
    int rc = 0, attempts = 0;
    while ((rc = SendPending(handle)) == -322 && ++attempts < 20) {
        int now = 0;
        ASSERT_EQ(0, GetPendingBytes(handle, &now));
        EXPECT_LT(now, behind);
        behind = now;
    }
    EXPECT_EQ(0, rc);
    ASSERT_EQ(0, GetPendingBytes(handle, &queued));
    EXPECT_EQ(0, queued);
    const std::string job = head + text_line + "PRINT 1,1\r\n";
    ASSERT_TRUE(printer.wait_received(job.size(), 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string wire = printer.received();
    EXPECT_EQ(job.size(), wire.size());
    EXPECT_TRUE(wire == job);
    EXPECT_EQ(1u, count_of(wire, "PRINT 1,1\r\n"));
    EXPECT_EQ(0, SendPending(handle));  // nothing left: no write at all
    EXPECT_EQ(0, PortClose(handle));
    EXPECT_EQ(0, PrinterDestroy(handle));
}

// Raw bytes to a printer that stops reading: the count says exactly how
// many the printer got before the write ran out of time.
TEST(NetPrinter, ACountedWriteTellsWhatWentOut) {
    TestPrinter printer;
    ASSERT_TRUE(printer.ok());
    Printer *handle = nullptr;
    ASSERT_EQ(0, PrinterCreator(&handle, "ML-310"));
    const std::string data(8 << 20, 'x');
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    int written = 77;
    EXPECT_EQ(-6, WriteDataCounted(nullptr, bytes, 1, &written));
    EXPECT_EQ(0, written);
    written = 77;
    EXPECT_EQ(-309, WriteDataCounted(handle, bytes, 1, &written));
    EXPECT_EQ(0, written);
    ASSERT_EQ(0, PortOpen(handle, printer.setting().c_str()));
    ASSERT_EQ(0, WriteDataCounted(handle, bytes, 5, &written));
    EXPECT_EQ(5, written);
    ASSERT_EQ(0, WriteDataCounted(handle, bytes, 5, nullptr));
    ASSERT_TRUE(printer.wait_received(10, 3000));

    printer.set_reading(false);
    EXPECT_EQ(-322, WriteDataCounted(handle, bytes, static_cast<int>(data.size()), &written));
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int>(data.size()));
    printer.set_reading(true);
    ASSERT_TRUE(printer.wait_received(static_cast<std::size_t>(written) + 10, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(static_cast<std::size_t>(written) + 10, printer.received().size());
    EXPECT_EQ(0, PrinterDestroy(handle));
}

struct QueryCase {
    const char *name;
    bool status;           // status request, else serial number
    int delay_ms, gap_ms;  // how slowly the printer answers
    int expected_rc;
};

TEST(NetPrinter, QueriesAnsweredFastAndSlowly) {
    const QueryCase cases[] = {
        {"status at once", true, 0, 0, 0},        {"status after 300 ms", true, 300, 0, 0},
        {"serial at once", false, 0, 0, 0},       {"serial byte by byte", false, 0, 5, 0},
        {"serial too late", false, 600, 0, -332},
    };
    for (const QueryCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestPrinter printer;
        ASSERT_TRUE(printer.ok());
        printer.set_status(0x24);
        printer.set_serial_reply(std::string("#ML310-0042") + '\0');
        printer.set_answer_pacing(c.delay_ms, c.gap_ms);
        Printer *handle = nullptr;
        ASSERT_EQ(0, PrinterCreator(&handle, "ML-310"));
        ASSERT_EQ(0, PortOpen(handle, printer.setting().c_str()));
        if (c.status) {
            int status = -1;
            EXPECT_EQ(c.expected_rc, KVAD_GetPrinterStatus(handle, &status));
            EXPECT_EQ(0x24, status);
            EXPECT_EQ(std::string("\x1b!?\r\n"), printer.received());
        } else {
            char serial[32] = "untouched";
            EXPECT_EQ(c.expected_rc, KVAD_GetSN(handle, serial));
            if (c.expected_rc == 0) {
                EXPECT_STREQ("ML310-0042", serial);
            }
            EXPECT_EQ("ZZZGETSN\r\n", printer.received());
        }
        PortClose(handle);
        PrinterDestroy(handle);
    }
}

}  // namespace
