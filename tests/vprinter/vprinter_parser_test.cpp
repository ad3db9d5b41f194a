// The virtual printer's byte stream: state commands, queries, and senders
// that misbehave.
#include <algorithm>
#include <functional>
#include <random>
#include <thread>

#include "vprinter_util.h"

using moze::test::send_bytes;
using moze::test::TempDir;
using moze_vp::MediaState;
using moze_vp::VirtualPrinter;

namespace {

// Pairs raw command lines with a predicate over the state they should leave. The predicate
// receives the whole MediaState, so one case can check several fields at once.
struct StateCase {
    const char *lines;
    std::function<bool(const MediaState &)> check;
};

TEST(VprinterState, CommandsSetThePrinterState) {
    // The expected dot counts fit 203 dots per inch, rounded: 60 mm is 60 / 25.4 * 203 = 479.5, so
    // 480, and a bare 1.5 is inches, 304.5, so 305. Sizes given in dots pass through unchanged.
    const StateCase cases[] = {
        {"SIZE 60mm,40mm\r\n", [](const MediaState &m) { return m.width_dots == 480 && m.height_dots == 320; }},
        {"SIZE 2,1.5\r\n", [](const MediaState &m) { return m.width_dots == 406 && m.height_dots == 305; }},
        {"SIZE 100 dot,50 dot\r\n", [](const MediaState &m) { return m.width_dots == 100 && m.height_dots == 50; }},
        {"GAP 3mm,0mm\r\n",
         [](const MediaState &m) { return m.sensor == "GAP" && m.gap_mm == 3 && m.gap_offset_mm == 0; }},
        {"BLINE 2mm,1mm\r\n",
         [](const MediaState &m) { return m.sensor == "BLINE" && m.gap_mm == 2 && m.gap_offset_mm == 1; }},
        {"SPEED 6\r\n", [](const MediaState &m) { return m.speed == 6; }},
        {"DENSITY 15\r\n", [](const MediaState &m) { return m.density == 15; }},
        {"DIRECTION 1\r\n", [](const MediaState &m) { return m.direction == 1 && m.mirror == 0; }},
        {"DIRECTION 1,1\r\n", [](const MediaState &m) { return m.direction == 1 && m.mirror == 1; }},
        {"OFFSET -2mm\r\n", [](const MediaState &m) { return m.offset_mm == -2; }},
        {"CODEPAGE 1252\r\n", [](const MediaState &m) { return m.codepage == "1252"; }},
        {"SET TEAR OFF\r\nSET RIBBON ON\r\n", [](const MediaState &m) { return !m.tear && m.ribbon; }},
        {"HOME\r\nHOME\r\nFORMFEED\r\nSELFTEST\r\nZZZLEARN\r\nFEED 100\r\nFEED 23\r\n",
         [](const MediaState &m) {
             // HOME counts its calls, giving 2, and FEED adds up its distances, 100 + 23 = 123.
             // Neither overwrites the earlier value.
             return m.home == 2 && m.formfeed == 1 && m.selftest == 1 && m.learn == 1 && m.feed_dots == 123;
         }},
        // Refused values leave the state as it was.
        {"DENSITY 16\r\nSPEED 0\r\nFEED -1\r\nSIZE 0mm,40mm\r\nSIZE 100000mm,40mm\r\nDIRECTION 2\r\n",
         [](const MediaState &m) {
             // These are the values a new printer from options_in starts with, so a change to
             // those defaults has to be followed here. All six refused commands go in one stream,
             // and none may stop the next from being read.
             return m.density == 8 && m.speed == 4 && m.feed_dots == 0 && m.width_dots == 799 && m.direction == 0;
         }},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.lines);
        // A new folder and printer for each case keeps one case's settings out of the next. The
        // folder is declared first, so it is destroyed after the printer that writes into it.
        TempDir dir;
        VirtualPrinter p(moze::test::options_in(dir.root()));
        // State commands answer nothing, including the refused ones: an error shows up in the
        // state or the log, not as bytes sent back to the sender.
        EXPECT_EQ(send_bytes(p, c.lines), "");
        EXPECT_TRUE(c.check(p.media()));
    }
}

