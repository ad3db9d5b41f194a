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
    char *key;
    char *value;
} moze_io_uri_option;

/** A parsed port URI. Copying the record byte for byte keeps pointers into the original. */
typedef struct moze_io_uri {
    char text[MOZE_URI_SIZE];         /**< the parser's own NUL-separated copy */
    char *device;                    /**< device part, or NULL */
    char *bus;                       /**< bus part, or NULL */
    moze_io_uri_option options[8];   /**< options in text order */
    int option_count;                /**< 0 to 8 */
} moze_io_uri;

/**
 * Parses @p text into @p uri.
 * @return 0; -301 when the text is longer than 255 characters; -1 on a syntax
 *         error or a null argument. After a failure the record is not to be used.
 */
MOZE_API(int) moze_io_uri_from_str(moze_io_uri *uri, const char *text);

/**
 * Writes the canonical text of @p uri into @p buffer of @p size bytes.
 * @return 0; -2 when it does not fit (the buffer is still NUL-terminated
 *         within its size); -1 for a null record or buffer.
 */
MOZE_API(int) moze_io_uri_to_str(const moze_io_uri *uri, char *buffer, int size);

/**
 * Builds URI text from its parts. A null @p device means "DEVICE"; an option
 * whose value is NULL is left out.
 * @return 0; -2 when it does not fit (NUL-terminated within @p size);
 *         -1 for a null buffer or bus.
 */
MOZE_API(int) moze_io_uri_get_str(char *buffer, int size, const char *bus, const char *device,
                                  const char *const *keys, const char *const *values, int count);

/** Zeroes the record. A null record is ignored. */
MOZE_API(void) moze_io_uri_clear(moze_io_uri *uri);

/**
 * @return the value of the first option whose key equals @p key exactly
 *         (case-sensitive), or NULL (also for a null record or key).
 */
MOZE_API(const char *) moze_io_uri_get_option(const moze_io_uri *uri, const char *key);

#endif
