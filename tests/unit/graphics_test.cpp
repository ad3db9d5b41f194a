// BOX and BITMAP against a fake port that records the bytes sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "label/buffer.h"
#include "mozelabel/graphics.h"
#include "mozelabel/label.h"
#include "mozex/mozex.h"
#include "support/fake_printer.h"
#include "support/picture_tools.h"
#include "support/temp_dir.h"

namespace {

using moze::test::FakePort;
using moze::test::printer_on;
namespace test = moze::test;

// Built from the iterator range and not from a C string, so zero bytes in a raster survive and the
// result can be joined to a text header and compared with a recorded write.
std::string bytes_of(const std::vector<unsigned char> &v) { return std::string(v.begin(), v.end()); }

// Takes its argument by value, so the caller's raster stays as it was. The `~` works on an int
// (0x80 becomes 0xFFFFFF7F), and the cast brings it back to one byte, 0x7F. Needed because the
// converter marks black with 1 and the BITMAP data marks it with 0; pad bits flip too, from 0 to
// 1.
std::vector<unsigned char> complement(std::vector<unsigned char> v) {
    for (auto &b : v) b = static_cast<unsigned char>(~b);
    return v;
}

// Copies exactly `length` bytes of the command buffer, so text still waiting after a failed send
// can be compared, zero bytes included. Bytes beyond `length` are not seen here; the failure tests
// look at those separately.
std::string pending(const Printer *printer) {
    const CommandBuffer &b = printer->context->buffer;
    return std::string(reinterpret_cast<const char *>(b.data), static_cast<std::size_t>(b.length));
}

// Base for the tests that need picture files on disk. GoogleTest builds a new fixture object for
// each test, and with it a new `dir_`.
class Pictures : public ::testing::Test {
protected:
    // Returns the full path, so a call can stand directly inside a KVAD_BitMap argument: the
    // temporary string lives until that whole expression is done, and its c_str() with it.
    std::string write(const std::string &name, const std::vector<unsigned char> &bytes) {
        const std::string path = dir_.path(name);
        test::write_file(path, bytes);
        return path;
    }
    // Size and level are part of the file name, so two different solid pictures made in one test
    // do not overwrite each other. The three channels get the same level, which makes it a grey
    // stored as 24-bit colour.
    std::string solid(std::int32_t w, std::int32_t h, unsigned char level) {
        return write("solid_" + std::to_string(w) + "x" + std::to_string(h) + "_" + std::to_string(level) + ".bmp",
                     test::bmp24(test::solid_picture(w, h, level, level, level)));
    }
    // A small one-bit file of any size (the limit cases are tall).
    std::string mono(std::int32_t w, std::int32_t h) {
        // 0x55 is 01010101, so neighbouring pixels differ. The rows are packed to whole bytes: a
        // picture 577 wide takes 73 bytes a row, and one that is 1 wide still takes one byte.
        std::vector<unsigned char> rows(moze::image::raster_bytes_per_row(w) * h, 0x55);
        return write("mono_" + std::to_string(w) + "x" + std::to_string(h) + ".bmp",
                     test::bmp1(rows, w, h, 0x000000, 0xFFFFFF));
    }
    test::TempDir dir_;
};

// `line` is the complete expected wire content, CR LF included.
struct BoxCase {
    int x1, y1, x2, y2, thickness;
    const char *line;
};

class Box : public ::testing::TestWithParam<BoxCase> {};

TEST_P(Box, SendsItsLine) {
    const BoxCase c = GetParam();
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    // ASSERT stops here on a failed send, since the wire and buffer checks below mean something
    // only after a successful one.
    ASSERT_EQ(KVAD_Box(printer.get(), c.x1, c.y1, c.x2, c.y2, c.thickness), 0);
    EXPECT_EQ(port.wire, c.line);
    // A successful send leaves nothing waiting; a leftover would be sent again in front of the
    // next command.
    EXPECT_EQ(printer->context->buffer.length, 0);
}

// The numbers go out as given: corners in reverse order are not swapped, and negative coordinates
// and zero thickness are not refused. The smallest int is written as -2147483647 - 1 because the
// literal 2147483648 does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(Lines, Box,
                         ::testing::Values(BoxCase{10, 20, 300, 200, 3, "BOX 10,20,300,200,3\r\n"},
                                           BoxCase{300, 200, 10, 20, 0, "BOX 300,200,10,20,0\r\n"},
                                           BoxCase{-5, -1, 0, 2147483647, -2147483647 - 1,
                                                   "BOX -5,-1,0,2147483647,-2147483648\r\n"}));

