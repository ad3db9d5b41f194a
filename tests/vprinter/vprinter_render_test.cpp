// What the virtual printer draws: text and boxes where the coordinates say,
// barcodes that an independent reader (zbarimg) decodes to what was sent,
// and exactly what libzint was given for the codes zbarimg cannot read.
#include <zint.h>

#include <algorithm>

#include "vprinter/fonts.h"
#include "vprinter_util.h"

using moze::test::inside;
using moze::test::send_bytes;
using moze::test::str;
using moze::test::TempDir;
using moze_vp::Canvas;
using moze_vp::Placement;
using moze_vp::Rect;
using moze_vp::SymbolRecord;
using moze_vp::VirtualPrinter;

namespace {

// Draws `lines` on a fresh 800 x 800 dot label and returns the image.
Canvas draw(const std::string &lines, int dpi = 203) {
    // The printer's options point into `dir`, which is declared first and so removed last, after
    // the printer is gone. The Canvas comes back by value, so callers may keep it once both have
    // been destroyed.
    TempDir dir;
    moze_vp::Options o = moze::test::options_in(dir.root());
    o.dpi = dpi;
    VirtualPrinter p(o);
    // `lines` must carry its own CR LF after each command. No PRINT is sent, so the image shows
    // the label as drawn since CLS, and tests that need an output file build their own printer
    // instead of calling this.
    send_bytes(p, "SIZE 800 dot,800 dot\r\nCLS\r\n" + lines);
    return p.image();
}

// `font` serves both as the quoted font name in the command and as the index into kBuiltinCells,
// so it has to stay within 0 to 9.
struct TextCase {
    int font;
    int degrees;
    int x_mul, y_mul;
};

// The expected area comes from the cell table and Placement, not from a stored picture. Font 3 is
// 16 x 24, so "HHH" fills 48 x 24 dots; at 90 degrees that becomes x 376 to 400 and y 400 to 448,
// left of and below the anchor.
TEST(VprinterText, BuiltInFontsFillTheirCellsAtTheAnchor) {
    std::vector<TextCase> cases;
    for (int font = 0; font <= 9; ++font)
        for (int degrees : {0, 90, 180, 270}) cases.push_back({font, degrees, 1, 1});
    // Unequal multipliers show up a swap of the two axes, which the 1,1 cases cannot. The turned
    // cases also check that scaling happens in the text's own frame, before the rotation.
    cases.push_back({3, 0, 2, 3});
    cases.push_back({2, 90, 3, 2});
    cases.push_back({1, 270, 4, 1});
    for (const TextCase &c : cases) {
        SCOPED_TRACE("font " + std::to_string(c.font) + " at " + std::to_string(c.degrees) + " x" +
                     std::to_string(c.x_mul) + "," + std::to_string(c.y_mul));
        // The table's sizes are used as dots without scaling, which holds because draw() defaults
        // to 203 dpi.
        const int64_t cw = moze_vp::kBuiltinCells[c.font].width * c.x_mul;
        const int64_t ch = moze_vp::kBuiltinCells[c.font].height * c.y_mul;
        const Canvas img = draw("TEXT 400,400,\"" + std::to_string(c.font) + "\"," + std::to_string(c.degrees) + "," +
                                std::to_string(c.x_mul) + "," + std::to_string(c.y_mul) + ",\"HHH\"\r\n");
        // Three cells side by side in the text's own frame, turned about the anchor.
        const Rect cells = Placement{400, 400, c.degrees}.map(Rect{0, 0, 3 * cw, ch});
        // Rectangles here are half open: x1 and y1 lie one past the last black dot, so a plain
        // difference gives the size.
        const Rect ink = img.ink(img.bounds());
        ASSERT_FALSE(ink.empty());
        EXPECT_TRUE(inside(ink, cells)) << str(ink) << " not in " << str(cells);
        // Lying inside the cells is not enough, since a single speck would pass. The ink must also
        // span half of each side: for font 3 upright, at least 24 of 48 dots across and 12 of 24
        // down.
        EXPECT_GE(ink.x1 - ink.x0, (cells.x1 - cells.x0) / 2) << str(ink) << " " << str(cells);
        EXPECT_GE(ink.y1 - ink.y0, (cells.y1 - cells.y0) / 2) << str(ink) << " " << str(cells);
    }
}

TEST(VprinterText, CellsGrowWithTheFontNameAndTheResolution) {
    // Starts at 1 because each font is compared with the one before it. Both sides must grow
    // strictly, so two fonts of equal width or height fail.
    for (int font = 1; font <= 9; ++font) {
        EXPECT_GT(moze_vp::kBuiltinCells[font].width, moze_vp::kBuiltinCells[font - 1].width);
        EXPECT_GT(moze_vp::kBuiltinCells[font].height, moze_vp::kBuiltinCells[font - 1].height);
    }
    const Rect at203 = [] {
        Canvas c = draw("TEXT 0,0,\"5\",0,1,1,\"HHHH\"\r\n", 203);
        return c.ink(c.bounds());
    }();
    const Rect at300 = [] {
        Canvas c = draw("TEXT 0,0,\"5\",0,1,1,\"HHHH\"\r\n", 300);
        return c.ink(c.bounds());
    }();
    // With the text anchored at x 0, the right edge of the ink stands for the text width. The
    // expected ratio is 300 / 203, about 1.48; the limits leave room for rounding to whole dots.
    const double ratio = double(at300.x1) / double(at203.x1);
    EXPECT_GT(ratio, 1.35);
    EXPECT_LT(ratio, 1.6);
}

// For ROMAN.TTF the two numbers after the rotation are sizes in points, not cell multipliers. The
// checks use proportions of the em, so they don't depend on exact glyph outlines.
TEST(VprinterText, RomanIsScalableInPoints) {
    struct Case {
        int points;
        int degrees;
    } cases[] = {{12, 0}, {24, 0}, {48, 0}, {24, 90}, {24, 180}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + "pt at " + std::to_string(c.degrees));
        const Canvas img = draw("TEXT 400,400,\"ROMAN.TTF\"," + std::to_string(c.degrees) + "," +
                                std::to_string(c.points) + "," + std::to_string(c.points) + ",\"HIH\"\r\n");
        const Rect ink = img.ink(img.bounds());
        ASSERT_FALSE(ink.empty());
        // A point is 1/72 inch, so 24 points at 203 dpi give an em of about 67.7 dots, and the
        // capitals must then be between 40.6 and 57.5 dots tall.
        const double em = c.points * 203.0 / 72.0;
        // Capital letters stand between 0.6 and 0.8 em high; three of them are wider than one em.
        const bool across = c.degrees == 0 || c.degrees == 180;
        // Text turned by 90 degrees runs down the label, so letter height is measured along x and
        // line length along y.
        const int64_t tall = across ? ink.y1 - ink.y0 : ink.x1 - ink.x0;
        const int64_t wide = across ? ink.x1 - ink.x0 : ink.y1 - ink.y0;
        EXPECT_GT(tall, 0.6 * em);
        EXPECT_LT(tall, 0.85 * em);
        EXPECT_GT(wide, 1.0 * em);
        EXPECT_LT(wide, 3.0 * em);
        // The reach is built in the text's own frame and then turned, like the cells of the
        // built-in fonts. The -2 lets a glyph stick out two dots before the anchor.
        const Rect reach = Placement{400, 400, c.degrees}.map(Rect{-2, 0, int64_t(4 * em), int64_t(1.3 * em)});
        EXPECT_TRUE(inside(ink, reach)) << str(ink) << " not in " << str(reach);
    }
}

