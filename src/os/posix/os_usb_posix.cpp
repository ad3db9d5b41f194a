// USB through libusb-1.0: enumeration records in the same form the Windows
// enumerator gives (hardware ID "USB\VID_vvvv&PID_pppp&REV_rrrr", a location
// beginning with "PORT"), and bulk transfers on a claimed printer interface.
#include "os/os_usb.h"
#include "os/os_base.h"

#include <libusb.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace moze::os {
namespace {

// The class code the USB standard gives to printers. It is compared with interface descriptors,
// because a printer states its class per interface rather than for the whole device.
constexpr int kPrinterClass = 7;

// Either directory is enough. The answer lets usb_enumerate tell a machine without USB from one
// where libusb fails.
bool usb_bus_present() {
    struct stat st {};
    return stat("/dev/bus/usb", &st) == 0 || stat("/sys/bus/usb/devices", &st) == 0;
}

// Cuts the text to fit and always terminates it. The text goes in as an argument, so a percent
// sign in it is copied as it stands.
void copy_text(char *to, std::size_t size, const char *from) { std::snprintf(to, size, "%s", from); }

bool has_printer_interface(const libusb_config_descriptor *config) {
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface &interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting; ++a) {
            if (interface.altsetting[a].bInterfaceClass == kPrinterClass) return true;
        }
    }
    return false;
}

// Works from descriptors alone, without opening the device. One with no active configuration is
// judged by its first; if neither can be read, it does not count as a printer.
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

// Fills the record piece by piece, setting each ok flag only once its field is written. A device
// whose descriptor can't be read therefore still gets a path and a location.
void describe(libusb_device *device, UsbDeviceRecord *record) {
    const unsigned bus = libusb_get_bus_number(device);
    // usb_link_open takes this path apart again, so the two must agree on the form: bus 1, address
    // 4 gives /dev/bus/usb/001/004.
    std::snprintf(record->path, sizeof record->path, "/dev/bus/usb/%03u/%03u", bus,
                  static_cast<unsigned>(libusb_get_device_address(device)));
    record->path_ok = true;

    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) == 0) {
        // bcdDevice holds decimal digits in its nibbles, so printing it in hex shows the release
        // as written: 0x0110 becomes REV_0110.
        std::snprintf(record->hardware_id, sizeof record->hardware_id, "USB\\VID_%04X&PID_%04X&REV_%04X",
                      descriptor.idVendor, descriptor.idProduct, descriptor.bcdDevice);
        record->hardware_id_ok = true;
    }

    // Bus and port path, all upper case and free of the setting and URI
    // separators, so a listed location can be pasted into "USB,<location>".
    std::uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device, ports, static_cast<int>(sizeof ports));
    std::string text = "PORT_#";
    // A root hub has no port path, and a failed query gives a negative depth; both read as port 0.
    // Ports 2 then 4 on bus 1 give PORT_#2.4.BUS_#001.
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

}  // namespace

// Shifts libusb's errors into a range of their own: LIBUSB_ERROR_IO (-1) becomes -1101 and
// LIBUSB_ERROR_NOT_SUPPORTED (-12) becomes -1112. Anything else that is not 0, LIBUSB_ERROR_OTHER
// included, becomes -1199.
int usb_library_code(int libusb_code) {
    if (libusb_code == 0) return 0;
    if (libusb_code <= LIBUSB_ERROR_IO && libusb_code >= LIBUSB_ERROR_NOT_SUPPORTED) return -1100 + libusb_code;
    return -1199;
}

int usb_enumerate(UsbEnumeration *out) {
    out->devices.clear();
    out->release_error = 0;
    libusb_context *context = nullptr;
    const int init = libusb_init(&context);
    // With no USB bus on the machine, a failed start counts as an empty list, not as an error.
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
    // The 1 also drops the list's reference on each device, which has to happen before the context
    // goes.
    libusb_free_device_list(list, 1);
    libusb_exit(context);
    return 0;
}

}  // namespace moze::os

