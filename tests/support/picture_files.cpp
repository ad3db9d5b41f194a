/*
 * Encodes pixels as BMP files in memory, and reads, writes and fingerprints whole files. Both BMP
 * writers get their headers from bmp_head and then append the pixel rows, last row first, each
 * padded to a multiple of four bytes. The bytes are appended strictly front to back, so the order
 * of the put calls is the file layout. The file helpers report no errors: a file that cannot be
 * opened is left unwritten, or read as empty.
 */
#include "support/picture_files.h"

#include <cstdio>
#include <cstdlib>

namespace moze::test {

namespace {
// Low byte first, as BMP stores numbers: 0x1234 becomes 34 12. Higher bits are dropped.
void put16(std::vector<unsigned char> &v, unsigned x) {
    v.push_back(static_cast<unsigned char>(x));
    v.push_back(static_cast<unsigned char>(x >> 8));
}
void put32(std::vector<unsigned char> &v, std::uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}
std::vector<unsigned char> bmp_head(std::int32_t width, std::int32_t height, int bpp, std::uint32_t palette_entries,
                                    std::size_t data_size) {
    std::vector<unsigned char> v{'B', 'M'};
    // The pixels start after a 14-byte file header, a 40-byte info header and 4 bytes per palette
    // entry: 54 without a palette, 62 with two colours.
    const std::uint32_t offset = 14 + 40 + 4 * palette_entries;
    put32(v, static_cast<std::uint32_t>(offset + data_size));
    put32(v, 0);
    put32(v, offset);
    put32(v, 40);
    put32(v, static_cast<std::uint32_t>(width));
    // A positive height tells readers that the bottom row comes first, so the writers below must
    // keep that order.
    put32(v, static_cast<std::uint32_t>(height));
    put16(v, 1);
    put16(v, static_cast<unsigned>(bpp));
    put32(v, 0);
    put32(v, static_cast<std::uint32_t>(data_size));
    put32(v, 2835);
    put32(v, 2835);
    put32(v, palette_entries);
    put32(v, 0);
    return v;
}
}  // namespace

std::vector<unsigned char> bmp24(const RgbPicture &p) {
    // Rounds up to a multiple of 4: a width of 5 needs 15 bytes, so the stride is 16 with one zero
    // byte of padding.
    const std::size_t stride = (static_cast<std::size_t>(p.width) * 3 + 3) / 4 * 4;
    std::vector<unsigned char> v = bmp_head(p.width, p.height, 24, 0, stride * p.height);
    for (std::int32_t y = p.height - 1; y >= 0; --y) {
        const unsigned char *row = p.rgb.data() + static_cast<std::size_t>(y) * p.width * 3;
        for (std::int32_t x = 0; x < p.width; ++x) v.insert(v.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
        v.insert(v.end(), stride - static_cast<std::size_t>(p.width) * 3, 0);
    }
    return v;
}

std::vector<unsigned char> bmp1(const std::vector<unsigned char> &rows, std::int32_t width, std::int32_t height,
                                std::uint32_t colour0, std::uint32_t colour1) {
    const std::size_t bytes_per_row = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t stride = (bytes_per_row + 3) / 4 * 4;
    std::vector<unsigned char> v = bmp_head(width, height, 1, 2, stride * height);
    for (std::uint32_t c : {colour0, colour1}) put32(v, c & 0xFFFFFF);  // stored B, G, R, 0 from 0xRRGGBB
    for (std::int32_t y = height - 1; y >= 0; --y) {
        // Rows are copied as given, unused bits in the last byte included. A width of 10 takes 2
        // bytes per row and gets 2 more as padding.
        v.insert(v.end(), rows.begin() + y * bytes_per_row, rows.begin() + (y + 1) * bytes_per_row);
        v.insert(v.end(), stride - bytes_per_row, 0);
    }
    return v;
}

void write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<unsigned char> read_file(const std::string &path) {
    std::vector<unsigned char> v;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return v;
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
    std::fclose(f);
    return v;
}

std::string fixture(const std::string &name) {
    // Without the variable the path is relative, so the tests must then run from the directory
    // that holds tests/fixtures.
    const char *root = std::getenv("MOZE_FIXTURES");
    return std::string(root ? root : "tests/fixtures") + "/images/" + name;
}

std::string digest(const std::vector<unsigned char> &bytes) {
    // An empty input returns this starting value unchanged.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char b : bytes) {
        // The XOR has to precede the multiplication; the other order is FNV-1 and gives different
        // digests. The product wraps at 64 bits, as the hash expects.
        h ^= b;
        h *= 1099511628211ull;
    }
    // Sixteen digits and a terminator. Leading zeros are kept, so digests have one fixed length.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace moze::test
