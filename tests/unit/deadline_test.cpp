// The deadline behind every budgeted transfer, on fixed ticks.
#include <gtest/gtest.h>

#include "io/deadline.h"

namespace {

struct TickCase {
    std::uint32_t budget;
    std::uint32_t start;
    std::uint32_t now;
    std::uint32_t elapsed;
    std::uint32_t remaining;
    bool expired;
};

TEST(Deadline, OnFixedTicks) {
    const TickCase cases[] = {
        {100, 1000, 1000, 0, 100, false},
        {100, 1000, 1060, 60, 40, false},
        {100, 1000, 1100, 100, 0, false},  // used up, but not passed
        {100, 1000, 1101, 101, 0, true},
        {0, 5, 5, 0, 0, false},
        {0, 5, 6, 1, 0, true},
        // Across the wrap of the 32-bit tick counter.
        {100, 0xFFFFFFF0u, 0x00000010u, 0x20, 68, false},
        {10, 0xFFFFFFFBu, 0x00000010u, 0x15, 0, true},
        {0x7FFFFFFFu, 0, 0x7FFFFFFFu, 0x7FFFFFFFu, 0, false},
    };
    for (const TickCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.budget << " from " << c.start << " at " << c.now);
        const moze::Deadline d(c.budget, c.start);
        EXPECT_EQ(d.elapsed_ms(c.now), c.elapsed);
        EXPECT_EQ(d.remaining_ms(c.now), c.remaining);
        EXPECT_EQ(d.expired(c.now), c.expired);
    }
}

struct BudgetCase {
    int count;
    int per_unit;
    int constant;
    std::uint32_t budget;
};

TEST(Deadline, TransferBudgets) {
    const BudgetCase cases[] = {
        {4096, 10, 2000, 42960},    // a full chunk with the device defaults
        {10000, 10, 2000, 102000},  // a whole 10,000-byte write
        {1808, 10, 2000, 20080},
        {4, 5, 2000, 2020},  // a 4-byte read
        {0, 10, 2000, 2000},
        {100, 0, 0, 0},
        {-5, 10, 300, 300},  // negative parts count as 0
        {100, -10, 300, 300},
        {100, 10, -300, 1000},
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, moze::kLongestBudget},  // capped, no overflow
        {300000, 10000, 0, moze::kLongestBudget},
    };
    for (const BudgetCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.per_unit << " + " << c.constant);
        EXPECT_EQ(moze::transfer_budget(c.count, c.per_unit, c.constant), c.budget);
    }
}

// The network's budgets keep their signs: a negative sum means no time left.
TEST(Deadline, SignedTransferBudgets) {
    const struct {
        int count, per_unit, constant, budget;
    } cases[] = {
        {4096, 10, 2000, 42960},
        {1, -250, 100, -150},  // time already used up
        {-5, 10, 300, 250},
        {0, 0, 0, 0},  // no limit
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
        {0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.per_unit << " + " << c.constant);
        EXPECT_EQ(moze::signed_transfer_budget(c.count, c.per_unit, c.constant), c.budget);
    }
}

// As deadlines: a sum of 0 never passes and waits without limit; a
// negative one is used up at once; a positive one is an ordinary budget.
TEST(Deadline, SignedDeadlinesAndNoLimit) {
    const std::uint32_t start = 0xFFFFFF00u;  // the wrap of the tick counter lies ahead
    const moze::Deadline none = moze::signed_deadline(0, 0, 0, start);
    EXPECT_FALSE(none.limited());
    for (const std::uint32_t now : {start, start + 1000u, start + 0x80000000u}) {
        EXPECT_FALSE(none.expired(now));
        EXPECT_EQ(none.remaining_ms(now), moze::Deadline::kNoLimit);
        EXPECT_EQ(none.wait_ms(now), -1);
    }
    const moze::Deadline used_up = moze::signed_deadline(1, -250, 100, start);
    EXPECT_TRUE(used_up.limited());
    EXPECT_EQ(used_up.remaining_ms(start), 0u);
    EXPECT_EQ(used_up.wait_ms(start), 0);
    const moze::Deadline budget = moze::signed_deadline(10, 10, 200, start);
    EXPECT_EQ(budget.wait_ms(start + 100), 200);
    EXPECT_EQ(budget.wait_ms(start + 300), 0);
    EXPECT_FALSE(budget.expired(start + 300));
    EXPECT_TRUE(budget.expired(start + 301));
    const moze::Deadline longest(moze::kLongestBudget, start);
    EXPECT_EQ(longest.wait_ms(start), 0x7FFFFFFF);
}

}  // namespace
