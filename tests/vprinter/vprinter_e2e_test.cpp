// End to end: labels printed through the public API to the virtual printer
// over loopback TCP; the PNG files are read back by zbarimg and by pixels.
#include <zint.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "mozelabel/mozelabel.h"
#include "support/picture_files.h"
#include "vprinter/fonts.h"
#include "vprinter_util.h"

using moze::test::inside;
using moze::test::str;
using moze_vp::Canvas;
using moze_vp::PrintedLabel;
using moze_vp::Rect;
using moze_vp::SymbolRecord;

namespace {

// Runs the public API and the virtual printer in one process, joined by a real loopback
// connection. SetUp() leaves one open port, the tests send through handle_, and finish() closes
// the port and hands back the labels. A test that looks at labels calls finish() after its last
// command, since nothing can be sent on the handle afterwards.
class EndToEnd : public ::testing::Test {
protected:
    // The status 0x04 and the serial number are what StatusAndSerialNumberThroughTheApi expects to
    // read back. A failed ASSERT here skips the test body, but TearDown() still runs, so it may
    // find handle_ null.
    void SetUp() override {
        moze_vp::Options o = moze::test::options_in(dir_.root());
        o.status = 0x04;
        o.serial = "SN-E2E-0042";
        printer_ = std::make_unique<moze_vp::VirtualPrinter>(o);
        server_ = std::make_unique<moze_vp::Server>(*printer_);
        // Port 0 asks the system for a free port, so tests that run side by side do not collide.
        // The number is known once listen() has returned, which is why the setting for PortOpen is
        // built from server_->port() below.
        ASSERT_EQ(server_->listen("127.0.0.1", 0), "");
        server_->start();
        ASSERT_EQ(PrinterCreator(&handle_, "ML-310"), 0);
        const std::string setting = "NET,127.0.0.1," + std::to_string(server_->port());
        ASSERT_EQ(PortOpen(handle_, setting.c_str()), 0);
        // A square label of 800 x 800 dots at 203 dpi.
        ASSERT_EQ(KVAD_Setup(handle_, 100, 100, 4, 8, 1, 3, 0), 0);
    }
    // The result of PortClose is not checked, because a test that called finish() has closed the
    // port already. The client side goes first, then the server.
    void TearDown() override {
        if (handle_) {
            PortClose(handle_);
            PrinterDestroy(handle_);
        }
        server_->stop();
        server_->join();
    }
    // Closes the connection and returns every label printed.
    std::vector<PrintedLabel> finish() {
        // The order matters: closing the port ends the stream, wait_closed() then waits for the
        // printer to be through with that one connection, and after that the list of labels is
        // complete. Reading printed() earlier could miss labels still being drawn. The checks are
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(PortClose(handle_), 0);
        EXPECT_TRUE(printer_->wait_closed(1, 5000));
        return printer_->printed();
    }
    // Reads the label back from its PNG file, so the pixel checks cover what was written to disk
    // and not the printer's canvas in memory.
    Canvas picture(const PrintedLabel &label) {
        Canvas c;
        EXPECT_EQ(moze_vp::read_png(label.file, c), "");
        return c;
    }

