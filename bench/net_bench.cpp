// Network printing speed against the loopback test printer: realistic
// labels through the printer API, one bulk write through the port library,
// and the pieces a command costs (formatting alone, one small write, one
// request/answer round trip), so that the time of a label can be split.
//
//   net_bench [--labels N] [--bulk-mb M] [--only labels|bulk|parts]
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

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// 28 commands, in the order print_label() sends them. The per-command figures divide by this, so
// it has to change together with that function.
constexpr int kCommandsPerLabel = 1 + 1 + 20 + 3 + 2 + 1;

// Setup, clear, 20 text lines, 3 barcodes, 2 QR codes, print.
int print_label(Printer *p, int n) {
    char text[96];
    // The results are ORed and no failure returns early, so each label sends its full 28 commands.
    // Zero means that all succeeded; any other value is a mix of codes and not an error number.
    int rc = KVAD_Setup(p, 100, 150, 4, 10, 1, 3, 0);
    rc |= KVAD_ClearBuffer(p);
    for (int line = 0; line < 20; ++line) {
        std::snprintf(text, sizeof text, "Order %06d line %02d: 4x widget, blue, shelf B-%02d", n, line, line % 17);
        // The lines run from y = 20 to 20 + 19 * 40 = 780, above the first barcode at 840.
        rc |= KVAD_Text(p, 20, 20 + line * 40, 3, 0, 1, 1, text);
    }
    // Twelve digits with leading zeros, different for each label: n = 7 gives 000100000007.
    std::snprintf(text, sizeof text, "%012d", 100000000 + n);
    rc |= KVAD_BarCode(p, 20, 840, 1, 80, 1, 0, 2, 4, text);
    rc |= KVAD_BarCode(p, 20, 950, 1, 80, 1, 0, 2, 4, "SHIP-TO-0042");
    rc |= KVAD_BarCode(p, 20, 1060, 1, 80, 1, 0, 2, 4, "4006381333931");
    std::snprintf(text, sizeof text, "https://track.example.invalid/p/%08d", n);
    rc |= KVAD_QrCode(p, 560, 840, 1, 6, 0, 0, 2, 0, text);
    rc |= KVAD_QrCode(p, 560, 1040, 1, 4, 0, 0, 2, 0, "LOT 2026-12-22 / LINE 3 / OPERATOR 17");
    rc |= KVAD_Print(p, 1, 1);
    return rc;
}

struct Options {
    int labels = 1000;
    int bulk_mb = 10;
    std::string only;
};

// An empty name selects every part.
bool run(const std::string &only, const char *part) { return only.empty() || only == part; }

int bench_labels(moze::test::TestPrinter &printer, const Options &o) {
    Printer *p = nullptr;
    if (PrinterCreator(&p, "ML-460") != 0 || PortOpen(p, printer.setting().c_str()) != 0) {
        std::fprintf(stderr, "cannot open %s\n", printer.setting().c_str());
        return 1;
    }
    for (int i = 0; i < 10; ++i) print_label(p, i);  // warm up
    printer.wait_received(1, 2000);
    // The wait above asks for the first byte only; this pause gives the rest of the warm-up labels
    // time to arrive, so that clearing removes them and they are not counted below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    printer.clear_received();
    const auto start = Clock::now();
    int failures = 0;
    // The comparison binds tighter than +=, so this adds 1 for a label with any failed command and
    // counts labels, not commands.
    for (int i = 0; i < o.labels; ++i) failures += print_label(p, i) != 0;
    const double sent = seconds_since(start);
    // Taken right after the last call returned. Set against the total read after the pause, it
    // shows how much was still on its way when the sender was done.
    const std::size_t bytes = printer.received().size();
    // Everything reaches the printer within moments on loopback.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::size_t total = printer.received().size();
    // 1000 labels make 28,000 commands.
    const int commands = o.labels * kCommandsPerLabel;
    std::printf("labels: %d labels (%d commands, %zu bytes, %.0f bytes/label) in %.3f s\n", o.labels, commands, total,
                static_cast<double>(total) / o.labels, sent);
    std::printf("labels: %.0f labels/s, %.0f commands/s, %.2f us/command, %d failed labels\n", o.labels / sent,
                commands / sent, sent * 1e6 / commands, failures);
    std::printf("labels: printer had %zu of %zu bytes when the last call returned\n", bytes, total);
    PortClose(p);
    PrinterDestroy(p);
    return failures != 0;
}

