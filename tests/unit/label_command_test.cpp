// Every label command's exact bytes, its checks and their order, against a
// fake port that records each write.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "label/buffer.h"
#include "mozelabel/graphics.h"
#include "mozelabel/label.h"
#include "support/fake_printer.h"

namespace {

using moze::test::FakePort;
using moze::test::ForgedPrinter;
using moze::test::printer_on;

using Call = std::function<int(Printer *)>;

// Copies what is queued but not yet sent. The copy is bounded by the buffer's length, not by a
// terminator, so leftover capacity behind the valid bytes does not show. As a separate string it
// also stays the same when a later command sends or grows the buffer.
std::string pending(const Printer *printer) {
    const CommandBuffer &b = printer->context->buffer;
    return std::string(reinterpret_cast<const char *>(b.data), static_cast<std::size_t>(b.length));
}

// These strings must be defined above the command tables. Objects in one source file are built in
// order of definition, and the tables join these strings into their expected bytes while they are
// being built; moved below, they would be read before construction.
const std::string kLong100(100, 'L');
// Longer than the 256 bytes a buffer starts with, so a command that carries it has to make the
// buffer grow before its line fits.
const std::string kLong300(300, 'W');
// Together with the next string this marks the edge of the QR content limit: 1019 bytes are sent,
// 1020 give -2. The row with 1020 bytes and a cell size of 0 also gives -2, not -1, which fixes
// the length check ahead of the cell check.
const std::string kQr1019(1019, 'q');
const std::string kQr1020(1020, 'q');

// One call with everything it may leave behind. Sent and waiting bytes are listed apart because a
// refused command is not always without effect: a setup with speed 0 returns -1 and writes
// nothing, yet its SIZE line stays in the buffer.
struct CommandCase {
    const char *name;
    // Takes the printer as an argument, so the table holds no printer of its own and every test
    // can bring a fresh one.
    Call call;
    // Rows that make two calls join their codes with a bitwise or, so 0 there means that both
    // calls returned 0.
    int code;
    std::string sent;     // every byte written; empty: nothing written
    std::string waiting;  // bytes left in the buffer afterwards
};

// GoogleTest prints the parameter when a case fails, and without this operator it would dump the
// raw bytes of the struct. It has to sit in the same namespace as the struct, where
// argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &out, const CommandCase &c) { return out << c.name; }

// clang-format off
const CommandCase kCommandCases[] = {
    {"setup_gap", [](Printer *p) { return KVAD_Setup(p, 60, 40, 4, 8, 1, 3, 0); }, 0,
     "SIZE 60mm,40mm\r\nSPEED 4\r\nDENSITY 8\r\nGAP 3mm,0mm\r\n", ""},
    {"setup_bline", [](Printer *p) { return KVAD_Setup(p, 60, 40, 4, 8, 0, 3, 0); }, 0,
     "SIZE 60mm,40mm\r\nSPEED 4\r\nDENSITY 8\r\nBLINE 3mm,0mm\r\n", ""},
    {"setup_negative_sensor_is_gap", [](Printer *p) { return KVAD_Setup(p, 100, 150, 1, 0, -5, 2, 1); }, 0,
     "SIZE 100mm,150mm\r\nSPEED 1\r\nDENSITY 0\r\nGAP 2mm,1mm\r\n", ""},
    {"setup_limits", [](Printer *p) { return KVAD_Setup(p, -5, 0, 7, 15, 1, -1, -2); }, 0,
     "SIZE -5mm,0mm\r\nSPEED 7\r\nDENSITY 15\r\nGAP -1mm,-2mm\r\n", ""},
    {"setup_speed_0", [](Printer *p) { return KVAD_Setup(p, 60, 40, 0, 8, 1, 3, 0); }, -1, "", "SIZE 60mm,40mm\r\n"},
    {"setup_speed_8", [](Printer *p) { return KVAD_Setup(p, 60, 40, 8, 8, 1, 3, 0); }, -1, "", "SIZE 60mm,40mm\r\n"},
    {"setup_speed_negative", [](Printer *p) { return KVAD_Setup(p, 60, 40, -3, 8, 1, 3, 0); }, -1, "",
     "SIZE 60mm,40mm\r\n"},
    {"setup_density_negative", [](Printer *p) { return KVAD_Setup(p, 60, 40, 4, -1, 1, 3, 0); }, -1, "",
     "SIZE 60mm,40mm\r\nSPEED 4\r\n"},
    {"setup_density_16", [](Printer *p) { return KVAD_Setup(p, 60, 40, 4, 16, 1, 3, 0); }, -1, "",
     "SIZE 60mm,40mm\r\nSPEED 4\r\n"},
    {"cls", [](Printer *p) { return KVAD_ClearBuffer(p); }, 0, "CLS\r\n", ""},
    {"print", [](Printer *p) { return KVAD_Print(p, 1, 3); }, 0, "PRINT 1,3\r\n", ""},
    {"print_negative", [](Printer *p) { return KVAD_Print(p, -1, 0); }, 0, "PRINT -1,0\r\n", ""},
    {"formfeed", [](Printer *p) { return KVAD_FormFeed(p); }, 0, "FORMFEED\r\n", ""},
    {"feed_0", [](Printer *p) { return KVAD_Feed(p, 0); }, 0, "FEED 0\r\n", ""},
    {"feed_65535", [](Printer *p) { return KVAD_Feed(p, 65535); }, 0, "FEED 65535\r\n", ""},
    {"feed_65536", [](Printer *p) { return KVAD_Feed(p, 65536); }, -1, "", ""},
    {"feed_negative", [](Printer *p) { return KVAD_Feed(p, -1); }, -1, "", ""},
    {"home", [](Printer *p) { return KVAD_Home(p); }, 0, "HOME\r\n", ""},
    {"offset_negative", [](Printer *p) { return KVAD_Offset(p, -2); }, 0, "OFFSET -2mm\r\n", ""},
    {"offset", [](Printer *p) { return KVAD_Offset(p, 12); }, 0, "OFFSET 12mm\r\n", ""},
    {"direction_5", [](Printer *p) { return KVAD_Direction(p, 5); }, 0, "DIRECTION 1\r\n", ""},
    {"direction_negative", [](Printer *p) { return KVAD_Direction(p, -1); }, 0, "DIRECTION 1\r\n", ""},
    {"direction_0", [](Printer *p) { return KVAD_Direction(p, 0); }, 0, "DIRECTION 0\r\n", ""},
    {"tear_on", [](Printer *p) { return KVAD_SetTear(p, -1); }, 0, "SET TEAR ON\r\n", ""},
    {"tear_off", [](Printer *p) { return KVAD_SetTear(p, 0); }, 0, "SET TEAR OFF\r\n", ""},
    {"ribbon_on", [](Printer *p) { return KVAD_SetRibbon(p, 7); }, 0, "SET RIBBON ON\r\n", ""},
    {"ribbon_off", [](Printer *p) { return KVAD_SetRibbon(p, 0); }, 0, "SET RIBBON OFF\r\n", ""},
    {"codepage", [](Printer *p) { return KVAD_SetCodePage(p, 850); }, 0, "CODEPAGE 850\r\n", ""},
    {"codepage_negative", [](Printer *p) { return KVAD_SetCodePage(p, -1); }, 0, "CODEPAGE -1\r\n", ""},
    {"learn", [](Printer *p) { return KVAD_Learn(p); }, 0, "ZZZLEARN\r\n", ""},
    {"selftest", [](Printer *p) { return KVAD_SelfTest(p); }, 0, "SELFTEST\r\n", ""},

    {"text", [](Printer *p) { return KVAD_Text(p, 100, 50, 3, 1, 1, 1, "ABC"); }, 0,
     "TEXT 100,50,\"3\",90,1,1,\"ABC\"\r\n", ""},
    {"text_rotation_2_3", [](Printer *p) { return KVAD_Text(p, 0, 0, 0, 2, 2, 3, "x") | KVAD_Text(p, 0, 0, 0, 3, 1, 1, "y"); }, 0,
     "TEXT 0,0,\"0\",180,2,3,\"x\"\r\nTEXT 0,0,\"0\",270,1,1,\"y\"\r\n", ""},
    {"text_rotation_4", [](Printer *p) { return KVAD_Text(p, 1, 2, 1, 4, 1, 1, "a"); }, 0,
     "TEXT 1,2,\"1\",0,1,1,\"a\"\r\n", ""},
    {"text_rotation_negative", [](Printer *p) { return KVAD_Text(p, 1, 2, 1, -1, 1, 1, "a"); }, 0,
     "TEXT 1,2,\"1\",0,1,1,\"a\"\r\n", ""},
    {"text_font_9", [](Printer *p) { return KVAD_Text(p, 1, 2, 9, 0, 1, 1, "a"); }, 0,
     "TEXT 1,2,\"9\",0,1,1,\"a\"\r\n", ""},
    {"text_font_10", [](Printer *p) { return KVAD_Text(p, 1, 2, 10, 0, 1, 1, "a"); }, 0,
     "TEXT 1,2,\"ROMAN.TTF\",0,1,1,\"a\"\r\n", ""},
    {"text_font_1000", [](Printer *p) { return KVAD_Text(p, 1, 2, 1000, 0, 1, 1, "a"); }, 0,
     "TEXT 1,2,\"ROMAN.TTF\",0,1,1,\"a\"\r\n", ""},
    {"text_font_negative", [](Printer *p) { return KVAD_Text(p, 1, 2, -1, 0, 1, 1, "a"); }, 0,
     "TEXT 1,2,\"-1\",0,1,1,\"a\"\r\n", ""},
    {"text_font_min", [](Printer *p) { return KVAD_Text(p, 1, 2, INT_MIN, 0, 1, 1, "a"); }, 0,
     "TEXT 1,2,\"-2147483648\",0,1,1,\"a\"\r\n", ""},
    {"text_quote", [](Printer *p) { return KVAD_Text(p, -10, -20, 2, 0, -1, 0, "say \"hi\""); }, 0,
     "TEXT -10,-20,\"2\",0,-1,0,\"say \"hi\"\"\r\n", ""},
    {"text_empty", [](Printer *p) { return KVAD_Text(p, 10, 10, 1, 0, 1, 1, ""); }, 0,
     "TEXT 10,10,\"1\",0,1,1,\"\"\r\n", ""},
    {"text_100", [](Printer *p) { return KVAD_Text(p, INT_MIN, INT_MAX, 5, 1, INT_MAX, INT_MIN, kLong100.c_str()); }, 0,
     "TEXT -2147483648,2147483647,\"5\",90,2147483647,-2147483648,\"" + kLong100 + "\"\r\n", ""},
    {"text_300", [](Printer *p) { return KVAD_Text(p, 1, 2, 3, 3, 4, 5, kLong300.c_str()); }, 0,
     "TEXT 1,2,\"3\",270,4,5,\"" + kLong300 + "\"\r\n", ""},
    {"text_null", [](Printer *p) { return KVAD_Text(p, 1, 2, 3, 3, 4, 5, nullptr); }, -1, "", ""},

    {"block", [](Printer *p) { return KVAD_Block(p, 10, 20, 300, 100, 3, 1, 1, 2, 4, 1, "ABC"); }, 0,
     "BLOCK 10,20,300,100,\"3\",90,1,2,4,1,\"ABC\"\r\n", ""},
    {"block_font_negative", [](Printer *p) { return KVAD_Block(p, 0, 0, 1, 1, -1, 0, 1, 1, 0, 0, "x"); }, 0,
     "BLOCK 0,0,1,1,\"ROMAN.TTF\",0,1,1,0,0,\"x\"\r\n", ""},
    {"block_font_0_9", [](Printer *p) { return KVAD_Block(p, 0, 0, 1, 1, 9, 2, 1, 1, 0, 0, "x"); }, 0,
     "BLOCK 0,0,1,1,\"9\",180,1,1,0,0,\"x\"\r\n", ""},
    {"block_font_10", [](Printer *p) { return KVAD_Block(p, 0, 0, 1, 1, 10, 7, 1, 1, 0, 0, "x"); }, 0,
     "BLOCK 0,0,1,1,\"ROMAN.TTF\",0,1,1,0,0,\"x\"\r\n", ""},
    {"block_negatives", [](Printer *p) { return KVAD_Block(p, -1, -2, -3, -4, 0, 3, -5, -6, -7, -8, ""); }, 0,
     "BLOCK -1,-2,-3,-4,\"0\",270,-5,-6,-7,-8,\"\"\r\n", ""},
    {"block_300", [](Printer *p) { return KVAD_Block(p, 1, 2, 3, 4, 5, 0, 1, 1, 0, 2, kLong300.c_str()); }, 0,
     "BLOCK 1,2,3,4,\"5\",0,1,1,0,2,\"" + kLong300 + "\"\r\n", ""},
    {"block_null", [](Printer *p) { return KVAD_Block(p, 1, 2, 3, 4, 5, 0, 1, 1, 0, 2, nullptr); }, -1, "", ""},

    {"barcode", [](Printer *p) { return KVAD_BarCode(p, 10, 20, 0, 50, 5, 0, 2, 2, "12345"); }, 0,
     "BARCODE 10,20,\"128\",50,1,0,2,2,\"12345\"\r\n", ""},
    {"barcode_type_29", [](Printer *p) { return KVAD_BarCode(p, 1, 2, 29, 3, 0, 1, 4, 5, "9"); }, 0,
     "BARCODE 1,2,\"11\",3,0,90,4,5,\"9\"\r\n", ""},
    {"barcode_type_10", [](Printer *p) { return KVAD_BarCode(p, 1, 2, 10, 3, 2, 2, 4, 5, "9"); }, 0,
     "BARCODE 1,2,\"EAN13+2\",3,1,180,4,5,\"9\"\r\n", ""},
    {"barcode_type_26", [](Printer *p) { return KVAD_BarCode(p, 1, 2, 26, 3, -1, 3, 4, 5, "9"); }, 0,
     "BARCODE 1,2,\"PLESSEY\",3,1,270,4,5,\"9\"\r\n", ""},
    {"barcode_type_30", [](Printer *p) { return KVAD_BarCode(p, 1, 2, 30, 3, 0, 0, 4, 5, "9"); }, -1, "", ""},
    {"barcode_type_negative", [](Printer *p) { return KVAD_BarCode(p, 1, 2, -1, 3, 0, 0, 4, 5, "9"); }, -1, "", ""},
    {"barcode_300", [](Printer *p) { return KVAD_BarCode(p, 1, 2, 5, 3, 0, 0, 4, 5, kLong300.c_str()); }, 0,
     "BARCODE 1,2,\"39\",3,0,0,4,5,\"" + kLong300 + "\"\r\n", ""},
    {"barcode_null", [](Printer *p) { return KVAD_BarCode(p, 1, 2, 5, 3, 0, 0, 4, 5, nullptr); }, -1, "", ""},

    {"qr", [](Printer *p) { return KVAD_QrCode(p, 10, 10, 2, 4, 0, 0, 1, 9, "\"ABC\""); }, 0,
     "QRCODE 10,10,Q,4,A,0,M2,S7,\"ABC\"\r\n", ""},
    {"qr_unquoted", [](Printer *p) { return KVAD_QrCode(p, 10, 10, 0, 1, 1, 1, 0, 0, "ABC"); }, 0,
     "QRCODE 10,10,L,1,M,90,M1,S0,ABC\r\n", ""},
    {"qr_level_m_h", [](Printer *p) { return KVAD_QrCode(p, 1, 2, 1, 10, -1, 2, 5, 8, "x") | KVAD_QrCode(p, 1, 2, 3, 10, -1, 2, 5, 8, "x"); }, 0,
     "QRCODE 1,2,M,10,M,180,M2,S8,x\r\nQRCODE 1,2,H,10,M,180,M2,S8,x\r\n", ""},
    {"qr_level_7_mask_negative", [](Printer *p) { return KVAD_QrCode(p, 1, 2, 7, 3, 0, 3, 0, -1, "x"); }, 0,
     "QRCODE 1,2,L,3,A,270,M1,S7,x\r\n", ""},
    {"qr_level_negative", [](Printer *p) { return KVAD_QrCode(p, 1, 2, -2, 3, 0, 4, 0, 5, "x"); }, 0,
     "QRCODE 1,2,L,3,A,0,M1,S5,x\r\n", ""},
    {"qr_cell_0", [](Printer *p) { return KVAD_QrCode(p, 1, 2, 0, 0, 0, 0, 0, 0, "x"); }, -1, "", ""},
    {"qr_cell_11", [](Printer *p) { return KVAD_QrCode(p, 1, 2, 0, 11, 0, 0, 0, 0, "x"); }, -1, "", ""},
    {"qr_cell_negative", [](Printer *p) { return KVAD_QrCode(p, 1, 2, 0, -4, 0, 0, 0, 0, "x"); }, -1, "", ""},
    {"qr_1019", [](Printer *p) { return KVAD_QrCode(p, 1, 2, 0, 3, 0, 0, 0, 0, kQr1019.c_str()); }, 0,
     "QRCODE 1,2,L,3,A,0,M1,S0," + kQr1019 + "\r\n", ""},
    {"qr_1020", [](Printer *p) { return KVAD_QrCode(p, 1, 2, 0, 3, 0, 0, 0, 0, kQr1020.c_str()); }, -2, "", ""},
    {"qr_1020_before_cell", [](Printer *p) { return KVAD_QrCode(p, 1, 2, 0, 0, 0, 0, 0, 0, kQr1020.c_str()); }, -2, "", ""},
    {"qr_null", [](Printer *p) { return KVAD_QrCode(p, 1, 2, 0, 3, 0, 0, 0, 0, nullptr); }, -1, "", ""},

    {"pdf417", [](Printer *p) { return KVAD_PDF417(p, 10, 10, 400, 200, 0, "E3", "ABC"); }, 0,
     "PDF417 10,10,400,200,0,E3,\"ABC\"\r\n", ""},
    {"pdf417_no_options", [](Printer *p) { return KVAD_PDF417(p, 10, 10, 400, 200, 0, "", "ABC"); }, 0,
     "PDF417 10,10,400,200,0,\"ABC\"\r\n", ""},
    {"pdf417_null_options", [](Printer *p) { return KVAD_PDF417(p, 10, 10, 400, 200, 1, nullptr, "ABC"); }, 0,
     "PDF417 10,10,400,200,90,\"ABC\"\r\n", ""},
    {"pdf417_many_options", [](Printer *p) { return KVAD_PDF417(p, -1, -2, 0, 0, 5, "E3,M0,R5", ""); }, 0,
     "PDF417 -1,-2,0,0,0,E3,M0,R5,\"\"\r\n", ""},
    {"pdf417_long_options", [](Printer *p) { return KVAD_PDF417(p, 1, 2, 3, 4, 2, kLong300.c_str(), kLong300.c_str()); }, 0,
     "PDF417 1,2,3,4,180," + kLong300 + ",\"" + kLong300 + "\"\r\n", ""},
    {"pdf417_null", [](Printer *p) { return KVAD_PDF417(p, 1, 2, 3, 4, 2, "E3", nullptr); }, -1, "", ""},
};
// clang-format on

class CommandBytes : public ::testing::TestWithParam<CommandCase> {};

// Runs one table row on a fresh printer and compares all three results: the return code, the bytes
// that reached the port and the bytes left in the buffer. A new command row needs no test code of
// its own.
TEST_P(CommandBytes, SendsExactlyItsLine) {
    const CommandCase &c = GetParam();
    FakePort port;
    // The port is declared before the printer that writes to it. Locals are destroyed in reverse
    // order, so the port outlives the printer; keep this order in new tests.
    auto printer = printer_on(port, "ML-310");
    EXPECT_EQ(c.call(printer.get()), c.code);
    // The wire holds the bytes of all writes joined together, so a row with two calls lists both
    // lines in one string.
    EXPECT_EQ(port.wire, c.sent);
    // An empty wire alone would also fit a write of zero bytes or a failed one, so the list of
    // attempted writes has to be empty too.
    if (c.sent.empty()) {
        EXPECT_TRUE(port.writes.empty());
    }
    // Checked for successful rows as well: a command that was sent must leave an empty buffer, or
    // its bytes would go out again with the next one.
    EXPECT_EQ(pending(printer.get()), c.waiting);
}

// The row's name becomes part of the test's name. GoogleTest accepts letters, digits and
// underscores there and needs the names to be unique, so a new row must keep to both rules.
INSTANTIATE_TEST_SUITE_P(All, CommandBytes, ::testing::ValuesIn(kCommandCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Counts the line by hand as a check apart from the table: 5 bytes for TEXT and its space, 18 for
// the six arguments with their commas, 5 for the quoted ABC and 2 for the line end make 30.
TEST(CommandBytes, TextExampleIsThirtyBytesWithCrLf) {
    FakePort port;
    auto printer = printer_on(port, "ML-200");
    ASSERT_EQ(KVAD_Text(printer.get(), 100, 50, 3, 1, 1, 1, "ABC"), 0);
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0].size(), 30u);
}

// The position in the array is the type number passed to the command, so the order of the names is
// the thing under test. The loop first checks what is sent for types 0 to 29, then the public
// header is read and held against the same array.
TEST(CommandBytes, EveryBarcodeTypeName) {
    const char *names[] = {"128",  "128M",  "EAN128",  "25",      "25C",   "39",     "39C",    "39S",
                           "93",   "EAN13", "EAN13+2", "EAN13+5", "EAN8",  "EAN8+2", "EAN8+5", "CODA",
                           "POST", "UPCA",  "UPCA+2",  "UPCA+5",  "UPCE",  "UPCE+2", "UPCE+5", "CPOST",
                           "MSI",  "MSIC",  "PLESSEY", "ITF14",   "EAN14", "11"};
    FakePort port;
    auto printer = printer_on(port, "ML-200");
    for (int type = 0; type < 30; ++type) {
        ASSERT_EQ(KVAD_BarCode(printer.get(), 0, 0, type, 1, 0, 0, 1, 1, "0"), 0);
        // Looks at the last write, since the port keeps one entry for each type sent so far.
        EXPECT_EQ(port.writes.back(), std::string("BARCODE 0,0,\"") + names[type] + "\",1,0,0,1,1,\"0\"\r\n");
    }
    // The public names say the same: MOZE_BARCODE_EAN13_2 is "EAN13+2".
    const char *fixtures = std::getenv("MOZE_FIXTURES");
    // Must stop the test here: building a std::string from a null pointer on the next lines is
    // undefined behaviour. The variable has to be set in the environment of whoever runs the
    // tests.
    ASSERT_NE(fixtures, nullptr);
    // The header is found relative to the fixtures directory, two levels up and then into include.
    // Moving either directory breaks this path.
    std::ifstream header(std::string(fixtures) + "/../../include/mozelabel/moze_constants.h");
    // A header that cannot be opened ends the test here, instead of showing up later as a puzzling
    // count of 0 names.
    ASSERT_TRUE(header.good());
    int named = 0;
    for (std::string line; std::getline(header, line);) {
        std::istringstream words(line);
        std::string directive, name;
        int value = -1;
        // Skips each line that does not read as a directive, a name and an integer, or whose name
        // lacks the prefix; rfind with position 0 tests for a prefix. A barcode macro whose value
        // is not a plain number would be skipped too, and the final count would then fall short.
        if (!(words >> directive >> name >> value) || directive != "#define" || name.rfind("MOZE_BARCODE_", 0) != 0)
            continue;
        std::string written = name.substr(std::strlen("MOZE_BARCODE_"));
        // A macro name cannot contain a plus sign, so every underscore left after the prefix
        // stands for one: EAN13_2 becomes EAN13+2, while CODA stays as it is.
        std::replace(written.begin(), written.end(), '_', '+');
        // Both bounds have to be asserted before the value is used as an index into the array of
        // 30 names.
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 30);
        EXPECT_EQ(written, names[value]) << name;
        ++named;
    }
    // Guards against macros that are missing or were skipped above. Each counted macro has matched
    // the name at its own value, so 30 different ones cover all the types.
    EXPECT_EQ(named, 30);
}

