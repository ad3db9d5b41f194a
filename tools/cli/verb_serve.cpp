// mozelabel serve [--listen ADDR:PORT] [--out DIR] [--dpi N | --model NAME] [--status BYTE|NAMES]
//                 [--status-file PATH] [--print-time MS] [--serial TEXT]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"
#include "vprinter/server.h"
#include "platform/files.h"
#include "platform/print.h"

namespace moze_cli {

namespace {

// Runs a virtual printer behind a TCP server until an interrupt stops it. The options are gathered
// and checked first, then the printer is created, then the port is opened, and the ready message
// follows when all have succeeded. The server works on the printer by reference, and both live on
// the stack of run_serve; these two pointers lend them to the interrupt action while the server
// runs. A status can come from --status or be read anew from a file through a callback, and both
// go through parse_status.
moze_vp::VirtualPrinter *g_printer = nullptr;
moze_vp::Server *g_server = nullptr;

// Both calls are needed: the first asks the printer to stop its drawing, the second makes the
// server stop running. Either pointer may be null, and is then passed over.
void stop_serving() {
    if (g_printer) g_printer->interrupt();
    if (g_server) g_server->stop();
}

// Reads decimal, or hexadecimal after 0x, so "0x20" gives 32 and "010" gives 10, not octal 8.
// value is left alone when the text is refused.
bool parse_byte(const char *text, int &value) {
    char *end = nullptr;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char *digits = hex ? text + 2 : text;
    const long v = std::strtol(digits, &end, hex ? 16 : 10);
    // The test on digits refuses empty text and a bare "0x". A number too large for long comes
    // back from strtol as its largest value and fails the upper bound, so errno is not needed.
    if (!*digits || *end || v < 0 || v > 255) return false;
    value = static_cast<int>(v);
    return true;
}

// A status bit's name on the command line: its English words from
// FormatStatus, with hyphens for spaces ("out-of-paper").
bool status_bit_named(const std::string &name, int &bit) {
    // Tries the eight single bits from 1 to 0x80 and compares whole names, with case counting. A
    // bit that FormatStatus gives no words for is skipped.
    for (int b = 1; b <= 0x80; b <<= 1) {
        char words[64];
        if (FormatStatus(b, MOZE_LANG_ENGLISH, words, sizeof words) != 0) continue;
        std::string hyphenated = words;
        for (char &c : hyphenated)
            if (c == ' ') c = '-';
        if (hyphenated == name) {
            bit = b;
            return true;
        }
    }
    return false;
}

// A byte, or status bit names joined by commas ("out-of-paper,printing").
bool parse_status(const char *text, int &value) {
    // The number is tried first; names are looked at when the text is not a byte from 0 to 255.
    if (parse_byte(text, value)) return true;
    int status = 0;
    std::string rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        int bit = 0;
        // Without a comma, substr gets npos and takes all that remains, which is the last name.
        // One unknown name refuses the whole text.
        if (!status_bit_named(rest.substr(0, comma), bit)) return false;
        // Bits are joined with OR, so order and repetition do not matter: names for bits 4 and 32
        // give 36, even if one appears twice.
        status |= bit;
        if (comma == std::string::npos) break;
        rest.erase(0, comma + 1);
    }
    // Written after every name has been accepted, so a refused text leaves the caller's value as
    // it was.
    value = status;
    return true;
}

// The status the file holds now: its text, without surrounding white space,
// read as --status reads its value. A missing or empty file gives nothing,
// so --status answers; text that is no status is said once per text.
class StatusFile {
public:
    explicit StatusFile(std::string path) : path_(std::move(path)) {}

    // Opens the file anew at each call, so a changed file takes effect at the next status request.
    // True means status was set; false leaves it untouched and lets --status answer.
    bool read(int &status) {
        std::string text;
        if (std::FILE *f = moze_platform::open_file(path_, "rb")) {
            char chunk[256];
            std::size_t n = 0;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < 4096) text.append(chunk, n);
            std::fclose(f);
        }
        // A file that could not be opened leaves text empty, so it takes the same way out as an
        // empty or blank file.
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return false;
        // Editors and echo usually end a file with a line break, which would make parse_status
        // refuse a valid value.
        text = text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
        if (parse_status(text.c_str(), status)) return true;
        // The lock covers the comparison and the update together, so two calls at once cannot both
        // report the same new text.
        std::lock_guard<std::mutex> hold(lock_);
        if (text != last_refused_) {
            // Just the latest refused text is remembered. The same text is not reported again
            // while it stays, even if a valid status came in between, but a different bad text is.
            last_refused_ = text;
            complain("serve", "--status-file " + path_ + " holds '" + text + "', which is no status; --status answers");
        }
        return false;
    }

private:
    // Set at construction and not changed afterwards, so read uses it without the lock.
    std::string path_;
    std::mutex lock_;
    // Guarded by lock_. It starts empty, which no refused text can equal, since blank files return
    // earlier.
    std::string last_refused_;
};

}  // namespace

