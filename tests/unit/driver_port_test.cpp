// DriverPortOpen through a scripted spooler: which port the printer ends up
// with, what the spooler was asked and what was released, on every path.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "support/fake_spooler.h"
#include "support/temp_dir.h"

namespace {

using moze::test::FakeQueue;
using moze::test::FakeSpooler;
using Calls = std::vector<std::string>;

// A file that was never created reads as "", the same as an empty one, so a check against ""
// proves only that no bytes arrived. Binary mode keeps the label's CR LF pairs intact on Windows.
std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// kNone covers two outcomes, told apart by valid_handle: with a real handle the printer is left
// with no port and writes give -309; with a null handle the call had no printer to change, so the
// old port still takes the data.
enum class Port { kOld, kNew, kNone };

struct DriverCase {
    const char *what;
    const char *name;
    const char *queue_port;  // "%NEW%" stands for the new capture file
    bool valid_handle;
    bool allocation_fails;
    // Doubles as the expected result: the row that sets 5 here also expects DriverPortOpen to
    // return 5.
    int read_error;
    int listing_result;
    int result;
    Port port_after;  // where a write goes afterwards
    bool queue_used;  // the spooler opened and released the queue
};

TEST(DriverPortOpen, Paths) {
    // Rows with two faults pin the order of the checks. With a null handle, an unknown queue still
    // gives 1801 and a failing listing still gives -2; -6 appears only once both have passed, and
    // it comes ahead of the -301 for a port of no kind.
    const DriverCase cases[] = {
        {"opens the queue's port", "Q", "FILE,%NEW%", true, false, 0, 0, 0, Port::kNew, true},
        {"unknown queue", "Other", "FILE,%NEW%", true, false, 0, 0, 1801, Port::kOld, false},
        {"no memory", "Q", "FILE,%NEW%", true, true, 0, 0, -2, Port::kOld, true},
        {"information unreadable", "Q", "FILE,%NEW%", true, false, 5, 0, 5, Port::kOld, true},
        {"listing fails", "Q", "FILE,%NEW%", true, false, 0, -2, -2, Port::kOld, true},
        {"invalid handle", "Q", "FILE,%NEW%", false, false, 0, 0, -6, Port::kNone, true},
        {"invalid handle, unknown queue", "Other", "FILE,%NEW%", false, false, 0, 0, 1801, Port::kNone, false},
        {"invalid handle, listing fails", "Q", "FILE,%NEW%", false, false, 0, -2, -2, Port::kNone, true},
        {"port of no kind", "Q", "XPSPort:", true, false, 0, 0, -301, Port::kNone, true},
        {"port of no kind, invalid handle", "Q", "XPSPort:", false, false, 0, 0, -6, Port::kNone, true},
        {"null name", nullptr, "FILE,%NEW%", true, false, 0, 0, -1, Port::kOld, false},
    };
    const unsigned char label[] = "SIZE 40 mm,30 mm\r\nCLS\r\nPRINT 1\r\n";
    // Drops the terminating NUL: the array holds 33 bytes, the label 32. Counting the NUL would
    // send it to the printer as well.
    const int label_length = static_cast<int>(sizeof label - 1);
    for (const DriverCase &c : cases) {
        moze::test::TempDir dir;
        const std::string old_file = dir.path("old.prn");
        const std::string new_file = dir.path("new.prn");
        std::string queue_port = c.queue_port;
        // "FILE,%NEW%" has the marker at index 5, and its 5 characters give way to the path.
        // "XPSPort:" has none, and replace() at npos would throw, hence the test.
        if (queue_port.find("%NEW%") != std::string::npos) queue_port.replace(queue_port.find("%NEW%"), 5, new_file);

        Printer *printer = nullptr;
        ASSERT_EQ(PrinterCreator(&printer, "ML-460"), 0);
        // Opened for every row, null-handle ones included, so that the later write shows whether
        // the call kept, replaced or dropped this port.
        ASSERT_EQ(PortOpen(printer, ("FILE," + old_file).c_str()), 0);
        {
            FakeSpooler spooler;
            spooler.queues = {FakeQueue{"Q", queue_port, c.read_error}};
            spooler.allocation_fails = c.allocation_fails;
            spooler.listing_result = c.listing_result;
            EXPECT_EQ(DriverPortOpen(c.valid_handle ? printer : nullptr, c.name), c.result) << c.what;
            // Both counts must return to zero on failing paths too, where an early return could
            // skip the release.
            EXPECT_EQ(spooler.open_queues, 0) << c.what;
            EXPECT_EQ(spooler.live_blocks, 0) << c.what;
            const bool opened = !spooler.calls.empty() && spooler.calls[0] == "open(Q)";
            EXPECT_EQ(opened, c.queue_used) << c.what;
            if (opened) {
                // Released before the listing runs; nothing after it.
                const char *last = c.allocation_fails || c.read_error ? "close" : "list_usb";
                EXPECT_EQ(spooler.calls.back(), last) << c.what;
            }
        }
        // Not asserted here because the expected value depends on the row; the close below must
        // agree with it, giving -309 when no port was open to write to.
        const int written = WriteData(printer, label, label_length);
        EXPECT_EQ(PortClose(printer), written == 0 ? 0 : -309) << c.what;
        EXPECT_EQ(PrinterDestroy(printer), 0);
        const std::string sent(reinterpret_cast<const char *>(label), label_length);
        switch (c.port_after) {
            case Port::kOld:
                EXPECT_EQ(written, 0) << c.what;
                EXPECT_EQ(contents(old_file), sent) << c.what;
                break;
            case Port::kNew:
                EXPECT_EQ(written, 0) << c.what;
                EXPECT_EQ(contents(old_file), "") << c.what;
                EXPECT_EQ(contents(new_file), sent) << c.what;
                break;
            case Port::kNone:
                // The "port of no kind" row: the call fails with -301, yet the old port is already
                // given up, so the write finds none.
                if (c.valid_handle) {
                    EXPECT_EQ(written, -309) << c.what;
                } else {
                    // The call never reached the printer: its port is untouched.
                    EXPECT_EQ(written, 0) << c.what;
                    EXPECT_EQ(contents(old_file), sent) << c.what;
                }
                break;
        }
    }
}

// A queue whose port cannot be opened: PortOpen's code, the port kept, not open.
TEST(DriverPortOpen, PortDoesNotOpen) {
    moze::test::TempDir dir;
    FakeSpooler spooler;
    // Nothing creates the "missing" directory, so the device path below it cannot exist.
    spooler.queues = {FakeQueue{"Q", "moze:/dev/bus/LPT/" + dir.path("missing/device")}};
    Printer *printer = nullptr;
    ASSERT_EQ(PrinterCreator(&printer, "ML-460"), 0);
    const int result = DriverPortOpen(printer, "Q");
    EXPECT_GT(result, 0);  // the system's code for a path that does not exist
    const unsigned char byte = 'x';
    EXPECT_EQ(WriteData(printer, &byte, 1), -309);
    EXPECT_EQ(PrinterDestroy(printer), 0);
}

#ifdef _WIN32
// Through the real spooler, which under Wine has no queues.
TEST(DriverPortOpen, UnknownQueueInTheRealSpooler) {
    moze::test::TempDir dir;
    const std::string file = dir.path("kept.prn");
    Printer *printer = nullptr;
    ASSERT_EQ(PrinterCreator(&printer, "ML-460"), 0);
    // This port has to survive both failed calls below; the five bytes written afterwards prove it
    // by arriving in the file.
    ASSERT_EQ(PortOpen(printer, ("FILE," + file).c_str()), 0);
    EXPECT_EQ(DriverPortOpen(printer, "No Such Label Printer"), 1801);
    EXPECT_EQ(DriverPortOpen(nullptr, "No Such Label Printer"), 1801);
    const unsigned char bytes[] = "CLS\r\n";
    EXPECT_EQ(WriteData(printer, bytes, 5), 0);
    EXPECT_EQ(PortClose(printer), 0);
    EXPECT_EQ(PrinterDestroy(printer), 0);
    EXPECT_EQ(contents(file), "CLS\r\n");
}
#endif

}  // namespace
