// KVAD_BitMap on a picture file, through a printer of the widest model
// (1680 dots) whose port records what it is sent. A picture is either refused with a code and nothing sent, or
// sent as one BITMAP header followed by exactly the raster it announces.
// KVAD_BitMapData on the same bytes in memory must give the same result.
// A file of a few hundred bytes, whatever it declares, may not make the
// conversion hold more than 64 MB of heap at once.
#include <cstdio>
#include <cstring>
#include <string>

#include "bitmap_check.h"
#include "fuzz.h"
#include "mozelabel/graphics.h"
#include "support/fake_printer.h"
#include "support/temp_dir.h"

namespace {

struct Setup {
    moze::test::TempDir dir;
    std::string path = dir.path("picture");
    moze::test::FakePort port;
    moze::test::PrinterPtr printer = moze::test::printer_on(port, "ML-2100");
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Setup setup;
    FUZZ_CHECK(setup.printer != nullptr);
    std::FILE *file = std::fopen(setup.path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);

    const int rc = moze::test::check_bitmap(setup.port, setup.printer.get(), size, [&](Printer *printer) {
        return KVAD_BitMap(printer, 10, 20, 0, setup.path.c_str());
    });
    const std::string from_file = setup.port.wire;
    if (size == 0) return 0;  // no bytes is a refused argument in memory
    const auto block = moze::test::exact_block(data, size);
    const int rc_data = moze::test::check_bitmap(setup.port, setup.printer.get(), size, [&](Printer *printer) {
        return KVAD_BitMapData(printer, 10, 20, 0, block.get(), static_cast<int>(size));
    });
    FUZZ_CHECK(rc_data == rc || (rc > 0 && rc_data == -21));  // a file's system code has no memory twin
    FUZZ_CHECK(setup.port.wire == from_file);
    return 0;
}
