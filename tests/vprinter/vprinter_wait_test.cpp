// KVAD_WaitPrinted against the virtual printer over loopback TCP: a printer
// that is idle, one that prints for a while and then is idle, one out of
// paper, and one that prints longer than the caller waits.
#include <chrono>
#include <memory>

#include "mozelabel/mozelabel.h"
#include "vprinter_util.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock is not moved by changes to the system time. The cast drops fractions of a
// millisecond, so a lower limit such as 600 is met only when that much time has really passed.
long long ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class WaitPrinted : public ::testing::Test {
protected:
    // A printer answering `status`, whose labels take print_ms each.
    void start(int status, int print_ms) {
        // Tests call this first: until it has run there is no server, and the handle is null.
        moze_vp::Options o = moze::test::options_in(dir_.root());
        o.status = status;
        o.print_ms = print_ms;
        printer_ = std::make_unique<moze_vp::VirtualPrinter>(o);
        server_ = std::make_unique<moze_vp::Server>(*printer_);
        ASSERT_EQ(server_->listen("127.0.0.1", 0), "");
        server_->start();
        ASSERT_EQ(PrinterCreator(&handle_, "ML-310"), 0);
        // Listening on port 0 lets the system choose, so the real number is asked for afterwards
        // and put into the port setting.
        const std::string setting = "NET,127.0.0.1," + std::to_string(server_->port());
        ASSERT_EQ(PortOpen(handle_, setting.c_str()), 0);
    }
    // One small label in the given number of copies, so the printer stays busy for copies x
    // print_ms.
    void print_labels(int copies) {
        ASSERT_EQ(KVAD_Setup(handle_, 20, 10, 4, 8, 1, 3, 0), 0);
        ASSERT_EQ(KVAD_ClearBuffer(handle_), 0);
        ASSERT_EQ(KVAD_Box(handle_, 5, 5, 50, 50, 2), 0);
        ASSERT_EQ(KVAD_Print(handle_, 1, copies), 0);
    }
    // The client lets go first, then the server is stopped and its thread joined, all before the
    // members are destroyed. The null checks cover a test that ended before start was through.
    void TearDown() override {
        if (handle_) {
            PortClose(handle_);
            PrinterDestroy(handle_);
        }
        if (server_) {
            server_->stop();
            server_->join();
        }
    }

    moze::test::TempDir dir_;
    // Members are destroyed in reverse order, so the server goes before the printer it was given
    // by reference.
    std::unique_ptr<moze_vp::VirtualPrinter> printer_;
    std::unique_ptr<moze_vp::Server> server_;
    Printer *handle_ = nullptr;
};

TEST_F(WaitPrinted, AnIdlePrinterAnswersAtOnce) {
    start(0, 0);
    print_labels(1);
    int status = -1;
    const auto begin = Clock::now();
    EXPECT_EQ(KVAD_WaitPrinted(handle_, 5000, &status), 0);
    EXPECT_EQ(status, 0);
    // Far below the 5,000 ms allowed, so the answer came from the printer's state and not from the
    // time running out.
    EXPECT_LT(ms_since(begin), 1000);
    // The status is optional, and a time of 0 still asks once.
    EXPECT_EQ(KVAD_WaitPrinted(handle_, 0, nullptr), 0);
}

TEST_F(WaitPrinted, WaitsWhileTheLabelsPrintThenReportsIdle) {
    start(0, 300);
    // Taken before the job is sent. The two labels cannot have begun earlier, so the lower limit
    // of 600 ms holds however long the sending takes.
    const auto begin = Clock::now();
    print_labels(2);
    int status = -1;
    ASSERT_EQ(KVAD_GetPrinterStatus(handle_, &status), 0);
    EXPECT_EQ(status, MOZE_STATUS_PRINTING);
    EXPECT_EQ(KVAD_WaitPrinted(handle_, 5000, &status), 0);
    EXPECT_EQ(status, 0);
    // Two labels of 300 ms: not before they are through, and soon after.
    const long long took = ms_since(begin);
    EXPECT_GE(took, 600);
    EXPECT_LT(took, 2500);
}

TEST_F(WaitPrinted, AnErrorBitEndsTheWaitWithItsOwnCode) {
    // A label of 20 seconds outlasts the 5 second waits, so the printing bit stays set through the
    // loop below. No label has been sent yet, so the first wait sees the paper bit alone.
    start(MOZE_STATUS_OUT_OF_PAPER, 20000);
    int status = -1;
    EXPECT_EQ(KVAD_WaitPrinted(handle_, 5000, &status), MOZE_ERR_PRINTER_FAULT);
    EXPECT_EQ(status, MOZE_STATUS_OUT_OF_PAPER);

    // While a label still prints the error wins, for every error bit.
    print_labels(1);
    for (const int error : {MOZE_STATUS_HEAD_OPEN, MOZE_STATUS_PAPER_JAM, MOZE_STATUS_OUT_OF_PAPER | MOZE_STATUS_PAUSED,
                            MOZE_STATUS_OUT_OF_RIBBON, MOZE_STATUS_COVER_OPEN, MOZE_STATUS_OTHER_ERROR}) {
        SCOPED_TRACE(error);
        // Replaces the error on the running printer. The printing bit comes from the label in
        // progress, which is why it is added to the expected value.
        printer_->set_status(error);
        const auto begin = Clock::now();
        EXPECT_EQ(KVAD_WaitPrinted(handle_, 5000, &status), MOZE_ERR_PRINTER_FAULT);
        EXPECT_EQ(status, error | MOZE_STATUS_PRINTING);
        EXPECT_LT(ms_since(begin), 1000);
    }
}

TEST_F(WaitPrinted, TimesOutWhilePrintingOrPaused) {
    start(0, 20000);
    print_labels(1);
    int status = -1;
    auto begin = Clock::now();
    EXPECT_EQ(KVAD_WaitPrinted(handle_, 400, &status), MOZE_ERR_WAIT_TIMEOUT);
    EXPECT_EQ(status, MOZE_STATUS_PRINTING);
    long long took = ms_since(begin);
    EXPECT_GE(took, 400);
    EXPECT_LT(took, 1500);

    // Paused is not an error bit: the wait ends by timeout and not as a fault. With a time of 0
    // the status is still asked for once and handed back.
    printer_->set_status(MOZE_STATUS_PAUSED);
    EXPECT_EQ(KVAD_WaitPrinted(handle_, 0, &status), MOZE_ERR_WAIT_TIMEOUT);
    EXPECT_EQ(status, MOZE_STATUS_PAUSED | MOZE_STATUS_PRINTING);
}

TEST_F(WaitPrinted, RefusesWhatItCannotWaitOn) {
    // An arbitrary starting value: the calls below are refused before a status is read, so it must
    // still be 7 after them.
    int status = 7;
    EXPECT_EQ(KVAD_WaitPrinted(nullptr, 100, &status), MOZE_ERR_INVALID_HANDLE);
    EXPECT_EQ(status, 7);
    start(0, 0);
    EXPECT_EQ(KVAD_WaitPrinted(handle_, -1, &status), MOZE_ERR_PARAMETER);
    ASSERT_EQ(PortClose(handle_), 0);
    EXPECT_EQ(KVAD_WaitPrinted(handle_, 100, &status), MOZE_ERR_NOT_OPEN);
    EXPECT_EQ(status, 7);
}

}  // namespace
