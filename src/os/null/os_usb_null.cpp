// USB where the build has no USB library (no libusb): nothing is
// enumerated, and a USB printer is reached only through a device path
// (/dev/usb/lp0, the kernel's printer driver), which opens as a file.
#include "os/os_usb.h"

namespace moze::os {

int usb_library_code(int libusb_code) {
    if (libusb_code == 0) return 0;
    return libusb_code <= -1 && libusb_code >= -12 ? -1100 + libusb_code : -1199;
}

int usb_enumerate(UsbEnumeration *out) {
    out->devices.clear();
    out->release_error = 0;
    return 0;
}

}  // namespace moze::os