TEST(VprinterState, SizeAt300DpiAndClsClearsTheImage) {
    TempDir dir;
    moze_vp::Options o = moze::test::options_in(dir.root());
    o.dpi = 300;
    VirtualPrinter p(o);
    // 25.4 mm is exactly one inch and 50.8 mm two, so at 300 dpi the image must be 300 by 600 dots
    // with no rounding involved.
    send_bytes(p, "SIZE 25.4mm,50.8mm\r\nBOX 0,0,100,100,5\r\n");
    EXPECT_EQ(p.image().width(), 300);
    EXPECT_EQ(p.image().height(), 600);
    // The box is in the image before any PRINT. Checking for black dots first gives the zero count
    // after CLS its meaning; without it, a BOX that drew nothing would pass too.
    EXPECT_GT(p.image().count_black(p.image().bounds()), 0u);
    send_bytes(p, "CLS\r\n");
    EXPECT_EQ(p.image().count_black(p.image().bounds()), 0u);
}

// The configured status and serial, the bytes sent, and the exact bytes expected back. The answer
// is a std::string because it may hold zero bytes, which a C string would end at.
struct QueryCase {
    int status;
    std::string serial;
    std::string request;
    std::string answer;
};

TEST(VprinterQueries, StatusAndSerialAnswers) {
    // A status answer is the one raw byte; a serial answer is 0x02, the serial, then 0x00, so an
    // empty serial still gives two bytes. Zero bytes are added explicitly because a literal
    // converted to std::string stops at the first one. In the last case "AB" is a literal of its
    // own, since A and B are hex digits and would otherwise be read as part of the \x02 escape.
    const QueryCase cases[] = {
        {0, "VP1", "\x1b!?\r\n", std::string(1, '\0')},
        {4, "VP1", "\x1b!?\r\n", "\x04"},
        {0xFF, "VP1", "\x1b!?", "\xFF"},  // answered before the line ends
        {0x20, "SN-12345", "ZZZGETSN\r\n", std::string("\x02SN-12345") + '\0'},
        {0, "", "ZZZGETSN\r\n", std::string("\x02") + '\0'},
        {0, std::string(30, 'X'), "ZZZGETSN\r\n", "\x02" + std::string(30, 'X') + '\0'},
        // Both in one stream, the status request in the middle of a line.
        {9, "AB", "CLS\x1b!?\r\nZZZGETSN\r\n\x1b!?\r\n",
         std::string("\x09\x02"
                     "AB") +
             '\0' + "\x09"},
    };
    for (const QueryCase &c : cases) {
        SCOPED_TRACE(c.request);
        TempDir dir;
        moze_vp::Options o = moze::test::options_in(dir.root());
        o.status = c.status;
        o.serial = c.serial;
        VirtualPrinter p(o);
        EXPECT_EQ(send_bytes(p, c.request), c.answer);
        // The same printer is used again, so this also shows that the first send left nothing
        // behind, even where the request had no line end.
        EXPECT_EQ(send_bytes(p, c.request, 1), c.answer);  // one byte at a time
    }
}

TEST(VprinterQueries, StatusAndSerialCanBeChanged) {
    TempDir dir;
    VirtualPrinter p(moze::test::options_in(dir.root()));
    p.set_status(0x81);
    EXPECT_TRUE(p.set_serial("NEW"));
    // One character over the limit is refused as a whole, not shortened: the answer below still
    // carries NEW.
    EXPECT_FALSE(p.set_serial(std::string(moze_vp::kMaxSerial + 1, 'Y')));
    EXPECT_EQ(send_bytes(p, "\x1b!?\r\nZZZGETSN\r\n"), std::string("\x81\x02NEW") + '\0');
}

// A status source is asked at each request; when it gives nothing, the
// configured byte answers again.
TEST(VprinterQueries, StatusSourceAnswersEachRequest) {
    TempDir dir;
    moze_vp::Options o = moze::test::options_in(dir.root());
    o.status = 0x10;
    // The source captures this variable by reference, so it is declared before the printer and
    // outlives it. Changing it between sends changes what the next request finds.
    int next = -1;  // -1: the source gives nothing
    o.status_source = [&next](int &status) {
        if (next < 0) return false;
        status = next;
        return true;
    };
    VirtualPrinter p(o);
    const std::string request = "\x1b!?";
    struct Step {
        int source;
        // 0x00 is a real answer, distinct from the source giving nothing. Of 0x1C4 just the low
        // byte, 0xC4, goes out. The closing -1 shows that the fallback is the configured 0x10 and
        // not the last value the source gave.
        char answer;
    } steps[] = {{-1, '\x10'}, {0x04, '\x04'}, {0x00, '\x00'}, {0x1C4, '\xC4'}, {-1, '\x10'}};
    for (const Step &step : steps) {
        next = step.source;
        EXPECT_EQ(send_bytes(p, request), std::string(1, step.answer)) << step.source;
    }
}

