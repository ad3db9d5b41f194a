/*
 * Computes a clamped signed millisecond budget, whose sign then selects the kind of Deadline.
 */
#include "io/deadline.h"

#include <climits>

namespace moze {

Deadline signed_deadline(int count, int per_unit, int constant, std::uint32_t start) {
    const int budget = signed_transfer_budget(count, per_unit, constant);
    if (budget == 0) return Deadline::none(start);
    // Cast directly, -1 would become a limit of 4294967295 ms.
    return Deadline(budget < 0 ? 0 : static_cast<std::uint32_t>(budget), start);
}

int signed_transfer_budget(int count, int per_unit, int constant) {
    // Widened before multiplying: 3000000 x 1000 overflows int, but here clamps to INT_MAX.
    long long value = static_cast<long long>(count) * per_unit + constant;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

}  // namespace moze
