// The hardware IDs of the supported USB printers: the one place to change
// when the library ships for particular printers. Keep the forms, the count
// of vendor-only entries (one, ending in "PID_") and upper case; a device
// matches when an entry occurs anywhere in its upper-cased first hardware ID.
//
// The values here belong to no maker's product: test product IDs of the
// open vendor ID 1209, and vendor ID 0000, which no maker holds.
#include "io/usb_ids.h"

namespace moze {

const char *const kUsbPrinterIds[] = {
    "VID_1209&PID_0001", "VID_1209&PID_0002", "VID_1209&PID_0003",
    "VID_1209&PID_0004", "VID_1209&PID_0005", "VID_1209&PID_0006",
    "VID_1209&PID_0007", "VID_0000&PID_",     nullptr,
};

const char kUsbSpecialId[] = "VID_1209&PID_0008";

}  // namespace moze
