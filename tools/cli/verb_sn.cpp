// mozelabel sn --port SETTING [--model NAME]
#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/port_option.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"

namespace moze_cli {

void help_sn() {
    std::printf(
        "usage: mozelabel sn --port SETTING [--model NAME]\n\n"
        "Asks the printer for its serial number (ZZZGETSN) and prints it.\n\n%s"
        "  --model NAME       a built-in model (default %s)\n",
        kPortHelp, kDefaultModel);
}

int run_sn(int argc, char **argv) {
    const char *setting = nullptr, *model = nullptr;
    std::vector<std::string> rest;
    if (!printer_options("sn", argc, argv, &setting, &model, rest)) return 2;
    if (!rest.empty()) {
        complain("sn", "unexpected argument '" + rest[0] + "' (see 'mozelabel help sn')");
        return 2;
    }
    Printer *printer = nullptr;
    if (open_printer("sn", setting, model, &printer) != 0) return 1;
    char serial[33] = {0};
    const int code = KVAD_GetSN(printer, serial);
    PortClose(printer);
    PrinterDestroy(printer);
    if (code != 0) {
        print_failure("mozelabel sn", code);
        return 1;
    }
    std::printf("%s\n", serial);
    return 0;
}

}  // namespace moze_cli
