#include "printer/status_reasons.h"

#include "mozelabel/moze_constants.h"

namespace moze_pa {

namespace {

struct BitReason {
    int bit;
    pappl_preason_t reason;
};

// IPP has one word for an open printer: the head latch and the lid are
// both its cover. A paused printer needs someone at it.
constexpr BitReason kBitReasons[] = {
    {MOZE_STATUS_HEAD_OPEN, PAPPL_PREASON_COVER_OPEN},
    {MOZE_STATUS_PAPER_JAM, PAPPL_PREASON_MEDIA_JAM},
    {MOZE_STATUS_OUT_OF_PAPER, PAPPL_PREASON_MEDIA_EMPTY},
    {MOZE_STATUS_OUT_OF_RIBBON, PAPPL_PREASON_MARKER_SUPPLY_EMPTY},
    {MOZE_STATUS_PAUSED, PAPPL_PREASON_OTHER},
    {MOZE_STATUS_COVER_OPEN, PAPPL_PREASON_COVER_OPEN},
    {MOZE_STATUS_OTHER_ERROR, PAPPL_PREASON_OTHER},
};

}  // namespace

pappl_preason_t reasons_from_status(int status) {
    pappl_preason_t reasons = PAPPL_PREASON_NONE;
    for (const BitReason &b : kBitReasons) {
        if (status & b.bit) reasons |= b.reason;
    }
    return reasons;
}

bool status_blocks_printing(int status) { return reasons_from_status(status) != PAPPL_PREASON_NONE; }

}  // namespace moze_pa
