// Pixels in memory as a picture: raw pixels of the caller's, each row
// turned into R, G, B triplets as it is asked for, and one-bit rasters the
// library drew itself, handed out as they are. Nothing is copied whole.
#include <cstring>
#include <new>

#include "image/image.h"

namespace moze::image {
namespace {

int bytes_per_pixel(int format) {
    switch (format) {
        case MOZE_PIXELS_GRAY8: return 1;
        case MOZE_PIXELS_RGB24: return 3;
        case MOZE_PIXELS_RGBA32:
        case MOZE_PIXELS_BGRA32: return 4;
        default: return 0;
    }
}

class PixelPicture : public Picture {
public:
    PixelPicture(const unsigned char *pixels, std::int32_t width, std::int32_t height, std::size_t stride, int format)
        : pixels_(pixels), stride_(stride), format_(format) {
        info_.width = width;
        info_.height = height;
    }

    int read_row(unsigned char *row) override {
        if (next_ >= info_.height) return os::kPictureUnreadable;
        const unsigned char *src = pixels_ + static_cast<std::size_t>(next_++) * stride_;
        const std::int32_t w = info_.width;
        switch (format_) {
            case MOZE_PIXELS_GRAY8:
                for (std::int32_t x = 0; x < w; ++x, row += 3) row[0] = row[1] = row[2] = src[x];
                break;
            case MOZE_PIXELS_RGB24:
                for (std::int32_t x = 0; x < 3 * w; ++x) row[x] = src[x];
                break;
            default: {
                // RGBA32 or BGRA32: red and blue trade places in the second.
                const int red = format_ == MOZE_PIXELS_RGBA32 ? 0 : 2, blue = 2 - red;
                for (std::int32_t x = 0; x < w; ++x, src += 4, row += 3) {
                    row[0] = os::flatten_over_white(src[red], src[3]);
                    row[1] = os::flatten_over_white(src[1], src[3]);
                    row[2] = os::flatten_over_white(src[blue], src[3]);
                }
            }
        }
        return 0;
    }

private:
    const unsigned char *pixels_;
    std::size_t stride_;
    int format_;
    std::int32_t next_ = 0;
};

// One bit per pixel, 1 = black: colour-table entry 1 is black, so the
// conversion copies the rows without turning them over.
class BitPicture : public Picture {
public:
    BitPicture(const unsigned char *bits, std::int32_t width, std::int32_t height)
        : bits_(bits), bytes_per_row_(raster_bytes_per_row(width)) {
        info_.width = width;
        info_.height = height;
        info_.one_bit = true;
        info_.entry1_blue = 0;
    }

    int read_row(unsigned char *row) override {
        if (next_ >= info_.height) return os::kPictureUnreadable;
        std::memcpy(row, bits_ + static_cast<std::size_t>(next_++) * bytes_per_row_, bytes_per_row_);
        return 0;
    }

private:
    const unsigned char *bits_;
    std::size_t bytes_per_row_;
    std::int32_t next_ = 0;
};

}  // namespace

int bits_picture(const unsigned char *bits, std::int32_t width, std::int32_t height, std::unique_ptr<Picture> *out) {
    if (width < 1 || height < 1) return MOZE_ERR_IMAGE_SIZE;
    std::unique_ptr<Picture> picture(new (std::nothrow) BitPicture(bits, width, height));
    if (!picture) return MOZE_ERR_NO_MEMORY;
    *out = std::move(picture);
    return 0;
}

int pixels_picture(const unsigned char *pixels, std::int32_t width, std::int32_t height, std::int32_t stride,
                   int format, std::unique_ptr<Picture> *out) {
    const int size = bytes_per_pixel(format);
    if (!pixels || size == 0) return MOZE_ERR_PARAMETER;
    if (width < 1 || height < 1) return MOZE_ERR_IMAGE_SIZE;
    // A row must fit in the stride; widths past that are the size check's.
    if (stride < 0 || static_cast<std::int64_t>(width) * size > stride) return MOZE_ERR_PARAMETER;
    std::unique_ptr<Picture> picture(new (std::nothrow)
                                         PixelPicture(pixels, width, height, static_cast<std::size_t>(stride), format));
    if (!picture) return MOZE_ERR_NO_MEMORY;
    *out = std::move(picture);
    return 0;
}

}  // namespace moze::image