// Pixel rows of a BITMAP raster: 0 bits are black.
TEST(VprinterBitmap, RasterLandsAtItsPositionWhateverTheChunks) {
    // 2 bytes per row, 3 rows at (40, 30); row 0 all black, row 1 a pattern, row 2 white.
    const std::string raster = std::string("\x00\x00", 2) + "\x0F\xF0" + "\xFF\xFF";
    // The header promises 2 * 3 = 6 raster bytes and BOX follows them with no line end between.
    // Taking one byte too many would eat the B, and one too few would put a raster byte in front
    // of the command.
    const std::string stream =
        "SIZE 100 dot,100 dot\r\nCLS\r\nBITMAP 40,30,2,3,0\r\n" + raster + "BOX 0,90,10,100,1\r\n";
    // Sizes 1, 2 and 7 break the stream inside the header, inside the raster and across their
    // borders; the last size sends it in one piece.
    for (size_t chunk : {size_t(1), size_t(2), size_t(7), stream.size()}) {
        SCOPED_TRACE(chunk);
        TempDir dir;
        VirtualPrinter p(moze::test::options_in(dir.root()));
        send_bytes(p, stream, chunk);
        const moze_vp::Canvas img = p.image();
        for (int x = 40; x < 56; ++x) {
            EXPECT_TRUE(img.black(x, 30)) << x;
            // Row 1 is 0x0F 0xF0. The high bit is the leftmost dot and 0 is black, so dots 0 to 3
            // and 12 to 15 are black: x 40 to 43 and 52 to 55.
            EXPECT_EQ(img.black(x, 31), x < 44 || x >= 52) << x;
            EXPECT_FALSE(img.black(x, 32)) << x;
        }
        // Row 0 gives 16 black dots and row 1 gives 8. The area stops above y = 90, where the box
        // begins, so a stray dot anywhere else in it changes the sum.
        EXPECT_EQ(img.count_black(moze_vp::Rect{0, 0, 100, 90}), 16u + 8u);
        // The line after the raster is a command again.
        EXPECT_TRUE(img.black(0, 90));
    }
}

TEST(VprinterBitmap, RasterBytesAreNeverCommands) {
    // Raster bytes that look like the status request and line ends.
    const std::string raster = "\x1b!?\r\n\n";
    TempDir dir;
    moze_vp::Options o = moze::test::options_in(dir.root());
    o.status = 0x33;
    VirtualPrinter p(o);
    // Just one 0x33 may come back, from the request after the raster. The raster's first three
    // bytes spell the same request and would add a second answer if they were parsed. Sending byte
    // by byte makes the parser keep its place in the raster between calls.
    EXPECT_EQ(send_bytes(p, "SIZE 50 dot,10 dot\r\nCLS\r\nBITMAP 0,0,3,2,0\r\n" + raster + "\x1b!?\r\n", 1), "\x33");
    const moze_vp::Canvas img = p.image();
    for (int i = 0; i < 6; ++i) {
        const unsigned char byte = static_cast<unsigned char>(raster[i]);
        // Byte i lies in column i % 3 and row i / 3, with bit 7 leftmost. The first byte, 0x1b, is
        // 00011011, so dots 0, 1, 2 and 5 are black; byte 4 starts at x = 8 in row 1.
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(img.black((i % 3) * 8 + b, i / 3), ((byte >> (7 - b)) & 1) == 0) << i << "," << b;
    }
}

TEST(VprinterBitmap, ModesOrAndXor) {
    TempDir dir;
    VirtualPrinter p(moze::test::options_in(dir.root()));
    // The box blackens dots 0 to 3 of row 0 first, so that OR has something to keep: plain
    // overwriting with 0x3F would turn dots 2 and 3 white. The XOR on row 0 must come last, as it
    // flips a dot the earlier steps made black.
    send_bytes(p, std::string("SIZE 50 dot,10 dot\r\nCLS\r\nBOX 0,0,4,1,1\r\n") +
                      "BITMAP 0,0,1,1,1\r\n\x3F" +  // OR: dots 0 and 1 black, rest kept
                      "BITMAP 0,1,1,1,2\r\n\x0F" +  // XOR on white: dots 0 to 3 black
                      "BITMAP 0,0,1,1,2\r\n\x7F");  // XOR: dot 0 back to white
    const moze_vp::Canvas img = p.image();
    EXPECT_FALSE(img.black(0, 0));
    for (int x = 1; x < 4; ++x) EXPECT_TRUE(img.black(x, 0)) << x;
    for (int x = 4; x < 8; ++x) EXPECT_FALSE(img.black(x, 0)) << x;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(img.black(x, 1), x < 4) << x;
}

