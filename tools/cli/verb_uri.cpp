// mozelabel uri SETTING
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/options.h"
#include "cli/port_option.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"

namespace moze_cli {

void help_uri() {
    std::printf(
        "usage: mozelabel uri SETTING\n\n"
        "Prints the port URI that a setting string becomes, for example\n"
        "  mozelabel uri NET,192.168.1.100\n"
        "  moze:/dev/bus/NET/DEVICE?ip=192.168.1.100+port=9100\n"
        "and says on standard error what the port opens, and which field of\n"
        "the setting is not used. A URI is printed in its canonical form. The\n"
        "checks are those of the port creator, so a setting 'uri' takes is one\n"
        "PortOpen takes; a refused one prints which field is wrong and why,\n"
        "its code and message, and exits with 1. Host names are taken as they\n"
        "are; they are looked up when the port connects.\n");
}

int run_uri(int argc, char **argv) {
    Args args;
    if (!parse_args("uri", argc, argv, {}, args)) return 2;
    if (args.plain.size() != 1) {
        complain("uri", args.plain.empty() ? "a SETTING is needed, for instance 'mozelabel uri NET,192.168.1.100'"
                                           : "one SETTING at a time; quote a setting that holds blanks");
        return 2;
    }
    const char *setting = args.plain[0].c_str();
    char reason[512] = {};
    const int verdict = moze_io_setting_reason(setting, reason, 0, sizeof reason);
    char text[MOZE_URI_SIZE] = {};
    if (verdict != 0 || !canonical_uri(setting, text, sizeof text)) {
        print_failure(("mozelabel uri: " + std::string(reason)).c_str(), verdict != 0 ? verdict : MOZE_ERR_IO_SETTING);
        return 1;
    }
    std::printf("%s\n", text);
    if (reason[0]) complain("uri", std::string("opens ") + reason + lpt_note(text));
    return 0;
}

}  // namespace moze_cli