// Each command with arguments that would pass, and with arguments that fail
// a range check where the command has one: the frame's checks come first.
struct NamedCall {
    const char *name;
    // No expected code is stored, because each test over this table expects one code for all rows.
    // That is the point of the bad rows: a feed of 65536 gives -1 on a usable printer, but here
    // has to give the code of the earlier check.
    Call call;
};

// clang-format off
const NamedCall kEveryCommand[] = {
    {"setup", [](Printer *p) { return KVAD_Setup(p, 60, 40, 4, 8, 1, 3, 0); }},
    {"setup_bad_speed", [](Printer *p) { return KVAD_Setup(p, 60, 40, 9, 8, 1, 3, 0); }},
    {"cls", [](Printer *p) { return KVAD_ClearBuffer(p); }},
    {"print", [](Printer *p) { return KVAD_Print(p, 1, 1); }},
    {"formfeed", [](Printer *p) { return KVAD_FormFeed(p); }},
    {"feed", [](Printer *p) { return KVAD_Feed(p, 10); }},
    {"feed_bad", [](Printer *p) { return KVAD_Feed(p, 65536); }},
    {"home", [](Printer *p) { return KVAD_Home(p); }},
    {"offset", [](Printer *p) { return KVAD_Offset(p, 1); }},
    {"direction", [](Printer *p) { return KVAD_Direction(p, 1); }},
    {"tear", [](Printer *p) { return KVAD_SetTear(p, 1); }},
    {"ribbon", [](Printer *p) { return KVAD_SetRibbon(p, 1); }},
    {"codepage", [](Printer *p) { return KVAD_SetCodePage(p, 437); }},
    {"learn", [](Printer *p) { return KVAD_Learn(p); }},
    {"selftest", [](Printer *p) { return KVAD_SelfTest(p); }},
    {"text", [](Printer *p) { return KVAD_Text(p, 1, 1, 1, 0, 1, 1, "A"); }},
    {"text_null", [](Printer *p) { return KVAD_Text(p, 1, 1, 1, 0, 1, 1, nullptr); }},
    {"block", [](Printer *p) { return KVAD_Block(p, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, "A"); }},
    {"barcode", [](Printer *p) { return KVAD_BarCode(p, 1, 1, 0, 1, 0, 0, 1, 1, "1"); }},
    {"barcode_bad_type", [](Printer *p) { return KVAD_BarCode(p, 1, 1, 30, 1, 0, 0, 1, 1, "1"); }},
    {"qr", [](Printer *p) { return KVAD_QrCode(p, 1, 1, 0, 1, 0, 0, 0, 0, "1"); }},
    {"qr_bad_cell", [](Printer *p) { return KVAD_QrCode(p, 1, 1, 0, 0, 0, 0, 0, 0, "1"); }},
    {"qr_too_long", [](Printer *p) { return KVAD_QrCode(p, 1, 1, 0, 1, 0, 0, 0, 0, kQr1020.c_str()); }},
    {"pdf417", [](Printer *p) { return KVAD_PDF417(p, 1, 1, 1, 1, 0, "", "1"); }},
    {"box", [](Printer *p) { return KVAD_Box(p, 1, 2, 3, 4, 5); }},
    {"status", [](Printer *p) { int s = 77; const int rc = KVAD_GetPrinterStatus(p, &s); return s == 77 ? rc : 1000; }},
    {"serial", [](Printer *p) { char t[32] = "unchanged"; const int rc = KVAD_GetSN(p, t); return std::string(t) == "unchanged" ? rc : 1000; }},
};
// clang-format on

