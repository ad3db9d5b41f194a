// mozelabel uri SETTING
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/options.h"
#include "cli/port_option.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"
#include "platform/print.h"
#include "platform/text.h"

namespace moze_cli {

void help_uri() {
    moze_platform::print_to(stdout,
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
    // The library reads settings, and writes URIs and reasons, in its 8-bit form.
    const std::string setting = moze_platform::library_name(args.plain[0]);
    char reason_bytes[512] = {};
    // The reason serves both outcomes: with a verdict of 0 it says what the port opens and is
    // printed as a note at the end, otherwise it says what is wrong with the setting and goes into
    // the failure message.
    const int verdict = moze_io_setting_reason(setting.c_str(), reason_bytes, 0, sizeof reason_bytes);
    const std::string reason = moze_platform::system_8bit_text(reason_bytes);
    char text[MOZE_URI_SIZE] = {};
    // canonical_uri runs only once the verdict is 0. If it then fails there is no verdict code to
    // report, so MOZE_ERR_IO_SETTING is used instead; printing the verdict itself would show a
    // failure with code 0.
    if (verdict != 0 || !canonical_uri(setting.c_str(), text, sizeof text)) {
        print_failure(("mozelabel uri: " + reason).c_str(), verdict != 0 ? verdict : MOZE_ERR_IO_SETTING);
        return 1;
    }
    // Only the URI goes to standard output, so a script can capture it without the note. The text
    // is converted for printing alone; lpt_note below gets it in the library's form.
    moze_platform::print_to(stdout, "%s\n", moze_platform::system_8bit_text(text).c_str());
    if (!reason.empty()) complain("uri", "opens " + reason + lpt_note(text));
    return 0;
}

}  // namespace moze_cli
