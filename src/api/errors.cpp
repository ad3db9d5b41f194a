/*
 * Passes its arguments unchanged to moze::format_error and returns that result.
 */
#include "io/error_format.h"
#include "mozelabel/moze_error.h"

MOZE_API(int) FormatError(int code, int language, char *buffer, int offset, int size) {
    return moze::format_error(code, language, buffer, offset, size);
}