    // The order of these members is the order of their lifetimes, reversed at the end: the server
    // holds a reference to the printer and is destroyed before it, and the folder with the PNG
    // files outlives both.
    moze::test::TempDir dir_;
    std::unique_ptr<moze_vp::VirtualPrinter> printer_;
    std::unique_ptr<moze_vp::Server> server_;
    Printer *handle_ = nullptr;
};

// One linear barcode to print. rotation counts quarter turns, and narrow and wide are widths in
// dots, passed to KVAD_BarCode as they stand.
struct BarcodeCase {
    int type;
    const char *content;
    int narrow, wide, rotation;
    std::string expected;  // zbarimg's "TYPE:data"
    const char *zbar_options;
};

// The cases go out over one connection, one label for each, and are checked after finish(). Labels
// come back in the order they were printed, so labels[i] belongs to cases[i].
TEST_F(EndToEnd, ZbarimgReadsTheBarcodesThatWereSent) {
    ASSERT_TRUE(moze::test::have_zbarimg()) << "zbarimg (zbar-tools) is needed";
    // Where the content lacks its check digit, the expected text has it added. For 590123412345
    // the digits in odd places add up to 17 and those in even places to 22; 17 + 3 * 22 = 83, so 7
    // brings it to 90 and zbarimg reads 5901234123457. The content 4006381333931 has its check
    // digit already and comes back unchanged.
    const BarcodeCase cases[] = {
        {0, "MOZE-128-e2e", 2, 2, 0, "CODE-128:MOZE-128-e2e", ""},
        {0, "lower case", 2, 2, 1, "CODE-128:lower case", ""},
        {0, "wide bars", 3, 3, 0, "CODE-128:wide bars", ""},
        {0, "TURNED-180", 2, 2, 2, "CODE-128:TURNED-180", ""},
        {0, "TURNED-270", 2, 2, 3, "CODE-128:TURNED-270", ""},
        {5, "CODE 39", 2, 5, 0, "CODE-39:CODE 39", ""},
        {7, "STD-39", 2, 5, 1, "CODE-39:STD-39", ""},
        {8, "CODE-93", 2, 2, 0, "CODE-93:CODE-93", ""},
        {9, "590123412345", 2, 2, 0, "EAN-13:5901234123457", ""},
        {9, "4006381333931", 3, 3, 2, "EAN-13:4006381333931", ""},
        {12, "9638507", 2, 2, 0, "EAN-8:96385074", ""},
        {17, "03600029145", 2, 2, 0, "UPC-A:036000291452", "-Supca.enable"},
        {20, "0123456", 2, 2, 0, "UPC-E:01234565", "-Supce.enable"},
        {3, "00123456", 2, 5, 0, "I2/5:00123456", ""},
        {27, "1540014128876", 2, 5, 0, "I2/5:15400141288763", ""},
        {15, "B1234567C", 2, 5, 3, "Codabar:B1234567C", "-Scodabar.enable"},
        // Codes without wide elements ignore the wide width, 0 included.
        {0, "WIDE-ZERO", 2, 0, 0, "CODE-128:WIDE-ZERO", ""},
        {8, "NINETY-3", 2, -7, 0, "CODE-93:NINETY-3", ""},
        {9, "590123412345", 2, 0, 0, "EAN-13:5901234123457", ""},
    };
    for (const BarcodeCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.content);
        ASSERT_EQ(KVAD_ClearBuffer(handle_), 0);
        // The anchor is near the middle of the label, which leaves room for the symbol on
        // whichever side the rotation turns it to.
        ASSERT_EQ(KVAD_BarCode(handle_, 400, 400, c.type, 100, 1, c.rotation, c.narrow, c.wide, c.content), 0);
        ASSERT_EQ(KVAD_Print(handle_, 1, 1), 0);
    }
    const std::vector<PrintedLabel> labels = finish();
    // This has to be an ASSERT: the loop below uses the label's index on cases, and a surplus
    // label would read past the end of the array.
    ASSERT_EQ(labels.size(), std::size(cases));
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(cases[i].content);
        ASSERT_EQ(labels[i].symbols.size(), 1u);
        EXPECT_EQ(moze::test::zbar_read(labels[i].file, cases[i].zbar_options),
                  std::vector<std::string>{cases[i].expected});
    }
}

// One QR code to print. cell is the size of a module in dots, and mask is the QR mask pattern, for
// which the standard has 0 to 7.
struct QrCase {
    int level, cell, mode, rotation, model, mask;
    std::string content;  // as the caller passes it, quotes included
    std::string expected;
};

TEST_F(EndToEnd, ZbarimgReadsTheQrCodesThatWereSent) {
    ASSERT_TRUE(moze::test::have_zbarimg());
    // Quotes round the content delimit it and are not encoded, and content without them is taken
    // as well. Values out of range must not fail the call: mask 9, mask -1 and level 7 still give
    // a readable code.
    const QrCase cases[] = {
        {0, 4, 0, 0, 1, 7, "\"HELLO QR\"", "QR-Code:HELLO QR"},
        {1, 3, 0, 1, 1, 0, "\"level M, mask 0, turned\"", "QR-Code:level M, mask 0, turned"},
        {2, 5, 0, 2, 1, 4, "\"0123456789012345678901234567890\"", "QR-Code:0123456789012345678901234567890"},
        {3, 4, 0, 3, 1, 9, "\"https://example.com/a?b=c&d=e\"", "QR-Code:https://example.com/a?b=c&d=e"},
        {7, 2, 0, 0, 0, -1, "\"normalised level and mask\"", "QR-Code:normalised level and mask"},
        {1, 4, 0, 0, 1, 7, "NOQUOTES", "QR-Code:NOQUOTES"},
    };
    for (const QrCase &c : cases) {
        ASSERT_EQ(KVAD_ClearBuffer(handle_), 0);
        ASSERT_EQ(
            KVAD_QrCode(handle_, 400, 400, c.level, c.cell, c.mode, c.rotation, c.model, c.mask, c.content.c_str()), 0);
        ASSERT_EQ(KVAD_Print(handle_, 1, 1), 0);
    }
    const std::vector<PrintedLabel> labels = finish();
    ASSERT_EQ(labels.size(), std::size(cases));
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(cases[i].content);
        ASSERT_EQ(labels[i].symbols.size(), 1u);
        // The cell size must arrive unchanged; a printer that scaled the code to fit would still
        // pass the zbarimg check.
        EXPECT_EQ(labels[i].symbols[0].module, cases[i].cell);
        EXPECT_EQ(moze::test::zbar_read(labels[i].file), std::vector<std::string>{cases[i].expected});
    }
}