namespace moze::os {
namespace {

constexpr char kLinkPrefix[] = "/dev/bus/usb/";
// Events are handled in slices so that a deadline is met closely.
constexpr std::uint32_t kEventSliceMs = 20;

// A cancelled or timed-out transfer is no error here; usb_link_transfer reports it through its
// cancelled flag instead.
int transfer_status_code(int status) {
    switch (status) {
        case LIBUSB_TRANSFER_COMPLETED:
        case LIBUSB_TRANSFER_CANCELLED:
        case LIBUSB_TRANSFER_TIMED_OUT: return 0;
        case LIBUSB_TRANSFER_STALL: return usb_library_code(LIBUSB_ERROR_PIPE);
        case LIBUSB_TRANSFER_NO_DEVICE: return usb_library_code(LIBUSB_ERROR_NO_DEVICE);
        case LIBUSB_TRANSFER_OVERFLOW: return usb_library_code(LIBUSB_ERROR_OVERFLOW);
        default: return usb_library_code(LIBUSB_ERROR_IO);
    }
}

// Runs inside usb_link_transfer's event handling and sets that call's local done flag, which ends
// its loop.
void LIBUSB_CALL transfer_done(libusb_transfer *transfer) { *static_cast<int *>(transfer->user_data) = 1; }

// An interface of -1 means nothing usable was found. An endpoint of 0 means there is none in that
// direction, since address 0 belongs to the control endpoint and is never bulk.
struct Endpoints {
    int interface = -1;
    int alternate = 0;
    unsigned char out = 0;
    unsigned char in = 0;
};

// The printer interface: the first of the printer class, else the first
// with a bulk OUT endpoint.
Endpoints find_endpoints(const libusb_config_descriptor *config) {
    Endpoints fallback;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface &interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor &alt = interface.altsetting[a];
            Endpoints found;
            found.interface = alt.bInterfaceNumber;
            found.alternate = alt.bAlternateSetting;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor &endpoint = alt.endpoint[e];
                if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
                if ((endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
                    if (!found.in) found.in = endpoint.bEndpointAddress;
                } else if (!found.out) {
                    found.out = endpoint.bEndpointAddress;
                }
            }
            // Bulk OUT is required even of the printer class, while bulk IN is optional. If
            // interface 0 is vendor-specific with OUT 0x01 and interface 1 is class 7 with OUT
            // 0x02, the first becomes the fallback and the second is returned.
            if (!found.out) continue;
            if (alt.bInterfaceClass == kPrinterClass) return found;
            if (fallback.interface < 0) fallback = found;
        }
    }
    return fallback;
}

}  // namespace

// One open printer interface with a libusb context of its own. Close undoes just what the context,
// handle and claimed fields show was reached.
struct UsbLink {
    libusb_context *context = nullptr;
    libusb_device_handle *handle = nullptr;
    Endpoints endpoints;
    bool claimed = false;
    std::mutex mutex;  // guards active and cancel_all against usb_link_cancel
    libusb_transfer *active = nullptr;
    // Stays set once usb_link_cancel has run, so later transfers on this link end at once as
    // cancelled.
    bool cancel_all = false;
};

bool usb_path_is_link(const char *path) { return path && std::strncmp(path, kLinkPrefix, sizeof kLinkPrefix - 1) == 0; }

int usb_link_open(const char *path, UsbLink **out) {
    *out = nullptr;
    unsigned bus = 0, address = 0;
    char tail = 0;
    // The extra %c catches trailing text: 001/004 converts two fields and passes, 001/004x
    // converts three and is refused.
    if (!usb_path_is_link(path) || std::sscanf(path + sizeof kLinkPrefix - 1, "%u/%u%c", &bus, &address, &tail) != 2) {
        return usb_library_code(LIBUSB_ERROR_NOT_FOUND);
    }
    auto *link = new (std::nothrow) UsbLink;
    if (!link) return usb_library_code(LIBUSB_ERROR_NO_MEM);
    int result = libusb_init(&link->context);
    if (result != 0) {
        // Keeps usb_link_close from calling libusb_exit for a context that was never made.
        link->context = nullptr;
        usb_link_close(link);
        return usb_library_code(result);
    }
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(link->context, &list);
    libusb_device *device = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        if (libusb_get_bus_number(list[i]) == bus && libusb_get_device_address(list[i]) == address) {
            device = list[i];
        }
    }
    result = device ? libusb_open(device, &link->handle) : LIBUSB_ERROR_NO_DEVICE;
    libusb_config_descriptor *config = nullptr;
    if (result == 0 && libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0) {
        result = LIBUSB_ERROR_NOT_FOUND;
    }
    // The device must be opened and its configuration read before this, as the list holds the
    // reference that keeps it alive. The open handle then holds its own.
    if (count >= 0) libusb_free_device_list(list, 1);
    if (config) {
        link->endpoints = find_endpoints(config);
        libusb_free_config_descriptor(config);
        if (link->endpoints.interface < 0) result = LIBUSB_ERROR_NOT_FOUND;
    }
    if (result == 0) {
        // The kernel's usblp driver gives the interface up while the link
        // holds it, and gets it back at release.
        libusb_set_auto_detach_kernel_driver(link->handle, 1);
        result = libusb_claim_interface(link->handle, link->endpoints.interface);
        // Recorded before the alternate setting is tried, so that a failure there still releases
        // the interface on close.
        link->claimed = result == 0;
    }
    if (result == 0 && link->endpoints.alternate != 0) {
        result = libusb_set_interface_alt_setting(link->handle, link->endpoints.interface, link->endpoints.alternate);
    }
    if (result != 0) {
        usb_link_close(link);
        return usb_library_code(result);
    }
    *out = link;
    return 0;
}