// Everything in the folder must be ours: numbered labels and the log.
void expect_only_own_files(const TempDir &dir) {
    for (const std::string &e : dir.entries()) {
        // A label name must have the length of the sample, which leaves six characters between
        // prefix and extension. Anything else, such as a temporary file left behind or a file
        // outside out, fails the check.
        const bool own = e == "out" || e == "out/vprinter.log" ||
                         (e.rfind("out/label-", 0) == 0 && e.size() == std::string("out/label-000001.png").size() &&
                          e.compare(e.size() - 4, 4, ".png") == 0);
        EXPECT_TRUE(own) << e;
    }
}

// After each abuse the printer must still parse, draw, print and answer.
void expect_still_works(VirtualPrinter &p) {
    // The abuse may have printed labels itself, so the check is for one more file than before, not
    // for a fixed number.
    const size_t before = p.files().size();
    p.set_status(0x42);
    // SIZE and CLS come first because the abuse may have left any size and drawing. The answer
    // must be exactly 0x42: a reply still pending from the abuse would show up here as an extra
    // byte.
    EXPECT_EQ(send_bytes(p, "SIZE 20mm,10mm\r\nCLS\r\nBOX 1,1,30,30,2\r\nPRINT 1\r\n\x1b!?\r\n"), "\x42");
    // This has to stop the test on failure, since back() on an empty list is undefined.
    ASSERT_EQ(p.files().size(), before + 1);
    moze_vp::Canvas img;
    ASSERT_EQ(moze_vp::read_png(p.files().back(), img), "");
    EXPECT_EQ(img.width(), 160);
    EXPECT_TRUE(img.black(1, 1));
    EXPECT_TRUE(img.black(29, 15));
    EXPECT_FALSE(img.black(15, 15));
}

// The input comes from a function, so the large strings are built when their case runs. It is
// called twice per case, and the generators are seeded inside it so that both calls give the same
// bytes.
struct AbuseCase {
    const char *name;
    std::function<std::string()> bytes;
};

