// The mozelabel tool as a person meets it: help and version, option
// messages, rendering files without a printer, the checks made before the
// virtual printer says it is ready, and send's byte counts.
#include <fstream>
#include <sstream>

#include "cli_util.h"

namespace {

using namespace moze::test;

// Binary mode keeps the CR LF line ends and the raw code page bytes as given. The stream closes on
// return, so the tool started next finds the whole file.
void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Reads the bytes unchanged, so the result can be compared with what was sent. A file that does
// not open gives an empty string, and the caller's search or comparison then fails with that.
std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The help test walks this list twice, for the verb's own help and for its row in the general
// list. A new verb is covered once it is added here; the order does not matter.
const char *const kVerbs[] = {"error", "uri",    "queues", "usb",  "send", "status",
                              "sn",    "render", "serve",  "demo", "help", "version"};

TEST(VprinterTool, HelpForEveryVerbInEveryForm) {
    // Without a command to run, the checks below would fail for a reason that has nothing to do
    // with help, so the test stops here.
    ASSERT_FALSE(cli().empty());
    for (const char *verb : kVerbs) {
        // Five spellings must give the same help. The quotes keep the shell from expanding the
        // question mark as a file pattern, and the last form shows that help still wins when
        // another option and its value come first.
        for (const std::string &form :
             {std::string("help ") + verb, std::string(verb) + " --help", std::string(verb) + " -h",
              std::string(verb) + " '/?'", std::string(verb) + " --port X --help"}) {
            SCOPED_TRACE(form);
            const Outcome r = tool(form);
            EXPECT_EQ(r.status, 0) << r.out;
            // Searching backwards from position 0 can match at the very start alone, so a warning
            // printed ahead of the usage line fails this.
            EXPECT_EQ(r.out.rfind(std::string("usage: mozelabel ") + verb, 0), 0u) << r.out;
        }
    }
    const Outcome slash = tool("'/?'");
    EXPECT_EQ(slash.status, 0) << slash.out;
    EXPECT_EQ(slash.out, tool("--help").out);
    const Outcome list = tool("help");
    EXPECT_EQ(list.status, 0);
    // The line break, two spaces and trailing space tie the match to the start of a row in the
    // list. A verb that is merely mentioned in another row's description does not count.
    for (const char *verb : kVerbs)
        EXPECT_NE(list.out.find(std::string("\n  ") + verb + " "), std::string::npos) << verb;
    const Outcome none = tool("help frobnicate");
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.out.find("no verb 'frobnicate'"), std::string::npos) << none.out;
    const Outcome version = tool("--version");
    EXPECT_EQ(version.status, 0);
    for (const char *form : {"-V", "version"}) {
        const Outcome same = tool(form);
        EXPECT_EQ(same.status, 0) << form;
        EXPECT_EQ(same.out, version.out) << form;
    }
    int major = -1, minor = -1, patch = -1, interface = -1;
    // Receives the character right after the closing parenthesis. If the output stopped at the
    // parenthesis, sscanf would return 4 and not 5, so the result and this character together
    // prove that the line is ended.
    char end = 0;
    EXPECT_EQ(std::sscanf(version.out.c_str(), "mozelabel %d.%d.%d (command interface %d)%c", &major, &minor, &patch,
                          &interface, &end),
              5)
        << version.out;
    EXPECT_EQ(end, '\n');
    EXPECT_GE(major, 1);
}

