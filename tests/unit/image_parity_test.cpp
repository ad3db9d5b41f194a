// Every picture fixture gives the raster in rasters.txt, on every platform
// and with every decoder: the Linux decoders and GDI+ must agree bit for
// bit with the table, which fixtures/images/rasters.py computes with Pillow
// and a conversion of its own (the "image_rasters" test checks the table).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "support/picture_tools.h"

namespace moze {
namespace {

struct Fixture {
    const char *name;
    // Wine's GDI+ decodes two kinds of file to other pixels than Windows
    // and our Linux decoders do: 5-5-5 BMPs (green's low bits are taken from
    // the red field) and colour JPEGs (a different decoder of a lossy
    // format). Their rasters are compared on Linux only.
    bool same_under_wine;
};

const Fixture kFiles[] = {
    {"colour24.bmp", true},
    {"colour24_topdown.bmp", true},
    {"colour32.bmp", true},
    {"colour32_fields.bmp", true},
    {"colour16.bmp", false},
    {"colour16_565.bmp", true},
    {"palette8.bmp", true},
    {"palette4.bmp", true},
    {"rle8.bmp", true},
    {"rle4.bmp", true},
    {"mono_black_white.bmp", true},
    {"mono_white_black.bmp", true},
    {"colour.png", true},
    {"colour_interlaced.png", true},
    {"grey.png", true},
    {"palette.png", true},
    {"transparent.png", true},
    {"mono.png", true},
    {"mono_palette.png", true},
    {"colour.jpg", false},
    {"grey.jpg", true},
};

#ifdef _WIN32
constexpr bool kUnderWine = true;
#else
constexpr bool kUnderWine = false;
#endif

std::map<std::string, std::string> recorded() {
    std::map<std::string, std::string> table;
    std::ifstream in(test::fixture("rasters.txt"));
    std::string name, digest;
    while (in >> name >> digest) table[name] = digest;
    return table;
}

TEST(Parity, RastersAsComputedApart) {
    const std::map<std::string, std::string> table = recorded();
    std::map<std::string, std::string> seen;
    for (const Fixture &f : kFiles) {
        if (kUnderWine && !f.same_under_wine) continue;
        const std::string name = f.name;
        std::vector<unsigned char> raster;
        std::int32_t w = 0, h = 0;
        EXPECT_EQ(test::convert_file(test::fixture(name), &raster, &w, &h), 0) << name;
        seen[name] = std::to_string(w) + "x" + std::to_string(h) + ":" + test::digest(raster);
    }
    for (const auto &[name, line] : seen) {
        const auto it = table.find(name);
        ASSERT_NE(it, table.end()) << name << " is not in rasters.txt";
        EXPECT_EQ(line, it->second) << name;
    }
}

}  // namespace
}  // namespace moze
