/*
 * Makes test pictures, works out the one-bit raster expected for them, and runs picture files
 * through the library so that the two can be compared. The reference functions work from plain
 * pixel arrays and call none of the library's conversion code, which keeps the expected result
 * independent. Rasters are rows of packed bits with the leftmost pixel in the highest bit and
 * unused bits at the end of a row set to 0. MemoryPicture serves pixels row by row like a decoded
 * file, and can fail at a chosen row.
 */
#include "support/picture_tools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace moze::test {

RgbPicture random_picture(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    RgbPicture p{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3)};
    std::mt19937 gen(seed);
    // The standard fixes the output of mt19937, so a seed gives the same picture on every
    // platform. Library distributions are not fixed that way; the low 8 bits are used directly
    // instead.
    for (auto &v : p.rgb) v = static_cast<unsigned char>(gen());
    return p;
}

RgbPicture solid_picture(std::int32_t width, std::int32_t height, unsigned char r, unsigned char g, unsigned char b) {
    RgbPicture p{width, height, {}};
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(width) * height; ++i) p.rgb.insert(p.rgb.end(), {r, g, b});
    return p;
}

// Works in three passes: grey values, error diffusion with the Floyd-Steinberg weights 7, 3, 5 and
// 1 sixteenths, then packing into bits. The diffusion needs the whole grey image first, because it
// changes pixels to the right and in the row below before they are visited.
std::vector<unsigned char> reference_dither(const RgbPicture &picture) {
    const std::int32_t width = picture.width, height = picture.height;
    const std::size_t bytes_per_row = (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<unsigned char> raster(bytes_per_row * height, 0);
    std::vector<std::int32_t> a(static_cast<std::size_t>(width) * height, 0);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const unsigned r = picture.rgb[3 * i], g = picture.rgb[3 * i + 1], b = picture.rgb[3 * i + 2];
            // The sum is built in double in a fixed order and then truncated: pure red gives 76.22
            // and so 76. Reordering the additions could change the rounding and move a value by
            // one.
            double gray = g * 0.58661;
            gray = gray + r * 0.29891;
            gray = gray + b * 0.11448;
            a[i] = static_cast<std::int32_t>(gray) & 0xFF;
        }
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const std::int32_t old = a[i];
            std::int32_t error;
            // A value of exactly 128 turns black and passes on an error of 128, while 129 turns
            // white and passes on -126. Accumulated values may leave 0 to 255 and are not clamped.
            if (old > 128) {
                a[i] = 255;
                error = old - 255;
            } else {
                a[i] = 0;
                error = old;
            }
            const float e = static_cast<float>(error);
            // Each share is truncated towards zero on its own: an error of 100 passes on 43, 18,
            // 31 and 6, which is 98 in all. Shares that would fall outside the picture are
            // dropped, not given to other neighbours.
            if (x < width - 1) a[i + 1] += static_cast<std::int32_t>(static_cast<double>(e) * 0.4375);
            if (y < height - 1 && x >= 1)
                a[i + width - 1] += static_cast<std::int32_t>(static_cast<double>(e) * 0.1875);
            if (y < height - 1) a[i + width] += static_cast<std::int32_t>(static_cast<double>(e) * 0.3125);
            if (y < height - 1 && x < width - 1)
                a[i + width + 1] += static_cast<std::int32_t>(static_cast<double>(e) * 0.0625);
        }
    for (std::int32_t y = 0; y < height; ++y) {
        unsigned acc = 0;
        std::size_t out = static_cast<std::size_t>(y) * bytes_per_row;
        for (std::int32_t x = 0; x < width; ++x) {
            // By now each value is 0 or 255, so this picks the black pixels, which become 1 bits.
            if (a[static_cast<std::size_t>(y) * width + x] <= 128) acc |= 0x80u >> (x % 8);
            // The last pixel also flushes a partly filled byte: with width 10 the second byte is
            // stored after x = 9, pixels 8 and 9 in its top two bits.
            if (x % 8 == 7 || x == width - 1) {
                raster[out++] = static_cast<unsigned char>(acc);
                acc = 0;
            }
        }
    }
    return raster;
}

