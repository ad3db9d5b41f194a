/**
 * @file moze_io_port.h
 * @brief The port object: one handle through which bytes move to and from a
 *        printer, whatever the connection, over a table of twelve operations.
 */
#ifndef MOZELABEL_MOZE_IO_PORT_H
#define MOZELABEL_MOZE_IO_PORT_H

#include "moze_api.h"
#include "moze_constants.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Six timeouts in milliseconds; the first five mean what COMMTIMEOUTS means. */
typedef struct moze_io_timeout {
    int read_interval;    /**< longest wait for further bytes once a read has some */
    int read_multiplier;  /**< added to a read's total limit per byte asked for */
    int read_constant;    /**< fixed part of a read's total limit */
    int write_multiplier; /**< added to a write's time budget per byte */
    int write_constant;   /**< fixed part of a write's time budget */
    int open;             /**< bound on opening or connecting */
} moze_io_timeout;

struct moze_io_port;
struct moze_io_backend;

/**
 * The twelve operations, in slot order. Each takes the port first; calling
 * a slot of a port's table is the same as calling the exported function of
 * that name (moze_io_set_uri() ... moze_io_control() below).
 */
typedef struct moze_io_ops {
    int(MOZE_CALL *set_uri)(struct moze_io_port *port, const char *uri);
    int(MOZE_CALL *get_uri)(struct moze_io_port *port, char *buffer, int size, int *length);
    int(MOZE_CALL *open)(struct moze_io_port *port);
    int(MOZE_CALL *close)(struct moze_io_port *port);
    int(MOZE_CALL *kill)(struct moze_io_port *port);
    int(MOZE_CALL *flush)(struct moze_io_port *port);
    int(MOZE_CALL *set_timeout)(struct moze_io_port *port, moze_io_timeout timeouts);
    int(MOZE_CALL *get_timeout)(struct moze_io_port *port, moze_io_timeout *timeouts);
    int(MOZE_CALL *write)(struct moze_io_port *port, const unsigned char *buffer, int offset, int count, int *written);
    int(MOZE_CALL *read)(struct moze_io_port *port, unsigned char *buffer, int offset, int count, int *read);
    int(MOZE_CALL *readexist)(struct moze_io_port *port, unsigned char *buffer, int offset, int length, int *read);
    int(MOZE_CALL *control)(struct moze_io_port *port, int id, int value, const unsigned char *in, int in_length,
                            unsigned char *out, int out_size, int *out_length);
} moze_io_ops;

/** The port object, made by moze_io_port_creator() or moze_io_port_creator2(). */
typedef struct moze_io_port {
    int signature;                   /**< 60 while the port is valid; every operation tests it */
    struct moze_io_backend *backend; /**< the backend's record, owned by the port */
    moze_io_ops operations;          /**< the exported operations, in slot order */
    int type;                        /**< MOZE_PORT_SERIAL ... MOZE_PORT_FILE (moze_constants.h) */
} moze_io_port;

/**
 * Makes a port from a setting string ("LPT1", "COM1,9600", "FILE,out.prn")
 * or a port URI ("moze:/dev/bus/LPT//dev/usb/lp0"). The port is closed;
 * open it with moze_io_open().
 *
 * @param[out] port     receives the port on success; unchanged on failure
 * @param[in]  setting  setting string or URI; only its first 255 characters
 *                      are read
 * @return 0; -301 for a null, too short or unconvertible setting; -4 for a
 *         bus without a backend; -2 when memory runs out; the backend's
 *         code when it refuses the URI; -1 for a null @p port; a system
 *         code when the library's lock cannot be made.
 */
MOZE_API(int) moze_io_port_creator(moze_io_port **port, const char *setting);

