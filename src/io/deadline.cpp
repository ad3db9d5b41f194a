#include "io/deadline.h"

#include <climits>

namespace moze {

std::uint32_t transfer_budget(int count, int per_unit, int constant) {
    const std::uint64_t n = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    const std::uint64_t m = per_unit > 0 ? static_cast<std::uint64_t>(per_unit) : 0;
    const std::uint64_t c = constant > 0 ? static_cast<std::uint64_t>(constant) : 0;
    const std::uint64_t sum = n * m + c;  // at most (2^31)^2 + 2^31: fits
    return sum > kLongestBudget ? kLongestBudget : static_cast<std::uint32_t>(sum);
}

Deadline signed_deadline(int count, int per_unit, int constant, std::uint32_t start) {
    const int budget = signed_transfer_budget(count, per_unit, constant);
    if (budget == 0) return Deadline::none(start);
    return Deadline(budget < 0 ? 0 : static_cast<std::uint32_t>(budget), start);
}

int signed_transfer_budget(int count, int per_unit, int constant) {
    long long value = static_cast<long long>(count) * per_unit + constant;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

}  // namespace moze