class CheckOrder : public ::testing::TestWithParam<NamedCall> {};

// The status and serial rows return 1000 if the call changed their output argument, so a match
// with the expected code also shows that the output was left alone. This holds for every test over
// the table.
TEST_P(CheckOrder, NullHandleGivesMinus6) { EXPECT_EQ(GetParam().call(nullptr), -6); }

// The forged record is not null, so comparing the handle with null is not enough to refuse it. The
// port and buffer of the real printer it was made from are checked as well: a refused handle must
// leave no trace there.
TEST_P(CheckOrder, RecordNeverHandedOutGivesMinus6) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    ForgedPrinter forged(*printer);
    EXPECT_EQ(GetParam().call(forged.get()), -6);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(printer->context->buffer.length, 0);
}

// The closed port is reported ahead of argument errors, so a null text gives -309 here and not -1.
// The empty buffer matters most for the setup row with a bad speed, which on an open port would
// already have queued its SIZE line.
TEST_P(CheckOrder, PortNotOpenGivesMinus309) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    // Changes just the flag the commands look at; the fake port itself is not touched.
    printer->port_open = false;
    EXPECT_EQ(GetParam().call(printer.get()), -309);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(printer->context->buffer.length, 0);
}

// A receipt model is refused even when the arguments are wrong too: the QR row with 1020 bytes
// gives -3 here, not -2. The buffer is checked by length and not by capacity, since a QR command
// may grow the buffer before its model check.
TEST_P(CheckOrder, ModelWithoutLabelLanguageGivesMinus3) {
    for (const char *model : {"MR-58", "MR-80", "MB-80R"}) {
        FakePort port;
        auto printer = printer_on(port, model);
        // Ends the test for a model name that yields no printer, before the lines below
        // dereference it.
        ASSERT_NE(printer, nullptr) << model;
        EXPECT_EQ(GetParam().call(printer.get()), -3) << model;
        EXPECT_TRUE(port.writes.empty());
        EXPECT_EQ(printer->context->buffer.length, 0);
    }
}

