#include "printer/status_reasons.h"

#include "mozelabel/moze_constants.h"

namespace moze_pa {

namespace {

// The status byte's bits. MOZE_STATUS_* names them in the library's header;
// until every build has them, the values are spelled here once.
#ifdef MOZE_STATUS_HEAD_OPEN
constexpr int kHeadOpen = MOZE_STATUS_HEAD_OPEN, kPaperJam = MOZE_STATUS_PAPER_JAM,
              kOutOfPaper = MOZE_STATUS_OUT_OF_PAPER, kOutOfRibbon = MOZE_STATUS_OUT_OF_RIBBON,
              kPaused = MOZE_STATUS_PAUSED, kCoverOpen = MOZE_STATUS_COVER_OPEN,
              kOtherError = MOZE_STATUS_OTHER_ERROR;
#else
constexpr int kHeadOpen = 0x01, kPaperJam = 0x02, kOutOfPaper = 0x04, kOutOfRibbon = 0x08, kPaused = 0x10,
              kCoverOpen = 0x40, kOtherError = 0x80;
#endif

struct BitReason {
    int bit;
    pappl_preason_t reason;
};

// IPP has one word for an open printer: the head latch and the lid are
// both its cover. A paused printer needs someone at it.
constexpr BitReason kBitReasons[] = {
    {kHeadOpen, PAPPL_PREASON_COVER_OPEN},          {kPaperJam, PAPPL_PREASON_MEDIA_JAM},
    {kOutOfPaper, PAPPL_PREASON_MEDIA_EMPTY},       {kOutOfRibbon, PAPPL_PREASON_MARKER_SUPPLY_EMPTY},
    {kPaused, PAPPL_PREASON_OTHER},                 {kCoverOpen, PAPPL_PREASON_COVER_OPEN},
    {kOtherError, PAPPL_PREASON_OTHER},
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
