// Printer queues of the system's print service: the Windows print spooler,
// or CUPS on Linux. A queue is opened by name, its printer information is
// read into a block the caller allocates (a size query, then the read), and
// the port the queue prints through is taken from that block: the spooler's
// port name ("COM1:", "USB001", "IP_10.0.0.5") or CUPS's device URI
// ("socket://10.0.0.5:9100", "usb://...", "serial:/dev/ttyS0?baud=9600").
#pragma once

#include <cstdint>

namespace moze::os {

// Opens the queue called name. 0 and *queue set, or the system's code: on
// Windows the spooler's own (1801 for an unknown name); with CUPS ENOENT for
// a queue the server does not know, ECONNREFUSED when no server answers,
// ETIMEDOUT when it does not reply within the bound below.
int spooler_open(const char *name, void **queue);

#ifdef _WIN32
// The same by a UTF-16 name, which reaches the spooler as it is.
int spooler_open_wide(const wchar_t *name, void **queue);
#endif

// Whether code is the one spooler_open gives for a queue name the system
// does not know.
bool spooler_is_unknown_queue(int code);

// Reads the queue's printer information into buffer (size bytes). *needed
// receives the size the information takes. With too small a buffer (size 0
// for the size query) the result is the system's "buffer too small" code.
int spooler_read_info(void *queue, void *buffer, std::uint32_t size, std::uint32_t *needed);

// The port text inside a block spooler_read_info filled.
const char *spooler_info_port(const void *info);

// Releases a queue spooler_open gave.
void spooler_close(void *queue);

// Calls visit(name, context) for every installed queue, in the order the
// system lists them. 0 or the system's code (the codes of spooler_open for
// CUPS). Listing stops early when visit returns false. On Windows the names
// are UTF-8, read from the spooler in UTF-16 so that a name the ANSI code
// page cannot hold comes whole (it opens through spooler_open_wide); CUPS
// gives its names as they are.
int spooler_list(bool (*visit)(const char *name, void *context), void *context);

// The rate the serial port name ("COM1") is configured for, from the
// system's default configuration of that port. 0 or the system's code.
int spooler_com_rate(const char *port, int *rate);

// The first IPv4 address of host in dotted form into address (size bytes).
// 0 or the system's code when the name does not resolve.
int spooler_resolve_ipv4(const char *host, char *address, int size);

// How long a CUPS request may take, connection included.
constexpr int kSpoolerTimeoutMs = 5000;

// The bound in force, kSpoolerTimeoutMs unless changed. Tests of a server
// that never answers set a short one, so as not to wait out the full bound.
int spooler_timeout_ms();
void set_spooler_timeout_ms(int ms);

}  // namespace moze::os
