// KVAD_BitMap on a picture file, through a printer of the widest model
// (1680 dots) whose port records what it is sent. A picture is either refused with a code and nothing sent, or
// sent as one BITMAP header followed by exactly the raster it announces.
// A file of a few hundred bytes, whatever it declares, may not make the
// conversion hold more than 64 MB of heap at once.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz.h"
#include "mozelabel/graphics.h"
#include "support/fake_printer.h"

namespace {

std::string picture_path() {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/moze-fuzz-bitmap-" + std::to_string(getpid());
}

struct Setup {
    std::string path = picture_path();
    moze_test::FakePort port;
    moze_test::PrinterPtr printer = moze_test::printer_on(port, "ML-2100");
    ~Setup() { std::remove(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Setup setup;
    FUZZ_CHECK(setup.printer != nullptr);
    std::FILE *file = std::fopen(setup.path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);

    setup.port.writes.clear();
    setup.port.wire.clear();
    moze_fuzz::HeapPeak::reset();
    const int rc = KVAD_BitMap(setup.printer.get(), 10, 20, 0, setup.path.c_str());
    const long long peak = moze_fuzz::HeapPeak::since_reset();
    if (size <= 1024 && peak > (64LL << 20)) {
        std::fprintf(stderr, "a %zu-byte picture held %lld bytes of heap (result %d)\n", size, peak, rc);
        FUZZ_CHECK(peak <= (64LL << 20));
    }
    if (rc != 0) {
        FUZZ_CHECK(setup.port.wire.empty());
        FUZZ_CHECK(setup.printer->context->buffer.length == 0);
        return 0;
    }
    const std::string &wire = setup.port.wire;
    // The header line, then the raster (whose bytes may look like anything).
    const std::size_t line_end = wire.find("\r\n");
    FUZZ_CHECK(line_end != std::string::npos);
    const std::string header = wire.substr(0, line_end);
    int row_bytes = -1, rows = -1;
    char tail = 0;
    FUZZ_CHECK(std::sscanf(header.c_str(), "BITMAP 10,20,%d,%d,0%c", &row_bytes, &rows, &tail) == 2);
    FUZZ_CHECK(row_bytes >= 1 && row_bytes <= 210 && rows >= 1 && rows <= 65535);
    FUZZ_CHECK(wire.size() == line_end + 2 + static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(rows));
    return 0;
}
