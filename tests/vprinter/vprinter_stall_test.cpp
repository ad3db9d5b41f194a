// A printer that stops reading in the middle of a job: after -322 the job
// is finished by sending the queue, and the virtual printer, given every
// byte that reached the printer, prints the label once.
#include <thread>

#include "mozelabel/mozelabel.h"
#include "support/test_printer.h"
#include "cli_util.h"

namespace {

TEST(StalledPrinter, SendingTheQueueFinishesTheJobWithOneLabel) {
    moze::test::TestPrinter wire;
    ASSERT_TRUE(wire.ok());
    Printer *handle = nullptr;
    ASSERT_EQ(PrinterCreator(&handle, "ML-310"), 0);
    ASSERT_EQ(PortOpen(handle, wire.setting().c_str()), 0);
    ASSERT_EQ(KVAD_Setup(handle, 100, 100, 4, 8, 1, 3, 0), 0);
    ASSERT_EQ(KVAD_ClearBuffer(handle), 0);
    ASSERT_EQ(KVAD_BarCode(handle, 100, 100, 0, 100, 1, 0, 2, 0, "ONE-LABEL"), 0);

    wire.set_reading(false);
    const std::string filler(8 << 20, 'x');  // more than both socket buffers hold
    EXPECT_EQ(KVAD_Text(handle, 0, 700, 1, 0, 1, 1, filler.c_str()), -322);
    EXPECT_EQ(KVAD_Print(handle, 1, 1), -322);
    int queued = 0;
    ASSERT_EQ(GetPendingBytes(handle, &queued), 0);
    EXPECT_GT(queued, 11);
    wire.set_reading(true);
    int rc = 0;
    for (int attempts = 0; attempts < 20 && (rc = SendPending(handle)) == -322; ++attempts) {
    }
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(GetPendingBytes(handle, &queued), 0);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(PortClose(handle), 0);
    EXPECT_EQ(PrinterDestroy(handle), 0);

    const std::string tail = "PRINT 1,1\r\n";
    for (int i = 0; i < 250; ++i) {
        const std::string got = wire.received();
        if (got.size() >= tail.size() && got.compare(got.size() - tail.size(), tail.size(), tail) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    moze::test::TempDir dir;
    moze_vp::VirtualPrinter printer(moze::test::options_in(dir.root()));
    moze::test::send_bytes(printer, wire.received(), 1 << 16);
    ASSERT_EQ(printer.files().size(), 1u);
    ASSERT_TRUE(moze::test::have_zbarimg());
    EXPECT_EQ(moze::test::zbar_read(printer.files()[0]), std::vector<std::string>{"CODE-128:ONE-LABEL"});
}

// The tool's send to a printer that stops reading says how many bytes went
// out, and that is what the printer got: the piece written in part counts.
TEST(StalledPrinter, SendSaysExactlyHowManyBytesWentOut) {
    ASSERT_FALSE(moze::test::cli().empty());
    moze::test::TestPrinter wire;
    ASSERT_TRUE(wire.ok());
    moze::test::TempDir dir;
    const std::string file = dir.root() + "/big.prn";
    const std::string job(16 << 20, '\n');
    std::FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(job.data(), 1, job.size(), f);
    std::fclose(f);
    wire.set_reading(false);
    const moze::test::Outcome r = moze::test::tool("send --port " + wire.setting() + " '" + file + "'");
    wire.set_reading(true);
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string tail = " of " + std::to_string(job.size()) + " bytes went out, then the write failed: -322";
    const size_t at = r.out.find(tail);
    ASSERT_NE(at, std::string::npos) << r.out;
    const size_t start = r.out.rfind(' ', at - 1) + 1;
    const long long reported = std::stoll(r.out.substr(start, at - start));
    EXPECT_GT(reported, 0);
    ASSERT_TRUE(wire.wait_received(static_cast<std::size_t>(reported), 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(static_cast<long long>(wire.received().size()), reported);
}

}  // namespace
