// The virtual printer's command stream as one connection, fed straight to
// the printer (no socket): the input's first byte sets the size of the
// pieces the rest arrives in, so lines and raster data are cut at every
// place. Every label it prints is written to a private folder and removed.
#include <algorithm>
#include <filesystem>
#include <string>

#include "fuzz.h"
#include "support/temp_dir.h"
#include "vprinter/vprinter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static moze::test::TempDir out;
    moze::test::Reader in(data, size);
    const std::size_t piece = 1 + in.byte();
    const std::string stream = in.rest();

    moze_vp::Options options;
    options.out_dir = out.root();
    options.max_images_per_print = 2;
    {
        moze_vp::VirtualPrinter printer(options);
        FUZZ_CHECK(printer.error().empty());
        printer.begin_connection("fuzz");
        std::string reply;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            const std::size_t n = std::min(piece, stream.size() - at);
            auto bytes = moze::test::exact_block(stream.data() + at, n);
            printer.feed(bytes.get(), n, reply);
        }
        printer.end_connection();
        // At most one answer of at most 32 bytes per five bytes of query.
        FUZZ_CHECK(reply.size() <= 32 * (stream.size() / 5 + 1));
        FUZZ_CHECK(printer.files().size() <= 2 * (stream.size() / 5 + 1));
        const moze_vp::Canvas image = printer.image();
        FUZZ_CHECK(image.width() <= moze_vp::kMaxWidthDots && image.height() <= moze_vp::kMaxHeightDots);
    }
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(out.root(), ec))
        std::filesystem::remove(entry.path(), ec);
    return 0;
}