TEST(VprinterRobustness, SurvivesWhatASenderCanSend) {
    const AbuseCase cases[] = {
        {"random bytes",
         [] {
             std::mt19937 rng(7);
             // One mebibyte of bytes over the full range, the low eight bits of each random
             // number. The fixed seed makes a failure repeatable.
             std::string s(1 << 20, '\0');
             for (char &c : s) c = static_cast<char>(rng());
             return s;
         }},
        {"random lines of command words",
         [] {
             // Fragments that join into whole commands, broken ones and unbalanced quotes.
             // 9999999999 does not fit in 32 bits, and the status request can land inside a line
             // or a field.
             const char *words[] = {"TEXT ",      "BLOCK ",  "BARCODE ", "QRCODE ",   "PDF417 ", "BOX ",
                                    "BITMAP ",    "SIZE ",   "PRINT ",   "\"",        ",",       "-",
                                    "9999999999", "0",       "\r\n",     "ROMAN.TTF", "\x1b!?",  "mm",
                                    "90",         "\"128\"", "\"3\"",    "E3",        " "};
             std::mt19937 rng(11);
             std::string s;
             while (s.size() < 200000) s += words[rng() % (sizeof words / sizeof *words)];
             // A BITMAP header the random lines may have opened is closed by the disconnect.
             return s;
         }},
        {"a line without end", [] { return std::string(3 * moze_vp::kMaxLine, 'A'); }},
        {"an overlong line then a good one", [] { return std::string(moze_vp::kMaxLine + 10, 'B') + "\r\nCLS\r\n"; }},
        {"truncated BITMAP",
         [] { return std::string("SIZE 10mm,10mm\r\nBITMAP 0,0,10,10,0\r\n") + std::string(37, '\0'); }},
        {"huge BITMAP, few bytes",
         [] { return std::string("BITMAP -5,-5,1000000000,1000000000,0\r\n") + std::string(5000, '\0'); }},
        {"BITMAP with odd numbers",
         [] {
             // Zero, negative and non-numeric sizes, and a mode of 7. The X is one byte, as much
             // as a 1 by 1 raster holds, so the last header starts on a fresh line whether X is
             // taken as raster or as a command.
             return std::string(
                 "BITMAP 0,0,0,5,0\r\nBITMAP 0,0,-1,-1,0\r\nBITMAP 0,0,1,1,7\r\nX\r\nBITMAP a,b,c,d,e\r\n");
         }},
        {"huge sizes and coordinates",
         [] {
             // clang-format off
             return std::string(
                 "SIZE 999999mm,999999mm\r\nSIZE 500mm,1000mm\r\n"
                 "TEXT 1000000000,-1000000000,\"9\",90,10,10,\"HUGE\"\r\n"
                 "TEXT 0,0,\"9\",0,10,10,\"") + std::string(100000, 'W') + "\"\r\n"
                 "TEXT 0,0,\"ROMAN.TTF\",0,500,500,\"Big\"\r\n"
                 "BLOCK 0,0,1000000000,1000000000,\"0\",0,1,1,10000,2,\"" + std::string(50000, 'x') + " y\"\r\n"
                 "BARCODE 0,0,\"128\",10000,1,0,20,100,\"" + std::string(80, '1') + "\"\r\n"
                 "BARCODE 0,0,\"128\",99999999,1,0,9999,9999,\"1\"\r\n"
                 "QRCODE 0,0,H,20,A,0,M2,S7,\"" + std::string(2000, 'Q') + "\"\r\n"
                 "PDF417 0,0,16000,32000,0,W20,H200,\"" + std::string(900, 'P') + "\"\r\n"
                 "BOX -1000000000,-1000000000,1000000000,1000000000,1000000000\r\n"
                 "PRINT 1000000000,1000000000\r\n";
             // clang-format on
         }},
        {"disconnect in the middle of a label",
         [] { return std::string("SIZE 30mm,20mm\r\nCLS\r\nTEXT 10,10,\"3\",0,1,1,\"half"); }},
        {"quotes and commas inside fields",
         [] {
             // A quote inside the text, a missing closing quote, empty type and content, an
             // unlisted option letter and content with no quotes at all.
             return std::string(
                 "TEXT 1,1,\"3\",0,1,1,\"a\"b,c\"\r\nTEXT 1,1,\"3,0,1,1\r\nBARCODE 1,1,\"\",1,1,0,1,1,\"\"\r\n"
                 "QRCODE 1,1,Z,4,A,0,\"x\"\r\nPDF417 1,1,10,10,0,E9,Z,noquote\r\n");
         }},
    };
    for (const AbuseCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        moze_vp::Options o = moze::test::options_in(dir.root());
        // Without a small limit, the PRINT asking for 1000000000 sets of as many copies would fill
        // the disk.
        o.max_images_per_print = 3;
        VirtualPrinter p(o);
        send_bytes(p, c.bytes());
        // The second pass cuts the same bytes every 4093, an odd size that shifts the cuts against
        // lines and rasters. It runs on a printer that has already taken the first pass.
        send_bytes(p, c.bytes(), 4093);
        expect_still_works(p);
        expect_only_own_files(dir);
        // Room for three images from each of the two passes, plus the one that expect_still_works
        // prints.
        EXPECT_LE(p.files().size(), 2u * 3u + 1u);
    }
}

TEST(VprinterRobustness, ACutOffLineIsDroppedNotJoinedToTheNextConnection) {
    TempDir dir;
    VirtualPrinter p(moze::test::options_in(dir.root()));
    // The line has no end when the send is over. Each send_bytes call acts as a connection of its
    // own, so this is a sender leaving in the middle of a command.
    send_bytes(p, "SIZE 30mm,20mm\r\nCLS\r\nBOX 0,0,10,10,");
    send_bytes(p, "1\r\n");  // would complete the box if the line were kept
    EXPECT_EQ(p.image().count_black(p.image().bounds()), 0u);
    const std::vector<std::string> log = p.log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &l) {
        return l.find("line cut off: \"BOX 0,0,10,10,\"") != std::string::npos;
    }));
    // One byte by 100 rows promises 100 raster bytes, and 10 arrive before the sender leaves. The
    // note about it must be the last log entry.
    send_bytes(p, "SIZE 30mm,20mm\r\nCLS\r\nBITMAP 0,0,1,100,0\r\n" + std::string(10, '\0'));
    const std::vector<std::string> log2 = p.log();
    EXPECT_NE(log2.back().find("BITMAP cut off after 10 of 100 raster bytes"), std::string::npos) << log2.back();
    // The next connection starts with a fresh line, not inside the raster.
    send_bytes(p, "BOX 0,0,10,10,1\r\n");
    EXPECT_TRUE(p.image().black(0, 0));
    // The raster was 8 dots wide, so a dot at x = 9 can come only from the box. Had the raster
    // stayed open, it would still want 90 bytes and would have swallowed this whole 17-byte line.
    EXPECT_TRUE(p.image().black(9, 9));
}

