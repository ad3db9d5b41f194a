// The spooler printer port: a printer's port opened by the name of the
// printer queue it is installed under.
#include "mozelabel/spooler.h"

#include "api/spooler_queue.h"
#include "mozelabel/moze_constants.h"
#include "mozelabel/printer.h"

namespace {

// The queue was read (read is its code): the port it prints through opened.
int open_queue_port(struct Printer *handle, int read, const char *port, const char *usb_list) {
    if (read != 0) return read;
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

// A queue by its 8-bit or UTF-16 name.
template <typename Char>
int open_named_queue(struct Printer *handle, const Char *name) {
    // The queue's port name and the USB listing go into buffers of their
    // own: the listing would otherwise overwrite the port name.
    char port[moze::kSpoolerTextSize];
    char usb_list[moze::kSpoolerTextSize];
    return open_queue_port(handle, moze::read_queue(name, port, usb_list), port, usb_list);
}

}  // namespace

MOZE_API(int) DriverPortOpen(struct Printer *handle, const char *name) { return open_named_queue(handle, name); }

#ifdef _WIN32
MOZE_API(int) DriverPortOpenW(struct Printer *handle, const wchar_t *name) { return open_named_queue(handle, name); }
#endif
