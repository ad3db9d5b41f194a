// The shared lock's references: one per port from creation to destruction,
// none kept by a creation that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/io_module.h"
#include "mozelabel/moze_io_port.h"

namespace {

struct Case {
    const char *setting;
    int result;
};

// Counts from zero, so a port left alive earlier in the same process would fail this test at its
// start.
TEST(PortModule, EachPortHoldsOneReference) {
    ASSERT_EQ(moze::io_module_references(), 0);
    ASSERT_FALSE(moze::io_module_has_lock());
    const Case cases[] = {
        {"LPT1", 0},
        {"XYZ,1", -301},
        {"moze:/dev/bus/XYZ/d", -4},
        {"moze:/dev/bus/FILE/DEVICE?other=1", -301},  // the backend refuses the URI
        {"FILE,a.prn", 0},
        {nullptr, -301},
        {"moze:/dev/bus/LPT/x", 0},
    };
    std::vector<moze_io_port *> ports;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(null)");
        moze_io_port *port = nullptr;
        EXPECT_EQ(moze_io_port_creator(&port, c.setting), c.result);
        // Only successful creations are kept, which makes the vector's size the expected count:
        // three after the table.
        if (c.result == 0) ports.push_back(port);
        EXPECT_EQ(moze::io_module_references(), static_cast<int>(ports.size()));
        EXPECT_EQ(moze::io_module_has_lock(), !ports.empty());
    }
    moze_io_port *bare = nullptr;
    ASSERT_EQ(moze_io_port_creator2(&bare, 4), 0);
    EXPECT_EQ(moze::io_module_references(), static_cast<int>(ports.size()) + 1);
    // The failed call gets the same pointer, which is pushed afterwards, so the test relies on a
    // failing creation leaving it alone.
    EXPECT_EQ(moze_io_port_creator2(&bare, 42), -4);
    EXPECT_EQ(moze::io_module_references(), static_cast<int>(ports.size()) + 1);
    ports.push_back(bare);
    // Destroys in reverse order of creation; the lock must last until the final port goes.
    while (!ports.empty()) {
        EXPECT_EQ(moze_io_port_destroy(ports.back()), 0);
        ports.pop_back();
        EXPECT_EQ(moze::io_module_references(), static_cast<int>(ports.size()));
    }
    EXPECT_FALSE(moze::io_module_has_lock());
}

}  // namespace
