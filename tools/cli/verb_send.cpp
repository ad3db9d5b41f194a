// mozelabel send --port SETTING [--model NAME] FILE|-
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/port_option.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/print.h"

namespace moze_cli {

// Copies a file or standard input unchanged to a printer port in pieces of up to 64 KiB, and holds
// the helpers that turn --port and --model into an open Printer. The input is opened before the
// port, so a wrong file name causes no connection. Bytes sent are counted in g_sent, which the
// interrupt plan, the progress line and the closing messages share. The constant is declared
// extern because a const at namespace scope is otherwise private to its source file in C++.
extern const char kDefaultModel[] = "ML-310";

// Returns 0 with an open printer in *out, which the caller must close and destroy. On failure it
// reports the reason, returns the library's code and leaves *out null.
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
        // The printer object exists although its port did not open, so it is destroyed here; the
        // caller gets no pointer to it.
        PrinterDestroy(printer);
        return code;
    }
    *out = printer;
    return 0;
}

// Reads the options shared by verbs that talk to a printer. *model may come back null, which
// open_printer replaces with the default, while a missing --port is an error. Plain arguments go
// to rest for the caller to judge.
bool printer_options(const char *verb, int argc, char **argv, const char **setting, const char **model,
                     std::vector<std::string> &rest) {
    static Args args;  // the returned pointers stay valid for the verb's run
    // Clears what an earlier call left behind. Pointers handed out by that call must not be used
    // after this.
    args = Args{};
    if (!parse_args(verb, argc, argv,
                    {{"--port", "a port setting such as NET,192.168.1.100 or queue:NAME"},
                     {"--model", "a model name such as ML-310"}},
                    args))
        return false;
    *setting = args.get("--port");
    *model = args.get("--model");
    rest = args.plain;
    if (!*setting) {
        complain(verb, "--port SETTING is needed, for instance --port NET,127.0.0.1,9100");
        return false;
    }
    return true;
}

// For verbs that take no plain arguments. Unlike open_printer it returns an exit status: 2 for a
// wrong command line, 1 when the printer cannot be opened, 0 when *out is ready.
int open_query_printer(const char *verb, int argc, char **argv, Printer **out) {
    *out = nullptr;
    const char *setting = nullptr, *model = nullptr;
    std::vector<std::string> rest;
    if (!printer_options(verb, argc, argv, &setting, &model, rest)) return 2;
    if (!rest.empty()) {
        complain(verb, "unexpected argument '" + rest[0] + "' (see 'mozelabel help " + verb + "')");
        return 2;
    }
    return open_printer(verb, setting, model, out) != 0 ? 1 : 0;
}

void help_send() {
    moze_platform::print_to(stdout,
                            "usage: mozelabel send --port SETTING [--model NAME] FILE\n\n"
                            "Sends a file of raw label language to a printer, as it is; '-' sends\n"
                            "standard input. On a terminal, files over 1 MiB show their progress;\n"
                            "otherwise one line at the end says what went out. A failed or\n"
                            "interrupted send says how many bytes went out first.\n\n%s"
                            "  --model NAME       a built-in model (default %s)\n\n"
                            "Ctrl-C stops after the piece being written; a second Ctrl-C quits at once.\n",
                            kPortHelp, kDefaultModel);
}

namespace {

// Atomic because the interrupt plan receives its address and may read the count while the send
// loop is changing it.
std::atomic<long long> g_sent{0};

// The file to send, checked before any connection is made.
std::FILE *open_input(const std::string &name, long long &total) {
    // -1 means the size is unknown, as with a pipe. The messages and the progress line then leave
    // out the total.
    total = -1;
    // Asked before opening: Windows refuses to open a folder with "permission
    // denied", which does not say what is wrong.
    if (name != "-" && moze_platform::is_folder(name)) {
        complain("send", "cannot send '" + name + "': " + std::strerror(EISDIR));
        return nullptr;
    }
    if (name == "-") moze_platform::use_binary_mode(stdin);
    std::FILE *file = name == "-" ? stdin : moze_platform::open_file(name, "rb");
    if (!file) {
        complain("send", "cannot open '" + name + "': " + std::strerror(errno));
        return nullptr;
    }
    struct stat st {};
    if (fstat(fileno(file), &st) == 0) {
        // This also covers standard input redirected from a folder, which the earlier check by
        // name passes over.
        if (S_ISDIR(st.st_mode)) {
            complain("send", "cannot send '" + name + "': " + std::strerror(EISDIR));
            if (file != stdin) std::fclose(file);
            return nullptr;
        }
        if (S_ISREG(st.st_mode)) total = static_cast<long long>(st.st_size);
    }
    return file;
}

// Gives " of 2048" for a known size and nothing for an unknown one, ready to stand between the
// count and "bytes".
std::string of_total(long long total) { return total >= 0 ? " of " + std::to_string(total) : ""; }

}  // namespace

