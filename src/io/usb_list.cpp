// The exported listing of attached USB printers.
#include <cstring>

#include "io/guarded.h"
#include "io/usb_devices.h"
#include "io/usb_select.h"
#include "mozelabel/moze_io_usb.h"
#include "os/os.h"

MOZE_API(int) moze_io_list_usb(char *buffer, int size, int *length, int /*reserved*/) {
    return moze::guarded([&] {
        moze::os::set_last_error(0);
        // Cleared here as well as in usb_list_devices, because a failed enumeration returns before
        // that call.
        if (length) *length = 0;
        if (buffer && size > 0) std::memset(buffer, 0, static_cast<std::size_t>(size));
        moze::os::UsbEnumeration devices;
        const int result = moze::usb_enumerate_devices(&devices);
        if (result != 0) return result;
        const int listed = moze::usb_list_devices(devices.devices, buffer, size, length);
        // A listing that did not fit keeps its own code; the release error shows only when the
        // listing gave 0.
        if (listed == 0 && devices.release_error != 0) return devices.release_error;
        return listed;
    });
}
