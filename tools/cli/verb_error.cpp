// mozelabel error CODE [--lang en|zh]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "cli/options.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"
#include "platform/print.h"

namespace moze_cli {

// Looks up one result code with FormatError and prints its message, or says why there is none. The
// exit status is 2 for a wrong command line, 1 when no message exists for the code and 0 after
// printing. FormatError is called to test the code, while the printed text comes from message_of
// with the same code and language.
void help_error() {
    moze_platform::print_to(stdout,
                            "usage: mozelabel error CODE [--lang en|zh]\n\n"
                            "Prints the message for a result code: the library's own codes (0 and\n"
                            "below) in English or Chinese, system codes (above 0) as the system\n"
                            "words them. Without --lang the user's language decides.\n");
}

int run_error(int argc, char **argv) {
    Args args;
    if (!parse_args("error", argc, argv, {{"--lang", "en or zh"}}, args)) return 2;
    // 0 stays in place when --lang is absent.
    int language = 0;
    if (const char *lang = args.get("--lang")) {
        if (std::strcmp(lang, "zh") == 0) {
            language = 4;
        } else if (std::strcmp(lang, "en") == 0) {
            language = 9;
        } else {
            complain("error", std::string("--lang takes en or zh, not '") + lang + "'");
            return 2;
        }
    }
    if (args.plain.size() != 1) {
        complain("error", args.plain.empty() ? "a CODE is needed, for instance 'mozelabel error -6'"
                                             : "one CODE at a time; '" + args.plain[1] + "' is one too many");
        return 2;
    }
    const char *code_text = args.plain[0].c_str();
    char *end = nullptr;
    errno = 0;
    const long code = std::strtol(code_text, &end, 0);
    // Base 0 reads decimal, 0x hexadecimal and leading-zero octal, so 0x10 is 16 and 010 is 8.
    // Comparing end with the start catches text without digits, and the bounds keep the later cast
    // to int exact where long is wider.
    if (errno != 0 || end == code_text || *end != '\0' || code < -2147483647L - 1 || code > 2147483647L) {
        moze_platform::print_to(stderr, "mozelabel error: '%s' is not a code\n", code_text);
        return 2;
    }
    char message[1024];
    const int result = FormatError(static_cast<int>(code), language, message, 0, sizeof message);
    // The sign of the code decides what counts as success: 0 for codes up to 0, but a positive
    // result and a non-empty message for system codes.
    if (code <= 0 ? result != 0 : result <= 0 || message[0] == '\0') {
        moze_platform::print_to(stderr, "mozelabel error: no message for %ld (%d)\n", code, result);
        return 1;
    }
    // The same message in the tool's text (on Windows the library's words
    // are GBK and the system's come in UTF-16).
    moze_platform::print_to(stdout, "%s\n", message_of(static_cast<int>(code), language).c_str());
    return 0;
}

}  // namespace moze_cli
