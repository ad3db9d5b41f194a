/**
 * @file moze_io_port.h
 * @brief The port object: one handle through which bytes move to and from a
 *        printer, whatever the connection, over a table of twelve operations.
 */
#ifndef MOZELABEL_MOZE_IO_PORT_H
#define MOZELABEL_MOZE_IO_PORT_H

#include "moze_api.h"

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

#ifdef __cplusplus
}
#endif

#endif
