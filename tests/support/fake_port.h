// A port object whose operation slots record what is written and answer
// reads from a script, for checking the exact bytes a command sends.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "mozelabel/moze_io_port.h"

namespace moze::test {

struct FakePort {
    FakePort();
    FakePort(const FakePort &) = delete;
    FakePort &operator=(const FakePort &) = delete;

    // The port object: signature 60, slots pointing at the recorders below.
    moze_io_port *port() { return &slot.port; }

    // Every write call's bytes, whole, and the bytes reported as sent.
    std::vector<std::string> writes;
    std::string wire;

    // Codes for the next writes (0 when empty), and how many bytes a failing
    // write reports as sent (0 by default).
    std::deque<int> write_results;
    std::deque<int> write_sent_on_failure;

    // read: bytes served from read_data, then read_result.
    std::string read_data;
    int read_result = 0;
    std::vector<int> read_counts;  // count asked for by each read

    // readexist: one chunk per call (nothing once they run out), and codes
    // for the calls (0 once they run out).
    std::deque<std::string> readexist_chunks;
    std::deque<int> readexist_results;
    int readexist_calls = 0;

    int open_calls = 0;
    int close_calls = 0;

    // All bytes of all write calls, failed ones included.
    std::string all_attempts() const;

    // The port leads, so a slot's port pointer leads back to its owner.
    struct Slot {
        moze_io_port port;
        FakePort *owner;
    };
    Slot slot;
};

}  // namespace moze::test
