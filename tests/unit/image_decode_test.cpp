// Decoding picture files: the same pixels stored in different ways decode to
// the same colours; one-bit pictures keep their colour table; damaged files
// are refused with a code.
#include <gtest/gtest.h>

#include <random>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/image.h"
#include "support/picture_tools.h"
#include "support/temp_dir.h"

namespace moze {
namespace {

using test::fixture;
using test::RgbPicture;

// Reports a failed decode but still returns the picture, since EXPECT does not leave the function.
// Callers therefore compare sizes before they index into the pixels.
RgbPicture decoded(const std::string &name) {
    RgbPicture p;
    EXPECT_EQ(test::decode_file(fixture(name), &p), 0) << name;
    return p;
}

// Every file here holds the pixels of colour24.bmp exactly.
class SamePixels : public ::testing::TestWithParam<const char *> {};

TEST_P(SamePixels, AsColour24) {
    const RgbPicture base = decoded("colour24.bmp");
    // Pins the reference picture itself, so two decodes that went wrong in the same way, for
    // instance both empty, cannot pass as equal.
    ASSERT_EQ(base.width, 37);
    ASSERT_EQ(base.height, 23);
    const RgbPicture p = decoded(GetParam());
    EXPECT_EQ(p.width, base.width);
    EXPECT_EQ(p.height, base.height);
    // The comparison sits inside EXPECT_TRUE, so a mismatch is reported as such without printing
    // pixel data.
    EXPECT_TRUE(p.rgb == base.rgb);
}

INSTANTIATE_TEST_SUITE_P(Files, SamePixels,
                         ::testing::Values("colour24_topdown.bmp", "colour32.bmp", "colour32_fields.bmp", "colour.png",
                                           "colour_interlaced.png"));
#ifndef _WIN32
// Masks in the top bits of the pixel: our reader takes any contiguous
// masks; Wine's GDI+ refuses these.
INSTANTIATE_TEST_SUITE_P(OwnReader, SamePixels, ::testing::Values("colour32_shifted.bmp"));
#endif

// Bits stored for each channel of a 16-bit pixel, which the test uses to work out the expected
// 8-bit values.
struct Reduced {
    const char *file;
    int red_bits, green_bits, blue_bits;
};

class FewerBits : public ::testing::TestWithParam<Reduced> {};

// 16-bit pictures: each field scaled to 8 bits by repeating its bits.
TEST_P(FewerBits, ScaledFromColour24) {
    const Reduced c = GetParam();
#ifdef _WIN32
    // Wine's GDI+ fills the low bits of a 5-5-5 pixel's green from the red
    // field; Windows and our reader repeat green's own top bits.
    if (c.green_bits == 5) GTEST_SKIP() << "Wine converts 5-5-5 green differently";
#endif
    const RgbPicture base = decoded("colour24.bmp");
    const RgbPicture p = decoded(c.file);
    ASSERT_EQ(p.rgb.size(), base.rgb.size());
    // Keeps the top bits of the 8-bit value and fills the low bits with the field's own top bits.
    // For 200 with 5 bits: 200 >> 3 = 25, 25 << 3 = 200, 25 >> 2 = 6, result 206. With 6 bits: 50,
    // then 200 | 3 = 203. Full white stays 255 this way.
    auto scale = [](unsigned v, int bits) {
        const unsigned top = v >> (8 - bits);
        return (top << (8 - bits)) | (top >> (2 * bits - 8));
    };
    // Pixels are stored as red, green, blue, so i % 3 picks the channel.
    const int bits[3] = {c.red_bits, c.green_bits, c.blue_bits};
    for (std::size_t i = 0; i < base.rgb.size(); ++i)
        ASSERT_EQ(p.rgb[i], scale(base.rgb[i], bits[i % 3])) << c.file << " byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Files, FewerBits,
                         ::testing::Values(Reduced{"colour16.bmp", 5, 5, 5}, Reduced{"colour16_565.bmp", 5, 6, 5}));

// Each compressed file is compared with an uncompressed one holding the same picture, so the
// run-length decoder is checked against the plain row reader.
TEST(Decode, RunLengthFilesMatchTheirPlainTwins) {
    const char *pairs[2][2] = {{"rle8.bmp", "rle8_plain.bmp"}, {"rle4.bmp", "rle4_plain.bmp"}};
    for (const auto &pair : pairs) {
        const RgbPicture a = decoded(pair[0]), b = decoded(pair[1]);
        EXPECT_EQ(a.width, 37);
        EXPECT_TRUE(a.rgb == b.rgb) << pair[0];
    }
}

TEST(Decode, GreyFilesHaveEqualChannels) {
    for (const char *name : {"grey.png", "grey.jpg"}) {
        const RgbPicture p = decoded(name);
        // Three bytes per pixel must be there even for a grey file, and it makes the steps of 3
        // below stay inside the vector.
        ASSERT_EQ(p.width * p.height * 3, static_cast<std::int32_t>(p.rgb.size()));
        for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
            ASSERT_EQ(p.rgb[i], p.rgb[i + 1]) << name;
            ASSERT_EQ(p.rgb[i], p.rgb[i + 2]) << name;
        }
    }
}

// JPEG does not keep exact pixels, so this checks the mean difference per byte, not equality. With
// the sizes asserted equal first, the two vectors can be walked with one index.
TEST(Decode, JpegIsCloseToItsSource) {
    const RgbPicture base = decoded("colour24.bmp");
    const RgbPicture p = decoded("colour.jpg");
    ASSERT_EQ(p.rgb.size(), base.rgb.size());
    long total = 0;
    for (std::size_t i = 0; i < p.rgb.size(); ++i) total += std::abs(p.rgb[i] - base.rgb[i]);
    // Lossy, with noisy chroma; a decoder that mixed up rows or channels
    // would be off by far more.
    EXPECT_LT(total / static_cast<long>(p.rgb.size()), 40);
}

// Recomputes the alpha that each pixel of the fixture has and blends the reference colours with
// it. The expected values come from flatten_over_white itself, so its own arithmetic is pinned by
// the three fixed checks at the end.
TEST(Decode, TransparencyIsFlattenedOverWhite) {
    const RgbPicture base = decoded("colour24.bmp");
    const RgbPicture p = decoded("transparent.png");
    ASSERT_EQ(p.rgb.size(), base.rgb.size());
    for (std::int32_t y = 0; y < p.height; ++y)
        for (std::int32_t x = 0; x < p.width; ++x) {
            const std::size_t i = 3 * (static_cast<std::size_t>(y) * p.width + x);
            // A disc around column 18, row 11, with a squared radius below 80. Outside it alpha is
            // 0 and the result is white whatever the stored colour. Inside, alpha changes by
            // column: at x = 18 it is 720 % 256 = 208.
            const bool inside = (x - 18) * (x - 18) + (y - 11) * (y - 11) < 80;
            const unsigned alpha = inside ? (x * 40) % 256 : 0;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(p.rgb[i + c], os::flatten_over_white(base.rgb[i + c], alpha)) << x << "," << y;
        }
    EXPECT_EQ(os::flatten_over_white(0, 0), 255);
    EXPECT_EQ(os::flatten_over_white(0, 255), 0);
    // Black at alpha 128 lets 255 - 128 = 127 of the white through.
    EXPECT_EQ(os::flatten_over_white(0, 128), 127);
}

// `entry1_blue` counts only when `one_bit` is true; for the other files it is a filler and is not
// compared.
struct OneBitFile {
    const char *file;
    bool one_bit;
    int entry1_blue;
};

class OneBitFiles : public ::testing::TestWithParam<OneBitFile> {};

TEST_P(OneBitFiles, KindAndColourTable) {
    const OneBitFile c = GetParam();
    std::unique_ptr<image::Picture> picture;
    // Loading alone must already settle the kind and the colour table, since the conversion
    // chooses between copying bits and dithering from this information.
    ASSERT_EQ(image::load_picture(fixture(c.file).c_str(), &picture), 0);
    EXPECT_EQ(picture->info().one_bit, c.one_bit);
    if (c.one_bit) {
        EXPECT_EQ(picture->info().entry1_blue, c.entry1_blue);
    }
}

// Files with a larger colour table are not one-bit and go through the ordinary colour path.
INSTANTIATE_TEST_SUITE_P(Files, OneBitFiles,
                         ::testing::Values(OneBitFile{"mono_black_white.bmp", true, 255},
                                           OneBitFile{"mono_white_black.bmp", true, 0},
                                           OneBitFile{"mono.png", true, 255}, OneBitFile{"mono_palette.png", true, 0},
                                           OneBitFile{"palette4.bmp", false, 0}, OneBitFile{"palette.png", false, 0},
                                           OneBitFile{"colour24.bmp", false, 0}));

TEST(Decode, BothColourTableOrdersGiveTheSameBlackPixels) {
    std::vector<unsigned char> a, b, c, d;
    ASSERT_EQ(test::convert_file(fixture("mono_black_white.bmp"), &a), 0);
    ASSERT_EQ(test::convert_file(fixture("mono_white_black.bmp"), &b), 0);
    ASSERT_EQ(test::convert_file(fixture("mono.png"), &c), 0);
    ASSERT_EQ(test::convert_file(fixture("mono_palette.png"), &d), 0);
    // The two BMPs store the same bits with opposite tables, so their black
    // pixels are opposite; the PNGs hold the BMPs' pixels.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned used = (i % 5 == 4) ? 0xF8 : 0xFF;  // 37 pixels: 5 bits used in the last byte
        // XOR must be 1 in each used bit, where the two pictures are opposite, and 0 in the three
        // pad bits, which must be the same in both.
        ASSERT_EQ(a[i] ^ b[i], used) << i;
    }
    EXPECT_EQ(c, a);
    EXPECT_EQ(d, b);
}

