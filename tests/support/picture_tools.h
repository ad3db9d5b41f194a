// Pictures for the image tests: pixels in memory, and a plain transcription
// of the one-bit conversion to compare the library's fast path with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/picture_files.h"

namespace moze::test {

RgbPicture random_picture(std::int32_t width, std::int32_t height, std::uint32_t seed);
RgbPicture solid_picture(std::int32_t width, std::int32_t height, unsigned char r, unsigned char g, unsigned char b);

// The conversion exactly as described for the whole picture: a working
// array of width * height values, float errors, double shares, truncation.
std::vector<unsigned char> reference_dither(const RgbPicture &picture);

// The one-bit copy as described: rows copied, complemented when entry 1's
// blue is 255, the pad bits cleared. rows: bytes_per_row bytes per row.
std::vector<unsigned char> reference_one_bit(const std::vector<unsigned char> &rows, std::int32_t width,
                                             std::int32_t height, std::uint8_t entry1_blue);

// A decoder over pixels in memory; fail_at_row >= 0 makes that row fail.
class MemoryPicture : public os::PictureDecoder {
public:
    explicit MemoryPicture(const RgbPicture &picture, int fail_at_row = -1);
    MemoryPicture(const std::vector<unsigned char> &one_bit_rows, std::int32_t width, std::int32_t height,
                  std::uint8_t entry1_blue);
    int read_row(unsigned char *row) override;
    int rows_read() const { return next_; }

private:
    std::vector<unsigned char> data_;
    std::size_t row_size_;
    int fail_at_ = -1;
    int next_ = 0;
};

// Every row of a picture file as the decoder hands them out, in R, G, B
// triplets (colour pictures only). 0 or the decoder's code.
int decode_file(const std::string &path, RgbPicture *out);

// The library's conversion of a file: 0 or the first failing code.
int convert_file(const std::string &path, std::vector<unsigned char> *raster, std::int32_t *width = nullptr,
                 std::int32_t *height = nullptr);

}  // namespace moze::test