// Undoes the open in reverse: the release needs the handle, and the handle needs the context. No
// transfer or cancel may still be using the link, as its mutex goes with it.
void usb_link_close(UsbLink *link) {
    if (!link) return;
    if (link->claimed) libusb_release_interface(link->handle, link->endpoints.interface);
    if (link->handle) libusb_close(link->handle);
    if (link->context) libusb_exit(link->context);
    delete link;
}

int usb_link_transfer(UsbLink *link, bool to_device, unsigned char *data, int length, std::uint32_t timeout_ms,
                      int *moved, bool *cancelled) {
    *moved = 0;
    *cancelled = false;
    const unsigned char endpoint = to_device ? link->endpoints.out : link->endpoints.in;
    if (!endpoint) return usb_library_code(LIBUSB_ERROR_NOT_SUPPORTED);
    libusb_transfer *transfer = libusb_alloc_transfer(0);
    if (!transfer) return usb_library_code(LIBUSB_ERROR_NO_MEM);
    int done = 0;
    // The final 0 turns libusb's own timeout off; the loop below keeps the deadline.
    libusb_fill_bulk_transfer(transfer, link->handle, endpoint, data, length, transfer_done, &done, 0);
    {
        // Checking cancel_all, submitting and publishing active form one step under the lock. A
        // cancel from another thread thus either stops the submission or finds the transfer to
        // cancel; between separate steps it could be missed.
        std::lock_guard<std::mutex> guard(link->mutex);
        if (link->cancel_all) {
            libusb_free_transfer(transfer);
            *cancelled = true;
            return 0;
        }
        const int submitted = libusb_submit_transfer(transfer);
        if (submitted != 0) {
            libusb_free_transfer(transfer);
            return usb_library_code(submitted);
        }
        link->active = transfer;
    }
    const std::uint32_t start = tick_ms();
    bool cancel_sent = false;
    // Goes on after a cancel until the callback has run, because libusb may use the transfer, the
    // data and done until then. With a 50 ms limit the waits are at most 20, 20 and 10 ms before
    // the cancel is sent.
    while (!done) {
        std::uint32_t slice = kEventSliceMs;
        if (!cancel_sent) {
            // Unsigned subtraction keeps the elapsed time right when the tick counter wraps.
            const std::uint32_t elapsed = tick_ms() - start;
            if (elapsed >= timeout_ms) {
                libusb_cancel_transfer(transfer);
                cancel_sent = true;
                *cancelled = true;
            } else if (timeout_ms - elapsed < slice) {
                slice = timeout_ms - elapsed;
            }
        }
        timeval wait{0, static_cast<suseconds_t>(slice) * 1000};
        // Being given done, libusb checks it under its event lock and does not sleep through a
        // completion that another thread handled.
        libusb_handle_events_timeout_completed(link->context, &wait, &done);
    }
    {
        std::lock_guard<std::mutex> guard(link->mutex);
        // Cleared under the lock before the transfer is freed, so usb_link_cancel can't reach a
        // freed one.
        link->active = nullptr;
    }
    *moved = transfer->actual_length;
    if (transfer->status == LIBUSB_TRANSFER_CANCELLED || transfer->status == LIBUSB_TRANSFER_TIMED_OUT) {
        *cancelled = true;
    }
    const int result = transfer_status_code(transfer->status);
    libusb_free_transfer(transfer);
    return result;
}

// Meant for a thread other than the one transferring. It only asks for the cancel and returns;
// usb_link_transfer waits for the end and reports any bytes already moved.
void usb_link_cancel(UsbLink *link) {
    if (!link) return;
    std::lock_guard<std::mutex> guard(link->mutex);
    link->cancel_all = true;
    if (link->active) libusb_cancel_transfer(link->active);
}

}  // namespace moze::os
