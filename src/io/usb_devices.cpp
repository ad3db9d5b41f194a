// Where the USB backend and the listing get their device records.
#include "io/usb_devices.h"
#include "os/os.h"

namespace moze {
namespace {

UsbCalls g_calls = {os::usb_enumerate};

}  // namespace

UsbCalls &usb_calls() { return g_calls; }

int usb_enumerate_devices(os::UsbEnumeration *out) { return g_calls.enumerate(out); }

}  // namespace moze
