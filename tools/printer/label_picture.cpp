#include "printer/label_picture.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace moze_pa {

bool parse_conversion(const std::string &text, Conversion &conversion) {
    if (text == "threshold") conversion = Conversion::threshold;
    else if (text == "diffusion") conversion = Conversion::diffusion;
    else return false;
    return true;
}

const char *conversion_name(Conversion conversion) {
    return conversion == Conversion::threshold ? "threshold" : "diffusion";
}

#if defined(MOZE_PIXELS_GRAY8) && defined(MOZE_DITHER_THRESHOLD)

int put_page_picture(Printer *handle, int x, int y, const GreyPage &page, Conversion conversion, const std::string &) {
    const int rc =
        KVAD_SetDither(handle, conversion == Conversion::threshold ? MOZE_DITHER_THRESHOLD : MOZE_DITHER_DIFFUSION);
    if (rc != 0) return rc;
    return KVAD_BitMapPixels(handle, x, y, 0, page.width, page.height, page.width, MOZE_PIXELS_GRAY8,
                             page.pixels.data());
}

#else

namespace {

// Pictures reach the library as files until it takes pixels from memory: a
// BMP with a grey palette, which the library dithers, or, for the
// threshold, a one-bit BMP of the page cut at middle grey, which it copies.
void put_le(std::vector<std::uint8_t> &out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> bmp_of(const GreyPage &page, bool one_bit) {
    const int bits = one_bit ? 1 : 8;
    const int colours = 1 << bits;
    const std::uint32_t row_bytes = ((static_cast<std::uint32_t>(page.width) * bits + 31) / 32) * 4;
    const std::uint32_t offset = 14 + 40 + 4 * colours;
    const std::uint32_t image_bytes = row_bytes * static_cast<std::uint32_t>(page.height);
    std::vector<std::uint8_t> out;
    out.reserve(offset + image_bytes);
    out.push_back('B');
    out.push_back('M');
    put_le(out, offset + image_bytes, 4);
    put_le(out, 0, 4);
    put_le(out, offset, 4);
    put_le(out, 40, 4);
    put_le(out, static_cast<std::uint32_t>(page.width), 4);
    put_le(out, static_cast<std::uint32_t>(page.height), 4);  // positive: bottom row first
    put_le(out, 1, 2);
    put_le(out, static_cast<std::uint32_t>(bits), 2);
    put_le(out, 0, 4);
    put_le(out, image_bytes, 4);
    put_le(out, 2835, 4);
    put_le(out, 2835, 4);
    put_le(out, static_cast<std::uint32_t>(colours), 4);
    put_le(out, 0, 4);
    for (int i = 0; i < colours; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>(one_bit ? i * 255 : i);
        out.push_back(v);
        out.push_back(v);
        out.push_back(v);
        out.push_back(0);
    }
    for (int y = page.height - 1; y >= 0; --y) {
        const std::uint8_t *src = &page.pixels[static_cast<std::size_t>(y) * page.width];
        std::vector<std::uint8_t> row(row_bytes, 0);
        for (int x = 0; x < page.width; ++x) {
            if (!one_bit) row[x] = src[x];
            else if (src[x] >= 128) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int put_page_picture(Printer *handle, int x, int y, const GreyPage &page, Conversion conversion,
                     const std::string &scratch_dir) {
    std::string path = scratch_dir + "/page-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return errno;
    const std::vector<std::uint8_t> bmp = bmp_of(page, conversion == Conversion::threshold);
    std::size_t done = 0;
    while (done < bmp.size()) {
        const ssize_t n = write(fd, bmp.data() + done, bmp.size() - done);
        if (n <= 0) {
            const int error = errno ? errno : EIO;
            close(fd);
            unlink(path.c_str());
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    const int rc = KVAD_BitMap(handle, x, y, 0, path.c_str());
    unlink(path.c_str());
    return rc;
}

#endif

}  // namespace moze_pa