// One solid picture and the command it must produce. The header carries the width in bytes, not
// pixels, followed by the number of rows. In `raster` a black pixel is a 0 bit, the opposite of
// the converter's own output.
struct SolidCase {
    const char *name;
    std::int32_t width, height;
    unsigned char level;
    int x, y, mode;
    std::string header;
    std::vector<unsigned char> raster;  // as sent
};

class BitMapSolid : public Pictures, public ::testing::WithParamInterface<SolidCase> {};

TEST_P(BitMapSolid, Bytes) {
    const SolidCase &c = GetParam();
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    ASSERT_EQ(KVAD_BitMap(printer.get(), c.x, c.y, c.mode, solid(c.width, c.height, c.level).c_str()), 0);
    // Header and raster must leave in a single write, so writes[0] can be compared with the whole
    // command.
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], c.header + bytes_of(c.raster));
    EXPECT_EQ(printer->context->buffer.length, 0);
}

// Ten black pixels take two bytes a row: 0x00 for the first eight, then 0x3F, where the top two
// bits are black pixels and the six unused bits are 1. In the same way one black pixel gives 0x7F.
// Modes 1 and 2 give the same bytes as mode 0, with a final 0 in the header. Negative positions
// are passed through.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitMapSolid,
    ::testing::Values(SolidCase{"white_8x1", 8, 1, 255, 5, 6, 0, "BITMAP 5,6,1,1,0\r\n", {0xFF}},
                      SolidCase{"black_8x1", 8, 1, 0, 5, 6, 0, "BITMAP 5,6,1,1,0\r\n", {0x00}},
                      SolidCase{"black_8x1_mode1", 8, 1, 0, 5, 6, 1, "BITMAP 5,6,1,1,0\r\n", {0x00}},
                      SolidCase{"black_8x1_mode2", 8, 1, 0, 5, 6, 2, "BITMAP 5,6,1,1,0\r\n", {0x00}},
                      SolidCase{"black_1x2", 1, 2, 0, 0, 0, 0, "BITMAP 0,0,1,2,0\r\n", {0x7F, 0x7F}},
                      SolidCase{"white_1x2", 1, 2, 255, 0, 0, 0, "BITMAP 0,0,1,2,0\r\n", {0xFF, 0xFF}},
                      SolidCase{"black_10x2", 10, 2, 0, 50, 60, 0, "BITMAP 50,60,2,2,0\r\n", {0, 0x3F, 0, 0x3F}},
                      SolidCase{"negative_place", 8, 1, 0, -3, -4, 0, "BITMAP -3,-4,1,1,0\r\n", {0x00}}),
    [](const ::testing::TestParamInfo<SolidCase> &i) { return std::string(i.param.name); });

// Runs the 24-bit path end to end, so file decoding, dithering, inversion and buffer growth must
// all agree with the slow reference conversion.
TEST_F(Pictures, DitheredPictureIsTheComplementOfTheConversion) {
    // 300 x 40: the raster (1520 bytes) does not fit the 256-byte buffer.
    const test::RgbPicture p = test::random_picture(300, 40, 99);
    const std::string path = write("random.bmp", test::bmp24(p));
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    ASSERT_EQ(KVAD_BitMap(printer.get(), 1, 2, 0, path.c_str()), 0);
    ASSERT_EQ(port.writes.size(), 1u);
    // 300 pixels round up to (300 + 7) / 8 = 38 bytes a row, hence 38,40 in the header. The
    // reference has 1 for black, so its complement is what must be on the wire.
    EXPECT_EQ(port.writes[0], "BITMAP 1,2,38,40,0\r\n" + bytes_of(complement(test::reference_dither(p))));
    // 38 * 40 = 1520 raster bytes plus the 20 bytes of this header, CR LF included. The buffer has
    // to hold both at once because they go out in one write.
    EXPECT_GE(printer->context->buffer.capacity, 38 * 40 + 20);
}

