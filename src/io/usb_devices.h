// Where the USB backend and the listing get their device records.
#pragma once

#include "os/os_usb.h"

namespace moze {

// The calls made for device records: the platform's enumerator. Tests
// replace the entry where no device exists, and put the saved table back
// at the end. Not synchronised: change it before any port is used.
struct UsbCalls {
    int (*enumerate)(os::UsbEnumeration *out);
};
UsbCalls &usb_calls();

// Runs the enumerator in the table (result as os::usb_enumerate).
int usb_enumerate_devices(os::UsbEnumeration *out);

}  // namespace moze
