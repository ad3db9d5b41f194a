/**
 * @file moze_io_usb.h
 * @brief Listing the USB label printers attached to the machine.
 */
#ifndef MOZELABEL_MOZE_IO_USB_H
#define MOZELABEL_MOZE_IO_USB_H

#include "moze_api.h"

/**
 * Lists the location texts of the attached USB printers whose hardware ID is
 * in the library's printer list, in upper case, each followed by a line feed
 * ("LOC1\nLOC2\n"). A listed location pasted into a "USB,<location>" setting
 * opens that printer.
 *
 * The whole buffer is zeroed first. An entry is written only while the room
 * left is larger than its text's length + 2, so the text stays NUL-terminated
 * and the buffer's last byte is never written by an entry.
 *
 * @param[out] buffer   receives the list; may be NULL only when @p size is 0
 * @param[in]  size     size of @p buffer in bytes
 * @param[out] length   receives the number of characters written, line feeds
 *                      included and the terminating NUL excluded (not a device
 *                      count); may be NULL
 * @param[in]  reserved has no effect
 * @return 0; -2 when the next entry does not fit (the entries before it stay
 *         in the buffer and in @p length); a positive system error code, -300,
 *         or on Linux a LIBUSB code (-1101 to -1199) when the devices cannot
 *         be enumerated.
 * @warning An exactly fitting buffer (all entries plus the NUL) gets one entry
 *          fewer and -2: give one byte more.
 */
MOZE_API(int) moze_io_list_usb(char *buffer, int size, int *length, int reserved);

#endif
