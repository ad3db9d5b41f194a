// mozelabel uri SETTING
#include <cstdio>
#include <cstring>

#include "cli/verbs.h"
#include "io/moze_io_uri_internal.h"
#include "mozelabel/mozelabel.h"

namespace moze_cli {

void help_uri() {
    std::printf(
        "usage: mozelabel uri SETTING\n\n"
        "Prints the port URI that a setting string becomes, for example\n"
        "  mozelabel uri NET,192.168.1.100\n"
        "  moze:/dev/bus/NET/DEVICE?ip=192.168.1.100+port=9100\n"
        "A URI is printed in its canonical form. A refused setting prints its\n"
        "code and message and exits with 1.\n");
}

int run_uri(int argc, char **argv) {
    if (argc != 1) {
        help_uri();
        return 2;
    }
    moze_io_uri uri;
    char text[256] = {};
    if (moze_io_uri_from_str(&uri, argv[0]) == 0) {
        if (moze_io_uri_to_str(&uri, text, sizeof text) == 0) {
            std::printf("%s\n", text);
            return 0;
        }
    }
    char setting[256] = {};
    std::strncpy(setting, argv[0], sizeof setting - 1);
    const int result = moze::setting_to_uri(text, sizeof text - 1, setting);
    if (result != 0) {
        print_failure("mozelabel uri", result);
        return 1;
    }
    std::printf("%s\n", text);
    return 0;
}

}  // namespace moze_cli