// The black runs along one row or column of the ink box, crossing it at its middle.
int runs_across(const Canvas &img, const Rect &ink, bool along_row) {
    int runs = 0;
    // Starting from white makes a run that touches the edge of the ink box count as one. A row
    // crossing a hollow square goes black, white, black and gives 2.
    bool was_black = false;
    const int64_t mid = along_row ? (ink.y0 + ink.y1) / 2 : (ink.x0 + ink.x1) / 2;
    // The end is exclusive, in step with the half-open ink box.
    const int64_t from = along_row ? ink.x0 : ink.y0, to = along_row ? ink.x1 : ink.y1;
    for (int64_t i = from; i < to; ++i) {
        const bool black = along_row ? img.black(i, mid) : img.black(mid, i);
        if (black && !was_black) ++runs;
        was_black = black;
    }
    return runs;
}

// U+53E3 is a hollow square, which makes its shape easy to measure: equal sides, and two strokes
// met on either middle line. A glyph stretched to fill its cells, a solid block or a lost stroke
// fails at least one of the checks.
TEST(VprinterText, WideCharactersKeepTheirOwnShapeInTheCellFonts) {
    for (int font = 0; font <= 9; ++font) {
        for (int x_mul : {1, 2}) {
            SCOPED_TRACE("font " + std::to_string(font) + " x" + std::to_string(x_mul));
            const int64_t cw = moze_vp::kBuiltinCells[font].width * x_mul;
            const int64_t ch = moze_vp::kBuiltinCells[font].height;
            // CODEPAGE has to come before TEXT, so that the three bytes are taken as one UTF-8
            // character and not as three single-byte ones.
            const Canvas img = draw("CODEPAGE UTF-8\r\nTEXT 100,100,\"" + std::to_string(font) + "\",0," +
                                    std::to_string(x_mul) + ",1,\"\xE5\x8F\xA3\"\r\n");  // U+53E3
            const Rect ink = img.ink(img.bounds());
            // Must hold before the aspect is computed, since an empty ink box would have no height
            // to divide by.
            ASSERT_FALSE(ink.empty());
            // Square, inside its two cells, and about centred in them.
            const double aspect = double(ink.x1 - ink.x0) / double(ink.y1 - ink.y0);
            // With x_mul 2 and y_mul 1, a glyph simply widened with its cell would come out near
            // 2.0. The limits demand that it stays square while the two cells around it get wider.
            EXPECT_GE(aspect, 0.8) << str(ink);
            EXPECT_LE(aspect, 1.2) << str(ink);
            EXPECT_TRUE(inside(ink, Rect{100, 100, 100 + 2 * cw, 100 + ch})) << str(ink);
            // Compares the white left and right of the glyph within its two cells. The allowance
            // grows with the cell: 2 + 16 / 8 = 4 dots for font 3 at x1, and 6 dots at x2.
            const int64_t left = ink.x0 - 100, right = 100 + 2 * cw - ink.x1;
            EXPECT_LE(std::abs(left - right), 2 + cw / 8) << str(ink);
            // Four strokes: two met across the middle row, two down the middle column.
            EXPECT_EQ(runs_across(img, ink, true), 2) << str(ink);
            EXPECT_EQ(runs_across(img, ink, false), 2) << str(ink);
        }
    }
}