/**
 * Says why moze_io_port_creator() (and so PortOpen()) refuses a setting,
 * naming the field and what it must be, or what the port it makes opens.
 * The verdict is the creator's own: the setting is made into a port and
 * released again, without opening it.
 *
 * @param[in]  setting  setting string or URI, as moze_io_port_creator() takes it
 * @param[out] buffer   receives one NUL-terminated line, cut to the room:
 *                      for a refused setting the field and why ("port (field 3)
 *                      '99999' refused, a port is a decimal number from 1 to
 *                      65535"); for an accepted one what it opens ("device
 *                      /dev/ttyS0 at 9600 baud", "device path LPT1", "address
 *                      10.0.0.5, port 9100", "file out.prn"), and the first field the setting
 *                      does not read ("field 4 'x' is not used, ...")
 * @param[in]  offset   where the text starts in @p buffer
 * @param[in]  size     size of @p buffer counted from its beginning
 * @return what moze_io_port_creator() returns for the setting: 0 when it
 *         takes it; -1 for a null buffer, a negative size or offset, or
 *         offset >= size (nothing is written then).
 */
MOZE_API(int) moze_io_setting_reason(const char *setting, char *buffer, int offset, int size);

/**
 * Makes a port of a type (MOZE_PORT_SERIAL 0, MOZE_PORT_LPT 1, MOZE_PORT_USB
 * 2, MOZE_PORT_NET 3, MOZE_PORT_FILE 4) with a fresh backend and no URI. The port is usable: give it a
 * URI with moze_io_set_uri() before opening it, and release it with
 * moze_io_port_destroy().
 *
 * @param[out] port  receives the port on success; unchanged on failure
 * @param[in]  type  port type, one of the MOZE_PORT_ names
 * @return 0; -4 for a type without a backend; -2 when memory runs out; -1
 *         for a null @p port; a system code when the library's lock cannot
 *         be made.
 */
MOZE_API(int) moze_io_port_creator2(moze_io_port **port, int type);

/**
 * Closes the port, releases its backend and the port itself. The port must
 * not be used afterwards; a call with it then gives -6, as does a call with
 * any pointer that is not a live port (the pointer is not read).
 *
 * @param[in] port  a port from moze_io_port_creator() or moze_io_port_creator2()
 * @return 0; -6 for a null or invalid port; -1 for a printer's port
 *         (GetPrinterPort()), which goes with its printer.
 */
MOZE_API(int) moze_io_port_destroy(moze_io_port *port);

/*
 * The twelve operations. Each returns -6 for a null or invalid port, and
 * otherwise what the port's backend returns: 0, a negative library code
 * (moze_error.h) or a positive system code. Transfers move count bytes at
 * buffer + offset; their out counts are set to 0 before the backend runs.
 *
 * The backends follow one rule set; where one of them differs, the
 * operation below says so:
 * - serial, device-path, USB and file ports check, in this order, that
 *   they have a URI (-301) and are open (-309) before kill, flush and the
 *   transfers;
 * - a network port checks neither: its write connects when there is no
 *   live connection (never opened, closed, or dropped by the printer), its
 *   kill and flush give 0, and its reads without a connection give the
 *   system's code for an invalid socket.
 */

/**
 * Gives the port a new URI; an open port keeps its open device. The URI is
 * kept in its canonical form (what moze_io_get_uri() gives back).
 * @param[in] port  the port
 * @param[in] uri   a port URI (moze_io_uri.h)
 * @return 0; -1 or -301 for a URI that does not parse; -301 when the URI
 *         lacks what the backend needs ("baudrate" for serial ports, "ip"
 *         for network ports, "filename" for file ports) or a USB
 *         "location" or "portnum" is longer than 255 characters; -351 for
 *         a serial baud rate that is not one of 1200, 2400, 4800, 9600,
 *         19200, 38400, 57600, 115200; for network ports -301 for a
 *         "port" that is not a decimal 1 to 65535, -353 for an "ip" that is
 *         neither an IPv4 address nor a host name, -9 when memory runs out.
 *         A refused URI leaves the previous one in force (a USB port that refuses a long option has
 *         already dropped the options it had).
 */
MOZE_API(int) moze_io_set_uri(moze_io_port *port, const char *uri);