TEST(VprinterTool, OptionErrorsNameTheOptionAndWhatItNeeds) {
    ASSERT_FALSE(cli().empty());
    // Status 2 stands for a command line that is wrong in itself, status 1 for a well-formed one
    // that fails when carried out: "status" without a port gives 2, while "sn" with a port that
    // refuses gives 1. Numeric cases sit just past the limits, such as 99 and 601 for a range of
    // 100 to 600, 256 for a byte, and 31 characters for a serial number of at most 30.
    struct Case {
        const char *args;
        int status;
        const char *says;
    } cases[] = {
        {"error -6 --lang", 2, "error: --lang needs a value: en or zh"},
        {"error -6 --lang=fr", 2, "--lang takes en or zh, not 'fr'"},
        {"error", 2, "a CODE is needed"},
        {"error ''", 2, "error: '' is not a code"},
        {"version 1", 2, "version: takes no arguments; '1' is one too many"},
        {"serve --bogus", 2, "serve: unknown option '--bogus'; serve takes --listen, --out, --dpi"},
        {"serve --bogus=1", 2, "unknown option '--bogus'"},
        {"serve --dpi", 2, "--dpi needs a value: a resolution from 100 to 600"},
        {"serve --dpi --out x", 2, "--dpi needs a value"},
        {"serve --dpi=99", 2, "--dpi takes a whole number from 100 to 600, not '99'"},
        {"render j.prn --dpi 601", 2, "--dpi takes a whole number from 100 to 600, not '601'"},
        {"demo --dpi 300 --model ML-2100", 2, "give --dpi or --model, not both"},
        {"render j.prn --model ML-9", 2, "--model takes a label printer model (ML-200 "},
        // A receipt model is refused before the virtual printer starts.
        {"demo --model MR-80", 2, "--model takes a label printer model (ML-200 "},
        {"serve --status 256", 2, "--status takes a byte from 0 to 255"},
        {"serve --status out-of-paper,jammed", 2,
         "or status names joined by commas (out-of-paper,printing), not 'out-of-paper,jammed'"},
        {"serve --status out-of-paper,", 2, "not 'out-of-paper,'"},
        {"serve --print-time=-1", 2, "--print-time takes a whole number from 0 to 600000, not '-1'"},
        {"serve --serial 0123456789012345678901234567890", 2, "--serial takes at most 30 characters"},
        {"serve --listen nowhere:1", 2, "--listen takes ADDR:PORT"},
        {"serve --max-images 0", 2, "--max-images takes a whole number from 1 to 1000000, not '0'"},
        {"status", 2, "--port SETTING is needed"},
        {"status --port", 2, "--port needs a value: a port setting"},
        {"send --port NET,127.0.0.1,1", 2, "a FILE is needed"},
        {"send --port=NET,127.0.0.1,1 a b", 2, "one FILE at a time; 'b' is one too many"},
        {"sn --port NET,127.0.0.1,1", 1, "port 'NET,127.0.0.1,1'"},
        {"usb --all=yes", 2, "--all takes no value"},
        {"uri", 2, "a SETTING is needed"},
        {"queues extra", 2, "takes no arguments"},
        {"render", 2, "a FILE is needed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = tool(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        // The expected text is a part of the message, so a row can leave out the prefix or the end
        // of a longer sentence.
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

// The last line asks for one label in two copies, so each time this job is rendered it yields two
// image files. The barcode's data is what the independent reader must find again.
const std::string kJob =
    "SIZE 50 mm,30 mm\r\nGAP 2 mm,0\r\nCLS\r\n"
    "BARCODE 20,20,\"128\",80,1,0,2,2,\"RENDERED-1\"\r\n"
    "TEXT 20,150,\"3\",0,1,1,\"render\"\r\nPRINT 1,2\r\n";

TEST(VprinterTool, RenderWritesLabelsAndLogFromFilesAndStandardInput) {
    ASSERT_FALSE(cli().empty());
    TempDir dir;
    const std::string job = dir.root() + "/job.prn";
    write_file(job, kJob);
    // Each case gets a folder of its own, so its images and log cannot satisfy the checks of
    // another case, and its numbering can be expected to begin at 1.
    const std::string a = dir.root() + "/a", b = dir.root() + "/b", c3 = dir.root() + "/c";
    struct Case {
        std::string args, out;
        int files;
        // Dots are millimetres / 25.4 x dpi, rounded. At 203 dpi 50 mm is 399.6, so 400, and 30 mm
        // is 239.8, so 240; at 300 dpi they are 590.6 and 354.3, so 591 and 354. The third case
        // takes its resolution from the model, and 799 dots over 50 mm works out at about 406 dpi.
        int width, height;  // 50 x 30 mm at the resolution
    } cases[] = {
        {"render '" + job + "' --out '" + a + "'", a, 1, 400, 240},
        {"render - --out='" + b + "' --dpi=300 < '" + job + "'", b, 1, 591, 354},
        {"render --model ML-2100 --out '" + c3 + "' '" + job + "' '" + job + "'", c3, 2, 799, 480},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = tool(c.args);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string &out = c.out;
        const int files = c.files;
        const std::string log = read_file(out + "/vprinter.log");
        // Two copies per input file, numbered on across the files of one run: two files must give
        // label-000001 to label-000004, not two sets that start at 1.
        for (int n = 1; n <= 2 * files; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "label-%06d.png", n);
            // The tool's output names the full path and ends the line there, while the log below
            // gives the bare file name followed by the size in dots.
            EXPECT_NE(r.out.find("label: " + out + "/" + name + "\n"), std::string::npos) << r.out;
            EXPECT_NE(log.find("label " + std::to_string(n) + ": " + name + " " + std::to_string(c.width) + "x" +
                               std::to_string(c.height) + " dots; arrived: "),
                      std::string::npos)
                << log;
            moze_vp::Canvas img;
            // An empty string means the image was read; otherwise the string is the reason and
            // appears in the failure. The test stops there, as the size checks need a decoded
            // image.
            ASSERT_EQ(moze_vp::read_png(out + "/" + name, img), "");
            EXPECT_EQ(img.width(), c.width);
            EXPECT_EQ(img.height(), c.height);
        }
        // Comparing the whole list demands exactly one symbol. A barcode that cannot be read gives
        // an empty list, and a second reading from the text beside it would add an entry.
        EXPECT_EQ(zbar_read(out + "/label-000001.png"), std::vector<std::string>{"CODE-128:RENDERED-1"});
        // For the third case this looks for "4 labels from 2 of 2 file". It stops before the
        // plural ending so that one search fits both one file and several.
        EXPECT_NE(r.out.find(std::to_string(2 * files) + " labels from " + std::to_string(files) + " of " +
                             std::to_string(files) + " file"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(log.find("ready: "), std::string::npos) << log;
    }
}

// Runs the tool as the unprivileged user when the test runs as root, whom
// no folder permission stops.
std::string unprivileged(const std::string &args) {
    // Changing the user alone would leave root's group and its supplementary groups in force, and
    // these could still open a folder, so all three are dropped. The result is a whole shell line
    // that already holds the command, so it goes to run_line and not to tool.
    return geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " + cli() + " " + args
                          : cli() + " " + args;
}

TEST(VprinterTool, ServeAndRenderCheckEverythingBeforeReady) {
    ASSERT_FALSE(cli().empty());
    TempDir dir;
    // Three obstacles or inputs: a job that is fine, a plain file standing where a folder is
    // wanted, and a folder that allows no new entries.
    const std::string job = dir.root() + "/job.prn", file = dir.root() + "/a-file", ro = dir.root() + "/read-only";
    write_file(job, kJob);
    write_file(file, "x");
    std::filesystem::create_directory(ro);
    // The unprivileged user must be able to enter the outer folder and read the job, or the run
    // would fail on those and not on the read-only folder. Mode 0555 lets a folder be listed and
    // entered but nothing be created in it.
    std::filesystem::permissions(dir.root(), std::filesystem::perms(0755));
    std::filesystem::permissions(job, std::filesystem::perms(0644));
    std::filesystem::permissions(ro, std::filesystem::perms(0555));
    // A port that is taken.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port field is still zero here, so the system picks a free port. The test therefore does
    // not depend on a fixed number being unused on the machine.
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t len = sizeof addr;
    // The number the system chose is known only after the bind, so it is read back for the serve
    // case that must collide with it.
    getsockname(taken, reinterpret_cast<sockaddr *>(&addr), &len);
    const std::string port = std::to_string(ntohs(addr.sin_port));
    // These are whole shell lines and not arguments, because some of them need the change of user
    // in front of the command.
    struct Case {
        std::string line;
        const char *says;
    } cases[] = {
        {cli() + " serve --listen 127.0.0.1:0 --out '" + file + "'", "serve: cannot make folder "},
        {cli() + " render '" + job + "' --out '" + file + "/sub'", "Not a directory"},
        {unprivileged("serve --listen 127.0.0.1:0 --out '" + ro + "'"), "cannot write in folder "},
        {unprivileged("render '" + job + "' --out '" + ro + "'"), "Permission denied"},
        {unprivileged("render '" + job + "' --out '" + ro + "/new'"), "cannot make folder "},
        {cli() + " serve --listen 127.0.0.1:" + port + " --out '" + dir.root() + "/out'", "Address already in use"},
        {cli() + " render '" + dir.root() + "/missing.prn' --out '" + dir.root() + "/out'", "cannot open '"},
        {cli() + " render '" + dir.root() + "' --out '" + dir.root() + "/out'", "Is a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome r = run_line(c.line);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // Neither announcement may appear, since a script that waits for one would go on to use a
        // printer that is about to exit.
        EXPECT_EQ(r.out.find("ready:"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("listening on"), std::string::npos) << r.out;
    }
    // The system's own words for the folder that cannot be written.
    const Outcome r = run_line(unprivileged("render '" + job + "' --out '" + ro + "'"));
    EXPECT_NE(r.out.find("cannot write in folder " + ro + ": Permission denied"), std::string::npos) << r.out;
    // The socket has to stay open until the loop has run, because closing it earlier would free
    // the port and let serve start.
    close(taken);
    // The refused runs must leave nothing behind, neither a trial file from the write check nor
    // the folder "new".
    EXPECT_TRUE(std::filesystem::is_empty(ro));
}

// Without its fonts a label would lose every line of text: each printer
// verb refuses before "ready" or the first label, naming the file and its
// package. The font folders are hidden in a mount namespace of their own,
// which needs root and a system whose "/" is a mount (not a chroot).
TEST(VprinterTool, PrinterVerbsRefuseWithoutTheirFonts) {
    ASSERT_FALSE(cli().empty());
    if (geteuid() != 0) GTEST_SKIP() << "hiding the system's fonts needs root";
    // In a chroot "/" is no mount point, and no private mount namespace can
    // be made from it.
    if (run_line("unshare -m true").status != 0) GTEST_SKIP() << "no private mount namespace here (a chroot?)";
    TempDir dir;
    // Mounted over a font folder, this makes the fonts vanish for one run without touching the
    // real files.
    const std::string job = dir.root() + "/job.prn", empty = dir.root() + "/empty";
    write_file(job, kJob);
    std::filesystem::create_directory(empty);
    // The file name begins with a slash because it is appended to the hidden folder to form the
    // path that the message must name. One row is hidden at a time, so the other font is still
    // there and the message has to name the right one.
    struct Case {
        const char *hidden;
        const char *file;
        const char *package;
    } hidden[] = {
        {moze_vp::kFontDir.c_str(), "/DejaVuSansMono.ttf", "fonts-dejavu-core"},
        {"/usr/share/fonts/truetype/wqy", "/wqy-microhei.ttc", "fonts-wqy-microhei"},
    };
    // The three verbs that draw labels, each with its own output folder, so the checks for
    // leftover images can tell them apart.
    const std::string verbs[] = {
        "demo --out '" + dir.root() + "/demo'",
        "render '" + job + "' --out '" + dir.root() + "/render'",
        "serve --listen 127.0.0.1:0 --out '" + dir.root() + "/serve'",
    };
    for (const Case &h : hidden) {
        for (const std::string &verb : verbs) {
            SCOPED_TRACE(std::string(h.hidden) + ": " + verb);
            // The mount lives in the namespace of this one child shell and goes away with it.
            // Paths are in single quotes within the double-quoted script, so they must hold no
            // quotes themselves. If the mount fails, the tool is not started, and the missing font
            // message fails the test.
            const Outcome r = run_line("unshare -m sh -c \"mount --bind '" + empty + "' '" + h.hidden + "' && " +
                                       cli() + " " + verb + "\"");
            EXPECT_EQ(r.status, 1) << r.out;
            const std::string path = std::string(h.hidden) + h.file;
            EXPECT_NE(r.out.find("font file " + path + " is missing (Debian: apt-get install " + h.package + ")"),
                      std::string::npos)
                << r.out;
            EXPECT_EQ(r.out.find("ready:"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("label: "), std::string::npos) << r.out;
        }
        // The folders are looked at as well as the output, so an image written without being
        // announced would be noticed.
        EXPECT_FALSE(std::filesystem::exists(dir.root() + "/demo/label-000001.png"));
        EXPECT_FALSE(std::filesystem::exists(dir.root() + "/render/label-000001.png"));
    }
}

TEST(VprinterTool, SendChecksItsFileBeforeConnectingAndCountsBytes) {
    ASSERT_FALSE(cli().empty());
    TempDir dir;
    const std::string job = dir.root() + "/job.prn", copy = dir.root() + "/copy.prn";
    write_file(job, kJob);
    // Both byte counts below are taken from the job itself, so the job can be edited without
    // touching the expected messages.
    const std::string size = std::to_string(kJob.size());
    // Port 1 on loopback refuses: a message about the file proves the file
    // was looked at first.
    const Outcome folder = tool("send --port NET,127.0.0.1,1 '" + dir.root() + "'");
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.out.find("cannot send '" + dir.root() + "': Is a directory"), std::string::npos) << folder.out;
    const Outcome missing = tool("send --port NET,127.0.0.1,1 '" + dir.root() + "/none'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("cannot open '" + dir.root() + "/none': No such file or directory"), std::string::npos)
        << missing.out;
    // On Linux /dev/full opens normally and then fails each write for lack of space. That gets
    // past the file check and the opening of the port, so it is the write error and its count of 0
    // bytes that are tested.
    const Outcome full = tool("send --port FILE,/dev/full '" + job + "'");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.out.find("send: 0 of " + size + " bytes went out, then the write failed: "), std::string::npos)
        << full.out;
    // The job arrives on standard input and leaves through a port that is an ordinary file. The
    // output is compared whole, so an extra line would fail, and the copy is then compared byte
    // for byte.
    const Outcome piped = tool("send --port 'FILE," + copy + "' - < '" + job + "'");
    EXPECT_EQ(piped.status, 0) << piped.out;
    EXPECT_EQ(piped.out, "sent " + size + " bytes\n");
    EXPECT_EQ(read_file(copy), kJob);
}

// Chinese text in each code page the printer understands: every character
// leaves ink in its own two-cell place, no two alike (as stand-in boxes
// would be), and the label's log line reports no missing glyph.
TEST(VprinterTool, RendersChineseTextInItsCodePages) {
    ASSERT_FALSE(cli().empty());
    // The text is given as raw bytes because its encoding is what is being tested. The four
    // characters take 12 bytes in UTF-8, 8 in GBK and in Big5, and 10 in the GB18030 row, where
    // one takes four.
    struct Case {
        const char *codepage;
        std::string text;  // four wide characters
    } cases[] = {
        {"UTF-8", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE7\xAD\xBE"},  // 中文标签
        {"936", "\xD6\xD0\xCE\xC4\xB1\xEA\xC7\xA9"},                    // 中文标签 in GBK
        {"GB18030", "\xD6\xD0\xCE\xC4\x83\x36\x84\x33\xC7\xA9"},        // 中文한签: U+D55C takes four bytes
        {"950", "\xA4\xA4\xA4\xE5\xBC\xD0\xC5\xD2"},                    // 中文標籤 in Big5
    };
    TempDir dir;
    // Kept in the order of the cases, since the comparison after the loop relies on index 0 being
    // UTF-8 and index 1 being GBK.
    std::vector<moze_vp::Canvas> images;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codepage);
        const std::string out = dir.root() + "/" + c.codepage, job = out + ".prn";
        // Font "3" has 16 x 24 dot cells at 203 dpi: each character takes 32 x 24.
        write_file(job, std::string("SIZE 40 mm,15 mm\r\nCLS\r\nCODEPAGE ") + c.codepage +
                            "\r\nTEXT 20,20,\"3\",0,1,1,\"" + c.text + "\"\r\nPRINT 1\r\n");
        const Outcome r = tool("render '" + job + "' --out '" + out + "'");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string log = read_file(out + "/vprinter.log");
        // The two searches below start from this position, so remarks that the log makes before
        // the label's line do not count against it.
        const size_t line = log.find("label 1: label-000001.png");
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_EQ(log.find("no glyph", line), std::string::npos) << log;
        EXPECT_EQ(log.find("ignored", line), std::string::npos) << log;
        moze_vp::Canvas img;
        ASSERT_EQ(moze_vp::read_png(out + "/label-000001.png", img), "");
        // The right and bottom edges are exclusive: four characters of 32 dots from x 20 end at
        // 148, and one row of 24 dots from y 20 ends at 44. All ink on the label must fall within
        // this, which also shows that each character advanced by two cells.
        const moze_vp::Rect text{20, 20, 20 + 4 * 32, 44};
        EXPECT_TRUE(inside(img.ink(img.bounds()), text)) << str(img.ink(img.bounds()));
        std::vector<std::vector<bool>> glyphs;
        for (int k = 0; k < 4; ++k) {
            const moze_vp::Rect cell{20 + 32 * k, 20, 20 + 32 * (k + 1), 44};
            // A cell holds 32 x 24 = 768 dots, so more than 20 black ones rules out a blank cell
            // or a stray speck without tying the test to one exact glyph shape.
            EXPECT_GT(img.count_black(cell), 20u) << "character " << k;
            // The cell flattened row by row into 768 values, so two characters can be compared as
            // plain vectors wherever they stood on the label.
            std::vector<bool> dots;
            for (int64_t y = cell.y0; y < cell.y1; ++y)
                for (int64_t x = cell.x0; x < cell.x1; ++x) dots.push_back(img.black(x, y));
            // Each character is compared with those before it, which over four characters covers
            // all six pairs.
            for (const auto &other : glyphs) EXPECT_NE(dots, other) << "character " << k;
            glyphs.push_back(dots);
        }
        images.push_back(img);
    }
    // The same characters from UTF-8 and from GBK draw the same label.
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[0].count_black(images[0].bounds()), images[1].count_black(images[1].bounds()));
    // Equal counts could still hide a shifted or different shape, so the dots are compared one by
    // one. The first difference ends the test, which avoids thousands of messages.
    for (int64_t y = 0; y < images[0].height(); ++y)
        for (int64_t x = 0; x < images[0].width(); ++x)
            ASSERT_EQ(images[0].black(x, y), images[1].black(x, y)) << x << "," << y;
    // A character that no font has is counted on the label's line.
    const std::string out = dir.root() + "/none", job = out + ".prn";
    // U+E000 is a private use character, placed on both sides of a hyphen that must not be
    // counted. The second line sets a Chinese character in a scalable font and must not add to the
    // count either, so the total stays at 2.
    write_file(job,
               "CODEPAGE UTF-8\r\nCLS\r\nTEXT 20,20,\"3\",0,1,1,\"\xEE\x80\x80-\xEE\x80\x80\"\r\n"
               "TEXT 20,60,\"ROMAN.TTF\",0,12,12,\"\xE4\xB8\xAD\"\r\nPRINT 1\r\n");
    const Outcome r = tool("render '" + job + "' --out '" + out + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(read_file(out + "/vprinter.log").find("; no glyph for 2 characters: U+E000 x2\n"), std::string::npos)
        << read_file(out + "/vprinter.log");
}

// Likely mistakes in a file are pointed out on its log lines: drawing with
// no PRINT after it, text bytes above 0x7F with no CODEPAGE, and BLOCK text
// that did not fit, shown as the characters it holds.
TEST(VprinterTool, RenderPointsOutLikelyMistakes) {
    ASSERT_FALSE(cli().empty());
    // A null pointer means there is nothing to check on that side. The first two mistakes are each
    // followed by the same job put right, where the remark must be absent. In the BLOCK job the
    // box is 100 x 30 dots: the first two characters and the space take 80, a third character
    // would reach 112, so the text wraps, and a second row of 24 dots would end at 48. The last
    // five characters are thus the part reported.
    struct Case {
        const char *name;
        std::string job;
        const char *says;      // on a log line
        const char *not_says;  // on none
    } cases[] = {
        {"no-print", "SIZE 40 mm,20 mm\r\nCLS\r\nTEXT 10,10,\"3\",0,1,1,\"lost\"\r\n",
         "no PRINT came after the drawing, so it was not written as a label", nullptr},
        {"printed", "SIZE 40 mm,20 mm\r\nCLS\r\nTEXT 10,10,\"3\",0,1,1,\"kept\"\r\nPRINT 1\r\n", nullptr,
         "no PRINT came"},
        {"no-codepage", "SIZE 40 mm,20 mm\r\nCLS\r\nTEXT 10,10,\"3\",0,1,1,\"\xE4\xB8\xAD\"\r\nPRINT 1\r\n",
         "text bytes above 0x7F read as Latin-1: no CODEPAGE said otherwise", nullptr},
        {"codepage",
         "SIZE 40 mm,20 mm\r\nCODEPAGE UTF-8\r\nCLS\r\nTEXT 10,10,\"3\",0,1,1,\"\xE4\xB8\xAD\"\r\nPRINT 1\r\n", nullptr,
         "read as Latin-1"},
        {"block",
         "SIZE 40 mm,20 mm\r\nCODEPAGE UTF-8\r\nCLS\r\nBLOCK 10,10,100,30,\"3\",0,1,1,0,0,\""
         "\xE4\xB8\xAD\xE6\x96\x87 \xE6\xA0\x87\xE7\xAD\xBE\xE6\x89\x93\xE5\x8D\xB0\xE7\x9A\x84\"\r\nPRINT 1\r\n",
         "BLOCK text beyond its height: \"\xE6\xA0\x87\xE7\xAD\xBE\xE6\x89\x93\xE5\x8D\xB0\xE7\x9A\x84\"", "\\x"},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.root() + "/" + c.name, job = out + ".prn";
        write_file(job, c.job);
        const Outcome r = tool("render '" + job + "' --out '" + out + "'");
        // These remarks are advice: the run still succeeds, unlike the one below where an image
        // cannot be written.
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string log = read_file(out + "/vprinter.log");
        if (c.says) {
            EXPECT_NE(log.find(c.says), std::string::npos) << log;
            EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;  // the log lines reach stderr too
        }
        if (c.not_says) {
            EXPECT_EQ(log.find(c.not_says), std::string::npos) << log;
        }
    }
}

// A label image that cannot be written fails render, naming the file and why.
TEST(VprinterTool, RenderFailsWhenALabelIsNotWritten) {
    ASSERT_FALSE(cli().empty());
    TempDir dir;
    const std::string out = dir.root() + "/out", job = dir.root() + "/job.prn";
    std::filesystem::create_directories(out + "/label-000001.png");  // a folder where the file would go
    write_file(job, kJob);
    const Outcome r = tool("render '" + job + "' --out '" + out + "'");
    EXPECT_EQ(r.status, 1) << r.out;
    // The match ends after the colon, so the path must be followed by a reason, whose wording is
    // left to the system.
    EXPECT_NE(r.out.find("mozelabel render: label not written: " + out + "/label-000001.png: "), std::string::npos)
        << r.out;
}

}  // namespace
