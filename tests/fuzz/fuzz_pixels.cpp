// KVAD_BitMapPixels with fuzzed geometry over the rest of the input as
// pixels, through a printer of the widest model (1680 dots): widths,
// heights and strides of any value, including huge heights, strides
// shorter than a row and sizes that overflow. Each call either refuses with
// a code and sends nothing, or sends one BITMAP of exactly the raster it
// announces, reading only the pixels the geometry names (the block holds
// exactly the input's bytes, so a read past them is caught).
#include "bitmap_check.h"
#include "fuzz.h"
#include "mozelabel/graphics.h"
#include "mozex/mozex.h"

namespace {

struct Setup {
    moze::test::FakePort port;
    moze::test::PrinterPtr printer = moze::test::printer_on(port, "ML-2100");
};

int pixel_size(int format) { return format == 0 ? 1 : format == 1 ? 3 : format <= 3 ? 4 : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Setup setup;
    FUZZ_CHECK(setup.printer != nullptr);
    moze::test::Reader in(data, size);
    const std::int32_t width = in.i32(), height = in.i32(), stride = in.i32();
    const int format = in.byte() % 6;  // 4 and 5 are not formats
    const int method = in.byte() & 1;
    const std::string rest = in.rest();
    const auto pixels = moze::test::exact_block(rest.data(), rest.size());

    // The library cannot see where the caller's pixels end: within the
    // limits the rows must be there, so geometry that names more bytes than
    // the input holds is only passed when it is refused before any pixel.
    const ModelEntry *model = setup.printer->context->model;
    const int bytes = pixel_size(format);
    const bool in_limits =
        width >= 1 && width <= model->print_width && height >= 1 && height <= model->max_picture_rows;
    const bool sound = bytes != 0 && stride >= 0 && static_cast<std::int64_t>(width) * bytes <= stride;
    if (in_limits && sound &&
        static_cast<std::int64_t>(stride) * (height - 1) + static_cast<std::int64_t>(width) * bytes >
            static_cast<std::int64_t>(rest.size()))
        return 0;

    FUZZ_CHECK(KVAD_SetDither(setup.printer.get(), method) == 0);
    const int rc = moze::test::check_bitmap(setup.port, setup.printer.get(), size, [&](Printer *printer) {
        return KVAD_BitMapPixels(printer, 10, 20, 0, width, height, stride, format, pixels.get());
    });
    if (!sound) FUZZ_CHECK(rc == -1 || rc == -25);
    if (!in_limits) FUZZ_CHECK(rc == -1 || rc == -25);
    if (sound && in_limits) FUZZ_CHECK(rc == 0);
    return 0;
}
