// mozelabel error CODE [--lang en|zh]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"

namespace moze_cli {

void help_error() {
    std::printf(
        "usage: mozelabel error CODE [--lang en|zh]\n\n"
        "Prints the message for a result code: the library's own codes (0 and\n"
        "below) in English or Chinese, system codes (above 0) as the system\n"
        "words them. Without --lang the user's language decides.\n");
}

int run_error(int argc, char **argv) {
    const char *code_text = nullptr;
    int language = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lang") == 0 && i + 1 < argc) {
            const char *lang = argv[++i];
            if (std::strcmp(lang, "zh") == 0) {
                language = 4;
            } else if (std::strcmp(lang, "en") == 0) {
                language = 9;
            } else {
                std::fprintf(stderr, "mozelabel error: --lang takes en or zh\n");
                return 2;
            }
        } else if (!code_text) {
            code_text = argv[i];
        } else {
            std::fprintf(stderr, "mozelabel error: unexpected argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (!code_text) {
        help_error();
        return 2;
    }
    char *end = nullptr;
    errno = 0;
    const long code = std::strtol(code_text, &end, 0);
    if (errno != 0 || *end != '\0' || code < -2147483647L - 1 || code > 2147483647L) {
        std::fprintf(stderr, "mozelabel error: '%s' is not a code\n", code_text);
        return 2;
    }
    char message[1024];
    const int result = FormatError(static_cast<int>(code), language, message, 0, sizeof message);
    if (code <= 0 ? result != 0 : result <= 0 || message[0] == '\0') {
        std::fprintf(stderr, "mozelabel error: no message for %ld (%d)\n", code, result);
        return 1;
    }
    std::printf("%s\n", message);
    return 0;
}

}  // namespace moze_cli