TEST(VprinterText, TesseractReadsChineseInTheCellFonts) {
    // A missing tesseract or language pack fails the test instead of skipping it, so the check
    // cannot silently drop out of a run.
    ASSERT_TRUE(moze::test::have_tesseract_chinese()) << "tesseract with chi_sim (tesseract-ocr-chi-sim) is needed";
    const std::vector<std::string> wanted = {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE6\xA0\x87",
                                             "\xE7\xAD\xBE", "\xE6\x89\x93", "\xE5\x8D\xB0"};
    std::string text;
    for (const std::string &c : wanted) text += c;
    struct Case {
        const char *size;
        int multiplier;
        // How many of the six characters must be recognised. The smaller print may lose one to the
        // reader; the larger must be read in full.
        size_t at_least;
    } cases[] = {{"100 mm,20 mm", 2, 5}, {"160 mm,30 mm", 3, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.size) + " at " + std::to_string(c.multiplier));
        TempDir dir;
        VirtualPrinter p(moze::test::options_in(dir.root()));
        const std::string m = std::to_string(c.multiplier);
        // PRINT is needed here because tesseract reads the output file, not the canvas in memory.
        send_bytes(p, std::string("SIZE ") + c.size + "\r\nCODEPAGE UTF-8\r\nCLS\r\nTEXT 8,16,\"5\",0," + m + "," + m +
                          ",\"" + text + "\"\r\nPRINT 1\r\n");
        ASSERT_EQ(p.files().size(), 1u);
        const std::string read = moze::test::tesseract_read_chinese_line(p.files()[0]);
        size_t found = 0;
        // Adds 0 or 1 for each wanted character. Order and extra characters in the reading don't
        // matter, so noise from the reader cannot lower the score.
        for (const std::string &ch : wanted) found += read.find(ch) != std::string::npos;
        EXPECT_GE(found, c.at_least) << "tesseract read '" << read << "'";
    }
}

TEST(VprinterText, UnknownFontsAndBadMultipliersAreIgnored) {
    // One fault in each line: a font name that is not known, a number below the built-in fonts, a
    // rotation that is no quarter turn, multipliers of 0 and 11, and a font name without quotes.
    // The rest of each line is valid, so a blank label can be put down to that fault.
    for (const char *line : {"TEXT 10,10,\"TSS24.BF2\",0,1,1,\"A\"\r\n", "TEXT 10,10,\"-1\",0,1,1,\"A\"\r\n",
                             "TEXT 10,10,\"3\",45,1,1,\"A\"\r\n", "TEXT 10,10,\"3\",0,0,1,\"A\"\r\n",
                             "TEXT 10,10,\"3\",0,11,1,\"A\"\r\n", "TEXT 10,10,3,0,1,1,\"A\"\r\n"}) {
        SCOPED_TRACE(line);
        const Canvas img = draw(line);
        EXPECT_EQ(img.count_black(img.bounds()), 0u);
    }
}

// Checks each dot against a rule rather than a bounding box: black when inside the outer rectangle
// but not inside the one shrunk by the thickness. The scan goes to 450 while the boxes end at 400
// or before, so stray ink just outside them is caught as well.
TEST(VprinterBox, OutlineInsideItsCorners) {
    struct Case {
        const char *line;
        // The corners after sorting, with the right and bottom edges exclusive: BOX 10,20,300,200
        // has its last black column at 299 and its last row at 199.
        Rect outer;
        // The thickness expected on the label, which may be less than the one sent. For the 10 x
        // 10 box it is 10, which leaves no inner rectangle, so all its dots must be black. For the
        // box from -10 to 30 only the right and bottom sides show, at 26 to 29.
        int64_t thickness;
    } cases[] = {
        {"BOX 10,20,300,200,3\r\n", {10, 20, 300, 200}, 3},
        {"BOX 300,200,10,20,3\r\n", {10, 20, 300, 200}, 3},  // reversed corners
        {"BOX 100,100,120,400,1\r\n", {100, 100, 120, 400}, 1},
        {"BOX 50,50,60,60,20\r\n", {50, 50, 60, 60}, 10},    // thicker than half: filled
        {"BOX -10,-10,30,30,4\r\n", {-10, -10, 30, 30}, 4},  // clipped at the edge
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const Canvas img = draw(c.line);
        for (int64_t y = 0; y < 450; ++y) {
            for (int64_t x = 0; x < 450; ++x) {
                const bool in_outer = x >= c.outer.x0 && x < c.outer.x1 && y >= c.outer.y0 && y < c.outer.y1;
                const bool in_inner = x >= c.outer.x0 + c.thickness && x < c.outer.x1 - c.thickness &&
                                      y >= c.outer.y0 + c.thickness && y < c.outer.y1 - c.thickness;
                // ASSERT stops at the first wrong dot; EXPECT could report up to 202,500 of them
                // for one box.
                ASSERT_EQ(img.black(x, y), in_outer && !in_inner) << x << "," << y;
            }
        }
    }
}

