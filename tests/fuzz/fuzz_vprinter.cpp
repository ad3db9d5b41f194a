// The virtual printer's command stream as one connection, fed straight to
// the printer (no socket): the input's first byte sets the size of the
// pieces the rest arrives in, so lines and raster data are cut at every
// place. Every label it prints is written to a private folder and removed.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fuzz.h"
#include "vprinter/vprinter.h"

namespace {

std::string folder() {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/moze-fuzz-vprinter-" + std::to_string(getpid());
}

struct Folder {
    std::string path = folder();
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Folder out;
    moze_fuzz::Reader in(data, size);
    const std::size_t piece = 1 + in.byte();
    const std::string stream = in.rest();

    moze_vp::Options options;
    options.out_dir = out.path;
    options.max_images_per_print = 2;
    {
        moze_vp::VirtualPrinter printer(options);
        FUZZ_CHECK(printer.error().empty());
        printer.begin_connection("fuzz");
        std::string reply;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            const std::size_t n = std::min(piece, stream.size() - at);
            auto bytes = moze_fuzz::exact_block(stream.data() + at, n);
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
    for (const auto &entry : std::filesystem::directory_iterator(out.path, ec))
        std::filesystem::remove(entry.path(), ec);
    return 0;
}