int run_send(int argc, char **argv) {
    const char *setting = nullptr, *model = nullptr;
    std::vector<std::string> rest;
    if (!printer_options("send", argc, argv, &setting, &model, rest)) return 2;
    if (rest.size() != 1) {
        complain("send", rest.empty() ? "a FILE is needed ('-' for standard input)"
                                      : "one FILE at a time; '" + rest[1] + "' is one too many");
        return 2;
    }
    const std::string &name = rest[0];
    long long total = -1;
    std::FILE *file = open_input(name, total);
    if (!file) return 1;
    Printer *printer = nullptr;
    if (open_printer("send", setting, model, &printer) != 0) {
        if (file != stdin) std::fclose(file);
        return 1;
    }
    // Progress goes to stderr, so that is the stream tested for a terminal. An input of unknown
    // size counts as large; a known size must exceed 1048576 bytes.
    const bool progress = isatty(fileno(stderr)) && (total < 0 || total > (1 << 20));
    std::vector<unsigned char> chunk(64 * 1024);
    g_sent = 0;
    int code = 0;
    int last_percent = -1;
    catch_interrupts(InterruptPlan{"send", "stopping after the piece being written", nullptr, &g_sent});
    while (!interrupted()) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
        // Zero bytes can mean the end, a read error or an interrupted read. The checks after the
        // loop tell these apart.
        if (n == 0) break;
        int written = 0;
        code = WriteDataCounted(printer, chunk.data(), static_cast<int>(n), &written);
        // Added before the code is checked, so the part of a failed write that went out is in the
        // reported total.
        g_sent += written;
        if (code != 0) break;
        if (progress) {
            const int percent = total > 0 ? static_cast<int>(g_sent * 100 / total) : -1;
            // With a known size the line is redrawn when the whole percentage changes. For 100
            // MiB, 16 pieces of 64 KiB make one percent, so 15 of 16 writes draw nothing. With an
            // unknown size every piece redraws it.
            if (percent != last_percent || total < 0) {
                if (total > 0)
                    moze_platform::print_to(stderr, "\rsent %lld of %lld bytes (%d%%)", g_sent.load(), total, percent);
                else moze_platform::print_to(stderr, "\rsent %lld bytes", g_sent.load());
                last_percent = percent;
            }
        }
    }
    // The progress line ends without a line break, so one is added before other messages follow.
    if (progress) moze_platform::print_to(stderr, "\n");
    // The error flag must be read before the stream is closed. A read cut short by Ctrl-C is
    // reported as an interruption, not as a failed read.
    const bool read_failed = std::ferror(file) != 0 && !interrupted();
    if (file != stdin) std::fclose(file);
    PortClose(printer);
    PrinterDestroy(printer);
    // Interrupts stay caught until the port is closed and the printer destroyed.
    release_interrupts();
    const long long sent = g_sent;
    // Tested first, because an interrupt may also have made the write fail, and the user should
    // then see the interruption.
    if (interrupted()) {
        complain("send", "interrupted after " + std::to_string(sent) + of_total(total) + " bytes had gone out");
        return 130;
    }
    if (code != 0) {
        const std::string what =
            "mozelabel send: " + std::to_string(sent) + of_total(total) + " bytes went out, then the write failed";
        print_failure(what.c_str(), code);
        return 1;
    }
    if (read_failed) {
        complain("send", "reading '" + name + "' failed after " + std::to_string(sent) + " bytes had gone out");
        return 1;
    }
    moze_platform::print_to(stdout, "sent %lld bytes\n", sent);
    return 0;
}

}  // namespace moze_cli