TEST(VprinterBlock, WrapsAlignsAndSpacesInsideItsBox) {
    // Font "3" is 16 x 24 dots: a 160-dot block holds 10 characters a line.
    struct Case {
        int align;
        // "HHHH HHHH" is 9 cells or 144 dots, leaving 16 of the 160 free. Alignments 0 and 1 start
        // at 100, 2 puts half the rest in front (108) and 3 all of it (116).
        int64_t first_left;  // where the ink of the first line may start
    } cases[] = {{0, 100}, {1, 100}, {2, 108}, {3, 116}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.align);
        const Canvas img = draw("BLOCK 100,200,160,200,\"3\",0,1,1,6," + std::to_string(c.align) +
                                ",\"HHHH HHHH HHHH HHHH HHHHHHHHHHHHH\"\r\n");
        // Lines are 24 dots high with 6 between them, so they start every 30 dots: 200, 230, 260
        // and 290. The 13-letter word is longer than the 10 cells of a line, so it fills the third
        // and leaves 3 letters for the fourth.
        const Rect line1 = img.ink(Rect{0, 200, 800, 224});
        const Rect line2 = img.ink(Rect{0, 230, 800, 254});
        const Rect line3 = img.ink(Rect{0, 260, 800, 284});  // the long word, broken
        const Rect line4 = img.ink(Rect{0, 290, 800, 314});
        EXPECT_EQ(img.count_black(Rect{0, 224, 800, 230}), 0u);  // spacing between lines
        EXPECT_EQ(img.count_black(Rect{0, 0, 100, 800}), 0u);
        EXPECT_EQ(img.count_black(Rect{260, 0, 800, 800}), 0u);
        ASSERT_FALSE(line1.empty());
        ASSERT_FALSE(line2.empty());
        ASSERT_FALSE(line3.empty());
        ASSERT_FALSE(line4.empty());
        EXPECT_GE(line1.x0, c.first_left);
        // The first letter may start up to half a cell in, because a glyph needn't touch the edge
        // of its cell. At the other end the ink must get past the middle of the ninth cell without
        // leaving it, which proves that exactly two words were put on the line.
        EXPECT_LT(line1.x0, c.first_left + 8);
        EXPECT_LE(line1.x1, c.first_left + 9 * 16);
        EXPECT_GT(line1.x1, c.first_left + 8 * 16 + 8);
        EXPECT_EQ(img.count_black(Rect{0, 314, 800, 800}), 0u);
    }
}

// The block is 40 dots high. The first line takes 0 to 24, and the second would take 30 to 54, so
// it is left out whole rather than cut at 40. Its words must appear in the log, so that lost text
// can be traced.
TEST(VprinterBlock, TextBeyondTheHeightIsLeftOutAndLogged) {
    TempDir dir;
    VirtualPrinter p(moze::test::options_in(dir.root()));
    send_bytes(
        p, "SIZE 800 dot,800 dot\r\nCLS\r\nBLOCK 0,0,160,40,\"3\",0,1,1,6,0,\"AAAA BBBB CCCC DDDD\"\r\nPRINT 1\r\n");
    const Canvas img = p.image();
    EXPECT_GT(img.count_black(Rect{0, 0, 160, 24}), 0u);
    EXPECT_EQ(img.count_black(Rect{0, 24, 800, 800}), 0u);
    const std::vector<std::string> log = p.log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &l) {
        return l.find("BLOCK text beyond its height: \"CCCC DDDD\"") != std::string::npos;
    }));
}

struct ZbarCase {
    std::string line;
    std::string expected;  // zbarimg's "TYPE:data"
    // Extra switches for zbarimg; used in the table for UPC-A, UPC-E and Codabar, which are
    // enabled by name, and empty for the others.
    std::string zbar_options;
};

