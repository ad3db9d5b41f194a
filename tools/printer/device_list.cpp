// The printers PAPPL's "Add Printer" page offers: the USB label printers
// attached and the print queues installed, each as the setting that opens it.
#include <string>
#include <vector>

#include "mozex/mozex.h"
#include "printer/device_uri.h"

namespace moze_pa {

namespace {

bool collect(const char *name, void *context) {
    static_cast<std::vector<std::string> *>(context)->push_back(name);
    return true;
}

}  // namespace

bool list_devices(pappl_device_cb_t cb, void *data, pappl_deverror_cb_t, void *) {
    moze::os::UsbEnumeration found;
    if (moze::usb_enumerate_devices(&found) == 0) {
        for (const moze::os::UsbDeviceRecord &device : found.devices) {
            if (moze::usb_role(device) == moze::UsbRole::kOther || !device.location_ok) continue;
            const std::string setting = std::string("USB,") + device.location;
            const std::string info = "USB label printer at " + std::string(device.location);
            if (cb(info.c_str(), device_uri_for(setting).c_str(), "", data)) return true;
        }
    }
    std::vector<std::string> queues;
    if (moze::list_queues(collect, &queues) == 0) {
        for (const std::string &name : queues) {
            const std::string info = "Print queue " + name;
            if (cb(info.c_str(), device_uri_for(std::string(kQueuePrefix) + name).c_str(), "", data)) return true;
        }
    }
    return false;
}

}  // namespace moze_pa