// One barcode type and the record it must leave. option_2 is the libzint field of that name; in
// these cases it is 1 for the types 25C, 39C and MSIC and 0 for the rest.
struct RecordCase {
    int type;
    const char *content;
    const char *name;  // the type name that must have arrived
    int symbology;
    int option_2;
    std::string data;  // what libzint must have been given
};

// The codes zbarimg cannot read: every type index reaches libzint with the
// parsed content and options, and the symbol lands at its anchor.
TEST_F(EndToEnd, EveryBarcodeTypeReachesLibzintAsSent) {
    // The row's index equals its type number, 0 to 29, so a shift in the library's table of names
    // shows at once. For the add-on types the content is one run of digits and libzint gets it
    // split by a plus sign: type 10 turns 59012341234512 into the 12 digits 590123412345, then
    // +12, and type 13 splits 963850712 after 7 digits.
    const RecordCase cases[] = {
        {0, "ABC-123", "128", BARCODE_CODE128, 0, "ABC-123"},
        {1, "ABC123", "128M", BARCODE_CODE128, 0, "ABC123"},
        {2, "(01)12345678901231", "EAN128", BARCODE_GS1_128, 0, "(01)12345678901231"},
        {3, "123456", "25", BARCODE_C25INTER, 0, "123456"},
        {4, "123456", "25C", BARCODE_C25INTER, 1, "123456"},
        {5, "ABC", "39", BARCODE_EXCODE39, 0, "ABC"},
        {6, "ABC", "39C", BARCODE_EXCODE39, 1, "ABC"},
        {7, "ABC", "39S", BARCODE_CODE39, 0, "ABC"},
        {8, "ABC", "93", BARCODE_CODE93, 0, "ABC"},
        {9, "590123412345", "EAN13", BARCODE_EANX, 0, "590123412345"},
        {10, "59012341234512", "EAN13+2", BARCODE_EANX, 0, "590123412345+12"},
        {11, "59012341234512345", "EAN13+5", BARCODE_EANX, 0, "590123412345+12345"},
        {12, "9638507", "EAN8", BARCODE_EANX, 0, "9638507"},
        {13, "963850712", "EAN8+2", BARCODE_EANX, 0, "9638507+12"},
        {14, "963850712345", "EAN8+5", BARCODE_EANX, 0, "9638507+12345"},
        {15, "A1234B", "CODA", BARCODE_CODABAR, 0, "A1234B"},
        {16, "12345", "POST", BARCODE_POSTNET, 0, "12345"},
        {17, "03600029145", "UPCA", BARCODE_UPCA, 0, "03600029145"},
        {18, "0360002914512", "UPCA+2", BARCODE_UPCA, 0, "03600029145+12"},
        {19, "0360002914512345", "UPCA+5", BARCODE_UPCA, 0, "03600029145+12345"},
        {20, "0123456", "UPCE", BARCODE_UPCE, 0, "0123456"},
        {21, "012345612", "UPCE+2", BARCODE_UPCE, 0, "0123456+12"},
        {22, "012345612345", "UPCE+5", BARCODE_UPCE, 0, "0123456+12345"},
        {23, "1234567", "CPOST", BARCODE_C25LOGIC, 0, "1234567"},
        {24, "123456", "MSI", BARCODE_MSI_PLESSEY, 0, "123456"},
        {25, "123456", "MSIC", BARCODE_MSI_PLESSEY, 1, "123456"},
        {26, "12AB", "PLESSEY", BARCODE_PLESSEY, 0, "12AB"},
        {27, "1540014128876", "ITF14", BARCODE_ITF14, 0, "1540014128876"},
        {28, "1234567890123", "EAN14", BARCODE_EAN14, 0, "1234567890123"},
        {29, "123-45", "11", BARCODE_CODE11, 0, "123-45"},
    };
    for (const RecordCase &c : cases) {
        ASSERT_EQ(KVAD_ClearBuffer(handle_), 0);
        ASSERT_EQ(KVAD_BarCode(handle_, 100, 150, c.type, 80, 1, 0, 2, 4, c.content), 0);
        ASSERT_EQ(KVAD_Print(handle_, 1, 1), 0);
    }
    const std::vector<PrintedLabel> labels = finish();
    ASSERT_EQ(labels.size(), std::size(cases));
    for (size_t i = 0; i < labels.size(); ++i) {
        const RecordCase &c = cases[i];
        SCOPED_TRACE(std::to_string(c.type) + " " + c.name);
        ASSERT_EQ(labels[i].symbols.size(), 1u);
        // The record says what the printer handed to libzint, which makes types testable that
        // zbarimg has no decoder for. The 2, 4, 100 and 150 expected below are the arguments of
        // the KVAD_BarCode call above.
        const SymbolRecord &r = labels[i].symbols[0];
        EXPECT_EQ(r.type, c.name);
        EXPECT_EQ(r.symbology, c.symbology);
        EXPECT_EQ(r.option_2, c.option_2);
        EXPECT_EQ(r.data, c.data);
        EXPECT_EQ(r.module, 2);
        EXPECT_EQ(r.wide, 4);
        EXPECT_TRUE(r.show_hrt);
        EXPECT_EQ(r.box.x0, 100);
        EXPECT_EQ(r.box.y0, 150);
        const Canvas img = picture(labels[i]);
        // The ink is measured over the whole label, so a stray dot anywhere outside the recorded
        // box fails the check, the readable text included.
        const Rect ink = img.ink(img.bounds());
        ASSERT_FALSE(ink.empty());
        EXPECT_TRUE(inside(ink, r.box)) << str(ink) << " not in " << str(r.box);
    }
}