TEST(VprinterBarcodes, ZbarimgReadsWhatWasSent) {
    ASSERT_TRUE(moze::test::have_zbarimg()) << "zbarimg (zbar-tools) is needed";
    // The expected text is what the reader returns, which can differ from what was sent. The
    // twelve digits 590123412345 come back with the check digit 7 added, while a full 13-digit EAN
    // comes back unchanged. In QR mode M the leading A of "AHELLO" selects the character mode and
    // is not part of the data.
    std::vector<ZbarCase> cases = {
        {"BARCODE 100,100,\"128\",120,1,0,2,2,\"MOZE-128-Label\"", "CODE-128:MOZE-128-Label", ""},
        {"BARCODE 100,100,\"128\",120,0,0,3,3,\"0123456789\"", "CODE-128:0123456789", ""},
        {"BARCODE 100,100,\"39\",120,1,0,2,5,\"CODE39 TEST\"", "CODE-39:CODE39 TEST", ""},
        {"BARCODE 100,100,\"39S\",120,1,0,2,5,\"ABC-123\"", "CODE-39:ABC-123", ""},
        {"BARCODE 100,100,\"93\",120,1,0,2,2,\"CODE93X\"", "CODE-93:CODE93X", ""},
        {"BARCODE 100,100,\"EAN13\",120,1,0,2,2,\"590123412345\"", "EAN-13:5901234123457", ""},
        {"BARCODE 100,100,\"EAN13\",120,1,0,3,3,\"4006381333931\"", "EAN-13:4006381333931", ""},
        {"BARCODE 100,100,\"EAN8\",120,1,0,2,2,\"9638507\"", "EAN-8:96385074", ""},
        {"BARCODE 100,100,\"UPCA\",120,1,0,2,2,\"03600029145\"", "UPC-A:036000291452", "-Supca.enable"},
        {"BARCODE 100,100,\"UPCE\",120,1,0,2,2,\"0123456\"", "UPC-E:01234565", "-Supce.enable"},
        {"BARCODE 100,100,\"25\",120,1,0,2,5,\"1234567890\"", "I2/5:1234567890", ""},
        {"BARCODE 100,100,\"ITF14\",120,1,0,2,5,\"1540014128876\"", "I2/5:15400141288763", ""},
        {"BARCODE 100,100,\"CODA\",120,1,0,2,5,\"A40156B\"", "Codabar:A40156B", "-Scodabar.enable"},
        {"QRCODE 100,100,M,4,A,0,M2,S7,\"HELLO QR 123\"", "QR-Code:HELLO QR 123", ""},
        {"QRCODE 100,100,L,3,A,0,M2,S0,\"low level, mask 0\"", "QR-Code:low level, mask 0", ""},
        {"QRCODE 100,100,H,5,A,0,M2,S3,\"https://example.com/?q=1\"", "QR-Code:https://example.com/?q=1", ""},
        {"QRCODE 100,100,Q,4,A,0,M2,S8,12345678901234567890", "QR-Code:12345678901234567890", ""},
        {"QRCODE 100,100,M,4,M,0,M2,S7,\"AHELLO\"", "QR-Code:HELLO", ""},
    };
    // Turned symbols are anchored in the middle of the label because they extend to the left of
    // the anchor or above it; at 100,100 they could run off the edge.
    for (int degrees : {90, 180, 270}) {
        const std::string d = std::to_string(degrees);
        cases.push_back(
            {"BARCODE 400,400,\"128\",100,1," + d + ",2,2,\"TURNED " + d + "\"", "CODE-128:TURNED " + d, ""});
        cases.push_back({"QRCODE 400,400,M,4,A," + d + ",M2,S7,\"QR " + d + "\"", "QR-Code:QR " + d, ""});
    }
    for (const ZbarCase &c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        VirtualPrinter p(moze::test::options_in(dir.root()));
        send_bytes(p, "SIZE 800 dot,800 dot\r\nCLS\r\n" + c.line + "\r\nPRINT 1\r\n");
        ASSERT_EQ(p.files().size(), 1u);
        ASSERT_EQ(p.symbols().size(), 1u) << p.log().back();
        // Compares the whole list of readings, so a second symbol found on the label fails the
        // test just as a wrong one does.
        EXPECT_EQ(moze::test::zbar_read(p.files()[0], c.zbar_options), std::vector<std::string>{c.expected});
    }
}

