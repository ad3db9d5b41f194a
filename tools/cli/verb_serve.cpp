// mozelabel serve [--listen ADDR:PORT] [--out DIR] [--dpi 203|300] [--status BYTE] [--serial TEXT]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/verbs.h"
#include "vprinter/server.h"

namespace moze_cli {

namespace {

moze_vp::Server *g_server = nullptr;

void on_signal(int) {
    if (g_server) g_server->stop();
}

bool parse_byte(const char *text, int &value) {
    char *end = nullptr;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char *digits = hex ? text + 2 : text;
    const long v = std::strtol(digits, &end, hex ? 16 : 10);
    if (!*digits || *end || v < 0 || v > 255) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

void help_serve() {
    std::printf(
        "usage: mozelabel serve [--listen ADDR:PORT] [--out DIR] [--dpi 203|300]\n"
        "                       [--status BYTE] [--serial TEXT] [--max-images N]\n\n"
        "Runs the virtual printer: a TCP printer that understands the label\n"
        "language, answers the status request and ZZZGETSN, and writes every\n"
        "printed label as a PNG into DIR, with a line per label in DIR/vprinter.log.\n\n"
        "  --listen ADDR:PORT  where to listen (default 127.0.0.1:9100; port 0 picks\n"
        "                      a free port and says which)\n"
        "  --out DIR           output folder (default ./labels)\n"
        "  --dpi 203|300       resolution for millimetre sizes and fonts (default 203)\n"
        "  --status BYTE       the status byte answered, 0 to 255 (default 0)\n"
        "  --serial TEXT       the serial number answered, at most %zu characters\n"
        "  --max-images N      images written per PRINT at most (default 100)\n\n"
        "Stop it with Ctrl-C.\n",
        moze_vp::kMaxSerial);
}

int run_serve(int argc, char **argv) {
    moze_vp::Options options;
    std::string listen = "127.0.0.1:9100";
    options.log_to_stderr = true;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            std::fprintf(stderr, "mozelabel serve: '%s' needs a value (see --help)\n", arg);
            return 2;
        }
        ++i;
        if (std::strcmp(arg, "--listen") == 0) {
            listen = value;
        } else if (std::strcmp(arg, "--out") == 0) {
            options.out_dir = value;
        } else if (std::strcmp(arg, "--dpi") == 0) {
            if (std::strcmp(value, "203") != 0 && std::strcmp(value, "300") != 0) {
                std::fprintf(stderr, "mozelabel serve: --dpi takes 203 or 300\n");
                return 2;
            }
            options.dpi = std::atoi(value);
        } else if (std::strcmp(arg, "--status") == 0) {
            if (!parse_byte(value, options.status)) {
                std::fprintf(stderr, "mozelabel serve: --status takes 0 to 255\n");
                return 2;
            }
        } else if (std::strcmp(arg, "--serial") == 0) {
            if (std::strlen(value) > moze_vp::kMaxSerial) {
                std::fprintf(stderr, "mozelabel serve: --serial takes at most %zu characters\n", moze_vp::kMaxSerial);
                return 2;
            }
            options.serial = value;
        } else if (std::strcmp(arg, "--max-images") == 0) {
            char *end = nullptr;
            const long n = std::strtol(value, &end, 10);
            if (!*value || *end || n < 1 || n > 1000000) {
                std::fprintf(stderr, "mozelabel serve: --max-images takes 1 to 1000000\n");
                return 2;
            }
            options.max_images_per_print = n;
        } else {
            std::fprintf(stderr, "mozelabel serve: unknown option '%s' (see --help)\n", arg);
            return 2;
        }
    }
    std::string host;
    int port = 0;
    if (!moze_vp::parse_listen(listen, host, port)) {
        std::fprintf(stderr, "mozelabel serve: --listen takes ADDR:PORT, for instance 127.0.0.1:9100\n");
        return 2;
    }
    moze_vp::VirtualPrinter printer(options);
    if (!printer.error().empty()) {
        std::fprintf(stderr, "mozelabel serve: %s\n", printer.error().c_str());
        return 1;
    }
    moze_vp::Server server(printer);
    const std::string error = server.listen(host, port);
    if (!error.empty()) {
        std::fprintf(stderr, "mozelabel serve: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s:%d, labels go to %s\n", host.c_str(), server.port(), printer.out_dir().c_str());
    std::fflush(stdout);
    g_server = &server;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    server.run();
    g_server = nullptr;
    std::printf("stopped after %lld labels\n", static_cast<long long>(printer.media().labels));
    return 0;
}

}  // namespace moze_cli
