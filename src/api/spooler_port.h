// From the port a printer queue prints through to the setting string (or
// port URI) that opens the same printer directly.
#pragma once

namespace moze {

// What the mapping needs to ask the system.
struct PortLookups {
    // The rate the serial port ("COM1") is configured for: 0 and *rate, or
    // non-zero when it cannot be read.
    int (*com_rate)(const char *port, int *rate);
    // A host name's first IPv4 address, dotted, into address (size bytes):
    // 0, or non-zero when the name does not resolve.
    int (*resolve_ipv4)(const char *host, char *address, int size);
};

// The lookups of the running system.
const PortLookups &system_port_lookups();

// The rate used when a serial port's configured rate cannot be read.
constexpr int kDefaultComRate = 9600;

// Turns a queue's port into text that the port object accepts. port is a
// Windows spooler port name ("COM1:", "LPT1:", "USB001", "IP_10.0.0.5") or a
// CUPS device URI ("socket://host:9100", "usb://...", "serial:/dev/ttyS0?
// baud=9600", "parallel:/dev/lp0", "file:/path"), or already a setting
// string or port URI. usb_list is the text of the USB listing (locations,
// each ended by a line feed); a USB port opens the first listed printer.
// Returns 0 with the text in setting (size bytes), -301 for a port this
// library cannot open, -2 when the text does not fit.
int port_to_setting(const char *port, const char *usb_list, const PortLookups &lookups, char *setting, int size);

}  // namespace moze
