// USB through libusb-1.0: enumeration records in the same form the Windows
// enumerator gives (hardware ID "USB\VID_vvvv&PID_pppp&REV_rrrr", a location
// beginning with "PORT"), and bulk transfers on a claimed printer interface.
#include "os/os_usb.h"

#include <libusb.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace moze::os {
namespace {

constexpr int kPrinterClass = 7;

bool usb_bus_present() {
    struct stat st {};
    return stat("/dev/bus/usb", &st) == 0 || stat("/sys/bus/usb/devices", &st) == 0;
}

void copy_text(char *to, std::size_t size, const char *from) {
    std::snprintf(to, size, "%s", from);
}

bool has_printer_interface(const libusb_config_descriptor *config) {
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface &interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting; ++a) {
            if (interface.altsetting[a].bInterfaceClass == kPrinterClass) return true;
        }
    }
    return false;
}

bool device_is_printer(libusb_device *device) {
    libusb_config_descriptor *config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0) {
        return false;
    }
    const bool printer = has_printer_interface(config);
    libusb_free_config_descriptor(config);
    return printer;
}

void describe(libusb_device *device, UsbDeviceRecord *record) {
    const unsigned bus = libusb_get_bus_number(device);
    std::snprintf(record->path, sizeof record->path, "/dev/bus/usb/%03u/%03u", bus,
                  static_cast<unsigned>(libusb_get_device_address(device)));
    record->path_ok = true;

    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) == 0) {
        std::snprintf(record->hardware_id, sizeof record->hardware_id, "USB\\VID_%04X&PID_%04X&REV_%04X",
                      descriptor.idVendor, descriptor.idProduct, descriptor.bcdDevice);
        record->hardware_id_ok = true;
    }

    // Bus and port path, all upper case and free of the setting and URI
    // separators, so a listed location can be pasted into "USB,<location>".
    std::uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device, ports, static_cast<int>(sizeof ports));
    std::string text = "PORT_#";
    if (depth <= 0) text += "0";
    for (int i = 0; i < depth; ++i) {
        if (i) text += '.';
        text += std::to_string(ports[i]);
    }
    char bus_text[16];
    std::snprintf(bus_text, sizeof bus_text, ".BUS_#%03u", bus);
    text += bus_text;
    copy_text(record->location, sizeof record->location, text.c_str());
    record->location_ok = true;

    // Linux's counterpart of the Windows printing service: a device with an
    // interface of the printer class.
    if (device_is_printer(device)) {
        copy_text(record->service, sizeof record->service, "usbprint");
        record->service_ok = true;
    }
}

int usb_library_code(int libusb_code) {
    if (libusb_code == 0) return 0;
    if (libusb_code <= LIBUSB_ERROR_IO && libusb_code >= LIBUSB_ERROR_NOT_SUPPORTED) return -1100 + libusb_code;
    return -1199;
}

}  // namespace

int usb_enumerate(UsbEnumeration *out) {
    out->devices.clear();
    out->release_error = 0;
    libusb_context *context = nullptr;
    const int init = libusb_init(&context);
    if (init != 0) return usb_bus_present() ? usb_library_code(init) : 0;
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0) {
        libusb_exit(context);
        return usb_library_code(static_cast<int>(count));
    }
    for (ssize_t i = 0; i < count; ++i) {
        UsbDeviceRecord record;
        describe(list[i], &record);
        out->devices.push_back(record);
    }
    libusb_free_device_list(list, 1);
    libusb_exit(context);
    return 0;
}

}  // namespace moze::os
