// The mozelabel tool's printer verbs: demo, serve, send, status and sn, run
// as separate processes the way a person runs them.
#include <cmath>

#include "cli_util.h"
#include "mozelabel/mozelabel.h"

namespace {

using namespace moze::test;

// The demo lays its label out from the resolution: the same label, read
// back the same way, at the default 203 dpi, at 300 dpi, at a 406 dpi model
// and at the highest resolution.
TEST(VprinterCli, DemoPrintsARecognisableLabelAtEveryResolution) {
    ASSERT_FALSE(cli().empty()) << "MOZE_CLI names the tool";
    struct Case {
        const char *args;
        int width, height;  // 70 x 50 mm at the resolution
        double scale;       // of the 203 dpi layout
    } cases[] = {
        {"", 559, 400, 1.0},
        {" --dpi 300", 827, 591, 300 / 203.0},
        {" --model=ML-2100", 1119, 799, 406 / 203.0},
        {" --dpi=600", 1654, 1181, 600 / 203.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        moze::test::TempDir dir;
        const auto start = std::chrono::steady_clock::now();
        const Outcome r = tool("demo --out '" + dir.root() + "/demo'" + c.args);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_LT(ms, 3000) << "demo took " << ms << " ms";
        const std::string png = dir.root() + "/demo/label-000001.png";
        EXPECT_NE(r.out.find("label: " + png), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("status byte: 0"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("serial number: MZ-DEMO-0001"), std::string::npos) << r.out;
        const std::vector<std::string> codes = moze::test::zbar_read(png);
        EXPECT_TRUE(contains(codes, "CODE-128:MOZE-0001")) << ::testing::PrintToString(codes);
        EXPECT_TRUE(contains(codes, "EAN-13:5901234123457")) << ::testing::PrintToString(codes);
        EXPECT_TRUE(contains(codes, "QR-Code:https://example.com/mozelabel")) << ::testing::PrintToString(codes);
        moze_vp::Canvas img;
        ASSERT_EQ(moze_vp::read_png(png, img), "");
        EXPECT_EQ(img.width(), c.width);
        EXPECT_EQ(img.height(), c.height);
        // The frame runs round the whole label, 6 dots (at 203 dpi) in.
        const int64_t in = std::lround(6 * c.scale), right = std::lround(552 * c.scale),
                      bottom = std::lround(392 * c.scale);
        EXPECT_TRUE(img.black(in, in));
        EXPECT_TRUE(img.black(right, bottom));
        EXPECT_FALSE(img.black(in - 2, in - 2));
        EXPECT_FALSE(img.black(c.width - 2, c.height - 2));
        // Between the title and the lot number beside it the label is blank:
        // a layout that did not scale would run one into the other.
        const auto at = [&](int dots) { return static_cast<int64_t>(std::lround(dots * c.scale)); };
        const moze_vp::Rect gap{at(262), at(16), at(294), at(60)};
        EXPECT_TRUE(img.ink(gap).empty()) << moze::test::str(img.ink(gap));
        EXPECT_FALSE(img.ink(moze_vp::Rect{at(22), at(16), at(262), at(60)}).empty());
    }
}

TEST(VprinterCli, ServeSendStatusAndSn) {
    ASSERT_FALSE(cli().empty());
    moze::test::TempDir dir;
    ServeProcess serve("--listen 127.0.0.1:0 --out '" + dir.root() + "/out' --status 0x21 --serial CLI-SN-7");
    ASSERT_GT(serve.port(), 0) << serve.first_line();
    const std::string port = "--port NET,127.0.0.1," + std::to_string(serve.port());

    const Outcome st = tool("status " + port);
    EXPECT_EQ(st.status, 0) << st.out;
    EXPECT_EQ(st.out, "status 0x21 (33): head open, printing\n");
    const Outcome sn = tool("sn " + port);
    EXPECT_EQ(sn.status, 0) << sn.out;
    EXPECT_EQ(sn.out, "CLI-SN-7\n");

    // A large file: a label, a big bitmap raster, and a second print.
    const std::string file = dir.root() + "/job.prn";
    std::string job = "SIZE 50mm,30mm\r\nCLS\r\nBARCODE 20,20,\"128\",80,1,0,2,2,\"SENT-BY-FILE\"\r\nPRINT 1\r\n";
    job += "CLS\r\nBITMAP 0,0,40,60000,0\r\n" + std::string(40 * 60000, '\xff') + "PRINT 1\r\n";
    std::FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(job.data(), 1, job.size(), f);
    std::fclose(f);
    const Outcome sent = tool("send " + port + " '" + file + "'");
    EXPECT_EQ(sent.status, 0) << sent.out;
    // Not a terminal: no progress line, one summary.
    EXPECT_EQ(sent.out.find('\r'), std::string::npos) << sent.out;
    EXPECT_EQ(sent.out.find("%)"), std::string::npos) << sent.out;
    EXPECT_NE(sent.out.find("sent " + std::to_string(job.size()) + " bytes"), std::string::npos) << sent.out;

    const std::string png2 = dir.root() + "/out/label-000002.png";
    for (int i = 0; i < 500 && !std::filesystem::exists(png2); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(serve.stop(), 0);
    EXPECT_EQ(moze::test::zbar_read(dir.root() + "/out/label-000001.png"),
              std::vector<std::string>{"CODE-128:SENT-BY-FILE"});
    EXPECT_TRUE(std::filesystem::exists(png2));
}

TEST(VprinterCli, DemoWritesToTheFolderServeAndRenderUse) {
    ASSERT_FALSE(cli().empty());
    moze::test::TempDir dir;
    const Outcome r = run_line("cd '" + dir.root() + "' && " + cli() + " demo");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir.root() + "/labels/label-000001.png")) << r.out;
}

// "localhost" is the loopback address here as in a NET setting, and a
// termination signal is not called a Ctrl-C. Both streams share one pipe:
// the listening line comes before what the signal makes the tool write.
TEST(VprinterCli, ServeListensOnLocalhostAndStopsOnATerminationSignal) {
    ASSERT_FALSE(cli().empty());
    moze::test::TempDir dir;
    const Outcome r = run_line("( " + cli() + " serve --listen localhost:0 --out '" + dir.root() +
                               "/out' & pid=$!; sleep 1; kill -TERM $pid; wait $pid )");
    EXPECT_EQ(r.status, 0) << r.out;
    const size_t listening = r.out.find("listening on 127.0.0.1:");
    const size_t stopping = r.out.find(
        "mozelabel serve: stopping after the current image; a second termination "
        "signal quits now");
    ASSERT_NE(listening, std::string::npos) << r.out;
    ASSERT_NE(stopping, std::string::npos) << r.out;
    EXPECT_LT(listening, stopping) << r.out;
    EXPECT_EQ(r.out.find("Ctrl-C"), std::string::npos) << r.out;
}

// The status by the names of its bits, and a label that keeps the printer
// busy for a while: status says so while it prints, and not afterwards.
TEST(VprinterCli, StatusByNamesAndWhileALabelPrints) {
    ASSERT_FALSE(cli().empty());
    moze::test::TempDir dir;
    ServeProcess serve("--listen 127.0.0.1:0 --out '" + dir.root() + "/out' --status paused,out-of-ribbon" +
                       " --print-time 1500");
    ASSERT_GT(serve.port(), 0) << serve.first_line();
    const std::string port = "--port NET,127.0.0.1," + std::to_string(serve.port());
    EXPECT_EQ(tool("status " + port).out, "status 0x18 (24): out of ribbon, paused\n");

    const std::string file = dir.root() + "/job.prn";
    const std::string job = "SIZE 20mm,10mm\r\nCLS\r\nPRINT 1\r\n";
    std::FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(job.data(), 1, job.size(), f);
    std::fclose(f);
    ASSERT_EQ(tool("send " + port + " '" + file + "'").status, 0);
    EXPECT_EQ(tool("status " + port).out, "status 0x38 (56): out of ribbon, paused, printing\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    EXPECT_EQ(tool("status " + port).out, "status 0x18 (24): out of ribbon, paused\n");
    EXPECT_EQ(serve.stop(), 0);
}

TEST(VprinterCli, UriSaysWhichPartOfANetworkSettingIsWrong) {
    ASSERT_FALSE(cli().empty());
    struct Case {
        const char *setting;
        int status;
        const char *says;
    } cases[] = {
        {"NET,10.0.0.5,6101", 0, "moze:/dev/bus/NET/DEVICE?ip=10.0.0.5+port=6101\n"},
        {"NET,localhost", 0, "moze:/dev/bus/NET/DEVICE?ip=localhost+port=9100\n"},
        {"NET,127.0.0.1,99999", 1, "port (field 3) '99999' refused, a port is a decimal number from 1 to 65535: -301"},
        {"NET,127.0.0.1,abc", 1, "port (field 3) 'abc' refused"},
        {"NET,127.0.0.1,", 1, "port (field 3) '' refused"},
        {"NET,999.1.1.1", 1, "ip (field 2) '999.1.1.1' refused, an address is an IPv4 address"},
        {"NET,,9100", 1, "ip (field 2) '' refused"},
        {"moze:/dev/bus/NET/DEVICE?ip=10.0.0.5+port=0x238C", 1, "port '0x238C' refused"},
        {"moze:/dev/bus/NET/DEVICE?ip=10.0.0+port=9100", 1, "ip '10.0.0' refused"},
        {"moze:/dev/bus/NET/DEVICE?port=9100", 1, "no ip option, a network port needs an address: -301"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        const Outcome r = tool(std::string("uri '") + c.setting + "'");
        EXPECT_EQ(r.status, c.status) << r.out;
        if (c.status == 0) {
            EXPECT_EQ(r.out.rfind(c.says, 0), 0u) << r.out;  // the URI first, then what it opens
        } else {
            EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        }
    }
}

// uri, the port creator and PortOpen (through status) give one verdict
// with one field-level reason for each setting, from the same library call.
TEST(VprinterCli, UriAndThePrinterVerbsRefuseASettingAlike) {
    ASSERT_FALSE(cli().empty());
    for (const char *setting : {"COM1,9601", "COM1", "FOO,1", "CO", "NET,127.0.0.1,99999", "NET,999.1.1.1", "NET",
                                "FILE", "moze:/dev/bus/XX/d", "moze:/dev/bus/COM/COM1?baudrate=96"}) {
        SCOPED_TRACE(setting);
        char text[512];
        const int verdict = moze_io_setting_reason(setting, text, 0, sizeof text);
        ASSERT_NE(verdict, 0);
        moze_io_port *port = nullptr;
        EXPECT_EQ(moze_io_port_creator(&port, setting), verdict);
        const std::string expected = std::string(text) + ": " + std::to_string(verdict) + ": ";
        const Outcome uri = tool(std::string("uri '") + setting + "'");
        EXPECT_EQ(uri.status, 1);
        EXPECT_NE(uri.out.find("mozelabel uri: " + expected), std::string::npos) << uri.out;
        for (const char *verb : {"status", "sn"}) {
            const Outcome r = tool(std::string(verb) + " --port '" + setting + "'");
            EXPECT_EQ(r.status, 1) << verb;
            EXPECT_NE(r.out.find(std::string("mozelabel ") + verb + ": port '" + setting + "': " + expected),
                      std::string::npos)
                << r.out;
        }
    }
}

// A port that is taken but cannot open says what it tried.
TEST(VprinterCli, OpenFailuresNameWhatWasTried) {
    ASSERT_FALSE(cli().empty());
    moze::test::TempDir dir;
    const Outcome serial = tool("status --port 'COM99,9600'");
    EXPECT_EQ(serial.status, 1);
    EXPECT_NE(serial.out.find("port 'COM99,9600' (device /dev/ttyS98 at 9600 baud): 2: "), std::string::npos)
        << serial.out;
    const Outcome lpt = run_line("cd '" + dir.root() + "' && " + cli() + " status --port LPT1");
    EXPECT_EQ(lpt.status, 1);
    EXPECT_NE(lpt.out.find("port 'LPT1' (device path LPT1; on Linux that is the file LPT1 in the current folder"),
              std::string::npos)
        << lpt.out;
    const Outcome uri = tool("uri LPT1");
    EXPECT_EQ(uri.status, 0);
    EXPECT_NE(
        uri.out.find("mozelabel uri: opens device path LPT1; on Linux that is the file LPT1 in the current folder"),
        std::string::npos)
        << uri.out;
    const Outcome extra = tool("uri NET,127.0.0.1,9100,extra");
    EXPECT_EQ(extra.status, 0);
    EXPECT_NE(extra.out.find("field 4 'extra' is not used, a network setting reads fields 1 to 3"), std::string::npos)
        << extra.out;
}

}  // namespace
