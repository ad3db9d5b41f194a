// USB device enumeration as plain records, and (where the system has no
// device file for a USB interface) the bulk-transfer link to one device.
#pragma once

#include <vector>

namespace moze::os {

// One present USB device interface. A property the system could not give
// has its flag false and an empty text.
struct UsbDeviceRecord {
    char path[256] = {};  // interface path that usb open takes; empty if unknown
    bool path_ok = false;
    char hardware_id[256] = {};  // first hardware ID, as the system spells it
    bool hardware_id_ok = false;
    char location[256] = {};  // location information
    bool location_ok = false;
    char service[32] = {};  // service (driver) name
    bool service_ok = false;
};

struct UsbEnumeration {
    std::vector<UsbDeviceRecord> devices;
    // 0, or the system's code when releasing the device set itself failed.
    int release_error = 0;
};

// Reads the present USB device interfaces, in the system's order.
// Returns 0; a positive system code when the device set cannot be had;
// -300 when the system failed without saying why; a LIBUSB code of the
// library (-1100 + libusb code, -1199 for any other) where libusb does the
// enumerating. A machine without any USB bus enumerates nothing and gives 0.
int usb_enumerate(UsbEnumeration *out);

}  // namespace moze::os

#include <cstdint>

namespace moze::os {

// A claimed printer interface reached through a USB library rather than a
// device file (Linux: libusb). Windows opens every interface path as a
// device file, so there its link functions are never reached.
struct UsbLink;

// True when path is one that usb_link_open opens; false for a path that is
// opened as a device file.
bool usb_path_is_link(const char *path);

// Opens the device at path and claims its printer interface (the first of
// the printer class, else the first with a bulk OUT endpoint), taking it
// from a kernel driver for as long as the link is open. Returns 0 or a
// library code: -1103 when the user may not open the device, -1104 when it
// is gone, other LIBUSB codes as they come.
int usb_link_open(const char *path, UsbLink **out);

// Releases the interface (the kernel driver gets it back) and closes.
void usb_link_close(UsbLink *link);

// One bulk transfer, OUT (to the device) or IN, of at most length bytes,
// waited for at most timeout_ms. When the time passes, or usb_link_cancel
// was called, the transfer is cancelled, the cancel waited for and
// *cancelled set. *moved gets the bytes that moved either way. Returns 0 or
// a LIBUSB library code.
int usb_link_transfer(UsbLink *link, bool to_device, unsigned char *data, int length, std::uint32_t timeout_ms,
                      int *moved, bool *cancelled);

// Linux: the library's code for a libusb error code, -1100 + code for the
// codes the message table names (-1 to -12; -3, access denied, is -1103),
// -1199 for any other. 0 stays 0.
int usb_library_code(int libusb_code);

// Cancels the transfer in flight, and makes every later one cancelled at
// once. May be called from another thread during usb_link_transfer.
void usb_link_cancel(UsbLink *link);

}  // namespace moze::os
