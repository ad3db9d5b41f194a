// mozelabel render FILE... [--out DIR] [--dpi N | --model NAME] [--max-images N]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/verbs.h"
#include "platform/console.h"
#include "platform/files.h"
#include "vprinter/vprinter.h"
#include "platform/print.h"

namespace moze_cli {

// Draws label files through a VirtualPrinter without a network. The options are checked and every
// input is opened before the printer is created; then the files are fed in order, each as its own
// connection. An interrupt reaches the printer through g_printer, and the loops stop when they see
// its interrupted state. The summary, the label names and the write failures are printed after the
// inputs are closed. The assertion keeps the range shown by the command line equal to the
// printer's.
static_assert(kMinDpi == moze_vp::kMinDpi && kMaxDpi == moze_vp::kMaxDpi, "one resolution range");

namespace {

// Points to the printer local to run_render while interrupts are caught, and is null otherwise. It
// owns nothing.
moze_vp::VirtualPrinter *g_printer = nullptr;

// Passed to catch_interrupts as the stop action. It asks the printer to stop, and run_render then
// leaves its loop by the normal path.
void stop_printer() {
    if (g_printer) g_printer->interrupt();
}

struct Input {
    std::string name;  // as given; "-" is standard input
    std::FILE *file = nullptr;
};

// Opens every input before anything is drawn, so that a wrong name stops
// the run before the first label.
bool open_inputs(const std::vector<std::string> &names, std::vector<Input> &inputs) {
    // A bad name clears ok but the loop goes on, so one run reports all the wrong names. Inputs
    // keep the order of the command line, and a file named twice is opened twice.
    bool ok = true;
    bool stdin_taken = false;
    for (const std::string &name : names) {
        Input in{name, nullptr};
        if (name == "-") {
            // Standard input can be read through just once, so a second '-' would find nothing
            // left.
            if (stdin_taken) {
                complain("render", "'-' (standard input) can be given once");
                ok = false;
                continue;
            }
            stdin_taken = true;
            moze_platform::use_binary_mode(stdin);
            in.file = stdin;
        } else if (!(in.file = moze_platform::open_file(name, "rb"))) {
            complain("render", "cannot open '" + name + "': " + std::strerror(errno));
            ok = false;
            continue;
        }
        // On POSIX systems a folder can be opened for reading and fails at the first read, so the
        // type is checked here, before drawing starts.
        struct stat st {};
        if (fstat(fileno(in.file), &st) == 0 && S_ISDIR(st.st_mode)) {
            complain("render", "cannot read '" + name + "': " + std::strerror(EISDIR));
            if (in.file != stdin) std::fclose(in.file);
            ok = false;
            continue;
        }
        inputs.push_back(in);
    }
    return ok;
}

// Feeds one input to the printer as one sender; false if reading failed.
bool render_one(moze_vp::VirtualPrinter &printer, const Input &in) {
    // Each input gets its own begin_connection and end_connection pair, and the pair is closed
    // after a read failure or an interruption too.
    printer.begin_connection(in.name == "-" ? "standard input" : "file " + in.name);
    std::vector<unsigned char> buffer(64 * 1024);
    std::string reply;
    bool ok = true;
    while (!printer.interrupted()) {
        // A signal may cut a read short (POSIX): what came is fed, and the
        // loop looks at the interruption before reading on.
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in.file);
        reply.clear();  // answers to queries have nobody to go to
        if (n > 0) printer.feed(buffer.data(), n, reply);
        // A full buffer means more data may follow. A short read is the case where an error or the
        // end of the file has to be told apart.
        if (n == buffer.size()) continue;
        if (std::ferror(in.file)) {
            if (errno == EINTR) {
                // The stream's error flag stays set until cleared, so without this a later short
                // read would look like a failure again.
                std::clearerr(in.file);
                continue;
            }
            complain("render", "reading '" + in.name + "' failed: " + std::strerror(errno));
            ok = false;
        }
        // A short read with neither an error nor the end of the file goes round the loop again.
        if (std::feof(in.file) || !ok) break;
    }
    printer.end_connection();
    return ok;
}

}  // namespace