/**
 * Copies the port's canonical URI, NUL-terminated, into buffer, followed
 * by zeros up to the 255th byte where the buffer reaches that far. A USB
 * port clears the whole buffer first.
 * @param[in]  port    the port
 * @param[out] buffer  receives the URI ("" when none is set); 256 bytes
 *                     hold every URI
 * @param[in]  size    bytes in buffer
 * @param[out] length  receives the URI's length without its NUL (may be
 *                     null); 0 when the buffer is too small
 * @return 0; -2 when buffer is null or size below 1 (buffer untouched), or
 *         when it is too small for the URI and its NUL (it then holds "").
 */
MOZE_API(int) moze_io_get_uri(moze_io_port *port, char *buffer, int size, int *length);

/**
 * Tells the port's kind, the record's type field, so that a caller need
 * not read the record's memory.
 * @param[in]  port  the port
 * @param[out] type  receives MOZE_PORT_SERIAL ... MOZE_PORT_FILE
 * @return 0; -6 for a port that is not valid; -1 for a null @p type.
 */
MOZE_API(int) moze_io_get_type(moze_io_port *port, int *type);

/**
 * Opens the port's device or connection. A USB port first chooses its
 * device among the attached ones; a network port connects within the open
 * timeout.
 * @param[in] port  the port
 * @return 0; -301 without a URI; -310 when already open (the open device
 *         or connection is kept); -372 when no USB printer is found; -354
 *         when a network printer's host name does not resolve; -311 when a
 *         connect does not complete in time; -312 or -313 when a
 *         serial line cannot be set up (it is closed again); a system code.
 */
MOZE_API(int) moze_io_open(moze_io_port *port);

/**
 * Closes the port; it may be opened again.
 * @param[in] port  the port
 * @return 0.
 */
MOZE_API(int) moze_io_close(moze_io_port *port);

/**
 * Stops a write or read running on the port in another thread, and every
 * later transfer: the port transfers nothing more until it is destroyed
 * (close and open do not clear it). The stopped write returns 0 with the
 * bytes sent so far. A network port is stopped only while it has a socket
 * (opened and not closed since); its later writes still connect first when
 * the connection is gone.
 * @param[in] port  the port
 * @return 0; -309 when a serial, device-path, USB or file port is not open
 *         (-301 without a URI). A network port always gives 0, idle or not.
 */
MOZE_API(int) moze_io_kill(moze_io_port *port);

/**
 * Checks the port; nothing is discarded.
 * @param[in] port  the port
 * @return 0; -309 when a serial, device-path, USB or file port is not open
 *         (-301 without a URI). A network port always gives 0.
 */
MOZE_API(int) moze_io_flush(moze_io_port *port);

/**
 * Sets the port's six timeouts (milliseconds). Stored on a closed port
 * too, and applied to the open device or socket at once. On a serial port
 * it also ends the write constant derived from the baud rate: from then on
 * every open uses the caller's.
 * @param[in] port      the port
 * @param[in] timeouts  the new values
 * @return 0.
 */
MOZE_API(int) moze_io_set_timeout(moze_io_port *port, moze_io_timeout timeouts);

/**
 * Reads the port's six timeouts. Until they are set, device files and
 * serial lines have 10, 5, 2000, 10, 2000, 2000 (a serial open replaces the
 * write constant by one derived from the baud rate) and network ports 10,
 * 0, 2000, 0, 2000, 2000.
 * @param[in]  port      the port
 * @param[out] timeouts  receives the values
 * @return 0; -1 for a null @p timeouts on a network port (other ports
 *         ignore it and give 0).
 */
MOZE_API(int) moze_io_get_timeout(moze_io_port *port, moze_io_timeout *timeouts);

/**
 * Writes count bytes at buffer + offset, in chunks under time budgets
 * (count x write multiplier + write constant for the call; on serial,
 * device-path, USB and file ports also per chunk of 4096 bytes). A network
 * port first checks its connection and connects when it has none.
 * @param[in]  port     the port
 * @param[in]  buffer   the bytes
 * @param[in]  offset   where they begin in buffer (>= 0)
 * @param[in]  count    how many (>= 0)
 * @param[out] written  receives the bytes that went out (may be null)
 * @return 0 (also after a kill); -322 when a time budget passed; -309 when
 *         a serial, device-path, USB or file port is not open; the code of
 *         the connect when a network port cannot connect; -1 for a null
 *         buffer or a negative offset or count; a system code.
 */
