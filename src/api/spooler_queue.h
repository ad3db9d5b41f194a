// Printer queues of the system's print service, as the spooler port uses
// them: a queue's port read from the spooler, the USB listing, and the
// setting string both turn into. The spooler is reached through a table of
// calls that tests can replace where no real queue exists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/spooler_port.h"

namespace moze {

// Room for a queue's port name and for the USB listing.
constexpr int kSpoolerTextSize = 260;

struct SpoolerCalls {
    // The queue calls of os/os_spooler.h.
    int (*open)(const char *name, void **queue);
#ifdef _WIN32
    int (*open_wide)(const wchar_t *name, void **queue);
#endif
    int (*read_info)(void *queue, void *buffer, std::uint32_t size, std::uint32_t *needed);
    const char *(*info_port)(const void *info);
    void (*close)(void *queue);
    int (*list)(bool (*visit)(const char *name, void *context), void *context);
    // The block the printer information is read into.
    void *(*allocate)(std::size_t size);
    void (*release)(void *block);
    // The USB listing (moze_io_list_usb).
    int (*list_usb)(char *buffer, int size, int *length, int reserved);
    PortLookups lookups;
};

// The calls in use: the system's spooler, USB listing and lookups. Tests
// replace entries where no real queue exists, and put the saved table back
// at the end.
SpoolerCalls &spooler_calls();

// Opens the queue, reads its port name into port (kSpoolerTextSize bytes,
// zeroed first, at most 259 characters) and runs the USB listing into
// usb_list (kSpoolerTextSize bytes). The queue and its information are
// released on every path. 0, -1 for a null name, the spooler's code, -2
// without memory for the information, or the listing's code.
int read_queue(const char *name, char *port, char *usb_list);
#ifdef _WIN32
// The same for a queue named in UTF-16.
int read_queue(const wchar_t *name, char *port, char *usb_list);
#endif

// read_queue, then the port turned into a setting string (port_to_setting).
int queue_setting(const char *name, char *setting, int size);

// Whether code tells that the system knows no queue of the name asked for.
bool unknown_queue(int code);

// Calls visit(name, context) for every installed queue; 0 or the system's
// code. Listing stops early when visit returns false. The names are UTF-8
// on Windows (open them by their UTF-16 form), as os/os_spooler.h lists them.
int list_queues(bool (*visit)(const char *name, void *context), void *context);

}  // namespace moze