TEST_F(Pictures, OneBitFixturesAreCopied) {
    for (const char *name : {"mono_black_white.bmp", "mono_white_black.bmp", "mono.png"}) {
        std::vector<unsigned char> raster;
        // The converter is called directly first; its raster, inverted, is the expected data. This
        // test therefore checks the command built around the conversion, not the conversion
        // itself.
        ASSERT_EQ(test::convert_file(test::fixture(name), &raster), 0);
        FakePort port;
        auto printer = printer_on(port, "ML-310");
        ASSERT_EQ(KVAD_BitMap(printer.get(), 0, 0, 0, test::fixture(name).c_str()), 0) << name;
        ASSERT_EQ(port.writes.size(), 1u);
        // This header is 19 bytes long and a row is 5 bytes, so the last byte of a row stands at
        // 19 + row * 5 + 4 in the check that follows: 23 for the first row, 28 for the second.
        EXPECT_EQ(port.writes[0], "BITMAP 0,0,5,23,0\r\n" + bytes_of(complement(raster))) << name;
        // 37 pixels: the three unused bits of each row's last byte go out as 1.
        for (std::size_t row = 0; row < 23; ++row) EXPECT_EQ(port.writes[0][19 + row * 5 + 4] & 0x07, 0x07);
    }
}

// `code` is what KVAD_BitMap must return for a one-bit picture of this size: 0 when it is sent,
// -25 when it is beyond a limit.
struct LimitCase {
    const char *name;
    const char *model;
    bool drop_model;  // as for an id without a row of the table
    std::int32_t width, height;
    int code;
};

class Limits : public Pictures, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, Code) {
    const LimitCase &c = GetParam();
    FakePort port;
    auto printer = printer_on(port, c.model);
    // Cleared only after printer_on has set the printer up. Without a model record the width limit
    // becomes 576 dots: the same ML-2100 takes 1680 with its record but refuses 577 without it.
    if (c.drop_model) printer->context->model = nullptr;
    const std::string path = mono(c.width, c.height);
    EXPECT_EQ(KVAD_BitMap(printer.get(), 0, 0, 0, path.c_str()), c.code);
    // KVAD_BitMapSize gives the sizes that decide it, without sending anything.
    int width = 0, height = 0, max_width = 0, max_height = 0;
    // Counted before the size query, because an accepted picture has already added one write.
    // Equal counts afterwards show that the query itself sent nothing.
    const std::size_t writes = port.writes.size();
    // The query succeeds with 0 even for a picture that is too large; it reports sizes and limits
    // and leaves the verdict to the caller.
    EXPECT_EQ(KVAD_BitMapSize(printer.get(), path.c_str(), &width, &height, &max_width, &max_height), 0);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // Ties the two functions together: -25 exactly when the reported size exceeds a reported
    // limit. If one of them changes its limits without the other, this fails.
    EXPECT_EQ(c.code == -25, width > max_width || height > max_height) << max_width << " x " << max_height;
    EXPECT_EQ(port.writes.size(), writes);
    if (c.code == 0) {
        ASSERT_EQ(port.writes.size(), 1u);
        const std::string header =
            "BITMAP 0,0," + std::to_string((c.width + 7) / 8) + "," + std::to_string(c.height) + ",0\r\n";
        // Checks length and header but not the pixels. For 1 x 65535 that is one byte a row, so
        // 65535 raster bytes after the header.
        EXPECT_EQ(port.writes[0].size(), header.size() + static_cast<std::size_t>((c.width + 7) / 8) * c.height);
        EXPECT_EQ(port.writes[0].compare(0, header.size(), header), 0);
    } else {
        EXPECT_TRUE(port.writes.empty());
        EXPECT_EQ(printer->context->buffer.length, 0);
    }
}

// The cases come in pairs, one at the limit and one just past it, so an off-by-one in either
// direction is caught. The row limit depends on the model as well: 65535 for ML-310, 900 for
// MM-300.
INSTANTIATE_TEST_SUITE_P(Cases, Limits,
                         ::testing::Values(LimitCase{"print_width", "ML-310", false, 576, 3, 0},
                                           LimitCase{"print_width_plus_one", "ML-310", false, 577, 3, -25},
                                           LimitCase{"wide_model", "ML-2100", false, 1680, 2, 0},
                                           LimitCase{"wide_model_plus_one", "ML-2100", false, 1681, 2, -25},
                                           LimitCase{"no_record_576", "ML-2100", true, 576, 2, 0},
                                           LimitCase{"no_record_577", "ML-2100", true, 577, 2, -25},
                                           LimitCase{"rows_65535", "ML-310", false, 1, 65535, 0},
                                           LimitCase{"rows_65536", "ML-310", false, 1, 65536, -25},
                                           LimitCase{"model_5921_rows_900", "MM-300", false, 8, 900, 0},
                                           LimitCase{"model_5921_rows_901", "MM-300", false, 8, 901, -25}),
                         [](const ::testing::TestParamInfo<LimitCase> &i) { return std::string(i.param.name); });