// Runs every row under each of the four tests above, so a new command gets all of these checks
// from a single row in the table.
INSTANTIATE_TEST_SUITE_P(All, CheckOrder, ::testing::ValuesIn(kEveryCommand),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CommandModels, UnknownModelAndFamilyRowsTakeTheLabelLanguage) {
    // "unknown" has every bit; MR-80L is the receipt-only second row of a
    // family whose first row takes the label language.
    for (const char *model : {"unknown", "MR-80L", "MM-300W", "ML-2100"}) {
        FakePort port;
        auto printer = printer_on(port, model);
        // The argument is out of range on purpose. A result of -1 instead of -3 shows that the
        // model check let the call through to the range check.
        EXPECT_EQ(KVAD_Feed(printer.get(), 65536), -1) << model;
        EXPECT_EQ(KVAD_Home(printer.get()), 0) << model;
        // One write in total: the refused feed sent nothing, and HOME went out without any bytes
        // in front of it.
        ASSERT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(port.writes[0], "HOME\r\n");
    }
}

// The scripted result applies to the first write and later writes succeed. A failed command is
// therefore not lost: its bytes stay queued, the next command appends its line behind them, and
// both leave in one write in their original order.
TEST(FailedSend, BytesGoOutInFrontOfTheNextCommand) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    port.write_results = {-322};
    EXPECT_EQ(KVAD_ClearBuffer(printer.get()), -322);
    EXPECT_EQ(pending(printer.get()), "CLS\r\n");
    EXPECT_EQ(KVAD_Home(printer.get()), 0);
    // The port records attempts, failed ones included, so there are two entries here although the
    // wire shows CLS once.
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[1], "CLS\r\nHOME\r\n");
    EXPECT_EQ(port.wire, "CLS\r\nHOME\r\n");
    EXPECT_EQ(printer->context->buffer.length, 0);
}