MOZE_API(int) moze_io_write(moze_io_port *port, const unsigned char *buffer, int offset, int count, int *written);

/**
 * Reads count bytes into buffer + offset, under the read timeouts: a total
 * limit of count x read multiplier + read constant and, except on
 * device-path ports, the read interval once some bytes have come.
 * @param[in]  port    the port
 * @param[out] buffer  receives the bytes
 * @param[in]  offset  where they go in buffer (>= 0)
 * @param[in]  count   how many (>= 0)
 * @param[out] read    receives the bytes stored, never more than count (may be null)
 * @return 0 (a file port reads nothing and gives 0); -332 when the time
 *         limits passed first; -7 when reading is switched off
 *         (moze_io_control()); -309 when a serial, device-path, USB or file
 *         port is not open; -1 for a bad buffer, offset or count; a system
 *         code.
 */
MOZE_API(int) moze_io_read(moze_io_port *port, unsigned char *buffer, int offset, int count, int *read);

/**
 * Takes what has arrived, at most length - offset bytes, into buffer +
 * offset. Network and device-path ports take only what is there; a USB port
 * waits up to 100 ms; a serial port waits 10 ms plus 1 ms per byte of room
 * when nothing comes, and 5 ms after the last byte.
 * @param[in]  port    the port
 * @param[out] buffer  receives the bytes
 * @param[in]  offset  where they go in buffer (0 <= offset <= length)
 * @param[in]  length  size of buffer counted from its beginning
 * @param[out] read    receives the bytes stored, never more than length - offset (may be null)
 * @return 0; -7 when reading is switched off (moze_io_control()); -309
 *         when a serial, device-path, USB or file port is not open; -1 for
 *         a bad buffer, offset or length; a system code.
 */
MOZE_API(int) moze_io_readexist(moze_io_port *port, unsigned char *buffer, int offset, int length, int *read);

/**
 * A backend-specific request; the value argument is passed on and read by
 * no backend.
 * - Device-path ports: MOZE_LPT_SET_READ (1) sets whether reads reach the
 *   device (in[0] non-zero: yes); MOZE_LPT_GET_READ (2) stores that flag
 *   in out[0].
 * - USB ports: MOZE_USB_GET_SPECIAL (5) stores in out[0] whether the last
 *   open took the special device; MOZE_USB_SET_READ (6) sets whether reads
 *   reach the special device (in[0]); MOZE_USB_GET_READ (7) stores that
 *   flag in out[0].
 * - Serial, network and file ports know no id.
 * A request that stores a byte stores 1 in *out_length.
 * @param[in]  port        the port
 * @param[in]  id          the request
 * @param[in]  value       not used
 * @param[in]  in          input bytes
 * @param[in]  in_length   number of input bytes
 * @param[out] out         output room
 * @param[in]  out_size    bytes of output room
 * @param[out] out_length  receives the output bytes stored (may be null);
 *                         set to 0 first
 * @return 0; -7 for a request the backend does not know; -1 without input
 *         (ids 1 and 6); -2 without output room (ids 2, 5 and 7).
 */
MOZE_API(int) moze_io_control(moze_io_port *port, int id, int value, const unsigned char *in, int in_length,
                              unsigned char *out, int out_size, int *out_length);

/**
 * Turns the library's trace on or off. While on, every port operation
 * appends an entry and an exit line to the file, and writes and reads add
 * a dump of the bytes moved; each line is flushed at once. The file is
 * opened and written by the library itself, so no C runtime stream crosses
 * between the application and the library.
 *
 * @param[in] path  file to append the trace to; null or "" turns tracing off
 *                  (and closes the file)
 * @return 0; a system code when the file cannot be opened (tracing is off then).
 * @warning The file grows for as long as tracing is on.
 */
MOZE_API(int) moze_io_set_trace_file(const char *path);

#ifdef __cplusplus
}
#endif

#endif
