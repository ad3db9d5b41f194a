// The spooler printer port: a printer's port opened by the name of the
// printer queue it is installed under.
#include "mozelabel/spooler.h"

#include "api/spooler_queue.h"
#include "mozelabel/moze_constants.h"
#include "mozelabel/printer.h"

MOZE_API(int) DriverPortOpen(struct Printer *handle, const char *name) {
    // The queue's port name and the USB listing go into buffers of their
    // own: the listing would otherwise overwrite the port name.
    char port[moze::kSpoolerTextSize];
    char usb_list[moze::kSpoolerTextSize];
    if (const int read = moze::read_queue(name, port, usb_list)) return read;

    char setting[512];
    const int mapped = moze::port_to_setting(port, usb_list, moze::spooler_calls().lookups, setting, sizeof setting);
    if (mapped != 0) {
        // A port this library cannot drive is a refused setting: PortOpen
        // checks the handle and gives the old port up, as for any other.
        const int opened = PortOpen(handle, "");
        return opened == MOZE_ERR_INVALID_HANDLE ? opened : mapped;
    }
    return PortOpen(handle, setting);
}
