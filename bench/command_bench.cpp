// What one label command costs against the plainest way of sending its
// line: a KVAD_Text to "FILE,/dev/null" against snprintf + write of the
// same line to /dev/null. Both sides format the same line and make one
// write of it (checked first, on files, byte for byte); rounds of each
// alternate, and the figures are the medians over the rounds. The write
// alone of a line formatted once is timed too, as the floor under both.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "support/temp_dir.h"
#include "support/test_printer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kText[] = "Order 000042 line 07: 4x widget, blue, shelf B-07";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Seconds for n KVAD_Text commands through the printer's port.
double time_commands(Printer *p, int n) {
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        if (KVAD_Text(p, 20, 20 + i % 40, 3, 0, 1, 1, kText) != 0) return -1;
    }
    return seconds_since(start);
}

// The line a KVAD_Text at (20, y) sends, formatted by hand; its length.
inline int plain_line(char (&line)[256], int y) {
    return std::snprintf(line, sizeof line, "TEXT %d,%d,\"%d\",%d,%d,%d,\"%s\"\r\n", 20, y, 3, 0, 1, 1, kText);
}

// Seconds for n lines of the same text formatted and written by hand.
double time_plain(int fd, int n) {
    char line[256];
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        const int length = plain_line(line, 20 + i % 40);
        if (write(fd, line, static_cast<size_t>(length)) != length) return -1;
    }
    return seconds_since(start);
}

// Seconds for n writes of a line formatted once: what is left of a command
// when neither formatting nor the library costs anything.
double time_write_only(int fd, int n) {
    char line[256];
    const int length = plain_line(line, 20);
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        if (write(fd, line, static_cast<size_t>(length)) != length) return -1;
    }
    return seconds_since(start);
}

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both sides write the same bytes, so that the figures compare the same work.
bool same_lines() {
    constexpr int kLines = 100;
    const moze::test::TempDir dir;
    const std::string by_command = dir.path("command.prn"), by_hand = dir.path("plain.prn");
    Printer *p = nullptr;
    if (PrinterCreator(&p, "ML-460") != 0) return false;
    const bool sent = PortOpen(p, ("FILE," + by_command).c_str()) == 0 && time_commands(p, kLines) >= 0;
    PortClose(p);
    PrinterDestroy(p);
    const int fd = open(by_hand.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool written = time_plain(fd, kLines) >= 0;
    close(fd);
    const std::string command = file_text(by_command);
    return sent && written && !command.empty() && command == file_text(by_hand);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int bench_ratio(int commands, int rounds) {
    if (!same_lines()) {
        std::fprintf(stderr, "command_bench: the command and the plain write sent different bytes\n");
        return 1;
    }
    Printer *p = nullptr;
    if (PrinterCreator(&p, "ML-460") != 0 || PortOpen(p, "FILE,/dev/null") != 0) {
        std::fprintf(stderr, "command_bench: cannot open FILE,/dev/null\n");
        return 1;
    }
    const int fd = open("/dev/null", O_WRONLY);
    if (fd < 0) return 1;
    // A first round of each warms caches and the branch predictors.
    if (time_commands(p, commands) < 0 || time_plain(fd, commands) < 0) return 1;
    std::vector<double> command_us, plain_us, write_us, ratios;
    // Alternating rounds, so that a busy moment costs both sides alike; the
    // ratio is taken within each round and the median kept.
    for (int r = 0; r < rounds; ++r) {
        const double c = time_commands(p, commands);
        const double q = time_plain(fd, commands);
        const double w = time_write_only(fd, commands);
        if (c < 0 || q < 0 || w < 0) return 1;
        command_us.push_back(c * 1e6 / commands);
        plain_us.push_back(q * 1e6 / commands);
        write_us.push_back(w * 1e6 / commands);
        ratios.push_back(c / q);
    }
    close(fd);
    PortClose(p);
    PrinterDestroy(p);
    std::printf("KVAD_Text to FILE,/dev/null: %.3f us/command (median of %d rounds of %d)\n", median(command_us),
                rounds, commands);
    std::printf("snprintf + write to /dev/null: %.3f us/line\n", median(plain_us));
    std::printf("write alone of a ready line: %.3f us/line\n", median(write_us));
    std::printf("ratio: %.2f (rounds from %.2f to %.2f)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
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
    int commands = 100000, rounds = 21;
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