int bench_parts(moze::test::TestPrinter &printer, const Options &o) {
    // Formatting and the file write alone, without a network.
    Printer *p = nullptr;
    const char *null_file = "FILE,/dev/null";
    if (PrinterCreator(&p, "ML-460") != 0 || PortOpen(p, null_file) != 0) {
        std::fprintf(stderr, "cannot open %s\n", null_file);
        return 1;
    }
    // The same labels as in bench_labels(), so that the two times per command can be compared and
    // the difference put down to the network. Results are not checked, as only the time is wanted.
    auto start = Clock::now();
    for (int i = 0; i < o.labels; ++i) print_label(p, i);
    double took = seconds_since(start);
    const int commands = o.labels * kCommandsPerLabel;
    std::printf("parts: format + file write: %.2f us/command\n", took * 1e6 / commands);
    PortClose(p);
    PrinterDestroy(p);

    // From here on the port library is called directly, which leaves the formatting of the printer
    // API out of the figures.
    moze_io_port *port = nullptr;
    if (moze_io_port_creator(&port, printer.setting().c_str()) != 0 || moze_io_open(port) != 0) return 1;
    // One command-sized write: probe, writability wait, send.
    const std::string line = "TEXT 20,20,\"3\",0,1,1,\"Order 000001 line 01: 4x widget\"\r\n";
    int written = 0;
    start = Clock::now();
    // As many writes as the label run has commands, so both averages rest on the same count.
    for (int i = 0; i < commands; ++i)
        moze_io_write(port, reinterpret_cast<const unsigned char *>(line.data()), 0, static_cast<int>(line.size()),
                      &written);
    took = seconds_since(start);
    std::printf("parts: one %zu-byte moze_io_write (probe + wait + send): %.2f us\n", line.size(),
                took * 1e6 / commands);
    // Gives the last of these writes time to arrive before the printer's record is cleared.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    printer.clear_received();

    // A request and its one-byte answer: the loopback round trip with both
    // ends' thread switches.
    printer.set_status(0);
    // An array without a terminating zero, so sizeof is exactly the five bytes to send.
    const unsigned char request[] = {0x1B, '!', '?', '\r', '\n'};
    unsigned char answer = 0;
    const int trips = 2000;
    int got = 0, failed = 0;
    start = Clock::now();
    for (int i = 0; i < trips; ++i) {
        moze_io_write(port, request, 0, sizeof request, &written);
        // The whole condition adds 0 or 1: a trip fails once, whether the read reports an error or
        // does not return exactly one byte. Reading the answer before the next request keeps a
        // single request under way at a time.
        failed += moze_io_read(port, &answer, 0, 1, &got) != 0 || got != 1;
    }
    took = seconds_since(start);
    std::printf("parts: request + answer round trip: %.2f us (%d failed)\n", took * 1e6 / trips, failed);
    moze_io_port_destroy(port);
    return failed != 0;
}

int bench_bulk(moze::test::TestPrinter &printer, const Options &o) {
    moze_io_port *port = nullptr;
    if (moze_io_port_creator(&port, printer.setting().c_str()) != 0 || moze_io_open(port) != 0) return 1;
    moze_io_timeout t{};
    // The current timeouts are read first, so that only write_constant changes and the others keep
    // their values.
    moze_io_get_timeout(port, &t);
    t.write_constant = 60000;
    moze_io_set_timeout(port, t);
    printer.clear_received();
    // Shifting by 20 makes 10 into 10,485,760 bytes. The length is passed on as an int, so the
    // number of megabytes has to stay below 2048.
    const std::size_t size = static_cast<std::size_t>(o.bulk_mb) << 20;
    std::string data(size, '\0');
    // The first term repeats every 256 bytes and the second shifts the pattern by one every 4096,
    // so neighbouring 4096-byte blocks differ and a lost or swapped one shows in the comparison.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 31 + (i >> 12));
    int written = 0;
    const auto start = Clock::now();
    const int rc =
        moze_io_write(port, reinterpret_cast<const unsigned char *>(data.data()), 0, static_cast<int>(size), &written);
    // Time until the write call returned, on which the MB/s figure rests; the time until the
    // printer had the data is taken separately below.
    const double took = seconds_since(start);
    printer.wait_received(size, 10000);
    const double arrived = seconds_since(start);
    std::printf("bulk: %d MB in %.3f s: %.1f MB/s (rc %d, %d bytes; all at the printer after %.3f s)\n", o.bulk_mb,
                took, o.bulk_mb / took, rc, written, arrived);
    // Compares the full contents, so missing, repeated or reordered bytes all show. This relies on
    // the record having been cleared before the write.
    const bool same = printer.received() == data;
    std::printf("bulk: printer received %s\n", same ? "every byte in order" : "DIFFERENT bytes");
    moze_io_port_destroy(port);
    return rc != 0 || !same;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    // Options are read in pairs of name and value, and a last argument without a partner is not
    // looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--labels")) o.labels = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--bulk-mb")) o.bulk_mb = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--only")) o.only = argv[i + 1];
    }
    // atoi() gives 0 for text that is not a number, so such values end up here too.
    if (o.labels < 1 || o.bulk_mb < 1) {
        std::fprintf(stderr, "usage: net_bench [--labels N] [--bulk-mb M] [--only labels|bulk|parts]\n");
        return 2;
    }
    // One printer serves all parts, which is why they clear what it has received before they
    // measure or compare it.
    moze::test::TestPrinter printer;
    if (!printer.ok()) {
        std::fprintf(stderr, "no loopback test printer\n");
        return 1;
    }
    // Each part returns 0 or 1 and the results are ORed, so a failing part does not stop the later
    // ones but still makes the exit status 1.
    int rc = 0;
    if (run(o.only, "labels")) rc |= bench_labels(printer, o);
    if (run(o.only, "parts")) rc |= bench_parts(printer, o);
    if (run(o.only, "bulk")) rc |= bench_bulk(printer, o);
    return rc;
}
