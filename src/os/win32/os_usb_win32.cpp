// USB enumeration through SetupAPI: the present interfaces of the USB
// device class, with the properties the device search compares.
#include "os/os_usb.h"

#include <windows.h>
#include <setupapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace moze::os {
namespace {

// GUID_DEVINTERFACE_USB_DEVICE
const GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// Reads a string property into a zeroed buffer of size bytes; only its first
// string counts. False when the system cannot give it (absent, too long).
bool read_property(HDEVINFO set, SP_DEVINFO_DATA *device, DWORD property, char *text, DWORD size) {
    std::vector<char> room(size, '\0');
    if (!SetupDiGetDeviceRegistryPropertyA(set, device, property, nullptr, reinterpret_cast<PBYTE>(room.data()), size,
                                           nullptr)) {
        return false;
    }
    room[size - 1] = '\0';
    std::memcpy(text, room.data(), size);
    return true;
}

bool read_path(HDEVINFO set, SP_DEVINFO_DATA *device, char *path, std::size_t size) {
    SP_DEVICE_INTERFACE_DATA entry{};
    entry.cbSize = sizeof entry;
    if (!SetupDiEnumDeviceInterfaces(set, device, &kUsbDeviceInterface, 0, &entry)) return false;
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailA(set, &entry, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return false;
    std::vector<unsigned char> room(needed, 0);
    auto *detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A *>(room.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(set, &entry, detail, needed, nullptr, nullptr)) return false;
    // The device path holds at most 254 characters.
    std::snprintf(path, size < 255 ? size : 255, "%s", detail->DevicePath);
    return true;
}

}  // namespace

int usb_enumerate(UsbEnumeration *out) {
    out->devices.clear();
    out->release_error = 0;
    SetLastError(0);
    HDEVINFO set = SetupDiGetClassDevsA(&kUsbDeviceInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error ? static_cast<int>(error) : -300;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!SetupDiEnumDeviceInfo(set, index, &device)) break;
        UsbDeviceRecord record;
        record.path_ok = read_path(set, &device, record.path, sizeof record.path);
        if (!record.path_ok) record.path[0] = '\0';
        record.hardware_id_ok =
            read_property(set, &device, SPDRP_HARDWAREID, record.hardware_id, sizeof record.hardware_id);
        record.location_ok =
            read_property(set, &device, SPDRP_LOCATION_INFORMATION, record.location, sizeof record.location);
        record.service_ok = read_property(set, &device, SPDRP_SERVICE, record.service, sizeof record.service);
        if (!record.hardware_id_ok) record.hardware_id[0] = '\0';
        if (!record.location_ok) record.location[0] = '\0';
        if (!record.service_ok) record.service[0] = '\0';
        out->devices.push_back(record);
    }
    // Success leaves the end-of-enumeration code behind as the last error;
    // only a release that reports failure counts.
    SetLastError(0);
    if (!SetupDiDestroyDeviceInfoList(set)) {
        const DWORD error = GetLastError();
        out->release_error = error ? static_cast<int>(error) : -300;
    }
    return 0;
}

}  // namespace moze::os
