// Picture files through the decoders of our own platform layer (BMP, PNG,
// JPEG), read from memory. A picture within the largest size a printer
// takes is read row by row into rows of exactly the size the decoder
// promised; any row may fail, but nothing may be read or written outside,
// and a file of up to 1 KB may not make the decoder hold more than 64 MB.
#include <cstdio>
#include <memory>

#include "fuzz.h"
#include "image/decoders/decoders.h"

namespace {

// The widest print head of the model table (1680 dots) is below this; the tallest
// picture a printer takes is 65535 rows.
constexpr std::int32_t kMaxWidth = 2048;
constexpr std::int32_t kMaxHeight = 65535;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    auto bytes = moze::test::exact_block(data, size);
    std::FILE *file = fmemopen(bytes.get(), size, "rb");
    if (!file) return 0;
    moze::test::HeapPeak::reset();
    std::unique_ptr<moze::os::PictureDecoder> picture;
    const int rc = moze::image::open_picture_file(file, &picture);
    if (rc != 0) {
        FUZZ_CHECK(!picture);
        FUZZ_CHECK(rc == moze::os::kPictureUnreadable || rc == moze::os::kPictureNoMemory || rc > 0);
        return 0;
    }
    const moze::os::PictureInfo info = picture->info();
    FUZZ_CHECK(info.width > 0 && info.height > 0);
    if (info.width > kMaxWidth || info.height > kMaxHeight) return 0;
    const std::size_t row_size =
        info.one_bit ? (static_cast<std::size_t>(info.width) + 7) / 8 : static_cast<std::size_t>(info.width) * 3;
    std::unique_ptr<unsigned char[]> row(new unsigned char[row_size]);
    for (std::int32_t y = 0; y < info.height; ++y) {
        const int status = picture->read_row(row.get());
        if (size <= 1024) FUZZ_CHECK(moze::test::HeapPeak::since_reset() <= (64LL << 20));
        if (status != 0) {
            FUZZ_CHECK(status == moze::os::kPictureUnreadable || status == moze::os::kPictureNoMemory);
            return 0;
        }
    }
    // Every row was handed out: there is no further one.
    FUZZ_CHECK(picture->read_row(row.get()) == moze::os::kPictureUnreadable);
    return 0;
}