std::vector<unsigned char> reference_one_bit(const std::vector<unsigned char> &rows, std::int32_t width,
                                             std::int32_t height, std::uint8_t entry1_blue) {
    const std::size_t bytes_per_row = (static_cast<std::size_t>(width) + 7) / 8;
    const int pad = static_cast<int>(8 * bytes_per_row - width);
    std::vector<unsigned char> raster(rows.begin(), rows.begin() + bytes_per_row * height);
    // Only the blue byte of palette entry 1 decides, and only the exact value 255 inverts the
    // rows; 254 leaves them as they are.
    const bool invert = entry1_blue == 255;
    if (invert || pad != 0)
        for (std::int32_t y = 0; y < height; ++y) {
            unsigned char *row = raster.data() + y * bytes_per_row;
            if (invert)
                for (std::size_t i = 0; i < bytes_per_row; ++i) row[i] = static_cast<unsigned char>(~row[i]);
            // Must follow the inversion, which would otherwise turn zero padding into 1 bits.
            // Width 10 gives a pad of 6, so only the top two bits of the last byte survive.
            if (pad) row[bytes_per_row - 1] = static_cast<unsigned char>(row[bytes_per_row - 1] & ~((1u << pad) - 1));
        }
    return raster;
}

MemoryPicture::MemoryPicture(const RgbPicture &picture, int fail_at_row)
    : data_(picture.rgb), row_size_(static_cast<std::size_t>(picture.width) * 3), fail_at_(fail_at_row) {
    info_.width = picture.width;
    info_.height = picture.height;
}

MemoryPicture::MemoryPicture(const std::vector<unsigned char> &one_bit_rows, std::int32_t width, std::int32_t height,
                             std::uint8_t entry1_blue)
    : data_(one_bit_rows), row_size_((static_cast<std::size_t>(width) + 7) / 8) {
    info_.width = width;
    info_.height = height;
    info_.one_bit = true;
    info_.entry1_blue = entry1_blue;
}

int MemoryPicture::read_row(unsigned char *row) {
    if (next_ >= info_.height) return os::kPictureUnreadable;
    // The row counter does not advance on a failure, so later calls fail as well. A value of 2
    // lets rows 0 and 1 through.
    if (next_ == fail_at_) return os::kPictureUnreadable;
    std::memcpy(row, data_.data() + row_size_ * next_, row_size_);
    ++next_;
    return 0;
}

int decode_file(const std::string &path, RgbPicture *out) {
    std::unique_ptr<image::Picture> picture;
    int status = image::load_picture(path.c_str(), &picture);
    if (status != 0) return status;
    out->width = picture->info().width;
    out->height = picture->info().height;
    // A one-bit picture keeps its packed rows, so rgb then holds bits and not triplets: width 10
    // takes 2 bytes per row against 30 in colour.
    const std::size_t row = picture->info().one_bit ? (out->width + 7) / 8 : static_cast<std::size_t>(out->width) * 3;
    out->rgb.assign(row * out->height, 0);
    for (std::int32_t y = 0; y < out->height; ++y) {
        status = picture->read_row(out->rgb.data() + row * y);
        // On a failure the size and the rows read so far stay in *out, and the remaining rows are
        // zero.
        if (status != 0) return status;
    }
    return 0;
}

int convert_file(const std::string &path, std::vector<unsigned char> *raster, std::int32_t *width,
                 std::int32_t *height) {
    std::unique_ptr<image::Picture> picture;
    const int status = image::load_picture(path.c_str(), &picture);
    if (status != 0) return status;
    const auto &info = picture->info();
    // Either pointer may be null. The sizes are stored before the conversion, so they are set even
    // when it fails, but not when loading fails.
    if (width) *width = info.width;
    if (height) *height = info.height;
    // The conversion gets a bare pointer, so the vector must have its full size beforehand.
    raster->assign(image::raster_bytes_per_row(info.width) * info.height, 0);
    return image::picture_to_raster(*picture, raster->data());
}

}  // namespace moze::test
