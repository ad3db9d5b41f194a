/* An application built against an installed mozelabel. */
#include <stdio.h>
#include <string.h>
#include <mozelabel/mozelabel.h>

int main(void) {
    char text[256];
    moze_io_uri uri;
    if (FormatError(-309, 9, text, 0, (int)sizeof text) != 0) return 1;
    if (moze_io_uri_from_str(&uri, "moze:/dev/bus/LPT/LPT1") != 0) return 1;
    if (strcmp(uri.device, "LPT1") != 0) return 1;
    puts(text);
    return 0;
}