// Bytes the port took before it failed must leave the buffer, or the printer would get them twice.
// Of the 20 taken, 16 are the whole SIZE line and 4 are the start of the next, so the following
// write begins in the middle of the word SPEED.
TEST(FailedSend, APartialWriteIsNotRepeated) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    port.write_results = {-322};
    port.write_sent_on_failure = {20};
    EXPECT_EQ(KVAD_Setup(printer.get(), 60, 40, 4, 8, 1, 3, 0), -322);
    EXPECT_EQ(KVAD_Print(printer.get(), 1, 1), 0);
    // The joined wire is what the printer sees: five complete lines, although the cut between the
    // two writes fell inside one of them.
    EXPECT_EQ(port.wire, "SIZE 60mm,40mm\r\nSPEED 4\r\nDENSITY 8\r\nGAP 3mm,0mm\r\nPRINT 1,1\r\n");
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[1], "D 4\r\nDENSITY 8\r\nGAP 3mm,0mm\r\nPRINT 1,1\r\n");
}

// Follows one queue through two failed sends and a good one, reading the count after each step, to
// show that the count and the bytes still to be sent stay in agreement.
TEST(PendingBytes, CountedAndSentOnTheirOwn) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    // Starts at a value no count can have, so the 0 expected below must have been stored by the
    // call.
    int count = -5;
    ASSERT_EQ(GetPendingBytes(printer.get(), &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(SendPending(printer.get()), 0);  // nothing queued: no write at all
    EXPECT_TRUE(port.writes.empty());

    // 40 bytes: 20 go out before the write times out, then 15 of the rest
    // before the first send of the queue fails too.
    port.write_results = {-322, -322};
    // Paired by position with the results above: the first failing write takes 20 bytes, the
    // second 15.
    port.write_sent_on_failure = {20, 15};
    ASSERT_EQ(KVAD_Setup(printer.get(), 60, 40, 4, 8, 1, 3, 0), -322);
    const std::string all = "SIZE 60mm,40mm\r\nSPEED 4\r\nDENSITY 8\r\nGAP 3mm,0mm\r\n";
    ASSERT_EQ(GetPendingBytes(printer.get(), &count), 0);
    // The four lines have 16, 9, 11 and 13 bytes, 49 in all, so 29 are left after the first 20.
    EXPECT_EQ(count, static_cast<int>(all.size()) - 20);
    // The port's own code is passed on to the caller, and the bytes it took before failing are
    // still dropped from the queue.
    EXPECT_EQ(SendPending(printer.get()), -322);
    ASSERT_EQ(GetPendingBytes(printer.get(), &count), 0);
    EXPECT_EQ(count, static_cast<int>(all.size()) - 35);
    EXPECT_EQ(SendPending(printer.get()), 0);
    ASSERT_EQ(GetPendingBytes(printer.get(), &count), 0);
    EXPECT_EQ(count, 0);
    // Three writes together give each byte once and in order, with nothing lost or repeated at the
    // two cuts.
    EXPECT_EQ(port.wire, all);
    ASSERT_EQ(port.writes.size(), 3u);
    // Starts where 20 and 15 bytes have already gone. Offset 35 is the line feed that ends the
    // DENSITY line, so the last write holds that byte and the 13 of the GAP line.
    EXPECT_EQ(port.writes[2], all.substr(35));
    EXPECT_EQ(SendPending(printer.get()), 0);
    EXPECT_EQ(port.writes.size(), 3u);
}

// Covers the two queue functions, which check the handle as the commands do but differ on a closed
// port: sending is refused with -309, counting still works.
TEST(PendingBytes, ChecksComeFirst) {
    int count = 7;
    EXPECT_EQ(SendPending(nullptr), -6);
    EXPECT_EQ(GetPendingBytes(nullptr, &count), -6);
    // The refused call must not have stored anything in the caller's variable.
    EXPECT_EQ(count, 7);
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    EXPECT_EQ(GetPendingBytes(printer.get(), nullptr), -1);
    ForgedPrinter forged(*printer);
    EXPECT_EQ(GetPendingBytes(forged.get(), &count), -6);
    EXPECT_EQ(SendPending(forged.get()), -6);

    // A closed port keeps its queue: it is counted, and not sent.
    port.write_results = {-322};
    ASSERT_EQ(KVAD_Home(printer.get()), -322);
    printer->port_open = false;
    EXPECT_EQ(SendPending(printer.get()), -309);
    ASSERT_EQ(GetPendingBytes(printer.get(), &count), 0);
    // The 6 bytes of HOME with its line end, still queued after the failed write and the refused
    // send.
    EXPECT_EQ(count, 6);
    // The one write is the failed HOME; the refusal on the closed port came before any attempt to
    // write.
    EXPECT_EQ(port.writes.size(), 1u);
    printer->port_open = true;
}

// The speed is checked after the SIZE line has been queued, and the error does not take that line
// back. A caller who ignores the -1 therefore still sends the new size with the next successful
// command.
TEST(FailedSend, ALineLeftBySetupGoesOutWithTheNextCommand) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    EXPECT_EQ(KVAD_Setup(printer.get(), 60, 40, 9, 8, 1, 3, 0), -1);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(KVAD_ClearBuffer(printer.get()), 0);
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], "SIZE 60mm,40mm\r\nCLS\r\n");
}

