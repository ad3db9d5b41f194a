// Reading a queue's port from the spooler and running the USB listing:
// every path releases what it obtained, in the right order, and the port
// name survives the listing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/spooler_queue.h"
#include "support/fake_spooler.h"

namespace {

using moze::test::FakeQueue;
using moze::test::FakeSpooler;
using Calls = std::vector<std::string>;

// One row sets up the fake spooler and then gives what read_queue must return, leave in port and
// have called, in order.
struct ReadCase {
    const char *what;
    const char *name;
    FakeQueue queue;
    bool allocation_fails;
    int listing_result;
    int result;
    const char *port;  // expected port text
    Calls calls;
};

TEST(ReadQueue, ReleasesOnEveryPath) {
    // The queue is closed only after the block read into has been released, and the USB listing
    // starts only once the queue is closed.
    const Calls full = {"open(Q)", "size", "alloc", "read", "release", "close", "list_usb"};
    // A failed allocation skips the release, as nothing was obtained, but still closes the queue.
    // The failed size query does not end the path: alloc and read still follow, and 122 comes back
    // after the cleanup. A failed listing returns its own code and leaves the port name in place.
    const ReadCase cases[] = {
        {"read", "Q", {"Q", "COM3:"}, false, 0, 0, "COM3:", full},
        {"unknown name", "Other", {"Q", "COM3:"}, false, 0, 1801, "", {"open(Other)"}},
        {"no memory", "Q", {"Q", "COM3:"}, true, 0, -2, "", {"open(Q)", "size", "alloc", "close"}},
        {"read fails",
         "Q",
         {"Q", "COM3:", 5},
         false,
         0,
         5,
         "",
         {"open(Q)", "size", "alloc", "read", "release", "close"}},
        {"size query fails",
         "Q",
         {"Q", "COM3:", 0, true},
         false,
         0,
         122,
         "",
         {"open(Q)", "size", "alloc", "read", "release", "close"}},
        {"listing fails", "Q", {"Q", "USB001"}, false, -2, -2, "USB001", full},
        {"listing system error", "Q", {"Q", "USB001"}, false, 13, 13, "USB001", full},
    };
    for (const ReadCase &c : cases) {
        FakeSpooler spooler;
        spooler.queues = {c.queue};
        spooler.allocation_fails = c.allocation_fails;
        spooler.listing_result = c.listing_result;
        spooler.listing = "PORT_#0001.HUB_#0002\n";
        char port[moze::kSpoolerTextSize];
        char listing[moze::kSpoolerTextSize];
        // The fill leaves no terminator in either buffer, so comparing port with "" passes only if
        // read_queue ended the string itself, on failures too.
        std::memset(port, 'x', sizeof port);
        std::memset(listing, 'x', sizeof listing);
        EXPECT_EQ(moze::read_queue(c.name, port, listing), c.result) << c.what;
        EXPECT_STREQ(port, c.port) << c.what;
        EXPECT_EQ(spooler.calls, c.calls) << c.what;
        EXPECT_EQ(spooler.open_queues, 0) << c.what;
        EXPECT_EQ(spooler.live_blocks, 0) << c.what;
        // The listing text is checked only on success; what a failed call leaves in that buffer is
        // not settled here.
        if (c.result == 0) {
            EXPECT_STREQ(listing, "PORT_#0001.HUB_#0002\n") << c.what;
        }
    }
}

TEST(ReadQueue, LongPortNameIsCut) {
    FakeSpooler spooler;
    const std::string long_name(400, 'P');
    spooler.queues = {{"Q", long_name}};
    char port[moze::kSpoolerTextSize];
    char listing[moze::kSpoolerTextSize];
    ASSERT_EQ(moze::read_queue("Q", port, listing), 0);
    // Cutting is no error: the call returns 0 and keeps the first kSpoolerTextSize - 1 characters,
    // the last byte being the terminator.
    EXPECT_EQ(std::string(port), long_name.substr(0, moze::kSpoolerTextSize - 1));
}

struct SettingCase {
    const char *port;
    const char *listing;
    int com_rate;
    int result;
    const char *setting;
};

// The port name and the listing both reach the mapping.
TEST(QueueSetting, PortAndListing) {
    // Of two listed locations the first is taken. An empty listing leaves plain "USB", a rate of 0
    // becomes 9600, and a port of no known kind gives -301.
    const SettingCase cases[] = {
        {"USB001", "PORT_#0001.HUB_#0002\nPORT_#0002.HUB_#0002\n", 0, 0, "USB,PORT_#0001.HUB_#0002"},
        {"USB001", "", 0, 0, "USB"},
        {"COM2:", "", 38400, 0, "COM2,38400"},
        {"COM2:", "", 0, 0, "COM2,9600"},
        {"IP_10.0.0.5", "", 0, 0, "NET,10.0.0.5"},
        {"XPSPort:", "", 0, -301, ""},
    };
    for (const SettingCase &c : cases) {
        FakeSpooler spooler;
        spooler.queues = {{"Label", c.port}};
        spooler.listing = c.listing;
        spooler.com_rate = c.com_rate;
        // Zeroed, so the empty text expected with -301 also holds if queue_setting writes nothing.
        char setting[300] = {};
        EXPECT_EQ(moze::queue_setting("Label", setting, sizeof setting), c.result) << c.port;
        EXPECT_STREQ(setting, c.setting) << c.port;
    }
}

#ifdef _WIN32
// Wine's spooler has no queues: an unknown name fails in the real
// OpenPrinterA with the spooler's own code.
TEST(SystemSpooler, UnknownQueue) {
    char port[moze::kSpoolerTextSize];
    char listing[moze::kSpoolerTextSize];
    EXPECT_EQ(moze::read_queue("No Such Label Printer", port, listing), 1801);
    EXPECT_STREQ(port, "");
    void *queue = nullptr;
    // An empty name gets 87, not the 1801 of a name that is merely unknown.
    EXPECT_EQ(moze::spooler_calls().open("", &queue), 87);
    int count = 0;
    // Having no queues counts as success: the result is 0 and the callback has not run.
    EXPECT_EQ(moze::list_queues(
                  [](const char *, void *context) {
                      ++*static_cast<int *>(context);
                      return true;
                  },
                  &count),
              0);
    EXPECT_EQ(count, 0);
}
#endif

}  // namespace
