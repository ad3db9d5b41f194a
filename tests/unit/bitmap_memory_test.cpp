// Pictures from memory: the bytes of a picture file give what the file
// gives, and decoded pixels in every layout give what the picture gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "api/models.h"
#include "mozelabel/graphics.h"
#include "support/fake_printer.h"
#include "support/picture_tools.h"

namespace {

using moze::test::FakePort;
using moze::test::printer_on;
namespace test = moze::test;

// A directory iterator gives its entries in no fixed order, so the list is sorted to keep runs
// alike. Extensions are compared as written: "a.BMP" is left out.
std::vector<std::string> fixture_pictures() {
    std::vector<std::string> out;
    for (const auto &entry : std::filesystem::directory_iterator(test::fixture(""))) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".bmp" || ext == ".png" || ext == ".jpg") out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct Sent {
    int code;
    std::string wire;
};

// Each call gets a port and a printer of its own, so two results can be compared from their first
// byte, with nothing left over from an earlier command. The wire is copied out before both are
// destroyed.
template <typename Call>
Sent send(Call call) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    const int code = call(printer.get());
    return {code, port.wire};
}

// The arguments 7, 9 and 0 are repeated in from_pixels and in the BitMapData test. They must stay
// equal there, because whole wires are compared.
Sent from_file(const std::string &path) {
    return send([&](Printer *p) { return KVAD_BitMap(p, 7, 9, 0, path.c_str()); });
}

Sent from_pixels(const test::RgbPicture &picture, int format, int padding) {
    // Every format other than the first two counts as 4 bytes a pixel, which covers both RGBA32
    // and BGRA32.
    const int size = format == MOZE_PIXELS_GRAY8 ? 1 : format == MOZE_PIXELS_RGB24 ? 3 : 4;
    const int stride = picture.width * size + padding;
    // The padding keeps the 0xA5 filler, so a reader that took it for pixels would see foreign
    // data. With width 5, RGB24 and padding 3 the stride is 18: bytes 0 to 14 are pixels, 15 to 17
    // filler.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * picture.height, 0xA5);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char *rgb = &picture.rgb[3 * (static_cast<std::size_t>(y) * picture.width + x)];
            unsigned char *at = &pixels[static_cast<std::size_t>(y) * stride + x * size];
            switch (format) {
                // One channel stands for all three, so a caller must have checked is_grey first.
                case MOZE_PIXELS_GRAY8: at[0] = rgb[0]; break;
                case MOZE_PIXELS_RGB24: std::copy(rgb, rgb + 3, at); break;
                case MOZE_PIXELS_RGBA32: at[0] = rgb[0], at[1] = rgb[1], at[2] = rgb[2], at[3] = 255; break;
                default: at[0] = rgb[2], at[1] = rgb[1], at[2] = rgb[0], at[3] = 255; break;
            }
        }
    }
    return send([&](Printer *p) {
        return KVAD_BitMapPixels(p, 7, 9, 0, picture.width, picture.height, stride, format, pixels.data());
    });
}

bool is_grey(const test::RgbPicture &picture) {
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3)
        if (picture.rgb[i] != picture.rgb[i + 1] || picture.rgb[i] != picture.rgb[i + 2]) return false;
    return true;
}

TEST(BitMapData, EachFixtureGivesWhatItsFileGives) {
    const std::vector<std::string> pictures = fixture_pictures();
    // An empty list would let the loop below pass without comparing anything.
    ASSERT_GE(pictures.size(), 20u);
    for (const std::string &path : pictures) {
        SCOPED_TRACE(path);
        const std::vector<unsigned char> bytes = test::read_file(path);
        ASSERT_FALSE(bytes.empty());
        const Sent file = from_file(path);
        const Sent memory =
            send([&](Printer *p) { return KVAD_BitMapData(p, 7, 9, 0, bytes.data(), static_cast<int>(bytes.size())); });
        // The codes are compared with each other and not with 0, so a picture that is refused
        // counts too: both ways must refuse it alike and send the same bytes.
        EXPECT_EQ(memory.code, file.code);
        EXPECT_EQ(memory.wire, file.wire);
    }
}

TEST(BitMapPixels, DecodedPixelsInEveryLayoutGiveWhatTheFileGives) {
    int colour = 0;
    for (const std::string &path : fixture_pictures()) {
        std::unique_ptr<moze::image::Picture> opened;
        // The order of the two tests matters: opened is looked into only after load_picture has
        // returned 0.
        if (moze::image::load_picture(path.c_str(), &opened) != 0 || opened->info().one_bit) continue;
        test::RgbPicture picture;
        if (test::decode_file(path, &picture) != 0) continue;  // damaged part-way
        SCOPED_TRACE(path);
        ++colour;
        const Sent file = from_file(path);
        // Without this, two refused calls with empty wires would pass as equal.
        ASSERT_EQ(file.code, 0);
        for (const int format : {MOZE_PIXELS_RGB24, MOZE_PIXELS_RGBA32, MOZE_PIXELS_BGRA32, MOZE_PIXELS_GRAY8}) {
            if (format == MOZE_PIXELS_GRAY8 && !is_grey(picture)) continue;
            for (const int padding : {0, 3}) {
                SCOPED_TRACE("format " + std::to_string(format) + ", padding " + std::to_string(padding));
                const Sent pixels = from_pixels(picture, format, padding);
                EXPECT_EQ(pixels.code, 0);
                EXPECT_EQ(pixels.wire, file.wire);
            }
        }
    }
    // Pictures are skipped silently above, so the count makes sure that enough of them were really
    // compared.
    EXPECT_GE(colour, 10);
}