// `code` is positive for an error of the operating system, such as a missing file, and negative
// for one of the library's own.
struct FailureCase {
    const char *name;
    std::string path;
    int code;
};

class Failures : public Pictures, public ::testing::WithParamInterface<FailureCase> {};

// A failed BITMAP leaves the buffer as it was: bytes that were waiting from
// a failed send stay, nothing is added, nothing is sent.
TEST_P(Failures, BufferAsBefore) {
    const FailureCase &c = GetParam();
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    // Makes the next write fail with -321; once this one entry is used up, writes succeed again.
    port.write_results = {-321};
    // Puts 15 known bytes into the buffer and leaves them there, so that the picture command
    // starts behind waiting data and not in an empty buffer.
    ASSERT_EQ(KVAD_Box(printer.get(), 1, 2, 3, 4, 5), -321);
    const std::size_t writes = port.writes.size();
    EXPECT_EQ(KVAD_BitMap(printer.get(), 0, 0, 0, c.path.c_str()), c.code);
    EXPECT_EQ(pending(printer.get()), "BOX 1,2,3,4,5\r\n");
    const CommandBuffer &b = printer->context->buffer;
    // Looks past `length` up to the capacity. Resetting the length alone would not be enough: a
    // header or raster bytes left behind by the failed command would show up here.
    for (std::int32_t i = b.length; i < b.capacity; ++i) ASSERT_EQ(b.data[i], 0) << i;
    EXPECT_EQ(port.writes.size(), writes);
}

#ifdef _WIN32
// Windows has separate codes for a missing file (2) and a missing folder in the path (3).
constexpr int kNotFound = 2, kFolderNotFound = 3;
#else
// On Linux both cases are ENOENT, which is 2.
constexpr int kNotFound = 2, kFolderNotFound = 2;
#endif

// A missing file passes the system's code through, while a file that exists but cannot be decoded
// gives -21.
INSTANTIATE_TEST_SUITE_P(Files, Failures,
                         ::testing::Values(FailureCase{"missing", test::fixture("nothing_here.png"), kNotFound},
                                           FailureCase{"missing_folder", test::fixture("nowhere/x.png"),
                                                       kFolderNotFound},
                                           FailureCase{"not_a_picture", test::fixture("not_a_picture.bmp"), -21},
                                           FailureCase{"cut_after_header", test::fixture("cut.png"), -21}),
                         [](const ::testing::TestParamInfo<FailureCase> &i) { return std::string(i.param.name); });

#ifndef _WIN32
// Files of a few hundred bytes whose headers declare huge pictures: refused
// from the header (-25) when beyond the limits, and within them because the
// file cannot hold the rows (-21), before any row is allocated.
std::string hostile(const char *name) { return test::fixture(std::string("../../fuzz/regressions/bitmap/") + name); }

// 576 x 65535 is exactly the largest picture an ML-310 takes, so those files pass the size check
// and must be refused for their content. The two -25 files are stopped by their declared size.
INSTANTIATE_TEST_SUITE_P(
    Hostile, Failures,
    ::testing::Values(FailureCase{"huge_progressive_jpeg", hostile("huge_progressive.jpg"), -25},
                      FailureCase{"wide_png_row", hostile("wide_rgba16_row.png"), -25},
                      FailureCase{"tall_interlaced_png", hostile("tall_interlaced_rgba16_576x65535.png"), -21},
                      FailureCase{"tall_one_bit_png", hostile("tall_grey1_576x65535.png"), -21},
                      FailureCase{"tall_baseline_jpeg", hostile("tall_baseline_576x65535.jpg"), -21},
                      FailureCase{"tall_progressive_jpeg", hostile("tall_progressive_576x65535.jpg"), -21},
                      FailureCase{"tall_rle8_end_mark_only", hostile("rle8_end_mark_only_576x65535.bmp"), -21},
                      FailureCase{"tall_rle8_deltas", hostile("rle8_deltas_576x65535.bmp"), -21}),
    [](const ::testing::TestParamInfo<FailureCase> &i) { return std::string(i.param.name); });
#endif