// A line break inside a caller's text would end the command's line early
// and run the rest as commands ("...\r\nPRINT 1,3"). Every command that
// carries text refuses it, and whatever was already waiting stays as it was.
struct TextCommand {
    const char *name;
    // The second argument is the text under test. Each row decides where it goes, which lets the
    // PDF417 command appear twice: once with the text as content and once as its options.
    std::function<int(Printer *, const char *)> call;
};

// clang-format off
const TextCommand kTextCommands[] = {
    {"text", [](Printer *p, const char *t) { return KVAD_Text(p, 1, 1, 1, 0, 1, 1, t); }},
    {"block", [](Printer *p, const char *t) { return KVAD_Block(p, 1, 1, 100, 100, 1, 0, 1, 1, 0, 0, t); }},
    {"barcode", [](Printer *p, const char *t) { return KVAD_BarCode(p, 1, 1, 0, 50, 1, 0, 2, 2, t); }},
    {"qrcode", [](Printer *p, const char *t) { return KVAD_QrCode(p, 1, 1, 0, 4, 0, 0, 1, 0, t); }},
    {"pdf417", [](Printer *p, const char *t) { return KVAD_PDF417(p, 1, 1, 400, 200, 0, "E3", t); }},
    {"pdf417_options", [](Printer *p, const char *t) { return KVAD_PDF417(p, 1, 1, 400, 200, 0, t, "ABC"); }},
};
// clang-format on