// What the library sends but the printer cannot draw is never dropped: a
// crossed box stands at the symbol's anchor and the label's log line says why.
TEST_F(EndToEnd, ASymbolThatCannotBeDrawnIsAMarkedBoxAndLogged) {
    // call is stored and run later, inside the print loop, so that it falls between the clear and
    // the print of its own label. The lambdas reach handle_ through this and read it when they
    // run.
    struct Case {
        const char *name;
        std::function<int()> call;
        const char *why;
    };
    const Case cases[] = {
        {"EAN-13 of five digits", [&] { return KVAD_BarCode(handle_, 100, 150, 9, 80, 1, 0, 2, 2, "12345"); },
         "EAN13 takes 12 or 13 digits"},
        {"Code 39 without a wide width", [&] { return KVAD_BarCode(handle_, 100, 150, 5, 80, 1, 0, 2, 0, "ABC"); },
         "wide width is 1 to 100 dots"},
        {"Code 39 wide below narrow", [&] { return KVAD_BarCode(handle_, 100, 150, 5, 80, 1, 0, 4, 2, "ABC"); },
         "wide width below the narrow width"},
        {"bar height 0", [&] { return KVAD_BarCode(handle_, 100, 150, 0, 0, 1, 0, 2, 2, "ABC"); },
         "bar height is 1 to 10000 dots"},
        {"Code 128 narrow 0", [&] { return KVAD_BarCode(handle_, 100, 150, 0, 80, 1, 0, 0, 2, "ABC"); },
         "narrow width is 1 to 20 dots"},
        {"QR code without content", [&] { return KVAD_QrCode(handle_, 100, 150, 0, 4, 0, 0, 1, 7, "\"\""); },
         "empty content"},
        {"PDF417 of no area", [&] { return KVAD_PDF417(handle_, 100, 150, 0, 0, 0, "", "ABC"); },
         "PDF417 area outside"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(KVAD_ClearBuffer(handle_), 0);
        // The library accepts these arguments and returns 0; the refusal is the printer's, and
        // shows in the symbol's record and in the log.
        ASSERT_EQ(c.call(), 0) << c.name;
        ASSERT_EQ(KVAD_Print(handle_, 1, 1), 0);
    }
    const std::vector<PrintedLabel> labels = finish();
    ASSERT_EQ(labels.size(), std::size(cases));
    // The log holds other lines too. Those starting with "label " are picked out, and the count is
    // checked so that label_lines[i] can be paired with labels[i].
    std::vector<std::string> label_lines;
    for (const std::string &line : printer_->log())
        if (line.rfind("label ", 0) == 0) label_lines.push_back(line);
    ASSERT_EQ(label_lines.size(), std::size(cases));
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(labels[i].symbols.size(), 1u);
        const SymbolRecord &r = labels[i].symbols[0];
        EXPECT_TRUE(r.marked);
        EXPECT_NE(r.note.find(cases[i].why), std::string::npos) << r.note;
        EXPECT_EQ(r.box.x0, 100);
        EXPECT_EQ(r.box.y0, 150);
        const Canvas img = picture(labels[i]);
        const Rect ink = img.ink(img.bounds());
        EXPECT_EQ(str(ink), str(r.box));  // the outline: corner to corner
        // The diagonals cross in the middle.
        EXPECT_TRUE(img.black((r.box.x0 + r.box.x1) / 2, (r.box.y0 + r.box.y1) / 2));
        EXPECT_NE(label_lines[i].find(std::string("not drawn, a marked box in its place: ")), std::string::npos)
            << label_lines[i];
        EXPECT_NE(label_lines[i].find(cases[i].why), std::string::npos) << label_lines[i];
    }
}