TEST_F(Pictures, TooWideFailsAfterRoomWasMadeFree) {
    // 577 x 1 on a 576-dot printer, behind waiting bytes: -25, buffer as before.
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    port.write_results = {-321};
    ASSERT_EQ(KVAD_Box(printer.get(), 1, 2, 3, 4, 5), -321);
    // The picture itself is readable, a 24-bit file of one row, so the refusal comes from its
    // width. The Limits cases cover the same limit with one-bit files.
    EXPECT_EQ(KVAD_BitMap(printer.get(), 0, 0, 0, solid(577, 1, 0).c_str()), -25);
    EXPECT_EQ(pending(printer.get()), "BOX 1,2,3,4,5\r\n");
}

TEST_F(Pictures, BitMapSizeRefusesWhatBitMapRefuses) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    // Width and height start at 7 so that the reset to 0 on failure is visible; with 0 as the
    // start value a function that left them alone would pass.
    int w = 7, h = 7, mw = 0, mh = 0;
    EXPECT_EQ(KVAD_BitMapSize(printer.get(), test::fixture("nothing_here.png").c_str(), &w, &h, &mw, &mh), kNotFound);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(mw, 576);  // the limits are there for the message all the same
    EXPECT_EQ(KVAD_BitMapSize(printer.get(), test::fixture("not_a_picture.bmp").c_str(), &w, &h, &mw, &mh), -21);
    // A null output pointer gives -1 and a null printer -6, in both cases with a picture that is
    // fine.
    EXPECT_EQ(KVAD_BitMapSize(printer.get(), solid(8, 1, 0).c_str(), nullptr, &h, &mw, &mh), -1);
    EXPECT_EQ(KVAD_BitMapSize(nullptr, solid(8, 1, 0).c_str(), &w, &h, &mw, &mh), -6);
}

// MR-58 does not take BITMAP at all (-3), yet a missing file or a picture that is too wide is
// reported first. The three calls remove one problem at a time, so moving the model check forward
// would change the first two codes.
TEST_F(Pictures, ModelCheckComesAfterThePicture) {
    FakePort port;
    auto receipt = printer_on(port, "MR-58");
    EXPECT_EQ(KVAD_BitMap(receipt.get(), 0, 0, 0, test::fixture("nothing_here.png").c_str()), kNotFound);
    EXPECT_EQ(KVAD_BitMap(receipt.get(), 0, 0, 0, solid(385, 1, 0).c_str()), -25);  // 384-dot model
    EXPECT_EQ(KVAD_BitMap(receipt.get(), 0, 0, 0, solid(8, 1, 0).c_str()), -3);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(receipt->context->buffer.length, 0);
    const CommandBuffer &b = receipt->context->buffer;
    // The whole capacity must be zero, not just the used part: nothing of the three refused
    // commands may remain in memory.
    for (std::int32_t i = 0; i < b.capacity; ++i) ASSERT_EQ(b.data[i], 0) << i;
}

// Fixes the order of the checks: printer pointer, then open port, then picture. The missing file
// and the null path both give -309 while the port is closed, so the path has not been judged by
// then.
TEST_F(Pictures, FrameChecksComeFirst) {
    FakePort port;
    EXPECT_EQ(KVAD_BitMap(nullptr, 0, 0, 0, solid(8, 1, 0).c_str()), -6);
    auto printer = printer_on(port, "ML-310");
    printer->port_open = false;
    EXPECT_EQ(KVAD_BitMap(printer.get(), 0, 0, 0, test::fixture("nothing_here.png").c_str()), -309);
    EXPECT_EQ(KVAD_BitMap(printer.get(), 0, 0, 0, nullptr), -309);
    printer->port_open = true;
    // With the port open again, a null path is reported like an unreadable picture, with -21.
    EXPECT_EQ(KVAD_BitMap(printer.get(), 0, 0, 0, nullptr), -21);
}

TEST_F(Pictures, FailedSendKeepsHeaderAndRasterForTheNextCommand) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    port.write_results = {-321};
    EXPECT_EQ(KVAD_BitMap(printer.get(), 0, 0, 0, solid(8, 1, 0).c_str()), -321);
    ASSERT_EQ(KVAD_Box(printer.get(), 1, 2, 3, 4, 5), 0);
    // Both commands arrive in one write, the waiting BITMAP first. Its raster is a single zero
    // byte (eight black pixels), added as a char because a C string would end at it.
    EXPECT_EQ(port.writes.back(), std::string("BITMAP 0,0,1,1,0\r\n") + '\0' + "BOX 1,2,3,4,5\r\n");
}

}  // namespace
