// A time budget measured on the system's millisecond tick counter: started
// once, then asked how much is left and whether it has passed. Tick
// arithmetic wraps as the counter does, so a budget that spans the wrap of
// the 32-bit counter still measures right.
#pragma once

#include <climits>
#include <cstdint>

namespace moze {

class Deadline {
public:
    // A budget of budget_ms from the tick start.
    Deadline(std::uint32_t budget_ms, std::uint32_t start) : budget_(budget_ms), start_(start) {}
    // No limit: never used up, never passed.
    static Deadline none(std::uint32_t start) { return Deadline(start); }

    bool limited() const { return limited_; }
    std::uint32_t elapsed_ms(std::uint32_t now) const { return now - start_; }
    // What is left of the budget at now; 0 once it is used up; kNoLimit
    // without a limit.
    std::uint32_t remaining_ms(std::uint32_t now) const {
        if (!limited_) return kNoLimit;
        const std::uint32_t used = elapsed_ms(now);
        return used >= budget_ ? 0 : budget_ - used;
    }
    // True once more than the budget has passed (a budget of 0 has passed
    // as soon as one millisecond has); never without a limit.
    bool expired(std::uint32_t now) const { return limited_ && elapsed_ms(now) > budget_; }
    // A wait bounded by what is left: milliseconds, or -1 (no limit).
    int wait_ms(std::uint32_t now) const {
        const std::uint32_t left = remaining_ms(now);
        return !limited_ ? -1 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }

    static constexpr std::uint32_t kNoLimit = 0xFFFFFFFFu;

private:
    explicit Deadline(std::uint32_t start) : budget_(0), start_(start), limited_(false) {}

    std::uint32_t budget_;
    std::uint32_t start_;
    bool limited_ = true;
};

// The budget of a transfer of count units: count x per_unit + constant
// milliseconds. Negative parts count as 0, and the sum is capped at
// kLongestBudget, so no product overflows and no budget reads as negative.
constexpr std::uint32_t kLongestBudget = 0x7FFFFFFFu;
inline std::uint32_t transfer_budget(int count, int per_unit, int constant) {
    const std::uint64_t n = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    const std::uint64_t m = per_unit > 0 ? static_cast<std::uint64_t>(per_unit) : 0;
    const std::uint64_t c = constant > 0 ? static_cast<std::uint64_t>(constant) : 0;
    const std::uint64_t sum = n * m + c;  // at most (2^31)^2 + 2^31: fits
    return sum > kLongestBudget ? kLongestBudget : static_cast<std::uint32_t>(sum);
}

// The network's budget of count units, where every part keeps its sign:
// count x per_unit + constant milliseconds, clamped to the int range. The
// network write and read give 0 (no limit) and negative sums (no time at
// all) meanings of their own, so nothing is dropped here.
int signed_transfer_budget(int count, int per_unit, int constant);

// The deadline of such a budget from start: none for 0, one already used
// up for a negative sum.
Deadline signed_deadline(int count, int per_unit, int constant, std::uint32_t start);

}  // namespace moze