// The PDF417 area is a limit and not an exact size, so the test asks that the symbol's box lie
// inside the area and the ink inside the box. The error correction level comes from the options:
// E3 must reach libzint as option_1 = 3.
TEST_F(EndToEnd, Pdf417ReachesLibzintAndLandsInItsBox) {
    struct Case {
        int x, y, width, height, rotation;
        const char *options;
        const char *content;
        int option_1;
    } cases[] = {
        {50, 50, 400, 200, 0, "E3", "ABC", 3},
        {50, 50, 600, 300, 0, "", "Label 42, lot 7, made in 2026", -1},
        {700, 50, 300, 600, 1, "E5", "turned a quarter", 5},
        {750, 750, 500, 250, 2, "E1", "upside down", 1},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(KVAD_ClearBuffer(handle_), 0);
        ASSERT_EQ(KVAD_PDF417(handle_, c.x, c.y, c.width, c.height, c.rotation, c.options, c.content), 0);
        ASSERT_EQ(KVAD_Print(handle_, 1, 1), 0);
    }
    const std::vector<PrintedLabel> labels = finish();
    ASSERT_EQ(labels.size(), std::size(cases));
    for (size_t i = 0; i < labels.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.content);
        ASSERT_EQ(labels[i].symbols.size(), 1u);
        const SymbolRecord &r = labels[i].symbols[0];
        EXPECT_EQ(r.command, "PDF417");
        EXPECT_EQ(r.symbology, BARCODE_PDF417);
        EXPECT_EQ(r.data, c.content);
        EXPECT_EQ(r.option_1, c.option_1);
        const int degrees[] = {0, 90, 180, 270};
        // Turns the requested area about its anchor to get the limits on the label. The third
        // case, 300 x 600 at (700, 50) turned 90 degrees clockwise, covers x 100 to 700 and y 50
        // to 350; the fourth, turned 180 degrees, covers x 250 to 750 and y 500 to 750.
        const Rect area = moze_vp::Placement{c.x, c.y, degrees[c.rotation]}.map(Rect{0, 0, c.width, c.height});
        EXPECT_TRUE(inside(r.box, area)) << str(r.box) << " not in " << str(area);
        const Canvas img = picture(labels[i]);
        const Rect ink = img.ink(img.bounds());
        ASSERT_FALSE(ink.empty());
        EXPECT_TRUE(inside(ink, r.box)) << str(ink) << " not in " << str(r.box);
        // A real symbol, not a smudge: a good share of the box is black.
        EXPECT_GT(img.count_black(r.box), uint64_t((r.box.x1 - r.box.x0) * (r.box.y1 - r.box.y0) / 4));
    }
}

