#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <random>

#include "io/live_handles.h"

namespace {

using moze::HandleKind;

// Addresses 16 bytes apart, as records are, so that many share a home
// slot's neighbourhood and removals have runs to shift back.
const void *address(int n) { return reinterpret_cast<const void *>(std::uintptr_t{0x100000} + 16u * n); }

// A few thousand adds, removals and ownership changes in random order
// against a plain map: every handle the map holds is found with its kind and
// ownership, and no other is, after every step that could break a run.
TEST(LiveHandles, AgreeWithAPlainMapThroughGrowthAndRemovals) {
    std::lock_guard<std::mutex> guard(moze::library_lock());
    std::map<const void *, std::pair<HandleKind, bool>> expected;
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        const void *handle = address(static_cast<int>(random() % 600));
        switch (random() % 4) {
            case 0:
            case 1: {
                const HandleKind kind = random() % 2 ? HandleKind::printer : HandleKind::port;
                ASSERT_TRUE(moze::add_live_handle(handle, kind));
                expected[handle] = {kind, false};
                break;
            }
            case 2:
                moze::remove_live_handle(handle);
                expected.erase(handle);
                break;
            default:
                moze::set_handle_owned(handle, true);
                if (auto found = expected.find(handle); found != expected.end()) found->second.second = true;
                break;
        }
        if (step % 97 != 0) continue;
        for (int n = 0; n < 600; ++n) {
            const auto found = expected.find(address(n));
            const bool live = found != expected.end();
            SCOPED_TRACE(n);
            EXPECT_EQ(moze::is_live_handle(address(n), HandleKind::printer),
                      live && found->second.first == HandleKind::printer);
            EXPECT_EQ(moze::is_live_handle(address(n), HandleKind::port),
                      live && found->second.first == HandleKind::port);
            EXPECT_EQ(moze::is_owned_handle(address(n)), live && found->second.second);
        }
    }
    for (const auto &entry : expected) moze::remove_live_handle(entry.first);
    for (int n = 0; n < 600; ++n) {
        EXPECT_FALSE(moze::is_live_handle(address(n), HandleKind::printer));
        EXPECT_FALSE(moze::is_live_handle(address(n), HandleKind::port));
    }
    EXPECT_FALSE(moze::is_live_handle(nullptr, HandleKind::printer));
}

}  // namespace
