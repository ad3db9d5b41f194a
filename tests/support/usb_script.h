// A scripted USB enumerator for tests: the device records a test lays out,
// in place of the machine's (which has no USB printer attached).
#pragma once

#include <string>
#include <vector>

#include "mozex/mozex.h"
#include "support/saved_calls.h"

namespace moze::test {

struct ScriptedUsbDevice {
    const char *hardware_id;     // null: the property cannot be read
    const char *location;        // null: the property cannot be read
    const char *service;         // null: the device has no service
    const char *path = nullptr;  // null: "\\?\usb#scripted#N"
};

moze::os::UsbDeviceRecord make_usb_record(const ScriptedUsbDevice &device, int index);

// Installs the devices (and failure codes) as the enumerator's answer for
// as long as the object lives.
class ScriptedUsb {
public:
    explicit ScriptedUsb(const std::vector<ScriptedUsbDevice> &devices, int enumerate_error = 0, int release_error = 0);
    ScriptedUsb(const ScriptedUsb &) = delete;
    ScriptedUsb &operator=(const ScriptedUsb &) = delete;

    // How many times the enumerator was asked.
    static int calls();

private:
    moze::test::SavedCalls<moze::UsbCalls> saved_;
};

}  // namespace moze::test