void help_render() {
    moze_platform::print_to(stdout,
                            "usage: mozelabel render FILE... [--out DIR] [--dpi N | --model NAME]\n"
                            "                        [--max-images N]\n\n"
                            "Draws files of label language as the virtual printer prints them, with\n"
                            "no printer and no network: every printed label becomes a PNG in DIR\n"
                            "(label-000001.png, ...) and DIR/vprinter.log gets a line per label,\n"
                            "as 'mozelabel serve' writes them. Each FILE is one sender; '-' reads\n"
                            "standard input.\n\n"
                            "  --out DIR         output folder (default ./labels), made if missing\n"
                            "  --dpi N           resolution, %ld to %ld dots per inch (default 203)\n"
                            "  --model NAME      the resolution of a model (ML-2100: 406 dpi)\n"
                            "  --max-images N    images written per PRINT at most (default 100)\n\n"
                            "Ctrl-C stops after the current image; a second Ctrl-C quits at once.\n",
                            kMinDpi, kMaxDpi);
}

int run_render(int argc, char **argv) {
    Args args;
    if (!parse_args("render", argc, argv,
                    {{"--out", "a folder for the PNG files"},
                     {"--dpi", "a resolution from 100 to 600"},
                     {"--model", "a model name such as ML-2100"},
                     {"--max-images", "a number of images from 1 to 1000000"}},
                    args))
        return 2;
    moze_vp::Options options;
    if (!resolution_option("render", args, options.dpi)) return 2;
    options.out_dir = args.get("--out", "labels");
    if (const char *m = args.get("--max-images")) {
        long n = 0;
        if (!number_option("render", "--max-images", m, 1, 1000000, n)) return 2;
        options.max_images_per_print = n;
    }
    options.log_to_stderr = true;
    if (args.plain.empty()) {
        complain("render", "a FILE is needed ('-' for standard input; see 'mozelabel help render')");
        return 2;
    }
    std::vector<Input> inputs;
    // Status 1 here means an input could not be opened, while mistakes in the options return 2.
    if (!open_inputs(args.plain, inputs)) return 1;
    moze_vp::VirtualPrinter printer(options);
    if (!printer.error().empty()) {
        complain("render", printer.error());
        return 1;
    }
    printer.announce("rendering " + std::to_string(inputs.size()) + (inputs.size() == 1 ? " file" : " files"));
    // The pointer must be set before interrupts are caught, or an early Ctrl-C would find null and
    // stop nothing.
    g_printer = &printer;
    catch_interrupts(InterruptPlan{"render", "stopping after the current image", stop_printer, nullptr});
    bool ok = true;
    size_t done = 0;
    for (const Input &in : inputs) {
        if (printer.interrupted()) break;
        // render_one stands before ok so that it runs even after an earlier file failed. With the
        // operands swapped, && would skip the remaining files.
        ok = render_one(printer, in) && ok;
        // A file cut short by an interrupt is counted as well, so "2 of 5 files" can include one
        // that was drawn in part.
        ++done;
    }
    // Interrupts are released before the pointer is cleared, and both happen before the printer
    // goes out of scope.
    release_interrupts();
    g_printer = nullptr;
    for (const Input &in : inputs)
        if (in.file != stdin) std::fclose(in.file);
    const auto files = printer.files();
    for (const std::string &f : files) moze_platform::print_to(stdout, "label: %s\n", f.c_str());
    moze_platform::print_to(stdout, "%s%zu label%s from %zu of %zu file%s; log: %s/vprinter.log\n",
                            printer.interrupted() ? "interrupted: " : "", files.size(), files.size() == 1 ? "" : "s",
                            done, inputs.size(), inputs.size() == 1 ? "" : "s", printer.out_dir().c_str());
    const auto failures = printer.write_failures();
    for (const std::string &f : failures) complain("render", "label not written: " + f);
    // 130 is the shell convention for a program ended by Ctrl-C, 128 plus signal number 2. It
    // takes precedence over read and write failures, which have already been reported.
    if (printer.interrupted()) return 130;
    return ok && failures.empty() ? 0 : 1;
}

}  // namespace moze_cli
