// Choosing a USB printer among the device records of an enumeration, and
// the listing of the attached printers. Portable: the records come from the
// platform's enumerator or from a test's script.
#pragma once

#include <vector>

#include "os/os_usb.h"

namespace moze {

// What a device is to the backend, in the order the search tests it.
enum class UsbRole {
    kOther,
    kListed,           // its hardware ID holds an entry of the printer list
    kSpecial,          // not listed, and its hardware ID holds the special ID
    kPrintingService,  // neither, and its service is the system's printing service
};

bool usb_id_is_listed(const char *hardware_id);
bool usb_id_is_special(const char *hardware_id);
// The service name, lower-cased, occurs within "usbprint".
bool usb_service_is_printing(const char *service);

UsbRole usb_role(const os::UsbDeviceRecord &device);

// Writes the upper-cased location of every listed device, each followed by
// a line feed, into buffer (zeroed first). Returns 0 or -2 (the next entry
// did not fit); *length gets the characters written.
int usb_list_devices(const std::vector<os::UsbDeviceRecord> &devices, char *buffer, int size, int *length);

struct UsbChoice {
    int index = -1;        // the device to open, or -1
    bool special = false;  // it carries the special ID
};

// The device search: the first device that is chosen (listed and allowed
// by the options, or special) or that belongs to the printing service ends
// it. With any_device false a listed device is chosen only when location is
// non-empty and equals its upper-cased location byte for byte.
UsbChoice usb_search(const std::vector<os::UsbDeviceRecord> &devices, bool any_device, const char *location);

}  // namespace moze
