// mozelabel demo [--out DIR] [--dpi N | --model NAME]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"

#include "vprinter/server.h"
#include "platform/files.h"
#include "platform/print.h"

namespace moze_cli {

namespace {

// Handed to the virtual printer in run_demo, which asks for both again through the library once
// the label is printed.
const char kDemoSerial[] = "MZ-DEMO-0001";
const int kDemoStatus = 0;

// The label is laid out at 203 dpi and scaled to the printer's resolution,
// so that it looks the same at any of them.
struct Layout {
    // Printer resolution divided by 203: 1 at 203 dpi, 2 at 406.
    double scale = 1;
    // Has to be filled before print_sample, whose picture step sends these bytes.
    std::vector<unsigned char> picture;  // the PNG file's bytes
    // Rounds to whole dots and never goes below 1, so a thin line or a narrow bar cannot vanish at
    // a low resolution. At 100 dpi the scale is about 0.49: d(3) is 1.48, rounded to 1, and d(6)
    // is 2.96, rounded to 3.
    int d(int dots) const { return std::max(1, static_cast<int>(std::lround(dots * scale))); }
};

// A small picture for the BITMAP command: rings round a label shape,
// written as a PNG next to the labels.
std::vector<unsigned char> write_picture(const std::string &dir, double scale) {
    // 104 dots at 203 dpi, 208 at 406. The picture is redrawn at the printer's resolution instead
    // of being enlarged, so its edges stay sharp.
    const int size = static_cast<int>(std::lround(104 * scale));
    moze_vp::Canvas c(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Drawn in the 104-dot frame of 203 dpi.
            const double fx = x / scale, fy = y / scale;
            // Distances are measured from the centre of the 104-dot frame and compared as squares,
            // which spares a square root. The rings lie between radii 44 and 50 and between 32 and
            // 36.
            const double dx = fx - 52, dy = fy - 52, r2 = dx * dx + dy * dy;
            const bool ring = (r2 >= 44 * 44 && r2 < 50 * 50) || (r2 >= 32 * 32 && r2 < 36 * 36);
            // A 36 by 24 rectangle less the one 4 dots inside it, which leaves an outline 4 dots
            // thick.
            const bool tag =
                fx >= 34 && fx < 70 && fy >= 40 && fy < 64 && !(fx >= 38 && fx < 66 && fy >= 44 && fy < 60);
            // Every column whose number divides by 3 stays white: 41 is black, 42 white, 43 and 44
            // black, 45 white.
            const bool bars = fy >= 47 && fy < 57 && fx >= 41 && fx < 63 && (static_cast<int>(fx) % 3) != 0;
            c.set(x, y, ring || tag || bars);
        }
    }
    // Printed from its bytes: the library's 8-bit names could not reach a
    // folder named outside the ANSI code page.
    const std::string path = dir + "/demo-picture.png";
    // Mode "wb+" replaces an older picture and lets the same handle read the new one back. A
    // stream opened for both needs a seek between writing and reading, which the fseek below
    // provides.
    std::FILE *file = moze_platform::open_file(path, "wb+");
    if (!file) return {};
    std::vector<unsigned char> bytes;
    // An empty string from write_png counts as success here; otherwise nothing is read and the
    // result stays empty.
    if (c.write_png(file).empty() && std::fseek(file, 0, SEEK_SET) == 0) {
        unsigned char piece[4096];
        for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, file)) > 0;)
            bytes.insert(bytes.end(), piece, piece + n);
        // fread returns 0 at the end of the file and on an error alike, so ferror tells them apart
        // and a partly read picture is dropped.
        if (std::ferror(file)) bytes.clear();
    }
    // A failed close discards the bytes too, since buffered data may not have reached the file. An
    // empty vector is how every failure here reaches run_demo.
    return std::fclose(file) == 0 ? bytes : std::vector<unsigned char>{};
}

