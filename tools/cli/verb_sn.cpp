// mozelabel sn --port SETTING [--model NAME]
#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/port_option.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"
#include "platform/print.h"

namespace moze_cli {

void help_sn() {
    moze_platform::print_to(stdout,
                            "usage: mozelabel sn --port SETTING [--model NAME]\n\n"
                            "Asks the printer for its serial number (ZZZGETSN) and prints it.\n\n%s"
                            "  --model NAME       a built-in model (default %s)\n",
                            kPortHelp, kDefaultModel);
}

int run_sn(int argc, char **argv) {
    Printer *printer = nullptr;
    if (const int exit_code = open_query_printer("sn", argc, argv, &printer)) return exit_code;
    // Zero-filled, so it reads as an empty string until KVAD_GetSN writes to it; the 33 bytes hold
    // at most 32 characters and the terminator.
    char serial[33] = {0};
    const int code = KVAD_GetSN(printer, serial);
    // The printer is given up before the code is looked at, so that the failing and the successful
    // path both release it. The close comes first because it still needs the printer that the next
    // call destroys.
    PortClose(printer);
    PrinterDestroy(printer);
    if (code != 0) {
        print_failure("mozelabel sn", code);
        return 1;
    }
    moze_platform::print_to(stdout, "%s\n", serial);
    return 0;
}

}  // namespace moze_cli
