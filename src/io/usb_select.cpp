/*
 * Sorts device records into roles by substring tests on their case-folded hardware ID and service
 * name, then picks from them. usb_search asks usb_role for each usable record and stops at the
 * first that qualifies, so the enumeration order decides between candidates. The listing takes the
 * printer list test alone and ignores the other roles. Nothing is kept between calls: a choice is
 * an index into the caller's vector and holds only while that vector is unchanged.
 */
#include "io/usb_select.h"

#include <cstring>
#include <string>

#include "io/usb_ids.h"
#include "mozelabel/moze_constants.h"

namespace moze {
namespace {

// Folds a to z by range, so the locale plays no part and other bytes pass unchanged. A null text
// becomes an empty string.
std::string upper(const char *text) {
    std::string out(text ? text : "");
    for (char &c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string lower(const char *text) {
    std::string out(text ? text : "");
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

// "usb\vid_1209&pid_0003&rev_0100" is upper-cased and matches the third entry; "VID_0000&PID_ABCD"
// matches through the vendor-only entry. The loop stops at the table's null entry, which must stay
// last.
bool usb_id_is_listed(const char *hardware_id) {
    const std::string id = upper(hardware_id);
    for (const char *const *entry = kUsbPrinterIds; *entry; ++entry) {
        if (id.find(*entry) != std::string::npos) return true;
    }
    return false;
}

bool usb_id_is_special(const char *hardware_id) { return upper(hardware_id).find(kUsbSpecialId) != std::string::npos; }

bool usb_service_is_printing(const char *service) {
    // The service name is what is searched for, so "usbprint" qualifies and
    // so would any part of it.
    return std::strstr("usbprint", lower(service).c_str()) != nullptr;
}

// An unreadable hardware ID ends as kOther even when the service is a printing one. The service is
// consulted last, so a listed printer run by that service is still kListed.
UsbRole usb_role(const os::UsbDeviceRecord &device) {
    if (!device.hardware_id_ok) return UsbRole::kOther;
    if (usb_id_is_listed(device.hardware_id)) return UsbRole::kListed;
    if (usb_id_is_special(device.hardware_id)) return UsbRole::kSpecial;
    if (device.service_ok && usb_service_is_printing(device.service)) return UsbRole::kPrintingService;
    return UsbRole::kOther;
}

int usb_list_devices(const std::vector<os::UsbDeviceRecord> &devices, char *buffer, int size, int *length) {
    if (length) *length = 0;
    // Without a usable buffer the first listed device gives -2, while no listed device still gives
    // 0.
    if (!buffer || size < 0) size = 0;
    if (size > 0) std::memset(buffer, 0, static_cast<std::size_t>(size));
    int position = 0;
    int written = 0;
    for (const os::UsbDeviceRecord &device : devices) {
        if (!device.hardware_id_ok || !usb_id_is_listed(device.hardware_id)) continue;
        // A listed device without a location still takes a line, made of the line feed alone.
        const std::string location = upper(device.location_ok ? device.location : "");
        const int text_length = static_cast<int>(location.size());
        // Room for the text, its line feed and the NUL, with the buffer's
        // last byte left alone.
        if (size - position <= text_length + 2) return MOZE_ERR_NO_BUFFER;
        std::memcpy(buffer + position, location.data(), location.size());
        buffer[position + text_length] = '\n';
        buffer[position + text_length + 1] = '\0';
        // The NUL is not counted, so the next entry overwrites it. "PORT_1" advances by 7 but
        // needs at least 9 bytes left. When a later entry does not fit, the earlier ones stay and
        // *length counts them.
        position += text_length + 1;
        written += text_length + 1;
        if (length) *length = written;
    }
    return 0;
}

UsbChoice usb_search(const std::vector<os::UsbDeviceRecord> &devices, bool any_device, const char *location) {
    UsbChoice choice;
    // A null or empty location selects no listed device, so it cannot match one whose own location
    // is missing.
    const bool by_location = location && location[0] != '\0';
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const os::UsbDeviceRecord &device = devices[i];
        if (!device.path_ok || !device.hardware_id_ok) continue;
        switch (usb_role(device)) {
            case UsbRole::kListed:
                // Only the device's text is upper-cased: a location given in
                // lower case never matches.
                if (any_device || (by_location && upper(device.location_ok ? device.location : "") == location)) {
                    choice.index = static_cast<int>(i);
                    return choice;
                }
                // A listed device that the options rule out does not end the search; later records
                // may still be chosen.
                break;
            case UsbRole::kSpecial:
                choice.index = static_cast<int>(i);
                choice.special = true;
                return choice;
            // This ends the search whatever any_device and location say: a printing-service device
            // in record 0 wins over a listed one at the wanted location in record 1.
            case UsbRole::kPrintingService: choice.index = static_cast<int>(i); return choice;
            case UsbRole::kOther: break;
        }
    }
    return choice;
}

}  // namespace moze