TEST(BitMapPixels, AlphaIsFlattenedOverWhite) {
    // Clear, opaque, and half-covering pixels against the colours they show.
    const unsigned char rgba[] = {0, 0, 0, 0, 0, 0, 0, 255, 10, 20, 30, 128, 200, 0, 90, 64};
    // Each channel is (c x a + 255 x (255 - a)) / 255, rounded to the nearest. For 10 at alpha 128
    // that is 33665 / 255 = 132; for 90 at alpha 64 it is 54465 / 255 = 213.6, so 214, where
    // cutting off would give 213.
    const unsigned char rgb[] = {255, 255, 255, 0, 0, 0, 132, 137, 142, 241, 191, 214};
    unsigned char bgra[sizeof rgba];
    for (std::size_t i = 0; i < sizeof rgba; i += 4)
        bgra[i] = rgba[i + 2], bgra[i + 1] = rgba[i + 1], bgra[i + 2] = rgba[i], bgra[i + 3] = rgba[i + 3];
    auto row = [](const unsigned char *pixels, int stride, int format) {
        return send([&](Printer *p) { return KVAD_BitMapPixels(p, 0, 0, 0, 4, 1, stride, format, pixels); });
    };
    const Sent expected = row(rgb, 12, MOZE_PIXELS_RGB24);
    ASSERT_EQ(expected.code, 0);
    EXPECT_EQ(row(rgba, 16, MOZE_PIXELS_RGBA32).wire, expected.wire);
    EXPECT_EQ(row(bgra, 16, MOZE_PIXELS_BGRA32).wire, expected.wire);
}

TEST(BitMapPixels, RefusesPixelsItCannotReadSoundly) {
    const ModelEntry *model = moze::FindModelByName("ML-310");
    ASSERT_NE(model, nullptr);
    // The limit comes from the entry of the same model that send() opens, so the cases at wide and
    // wide + 1 follow the model table.
    const int wide = model->print_width;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(wide + 1) * 4 * 2, 0);
    // In the overflow case 0x40000001 x 4 is 0x100000004, whose low 32 bits are 4, exactly the
    // stride given. A check done in 32 bits would therefore accept it.
    struct Case {
        int width, height, stride, format;
        const unsigned char *pixels;
        int code;
    } cases[] = {
        {4, 2, 12, MOZE_PIXELS_RGB24, nullptr, MOZE_ERR_PARAMETER},
        {4, 2, 12, 4, pixels.data(), MOZE_ERR_PARAMETER},
        {4, 2, 11, MOZE_PIXELS_RGB24, pixels.data(), MOZE_ERR_PARAMETER},  // a row is 12 bytes
        {4, 2, 15, MOZE_PIXELS_RGBA32, pixels.data(), MOZE_ERR_PARAMETER},
        {4, 2, -12, MOZE_PIXELS_RGB24, pixels.data(), MOZE_ERR_PARAMETER},
        {0x40000001, 1, 4, MOZE_PIXELS_RGBA32, pixels.data(), MOZE_ERR_PARAMETER},  // width x 4 overflows an int
        {0, 2, 12, MOZE_PIXELS_RGB24, pixels.data(), MOZE_ERR_IMAGE_SIZE},
        {4, 0, 12, MOZE_PIXELS_RGB24, pixels.data(), MOZE_ERR_IMAGE_SIZE},
        {4, -1, 12, MOZE_PIXELS_RGB24, pixels.data(), MOZE_ERR_IMAGE_SIZE},
        {wide + 1, 1, wide + 1, MOZE_PIXELS_GRAY8, pixels.data(), MOZE_ERR_IMAGE_SIZE},
        {1, 65536, 1, MOZE_PIXELS_GRAY8, pixels.data(), MOZE_ERR_IMAGE_SIZE},
        {wide, 1, wide, MOZE_PIXELS_GRAY8, pixels.data(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " stride " + std::to_string(c.stride));
        const Sent sent = send(
            [&](Printer *p) { return KVAD_BitMapPixels(p, 0, 0, 0, c.width, c.height, c.stride, c.format, c.pixels); });
        EXPECT_EQ(sent.code, c.code);
        // A refusal must leave the wire empty, with no half-sent command, and a success must put
        // something on it.
        EXPECT_EQ(sent.wire.empty(), c.code != 0);
    }
    const unsigned char junk[] = "not a picture";
    // Null data or a size below 1 is a parameter error; a positive size whose bytes are no picture
    // is a load error. sizeof junk counts the closing NUL, so that case passes 14 bytes.
    struct DataCase {
        const unsigned char *data;
        int size, code;
    } data_cases[] = {
        {nullptr, 10, MOZE_ERR_PARAMETER}, {junk, 0, MOZE_ERR_PARAMETER},
        {junk, -1, MOZE_ERR_PARAMETER},    {junk, static_cast<int>(sizeof junk), MOZE_ERR_IMAGE_LOAD},
        {junk, 1, MOZE_ERR_IMAGE_LOAD},
    };
    for (const DataCase &c : data_cases) {
        SCOPED_TRACE(c.size);
        const Sent sent = send([&](Printer *p) { return KVAD_BitMapData(p, 0, 0, 0, c.data, c.size); });
        EXPECT_EQ(sent.code, c.code);
        EXPECT_TRUE(sent.wire.empty());
    }
    // The printer's own checks come first.
    EXPECT_EQ(KVAD_BitMapData(nullptr, 0, 0, 0, junk, 4), MOZE_ERR_INVALID_HANDLE);
    // A 1 x 1 grey picture with stride 1 is a valid request, so the null printer is the one fault
    // here.
    EXPECT_EQ(KVAD_BitMapPixels(nullptr, 0, 0, 0, 1, 1, 1, MOZE_PIXELS_GRAY8, junk), MOZE_ERR_INVALID_HANDLE);
}

}  // namespace