// The items are spaced so that a rectangle can be cut out round each one and its ink measured
// alone. Moving one of them means moving its rectangle too.
TEST_F(EndToEnd, TextAndBoxesLandWhereTheCoordinatesSay) {
    ASSERT_EQ(KVAD_ClearBuffer(handle_), 0);
    ASSERT_EQ(KVAD_Box(handle_, 10, 20, 300, 200, 3), 0);
    ASSERT_EQ(KVAD_Text(handle_, 400, 100, 3, 0, 1, 1, "HHHH"), 0);  // cells 16 x 24
    ASSERT_EQ(KVAD_Text(handle_, 600, 300, 4, 1, 2, 1, "HH"), 0);    // cells 48 x 32, turned
    // The block is 160 dots wide, room for ten cells of 16. "HHHH HHHH" takes nine, 144 dots, and
    // a third word would need fourteen, so it wraps. The second line starts at 500 + 24 + 6 = 530,
    // the cell height plus the line spacing.
    ASSERT_EQ(KVAD_Block(handle_, 100, 500, 160, 100, 3, 0, 1, 1, 6, 3, "HHHH HHHH HHHH"), 0);
    ASSERT_EQ(KVAD_Print(handle_, 1, 1), 0);
    const std::vector<PrintedLabel> labels = finish();
    ASSERT_EQ(labels.size(), 1u);
    const Canvas img = picture(labels[0]);
    // 100 mm at 203 dpi is 799.2 dots, rounded to 799.
    ASSERT_EQ(img.width(), 799);
    // The box: its outline and nothing on either side of it.
    for (int64_t y = 0; y < 220; ++y) {
        for (int64_t x = 0; x < 320; ++x) {
            // The right and bottom coordinates are exclusive, so the last black column is 299 and
            // the last row 199. The 3 dot line grows inwards: the white inside begins at 10 + 3 =
            // 13 and ends before 300 - 3 = 297.
            const bool outer = x >= 10 && x < 300 && y >= 20 && y < 200;
            const bool inner = x >= 13 && x < 297 && y >= 23 && y < 197;
            ASSERT_EQ(img.black(x, y), outer && !inner) << x << "," << y;
        }
    }
    const Rect text = img.ink(Rect{320, 0, 799, 200});
    EXPECT_TRUE(inside(text, Rect{400, 100, 400 + 4 * 16, 100 + 24})) << str(text);
    // Ink wider than three cells shows that the fourth H was drawn; the check above would pass
    // with fewer letters.
    EXPECT_GT(text.x1 - text.x0, 3 * 16);
    const Rect turned = img.ink(Rect{320, 250, 799, 450});
    // Turned clockwise about (600, 300): the two cells run down, to the left of x.
    EXPECT_TRUE(inside(turned, Rect{600 - 32, 300, 600, 300 + 2 * 48})) << str(turned);
    EXPECT_GT(turned.y1 - turned.y0, 48);
    // Right-aligned block: "HHHH HHHH" (144 dots) ends at the right edge, then "HHHH".
    const Rect line1 = img.ink(Rect{0, 500, 799, 524});
    // The right edge is 100 + 160 = 260. Four cells take 64 dots, so this line starts at 260 - 64
    // = 196, and the line above it, 144 dots wide, at 116.
    const Rect line2 = img.ink(Rect{0, 530, 799, 554});
    EXPECT_TRUE(inside(line1, Rect{116, 500, 260, 524})) << str(line1);
    EXPECT_TRUE(inside(line2, Rect{196, 530, 260, 554})) << str(line2);
    // The first H must begin in the left half of its cell, which rules out a line that lost
    // letters at its start.
    EXPECT_LT(line2.x0, 196 + 8);
    EXPECT_EQ(img.count_black(Rect{0, 554, 799, 799}), 0u);
}

TEST_F(EndToEnd, PicturesLandDotForDot) {
    // Odd sizes, so that the padding bits at the end of each row show if they were drawn.
    struct Case {
        // A width of 37 needs five bytes a row and leaves three padding bits; 8 fills one byte
        // with none to spare. The picture one dot wide stands at x = 798, the last column of the
        // label. An x of 101 is not a multiple of 8, so the rows have to be shifted across byte
        // boundaries.
        int width, height, x, y;
    } cases[] = {{37, 23, 101, 57}, {8, 1, 0, 0}, {1, 5, 798, 3}, {200, 120, 300, 500}};
    // A chequerboard of 3 x 3 squares with the diagonal inverted. (1, 0) is black, (3, 0) is
    // white, and (0, 0), black by the squares, is turned white. The diagonal breaks the repeat
    // every six dots, so a picture moved sideways by six would not match.
    auto pattern = [](int x, int y) { return ((x / 3 + y / 3) % 2 == 0) != (x == y); };
    std::vector<std::string> files;
    for (const Case &c : cases) {
        Canvas pic(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) pic.set(x, y, pattern(x, y));
        const std::string path = dir_.root() + "/pic-" + std::to_string(files.size()) + ".png";
        std::FILE *file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(pic.write_png(file), "");
        // The file must be closed before KVAD_BitMap opens it by name, or part of it may still sit
        // in the stream's buffer. fclose() is checked because a failed write can surface there.
        ASSERT_EQ(std::fclose(file), 0);
        files.push_back(path);
        ASSERT_EQ(KVAD_ClearBuffer(handle_), 0);
        ASSERT_EQ(KVAD_BitMap(handle_, c.x, c.y, 0, path.c_str()), 0);
        ASSERT_EQ(KVAD_Print(handle_, 1, 1), 0);
    }
    const std::vector<PrintedLabel> labels = finish();
    ASSERT_EQ(labels.size(), std::size(cases));
    for (size_t i = 0; i < labels.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Canvas img = picture(labels[i]);
        uint64_t expected_black = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Columns past the right edge are not on the label; they are left out of the
                // expected count as well, to keep the total below comparable.
                if (c.x + x >= img.width()) continue;
                ASSERT_EQ(img.black(c.x + x, c.y + y), pattern(x, y)) << x << "," << y;
                expected_black += pattern(x, y);
            }
        }
        // Nothing else on the label: the padding bits stayed white.
        EXPECT_EQ(img.count_black(img.bounds()), expected_black);
    }
}

