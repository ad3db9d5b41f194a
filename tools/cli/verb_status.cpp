// mozelabel status --port SETTING [--model NAME]
#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/port_option.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"
#include "platform/print.h"

namespace moze_cli {

void help_status() {
    moze_platform::print_to(stdout,
                            "usage: mozelabel status --port SETTING [--model NAME]\n\n"
                            "Sends the status request (ESC ! ?) and prints the status byte the\n"
                            "printer answers, in hexadecimal and decimal, and in words.\n\n%s"
                            "  --model NAME       a built-in model (default %s)\n",
                            kPortHelp, kDefaultModel);
}

int run_status(int argc, char **argv) {
    Printer *printer = nullptr;
    if (const int exit_code = open_query_printer("status", argc, argv, &printer)) return exit_code;
    int status = -1;
    // The answer and the outcome come back apart: status holds the printer's byte, code tells
    // whether the question worked. Only a code of 0 lets status be printed.
    const int code = KVAD_GetPrinterStatus(printer, &status);
    PortClose(printer);
    PrinterDestroy(printer);
    if (code != 0) {
        print_failure("mozelabel status", code);
        return 1;
    }
    char words[256];
    // The words are an extra: when FormatStatus fails, the string is cut to empty, the number is
    // still printed and the exit code stays 0. The array starts uninitialized, so without this cut
    // the line could print stray bytes.
    if (FormatStatus(status, MOZE_LANG_ENGLISH, words, sizeof words) != 0) words[0] = '\0';
    moze_platform::print_to(stdout, "status 0x%02X (%d): %s\n", static_cast<unsigned>(status), status, words);
    return 0;
}

}  // namespace moze_cli
