// The printer's status byte as IPP printer-state-reasons.
#pragma once

#include <pappl/pappl.h>

namespace moze_pa {

// The reasons this application sets; the others are PAPPL's own.
constexpr pappl_preason_t kStatusReasons = PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MEDIA_JAM |
                                           PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_MARKER_SUPPLY_EMPTY |
                                           PAPPL_PREASON_OTHER | PAPPL_PREASON_OFFLINE;

// The reasons a status byte reports (none for 0 or a printer that is only
// printing).
pappl_preason_t reasons_from_status(int status);

// True when the byte holds a state a label cannot be printed in.
bool status_blocks_printing(int status);

}  // namespace moze_pa