// A Code 128 picture as a carrier's web service might send one: dark grey
// bars on a light grey ground, scaled by 2.37 so that every edge is a pixel
// of some grey between the two. Grey 128 is left out, so that "below the
// middle grey" has one answer whichever way the luminance rounds.
moze::test::RgbPicture scaled_barcode(const std::string &data, int rows) {
    // The deleter frees the symbol together with the bitmap libzint attaches to it, so the bitmap
    // may be read until this function returns.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    symbol->symbology = BARCODE_CODE128;
    symbol->scale = 0.5f;  // one pixel per module
    symbol->height = 10;
    symbol->whitespace_width = 10;
    symbol->show_hrt = 0;
    // libzint returns warnings below ZINT_ERROR and still draws the symbol, so those are let
    // through.
    EXPECT_LT(ZBarcode_Encode_and_Buffer(symbol.get(), reinterpret_cast<const unsigned char *>(data.data()),
                                         static_cast<int>(data.size()), 0),
              ZINT_ERROR);
    // With one pixel per module the bitmap's width is the number of modules, the 10 blank ones on
    // either side included. They give the scaled picture its quiet zones.
    const int modules = symbol->bitmap_width;
    const double scale = 2.37;
    const int width = static_cast<int>(modules * scale);
    moze::test::RgbPicture p{width, rows, {}};
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            // The share of the pixel [x, x + 1) that bars cover, at the module scale.
            double ink = 0;
            // Starts at the module under the pixel's left edge. Pixel 2 spans 2 to 3 and the first
            // module ends at 2.37, so a bar there covers 0.37 of the pixel, and a bar in the
            // second module 0.63.
            for (int m = static_cast<int>(x / scale); m < modules && m <= (x + 1) / scale; ++m) {
                const double from = std::max<double>(x, m * scale), to = std::min<double>(x + 1, (m + 1) * scale);
                // Looks at the first byte of the pixel in the bitmap's top row. One row is enough,
                // since without text the bars are the same all the way down.
                if (to > from && symbol->bitmap[3 * m] < 128) ink += to - from;
            }
            // No ink gives 200 and full ink 70. A share of 0.37 gives 152, which the threshold
            // turns white; 0.63 gives 118, which it turns black.
            int grey = static_cast<int>(200 - ink * (200 - 70) + 0.5);
            if (grey == 128) grey = 127;
            const auto v = static_cast<unsigned char>(grey);
            p.rgb.insert(p.rgb.end(), {v, v, v});
        }
    }
    return p;
}

TEST_F(EndToEnd, ThresholdConversionKeepsAScaledBarcodeReadable) {
    ASSERT_TRUE(moze::test::have_zbarimg()) << "zbarimg (zbar-tools) is needed";
    const moze::test::RgbPicture bars = scaled_barcode("THRESHOLD-42", 80);
    // The picture is placed at x = 40, so 700 columns end at 740, within the 799 dots of the
    // label. A wider one could be cut off and spoil the comparison.
    ASSERT_LE(bars.width, 700);
    const std::string path = dir_.root() + "/barcode.bmp";
    moze::test::write_file(path, moze::test::bmp24(bars));

    EXPECT_EQ(KVAD_SetDither(handle_, MOZE_DITHER_THRESHOLD), 0);
    // method does not set the conversion here. The first pass uses the choice made above the loop
    // and the second the one made at the end of the first pass, so labels[0] is the threshold
    // picture and labels[1] the diffused one.
    for (const int method : {MOZE_DITHER_THRESHOLD, MOZE_DITHER_DIFFUSION}) {
        ASSERT_EQ(KVAD_ClearBuffer(handle_), 0);
        ASSERT_EQ(KVAD_BitMap(handle_, 40, 100, 0, path.c_str()), 0);
        ASSERT_EQ(KVAD_Print(handle_, 1, 1), 0);
        // The choice holds for later pictures until it is changed.
        if (method == MOZE_DITHER_THRESHOLD) {
            EXPECT_EQ(KVAD_SetDither(handle_, MOZE_DITHER_DIFFUSION), 0);
        }
    }
    // Both refusals are made while the port is open, and the count of two labels below shows that
    // neither of them printed anything.
    EXPECT_EQ(KVAD_SetDither(handle_, 2), MOZE_ERR_PARAMETER);
    EXPECT_EQ(KVAD_SetDither(nullptr, MOZE_DITHER_THRESHOLD), MOZE_ERR_INVALID_HANDLE);
    const std::vector<PrintedLabel> labels = finish();
    ASSERT_EQ(labels.size(), 2u);

    EXPECT_EQ(moze::test::zbar_read(labels[0].file), std::vector<std::string>{"CODE-128:THRESHOLD-42"});
    const Canvas threshold = picture(labels[0]), diffusion = picture(labels[1]);
    int differ = 0;
    for (int y = 0; y < bars.height; ++y) {
        for (int x = 0; x < bars.width; ++x) {
            // The rule of the threshold is recomputed from the source picture: below 128 is black.
            // The three channels are equal, so the first byte stands for the luminance.
            const bool dark = bars.rgb[3 * (static_cast<size_t>(y) * bars.width + x)] < 128;
            ASSERT_EQ(threshold.black(40 + x, 100 + y), dark) << x << "," << y;
            differ += diffusion.black(40 + x, 100 + y) != dark;
        }
    }
    // Diffusion scatters dots over the grey ground and bars: a different picture.
    EXPECT_GT(differ, bars.width * bars.height / 10);
}