void help_serve() {
    moze_platform::print_to(stdout,
                            "usage: mozelabel serve [--listen ADDR:PORT] [--out DIR] [--dpi N | --model NAME]\n"
                            "                       [--status BYTE|NAMES] [--status-file PATH] [--print-time MS]\n"
                            "                       [--serial TEXT] [--max-images N]\n\n"
                            "Runs the virtual printer: a TCP printer that understands the label\n"
                            "language, answers the status request and ZZZGETSN, and writes every\n"
                            "printed label as a PNG into DIR, with a line per label in DIR/vprinter.log.\n"
                            "It says where it listens once the folder and the port are both usable.\n\n"
                            "  --listen ADDR:PORT  where to listen (default 127.0.0.1:9100; port 0 picks\n"
                            "                      a free port and says which)\n"
                            "  --out DIR           output folder (default ./labels), made if missing\n"
                            "  --dpi N             resolution, %ld to %ld dots per inch (default 203)\n"
                            "  --model NAME        the resolution of a model (ML-2100: 406 dpi)\n"
                            "  --status BYTE|NAMES the status byte answered, 0 to 255 (default 0), or the\n"
                            "                      names of its bits joined by commas: head-open,\n"
                            "                      paper-jam, out-of-paper, out-of-ribbon, paused,\n"
                            "                      printing, cover-open, other-error\n"
                            "  --status-file PATH  read at each status request: a byte or names as\n"
                            "                      --status takes them; while the file is missing or\n"
                            "                      empty, --status answers (replace it whole, with a\n"
                            "                      rename, so that no request reads half of it)\n"
                            "  --print-time MS     each printed label sets the printing bit this long\n"
                            "                      (default 0)\n"
                            "  --serial TEXT       the serial number answered, at most %zu characters\n"
                            "  --max-images N      images written per PRINT at most (default 100)\n\n"
                            "Ctrl-C stops after the current image; a second Ctrl-C quits at once.\n",
                            kMinDpi, kMaxDpi, moze_vp::kMaxSerial);
}

// Returns 2 for a wrong command line and 1 when the output folder or the port cannot be used. A
// server stopped by Ctrl-C returns 0, since that is its normal end.
int run_serve(int argc, char **argv) {
    Args args;
    if (!parse_args("serve", argc, argv,
                    {{"--listen", "ADDR:PORT, for instance 127.0.0.1:9100"},
                     {"--out", "a folder for the PNG files"},
                     {"--dpi", "a resolution from 100 to 600"},
                     {"--model", "a model name such as ML-2100"},
                     {"--status", "a status byte from 0 to 255 or status names"},
                     {"--status-file", "a file holding a status byte or status names"},
                     {"--print-time", "a time in milliseconds from 0 to 600000"},
                     {"--serial", "a serial number"},
                     {"--max-images", "a number of images from 1 to 1000000"}},
                    args))
        return 2;
    if (!args.plain.empty()) {
        complain("serve", "unexpected argument '" + args.plain[0] + "' (see 'mozelabel help serve')");
        return 2;
    }
    moze_vp::Options options;
    options.log_to_stderr = true;
    if (!resolution_option("serve", args, options.dpi)) return 2;
    options.out_dir = args.get("--out", "labels");
    if (const char *v = args.get("--status"); v && !parse_status(v, options.status)) {
        complain("serve", std::string("--status takes a byte from 0 to 255 (or 0x00 to 0xFF) or status names "
                                      "joined by commas (out-of-paper,printing), not '") +
                              v + "'");
        return 2;
    }
    // Declared before the printer so that it is destroyed after it. The callback below keeps a
    // plain pointer to this object and must not outlive it.
    std::unique_ptr<StatusFile> status_file;
    if (const char *v = args.get("--status-file")) {
        status_file = std::make_unique<StatusFile>(v);
        // The file is not read here, so it may be missing at the start and appear later.
        options.status_source = [file = status_file.get()](int &status) { return file->read(status); };
    }
    if (const char *v = args.get("--print-time")) {
        long n = 0;
        if (!number_option("serve", "--print-time", v, 0, 600000, n)) return 2;
        options.print_ms = static_cast<int>(n);
    }
    if (const char *v = args.get("--serial")) {
        if (std::strlen(v) > moze_vp::kMaxSerial) {
            complain("serve", "--serial takes at most " + std::to_string(moze_vp::kMaxSerial) + " characters");
            return 2;
        }
        options.serial = v;
    }
    if (const char *v = args.get("--max-images")) {
        long n = 0;
        if (!number_option("serve", "--max-images", v, 1, 1000000, n)) return 2;
        options.max_images_per_print = n;
    }
    const std::string listen = args.get("--listen", "127.0.0.1:9100");
    std::string host;
    int port = 0;
    if (!moze_vp::parse_listen(listen, host, port)) {
        complain("serve",
                 "--listen takes ADDR:PORT with an IPv4 address or localhost, for instance 127.0.0.1:9100, not '" +
                     listen + "'");
        return 2;
    }
    // Every check comes before the printer says it is ready.
    moze_vp::VirtualPrinter printer(options);
    // The constructor cannot return a status, so a failure is kept in error() and must be checked
    // before the printer is used.
    if (!printer.error().empty()) {
        complain("serve", printer.error());
        return 1;
    }
    // Declared after the printer it refers to, so it is destroyed first.
    moze_vp::Server server(printer);
    const std::string error = server.listen(host, port);
    if (!error.empty()) {
        complain("serve", error);
        return 1;
    }
    // The port is asked of the server, not taken from the command line: with port 0 the system
    // picks one, and this shows which.
    printer.announce("listening on " + host + ":" + std::to_string(server.port()));
    moze_platform::print_to(stdout, "listening on %s:%d, labels go to %s\n", host.c_str(), server.port(),
                            printer.out_dir().c_str());
    // Output to a pipe or file is buffered, and run() blocks next. Without the flush, a script
    // waiting for this line could wait until the server ends.
    std::fflush(stdout);
    g_printer = &printer;
    g_server = &server;
    // Both pointers are set by now, so the first Ctrl-C reaches the printer and the server.
    catch_interrupts(InterruptPlan{"serve", "stopping after the current image", stop_serving, nullptr});
    server.run();
    // Interrupts are released before the pointers are cleared and before the objects behind them
    // are destroyed.
    release_interrupts();
    g_server = nullptr;
    g_printer = nullptr;
    moze_platform::print_to(stdout, "stopped after %lld labels\n", static_cast<long long>(printer.media().labels));
    return 0;
}

}  // namespace moze_cli