// One label through the public API, the way an application would print it.
int print_sample(Printer *p, const Layout &l) {
    struct Step {
        // Used in the failure message, as in "mozelabel demo: QR code".
        const char *what;
        // A plain function pointer, so the lambdas in the table cannot capture; what they need
        // comes in through the two parameters.
        int (*run)(Printer *, const Layout &);
    };
    // Each step is one call an application makes; the first failure stops the label.
    static const Step steps[] = {
        {"setup", [](Printer *h, const Layout &) { return KVAD_Setup(h, 70, 50, 4, 8, 1, 3, 0); }},
        {"clear", [](Printer *h, const Layout &) { return KVAD_ClearBuffer(h); }},
        {"frame", [](Printer *h, const Layout &l) { return KVAD_Box(h, l.d(6), l.d(6), l.d(553), l.d(393), l.d(3)); }},
        {"title",
         [](Printer *h, const Layout &l) { return KVAD_Text(h, l.d(22), l.d(16), 10, 0, 16, 16, "mozelabel"); }},
        {"font 2", [](Printer *h,
                      const Layout &l) { return KVAD_Text(h, l.d(24), l.d(70), 2, 0, 1, 1, "Virtual printer demo"); }},
        {"font 1",
         [](Printer *h, const Layout &l) {
             return KVAD_Text(h, l.d(24), l.d(96), 1, 0, 1, 1, "fonts 1 2 3 and ROMAN.TTF");
         }},
        {"font 3",
         [](Printer *h, const Layout &l) { return KVAD_Text(h, l.d(300), l.d(22), 3, 0, 1, 1, "Lot 2026-12"); }},
        {"block",
         [](Printer *h, const Layout &l) {
             return KVAD_Block(h, l.d(300), l.d(54), l.d(236), l.d(36), 1, 0, 1, 1, l.d(4), 2,
                               "A text block wraps inside its box, centred line by line.");
         }},
        // Characters the DejaVu fonts lack come from the fallback font.
        {"code page", [](Printer *h, const Layout &) { return KVAD_SetCodePage(h, 65001); }},
        {"Chinese",
         [](Printer *h, const Layout &l) {
             // The string has to be compiled as UTF-8 to agree with code page 65001, which the
             // step before selects.
             return KVAD_Text(h, l.d(300), l.d(96), 2, 0, 1, 1, "\u4e2d\u6587\uff1a\u6807\u7b7e\u6253\u5370\u673a");
         }},
        {"Code 128",
         [](Printer *h, const Layout &l) {
             return KVAD_BarCode(h, l.d(24), l.d(124), 0, l.d(70), 1, 0, l.d(2), l.d(2), "MOZE-0001");
         }},
        {"EAN-13",
         [](Printer *h, const Layout &l) {
             // Twelve digits are given; the thirteenth of an EAN-13 is a check digit that follows
             // from them, here 7.
             return KVAD_BarCode(h, l.d(300), l.d(124), 9, l.d(70), 1, 0, l.d(2), l.d(2), "590123412345");
         }},
        {"QR code",
         [](Printer *h, const Layout &l) {
             // The cell is 10 dots at most.
             return KVAD_QrCode(h, l.d(24), l.d(236), 1, std::min(10, l.d(4)), 0, 0, 1, 7,
                                "\"https://example.com/mozelabel\"");
         }},
        {"PDF417",
         [](Printer *h, const Layout &l) {
             return KVAD_PDF417(h, l.d(160), l.d(236), l.d(240), l.d(144), 0, "E2", "mozelabel PDF417 demo label");
         }},
        {"picture box",
         [](Printer *h, const Layout &l) { return KVAD_Box(h, l.d(410), l.d(236), l.d(540), l.d(380), l.d(2)); }},
        {"picture",
         [](Printer *h, const Layout &l) {
             // At 203 dpi the 104-dot picture covers 420 to 524 across and 256 to 360 down, inside
             // the box drawn from 410,236 to 540,380. Moving either means moving both.
             return KVAD_BitMapData(h, l.d(420), l.d(256), 0, l.picture.data(), static_cast<int>(l.picture.size()));
         }},
        {"turned text",
         [](Printer *h, const Layout &l) { return KVAD_Text(h, l.d(538), l.d(250), 1, 1, 1, 1, "picture"); }},
        {"print", [](Printer *h, const Layout &) { return KVAD_Print(h, 1, 1); }},
    };
    for (const Step &s : steps) {
        const int code = s.run(p, l);
        if (code != 0) {
            const std::string what = std::string("mozelabel demo: ") + s.what;
            print_failure(what.c_str(), code);
            return code;
        }
    }
    return 0;
}

}  // namespace

