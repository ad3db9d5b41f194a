// The fast conversion against a plain transcription of the arithmetic, and
// the cases whose answers can be worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "image/image.h"
#include "support/picture_tools.h"

namespace moze {
namespace {

using test::MemoryPicture;
using test::RgbPicture;

// Runs the production conversion on a picture held in memory. It uses EXPECT and not ASSERT
// because GoogleTest's ASSERT macros work only in functions returning void; after a failure the
// raster is still returned and compared.
std::vector<unsigned char> fast(const RgbPicture &p) {
    MemoryPicture picture(p);
    std::vector<unsigned char> raster(image::raster_bytes_per_row(p.width) * p.height, 0);
    EXPECT_EQ(image::picture_to_raster(picture, raster.data()), 0);
    return raster;
}

struct Size {
    std::int32_t width, height;
};

class RandomPictures : public ::testing::TestWithParam<Size> {};

TEST_P(RandomPictures, FastPathMatchesTranscription) {
    const Size s = GetParam();
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        // The seed mixes in the round and the width, so the four rounds of a size get different
        // pixels. It is fixed, so a failure can be repeated from the size and seed in the message.
        const RgbPicture p = test::random_picture(s.width, s.height, seed * 7919 + s.width);
        ASSERT_EQ(fast(p), test::reference_dither(p)) << s.width << "x" << s.height << " seed " << seed;
    }
}

// The widths 7, 8 and 9 lie around a byte boundary, 1 leaves no left or right neighbour, and a
// height of 1 leaves no row below. Odd and even heights both occur, which matters to code that
// takes rows in pairs, as diffuse_rows does.
INSTANTIATE_TEST_SUITE_P(Sizes, RandomPictures,
                         ::testing::Values(Size{1, 1}, Size{1, 40}, Size{40, 1}, Size{7, 5}, Size{8, 8}, Size{9, 3},
                                           Size{10, 10}, Size{63, 17}, Size{577, 3}, Size{130, 90}));

TEST(Dither, LowAndHighColoursMatchTranscription) {
    // Pictures near the threshold and near the ends, where the error
    // shares are largest and most often negative.
    for (int base : {0, 1, 126, 127, 128, 129, 130, 250, 254, 255}) {
        RgbPicture p = test::random_picture(33, 21, static_cast<std::uint32_t>(base) + 5);
        // Squeezes the random values into base - 2 to base + 2 and clamps them to a byte: around 0
        // that leaves 0 to 2, around 255 it leaves 253 to 255.
        for (auto &v : p.rgb) v = static_cast<unsigned char>(std::min(255, std::max(0, base + (v % 5) - 2)));
        ASSERT_EQ(fast(p), test::reference_dither(p)) << "around " << base;
    }
}

// Compares the row function with the same weighted sum in double arithmetic, for the 256 grey
// levels.
TEST(Luminance, EveryGreyAndPrimaryMatchesDoubleArithmetic) {
    std::vector<unsigned char> rgb;
    for (int v = 0; v < 256; ++v)
        rgb.insert(rgb.end(),
                   {static_cast<unsigned char>(v), static_cast<unsigned char>(v), static_cast<unsigned char>(v)});
    std::vector<std::int32_t> out(256);
    image::luminance_row(rgb.data(), 256, out.data());
    for (int v = 0; v < 256; ++v) {
        // The weights are added one at a time in this order, since each double addition rounds and
        // the final cast truncates. They sum to 1, yet at 255 the rounding ends just below the
        // whole number, which gives 254.
        double gray = v * 0.58661;
        gray = gray + v * 0.29891;
        gray = gray + v * 0.11448;
        EXPECT_EQ(out[v], static_cast<int>(gray) & 0xFF) << v;
    }
    EXPECT_EQ(out[255], 254);  // white is 254, not 255
    EXPECT_EQ(out[128], 128);
    EXPECT_EQ(out[129], 129);
}

// `raster` is the converter's own form: 1 is black and unused bits are 0.
struct SolidCase {
    const char *name;
    std::int32_t width, height;
    unsigned char level;
    std::vector<unsigned char> raster;
};

class SolidPictures : public ::testing::TestWithParam<SolidCase> {};

// The fast path and the reference are both held against bytes worked out by hand, so an error
// common to the two would still be found.
TEST_P(SolidPictures, Raster) {
    const SolidCase &c = GetParam();
    const RgbPicture p = test::solid_picture(c.width, c.height, c.level, c.level, c.level);
    EXPECT_EQ(fast(p), c.raster);
    EXPECT_EQ(test::reference_dither(p), c.raster);
}

// White has luminance 254 and so an error of -1, whose shares all truncate to 0; black has no
// error. Solid pictures therefore stay solid. Ten black pixels give 0xFF, 0xC0: two bits used in
// the second byte, six clear.
INSTANTIATE_TEST_SUITE_P(Cases, SolidPictures,
                         ::testing::Values(SolidCase{"white_8x1", 8, 1, 255, {0x00}},
                                           SolidCase{"black_8x1", 8, 1, 0, {0xFF}},
                                           SolidCase{"white_10x2", 10, 2, 255, {0, 0, 0, 0}},
                                           SolidCase{"black_10x2_pad_clear", 10, 2, 0, {0xFF, 0xC0, 0xFF, 0xC0}},
                                           SolidCase{"black_1x3", 1, 3, 0, {0x80, 0x80, 0x80}},
                                           SolidCase{"white_1x3", 1, 3, 255, {0, 0, 0}}),
                         [](const ::testing::TestParamInfo<SolidCase> &i) { return std::string(i.param.name); });

TEST(Dither, Grey128GoesBlackAndPassesItsShares) {
    std::vector<std::int32_t> row{128, 128, 128}, next{128, 128, 128};
    // Starts as 0xEE so that stale bits would show: the result 0xA0 is right only if the byte is
    // overwritten, not merely ORed into.
    unsigned char out = 0xEE;
    image::diffuse_row(row.data(), next.data(), 3, &out);
    // 128 -> black, error 128: 56 right, 40 below, 8 lower right, nothing
    // lower left (there is no left neighbour). The second pixel, 184, is
    // white with error -71: -31 right, -13 lower left, -22 below, -4 lower
    // right. The third, 97, is black with error 97: 18 lower left, 30 below.
    EXPECT_EQ(out, 0xA0);
    EXPECT_EQ(next[0], 128 + 40 - 13);
    EXPECT_EQ(next[1], 128 + 8 - 22 + 18);
    EXPECT_EQ(next[2], 128 - 4 + 30);
}

TEST(Dither, Grey129GoesWhiteWithErrorMinus126) {
    std::vector<std::int32_t> row{129, 0}, next{0, 0};
    unsigned char out = 0;
    image::diffuse_row(row.data(), next.data(), 2, &out);
    // -126: -55 right (0 - 55 stays black), -39 below, -7 lower right; the
    // black second pixel has error -55: -10 lower left, -17 below.
    EXPECT_EQ(out, 0x40);
    EXPECT_EQ(next[0], -39 - 10);
    EXPECT_EQ(next[1], -7 - 17);
}

TEST(Dither, OneRowDiffusesOnlyRightAndOneColumnOnlyDown) {
    std::vector<std::int32_t> row{100, 100, 100};
    unsigned char out = 0;
    // A null next row means this is the last one: errors still move right, and the downward shares
    // are dropped.
    image::diffuse_row(row.data(), nullptr, 3, &out);  // 100 -> +43 -> 143 white, -112 -> -49 -> 51 black
    EXPECT_EQ(out, 0xA0);
    std::vector<std::int32_t> col{100}, below{100};
    image::diffuse_row(col.data(), below.data(), 1, &out);
    EXPECT_EQ(out, 0x80);
    EXPECT_EQ(below[0], 100 + 31);  // only the 5/16 share: no left or right neighbour
}

TEST(Dither, ValuesFarOutOfTheUsualRangeFollowTheSameArithmetic) {
    // Two rows of the working array as they stand, diffused literally
    // (float error, double shares, truncation) and by the fast path.
    const std::vector<std::int32_t> row{2000, -3000, 40000, 129, 128, -1025, 1280, 1279, -1024, -70000, 7};
    const std::vector<std::int32_t> below{-5, 300, 100000, 0, 0, -1300, 1300, 12, 255, 0, -40000};
    const std::int32_t w = static_cast<std::int32_t>(row.size());
    // Both rows lie end to end in one array, so the pixel below index i is at i + w. The values
    // are working values with errors already added, which is why they may lie far outside 0 to
    // 255.
    std::vector<std::int32_t> a(row);
    a.insert(a.end(), below.begin(), below.end());
    for (int y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const std::int32_t old = a[i];
            // Example for the first pixel: 2000 is white with error 1745, and 1745 * 0.4375 =
            // 763.4375 adds 763 to its neighbour, turning -3000 into -2237, which is black.
            const float e = static_cast<float>(old > 128 ? old - 255 : old);
            a[i] = old > 128 ? 255 : 0;
            if (x < w - 1) a[i + 1] += static_cast<std::int32_t>(static_cast<double>(e) * 0.4375);
            // Lower left needs a left neighbour and, like the other downward shares, a row below;
            // the second row (y = 1) is the last here.
            if (y == 0 && x >= 1) a[i + w - 1] += static_cast<std::int32_t>(static_cast<double>(e) * 0.1875);
            if (y == 0) a[i + w] += static_cast<std::int32_t>(static_cast<double>(e) * 0.3125);
            if (y == 0 && x < w - 1) a[i + w + 1] += static_cast<std::int32_t>(static_cast<double>(e) * 0.0625);
        }
    // Eleven pixels need two bytes a row. The array now holds just 0 or 255, so `<= 128` picks the
    // black pixels, stored with the leftmost in the top bit.
    std::vector<unsigned char> expected(4, 0);
    for (int y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            if (a[static_cast<std::size_t>(y) * w + x] <= 128) expected[2 * y + x / 8] |= 0x80 >> (x % 8);

    // Works on copies because diffuse_row adds shares to the next row. The order of the two calls
    // matters: the second row must have received the first row's errors before it is diffused
    // itself.
    std::vector<std::int32_t> values(row), next(below);
    std::vector<unsigned char> one(4, 0);
    image::diffuse_row(values.data(), next.data(), w, one.data());
    image::diffuse_row(next.data(), nullptr, w, one.data() + 2);
    EXPECT_EQ(one, expected);

    std::vector<std::int32_t> second(below);
    std::vector<unsigned char> two(4, 0);
    // The same two rows in a single call, with null for the missing third row. It must give the
    // same bytes as the two separate calls.
    image::diffuse_rows(row.data(), second.data(), nullptr, w, two.data(), two.data() + 2);
    EXPECT_EQ(two, expected);
}

// The picture is set to fail after 4 of its 6 rows. The conversion must return that error and stop
// there, without asking for further rows.
TEST(Dither, RowFailurePartWayIsReported) {
    const RgbPicture p = test::random_picture(12, 6, 3);
    MemoryPicture picture(p, 4);
    std::vector<unsigned char> raster(2 * 6, 0);
    EXPECT_EQ(image::picture_to_raster(picture, raster.data()), os::kPictureUnreadable);
    EXPECT_EQ(picture.rows_read(), 4);
}

// `entry1_blue` is the blue value of colour table entry 1; it alone decides whether the bits are
// inverted or copied.
struct OneBitCase {
    const char *name;
    std::int32_t width, height;
    std::uint8_t entry1_blue;
    std::vector<unsigned char> rows, raster;
};

class OneBit : public ::testing::TestWithParam<OneBitCase> {};

TEST_P(OneBit, CopyPath) {
    const OneBitCase &c = GetParam();
    MemoryPicture picture(c.rows, c.width, c.height, c.entry1_blue);
    std::vector<unsigned char> raster(image::raster_bytes_per_row(c.width) * c.height, 0);
    ASSERT_EQ(image::picture_to_raster(picture, raster.data()), 0);
    EXPECT_EQ(raster, c.raster);
    EXPECT_EQ(test::reference_one_bit(c.rows, c.width, c.height, c.entry1_blue), c.raster);
}

// Only 255 inverts; 254 already copies. With ten pixels the second byte keeps its top two bits, so
// 0x7F becomes 0x40. For one pixel, inverting 0x7F gives 0x80, and 0xFF gives 0x00.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneBit,
    ::testing::Values(
        // Entry 1 white, every pixel index 0 (black): all ones where pixels are.
        OneBitCase{"white_entry1_all_index0", 10, 2, 255, {0, 0, 0, 0}, {0xFF, 0xC0, 0xFF, 0xC0}},
        // Entry 1 black: bits copied as they are, pad bits cleared.
        OneBitCase{"black_entry1_copied", 10, 2, 0, {0xA5, 0xFF, 0x3C, 0x7F}, {0xA5, 0xC0, 0x3C, 0x40}},
        OneBitCase{"only_blue_decides", 8, 1, 254, {0x5A}, {0x5A}},
        OneBitCase{"inverted_exact_width", 16, 1, 255, {0x0F, 0xF0}, {0xF0, 0x0F}},
        OneBitCase{"one_pixel_wide", 1, 2, 255, {0x7F, 0xFF}, {0x80, 0x00}}),
    [](const ::testing::TestParamInfo<OneBitCase> &i) { return std::string(i.param.name); });

}  // namespace
}  // namespace moze
