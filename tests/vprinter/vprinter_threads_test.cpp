// Two threads print 500 labels each on one printer handle: the virtual
// printer, given what reached the wire, prints 1,000 labels and ignores no
// line.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "support/tagged_labels.h"
#include "support/test_printer.h"
#include "vprinter_util.h"

namespace {

// The two threads together send 2 x 500 = 1,000 labels, which is both the count the wait loop
// looks for and the number of files expected at the end.
constexpr int kLabelsPerThread = 500;

TEST(ThreadsOnOneHandle, EveryLabelPrintsAndNoLineIsIgnored) {
    moze::test::TestPrinter wire;
    ASSERT_TRUE(wire.ok());
    Printer *handle = nullptr;
    ASSERT_EQ(PrinterCreator(&handle, "ML-310"), 0);
    ASSERT_EQ(PortOpen(handle, wire.setting().c_str()), 0);
    ASSERT_EQ(KVAD_Setup(handle, 40, 20, 4, 8, 1, 3, 0), 0);
    // Both threads add to this, so it is atomic. A failed label adds 1 to it, and the main thread
    // checks the sum once both are joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 2; ++thread) {
        // The thread number is captured by value because the loop variable changes while the
        // thread runs. The rest is captured by reference and outlives the threads, since they are
        // joined below.
        threads.emplace_back([&, thread] {
            for (int label = 0; label < kLabelsPerThread; ++label)
                failures += moze::test::print_tagged_label(handle, thread, label) != 0;
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(PrinterDestroy(handle), 0);
    const std::string tail = "PRINT 1,1\r\n";
    std::string got;
    // Bytes may still be arriving, so the whole capture is recounted up to 250 times, 20 ms apart,
    // about 5 seconds. A shortfall then shows up in the file count.
    for (int i = 0; i < 250; ++i) {
        got = wire.received();
        std::size_t prints = 0;
        for (std::size_t at = got.find(tail); at != std::string::npos; at = got.find(tail, at + 1)) ++prints;
        if (prints >= 2u * kLabelsPerThread) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    moze::test::TempDir dir;
    moze_vp::VirtualPrinter printer(moze::test::options_in(dir.root()));
    moze::test::send_bytes(printer, got, 1 << 16);
    EXPECT_EQ(printer.files().size(), 2u * kLabelsPerThread);
    for (const std::string &line : printer.log()) EXPECT_EQ(line.find("ignored"), std::string::npos) << line;
}

}  // namespace