// Measures the bars themselves: along one row, each run of black or white must be exactly the
// narrow or the wide width sent. A symbol scaled by a single factor could still be readable and
// yet break this.
TEST(VprinterBarcodes, TwoWidthCodesUseTheNarrowAndWideWidthsSent) {
    struct Case {
        const char *type, *content;
        int narrow, wide;
    } cases[] = {
        {"39", "CODE39", 2, 5}, {"39S", "A-1", 3, 7},      {"39C", "AB", 1, 2},
        {"25", "123456", 2, 6}, {"CODA", "A123B", 2, 4},   {"11", "12-3", 1, 3},
        {"MSI", "1234", 2, 5},  {"PLESSEY", "12AB", 2, 5}, {"CPOST", "123456", 2, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const Canvas img = draw("BARCODE 20,100,\"" + std::string(c.type) + "\",60,0,0," + std::to_string(c.narrow) +
                                "," + std::to_string(c.wide) + ",\"" + c.content + "\"\r\n");
        // Run lengths along a row through the bars, first bar to last.
        std::vector<int> runs;
        int64_t x = 20;
        // The first bar must start right at the anchor, with no quiet zone drawn before it. Row
        // 130 is the middle of bars that go from 100 to 160.
        ASSERT_TRUE(img.black(20, 130));
        while (x < img.width()) {
            const bool black = img.black(x, 130);
            int64_t end = x;
            while (end < img.width() && img.black(end, 130) == black) ++end;
            if (end >= img.width()) break;  // the white after the last bar
            runs.push_back(static_cast<int>(end - x));
            // The next run starts where this one ended, so black and white runs alternate and none
            // is skipped.
            x = end;
        }
        ASSERT_GT(runs.size(), 10u);
        // Both widths have to turn up, because a symbol made of narrow runs alone would pass the
        // check on each run.
        bool narrow = false, wide = false;
        for (int r : runs) {
            EXPECT_TRUE(r == c.narrow || r == c.wide) << r;
            narrow |= r == c.narrow;
            wide |= r == c.wide;
        }
        EXPECT_TRUE(narrow && wide);
        EXPECT_EQ(img.ink(img.bounds()).y1, 160);  // bars 60 high, no text
    }
}

// Turning is clockwise about the anchor, so a different corner of the box stays on 400,400 each
// time: top left at 0 degrees, top right at 90, bottom right at 180 and bottom left at 270.
TEST(VprinterBarcodes, SymbolsAreAnchoredAndTurnedAboutTheirPoint) {
    for (const char *kind : {"BARCODE 400,400,\"128\",100,1,%d,2,2,\"ANCHOR\"", "QRCODE 400,400,M,4,A,%d,M2,S7,\"A\"",
                             "PDF417 400,400,300,200,%d,\"ANCHOR\""}) {
        for (int degrees : {0, 90, 180, 270}) {
            char line[128];
            // Each entry of the list is itself the format string, so it must hold exactly one %d
            // and no other conversion.
            std::snprintf(line, sizeof line, kind, degrees);
            SCOPED_TRACE(line);
            TempDir dir;
            VirtualPrinter p(moze::test::options_in(dir.root()));
            send_bytes(p, std::string("SIZE 800 dot,800 dot\r\nCLS\r\n") + line + "\r\n");
            ASSERT_EQ(p.symbols().size(), 1u);
            const Rect box = p.symbols()[0].box;
            const bool right = degrees == 0 || degrees == 270, down = degrees == 0 || degrees == 90;
            EXPECT_EQ(right ? box.x0 : box.x1, 400) << str(box);
            EXPECT_EQ(down ? box.y0 : box.y1, 400) << str(box);
            const Canvas img = p.image();
            const Rect ink = img.ink(img.bounds());
            EXPECT_TRUE(inside(ink, box)) << str(ink) << " not in " << str(box);
            // At least a fifth of the box must be black; otherwise a correct box around a nearly
            // empty drawing would pass.
            EXPECT_GT(img.count_black(box), uint64_t((box.x1 - box.x0) * (box.y1 - box.y0) / 5));
        }
    }
}

// The fields from `symbology` on mirror the members of libzint's symbol structure, and `data` is
// the text handed over after the printer's own syntax has been taken apart.
struct RecordCase {
    std::string line;
    int symbology;
    // For PDF417 these hold the error level (-1 when none is sent), the columns and the rows. For
    // QR codes the first is 1 to 4 for L, M, Q and H, and the third is the mask plus one, shifted
    // left by 8: S5 gives 6 << 8, S8 leaves 0, and with no S the result is that of mask 7.
    int option_1, option_2, option_3;
    int input_mode;
    // An add-on is split off from the end by its length: 14 digits for EAN13+2 become 12, a plus
    // sign and 2. Codabar without start and stop letters gets an A at both ends, and QR "B0003abc"
    // loses its mode letter and four-digit count, leaving "abc".
    std::string data;
};

// zbarimg cannot read these: check what libzint was given and where the symbol went.
TEST(VprinterBarcodes, LibzintGetsExactlyTheParsedContentAndOptions) {
    // Only the PDF417 rows expect this mode; the linear and QR rows expect DATA_MODE or the GS1
    // modes. For GS1-128, round brackets add GS1PARENS_MODE while square ones do not.
    const int h = HEIGHTPERROW_MODE;
    const RecordCase cases[] = {
        {"PDF417 10,10,400,200,0,E3,\"ABC\"", BARCODE_PDF417, 3, 0, 0, h, "ABC"},
        {"PDF417 10,10,400,200,0,\"Label 42, lot 7\"", BARCODE_PDF417, -1, 0, 0, h, "Label 42, lot 7"},
        {"PDF417 50,50,300,300,0,E5,W2,H6,C4,R10,\"data 123\"", BARCODE_PDF417, 5, 4, 10, h, "data 123"},
        {"PDF417 50,50,500,300,0,T1,E2,\"truncated\"", BARCODE_PDF417COMP, 2, 0, 0, h, "truncated"},
        {"PDF417 700,50,300,500,90,E4,\"turned\"", BARCODE_PDF417, 4, 0, 0, h, "turned"},
        {"BARCODE 10,10,\"MSI\",80,1,0,2,4,\"123456\"", BARCODE_MSI_PLESSEY, -1, 0, 0, DATA_MODE, "123456"},
        {"BARCODE 10,10,\"MSIC\",80,1,0,2,4,\"123456\"", BARCODE_MSI_PLESSEY, -1, 1, 0, DATA_MODE, "123456"},
        {"BARCODE 10,10,\"PLESSEY\",80,1,0,2,4,\"12AB\"", BARCODE_PLESSEY, -1, 0, 0, DATA_MODE, "12AB"},
        {"BARCODE 10,10,\"11\",80,1,0,2,4,\"123-45\"", BARCODE_CODE11, -1, 0, 0, DATA_MODE, "123-45"},
        {"BARCODE 10,10,\"CPOST\",80,1,0,2,4,\"1234567\"", BARCODE_C25LOGIC, -1, 0, 0, DATA_MODE, "1234567"},
        {"BARCODE 10,10,\"POST\",80,1,0,2,4,\"12345\"", BARCODE_POSTNET, -1, 0, 0, DATA_MODE, "12345"},
        {"BARCODE 10,10,\"EAN128\",80,1,0,2,4,\"(01)12345678901231\"", BARCODE_GS1_128, -1, 0, 0,
         GS1_MODE | GS1PARENS_MODE, "(01)12345678901231"},
        {"BARCODE 10,10,\"EAN128\",80,1,0,2,4,\"[01]12345678901231\"", BARCODE_GS1_128, -1, 0, 0, GS1_MODE,
         "[01]12345678901231"},
        {"BARCODE 10,10,\"EAN14\",80,1,0,2,4,\"1234567890123\"", BARCODE_EAN14, -1, 0, 0, DATA_MODE, "1234567890123"},
        {"BARCODE 10,10,\"EAN13+2\",80,1,0,2,4,\"59012341234512\"", BARCODE_EANX, -1, 0, 0, DATA_MODE,
         "590123412345+12"},
        {"BARCODE 10,10,\"EAN13+5\",80,1,0,2,4,\"590123412345712345\"", BARCODE_EANX, -1, 0, 0, DATA_MODE,
         "5901234123457+12345"},
        {"BARCODE 10,10,\"EAN8+2\",80,1,0,2,4,\"963850799\"", BARCODE_EANX, -1, 0, 0, DATA_MODE, "9638507+99"},
        {"BARCODE 10,10,\"EAN8+5\",80,1,0,2,4,\"963850754321\"", BARCODE_EANX, -1, 0, 0, DATA_MODE, "9638507+54321"},
        {"BARCODE 10,10,\"UPCA+2\",80,1,0,2,4,\"0360002914512\"", BARCODE_UPCA, -1, 0, 0, DATA_MODE, "03600029145+12"},
        {"BARCODE 10,10,\"UPCA+5\",80,1,0,2,4,\"03600029145212345\"", BARCODE_UPCA, -1, 0, 0, DATA_MODE,
         "036000291452+12345"},
        {"BARCODE 10,10,\"UPCE+2\",80,1,0,2,4,\"012345612\"", BARCODE_UPCE, -1, 0, 0, DATA_MODE, "0123456+12"},
        {"BARCODE 10,10,\"UPCE+5\",80,1,0,2,4,\"012345612345\"", BARCODE_UPCE, -1, 0, 0, DATA_MODE, "0123456+12345"},
        {"BARCODE 10,10,\"25C\",80,1,0,2,4,\"123456\"", BARCODE_C25INTER, -1, 1, 0, DATA_MODE, "123456"},
        {"BARCODE 10,10,\"39C\",80,1,0,2,4,\"ABC\"", BARCODE_EXCODE39, -1, 1, 0, DATA_MODE, "ABC"},
        {"BARCODE 10,10,\"128M\",80,1,0,2,4,\"ABC123\"", BARCODE_CODE128, -1, 0, 0, DATA_MODE, "ABC123"},
        {"BARCODE 10,10,\"CODA\",80,1,0,2,4,\"40156\"", BARCODE_CODABAR, -1, 0, 0, DATA_MODE, "A40156A"},
        {"QRCODE 10,10,Q,4,A,0,M2,S5,\"X\"", BARCODE_QRCODE, 3, 0, 6 << 8, DATA_MODE, "X"},
        {"QRCODE 10,10,H,4,A,0,M1,S8,\"Y\"", BARCODE_QRCODE, 4, 0, 0, DATA_MODE, "Y"},
        {"QRCODE 10,10,L,4,M,0,\"B0003abc\"", BARCODE_QRCODE, 1, 0, 8 << 8, DATA_MODE, "abc"},
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        VirtualPrinter p(moze::test::options_in(dir.root()));
        send_bytes(p, "SIZE 800 dot,800 dot\r\nCLS\r\n" + c.line + "\r\nPRINT 1\r\n");
        ASSERT_EQ(p.symbols().size(), 1u) << p.log()[p.log().size() - 2];
        const SymbolRecord r = p.symbols()[0];
        EXPECT_EQ(r.symbology, c.symbology);
        EXPECT_EQ(r.option_1, c.option_1);
        EXPECT_EQ(r.option_2, c.option_2);
        EXPECT_EQ(r.option_3, c.option_3);
        EXPECT_EQ(r.input_mode, c.input_mode);
        EXPECT_EQ(r.data, c.data);
        const Canvas img = p.image();
        const Rect ink = img.ink(img.bounds());
        ASSERT_FALSE(ink.empty());
        EXPECT_TRUE(inside(ink, r.box)) << str(ink) << " not in " << str(r.box);
        // Only PDF417 is sent a width and height to stay within, so only its record is checked
        // against `area`.
        if (r.command == "PDF417") {
            EXPECT_TRUE(inside(r.box, r.area)) << str(r.box) << " not in " << str(r.area);
        }
    }
}

TEST(VprinterBarcodes, Pdf417ModuleAndRowHeightAreHonoured) {
    TempDir dir;
    VirtualPrinter p(moze::test::options_in(dir.root()));
    // W3, H9, R10 and C3 fix the symbol at 360 x 90 dots, well within the 700 x 700 area, so the
    // area gives no cause to shrink it.
    send_bytes(p, "SIZE 800 dot,800 dot\r\nCLS\r\nPDF417 50,50,700,700,0,W3,H9,R10,C3,\"rows and columns\"\r\n");
    ASSERT_EQ(p.symbols().size(), 1u);
    const SymbolRecord r = p.symbols()[0];
    EXPECT_EQ(r.module, 3);
    EXPECT_EQ(r.row_height, 9);
    EXPECT_EQ(r.box.y1 - r.box.y0, 10 * 9);
    // Start (17 modules), left indicator, 3 data columns, right indicator (17 each), stop (18).
    EXPECT_EQ(r.box.x1 - r.box.x0, 3 * (17 + 17 + 3 * 17 + 17 + 18));
}

// A symbol the printer cannot draw is a crossed box at its anchor, with the
// reason in the log; only a line that gives no position draws nothing.
TEST(VprinterBarcodes, RefusedSymbolsAreMarkedBoxes) {
    struct Case {
        const char *line;
        // A piece of the reason that must appear both in the record's note and in the log. The
        // twelve letters sent as EAN13 have an accepted length, so there the refusal has to come
        // from libzint and not from the digit count.
        const char *why;
    };
    const Case cases[] = {
        {"BARCODE 10,10,\"XYZ\",80,1,0,2,4,\"1\"", "unknown barcode type"},
        {"BARCODE 10,10,\"EAN13\",80,1,0,2,4,\"12345\"", "EAN13 takes 12 or 13 digits"},
        {"BARCODE 10,10,\"EAN13\",80,1,0,2,4,\"ABCDEFGHIJKL\"", "libzint"},
        {"BARCODE 10,10,\"128\",0,1,0,2,4,\"1\"", "bar height"},
        {"BARCODE 10,10,\"128\",80,1,0,0,4,\"1\"", "narrow width"},
        {"BARCODE 10,10,\"39\",80,1,0,2,0,\"1\"", "wide width"},
        {"BARCODE 10,10,\"128\",80,7,0,2,2,\"1\"", "readable is 0 to 3"},
        {"BARCODE 10,10,\"128\",80,1,45,2,2,\"1\"", "BARCODE takes"},
        {"QRCODE 10,10,X,4,A,0,M2,S7,\"1\"", "error correction level"},
        {"QRCODE 10,10,L,0,A,0,M2,S7,\"1\"", "cell width"},
        {"QRCODE 10,10,L,4,A,0,M2,S9,\"1\"", "mask"},
        {"PDF417 10,10,0,100,0,\"1\"", "PDF417 area"},
        {"PDF417 10,10,100,100,0,E3,noquotes", "PDF417 content must be quoted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        VirtualPrinter p(moze::test::options_in(dir.root()));
        send_bytes(p, std::string("SIZE 800 dot,800 dot\r\nCLS\r\n") + c.line + "\r\nPRINT 1\r\n");
        ASSERT_EQ(p.symbols().size(), 1u);
        const SymbolRecord r = p.symbols()[0];
        EXPECT_TRUE(r.marked);
        EXPECT_NE(r.note.find(c.why), std::string::npos) << r.note;
        EXPECT_EQ(r.box.x0, 10);
        EXPECT_EQ(r.box.y0, 10);
        const Canvas img = p.image();
        // The ink must match the recorded box on all four sides, not merely lie inside it.
        // Comparing the two as text puts both sets of coordinates in the failure message.
        EXPECT_EQ(str(img.ink(img.bounds())), str(r.box));
        const std::vector<std::string> log = p.log();
        // All three parts must be in the same log entry, and rfind with position 0 matches only at
        // its start, so the entry has to begin with the label number.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string &l) {
            return l.rfind("label 1:", 0) == 0 &&
                   l.find("not drawn, a marked box in its place: ") != std::string::npos &&
                   l.find(c.why) != std::string::npos;
        }));
    }
    // Here a coordinate is missing or is not a number, so there is no anchor to put a marked box
    // at, and no symbol may be recorded either.
    for (const char *line : {"BARCODE x,10,\"128\",80,1,0,2,2,\"1\"", "QRCODE 10", "PDF417 10,y,1,1,0,\"1\""}) {
        SCOPED_TRACE(line);
        TempDir dir;
        VirtualPrinter p(moze::test::options_in(dir.root()));
        send_bytes(p, std::string("SIZE 800 dot,800 dot\r\nCLS\r\n") + line + "\r\n");
        EXPECT_TRUE(p.symbols().empty());
        EXPECT_EQ(p.image().count_black(p.image().bounds()), 0u);
    }
}

}  // namespace
