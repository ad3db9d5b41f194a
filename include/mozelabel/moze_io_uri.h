/**
 * @file moze_io_uri.h
 * @brief Port URIs: "moze:/dev/bus/BUS/DEVICE?key=value+key=value".
 *
 * A URI is a flat, case-sensitive text of at most 255 characters with no
 * escaping. A parsed URI lives in a caller-provided ::moze_io_uri whose
 * pointers all point into the record's own copy of the text.
 */
#ifndef MOZELABEL_MOZE_IO_URI_H
#define MOZELABEL_MOZE_IO_URI_H

#include "moze_api.h"
#include "moze_constants.h"

/** One option of a parsed URI. */
typedef struct moze_io_uri_option {
    char *key;   /**< the text before "=" */
    char *value; /**< the text after it, up to the next "+" */
} moze_io_uri_option;

/** A parsed port URI. Copying the record byte for byte keeps pointers into the original. */
typedef struct moze_io_uri {
    char text[MOZE_URI_SIZE];      /**< the parser's own NUL-separated copy */
    char *device;                  /**< device part, or NULL */
    char *bus;                     /**< bus part, or NULL */
    moze_io_uri_option options[8]; /**< options in text order */
    int option_count;              /**< 0 to 8 */
} moze_io_uri;

/**
 * Parses a port URI.
 * @param[out] uri   receives the parts; its pointers point into its own copy
 *                   of the text. Not to be used after a failure.
 * @param[in]  text  the URI, at most 255 characters
 * @return 0; -301 when the text is longer than 255 characters; -1 for a
 *         null argument or a text not of the form
 *         "moze:/dev/bus/BUS/DEVICE?key=value+key=value" (no "/" after the
 *         bus, nothing after the "/", "?", "=" or "+", more than 8
 *         options). A last part without "=" ("?a=1+junk") is dropped.
 */
MOZE_API(int) moze_io_uri_from_str(moze_io_uri *uri, const char *text);

/**
 * Writes the canonical text of a parsed URI: prefix, bus, device and the
 * options in their order, joined by "?", "=" and "+".
 * @param[in]  uri     a record filled by moze_io_uri_from_str()
 * @param[out] buffer  receives the text, NUL-terminated
 * @param[in]  size    bytes in @p buffer (256 hold every URI)
 * @return 0; -2 when it does not fit (the buffer is still NUL-terminated
 *         within its size); -1 for a null record or buffer.
 */
MOZE_API(int) moze_io_uri_to_str(const moze_io_uri *uri, char *buffer, int size);

/**
 * Builds URI text from its parts.
 * @param[out] buffer  receives the text, NUL-terminated
 * @param[in]  size    bytes in @p buffer
 * @param[in]  bus     the bus ("COM", "LPT", "USB", "NET", "FILE", ...)
 * @param[in]  device  the device part; NULL means "DEVICE"
 * @param[in]  keys    @p count option keys (may be NULL when @p count is 0)
 * @param[in]  values  their values; an option whose value is NULL is left out
 * @param[in]  count   number of options (a negative count counts as 0)
 * @return 0; -2 when it does not fit (NUL-terminated within @p size); -1
 *         for a null buffer or bus, or null keys or values with options.
 */
MOZE_API(int) moze_io_uri_get_str(char *buffer, int size, const char *bus, const char *device, const char *const *keys,
                                  const char *const *values, int count);

/**
 * Zeroes the record.
 * @param[out] uri  the record; NULL is ignored
 */
MOZE_API(void) moze_io_uri_clear(moze_io_uri *uri);

/**
 * Looks an option up by its key (case-sensitive).
 * @param[in] uri  a record filled by moze_io_uri_from_str()
 * @param[in] key  the key, for example "baudrate"
 * @return the value of the first option whose key equals @p key, pointing
 *         into the record; NULL when there is none, or for a null record
 *         or key.
 */
MOZE_API(const char *) moze_io_uri_get_option(const moze_io_uri *uri, const char *key);

#endif
