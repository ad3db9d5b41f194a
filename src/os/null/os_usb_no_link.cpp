// USB links for systems whose USB printers are device files (Windows'
// printer interfaces, Linux without libusb): no path is a link, so the
// link calls are never reached.
#include "os/os_usb.h"

namespace moze::os {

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
