// USB device enumeration as plain records, and (where the system has no
// device file for a USB interface) the bulk-transfer link to one device.
#pragma once

#include <vector>

namespace moze::os {

// One present USB device interface. A property the system could not give
// has its flag false and an empty text.
struct UsbDeviceRecord {
    char path[256] = {};         // interface path that usb open takes; empty if unknown
    bool path_ok = false;
    char hardware_id[256] = {};  // first hardware ID, as the system spells it
    bool hardware_id_ok = false;
    char location[256] = {};     // location information
    bool location_ok = false;
    char service[32] = {};       // service (driver) name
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
