// What one label command costs against the plainest way of sending its
// line: a KVAD_Text to "FILE,/dev/null" against snprintf + write of the
// same line to /dev/null, best of several rounds, and their ratio.
//
//   command_bench [--commands N] [--rounds R]
//   command_bench --calls text|status|idle-text|idle-status
//                                        one command (or status query) on a
//                                        loopback printer between two marks,
//                                        right after another or (idle-) after
//                                        a pause, for counting its system calls:
//     strace -o calls.txt bench/command_bench --calls text
//   counts the calls between the two "close(-7)" lines (the printer's own
//   thread is not traced without -f).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "mozelabel/mozelabel.h"
#include "support/test_printer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kText[] = "Order 000042 line 07: 4x widget, blue, shelf B-07";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Seconds for n KVAD_Text commands through the file port.
double time_commands(Printer *p, int n) {
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        if (KVAD_Text(p, 20, 20 + i % 40, 3, 0, 1, 1, kText) != 0) return -1;
    }
    return seconds_since(start);
}

// Seconds for n lines of the same text formatted and written by hand.
double time_plain(int fd, int n) {
    char line[256];
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        const int length = std::snprintf(line, sizeof line, "TEXT %d,%d,\"%d\",%d,%d,%d,\"%s\"\r\n", 20, 20 + i % 40, 3,
                                         0, 1, 1, kText);
        if (write(fd, line, static_cast<size_t>(length)) != length) return -1;
    }
    return seconds_since(start);
}

int bench_ratio(int commands, int rounds) {
    Printer *p = nullptr;
    if (PrinterCreator(&p, "ML-460") != 0 || PortOpen(p, "FILE,/dev/null") != 0) {
        std::fprintf(stderr, "command_bench: cannot open FILE,/dev/null\n");
        return 1;
    }
    const int fd = open("/dev/null", O_WRONLY);
    if (fd < 0) return 1;
    double best_command = 1e9, best_plain = 1e9;
    // Alternating rounds, so that a busy moment costs both sides alike.
    for (int r = 0; r < rounds; ++r) {
        const double c = time_commands(p, commands);
        const double q = time_plain(fd, commands);
        if (c < 0 || q < 0) return 1;
        if (c < best_command) best_command = c;
        if (q < best_plain) best_plain = q;
    }
    close(fd);
    PortClose(p);
    PrinterDestroy(p);
    const double command_us = best_command * 1e6 / commands;
    const double plain_us = best_plain * 1e6 / commands;
    std::printf("KVAD_Text to FILE,/dev/null: %.3f us/command\n", command_us);
    std::printf("snprintf + write to /dev/null: %.3f us/line\n", plain_us);
    std::printf("ratio: %.2f\n", command_us / plain_us);
    return 0;
}

// Marks the stretch to count in a system-call trace.
void mark() { close(-7); }

int one_call(const std::string &what) {
    moze::test::TestPrinter printer;
    if (!printer.ok()) return 1;
    printer.set_status(0);
    Printer *p = nullptr;
    if (PrinterCreator(&p, "ML-460") != 0 || PortOpen(p, printer.setting().c_str()) != 0) return 1;
    // A first command and query open the way, as in a program's run.
    int status = 0;
    if (KVAD_Text(p, 20, 20, 3, 0, 1, 1, kText) != 0 || KVAD_GetPrinterStatus(p, &status) != 0) return 1;
    // After a pause the connection is probed before the send.
    const bool idle = what.compare(0, 5, "idle-") == 0;
    if (idle) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int rc;
    mark();
    if (what == "status" || what == "idle-status") {
        rc = KVAD_GetPrinterStatus(p, &status);
    } else {
        rc = KVAD_Text(p, 20, 20, 3, 0, 1, 1, kText);
    }
    mark();
    PortClose(p);
    PrinterDestroy(p);
    std::printf("%s: %d\n", what.c_str(), rc);
    return rc != 0;
}

}  // namespace

int main(int argc, char **argv) {
    int commands = 200000, rounds = 7;
    std::string calls;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--commands")) commands = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--calls")) calls = argv[i + 1];
    }
    if ((argc % 2) == 0 || commands < 1 || rounds < 1 ||
        !(calls.empty() || calls == "text" || calls == "status" || calls == "idle-text" || calls == "idle-status")) {
        std::fprintf(stderr, "usage: command_bench [--commands N] [--rounds R] | --calls [idle-]text|[idle-]status\n");
        return 2;
    }
    return calls.empty() ? bench_ratio(commands, rounds) : one_call(calls);
}