TEST(ContentLineBreaks, AreRefusedWithNothingAppendedOrSent) {
    // Six commands, three kinds of line break and three positions give 54 refusals. Bytes are
    // already waiting in each, so the test can tell a command that left the buffer alone from one
    // that emptied it or added part of a line.
    const std::string waiting = "SIZE 60mm,40mm\r\n";  // left by an earlier failure
    for (const TextCommand &command : kTextCommands) {
        // A lone carriage return and a lone line feed count as breaks, not just the pair.
        for (const char *brk : {"\r", "\n", "\r\n"}) {
            // Puts the break at the start, in the middle and at the very end, so a check that
            // skips the first or last character would be caught.
            const std::string texts[] = {std::string(brk) + "PRINT 1,3", std::string("12") + brk + "PRINT 1,3",
                                         std::string("123") + brk};
            for (const std::string &text : texts) {
                SCOPED_TRACE(std::string(command.name) + " with \"" + text + "\"");
                FakePort port;
                auto printer = printer_on(port, "ML-310");
                // Appending directly fills the buffer without a send, which gives the state after
                // a failed command without having to script one.
                ASSERT_EQ(moze::append_bytes(printer->context, waiting.data(), waiting.size()), 0);
                EXPECT_EQ(command.call(printer.get(), text.c_str()), -1);
                EXPECT_TRUE(port.writes.empty());
                EXPECT_EQ(pending(printer.get()), waiting);
            }
        }
        // The same command with a clean text goes out behind the waiting bytes.
        FakePort port;
        auto printer = printer_on(port, "ML-310");
        ASSERT_EQ(moze::append_bytes(printer->context, waiting.data(), waiting.size()), 0);
        // A tab and a double quote are accepted by all six commands, so the refusal must not be
        // widened to every control or special character.
        EXPECT_EQ(command.call(printer.get(), "12\t\"3"), 0) << command.name;
        ASSERT_EQ(port.writes.size(), 1u) << command.name;
        // Only the front of the write is compared, as the command's own line behind it differs
        // from row to row.
        EXPECT_EQ(port.writes[0].rfind(waiting, 0), 0u) << command.name;
        EXPECT_EQ(pending(printer.get()), "") << command.name;
    }
}

