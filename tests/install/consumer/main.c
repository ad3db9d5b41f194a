/* An application built against an installed mozelabel, in C89. A printer
 * handle brings in the library's C++ side, which a static library needs
 * the C++ runtime for. */
#include <stdio.h>
#include <string.h>
#include <mozelabel/mozelabel.h>

int main(void) {
    char text[256];
    char uri_text[MOZE_URI_SIZE];
    moze_io_uri uri;
    Printer *printer = NULL;
    if (FormatError(MOZE_ERR_NOT_OPEN, MOZE_LANG_ENGLISH, text, 0, (int)sizeof text) != MOZE_OK) return 1;
    if (moze_io_uri_from_str(&uri, "moze:/dev/bus/LPT/LPT1") != MOZE_OK) return 1;
    if (strcmp(uri.device, "LPT1") != 0) return 1;
    if (moze_io_uri_to_str(&uri, uri_text, (int)sizeof uri_text) != MOZE_OK) return 1;
    if (PrinterCreator(&printer, "ML-310") != MOZE_OK) return 1;
    if (PrinterDestroy(printer) != MOZE_OK) return 1;
    puts(text);
    return 0;
}