TEST(Decode, ConversionsOnSeveralThreadsAgree) {
    // Each conversion has its own decoder; the platform decoder's start and
    // stop are shared and must stand being used from several threads.
    const char *names[] = {"colour.png", "palette8.bmp", "mono.png", "transparent.png"};
    std::vector<std::vector<unsigned char>> expected(4);
    // The expected rasters are made on the main thread before the others start; from then on they
    // are only read, so the threads can share them without a lock.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(test::convert_file(fixture(names[i]), &expected[i]), 0);
    // One counter per thread. The threads write different elements and the main thread reads them
    // after the joins, so no lock is needed, and the EXPECTs can stay on the main thread.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                // Each thread starts with a different file and goes round all four, so different
                // decoders overlap as long as the threads run roughly in step.
                const int i = (t + round) % 4;
                std::vector<unsigned char> raster;
                if (test::convert_file(fixture(names[i]), &raster) != 0 || raster != expected[i]) ++mismatches[t];
            }
        });
    for (auto &thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// Two codes because system errors keep the platform's own numbers, while the library's -21 is the
// same on both.
struct Failure {
    const char *name;
    std::string path;
    int linux_code, windows_code;
};

class Failures : public ::testing::TestWithParam<Failure> {};

TEST_P(Failures, Code) {
    const Failure &c = GetParam();
    std::vector<unsigned char> raster;
    std::unique_ptr<image::Picture> picture;
    int status = image::load_picture(c.path.c_str(), &picture);
    // Some damage shows only when the rows are read, so a successful load is followed by a full
    // conversion, which starts again from the path. If the load fails, the picture pointer must
    // still be null.
    if (status == 0) status = test::convert_file(c.path, &raster);  // damage found while converting
    else EXPECT_EQ(picture, nullptr);
#ifdef _WIN32
    EXPECT_EQ(status, c.windows_code);
#else
    EXPECT_EQ(status, c.linux_code);
#endif
}

// Opening a folder gives EISDIR (21) on Linux and access denied (5) on Windows; a missing folder
// in the path is 2 on Linux and 3 on Windows.
INSTANTIATE_TEST_SUITE_P(Files, Failures,
                         ::testing::Values(Failure{"missing_file", fixture("no_such_file.bmp"), 2, 2},
                                           Failure{"missing_folder", fixture("no_such_folder/x.bmp"), 2, 3},
                                           Failure{"folder", fixture(""), 21, 5},
                                           Failure{"not_a_picture", fixture("not_a_picture.bmp"), -21, -21},
                                           Failure{"cut_bmp", fixture("cut.bmp"), -21, -21},
                                           Failure{"cut_png", fixture("cut.png"), -21, -21},
                                           Failure{"cut_jpg", fixture("cut.jpg"), -21, -21}),
                         [](const ::testing::TestParamInfo<Failure> &i) { return std::string(i.param.name); });

#ifndef _WIN32
// Our own BMP reader: headers that cannot be right are refused, and no
// damage makes it read or write out of bounds (the sanitizers watch).
struct Mutation {
    const char *name;
    // Byte position in the file at which `bytes` replace the existing ones; the file length does
    // not change.
    std::size_t offset;
    std::vector<unsigned char> bytes;
};

class BadBmp : public ::testing::TestWithParam<Mutation> {};

TEST_P(BadBmp, Refused) {
    const Mutation &m = GetParam();
    std::vector<unsigned char> file = test::read_file(fixture("palette8.bmp"));
    // Guards the copy below, which writes at fixed positions without a check of its own. The
    // mutations end at byte 34.
    ASSERT_GT(file.size(), 100u);
    std::copy(m.bytes.begin(), m.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(m.offset));
    const test::TempDir dir;
    const std::string path = dir.path("bad.bmp");
    test::write_file(path, file);
    std::vector<unsigned char> raster;
    EXPECT_EQ(test::convert_file(path, &raster), -21);
}

// The offsets follow the BMP layout, with little-endian numbers: 10 data start, 14 header size, 18
// width, 22 height, 26 planes, 28 bits per pixel, 30 compression. So {0, 1, 0, 0} at 22 declares
// 256 rows, and {0, 0, 0, 0x40} at 18 a width of 2^30. Compression 2 needs 4-bit pixels and 3
// needs 16 or 32, which is why both are wrong for this 8-bit file.
INSTANTIATE_TEST_SUITE_P(
    Headers, BadBmp,
    ::testing::Values(Mutation{"header_size", 14, {41, 0, 0, 0}}, Mutation{"width_zero", 18, {0, 0, 0, 0}},
                      Mutation{"width_negative", 18, {0xFF, 0xFF, 0xFF, 0xFF}},
                      Mutation{"height_zero", 22, {0, 0, 0, 0}}, Mutation{"planes", 26, {2, 0}},
                      Mutation{"bits_per_pixel", 28, {7, 0}}, Mutation{"compression_unknown", 30, {9, 0, 0, 0}},
                      Mutation{"rle4_on_8_bits", 30, {2, 0, 0, 0}}, Mutation{"bitfields_on_8_bits", 30, {3, 0, 0, 0}},
                      Mutation{"data_past_end", 10, {0, 0, 1, 0}}, Mutation{"taller_than_file", 22, {0, 1, 0, 0}},
                      Mutation{"wider_than_file", 18, {0, 0, 0, 0x40}},
                      Mutation{"huge_height", 22, {0xFF, 0xFF, 0xFF, 0x7F}}),
    [](const ::testing::TestParamInfo<Mutation> &i) { return std::string(i.param.name); });

TEST(BmpReader, RleTopDownAndCutRunsAreRefused) {
    const test::TempDir dir;
    std::vector<unsigned char> file = test::read_file(fixture("rle8.bmp"));
    std::vector<unsigned char> top_down = file;
    top_down[25] = 0xFF;  // negative height: RLE cannot be top-down
    // Bytes 22 to 25 together become 0xFFFFFFE9, which is -23: the real number of rows with the
    // sign that means top-down.
    top_down[22] = static_cast<unsigned char>(-23);
    top_down[23] = top_down[24] = 0xFF;
    std::vector<unsigned char> raster;
    test::write_file(dir.path("td.bmp"), top_down);
    EXPECT_EQ(test::convert_file(dir.path("td.bmp"), &raster), -21);
    // The data cut before the end-of-picture mark.
    std::vector<unsigned char> cut(file.begin(), file.end() - 40);
    test::write_file(dir.path("cut.bmp"), cut);
    EXPECT_EQ(test::convert_file(dir.path("cut.bmp"), &raster), -21);
}

TEST(BmpReader, RandomDamageNeverCrashes) {
    // Flipped bytes and cut files of every format: each is decoded or
    // refused with -21, and nothing else happens.
    const test::TempDir dir;
    // A fixed seed, so the same 540 files (9 fixtures, 60 rounds) are made on each run, and a
    // failing round can be found again from its message.
    std::mt19937 gen(1234);
    int refused = 0, decoded_ok = 0;
    for (const char *name : {"palette8.bmp", "palette4.bmp", "rle8.bmp", "rle4.bmp", "colour16_565.bmp",
                             "colour32_fields.bmp", "mono_black_white.bmp", "colour.png", "colour.jpg"}) {
        const std::vector<unsigned char> good = test::read_file(fixture(name));
        ASSERT_FALSE(good.empty()) << name;
        for (int round = 0; round < 60; ++round) {
            std::vector<unsigned char> bad = good;
            // The rounds take turns: one cuts the file, possibly down to nothing, one changes
            // bytes among the first 140, where headers and colour tables lie, and one changes
            // bytes anywhere.
            if (round % 3 == 0) {
                bad.resize(gen() % bad.size());
            } else {
                const int flips = 1 + static_cast<int>(gen() % 4);
                for (int f = 0; f < flips; ++f) {
                    const std::size_t at =
                        round % 3 == 1 ? gen() % std::min<std::size_t>(bad.size(), 140) : gen() % bad.size();
                    // The new byte may happen to equal the old one, so a file can come through
                    // unchanged; that is allowed, since decoding is an accepted result.
                    bad[at] = static_cast<unsigned char>(gen());
                }
            }
            // The same name is used for each format and has no extension, so the format cannot be
            // told from the name.
            const std::string path = dir.path("x");
            test::write_file(path, bad);
            std::vector<unsigned char> raster;
            std::int32_t w = 0, h = 0;
            const int status = test::convert_file(path, &raster, &w, &h);
            if (status == 0) {
                ++decoded_ok;
                // The damage may have changed the declared size. The raster must fit the size the
                // conversion reports, not that of the original fixture.
                EXPECT_EQ(raster.size(), image::raster_bytes_per_row(w) * h);
            } else {
                ++refused;
                // Two codes count as a refusal here, -21 and -9; another value, such as a system
                // error, fails the test.
                EXPECT_TRUE(status == -21 || status == -9) << name << " round " << round << ": " << status;
            }
        }
    }
    // Both outcomes must have occurred, otherwise the damage was too mild or too heavy to exercise
    // the reader.
    EXPECT_GT(refused, 0);
    EXPECT_GT(decoded_ok, 0);
}
#endif

}  // namespace
}  // namespace moze
