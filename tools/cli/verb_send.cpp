// mozelabel send --port SETTING [--model NAME] FILE
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/port_option.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"

namespace moze_cli {

extern const char kDefaultModel[] = "ML-310";

int open_printer(const char *verb, const char *setting, const char *model, Printer **out) {
    *out = nullptr;
    Printer *printer = nullptr;
    int code = PrinterCreator(&printer, model ? model : kDefaultModel);
    if (code != 0) {
        std::string what = std::string("mozelabel ") + verb + ": model '" + (model ? model : kDefaultModel) + "'";
        print_failure(what.c_str(), code);
        return code;
    }
    code = open_port(printer, setting);
    if (code != 0) {
        std::string what = std::string("mozelabel ") + verb + ": port '" + setting + "'";
        print_port_failure(what.c_str(), setting, code);
        PrinterDestroy(printer);
        return code;
    }
    *out = printer;
    return 0;
}

bool printer_options(const char *verb, int argc, char **argv, const char **setting, const char **model,
                     std::vector<const char *> &rest) {
    for (int i = 0; i < argc; ++i) {
        const bool port = std::strcmp(argv[i], "--port") == 0, mdl = std::strcmp(argv[i], "--model") == 0;
        if (port || mdl) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mozelabel %s: %s needs a value\n", verb, argv[i]);
                return false;
            }
            *(port ? setting : model) = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "mozelabel %s: unknown option '%s' (see --help)\n", verb, argv[i]);
            return false;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (!*setting) {
        std::fprintf(stderr, "mozelabel %s: --port SETTING is needed, for instance --port NET,127.0.0.1,9100\n", verb);
        return false;
    }
    return true;
}

void help_send() {
    std::printf(
        "usage: mozelabel send --port SETTING [--model NAME] FILE\n\n"
        "Sends a file of raw label language to a printer, as it is. Files over\n"
        "1 MiB show their progress.\n\n%s"
        "  --model NAME       a built-in model (default %s)\n",
        kPortHelp, kDefaultModel);
}

int run_send(int argc, char **argv) {
    const char *setting = nullptr, *model = nullptr;
    std::vector<const char *> rest;
    if (!printer_options("send", argc, argv, &setting, &model, rest)) return 2;
    if (rest.size() != 1) {
        std::fprintf(stderr, "mozelabel send: one FILE is needed (see --help)\n");
        return 2;
    }
    std::FILE *file = std::fopen(rest[0], "rb");
    if (!file) {
        std::fprintf(stderr, "mozelabel send: cannot open '%s': %s\n", rest[0], std::strerror(errno));
        return 1;
    }
    long long total = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        total = std::ftell(file);
        std::rewind(file);
    }
    Printer *printer = nullptr;
    if (open_printer("send", setting, model, &printer) != 0) {
        std::fclose(file);
        return 1;
    }
    const bool progress = total > (1 << 20);
    std::vector<unsigned char> chunk(64 * 1024);
    long long sent = 0;
    int code = 0;
    int last_percent = -1;
    for (;;) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
        if (n == 0) break;
        code = WriteData(printer, chunk.data(), static_cast<int>(n));
        if (code != 0) break;
        sent += static_cast<long long>(n);
        if (progress) {
            const int percent = static_cast<int>(sent * 100 / total);
            if (percent != last_percent) {
                std::fprintf(stderr, "\rsent %lld of %lld bytes (%d%%)", sent, total, percent);
                last_percent = percent;
            }
        }
    }
    if (progress) std::fprintf(stderr, "\n");
    const bool read_failed = std::ferror(file) != 0;
    std::fclose(file);
    PortClose(printer);
    PrinterDestroy(printer);
    if (code != 0) {
        print_failure("mozelabel send: write", code);
        return 1;
    }
    if (read_failed) {
        std::fprintf(stderr, "mozelabel send: reading '%s' failed\n", rest[0]);
        return 1;
    }
    std::printf("sent %lld bytes\n", sent);
    return 0;
}

}  // namespace moze_cli
