// Picture to one-bit raster. The dithering keeps two rows of values, the
// current one and the next: every share is truncated to an integer before
// it is added, so the order of the additions cannot change a value, and the
// result is the one a whole-picture array of values would give.
#include <new>
#include <utility>

#include "image/image.h"

namespace moze::image {

int load_picture(const char *path, std::unique_ptr<Picture> *out) { return os::open_picture(path, out); }

int image_get_size(const char *path, std::int32_t *width, std::int32_t *height) {
    std::unique_ptr<Picture> picture;
    const int status = load_picture(path, &picture);
    if (status != 0) return status;
    *width = picture->info().width;
    *height = picture->info().height;
    return 0;
}

void luminance_row(const unsigned char *rgb, std::int32_t n, std::int32_t *out) {
    for (std::int32_t i = 0; i < n; ++i, rgb += 3) {
        const double gray = rgb[1] * 0.58661 + rgb[0] * 0.29891 + rgb[2] * 0.11448;
        out[i] = static_cast<std::int32_t>(gray) & 0xFF;
    }
}

void diffuse_row(std::int32_t *values, std::int32_t *next, std::int32_t width, unsigned char *out) {
    // The shares owed to next[x - 1] and next[x] are kept in registers until
    // the pixel to the right has added its own; error * k / 16 in integers
    // truncates toward zero exactly as the double products do.
    std::int32_t value = values[0];
    std::int32_t owed_left = 0, owed_here = 0;
    unsigned bits = 0;
    for (std::int32_t x = 0; x < width; ++x) {
        const bool black = value <= 128;
        const std::int32_t error = black ? value : value - 255;
        bits |= static_cast<unsigned>(black) << (7 - (x & 7));
        if ((x & 7) == 7) {
            out[x >> 3] = static_cast<unsigned char>(bits);
            bits = 0;
        }
        if (x + 1 < width) value = values[x + 1] + error * 7 / 16;
        if (next) {
            if (x > 0) next[x - 1] += owed_left + error * 3 / 16;
            owed_left = owed_here + error * 5 / 16;
            owed_here = error / 16;
        }
    }
    if (width & 7) out[width >> 3] = static_cast<unsigned char>(bits);
    if (next) next[width - 1] += owed_left;
}

void copy_one_bit_row(const unsigned char *src, std::int32_t width, bool invert, unsigned char *out) {
    const std::size_t n = raster_bytes_per_row(width);
    const unsigned char flip = invert ? 0xFF : 0x00;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(src[i] ^ flip);
    const int pad = static_cast<int>(8 * n - static_cast<std::size_t>(width));
    if (pad) out[n - 1] = static_cast<unsigned char>(out[n - 1] & (0xFF << pad));
}

int picture_to_raster(Picture &picture, unsigned char *raster) {
    const os::PictureInfo &info = picture.info();
    const std::int32_t width = info.width, height = info.height;
    if (width <= 0 || height <= 0) return 0;
    const std::size_t bytes_per_row = raster_bytes_per_row(width);

    if (info.one_bit) {
        std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[bytes_per_row]);
        if (!row) return os::kPictureNoMemory;
        const bool invert = info.entry1_blue == 255;
        for (std::int32_t y = 0; y < height; ++y) {
            const int status = picture.read_row(row.get());
            if (status != 0) return status;
            copy_one_bit_row(row.get(), width, invert, raster + y * bytes_per_row);
        }
        return 0;
    }

    const std::size_t w = static_cast<std::size_t>(width);
    std::unique_ptr<unsigned char[]> rgb(new (std::nothrow) unsigned char[3 * w]);
    std::unique_ptr<std::int32_t[]> rows(new (std::nothrow) std::int32_t[2 * w]);
    if (!rgb || !rows) return os::kPictureNoMemory;
    std::int32_t *current = rows.get();
    std::int32_t *next = rows.get() + w;

    int status = picture.read_row(rgb.get());
    if (status != 0) return status;
    luminance_row(rgb.get(), width, current);
    for (std::int32_t y = 0; y < height; ++y) {
        const bool last = y + 1 == height;
        if (!last) {
            status = picture.read_row(rgb.get());
            if (status != 0) return status;
            luminance_row(rgb.get(), width, next);
        }
        diffuse_row(current, last ? nullptr : next, width, raster + y * bytes_per_row);
        std::swap(current, next);
    }
    return 0;
}

}  // namespace moze::image
