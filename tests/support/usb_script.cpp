/*
 * Answers USB enumeration from a script held in one global. The ScriptedUsb constructor resets
 * that script, fills it with records and codes, then points the enumerate entry at
 * scripted_enumerate. As the script is shared, a later object replaces an earlier one's devices
 * and count.
 */
#include "mozex/mozex.h"
#include "support/usb_script.h"

#include <cstdio>


namespace moze::test {
namespace {

struct Script {
    std::vector<moze::os::UsbDeviceRecord> devices;
    int enumerate_error = 0;
    int release_error = 0;
    int calls = 0;
};

Script g_script;

int scripted_enumerate(moze::os::UsbEnumeration *out) {
    ++g_script.calls;
    out->devices.clear();
    out->release_error = 0;
    // An enumeration error leaves the list empty, whereas a release error still delivers the
    // devices and returns 0.
    if (g_script.enumerate_error) return g_script.enumerate_error;
    out->devices = g_script.devices;
    out->release_error = g_script.release_error;
    return 0;
}

// Null text becomes an empty string with ok false; text longer than the field is cut to fit.
void put(char *to, std::size_t size, const char *text, bool *ok) {
    *ok = text != nullptr;
    std::snprintf(to, size, "%s", text ? text : "");
}

}  // namespace

moze::os::UsbDeviceRecord make_usb_record(const ScriptedUsbDevice &device, int index) {
    moze::os::UsbDeviceRecord record;
    char path[64];
    std::snprintf(path, sizeof path, "\\\\?\\usb#scripted#%d", index);
    put(record.path, sizeof record.path, device.path ? device.path : path, &record.path_ok);
    put(record.hardware_id, sizeof record.hardware_id, device.hardware_id, &record.hardware_id_ok);
    put(record.location, sizeof record.location, device.location, &record.location_ok);
    put(record.service, sizeof record.service, device.service, &record.service_ok);
    return record;
}

ScriptedUsb::ScriptedUsb(const std::vector<ScriptedUsbDevice> &devices, int enumerate_error, int release_error)
    : saved_(moze::usb_calls()) {
    // Clearing the whole script also restarts the count that calls() gives.
    g_script = Script{};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        g_script.devices.push_back(make_usb_record(devices[i], static_cast<int>(i)));
    }
    g_script.enumerate_error = enumerate_error;
    g_script.release_error = release_error;
    moze::usb_calls().enumerate = scripted_enumerate;
}

int ScriptedUsb::calls() { return g_script.calls; }

}  // namespace moze::test
