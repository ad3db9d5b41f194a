// A scripted print spooler for tests where the system has no queue to
// offer: queues with the port names a test chose, failures on demand, and a
// log of every call so that a test can see what was opened, allocated,
// released and closed, and in which order.
#pragma once

#include <string>
#include <vector>

#include "mozex/mozex.h"
#include "support/saved_calls.h"

namespace moze::test {

struct FakeQueue {
    std::string name;  // UTF-8, as the listing gives names on Windows
    std::string port;
    int read_error = 0;             // the read into the allocated block fails with this
    bool size_query_fails = false;  // the size query reports nothing needed
};

class FakeSpooler {
public:
    // Installs itself as the library's spooler; the destructor puts the
    // calls back as they were.
    FakeSpooler();
    ~FakeSpooler();
    FakeSpooler(const FakeSpooler &) = delete;
    FakeSpooler &operator=(const FakeSpooler &) = delete;

    std::vector<FakeQueue> queues;
    int unknown_error = 1801;  // opening a name not in queues
    bool allocation_fails = false;
    int listing_result = 0;
    std::string listing;  // written by the listing, as moze_io_list_usb writes
    int com_rate = 0;     // 0: the rate cannot be read

    // "open(NAME)", "size", "alloc", "read", "release", "close", "list_usb".
    std::vector<std::string> calls;
    // Queues opened and not closed, blocks allocated and not released.
    int open_queues = 0;
    int live_blocks = 0;

private:
    SavedCalls<SpoolerCalls> saved_;
};

}  // namespace moze::test
