// Where the USB backend and the listing get their device records: the
// platform's enumerator, or one a test puts in its place.
#pragma once

#include "os/os_usb.h"

namespace moze {

using UsbEnumerator = int (*)(os::UsbEnumeration *out);

// Replaces the enumerator and returns the one in place before; null puts
// the platform's back. Not synchronised: set it before any port is used.
UsbEnumerator set_usb_enumerator(UsbEnumerator enumerator);

// Runs the enumerator in place (result as os::usb_enumerate).
int usb_enumerate_devices(os::UsbEnumeration *out);

}  // namespace moze