TEST_F(EndToEnd, StatusAndSerialNumberThroughTheApi) {
    // Starts at -1, so a call that returned 0 without storing a status would not pass.
    int status = -1;
    ASSERT_EQ(KVAD_GetPrinterStatus(handle_, &status), 0);
    EXPECT_EQ(status, 4);
    char serial[32] = {0};
    ASSERT_EQ(KVAD_GetSN(handle_, serial), 0);
    EXPECT_STREQ(serial, "SN-E2E-0042");
    // Changes the printer while the connection is open. The second pair of queries must bring the
    // new values, which fails if the library keeps the first answers.
    printer_->set_status(0x80);
    ASSERT_TRUE(printer_->set_serial(""));
    ASSERT_EQ(KVAD_GetPrinterStatus(handle_, &status), 0);
    EXPECT_EQ(status, 0x80);
    ASSERT_EQ(KVAD_GetSN(handle_, serial), 0);
    EXPECT_STREQ(serial, "");
}

// Each command is sent over the wire and its effect read from the printer's own state. The size,
// speed and sensor set here replace those from SetUp().
TEST_F(EndToEnd, MediaAndControlCommandsSetTheState) {
    ASSERT_EQ(KVAD_Setup(handle_, 60, 40, 6, 12, 0, 2, 1), 0);
    // A direction other than 0 or 1 is not refused: 5 must arrive as 1.
    ASSERT_EQ(KVAD_Direction(handle_, 5), 0);
    ASSERT_EQ(KVAD_Offset(handle_, -2), 0);
    ASSERT_EQ(KVAD_SetTear(handle_, 0), 0);
    ASSERT_EQ(KVAD_SetRibbon(handle_, 1), 0);
    ASSERT_EQ(KVAD_SetCodePage(handle_, 1252), 0);
    ASSERT_EQ(KVAD_Home(handle_), 0);
    ASSERT_EQ(KVAD_Feed(handle_, 120), 0);
    ASSERT_EQ(KVAD_FormFeed(handle_), 0);
    ASSERT_EQ(KVAD_Learn(handle_), 0);
    ASSERT_EQ(KVAD_SelfTest(handle_), 0);
    ASSERT_EQ(KVAD_Print(handle_, 2, 3), 0);
    // finish() comes before media(), since the commands are handled on the server's side and the
    // state is settled once the connection has been closed there.
    const std::vector<PrintedLabel> labels = finish();
    const moze_vp::MediaState m = printer_->media();
    // Millimetres are rounded to the nearest dot: 60 * 203 / 25.4 = 479.5 becomes 480, and 40 mm,
    // 319.7 dots, becomes 320.
    EXPECT_EQ(m.width_dots, 480);
    EXPECT_EQ(m.height_dots, 320);
    EXPECT_EQ(m.speed, 6);
    EXPECT_EQ(m.density, 12);
    EXPECT_EQ(m.sensor, "BLINE");
    EXPECT_EQ(m.gap_mm, 2);
    EXPECT_EQ(m.gap_offset_mm, 1);
    EXPECT_EQ(m.direction, 1);
    EXPECT_EQ(m.offset_mm, -2);
    EXPECT_FALSE(m.tear);
    EXPECT_TRUE(m.ribbon);
    EXPECT_EQ(m.codepage, "1252");
    // home, formfeed, learn and selftest count commands, so 1 also shows that none was sent twice.
    EXPECT_EQ(m.home, 1);
    EXPECT_EQ(m.feed_dots, 120);
    EXPECT_EQ(m.formfeed, 1);
    EXPECT_EQ(m.learn, 1);
    EXPECT_EQ(m.selftest, 1);
    // KVAD_Print was asked for 2 and 3, which multiply to six labels, each with its own entry in
    // the list.
    EXPECT_EQ(labels.size(), 6u);
    // Nothing the library sent was refused.
    for (const std::string &line : printer_->log()) EXPECT_EQ(line.find("ignored"), std::string::npos) << line;
}

}  // namespace
