// One line drawn by the platform's text engine in fonts Debian ships: found
// by family or by file, shaped and put right to left, styled, bounded, and
// refused with its own code when the font is missing or has no glyph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "mozelabel/moze_constants.h"
#include "os/os_text.h"
#include "support/picture_files.h"
#include "support/system_fonts.h"
#include "support/temp_dir.h"

namespace {

using moze::os::TextLine;
using moze::test::system_font;

const std::string kDejaVu = system_font(moze::test::kDejaVuSans);
const std::string kWenQuanYi = system_font(moze::test::kWenQuanYi);
const std::string kArabic = system_font(moze::test::kNotoSansArabic);
const std::string kAdlam = system_font(moze::test::kNotoSansAdlam);

struct Drawn {
    int rc;
    TextLine line;
};

Drawn draw(const std::string &font, const std::string &text, int height = 48, int style = 0) {
    Drawn d;
    d.rc = moze::os::draw_text_line(font.c_str(), height, style, text, &d.line);
    return d;
}

long ink(const TextLine &line) {
    long sum = 0;
    for (std::uint8_t v : line.ink) sum += v;
    return sum;
}

// First and last row, and column, holding ink of at least half coverage.
struct Box {
    int top = -1, bottom = -1, left = -1, right = -1;
};

Box ink_box(const TextLine &line, int from_column = 0, int to_column = -1) {
    if (to_column < 0) to_column = line.width;
    Box box;
    for (int y = 0; y < line.height; ++y)
        for (int x = from_column; x < to_column; ++x) {
            if (line.ink[static_cast<std::size_t>(y) * line.width + x] < 128) continue;
            if (box.top < 0) box.top = y;
            box.bottom = y;
            box.left = box.left < 0 ? x : std::min(box.left, x);
            box.right = std::max(box.right, x);
        }
    return box;
}

// A line that was drawn is width x height coverage bytes, with real ink.
void expect_drawn(const Drawn &d, int height, const std::string &what) {
    ASSERT_EQ(d.rc, 0) << what;
    EXPECT_EQ(d.line.height, height) << what;
    ASSERT_GT(d.line.width, 0) << what;
    ASSERT_EQ(d.line.ink.size(), static_cast<std::size_t>(d.line.width) * height) << what;
    EXPECT_EQ(*std::max_element(d.line.ink.begin(), d.line.ink.end()), 255) << what;
}

// A copy of DejaVu Sans whose names say "Moze Tested": a font file whose
// family is installed nowhere.
std::string renamed_font(const moze::test::TempDir &dir) {
    std::vector<unsigned char> bytes = moze::test::read_file(kDejaVu);
    const std::string from = "DejaVu Sans", to = "Moze Tested";
    for (bool wide : {false, true}) {
        std::string a, b;
        for (std::size_t i = 0; i < from.size(); ++i) {
            if (wide) a.push_back('\0'), b.push_back('\0');
            a.push_back(from[i]), b.push_back(to[i]);
        }
        for (auto at = std::search(bytes.begin(), bytes.end(), a.begin(), a.end()); at != bytes.end();
             at = std::search(at, bytes.end(), a.begin(), a.end()))
            at = std::copy(b.begin(), b.end(), at);
    }
    const std::string path = dir.path("moze-tested.ttf");
    moze::test::write_file(path, bytes);
    return path;
}

TEST(TextLayout, FontsThatAreNotFound) {
    const moze::test::TempDir dir;
    moze::test::write_file(dir.path("not-a-font.ttf"), std::vector<unsigned char>(4096, 'x'));
    const std::string cases[] = {
        "No Such Family Qx",  // the system would draw it in another font
        "",
        dir.path("missing.ttf"),
        dir.root(),  // a folder
        dir.path("not-a-font.ttf"),
        moze::test::fixture("colour.png"),
    };
    for (const std::string &font : cases) {
        const Drawn d = draw(font, "Label 42", 40);
        EXPECT_EQ(d.rc, MOZE_ERR_FONT_NOT_FOUND) << font;
        EXPECT_EQ(d.line.width, 0) << font;
        EXPECT_TRUE(d.line.ink.empty()) << font;
        EXPECT_EQ(d.line.height, 40) << font;
    }
}

TEST(TextLayout, GlyphsTheFontHasOrNot) {
    struct Case {
        const std::string &font;
        const char *text;
        int rc;
    };
    const Case cases[] = {
        {kDejaVu, "你好", MOZE_ERR_NO_GLYPH},
        {kDejaVu, " 你\t好 ", MOZE_ERR_NO_GLYPH},
        {kWenQuanYi, "\xF0\x9E\xA4\x80", MOZE_ERR_NO_GLYPH},  // U+1E900, past U+FFFF
        {kArabic, "中文", MOZE_ERR_NO_GLYPH},
        // One character with a glyph is enough; the rest draw as the font's
        // box for a missing glyph, as the font designed it.
        {kDejaVu, "你a好", 0},
        {kAdlam, "\xF0\x9E\xA4\x80", 0},
        {kWenQuanYi, "中文", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(draw(c.font, c.text).rc, c.rc) << c.font << " " << c.text;
    EXPECT_EQ(draw("DejaVu Sans", "你好").rc, MOZE_ERR_NO_GLYPH);
}

// White space needs no glyph: an empty line is no dot wide, a blank one as
// wide as its spaces, with no ink.
TEST(TextLayout, EmptyAndBlankLines) {
    const Drawn empty = draw(kDejaVu, "");
    EXPECT_EQ(empty.rc, 0);
    EXPECT_EQ(empty.line.width, 0);
    EXPECT_TRUE(empty.line.ink.empty());
    const Drawn blank = draw(kWenQuanYi, "   \t\xE3\x80\x80");
    ASSERT_EQ(blank.rc, 0);
    EXPECT_GT(blank.line.width, 0);
    EXPECT_EQ(blank.line.ink.size(), static_cast<std::size_t>(blank.line.width) * 48);
    EXPECT_EQ(ink(blank.line), 0);
}

// The line height is the font's ascent and descent: capitals near the top,
// descenders near the bottom, all inside.
TEST(TextLayout, LatinFillsTheLineHeight) {
    for (int height : {16, 48, 120}) {
        const Drawn d = draw(kDejaVu, "Hxgp", height);
        expect_drawn(d, height, std::to_string(height));
        const Box box = ink_box(d.line);
        EXPECT_LE(box.top, height * 3 / 10) << height;
        EXPECT_GE(box.bottom, height * 7 / 10) << height;
        EXPECT_GT(d.line.width, height * 3 / 2) << height;
        EXPECT_LT(d.line.width, height * 4) << height;
    }
}

// A font file draws as its family does; a collection's first font is the
// one used.
TEST(TextLayout, ByFamilyAndByFileAlike) {
    struct Case {
        const char *family;
        const std::string &file;
        const char *text;
    };
    const Case cases[] = {
        {"DejaVu Sans", kDejaVu, "Printed 12:30"},
        {"dejavu sans", kDejaVu, "Printed 12:30"},
        {"WenQuanYi Micro Hei", kWenQuanYi, "标签打印 42"},
        {"Noto Sans Arabic", kArabic, "مرحبا بالعالم"},
    };
    for (const Case &c : cases) {
        const Drawn by_family = draw(c.family, c.text), by_file = draw(c.file, c.text);
        expect_drawn(by_family, 48, c.family);
        expect_drawn(by_file, 48, c.file);
        EXPECT_EQ(by_family.line.width, by_file.line.width) << c.family;
        EXPECT_TRUE(by_family.line.ink == by_file.line.ink) << c.family;
    }
}

// A font file of a family installed nowhere draws, by its path only; the
// family is not left installed once the line is drawn.
TEST(TextLayout, FontFileOfAFamilyInstalledNowhere) {
    const moze::test::TempDir dir;
    const std::string path = renamed_font(dir);
    EXPECT_EQ(draw("Moze Tested", "Label").rc, MOZE_ERR_FONT_NOT_FOUND);
    const Drawn by_file = draw(path, "Label"), original = draw(kDejaVu, "Label");
    expect_drawn(by_file, 48, path);
    EXPECT_TRUE(by_file.line.ink == original.line.ink);
    EXPECT_EQ(draw("Moze Tested", "Label").rc, MOZE_ERR_FONT_NOT_FOUND);
}

// The same font file on several threads at once: each line is drawn whole,
// and the file is not left installed after the last.
TEST(TextLayout, OneFontFileOnManyThreads) {
    const moze::test::TempDir dir;
    const std::string path = renamed_font(dir);
    const Drawn expected = draw(path, "Thread 7");
    ASSERT_EQ(expected.rc, 0);
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const Drawn d = draw(path, "Thread 7");
                if (d.rc != 0 || d.line.ink != expected.line.ink) ++wrong[t];
            }
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
    EXPECT_EQ(draw("Moze Tested", "Label").rc, MOZE_ERR_FONT_NOT_FOUND);
}

// Arabic letters take their joined forms: four behs joined are much
// narrower than four standing alone.
TEST(TextLayout, ArabicLettersJoin) {
    const Drawn one = draw(kArabic, "ب", 60), joined = draw(kArabic, "بببب", 60);
    expect_drawn(one, 60, "one beh");
    expect_drawn(joined, 60, "four behs");
    EXPECT_LT(joined.line.width * 10, one.line.width * 4 * 7) << one.line.width << " " << joined.line.width;
}

// Right to left: in "ا ب" the alef (the one letter that reaches high) is at
// the right end. A line that starts with Arabic reads right to left as a
// whole, so Latin after it stands at its left end. (Wine 8's Uniscribe puts
// digits that follow Latin in such a line at the far left, "39 مرحبا Code"
// for "مرحبا Code 39", so the Latin here has none.)
TEST(TextLayout, ArabicRunsRightToLeft) {
    const Drawn beh = draw(kArabic, "ب", 60), line = draw(kArabic, "ا ب", 60);
    expect_drawn(line, 60, "alef beh");
    const int beh_top = ink_box(beh.line).top;
    const Box left = ink_box(line.line, 0, line.line.width / 2),
              right = ink_box(line.line, line.line.width / 2, line.line.width);
    EXPECT_LT(right.top + 5, beh_top);
    EXPECT_GE(left.top, beh_top - 1);

    const Drawn latin = draw(kDejaVu, "Code", 60), mixed = draw(kDejaVu, "مرحبا Code", 60);
    expect_drawn(mixed, 60, "mixed");
    ASSERT_GT(mixed.line.width, latin.line.width);
    // Where the Latin run stands, the columns hold what it alone draws.
    int same = 0, inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < latin.line.width; ++x) {
            const bool a = latin.line.ink[y * latin.line.width + x] >= 128,
                       b = mixed.line.ink[y * mixed.line.width + x] >= 128;
            inked += a;
            same += a && b;
        }
    EXPECT_GT(same * 10, inked * 9) << same << " of " << inked;
}

TEST(TextLayout, Styles) {
    const Drawn plain = draw(kDejaVu, "lll", 60), bold = draw(kDejaVu, "lll", 60, MOZE_STYLE_BOLD),
                italic = draw(kDejaVu, "lll", 60, MOZE_STYLE_ITALIC),
                underlined = draw(kDejaVu, "lll", 60, MOZE_STYLE_UNDERLINE),
                all = draw(kDejaVu, "lll", 60, MOZE_STYLE_BOLD | MOZE_STYLE_ITALIC | MOZE_STYLE_UNDERLINE);
    for (const Drawn *d : {&plain, &bold, &italic, &underlined, &all}) expect_drawn(*d, 60, "style");
    EXPECT_GT(ink(bold.line) * 10, ink(plain.line) * 13);

    // An upright l's ink starts in the same column at its top and bottom; a
    // slanted one's top stands to the right.
    const auto first_column = [](const TextLine &line, int y) {
        for (int x = 0; x < line.width; ++x)
            if (line.ink[y * line.width + x] >= 128) return x;
        return -1;
    };
    const Box box = ink_box(plain.line), slanted = ink_box(italic.line);
    EXPECT_NEAR(first_column(plain.line, box.top + 2), first_column(plain.line, box.bottom - 2), 1);
    EXPECT_GT(first_column(italic.line, slanted.top + 2), first_column(italic.line, slanted.bottom - 2) + 4);

    // The underline: a row below the letters inked across the line's
    // advance, which no plain row is.
    const auto full_rows = [](const TextLine &line) {
        int rows = 0;
        for (int y = 0; y < line.height; ++y) {
            int inked = 0;
            for (int x = 0; x < line.width; ++x) inked += line.ink[y * line.width + x] >= 128;
            rows += inked * 10 >= line.width * 8;
        }
        return rows;
    };
    EXPECT_EQ(full_rows(plain.line), 0);
    EXPECT_GE(full_rows(underlined.line), 1);
    EXPECT_GE(full_rows(all.line), 1);
    EXPECT_GT(ink_box(underlined.line).bottom, box.bottom);
}

// A line wider than any label is refused before its coverage is made.
TEST(TextLayout, LineWiderThanAnyLabel) {
    const Drawn d = draw(kDejaVu, std::string(2000, 'W'), 200);
    EXPECT_EQ(d.rc, MOZE_ERR_IMAGE_SIZE);
    EXPECT_EQ(d.line.width, 0);
    EXPECT_TRUE(d.line.ink.empty());
    // Still within bounds: drawn whole.
    expect_drawn(draw(kDejaVu, std::string(300, 'W'), 100), 100, "300 Ws");
}

}  // namespace
