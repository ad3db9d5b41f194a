/**
 * @file printer.h
 * @brief Printer handles: create a printer for a model, open its port, move
 *        raw bytes, close and destroy.
 *
 * A handle is made for one of the built-in model names and owns its command
 * buffer and at most one port. Calls on one handle from several threads run
 * one after another, each whole; PrinterDestroy() from another thread stops
 * the call under way and waits for it. Every function that takes a handle
 * returns -6 (MOZE_ERR_INVALID_HANDLE) for a null or destroyed one, or any
 * pointer the library did not hand out, without reading what it points to.
 *
 * The model names (letter case counts; a name in parentheses takes the
 * label commands as the family's first name does):
 * - label printers: "ML-200" ("ML-200E"), "ML-240", "ML-310", "ML-460",
 *   "ML-470", "ML-2100", "ML-330HD";
 * - receipt printers, which take raw bytes but give -3 for every label
 *   command: "MR-58", "MR-80";
 * - label/receipt printers: "MLR-80" ("MR-80L");
 * - control boards: "MB-80R" (receipt, -3 for label commands), "MB-100L";
 * - mobile printers, pictures up to 900 rows: "MM-300" ("MM-300W");
 * - "unknown": any printer; takes every command but has no print width,
 *   so KVAD_BitMap refuses every picture.
 */
#ifndef MOZELABEL_PRINTER_H
#define MOZELABEL_PRINTER_H

#include "moze_api.h"
#include "moze_constants.h"
#include "moze_io_port.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The opaque record behind a printer handle. */
typedef struct Printer Printer;

/**
 * Creates a printer for a model of the built-in table.
 *
 * @param[out] handle  receives the new handle, or null on failure
 * @param[in]  model   model name, compared exactly (letter case counts)
 * @return 0; -1 for a null @p handle or a null @p model; -8 for a name that
 *         is not in the table; -9 when memory runs out.
 */
MOZE_API(int) PrinterCreator(Printer **handle, const char *model);

/**
 * Creates a printer for a model and returns the handle itself.
 *
 * @param[in] model  model name, as for PrinterCreator()
 * @return the handle, or null for an unknown or null name or without memory.
 */
MOZE_API(Printer *) PrinterCreatorS(const char *model);

/**
 * Releases the handle, its command buffer and its port (closing it).
 *
 * @param[in] handle  the printer
 * @return 0, or -6 for an invalid handle.
 * @warning The handle must not be used afterwards.
 */
MOZE_API(int) PrinterDestroy(Printer *handle);

/**
 * Makes the printer's port from a setting string or port URI and opens it.
 * Any earlier port is closed and destroyed first, even when the new setting
 * is then rejected.
 *
 * @param[in] handle   the printer
 * @param[in] setting  for example "NET,192.168.1.100", "COM1,9600", "LPT1",
 *                     "FILE,label.prn" or a moze: URI. A network port is a
 *                     decimal 1 to 65535 and its address an IPv4 address or
 *                     a host name, looked up when the port connects.
 * @return 0; -6; the port creator's code (the printer is then left without
 *         a port: -301 for a bad port number, -353 for an address that is
 *         neither); or the open's code (the port stays, not open; -354 when
 *         a host name does not resolve).
 */
MOZE_API(int) PortOpen(Printer *handle, const char *setting);

/**
 * Closes the printer's port; the port object stays with the printer.
 *
 * @param[in] handle  the printer
 * @return 0; -6; -309 when no port is open.
 * @warning Bytes a failed send left queued are not sent by the close (0 is
 *          returned all the same); GetPendingBytes() tells how many there
 *          are and SendPending() sends them.
 */
MOZE_API(int) PortClose(Printer *handle);

/**
 * Hands out the printer's open port, so that the application can set its
 * timeouts (moze_io_set_timeout()) and, from another thread, kill a
 * transfer that waits for a stalled printer (moze_io_kill()). It does not
 * wait for a call under way on the handle.
 *
 * @param[in]  handle  the printer
 * @param[out] port    receives the port, or null on failure
 * @return 0; -6; -1 for a null @p port; -309 when no port is open.
 * @warning The port stays the printer's: PortOpen(), DriverPortOpen() and
 *          PrinterDestroy() release it, and moze_io_port_destroy() refuses
 *          it with -1. A kill lasts for the port's life: PortOpen() again
 *          to print on after one.
 */
MOZE_API(int) GetPrinterPort(Printer *handle, moze_io_port **port);

/**
 * Writes bytes and then reads an answer.
 *
 * @param[in]  handle        the printer
 * @param[in]  write_data    bytes to send
 * @param[in]  write_length  how many; 0 sends nothing
 * @param[out] read_buffer   receives the answer
 * @param[in]  read_size     how many bytes to read; 0 reads nothing
 * @param[out] read          bytes read; touched only when something is read
 * @return 0 at once when both lengths are 0 (even for a null handle); -6;
 *         -309; the write's code (nothing is read then); the read's code.
 */
MOZE_API(int) DirectIO(Printer *handle, const unsigned char *write_data, int write_length, unsigned char *read_buffer,
                       int read_size, int *read);

/**
 * Sends raw bytes to the printer.
 *
 * @param[in] handle  the printer
 * @param[in] data    the bytes
 * @param[in] length  how many
 * @return 0; -6; -309; the port's write code.
 */
MOZE_API(int) WriteData(Printer *handle, const unsigned char *data, int length);

/**
 * Sends raw bytes as WriteData() does and tells how many went out, also
 * when the write fails or is killed part-way.
 *
 * @param[in]  handle   the printer
 * @param[in]  data     the bytes
 * @param[in]  length   how many
 * @param[out] written  bytes the port took (set to 0 first; may be null)
 * @return 0; -6; -309; the port's write code.
 */
MOZE_API(int) WriteDataCounted(Printer *handle, const unsigned char *data, int length, int *written);

/**
 * Reads raw bytes from the printer within the port's read timeouts.
 *
 * @param[in]  handle  the printer
 * @param[out] buffer  receives the bytes
 * @param[in]  size    how many to read
 * @param[out] read    bytes read (set to 0 first)
 * @return 0; -6; -309; the port's read code.
 */
MOZE_API(int) ReadData(Printer *handle, unsigned char *buffer, int size, int *read);

/**
 * Reads one reply framed by an optional start byte and an end byte. The
 * bytes after the start byte (all bytes when @p start is 0), up to and
 * including the end byte, are stored at buffer + offset; at most
 * size - offset of them. What has arrived is polled 11 times, 20 ms apart.
 *
 * @param[in]  handle  the printer
 * @param[out] buffer  receives the reply; at least @p size bytes
 * @param[in]  offset  where the reply goes in @p buffer
 * @param[in]  size    size of @p buffer from its beginning
 * @param[in]  start   start byte, or 0 for none (not stored)
 * @param[in]  end     end byte (stored)
 * @param[out] read    number of bytes stored
 * @return 0 when the end byte came; -6; -309; -1 for a null buffer, a
 *         negative offset or size, or offset > size (nothing is read);
 *         -9 without memory; the port's code when a read failed; else -332.
 */
MOZE_API(int) ReadDataEOF(Printer *handle, unsigned char *buffer, int offset, int size, unsigned char start,
                          unsigned char end, int *read);

#ifdef __cplusplus
}
#endif

#endif
