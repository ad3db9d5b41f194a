// GB18030 and Big5 as the Linux tool's C library reads them, in tables made
// at build time by chinese_tables.py; 0 marks a sequence with no character.
#pragma once

#include <cstddef>
#include <cstdint>

namespace moze_platform {

// Two-byte characters: lead byte 0x81 to 0xFE, trail byte 0x40 to 0xFE,
// at (lead - 0x81) * kTrailBytes + (trail - 0x40).
constexpr int kTrailBytes = 0xFF - 0x40;
extern const uint32_t kGb18030Pairs[126 * kTrailBytes];
extern const uint32_t kBig5Pairs[126 * kTrailBytes];

// Four-byte GB18030 characters by the sequence's linear index
// ((b1 - 0x81) * 12600 + (b2 - 0x30) * 1260 + (b3 - 0x81) * 10 + b4 - 0x30):
// runs of consecutive indexes with consecutive code points, in order.
struct FourByteRun {
    uint32_t first_index, first_code_point, count;
};
extern const FourByteRun kGb18030FourByteRuns[];
extern const size_t kGb18030FourByteRunCount;

}  // namespace moze_platform
