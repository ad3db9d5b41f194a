// The mozelabel tool's printer verbs: demo, serve, send, status and sn, run
// as separate processes the way a person runs them.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "vprinter_util.h"

namespace {

std::string cli() {
    const char *path = std::getenv("MOZE_CLI");
    return path ? path : "";
}

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome tool(const std::string &args) {
    Outcome r;
    std::FILE *p = popen((cli() + " " + args + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool contains(const std::vector<std::string> &v, const std::string &s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(VprinterCli, DemoPrintsARecognisableLabelQuickly) {
    ASSERT_FALSE(cli().empty()) << "MOZE_CLI names the tool";
    vp_test::ScratchDir dir;
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = tool("demo --out '" + dir.path() + "/demo'");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_LT(ms, 3000) << "demo took " << ms << " ms";
    const std::string png = dir.path() + "/demo/label-000001.png";
    EXPECT_NE(r.out.find("label: " + png), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("status byte: 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("serial number: MZ-DEMO-0001"), std::string::npos) << r.out;
    const std::vector<std::string> codes = vp_test::zbar_read(png);
    EXPECT_TRUE(contains(codes, "CODE-128:MOZE-0001")) << ::testing::PrintToString(codes);
    EXPECT_TRUE(contains(codes, "EAN-13:5901234123457")) << ::testing::PrintToString(codes);
    EXPECT_TRUE(contains(codes, "QR-Code:https://example.com/mozelabel")) << ::testing::PrintToString(codes);
    moze_vp::Canvas img;
    ASSERT_EQ(moze_vp::read_png(png, img), "");
    EXPECT_EQ(img.width(), 559);
    EXPECT_EQ(img.height(), 400);
    EXPECT_TRUE(img.black(6, 6));  // the frame
}

// Starts `mozelabel serve` and reads the port it reports.
class ServeProcess {
public:
    explicit ServeProcess(const std::string &args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            close(out[0]);
            const std::string cmd = cli() + " serve " + args;
            execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char c;
            if (read(out_, &c, 1) != 1) break;
            line += c;
        }
        first_line_ = line;
        const size_t colon = line.find(':'), comma = line.find(',');
        if (colon != std::string::npos && comma != std::string::npos) port_ = std::atoi(line.substr(colon + 1, comma - colon - 1).c_str());
    }
    ~ServeProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int st;
            waitpid(pid_, &st, 0);
        }
        if (out_ >= 0) close(out_);
    }
    int port() const { return port_; }
    const std::string &first_line() const { return first_line_; }
    // Stops the server and returns its exit status.
    int stop() {
        kill(pid_, SIGTERM);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string first_line_;
};

TEST(VprinterCli, ServeSendStatusAndSn) {
    ASSERT_FALSE(cli().empty());
    vp_test::ScratchDir dir;
    ServeProcess serve("--listen 127.0.0.1:0 --out '" + dir.path() + "/out' --status 0x21 --serial CLI-SN-7");
    ASSERT_GT(serve.port(), 0) << serve.first_line();
    const std::string port = "--port NET,127.0.0.1," + std::to_string(serve.port());

    const Outcome st = tool("status " + port);
    EXPECT_EQ(st.status, 0) << st.out;
    EXPECT_EQ(st.out, "status 0x21 (33)\n");
    const Outcome sn = tool("sn " + port);
    EXPECT_EQ(sn.status, 0) << sn.out;
    EXPECT_EQ(sn.out, "CLI-SN-7\n");

    // A large file: a label, a big bitmap raster, and a second print.
    const std::string file = dir.path() + "/job.prn";
    std::string job = "SIZE 50mm,30mm\r\nCLS\r\nBARCODE 20,20,\"128\",80,1,0,2,2,\"SENT-BY-FILE\"\r\nPRINT 1\r\n";
    job += "CLS\r\nBITMAP 0,0,40,60000,0\r\n" + std::string(40 * 60000, '\xff') + "PRINT 1\r\n";
    std::FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(job.data(), 1, job.size(), f);
    std::fclose(f);
    const Outcome sent = tool("send " + port + " '" + file + "'");
    EXPECT_EQ(sent.status, 0) << sent.out;
    EXPECT_NE(sent.out.find("(100%)"), std::string::npos) << sent.out;
    EXPECT_NE(sent.out.find("sent " + std::to_string(job.size()) + " bytes"), std::string::npos) << sent.out;

    const std::string png2 = dir.path() + "/out/label-000002.png";
    for (int i = 0; i < 500 && !std::filesystem::exists(png2); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(serve.stop(), 0);
    EXPECT_EQ(vp_test::zbar_read(dir.path() + "/out/label-000001.png"), std::vector<std::string>{"CODE-128:SENT-BY-FILE"});
    EXPECT_TRUE(std::filesystem::exists(png2));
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        const Outcome r = tool(std::string("uri '") + c.setting + "'");
        EXPECT_EQ(r.status, c.status) << r.out;
        if (c.status == 0) {
            EXPECT_EQ(r.out, c.says);
        } else {
            EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        }
    }
}

TEST(VprinterCli, RefusesBadOptions) {
    ASSERT_FALSE(cli().empty());
    struct Case {
        const char *args;
        int status;
        const char *says;
    } cases[] = {
        {"serve --dpi 150", 2, "--dpi takes 203 or 300"},
        {"serve --status 256", 2, "--status takes 0 to 255"},
        {"serve --serial 0123456789012345678901234567890", 2, "at most 30 characters"},
        {"serve --listen nowhere:1", 2, "--listen takes ADDR:PORT"},
        {"serve --frob 1", 2, "unknown option"},
        {"status", 2, "--port SETTING is needed"},
        {"send --port NET,127.0.0.1,1", 2, "one FILE is needed"},
        {"sn --port NET,127.0.0.1,1", 1, "port 'NET,127.0.0.1,1'"},
        {"demo --dpi 7", 2, "--dpi takes 203 or 300"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = tool(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    for (const char *verb : {"demo", "serve", "send", "status", "sn"}) {
        const Outcome r = tool(std::string(verb) + " --help");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(std::string("usage: mozelabel ") + verb, 0), 0u) << r.out;
    }
}

}  // namespace
