// mozelabel demo [--out DIR] [--dpi 203|300]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"
#include <fcntl.h>
#include <unistd.h>

#include "vprinter/server.h"

namespace moze_cli {

namespace {

const char kDemoSerial[] = "MZ-DEMO-0001";
const int kDemoStatus = 0;

// A small picture for the BITMAP command: rings round a label shape,
// written as a PNG next to the labels.
std::string write_picture(const std::string &dir) {
    moze_vp::Canvas c(104, 104);
    for (int y = 0; y < 104; ++y) {
        for (int x = 0; x < 104; ++x) {
            const int dx = x - 52, dy = y - 52, r2 = dx * dx + dy * dy;
            const bool ring = (r2 >= 44 * 44 && r2 < 50 * 50) || (r2 >= 32 * 32 && r2 < 36 * 36);
            const bool tag = x >= 34 && x < 70 && y >= 40 && y < 64 && !(x >= 38 && x < 66 && y >= 44 && y < 60);
            const bool bars = y >= 47 && y < 57 && x >= 41 && x < 63 && (x % 3) != 0;
            c.set(x, y, ring || tag || bars);
        }
    }
    const std::string path = dir + "/demo-picture.png";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "";
    const std::string error = c.write_png(fd);
    close(fd);
    return error.empty() ? path : "";
}

// One label through the public API, the way an application would print it.
int print_sample(Printer *p, const std::string &picture) {
    const char *pic = picture.c_str();
    struct Step {
        const char *what;
        int (*run)(Printer *, const char *);
    };
    // Each step is one call an application makes; the first failure stops the label.
    static const Step steps[] = {
        {"setup", [](Printer *h, const char *) { return KVAD_Setup(h, 70, 50, 4, 8, 1, 3, 0); }},
        {"clear", [](Printer *h, const char *) { return KVAD_ClearBuffer(h); }},
        {"frame", [](Printer *h, const char *) { return KVAD_Box(h, 6, 6, 553, 393, 3); }},
        {"title", [](Printer *h, const char *) { return KVAD_Text(h, 22, 16, 10, 0, 16, 16, "mozelabel"); }},
        {"font 2", [](Printer *h, const char *) { return KVAD_Text(h, 24, 70, 2, 0, 1, 1, "Virtual printer demo"); }},
        {"font 1", [](Printer *h, const char *) { return KVAD_Text(h, 24, 96, 1, 0, 1, 1, "fonts 1 2 3 and ROMAN.TTF"); }},
        {"font 3", [](Printer *h, const char *) { return KVAD_Text(h, 300, 22, 3, 0, 1, 1, "Lot 2026-12"); }},
        {"block", [](Printer *h, const char *) {
             return KVAD_Block(h, 300, 54, 236, 60, 1, 0, 1, 1, 4, 2,
                               "A text block wraps inside its box, centred line by line.");
         }},
        {"Code 128", [](Printer *h, const char *) { return KVAD_BarCode(h, 24, 124, 0, 70, 1, 0, 2, 2, "MOZE-0001"); }},
        {"EAN-13", [](Printer *h, const char *) { return KVAD_BarCode(h, 300, 124, 9, 70, 1, 0, 2, 2, "590123412345"); }},
        {"QR code", [](Printer *h, const char *) {
             return KVAD_QrCode(h, 24, 236, 1, 4, 0, 0, 1, 7, "\"https://example.com/mozelabel\"");
         }},
        {"PDF417", [](Printer *h, const char *) {
             return KVAD_PDF417(h, 160, 236, 240, 144, 0, "E2", "mozelabel PDF417 demo label");
         }},
        {"picture box", [](Printer *h, const char *) { return KVAD_Box(h, 410, 236, 540, 380, 2); }},
        {"picture", [](Printer *h, const char *path) { return KVAD_BitMap(h, 420, 256, 0, path); }},
        {"turned text", [](Printer *h, const char *) { return KVAD_Text(h, 538, 250, 1, 1, 1, 1, "picture"); }},
        {"print", [](Printer *h, const char *) { return KVAD_Print(h, 1, 1); }},
    };
    for (const Step &s : steps) {
        const int code = s.run(p, pic);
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
    std::printf(
        "usage: mozelabel demo [--out DIR] [--dpi 203|300]\n\n"
        "Starts the virtual printer on a free loopback port, prints a sample\n"
        "label to it through the library (text in several fonts, a text block,\n"
        "Code 128, EAN-13, QR code, PDF417, boxes, a picture), reads the\n"
        "status byte and the serial number, and says where the label's PNG is\n"
        "(default folder ./mozelabel-demo).\n");
}

int run_demo(int argc, char **argv) {
    moze_vp::Options options;
    options.out_dir = "mozelabel-demo";
    options.serial = kDemoSerial;
    options.status = kDemoStatus;
    for (int i = 0; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--out") == 0) {
            options.out_dir = argv[++i];
        } else if (i + 1 < argc && std::strcmp(argv[i], "--dpi") == 0) {
            const std::string dpi = argv[++i];
            if (dpi != "203" && dpi != "300") {
                std::fprintf(stderr, "mozelabel demo: --dpi takes 203 or 300\n");
                return 2;
            }
            options.dpi = std::atoi(dpi.c_str());
        } else {
            std::fprintf(stderr, "mozelabel demo: unexpected argument '%s' (see --help)\n", argv[i]);
            return 2;
        }
    }
    moze_vp::VirtualPrinter printer(options);
    if (!printer.error().empty()) {
        std::fprintf(stderr, "mozelabel demo: %s\n", printer.error().c_str());
        return 1;
    }
    moze_vp::Server server(printer);
    const std::string error = server.listen("127.0.0.1", 0);
    if (!error.empty()) {
        std::fprintf(stderr, "mozelabel demo: %s\n", error.c_str());
        return 1;
    }
    server.start();
    const std::string setting = "NET,127.0.0.1," + std::to_string(server.port());
    std::printf("virtual printer listening on 127.0.0.1:%d\n", server.port());

    int result = 1;
    Printer *handle = nullptr;
    if (open_printer("demo", setting.c_str(), nullptr, &handle) == 0) {
        std::printf("printing a sample label through %s\n", setting.c_str());
        int status = -1;
        char serial[33] = {0};
        const std::string picture = write_picture(printer.out_dir());
        int code = picture.empty() ? -1 : print_sample(handle, picture);
        if (picture.empty()) std::fprintf(stderr, "mozelabel demo: cannot write the sample picture\n");
        if (code == 0) {
            code = KVAD_GetPrinterStatus(handle, &status);
            if (code != 0) print_failure("mozelabel demo: status", code);
        }
        if (code == 0) {
            code = KVAD_GetSN(handle, serial);
            if (code != 0) print_failure("mozelabel demo: serial number", code);
        }
        PortClose(handle);
        PrinterDestroy(handle);
        if (code == 0) {
            std::printf("status byte: %d\nserial number: %s\n", status, serial);
            result = 0;
        }
    }
    printer.wait_closed(1, 2000);
    server.stop();
    server.join();
    const auto files = printer.files();
    if (files.empty()) {
        std::fprintf(stderr, "mozelabel demo: no label was printed\n");
        return 1;
    }
    std::printf("label: %s\nlog:   %s/vprinter.log\n", files.back().c_str(), printer.out_dir().c_str());
    return result;
}

}  // namespace moze_cli
