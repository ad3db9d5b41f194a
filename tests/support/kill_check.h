// Kills a port from another thread while a write or read on it waits for a
// far end that has stopped reading or never answers, and measures how long
// the call takes to return after the kill.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mozelabel/mozelabel.h"

namespace moze::test {

// What a far end has to offer the check.
struct KillFarEnd {
    // Waits until the first bytes of a write have arrived (and keeps them
    // counted); false when none came within a few seconds.
    std::function<bool()> wait_first_bytes;
    // Everything the far end has received, once what is in flight has come.
    std::function<std::size_t(std::size_t expected)> received_total;
};

struct KillOutcome {
    int result = -1;
    int count = -1;
    long long ms_after_kill = -1;
};

// A write of a few megabytes with the given write timeouts (the far end
// must stop reading once it has the first bytes): killed once those came.
inline KillOutcome kill_write(moze_io_port *port, const KillFarEnd &far, int write_multiplier, int write_constant);

// A read of 300 bytes under a long read limit, with nothing to read:
// killed once the call has begun (the port's trace shows it).
inline KillOutcome kill_read(moze_io_port *port, const std::string &trace_path, moze_io_timeout timeouts);

// The bound the checks assert on: generous for a loaded machine, far below
// every limit the transfers were given.
constexpr long long kKillBoundMs = 1000;
constexpr int kSettleMs = 150;

using KillClock = std::chrono::steady_clock;

inline long long ms_between(KillClock::time_point a, KillClock::time_point b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

inline std::string trace_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs call on its own thread, kills the port once began() says the call is
// under way, and times the return after the kill.
inline KillOutcome kill_during(moze_io_port *port, const std::function<int(int *)> &call,
                               const std::function<bool()> &began) {
    KillOutcome out;
    std::atomic<bool> returned{false};
    KillClock::time_point returned_at;
    std::thread worker([&] {
        int count = -1;
        out.result = call(&count);
        returned_at = KillClock::now();
        out.count = count;
        returned = true;
    });
    const bool under_way = began();
    EXPECT_TRUE(under_way) << "the transfer never got under way";
    // The transfer has begun; a moment more lets it reach the wait that the
    // far end keeps it in, so that the kill has to end a wait rather than
    // be seen between two requests. The checks hold either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    EXPECT_FALSE(returned.load()) << "the transfer ended before the kill";
    const KillClock::time_point killed_at = KillClock::now();
    EXPECT_EQ(moze_io_kill(port), 0);
    worker.join();
    out.ms_after_kill = ms_between(killed_at, returned_at);
    return out;
}

inline KillOutcome kill_write(moze_io_port *port, const KillFarEnd &far, int write_multiplier, int write_constant) {
    moze_io_timeout t{};
    EXPECT_EQ(moze_io_get_timeout(port, &t), 0);
    t.write_multiplier = write_multiplier;
    t.write_constant = write_constant;
    EXPECT_EQ(moze_io_set_timeout(port, t), 0);
    const std::vector<unsigned char> data(8u << 20, 0x5A);
    KillOutcome out = kill_during(
        port, [&](int *count) { return moze_io_write(port, data.data(), 0, static_cast<int>(data.size()), count); },
        far.wait_first_bytes);
    if (out.count >= 0) {
        EXPECT_EQ(far.received_total(static_cast<std::size_t>(out.count)), static_cast<std::size_t>(out.count));
    }
    return out;
}

inline KillOutcome kill_read(moze_io_port *port, const std::string &trace_path, moze_io_timeout timeouts) {
    EXPECT_EQ(moze_io_set_timeout(port, timeouts), 0);
    EXPECT_EQ(moze_io_set_trace_file(trace_path.c_str()), 0);
    unsigned char room[300];
    KillOutcome out = kill_during(
        port, [&](int *count) { return moze_io_read(port, room, 0, sizeof room, count); },
        [&] {
            for (int i = 0; i < 1000; ++i) {
                if (trace_text(trace_path).find("+moze_io_read") != std::string::npos) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return false;
        });
    EXPECT_EQ(moze_io_set_trace_file(nullptr), 0);
    return out;
}

}  // namespace moze::test
