// Picture files for tests, without the library's internals, so that tests
// of the shared library can use them too: pixels in memory, BMP writers,
// whole files read and written, the fixtures, a digest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moze::test {

// R, G, B triplets, top row first.
struct RgbPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<unsigned char> rgb;
};

// An uncompressed bottom-up 24-bit BMP of the picture.
std::vector<unsigned char> bmp24(const RgbPicture &picture);
// A 1-bit BMP of the rows (bytes_per_row bytes each) with the two colours.
std::vector<unsigned char> bmp1(const std::vector<unsigned char> &rows, std::int32_t width, std::int32_t height,
                                std::uint32_t colour0_rgb, std::uint32_t colour1_rgb);
void write_file(const std::string &path, const std::vector<unsigned char> &bytes);
std::vector<unsigned char> read_file(const std::string &path);

std::string fixture(const std::string &name);

// FNV-1a, 64 bits, in hex.
std::string digest(const std::vector<unsigned char> &bytes);

}  // namespace moze::test