void help_demo() {
    // The two limits are of type long, hence %ld in the text.
    moze_platform::print_to(stdout,
                            "usage: mozelabel demo [--out DIR] [--dpi N | --model NAME]\n\n"
                            "Starts the virtual printer on a free loopback port, prints a sample\n"
                            "label to it through the library (text in several fonts, a line of\n"
                            "Chinese, a text block, Code 128, EAN-13, QR code, PDF417, boxes, a\n"
                            "picture), reads the status byte and the serial number, and says\n"
                            "where the label's PNG is.\n\n"
                            "  --out DIR       output folder (default ./labels)\n"
                            "  --dpi N         resolution, %ld to %ld dots per inch (default 203)\n"
                            "  --model NAME    print as this model, at its resolution (ML-2100: 406 dpi)\n",
                            kMinDpi, kMaxDpi);
}

// Acts as printer and application in one process: it starts the virtual printer, prints to it over
// loopback, then shuts it down. Returns 2 for wrong arguments, 1 for any later failure and 0 when
// the label, the status and the serial number all came through.
int run_demo(int argc, char **argv) {
    Args args;
    if (!parse_args("demo", argc, argv,
                    {{"--out", "a folder for the PNG files"},
                     {"--dpi", "a resolution from 100 to 600"},
                     {"--model", "a model name such as ML-2100"}},
                    args))
        return 2;
    if (!args.plain.empty()) {
        complain("demo", "unexpected argument '" + args.plain[0] + "' (see 'mozelabel help demo')");
        return 2;
    }
    moze_vp::Options options;
    options.out_dir = args.get("--out", "labels");
    options.serial = kDemoSerial;
    options.status = kDemoStatus;
    if (!resolution_option("demo", args, options.dpi)) return 2;
    moze_vp::VirtualPrinter printer(options);
    if (!printer.error().empty()) {
        moze_platform::print_to(stderr, "mozelabel demo: %s\n", printer.error().c_str());
        return 1;
    }
    moze_vp::Server server(printer);
    // Port 0 lets the system pick a free one, so server.port() is worth reading only after this
    // call has succeeded.
    const std::string error = server.listen("127.0.0.1", 0);
    if (!error.empty()) {
        moze_platform::print_to(stderr, "mozelabel demo: %s\n", error.c_str());
        return 1;
    }
    printer.announce("listening on 127.0.0.1:" + std::to_string(server.port()));
    // The server has to be running before open_printer, because the client calls below are made
    // from this same function and wait for its answers.
    server.start();
    const std::string setting = "NET,127.0.0.1," + std::to_string(server.port());
    moze_platform::print_to(stdout, "virtual printer listening on 127.0.0.1:%d\n", server.port());

    // Stays 1 until the last query has succeeded, so any step that is skipped or fails leaves the
    // run a failure.
    int result = 1;
    Printer *handle = nullptr;
    if (open_printer("demo", setting.c_str(), args.get("--model"), &handle) == 0) {
        moze_platform::print_to(stdout, "printing a sample label through %s\n", setting.c_str());
        int status = -1;
        char serial[33] = {0};
        Layout layout;
        layout.scale = options.dpi / 203.0;
        layout.picture = write_picture(printer.out_dir(), layout.scale);
        // The -1 only marks that there was no picture: it skips the label and both queries and is
        // not shown as a code, since the message below says what went wrong.
        int code = layout.picture.empty() ? -1 : print_sample(handle, layout);
        if (layout.picture.empty())
            moze_platform::print_to(stderr, "mozelabel demo: cannot write the sample picture\n");
        if (code == 0) {
            code = KVAD_GetPrinterStatus(handle, &status);
            if (code != 0) print_failure("mozelabel demo: status", code);
        }
        if (code == 0) {
            code = KVAD_GetSN(handle, serial);
            if (code != 0) print_failure("mozelabel demo: serial number", code);
        }
        // The port is closed before the handle is destroyed, and both before the wait below, which
        // would otherwise be waiting for a connection this function still holds open.
        PortClose(handle);
        PrinterDestroy(handle);
        if (code == 0) {
            moze_platform::print_to(stdout, "status byte: %d\nserial number: %s\n", status, serial);
            result = 0;
        }
    }
    printer.wait_closed(1, 2000);
    server.stop();
    server.join();
    // Read after the join, when the server has finished. The label is looked for even if a later
    // query failed, so such a run still says where its PNG is and then returns 1.
    const auto files = printer.files();
    if (files.empty()) {
        moze_platform::print_to(stderr, "mozelabel demo: no label was printed\n");
        return 1;
    }
    moze_platform::print_to(stdout, "label: %s\nlog:   %s/vprinter.log\n", files.back().c_str(),
                            printer.out_dir().c_str());
    return result;
}

}  // namespace moze_cli