TEST(VprinterLog, OneLinePerLabelWithWhatArrivedAndWhatWasIgnored) {
    TempDir dir;
    VirtualPrinter p(moze::test::options_in(dir.root()));
    send_bytes(p,
               "SIZE 30mm,20mm\r\nCLS\r\nBOX 0,0,10,10,1\r\nBOX 0,0,10,10,1\r\nFROB 1\r\nDENSITY 99\r\nPRINT 2,2\r\n");
    // PRINT 2,2 means two sets of two copies, so 4 files, numbered from 1 in the order they were
    // printed.
    ASSERT_EQ(p.files().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/label-%06d.png", i + 1);
        EXPECT_EQ(p.files()[i], p.out_dir() + name);
        EXPECT_TRUE(std::filesystem::exists(p.files()[i]));
    }
    // The log is read from disk here, not through p.log(), so the file itself is tested.
    std::FILE *f = std::fopen((p.out_dir() + "/vprinter.log").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    size_t labels = 0;
    // The first search has no newline in it, because the first label line may open the file. Later
    // ones require a line start, so the word inside a line is not counted; starting at + 1 steps
    // past the match just found.
    for (size_t at = text.find("label "); at != std::string::npos; at = text.find("\nlabel ", at + 1)) ++labels;
    EXPECT_EQ(labels, 4u);
    const size_t first = text.find("label 1: label-000001.png 240x160 dots; arrived: ");
    ASSERT_NE(first, std::string::npos) << text;
    // Cut at the line's end, so the notes below must be on label 1's own line and not on that of a
    // later copy.
    const std::string line = text.substr(first, text.find('\n', first) - first);
    EXPECT_NE(line.find("BOX x2"), std::string::npos) << line;
    EXPECT_NE(line.find("\"FROB 1\": unknown command"), std::string::npos) << line;
    EXPECT_NE(line.find("\"DENSITY 99\": density is 0 to 15"), std::string::npos) << line;
}

// A sender of nothing but junk cannot make the printer's notes grow without
// bound: the label's line lists the first notes and counts the rest.
TEST(VprinterLog, IgnoredNotesAreBounded) {
    TempDir dir;
    VirtualPrinter p(moze::test::options_in(dir.root()));
    std::string junk;
    for (int i = 0; i < 5000; ++i) junk += "FROB " + std::to_string(i) + "\r\n";
    send_bytes(p, "SIZE 30mm,20mm\r\nCLS\r\n" + junk + "PRINT 1\r\n");
    ASSERT_EQ(p.files().size(), 1u);
    const std::vector<std::string> log = p.log();
    // rfind with position 0 tests for a prefix without searching the rest of the string.
    const auto label =
        std::find_if(log.begin(), log.end(), [](const std::string &l) { return l.rfind("label 1:", 0) == 0; });
    ASSERT_NE(label, log.end());
    // Notes 0 to 63 are listed, 64 in all, and the other 5000 - 64 = 4936 are just counted.
    EXPECT_NE(label->find("\"FROB 63\": unknown command; and 4936 more"), std::string::npos) << *label;
    EXPECT_EQ(label->find("FROB 64\""), std::string::npos);
    EXPECT_LT(label->size(), 4096u);
}

TEST(VprinterServer, AnswersOverLoopbackAndServesConnectionsInTurn) {
    TempDir dir;
    moze_vp::Options o = moze::test::options_in(dir.root());
    o.status = 0x12;
    o.serial = "LOOP-1";
    VirtualPrinter p(o);
    moze_vp::Server server(p);
    // Port 0 lets the system pick a free port, so tests can run side by side. The clients ask
    // port() for the result, which is why listen comes before them.
    ASSERT_EQ(server.listen("127.0.0.1", 0), "");
    ASSERT_GT(server.port(), 0);
    server.start();
    {
        moze::test::Client a(server.port());
        ASSERT_TRUE(a.ok());
        ASSERT_TRUE(a.send_all("\x1b!?\r\n"));
        EXPECT_EQ(a.read(1, 2000), "\x12");
        ASSERT_TRUE(a.send_all("ZZZGETSN\r\n"));
        EXPECT_EQ(a.read(8, 2000), std::string("\x02LOOP-1") + '\0');
        // The bitmap wants 16 bytes and gets one before the client goes. If that raster carried
        // over, it would swallow the next client's PRINT.
        ASSERT_TRUE(a.send_all("SIZE 20mm,10mm\r\nCLS\r\nBOX 0,0,5,5,1\r\nPRINT 1\r\nBITMAP 0,0,4,4,0\r\n\xff"));
    }
    ASSERT_TRUE(p.wait_closed(1, 5000));
    {
        moze::test::Client b(server.port());
        ASSERT_TRUE(b.ok());
        // No SIZE is sent, so this label relies on the size kept from the first connection: the
        // printer's state outlives a connection, its half-read input does not.
        ASSERT_TRUE(b.send_all("PRINT 1\r\n\x1b!?"));
        EXPECT_EQ(b.read(1, 2000), "\x12");
    }
    ASSERT_TRUE(p.wait_closed(2, 5000));
    server.stop();
    server.join();
    EXPECT_EQ(p.files().size(), 2u);
    EXPECT_EQ(p.media().labels, 2);
}

TEST(VprinterServer, AnIdleSenderMakesWayForTheNext) {
    TempDir dir;
    moze_vp::Options o = moze::test::options_in(dir.root());
    o.status = 0x5A;
    VirtualPrinter p(o);
    moze_vp::Server server(p);
    server.set_handover_ms(400);
    ASSERT_EQ(server.listen("127.0.0.1", 0), "");
    server.start();
    moze::test::Client idle(server.port());
    ASSERT_TRUE(idle.ok());
    ASSERT_TRUE(idle.send_all("SIZE 20mm,10mm\r\n"));
    // A busy sender keeps its connection however long the next one waits.
    moze::test::Client busy_wait(server.port());
    auto last_answer = std::chrono::steady_clock::now();
    // Eight rounds of at least 50 ms take as long as the 400 ms hand-over time, though the pauses
    // between requests are far shorter. Measuring from when the other client began to wait, not
    // from the last byte, would cut this sender off.
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(idle.send_all("\x1b!?"));
        EXPECT_EQ(idle.read(1, 2000), "\x5A");
        last_answer = std::chrono::steady_clock::now();
    }
    busy_wait.close_now();
    moze::test::Client next(server.port());
    ASSERT_TRUE(next.ok());
    ASSERT_TRUE(next.send_all("\x1b!?"));
    EXPECT_EQ(next.read(1, 3000), "\x5A");
    // Served once the first had been quiet for the hand-over time, not before.
    const auto waited = std::chrono::steady_clock::now() - last_answer;
    // The time is taken on the client's side after the answer arrived, so the lower bound is half
    // the hand-over time to leave slack. The upper one allows for a busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
    EXPECT_EQ(idle.read(1, 1000), "");  // the idle one was closed
    server.stop();
    server.join();
    // Read after join, when the server's thread can no longer add to the log.
    const std::vector<std::string> log = p.log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &l) {
        return l.find("connection 1: idle for") != std::string::npos;
    }));
    EXPECT_EQ(p.media().width_dots, 160);  // what the idle sender sent still counted
}

TEST(VprinterServer, ListenAddresses) {
    struct Case {
        const char *text;
        bool ok;
        const char *host;
        int port;
    } cases[] = {
        {"127.0.0.1:9100", true, "127.0.0.1", 9100},
        {":0", true, "127.0.0.1", 0},
        {"6101", true, "127.0.0.1", 6101},
        {"127.0.0.1:65536", false, "", 0},
        {"localhost:9100", true, "127.0.0.1", 9100},
        {"127.0.0.1:", false, "", 0},
        {"nowhere:9100", false, "", 0},
        {"1.2.3.4:-1", false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        // Starts at a value no case expects, so the case with port 0 passes only if parse_listen
        // really writes it.
        int port = -1;
        EXPECT_EQ(moze_vp::parse_listen(c.text, host, port), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

}  // namespace
