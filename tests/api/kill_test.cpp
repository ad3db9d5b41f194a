// A kill from another thread ends a transfer that waits for a far end that
// has stopped reading or never answers, on every kind of far end this
// machine has: a FIFO (Windows: a named pipe) behind a device path, a
// serial line (a pty pair; under Wine the COM pair), a loopback TCP
// printer. The call returns within a second, with 0 and the bytes the far
// end really got; the kill stays in force for every later transfer (on the
// network through a close and reopen as well), and a kill before the port
// is open kills nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "mozelabel/mozelabel.h"
#include "support/far_end.h"
#include "support/kill_check.h"
#include "support/serial_pair.h"
#include "support/temp_dir.h"
#include "support/test_printer.h"

namespace {

using moze::test::KillFarEnd;
using moze::test::KillOutcome;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// One kind of far end: how to reach it and what "no limit" means there.
class Far {
public:
    virtual ~Far() = default;
    virtual std::string unavailable() { return ""; }
    virtual std::string setting() = 0;
    virtual KillFarEnd ends() = 0;
    // Write timeouts (multiplier, constant) without any limit, or with the
    // largest one where 0 means "no time" rather than "no limit".
    virtual std::pair<int, int> unlimited_write() = 0;
    virtual moze_io_timeout long_read() = 0;
    // What a kill before the port is open gives (it kills nothing either way).
    virtual int kill_while_closed() { return -309; }
    // Everything the far end has received so far (after the kill's transfer
    // has been counted by ends()).
    virtual std::size_t received_now() = 0;
    // Whether the port can be closed and opened again on this far end
    // within the test (a named pipe's one instance is not free again at once).
    virtual bool reopens() { return false; }
};

class PipeFar : public Far {
public:
    std::string unavailable() override { return far_.ok() ? "" : "no FIFO or pipe could be made"; }
    std::string setting() override { return "moze:/dev/bus/LPT/" + far_.path(); }
    KillFarEnd ends() override {
        return {[this] {
                    // A slow reader takes the first bytes, then stops.
                    far_.start_reading(4096, 10);
                    const bool came = far_.wait_read(1, 5000);
                    far_.stop_reading();
                    return came;
                },
                [this](std::size_t expected) {
                    for (int i = 0; i < 200 && total_ < expected; ++i) {
                        total_ += far_.take().size();
                        if (total_ < expected) pause_ms(10);
                    }
                    pause_ms(50);
                    return total_ += far_.take().size();
                }};
    }
    std::pair<int, int> unlimited_write() override { return {0, 0x7FFFFFFF}; }
    moze_io_timeout long_read() override { return {10, 0, 60000, 0, 60000, 2000}; }
    std::size_t received_now() override {
        pause_ms(100);
        return total_ += far_.take().size();
    }

private:
    moze::test::FarEnd far_;
    std::size_t total_ = 0;
};

class SerialFar : public Far {
public:
    SerialFar() {
        made_ = pair_.make();
        if (made_) pair_.far_drain();
    }
    std::string unavailable() override { return made_ ? "" : pair_.why(); }
    std::string setting() override { return pair_.uri(9600); }
    KillFarEnd ends() override {
        return {[this] {
                    total_ += pair_.far_read(1, 5000).size();
                    return total_ > 0;
                },
                [this](std::size_t) {
                    for (;;) {
                        const std::size_t n = pair_.far_read(1u << 20, 300).size();
                        if (n == 0) return total_;
                        total_ += n;
                    }
                }};
    }
    std::pair<int, int> unlimited_write() override { return {0, 0}; }
    moze_io_timeout long_read() override { return {0, 0, 60000, 0, 60000, 2000}; }
    std::size_t received_now() override { return total_ += pair_.far_read(1u << 20, 300).size(); }

private:
    moze::test::SerialPair pair_;
    bool made_ = false;
    std::size_t total_ = 0;
};

class NetFar : public Far {
public:
    std::string unavailable() override { return printer_.ok() ? "" : "no loopback printer"; }
    std::string setting() override { return printer_.setting(); }
    KillFarEnd ends() override {
        return {[this] {
                    const bool came = printer_.wait_received(1, 5000);
                    printer_.set_reading(false);
                    return came;
                },
                [this](std::size_t expected) {
                    printer_.set_reading(true);
                    printer_.wait_received(expected, 5000);
                    pause_ms(100);
                    return printer_.received().size();
                }};
    }
    std::pair<int, int> unlimited_write() override { return {0, 0}; }
    moze_io_timeout long_read() override { return {60000, 0, 60000, 0, 60000, 2000}; }
    int kill_while_closed() override { return 0; }
    std::size_t received_now() override {
        pause_ms(100);
        return printer_.received().size();
    }
    bool reopens() override { return true; }

private:
    moze::test::TestPrinter printer_;
};

struct Row {
    const char *name;
    std::unique_ptr<Far> (*make)();
};

const Row kRows[] = {
#ifdef _WIN32
    {"named pipe", [] { return std::unique_ptr<Far>(new PipeFar); }},
    {"COM pair", [] { return std::unique_ptr<Far>(new SerialFar); }},
#else
    {"FIFO", [] { return std::unique_ptr<Far>(new PipeFar); }},
    {"pty", [] { return std::unique_ptr<Far>(new SerialFar); }},
#endif
    {"loopback socket", [] { return std::unique_ptr<Far>(new NetFar); }},
};

enum class Transfer { kUnlimitedWrite, kLongWrite, kRead };
const char *name_of(Transfer t) {
    switch (t) {
        case Transfer::kUnlimitedWrite: return "write without limit";
        case Transfer::kLongWrite: return "write with a long limit";
        default: return "read waiting for bytes";
    }
}

TEST(Kill, EndsEveryWaitingTransferAtOnce) {
    moze::test::TempDir dir;
    for (const Row &row : kRows) {
        for (Transfer transfer : {Transfer::kUnlimitedWrite, Transfer::kLongWrite, Transfer::kRead}) {
            SCOPED_TRACE(std::string(row.name) + ", " + name_of(transfer));
            std::unique_ptr<Far> far = row.make();
            const std::string why = far->unavailable();
            if (!why.empty()) {
                std::printf("[ skipped  ] %s: %s\n", row.name, why.c_str());
                break;
            }
            moze_io_port *port = nullptr;
            ASSERT_EQ(moze_io_port_creator(&port, far->setting().c_str()), 0);
            // Nothing runs and nothing is open: the transfer below still moves bytes.
            EXPECT_EQ(moze_io_kill(port), far->kill_while_closed());
            ASSERT_EQ(moze_io_open(port), 0);
            KillOutcome out;
            if (transfer == Transfer::kRead) {
                out = moze::test::kill_read(port, dir.path("trace.txt"), far->long_read());
                EXPECT_EQ(out.count, 0);
            } else {
                const std::pair<int, int> limit =
                    transfer == Transfer::kUnlimitedWrite ? far->unlimited_write() : std::pair<int, int>{0, 60000};
                out = moze::test::kill_write(port, far->ends(), limit.first, limit.second);
                EXPECT_GT(out.count, 0);
            }
            EXPECT_EQ(out.result, 0);
            EXPECT_LT(out.ms_after_kill, moze::test::kKillBoundMs);
            std::printf("[ killed   ] %s, %s: returned %lld ms after the kill, %d bytes\n", row.name, name_of(transfer),
                        out.ms_after_kill, out.count);
            // Killed for good: later transfers move nothing, through a close
            // and reopen too, and nothing more reaches the far end.
            const std::size_t before = far->received_now();
            if (far->reopens()) {
                EXPECT_EQ(moze_io_close(port), 0);
                ASSERT_EQ(moze_io_open(port), 0);
            }
            unsigned char buffer[8] = {};
            int moved = -1;
            EXPECT_EQ(moze_io_write(port, reinterpret_cast<const unsigned char *>("more"), 0, 4, &moved), 0);
            EXPECT_EQ(moved, 0);
            moved = -1;
            EXPECT_EQ(moze_io_read(port, buffer, 0, sizeof buffer, &moved), 0);
            EXPECT_EQ(moved, 0);
            EXPECT_EQ(far->received_now(), before);
            EXPECT_EQ(moze_io_port_destroy(port), 0);
        }
    }
}

}  // namespace
