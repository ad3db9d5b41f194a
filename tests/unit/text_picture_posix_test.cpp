// Text pictures drawn by the Linux text engine: fonts, glyphs and widths it
// refuses (nothing is sent then), and the picture's own rules: one bit by threshold whatever the dither, lines
// stacked at the height's pitch, rotations that are exact turns, bold and
// underline that add ink, fonts found by family or by file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "mozelabel/graphics.h"
#include "mozelabel/moze_constants.h"
#include "support/fake_printer.h"

namespace {

using moze::test::FakePort;
using moze::test::printer_on;

constexpr const char kLatinFamily[] = "DejaVu Sans";
constexpr const char kLatinFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char kChineseFamily[] = "WenQuanYi Micro Hei";
constexpr const char kChineseCollection[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const char kChinese[] = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文

// A BITMAP as it went out: its header's numbers and its dots (true = black).
struct Picture {
    int x = -1, y = -1, width = 0, height = 0;
    std::vector<std::vector<bool>> dots;

    long black() const {
        long n = 0;
        for (const auto &row : dots)
            for (bool b : row) n += b;
        return n;
    }
    bool operator==(const Picture &o) const { return width == o.width && height == o.height && dots == o.dots; }
    bool operator!=(const Picture &o) const { return !(*this == o); }
};

struct Sent {
    int code;
    std::string wire;
};

struct TextCall {
    const char *font = kLatinFamily;
    int height = 40;
    int rotation = 0;
    int style = 0;
    std::string text = "Label";
    const char *model = "ML-310";
    int dither = MOZE_DITHER_DIFFUSION;
};

Sent send(const TextCall &c) {
    FakePort port;
    auto printer = printer_on(port, c.model);
    EXPECT_EQ(KVAD_SetDither(printer.get(), c.dither), 0);
    const int code = KVAD_TextPicture(printer.get(), 20, 30, c.font, c.height, c.rotation, c.style, c.text.c_str());
    return {code, port.wire};
}

// The raster's width is whole bytes: the picture is as wide as its ink
// reaches, rounded up; bits past the width are sent as white.
Picture parse(const std::string &wire) {
    Picture p;
    int row_bytes = 0, consumed = 0;
    if (std::sscanf(wire.c_str(), "BITMAP %d,%d,%d,%d,0\r\n%n", &p.x, &p.y, &row_bytes, &p.height, &consumed) != 4 ||
        consumed == 0) {
        ADD_FAILURE() << "not a BITMAP: " << wire.substr(0, 40);
        return p;
    }
    p.width = row_bytes * 8;
    EXPECT_EQ(wire.size(), static_cast<std::size_t>(consumed) + static_cast<std::size_t>(row_bytes) * p.height);
    for (int r = 0; r < p.height; ++r) {
        std::vector<bool> row(static_cast<std::size_t>(p.width));
        for (int c = 0; c < p.width; ++c) {
            const std::size_t at = static_cast<std::size_t>(consumed) + static_cast<std::size_t>(r) * row_bytes + c / 8;
            row[static_cast<std::size_t>(c)] =
                at < wire.size() && !(static_cast<unsigned char>(wire[at]) & (0x80 >> (c % 8)));
        }
        p.dots.push_back(std::move(row));
    }
    return p;
}

Picture drawn(const TextCall &c) {
    const Sent sent = send(c);
    EXPECT_EQ(sent.code, 0) << c.text;
    return parse(sent.wire);
}

// The dots turned clockwise by a quarter, trimmed to the ink's box so that
// the byte padding of either picture does not matter.
Picture turned(const Picture &p) {
    Picture out;
    out.width = p.height;
    out.height = p.width;
    out.dots.assign(static_cast<std::size_t>(out.height), std::vector<bool>(static_cast<std::size_t>(out.width)));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) out.dots[x][p.height - 1 - y] = p.dots[y][x];
    return out;
}

Picture trimmed(const Picture &p) {
    int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.dots[y][x]) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    Picture out;
    if (x1 < 0) return out;
    out.width = x1 - x0 + 1;
    out.height = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y) out.dots.emplace_back(p.dots[y].begin() + x0, p.dots[y].begin() + x1 + 1);
    return out;
}

