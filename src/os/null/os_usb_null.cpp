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

bool usb_path_is_link(const char *) { return false; }

int usb_link_open(const char *, UsbLink **out) {
    *out = nullptr;
    return -300;
}

void usb_link_close(UsbLink *) {}

int usb_link_transfer(UsbLink *, bool, unsigned char *, int, std::uint32_t, int *moved, bool *cancelled) {
    *moved = 0;
    *cancelled = false;
    return -300;
}

void usb_link_cancel(UsbLink *) {}

}  // namespace moze::os
