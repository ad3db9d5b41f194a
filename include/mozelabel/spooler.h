/**
 * @file spooler.h
 * @brief Opening a printer's port by the name of its installed printer queue:
 *        the Windows print spooler, or CUPS on Linux.
 */
#ifndef MOZELABEL_SPOOLER_H
#define MOZELABEL_SPOOLER_H

#include "moze_api.h"

#ifdef _WIN32
#include <stddef.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct Printer;

/**
 * Opens the printer's port through the printer queue called @p name.
 *
 * The queue's port is read from the system's print service (on Windows the
 * spooler's port name, on Linux the CUPS queue's device URI), the attached
 * USB printers are listed, and the port that the queue prints through is
 * opened directly, as PortOpen() opens a setting string:
 * - "COMn:" opens "COMn,RATE" with the rate the port is configured for (9600
 *   when it cannot be read); "LPTn:" opens "LPTn";
 * - "USBnnn" and CUPS "usb://..." open the first listed USB printer by its
 *   location, or "USB" when none is listed;
 * - "IP_a.b.c.d" and CUPS "socket://host[:port]" open "NET,address,port"
 *   (host names are resolved to IPv4);
 * - CUPS "serial:/dev/...?baud=N" opens that serial device at that rate;
 *   "parallel:/dev/..." and "file:/..." open that device path;
 * - a port named with a setting string or a port URI opens that.
 *
 * @param[in] handle  the printer; checked only once the queue has been read
 * @param[in] name    the queue's name as the print service knows it
 * @return 0 when the port is open;
 *         the system's code when the queue cannot be opened or read (Windows:
 *         1801 for a name the spooler does not know; Linux: ENOENT for a
 *         queue CUPS does not know, ECONNREFUSED when no CUPS server answers,
 *         ETIMEDOUT when it does not reply in time) — the printer's current
 *         port is left as it was;
 *         -2 without memory for the queue's information;
 *         the code of the USB listing when it fails (current port kept);
 *         -6 for an invalid handle;
 *         -301 for a queue whose port this library cannot drive, and the
 *         codes of PortOpen() — as with PortOpen(), the printer's earlier
 *         port is closed and given up first.
 */
MOZE_API(int) DriverPortOpen(struct Printer *handle, const char *name);

#ifdef _WIN32
/**
 * DriverPortOpen() with the queue named in UTF-16 (Windows only): the name
 * reaches the spooler as it is, so a queue with a Chinese name opens whatever
 * the system's 8-bit code page. The port is found and opened, and the codes
 * are, as with DriverPortOpen().
 *
 * @param[in] handle  the printer; checked only once the queue has been read
 * @param[in] name    the queue's name, NUL-terminated UTF-16
 * @return as DriverPortOpen().
 */
MOZE_API(int) DriverPortOpenW(struct Printer *handle, const wchar_t *name);
#endif

#ifdef __cplusplus
}
#endif

#endif