// A fixed command asks for 32 free bytes whatever its real length. From a capacity of 256, 100
// waiting bytes leave 156 and 224 leave exactly 32, so neither grows; 230 leave 26, and the buffer
// grows by 128 to 384 although the 6 bytes of HOME would have fitted.
TEST(RoomSteps, FixedCommandGrowsOnlyWhenFewerThan32AreFree) {
    struct Case {
        int waiting;
        int capacity;
    };
    for (const Case c : {Case{100, 256}, Case{224, 256}, Case{230, 384}}) {
        FakePort port;
        auto printer = printer_on(port, "ML-310");
        const std::string bytes(static_cast<std::size_t>(c.waiting), 'z');
        ASSERT_EQ(moze::append_bytes(printer->context, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(KVAD_Home(printer.get()), 0);
        // Read after the line has been sent, so it also shows that sending does not give the added
        // room back.
        EXPECT_EQ(printer->context->buffer.capacity, c.capacity) << c.waiting;
        ASSERT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(port.writes[0], bytes + "HOME\r\n");
    }
}

// The 49 bytes of this setup would fit in the 86 free ones, and 86 is well above the 32 of a fixed
// command. Growth here can therefore only come from the larger reserve of 96.
TEST(RoomSteps, SetupReservesNinetySix) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    const std::string bytes(170, 'z');  // 86 free: below 96
    ASSERT_EQ(moze::append_bytes(printer->context, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(KVAD_Setup(printer.get(), 60, 40, 4, 8, 1, 3, 0), 0);
    EXPECT_EQ(printer->context->buffer.capacity, 384);
}

// The room asked for follows the content length: 300 bytes do not fit in the empty 256, and the
// buffer grows by 384 in one go, where the fixed commands above add 128.
TEST(RoomSteps, QrContentOf300Grows256To640) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    EXPECT_EQ(KVAD_QrCode(printer.get(), 10, 10, 0, 4, 0, 0, 0, 0, kLong300.c_str()), 0);
    EXPECT_EQ(printer->context->buffer.capacity, 640);
    // The receipt model grows too, before its model check refuses the line.
    FakePort other;
    auto receipt = printer_on(other, "MR-58");
    // The call is refused, yet the larger capacity stays. Moving the model check in front of the
    // growth would change this result.
    EXPECT_EQ(KVAD_QrCode(receipt.get(), 10, 10, 0, 4, 0, 0, 0, 0, kLong300.c_str()), -3);
    EXPECT_EQ(receipt->context->buffer.capacity, 640);
}

TEST(RoomSteps, ALineThatStillDoesNotFitGetsTheRoomItNeeds) {
    // 40 free bytes and an 8-byte text: the content step (40 needed) takes
    // nothing, and the 150-byte line of long numbers still goes out whole.
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    // Leaves 256 - 216 = 40 bytes free, exactly the 8 of the text plus 32, so the first check
    // finds enough room and does not grow the buffer.
    const std::string waiting(216, 'z');
    ASSERT_EQ(moze::append_bytes(printer->context, waiting.data(), waiting.size()), 0);
    EXPECT_EQ(KVAD_Block(printer.get(), INT_MIN, INT_MIN, INT_MIN, INT_MIN, 1, 0, INT_MIN, INT_MIN, INT_MIN, INT_MIN,
                         "abcdefgh"),
              0);
    // The waiting bytes and the long line leave together in a single write, not in pieces.
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], waiting +
                                  "BLOCK -2147483648,-2147483648,-2147483648,-2147483648,\"1\",0,-2147483648,"
                                  "-2147483648,-2147483648,-2147483648,\"abcdefgh\"\r\n");
}

}  // namespace
