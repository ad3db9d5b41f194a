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
    int read_interval;     /**< longest wait for further bytes once a read has some */
    int read_multiplier;   /**< added to a read's total limit per byte asked for */
    int read_constant;     /**< fixed part of a read's total limit */
    int write_multiplier;  /**< added to a write's time budget per byte */
    int write_constant;    /**< fixed part of a write's time budget */
    int open;              /**< bound on opening or connecting */
} moze_io_timeout;

struct moze_io_port;
struct moze_io_backend;

/** The twelve operations, in slot order. Each takes the port first. */
typedef struct moze_io_ops {
    int(MOZE_CALL *set_uri)(struct moze_io_port *port, const char *uri);
    int(MOZE_CALL *get_uri)(struct moze_io_port *port, char *buffer, int size, int *length);
    int(MOZE_CALL *open)(struct moze_io_port *port);
    int(MOZE_CALL *close)(struct moze_io_port *port);
    int(MOZE_CALL *kill)(struct moze_io_port *port);
    int(MOZE_CALL *flush)(struct moze_io_port *port);
    int(MOZE_CALL *set_timeout)(struct moze_io_port *port, moze_io_timeout timeouts);
    int(MOZE_CALL *get_timeout)(struct moze_io_port *port, moze_io_timeout *timeouts);
    int(MOZE_CALL *write)(struct moze_io_port *port, const unsigned char *buffer, int offset, int count,
                          int *written);
    int(MOZE_CALL *read)(struct moze_io_port *port, unsigned char *buffer, int offset, int count, int *read);
    int(MOZE_CALL *readexist)(struct moze_io_port *port, unsigned char *buffer, int offset, int length,
                              int *read);
    int(MOZE_CALL *control)(struct moze_io_port *port, int id, int value, const unsigned char *in, int in_length,
                            unsigned char *out, int out_size, int *out_length);
} moze_io_ops;

/** The port object. Its signature is 60 once moze_io_port_creator has made it. */
typedef struct moze_io_port {
    int signature;
    struct moze_io_backend *backend;
    moze_io_ops operations;
    int type; /**< 0 serial, 1 device path, 2 USB, 3 network, 4 file */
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
 * Makes a port of a type (0 serial, 1 device path, 2 USB, 3 network,
 * 4 file) with a fresh backend and no URI. The port is usable: give it a
 * URI with moze_io_set_uri() before opening it, and release it with
 * moze_io_port_destroy().
 *
 * @param[out] port  receives the port on success; unchanged on failure
 * @param[in]  type  port type
 * @return 0; -4 for a type without a backend; -2 when memory runs out; -1
 *         for a null @p port; a system code when the library's lock cannot
 *         be made.
 */
MOZE_API(int) moze_io_port_creator2(moze_io_port **port, int type);

/**
 * Closes the port, releases its backend and the port itself. The port must
 * not be used afterwards.
 *
 * @param[in] port  a port from moze_io_port_creator() or moze_io_port_creator2()
 * @return 0; -6 for a null or invalid port.
 */
MOZE_API(int) moze_io_port_destroy(moze_io_port *port);

/*
 * The twelve operations. Each returns -6 for a null or invalid port, and
 * otherwise what the port's backend returns: 0, a negative library code
 * (moze_error.h) or a positive system code. Transfers move count bytes at
 * buffer + offset; their out counts are set to 0 before the backend runs.
 */

/**
 * Gives the port a new URI; an open port keeps its open device.
 * @param[in] port  the port
 * @param[in] uri   a port URI
 * @return 0, -1 or -301 for a URI that does not parse.
 */
MOZE_API(int) moze_io_set_uri(moze_io_port *port, const char *uri);

/**
 * Copies the port's canonical URI, NUL-terminated, into buffer.
 * @param[in]  port    the port
 * @param[out] buffer  receives the URI ("" when none is set)
 * @param[in]  size    bytes in buffer
 * @param[out] length  receives the URI's length without its NUL (may be null)
 * @return 0; -2 when buffer is null or too small for the URI and its NUL.
 */
MOZE_API(int) moze_io_get_uri(moze_io_port *port, char *buffer, int size, int *length);

/**
 * Opens the port's device or connection.
 * @param[in] port  the port
 * @return 0; -301 without a URI; -310 when already open; a system code.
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
 * bytes sent so far.
 * @param[in] port  the port
 * @return 0; -309 when the port is not open.
 */
MOZE_API(int) moze_io_kill(moze_io_port *port);

/**
 * Checks that the port is open; nothing is discarded.
 * @param[in] port  the port
 * @return 0; -309 when the port is not open.
 */
MOZE_API(int) moze_io_flush(moze_io_port *port);

/**
 * Sets the port's six timeouts (milliseconds). Stored on a closed port too.
 * @param[in] port      the port
 * @param[in] timeouts  the new values
 * @return 0.
 */
MOZE_API(int) moze_io_set_timeout(moze_io_port *port, moze_io_timeout timeouts);

/**
 * Reads the port's six timeouts.
 * @param[in]  port      the port
 * @param[out] timeouts  receives the values
 * @return 0.
 */
MOZE_API(int) moze_io_get_timeout(moze_io_port *port, moze_io_timeout *timeouts);

/**
 * Writes count bytes at buffer + offset, in chunks under time budgets.
 * @param[in]  port     the port
 * @param[in]  buffer   the bytes
 * @param[in]  offset   where they begin in buffer (>= 0)
 * @param[in]  count    how many (>= 0)
 * @param[out] written  receives the bytes that went out (may be null)
 * @return 0 (also after a kill); -322 when a time budget passed; -309 when
 *         not open; -1 for a null buffer or a negative offset or count; a
 *         system code.
 */
MOZE_API(int) moze_io_write(moze_io_port *port, const unsigned char *buffer, int offset, int count, int *written);

/**
 * Reads count bytes into buffer + offset, under the read timeouts.
 * @param[in]  port    the port
 * @param[out] buffer  receives the bytes
 * @param[in]  offset  where they go in buffer (>= 0)
 * @param[in]  count   how many (>= 0)
 * @param[out] read    receives the bytes stored, never more than count (may be null)
 * @return 0; -332 when the time limits passed first; -7 when the port does
 *         not read; -309 when not open; -1 for a bad buffer, offset or
 *         count; a system code.
 */
MOZE_API(int) moze_io_read(moze_io_port *port, unsigned char *buffer, int offset, int count, int *read);

/**
 * Takes what has arrived, at most length - offset bytes, into buffer + offset.
 * @param[in]  port    the port
 * @param[out] buffer  receives the bytes
 * @param[in]  offset  where they go in buffer (0 <= offset <= length)
 * @param[in]  length  size of buffer counted from its beginning
 * @param[out] read    receives the bytes stored, never more than length - offset (may be null)
 * @return 0; -7 when the port does not read; -309 when not open; -1 for a
 *         bad buffer, offset or length; a system code.
 */
MOZE_API(int) moze_io_readexist(moze_io_port *port, unsigned char *buffer, int offset, int length, int *read);

/**
 * A backend-specific request. Device-path ports: id 1 sets whether reads
 * reach the device (in[0] non-zero: yes), id 2 stores that flag in out[0]
 * and 1 in *out_length.
 * @param[in]  port        the port
 * @param[in]  id          the request
 * @param[in]  value       passed on, read by no backend
 * @param[in]  in          input bytes
 * @param[in]  in_length   number of input bytes
 * @param[out] out         output room
 * @param[in]  out_size    bytes of output room
 * @param[out] out_length  receives the output bytes stored (may be null)
 * @return 0; -7 for a request the backend does not know; -1 without input;
 *         -2 without output room.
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