TEST(TextPicture, MissingFontsGlyphsAndRoomSendNothing) {
    const struct Case {
        const char *why;
        TextCall call;
        int code;
    } cases[] = {
        {"no such family", {"No Such Family Anywhere"}, MOZE_ERR_FONT_NOT_FOUND},
        {"a generic alias only", {"sans-serif"}, MOZE_ERR_FONT_NOT_FOUND},
        {"empty font name", {""}, MOZE_ERR_FONT_NOT_FOUND},
        {"missing file", {"/nonexistent/folder/Font.ttf"}, MOZE_ERR_FONT_NOT_FOUND},
        {"a file that is no font", {"/etc/hostname"}, MOZE_ERR_FONT_NOT_FOUND},
        {"Chinese in a Latin font", {kLatinFamily, 40, 0, 0, kChinese}, MOZE_ERR_NO_GLYPH},
        {"Chinese in a Latin font file", {kLatinFile, 40, 0, 0, kChinese}, MOZE_ERR_NO_GLYPH},
        {"empty text", {kLatinFamily, 40, 0, 0, ""}, MOZE_ERR_NO_GLYPH},
        {"white space only", {kLatinFamily, 40, 0, 0, "  \n \t "}, MOZE_ERR_NO_GLYPH},
        {"wider than the model", {kLatinFamily, 200, 0, 0, "Far too wide for this label"}, MOZE_ERR_IMAGE_SIZE},
        {"turned: longer than its rows",
         {kLatinFamily, 200, 1, 0, std::string(400, 'W'), "MM-300"},
         MOZE_ERR_IMAGE_SIZE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Sent sent = send(c.call);
        EXPECT_EQ(sent.code, c.code);
        EXPECT_TRUE(sent.wire.empty());
    }
}

TEST(TextPicture, OneBitByThresholdWhateverTheDither) {
    TextCall c;
    c.text = "Threshold 0123";
    const Sent diffused = send(c);
    c.dither = MOZE_DITHER_THRESHOLD;
    const Sent thresholded = send(c);
    ASSERT_EQ(diffused.code, 0);
    EXPECT_EQ(diffused.wire, thresholded.wire);
    const Picture p = parse(diffused.wire);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 30);
    EXPECT_EQ(p.height, 40);
    // Anti-aliased edges become black or white, never a diffusion's
    // scattered dots: each black dot has a black neighbour.
    long lonely = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (!p.dots[y][x]) continue;
            bool neighbour = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < p.width && ny < p.height && p.dots[ny][nx])
                        neighbour = true;
                }
            lonely += !neighbour;
        }
    EXPECT_EQ(lonely, 0);
}

TEST(TextPicture, LinesStackAtTheHeightsPitch) {
    TextCall one, lf, crlf;
    one.text = "Top";
    lf.text = "Top\nBottom";
    crlf.text = "Top\r\nBottom";
    const Picture single = drawn(one), two = drawn(lf);
    EXPECT_EQ(two.height, 80);
    EXPECT_EQ(two, drawn(crlf));
    // The first line is drawn as it is alone; the second is below it.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < single.width; ++x) ASSERT_EQ(two.dots[y][x], single.dots[y][x]) << x << "," << y;
    long below = 0;
    for (int y = 40; y < 80; ++y)
        for (bool b : two.dots[y]) below += b;
    EXPECT_GT(below, 100);
    // An empty line keeps its place.
    TextCall gap;
    gap.text = "Top\n\nBottom";
    EXPECT_EQ(drawn(gap).height, 120);
}

TEST(TextPicture, RotationsAreClockwiseTurnsOfTheUpright) {
    TextCall c;
    c.text = "Rg\nTurn";
    const Picture upright = trimmed(drawn(c));
    Picture expected = upright;
    for (int rotation = 1; rotation <= 3; ++rotation) {
        SCOPED_TRACE(rotation);
        expected = turned(expected);
        c.rotation = rotation;
        EXPECT_EQ(trimmed(drawn(c)), expected);
    }
    // Any other rotation is upright, as for KVAD_Text.
    for (int rotation : {4, -1, 90}) {
        c.rotation = rotation;
        EXPECT_EQ(trimmed(drawn(c)), upright) << rotation;
    }
}

TEST(TextPicture, BoldItalicAndUnderlineChangeTheInk) {
    for (const char *font : {kLatinFamily, kLatinFile}) {
        SCOPED_TRACE(font);
        TextCall c;
        c.font = font;
        c.height = 60;
        c.text = "Bold Hill";
        const Picture plain = drawn(c);
        c.style = MOZE_STYLE_BOLD;
        const Picture bold = drawn(c);
        EXPECT_GT(bold.black(), plain.black() * 5 / 4);

        c.style = MOZE_STYLE_ITALIC;
        const Picture italic = drawn(c);
        EXPECT_NE(trimmed(italic), trimmed(plain));

        // One row black from the first letter to the last, below the baseline.
        c.style = MOZE_STYLE_UNDERLINE;
        const Picture underlined = drawn(c);
        ASSERT_EQ(underlined.height, plain.height);
        const Picture ink = trimmed(plain);
        int full_rows = 0;
        for (int y = 0; y < underlined.height; ++y) {
            int run = 0;
            for (int x = 0; x < underlined.width; ++x) run += underlined.dots[y][x];
            bool plain_row_empty = true;
            for (bool b : plain.dots[y]) plain_row_empty = plain_row_empty && !b;
            if (run >= ink.width * 9 / 10 && plain_row_empty) ++full_rows;
        }
        EXPECT_GE(full_rows, 1);
    }
}

TEST(TextPicture, AFamilyAndItsFileDrawAlike) {
    for (const auto &[family, file] : {std::pair{kLatinFamily, kLatinFile}, {kChineseFamily, kChineseCollection}}) {
        SCOPED_TRACE(family);
        TextCall by_family, by_file;
        by_family.font = family;
        by_file.font = file;
        by_family.text = by_file.text = std::string("Ab ") + kChinese;
        if (family == kLatinFamily) by_family.text = by_file.text = "Ab 12";
        EXPECT_EQ(drawn(by_family), drawn(by_file));
    }
    // Family names are compared as fontconfig compares them.
    TextCall exact, loose;
    loose.font = "dejavusans";
    EXPECT_EQ(drawn(exact), drawn(loose));
}

}  // namespace
